// Unfolding nets whose arcs call chains of colour functions, each against
// the same net with the chain's value written out, in the same run:
// time_ratio is the chain's time over the plain net's.
//
// BM_CallsFewByValue: g_k(x) = g_(k-1)(x * 2) + g_(k-1)(x * 3), g_0(x) =
// x % 7, depth 11 over 1200 bindings: 2^11 calls distinct as written, some
// 80 by value, kept and folded call by call. Against [q + {x % 7}].
// BM_TwoArgumentChain: t_k(a, b) = (t_(k-1)(a, b) + t_(k-1)(a, b)) / 2,
// depth 13, over N x N bindings of independent variables: kept, as its
// inlined tree outgrows the chain, and folded call by call. Against
// (x + y) % N.
// BM_CallsPastInt: c_k(a) = c_(k-1)(a) + c_(k-1)(a) - c_(k-1)(a), c_0(a) =
// a * 65536 * 65536 + a, depth 12 over 1200 bindings: every value past
// int, folded by value call by call. Against the same arithmetic written
// on the arc, x * 65536 * 65536 + x.
// BM_FoldedCalls: g_k(a) = (g_(k-1)(a) + g_(k-1)(a)) / 2, depth 18, called
// with a number in each of 900 transitions: each distinct call folded
// once and copied where it is met again. Against the number.
// BM_DeepChain: c_k(a) = c_(k-1)(a) + c_(k-1)(a) - c_(k-1)(a) over
// c_0(a) = a * 1073741824 * 4 + a, 768 levels deep, over 13 bindings.
// Against the same chain 192 levels deep: a kept call costs about its
// depth (docs/unfolding.md quotes four times the instructions of 192
// levels).
// BM_DeepCallsFewBindings: g_k(a) = (g_(k-1)(a) + g_(k-1)(a)) / 2, depth
// 18, on the consuming arcs of ten transitions over {0..2}: kept (2^18
// leaves inlined). Against [p - {x}].
// BM_TwoChainsTuple: tp(a, b) = (g12(a) % 300 + 1, h12(b) % 300 + 1) over
// two chains of twelve functions, each level using the one below twice,
// on an arc over N x N bindings of independent variables: the tuple
// inlined and g12(x), h12(y) kept, each valued once per value. Against
// (x % 300 + 1, y % 300 + 1).

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/candl/candl_parser.h>
#include <quor/functions/function_registry.h>
#include <quor/unfolding/net_unfolding.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_files.h"
#include "mute_stdout.h"

