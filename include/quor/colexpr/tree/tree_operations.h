#pragma once
// The interfaces of the operations that the traversals of tree_traversal.h
// run over colour-expression trees.
//
// const_operation<R>: a read-only walk with a result per subtree. R is a
//   copyable value with two members the traversal calls:
//     void put(R const& child)    takes in the result of one child subtree
//                                 (an rvalue: put(R&&) may take it over);
//     void finish(R const& post)  takes in what post_order gave for the node.
//   pre_order makes a node's result; in_order's result is discarded.
// const_check<E>: a read-only walk whose check() returns true to skip the
//   node's subtree; the check collects what it wants in its own members.
// modifier<E>: an in-place rewriting walk; each call gets the node and its
//   parent (a default node of kind NONE above the root).
//
// The parameterised variants keep a reference to the environment P they
// work against; it must outlive the operation. They only read it: checks
// and modifiers change their own members or the tree, never the
// environment, so each is made from a `P const&` and keeps that.

#include <quor/colexpr/colexpr_node.h>

namespace quor::misc {

using quor::colexpr::colexpr_node;

template <class R>
class const_operation {
 public:
  virtual ~const_operation() = default;
  virtual R pre_order(colexpr_node const& node) = 0;
  virtual R post_order(colexpr_node const& node) = 0;
  virtual R in_order(colexpr_node const& node) = 0;
};

template <class R, class P>
class const_parameterized_operation : public const_operation<R> {
 public:
  explicit const_parameterized_operation(P const& parameter) : parameter_(parameter) {}

 protected:
  P const& parameter_;
};

template <class E>
class const_check {
 public:
  virtual ~const_check() = default;
  virtual bool check(colexpr_node const& node) = 0;
};

template <class E, class P>
class const_parameterized_check : public const_check<E> {
 public:
  explicit const_parameterized_check(P const& parameter) : parameter_(parameter) {}

 protected:
  P const& parameter_;
};

template <class E>
class modifier {
 public:
  virtual ~modifier() = default;
  virtual void pre_order(colexpr_node& node, colexpr_node const& parent) = 0;
  virtual void post_order(colexpr_node& node, colexpr_node const& parent) = 0;
  virtual void in_order(colexpr_node& node, colexpr_node const& parent) = 0;
};

template <class E, class P>
class parameterized_modifier : public modifier<E> {
 public:
  explicit parameterized_modifier(P const& parameter) : parameter_(parameter) {}

 protected:
  P const& parameter_;
};

// The result of operations that only write text or search: it remembers the
// node's kind and ignores what it is given.
template <class E>
class result_dummy {
 public:
  explicit result_dummy(quor::colexpr::Symbol::TType kind) : kind_(kind) {}
  void put(result_dummy const&) {}
  void finish(result_dummy const&) {}
  quor::colexpr::Symbol::TType kind() const { return kind_; }

 private:
  quor::colexpr::Symbol::TType kind_;
};

}  // namespace quor::misc
