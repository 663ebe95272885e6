// The unfolder's per-binding evaluations of colour expressions.
//   BM_Guard: decide the guard x != y && x < z under a new binding.
//   BM_ArcTerm: simplify the two parts of the arc term 2`(x, +y), its
//     multiplicity and its colour, under a new binding.
//   BM_ArcText: the whole text of that arc per binding: both parts
//     simplified, the colour linearised (the unfolded place's suffix) and
//     the multiplicity printed with colour resolution (the arc's weight).
// ("succ(y)" would be a call of a function named succ; +y is the successor
// in y's colour set.) Each runs 10^6 bindings with 10 and with 10^4 further
// colour sets and variables in the environment and reports ns per
// evaluation at both sizes, the time of binding the values taken off. The
// evaluations search only the bound variables and the registry, so
// ratio_1e4_10 should stay near 1. allocs_per_eval counts the allocations
// of one evaluation: 1 for the guard (the walk's stack), 3 for the term
// (two walks and the tuple's operands); a copy of a walked tree or a
// string built on the way would add to them.
//   BM_InlinedHalvings/k: an inlined colour function h_k(x) = (h_{k-1}(x) +
//     h_{k-1}(x)) / 2 (4 * 2^k - 3 nodes, 4k + 1 of them distinct)
//     simplified under a new binding the plain way and taking each
//     repeated subtree once (shared_subtrees.h): ns per evaluation of each
//     and their ratio, which grows as 2^k / k.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/eval/shared_subtrees.h>
#include <quor/colexpr/string_builder_with_color_resolution.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>

#include "count_allocations.h"

