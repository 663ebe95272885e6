// Reading and writing ANDL nets of n places and n transitions, each
// transition with three arcs and a mass-action rate. Throughput is reported
// as bytes per second; AndlScaling reads and writes 10^5 and 10^6 in the same
// run and reports the time ratios (linear scaling gives about 10).

#include <benchmark/benchmark.h>

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>

#include "bench_files.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string generate(std::size_t n) {
  std::string s;
  s.reserve(n * 110);
  s += "spn [bench]\n{\nconstants:\n  double k = 0.01;\n\nplaces:\n";
  for (std::size_t i = 0; i < n; ++i)
    s += "  p" + std::to_string(i) + " = " + std::to_string(i % 7) + ";\n";
  s += "\ntransitions:\n";
  for (std::size_t i = 0; i < n; ++i) {
    std::string a = "p" + std::to_string(i);
    std::string b = "p" + std::to_string((i + 1) % n);
    std::string c = "p" + std::to_string((i + 2) % n);
    s += "  t" + std::to_string(i) + "\n    : [" + a + " >= 1]\n    : [" + b + " - 1] & [" + c +
         " + 2]\n    : MassAction(k*" + a + ")\n    ;\n";
  }
  s += "}";
  return s;
}

using quor::bench::fileSize;

std::string tempFile() { return quor::bench::tempFile("quor_andl_bench"); }

// One generated file per size, kept for the whole run and removed at exit.
std::string const& netFile(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  std::string const path = tempFile();
  std::ofstream(path, std::ios::binary) << generate(n);
  static struct Cleanup {
    ~Cleanup() {
      for (auto const& f : files) std::remove(f.second.c_str());
    }
  } cleanup;
  return files.emplace(n, path).first->second;
}

std::unique_ptr<quor::andl::simple_net_builder> read(std::string const& file) {
  auto b = std::make_unique<quor::andl::simple_net_builder>();
  quor::andl::andl_parser p(b.get());
  if (!p.parse(file)) std::abort();
  return b;
}

void BM_AndlRead(benchmark::State& state) {
  quor::bench::timeReads(state, netFile(static_cast<std::size_t>(state.range(0))), read);
}
BENCHMARK(BM_AndlRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Writes go to a file, as in real use: a growing in-memory string would
// measure its own reallocation more than the writer.
std::size_t writeTo(std::string const& file, std::shared_ptr<quor::andl::Net> const& net) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!quor::andl::writer(net)(out)) std::abort();
  out.close();
  return fileSize(file);
}

std::string const& outFile() {
  static std::string const file = tempFile();
  static struct Cleanup {
    ~Cleanup() { std::remove(file.c_str()); }
  } cleanup;
  return file;
}

void BM_AndlWrite(benchmark::State& state) {
  auto net = read(netFile(static_cast<std::size_t>(state.range(0))))->get();
  std::size_t bytes = 0;
  for (auto _ : state) bytes += writeTo(outFile(), net);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_AndlWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_AndlScaling(benchmark::State& state) {
  std::size_t const small = 100000, large = 1000000;
  double readSmall = 0, readLarge = 0, writeSmall = 0, writeLarge = 0;
  std::size_t bytesSmall = fileSize(netFile(small)), bytesLarge = fileSize(netFile(large));
  for (auto _ : state) {
    for (std::size_t n : {small, large}) {
      auto start = std::chrono::steady_clock::now();
      auto b = read(netFile(n));
      (n == small ? readSmall : readLarge) += seconds(start);
      start = std::chrono::steady_clock::now();
      writeTo(outFile(), b->get());
      (n == small ? writeSmall : writeLarge) += seconds(start);
    }
  }
  double runs = static_cast<double>(state.iterations());
  auto mbps = [runs](std::size_t bytes, double time) { return bytes * runs / time / 1e6; };
  state.counters["read_ratio"] = readLarge / readSmall;
  state.counters["write_ratio"] = writeLarge / writeSmall;
  state.counters["read_MBps_1e5"] = mbps(bytesSmall, readSmall);
  state.counters["read_MBps_1e6"] = mbps(bytesLarge, readLarge);
  state.counters["write_MBps_1e5"] = mbps(bytesSmall, writeSmall);
  state.counters["write_MBps_1e6"] = mbps(bytesLarge, writeLarge);
}
BENCHMARK(BM_AndlScaling)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
