#include "quor/unfolding/colour_eval.h"

#include <quor/colexpr/analysis/collector.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>

namespace quor::unfolding::detail {

namespace qc = quor::colexpr;
using qc::colexpr_node;

std::set<std::string> variablesOf(colexpr_node const& node, qc::environment const& env) {
  qc::col_expr_variable_collector collector(env);
  quor::misc::visitor_incomplete_tree<qc::col_expr_variable_collector>(collector).visit_(node);
  return collector.names();
}

colexpr_node simplified(colexpr_node const& node, qc::environment const& env) {
  qc::colexpr_node_generator op(env);
  return quor::misc::visitor_complete_tree<qc::colexpr_node_generator>(op).visit_(node).node_;
}

bool guardHolds(colexpr_node const& guard, qc::environment const& env) {
  qc::col_expr_guard_result_generator op(env);
  return quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator>(op)
      .visit_(guard)
      .value_;
}

qc::element_descriptor descriptorOf(colexpr_node const& node, qc::environment const& env) {
  qc::col_expr_descriptor_generator op(env);
  return quor::misc::visitor_complete_tree<qc::col_expr_descriptor_generator>(op)
      .visit_(node)
      .descriptor_;
}

}  // namespace quor::unfolding::detail
