// Variable ordering of a transition's guard, as the unfolder runs it once
// per coloured transition.
//   BM_OrderGuardScaling: one guard of 10^2 and one of 10^3 comparisons
//     (joined by "&&", each relating two or three of 20 variables, some
//     with a registered constant), ordered from the parsed tree. The
//     ratio_1e3_1e2 counter should stay near 10: the analysis is linear in
//     the number of comparisons (one function parser per analysis, no
//     copies of subtrees per node). ms_1e3 is the time of the large guard.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <quor/colexpr/analysis/variable_ordering.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/functions/repr/sim_function.h>

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;

std::string var(int i) { return "x" + std::to_string(i % 20); }

std::string guard(int comparisons) {
  static char const* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
  std::string text;
  for (int i = 0; i < comparisons; ++i) {
    if (i > 0) text += " && ";
    std::string const left = i % 3 == 0 ? var(i) + " + " + var(i * 7 + 3) : var(i);
    std::string const right = i % 4 == 0 ? "K" : var(i * 11 + 5);
    text += left + " " + ops[i % 6] + " " + right;
  }
  return text;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_OrderGuardScaling(benchmark::State& state) {
  qc::environment env;
  env.registerIntColorset("A", quor::ds::IntSet(0, 9));
  env.functionRegistry_.registerFunction("K", new qf::SimulatorFunction(3.0));
  std::vector<std::string> variables;
  for (int i = 0; i < 20; ++i) {
    variables.push_back(var(i));
    env.registerVariable(var(i), "A");
  }
  qc::col_expr_parser parse;
  std::vector<quor::misc::expression<qc::colexpr_node>> const guards[] = {{parse(guard(100))},
                                                                          {parse(guard(1000))}};
  // The fastest run of each size: on a shared machine the rest is noise.
  double best[2] = {std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> order = variables;
      auto const start = std::chrono::steady_clock::now();
      qc::variable_ordering(guards[i], env, order);
      best[i] = std::min(best[i], seconds(start));
      benchmark::DoNotOptimize(order.data());
    }
  }
  state.counters["ratio_1e3_1e2"] = best[1] / best[0];
  state.counters["ms_1e3"] = best[1] * 1e3;
}
BENCHMARK(BM_OrderGuardScaling)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
