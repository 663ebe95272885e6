#pragma once
// What the function language knows about each node kind, in one table.
//
// The printer, the builder, evaluation, folding and the rewrites read their
// facts about a kind here instead of listing kinds in switches of their own:
// a new kind is one row of kNodeKinds (node_kinds.cpp) plus the code that is
// really new (its computation, a rewrite of its own).

#include <cstdint>

#include <quor/functions/rfdags.h>

namespace quor::functions {

// How a kind is printed (RFDAGS::toString).
enum class TextForm : unsigned char {
  Fixed,    // open c0 sep c1 ... close: exactly `count` children printed
  Joined,   // open, all children joined by sep, close; needs a child
  Error,    // "error" and every child's text, nothing between
  Nothing,  // no text at all, children neither
  Ident,    // the name, or "p_" and the variable id when it has none
  Value,    // the number ("oo" for positive infinity)
  Literal,  // open (named: open, name, close); no children
  Lookup,   // c0, then {ci} for odd i and ci for even i
  Count,    // count(c0, then ", " or ": " before each further child ...)
};

struct TextLayout {
  TextForm form;
  char const* open;
  char const* sep;
  char const* close;
  unsigned count;  // Fixed: the children printed
  bool named;      // the node's name stands before open (Literal: between open and close)
};

// How the builder's createOperation makes a node of the kind.
enum class BuildArity : unsigned char {
  None,     // no builder operation: ForbiddenOperationException
  Counted,  // takes as many operands as the parameter counter holds
  Fixed,    // takes `operands` operands
  Lookup,   // counted, names at even places become KIND_3
};

// How evaluation treats a node of the kind.
enum class EvalClass : unsigned char {
  Refused,     // ForbiddenOperationException
  Constant,    // its value_
  Variable,    // the argument's value at its variable id
  ChildCount,  // the number of its children (no child is evaluated)
  Operator,    // evaluates children, starting with `first`, and combines them
  Lookup,      // the grid lookup that variable binding appended (KIND_5 child)
};

// The child an operator evaluates first.
enum class FirstChild : unsigned char { C0, C1, Last };

// The constant-folding rule of the kind (reduce).
enum class FoldRule : unsigned char { None, Sum, Prod, Max, Min, Minus, Divide };

struct NodeKind {
  // Evaluation first: it reads the table once per node.
  EvalClass eval;
  unsigned char evalOperands;  // the fewest children an Operator needs
  FirstChild first;
  FoldRule fold;
  BuildArity build;
  unsigned char buildOperands;  // BuildArity::Fixed
  // An identifier: carries a name and, once bound, a variable id (IDENT,
  // KIND_6). Substitution and name collection look at these and FUNCTION.
  bool variable;
  // Copied whole by the creator traversal and by folding: the leaves
  // VALUE, ENUM, IDENT and KIND_6.
  bool leaf;
  // Takes a list of parameters in which a regular expression may stand for
  // the variables it matches (PROD, SUM, MIN, MAX, HASH, VARDEF).
  bool expandsPatterns;
  // printSymbol's text: the short diagnostic name, "unkown op" for most.
  char const* symbol;
  TextLayout text;
};

// Kinds 0 to kNodeKindCount - 1 have rows; any other value reads the row of
// an unknown kind (no text form, no operation, never evaluated).
inline constexpr std::int32_t kNodeKindCount = 75;
extern NodeKind const kNodeKinds[kNodeKindCount];
extern NodeKind const kUnknownNodeKind;

inline NodeKind const& nodeKind(std::int32_t type) {
  // One unsigned comparison also sends every negative value to the unknown row.
  auto const index = static_cast<std::uint32_t>(type);
  return index < static_cast<std::uint32_t>(kNodeKindCount) ? kNodeKinds[index] : kUnknownNodeKind;
}

// Identifier kinds substitution replaces by name: FUNCTION, IDENT, KIND_6.
inline bool isNamedKind(std::int32_t type) {
  return type == Symbol::FUNCTION || nodeKind(type).variable;
}

// Constants: VALUE and ENUM, whose value_ is their value.
inline bool isConstantKind(std::int32_t type) {
  NodeKind const& k = nodeKind(type);
  return k.leaf && !k.variable;
}

}  // namespace quor::functions
