#pragma once
// The tree builders that the colour-expression grammar calls.
//
// builder: completes quor::misc::expression_builder for colour expressions
//   (operator nodes, calls, string literals).
// syntax_checker: a builder whose variable, integer and operation steps do
//   nothing, for checking a text without building its tree. Decimal and
//   string literals still land on its list (and go with the checker).

#include <string>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/tree/expression_builder.h>

namespace quor::colexpr {

class builder : public quor::misc::expression_builder<colexpr_node> {
 public:
  builder() = default;
  ~builder() override;

  // n = 0 adds a leaf of the kind, whatever the kind. Otherwise MSUM, MDIFF
  // and EXPRESSION fold n >= 2 nodes (a single term stays unwrapped),
  // GUARD_EXPRESSION and VALUE_EXPRESSION fold one node, FUNCTION_CALL is
  // createFunction(n - 1), the other operator kinds from COLORSET_DEFINITION
  // to ELEM fold n nodes, and the remaining kinds (leaves, SEPARATOR, PROD,
  // SUM, UMINUS, XOR) do nothing.
  void createOperation(Symbol::TType kind, int n) override;

  // A STRING leaf with the literal as its value.
  void processString(std::string const& literal);
  // A call of k arguments: the name is the node just below the k arguments
  // (removed from the list; empty when there is none). PROD, SUM, CONCAT,
  // SUBSTR and LENGTH (exactly so spelled) fold into nodes of those kinds;
  // any other name into a FUNCTION_CALL with the name as its text.
  void createFunction(int k);
  // Replaces the integer leaf added last by one of `value`: a minus sign
  // read after its literal.
  virtual void negateInteger(int value);
};

class syntax_checker : public builder {
 public:
  syntax_checker() = default;
  ~syntax_checker() override;

  void processVariable(std::string const& name) override;
  void processInteger(int value) override;
  void negateInteger(int value) override;
  void createOperation(Symbol::TType kind, int n) override;
};

}  // namespace quor::colexpr
