#pragma once
// The one exception tree of the library.
//
// Every throw names its origin: the base name of the throwing source file
// (without directory and extension) and the line. Use QUOR_ORIGIN at the
// throw site:
//
//     throw quor::exc::ParseExc(QUOR_ORIGIN, "bad token");
//
// The text form is  file ":" line ": " display-name ": " message.
//
// The name is what users see and scripts match, so it must not change when
// code moves: a source whose errors carry another name than its own (one
// step of a component split over files, all of which report as the
// component) states that name after its last #include:
//
//     #undef QUOR_ORIGIN_NAME
//     #define QUOR_ORIGIN_NAME "net_unfolding"
//
// After the last #include, so that the inline code of the headers keeps
// its own origin; scripts/layers checks that. A private header whose
// inline code moved out of such a source states the name around that code
// alone and gives the old one back:
//
//     #pragma push_macro("QUOR_ORIGIN_NAME")
//     #undef QUOR_ORIGIN_NAME
//     #define QUOR_ORIGIN_NAME "idd"
//     ...
//     #pragma pop_macro("QUOR_ORIGIN_NAME")
//
// So the name of an origin may stand for several files, and its line may be
// a line of any of them. Each QUOR_ORIGIN leaves a record of its own, the
// origin's name text beside the file the throw stands in, so that
// throwSite (below) finds the true file of an origin without changing what
// any message says; the program prints it under -v.

#include <array>
#include <cstddef>
#include <exception>
#include <ostream>
#include <string>

namespace quor::exc {

namespace detail {

// Length of the stem of a source path: the text after the last '/' or '\\',
// without the last extension.
constexpr std::size_t stem_begin(const char* p, std::size_t n) {
  std::size_t b = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == '/' || p[i] == '\\') b = i + 1;
  return b;
}

constexpr std::size_t stem_end(const char* p, std::size_t n) {
  std::size_t b = stem_begin(p, n);
  std::size_t e = n;
  for (std::size_t i = b; i < n; ++i)
    if (p[i] == '.') e = i;
  return e == b ? n : e;
}

// The stem of a string literal, as static text of its own (N includes the NUL).
template <std::size_t N>
constexpr std::array<char, N> source_stem(const char (&path)[N]) {
  std::array<char, N> out{};
  std::size_t b = stem_begin(path, N - 1);
  std::size_t e = stem_end(path, N - 1);
  for (std::size_t i = b; i < e; ++i) out[i - b] = path[i];
  return out;
}

}  // namespace detail

class Exc : public std::exception {
 public:
  // Where an exception was thrown. `file` points to static text and is never
  // freed; it may be null, in which case the exception cannot build its text
  // form and what() falls back to the bare message.
  struct FileLine {
    const char* file;
    int line;
  };

  Exc(FileLine const& origin, std::string const& message);
  Exc(Exc const& other);
  Exc& operator=(Exc const& other);
  ~Exc() override;

  // The text form; built once and cached. Never throws.
  const char* what() const noexcept override;
  virtual std::string getExcName() const;
  virtual std::string getMsg() const;
  // Writes the text form without using the cache; a missing file name puts
  // the stream into its bad state.
  virtual void output(std::ostream& os) const;

  FileLine const& origin() const { return origin_; }

 private:
  FileLine origin_;
  std::string message_;
  mutable std::string cached_;
};

std::ostream& operator<<(std::ostream& os, Exc const& e);

// The source file the throw of `origin` stands in, from the top of the
// source tree where its path shows it ("src/quor/unfolding/unfold_arcs.cpp",
// "include/quor/idd/idd.h", a grammar's ".y" file), else as the compiler
// was given it; its line is origin.line. It differs from origin.file, the
// origin's name, in the files that state another name (see the top of this
// file). Null for an origin that no QUOR_ORIGIN of this program made (one
// built by hand), and on a platform where the records are not made (they
// are on x86-64 ELF). Static text; allocates nothing, so that it may serve
// the report of memory that ran out.
const char* throwSite(Exc::FileLine const& origin) noexcept;

#define QUOR_DECLARE_EXC(Name, Base)                                                    \
  class Name : public Base {                                                            \
   public:                                                                              \
    Name(FileLine const& origin, std::string const& message) : Base(origin, message) {} \
    ~Name() override;                                                                   \
    std::string getExcName() const override;                                            \
  };

QUOR_DECLARE_EXC(ParseExc, Exc)
QUOR_DECLARE_EXC(WriteExc, Exc)
QUOR_DECLARE_EXC(ZeroDivisionExc, Exc)
QUOR_DECLARE_EXC(NoFreeExc, Exc)
QUOR_DECLARE_EXC(NoFreeDDNodesExc, NoFreeExc)

#undef QUOR_DECLARE_EXC

// The mark of an error that ends a run whatever the code that met it was
// trying: an interrupt, the time limit, the work allowance spent
// (quor::aux::WorkExc), memory refused or past the cap
// (quor::aux::memory_exhausted). Each such error derives from this class
// beside its own exception base; std::bad_alloc ends a run too and cannot,
// so the one test of what a limit is, is isRunLimit, never a list of
// types. Not an exception of its own: it has no std::exception base, so
// that a limit derived from two bases stays one std::exception.
class RunLimit {
 public:
  virtual ~RunLimit();

 protected:
  RunLimit() noexcept = default;
  RunLimit(RunLimit const&) noexcept = default;
  RunLimit& operator=(RunLimit const&) noexcept = default;
};

// Whether `error` ends the run: a RunLimit or a std::bad_alloc. False for
// null. Code that turns a failure into "no value" or a message of its own
// asks this first (quor::aux::passRunLimits), and so does every report of
// an error where it passes (printedOnError), so that a limit is never
// taken for a property of the net and is reported once, where the run ends.
bool isRunLimit(std::exception_ptr const& error) noexcept;

class InterruptExc : public Exc, public RunLimit {
 public:
  InterruptExc(FileLine const& origin, std::string const& message) : Exc(origin, message) {}
  ~InterruptExc() override;
  std::string getExcName() const override;
};

class TimeoutExc : public Exc, public RunLimit {
 public:
  TimeoutExc(FileLine const& origin, int seconds);
  ~TimeoutExc() override;
  std::string getExcName() const override;
};

}  // namespace quor::exc

// The name the origins of this source carry: its path, of which the stem
// is taken; a source may state another (see the top of this file).
#define QUOR_ORIGIN_NAME __FILE__

// The record of a throw site, for throwSite: the address of the origin's
// name text and the file the site stands in, laid down by the assembler in
// the section quor_origin_sites, whose bounds the linker gives. It costs the
// site no instruction. (The compilers cannot put these objects in one named
// section themselves: inline functions' statics conflict with the others'.)
#if defined(__ELF__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUOR_ORIGIN_RECORD(name, source)                                    \
  __asm__(                                                                  \
      ".pushsection quor_origin_sites,\"aw\"\n\t.balign 8\n\t.quad %c0\n\t" \
      ".quad %c1\n\t.popsection" ::"i"(name),                               \
      "i"(source))
#else
#define QUOR_ORIGIN_RECORD(name, source) static_cast<void>(0)
#endif

// The origin of a throw at this point of the source.
#define QUOR_ORIGIN                                                                        \
  ([]() -> ::quor::exc::Exc::FileLine {                                                    \
    static constexpr auto quor_stem_ = ::quor::exc::detail::source_stem(QUOR_ORIGIN_NAME); \
    QUOR_ORIGIN_RECORD(&quor_stem_, __FILE__);                                             \
    return ::quor::exc::Exc::FileLine{quor_stem_.data(), __LINE__};                        \
  }())
