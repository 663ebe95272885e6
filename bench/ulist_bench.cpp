// Many short unique lists: build, share, change a shared copy (copy on
// write), and compare (slow equality shares nodes, then fast equality).
// Counters report what the node pool handed out per iteration.

#include <quor/ulist/ulist.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using quor::ulist::UList;

void BM_UListShortLists(benchmark::State& state) {
  std::size_t const n = static_cast<std::size_t>(state.range(0));
  auto& pool = UList::pool_;
  std::uint64_t got = 0, fresh = 0, reused = 0;
  std::size_t equal = 0;
  for (auto _ : state) {
    std::uint64_t const got0 = pool.nodesGot(), fresh0 = pool.nodesUsed(),
                        reused0 = pool.nodesReused();
    std::vector<UList> lists(n), copies, twins(n);
    copies.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned const v = static_cast<unsigned>(i % 64);
      lists[i].append(v).append(v + 1).append(v + 2);
      twins[i].append(v).append(v + 1).append(v + 2);
    }
    for (std::size_t i = 0; i < n; ++i) copies.push_back(lists[i]);  // shared
    for (std::size_t i = 0; i < n; ++i) copies[i].append(7);         // copy on write
    for (std::size_t i = 0; i < n; ++i) {
      equal += lists[i] == twins[i];   // slow equal: twins take the lists' nodes
      equal += lists[i] == twins[i];   // fast equal
      equal += lists[i] == copies[i];  // length not equal
    }
    got += pool.nodesGot() - got0;
    fresh += pool.nodesUsed() - fresh0;
    reused += pool.nodesReused() - reused0;
  }
  benchmark::DoNotOptimize(equal);
  double const it = static_cast<double>(state.iterations());
  state.counters["nodes_got"] = static_cast<double>(got) / it;
  state.counters["nodes_fresh"] = static_cast<double>(fresh) / it;
  state.counters["nodes_reused"] = static_cast<double>(reused) / it;
  state.counters["nodes_per_list"] = static_cast<double>(got) / it / static_cast<double>(n);
  state.counters["free_nodes"] = static_cast<double>(UList::getNrFreeNodes());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_UListShortLists)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
