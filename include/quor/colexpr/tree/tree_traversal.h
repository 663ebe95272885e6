#pragma once
// The three walks over colour-expression trees. Each holds a reference to
// the operation it runs (calls go through its virtual slots, so an object of
// a class derived from Op may be passed) and is entered through visit_.
//
// visitor_complete_tree<Op>: for each node, pre_order (its result becomes the
//   node's result), then the children in order with in_order between any two
//   of them (never before the first or after the last), each child's result
//   passed to put; then post_order, passed to finish. A child's result is
//   handed to put as an rvalue and destroyed right after, so a result type
//   may take put(R&&) to keep what the child built without copying it.
//   A result whose pre_order computed it whole, operands included, says so
//   by a member whole() that returns true: its children are then not
//   walked, since put would only drop their results (and each operand of
//   a chain succ(succ(...)) would compute the whole rest of the chain
//   again). An operation that needs to know the root of a walk declares
//   begin_walk(root): it is called before the root's pre_order, and what
//   it returns lives until the walk ends, by its end or an exception.
// visitor_incomplete_tree<Check>: for each node, check; true skips the
//   node's subtree, otherwise the children follow in order.
// modifier_complete_tree<Mod>: for each node, pre_order (which may change
//   the node and replace its children); then, over the children as they
//   stand after pre_order, in_order before every child (the first included)
//   and the child's own walk; then post_order. in_order and the children's
//   walks may change the children's contents but must not add, remove or
//   reallocate the node's children; post_order may change anything.
//
// Trees can be as deep as their text is long, so the walks keep their own
// work stack instead of recursing. An exception from the operation leaves
// the walk at once; partial results are destroyed.

#include <cstddef>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <quor/colexpr/colexpr_node.h>

// The templates of this folder stay in namespace quor::misc, not
// quor::colexpr: quor::misc::expression, the traversals and the operation
// interfaces are names of the library's interface that callers spell out.
namespace quor::misc {

namespace traversal_detail {
template <class R>
auto whole(R const& result, int) -> decltype(result.whole()) {
  return result.whole();
}
template <class R>
bool whole(R const&, long) {
  return false;
}
template <class Op>
auto beginWalk(Op& op, quor::colexpr::colexpr_node const& root, int)
    -> decltype(op.begin_walk(root)) {
  return op.begin_walk(root);
}
template <class Op>
int beginWalk(Op&, quor::colexpr::colexpr_node const&, long) {
  return 0;
}
}  // namespace traversal_detail

// Whether a walk skips the children of the node whose pre_order gave
// `result` (visitor_complete_tree).
template <class R>
bool computedWhole(R const& result) {
  return traversal_detail::whole(result, 0);
}

template <class Op>
class visitor_complete_tree {
 public:
  using result_type =
      decltype(std::declval<Op&>().pre_order(std::declval<quor::colexpr::colexpr_node const&>()));

  // Frames held without an allocation: evaluations walk shallow trees once
  // per binding, and an allocation per walk costs more than the walk.
  static constexpr std::size_t kInitialDepth = 8;

  explicit visitor_complete_tree(Op& op) : op_(op) {}

  result_type visit_(quor::colexpr::colexpr_node const& root) const {
    struct Frame {
      quor::colexpr::colexpr_node const* node;
      std::size_t next;
      result_type result;
    };
    [[maybe_unused]] auto const walk = traversal_detail::beginWalk(op_, root, 0);
    boost::container::small_vector<Frame, kInitialDepth> stack;
    auto enter = [&](quor::colexpr::colexpr_node const* node) {
      stack.push_back(Frame{node, 0, op_.pre_order(*node)});
      if (computedWhole(stack.back().result)) stack.back().next = node->children_.size();
    };
    enter(&root);
    while (true) {
      Frame& top = stack.back();
      auto const& children = top.node->children_;
      if (top.next < children.size()) {
        if (top.next > 0) op_.in_order(*top.node);
        enter(&children[top.next++]);  // `top` is stale now
        continue;
      }
      top.result.finish(op_.post_order(*top.node));
      if (stack.size() == 1) return std::move(top.result);
      result_type done = std::move(top.result);
      stack.pop_back();
      stack.back().result.put(std::move(done));
    }
  }

 private:
  Op& op_;
};

template <class Check>
class visitor_incomplete_tree {
 public:
  explicit visitor_incomplete_tree(Check& check) : check_(check) {}

  void visit_(quor::colexpr::colexpr_node const& root) const {
    std::vector<quor::colexpr::colexpr_node const*> stack{&root};
    while (!stack.empty()) {
      quor::colexpr::colexpr_node const* node = stack.back();
      stack.pop_back();
      if (check_.check(*node)) continue;
      auto const& children = node->children_;
      for (std::size_t i = children.size(); i-- > 0;) stack.push_back(&children[i]);
    }
  }

 private:
  Check& check_;
};

template <class Mod>
class modifier_complete_tree {
 public:
  explicit modifier_complete_tree(Mod& mod) : mod_(mod) {}

  void visit_(quor::colexpr::colexpr_node& root, quor::colexpr::colexpr_node const& parent) const {
    struct Frame {
      quor::colexpr::colexpr_node* node;
      quor::colexpr::colexpr_node const* parent;
      std::size_t next;
      std::size_t count;  // the number of children after pre_order
    };
    mod_.pre_order(root, parent);
    std::vector<Frame> stack;
    stack.push_back(Frame{&root, &parent, 0, root.children_.size()});
    while (!stack.empty()) {
      Frame& top = stack.back();
      // The size is checked again after in_order: a modifier that breaks
      // the contract and drops children ends the node's walk instead of
      // reading past its children.
      if (top.next < top.count && top.next < top.node->children_.size()) {
        mod_.in_order(*top.node, *top.parent);
        if (top.next >= top.node->children_.size()) {
          top.next = top.count;
          continue;
        }
        quor::colexpr::colexpr_node* node = top.node;
        quor::colexpr::colexpr_node* child = &node->children_[top.next++];
        mod_.pre_order(*child, *node);
        stack.push_back(Frame{child, node, 0, child->children_.size()});  // `top` is stale now
        continue;
      }
      mod_.post_order(*top.node, *top.parent);
      stack.pop_back();
    }
  }

 private:
  Mod& mod_;
};

}  // namespace quor::misc
