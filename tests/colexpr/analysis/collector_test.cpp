// The variable and term collectors and the subtree finder: terms with their
// parts and subtraction flags (a difference nested in the removed operand of
// another keeps its terms removed), guards told from multiplicities by their
// type, the report of a malformed term, the variables of expressions and
// terms, and the last match in pre-order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <quor/colexpr/analysis/collector.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/repr/sim_function.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;
using S = qc::Symbol;
using Term = qc::col_expr_expression_collector::expression_repr;
using colexpr_test::Id;
using colexpr_test::Int;
using colexpr_test::N;
using colexpr_test::withoutLines;

class Collectors : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet(0, 5));
    env_.registerStringColorset("S", quor::ds::StringSet("{red,green}"));
    env_.registerColorset("P", colexpr_test::setOf({"A", "S"}), "PROD(A,S)");
    for (auto const* v : {"a", "b", "c", "d", "x", "y"}) env_.registerVariable(v, "A");
    env_.registerVariable("s", "S");
    env_.functionRegistry_.registerFunction("K", new qf::SimulatorFunction(3.0));
  }

  std::vector<Term> collect(qc::colexpr_node const& tree) {
    std::vector<Term> terms;
    qc::col_expr_expression_collector collector(env_, terms);
    quor::misc::visitor_incomplete_tree<qc::col_expr_expression_collector>(collector).visit_(tree);
    return terms;
  }

  // Each term as "-[guard]|multiplicity|colour" ("+" when not subtracted),
  // an absent part printed empty.
  std::string terms(std::string const& text) {
    std::string out;
    for (Term const& t : collect(parse_(text))) {
      if (!out.empty()) out += " ";
      out += std::string(t.subtracted ? "-" : "+") + "[" + t.guard.toString() + "]|" +
             t.multiplicity.toString() + "|" + t.color.toString();
    }
    return out;
  }

  qc::environment env_;
  qc::col_expr_parser parse_;
};

TEST_F(Collectors, TermsWithTheirPartsAndSigns) {
  struct {
    char const* text;
    char const* terms;
  } const cases[] = {
      // lone colours are not wrapped
      {"x", "+[]||x"},
      {"(x,red)", "+[]||(x,red)"},
      {"K", "+[]||K"},
      // a guard-only text is one colour
      {"[x > 1]", "+[]||[(x>1)]"},
      // parts
      {"2`x ++ [x < y] 3`(y,red)", "+[]|2|x +[(x<y)]|3|(y,red)"},
      {"[x < y] x", "+[(x<y)]||x"},
      {"K`x", "+[]|K|x"},
      // the type decides, not the wrapper: a truth-valued multiplicity is a guard
      {"(x < y)`x", "+[(x<y)]||x"},
      // ... and a truth literal is a guard wherever it stands, a bracket
      // whose connective typing refuses (a literal beside a comparison) too
      {"[true] x", "+[true]||x"},
      {"[false] x", "+[false]||x"},
      {"true`x", "+[true]||x"},
      {"[(x <= 0) | true] x", "+[((x<=0)||true)]||x"},
      {"[K] x", "+[]|K|x"},
      {"((x <= 0) | true)`x", "+[]|((x<=0)||true)|x"},
      // signs
      {"a -- b ++ c", "+[]||a -[]||b +[]||c"},
      {"a -- (b ++ c)", "+[]||a -[]||b -[]||c"},
      {"a -- (b -- c)", "+[]||a -[]||b -[]||c"},
      // leaving the inner difference restores the outer one's flag: d is removed
      {"a -- ((b -- c) ++ d)", "+[]||a -[]||b -[]||c -[]||d"},
      {"a -- ((b -- c) ++ d) ++ x", "+[]||a -[]||b -[]||c -[]||d +[]||x"},
      {"(a -- b) ++ (c -- 2`d)", "+[]||a -[]||b +[]||c -[]|2|d"},
  };
  for (auto const& c : cases) EXPECT_EQ(terms(c.text), c.terms) << c.text;
}

TEST_F(Collectors, MalformedTermIsReportedAndCollectionGoesOn) {
  // A term node with four parts, then a plain term.
  qc::colexpr_node const tree =
      N(S::MSUM, {N(S::EXPRESSION, {Id("a"), Id("b"), Id("c"), Id("d")}), Id("x")});
  testing::internal::CaptureStdout();
  std::vector<Term> const got = collect(tree);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error in collector\n");
  ASSERT_EQ(got.size(), 2u);
  for (auto const* part : {&got[0].guard, &got[0].multiplicity, &got[0].color}) {
    EXPECT_EQ(part->type_, S::NONE);
    EXPECT_TRUE(part->children_.empty());
  }
  EXPECT_EQ(got[1].color.toString(), "x");
}

TEST_F(Collectors, TypingErrorPassesAndKeepsEarlierTerms) {
  std::vector<Term> terms;
  qc::col_expr_expression_collector collector(env_, terms);
  quor::misc::visitor_incomplete_tree<qc::col_expr_expression_collector> walk(collector);
  try {
    walk.visit_(parse_("x ++ f(1)`y"));
    FAIL() << "no exception";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(withoutLines(e),
              "eval: Exception: illegal operator in descriptor_result::put "
              "<Symbol::FUNCTION_CALL>\n");
  }
  ASSERT_EQ(terms.size(), 1u);
  EXPECT_EQ(terms[0].color.toString(), "x");
}

