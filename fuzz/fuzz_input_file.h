#pragma once
// The readers of net files read files, not memory: a harness stores each
// input in one temporary file of its process and reads that.

#include <unistd.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quor::fuzz {

// One file per process, named after the prefix of the first call,
// rewritten for every input and removed when the process ends normally.
inline std::string const& inputFile(char const* prefix) {
  static struct File {
    std::string path;
    explicit File(char const* prefix) : path(std::string("/tmp/") + prefix + "_XXXXXX") {
      int fd = mkstemp(path.data());
      if (fd < 0) std::abort();
      close(fd);
    }
    ~File() { std::remove(path.c_str()); }
  } file(prefix);
  return file.path;
}

// Stores `size` bytes at `data` as the content of `path`.
inline void store(std::string const& path, const char* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace quor::fuzz
