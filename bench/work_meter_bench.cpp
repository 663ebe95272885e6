// The work meter's scale: each benchmark drives one kind of metered work on
// the loop that ticks it in real use, and reports the time a step of it
// takes (ns_per_step) with the steps counted (steps), the elements made and
// the steps per element. A step is meant to be some 20 ns of a release
// build, and every kind within a factor of 2 of that (10 to 40 ns),
// measured pinned to one core of a quiet machine. What is read before the
// timed part is neither timed nor counted. The time is the thread's
// processor time, so that a busy machine does not inflate it. Run each
// loop in a process of its own (--benchmark_filter='^BM_GuardChain/'), as
// the program runs once a process: the diagram pool and the allocator keep
// the memory an earlier loop grew, and a later loop then reads some two to
// three times cheaper than a run does.
//
//   GuardChain          decision diagrams: nine chained comparisons over
//                       {1..9999}, refused at the default allowance, in
//                       one run in fresh memory as the program's is
//   SumGuard            decision diagrams and bindings: x + y == z over
//                       {1..150}, unfolded (11175 transitions)
//   SmallTransitions    the unfolder's loops over places, bindings and arcs:
//                       5000 transitions of three bindings each
//   ModuloGuard         decision diagrams and evaluated nodes: a guard of
//                       arithmetic and a remainder over three variables
//   InlinedSums         colour-function inlining: 200 transitions, each a
//                       call of its own of a sum of 1000 terms
//   InlinedDoubling     inlining a chain whose calls double and never meet
//                       again, refused at the allowance
//   SharedSubtrees      evaluating inlined trees per binding: a chain of
//                       halvings over 2000 bindings
//   ColourGenerator     a colour expression evaluated to a tree: a sum of
//                       10000 terms, simplified
//   RegistryChain       the function registry: 2000 places marked through a
//                       chain of 60 functions, written to LoLA
//   RegistryTerms       the function registry: nodes of long net functions
//                       other than calls, evaluated for many markings
//   RegistryDoubling    registry calls that double at every level, refused
//                       at the program's allowance, once
//   WriterSetUp         a writer's set-up: 3000 long constant definitions
//                       parsed by the LoLA writer
//   StringSets          string colour sets made from patterns, sorted and
//                       written as text
//   IntSetUnion         integer colour sets of many separate items united
//                       at once
//   DroppedPlaces       the unfolded places of a coloured place that no arc
//                       names, 10^5 of them, freed as they are left out
//                       (the dropping alone: their making is the unfolder's
//                       and its steps are handed back)
//
// With WORK_METER_MODELS set to net files separated by ':', each is read,
// unfolded and written as PNML in one run (BM_Model/<file>): its steps per
// element made are those the program's run of `-u -o x.pnml` counts, which
// the allowance per element must cover with a wide margin.

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/andl/net.h>
#include <quor/auxi/work_meter.h>
#include <quor/candl/candl_parser.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>
#include <quor/misc/net_reader.h>
#include <quor/pnml/pnml_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <benchmark/benchmark.h>

#include "quor/unfolding/unfolded_places.h"

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "mute_stdout.h"

