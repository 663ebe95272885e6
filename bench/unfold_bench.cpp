// Unfolding generated coloured nets: one colour set C = {0 .. N-1} and
// transitions of one, two and three variables, with the guards x != y,
// x < y and x == +y (successor), tuple arcs into a place of C x C, an "all"
// arc, a rate that names a place, and 5000 small transitions of one
// variable over three colours. The net is read once; each iteration unfolds
// it (reading and writing are not timed).
//
// Counters: arcs_per_second and transitions_per_second of the unfolded
// net, ns_per_arc, heap_bytes_per_arc (the heap the unfolded net and the
// unfolder hold at the end, per arc) and peak_bytes_per_arc (the growth of
// the resident set over the whole unfolding, measured once in a child
// process, per arc). BM_TwoVariableScaling unfolds N = 300 and N = 1000 of
// the x != y family in every iteration and reports time_ratio against
// arc_ratio: linear time in the arcs keeps time_ratio near arc_ratio (11.1).
// BM_SuccessorScaling does the same for x == +y at N = 1000 and 100000
// (arc_ratio 100): a guard that evaluated every pair of values would give
// a time_ratio near 10000.
//
// BM_SeparateItems unfolds a colour set of N separate integers {1, 3, 5,
// ..., 2N - 1} with a place of all of them and a transition of one
// variable over it; BM_Disjuncts a guard x == 1 | x == 3 | ... of N
// alternatives over {1..100000}. Their scaling benchmarks compare N = 10^4
// with 10^5 and N = 10^3 with 10^4 (arc_ratio 10): uniting the items or
// the alternatives one at a time into the union so far gave a time_ratio
// near 100.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/candl/candl_parser.h>
#include <quor/functions/function_registry.h>
#include <quor/unfolding/net_unfolding.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench_files.h"
#include "mute_stdout.h"

namespace {

using Clock = std::chrono::steady_clock;
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

enum class Shape { one, notEqual, less, successor, three, all, rate, small, separate, disjuncts };

// The declarations; the place r of C x C only when the transition uses it
// (its N^2 places would dwarf the arcs of the smaller families).
std::string header(char const* type, int n, bool pairs) {
  std::ostringstream s;
  s << type << " [bench]\n{\nconstants:\n  double k = 0.5;\ncolorsets:\n  C = {0.." << n - 1
    << "};\n  CC = PROD(C,C);\nvariables:\n  C : x;\n  C : y;\n  C : z;\nplaces:\n"
    << "  C p = 1`all;\n  C q = 0`all;\n  C s = 0`all;\n";
  if (pairs) s << "  CC r = 0`all;\n";
  s << "transitions:\n";
  return s.str();
}

// The CANDL text of one family.
std::string family(Shape shape, int n) {
  if (shape == Shape::small) {
    // n transitions in a ring of places over three colours.
    std::ostringstream s;
    s << "colpn [small]\n{\ncolorsets:\n  S = {0..2};\nvariables:\n  S : x;\nplaces:\n";
    for (int i = 0; i < n; ++i) s << "  S p" << i << " = 1`all;\n";
    s << "transitions:\n";
    for (int i = 0; i < n; ++i)
      s << "  t" << i << " : : [p" << i << " - {x}] & [p" << (i + 1) % n << " + {x}] ;\n";
    s << "}\n";
    return s.str();
  }
  if (shape == Shape::separate || shape == Shape::disjuncts) {
    std::ostringstream s;
    s << "colpn [items]\n{\ncolorsets:\n  S = {";
    for (int i = 0; shape == Shape::separate && i < n; ++i) s << (i ? ", " : "") << 2 * i + 1;
    if (shape == Shape::disjuncts) s << "1..100000";
    s << "};\nvariables:\n  S : x;\nplaces:\n  S p = all;\ntransitions:\n  t";
    for (int i = 0; shape == Shape::disjuncts && i < n; ++i)
      s << (i ? " | " : " {") << "x == " << 2 * i + 1;
    if (shape == Shape::disjuncts) s << "}";
    s << " : : [p - {x}] & [p + {x}] ;\n}\n";
    return s.str();
  }
  bool const pairs = shape == Shape::notEqual || shape == Shape::less || shape == Shape::rate;
  std::string text = header(shape == Shape::rate ? "colspn" : "colpn", n, pairs);
  switch (shape) {
    case Shape::one:
      text += "  t : : [p - {x}] & [q + {x}] ;\n";
      break;
    case Shape::notEqual:
      text += "  t {x != y} : : [p - {x}] & [q - {y}] & [r + {(x,y)}] ;\n";
      break;
    case Shape::less:
      text += "  t {x < y} : : [p - {x}] & [q - {y}] & [r + {(x,y)}] ;\n";
      break;
    case Shape::successor:
      text += "  t {x == +y} : : [p - {x}] & [q + {y}] & [s + {+x}] ;\n";
      break;
    case Shape::three:
      text += "  t {x != y & y != z} : : [p - {x}] & [q - {y}] & [s + {z}] ;\n";
      break;
    case Shape::all:
      text += "  t : : [p - {x}] & [q + {all}] ;\n";
      break;
    case Shape::rate:
      text += "  t {x != y} : [s >= {x}] : [p - {x}] & [q - {y}] & [r + {(x,y)}] : k*p*s ;\n";
      break;
    case Shape::small:
    case Shape::separate:
    case Shape::disjuncts:
      break;
  }
  return text + "}\n";
}

std::shared_ptr<quor::andl::Net> readNet(Shape shape, int n) {
  std::string const& file = quor::bench::generatedFile(
      "unfold_" + std::to_string(static_cast<int>(shape)), static_cast<std::size_t>(n),
      [&](std::size_t size) { return family(shape, static_cast<int>(size)); });
  auto builder = std::make_shared<quor::andl::simple_net_builder>();
  quor::candl::candl_parser parser(builder.get());
  if (!parser.parse(file)) std::abort();
  return builder->get();
}

struct Counts {
  double transitions = 0;
  double arcs = 0;
};

Counts countsOf(quor::andl::Net const& net) {
  return {static_cast<double>(net.transitions_->size()), static_cast<double>(net.nrArcs())};
}

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:").
double statusBytes(std::string const& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, field.size(), field) == 0)
      return std::stod(line.substr(field.size())) * 1024;
  return 0;
}

