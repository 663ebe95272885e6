/*
 * Orders variables so that those compared in the same guard end up next to each other.
 * guard_dependencies_generator is walked over each guard by visitor_complete_tree. When the
 * guard_dependencies made in pre-order for a comparison node are finished, they parse both
 * operands in the function language, gather the unresolved variables and record them as one group
 * in a shared dependency_structure. lin then reads that structure out as an order, and
 * variable_ordering appends the input variables that no comparison related.
 */
#include <quor/colexpr/analysis/variable_ordering.h>

#include <sstream>
#include <utility>

#include <quor/auxi/log.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

namespace quor::colexpr {

// --- dependency structure --------------------------------------------------------

void dependency_structure::inc(std::string a, std::string b) {
  // Counts one more a-to-b relation and makes a pending, so lin will either start from it or place
  // it.
  ++pairs_[a][std::move(b)];
  pending_.insert(std::move(a));
}

void dependency_structure::relate(std::set<std::string> const& names) {
  // A single name, or no name, relates nothing.
  if (names.size() < 2) return;
  std::size_t const group = groups_.size();
  // The group is stored once and every member points to it, instead of keeping a count per ordered
  // pair: three names give one group rather than six pairs.
  groups_.emplace_back(names.begin(), names.end());
  for (std::string const& name : names) {
    groupsOf_[name].push_back(group);
    pending_.insert(name);
  }
}

// Repeatedly takes the first pending name, then appends its direct relations that are still
// pending. Names already placed are skipped, and relations are not followed any further. Example:
// with groups {a, b} and {b, c} and a taken first, the order begins a, b, and c is placed only
// when it comes up as a start itself.
std::vector<std::string> dependency_structure::lin() {
  std::vector<std::string> order;
  descending related;
  while (!pending_.empty()) {
    std::string start = *pending_.begin();
    pending_.erase(pending_.begin());
    related.clear();
    if (auto const pairs = pairs_.find(start); pairs != pairs_.end()) {
      for (auto const& entry : pairs->second) related.insert(entry.first);
      pairs_.erase(pairs);
    }
    // The start's sets, each taken whole now (see groups_).
    if (auto const groups = groupsOf_.find(start); groups != groupsOf_.end()) {
      for (std::size_t g : groups->second)
        for (std::string const& name : groups_[g])
          if (name != start) related.insert(name);
      groupsOf_.erase(groups);
    }
    order.push_back(std::move(start));
    for (std::string const& name : related) {
      auto it = pending_.find(name);
      if (it == pending_.end()) continue;
      order.push_back(name);
      pending_.erase(it);
    }
  }
  // lin consumes the structure, so a second call returns nothing.
  pairs_.clear();
  groups_.clear();
  groupsOf_.clear();
  return order;
}

// Works on a copy of pairs_, so logging leaves the stored counts as they are. A group {x, y} shows
// as x {y: 1} and y {x: 1}.
std::string dependency_structure::toString() const {
  // The groups' pairs are spelt out only here, for the log.
  auto all = pairs_;
  for (auto const& group : groups_)
    for (std::string const& a : group)
      for (std::string const& b : group)
        if (a != b) ++all[a][b];
  std::ostringstream text;
  for (auto const& [a, related] : all) {
    text << "\n " << a << " {";
    for (auto const& [b, count] : related) text << b << ": " << count << " ";
    text << "}\n";
  }
  return text.str();
}

// --- comparisons -------------------------------------------------------------------

class guard_analysis_toolkit {
 public:
  // builder_ is built on registry_ and parser_ on builder_. This works only because the members
  // are declared, and so constructed, in that same order.
  guard_analysis_toolkit() : builder_(registry_), parser_(builder_) {}

  // The variables of a function-language text that `registry` does not
  // resolve, added to `names`.
  void addVariables(std::string const& text, quor::functions::FunctionRegistry const& registry,
                    std::set<std::string>& names) {
    std::unique_ptr<quor::functions::Function> function(
        quor::functions::parseFunctionString(parser_, text));
    // Functions defined in the environment's registry are substituted before the variables are
    // read.
    function->substituteFunctions(registry);
    function->getVariables(names);
  }

