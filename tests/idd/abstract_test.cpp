// The comparison restriction: each comparison against the pointwise set,
// the shape of its results, its cache between calls, domains it cannot
// enumerate, running out of nodes, interrupts, and a domain as deep as the
// store allows.

#include "idd_test_util.h"

#include <quor/auxi/interrupt.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "functions/functions_fixture.h"
#include "support/exception_text.h"

namespace {

using namespace idd_test;
namespace qc = quor::colexpr;
namespace qf = quor::functions;
using quor::idd::intsec;
using quor::test::textOf;
using V = qf::ColExprValue;

// One side of a comparison: a parsed function bound to the environment,
// with its own argument vector.
struct Term {
  Term(std::string const& text, qc::environment const& env) {
    qf::FunctionRegistry registry;
    qf::SIMFunctionBuilder builder(registry);
    qf::BisonFunctionParser parser(builder);
    f.reset(qf::parseFunctionString(parser, text));
    bind(env);
  }
  Term(qf::RFDAGS const& graph, qc::environment const& env) {
    f.reset(qf::createSimulatorFunction(graph));
    bind(env);
  }
  void bind(qc::environment const& env) {
    f->setVariableIds(env.variableIds_, qf::convertOptions{});
    ev = std::make_unique<qf::ColExprEvaluator>(*f, env);
    arg.reset(f->createFunctionArgument());
  }
  std::unique_ptr<qf::Function> f;
  std::unique_ptr<qf::ColExprEvaluator> ev;
  std::unique_ptr<qf::FunctionArgument> arg;
};

// Store variables x, y, z (integers) and s (strings a, b, c), numbered 0 to
// 3 in the store and in the environment alike.
class Restrict : public StoreTest {
 protected:
  void SetUp() override {
    open({"x", "y", "z", "s"});
    env_.registerIntColorset("N", quor::ds::IntSet(0, 20));
    env_.registerStringColorset("C", quor::ds::StringSet("{a,b,c}"));
    for (char const* v : {"x", "y", "z"}) env_.registerVariable(v, "N");
    env_.registerVariable("s", "C");
    env_.variableIds_ = {{"x", 0}, {"y", 1}, {"z", 2}, {"s", 3}};
  }

  template <class Cmp>
  Idd restrict(Idd const& domain, std::string const& lhs, std::string const& rhs) {
    Term l(lhs, env_), r(rhs, env_);
    return Idd::abstract<Cmp>(domain, *l.ev, *l.arg, *r.ev, *r.arg);
  }

