#pragma once
// The input of a harness whose reader takes a file name: one temporary file
// per process and name, rewritten for every input. A failure here is the
// harness's own and aborts the run.

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quor::fuzz {

// The file, made on the first call; `pattern` is a mkstemp pattern such as
// "/tmp/quor_andl_fuzz_XXXXXX". Each harness calls it with one pattern only.
inline std::string const& inputFile(const char* pattern) {
  static std::string path = [pattern] {
    std::string p = pattern;
    int fd = mkstemp(p.data());
    if (fd < 0) std::abort();
    close(fd);
    return p;
  }();
  return path;
}

// Writes `data` as the whole content of `path`.
inline void store(std::string const& path, const char* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace quor::fuzz
