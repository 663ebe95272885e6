/*
 * Tree walks over colour expressions. Four wrap a colour-expression visitor and return its result.
 * The rest walk the tree with an explicit stack of node pointers and stop at their first match.
 * realConstants, unknownName and unknownInDefinition push children last to first, so nodes pop in
 * text order. holdsReal and realConstants share isRealConstant, which evaluates the constant on
 * each call.
 */
#include "quor/unfolding/colour_eval.h"

#include <quor/auxi/work_meter.h>
#include <quor/colexpr/analysis/collector.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/repr/function_argument.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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
  qc::colexpr_node_refusing_generator op(env);
  return quor::misc::visitor_complete_tree<qc::colexpr_node_refusing_generator>(op)
      .visit_(node)
      .node_;
}

bool guardHolds(colexpr_node const& guard, qc::environment const& env) {
  qc::col_expr_guard_truth_generator op(env);
  return quor::misc::visitor_complete_tree<qc::col_expr_guard_truth_generator>(op)
      .visit_(guard)
      .truth();
}

qc::element_descriptor descriptorOf(colexpr_node const& node, qc::environment const& env) {
  qc::col_expr_descriptor_generator op(env);
  return quor::misc::visitor_complete_tree<qc::col_expr_descriptor_generator>(op)
      .visit_(node)
      .descriptor_;
}

bool containsKind(colexpr_node const& node, Symbol::TType kind) {
  // The stack holds pointers into the tree, not copies. The order of the visit does not matter,
  // since any match ends it.
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == kind) return true;
    for (auto const& c : n->children_) work.push_back(&c);
  }
  return false;
}

namespace {

// Whether the name is a constant (a registered name without parameters)
// whose value is no 32-bit whole number; one that names what has no value
// is none.
bool isRealConstant(std::string const& name, qc::environment const& env) {
  auto const* entry = env.functionRegistry_.lookUpFunction(name);
  if (entry == nullptr || entry->function() == nullptr || !entry->params().empty()) return false;
  quor::functions::Function const& f = *entry->function();
  std::set<std::string> names;
  f.getVariables(names);
  if (!names.empty()) return false;
  // The constant is computed on a fresh argument, and it counts as real when exactInt refuses the
  // result.
  std::unique_ptr<quor::functions::FunctionArgument> const argument(f.createFunctionArgument());
  return !quor::functions::exactInt(f.compute(argument.get(), 0));
}

}  // namespace

bool holdsReal(colexpr_node const& node, qc::environment const& env) {
  namespace work = quor::aux::work;
  std::vector<colexpr_node const*> todo{&node};
  // The walk visits the whole tree as written, not its shared subtrees, and
  // runs once per binding: an inlined term of thousands of nodes costs
  // more here than its evaluation does.
  std::uint64_t looked = 0;
  while (!todo.empty()) {
    // looked starts at 1, so the first tick to the work meter comes after kLookedAtNodesPerStep
    // nodes, and then one every that many nodes after.
    if (++looked % work::kLookedAtNodesPerStep == 0) work::tick();
    colexpr_node const* n = todo.back();
    todo.pop_back();
    if (n->type_ == Symbol::DOUBLE) return true;
    // No set of names seen is kept here, so a constant met twice is evaluated twice.
    if (n->type_ == Symbol::IDENT && isRealConstant(n->text_, env)) return true;
    for (auto const& c : n->children_) todo.push_back(&c);
  }
  return false;
}

std::string realConstants(colexpr_node const& node, qc::environment const& env) {
  std::string text;
  std::set<std::string> named;
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    // named.insert runs first, so each name is evaluated and listed once, at its first place in
    // the text. For K + K with K = 0.25, the text holds one definition.
    if (n->type_ == Symbol::IDENT && named.insert(n->text_).second && isRealConstant(n->text_, env))
      text += (text.empty() ? "" : ", ") +
              quor::functions::definitionText(n->text_,
                                              *env.functionRegistry_.lookUpFunction(n->text_));
    // Children go on last child first, so the first child pops next: a preorder walk in text
    // order.
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) work.push_back(&*it);
  }
  return text;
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
    // A colour-set name passes only with colourSetsKnown, so in an ordinary expression it is
    // reported.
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
    // A subset has a known base set and a guard that is not a bare identifier. Only the base set
    // is searched, so in Num[x<3] x is not reported. A second child that is an identifier is still
    // searched.
    bool const subset = n->type_ == Symbol::COLORSET_DEFINITION && n->children_.size() == 2 &&
                        n->children_.front().type_ == Symbol::IDENT &&
                        isColorset(n->children_.front().text_, env) &&
                        n->children_.back().type_ != Symbol::IDENT;
    std::size_t const take = subset ? 1 : n->children_.size();
    // Counting down from take keeps the text order, and a take of 1 pushes the base set alone.
    for (std::size_t i = take; i-- > 0;) work.push_back(&n->children_[i]);
  }
  return std::string();
}

}  // namespace quor::unfolding::detail
