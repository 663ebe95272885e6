#pragma once
// Prepares a colour expression for unfolding, in place:
// - `all` and `auto` get the default expression of the colour set expected
//   where they stand as their one child (an `all`/`auto` that has a child
//   already is left alone, so a second run changes nothing); the keywords
//   of one tuple get variables of their own (((all),(all)) of N x N is
//   (_N__ALL_VAR_0,_N__ALL_VAR_1), every pair), while keywords of separate
//   terms may share theirs;
// - a variable of a product colour set becomes the tuple of its component
//   variables (x of A x B: (_P_x0,_P_x1)).
// The variables these introduce are auxiliary variables registered by the
// creator; nothing is bound or evaluated.
//
// The expected colour set is tracked on a stack: at the bottom the colour set
// of the whole expression (the creator's; the empty name for a guard), and
// one entry per tuple component on the path to the node, the component's
// type-list entry. An entry of a component that is itself a product reads
// like <B,D>; a tuple standing there matches its components against it.
//
// Use:
//   std::vector<std::string> names;
//   DefaultExpressionCreator creator(env, names, "", colorset);
//   col_expr_variable_substituter sub(creator);
//   quor::misc::modifier_complete_tree<col_expr_variable_substituter>(sub)
//       .visit_(root, colexpr_node());
//
// A guard (the empty name at the bottom) expects no colour set: a tuple in
// it and its components are left as they are (tuple_comparison.h splits its
// comparisons).
//
// Errors (quor::exc::Exc): a tuple with more components than the colour set
// expected there has; an `all` or `auto` where no colour set with a default
// expression is expected (in a guard, or as a component that is itself a
// product); and what the environment throws when a generated name is taken.
// Nodes rewritten before an error stay rewritten; a substituter serves one
// walk.

#include <map>
#include <stack>
#include <string>
#include <utility>
#include <vector>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/rewrite/default_expression.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>

namespace quor::colexpr {

class col_expr_variable_substituter
    : public quor::misc::modifier<quor::misc::expression<colexpr_node>> {
 public:
  // `creator` is not owned and must outlive the substituter; its colour set
  // is the bottom of the stack, its environment the one used throughout.
  explicit col_expr_variable_substituter(DefaultExpressionCreator& creator);
  ~col_expr_variable_substituter() override;

  // A component of a tuple pushes its type-list entry ("push: " and the
  // entry at log level 4).
  void pre_order(colexpr_node& node, colexpr_node const& parent) override;
  // Expands all/auto and product variables, then pops what pre_order pushed.
  void post_order(colexpr_node& node, colexpr_node const& parent) override;
  void in_order(colexpr_node& node, colexpr_node const& parent) override;

 private:
  // The type-list entries of a stack entry: a colour set's, or those written
  // in a bracketed entry.
  std::vector<std::string> entriesOf(std::string const& entry) const;
  // The default expression of the colour set on top of the stack, parsed,
  // made with `prefix`; with `own`, its names numbered after those that
  // earlier keywords of the same tuple took. `what` and `parent` name the
  // expansion in errors.
  colexpr_node expand(std::string const& colorset, std::string prefix, std::string const& what,
                      colexpr_node const& parent, bool own);

  // The type-list entries of the tuple `parent`, whose components expect
  // the colour set on top of the stack: taken once per tuple, at its first
  // component, so that a tuple of k components reads its colour set once,
  // not once per component.
  std::vector<std::string> const& entriesFor(colexpr_node const& parent);

  DefaultExpressionCreator& creator_;
  std::stack<std::string> stack_;
  // The nodes that pushed an entry, innermost last.
  std::vector<colexpr_node const*> pushed_;
  // The tuples on the path to the node with their entries (entriesFor),
  // innermost last; each is dropped at its post_order.
  std::vector<std::pair<colexpr_node const*, std::vector<std::string>>> tuples_;
  // Per prefix and colour set: the number of the next name a keyword inside
  // the current outermost tuple takes.
  std::map<std::string, int> numbers_;
  colexpr_node_parser parse_;
};

}  // namespace quor::colexpr
