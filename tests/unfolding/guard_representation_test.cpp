// The guard representation: the bindings it enumerates against the guards'
// pointwise meaning and in the fixed order, complement mode, the variable
// numbering it hands to the environment and the store, its log lines, and
// what it refuses (guards that are no truth value, colour sets the diagrams
// cannot hold, unknown names, use after its store was rebuilt).

#include <quor/auxi/log.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/dd/dddict.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/exception_text.h"

namespace {

namespace qc = quor::colexpr;
namespace qu = quor::unfolding;
using quor::idd::Idd;
using quor::test::textOf;
using Binding = std::vector<std::uint32_t>;
using Values = std::map<std::string, std::uint32_t>;

// Variables x, y, z over A = {0..2}; b over B = {1..3, 7}; h over H =
// {0..4}; s over the strings {a, b, c}; c over the enumeration Col = {red,
// green, blue}; e over the empty set E.
class Representation : public testing::Test {
 protected:
  // Registers the colour sets and the variables over them, then makes each colour name a function
  // built by processEnum from its position, so guards read red, green and blue as 0, 1 and 2 of
  // Col; the cases below rely on green being 1.
  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet(0, 2));
    env_.registerIntColorset("B", quor::ds::IntSet("{1..3,7}"));
    env_.registerIntColorset("H", quor::ds::IntSet(0, 4));
    // E is the empty set: a representation that lists e has no binding at all, whatever its
    // guards.
    env_.registerIntColorset("E", quor::ds::IntSet());
    env_.registerStringColorset("S", quor::ds::StringSet("{a,b,c}"));
    env_.registerIntColorset("Col", quor::ds::IntSet(0, 2));
    std::pair<char const*, char const*> const vars[] = {{"x", "A"}, {"y", "A"},  {"z", "A"},
                                                        {"b", "B"}, {"h", "H"},  {"e", "E"},
                                                        {"s", "S"}, {"c", "Col"}};
    for (auto const& [name, set] : vars) env_.registerVariable(name, set);
    char const* const colours[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
      quor::functions::SIMFunctionBuilder enums(env_.functionRegistry_);
      enums.processEnum(i);
      env_.functionRegistry_.registerFunction(colours[i], enums.getFunction());
    }
  }
  // Resets the log level that the log test raises to 3; without this, every later test would write
  // its lines to standard error.
  void TearDown() override { quor::aux::loglevel() = 0; }

  // Each text is parsed by a fresh parser, in order, so guard i of the list is text i.
  static qu::idd_guard_representation::guard_list parse(std::vector<std::string> const& texts) {
    qu::idd_guard_representation::guard_list guards;
    for (std::string const& t : texts) guards.emplace_back(qc::col_expr_parser()(t));
    return guards;
  }

  // What one representation yields: the constructor rearranges the variable list it is given, so
  // `order` is read back after construction and each binding follows it.
  struct Run {
    std::vector<std::string> order;  // the variables as rearranged
    std::vector<Binding> bindings;   // values in that order
    bool nonEmpty = false;
    int guardCount = 0;
  };

  // Every binding of a representation, read through bindingValue.
  Run run(std::vector<std::string> const& guardTexts, std::vector<std::string> vars,
          bool complement = false) {
    // `vars` is this call's own copy; the constructor reorders it in place, and the reordered list
    // is what both `order` and the loop below use.
    qu::idd_guard_representation::guard_list guards = parse(guardTexts);
    qu::idd_guard_representation rep(guards, env_, vars, complement);
    Run r;
    r.order = vars;
    r.nonEmpty = rep.nonEmpty_;
    r.guardCount = rep.guardCount_;
    // next() returns null once the bindings are exhausted; each binding is read one variable at a
    // time through bindingValue, in the rearranged order.
    while (rep.next() != nullptr) {
      Binding b;
      for (std::string const& v : vars) b.push_back(rep.bindingValue(v));
      r.bindings.push_back(b);
      // A cap far above any case's domain product, so a walk that never ends fails the test
      // instead of hanging it.
      if (r.bindings.size() > 100000) {
        ADD_FAILURE() << "the walk does not end";
        break;
      }
    }
    // Asking again after the end must not restart the walk or touch freed state.
    EXPECT_EQ(rep.next(), nullptr) << "an exhausted walk stays exhausted";
    return r;
  }

  // The values of a variable's colour set: integers, or string positions.
  std::vector<std::uint32_t> domainOf(std::string const& var) const {
    std::vector<std::uint32_t> out;
    if (env_.isIntVariable(var)) {
      quor::ds::IntSet const& set = env_.getIntVarColorset(var);
      if (!set.empty())
        for (int v = set.min(); v <= set.max(); ++v)
          if (set.member(v)) out.push_back(static_cast<std::uint32_t>(v));
    } else {
      for (std::size_t i = 0; i < env_.getStringVarColorset(var).size(); ++i)
        out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
  }

  // The oracle: the product of the colour sets in the given variable order
  // (the first slowest, values ascending), filtered by `holds`.
  std::vector<Binding> expected(std::vector<std::string> const& order,
                                std::function<bool(Values const&)> const& holds) const {
    // One domain per variable, in the order given, so the product matches the representation's
    // order when passed r.order.
    std::vector<std::vector<std::uint32_t>> domains;
    for (std::string const& v : order) domains.push_back(domainOf(v));
    std::vector<Binding> out;
    // Any empty domain makes the whole product empty; returning here also keeps the loop below
    // from indexing an empty domain.
    for (auto const& d : domains)
      if (d.empty()) return out;
    // The current index into each domain, used like an odometer whose last digit turns fastest.
    std::vector<std::size_t> at(order.size(), 0);
    for (;;) {
      Values values;
      Binding b;
      for (std::size_t i = 0; i < order.size(); ++i) {
        values[order[i]] = domains[i][at[i]];
        b.push_back(domains[i][at[i]]);
      }
      if (holds(values)) out.push_back(b);
      // Carry: the last index is advanced and, each time it wraps to its domain's size, reset to
      // zero while the one before is advanced. With sizes {2, 3}, after (1, 2) both wrap, i
      // reaches 0 and the product is complete after 6 bindings.
      std::size_t i = order.size();
      while (i > 0 && ++at[i - 1] == domains[i - 1].size()) at[--i] = 0;
      if (i == 0) return out;
    }
  }

  // Gives the exception's text as textOf renders it, or "no exception" when f returns normally, so
  // a case can compare either outcome with one string.
  template <class F>
  std::string failure(F&& f) {
    try {
      f();
    } catch (std::exception const& e) {
      return textOf(e);
    }
    return "no exception";
  }

  qc::environment env_;
};

