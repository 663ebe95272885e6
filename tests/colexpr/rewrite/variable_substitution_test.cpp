// Variable substitution: all and auto expanded with the colour set expected
// where they stand (also inside nested tuples, each keyword of a tuple with
// variables of its own), variables of product colour sets split into their
// components, a second run changing nothing, the push log, and the errors of
// tuples and keywords that have no colour set to expand to.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <quor/auxi/log.h>
#include <quor/auxi/memory.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/rewrite/default_expression.h>
#include <quor/colexpr/rewrite/variable_substitution.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/exc/exc.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
using colexpr_test::setOf;
using colexpr_test::shape;
using colexpr_test::withoutLines;

class VariableSubstitution : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto const* name : {"N", "A", "B", "E"})
      env_.registerIntColorset(name, quor::ds::IntSet(0, 3));
    env_.registerColorset("P", setOf({"A", "B"}), "PROD(A,B)");
    env_.registerColorset("Q", setOf({"A", "<B,E>"}), "PROD(A,BE)");
    env_.registerColorset("R", setOf({"<A,B>", "N"}), "PROD(P,N)");
    env_.registerColorset("NN", setOf({"N", "N"}), "PROD(N,N)");
    env_.registerVariable("x", "N");
    env_.registerVariable("p", "P");
  }

  // Rewrites the tree as the unfolder does; answers its text.
  std::string substitute(qc::colexpr_node& tree, std::string const& colorset) {
    std::vector<std::string> names;
    qc::DefaultExpressionCreator creator(env_, names, "", colorset);
    qc::col_expr_variable_substituter sub(creator);
    quor::misc::modifier_complete_tree<qc::col_expr_variable_substituter>(sub).visit_(
        tree, qc::colexpr_node());
    return tree.toString();
  }
  std::string substitute(std::string const& text, std::string const& colorset) {
    qc::colexpr_node tree = parse_(text);
    try {
      substitute(tree, colorset);
      return shape(tree);
    } catch (quor::exc::Exc const& e) {
      return withoutLines(e);
    }
  }

  qc::environment env_;
  qc::colexpr_node_parser parse_;
};

TEST_F(VariableSubstitution, ExpansionsByPosition) {
  struct {
    char const* colorset;
    char const* text;
    char const* shape;
  } const cases[] = {
      {"N", "2`x ++ 3", "++(EXPRESSION(VALUE_EXPRESSION(INTEGER=i:2),IDENT'x'),INTEGER=i:3)"},
      {"N", "all", "all(IDENT'_N__ALL_VAR_0')"},
      {"N", "auto", "auto(IDENT'_N__AUTO_VAR_0')"},
      {"P", "all", "all(TUPLE(IDENT'_P__ALL_VAR_0',IDENT'_P__ALL_VAR_1'))"},
      // a component gets its component's colour set
      {"P", "(1, all)", "TUPLE(INTEGER=i:1,all(IDENT'_B__ALL_VAR_0'))"},
      {"P", "[x > 1] 2`(auto, 3)",
       "EXPRESSION(GUARD_EXPRESSION(>(IDENT'x',INTEGER=i:1)),VALUE_EXPRESSION(INTEGER=i:2),"
       "TUPLE(auto(IDENT'_A__AUTO_VAR_0'),INTEGER=i:3))"},
      // a product variable becomes its components, anywhere
      {"P", "p", "TUPLE(IDENT'_P_p0',IDENT'_P_p1')"},
      {"N", "[p == p] x",
       "EXPRESSION(GUARD_EXPRESSION(==(TUPLE(IDENT'_P_p0',IDENT'_P_p1'),"
       "TUPLE(IDENT'_P_p0',IDENT'_P_p1'))),IDENT'x')"},
      // components after a product variable keep their own colour sets
      {"R", "(p, all)", "TUPLE(TUPLE(IDENT'_P_p0',IDENT'_P_p1'),all(IDENT'_N__ALL_VAR_0'))"},
      // a tuple inside a tuple takes the components of its own entry
      {"Q", "(1, (all, auto))",
       "TUPLE(INTEGER=i:1,TUPLE(all(IDENT'_B__ALL_VAR_0'),auto(IDENT'_E__AUTO_VAR_0')))"},
      // the keywords of one tuple stand for colours of their own, beside a
      // variable too; the next tuple numbers afresh
      {"NN", "((all),(all))", "TUPLE(all(IDENT'_N__ALL_VAR_0'),all(IDENT'_N__ALL_VAR_1'))"},
      {"NN", "(auto, all)", "TUPLE(auto(IDENT'_N__AUTO_VAR_0'),all(IDENT'_N__ALL_VAR_0'))"},
      {"NN", "(x, all)", "TUPLE(IDENT'x',all(IDENT'_N__ALL_VAR_0'))"},
      {"NN", "(all, all) ++ (1, all)",
       "++(TUPLE(all(IDENT'_N__ALL_VAR_0'),all(IDENT'_N__ALL_VAR_1')),"
       "TUPLE(INTEGER=i:1,all(IDENT'_N__ALL_VAR_0')))"},
      // a guard expects no colour set: its tuples stay as written, a
      // product variable beside them becomes its components
      {"", "p != (1, x)", "!=(TUPLE(IDENT'_P_p0',IDENT'_P_p1'),TUPLE(INTEGER=i:1,IDENT'x'))"},
      {"", "(x, (1, 2)) == (3, p)",
       "==(TUPLE(IDENT'x',TUPLE(INTEGER=i:1,INTEGER=i:2)),"
       "TUPLE(INTEGER=i:3,TUPLE(IDENT'_P_p0',IDENT'_P_p1')))"},
      // the whole product colour set as one all
      {"Q", "all",
       "all(TUPLE(IDENT'_Q__ALL_VAR_0',TUPLE(IDENT'_Q__ALL_VAR_1',IDENT'_Q__ALL_VAR_2')))"},
  };
  for (auto const& c : cases) EXPECT_EQ(substitute(c.text, c.colorset), c.shape) << c.text;
}

