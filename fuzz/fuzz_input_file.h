#pragma once
// The readers of net files read files, not memory: a harness stores each
// input in one file of its process and reads that. The file lives in memory
// (memfd_create) and is named through /proc/self/fd, which the readers open
// as a regular file of their own: storing an input costs two system calls,
// not a file system's creation and writing of a file.

#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace quor::fuzz {

// One file per process, named after the prefix of the first call,
// rewritten for every input; it goes with the process.
inline std::string const& inputFile(char const* prefix) {
  static std::string const path = [prefix] {
    int const fd = memfd_create(prefix, 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

// Stores `size` bytes at `data` as the content of `path`, a file that
// inputFile named.
inline void store(std::string const& path, const char* data, std::size_t size) {
  int const fd = std::atoi(path.c_str() + sizeof "/proc/self/fd/" - 1);
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    ssize_t const n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace quor::fuzz
