#include "quor/unfolding/colour_eval.h"

#include <quor/colexpr/analysis/collector.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>

#include <cstddef>
#include <vector>

namespace quor::unfolding::detail {

namespace qc = quor::colexpr;
using qc::colexpr_node;
using qc::Symbol;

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

bool containsKind(colexpr_node const& node, Symbol::TType kind) {
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == kind) return true;
    for (auto const& c : n->children_) work.push_back(&c);
  }
  return false;
}

bool isColorset(std::string const& name, qc::environment const& env) {
  return env.lookUpColorset(name).type_ != qc::element_descriptor::UNSPECIFIED;
}

std::string unknownName(colexpr_node const& node, qc::environment const& env,
                        bool colourSetsKnown) {
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == Symbol::IDENT && !env.isVariable(n->text_) &&
        env.functionRegistry_.lookUpFunction(n->text_) == nullptr &&
        !(colourSetsKnown && isColorset(n->text_, env)))
      return n->text_;
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) work.push_back(&*it);
  }
  return std::string();
}

std::string unknownInDefinition(colexpr_node const& tree, qc::environment const& env) {
  std::vector<colexpr_node const*> work{&tree};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == Symbol::IDENT && env.functionRegistry_.lookUpFunction(n->text_) == nullptr &&
        !isColorset(n->text_, env))
      return n->text_;
    bool const subset = n->type_ == Symbol::COLORSET_DEFINITION && n->children_.size() == 2 &&
                        n->children_.front().type_ == Symbol::IDENT &&
                        isColorset(n->children_.front().text_, env) &&
                        n->children_.back().type_ != Symbol::IDENT;
    std::size_t const take = subset ? 1 : n->children_.size();
    for (std::size_t i = take; i-- > 0;) work.push_back(&n->children_[i]);
  }
  return std::string();
}

}  // namespace quor::unfolding::detail
