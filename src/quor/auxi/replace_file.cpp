#include <quor/auxi/replace_file.h>

#include <quor/auxi/interrupt.h>
#include <quor/exc/exc.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

namespace quor::aux {

namespace {

// The temporary of the replacement in progress, for removePendingTemporary.
// A fixed buffer: a signal handler may read it but not allocate.
char pendingPath[4096];
volatile std::sig_atomic_t hasPending = 0;

// The buffer is plain memory, which the compiler may write after or before
// the volatile flag: the fences keep the path whole while a handler that
// interrupts here can see the flag set, which would otherwise unlink a
// half-written name.
void setPending(std::string const& path) {
  if (path.size() >= sizeof pendingPath) return;
  hasPending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  hasPending = 1;
}

void clearPending() { hasPending = 0; }

// The replacements whose new file is in place (replacedFiles).
volatile std::sig_atomic_t replaced = 0;

// Holds off the signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP)
// while it lives, so that the last look at the interrupt flag and the
// rename are one step for their handlers.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  StopSignalsHeld(StopSignalsHeld const&) = delete;
  StopSignalsHeld& operator=(StopSignalsHeld const&) = delete;

 private:
  sigset_t saved_;
};

std::string directoryOf(std::string const& path) {
  std::string::size_type const slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(std::string const& path) {
  std::string::size_type const slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path after following symbolic links (the last component only, hop by
// hop, as opening the path would); it need not exist. False, with errno set,
// for a chain of links too long to be anything but a loop.
bool resolveLinks(std::string path, std::string& resolved) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = path;
      return true;
    }
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t const n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    path = !target.empty() && target[0] == '/' ? target : directoryOf(path) + "/" + target;
  }
  errno = ELOOP;
  return false;
}

// A stream buffer that writes to a file descriptor and keeps the first
// error; after it, every write fails.
class FdBuffer : public std::streambuf {
 public:
  // The buffer is not cleared: only what is put into it is written.
  FdBuffer() : buffer_(new char[kSize]) { setp(buffer_.get(), buffer_.get() + kSize); }
  void attach(int fd) { fd_ = fd; }
  int error() const { return error_; }
  // Keeps the first error of an operation beside the writes.
  void fail(int code) {
    if (error_ == 0) error_ = code;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    if (error_ != 0) return false;
    if (fd_ < 0) {
      error_ = EBADF;
      return false;
    }
    char const* p = pbase();
    while (p < pptr()) {
      ssize_t const n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      p += n;
    }
    setp(buffer_.get(), buffer_.get() + kSize);
    return true;
  }

  static constexpr std::size_t kSize = std::size_t{1} << 16;
  std::unique_ptr<char[]> buffer_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace

struct ReplaceFile::State {
  std::string target;
  std::string temporary;   // empty when the target is written in place
  bool replacing = false;  // the target existed: its old contents are at stake
  int fd = -1;
  bool committed = false;
  std::string error;
  FdBuffer buffer;
  std::ostream stream{&buffer};

  void fail(int code) {
    if (error.empty()) error = std::strerror(code);
  }
  // Closes the file and removes the temporary.
  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temporary.empty()) {
      ::unlink(temporary.c_str());
      clearPending();
    }
  }
  bool openTemporary(struct stat const* old);
  // Begins the replacement of `path`: makes the temporary, or opens the
  // target itself when it is no regular file. Without `openInPlace` such a
  // target is not opened, only its permission is checked (a directory is
  // refused as opening it would be). error() says why it cannot begin.
  void begin(std::string const& path, bool openInPlace);
};

bool ReplaceFile::State::openTemporary(struct stat const* old) {
  // The target's name, shortened so that the temporary's name stays within
  // the usual 255-byte limit of a file name.
  std::string const prefix = directoryOf(target) + "/." + baseOf(target).substr(0, 200) + ".";
  auto seed = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 16));
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    std::string name = prefix;
    for (int i = 0; i < 6; ++i)
      name += "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> (8 + 5 * i)) % 36];
    name += ".tmp";
    // 0666 less the umask, as for any new file; O_EXCL so that nothing
    // already there (a link planted by someone else) is opened.
    int const fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      fail(errno);
      return false;
    }
    this->fd = fd;
    temporary = name;
    setPending(name);
    if (old != nullptr) {
      // The owner may not be changeable (only a privileged process may give
      // a file away); the permission bits are kept in any case.
      if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
        (void)::fchown(fd, old->st_uid, old->st_gid);
      if (::fchmod(fd, old->st_mode & 07777) != 0) {
        fail(errno);
        discard();
        return false;
      }
    }
    return true;
  }
  fail(EEXIST);
  return false;
}

