#pragma once
// The benchmarks of a net text format: reading and writing generated nets of
// 10^5 and 10^6 elements, and the scaling between the two sizes.

#include <benchmark/benchmark.h>

#include <quor/andl/andl_builder.h>

#include "bench_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace quor::bench {

// Registers BM_<name>Read and BM_<name>Write (each at 10^5 and 10^6
// elements) and BM_<name>Scaling for the format whose `Reader` fills a net
// builder from a file and whose `Writer` writes a net to a stream.
// `generate(n)` is the text of a net of n places and n transitions. Read
// throughput is the file's bytes per second; writes go to a file, as in real
// use (a growing in-memory string would measure its own reallocation more
// than the writer). Returns 0, for a static initialiser.
template <class Reader, class Writer>
int registerTextFormat(std::string const& name, std::string (*generate)(std::size_t)) {
  std::string prefix = "quor_" + name + "_bench";
  for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto const file = [prefix, generate](std::size_t n) -> std::string const& {
    return generatedFile(prefix, n, generate);
  };
  auto const read = [](std::string const& path) {
    auto b = std::make_unique<quor::andl::simple_net_builder>();
    Reader reader(b.get());
    if (!reader.parse(path)) std::abort();
    return b;
  };
  struct Output {
    std::string path;
    ~Output() { std::remove(path.c_str()); }
  };
  auto const out = std::make_shared<Output>(Output{tempFile(prefix.c_str())});
  auto const write = [out](std::shared_ptr<quor::andl::Net> const& net) {
    return writeFile(out->path, [&](std::ostream& os) { return Writer(net)(os); });
  };

  benchmark::RegisterBenchmark(("BM_" + name + "Read").c_str(),
                               [=](benchmark::State& state) {
                                 timeReads(state, file(static_cast<std::size_t>(state.range(0))),
                                           read);
                               })
      ->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + name + "Write").c_str(),
                               [=](benchmark::State& state) {
                                 auto net =
                                     read(file(static_cast<std::size_t>(state.range(0))))->get();
                                 std::size_t bytes = 0;
                                 for (auto _ : state) bytes += write(net);
                                 state.SetBytesProcessed(static_cast<int64_t>(bytes));
                               })
      ->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + name + "Scaling").c_str(),
                               [=](benchmark::State& state) {
                                 reportScaling(state, file, read,
                                               [&](auto const& b) { write(b->get()); });
                               })
      ->Iterations(2)
      ->Unit(benchmark::kSecond);
  return 0;
}

}  // namespace quor::bench
