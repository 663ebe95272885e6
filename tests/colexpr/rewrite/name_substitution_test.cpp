// Name and expression substitution: identifiers replaced by copies of
// trees, never call names, inserted copies not substituted again.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/rewrite/name_substitution.h>
#include <quor/colexpr/tree/tree_traversal.h>

namespace {

namespace qc = quor::colexpr;
using S = qc::Symbol;

class NameSubstitution : public ::testing::Test {
 protected:
  // Parses each table text and the input, then walks the input with the substituter so identifiers
  // named in the table become their trees, and returns the printed result.
  std::string substitute(std::map<std::string, std::string> const& texts, std::string const& text) {
    std::map<std::string, qc::colexpr_node> table;
    for (auto const& [name, tree] : texts) table.emplace(name, parse_(tree));
    qc::colexpr_node tree = parse_(text);
    qc::col_expr_name_substituter sub(env_, table);
    quor::misc::modifier_complete_tree<qc::col_expr_name_substituter>(sub).visit_(
        tree, qc::colexpr_node());
    return tree.toString();
  }

  qc::environment env_;
  qc::colexpr_node_parser parse_;
};

TEST_F(NameSubstitution, IdentifiersBecomeCopiesOfTheirTrees) {
  struct {
    std::map<std::string, std::string> table;
    char const* text;
    char const* result;
  } const cases[] = {
      {{{"x", "a + 1"}}, "f(x, x * 2, y)", "f((a+1),((a+1)*2),y)"},
      // the y that replaced x is not replaced again
      {{{"x", "y"}, {"y", "3"}}, "x + y", "(y+3)"},
      // a call named like a key stays; its arguments are substituted
      {{{"x", "1"}}, "x(x)", "x(1)"},
      {{}, "[a < b] 2`(a, b)", "([(a<b)]2`(a,b))"},
  };
  // Streaming c.text names the failing input in the report.
  for (auto const& c : cases) EXPECT_EQ(substitute(c.table, c.text), c.result) << c.text;
}

// The table is const, so the substituter can only insert copies of its trees, never the stored
// trees themselves.
TEST_F(NameSubstitution, EachOccurrenceGetsItsOwnCopy) {
  std::map<std::string, qc::colexpr_node> const table{{"x", parse_("(1, 2)")}};
  qc::colexpr_node tree = parse_("x ++ x");
  qc::col_expr_name_substituter sub(env_, table);
  quor::misc::modifier_complete_tree<qc::col_expr_name_substituter>(sub).visit_(tree,
                                                                                qc::colexpr_node());
  // Sets the first element of the left copy to 7, giving ((7,2)++(1,2)). The right copy and the
  // table entry keep (1,2), which shows each occurrence got its own tree.
  tree.children_[0].children_[0].value_ = 7;
  EXPECT_EQ(tree.toString(), "((7,2)++(1,2))");
  EXPECT_EQ(table.at("x").toString(), "(1,2)");
}

TEST_F(NameSubstitution, KindReplacedOnceByTheStoredTree) {
  qc::colexpr_node tree = parse_("((1, 2), 3) ++ 2`(4, 5)");
  // Each TUPLE node is replaced whole, so ((1,2),3) yields one copy and its inner tuple is never
  // reached. The inserted (9,(8,7)) is not replaced again, even though it holds a tuple.
  qc::col_expr_expression_substituter sub(S::TUPLE, parse_("(9, (8, 7))"));
  quor::misc::modifier_complete_tree<qc::col_expr_expression_substituter>(sub).visit_(
      tree, qc::colexpr_node());
  EXPECT_EQ(tree.toString(), "((9,(8,7))++(2`(9,(8,7))))");
}

}  // namespace
