// The comparison restriction as the unfolder uses it: one guard comparison
// over the domain of two variables of N colours, in the unfolder's store.
// x != y, x < y and x == SUCC(y) each evaluate both terms N^2 times and
// build N nodes, so the time per binding (ns_per_binding) should stay flat
// from N = 100 to N = 1000 while the time per restriction (us_per_restriction)
// grows with N^2; the fitted complexity shows the same. The whole guard
// translation of x != y (parsing, binding, domain) is measured beside it.

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/dd/dddict.h>
#include <quor/ds/intset.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "mute_stdout.h"

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;
using quor::idd::Idd;
using V = qf::ColExprValue;

// x and y over {0 .. n-1}, numbered 0 and 1, in a store as the unfolder
// configures it.
struct Setup {
  explicit Setup(int n) : dict(2) {
    env.registerIntColorset("H", quor::ds::IntSet(0, n - 1));
    env.registerVariable("x", "H");
    env.registerVariable("y", "H");
    env.variableIds_ = {{"x", 0}, {"y", 1}};
    dict.setName(0, "x");
    dict.setName(1, "y");
    Idd::init(&dict, quor::idd::IDDInit{500000, 9, 9, 7, 7, 6, 6, 524288, 32});
    domain = quor::idd::intsec(quor::unfolding::variableDomain(env, "x", 0),
                               quor::unfolding::variableDomain(env, "y", 1));
  }
  ~Setup() {
    domain = Idd(Idd::EMPTY);
    Idd::done();
  }

  qc::environment env;
  quor::dd::BasicDictionary dict;
  Idd domain{Idd::EMPTY};
};

struct Term {
  Term(std::string const& text, qc::environment const& env) {
    qf::FunctionRegistry registry;
    qf::SIMFunctionBuilder builder(registry);
    qf::BisonFunctionParser parser(builder);
    f.reset(qf::parseFunctionString(parser, text));
    f->setVariableIds(env.variableIds_, qf::convertOptions{});
    ev = std::make_unique<qf::ColExprEvaluator>(*f, env);
    arg.reset(f->createFunctionArgument());
  }
  std::unique_ptr<qf::Function> f;
  std::unique_ptr<qf::ColExprEvaluator> ev;
  std::unique_ptr<qf::FunctionArgument> arg;
};

// The restrictions run by `state` took `seconds` in all.
void report(benchmark::State& state, double n, double seconds) {
  double const restrictions = static_cast<double>(state.iterations());
  state.counters["us_per_restriction"] = seconds * 1e6 / restrictions;
  state.counters["ns_per_binding"] = seconds * 1e9 / (restrictions * n * n);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}

// Runs `once` for every iteration of `state` and reports its time.
template <class F>
void measure(benchmark::State& state, double n, F&& once) {
  double seconds = 0;
  for (auto _ : state) {
    auto const start = std::chrono::steady_clock::now();
    once();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  report(state, n, seconds);
}

template <class Cmp>
void restrict(benchmark::State& state, char const* lhs, char const* rhs) {
  int const n = static_cast<int>(state.range(0));
  MuteStdout mute;
  Setup s(n);
  Term l(lhs, s.env), r(rhs, s.env);
  measure(state, n, [&] {
    Idd const result = Idd::abstract<Cmp>(s.domain, *l.ev, *l.arg, *r.ev, *r.arg);
    benchmark::DoNotOptimize(result.getRoot());
  });
}

void BM_RestrictNotEqual(benchmark::State& state) { restrict<qf::NE<V>>(state, "x", "y"); }
void BM_RestrictLess(benchmark::State& state) { restrict<qf::L<V>>(state, "x", "y"); }
void BM_RestrictEqualSucc(benchmark::State& state) { restrict<qf::EQ<V>>(state, "x", "SUCC(y)"); }

void BM_TranslateNotEqual(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  MuteStdout mute;
  Setup s(n);
  qc::colexpr_node const guard = qc::col_expr_parser()("x != y");
  measure(state, n, [&] {
    Idd const result = quor::unfolding::translateGuard(s.env, s.domain, guard);
    benchmark::DoNotOptimize(result.getRoot());
  });
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);
}

BENCHMARK(BM_RestrictNotEqual)->Apply(sizes);
BENCHMARK(BM_RestrictLess)->Apply(sizes);
BENCHMARK(BM_RestrictEqualSucc)->Apply(sizes);
BENCHMARK(BM_TranslateNotEqual)->Apply(sizes);

}  // namespace
