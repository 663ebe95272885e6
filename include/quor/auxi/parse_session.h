#pragma once
// One parse of a flex/bison grammar of the library: where the parse's first
// error waits, and the session that gives the grammar fresh state, runs it
// and throws that error.
//
// A grammar keeps its scanner and parser state in process-wide variables
// (flex and bison generate them so), and one text is read at a time by each
// grammar. Scanner and grammar actions never throw through the generated
// parser: they record the first error in the grammar's first_error and
// abort, so that the parser unwinds normally and releases its stacks; the
// session throws the error once <prefix>parse has returned.

#include <quor/auxi/memory.h>
#include <quor/auxi/read_file.h>

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

namespace quor::aux {

// The deepest nesting any grammar reads: brackets, elements, and operators
// whose operand follows them (a prefix minus, a power). Each grammar counts
// the levels open as it reads, refuses the first one past the limit where
// it stands, with nestingTooDeep() as the reason, and sizes its parser's
// stack to hold the limit, so that whatever one reader takes in, every
// writer and reader can take again.
constexpr std::size_t kMaxNesting = 10000;
inline std::string nestingTooDeep() {
  return "nesting deeper than " + std::to_string(kMaxNesting) + " levels";
}

// The first error of a running parse. Later errors of the same parse are
// dropped: the first one is what the user has to mend first, and what
// follows it is often only its echo.
class first_error {
 public:
  // Keeps `e` unless an error is kept already.
  void record(std::exception_ptr e) noexcept {
    if (!error_) error_ = std::move(e);
  }
  // Hands the kept error over (null when there is none) and forgets it.
  std::exception_ptr take() noexcept { return std::exchange(error_, nullptr); }
  void clear() noexcept { error_ = nullptr; }

 private:
  std::exception_ptr error_;
};

// What a parse session needs of a grammar besides its begin and end.
struct grammar {
  // The generated <prefix>parse, or a wrapper that also fails the parse
  // when its result is incomplete; 0 when the text is accepted.
  int (*parse)();
  // Where the grammar's scanner and actions record the parse's first error.
  first_error& error;
  // Run when the parse failed; records the error of a failure that
  // recorded none (a recorded error stays first). Every way to a failed
  // parse records its error; this is the net for a way that was missed. It
  // may record nothing: run then answers the failed status.
  void (*unexplained)();
};

// One parse of `g`. The constructor clears the first error and runs
// `begin`, which gives the scanner and the grammar fresh state for this
// parse; `end`, which clears that state again and must not throw, runs on
// every way out: when the session's scope is left normally, by the error run
// throws, by an exception from begin, from the parse, from the builder the
// actions call (an interrupt or a time limit among them), or from the
// caller's own checks after run. The caller reads what the parse left (its
// result, its position) before the session's scope ends.
//
// Not reentrant: a grammar whose parse may be started while one is under way
// (colour expressions from a net grammar's actions) must refuse that before
// it constructs the session, because the session's end would clear the
// running parse's state.
template <class End>
class parse_session {
 public:
  template <class Begin>
  parse_session(grammar const& g, Begin&& begin, End end) : grammar_(g), end_(std::move(end)) {
    grammar_.error.clear();
    // A memory error kept for a C frame that nobody raised is no error of
    // this parse.
    (void)takeKept();
    try {
      begin();
    } catch (...) {
      finish();
      // The scanner's buffer that could not be had, not what flex made of it.
      raiseKept();
      throw;
    }
  }

  ~parse_session() { finish(); }

  parse_session(parse_session const&) = delete;
  parse_session& operator=(parse_session const&) = delete;

  // Runs the parse. Throws its first error, the one unexplained recorded
  // included; otherwise answers the parse's status (0: accepted).
  //
  // Memory that ran out in a C frame of the parse (the scanner's buffer,
  // the parser's stack, a read of a held input) is the error then, whatever
  // the grammar made of the failure ("memory exhausted", a failed read).
  int run() {
    int const status = grammar_.parse();
    if (memoryErrorKept()) {
      grammar_.error.clear();
      raiseKept();
    }
    if (status != 0) grammar_.unexplained();
    if (std::exception_ptr e = grammar_.error.take()) std::rethrow_exception(e);
    return status;
  }

 private:
  void finish() noexcept {
    end_();
    grammar_.error.clear();
  }

