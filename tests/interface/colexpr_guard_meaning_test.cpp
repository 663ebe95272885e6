// What a caller reads after a guard evaluation and a simplifying
// evaluation, written as a caller of the public headers writes it: the
// value_ of the root's guard_result and its text, the node_ of the root's
// colexpr_node_result and its text, and the type of what is thrown. The
// forms the unfolder reads instead (the truth in three values, the fold that
// refuses a failing step) stand beside them under their own names.
#include <gtest/gtest.h>

#include <string>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/exc/exc.h>

namespace {

namespace qc = quor::colexpr;
using qc::Symbol;

// x = 3 in A = {0..5}; z names nothing.
class GuardMeaning : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet(0, 5));
    env_.registerVariable("x", "A");
    env_.setIntVarValue("x", 3);
  }

  // The value_ and text of the guard's root result, or what was thrown.
  std::string decide(std::string const& text) {
    qc::colexpr_node const guard = parse_(text);
    qc::col_expr_guard_result_generator op(env_);
    try {
      qc::guard_result const r =
          quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator>(op).visit_(guard);
      return std::string(r.value_ ? "value true" : "value false") + ", " + r.toString();
    } catch (qc::arithmetic_exc const& e) {
      return "arithmetic_exc: " + e.getMsg();
    } catch (quor::exc::Exc const& e) {
      return "Exc: " + e.getMsg();
    }
  }

  // The node_ of the simplified tree's root result: its kind, value and
  // children, and its text; or what was thrown.
  template <class Op>
  std::string simplify(std::string const& text) {
    qc::colexpr_node const tree = parse_(text);
    Op op(env_);
    try {
      qc::colexpr_node_result const r = quor::misc::visitor_complete_tree<Op>(op).visit_(tree);
      return shape(r.node_) + " " + r.toString();
    } catch (qc::arithmetic_exc const& e) {
      return "arithmetic_exc: " + e.getMsg();
    } catch (quor::exc::Exc const& e) {
      return "Exc: " + e.getMsg();
    }
  }

  static std::string shape(qc::colexpr_node const& n) {
    std::string s = qc::kindName(n.type_);
    if (s.rfind("Symbol::", 0) == 0) s.erase(0, 8);
    if (n.type_ == Symbol::INTEGER) s += " " + std::to_string(boost::get<int>(n.value_));
    if (n.type_ == Symbol::IDENT) s += " " + n.text_;
    if (n.children_.empty()) return s;
    s += "(";
    for (std::size_t i = 0; i < n.children_.size(); ++i)
      s += (i > 0 ? ", " : "") + shape(n.children_[i]);
    return s + ")";
  }

  qc::environment env_;
  qc::col_expr_parser parse_;
};

// The guard's value as the caller reads it. A comparison whose operand has
// no value (a division or remainder by zero, a step outside int) leaves the
// guard without one: the error passes to the caller, and no value is read.
// A guard that the other operand decides keeps its value, and the text
// says what value_ holds.
TEST_F(GuardMeaning, ValueTextAndError) {
  struct Row {
    char const* guard;
    char const* read;
  } const rows[] = {
      {"x == 3", "value true, true"},
      {"x != 3", "value false, false"},
      {"x < 2.5", "value true, true"},
      {"x == z", "value false, false"},
      {"3 \\in {1..5}", "value true, true"},
      {"7 \\in {1..5}", "value false, false"},
      {"!(x == 3)", "value false, false"},
      {"true -> false", "value false, false"},
      {"z", "value true, true"},
      {"x / 0 > 1", "arithmetic_exc: division by zero in x/0"},
      {"x / 0 == 4", "arithmetic_exc: division by zero in x/0"},
      {"x % 0 != x % 0", "arithmetic_exc: remainder by zero in x%0"},
      {"2147483647 + x > 1",
       "arithmetic_exc: 2147483647+x is 2147483650, outside the 32-bit integers"},
      {"x / 0 \\in {1, 2}", "arithmetic_exc: division by zero in x/0"},
      {"false && x / 0 > 1", "value false, false"},
      {"x / 0 > 1 && false", "value false, false"},
      {"x == 3 || x / 0 > 1", "value true, true"},
      {"x / 0 > 1 || x == 3", "value true, true"},
      {"x == 3 && x / 0 > 1", "arithmetic_exc: division by zero in x/0"},
      {"!(x / 0 > 1)", "arithmetic_exc: division by zero in x/0"},
  };
  for (Row const& r : rows) EXPECT_EQ(decide(r.guard), r.read) << r.guard;
  // A missing value is no quor::exc::ZeroDivisionExc: the step is named.
  EXPECT_FALSE((std::is_base_of_v<quor::exc::ZeroDivisionExc, qc::arithmetic_exc>));
  EXPECT_TRUE((std::is_base_of_v<quor::exc::Exc, qc::arithmetic_exc>));
}

// Beside it, the truth in three values: the root's result keeps a missing
// value in failure_, and truth() throws it.
TEST_F(GuardMeaning, TheTruthInThreeValuesBeside) {
  static_assert(
      std::is_base_of_v<qc::col_expr_guard_result_generator, qc::col_expr_guard_truth_generator>);
  qc::col_expr_guard_truth_generator op(env_);
  quor::misc::visitor_complete_tree<qc::col_expr_guard_truth_generator> walk(op);
  qc::guard_result const none = walk.visit_(parse_("x / 0 > 1"));
  ASSERT_NE(none.failure_, nullptr);
  EXPECT_EQ(none.failure_->getMsg(), "division by zero in x/0");
  EXPECT_THROW(none.truth(), qc::arithmetic_exc);
  qc::guard_result const decided = walk.visit_(parse_("false && x / 0 > 1"));
  EXPECT_EQ(decided.failure_, nullptr);
  EXPECT_FALSE(decided.truth());
}

// The simplified tree the caller takes from node_: arithmetic is folded
// where it computes, and a step that fails for its values stays a tree
// over the simplified operands, nothing thrown. Beside it, the refusing
// fold the unfolder runs throws arithmetic_exc naming the step.
TEST_F(GuardMeaning, SimplifiedTreeKeepsAFailingStep) {
  struct Row {
    char const* text;
    char const* kept;
    char const* refused;
  } const rows[] = {
      {"x + 1", "INTEGER 4 4", "INTEGER 4 4"},
      {"(0 - 7) / 2", "INTEGER -3 -3", "INTEGER -3 -3"},
      {"z + 1", "+(IDENT z, INTEGER 1) (z+1)", "+(IDENT z, INTEGER 1) (z+1)"},
      {"7 / 0", "/(INTEGER 7, INTEGER 0) (7/0)", "arithmetic_exc: division by zero in 7/0"},
      {"x % (x - 3)", "%(INTEGER 3, INTEGER 0) (3%0)",
       "arithmetic_exc: remainder by zero in x%(x-3)"},
      {"2147483647 + x", "+(INTEGER 2147483647, INTEGER 3) (2147483647+3)",
       "arithmetic_exc: 2147483647+x is 2147483650, outside the 32-bit integers"},
  };
  for (Row const& r : rows) {
    EXPECT_EQ(simplify<qc::colexpr_node_generator>(r.text), r.kept) << r.text;
    EXPECT_EQ(simplify<qc::colexpr_node_refusing_generator>(r.text), r.refused) << r.text;
  }
}

}  // namespace
