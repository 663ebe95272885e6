// Reading big place/transition nets: the XML and ANDL scanners alone, and
// whole reads of PNML (as one tree and streamed) and ANDL, in MB/s of the
// file. The net is the benchmarks' ring (ring_net.h), written by the PNML
// and ANDL writers, so the texts are the ones the program writes for
// unfolded nets. ReadRatios reads both PNML ways in one run and reports the
// streamed read's time over the whole-tree read's.

#include <benchmark/benchmark.h>

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>
#include <quor/andl/net.h>
#include <quor/functions/function_registry.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/pnml/pnml_writer.h>

#include "bench_files.h"
#include "quor/andl/andl_state.h"
#include "quor/xml/xml.hpp"
#include "quor/xml/xml_state.h"
#include "ring_net.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

using quor::bench::ring;

constexpr std::size_t kSize = 200000;

struct Files {
  std::string pnml = quor::bench::tempFile("quor_read_bench_pnml");
  std::string andl = quor::bench::tempFile("quor_read_bench_andl");
  Files() {
    auto const net = ring(kSize);
    quor::functions::FunctionRegistry registry;
    if (!quor::pnml::writer(net, registry)(pnml)) std::abort();
    // The ANDL writer names its file; it must end in ".andl" for the reader.
    andl += ".andl";
    if (!quor::andl::writer(net)(andl)) std::abort();
  }
  ~Files() {
    std::remove(pnml.c_str());
    std::remove(andl.c_str());
    std::remove(andl.substr(0, andl.size() - 5).c_str());
  }
};

Files const& files() {
  static Files const f;
  return f;
}

// Runs `read` with standard output, where the readers report their stages,
// discarded.
template <class F>
void quietly(F&& read) {
  std::streambuf* const out = std::cout.rdbuf(nullptr);
  read();
  std::cout.clear();
  std::cout.rdbuf(out);
}

std::unique_ptr<quor::andl::simple_net_builder> readPnml(std::string const& file, bool streamed) {
  auto b = std::make_unique<quor::andl::simple_net_builder>();
  quor::pnml::parser p(b.get());
  quietly([&] { streamed ? p.parseStreaming(file) : p.parse(file); });
  return b;
}

// Runs a scanner over `file` to its end: begin(in), then next() until it
// answers no token, then end().
template <class Begin, class Next, class End>
void timeScan(benchmark::State& state, std::string const& file, Begin begin, Next next, End end) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    begin(in);
    while (next()) ++tokens;
    end();
    std::fclose(in);
  }
  benchmark::DoNotOptimize(tokens);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * quor::bench::fileSize(file)));
}

void BM_XmlScan(benchmark::State& state) {
  namespace pd = quor::xml::parse_detail;
  timeScan(
      state, files().pnml,
      [](std::FILE* in) {
        pd::resetState();
        pd::scannerBegin(in);
      },
      [] {
        int const t = xml_lex();
        bool const valued = t == XML_T_VERSION || t == XML_T_ENCODING || t == XML_T_STANDALONE ||
                            t == XML_T_NAME || t == XML_T_VALUE || t == XML_T_TEXT ||
                            t == XML_T_COMMENT || t == XML_T_START_TAG || t == XML_T_CDATA;
        if (valued && xml_lval >= 0) pd::dropText(xml_lval);
        return t > 0;
      },
      [] {
        pd::scannerEnd();
        pd::resetState();
      });
}
BENCHMARK(BM_XmlScan)->Unit(benchmark::kMillisecond);

void BM_AndlScan(benchmark::State& state) {
  timeScan(
      state, files().andl, [](std::FILE* in) { andl_scanner_begin(in); },
      [] {
        // The grammar drops each entry's token texts; so does this, now and then.
        if (andl_tokens.size() > (1u << 16)) andl_tokens.clear();
        return andl_lex() > 0;
      },
      [] {
        andl_scanner_end();
        andl_tokens.clear();
      });
}
BENCHMARK(BM_AndlScan)->Unit(benchmark::kMillisecond);

void BM_PnmlReadWhole(benchmark::State& state) {
  quor::bench::timeReads(state, files().pnml,
                         [](std::string const& f) { return readPnml(f, false); });
}
BENCHMARK(BM_PnmlReadWhole)->Unit(benchmark::kMillisecond);

void BM_PnmlReadStreamed(benchmark::State& state) {
  quor::bench::timeReads(state, files().pnml,
                         [](std::string const& f) { return readPnml(f, true); });
}
BENCHMARK(BM_PnmlReadStreamed)->Unit(benchmark::kMillisecond);

void BM_AndlRead(benchmark::State& state) {
  quor::bench::timeReads(state, files().andl, [](std::string const& f) {
    auto b = std::make_unique<quor::andl::simple_net_builder>();
    quor::andl::andl_parser p(b.get());
    quietly([&] { p.parse(f); });
    return b;
  });
}
BENCHMARK(BM_AndlRead)->Unit(benchmark::kMillisecond);

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ReadRatios(benchmark::State& state) {
  double whole = 0, streamed = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    readPnml(files().pnml, false).reset();
    whole += seconds(start);
    start = std::chrono::steady_clock::now();
    readPnml(files().pnml, true).reset();
    streamed += seconds(start);
  }
  state.counters["streamed_over_whole"] = streamed / whole;
}
BENCHMARK(BM_ReadRatios)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
