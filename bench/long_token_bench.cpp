// Scanning one long token in every scanner: a comment or a name in ANDL, a
// comment in CANDL and PRISM, the text of a PNML element, an identifier in
// a colour expression and in a function. Each case reads its input with a
// token of 1 MB and of 8 MB three times in the same run and reports, of the
// fastest run of each size, the throughput in MB/s and the time ratio of the
// two sizes: linear scanning gives about 8, a scanner that rescans the token
// on every refill of its buffer about 64.

#include <benchmark/benchmark.h>

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/candl/candl_parser.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/exc/exc.h>
#include <quor/functions/parser/empty_function_builder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/prism/prism_parser.h>

#include "bench_files.h"
#include "mute_stdout.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

std::size_t const kSmall = std::size_t(1) << 20;
std::size_t const kLarge = std::size_t(8) << 20;

std::string andlComment(std::size_t n) {
  return "pn [b]\n{\nplaces:\n  p = 1; /* " + std::string(n, 'a') + " */\n}\n";
}

std::string andlName(std::size_t n) {
  return "pn [b]\n{\nplaces:\n  p" + std::string(n, 'a') + " = 1;\n}\n";
}

std::string candlComment(std::size_t n) {
  return "colpn [b]\n{\ncolorsets:\n  Dot = {dot};\nplaces:\n  Dot p = 1`dot; /* " +
         std::string(n, 'a') + " */\n}\n";
}

std::string prismComment(std::size_t n) {
  return "ctmc\n// " + std::string(n, 'a') +
         "\nmodule m\n  x : [0..1] init 0;\n  [] x=0 -> 1 : (x'=1);\nendmodule\n";
}

std::string pnmlText(std::size_t n) {
  return "<?xml version=\"1.0\"?>\n<pnml><net id=\"n\" "
         "type=\"http://www.pnml.org/version-2009/grammar/ptnet\"><page id=\"g\">"
         "<place id=\"p\"><name><text>" +
         std::string(n, 'a') +
         "</text></name><initialMarking><text>1</text></initialMarking></place>"
         "</page></net></pnml>\n";
}

template <class Reader>
void readNet(std::string const& file) {
  quor::andl::simple_net_builder b;
  Reader reader(&b);
  if (!reader.parse(file)) std::abort();
}

void readPnml(std::string const& file) {
  quor::andl::simple_net_builder b;
  quor::pnml::parser reader(&b);
  MuteStdout mute;
  reader.parse(file);
}

void parseColexpr(std::string const& text) {
  quor::colexpr::col_expr_parser parse;
  parse(text);
}

void parseFunction(std::string const& text) {
  quor::functions::EmptyFunctionBuilder builder;
  quor::functions::BisonFunctionParser parser(builder);
  parser.parse(text);
}

// Times `run(input(n))` at both sizes in every iteration and reports the
// ratio and the throughputs of the fastest runs; `input` is built outside
// the timing.
void reportLongToken(benchmark::State& state, std::function<std::string(std::size_t)> input,
                     std::function<void(std::string const&)> run) {
  using Clock = std::chrono::steady_clock;
  std::string const small = input(kSmall), large = input(kLarge);
  double time[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  for (auto _ : state) {
    int k = 0;
    for (std::string const* in : {&small, &large}) {
      auto const start = Clock::now();
      run(*in);
      time[k] = std::min(time[k], std::chrono::duration<double>(Clock::now() - start).count());
      ++k;
    }
  }
  state.counters["ratio"] = time[1] / time[0];
  state.counters["MBps_1M"] = kSmall / time[0] / 1e6;
  state.counters["MBps_8M"] = kLarge / time[1] / 1e6;
}

// A case whose reader takes a file: the inputs are written to files first.
void fileCase(char const* name, std::string (*text)(std::size_t),
              void (*read)(std::string const&)) {
  benchmark::RegisterBenchmark(name,
                               [=](benchmark::State& state) {
                                 auto const file = [=](std::size_t n) {
                                   return quor::bench::generatedFile(name, n, text);
                                 };
                                 reportLongToken(state, file, read);
                               })
      ->Iterations(3)
      ->Unit(benchmark::kSecond);
}

void textCase(char const* name, std::string (*text)(std::size_t),
              void (*parse)(std::string const&)) {
  benchmark::RegisterBenchmark(
      name, [=](benchmark::State& state) { reportLongToken(state, text, parse); })
      ->Iterations(3)
      ->Unit(benchmark::kSecond);
}

std::string identifier(std::size_t n) { return std::string(n, 'a'); }

int const registered = [] {
  fileCase("BM_AndlLongComment", andlComment, readNet<quor::andl::andl_parser>);
  fileCase("BM_AndlLongName", andlName, readNet<quor::andl::andl_parser>);
  fileCase("BM_CandlLongComment", candlComment, readNet<quor::candl::candl_parser>);
  fileCase("BM_PrismLongComment", prismComment, readNet<quor::prism::parser>);
  fileCase("BM_PnmlLongText", pnmlText, readPnml);
  textCase("BM_ColexprLongName", identifier, parseColexpr);
  textCase("BM_FunctionLongName", identifier, parseFunction);
  return 0;
}();

}  // namespace
