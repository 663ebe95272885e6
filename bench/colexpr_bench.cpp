// Colour-expression parsing and printing.
//   BM_TypicalTexts: arc and guard texts as a coloured net's transitions hold
//     them (tuples over three variables, guards, weighted sums), parsed and
//     printed; texts per second at two batch sizes should agree.
//   BM_LongMarkingScaling: one marking of 10^4 and one of 10^5 terms, parsed,
//     printed and destroyed; the ratios of the fastest runs show the scaling
//     (linear gives about 10).
//   BM_RepeatedParsesMemory: 10^6 parses, half of them failing, through
//     one parser object; the resident-size growth between the first 10^5
//     and all 10^6 parses should be about 0.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/exc/exc.h>

namespace qc = quor::colexpr;

namespace {

std::vector<std::string> typicalTexts(std::size_t n) {
  char const* const vars[] = {"x", "y", "z"};
  std::vector<std::string> texts;
  texts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string const a = vars[i % 3], b = vars[(i + 1) % 3], c = vars[(i + 2) % 3];
    std::string const k = std::to_string(1 + i % 7);
    switch (i % 4) {
      case 0:
        texts.push_back("(" + a + ", " + b + ", " + c + ")");
        break;
      case 1:
        texts.push_back("[" + a + " != " + b + "]");
        break;
      case 2:
        texts.push_back(k + "`(" + a + "," + b + ") ++ 1`(" + b + "," + a + ")");
        break;
      default:
        texts.push_back("[" + a + " < " + b + " & " + c + " = " + k + "] " + k + "`(" + a + ", +" +
                        b + ", " + c + ")");
        break;
    }
  }
  return texts;
}

void BM_TypicalTexts(benchmark::State& state) {
  std::vector<std::string> const texts = typicalTexts(static_cast<std::size_t>(state.range(0)));
  qc::col_expr_parser parse;
  std::size_t chars = 0;
  for (auto _ : state)
    for (auto const& text : texts) chars += parse(text).toString().size();
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  state.counters["texts_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * texts.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypicalTexts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

std::string marking(int terms) {
  std::string text;
  text.reserve(static_cast<std::size_t>(terms) * 16);
  for (int i = 0; i < terms; ++i) {
    if (i > 0) text += " ++ ";
    text += std::to_string(1 + i % 5) + "`(p" + std::to_string(i) + ", dot)";
  }
  return text;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_LongMarkingScaling(benchmark::State& state) {
  int const small = 10000, large = 100000;
  std::string const texts[] = {marking(small), marking(large)};
  // The fastest run of each phase: on a shared machine the sums are mostly
  // noise from other processes.
  double const none = std::numeric_limits<double>::infinity();
  double parse[2] = {none, none}, print[2] = {none, none}, destroy[2] = {none, none};
  qc::colexpr_node_parser parser;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      auto start = std::chrono::steady_clock::now();
      auto tree = std::make_unique<qc::colexpr_node>(parser(texts[i]));
      parse[i] = std::min(parse[i], seconds(start));
      start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(tree->toString().size() + tree->linearise().size());
      print[i] = std::min(print[i], seconds(start));
      start = std::chrono::steady_clock::now();
      tree.reset();
      destroy[i] = std::min(destroy[i], seconds(start));
    }
  }
  state.counters["parse_ratio"] = parse[1] / parse[0];
  state.counters["print_ratio"] = print[1] / print[0];
  state.counters["destroy_ratio"] = destroy[1] / destroy[0];
  state.counters["total_ratio"] =
      (parse[1] + print[1] + destroy[1]) / (parse[0] + print[0] + destroy[0]);
  state.counters["terms_per_s_1e4"] = small / (parse[0] + print[0] + destroy[0]);
  state.counters["terms_per_s_1e5"] = large / (parse[1] + print[1] + destroy[1]);
}
BENCHMARK(BM_LongMarkingScaling)->Iterations(10)->Unit(benchmark::kMillisecond);

long residentKb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_RepeatedParsesMemory(benchmark::State& state) {
  std::string const texts[] = {"2`(x, y) ++ 1`(y, x)", "[x != y] (x, y, z)", "f(a, (b",
                               "(((a ++ b"};
  qc::col_expr_parser parse;
  long afterFirst = 0, atEnd = 0;
  std::size_t failures = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      try {
        benchmark::DoNotOptimize(parse(texts[i % 4]).children_.size());
      } catch (quor::exc::ParseExc const&) {
        ++failures;
      }
      if (i + 1 == 100000) afterFirst = residentKb();
    }
    atEnd = residentKb();
  }
  benchmark::DoNotOptimize(failures);
  state.counters["rss_growth_kb"] = static_cast<double>(atEnd - afterFirst);
}
BENCHMARK(BM_RepeatedParsesMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
