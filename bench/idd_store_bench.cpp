// The decision-diagram store: set operations on growing diagrams, the
// init/done cycle that the unfolder runs once per guard, and a store so small
// that every operation collects.
//
// Each family runs over several sizes and reports the fitted growth
// (Complexity) or a per-item time, so that ratios between sizes show; no
// single time is meant as a threshold.

#include <quor/dd/dddict.h>
#include <quor/idd/detail/store.h>
#include <quor/idd/idd.h>

#include <benchmark/benchmark.h>

#include <cstdint>

#include "mute_stdout.h"

namespace {

using quor::idd::Idd;
using quor::idd::IDDInit;
using quor::ulist::UList;

// The unfolder's configuration, with a node count of choice.
IDDInit unfolderConfig(std::uint32_t maxNodeNr = 500000) {
  return IDDInit{maxNodeNr, 9, 9, 7, 7, 6, 6, 524288, 32};
}

// One node of var with `n` unit intervals starting at `offset`, alternating
// between child and 0: [offset + 2i, offset + 2i + 1) -> child.
std::uint32_t stripes(std::uint32_t var, std::uint32_t n, std::uint32_t offset,
                      std::uint32_t child) {
  UList kids, cuts;
  kids.append(0);
  for (std::uint32_t i = 0; i < n; ++i) {
    cuts.append(offset + 2 * i);
    kids.append(child);
    cuts.append(offset + 2 * i + 1);
    kids.append(0);
  }
  return quor::idd::detail::insert(var, kids, cuts);
}

// Two diagrams of about n intervals each that overlap in half of them. With
// two levels, x has sqrt(n) stripes over distinct y nodes of sqrt(n) stripes.
void makeOperands(std::uint32_t n, bool twoLevels, Idd& a, Idd& b) {
  if (!twoLevels) {
    a = Idd(stripes(0, n, 0, 1));
    b = Idd(stripes(0, n, n, 1));
    return;
  }
  std::uint32_t side = 1;
  while (side * side < n) ++side;
  UList ka, kb, cuts;
  ka.append(0);
  kb.append(0);
  for (std::uint32_t i = 0; i < side; ++i) {
    cuts.append(2 * i);
    ka.append(stripes(1, side, i, 1));
    kb.append(stripes(1, side, i + side / 2, 1));
    cuts.append(2 * i + 1);
    ka.append(0);
    kb.append(0);
  }
  a = Idd(quor::idd::detail::insert(0, ka, cuts));
  b = Idd(quor::idd::detail::insert(0, kb, cuts));
}

template <bool Union, bool TwoLevels>
void BM_IddSetOp(benchmark::State& state) {
  std::uint32_t const n = static_cast<std::uint32_t>(state.range(0));
  quor::dd::BasicDictionary dict(2);
  Idd a(Idd::EMPTY), b(Idd::EMPTY);
  for (auto _ : state) {
    state.PauseTiming();
    a = b = Idd(Idd::EMPTY);
    Idd::init(&dict, unfolderConfig(4 * n + 1000));
    makeOperands(n, TwoLevels, a, b);
    state.ResumeTiming();
    Idd const r = Union ? quor::idd::unio(a, b) : quor::idd::intsec(a, b);
    benchmark::DoNotOptimize(r.getRoot());
  }
  a = b = Idd(Idd::EMPTY);
  Idd::done();
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_IddSetOp, true, false)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_IddSetOp, false, false)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_IddSetOp, true, true)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_IddSetOp, false, true)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// 10^4 stores in a row, each holding a small diagram, as the unfolder makes
// them; the argument is maxNodeNr, which must not change the cost.
void BM_IddInitDonePairs(benchmark::State& state) {
  std::uint32_t const maxNodeNr = static_cast<std::uint32_t>(state.range(0));
  quor::dd::BasicDictionary dict(3);
  int const pairs = 10000;
  for (auto _ : state) {
    for (int i = 0; i < pairs; ++i) {
      Idd::init(&dict, unfolderConfig(maxNodeNr));
      Idd const d = quor::idd::intsec(Idd(Idd::LESS, 0, 3 + i % 5), Idd(Idd::NOT_EQUAL, 1, 2));
      benchmark::DoNotOptimize(quor::idd::getStateNr(quor::idd::intsec(d, Idd(Idd::LESS, 1, 4))));
      Idd::done();
    }
  }
  // Seconds per init/done pair.
  state.counters["time_per_pair"] = benchmark::Counter(
      pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IddInitDonePairs)
    ->Arg(5000)
    ->Arg(500000)
    ->Arg(50000000)
    ->Unit(benchmark::kMillisecond);

// A 10-node store: each union of a held diagram with a fresh comparison runs
// out of nodes, collects, and runs again.
void BM_IddTenNodeStore(benchmark::State& state) {
  quor::dd::BasicDictionary dict(2);
  Idd::init(&dict, unfolderConfig(10));
  std::uint32_t const gcBefore = Idd::getGcNr();
  std::int64_t ops = 0;
  {
    MuteStdout mute;
    Idd held = Idd(Idd::EQUAL, 0, 1);
    for (auto _ : state) {
      for (std::uint32_t c = 2; c < 50; ++c) {
        Idd const u = quor::idd::unio(held, Idd(Idd::EQUAL, 1, c));
        benchmark::DoNotOptimize(u.getRoot());
        ++ops;
      }
    }
  }
  state.counters["gc_per_op"] =
      static_cast<double>(Idd::getGcNr() - gcBefore) / static_cast<double>(ops);
  state.SetItemsProcessed(ops);
  Idd::done();
}
BENCHMARK(BM_IddTenNodeStore)->Unit(benchmark::kMicrosecond);

}  // namespace
