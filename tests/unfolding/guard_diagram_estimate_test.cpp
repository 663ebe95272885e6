// Guards whose diagrams take far more memory than their text, bounded
// before they are built: under a memory figure their diagrams would pass,
// the net is refused by the estimate before any guard is translated, not
// when the store runs out half way; without the figure they unfold.

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/functions/function_registry.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "candl/candl_test_util.h"
#include "unfolding/unfolding_failure.h"

namespace {

using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;
using Rep = quor::unfolding::idd_guard_representation;

// Six variables over {0..2000} and one transition guarded by `guard`.
std::string guardedNet(std::string const& guard) {
  std::string candl = "colpn [g]\n{\ncolorsets:\n  Num = {0..2000};\nvariables:\n";
  for (int i = 0; i < 6; ++i) candl += "  Num : x" + std::to_string(i) + ";\n";
  return candl + "places:\n  Num p = 0`all;\ntransitions:\n  t {" + guard +
         "} : : [p + {x0}] ;\n}\n";
}

// The text of the unfolding's failure under a memory figure of `memory`
// bytes, and whether it translated any guard.
std::pair<std::string, bool> refusal(std::string const& candl, std::uint64_t memory) {
  std::uint64_t const before = Rep::translations();
  std::string const text = quor::unfolding::test::unfoldingFailure(candl, memory);
  return {text, Rep::translations() != before};
}

TEST(GuardDiagramEstimate, ChainsAreRefusedBeforeTheirDiagramsAreBuilt) {
  struct row {
    char const* guard;
    char const* shown;  // as the refusal quotes it
    std::size_t transitions;
  };
  // Each fixes a variable by the one before: a node per value at every
  // level, and a result per conjunction on the way, some 9 MB of store for
  // a few thousand bindings.
  row const rows[] = {
      {"x0 + x1 == 2000 & x1 + x2 == 2000 & x2 + x3 == 2000 & x3 + x4 == 2000 & x4 + x5 == 2000",
       "x0+x1==2000&x1+x2==2000&x2+x3==2000&x3+x4==2000&x4+x5==2000", 2001},
      {"x1 == x0 + 1 & x2 == x1 + 1 & x3 == x2 + 1 & x4 == x3 + 1 & x5 == x4 + 1",
       "x1==x0+1&x2==x1+1&x3==x2+1&x4==x3+1&x5==x4+1", 1996},
      {"(x0 + x1 == 2000 & x1 + x2 == 2000) & (x2 - x3 == 0 & (x3 + x4 == 2000 & x5 == x4))",
       "(x0+x1==2000&x1+x2==2000)&(x2-x3==0&(x3+x4==2000&x5==x4))", 2001},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.guard);
    std::string const candl = guardedNet(r.guard);
    auto const [text, translated] = refusal(candl, std::uint64_t(4) << 20);
    EXPECT_EQ(text, std::string("net_unfolding:<n>: Exception: transition t: guard <") + r.shown +
                        ">: the unfolded net needs about 14.5 MB (2001 places, 0 transitions, "
                        "up to 0 arcs before this transition, and about 9.0 MB to build its "
                        "guards' diagrams), more than the 4.0 MB of memory available");
    EXPECT_FALSE(translated);
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
    unfolder(false, false);
    ASSERT_NE(unfolder.result(), nullptr);
    EXPECT_EQ(unfolder.result()->transitions_->size(), r.transitions);
  }

  // A chain of nine "<" over {1..9999}, whose diagrams grow to gigabytes
  // (the work meter stops them after seconds), is refused at once.
  std::string candl = "colpn [g]\n{\ncolorsets:\n  Num = {1..9999};\nvariables:\n";
  std::string guard;
  for (int i = 0; i < 10; ++i) {
    candl += "  Num : v" + std::to_string(i) + ";\n";
    if (i > 0)
      guard += (i > 1 ? "&" : "") + ("v" + std::to_string(i - 1) + "<v" + std::to_string(i));
  }
  candl += "places:\n  Num p = 0`all;\ntransitions:\n  t {" + guard + "} : : [p + {v0}] ;\n}\n";
  auto const [text, translated] = refusal(candl, std::uint64_t(16) << 30);
  EXPECT_EQ(text, "net_unfolding:<n>: Exception: transition t: guard <" + guard +
                      ">: the unfolded net needs about 131.2 GB (9999 places, 0 transitions, up "
                      "to 0 arcs before this transition, and about 131.2 GB to build its guards' "
                      "diagrams), more than the 16.0 GB of memory available");
  EXPECT_FALSE(translated);
}

