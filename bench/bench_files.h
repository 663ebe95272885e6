#pragma once
// Files of the benchmarks that read and write nets.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace quor::bench {

// A fresh empty file named after `prefix`; the caller removes it.
inline std::string tempFile(char const* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  close(fd);
  return pattern;
}

inline std::size_t fileSize(std::string const& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  return static_cast<std::size_t>(in.tellg());
}

// Times read(file) in every iteration and reports the file's bytes per
// second; releasing what was read is not timed.
template <class Read>
void timeReads(benchmark::State& state, std::string const& file, Read read) {
  for (auto _ : state) {
    auto result = read(file);
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize(file)));
}

}  // namespace quor::bench