 private:
  quor::functions::FunctionRegistry registry_;
  quor::functions::SIMFunctionBuilder builder_;
  quor::functions::BisonFunctionParser parser_;
};

guard_dependencies::guard_dependencies(Symbol::TType kind, environment const& env,
                                       dependency_structure& deps)
    : type_(kind), env_(&env), deps_(&deps) {}

namespace {

// Relies on the comparison kinds lying consecutively from EQ through GREAT.
bool isComparison(Symbol::TType kind) { return kind >= Symbol::EQ && kind <= Symbol::GREAT; }

bool isStep(Symbol::TType kind) { return kind == Symbol::SUCC || kind == Symbol::PRED; }

// The operand as function-language text. The colour-expression text writes
// successor and predecessor as "+a" and "-a"; the function language has no
// unary plus and knows both as the calls SUCC(a) and PRED(a), so those
// nodes are written as calls (a guard such as x == +y would not parse
// otherwise). Everything else prints as it is.
std::string functionText(colexpr_node const& operand) {
  // The first pass only looks for a successor or predecessor and stops at the first one found. An
  // operand without one is printed directly and never copied.
  bool steps = false;
  std::vector<colexpr_node const*> todo{&operand};
  while (!todo.empty() && !steps) {
    colexpr_node const* node = todo.back();
    todo.pop_back();
    steps = isStep(node->type_);
    for (colexpr_node const& child : node->children_) todo.push_back(&child);
  }
  if (!steps) return operand.toString();
  // The rewrite works on a copy because the operand belongs to the guard tree, which is const.
  colexpr_node copy = operand;
  std::vector<colexpr_node*> rewrite{&copy};
  while (!rewrite.empty()) {
    colexpr_node* node = rewrite.back();
    rewrite.pop_back();
    if (isStep(node->type_)) {
      node->text_ = node->type_ == Symbol::SUCC ? "SUCC" : "PRED";
      node->type_ = Symbol::FUNCTION_CALL;
    }
    for (colexpr_node& child : node->children_) rewrite.push_back(&child);
  }
  return copy.toString();
}

}  // namespace

void guard_dependencies::finish(guard_dependencies const&) {
  // Only results made in pre-order carry a node and the toolkit, so all others do nothing here;
  // nodes that are not comparisons are skipped too.
  if (!isComparison(type_) || node_ == nullptr || toolkit_ == nullptr) return;
  if (quor::aux::loglevel() > 3)
    quor::aux::logIt(quor::aux::LOG_DETAIL, true)
        << "guard_dependencies::finish: " << node_->toString();
  // All operands feed one set: x + y <= z relates x, y and z as one group, while x <= 3 has a
  // single name and relates nothing.
  std::set<std::string> names;
  for (colexpr_node const& operand : node_->children_)
    toolkit_->addVariables(functionText(operand), env_->functionRegistry_, names);
  deps_->relate(names);
}

// One toolkit serves every result through a plain pointer. The generator owns it, so results must
// not outlive the generator.
guard_dependencies_generator::guard_dependencies_generator(environment const& env,
                                                           dependency_structure& deps)
    : const_parameterized_operation(env),
      deps_(deps),
      toolkit_(std::make_unique<guard_analysis_toolkit>()) {}

guard_dependencies_generator::~guard_dependencies_generator() = default;

guard_dependencies guard_dependencies_generator::pre_order(colexpr_node const& node) {
  guard_dependencies result(node.type_, parameter_, deps_);
  result.node_ = &node;
  result.toolkit_ = toolkit_.get();
  return result;
}

guard_dependencies guard_dependencies_generator::post_order(colexpr_node const& node) {
  return guard_dependencies(node.type_, parameter_, deps_);
}

guard_dependencies guard_dependencies_generator::in_order(colexpr_node const& node) {
  return post_order(node);
}

// --- ordering ----------------------------------------------------------------------

variable_ordering::variable_ordering(
    std::vector<quor::misc::expression<colexpr_node>> const& guards, environment const& env,
    std::vector<std::string>& variables) {
  dependency_structure deps;
  guard_dependencies_generator generator(env, deps);
  quor::misc::visitor_complete_tree<guard_dependencies_generator> walk(generator);
  for (auto const& guard : guards) {
    if (quor::aux::loglevel() > 3)
      quor::aux::logIt(quor::aux::LOG_DETAIL, true)
          << "variable_ordering::guard: " << guard.toString();
    walk.visit_(guard);
  }
  // The input is taken as a set: duplicates collapse, and the leftover names come out sorted.
  std::set<std::string> rest(variables.begin(), variables.end());
  variables.clear();
  // lin's names come first; a name found in the guards but absent from `variables` is still
  // placed.
  for (std::string& name : deps.lin()) {
    rest.erase(name);
    variables.push_back(std::move(name));
  }
  variables.insert(variables.end(), rest.begin(), rest.end());
}

}  // namespace quor::colexpr