TEST_F(Representation, BindingsComeDepthFirstWithTheLastVariableFastest) {
  struct Case {
    std::vector<std::string> guards;
    std::vector<std::string> vars;
    std::vector<std::string> order;
    std::vector<Binding> bindings;
  };
  // Each case gives the expected order after rearrangement and the bindings with the last variable
  // changing fastest.
  Case const cases[] = {
      // Guard variables are ordered by their dependencies: y before x.
      {{"x != y"}, {"x", "y"}, {"y", "x"}, {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}}},
      {{}, {"b"}, {"b"}, {{1}, {2}, {3}, {7}}},
      {{}, {"s"}, {"s"}, {{0}, {1}, {2}}},
      // Unrelated variables come in name order.
      {{},
       {"y", "b"},
       {"b", "y"},
       {{1, 0},
        {1, 1},
        {1, 2},
        {2, 0},
        {2, 1},
        {2, 2},
        {3, 0},
        {3, 1},
        {3, 2},
        {7, 0},
        {7, 1},
        {7, 2}}},
      // No variables, no guards: the one empty binding.
      {{}, {}, {}, {{}}},
      {{"true"}, {}, {}, {{}}},
      {{"false"}, {}, {}, {}},
      // A variable over the empty colour set has no value.
      {{}, {"e", "x"}, {"e", "x"}, {}},
      // A variable the guard names but the list did not is added.
      {{"x < y"}, {"x"}, {"y", "x"}, {{1, 0}, {2, 0}, {2, 1}}},
  };
  for (auto const& c : cases) {
    Run const r = run(c.guards, c.vars);
    EXPECT_EQ(r.order, c.order) << testing::PrintToString(c.guards);
    EXPECT_EQ(r.bindings, c.bindings) << testing::PrintToString(c.guards);
    // nonEmpty must agree with the walk: set exactly when at least one binding comes out.
    EXPECT_EQ(r.nonEmpty, !c.bindings.empty()) << testing::PrintToString(c.guards);
  }
}

