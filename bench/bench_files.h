#pragma once
// Files of the benchmarks that read and write nets.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <utility>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <streambuf>
#include <string>

namespace quor::bench {

// A stream buffer that only counts what it is given: a writer's own time,
// without a disk's.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(char const*, std::streamsize n) override {
    count += static_cast<std::size_t>(n);
    return n;
  }
};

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

// The file of `generate(n)` for the benchmark `prefix`, made on the first
// call for each pair and kept for the whole run (removed at exit).
template <class Generate>
std::string const& generatedFile(std::string const& prefix, std::size_t n, Generate generate) {
  static std::map<std::pair<std::string, std::size_t>, std::string> files;
  static struct Cleanup {
    ~Cleanup() {
      for (auto const& f : files) std::remove(f.second.c_str());
    }
  } cleanup;
  auto const key = std::make_pair(prefix, n);
  auto it = files.find(key);
  if (it != files.end()) return it->second;
  std::string const path = tempFile(prefix.c_str());
  std::ofstream(path, std::ios::binary) << generate(n);
  return files.emplace(key, path).first->second;
}

// Writes through `write(out)` (false is a fault) to `file`, as in real use:
// a growing in-memory string would measure its own reallocation more than
// the writer. Answers the size written.
template <class Write>
std::size_t writeFile(std::string const& file, Write write) {
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!write(out)) std::abort();
  }
  return fileSize(file);
}

// Reads and writes the nets of 10^5 and 10^6 elements in every iteration
// and reports the time ratios of the two sizes (linear scaling gives about
// 10) and the throughput of each in MB/s. `file(n)` is the net's file,
// `read(file)` reads it and `write(result, file)` writes what was read.
template <class File, class Read, class Write>
void reportScaling(benchmark::State& state, File file, Read read, Write write) {
  using Clock = std::chrono::steady_clock;
  auto const seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  std::size_t const small = 100000, large = 1000000;
  double readSmall = 0, readLarge = 0, writeSmall = 0, writeLarge = 0;
  std::size_t const bytesSmall = fileSize(file(small)), bytesLarge = fileSize(file(large));
  for (auto _ : state) {
    for (std::size_t n : {small, large}) {
      auto start = Clock::now();
      auto result = read(file(n));
      (n == small ? readSmall : readLarge) += seconds(start);
      start = Clock::now();
      write(result);
      (n == small ? writeSmall : writeLarge) += seconds(start);
    }
  }
  double const runs = static_cast<double>(state.iterations());
  auto mbps = [runs](std::size_t bytes, double time) { return bytes * runs / time / 1e6; };
  state.counters["read_ratio"] = readLarge / readSmall;
  state.counters["write_ratio"] = writeLarge / writeSmall;
  state.counters["read_MBps_1e5"] = mbps(bytesSmall, readSmall);
  state.counters["read_MBps_1e6"] = mbps(bytesLarge, readLarge);
  state.counters["write_MBps_1e5"] = mbps(bytesSmall, writeSmall);
  state.counters["write_MBps_1e6"] = mbps(bytesLarge, writeLarge);
}

}  // namespace quor::bench
