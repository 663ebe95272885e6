#include <quor/auxi/memory.h>
#include <quor/auxi/read_file.h>
#include <quor/auxi/work_meter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

namespace quor::aux {

// The one open stream of a held input and every byte read from it so far.
struct InputHold::Held {
  std::string name;
  std::FILE* source = nullptr;
  std::string seen;
  bool ended = false;
  int error = 0;  // errno of a failed read, given to every reader after it
};

namespace {

InputHold::Held* held = nullptr;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// One reader's position in the held input.
struct Cursor {
  InputHold::Held* input;
  std::size_t at = 0;
};

// Called by stdio, which no exception may pass: memory that runs out while
// the input is kept fails the read (ENOMEM) and the error waits for the
// reader (quor::aux::raiseKept, which parse_session::run calls).
ssize_t readHeld(void* cookie, char* buffer, std::size_t size) {
  auto* c = static_cast<Cursor*>(cookie);
  InputHold::Held& in = *c->input;
  if (c->at == in.seen.size() && !in.ended) {
    // Reads what the reader asks for and keeps it for later readers.
    std::size_t const old = in.seen.size();
    try {
      in.seen.resize(old + size);
    } catch (std::bad_alloc const&) {
      // limits: kept for raiseKept, which the parse session calls and which
      // throws it once stdio has returned.
      keepMemoryError(std::current_exception());
      errno = ENOMEM;
      return -1;
    }
    errno = 0;
    std::size_t const n = std::fread(&in.seen[old], 1, size, in.source);
    in.seen.resize(old + n);
    if (n == 0) {
      in.ended = true;
      if (std::ferror(in.source)) in.error = errno != 0 ? errno : EIO;
    }
  }
  if (c->at == in.seen.size() && in.error != 0) {
    errno = in.error;
    return -1;
  }
  std::size_t const n = std::min(size, in.seen.size() - c->at);
  std::memcpy(buffer, in.seen.data() + c->at, n);
  c->at += n;
  return static_cast<ssize_t>(n);
}

int closeHeld(void* cookie) {
  delete static_cast<Cursor*>(cookie);
  return 0;
}

}  // namespace

std::FILE* openInput(std::string const& file) {
  if (held == nullptr || held->name != file) return std::fopen(file.c_str(), "r");
  auto* cursor = new Cursor{held};
  cookie_io_functions_t const io{&readHeld, nullptr, nullptr, &closeHeld};
  std::FILE* f = ::fopencookie(cursor, "r", io);
  if (f == nullptr) delete cursor;
  return f;
}

std::string inputProblem(std::string const& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  // The rights an open would use.
  if (::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0) return std::strerror(errno);
  return "";
}

InputHold::InputHold(std::string const& file) : problem_(inputProblem(file)) {
  struct stat st;
  if (!problem_.empty() || (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))) return;
  errno = 0;
  std::FILE* source = std::fopen(file.c_str(), "r");
  if (source == nullptr) {
    problem_ = errno != 0 ? std::strerror(errno) : "unknown reason";
    return;
  }
  held_ = std::make_unique<Held>();
  held_->name = file;
  held_->source = source;
  held = held_.get();
}

InputHold::~InputHold() {
  if (!held_) return;
  if (held == held_.get()) held = nullptr;
  std::fclose(held_->source);
}

bool readWithGrammar(std::string const& file,
                     std::function<std::exception_ptr(std::FILE*)> const& parse) {
  std::unique_ptr<std::FILE, FileCloser> in(openInput(file));
  if (!in) return false;
  try {
    std::exception_ptr const error = parse(in.get());
    in.reset();
    if (error) std::rethrow_exception(error);
    return true;
  } catch (std::exception const& e) {
    // A limit of the run is no error of the text: the program reports it
    // once, where the run ends.
    passRunLimits();
    std::cerr << e.what() << "\n";
    throw;
  }
}

std::size_t firstBlock(std::FILE* in, std::size_t most) {
#if defined(QUOR_SMALL_BLOCKS)
  (void)in;
  return std::min<std::size_t>(most, 5);
#else
  int const fd = fileno(in);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return most;
  long const at = std::ftell(in);
  if (at < 0 || st.st_size < at) return most;
  return std::min<std::size_t>(most, static_cast<std::size_t>(st.st_size - at) + 1);
#endif
}

}  // namespace quor::aux