TEST_F(Representation, TheBindingsAreThoseOfTheDomainThatSatisfyEveryGuard) {
  struct Case {
    std::vector<std::string> guards;
    std::vector<std::string> vars;
    std::function<bool(Values const&)> holds;
  };
  // Looks a variable up by name in the oracle's binding; at() fails loudly if a case names a
  // variable the order lacks.
  auto const v = [](Values const& b, char const* name) { return b.at(name); };
  Case const cases[] = {
      {{"x < y + 1"}, {"x", "y"}, [&](Values const& b) { return v(b, "x") < v(b, "y") + 1; }},
      {{"x != y && y != z"},
       {"x", "y", "z"},
       [&](Values const& b) { return v(b, "x") != v(b, "y") && v(b, "y") != v(b, "z"); }},
      {{"!(x == y)"}, {"x", "y"}, [&](Values const& b) { return v(b, "x") != v(b, "y"); }},
      {{"x < 1 || b == 7"},
       {"x", "b"},
       [&](Values const& b) { return v(b, "x") < 1 || v(b, "b") == 7; }},
      {{"c != red && c != blue"}, {"c"}, [&](Values const& b) { return v(b, "c") == 1; }},
      {{"c == green"}, {"c", "x"}, [&](Values const& b) { return v(b, "c") == 1; }},
      {{"s != \"b\""}, {"s"}, [&](Values const& b) { return v(b, "s") != 1; }},
      {{"+x == y"}, {"x", "y"}, [&](Values const& b) { return v(b, "y") == (v(b, "x") + 1) % 3; }},
      // Several guards: all of them hold.
      {{"x < 2", "x > 0", "h != x"},
       {"x", "h"},
       [&](Values const& b) { return v(b, "x") == 1 && v(b, "h") != 1; }},
      // A guard that excludes everything.
      {{"x < 0"}, {"x"}, [](Values const&) { return false; }},
      // [true] is what readers write for an unguarded transition.
      {{"[true]"}, {"x", "s"}, [](Values const&) { return true; }},
      {{"!false && true"}, {"b"}, [](Values const&) { return true; }},
  };
  // Each case checks three things: the bindings against the product filtered by the lambda,
  // nonEmpty against them, and guardCount against the number of guard texts.
  for (auto const& c : cases) {
    Run const r = run(c.guards, c.vars);
    EXPECT_EQ(r.bindings, expected(r.order, c.holds)) << testing::PrintToString(c.guards);
    EXPECT_EQ(r.nonEmpty, !r.bindings.empty()) << testing::PrintToString(c.guards);
    EXPECT_EQ(r.guardCount, static_cast<int>(c.guards.size()));
  }
}

TEST_F(Representation, TheComplementHoldsTheBindingsOfTheDomainThatNoGuardAdmits) {
  struct Case {
    std::vector<std::string> guards;
    std::vector<std::string> vars;
    std::function<bool(Values const&)> holds;
  };
  Case const cases[] = {
      {{"h < 2"}, {"h"}, [](Values const& b) { return b.at("h") >= 2; }},
      {{"x < 1", "x > 1"}, {"x"}, [](Values const& b) { return b.at("x") == 1; }},
      // Negations are complemented against all values; the domain bounds
      // the result.
      {{"!(x == y)"}, {"x", "y"}, [](Values const& b) { return b.at("x") == b.at("y"); }},
      {{"[true]"}, {"x"}, [](Values const&) { return false; }},
      // A complement of no guard admits nothing.
      {{}, {"x"}, [](Values const&) { return false; }},
  };
  for (auto const& c : cases) {
    // The third argument selects complement mode; the oracle's predicate is then the negation of
    // what the guards admit, over the same domain product.
    Run const r = run(c.guards, c.vars, true);
    EXPECT_EQ(r.bindings, expected(r.order, c.holds)) << testing::PrintToString(c.guards);
    EXPECT_EQ(r.nonEmpty, !r.bindings.empty()) << testing::PrintToString(c.guards);
  }
  // Without variables there is nothing to complement.
  EXPECT_TRUE(run({"false"}, {}, true).bindings.empty());
}

TEST_F(Representation, LargeSetsAreWalkedCompletelyAndInOrder) {
  // A hundred values per variable makes products of up to a million points; the cases check that
  // the walk is complete and ordered at that size, including the cyclic successor, taken modulo
  // 100.
  env_.registerIntColorset("N", quor::ds::IntSet(0, 99));
  for (char const* name : {"p", "q", "r"}) env_.registerVariable(name, "N");
  struct Case {
    char const* guard;
    std::vector<std::string> vars;
    std::function<bool(Values const&)> holds;
  };
  Case const cases[] = {
      {"p != q", {"p", "q"}, [](Values const& b) { return b.at("p") != b.at("q"); }},
      {"p < q", {"p", "q"}, [](Values const& b) { return b.at("p") < b.at("q"); }},
      {"p == +q", {"p", "q"}, [](Values const& b) { return b.at("p") == (b.at("q") + 1) % 100; }},
      {"p % 30 == 3 && q != r",
       {"p", "q", "r"},
       [](Values const& b) { return b.at("p") % 30 == 3 && b.at("q") != b.at("r"); }},
  };
  for (auto const& c : cases) {
    Run const r = run({c.guard}, c.vars);
    EXPECT_TRUE(r.bindings == expected(r.order, c.holds)) << c.guard;
  }
}

