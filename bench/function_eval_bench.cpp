// Evaluation speed of function graphs: a mid-size mass-action rate, a wide
// sum and a deep chain. Each reports nanoseconds per node as a counter, so
// the sizes can be compared within one run.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <quor/functions/repr/sim_function.h>

namespace {

namespace qf = quor::functions;
using S = qf::Symbol;

// Builds a constant leaf with no variable id, holding v.
qf::RFDAGS value(double v) {
  qf::RFDAGS n(S::VALUE, qf::kUnsetVarId);
  n.value_ = v;
  return n;
}

// Builds an identifier leaf whose id is the argument and whose name is "x" followed by it, so
// var(3) is named "x3".
qf::RFDAGS var(unsigned id) {
  qf::RFDAGS n(S::IDENT, id);
  n.name_ = "x" + std::to_string(id);
  return n;
}

// Builds an interior node with no variable id; the children are moved in, not copied.
qf::RFDAGS op(S::TType kind, std::vector<qf::RFDAGS> children) {
  qf::RFDAGS n(kind, qf::kUnsetVarId);
  n.children_ = std::move(children);
  return n;
}

// 0.5 * x0 * x1 * pow(x2, 2) * min(x3, x4, 10) * max(x5, 1) * x6 / (x7 + 1)
//     * binomial(x8, 2) * sqrt(x9)
qf::RFDAGS massActionRate() {
  return op(S::MUL, {value(0.5), var(0), var(1), op(S::POW, {var(2), value(2)}),
                     op(S::MIN, {var(3), var(4), value(10)}), op(S::MAX, {var(5), value(1)}),
                     op(S::DIV, {var(6), op(S::ADD, {var(7), value(1)})}),
                     op(S::BINOMIAL, {var(8), value(2)}), op(S::SQRT, {var(9)})});
}

// One SUM node with `terms` products: coefficients are 0.001 * i and variables cycle through
// x0..x9, so 10000 terms read each of ten variables 1000 times.
qf::RFDAGS wideSum(unsigned terms) {
  qf::RFDAGS sum(S::SUM, qf::kUnsetVarId);
  sum.children_.reserve(terms);
  for (unsigned i = 0; i < terms; ++i)
    sum.children_.push_back(op(S::MUL, {value(0.001 * i), var(i % 10)}));
  return sum;
}

// Wraps the chain in ADD(chain, 1) `depth` times, with x0 at the bottom: depth 3 gives ((x0 + 1) +
// 1) + 1.
qf::RFDAGS deepChain(unsigned depth) {
  qf::RFDAGS chain = var(0);
  for (unsigned i = 0; i < depth; ++i) {
    qf::RFDAGS n(S::ADD, qf::kUnsetVarId);
    n.children_.push_back(std::move(chain));
    n.children_.push_back(value(1));
    chain = std::move(n);
  }
  return chain;
}

void run(benchmark::State& state, qf::RFDAGS const& graph) {
  qf::SimulatorFunction f(graph);
  std::unique_ptr<qf::FunctionArgument> arg(f.createFunctionArgument());
  // The argument is filled once, outside the timed loop.
  for (unsigned i = 0; i < 10; ++i) arg->set(3 + i, i);
  double sink = 0;
  for (auto _ : state) {
    // Accumulating into sink and passing it to DoNotOptimize keeps each compute call from being
    // dropped.
    sink += f.compute(arg.get(), 0);
    benchmark::DoNotOptimize(sink);
  }
  double nodes = f.size();
  state.counters["nodes"] = nodes;
  // A rate over iterations times nodes, inverted, gives time per node, so different graph sizes
  // compare directly.
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MassActionRate(benchmark::State& state) { run(state, massActionRate()); }
BENCHMARK(BM_MassActionRate)->Iterations(1000000);

void BM_WideSum(benchmark::State& state) {
  // Each size builds its own graph before run, outside the timed loop.
  run(state, wideSum(static_cast<unsigned>(state.range(0))));
}
BENCHMARK(BM_WideSum)->Arg(100)->Arg(10000);

void BM_DeepChain(benchmark::State& state) {
  run(state, deepChain(static_cast<unsigned>(state.range(0))));
}
BENCHMARK(BM_DeepChain)->Arg(100000);

}  // namespace
