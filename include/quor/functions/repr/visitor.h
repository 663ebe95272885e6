#pragma once
// The traversals of function graphs.
//
// visitor<T> and const_visitor<T> walk a graph bottom-up: every child, in
// order and with its whole subtree, before the node itself; then the
// operation *op_ is applied to the node, and visitor<T> folds the node
// (reduce). A child that the operation appends to a node is therefore not
// visited by the same walk. unfolded_visitor<T> walks and applies as
// visitor<T> does without folding: for the graph of a colour term, whose
// steps are 32-bit integer steps that the fold's double arithmetic would
// change ((7 / 2) * 2 folds to 7 where the term's value is 6). creator<T>
// builds a new graph from a source graph through the operation (see there).
//
// All three use explicit work stacks, so graphs of any depth are safe.
//
// Contract for operations: applied to a node, an operation may change that
// node (also replace its children), but must not change nodes above it, nor
// rewrite the inside of an already folded child in place.
//
// An operation may also declare `void enter(RFDAGS const&)`; visitor and
// const_visitor then call it when they reach a node, before its children.

#include <cstddef>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

#include <quor/functions/node_kinds.h>
#include <quor/functions/repr/reduce.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

namespace detail {

template <class T, class = void>
struct has_enter : std::false_type {};
template <class T>
struct has_enter<T, std::void_t<decltype(std::declval<T&>().enter(std::declval<RFDAGS const&>()))>>
    : std::true_type {};

template <class T>
void enter(T* op, RFDAGS const& node) {
  if constexpr (has_enter<T>::value) op->enter(node);
}

// The walk of visitor and unfolded_visitor: op applied to every node
// bottom-up, each node folded after it where Fold is set.
template <class T, bool Fold>
void walkBottomUp(T* op, RFDAGS& node) {
  struct Frame {
    RFDAGS* node;
    std::size_t next;
    detail::FoldHint first;  // how child 0 came out of its fold
  };
  std::vector<Frame> stack;
  stack.push_back({&node, 0, {}});
  detail::enter(op, node);
  while (true) {
    Frame& f = stack.back();
    if (f.next < f.node->children_.size()) {
      RFDAGS* child = &f.node->children_[f.next++];
      detail::enter(op, *child);
      stack.push_back({child, 0, {}});  // f is stale from here
      continue;
    }
    RFDAGS* n = f.node;
    detail::FoldHint const first = f.first;
    stack.pop_back();
    (*op)(*n);
    detail::FoldHint folded;
    if constexpr (Fold)
      folded = detail::reduce(*n, &first);
    else
      (void)first;
    if (stack.empty()) return;
    if (stack.back().next == 1) stack.back().first = folded;
  }
}

}  // namespace detail

template <class T>
class visitor {
 public:
  explicit visitor(T* op) : op_(op) {}

  void operator()(RFDAGS& node) const { detail::walkBottomUp<T, true>(op_, node); }

 private:
  T* op_;
};

template <class T>
class unfolded_visitor {
 public:
  explicit unfolded_visitor(T* op) : op_(op) {}

  void operator()(RFDAGS& node) const { detail::walkBottomUp<T, false>(op_, node); }

 private:
  T* op_;
};

template <class T>
class const_visitor {
 public:
  explicit const_visitor(T* op) : op_(op) {}

  void operator()(RFDAGS const& node) const {
    std::vector<std::pair<RFDAGS const*, std::size_t>> stack;
    stack.emplace_back(&node, 0);
    detail::enter(op_, node);
    while (!stack.empty()) {
      auto& [n, next] = stack.back();
      if (next < n->children_.size()) {
        RFDAGS const* child = &n->children_[next++];
        detail::enter(op_, *child);
        stack.emplace_back(child, 0);
        continue;
      }
      RFDAGS const* done = n;
      stack.pop_back();
      (*op_)(*done);
    }
  }

 private:
  T* op_;
};

// Builds a new graph from a source graph S, bottom-up:
// - S of kind VALUE, IDENT, KIND_6 or ENUM: a copy of S (with its subtree),
//   after op_(copy, copy of seed_);
// - any other S: a new node of S's kind (no children, value 0, empty name,
//   unset id); op_(new node, answer for child) for each child in order; then
//   the new node is folded. Name, value and id of S are not carried over.
// T's call operator takes (RFDAGS&, RFDAGS) and may move from its second
// argument.
template <class T>
class creator {
 public:
  explicit creator(T* op) : op_(op) {}

  RFDAGS operator()(RFDAGS const& source) const {
    if (isLeaf(source)) return leafCopy(source);
    struct Frame {
      RFDAGS const* src;
      std::size_t next;
      RFDAGS built;
      detail::FoldHint first;
    };
    // A deque keeps every frame (and the node under construction) in place.
    std::deque<Frame> stack;
    stack.push_back({&source, 0, RFDAGS(source.type_, kUnsetVarId), {}});
    while (true) {
      Frame& f = stack.back();
      if (f.next < f.src->children_.size()) {
        RFDAGS const& child = f.src->children_[f.next++];
        if (isLeaf(child)) {
          (*op_)(f.built, leafCopy(child));
        } else {
          stack.push_back({&child, 0, RFDAGS(child.type_, kUnsetVarId), {}});
        }
        continue;
      }
      detail::FoldHint const folded = detail::reduce(f.built, &f.first);
      RFDAGS done = std::move(f.built);
      stack.pop_back();
      if (stack.empty()) return done;
      Frame& parent = stack.back();
      (*op_)(parent.built, std::move(done));
      if (parent.next == 1) parent.first = folded;
    }
  }

 private:
  static bool isLeaf(RFDAGS const& n) { return nodeKind(n.type_).leaf; }

  RFDAGS leafCopy(RFDAGS const& n) const {
    RFDAGS copy(n);
    (*op_)(copy, RFDAGS(seed_));
    return copy;
  }

  T* op_;
  // The second operand given with a leaf: a default node.
  RFDAGS seed_;
};

}  // namespace quor::functions