namespace {

namespace work = quor::aux::work;

// The processor time of this thread, in seconds.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

// Runs `body` in a run of its own in every iteration, refused or not, and
// reports its time per step; `allowance` (0: the default) is the fixed part
// for work that is refused.
void measure(benchmark::State& state, std::uint64_t allowance, std::function<void()> const& body) {
  if (allowance != 0) work::setAllowance(allowance, work::kPerElement);
  double seconds = 0, steps = 0, elements = 0;
  for (auto _ : state) {
    work::Run const run;
    double const start = threadSeconds();
    try {
      body();
    } catch (quor::aux::WorkExc const&) {
      if (allowance == 0) std::abort();
    }
    seconds += threadSeconds() - start;
    steps += static_cast<double>(work::steps());
    elements += static_cast<double>(work::elementsMade());
  }
  work::resetAllowance();
  double const runs = static_cast<double>(state.iterations());
  state.counters["ns_per_step"] = seconds * 1e9 / steps;
  state.counters["steps"] = steps / runs;
  state.counters["elements"] = elements / runs;
  state.counters["steps_per_element"] = elements == 0 ? 0 : steps / elements;
}

// The net of `text`, read by the reader of `Parser`.
template <class Parser>
std::shared_ptr<quor::andl::Net> readNet(char const* name, std::string const& text) {
  std::string const& file = quor::bench::generatedFile(name, 0, [&](std::size_t) { return text; });
  auto builder = std::make_shared<quor::andl::simple_net_builder>();
  Parser parser(builder.get());
  if (!parser.parse(file)) std::abort();
  return builder->get();
}

void unfold(benchmark::State& state, char const* name, std::string const& candl,
            std::uint64_t allowance = 0) {
  MuteStdout mute;
  auto const net = readNet<quor::candl::candl_parser>(name, candl);
  measure(state, allowance, [&] {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(net, registry);
    unfolder(true, true);
  });
}

std::string chainGuardNet() {
  std::ostringstream s;
  s << "colpn [steps]\n{\ncolorsets:\n  Num = {1..9999};\nvariables:\n";
  for (int i = 0; i < 10; ++i) s << "  Num : v" << i << ";\n";
  s << "places:\n  Num p = 0`all;\ntransitions:\n  t {v0 < v1";
  for (int i = 1; i < 9; ++i) s << " & v" << i << " < v" << i + 1;
  s << "} : : [p + {v0}];\n}\n";
  return s.str();
}

// Refused at the program's own allowance, once: the program lays the
// diagrams' list elements out in fresh memory, whose pages fault in, and so
// does the first run of this process, while a second run here would reuse
// the nodes the pool kept and take a fifth of the time.
void BM_GuardChain(benchmark::State& state) {
  unfold(state, "meter_chain", chainGuardNet(), work::kFixedAllowance);
}

void BM_SumGuard(benchmark::State& state) {
  unfold(state, "meter_sum",
         "colpn [sum]\n{\ncolorsets:\n  Num = {1..150};\nvariables:\n  Num : x;\n  Num : y;\n"
         "  Num : z;\nplaces:\n  Num p = 1`all;\ntransitions:\n"
         "  t {x + y == z} : : [p - {x}] & [p + {z}];\n}\n");
}

// A guard whose terms are tried for every value of its last variable: few
// candidates hold.
void BM_ModuloGuard(benchmark::State& state) {
  unfold(state, "meter_modulo",
         "colpn [modulo]\n{\ncolorsets:\n  Num = {1..100};\nvariables:\n  Num : x;\n"
         "  Num : y;\n  Num : z;\nplaces:\n  Num p = 0`all;\ntransitions:\n"
         "  t {(x * y + z) % 997 == 7} : : [p + {x}];\n}\n");
}

void BM_SmallTransitions(benchmark::State& state) {
  std::ostringstream s;
  int const n = 5000;
  s << "colpn [small]\n{\ncolorsets:\n  S = {0..2};\nvariables:\n  S : x;\nplaces:\n";
  for (int i = 0; i < n; ++i) s << "  S p" << i << " = 1`all;\n";
  s << "transitions:\n";
  for (int i = 0; i < n; ++i)
    s << "  t" << i << " : : [p" << i << " - {x}] & [p" << (i + 1) % n << " + {x}] ;\n";
  s << "}\n";
  unfold(state, "meter_small", s.str());
}

// A colour function `name` over Num whose body is a sum of `terms` terms.
std::string sumFunction(char const* name, int terms) {
  std::string body = "(a + 0)";
  for (int k = 1; k < terms; ++k) body += " + (a + " + std::to_string(k) + ")";
  return std::string("  Num ") + name + "(Num a) { " + body + " };\n";
}

void BM_InlinedSums(benchmark::State& state) {
  std::ostringstream s;
  s << "colpn [sums]\n{\ncolorsets:\n  Num = {0..9};\nvariables:\n  Num : x;\n"
    << "colorfunctions:\n"
    << sumFunction("f", 1000) << "places:\n  Num p = 0`all;\ntransitions:\n";
  for (int i = 0; i < 200; ++i) s << "  t" << i << " : : [p - {f(" << i << ") % 10}];\n";
  s << "}\n";
  unfold(state, "meter_sums", s.str());
}

void BM_InlinedDoubling(benchmark::State& state) {
  std::ostringstream s;
  s << "colpn [unshared]\n{\ncolorsets:\n  Num = {0..999};\nvariables:\n  Num : x;\n"
    << "colorfunctions:\n  Num g0(Num x) { x % 7 };\n";
  for (int i = 1; i <= 20; ++i)
    s << "  Num g" << i << "(Num x) { g" << i - 1 << "(x * 2) + g" << i - 1 << "(x * 3) };\n";
  s << "places:\n  Num p = 0`all;\ntransitions:\n  t : : [p + {g20(x)}];\n}\n";
  unfold(state, "meter_doubling", s.str(), 50000000);
}

void BM_SharedSubtrees(benchmark::State& state) {
  std::ostringstream s;
  s << "colpn [halvings]\n{\ncolorsets:\n  Num = {1..2000};\nvariables:\n  Num : x;\n"
    << "colorfunctions:\n  Num h0(Num x) { x };\n";
  for (int i = 1; i <= 10; ++i)
    s << "  Num h" << i << "(Num x) { (h" << i - 1 << "(x) + h" << i - 1 << "(x)) / 2 };\n";
  s << "places:\n  Num p = all;\n  Num q = 0`all;\ntransitions:\n"
    << "  t { h10(x) == x } : : [p - {h10(x)}] & [q + {h10(x)`x}] ;\n}\n";
  unfold(state, "meter_shared", s.str());
}

// A generator runs once for each binding, in memory the allocator hands
// back each time; only the first run of a process faults its trees' pages
// in, some 17 ms once (over 100 ns a step of that run alone). Many runs
// show the cost a step has in a run of many bindings.
void BM_ColourGenerator(benchmark::State& state) {
  std::string text = "x";
  for (int k = 1; k < 10000; ++k) text += " + " + std::to_string(k % 7);
  quor::colexpr::environment env;
  quor::ds::IntSet values(0, 100);
  env.registerIntColorset("A", values);
  env.registerVariable("x", "A");
  env.setIntVarValue("x", 3);
  quor::colexpr::colexpr_node_parser parse;
  quor::colexpr::colexpr_node const tree = parse(text);
  measure(state, 0, [&] {
    quor::colexpr::colexpr_node_generator op(env);
    benchmark::DoNotOptimize(
        quor::misc::visitor_complete_tree<quor::colexpr::colexpr_node_generator>(op)
            .visit_(tree)
            .node_.children_.size());
  });
}

// String colour sets built in order and sorted, and written as text.
void BM_StringSets(benchmark::State& state) {
  measure(state, 0, [&] {
    for (int i = 0; i < 20; ++i) {
      quor::ds::StringSet const ordered("{[a-j](5)}");
      quor::ds::StringSet const sorted("{[jihgfedcba](5)}");
      benchmark::DoNotOptimize(ordered.toString().size() + sorted.size());
    }
  });
}

// An integer colour set of 10^5 separate items united at once, as its
// definition is.
void BM_IntSetUnion(benchmark::State& state) {
  std::vector<quor::ds::IntSet> items;
  for (int k = 100000; k-- > 0;) items.emplace_back(2 * k, 2 * k);
  measure(state, 0,
          [&] { benchmark::DoNotOptimize(quor::ds::IntSet::unionOf(items).bounds().length()); });
}

// Places made as the unfolder makes them, named and marked, then dropped
// as it drops the places that no arc names; only the dropping is timed and
// counted.
void BM_DroppedPlaces(benchmark::State& state) {
  std::size_t const n = 100000;
  std::string const coloured = "p";
  double seconds = 0, steps = 0;
  for (auto _ : state) {
    work::Run const run;
    quor::unfolding::unfolded_place_table places;
    for (std::size_t i = 0; i < n; ++i) {
      auto p = std::make_shared<quor::andl::Place>();
      p->name_ = "p_" + std::to_string(i);
      p->marking_ = "1";
      places.insert(std::move(p), &coloured);
    }
    std::uint64_t const before = work::steps();
    double const start = threadSeconds();
    benchmark::DoNotOptimize(places.dropFrom(0));
    seconds += threadSeconds() - start;
    steps += static_cast<double>(work::steps() - before);
  }
  state.counters["ns_per_step"] = seconds * 1e9 / steps;
  state.counters["steps"] = steps / static_cast<double>(state.iterations());
}

// Writes the ANDL net of `text` to LoLA, counting the characters only.
void writeLola(benchmark::State& state, char const* name, std::string const& text,
               std::uint64_t allowance = 0) {
  MuteStdout mute;
  auto const net = readNet<quor::andl::andl_parser>(name, text);
  measure(state, allowance, [&] {
    quor::functions::FunctionRegistry registry;
    quor::bench::CountingBuffer counted;
    std::ostream out(&counted);
    quor::lola::writer write(net, registry);
    if (!write(out) && allowance == 0) std::abort();
  });
}

void BM_RegistryChain(benchmark::State& state) {
  std::ostringstream s;
  s << "pn [chain]\n{\nfunctions:\n  f0(a) = a;\n";
  for (int k = 1; k < 60; ++k) s << "  f" << k << "(a) = f" << k - 1 << "(a) + 1;\n";
  s << "places:\n";
  for (int i = 0; i < 2000; ++i) s << "  p" << i << " = f59(" << i << ");\n";
  s << "transitions:\n  t : : [p0 - 1];\n}\n";
  writeLola(state, "meter_registry", s.str());
}

// Places marked by a net function of many terms: the nodes its evaluation
// makes, few calls.
void BM_RegistryTerms(benchmark::State& state) {
  std::ostringstream s;
  s << "pn [terms]\n{\nfunctions:\n  f(a) = (a + 0)";
  for (int k = 1; k < 1000; ++k) s << " + (a + " << k << ")";
  s << ";\nplaces:\n";
  for (int i = 0; i < 1000; ++i) s << "  p" << i << " = f(" << i << ");\n";
  s << "transitions:\n  t : : [p0 - 1];\n}\n";
  writeLola(state, "meter_terms", s.str());
}

void BM_RegistryDoubling(benchmark::State& state) {
  std::ostringstream s;
  s << "pn [doubling]\n{\nfunctions:\n";
  for (int i = 0; i < 40; ++i)
    s << "  w" << i << "(x) = w" << i + 1 << "(2 * x) + w" << i + 1 << "(2 * x + 1);\n";
  s << "  w40(x) = 1;\nplaces:\n  p = w0(0);\ntransitions:\n  t : : [p - 1];\n}\n";
  writeLola(state, "meter_wdoubling", s.str(), work::kFixedAllowance);
}

void BM_WriterSetUp(benchmark::State& state) {
  std::ostringstream s;
  s << "pn [setup]\n{\nconstants:\n";
  for (int i = 0; i < 3000; ++i) {
    s << "  int c" << i << " = 1";
    for (int k = 0; k < 40; ++k) s << " + " << k;
    s << ";\n";
  }
  s << "places:\n  p = 1;\ntransitions:\n  t : : [p - 1];\n}\n";
  writeLola(state, "meter_setup", s.str());
}

// Reads the net of `file`, unfolds it when it is coloured and writes it as
// PNML, counting the characters only.
void unfoldAndWrite(std::string const& file) {
  quor::net::reader read;
  if (!read(file)) std::abort();
  quor::functions::FunctionRegistry registry;
  std::shared_ptr<quor::andl::Net> net = read.get();
  if (quor::andl::isColoured(net->type_)) {
    Unfolder unfolder(net, registry);
    unfolder(true, true);
    net = unfolder.result();
  }
  quor::bench::CountingBuffer counted;
  std::ostream out(&counted);
  if (!quor::pnml::writer(net, registry)(out)) std::abort();
}

void BM_Model(benchmark::State& state, std::string const& file) {
  MuteStdout mute;
  std::string refused;
  measure(state, 0, [&] {
    try {
      unfoldAndWrite(file);
    } catch (std::exception const& e) {
      refused = e.what();
    }
  });
  // A model refused (by its size, or by the meter) says why.
  if (!refused.empty()) state.SkipWithError(refused.c_str());
}

bool const models = [] {
  char const* list = std::getenv("WORK_METER_MODELS");
  std::string files = list == nullptr ? "" : list;
  for (std::size_t start = 0; start < files.size();) {
    std::size_t end = files.find(':', start);
    if (end == std::string::npos) end = files.size();
    std::string const file = files.substr(start, end - start);
    if (!file.empty())
      benchmark::RegisterBenchmark(("BM_Model/" + file).c_str(), BM_Model, file)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    start = end + 1;
  }
  return true;
}();

}  // namespace

BENCHMARK(BM_GuardChain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumGuard)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuloGuard)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallTransitions)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InlinedSums)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InlinedDoubling)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedSubtrees)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourGenerator)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryChain)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryTerms)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringSets)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntSetUnion)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DroppedPlaces)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryDoubling)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterSetUp)->Iterations(3)->Unit(benchmark::kMillisecond);
