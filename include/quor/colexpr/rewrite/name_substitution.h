#pragma once
// Rewritings that put whole trees in place of nodes, run with
// quor::misc::modifier_complete_tree (a default node of kind NONE as the
// root's parent):
//
// col_expr_name_substituter: every identifier whose name is a key of the
//   table becomes a copy of the key's tree (each occurrence its own copy).
//   Calls are never renamed, whatever their name.
// col_expr_expression_substituter: every node of one kind becomes a copy of
//   one tree.
//
// Both replace in post_order, after the node's children were walked, so an
// inserted copy is never walked again: identifiers inside it are not
// substituted, and a replacement whose root has the replaced kind does not
// replace again.

#include <map>
#include <string>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>

namespace quor::colexpr {

class col_expr_name_substituter
    : public quor::misc::parameterized_modifier<quor::misc::expression<colexpr_node>, environment> {
 public:
  // The table is not owned; it must outlive the walk and stay unchanged
  // during it. The environment is not consulted.
  col_expr_name_substituter(environment const& env,
                            std::map<std::string, colexpr_node> const& table);
  ~col_expr_name_substituter() override;

  void pre_order(colexpr_node& node, colexpr_node const& parent) override;
  void post_order(colexpr_node& node, colexpr_node const& parent) override;
  void in_order(colexpr_node& node, colexpr_node const& parent) override;

 private:
  std::map<std::string, colexpr_node> const& table_;
};

class col_expr_expression_substituter
    : public quor::misc::modifier<quor::misc::expression<colexpr_node>> {
 public:
  col_expr_expression_substituter(Symbol::TType kind, colexpr_node replacement);
  ~col_expr_expression_substituter() override;

  void pre_order(colexpr_node& node, colexpr_node const& parent) override;
  void post_order(colexpr_node& node, colexpr_node const& parent) override;
  void in_order(colexpr_node& node, colexpr_node const& parent) override;

 private:
  Symbol::TType kind_;
  colexpr_node replacement_;
};

}  // namespace quor::colexpr