// The bound holds of what building takes: the store at its most while the
// guards' diagrams are built stays below it, where several guards meet and
// a variable is carried past levels it does not test too; and a shape it
// cannot bound closely (two variables carried past one level, a
// disjunction) is not bounded.
TEST(GuardDiagramEstimate, BoundsTheStoreTheDiagramsTake) {
  namespace qu = quor::unfolding;
  quor::colexpr::environment env;
  env.registerIntColorset("Num", quor::ds::IntSet(0, 300));
  env.registerIntColorset("Few", quor::ds::IntSet("{1..3,7,20..40}"));
  std::vector<std::string> const names{"a", "b", "c", "d", "e"};
  for (std::string const& v : names) env.registerVariable(v, v == "e" ? "Few" : "Num");
  auto parse = [](std::vector<std::string> const& texts) {
    Rep::guard_list guards;
    for (std::string const& t : texts) guards.emplace_back(quor::colexpr::col_expr_parser()(t));
    return guards;
  };
  struct row {
    std::vector<std::string> guards;
    bool bounded;
  };
  row const rows[] = {
      {{"a < b & b < c & c < d"}, true},
      {{"a != b & a + c == 300"}, true},
      {{"a \\in {1, 5, 9} & a < d", "d <= e + 2"}, true},
      {{"a + b == 300", "b - c == 7 & c >= e", "2 * d - e > 5"}, true},
      {{"a == 3 & e != 7"}, true},
      {{"a != b & a != c & b != c"}, false},
      {{"a < b | b < c"}, false},
      {{"a * b == 300"}, false},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.guards.front());
    Rep::guard_list guards = parse(r.guards);
    std::vector<std::string> ordered = names;
    quor::colexpr::variable_ordering(guards, env, ordered);
    std::optional<std::uint64_t> const bound = qu::foreseenGuardBytes(guards, env, ordered);
    ASSERT_EQ(bound.has_value(), r.bounded);
    if (!bound) continue;
    quor::idd::Idd::restartMost();
    std::vector<std::string> vars = names;
    Rep const rep(guards, env, vars, false);
    EXPECT_LE(quor::idd::Idd::mostBytes(), *bound);
    EXPECT_EQ(vars, ordered);
  }
}

// Where the diagrams stay small the bound stays close to what building
// takes: a conjunction of bounds of one variable is one interval at every
// step, however many there are, and a membership keeps it within its set.
// Each shape's bound lies between the store's peak and a small multiple of
// it; a bound many times the peak would refuse nets that fit.
TEST(GuardDiagramEstimate, TheBoundIsCloseToThePeakOfSmallDiagrams) {
  namespace qu = quor::unfolding;
  quor::colexpr::environment env;
  env.registerIntColorset("Big", quor::ds::IntSet(0, 56000));
  env.registerIntColorset("Num", quor::ds::IntSet(0, 300));
  for (std::string const v : {"x", "y"}) env.registerVariable(v, "Big");
  for (std::string const v : {"a", "b", "c"}) env.registerVariable(v, "Num");
  auto bounds = [](int n) {
    std::string text = "x >= 0";
    for (int i = 1; i < n; ++i)
      text += " & x <= " + std::to_string(56000 - i) + " & x >= " + std::to_string(i);
    return text;
  };
  auto holes = [](int n) {
    std::string text = "a != 0";
    for (int i = 1; i < n; ++i) text += " & a != " + std::to_string(i * 3);
    return text;
  };
  // The odd numbers below 2n, which cut a node into 2n intervals.
  auto odd = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i > 0 ? ", " : "") + std::to_string(2 * i + 1);
    return "{" + text + "}";
  };
  struct row {
    char const* shape;
    std::vector<std::string> guards;
    std::vector<std::string> vars;
  };
  row const rows[] = {
      {"2000 bounds of one variable", {bounds(1000)}, {"x"}},
      {"bounds and an equality", {"x >= 5 & x <= 50000 & x == 700 & x < 900"}, {"x"}},
      {"memberships", {"a \\in {1, 5, 9, 20, 40} & a \\in {5, 9, 40, 100}"}, {"a"}},
      {"a membership and bounds", {"a \\in {1, 5, 9} & a < 8 & a > 2"}, {"a"}},
      {"a chain of 50 !=", {holes(50)}, {"a"}},
      {"a sum of two variables", {"a + b == 300"}, {"a", "b"}},
      {"sums of two variables and a bound",
       {"a + b <= 200 & b + c == 250 & c > 7"},
       {"a", "b", "c"}},
      {"bounds of two variables", {"x >= 10 & x <= 40000 & y < x & y > 20"}, {"x", "y"}},
      // Atoms that keep one variable within a set meet in the narrowest of
      // them: here a bound of five values beside a membership of a
      // hundred, at the level of `a`, which has a node per value of `b`
      // above it. A bound that took the widest would count every one of
      // those nodes cut as the membership cuts it, 57 times the peak.
      {"a wide membership narrowed by a bound",
       {"a < b & a \\in " + odd(100) + " & a < 5"},
       {"a", "b"}},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.shape);
    Rep::guard_list guards;
    for (std::string const& t : r.guards) guards.emplace_back(quor::colexpr::col_expr_parser()(t));
    std::vector<std::string> ordered = r.vars;
    quor::colexpr::variable_ordering(guards, env, ordered);
    std::optional<std::uint64_t> const bound = qu::foreseenGuardBytes(guards, env, ordered);
    ASSERT_TRUE(bound.has_value());
    quor::idd::Idd::restartMost();
    std::vector<std::string> vars = r.vars;
    Rep const rep(guards, env, vars, false);
    std::uint64_t const peak = quor::idd::Idd::mostBytes();
    // The unique table, the same in both, is left out of the ratio.
    std::uint64_t const table = (std::uint64_t{1} << Rep::kStore.uniqueHBitNr) * 4;
    std::printf("%-36s bound %10llu  peak %10llu  beyond the table %.2f\n", r.shape,
                static_cast<unsigned long long>(*bound), static_cast<unsigned long long>(peak),
                static_cast<double>(*bound - table) / static_cast<double>(peak - table));
    EXPECT_LE(peak, *bound);
    ASSERT_GT(peak, table);
    EXPECT_LE(*bound - table, 4 * (peak - table));
  }
}

}  // namespace
