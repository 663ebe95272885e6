// The cost of the in-memory net model: builds a net of 10^6 transitions
// with 4 arcs each through the net builder and reports the heap it holds.
//
// Two shapes of net: "shared" arcs as in an unfolded SharedMemory net (each
// transition takes one token from Memory_m, Queue_p and Ext_Bus and puts one
// on its own place Acc_p_m, so most arcs repeat an arc of another
// transition), and "distinct" arcs (every arc names a place no other arc
// names, so nothing repeats). Each shape is built with the checked adds
// (what readers do) and with the unchecked appends (what the unfolder
// does), in the same run, so the rows compare against each other.
//
// Counters, from the allocator's bytes in use (mallinfo2, which includes
// the allocator's per-block overhead): bytes_per_place after the places,
// bytes_per_arc over the whole net with the builder alive (the peak a
// reader sees), net_bytes_per_arc once the builder is gone (what the net
// costs its holder), and ns_per_arc. The first row run in a process also
// pays the page faults of fresh memory; to compare times, run each row in
// a process of its own (--benchmark_filter=distinct:0/unchecked:1).

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace {

using namespace quor::andl;
using Clock = std::chrono::steady_clock;

constexpr long kSide = 1000;  // transitions are (p, m) with p, m < kSide * k

double heapInUse() { return static_cast<double>(mallinfo2().uordblks); }

std::shared_ptr<Place> place(std::string name) {
  auto p = std::make_shared<Place>();
  p->type_ = PlType::DISCRETE;
  p->name_ = std::move(name);
  p->marking_ = "1";
  return p;
}

std::shared_ptr<Update> update(std::string place, UpdateType type, char op) {
  auto u = std::make_shared<Update>();
  u->type_ = type;
  u->op_ = op;
  u->place_ = std::move(place);
  u->value_ = "1";
  return u;
}

// Args: number of transitions, distinct arcs (0/1), unchecked appends (0/1).
void BM_BuildNet(benchmark::State& state) {
  long const n = state.range(0);
  bool const distinct = state.range(1) != 0;
  bool const unchecked = state.range(2) != 0;
  for (auto _ : state) {
    double const start = heapInUse();
    auto const t0 = Clock::now();
    double afterPlaces, withBuilder, arcs;
    std::shared_ptr<Net> net;
    {
      simple_net_builder b;
      auto add = [&](std::shared_ptr<Place> p) {
        unchecked ? b.appendPlace(std::move(p)) : b.addPlace(std::move(p));
      };
      long places = 0;
      for (long i = 0; i < n; ++i, ++places) add(place("Acc_" + std::to_string(i)));
      if (distinct) {
        for (long i = 0; i < 3 * n; ++i, ++places) add(place("In_" + std::to_string(i)));
      } else {
        for (long i = 0; i < kSide; ++i, places += 2) {
          add(place("Memory_" + std::to_string(i)));
          add(place("Queue_" + std::to_string(i)));
        }
        add(place("Ext_Bus"));
        ++places;
      }
      afterPlaces = heapInUse();
      state.counters["bytes_per_place"] = (afterPlaces - start) / static_cast<double>(places);

      for (long i = 0; i < n; ++i) {
        auto t = std::make_shared<Transition>(TrType::NONE, "Begin_Acc_" + std::to_string(i), "",
                                              new ConditionList, new UpdateList, "");
        auto& u = *t->updates_;
        if (distinct) {
          for (long k = 0; k < 3; ++k)
            u.push_back(update("In_" + std::to_string(3 * i + k), UpdateType::DECREASE, '-'));
        } else {
          u.push_back(update("Memory_" + std::to_string(i % kSide), UpdateType::DECREASE, '-'));
          u.push_back(update("Queue_" + std::to_string(i / kSide), UpdateType::DECREASE, '-'));
          u.push_back(update("Ext_Bus", UpdateType::DECREASE, '-'));
        }
        u.push_back(update("Acc_" + std::to_string(i), UpdateType::INCREASE, '+'));
        unchecked ? b.appendTransition(std::move(t)) : b.addTransition(std::move(t));
      }
      withBuilder = heapInUse();
      net = b.get();
      arcs = static_cast<double>(net->nrArcs());
    }
    auto const t1 = Clock::now();
    double const netOnly = heapInUse();
    state.counters["bytes_per_arc"] = (withBuilder - start) / arcs;
    state.counters["net_bytes_per_arc"] = (netOnly - start) / arcs;
    state.counters["ns_per_arc"] =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) /
        arcs;
    benchmark::DoNotOptimize(net);
    net.reset();
  }
}

BENCHMARK(BM_BuildNet)
    ->ArgNames({"transitions", "distinct", "unchecked"})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 0, 1})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
