/*
 * Two tree rewriters that act after a node's children are visited. One replaces each identifier
 * found in a name table with the expression the table maps it to. The other replaces every node of
 * one kind with a fixed replacement. Pre-order and in-order visits do nothing in both.
 */
#include <quor/colexpr/rewrite/name_substitution.h>

#include <utility>

namespace quor::colexpr {

col_expr_name_substituter::col_expr_name_substituter(
    environment const& env, std::map<std::string, colexpr_node> const& table)
    : parameterized_modifier(env), table_(table) {}

col_expr_name_substituter::~col_expr_name_substituter() = default;

void col_expr_name_substituter::pre_order(colexpr_node&, colexpr_node const&) {}

void col_expr_name_substituter::post_order(colexpr_node& node, colexpr_node const&) {
  // Only identifiers are looked up; a name absent from the table stays as written.
  if (node.type_ != Symbol::IDENT) return;
  auto it = table_.find(node.text_);
  if (it != table_.end()) node = it->second;
}

void col_expr_name_substituter::in_order(colexpr_node&, colexpr_node const&) {}

col_expr_expression_substituter::col_expr_expression_substituter(Symbol::TType kind,
                                                                 colexpr_node replacement)
    : kind_(kind), replacement_(std::move(replacement)) {}

col_expr_expression_substituter::~col_expr_expression_substituter() = default;

void col_expr_expression_substituter::pre_order(colexpr_node&, colexpr_node const&) {}

void col_expr_expression_substituter::post_order(colexpr_node& node, colexpr_node const&) {
  if (node.type_ == kind_) node = replacement_;
}

void col_expr_expression_substituter::in_order(colexpr_node&, colexpr_node const&) {}

}  // namespace quor::colexpr
