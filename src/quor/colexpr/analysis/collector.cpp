/*
 * Walks colour-expression trees to gather what they contain. col_expr_variable_collector is a
 * check for visitor_incomplete_tree. It adds each identifier that the environment knows as a
 * variable to a name set, either its own set or one the caller lends with `into`.
 * col_expr_expression_collector splits a sum or difference of terms into expression_repr entries,
 * each holding a guard, a multiplicity, a colour and whether the term is subtracted.
 * col_expr_expression_finder keeps the last node of a given kind that its pre-order hook meets and
 * hands back a copy of it.
 */
#include <quor/colexpr/analysis/collector.h>

#include <cstddef>
#include <iostream>
#include <utility>

#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>

namespace quor::colexpr {

// --- variables -----------------------------------------------------------------

col_expr_variable_collector::col_expr_variable_collector(environment const& env)
    : const_parameterized_check(env), names_(&own_) {}

// Starts from a copy of `seed`, and names found later join it; duplicates collapse because the
// names live in a std::set.
col_expr_variable_collector::col_expr_variable_collector(environment const& env,
                                                         std::set<std::string> const& seed)
    : const_parameterized_check(env), own_(seed), names_(&own_) {}

// Writes straight into the caller's set and leaves own_ unused, so `names` must outlive the
// collector.
col_expr_variable_collector::col_expr_variable_collector(environment const& env, into_t,
                                                         std::set<std::string>& names)
    : const_parameterized_check(env), names_(&names) {}

col_expr_variable_collector::~col_expr_variable_collector() = default;

// Any node that is not an identifier gives false, and each identifier gives true whether or not it
// names a variable. Only names the environment registered as variables are kept, so names
// registered as something else, such as colour sets, are left out.
bool col_expr_variable_collector::check(colexpr_node const& node) {
  if (node.type_ != Symbol::IDENT) return false;
  if (parameter_.isVariable(node.text_)) names_->insert(node.text_);
  return true;
}

// Adds to what `names` already holds instead of replacing it; the collector lives only for this
// call.
void addVarNames(quor::misc::expression<colexpr_node> const& expr, environment const& env,
                 std::set<std::string>& names) {
  col_expr_variable_collector collector(env, col_expr_variable_collector::into, names);
  quor::misc::visitor_incomplete_tree<col_expr_variable_collector>(collector).visit_(expr);
}

// Works on a copy, so the caller's seed stays untouched.
std::set<std::string> collectVarNames(quor::misc::expression<colexpr_node> const& expr,
                                      environment const& env, std::set<std::string> const& seed) {
  std::set<std::string> names = seed;
  addVarNames(expr, env, names);
  return names;
}

std::set<std::string> collectVarNames(quor::misc::expression<colexpr_node> const& expr,
                                      environment const& env) {
  std::set<std::string> names;
  addVarNames(expr, env, names);
  return names;
}

std::set<std::string> collectVarNames(
    std::vector<quor::misc::expression<colexpr_node>> const& exprs, environment const& env) {
  // One collector over all of them, which adds each expression's names to
  // the set so far.
  col_expr_variable_collector collector(env);
  quor::misc::visitor_incomplete_tree<col_expr_variable_collector> walk(collector);
  for (auto const& expr : exprs) walk.visit_(expr);
  return collector.names();
}

// Gathers the variables of all three parts of one collected term into a single set.
std::set<std::string> collectVarNames(col_expr_expression_collector::expression_repr const& term,
                                      environment const& env) {
  col_expr_variable_collector collector(env);
  quor::misc::visitor_incomplete_tree<col_expr_variable_collector> walk(collector);
  // An absent part is a NONE leaf and adds nothing.
  walk.visit_(term.guard);
  walk.visit_(term.multiplicity);
  walk.visit_(term.color);
  return collector.names();
}

// --- terms ---------------------------------------------------------------------

col_expr_expression_collector::col_expr_expression_collector(environment const& env,
                                                             std::vector<expression_repr>& terms)
    : const_parameterized_check(env), terms_(terms) {}

col_expr_expression_collector::~col_expr_expression_collector() = default;

namespace {

// The child of a guard or multiplicity wrapper; an absent part for a wrapper
// without one.
colexpr_node const& wrapped(colexpr_node const& wrapper) {
  // One default node of kind NONE is shared by every call, so the returned reference stays valid
  // after the call returns.
  static colexpr_node const absent;
  return wrapper.children_.empty() ? absent : wrapper.children_.front();
}

}  // namespace

// Builds one term from a node under the current subtracted_ flag and appends it to terms_. A node
// that is not an EXPRESSION is all colour. An EXPRESSION has one child (the colour), two (a guard
// or multiplicity wrapper, then the colour) or three (a guard wrapper, a multiplicity wrapper,
// then the colour). Parts not given stay NONE nodes.
void col_expr_expression_collector::addTerm(colexpr_node const& node) {
  expression_repr term;
  term.subtracted = subtracted_;
  auto const& parts = node.children_;
  if (node.type_ != Symbol::EXPRESSION) {
    term.color = node;
  } else if (parts.size() == 1) {
    term.color = parts[0];
  } else if (parts.size() == 2) {
    colexpr_node const& first = wrapped(parts[0]);
    col_expr_descriptor_generator typing(parameter_);
    descriptor_generator const typed =
        quor::misc::visitor_complete_tree<col_expr_descriptor_generator>(typing).visit_(first);
    // Typing calls a truth literal a number and a connective over one
    // ((x <= 0) | true) ill-typed; read as a multiplicity, [true] x would
    // be written with the weight "true" and [(x <= 0) | true] x refused.
    // Both are truth values: a literal wherever it stands, an ill-typed
    // part where brackets say it is a guard.
    bool const truthLiteral = first.type_ == Symbol::TRUE || first.type_ == Symbol::FALSE;
    // Example: in [x > 0] c the part types as a guard and becomes the guard. In [2] c it does not,
    // so it becomes the multiplicity. An ill-typed part inside a VALUE_EXPRESSION wrapper also
    // stays a multiplicity.
    bool const guard = typed.isGuard() || truthLiteral ||
                       (parts[0].type_ == Symbol::GUARD_EXPRESSION && typed.isInvalid());
    (guard ? term.guard : term.multiplicity) = first;
    term.color = parts[1];
  } else if (parts.size() == 3) {
    term.guard = wrapped(parts[0]);
    term.multiplicity = wrapped(parts[1]);
    term.color = parts[2];
  } else {
    std::cout << "error in collector\n";
  }
  terms_.push_back(std::move(term));
}

// Walks sums and differences with an explicit stack instead of recursion, and hands every other
// node to addTerm as one term. Each item carries its own flag, which is set into subtracted_ as
// the item is popped, so addTerm sees the flag of the branch the term belongs to.
bool col_expr_expression_collector::check(colexpr_node const& node) {
  // Each entry is a subtree to collect with the flag it is collected under,
  // or (node null) the flag to restore when a difference is left.
  struct Item {
    colexpr_node const* node;
    bool subtracted;
  };
  std::vector<Item> work{{&node, subtracted_}};
  while (!work.empty()) {
    Item const item = work.back();
    work.pop_back();
    subtracted_ = item.subtracted;
    if (item.node == nullptr) continue;
    colexpr_node const& n = *item.node;
    auto const& children = n.children_;
    switch (n.type_) {
      case Symbol::MSUM:
        // Children are pushed in reverse so that they are popped, and their terms appended, in
        // written order.
        for (std::size_t i = children.size(); i-- > 0;) work.push_back({&children[i], subtracted_});
        break;
      case Symbol::MDIFF:
        // Pushed first so that it is popped after all of the difference's parts, which puts
        // subtracted_ back to the flag the difference was reached under.
        work.push_back({nullptr, subtracted_});
        // Every part after the first is subtracted, and so is everything inside it: x - (y - z)
        // yields x added and both y and z subtracted.
        for (std::size_t i = children.size(); i-- > 1;) work.push_back({&children[i], true});
        // The first part keeps the flag of the difference itself.
        if (!children.empty()) work.push_back({&children[0], subtracted_});
        break;
      default:
        addTerm(n);
        break;
    }
  }
  return true;
}

// --- finding -------------------------------------------------------------------

col_expr_expression_finder::col_expr_expression_finder(environment const& env, Symbol::TType kind)
    : const_parameterized_operation(env), kind_(kind) {}

col_expr_expression_finder::~col_expr_expression_finder() = default;

// Each node of the sought kind overwrites match_, so the node kept is the last one the traversal
// reaches in pre-order.
col_expr_expression_finder::result col_expr_expression_finder::pre_order(colexpr_node const& node) {
  if (node.type_ == kind_) match_ = &node;
  return result(node.type_);
}

col_expr_expression_finder::result col_expr_expression_finder::post_order(
    colexpr_node const& node) {
  return result(node.type_);
}

col_expr_expression_finder::result col_expr_expression_finder::in_order(colexpr_node const& node) {
  return result(node.type_);
}

// Copies the match once into found_ and clears match_, so a later call returns the same shared
// copy instead of copying again.
std::shared_ptr<colexpr_node> col_expr_expression_finder::found() {
  if (match_ != nullptr) {
    found_ = std::make_shared<colexpr_node>(*match_);
    match_ = nullptr;
  }
  return found_;
}

std::shared_ptr<colexpr_node> findExpression(quor::misc::expression<colexpr_node> const& expr,
                                             Symbol::TType kind) {
  // A default environment is enough, because the finder compares node kinds only.
  environment const env;
  col_expr_expression_finder finder(env, kind);
  quor::misc::visitor_complete_tree<col_expr_expression_finder>(finder).visit_(expr);
  return finder.found();
}

}  // namespace quor::colexpr
