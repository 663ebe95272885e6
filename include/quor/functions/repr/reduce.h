#pragma once
// Constant folding of one function-graph node.
//
// Folding scans a node's operands in order: constants (VALUE or ENUM nodes)
// gather into one VALUE node at the place of the first constant that is not
// the operation's neutral element; neutral constants vanish unless they come
// first; operands of the kind named by the operation's rule (ADD under ADD
// and SUM, MUL under MUL and PROD, MAX under MAX, MIN under MIN) are merged
// into the operand list. A node left with one operand is replaced by it.
// Subtraction and division never merge: their nodes have two operands.

#include <cstddef>
#include <limits>
#include <vector>

#include <quor/functions/rfdags.h>

namespace quor::functions {

// Operation tags selecting a folding rule; they carry no data.
struct sum {};
struct prod {};
struct max {};
struct min {};
struct minus {};
struct divide {};

// The rule of each tag: how a further constant c combines into the constant a
// collected so far, the neutral element, and the operand kind merged in place
// (`merges` false: none).
template <class Op>
struct fold_rule;

template <>
struct fold_rule<sum> {
  static constexpr bool merges = true;
  static constexpr Symbol::TType merged = Symbol::ADD;
  static constexpr double neutral = 0.0;
  static double combine(double a, double c) { return c + a; }
};

template <>
struct fold_rule<prod> {
  static constexpr bool merges = true;
  static constexpr Symbol::TType merged = Symbol::MUL;
  static constexpr double neutral = 1.0;
  static double combine(double a, double c) { return c * a; }
};

template <>
struct fold_rule<max> {
  static constexpr bool merges = true;
  static constexpr Symbol::TType merged = Symbol::MAX;
  static constexpr double neutral = std::numeric_limits<double>::lowest();
  static double combine(double a, double c) { return a > c ? a : c; }
};

template <>
struct fold_rule<min> {
  static constexpr bool merges = true;
  static constexpr Symbol::TType merged = Symbol::MIN;
  static constexpr double neutral = std::numeric_limits<double>::max();
  static double combine(double a, double c) { return a < c ? a : c; }
};

template <>
struct fold_rule<minus> {
  static constexpr bool merges = false;
  static constexpr Symbol::TType merged = static_cast<Symbol::TType>(-1);
  static constexpr double neutral = 0.0;
  static double combine(double a, double c) { return a - c; }
};

template <>
struct fold_rule<divide> {
  static constexpr bool merges = false;
  static constexpr Symbol::TType merged = static_cast<Symbol::TType>(-1);
  static constexpr double neutral = 1.0;
  static double combine(double a, double c) { return a / c; }
};

using OperandIterator = std::vector<RFDAGS>::iterator;

// Appends the folded operands of [begin, end) to `out`. `position` is the
// index in `out` of the constant collected so far, negative while there is
// none; both carry over between calls. The operands are copied, not changed.
template <class Op>
struct reduceCommutativeOP_ {
  void operator()(std::vector<RFDAGS>& out, int& position, OperandIterator begin,
                  OperandIterator end) const;
};

template <class Op>
struct reduceNonCommutativeOP_ {
  void operator()(std::vector<RFDAGS>& out, int& position, OperandIterator begin,
                  OperandIterator end) const;
};

// Folds one node in place; nodes of kinds without a folding rule are left
// unchanged. Merged operands are scanned with a work stack, so a nesting of
// any depth is safe.
void reduce(RFDAGS& node);

namespace detail {

// What a fold leaves behind that lets the fold of the parent take the
// node's operand list over without scanning it again. `valid` only when the
// node kept an operand list (it was not replaced by a single operand) and is
// of a kind that a parent merges (ADD, MUL, MAX, MIN), and scanning the list
// once more would give it back unchanged: it then holds no operand of its
// own kind and at most one constant, at `position`, not neutral unless it
// comes first. The
// list is recognised by its storage (`data`, `size`) and the node's kind.
struct FoldHint {
  bool valid = false;
  Symbol::TType type = static_cast<Symbol::TType>(-1);
  RFDAGS const* data = nullptr;
  std::size_t size = 0;
  int position = -1;
};

// reduce, where `first` (may be null) describes how the node's first operand
// was folded. The hint is honoured only when the first operand still has the
// recorded kind and operand storage; a caller must not change the inside of
// that operand list in place between the two folds.
FoldHint reduce(RFDAGS& node, FoldHint const* first);

}  // namespace detail

}  // namespace quor::functions