  qc::environment env_;
};

// The assignments (x, y, z, s) of the grid 0..4 in d.
std::set<std::vector<std::uint32_t>> points(Idd const& d) { return members(d, 4, 5); }

// The grid points of `domain` that `keep` accepts.
std::set<std::vector<std::uint32_t>> expected(
    Idd const& domain, std::function<bool(std::vector<std::uint32_t> const&)> const& keep) {
  std::set<std::vector<std::uint32_t>> out;
  for (auto const& p : points(domain))
    if (keep(p)) out.insert(p);
  return out;
}

TEST_F(Restrict, EachComparisonKeepsThePairsWhereItHolds) {
  // x in 1..3, y in 0..3, z and s free.
  Idd const domain = box({{1, 4}, {0, 4}});
  using P = std::vector<std::uint32_t> const&;
  struct Case {
    char const* name;
    std::function<Idd()> run;
    std::function<bool(P)> holds;
  };
  Case const cases[] = {
      {"G", [&] { return restrict<qf::G<V>>(domain, "x", "y"); }, [](P p) { return p[0] > p[1]; }},
      {"L", [&] { return restrict<qf::L<V>>(domain, "x", "y"); }, [](P p) { return p[0] < p[1]; }},
      {"NE", [&] { return restrict<qf::NE<V>>(domain, "x", "y"); },
       [](P p) { return p[0] != p[1]; }},
      {"EQ", [&] { return restrict<qf::EQ<V>>(domain, "x", "y"); },
       [](P p) { return p[0] == p[1]; }},
      {"LE", [&] { return restrict<qf::LE<V>>(domain, "x", "y"); },
       [](P p) { return p[0] <= p[1]; }},
      {"GE", [&] { return restrict<qf::GE<V>>(domain, "x", "y"); },
       [](P p) { return p[0] >= p[1]; }},
      // arithmetic on both sides, a constant side
      {"x+1 == 2*y", [&] { return restrict<qf::EQ<V>>(domain, "x+1", "2*y"); },
       [](P p) { return p[0] + 1 == 2 * p[1]; }},
      {"y != 2", [&] { return restrict<qf::NE<V>>(domain, "y", "2"); },
       [](P p) { return p[1] != 2; }},
  };
  for (auto const& c : cases) {
    Idd const r = c.run();
    expectReduced(r.getRoot());
    EXPECT_EQ(points(r), expected(domain, c.holds)) << c.name;
  }
}

TEST_F(Restrict, LessOverTwoRangesKeepsSixPairs) {
  Idd const domain = box({{1, 4}, {2, 5}});
  Idd const r = restrict<qf::L<V>>(domain, "x", "y");
  std::set<std::vector<std::uint32_t>> pairs;
  for (auto const& p : members(r, 2, 6)) pairs.insert(p);
  EXPECT_EQ(pairs,
            (std::set<std::vector<std::uint32_t>>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
}

TEST_F(Restrict, EqualityWithAConstantMergesNeighbours) {
  Idd const r = restrict<qf::EQ<V>>(range(0, 0, 5), "x", "2");
  Node const& n = Idd::getNode(r.getRoot());
  EXPECT_EQ(n.var, 0u);
  EXPECT_EQ(values(n.children), (std::vector<std::uint32_t>{0, 1, 0}));
  EXPECT_EQ(values(n.bounds), (std::vector<std::uint32_t>{2, 3}));
}

TEST_F(Restrict, TermsWithoutVariablesKeepOrDropTheWholeDomain) {
  Idd const domain = box({{1, 4}, {0, 3}});
  struct Case {
    Idd const* domain;
    bool holds;
    std::uint32_t root;
  };
  Idd const none(Idd::EMPTY), all(Idd::ALL);
  Case const cases[] = {
      {&domain, true, domain.getRoot()},
      {&domain, false, 0},
      {&all, true, 1},
      {&all, false, 0},
      {&none, true, 0},
      {&none, false, 0},
  };
  for (auto const& c : cases) {
    Idd const r =
        c.holds ? restrict<qf::L<V>>(*c.domain, "1", "2") : restrict<qf::L<V>>(*c.domain, "2", "1");
    EXPECT_EQ(r.getRoot(), c.root) << c.domain->getRoot() << " " << c.holds;
  }
  // The empty domain still evaluates the terms once.
  EXPECT_THROW(restrict<qf::L<V>>(none, "1/z", "1"), qf::DivisionByZeroException);
}

TEST_F(Restrict, TruthValuesComeBeforeIntegersAndStringsAfter) {
  Idd const domain = box({{0, 3}});
  struct Case {
    char const* name;
    std::function<Idd()> run;
    bool all;  // true: the whole domain, false: nothing
  };
  // No text of the function language yields a truth value: the left side
  // is the graph of 1 = 1.
  auto withTruth = [&](auto cmp) {
    Term l(
        functions_test::op(functions_test::S::EQ, {functions_test::val(1), functions_test::val(1)}),
        env_);
    Term r("x", env_);
    return Idd::abstract<decltype(cmp)>(domain, *l.ev, *l.arg, *r.ev, *r.arg);
  };
  Case const cases[] = {
      {"bool != x", [&] { return withTruth(qf::NE<V>()); }, true},
      {"bool < x", [&] { return withTruth(qf::L<V>()); }, true},
      {"bool == x", [&] { return withTruth(qf::EQ<V>()); }, false},
      {"bool > x", [&] { return withTruth(qf::G<V>()); }, false},
      {"x < string", [&] { return restrict<qf::L<V>>(domain, "x", "\"a\""); }, true},
  };
  for (auto const& c : cases) EXPECT_EQ(c.run().getRoot(), c.all ? domain.getRoot() : 0u) << c.name;
}

TEST_F(Restrict, StringVariablesCompareByTheirStrings) {
  // s is position 0, 1, 2 of {a, b, c}.
  Idd const domain = range(3, 0, 3);
  Idd const r = restrict<qf::L<V>>(domain, "s", "\"b\"");
  EXPECT_EQ(points(r), expected(domain, [](auto const& p) { return p[3] == 0; }));
  Idd const e = restrict<qf::EQ<V>>(domain, "s", "\"c\"");
  EXPECT_EQ(points(e), expected(domain, [](auto const& p) { return p[3] == 2; }));
}

TEST_F(Restrict, LevelsAboveBetweenAndBelowTheTermVariables) {
  // y between the term variables x and z, s below them.
  Idd const domain = box({{0, 5}, {1, 4}, {0, 3}, {0, 3}});
  Idd const r = restrict<qf::NE<V>>(domain, "x", "z");
  expectReduced(r.getRoot());
  EXPECT_EQ(points(r), expected(domain, [](auto const& p) { return p[0] != p[2]; }));
  // x above them; its nodes share the y nodes below, which the cache
  // answers after the first.
  Idd const shared = quor::idd::unio(box({{0, 2}, {0, 3}, {0, 2}}), box({{3, 5}, {0, 3}, {0, 2}}));
  Idd const t = restrict<qf::L<V>>(shared, "y", "z");
  expectReduced(t.getRoot());
  EXPECT_EQ(points(t), expected(shared, [](auto const& p) { return p[1] < p[2]; }));
}

TEST_F(Restrict, CallsDoNotSeeEachOthersCachedResults) {
  // x above both term variables, so its nodes are cached.
  Idd const domain = box({{0, 3}, {0, 3}, {0, 3}});
  Idd const less = restrict<qf::L<V>>(domain, "y", "z");
  Idd const greater = restrict<qf::G<V>>(domain, "y", "z");
  Idd const lessAgain = restrict<qf::L<V>>(domain, "z", "y");
  Idd const plusOne = restrict<qf::L<V>>(domain, "y", "z+1");
  EXPECT_EQ(points(less), expected(domain, [](auto const& p) { return p[1] < p[2]; }));
  EXPECT_EQ(points(greater), expected(domain, [](auto const& p) { return p[1] > p[2]; }));
  EXPECT_EQ(lessAgain.getRoot(), greater.getRoot());
  EXPECT_EQ(points(plusOne), expected(domain, [](auto const& p) { return p[1] <= p[2]; }));
}

TEST_F(Restrict, ErrorsEndTheCallWithTheirOwnText) {
  struct Case {
    char const* name;
    std::function<void()> run;
    std::string text;
  };
  Case const cases[] = {
      {"unbounded domain", [&] { restrict<qf::L<V>>(Idd(Idd::GREATER_EQUAL, 0, 2), "x", "3"); },
       "idd:<n>: Exception: the comparison restriction needs a bounded domain, but variable 0 "
       "has no upper bound from 2 on"},
      {"variable unknown to the store",
       [&] {
         env_.variableIds_["w"] = 4;
         env_.registerVariable("w", "N");
         restrict<qf::L<V>>(box({{0, 3}}), "x", "w");
       },
       "dddict:<n>: Exception: There exist no variable with the name 'w'"},
      {"division by zero",
       [&] {
         restrict<qf::L<V>>(box({{0, 3}}), "1/x", "1");
       },
       ""},
  };
  for (auto const& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (qf::DivisionByZeroException const&) {
      EXPECT_EQ(c.text, "") << c.name;
    } catch (quor::exc::Exc const& e) {
      EXPECT_EQ(textOf(e), c.text) << c.name;
    }
  }
}

TEST_F(Restrict, AnInterruptEndsTheWalk) {
  PROG_WAS_INTERRUPTED = 1;
  try {
    restrict<qf::NE<V>>(box({{0, 3}, {0, 3}}), "x", "y");
    ADD_FAILURE() << "no exception";
  } catch (quor::exc::InterruptExc const& e) {
    EXPECT_EQ(textOf(e), "idd:<n>: Interrupted: caught CTRL-C");
  }
  PROG_WAS_INTERRUPTED = 0;
}

TEST_F(Restrict, AFullStoreCollectsAndWalksAgain) {
  // x != y over 0..29 needs a y node per x value; the store holds the
  // domain, the garbage below and room for the result only after a
  // collection.
  open({"x", "y", "z", "s"}, config(60));
  Idd const domain = box({{0, 30}, {0, 30}});
  for (std::uint32_t c = 0; c < 40; ++c) Idd::mkIdd_(Idd::EQUAL, 2, c);  // garbage
  std::uint32_t const collections = Idd::getGcNr();
  testing::internal::CaptureStdout();
  Idd const r = restrict<qf::NE<V>>(domain, "x", "y");
  testing::internal::GetCapturedStdout();
  EXPECT_GT(Idd::getGcNr(), collections);
  for (auto const& p : grid(2, 30)) ASSERT_EQ(contains(r, {p[0], p[1], 0, 0}), p[0] != p[1]);
}

TEST_F(Restrict, AStoreTooSmallForTheResultGivesUp) {
  open({"x", "y", "z", "s"}, config(20));
  Idd const domain = box({{0, 30}, {0, 30}});
  std::uint32_t const collections = Idd::getGcNr();
  testing::internal::CaptureStdout();
  EXPECT_THROW(restrict<qf::NE<V>>(domain, "x", "y"), quor::exc::NoFreeDDNodesExc);
  testing::internal::GetCapturedStdout();
  // One collection to make room, one that shows there is no more to gain.
  EXPECT_EQ(Idd::getGcNr(), collections + 2);
  // The store is still sound: the domain is untouched and usable.
  EXPECT_EQ(restrict<qf::L<V>>(domain, "1", "2").getRoot(), domain.getRoot());
}

TEST(RestrictDeep, TermVariablesAtBothEndsOfTheLargestStore) {
  std::uint32_t const n = Idd::kMaxVarNr;
  quor::dd::BasicDictionary dict(n);
  qc::environment env;
  env.registerIntColorset("B", quor::ds::IntSet(0, 1));
  for (std::uint32_t v = 0; v < n; ++v) {
    std::string const name = "v" + std::to_string(v);
    dict.setName(v, name);
    env.registerVariable(name, "B");
    env.variableIds_[name] = v;
  }
  Idd::init(&dict, config());
  Idd domain(Idd::ALL);
  for (std::uint32_t v = n; v-- > 0;) domain = intsec(domain, range(v, 0, 2));
  Term l("v0", env), r("v" + std::to_string(n - 1), env);
  Idd const less = Idd::abstract<qf::L<V>>(domain, *l.ev, *l.arg, *r.ev, *r.arg);
  std::vector<std::uint32_t> a(n, 0);
  a[n - 1] = 1;
  EXPECT_TRUE(contains(less, a));
  a[0] = 1;
  EXPECT_FALSE(contains(less, a));
  // A quarter of the domain: v0 = 0 and the last variable 1.
  quor::aux::LongInt count = quor::idd::getStateNr(less);
  count *= 4u;
  EXPECT_EQ(count.toString(), quor::idd::getStateNr(domain).toString());
  Idd::done();
}

}  // namespace
