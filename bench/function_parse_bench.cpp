// Parsing typical rate functions: mass-action terms over registered
// constants, a few min/max/pow calls and a template call. Two batch sizes run
// in one program; texts per second should not depend on the batch size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

namespace qf = quor::functions;

namespace {

// Constants k_0..k_63 are all registered before parsing, and rateTexts uses i % kConstants, so
// every k_ name in a text resolves.
constexpr int kConstants = 64;

// i % 4 picks one of four shapes over places P0..P996; for i = 5, k is k_5, a is P5 and b is P38
// (5 * 7 + 3), giving "k_5 * P5 * P38 / (1 + pow(P5, 2))".
std::vector<std::string> rateTexts(std::size_t n) {
  std::vector<std::string> texts;
  texts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string const k = "k_" + std::to_string(i % kConstants);
    std::string const a = "P" + std::to_string(i % 997);
    std::string const b = "P" + std::to_string((i * 7 + 3) % 997);
    switch (i % 4) {
      case 0:
        texts.push_back("MassAction(" + k + " * " + a + " * " + b + ")");
        break;
      case 1:
        texts.push_back(k + " * " + a + " * " + b + " / (1 + pow(" + a + ", 2))");
        break;
      case 2:
        texts.push_back("min(" + a + ", " + b + ") * " + k + " + max(0, " + a + " - " + b + ")");
        break;
      default:
        texts.push_back("hill(" + a + ", " + k + ", 0.5) + " + k + " * " + b);
        break;
    }
  }
  return texts;
}

void BM_ParseRates(benchmark::State& state) {
  qf::FunctionRegistry registry;
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  for (int i = 0; i < kConstants; ++i)
    registry.registerFunction("k_" + std::to_string(i), builder.createConstantFunction(0.1 * i));
  {
    // Registers the three-parameter template that the fourth text shape calls as hill(a, k, 0.5);
    // it must exist before any text is parsed.
    std::unique_ptr<qf::Function> head(qf::parseFunctionString(parser, "hill(s, v, c)"));
    qf::Function* body = qf::parseFunctionString(parser, "v * s / (c + s)");
    builder.registerFunctionTemplate(head.get(), body, true);
  }
  // Texts are generated outside the timed loop, so only parsing is measured.
  std::vector<std::string> const texts = rateTexts(static_cast<std::size_t>(state.range(0)));
  std::size_t nodes = 0;
  for (auto _ : state) {
    for (auto const& text : texts) {
      std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser, text));
      // Summing node counts uses each parse result.
      nodes += f->size();
    }
  }
  benchmark::DoNotOptimize(nodes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  // Texts per second; dividing by texts per batch makes the two batch sizes comparable.
  state.counters["texts_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * texts.size()), benchmark::Counter::kIsRate);
}

// Two batch sizes, 10^4 and 10^5 texts.
BENCHMARK(BM_ParseRates)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