namespace {

// What a path names, after following links.
struct Located {
  std::string target;
  bool exists = false;
  struct stat st {};
  int error = 0;  // the system's error code when the links lead nowhere

  // Something that exists and is no regular file (a device, a pipe).
  bool inPlace() const { return error == 0 && exists && !S_ISREG(st.st_mode); }
};

Located locate(std::string const& path) {
  Located at;
  if (!resolveLinks(path, at.target)) {
    at.error = errno;
    return at;
  }
  at.exists = ::stat(at.target.c_str(), &at.st) == 0;
  return at;
}

}  // namespace

void ReplaceFile::State::begin(std::string const& path, bool openInPlace) {
  Located const at = locate(path);
  target = at.target;
  if (at.error != 0) {
    fail(at.error);
  } else if (at.inPlace()) {
    if (openInPlace) {
      fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) fail(errno);
    } else if (S_ISDIR(at.st.st_mode)) {
      fail(EISDIR);
    } else if (::access(target.c_str(), W_OK) != 0) {
      fail(errno);
    }
  } else if (at.exists && ::access(target.c_str(), W_OK) != 0) {
    fail(errno);  // replacing would write a file its owner protected
  } else {
    replacing = at.exists;
    openTemporary(at.exists ? &at.st : nullptr);
  }
}

ReplaceFile::ReplaceFile(std::string const& path) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.begin(path, true);
  if (s.fd >= 0)
    s.buffer.attach(s.fd);
  else
    s.stream.setstate(std::ios::badbit);
}

bool ReplaceFile::writesInPlace(std::string const& path) { return locate(path).inPlace(); }

std::string ReplaceFile::cannotBegin(std::string const& path) {
  State probe;
  probe.begin(path, false);
  probe.discard();
  return probe.error;
}

ReplaceFile::~ReplaceFile() {
  if (!state_->committed) state_->discard();
}

bool ReplaceFile::isOpen() const { return state_->fd >= 0; }

std::ostream& ReplaceFile::stream() { return state_->stream; }

bool ReplaceFile::commit() {
  State& s = *state_;
  if (s.fd < 0 || s.committed) return false;
  s.stream.flush();
  bool ok = !s.stream.fail();
  if (!ok) s.fail(s.buffer.error() != 0 ? s.buffer.error() : EIO);
  // The new contents must be on disk before the rename drops the old ones,
  // or a crash could leave neither (a file system may also report a full
  // disk only now). A new file puts nothing of the user's at stake: its
  // errors still show at close, and skipping the flush to disk spares a
  // tenth of the time a big unfolding takes.
  if (ok && s.replacing && ::fsync(s.fd) != 0) {
    s.fail(errno);
    ok = false;
  }
  if (ok) {
    int const fd = std::exchange(s.fd, -1);
    if (::close(fd) != 0) {
      s.fail(errno);
      ok = false;
    }
  }
  if (ok && !s.temporary.empty()) {
    int renameError = 0;
    {
      // A stop asked for while the content was written or synced (a
      // second for gigabytes) keeps the old file; one that comes after
      // this look finds the new file in place (replacedFiles).
      StopSignalsHeld const held;
      if (PROG_WAS_INTERRUPTED) {
        s.discard();
        throw quor::exc::InterruptExc(QUOR_ORIGIN, "caught CTRL-C");
      }
      if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
        renameError = errno;
      } else {
        clearPending();
        replaced = replaced + 1;
      }
    }
    if (renameError != 0) {
      s.fail(renameError);
      ok = false;
    } else {
      // Make the rename itself durable; a failure here loses nothing.
      int const dir =
          s.replacing ? ::open(directoryOf(s.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                      : -1;
      if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
      }
    }
  }
  if (!ok) {
    s.discard();
    return false;
  }
  s.committed = true;
  return true;
}

bool ReplaceFile::positionable() const { return state_->fd >= 0 && !state_->temporary.empty(); }