TEST_F(Collectors, LongSumsAreCollectedWithoutRecursion) {
  // A left-deep chain of 10^5 terms alternating "++" and "--".
  qc::colexpr_node tree = Id("x");
  for (int i = 1; i < 100000; ++i) {
    qc::colexpr_node next(i % 2 ? S::MDIFF : S::MSUM, "", -1);
    next.children_.push_back(std::move(tree));
    next.children_.push_back(Int(i));
    tree = std::move(next);
  }
  std::vector<Term> const got = collect(tree);
  ASSERT_EQ(got.size(), 100000u);
  EXPECT_FALSE(got[0].subtracted);
  EXPECT_TRUE(got[1].subtracted);
  EXPECT_FALSE(got[2].subtracted);
  EXPECT_EQ(got.back().color.value<int>(), 99999);
}

TEST_F(Collectors, VariablesOfExpressionsAndTerms) {
  using Names = std::set<std::string>;
  // Colours, constants, colour sets and call names are no variables.
  EXPECT_EQ(qc::collectVarNames(parse_("[x < K] 2`(y, red) ++ f(s, A, P)"), env_),
            (Names{"s", "x", "y"}));
  EXPECT_EQ(qc::collectVarNames(parse_("(1, red)"), env_), Names{});
  // Added to the names there are, which stay.
  Names gathered{"q", "a"};
  qc::addVarNames(parse_("(1, red)"), env_, gathered);
  EXPECT_EQ(gathered, (Names{"a", "q"}));
  qc::addVarNames(parse_("a + b"), env_, gathered);
  EXPECT_EQ(gathered, (Names{"a", "b", "q"}));
  EXPECT_EQ(qc::collectVarNames({parse_("a"), parse_("K"), parse_("b == c")}, env_),
            (Names{"a", "b", "c"}));

  std::vector<Term> const got = collect(parse_("[a < b] c`(d, red) ++ x"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(qc::collectVarNames(got[0], env_), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(qc::collectVarNames(got[1], env_), Names{"x"});
}

// A seeded collection starts from a copy of the seed: the caller's set, const
// or not or a temporary, is never changed. The collector that fills the
// caller's set is picked only by its tag, and gives the same names.
TEST_F(Collectors, ASeedIsCopiedAndTheFillingFormGivesTheSameNames) {
  using Names = std::set<std::string>;
  struct Case {
    char const* expression;
    Names seed;
    Names expected;
  };
  Case const cases[] = {
      {"(1, red)", {"q", "a"}, {"a", "q"}},  // no variables: the seed as it is
      {"a + b", {"q", "a"}, {"a", "b", "q"}},
      {"[x < K] 2`(y, red) ++ f(s, A, P)", {}, {"s", "x", "y"}},
      {"c", {"red"}, {"c", "red"}},  // a seed is taken as given, checked or not
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.expression);
    qc::colexpr_node const tree = parse_(c.expression);
    Names const constSeed = c.seed;
    Names seed = c.seed;
    EXPECT_EQ(qc::collectVarNames(tree, env_, constSeed), c.expected);
    EXPECT_EQ(qc::collectVarNames(tree, env_, seed), c.expected);
    EXPECT_EQ(qc::collectVarNames(tree, env_, Names(c.seed)), c.expected);
    EXPECT_EQ(seed, c.seed);

    auto collected = [&](qc::col_expr_variable_collector& collector) {
      quor::misc::visitor_incomplete_tree<qc::col_expr_variable_collector>(collector).visit_(tree);
      return collector.names();
    };
    qc::col_expr_variable_collector fromConst(env_, constSeed);
    EXPECT_EQ(collected(fromConst), c.expected);
    qc::col_expr_variable_collector fromMutable(env_, seed);
    EXPECT_EQ(collected(fromMutable), c.expected);
    qc::col_expr_variable_collector fromTemporary(env_, Names(c.seed));
    EXPECT_EQ(collected(fromTemporary), c.expected);
    EXPECT_EQ(seed, c.seed);

    // The filling forms.
    Names filled = c.seed;
    qc::addVarNames(tree, env_, filled);
    EXPECT_EQ(filled, c.expected);
    Names into = c.seed;
    qc::col_expr_variable_collector filling(env_, qc::col_expr_variable_collector::into, into);
    collected(filling);
    EXPECT_EQ(into, c.expected);
  }
}

TEST_F(Collectors, FindExpressionAnswersTheLastMatchInPreOrder) {
  auto found = [&](std::string const& text, S::TType kind) {
    auto const match = qc::findExpression(parse_(text), kind);
    return match ? match->toString() : std::string("none");
  };
  // an inner match wins over the one around it, a right operand over a left one
  EXPECT_EQ(found("((x + 1) + (y + 2)) + 3", S::ADD), "(y+2)");
  EXPECT_EQ(found("((1,2),(3,(4,5)))", S::TUPLE), "(4,5)");
  EXPECT_EQ(found("(all, all)", S::ALL), "all");
  EXPECT_EQ(found("2`x ++ (1, y)", S::ALL), "none");

  // The copy outlives the tree it was found in.
  std::shared_ptr<qc::colexpr_node> copy;
  {
    auto const tree = parse_("(x, (1, all))");
    copy = qc::findExpression(tree, S::TUPLE);
  }
  ASSERT_TRUE(copy);
  EXPECT_EQ(colexpr_test::shape(*copy), "TUPLE(INTEGER=i:1,all)");
}

}  // namespace
