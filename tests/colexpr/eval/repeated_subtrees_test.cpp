// Evaluations that take each repeated subtree of a tree once, as inlined
// colour functions make them (h_k(x) = (h_{k-1}(x) + h_{k-1}(x)) / 2): the
// same values and errors as the plain walks, for a walk of the distinct
// subtrees only; and the cost figure the unfolder bounds.
#include <gtest/gtest.h>

#include <string>

#include <quor/colexpr/eval/shared_subtrees.h>

#include "colexpr/eval/eval_fixture.h"

namespace {

namespace qc = quor::colexpr;
using eval_test::EvalFixture;

// The text of h_k(v) inlined: 4 * 2^k - 3 nodes, 4k + 1 of them distinct.
std::string halvings(int k, std::string const& v) {
  std::string text = v;
  for (int i = 0; i < k; ++i) text = "((" + text + ")+(" + text + "))/2";
  return text;
}

class RepeatedSubtrees : public EvalFixture {
 protected:
  // The walk simplify() takes shared, plain; or that of another Op.
  template <class Op = qc::colexpr_node_refusing_generator>
  std::string plain(qc::colexpr_node const& tree) {
    return outcome([&] {
      Op op(env_);
      return quor::misc::visitor_complete_tree<Op>(op).visit_(tree).node_.toString();
    });
  }
  template <class Op>
  std::string sharedBy(qc::colexpr_node const& tree, qc::shared_subtrees const& s) {
    return outcome([&] {
      Op op(env_);
      return qc::visit_shared(op, tree, s).node_.toString();
    });
  }
  std::string shared(qc::colexpr_node const& tree, qc::shared_subtrees const& s) {
    return outcome([&] { return qc::simplify(tree, env_, s).toString(); });
  }
  std::string plainGuard(qc::colexpr_node const& guard) {
    return outcome([&] {
      qc::col_expr_guard_result_generator op(env_);
      bool const v = quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator>(op)
                         .visit_(guard)
                         .value_;
      return std::string(v ? "true" : "false");
    });
  }
  std::string sharedGuard(qc::colexpr_node const& guard, qc::shared_subtrees const& s) {
    return outcome([&] { return std::string(qc::holds(guard, env_, s) ? "true" : "false"); });
  }
};

TEST_F(RepeatedSubtrees, AreWalkedOnceWithTheSameValues) {
  qc::colexpr_node const tree = parse(halvings(12, "x"));
  qc::shared_subtrees const s(tree);
  EXPECT_TRUE(s.shares());
  EXPECT_EQ(s.nodes(), 4u * 4096 - 3);
  EXPECT_EQ(s.reached(), 4u * 12 + 1);
  for (int x = 0; x <= 5; ++x) {
    env_.setIntVarValue("x", x);
    EXPECT_EQ(shared(tree, s), std::to_string(x)) << x;
    EXPECT_EQ(shared(tree, s), plain(tree)) << x;
  }
  // A step that fails: the same refusal either way, and where the fold
  // keeps it (colexpr_node_generator), the same tree.
  qc::colexpr_node const open = parse(halvings(10, "x/(x-x)"));
  qc::shared_subtrees const t(open);
  EXPECT_TRUE(t.shares());
  EXPECT_EQ(shared(open, t), "eval: Exception: division by zero in x/(x-x)");
  EXPECT_EQ(shared(open, t), plain(open));
  std::string const kept = plain<qc::colexpr_node_generator>(open);
  EXPECT_EQ(kept.substr(0, 8), "((((((((") << kept.substr(0, 40);
  EXPECT_EQ(sharedBy<qc::colexpr_node_generator>(open, t), kept);
}

TEST_F(RepeatedSubtrees, GuardsCompareSharedOperands) {
  std::string const h = halvings(11, "x");
  for (std::string const& text : {h + "==x", h + "<x", "!(" + h + "!=x)&&" + h + ">=x"}) {
    qc::colexpr_node const guard = parse("[" + text + "]");
    qc::shared_subtrees const s(guard);
    EXPECT_TRUE(s.shares()) << text;
    for (int x = 0; x <= 5; ++x) {
      env_.setIntVarValue("x", x);
      EXPECT_EQ(sharedGuard(guard, s), plainGuard(guard)) << text << " " << x;
    }
  }
}

TEST_F(RepeatedSubtrees, AnErrorIsTheFirstOccurrencesError) {
  // u has no value: the first repeat fails as the plain walk's first does.
  qc::colexpr_node const tree = parse(halvings(8, "x+u"));
  qc::shared_subtrees const s(tree);
  ASSERT_TRUE(s.shares());
  std::string const error = plain(tree);
  EXPECT_NE(error.find("u"), std::string::npos) << error;
  EXPECT_EQ(shared(tree, s), error);
  qc::colexpr_node const guard = parse("[" + halvings(8, "x+u") + "==x]");
  qc::shared_subtrees const g(guard);
  EXPECT_EQ(sharedGuard(guard, g), plainGuard(guard));
}

TEST_F(RepeatedSubtrees, SmallOrUnrepeatedTreesAreWalkedPlainly) {
  struct {
    char const* text;
    std::uint64_t nodes;
  } const cases[] = {
      {"x+1", 3}, {"(x+1)*(x+1)", 7},  // repeats, but fewer than 64 nodes
  };
  for (auto const& c : cases) {
    qc::colexpr_node const tree = parse(c.text);
    qc::shared_subtrees const s(tree);
    EXPECT_FALSE(s.shares()) << c.text;
    EXPECT_EQ(s.nodes(), c.nodes) << c.text;
    EXPECT_EQ(s.reached(), c.nodes) << c.text;
  }
  // 200 different sums: nothing repeats but leaves.
  std::string text = "x";
  for (int i = 0; i < 200; ++i) text = "(" + text + "+" + std::to_string(i) + ")";
  qc::colexpr_node const chain = parse(text);
  qc::shared_subtrees const s(chain);
  EXPECT_FALSE(s.shares());
  EXPECT_EQ(s.reached(), 401u);
  EXPECT_EQ(shared(chain, s), plain(chain));
}

}  // namespace
