// The simplifying evaluation: the tree it makes of names, literals,
// arithmetic, neighbours, string functions and function-language calls
// under the current bindings; what it leaves unfolded; what it refuses; and
// its trace at log level 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/eval/shared_subtrees.h>

#include "support/small_stack.h"

#include "colexpr/eval/eval_fixture.h"

namespace {

using eval_test::EvalFixture;
namespace qc = quor::colexpr;
using colexpr_test::shape;

struct Case {
  char const* text;
  char const* tree;  // the shape of the simplified tree, or the error
};

class Simplify : public EvalFixture {
 protected:
  std::string simplified(std::string const& text) {
    return outcome([&] { return shape(run<qc::colexpr_node_generator>(text).node_); });
  }
};

TEST_F(Simplify, Trees) {
  Case const cases[] = {
      // names and literals
      {"x", "INTEGER=i:3"},
      {"c", "INTEGER'green'=i:1"},
      {"s", "STRING=s:b"},
      {"N", "INTEGER=i:3"},
      {"red", "INTEGER'red'=i:2"},
      {"z", "IDENT'z'"},
      {"7", "INTEGER=i:7"},
      {"2.5", "DOUBLE=d:2.5"},
      {"\"lit\"", "STRING=s:lit"},
      {"dot", "dot"},
      {"true", "true=i:1"},
      {"all", "all"},
      {"DOT", "NONE=i:0"},
      // arithmetic
      {"x + 1", "INTEGER=i:4"},
      {"N * (x - 1)", "INTEGER=i:6"},
      {"2 ^ (0 - 1)", "INTEGER=i:0"},
      {"z + 1", "+(IDENT'z',INTEGER=i:1)"},
      {"x + 2.5", "+(INTEGER=i:3,DOUBLE=d:2.5)"},
      {"SUM(x, 1)", "SUM(INTEGER=i:3,INTEGER=i:1)"},
      {"PROD(A, S)", "PROD(IDENT'A',IDENT'S')"},
      // neighbours, named in their colour set
      {"-x", "INTEGER=i:2"},
      {"+c", "INTEGER'blue'=i:2"},
      {"- -c", "INTEGER'blue'=i:2"},
      {"-s", "STRING=s:a"},
      {"+(+s)", "STRING=s:a"},
      // strings
      {"CONCAT(s, \"cd\")", "STRING=s:bcd"},
      {"LENGTH(CONCAT(s, s))", "INTEGER=i:2"},
      {"SUBSTR(\"abc\", 1, 5)", "STRING=s:bc"},
      {"SUBSTR(\"abc\", 0, 0 - 1)", "STRING=s:abc"},
      {"SUBSTR(\"abc\", 3, 1)", "STRING=s:"},
      {"SUBSTR(CONCAT(s, \"xyz\"), x - 1, x - 2)", "STRING=s:y"},
      {"SUBSTR(\"abc\", 4, 1)", "out_of_range"},
      {"SUBSTR(\"abc\", 0 - 1, 1)", "out_of_range"},
      // structures keep their shape over simplified parts
      {"(x, s)", "TUPLE(INTEGER=i:3,STRING=s:b)"},
      {"{x, 2}", "COLORSET_DEFINITION(INTEGER=i:3,INTEGER=i:2)"},
      // calls, evaluated by the function language
      {"max(1 + 1, x)", "INTEGER=i:3"},
      {"sqrt(16)", "INTEGER=i:4"},
  };
  for (auto const& c : cases) EXPECT_EQ(simplified(c.text), c.tree) << c.text;
}

// A step of arithmetic that fails for its values (a division or remainder
// by zero, a result outside int): the fold keeps its tree over the
// simplified operands, and so does everything above it; the refusing fold,
// which the unfolder runs, names the step as written instead. Steps that
// cannot be computed for another reason stay trees in both, and steps that
// can are computed alike, truncated toward zero.
TEST_F(Simplify, FailingStepsAreKeptOrRefused) {
  struct Row {
    char const* text;
    char const* kept;     // colexpr_node_generator
    char const* refused;  // colexpr_node_refusing_generator
  };
  std::string const outside = ", outside the 32-bit integers";
  Row const rows[] = {
      {"7 / 0", "/(INTEGER=i:7,INTEGER=i:0)", "eval: Exception: division by zero in 7/0"},
      {"x % (x - 3)", "%(INTEGER=i:3,INTEGER=i:0)",
       "eval: Exception: remainder by zero in x%(x-3)"},
      {"x % (y - 4) + 1", "+(%(INTEGER=i:3,INTEGER=i:0),INTEGER=i:1)",
       "eval: Exception: remainder by zero in x%(y-4)"},
      {"2147483647 + x", "+(INTEGER=i:2147483647,INTEGER=i:3)",
       "eval: Exception: 2147483647+x is 2147483650, outside the 32-bit integers"},
      {"(x * 1073741824) * 4 - 1",
       "-(*(*(INTEGER=i:3,INTEGER=i:1073741824),INTEGER=i:4),INTEGER=i:1)",
       "eval: Exception: x*1073741824 is 3221225472, outside the 32-bit integers"},
      {"(x, 6 / (x - 3))", "TUPLE(INTEGER=i:3,/(INTEGER=i:6,INTEGER=i:0))",
       "eval: Exception: division by zero in 6/(x-3)"},
      // not computable for another reason
      {"z / 0", "/(IDENT'z',INTEGER=i:0)", "/(IDENT'z',INTEGER=i:0)"},
      {"x / 2.5", "/(INTEGER=i:3,DOUBLE=d:2.5)", "/(INTEGER=i:3,DOUBLE=d:2.5)"},
      // computed alike
      {"(0 - 7) / 2", "INTEGER=i:-3", "INTEGER=i:-3"},
      {"(0 - 8) % 3", "INTEGER=i:-2", "INTEGER=i:-2"},
      {"7 % (0 - 2)", "INTEGER=i:1", "INTEGER=i:1"},
      {"x / (0 - 1) + 2147483647", "INTEGER=i:2147483644", "INTEGER=i:2147483644"},
  };
  for (Row const& r : rows) {
    EXPECT_EQ(simplified(r.text), r.kept) << r.text;
    EXPECT_EQ(
        outcome([&] { return shape(run<qc::colexpr_node_refusing_generator>(r.text).node_); }),
        r.refused)
        << r.text;
  }
}

TEST_F(Simplify, Refusals) {
  std::string const put = "eval: Exception: illegal operator in colexpr_node_result::put <";
  Case const cases[] = {
      {"x == 3", "==>\n"},
      {"x < y && x > 1", "<>\n"},
      {"{1..3}", "Symbol::SUBRANGE>\n"},
      {"x ++ y", "++>\n"},
      {"[x > 1] 2`y", ">>\n"},           // the guard's comparison first
      {"2`y", "Symbol::EXPRESSION>\n"},  // a term: the unfolder simplifies its parts
      {"1`x ++ 2`y", "Symbol::EXPRESSION>\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(simplified(c.text), put + c.tree) << c.text;

  Case const errors[] = {
      {"u", "environment: Exception: accessing unspecified value for variable: u\n"},
      {"-t", "environment: Exception: accessing unspecified value for variable: t\n"},
      {"-(1)", "eval: Exception: <1> carries no colour set to take the predecessor in <(-(1))>\n"},
      {"CONCAT(t, s)", "environment: Exception: accessing unspecified value for variable: t\n"},
      {"H",
       "exact_int: Exception: constant H = 1e+10 has the value 10000000000, outside the "
       "32-bit integer range\n"},
  };
  for (auto const& c : errors) EXPECT_EQ(simplified(c.text), c.tree) << c.text;
  // The net's own names are unknown to the function language.
  EXPECT_NE(simplified("f(x)").find("f(3)"), std::string::npos) << simplified("f(x)");
}

// SUBSTR and LENGTH built without their operands used to read children
// that were not there.
TEST_F(Simplify, StringFunctionsWithoutTheirOperands) {
  using colexpr_test::N;
  using colexpr_test::Str;
  using S = qc::Symbol;
  Case const cases[] = {
      {"SUBSTR(\"abc\")",
       "eval: Exception: SUBSTR takes a text, a start and a length in <SUBSTR(\"abc\")>\n"},
      {"SUBSTR(\"abc\", 1)",
       "eval: Exception: SUBSTR takes a text, a start and a length in <SUBSTR(\"abc\",1)>\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(simplified(c.text), c.tree) << c.text;
  auto simplify = [&](qc::colexpr_node const& tree) {
    return outcome([&] {
      qc::colexpr_node_generator op(env_);
      return shape(
          quor::misc::visitor_complete_tree<qc::colexpr_node_generator>(op).visit_(tree).node_);
    });
  };
  EXPECT_EQ(simplify(N(S::LENGTH)), "eval: Exception: LENGTH takes a text in <LENGTH()>\n");
  EXPECT_EQ(simplify(N(S::SUBSTR)),
            "eval: Exception: SUBSTR takes a text, a start and a length in <SUBSTR()>\n");
  EXPECT_EQ(simplify(N(S::LENGTH, {Str("abcd")})), "INTEGER=i:4");
}

TEST_F(Simplify, ConstantsStayNamesWhenNotEvaluated) {
  env_.evaluateConstants_ = false;
  EXPECT_EQ(simplified("N"), "IDENT'N'");
  EXPECT_EQ(simplified("red"), "INTEGER'red'=i:2");  // enumeration values always
  // The arithmetic fold still evaluates the constant.
  EXPECT_EQ(simplified("N + 1"), "INTEGER=i:4");
}

// The evaluation reads the values at the time it runs: one operation serves
// every binding.
TEST_F(Simplify, OneOperationForEveryBinding) {
  qc::colexpr_node const tree = parse("(x, +c, CONCAT(s, \"_\"))");
  qc::colexpr_node_generator op(env_);
  quor::misc::visitor_complete_tree<qc::colexpr_node_generator> walk(op);
  std::string texts;
  for (int i = 0; i < 3; ++i) {
    env_.setIntVarValue("x", i);
    env_.setIntVarValue("c", i);
    env_.setStringVarValue("s", i);
    texts += walk.visit_(tree).node_.toString() + " ";
  }
  // The colours of E print by name.
  EXPECT_EQ(texts, "(0,green,\"a_\") (1,blue,\"b_\") (2,red,\"c_\") ");
  EXPECT_EQ(walk.visit_(tree).node_.linearise(), "_2_red_c_");
  EXPECT_EQ(tree.toString(), "(x,(+c),CONCAT(s,\"_\"))");  // the tree itself is unchanged
}

// A chain as long as a marking may make it is folded, or left unfolded,
// without recursion and in time linear in its length: a fold that failed
// below is not tried again at every level above.
TEST_F(Simplify, LongChains) {
  std::string folded = "x", unfolded = "z";
  for (int i = 0; i < 100000; ++i) {
    folded += " + 1";
    unfolded += " * 1";
  }
  qc::colexpr_node const a = parse(folded), b = parse(unfolded);
  auto const [sum, depth] = quor::test::onSmallStack([&] {
    qc::colexpr_node_generator op(env_);
    quor::misc::visitor_complete_tree<qc::colexpr_node_generator> walk(op);
    std::string const value = walk.visit_(a).node_.toString();
    qc::colexpr_node const tree = walk.visit_(b).node_;
    std::size_t levels = 0;
    for (qc::colexpr_node const* n = &tree; !n->children_.empty(); n = &n->children_[0]) ++levels;
    return std::make_pair(value, levels);
  });
  EXPECT_EQ(sum, "100003");
  EXPECT_EQ(depth, 100000u);
}

// A neighbour is computed whole, operand included, where the walk meets
// it: the neighbours nested in its operand are not computed again, so a
// chain of them costs steps in proportion to its length, plain and shared
// walks alike (three equal chains are numbered for sharing).
TEST_F(Simplify, ANeighbourChainIsComputedOnce) {
  struct Walk {
    char const* name;
    std::string (*text)(std::string const& chain);
    std::string (*simplify)(qc::colexpr_node const& tree, qc::environment const& env);
  };
  Walk const walks[] = {
      {"plain", [](std::string const& chain) { return chain; },
       [](qc::colexpr_node const& tree, qc::environment const& env) {
         qc::colexpr_node_generator op(env);
         return quor::misc::visitor_complete_tree<qc::colexpr_node_generator>(op)
             .visit_(tree)
             .node_.toString();
       }},
      {"shared",
       [](std::string const& chain) { return "(" + chain + ", " + chain + ", " + chain + ")"; },
       [](qc::colexpr_node const& tree, qc::environment const& env) {
         qc::shared_subtrees const shared(tree);
         EXPECT_TRUE(shared.shares());
         return qc::simplify(tree, env, shared).toString();
       }},
  };
  auto chain = [](int depth) {
    std::string text = "x + 1";
    for (int i = 0; i < depth; ++i) text = "+(" + text + ")";
    return text;
  };
  for (Walk const& w : walks) {
    std::uint64_t steps[2] = {};
    std::string values[2];
    for (int i = 0; i < 2; ++i) {
      qc::colexpr_node const tree = parse(w.text(chain(1000 << i)));
      quor::aux::work::Run const run;
      values[i] = w.simplify(tree, env_);
      steps[i] = quor::aux::work::steps();
    }
    // x + 1 = 4 in A = {0..5}, then 1000 and 2000 steps round the cycle.
    char const* const expected[2] = {"2", "0"};
    for (int i = 0; i < 2; ++i) {
      std::string want = w.text(expected[i]);
      want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
      EXPECT_EQ(values[i], want) << w.name;
    }
    // Twice the chain, twice the steps; each level walking the rest of the
    // chain again made it four times.
    EXPECT_LT(steps[1], 3 * steps[0]) << w.name << ": " << steps[0] << " then " << steps[1];
  }
}

// A long walk polls the interrupt flag on its way (every 65536 nodes), so
// that a signal ends it also where nothing else of the run polls; so does
// a guard's.
TEST_F(Simplify, AnInterruptEndsALongWalk) {
  std::string text = "x";
  for (int i = 0; i < 50000; ++i) text += "+1";
  PROG_WAS_INTERRUPTED = 1;
  std::string const value = simplified(text);
  std::string const guard = outcome([&] {
    return std::string(
        run<qc::col_expr_guard_result_generator>("[" + text + "==x]").value_ ? "true" : "false");
  });
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_EQ(value, "work_meter: Interrupted: caught CTRL-C");
  EXPECT_EQ(guard, "work_meter: Interrupted: caught CTRL-C");
  EXPECT_EQ(simplified("x+1"), "INTEGER=i:4");
}

TEST_F(Simplify, TraceAtLevelFour) {
  int const saved = quor::aux::loglevel();
  quor::aux::loglevel() = 4;
  testing::internal::CaptureStderr();
  std::string const result = simplified("x + 1");
  std::string const trace = testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = saved;
  EXPECT_EQ(result, "INTEGER=i:4");
  EXPECT_EQ(trace,
            "4 :    colexpr_node_result::finish: Symbol::IDENT : Symbol::INTEGER = 3\n"
            "4 :    colexpr_node_result::finish: Symbol::INTEGER : Symbol::INTEGER = 1\n"
            "4 :    colexpr_node_result::put + : Symbol::INTEGER = 1\n"
            "4 :    colexpr_node_result::finish: + : + = (3+1)\n");
}

}  // namespace
