// Reachable markings of a generated net as a fixpoint of action lists: a ring
// of N places passing one token and N independent counters bounded by 3, so
// N * 4^N markings. Each transition is saturated in turn (fireFixpAL) until
// nothing changes. The counters report the nodes of the result and the
// number of decimal digits of the marking count: the nodes must grow
// polynomially in N while the markings grow exponentially.

#include <quor/dd/al.h>
#include <quor/dd/dddict.h>
#include <quor/idd/idd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "mute_stdout.h"

namespace {

using quor::dd::AL;
using quor::idd::ALEl;
using quor::idd::Idd;

std::unique_ptr<AL<ALEl>> shiftList(std::vector<std::pair<std::uint32_t, int>> const& places,
                                    std::uint32_t hiOfUp) {
  auto al = std::make_unique<AL<ALEl>>(static_cast<unsigned>(places.size()));
  for (unsigned i = 0; i < places.size(); ++i) {
    ALEl& e = (*al)[i];
    e.var = places[i].first;
    e.type = quor::idd::SHIFT;
    e.shift = places[i].second;
    e.lo = e.shift < 0 ? 1 : 0;
    e.hi = e.shift < 0 ? 2 : hiOfUp;
  }
  return al;
}

// Places 0 .. n-1 form the ring, n .. 2n-1 are the counters.
std::vector<std::unique_ptr<AL<ALEl>>> ringAndCounters(std::uint32_t n) {
  std::vector<std::unique_ptr<AL<ALEl>>> lists;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t const from = i, to = (i + 1) % n;
    if (from < to) lists.push_back(shiftList({{from, -1}, {to, 1}}, 1));
    if (to < from) lists.push_back(shiftList({{to, 1}, {from, -1}}, 1));
    lists.push_back(shiftList({{n + i, 1}}, 3));
  }
  return lists;
}

std::size_t nodesOf(std::uint32_t root) {
  std::set<std::uint32_t> seen;
  std::vector<std::uint32_t> todo{root};
  while (!todo.empty()) {
    std::uint32_t const n = todo.back();
    todo.pop_back();
    if (n <= 1 || !seen.insert(n).second) continue;
    for (quor::ulist::ULItor it(Idd::getNode(n).children); it; ++it) todo.push_back(*it);
  }
  return seen.size();
}

void BM_IddRingAndCountersFixpoint(benchmark::State& state) {
  std::uint32_t const n = static_cast<std::uint32_t>(state.range(0));
  quor::dd::BasicDictionary dict(2 * n);
  auto const lists = ringAndCounters(n);
  std::size_t nodes = 0, digits = 0;
  std::uint32_t const gcBefore = Idd::getGcNr();
  {
    MuteStdout mute;
    for (auto _ : state) {
      Idd::init(&dict, quor::idd::IDDInit{1u << 21, 21, 16, 16, 12, 12, 12, 1u << 20, 64});
      Idd reach(Idd::ALL);
      for (std::uint32_t v = 0; v < 2 * n; ++v)
        reach = quor::idd::intsec(reach, Idd(Idd::EQUAL, v, v == 0 ? 1 : 0));
      for (;;) {
        Idd const before = reach;
        for (auto const& al : lists) reach = quor::idd::fireFixpAL(reach, al.get());
        if (reach.getRoot() == before.getRoot()) break;
      }
      state.PauseTiming();
      nodes = nodesOf(reach.getRoot());
      digits = quor::idd::getStateNr(reach).toString().size();
      reach = Idd(Idd::EMPTY);
      Idd::done();
      state.ResumeTiming();
    }
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["state_digits"] = static_cast<double>(digits);
  state.counters["gcs"] = static_cast<double>(Idd::getGcNr() - gcBefore);
  state.SetComplexityN(n);
}
BENCHMARK(BM_IddRingAndCountersFixpoint)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