// Two thousand binary variables without guards: the walk must go this deep without recursing, and
// only the first four bindings are read.
TEST_F(Representation, ManyVariablesAreWalkedWithoutRecursion) {
  env_.registerIntColorset("Bit", quor::ds::IntSet(0, 1));
  std::vector<std::string> vars;
  for (int i = 0; i < 2000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "v%04d", i);
    vars.push_back(name);
    env_.registerVariable(name, "Bit");
  }
  qu::idd_guard_representation::guard_list none;
  qu::idd_guard_representation rep(none, env_, vars, false);
  auto const binding = [&] {
    Binding b;
    for (std::string const& v : vars) b.push_back(rep.bindingValue(v));
    return b;
  };
  // The first binding is every variable at 0, its smallest value.
  Binding want(vars.size(), 0);
  for (int step = 0; step < 4; ++step) {
    ASSERT_EQ(rep.next(), &rep);
    EXPECT_EQ(binding(), want) << "binding " << step;
    // Count up in binary, the last variable lowest.
    std::size_t i = want.size();
    while (i > 0 && want[i - 1] == 1) want[--i] = 0;
    // Trailing ones were cleared above, and the bit before them is set; in four steps only the
    // last two bits change, so i never reaches 0 here. For example, ...01 becomes ...10.
    want[i - 1] = 1;
  }
}

TEST_F(Representation, TheNumberingReachesTheEnvironmentAndTheStore) {
  // A stale entry: the check below shows the constructor replaces the environment's numbering
  // instead of merging into it.
  env_.variableIds_ = {{"old", 7}};
  std::vector<std::string> vars{"h", "x", "y"};
  qu::idd_guard_representation::guard_list guards = parse({"x != y"});
  qu::idd_guard_representation rep(guards, env_, vars, false);
  // y comes before x because of the guard's dependencies; h, which no guard names, comes after
  // them.
  EXPECT_EQ(vars, (std::vector<std::string>{"y", "x", "h"}));
  EXPECT_EQ(env_.variableIds_, (std::map<std::string, unsigned>{{"y", 0}, {"x", 1}, {"h", 2}}));
  ASSERT_NE(Idd::getDDDicitonary(), nullptr);
  EXPECT_EQ(Idd::getVarNr(), 3u);
  for (unsigned i = 0; i < vars.size(); ++i) EXPECT_EQ(Idd::getDDDicitonary()->getName(i), vars[i]);
  EXPECT_EQ(&rep.vars_, &vars);
  EXPECT_FALSE(rep.complement_);
  // x != y leaves 6 of the 9 pairs over A, and h has 5 values, so 6 × 5 = 30 solutions.
  EXPECT_EQ(quor::idd::getStateNr(rep.solution_).toString(), "30");
}

