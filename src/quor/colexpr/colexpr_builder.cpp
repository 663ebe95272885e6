/*
 * Turns the parser's calls into colexpr_node trees. createOperation picks what to build from a
 * kind and an operand count, createFunction maps a function name to its own kind or to a named
 * call, and negateInteger replaces the newest literal. syntax_checker overrides these with no-ops,
 * so a text can be checked without building a tree.
 */
#include <quor/colexpr/colexpr_builder.h>

#include <cstddef>
#include <iterator>

namespace quor::colexpr {

builder::~builder() = default;

void builder::createOperation(Symbol::TType kind, int n) {
  if (n == 0) {
    // For leaves, TRUE gets value 1, FALSE gets 0, and any other kind gets -1.
    int const value = kind == Symbol::TRUE ? 1 : kind == Symbol::FALSE ? 0 : -1;
    addNode(colexpr_node(kind, std::string(), value));
    return;
  }
  switch (kind) {
    case Symbol::MSUM:
    case Symbol::MDIFF:
    case Symbol::EXPRESSION:
      // With fewer than two operands nothing is built, so a lone term stays as it is.
      if (n >= 2) createNaryOperation(kind, n);
      return;
    case Symbol::GUARD_EXPRESSION:
    case Symbol::VALUE_EXPRESSION:
      createNaryOperation(kind, 1);
      return;
    case Symbol::FUNCTION_CALL:
      // The function's name arrives as one of the n nodes.
      createFunction(n - 1);
      return;
    case Symbol::SEPARATOR:
    case Symbol::PROD:
    case Symbol::SUM:
    case Symbol::UMINUS:
    case Symbol::XOR:
      return;
    default:
      if (kind >= Symbol::COLORSET_DEFINITION && kind <= Symbol::ELEM) createNaryOperation(kind, n);
      return;
  }
}

void builder::processString(std::string const& literal) { addNode(colexpr_node(literal)); }

void builder::createFunction(int k) {
  std::string name;
  if (k >= 0 && static_cast<std::size_t>(k) < nodes_.size()) {
    auto at = std::next(nodes_.begin(), k);
    name = std::move(at->text_);
    nodes_.erase(at);
  }
  if (name == "PROD")
    createNaryOperation(Symbol::PROD, k);
  else if (name == "SUM")
    createNaryOperation(Symbol::SUM, k);
  else if (name == "CONCAT")
    createNaryOperation(Symbol::CONCAT, k);
  else if (name == "SUBSTR")
    createNaryOperation(Symbol::SUBSTR, k);
  else if (name == "LENGTH")
    createNaryOperation(Symbol::LENGTH, k);
  else {
    createNaryOperation(Symbol::FUNCTION_CALL, k);
    node().text_ = std::move(name);
  }
}

void builder::negateInteger(int value) {
  // Keeps all but the newest node, which is the literal just read, and pushes `value` in its
  // place.
  dropNewest(nodeCount() - 1);
  processInteger(value);
}

syntax_checker::~syntax_checker() = default;

void syntax_checker::processVariable(std::string const&) {}

void syntax_checker::processInteger(int) {}

void syntax_checker::negateInteger(int) {}

void syntax_checker::createOperation(Symbol::TType, int) {}

}  // namespace quor::colexpr
