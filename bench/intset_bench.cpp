// Union of two interleaved integer sets, {0,2,...,2n} + {1,3,...,2n+1}:
// every lo of one operand touches a hi of the other, so the walk joins
// intervals at every step. With stride 3 ({0,3,6,...} + {1,4,7,...}) the
// result keeps growing while it joins, which is where removing the last hi by
// a walk from the start of the result turned quadratic. The work must grow
// linearly with n.

#include <quor/ds/intset.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using quor::ds::IntSet;

IntSet interleaved(long n, long offset, long stride = 2) {
  std::string text = "{";
  for (long k = 0; k <= n; ++k) {
    if (k > 0) text += ",";
    text += std::to_string(stride * k + offset);
  }
  text += "}";
  return IntSet(text);
}

void BM_IntSetUnionInterleaved(benchmark::State& state) {
  long const n = state.range(0);
  IntSet const even = interleaved(n, 0);
  IntSet const odd = interleaved(n, 1);
  for (auto _ : state) {
    IntSet u = even;
    u += odd;
    benchmark::DoNotOptimize(u.bounds().length());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IntSetUnionInterleaved)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Times `unite(small)` and `unite(large)` in every iteration and reports the
// best time of each, in ms, and their ratio: the first growth of the node
// pool (fresh pages) does not count against one size only. Returns the
// larger size's best time in seconds.
template <class Operands, class Unite>
double bestTimes(benchmark::State& state, Operands const& small, Operands const& large,
                 Unite&& unite) {
  double smallTime = 1e300, largeTime = 1e300;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = clock::now();
    IntSet const a = unite(small);
    auto t1 = clock::now();
    IntSet const b = unite(large);
    auto t2 = clock::now();
    benchmark::DoNotOptimize(a.bounds().length() + b.bounds().length());
    smallTime = std::min(smallTime, std::chrono::duration<double>(t1 - t0).count());
    largeTime = std::min(largeTime, std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["t_1e5_ms"] = 1000 * smallTime;
  state.counters["t_1e6_ms"] = 1000 * largeTime;
  state.counters["ratio"] = smallTime > 0 ? largeTime / smallTime : 0;
  return largeTime;
}

// Both sizes in one run; "ratio" is time(10^6) / time(10^5), linear
// scaling gives about 10. The argument is the stride.
void BM_IntSetUnionScaling(benchmark::State& state) {
  long const stride = state.range(0);
  using Pair = std::pair<IntSet, IntSet>;
  Pair const small{interleaved(100000, 0, stride), interleaved(100000, 1, stride)};
  Pair const large{interleaved(1000000, 0, stride), interleaved(1000000, 1, stride)};
  bestTimes(state, small, large, [](Pair const& p) {
    IntSet u = p.first;
    u += p.second;
    return u;
  });
}
BENCHMARK(BM_IntSetUnionScaling)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(8);

// Many one-member sets united at once, as a colour set definition of
// separate items is: 10^5 and 10^6 items in one run, "ratio" is
// time(10^6) / time(10^5), about 10 (a little more for the sort) where
// uniting them one at a time gave 100. "ns_per_interval" at 10^6 is the
// time the work meter's kSetInterval weighs.
void BM_IntSetUnionOfItems(benchmark::State& state) {
  auto items = [](long n) {
    std::vector<IntSet> sets;
    for (long k = n; k-- > 0;) sets.emplace_back(static_cast<int>(2 * k), static_cast<int>(2 * k));
    return sets;
  };
  std::vector<IntSet> const small = items(100000), large = items(1000000);
  double const largeTime = bestTimes(
      state, small, large, [](std::vector<IntSet> const& sets) { return IntSet::unionOf(sets); });
  state.counters["ns_per_interval"] = 1e9 * largeTime / 1e6;
}
BENCHMARK(BM_IntSetUnionOfItems)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading the textual form of many separate members.
void BM_IntSetParse(benchmark::State& state) {
  long const n = state.range(0);
  std::string text = "{";
  for (long k = 0; k < n; ++k) text += (k ? "," : "") + std::to_string(3 * k);
  text += "}";
  for (auto _ : state) {
    IntSet s(text);
    benchmark::DoNotOptimize(s.bounds().length());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IntSetParse)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