// The growth of the resident set while one unfolding runs, measured in a
// child whose peak is reset first, so that earlier runs of the process do
// not hide it (nor their freed memory, which the child returns first).
double peakGrowth(std::shared_ptr<quor::andl::Net> const& net) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  pid_t const child = fork();
  if (child == 0) {
    close(fds[0]);
    // Freed memory of earlier runs would be reused without growing the
    // resident set: give it back first.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    double const before = statusBytes("VmRSS:");
    quor::functions::FunctionRegistry registry;
    Unfolder unfold(net, registry);
    unfold(true, true);
    double const growth = statusBytes("VmHWM:") - before;
    if (write(fds[1], &growth, sizeof growth) != sizeof growth) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double growth = 0;
  if (child < 0 || read(fds[0], &growth, sizeof growth) != sizeof growth) growth = 0;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return growth;
}

void unfold(benchmark::State& state, Shape shape) {
  int const n = static_cast<int>(state.range(0));
  MuteStdout mute;
  std::shared_ptr<quor::andl::Net> const net = readNet(shape, n);
  double seconds = 0, heap = 0;
  Counts counts;
  for (auto _ : state) {
    quor::functions::FunctionRegistry registry;
    std::size_t const heapBefore = mallinfo2().uordblks;
    auto const start = Clock::now();
    Unfolder unfolder(net, registry);
    unfolder(true, true);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    std::shared_ptr<quor::andl::Net> const result = unfolder.result();
    counts = countsOf(*result);
    heap = static_cast<double>(mallinfo2().uordblks - heapBefore);
  }
  double const runs = static_cast<double>(state.iterations());
  state.counters["arcs"] = counts.arcs;
  state.counters["transitions"] = counts.transitions;
  state.counters["arcs_per_second"] = counts.arcs * runs / seconds;
  state.counters["transitions_per_second"] = counts.transitions * runs / seconds;
  state.counters["ns_per_arc"] = seconds * 1e9 / (counts.arcs * runs);
  state.counters["heap_bytes_per_arc"] = heap / counts.arcs;
  state.counters["peak_bytes_per_arc"] = peakGrowth(net) / counts.arcs;
}

void BM_OneVariable(benchmark::State& state) { unfold(state, Shape::one); }
void BM_TwoVariablesNotEqual(benchmark::State& state) { unfold(state, Shape::notEqual); }
void BM_TwoVariablesLess(benchmark::State& state) { unfold(state, Shape::less); }
void BM_TwoVariablesSuccessor(benchmark::State& state) { unfold(state, Shape::successor); }
void BM_ThreeVariables(benchmark::State& state) { unfold(state, Shape::three); }
void BM_AllArc(benchmark::State& state) { unfold(state, Shape::all); }
void BM_TwoVariablesRate(benchmark::State& state) { unfold(state, Shape::rate); }
void BM_SmallTransitions(benchmark::State& state) { unfold(state, Shape::small); }
void BM_SeparateItems(benchmark::State& state) { unfold(state, Shape::separate); }
void BM_Disjuncts(benchmark::State& state) { unfold(state, Shape::disjuncts); }

// Unfolds N = small and N = large of one family in every iteration.
void scaling(benchmark::State& state, Shape shape, int smallN, int largeN) {
  MuteStdout mute;
  std::shared_ptr<quor::andl::Net> const small = readNet(shape, smallN);
  std::shared_ptr<quor::andl::Net> const large = readNet(shape, largeN);
  double smallSeconds = 0, largeSeconds = 0;
  Counts smallCounts, largeCounts;
  for (auto _ : state) {
    for (auto const* net : {&small, &large}) {
      quor::functions::FunctionRegistry registry;
      auto const start = Clock::now();
      Unfolder unfolder(*net, registry);
      unfolder(true, true);
      double const s = std::chrono::duration<double>(Clock::now() - start).count();
      Counts const c = countsOf(*unfolder.result());
      (net == &small ? smallSeconds : largeSeconds) += s;
      (net == &small ? smallCounts : largeCounts) = c;
    }
  }
  state.counters["time_ratio"] = largeSeconds / smallSeconds;
  state.counters["arc_ratio"] = largeCounts.arcs / smallCounts.arcs;
}

void BM_TwoVariableScaling(benchmark::State& state) { scaling(state, Shape::notEqual, 300, 1000); }
void BM_SuccessorScaling(benchmark::State& state) {
  scaling(state, Shape::successor, 1000, 100000);
}
void BM_SeparateItemsScaling(benchmark::State& state) {
  scaling(state, Shape::separate, 10000, 100000);
}
void BM_DisjunctsScaling(benchmark::State& state) { scaling(state, Shape::disjuncts, 1000, 10000); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OneVariable)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoVariablesNotEqual)->Apply(sizes);
BENCHMARK(BM_TwoVariablesLess)->Apply(sizes);
BENCHMARK(BM_TwoVariablesSuccessor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeVariables)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllArc)->Apply(sizes);
BENCHMARK(BM_TwoVariablesRate)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallTransitions)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoVariableScaling)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SuccessorScaling)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SeparateItems)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Disjuncts)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateItemsScaling)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DisjunctsScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
