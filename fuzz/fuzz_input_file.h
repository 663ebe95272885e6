#pragma once
// The readers of net files read files, not memory: a harness stores each
// input in one temporary file of its process and reads that.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quor::fuzz {

// One file per process and prefix, rewritten for every input.
inline std::string const& inputFile(char const* prefix) {
  static std::string path = [prefix] {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
  }();
  return path;
}

// Stores `size` bytes at `data` as the content of `path`.
inline void store(std::string const& path, const char* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace quor::fuzz
