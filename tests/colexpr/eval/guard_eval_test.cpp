// Guard evaluation: comparisons ordered as colour values are (integers,
// then decimals, then strings), membership in integer and string sets, the
// boolean operators, lone leaves, the errors that reach the caller, and the
// same answers whether operands are read in place or simplified (as they
// are while the trace is on).
#include <gtest/gtest.h>

#include <string>

#include <quor/auxi/log.h>

#include "colexpr/eval/eval_fixture.h"

namespace {

using eval_test::EvalFixture;
namespace qc = quor::colexpr;
using colexpr_test::Id;
using colexpr_test::Int;
using colexpr_test::N;
using S = qc::Symbol;

struct Case {
  char const* text;
  char const* result;  // "true", "false" or the error
};

class GuardEval : public EvalFixture {
 protected:
  std::string holds(std::string const& text) {
    return outcome([&] { return run<qc::col_expr_guard_result_generator>(text).toString(); });
  }
  // Every case at log level 0, and again at level 4, where each operand
  // goes through the simplifying evaluation.
  void expectAll(Case const* begin, Case const* end) {
    for (Case const* c = begin; c != end; ++c) EXPECT_EQ(holds(c->text), c->result) << c->text;
    int const saved = quor::aux::loglevel();
    quor::aux::loglevel() = 4;
    testing::internal::CaptureStderr();
    std::vector<std::string> traced;
    for (Case const* c = begin; c != end; ++c) traced.push_back(holds(c->text));
    testing::internal::GetCapturedStderr();
    quor::aux::loglevel() = saved;
    for (Case const* c = begin; c != end; ++c)
      EXPECT_EQ(traced[static_cast<std::size_t>(c - begin)], c->result) << c->text << " traced";
  }
};

TEST_F(GuardEval, Comparisons) {
  Case const cases[] = {
      {"x == 3", "true"},
      {"x != 3", "false"},
      {"x <= 3", "true"},
      {"x >= 3", "true"},
      {"x < 3", "false"},
      {"x > 3", "false"},
      {"x < y", "true"},
      {"x + 1 == y", "true"},
      {"-x == 2", "true"},
      {"s == \"b\"", "true"},
      {"s < \"c\"", "true"},
      {"+s == \"c\"", "true"},
      {"CONCAT(s, s) == \"bb\"", "true"},
      {"N == x", "true"},
      {"red == 2", "true"},
      {"c == 1", "true"},  // an enumerated colour compares by its value
      // integers before decimals before strings
      {"x == 3.0", "false"},
      {"x < 2.5", "true"},
      {"s > 100", "true"},
      {"2.5 < \"a\"", "true"},
      {"2.5 < 3.5", "true"},
      // an unknown name is itself, whose value is -1
      {"x == z", "false"},
      {"z < 0", "true"},
      {"z == w", "true"},
  };
  expectAll(std::begin(cases), std::end(cases));
}

TEST_F(GuardEval, Membership) {
  Case const cases[] = {
      {"3 \\in {1..5}", "true"},
      {"7 \\in {1..5}", "false"},
      {"x \\in A", "true"},
      {"x \\in B", "true"},
      {"x + 2 \\in B", "false"},
      {"x + 2 \\in A - B", "true"},
      {"x \\in {x}", "true"},
      {"c \\in E", "true"},
      {"true \\in {1}", "true"},
      {"s \\in S", "true"},
      {"\"z\" \\in S", "false"},
      {"s \\in {\"a\", \"b\"}", "true"},
      {"s \\in s", "true"},
      {"s \\in S - {\"b\"}", "false"},
      {"3 \\in S", "bad_get"},
      {"s \\in A", "environment: Exception: accessing undefined colorset: A\n"},
      {"x \\in Q", "environment: Exception: accessing undefined colorset: Q\n"},
      {"s \\in N",
       "eval: Exception: string function not supported in "
       "col_expr_stringset_generator::pre_order"},
  };
  expectAll(std::begin(cases), std::end(cases));
}

TEST_F(GuardEval, BooleanOperatorsAndLeaves) {
  Case const cases[] = {
      {"!(x == 3)", "false"},
      {"! true", "false"},
      {"!! true", "true"},
      {"x == 3 && s == \"b\"", "true"},
      {"x == 3 && s == \"a\"", "false"},
      {"x != 3 || s == \"b\"", "true"},
      {"x != 3 || s != \"b\"", "false"},
      {"true -> false", "false"},
      {"false -> false", "true"},
      {"false -> true", "true"},
      {"true <- false", "true"},
      {"false <- true", "false"},
      {"true <-> true", "true"},
      {"false <-> false", "true"},
      {"true <-> false", "false"},
      {"z", "true"},
      {"0", "true"},
      {"false", "false"},
      {"TRUE", "true"},
      {"(x > 1 && x < 5) -> (s \\in S)", "true"},
  };
  expectAll(std::begin(cases), std::end(cases));

  // The tree builder makes no XOR node; put combines one all the same.
  qc::col_expr_guard_result_generator op(env_);
  quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator> walk(op);
  qc::colexpr_node const yes(S::TRUE, "", 1), no(S::FALSE, "", 0);
  EXPECT_FALSE(walk.visit_(N(S::XOR, {yes, yes})).value_);
  EXPECT_TRUE(walk.visit_(N(S::XOR, {yes, no})).value_);
}

// A comparison or membership whose operand fails for its values has no
// value, and the operators decide in three values: false && a is false and
// true || a true whatever a is, the others keep the missing value. The
// guard evaluation throws the failing step where the guard as a whole is
// left without a value; the truth generator, which the unfolder reads,
// keeps it in failure_ ("none").
TEST_F(GuardEval, GuardsWithoutAValue) {
  struct Row {
    char const* text;
    char const* result;  // the value, or the step of a guard without one
  };
  Row const rows[] = {
      {"x / 0 > 1", "division by zero in x/0"},
      {"x / 0 == 4", "division by zero in x/0"},
      {"x % 0 != x % 0", "remainder by zero in x%0"},
      {"2147483647 + x > 0", "2147483647+x is 2147483650, outside the 32-bit integers"},
      {"false && x / 0 > 1", "false"},
      {"x / 0 > 1 && false", "false"},
      {"x / 0 > 1 && x == 3", "division by zero in x/0"},
      {"true || x / 0 > 1", "true"},
      {"x / 0 > 1 || x == 3", "true"},
      {"x / 0 > 1 || x != 3", "division by zero in x/0"},
      {"!(x / 0 > 1)", "division by zero in x/0"},
      {"!(x / 0 > 1) || true", "true"},
      {"x != 3 -> x / 0 > 1", "true"},
      {"x == 3 -> x / 0 > 1", "division by zero in x/0"},
      {"x / 0 > 1 -> x == 3", "true"},
      {"x / 0 > 1 <-> true", "division by zero in x/0"},
      // membership: an element without a value is tried neither as an
      // integer nor as a string
      {"x / 0 \\in {1, 2}", "division by zero in x/0"},
      {"x / (y - 4) \\in S", "division by zero in x/(y-4)"},
      {"x == 4 && x / 0 \\in {1, 2}", "false"},
      {"x / 0 \\in {1, 2} || x \\in A", "true"},
      {"x / 1 \\in {1..3}", "true"},
      // steps that do not fail: 32-bit integers, truncated toward zero
      {"x / 2 == 1", "true"},
      {"(0 - 7) / 2 == 0 - 3 && (0 - 7) % 2 == 0 - 1", "true"},
  };
  auto library = [&](std::string const& text) {
    try {
      return run<qc::col_expr_guard_result_generator>(text).toString();
    } catch (qc::arithmetic_exc const& e) {
      return e.getMsg();
    }
  };
  auto truth = [&](std::string const& text) {
    qc::guard_result const r = run<qc::col_expr_guard_truth_generator>(text);
    return r.failure_ != nullptr ? r.failure_->getMsg() : r.toString();
  };
  for (Row const& r : rows) {
    EXPECT_EQ(library(r.text), r.result) << r.text;
    EXPECT_EQ(truth(r.text), r.result) << r.text << " (truth)";
  }
}

// The guard evaluation tells the end of its walk by the place of each node
// in its tree: a walk that an error left half done, which would leave a
// count of open nodes behind, does not keep the next walk (of another
// tree, or of a subtree of the same) from passing its missing value on.
TEST_F(GuardEval, AWalkLeftByAnErrorMisleadsNoLaterOne) {
  qc::colexpr_node const guard = parse("(x / 0 > 1) && (3 \\in S)");
  qc::colexpr_node const other = parse("x == 3");
  qc::col_expr_guard_result_generator op(env_);
  quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator> walk(op);
  auto decide = [&](qc::colexpr_node const& g) {
    return outcome([&] { return walk.visit_(g).toString(); });
  };
  EXPECT_EQ(decide(guard), "bad_get");
  EXPECT_EQ(decide(guard.children_[0]), "eval: Exception: division by zero in x/0");
  EXPECT_EQ(decide(guard), "bad_get");
  EXPECT_EQ(decide(other), "true");
  EXPECT_EQ(decide(guard.children_[0]), "eval: Exception: division by zero in x/0");
}

TEST_F(GuardEval, ErrorsReachTheCaller) {
  Case const cases[] = {
      {"x == u", "environment: Exception: accessing unspecified value for variable: u\n"},
      {"t == \"a\"", "environment: Exception: accessing unspecified value for variable: t\n"},
      {"x == -(1)",
       "eval: Exception: <1> carries no colour set to take the predecessor in <(-(1))>\n"},
      {"x == (1, 2 == 3)", "eval: Exception: illegal operator in colexpr_node_result::put <==>\n"},
  };
  expectAll(std::begin(cases), std::end(cases));

  // A comparison built without its second operand is refused, not read.
  qc::col_expr_guard_result_generator op(env_);
  quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator> walk(op);
  EXPECT_EQ(outcome([&] { return walk.visit_(N(S::EQ, {Id("x")})).toString(); }),
            "eval: Exception: <(x)> needs two operands\n");
  EXPECT_EQ(outcome([&] { return walk.visit_(N(S::ELEM, {Int(1)})).toString(); }),
            "eval: Exception: <(1)> needs two operands\n");
}

// One operation decides the guard for each binding it is run under.
TEST_F(GuardEval, OneOperationForEveryBinding) {
  qc::colexpr_node const guard = parse("x != y && x < c && s \\in S - {\"a\"}");
  qc::col_expr_guard_result_generator op(env_);
  quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator> walk(op);
  std::string answers;
  for (int i = 0; i < 3; ++i) {
    env_.setIntVarValue("x", i);
    env_.setIntVarValue("y", 2 + i);
    env_.setIntVarValue("c", 2);
    env_.setStringVarValue("s", i);
    answers += walk.visit_(guard).toString() + " ";
  }
  EXPECT_EQ(answers, "false true false ");
}

}  // namespace
