// Guard representations as the unfolder makes them, one per transition:
// building the representation (ordering, store, domains, translation) and
// walking its bindings, reading every variable's value as the unfolder does.
//
// The walk is O(1) amortised per binding, so ns_per_binding should stay flat
// from N = 100 to N = 1000 while the bindings grow with N^2 (N for
// x == +y). Building a comparison linear in its two variables (x != y,
// x < y, x + y == N / 2) solves it for one variable per value of the
// other, so us_per_representation grows with N (and the nodes the result
// has: about N for x < y); x == +y is built value by value too; a
// comparison of another shape (x * y == N) costs the comparison
// restriction's N^2 evaluations. The store is rebuilt each time, so a small
// guard must not pay for the store's 500000 nodes: the three-variable guard
// over N = 3 shows what is left per representation. The time column of a
// walk includes building its representation; its counters hold the walk
// alone.
//
// A chain of sums v0 + v1 == N/2 & v1 + v2 == N/2 & ... over seven
// variables (BM_BuildSumChain) intersects comparisons whose nodes have N
// intervals with diagrams that fix one value per path: each intersection
// finds that value's interval by search, so us_per_representation grows
// with N (about N log N), not with the N^2 of walking every interval.

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/unfolding/idd_representation.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "mute_stdout.h"

namespace {

namespace qc = quor::colexpr;
namespace qu = quor::unfolding;

// Variables x, y, z over {0 .. n-1} and one guard.
struct Setup {
  Setup(int n, char const* guard) {
    env.registerIntColorset("H", quor::ds::IntSet(0, n - 1));
    for (char const* v : {"x", "y", "z"}) env.registerVariable(v, "H");
    guards.emplace_back(qc::col_expr_parser()(guard));
  }

  // The variables the guard names, in the order the unfolder would list them.
  std::vector<std::string> vars(int count) const {
    std::vector<std::string> names{"x", "y", "z"};
    names.resize(static_cast<std::size_t>(count));
    return names;
  }

  qc::environment env;
  qu::idd_guard_representation::guard_list guards;
};

// Variables v0 .. v(count-1) over {1 .. n-1} and the chain of sums
// v0 + v1 == n/2 & v1 + v2 == n/2 & ...
struct ChainSetup {
  ChainSetup(int n, int count) {
    env.registerIntColorset("H", quor::ds::IntSet(1, n - 1));
    std::string guard;
    for (int i = 0; i < count; ++i) {
      names.push_back("v" + std::to_string(i));
      env.registerVariable(names.back(), "H");
      if (i > 0)
        guard += (i > 1 ? " && " : "") + names[static_cast<std::size_t>(i - 1)] + " + " +
                 names.back() + " == " + std::to_string(n / 2);
    }
    guards.emplace_back(qc::col_expr_parser()(guard));
  }

  qc::environment env;
  qu::idd_guard_representation::guard_list guards;
  std::vector<std::string> names;
};

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times building the representation of the guards over the variables
// that vars() gives afresh for each run (the builder takes them over).
template <class Vars>
void timeBuilds(benchmark::State& state, qu::idd_guard_representation::guard_list& guards,
                qc::environment& env, Vars vars) {
  double seconds = 0;
  for (auto _ : state) {
    std::vector<std::string> names = vars();
    auto const start = std::chrono::steady_clock::now();
    qu::idd_guard_representation rep(guards, env, names, false);
    benchmark::DoNotOptimize(rep.nonEmpty_);
    seconds += since(start);
  }
  state.counters["us_per_representation"] = seconds * 1e6 / static_cast<double>(state.iterations());
  state.SetComplexityN(state.range(0));
}

void build(benchmark::State& state, char const* guard, int varCount) {
  MuteStdout mute;
  Setup s(static_cast<int>(state.range(0)), guard);
  timeBuilds(state, s.guards, s.env, [&] { return s.vars(varCount); });
}

void walk(benchmark::State& state, char const* guard, int varCount) {
  int const n = static_cast<int>(state.range(0));
  MuteStdout mute;
  Setup s(n, guard);
  double seconds = 0;
  double bindings = 0;
  for (auto _ : state) {
    std::vector<std::string> vars = s.vars(varCount);
    qu::idd_guard_representation rep(s.guards, s.env, vars, false);
    auto const start = std::chrono::steady_clock::now();
    std::uint64_t sum = 0;
    while (rep.next() != nullptr) {
      for (std::string const& v : vars) sum += rep.bindingValue(v);
      ++bindings;
    }
    seconds += since(start);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bindings_per_second"] = bindings / seconds;
  state.counters["ns_per_binding"] = seconds * 1e9 / bindings;
  state.counters["bindings"] = bindings / static_cast<double>(state.iterations());
  state.SetComplexityN(n);
}

void BM_BuildSumChain(benchmark::State& state) {
  MuteStdout mute;
  ChainSetup s(static_cast<int>(state.range(0)), 7);
  timeBuilds(state, s.guards, s.env, [&] { return s.names; });
}

void BM_BuildNotEqual(benchmark::State& state) { build(state, "x != y", 2); }
void BM_BuildLess(benchmark::State& state) { build(state, "x < y", 2); }
void BM_BuildEqualSucc(benchmark::State& state) { build(state, "x == +y", 2); }
void BM_BuildTwoNotEqual(benchmark::State& state) { build(state, "x != y && y != z", 3); }
void BM_BuildSumEqual(benchmark::State& state) { build(state, "x + y == 50", 2); }
void BM_BuildProductEqual(benchmark::State& state) { build(state, "x * y == 60", 2); }

void BM_WalkNotEqual(benchmark::State& state) { walk(state, "x != y", 2); }
void BM_WalkLess(benchmark::State& state) { walk(state, "x < y", 2); }
void BM_WalkEqualSucc(benchmark::State& state) { walk(state, "x == +y", 2); }
void BM_WalkTwoNotEqual(benchmark::State& state) { walk(state, "x != y && y != z", 3); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);
}
// N = 3 shows the fixed cost of a representation.
void smallSizes(benchmark::internal::Benchmark* b) {
  b->Arg(3)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BuildNotEqual)->Apply(sizes);
BENCHMARK(BM_BuildLess)->Apply(sizes);
BENCHMARK(BM_BuildEqualSucc)->Apply(sizes);
BENCHMARK(BM_BuildTwoNotEqual)->Apply(smallSizes);
BENCHMARK(BM_BuildSumEqual)->Apply(sizes);
BENCHMARK(BM_BuildProductEqual)->Apply(sizes);
BENCHMARK(BM_BuildSumChain)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_WalkNotEqual)->Apply(sizes);
BENCHMARK(BM_WalkLess)->Apply(sizes);
BENCHMARK(BM_WalkEqualSucc)->Apply(sizes);
BENCHMARK(BM_WalkTwoNotEqual)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
