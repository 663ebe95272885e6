// Comparisons of tuples split into comparisons of their components: == into
// a conjunction, != into a disjunction, nested tuples in turn, anywhere in
// the tree; and the comparisons of tuples that have no such meaning.
#include <gtest/gtest.h>

#include <string>

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/rewrite/tuple_comparison.h>
#include <quor/exc/exc.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
using colexpr_test::withoutLines;

std::string split(std::string const& text) {
  qc::colexpr_node_parser parse;
  qc::colexpr_node tree = parse(text);
  try {
    qc::splitTupleComparisons(tree);
    return tree.toString();
  } catch (quor::exc::Exc const& e) {
    return withoutLines(e);
  }
}

TEST(TupleComparison, ComparisonsOfTuplesCompareTheirComponents) {
  struct {
    char const* text;
    char const* split;
  } const cases[] = {
      {"(x, c) == (1, red)", "((x==1)&&(c==red))"},
      {"(x, c) != (1, red)", "((x!=1)||(c!=red))"},
      {"(x, y, z) == (1, 2, 3)", "(((x==1)&&(y==2))&&(z==3))"},
      // nested tuples, and a parenthesised one
      {"(x, (y, z)) != (1, (2, 3))", "((x!=1)||((y!=2)||(z!=3)))"},
      {"((x, c)) == (1, red)", "((x==1)&&(c==red))"},
      // inside other operators, beside comparisons of single values
      {"!((x, c) == (1, red)) & y < 2", "(!((x==1)&&(c==red))&&(y<2))"},
      {"x == 1", "(x==1)"},
  };
  for (auto const& c : cases) EXPECT_EQ(split(c.text), c.split) << c.text;
}

TEST(TupleComparison, TuplesWithoutSuchComparisonsAreRefused) {
  struct {
    char const* text;
    char const* error;
  } const cases[] = {
      {"(x, c) == (1, red, 2)",
       "tuple_comparison: Exception: the comparison <((x,c)==(1,red,2))> compares a tuple of 2 "
       "components with a tuple of 3 components\n"},
      {"(x, c) == 1",
       "tuple_comparison: Exception: the comparison <((x,c)==1)> compares a tuple of 2 "
       "components with a value that is no tuple\n"},
      {"(x, c) < (1, red)",
       "tuple_comparison: Exception: the comparison <((x,c)<(1,red))> orders tuples: colours of "
       "a product are only equal (==) or not (!=)\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(split(c.text), c.error) << c.text;
}

}  // namespace
