// Template substitution and variable binding, the two rewrites every rate of
// a net goes through before it is evaluated.
//  - BM_SubstituteNested: a rate calling a template that calls templates five
//    levels deep, each with ten parameters; substitute and bind ids.
//  - BM_SetVariableIds: bind ids in a sum over 10^4 distinct identifiers;
//    the time per identifier must stay flat as the sum grows.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

namespace qf = quor::functions;

namespace {

constexpr int kDepth = 5;
constexpr int kParams = 10;

std::string list(std::string const& stem, int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + stem + std::to_string(i);
  return s;
}

// t1(p1..p10) = p1*p2 + ... ; t_k(p1..p10) = t_(k-1)(p2, p3, ..., p10, p1) * p1 + p10
void registerTemplates(qf::FunctionRegistry& registry) {
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  // Bodies keep their calls, so that substitution has to walk all levels.
  builder.setSubstituteConstants(false);
  for (int k = 1; k <= kDepth; ++k) {
    std::string body;
    if (k == 1) {
      for (int i = 1; i < kParams; ++i)
        body += (i > 1 ? " + " : "") + ("p" + std::to_string(i)) + "*p" + std::to_string(i + 1);
    } else {
      body = "t" + std::to_string(k - 1) + "(" + list("p", kParams).substr(3) + ",p1) * p1 + p" +
             std::to_string(kParams);
    }
    std::unique_ptr<qf::Function> head(
        qf::parseFunctionString(parser, "t" + std::to_string(k) + "(" + list("p", kParams) + ")"));
    builder.registerFunctionTemplate(head.get(), qf::parseFunctionString(parser, body), true);
  }
}

std::map<std::string, unsigned> placeIds(int n) {
  std::map<std::string, unsigned> ids;
  for (int i = 1; i <= n; ++i) ids.emplace("P" + std::to_string(i), static_cast<unsigned>(i - 1));
  return ids;
}

void BM_SubstituteNested(benchmark::State& state) {
  qf::FunctionRegistry templates;
  registerTemplates(templates);
  // Parsed without substitution, so that every iteration does the whole job.
  qf::FunctionRegistry empty;
  qf::SIMFunctionBuilder builder(empty);
  qf::BisonFunctionParser parser(builder);
  std::unique_ptr<qf::Function> rate(qf::parseFunctionString(
      parser, "MassAction(t" + std::to_string(kDepth) + "(" + list("P", kParams) + "))"));
  std::map<std::string, unsigned> const ids = placeIds(kParams);

  std::size_t nodes = 0;
  for (auto _ : state) {
    std::unique_ptr<qf::Function> f(rate->copy());
    f->substituteFunctions(templates);
    f->setVariableIds(ids, qf::convertOptions{});
    nodes += f->size();
  }
  benchmark::DoNotOptimize(nodes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubstituteNested)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_SetVariableIds(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 1; i <= n; ++i) text += (i > 1 ? "+" : "") + ("P" + std::to_string(i));
  qf::FunctionRegistry registry;
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  std::unique_ptr<qf::Function> sum(qf::parseFunctionString(parser, text));
  std::map<std::string, unsigned> const ids = placeIds(n);

  for (auto _ : state) {
    std::unique_ptr<qf::Function> f(sum->copy());
    f->setVariableIds(ids, qf::convertOptions{});
    benchmark::DoNotOptimize(f.get());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SetVariableIds)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
