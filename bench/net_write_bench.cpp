// Writing big place/transition nets, as the unfolder makes them, as PNML,
// ANDL and LoLA. The net has 10^5 or 10^6 arcs: transitions of four input
// and four output arcs over a hundredth as many places, named like unfolded
// elements ("place_17", "move_12_3"), most weights 1. NetWriteScaling
// writes both sizes of each format in the same run and reports, per format,
// the throughput in MB/s and the ratio of the two sizes' times (linear
// scaling gives about 10): to a stream that discards the text (the writer's
// own time) and to a file (the program's path, through the temporary that
// replaces the target, flushed to disk).

#include <benchmark/benchmark.h>

#include <quor/andl/andl_writer.h>
#include <quor/andl/net.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_writer.h>

#include "bench_files.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace {

using quor::andl::Net;

std::shared_ptr<Net> unfoldedLike(std::size_t arcs) {
  auto net = std::make_shared<Net>();
  net->name_ = "bench";
  net->type_ = quor::andl::NetType::PN;
  std::size_t const places = arcs / 100 < 16 ? 16 : arcs / 100;
  for (std::size_t i = 0; i < places; ++i) {
    auto p = std::make_shared<quor::andl::Place>();
    p->type_ = quor::andl::PlType::DISCRETE;
    p->name_ = "place_" + std::to_string(i);
    p->marking_ = i % 5 == 0 ? "3" : "0";
    net->places_->push_back(std::move(p));
  }
  std::size_t state = 12345;  // a fixed pseudo-random walk over the places
  auto place = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return "place_" + std::to_string((state >> 33) % places);
  };
  for (std::size_t i = 0; i < arcs / 8; ++i) {
    auto t = std::make_shared<quor::andl::Transition>();
    t->type_ = quor::andl::TrType::STOCHASTIC;
    t->name_ = "move_" + std::to_string(i / 10) + "_" + std::to_string(i % 10);
    t->conditions_ = std::make_unique<quor::andl::ConditionList>();
    t->updates_ = std::make_unique<quor::andl::UpdateList>();
    for (int k = 0; k < 8; ++k)
      t->addUpdate(place(), k == 0 && i % 3 == 0 ? "2" : "1",
                   k < 4 ? quor::andl::UpdateType::DECREASE : quor::andl::UpdateType::INCREASE);
    net->transitions_->push_back(std::move(t));
  }
  return net;
}

std::shared_ptr<Net> const& sample(std::size_t arcs) {
  static std::shared_ptr<Net> const small = unfoldedLike(100000);
  static std::shared_ptr<Net> const large = unfoldedLike(1000000);
  return arcs == 100000 ? small : large;
}

using quor::bench::CountingBuffer;

// The three writers behind one signature: to a stream or to a file, false
// on any failure.
struct Pnml {
  template <class Target>
  static bool write(std::shared_ptr<Net> const& net, Target&& target) {
    quor::functions::FunctionRegistry registry;
    return quor::pnml::writer(net, registry)(target);
  }
};
struct Lola {
  template <class Target>
  static bool write(std::shared_ptr<Net> const& net, Target&& target) {
    quor::functions::FunctionRegistry registry;
    return quor::lola::writer(net, registry)(target);
  }
};
struct Andl {
  template <class Target>
  static bool write(std::shared_ptr<Net> const& net, Target&& target) {
    return quor::andl::writer(net)(target);
  }
};

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Format>
void BM_NetWriteScaling(benchmark::State& state) {
  std::size_t const sizes[2] = {100000, 1000000};
  double streamTime[2] = {0, 0}, fileTime[2] = {0, 0};
  std::size_t bytes[2] = {0, 0};
  std::string const file = quor::bench::tempFile("quor_net_write_bench");
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      auto const& net = sample(sizes[k]);
      CountingBuffer sink;
      std::ostream os(&sink);
      auto start = std::chrono::steady_clock::now();
      if (!Format::write(net, os)) std::abort();
      streamTime[k] += since(start);
      bytes[k] = sink.count;
      start = std::chrono::steady_clock::now();
      if (!Format::write(net, file)) std::abort();
      fileTime[k] += since(start);
      if (quor::bench::fileSize(file) != bytes[k]) std::abort();
    }
  }
  std::remove(file.c_str());
  double const runs = static_cast<double>(state.iterations());
  auto mbps = [runs](std::size_t n, double time) {
    return static_cast<double>(n) * runs / time / 1e6;
  };
  state.counters["MB_1e6"] = static_cast<double>(bytes[1]) / 1e6;
  state.counters["stream_MBps_1e5"] = mbps(bytes[0], streamTime[0]);
  state.counters["stream_MBps_1e6"] = mbps(bytes[1], streamTime[1]);
  state.counters["stream_ratio"] = streamTime[1] / streamTime[0];
  state.counters["file_MBps_1e5"] = mbps(bytes[0], fileTime[0]);
  state.counters["file_MBps_1e6"] = mbps(bytes[1], fileTime[1]);
  state.counters["file_ratio"] = fileTime[1] / fileTime[0];
}
BENCHMARK_TEMPLATE(BM_NetWriteScaling, Pnml)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_NetWriteScaling, Andl)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_NetWriteScaling, Lola)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
