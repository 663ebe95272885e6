#include <quor/auxi/name_hash.h>
#include <quor/exc/exc.h>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quor::aux {

namespace {

// Fills [p, p + n) from getrandom(2); false when the kernel has no such
// call or refuses it.
bool fillFromGetrandom(unsigned char* p, std::size_t n) {
  while (n > 0) {
    ssize_t const got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// Fills [p, p + n) from /dev/urandom; false when it cannot be read.
bool fillFromUrandom(unsigned char* p, std::size_t n) {
  int fd;
  do fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = true;
  while (n > 0) {
    ssize_t const got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = false;
      break;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  ::close(fd);
  return ok;
}

}  // namespace

SipKey drawSipKey() {
  unsigned char bytes[16];
  if (!fillFromGetrandom(bytes, sizeof bytes) && !fillFromUrandom(bytes, sizeof bytes))
    throw quor::exc::Exc(QUOR_ORIGIN, "no random source to draw the key of the name tables from");
  return SipKey{sip_detail::load64(bytes), sip_detail::load64(bytes + 8)};
}

}  // namespace quor::aux
