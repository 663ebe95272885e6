// Reading and writing place/transition nets as PNML, and writing them as
// LoLA: a ring of n places and n transitions, transition i taking a token
// from place i and putting two on place i+1; every seventh place marked.
// The PNML read is of the document the PNML writer wrote. Throughput is
// reported as bytes per second; the write benchmarks write files, as in
// real use. PnmlScaling reads and writes 10^5 and 10^6 in the same run and
// reports the time ratios (linear scaling gives about 10) and MB/s for each
// direction; there the writers write to a stream that discards the text,
// since writing a file of most of a gigabyte measures the disk's write-back
// more than the writer. PnmlStreamOrder reads the document of 10^5 as the
// program does (without its whole tree) as written, with its places moved
// after its arcs, and with its transitions moved after its arcs (every arc
// then waits for its transition), and reports each time over that of the
// document as written, and that of the whole-tree read.

#include <benchmark/benchmark.h>

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/pnml/pnml_writer.h>

#include "bench_files.h"
#include "ring_net.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using quor::andl::Net;
using quor::bench::ring;

using quor::bench::fileSize;

// A fresh empty file, removed at exit.
std::string tempFile() {
  std::string const file = quor::bench::tempFile("quor_pnml_bench");
  static std::vector<std::string> files;
  static struct Cleanup {
    ~Cleanup() {
      for (auto const& f : files) std::remove(f.c_str());
    }
  } cleanup;
  files.push_back(file);
  return file;
}

using quor::bench::CountingBuffer;

// Writes the net to a stream that discards it and answers the bytes: the
// writer's own time, without the disk's.
template <class Writer>
std::size_t writeDiscarding(std::shared_ptr<Net> const& net) {
  quor::functions::FunctionRegistry registry;
  Writer writer(net, registry);
  CountingBuffer sink;
  std::ostream os(&sink);
  if (!writer(os)) std::abort();
  return sink.count;
}

template <class Writer>
std::size_t writeTo(std::string const& file, std::shared_ptr<Net> const& net) {
  quor::functions::FunctionRegistry registry;
  Writer writer(net, registry);
  if (!writer(file)) std::abort();
  return fileSize(file);
}

// One net and its PNML document per size, kept for the whole run.
struct Sample {
  std::shared_ptr<Net> net;
  std::string document;
};

Sample const& sample(std::size_t n) {
  static std::map<std::size_t, Sample> samples;
  auto it = samples.find(n);
  if (it != samples.end()) return it->second;
  Sample s{ring(n), tempFile()};
  writeTo<quor::pnml::writer>(s.document, s.net);
  return samples.emplace(n, std::move(s)).first->second;
}

std::string const& outFile() {
  static std::string const file = tempFile();
  return file;
}

// Reads `file` as the library's parse does, or, `streamed`, as the program
// does.
std::unique_ptr<quor::andl::simple_net_builder> readAs(std::string const& file, bool streamed) {
  auto b = std::make_unique<quor::andl::simple_net_builder>();
  quor::pnml::parser p(b.get());
  // The reader reports its stages on standard output, where the results go.
  std::streambuf* const out = std::cout.rdbuf(nullptr);
  if (streamed)
    p.parseStreaming(file);
  else
    p.parse(file);
  std::cout.clear();
  std::cout.rdbuf(out);
  return b;
}

std::unique_ptr<quor::andl::simple_net_builder> read(std::string const& file) {
  return readAs(file, false);
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The document of `file` with every element named `name` (none nested in
// another) moved to the end of its page, which is the only one.
std::string moved(std::string const& file, std::string const& name) {
  std::ifstream in(file, std::ios::binary);
  std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string kept, elements;
  std::string const open = "<" + name + " ", close = "</" + name + ">\n";
  std::size_t at = 0;
  for (std::size_t start; (start = text.find(open, at)) != std::string::npos;) {
    start = text.rfind('\n', start) + 1;
    std::size_t const end = text.find(close, start) + close.size();
    kept.append(text, at, start - at);
    elements.append(text, start, end - start);
    at = end;
  }
  kept.append(text, at, std::string::npos);
  kept.insert(kept.rfind("</page>"), elements);
  std::string const out = tempFile();
  std::ofstream(out, std::ios::binary) << kept;
  return out;
}

void BM_PnmlStreamOrder(benchmark::State& state) {
  std::string const& written = sample(100000).document;
  static std::string const placesLast = moved(written, "place");
  static std::string const transitionsLast = moved(written, "transition");
  std::string const* const files[] = {&written, &placesLast, &transitionsLast};
  double time[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) {
      auto const start = std::chrono::steady_clock::now();
      auto b = k < 3 ? readAs(*files[k], true) : readAs(written, false);
      time[k] += seconds(start);
    }
  }
  state.counters["places_last_ratio"] = time[1] / time[0];
  state.counters["transitions_last_ratio"] = time[2] / time[0];
  state.counters["whole_tree_ratio"] = time[3] / time[0];
}
BENCHMARK(BM_PnmlStreamOrder)->Iterations(3)->Unit(benchmark::kSecond);

void BM_PnmlRead(benchmark::State& state) {
  quor::bench::timeReads(state, sample(static_cast<std::size_t>(state.range(0))).document, read);
}
BENCHMARK(BM_PnmlRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

template <class Writer>
void BM_Write(benchmark::State& state) {
  auto const& net = sample(static_cast<std::size_t>(state.range(0))).net;
  std::size_t bytes = 0;
  for (auto _ : state) bytes += writeTo<Writer>(outFile(), net);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK_TEMPLATE(BM_Write, quor::pnml::writer)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, quor::lola::writer)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_PnmlScaling(benchmark::State& state) {
  std::size_t const small = 100000, large = 1000000;
  double readTime[2] = {0, 0}, writeTime[2] = {0, 0}, lolaTime[2] = {0, 0};
  std::size_t bytes[2] = {fileSize(sample(small).document), fileSize(sample(large).document)};
  std::size_t lolaBytes[2] = {0, 0};
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      Sample const& s = sample(k == 0 ? small : large);
      auto start = std::chrono::steady_clock::now();
      auto b = read(s.document);
      readTime[k] += seconds(start);
      b.reset();
      start = std::chrono::steady_clock::now();
      writeDiscarding<quor::pnml::writer>(s.net);
      writeTime[k] += seconds(start);
      start = std::chrono::steady_clock::now();
      lolaBytes[k] = writeDiscarding<quor::lola::writer>(s.net);
      lolaTime[k] += seconds(start);
    }
  }
  double const runs = static_cast<double>(state.iterations());
  auto mbps = [runs](std::size_t n, double time) {
    return static_cast<double>(n) * runs / time / 1e6;
  };
  state.counters["read_ratio"] = readTime[1] / readTime[0];
  state.counters["write_ratio"] = writeTime[1] / writeTime[0];
  state.counters["lola_ratio"] = lolaTime[1] / lolaTime[0];
  state.counters["read_MBps_1e5"] = mbps(bytes[0], readTime[0]);
  state.counters["read_MBps_1e6"] = mbps(bytes[1], readTime[1]);
  state.counters["write_MBps_1e5"] = mbps(bytes[0], writeTime[0]);
  state.counters["write_MBps_1e6"] = mbps(bytes[1], writeTime[1]);
  state.counters["lola_MBps_1e5"] = mbps(lolaBytes[0], lolaTime[0]);
  state.counters["lola_MBps_1e6"] = mbps(lolaBytes[1], lolaTime[1]);
}
BENCHMARK(BM_PnmlScaling)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