namespace {

namespace qc = quor::colexpr;
using quor::misc::visitor_complete_tree;

constexpr long kEvaluations = 1000000;
constexpr int kColours = 1000;

// An environment as the unfolder leaves it after registration, with
// `others` further colour sets and variables around the three in use.
void fill(qc::environment& env, long others) {
  env.registerIntColorset("Tokens", quor::ds::IntSet(0, kColours - 1));
  for (char const* v : {"x", "y", "z"}) env.registerVariable(v, "Tokens");
  for (long i = 0; i < others; ++i) {
    std::string const n = std::to_string(i);
    env.registerIntColorset("colour_set_" + n, quor::ds::IntSet(0, 10));
    env.registerVariable("variable_" + n, "colour_set_" + n);
  }
}

void bind(qc::environment& env, long i) {
  env.setIntVarValue("x", static_cast<int>(i % kColours));
  env.setIntVarValue("y", static_cast<int>((i * 7 + 3) % kColours));
  env.setIntVarValue("z", static_cast<int>((i * 13 + 5) % kColours));
}

// ns per evaluation of `evaluate` over kEvaluations bindings, and the
// allocations each made.
double nsPerEvaluation(qc::environment& env, std::function<long(qc::environment&)> const& evaluate,
                       double& allocations) {
  long sink = 0;
  bind(env, 0);
  sink += evaluate(env);  // the values enter the environment
  std::size_t const before = allocationCount();
  auto const start = std::chrono::steady_clock::now();
  for (long i = 0; i < kEvaluations; ++i) {
    bind(env, i);
    sink += evaluate(env);
  }
  auto const stop = std::chrono::steady_clock::now();
  allocations = static_cast<double>(allocationCount() - before) / kEvaluations;
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double, std::nano>(stop - start).count() / kEvaluations;
}

// The counters of `evaluate`, without the time of binding the values, which
// is measured alone in the same run.
void report(benchmark::State& state, std::function<long(qc::environment&)> const& evaluate) {
  qc::environment small, large;
  fill(small, 10);
  fill(large, 10000);
  auto const nothing = [](qc::environment&) -> long { return 0; };
  double nsSmall = 0, nsLarge = 0, allocSmall = 0, allocLarge = 0, unused = 0;
  for (auto _ : state) {
    nsSmall =
        nsPerEvaluation(small, evaluate, allocSmall) - nsPerEvaluation(small, nothing, unused);
    nsLarge =
        nsPerEvaluation(large, evaluate, allocLarge) - nsPerEvaluation(large, nothing, unused);
  }
  state.counters["ns_per_eval_10"] = nsSmall;
  state.counters["ns_per_eval_1e4"] = nsLarge;
  state.counters["ratio_1e4_10"] = nsLarge / nsSmall;
  state.counters["allocs_per_eval"] = (allocSmall + allocLarge) / 2;
}

qc::colexpr_node parsed(std::string const& text) {
  qc::col_expr_parser parse;
  return parse(text);
}

void BM_Guard(benchmark::State& state) {
  qc::colexpr_node const guard = parsed("x != y && x < z");
  report(state, [&](qc::environment& env) -> long {
    qc::col_expr_guard_result_generator op(env);
    return visitor_complete_tree<qc::col_expr_guard_result_generator>(op).visit_(guard).value_;
  });
}
BENCHMARK(BM_Guard)->Iterations(1)->Unit(benchmark::kMillisecond);

// The term 2`(x, +y): EXPRESSION(VALUE_EXPRESSION(2), TUPLE(x, SUCC(y))).
struct ArcTerm {
  qc::colexpr_node term = parsed("2`(x, +y)");
  qc::colexpr_node const& multiplicity = term.children_[0].children_[0];
  qc::colexpr_node const& colour = term.children_[1];
};

void BM_ArcTerm(benchmark::State& state) {
  ArcTerm const arc;
  report(state, [&](qc::environment& env) -> long {
    qc::colexpr_node_generator op(env);
    visitor_complete_tree<qc::colexpr_node_generator> walk(op);
    qc::colexpr_node const weight = walk.visit_(arc.multiplicity).node_;
    qc::colexpr_node const colour = walk.visit_(arc.colour).node_;
    return weight.value<int>() + colour.children_[1].value<int>();
  });
}
BENCHMARK(BM_ArcTerm)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ArcText(benchmark::State& state) {
  ArcTerm const arc;
  report(state, [&](qc::environment& env) -> long {
    qc::colexpr_node_generator op(env);
    visitor_complete_tree<qc::colexpr_node_generator> walk(op);
    qc::colexpr_node const weight = walk.visit_(arc.multiplicity).node_;
    std::string const place = "p" + walk.visit_(arc.colour).node_.linearise();
    qc::stringBuilderWithColorResolution printer(env, place);
    visitor_complete_tree<qc::stringBuilderWithColorResolution>(printer).visit_(weight);
    return static_cast<long>(place.size() + printer.stream().str().size());
  });
}
BENCHMARK(BM_ArcText)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InlinedHalvings(benchmark::State& state) {
  int const k = static_cast<int>(state.range(0));
  std::string text = "x";
  for (int i = 0; i < k; ++i) text = "((" + text + ")+(" + text + "))/2";
  qc::colexpr_node const tree = parsed(text);
  qc::shared_subtrees const shared(tree);
  qc::environment env;
  fill(env, 10);
  long const evaluations = std::max(100L, (1L << 22) >> k);
  auto const nsPer = [&](auto&& evaluate) {
    long sink = 0;
    auto const start = std::chrono::steady_clock::now();
    for (long i = 0; i < evaluations; ++i) {
      bind(env, i);
      sink += evaluate().template value<int>();
    }
    auto const stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double, std::nano>(stop - start).count() / evaluations;
  };
  double plain = 0, sharing = 0;
  for (auto _ : state) {
    plain = nsPer([&] {
      qc::colexpr_node_generator op(env);
      return visitor_complete_tree<qc::colexpr_node_generator>(op).visit_(tree).node_;
    });
    sharing = nsPer([&] { return qc::simplify(tree, env, shared); });
  }
  state.counters["ns_plain"] = plain;
  state.counters["ns_shared"] = sharing;
  state.counters["ratio_plain_shared"] = plain / sharing;
}
BENCHMARK(BM_InlinedHalvings)
    ->Arg(6)
    ->Arg(10)
    ->Arg(14)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