namespace {

using Clock = std::chrono::steady_clock;
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

std::string fewByValue(bool chain) {
  std::string text =
      "colpn [few]\n{\ncolorsets:\n  Num = {0..1199};\n  Big = {0..99999};\n"
      "variables:\n  Num : x;\ncolorfunctions:\n  Num g0(Num x) { x % 7 };\n";
  for (int k = 1; k <= 11; ++k) {
    std::string const below = "g" + std::to_string(k - 1);
    text += "  Num g" + std::to_string(k) + "(Num x) { " + below + "(x * 2) + " + below +
            "(x * 3) };\n";
  }
  return text +
         "places:\n  Num p = all;\n  Big q = 0`all;\ntransitions:\n  t : : [p - {x}] & [q + {" +
         (chain ? "g11(x)" : "x % 7") + "}] ;\n}\n";
}

std::string twoArguments(bool chain, int n) {
  std::string const m = std::to_string(n);
  std::string text = "colpn [two]\n{\ncolorsets:\n  Num = {0.." + std::to_string(n - 1) +
                     "};\nvariables:\n  Num : x;\n  Num : y;\ncolorfunctions:\n"
                     "  Num t0(Num a, Num b) { (a + b) % " +
                     m + " };\n";
  for (int k = 1; k <= 13; ++k) {
    std::string const below = "t" + std::to_string(k - 1) + "(a, b)";
    text +=
        "  Num t" + std::to_string(k) + "(Num a, Num b) { (" + below + " + " + below + ") / 2 };\n";
  }
  return text +
         "places:\n  Num p = all;\n  Num q = all;\n  Num r = 0`all;\ntransitions:\n"
         "  t : : [p - {x}] & [q - {y}] & [r + {" +
         (chain ? "t13(x, y)" : "(x + y) % " + m) + "}] ;\n}\n";
}

std::string pastInt(bool chain) {
  std::string text =
      "colpn [past]\n{\ncolorsets:\n  Num = {0..1199};\nvariables:\n  Num : x;\n"
      "colorfunctions:\n  Num c0(Num a) { a * 65536 * 65536 + a };\n";
  for (int k = 1; k <= 12; ++k) {
    std::string const below = "c" + std::to_string(k - 1) + "(a)";
    text += "  Num c" + std::to_string(k) + "(Num a) { " + below + " + " + below + " - " + below +
            " };\n";
  }
  return text +
         "places:\n  Num p = all;\n  Num q = 0`all;\ntransitions:\n  t : : [p - {x}] & [q + {" +
         (chain ? "c12(x)" : "x * 65536 * 65536 + x") + "}] ;\n}\n";
}

// A net over {0..`top`} whose colour functions are the averaging chain
// g_0(a) = a, g_k(a) = (g_(k-1)(a) + g_(k-1)(a)) / 2 up to depth 18.
std::string averageChain(char const* name, int top) {
  std::string text = "colpn [" + std::string(name) + "]\n{\ncolorsets:\n  Num = {0.." +
                     std::to_string(top) +
                     "};\nvariables:\n  Num : x;\n"
                     "colorfunctions:\n  Num g0(Num a) { a };\n";
  for (int k = 1; k <= 18; ++k) {
    std::string const below = "g" + std::to_string(k - 1) + "(a)";
    text += "  Num g" + std::to_string(k) + "(Num a) { (" + below + " + " + below + ") / 2 };\n";
  }
  return text + "places:\n  Num p = all;\ntransitions:\n";
}

std::string foldedCalls(bool chain) {
  std::string text = averageChain("fold", 9);
  for (int t = 0; t < 900; ++t) {
    std::string const k = std::to_string(t % 10);
    text += "  t" + std::to_string(t) + " : : [p - {x}] & [p + {" + (chain ? "g18(" + k + ")" : k) +
            " + x * 0}] ;\n";
  }
  return text + "}\n";
}

std::string deepChain(bool chain, int) {
  int const depth = chain ? 768 : 192;
  std::string text =
      "colpn [deep]\n{\ncolorsets:\n  A = {0..200};\n  B = {0..12};\nvariables:\n  B : x;\n"
      "colorfunctions:\n  A c0(A a) { a * 1073741824 * 4 + a };\n";
  for (int k = 1; k <= depth; ++k) {
    std::string const below = "c" + std::to_string(k - 1) + "(a)";
    text +=
        "  A c" + std::to_string(k) + "(A a) { " + below + " + " + below + " - " + below + " };\n";
  }
  return text + "places:\n  A p = 0`all;\ntransitions:\n  t : : [p + {c" + std::to_string(depth) +
         "(x)}] ;\n}\n";
}

std::string deepFewBindings(bool chain, int) {
  std::string text = averageChain("few", 2);
  for (int t = 0; t < 10; ++t)
    text += "  t" + std::to_string(t) + " : : [p - {" + (chain ? "g18(x)" : "x") + "}] ;\n";
  return text + "}\n";
}

std::string twoChainsTuple(bool chain, int n) {
  std::string text = "colpn [tuple]\n{\ncolorsets:\n  A = {1.." + std::to_string(n) +
                     "};\n  R = {1..300};\n  Big = {0..20000};\n  P = PROD(R,R);\n"
                     "variables:\n  A : x;\n  A : y;\ncolorfunctions:\n"
                     "  Big g1(Big a) { (a * 7 + 3) % 10007 };\n"
                     "  Big h1(Big a) { (a * 11 + 5) % 10009 };\n";
  for (int k = 2; k <= 12; ++k) {
    std::string const g = "g" + std::to_string(k - 1) + "(a)";
    std::string const h = "h" + std::to_string(k - 1) + "(a)";
    std::string const K = std::to_string(k);
    text += "  Big g" + K + "(Big a) { (" + g + " * 3 + " + g + " + " + K + ") % 10007 };\n";
    text += "  Big h" + K + "(Big a) { (" + h + " * 5 + " + h + " + " + K + ") % 10009 };\n";
  }
  return text +
         "  P tp(Big a, Big b) { (g12(a) % 300 + 1, h12(b) % 300 + 1) };\n"
         "places:\n  A p = all;\n  A q = all;\n  P r = 0`all;\ntransitions:\n"
         "  t : : [p - {x}] & [q - {y}] & [r + {" +
         (chain ? "tp(x, y)" : "(x % 300 + 1, y % 300 + 1)") + "}] ;\n}\n";
}

std::shared_ptr<quor::andl::Net> readNet(std::string const& prefix, std::size_t n,
                                         std::string (*generate)(bool, int), bool chain) {
  std::string const& file = quor::bench::generatedFile(
      prefix + (chain ? "_chain" : "_plain"), n,
      [&](std::size_t size) { return generate(chain, static_cast<int>(size)); });
  auto builder = std::make_shared<quor::andl::simple_net_builder>();
  quor::candl::candl_parser parser(builder.get());
  if (!parser.parse(file)) std::abort();
  return builder->get();
}

double unfoldSeconds(std::shared_ptr<quor::andl::Net> const& net) {
  quor::functions::FunctionRegistry registry;
  auto const start = Clock::now();
  Unfolder unfolder(net, registry);
  unfolder(false, false);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void compare(benchmark::State& state, std::string const& prefix, std::size_t n,
             std::string (*generate)(bool, int)) {
  MuteStdout mute;
  auto const chain = readNet(prefix, n, generate, true);
  auto const plain = readNet(prefix, n, generate, false);
  double chainSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    chainSeconds += unfoldSeconds(chain);
    plainSeconds += unfoldSeconds(plain);
  }
  double const runs = static_cast<double>(state.iterations());
  state.counters["chain_ms"] = chainSeconds * 1e3 / runs;
  state.counters["plain_ms"] = plainSeconds * 1e3 / runs;
  state.counters["time_ratio"] = chainSeconds / plainSeconds;
}

void BM_CallsFewByValue(benchmark::State& state) {
  compare(state, "kept_few", 1200, [](bool chain, int) { return fewByValue(chain); });
}

void BM_TwoArgumentChain(benchmark::State& state) {
  compare(state, "kept_two", static_cast<std::size_t>(state.range(0)), twoArguments);
}

void BM_CallsPastInt(benchmark::State& state) {
  compare(state, "kept_past", 1200, [](bool chain, int) { return pastInt(chain); });
}

void BM_FoldedCalls(benchmark::State& state) {
  compare(state, "kept_folded", 900, [](bool chain, int) { return foldedCalls(chain); });
}

void BM_DeepChain(benchmark::State& state) { compare(state, "kept_deep", 768, deepChain); }

void BM_DeepCallsFewBindings(benchmark::State& state) {
  compare(state, "kept_deep_few", 10, deepFewBindings);
}

void BM_TwoChainsTuple(benchmark::State& state) {
  compare(state, "kept_tuple", static_cast<std::size_t>(state.range(0)), twoChainsTuple);
}

}  // namespace

BENCHMARK(BM_CallsPastInt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FoldedCalls)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CallsFewByValue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwoArgumentChain)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeepChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeepCallsFewBindings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwoChainsTuple)->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(1);