namespace {

// Flushes the stream; false (and the stream failed) when it or an earlier
// write failed.
bool flushed(std::ostream& stream) {
  stream.flush();
  return !stream.fail();
}

// Fails the stream with the system's error code.
bool failWith(std::ostream& stream, FdBuffer& buffer, int code) {
  buffer.fail(code);
  stream.setstate(std::ios::badbit);
  return false;
}

}  // namespace

std::uint64_t ReplaceFile::offset() {
  State& s = *state_;
  if (!flushed(s.stream)) return 0;
  off_t const at = ::lseek(s.fd, 0, SEEK_CUR);
  if (at < 0) {
    failWith(s.stream, s.buffer, errno);
    return 0;
  }
  return static_cast<std::uint64_t>(at);
}

bool ReplaceFile::seek(std::uint64_t offset) {
  State& s = *state_;
  if (!flushed(s.stream)) return false;
  if (::lseek(s.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return failWith(s.stream, s.buffer, errno);
  return true;
}

bool ReplaceFile::move(std::uint64_t from, std::uint64_t to, std::uint64_t length) {
  State& s = *state_;
  if (!flushed(s.stream)) return false;
  if (from == to || length == 0) return true;
  // A block of 1 MB, as large as the output buffer of the writer that
  // moves its transitions behind the places: a larger one is what the
  // streamed run would hold at its peak (8 MB for a net of a few MB).
  std::vector<char> block(std::min<std::uint64_t>(length, std::uint64_t(1) << 20));
  // Downwards front to back, upwards back to front, so that no byte is
  // overwritten before it is copied.
  bool const down = to < from;
  std::uint64_t done = 0;
  while (done < length) {
    // Gigabytes take seconds: a stop asked for is seen within a block.
    pollStop(QUOR_ORIGIN);
    std::uint64_t const n = std::min<std::uint64_t>(block.size(), length - done);
    std::uint64_t const at = down ? done : length - done - n;
    for (std::uint64_t got = 0; got < n;) {
      ssize_t const r =
          ::pread(s.fd, block.data() + got, n - got, static_cast<off_t>(from + at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return failWith(s.stream, s.buffer, r < 0 ? errno : EIO);
      got += static_cast<std::uint64_t>(r);
    }
    for (std::uint64_t put = 0; put < n;) {
      ssize_t const w =
          ::pwrite(s.fd, block.data() + put, n - put, static_cast<off_t>(to + at + put));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return failWith(s.stream, s.buffer, errno);
      put += static_cast<std::uint64_t>(w);
    }
    done += n;
  }
  return true;
}

std::size_t ReplaceFile::read(std::uint64_t offset, char* data, std::size_t n) {
  State& s = *state_;
  if (!flushed(s.stream)) return 0;
  for (;;) {
    ssize_t const r = ::pread(s.fd, data, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? 0 : static_cast<std::size_t>(r);
  }
}

bool ReplaceFile::truncate() {
  State& s = *state_;
  std::uint64_t const end = offset();
  if (s.stream.fail()) return false;
  if (::ftruncate(s.fd, static_cast<off_t>(end)) != 0) return failWith(s.stream, s.buffer, errno);
  return true;
}

std::string const& ReplaceFile::error() const {
  if (state_->error.empty() && state_->buffer.error() != 0)
    state_->error = std::strerror(state_->buffer.error());
  return state_->error;
}

void reportNotOpened(std::string const& path, std::string const& reason) {
  std::cout << "Error opening file " << path << "\n";
  std::cerr << "cannot write '" << path << "': cannot open the file (" << reason << ")\n";
}

bool writeReplacing(std::string const& path, std::function<bool(std::ostream&)> const& write) {
  ReplaceFile out(path);
  if (!out.isOpen()) {
    reportNotOpened(path, out.error());
    return false;
  }
  auto const reportWriteError = [&] {
    if (!out.error().empty())
      std::cout << "Error writing file " << path << " (" << out.error() << ")\n";
  };
  bool written;
  try {
    written = write(out.stream());
  } catch (...) {
    reportWriteError();
    throw;
  }
  if (!written || !out.commit()) {
    reportWriteError();
    return false;
  }
  return true;
}

void removePendingTemporary() noexcept {
  if (!hasPending) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::unlink(pendingPath);
}

std::sig_atomic_t replacedFiles() noexcept { return replaced; }

}  // namespace quor::aux