// At the default level nothing is written; at level 3 the count 9 is the 3 × 3 values of x and y,
// and 4 is what x != y and x < 2 leave: x in {0, 1} with y any other value.
TEST_F(Representation, TheLogShowsDomainNumberingAndGuardsAtLevelThree) {
  testing::internal::CaptureStderr();
  run({"x != y"}, {"x", "y"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  quor::aux::loglevel() = 3;
  testing::internal::CaptureStderr();
  run({"x != y", "x < 2"}, {"x", "y"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "3 : solutions 1\n"
            "3 : set id y = 0\n"
            "3 : set id x = 1\n"
            "3 : solution after processing variables  9\n"
            "3 : ----------------------------------------\n"
            "3 : process guard: (x!=y)\n"
            "3 : left: x\n"
            "3 : op: !=\n"
            "3 : right: y\n"
            "3 : process guard: (x<2)\n"
            "3 : left: x\n"
            "3 : op: <\n"
            "3 : right: 2\n"
            "3 : solution after processing guards 4\n"
            "3 : ----------------------------------------\n");
}

TEST_F(Representation, GuardsAndColourSetsItCannotRepresentAreRefusedByName) {
  // The bounds a build without assertions keeps for IntSet(-3, -1).
  quor::ds::IntSet negative(0, 2);
  // Shifts the bounds of {0..2} down by 3 through a const_cast, giving a set with negative members
  // that the representation must refuse.
  const_cast<quor::ulist::UList&>(negative.bounds()).shift(-3);
  env_.registerIntColorset("Neg", negative);
  env_.registerVariable("n", "Neg");
  struct Case {
    std::vector<std::string> guards;
    std::vector<std::string> vars;
    char const* text;
  };
  Case const cases[] = {
      {{"x"},
       {"x"},
       "idd_representation:<n>: Exception: unsupported guard <x>: not a truth value\n"},
      {{"x < 1", "3"},
       {"x"},
       "idd_representation:<n>: Exception: unsupported guard <3>: not a truth value\n"},
      {{},
       {"n"},
       "idd_representation:<n>: Exception: colour set Neg has members outside 0..2147483646, "
       "which decision diagrams cannot hold\n"},
      {{"x < w"}, {"x"}, "environment:<n>: Exception: wrong set type '' for variable 'w'\n"},
  };
  for (auto const& c : cases) {
    testing::internal::CaptureStderr();
    // Standard error is captured only to keep the failing representation's printed error out of
    // the test output.
    EXPECT_EQ(failure([&] { run(c.guards, c.vars); }), c.text) << testing::PrintToString(c.guards);
    testing::internal::GetCapturedStderr();
    // The store set up for the failed representation is gone with it.
    EXPECT_FALSE(Idd::isInited()) << testing::PrintToString(c.guards);
  }
  // The next representation starts afresh.
  EXPECT_EQ(run({"x == 1"}, {"x"}).bindings, (std::vector<Binding>{{1}}));
}

// bindingValue is valid only between a next() that returned the representation and the end of the
// walk; both sides of that interval must throw the same text.
TEST_F(Representation, BindingValueNeedsAVariableAndACurrentBinding) {
  std::vector<std::string> vars{"x"};
  qu::idd_guard_representation::guard_list guards = parse({"x == 2"});
  qu::idd_guard_representation rep(guards, env_, vars, false);
  std::string const before = failure([&] { rep.bindingValue("x"); });
  ASSERT_EQ(rep.next(), &rep);
  EXPECT_EQ(rep.bindingValue("x"), 2u);
  // Not the value of variable 0.
  EXPECT_EQ(failure([&] { rep.bindingValue("w"); }),
            "idd_representation:<n>: Exception: 'w' is not a variable of the guard "
            "representation\n");
  // x == 2 admits one binding, so the second next() ends the walk.
  EXPECT_EQ(rep.next(), nullptr);
  std::string const after = failure([&] { rep.bindingValue("x"); });
  for (std::string const& text : {before, after})
    EXPECT_EQ(text, "idd_representation:<n>: Exception: no current binding for variable 'x'\n");
}

TEST_F(Representation, ALaterRepresentationOwnsTheStore) {
  std::vector<std::string> firstVars{"x"}, secondVars{"h"};
  qu::idd_guard_representation::guard_list firstGuards = parse({"x > 0"});
  qu::idd_guard_representation::guard_list secondGuards = parse({"h > 2"});
  auto first = std::make_unique<qu::idd_guard_representation>(firstGuards, env_, firstVars, false);
  ASSERT_EQ(first->next(), first.get());
  // Constructing a second representation rebuilds the shared diagram store, so the first is no
  // longer usable and must throw instead of reading the new store.
  qu::idd_guard_representation second(secondGuards, env_, secondVars, false);
  EXPECT_EQ(failure([&] { first->next(); }),
            "idd_representation:<n>: Exception: guard representation used after a later one "
            "rebuilt the diagram store\n");
  // Destroying the earlier one leaves the later store standing.
  first.reset();
  // Destroying the stale representation does not tear the store down under the one that owns it.
  ASSERT_TRUE(Idd::isInited());
  std::vector<std::uint32_t> values;
  while (second.next() != nullptr) values.push_back(second.bindingValue("h"));
  // h > 2 over {0..4} leaves 3 and 4, in ascending order.
  EXPECT_EQ(values, (std::vector<std::uint32_t>{3, 4}));
}

// The store lives exactly as long as the representation that built it, even when it has no guards.
TEST_F(Representation, DestructionTearsTheStoreDown) {
  {
    std::vector<std::string> vars{"x"};
    qu::idd_guard_representation::guard_list guards;
    qu::idd_guard_representation rep(guards, env_, vars, false);
    EXPECT_TRUE(Idd::isInited());
  }
  EXPECT_FALSE(Idd::isInited());
}

}  // namespace