TEST_F(VariableSubstitution, SameVariablesForTheSameKeywordAndSecondRunIsIdle) {
  qc::colexpr_node tree = parse_("all ++ 2`all ++ auto");
  std::string const once = substitute(tree, "N");
  EXPECT_EQ(once, "((all_N__ALL_VAR_0++(2`all_N__ALL_VAR_0))++auto_N__AUTO_VAR_0)");
  EXPECT_EQ(env_.nrAuxilaryVariables(), 2u);
  EXPECT_EQ(substitute(tree, "N"), once);
  EXPECT_EQ(env_.nrAuxilaryVariables(), 2u);
}

TEST_F(VariableSubstitution, PushesAreLoggedAtLevelFour) {
  int const saved = quor::aux::loglevel();
  quor::aux::loglevel() = 4;
  testing::internal::CaptureStderr();
  std::string const text = substitute("(1, (2, 3))", "Q");
  std::string const log = testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = saved;
  EXPECT_EQ(text, "TUPLE(INTEGER=i:1,TUPLE(INTEGER=i:2,INTEGER=i:3))");
  std::string pushes;
  for (std::size_t at = log.find("push: "); at != std::string::npos;
       at = log.find("push: ", at + 1))
    pushes += log.substr(at + 6, log.find('\n', at) - at - 6) + ";";
  EXPECT_EQ(pushes, "A;<B,E>;B;E;");
}

// The bytes the allocations of `f` take.
template <class F>
std::uint64_t bytesAllocatedBy(F f) {
  quor::aux::countEachAllocation(true);
  std::uint64_t const before = quor::aux::bytesAllocated();
  f();
  std::uint64_t const made = quor::aux::bytesAllocated() - before;
  quor::aux::countEachAllocation(false);
  return made;
}

// A tuple reads the entries of the colour set expected for it once, at its
// first component, not once per component: twice the components, twice
// the bytes allocated, also where each component is a pair of its own (whose
// entries are read in between).
TEST_F(VariableSubstitution, ALongTupleReadsItsColourSetOnce) {
  struct Shape {
    char const* name;
    char const* entry;      // of the product
    char const* component;  // of the tuple
  } const shapes[] = {{"flat", "N", "x"}, {"pairs", "<A,B>", "(1, 2)"}};
  for (Shape const& s : shapes) {
    std::uint64_t bytes[2] = {};
    for (int i = 0; i < 2; ++i) {
      std::size_t const k = std::size_t{200} << i;
      std::string const set = std::string(s.name) + std::to_string(k);
      env_.registerColorset(set, setOf(std::vector<std::string>(k, s.entry)), set);
      std::string text = "(";
      for (std::size_t c = 0; c < k; ++c) text += (c == 0 ? "" : ", ") + std::string(s.component);
      text += ")";
      qc::colexpr_node const tree = parse_(text);
      bytes[i] = bytesAllocatedBy([&] {
        qc::colexpr_node copy = tree;
        substitute(copy, set);
      });
      qc::colexpr_node copy = tree;
      EXPECT_EQ(substitute(copy, set), tree.toString()) << s.name;
    }
    EXPECT_LT(bytes[1], 3 * bytes[0]) << s.name << ": " << bytes[0] << " then " << bytes[1];
  }
}

TEST_F(VariableSubstitution, NothingToExpandToIsAnError) {
  struct {
    char const* colorset;
    char const* text;
    char const* error;
  } const cases[] = {
      {"P", "(1, 2, 3)",
       "variable_substitution: Exception: tuple <(1,2,3)> has 3 components, the colour set "
       "expected there, 'P', has 2\n"},
      {"N", "(x, 1)",
       "variable_substitution: Exception: tuple <(x,1)> has 2 components, the colour set "
       "expected there, 'N', has 1\n"},
      {"Q", "(1, (2, 3, 4))",
       "variable_substitution: Exception: tuple <(2,3,4)> has 3 components, the colour set "
       "expected there, '<B,E>', has 2\n"},
      // a component that is itself a product has no colour-set name to expand to
      {"Q", "(p, all)",
       "variable_substitution: Exception: cannot expand all in <(p,all)>: the colour set "
       "expected there, '<B,E>', has no default expression\n"},
      // nothing is expected in a guard
      {"", "x == all",
       "variable_substitution: Exception: cannot expand all in <(x==all)>: the colour set "
       "expected there, '', has no default expression\n"},
      {"", "auto",
       "variable_substitution: Exception: cannot expand auto in <auto>: the colour set "
       "expected there, '', has no default expression\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(substitute(c.text, c.colorset), c.error) << c.text;
}

}  // namespace
