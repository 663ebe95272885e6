// The per-binding path of the unfolder through the colour-expression
// environment, once all names are known.
//   BM_Binding: bind two integer variables and a string variable (by
//     position, as decision-diagram solutions deliver it), look up a
//     variable's colour set and evaluate a registered constant. Run with 10
//     and with 10^4 further colour sets and variables registered: ns per
//     binding should grow only with the depth of the name maps (the
//     ratio_1e4_10 counter), and allocs_per_binding should be 0 at both sizes.
//   BM_GuardSides: both sides of a guard comparison, x + y < SUCC(x),
//     evaluated over colours as the decision diagrams' restriction does per
//     binding; allocs_per_binding should be 0. (A string colour comes back
//     as a string value, which needs memory when it is longer than the
//     string's inline buffer.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/repr/sim_function.h>

#include "count_allocations.h"

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;

// Names longer than the strings' inline buffer, so that a copy of a name
// would show as an allocation.
std::string const kX = "token_count_of_the_left_hand_place";
std::string const kY = "token_count_of_the_right_hand_place";
std::string const kS = "compartment_of_the_species";
std::string const kConstant = "number_of_compartments_in_the_model";

// An environment as the unfolder leaves it after registration, with
// `others` further colour sets and variables around the three in use.
void fill(qc::environment& env, long others) {
  env.registerIntColorset("Tokens", quor::ds::IntSet(0, 1000));
  env.registerStringColorset("Compartments",
                             quor::ds::StringSet("{cytosol_compartment_of_the_cell,"
                                                 "nucleus_compartment_of_the_cell,"
                                                 "membrane_compartment_of_the_cell}"));
  env.registerVariable(kX, "Tokens");
  env.registerVariable(kY, "Tokens");
  env.registerVariable(kS, "Compartments");
  for (long i = 0; i < others; ++i) {
    std::string const n = std::to_string(i);
    env.registerIntColorset("colour_set_" + n, quor::ds::IntSet(0, 10));
    env.registerVariable("variable_" + n, "colour_set_" + n);
  }
  env.functionRegistry_.registerFunction(kConstant, new qf::SimulatorFunction(3.0));
  env.variableIds_ = {{kX, 0}, {kY, 1}, {kS, 2}};
}

// One binding: the values a decision-diagram solution delivers, a colour-set
// look-up and a constant's value.
inline int bind(qc::environment& env, int i) {
  env.setIntVarValue(kX, i % 1000);
  env.setIntVarValue(kY, (i + 1) % 1000);
  env.setStringVarValue(kS, i % 3);
  int sum = env.getIntVarColorset(kX).max();
  qf::FunctionRegistryEntry const* entry = env.functionRegistry_.lookUpFunction(kConstant);
  sum += qf::Evaluator<int>(entry->function())();
  return sum;
}

double nsPerBinding(qc::environment& env, long bindings, std::size_t& allocations) {
  std::size_t const before = allocationCount();
  auto const start = std::chrono::steady_clock::now();
  int sink = 0;
  for (long i = 0; i < bindings; ++i) sink += bind(env, static_cast<int>(i));
  auto const stop = std::chrono::steady_clock::now();
  allocations = allocationCount() - before;
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double, std::nano>(stop - start).count() /
         static_cast<double>(bindings);
}

void BM_Binding(benchmark::State& state) {
  long const kBindings = 100000;
  qc::environment small, large;
  fill(small, 10);
  fill(large, 10000);
  for (int i = 0; i < 3; ++i) {  // the first bindings enter the values
    bind(small, i);
    bind(large, i);
  }
  double nsSmall = 0, nsLarge = 0;
  std::size_t allocSmall = 0, allocLarge = 0;
  for (auto _ : state) {
    nsSmall = nsPerBinding(small, kBindings, allocSmall);
    nsLarge = nsPerBinding(large, kBindings, allocLarge);
  }
  state.counters["ns_per_binding_10"] = nsSmall;
  state.counters["ns_per_binding_1e4"] = nsLarge;
  state.counters["ratio_1e4_10"] = nsLarge / nsSmall;
  state.counters["allocs_per_binding"] =
      static_cast<double>(allocSmall + allocLarge) / static_cast<double>(2 * kBindings);
}
BENCHMARK(BM_Binding)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GuardSides(benchmark::State& state) {
  qc::environment env;
  fill(env, 10);
  // x + y, and the successor of x: the two sides of a comparison.
  qf::RFDAGS x(qf::Symbol::IDENT, 0), y(qf::Symbol::IDENT, 1);
  x.name_ = kX;
  y.name_ = kY;
  qf::RFDAGS sum(qf::Symbol::ADD, qf::kUnsetVarId);
  sum.children_ = {x, y};
  qf::RFDAGS succ(qf::Symbol::SUCC, 0);
  succ.children_ = {x};
  qf::SimulatorFunction left(sum), right(succ);
  qf::ColExprEvaluator lhs(left, env), rhs(right, env);
  qf::VectorBasedFunctionArgument leftArg, rightArg;
  for (unsigned id = 0; id < 3; ++id) {
    leftArg.set(0, id);
    rightArg.set(0, id);
  }
  std::size_t const before = allocationCount();
  long bindings = 0;
  for (auto _ : state) {
    unsigned const v = static_cast<unsigned>(bindings++);
    leftArg.set(v % 1000, 0);
    leftArg.set((v + 7) % 1000, 1);
    rightArg.set(v % 1000, 0);
    bool const holds = qf::L<qf::ColExprValue>()(lhs.compute_(left.root(), &leftArg),
                                                 rhs.compute_(right.root(), &rightArg));
    benchmark::DoNotOptimize(holds);
  }
  state.counters["allocs_per_binding"] =
      static_cast<double>(allocationCount() - before) / static_cast<double>(bindings);
}
BENCHMARK(BM_GuardSides);

}  // namespace
