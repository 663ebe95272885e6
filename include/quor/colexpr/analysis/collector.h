#pragma once
// Read-only passes that the unfolder runs before it binds variables:
//
// col_expr_variable_collector / collectVarNames: the variables of the
//   environment that an expression names (identifiers that are colours,
//   constants, colour sets or functions are left out).
// col_expr_expression_collector: the terms of an arc or marking expression,
//   each with its guard, multiplicity, colour and whether the text removes
//   it (it stands in the second or a later operand of a "--").
// col_expr_expression_finder / findExpression: the last subtree of a kind in
//   pre-order (an inner match wins over the match around it, a right operand
//   over a left one).
//
// None of them changes the tree or the environment. Sums of terms may be as
// long as a marking (a left-deep chain of 10^5 "++"); the term collector
// keeps its own work stack.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>

namespace quor::colexpr {

class col_expr_variable_collector
    : public quor::misc::const_parameterized_check<quor::misc::expression<colexpr_node>,
                                                   environment> {
 public:
  // Picks the constructor that collects into the caller's set.
  struct into_t {
    explicit into_t() = default;
  };
  static constexpr into_t into{};

  explicit col_expr_variable_collector(environment const& env);
  // The collection starts with a copy of `seed`; the caller's set is left
  // as it is.
  col_expr_variable_collector(environment const& env, std::set<std::string> const& seed);
  // Collects into `names`, which must outlive the collector, instead of a
  // set of its own: the variables of many expressions gather in one set
  // without copying it per expression.
  col_expr_variable_collector(environment const& env, into_t, std::set<std::string>& names);
  ~col_expr_variable_collector() override;

  col_expr_variable_collector(col_expr_variable_collector const&) = delete;
  col_expr_variable_collector& operator=(col_expr_variable_collector const&) = delete;

  // An identifier is a leaf: true after looking at it; false for every
  // other node, so that the walk enters its children.
  bool check(colexpr_node const& node) override;

  std::set<std::string> const& names() const { return *names_; }

 private:
  std::set<std::string> own_;
  std::set<std::string>* names_;
};

// The variables of the expression.
std::set<std::string> collectVarNames(quor::misc::expression<colexpr_node> const& expr,
                                      environment const& env);
// `seed` plus the variables of the expression; `seed` is left as it is.
std::set<std::string> collectVarNames(quor::misc::expression<colexpr_node> const& expr,
                                      environment const& env, std::set<std::string> const& seed);
// Adds the variables of the expression to `names`. The variables of many
// expressions (a transition's guard and thousands of arcs) are gathered so
// into one set: each expression costs its own names, where returning the
// set so far with them would copy it once per expression.
void addVarNames(quor::misc::expression<colexpr_node> const& expr, environment const& env,
                 std::set<std::string>& names);
// The union over all expressions.
std::set<std::string> collectVarNames(
    std::vector<quor::misc::expression<colexpr_node>> const& exprs, environment const& env);

class col_expr_expression_collector
    : public quor::misc::const_parameterized_check<quor::misc::expression<colexpr_node>,
                                                   environment> {
 public:
  // One term. A part the term does not have is a default node (kind NONE).
  struct expression_repr {
    bool subtracted = false;
    colexpr_node guard;         // without its brackets
    colexpr_node multiplicity;  // without the back-quote wrapper
    colexpr_node color;
  };

  // Terms are appended to `terms`, which is never cleared; it must outlive
  // the collector.
  col_expr_expression_collector(environment const& env, std::vector<expression_repr>& terms);
  ~col_expr_expression_collector() override;

  // Collects every term of the whole subtree and answers true (run it with
  // visitor_incomplete_tree on the root: it is called once).
  //
  // A term inside the second or a later operand of a difference is
  // subtracted; leaving a difference restores the flag it found, so in
  // a -- ((b -- c) ++ d) all of b, c and d are subtracted.
  //
  // A two-part term's first part is its guard when type inference calls it
  // a guard, when it is the literal true or false, or when it stands in
  // brackets and is ill-typed (a connective over a literal); otherwise its
  // multiplicity. A term node with no parts or more
  // than three writes "error in collector" on standard output and yields a
  // term with every part absent. Errors of type inference pass through;
  // terms appended before stay.
  bool check(colexpr_node const& node) override;

 private:
  void addTerm(colexpr_node const& node);

  std::vector<expression_repr>& terms_;
  bool subtracted_ = false;
};

// The variables of the term's guard, multiplicity and colour.
std::set<std::string> collectVarNames(col_expr_expression_collector::expression_repr const& term,
                                      environment const& env);

class col_expr_expression_finder
    : public quor::misc::const_parameterized_operation<
          quor::misc::result_dummy<quor::misc::expression<colexpr_node>>, environment> {
 public:
  using result = quor::misc::result_dummy<quor::misc::expression<colexpr_node>>;

  // The environment is not consulted.
  col_expr_expression_finder(environment const& env, Symbol::TType kind);
  ~col_expr_expression_finder() override;

  result pre_order(colexpr_node const& node) override;
  result post_order(colexpr_node const& node) override;
  result in_order(colexpr_node const& node) override;

  // A copy of the last match of the walks so far, or an empty pointer. The
  // match is copied only here, so this must be called while the walked tree
  // is alive and unchanged.
  std::shared_ptr<colexpr_node> found();

 private:
  Symbol::TType kind_;
  colexpr_node const* match_ = nullptr;
  std::shared_ptr<colexpr_node> found_;
};

// A copy of the last subtree of kind `kind` in pre-order, or an empty pointer.
std::shared_ptr<colexpr_node> findExpression(quor::misc::expression<colexpr_node> const& expr,
                                             Symbol::TType kind);

}  // namespace quor::colexpr