  grammar const grammar_;
  End end_;
};

template <class Begin, class End>
parse_session(grammar const&, Begin&&, End) -> parse_session<End>;

// The allocation functions of a flex scanner, counted against the memory
// cap (quor/auxi/memory.h): a scanner declares %option noyyalloc
// noyyrealloc noyyfree and writes this in its code section. A failed
// allocation answers null, which the scanner takes for a fatal error, and
// keeps the memory error for parse_session::run. A failed reallocation
// frees the block: flex overwrites its only pointer to it with the null
// answer and gives up, so the block would be lost.
#define QUOR_COUNTED_SCANNER_MEMORY                                   \
  void* yyalloc(yy_size_t size) { return quor::aux::allocate(size); } \
  void* yyrealloc(void* block, yy_size_t size) {                      \
    void* grown = quor::aux::reallocate(block, size);                 \
    if (grown == nullptr) quor::aux::release(block);                  \
    return grown;                                                     \
  }                                                                   \
  void yyfree(void* block) { quor::aux::release(block); }

// scanBytes(data, size): a new buffer of the scanner holding a copy of the
// bytes, made current, as yy_scan_bytes makes it, for the code section of
// a scanner of texts. flex's own yy_scan_bytes loses the copy, and the
// buffer's state, when an allocation after them is refused; here the
// buffer stack is grown first (so that making the buffer current needs no
// memory), and the copy is freed when its state cannot be had. flex
// counts a buffer's bytes in an int.
#define QUOR_SCAN_BYTES                                                                          \
  YY_BUFFER_STATE scanBytes(char const* data, std::size_t size) {                                \
    if (size > static_cast<std::size_t>(INT_MAX) - 2) YY_FATAL_ERROR("a text too long to scan"); \
    yyensure_buffer_stack();                                                                     \
    yyensure_buffer_stack();                                                                     \
    char* copy = static_cast<char*>(yyalloc(size + 2));                                          \
    if (copy == nullptr) YY_FATAL_ERROR("out of dynamic memory in scanBytes()");                 \
    if (size != 0) std::memcpy(copy, data, size);                                                \
    copy[size] = copy[size + 1] = YY_END_OF_BUFFER_CHAR;                                         \
    YY_BUFFER_STATE buffer = nullptr;                                                            \
    try {                                                                                        \
      buffer = yy_scan_buffer(copy, size + 2);                                                   \
    } catch (...) {                                                                              \
      yyfree(copy);                                                                              \
      throw;                                                                                     \
    }                                                                                            \
    buffer->yy_is_our_buffer = 1;                                                                \
    return buffer;                                                                               \
  }

// createBuffer(file): a new buffer of the scanner reading `file`, as
// yy_create_buffer makes it, for the code section of a scanner of files,
// whose start makes it current (yy_switch_to_buffer) so that the scan never
// makes one itself. yy_create_buffer loses the buffer's state when the
// allocation of its characters is refused; here the state is freed then,
// and the buffer stack is grown first, so that making the buffer current
// needs no memory.
#define QUOR_CREATE_BUFFER                                                            \
  YY_BUFFER_STATE createBuffer(FILE* file) {                                          \
    yyensure_buffer_stack();                                                          \
    yyensure_buffer_stack();                                                          \
    auto buffer = static_cast<YY_BUFFER_STATE>(yyalloc(sizeof(yy_buffer_state)));     \
    if (buffer == nullptr) YY_FATAL_ERROR("out of dynamic memory in createBuffer()"); \
    buffer->yy_buf_size = YY_BUF_SIZE;                                                \
    buffer->yy_ch_buf = static_cast<char*>(yyalloc(YY_BUF_SIZE + 2));                 \
    if (buffer->yy_ch_buf == nullptr) {                                               \
      yyfree(buffer);                                                                 \
      YY_FATAL_ERROR("out of dynamic memory in createBuffer()");                      \
    }                                                                                 \
    buffer->yy_is_our_buffer = 1;                                                     \
    yy_init_buffer(buffer, file);                                                     \
    return buffer;                                                                    \
  }

// Reads `file` with one session of `g`, as readWithGrammar opens, reports
// and closes: false, with nothing printed, when the file cannot be opened;
// true when the text is accepted; the parse's error is written on standard
// error once the file is closed, and thrown on. begin(in) starts the parse
// of the open file. `g.unexplained` must record an error, so that no failed
// parse is taken for an accepted one.
template <class Begin, class End>
bool readWithSession(std::string const& file, grammar const& g, Begin const& begin, End end) {
  return readWithGrammar(file, [&](std::FILE* in) {
    parse_session session(
        g, [&] { begin(in); }, end);
    [[maybe_unused]] int const status = session.run();
    assert(status == 0 && "a failed parse recorded no error");
    return std::exception_ptr();
  });
}

}  // namespace quor::aux
