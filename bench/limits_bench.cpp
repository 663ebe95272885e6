// Inputs whose cost once grew past their size: a chain of PRISM module
// renamings (m2 = m1 [x1=x2], m3 = m2 [x2=x3], ...), which copied the whole
// composed renaming at every link, and a string colour set of many quoted
// items, whose limit was checked per item only. Each benchmark runs two
// sizes in the same run and reports the ratio of their times: the chain
// scales linearly (about 4 for 4 times the links), and refusing an
// oversized set costs a few items' parsing however large the set would be
// (about 1 for 10 times the items).

#include <benchmark/benchmark.h>

#include <quor/andl/andl_builder.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/prism/prism_parser.h>

#include "bench_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string renamingChain(int links) {
  std::string text =
      "ctmc\nmodule m1\n  x1 : [0..1] init 0;\n  [a1] x1=0 -> 1 : (x1'=1);\nendmodule\n";
  for (int k = 2; k <= links; ++k) {
    std::string const was = std::to_string(k - 1);
    std::string const is = std::to_string(k);
    text += "module m" + is + " = m" + was + " [x" + was + "=x" + is + ", a" + was + "=a" + is +
            "] endmodule\n";
  }
  return text;
}

double readSeconds(std::string const& path) {
  auto const t0 = std::chrono::steady_clock::now();
  quor::andl::simple_net_builder b;
  quor::prism::parser p(&b);
  if (!p.parse(path)) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PrismRenamingChainScaling(benchmark::State& state) {
  std::string const small = quor::bench::tempFile("quor_chain");
  std::string const large = quor::bench::tempFile("quor_chain");
  std::ofstream(small) << renamingChain(2000);
  std::ofstream(large) << renamingChain(8000);
  double s = 1e300, l = 1e300;
  for (auto _ : state) {
    s = std::min(s, readSeconds(small));
    l = std::min(l, readSeconds(large));
  }
  std::remove(small.c_str());
  std::remove(large.c_str());
  state.counters["t_2000_ms"] = 1000 * s;
  state.counters["t_8000_ms"] = 1000 * l;
  state.counters["ratio"] = s > 0 ? l / s : 0;
}
BENCHMARK(BM_PrismRenamingChainScaling)->Unit(benchmark::kMillisecond)->Iterations(3);

// Charges `items` quoted items of 10^6 strings each, as a colour set
// definition does, until the set is refused.
double refuseSeconds(int items) {
  auto const t0 = std::chrono::steady_clock::now();
  quor::ds::StringSet::Limits limits;
  try {
    for (int i = 0; i < items; ++i) limits.charge("[0-9](6)item" + std::to_string(i));
    std::abort();
  } catch (quor::exc::ParseExc const&) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StringSetRefusalScaling(benchmark::State& state) {
  double s = 1e300, l = 1e300;
  for (auto _ : state) {
    s = std::min(s, refuseSeconds(10));
    l = std::min(l, refuseSeconds(100));
  }
  state.counters["t_10_us"] = 1e6 * s;
  state.counters["t_100_us"] = 1e6 * l;
  state.counters["ratio"] = s > 0 ? l / s : 0;
}
BENCHMARK(BM_StringSetRefusalScaling)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
