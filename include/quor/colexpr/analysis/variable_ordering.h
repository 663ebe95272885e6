#pragma once
// The order of a transition's colour variables, which becomes the order of
// the levels of its guard's decision diagram (entry i is level i).
//
// Variables that a guard compares with each other are related; the order
// starts with the greatest related name (plain byte order), follows it with
// its related names that are not placed yet (descending), takes the next
// greatest pending name, and so on; the variables that nothing relates come
// last, ascending.
//
// guard_dependencies_generator walks one guard and records, for every
// comparison (==, !=, <=, >=, <, >), each ordered pair of different
// variables it mentions (as the one set of them). The operands are read as
// function-language text, so that registered constants and functions are
// not taken for variables; one function parser serves the whole walk (and
// every guard of one variable_ordering), not one per node.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>

namespace quor::colexpr {

class dependency_structure {
 public:
  // Records the pair (a, b); a becomes pending if it is not.
  void inc(std::string a, std::string b);
  // Records every ordered pair of different names of `names`, as inc for
  // each would, in the space of the names: a comparison of thousands of
  // variables relates millions of pairs.
  void relate(std::set<std::string> const& names);
  // The linear order. It consumes the structure: a second call answers an
  // empty vector.
  std::vector<std::string> lin();
  // Per variable a (ascending): "\n ", a, " {", then per related b
  // (descending) b, ": ", the count, " ", and "}\n". Empty when nothing was
  // recorded; the pending variables are not printed.
  std::string toString() const;

 private:
  using descending = std::set<std::string, std::greater<std::string>>;
  std::map<std::string, std::map<std::string, unsigned, std::greater<std::string>>> pairs_;
  // The name sets of relate, and per name the sets it is in. A set is
  // taken whole by the first of its names that starts: the others are
  // placed then and never start, so each set is looked at once.
  std::vector<std::vector<std::string>> groups_;
  std::map<std::string, std::vector<std::size_t>> groupsOf_;
  descending pending_;
};

// What analysing one comparison needs: a function builder on an empty
// registry and a parser bound to it. Made once per generator.
class guard_analysis_toolkit;

// The result of the generator for one node. Only comparison nodes do any
// work, in finish, after everything below them.
class guard_dependencies {
 public:
  guard_dependencies(Symbol::TType kind, environment const& env, dependency_structure& deps);

  // Child results carry nothing up.
  void put(guard_dependencies const&) {}
  // For a comparison: relates the variables of its two operands. The log
  // line "guard_dependencies::finish: " and the node's text at level 4.
  // Errors of the function parser (ParseException for an operand that is
  // no function text, a tuple for instance) and of substituteFunctions pass
  // through.
  void finish(guard_dependencies const&);
  std::string toString() const { return std::string(); }

  Symbol::TType type_;

 private:
  friend class guard_dependencies_generator;

  environment const* env_;
  dependency_structure* deps_;
  // The node of pre_order, valid during the walk only; null for the results
  // of in_order and post_order.
  colexpr_node const* node_ = nullptr;
  guard_analysis_toolkit* toolkit_ = nullptr;
};

class guard_dependencies_generator
    : public quor::misc::const_parameterized_operation<guard_dependencies, environment> {
 public:
  // `deps` is not owned and must outlive the generator.
  guard_dependencies_generator(environment const& env, dependency_structure& deps);
  ~guard_dependencies_generator() override;

  guard_dependencies pre_order(colexpr_node const& node) override;
  guard_dependencies post_order(colexpr_node const& node) override;
  guard_dependencies in_order(colexpr_node const& node) override;

 private:
  dependency_structure& deps_;
  std::unique_ptr<guard_analysis_toolkit> toolkit_;
};

class variable_ordering {
 public:
  // On entry `variables` names the variables to order (any order,
  // repetitions allowed); on return it holds them ordered: the related ones
  // in dependency order (also those the guards compare but the list did not
  // name), then the rest ascending. The log line "variable_ordering::guard: "
  // and the guard's text at level 4 per guard. When an analysis throws, the
  // list is left as it was.
  variable_ordering(std::vector<quor::misc::expression<colexpr_node>> const& guards,
                    environment const& env, std::vector<std::string>& variables);
};

}  // namespace quor::colexpr
