#pragma once
// Evaluation of a colour expression that computes each of its repeated
// subtrees once. Inlined colour functions repeat subtrees: a function that
// calls the one below twice per level (h1(x) = (h0(x) + h0(x)) / 2, ...,
// eighteen levels) inlines to some 2^20 nodes, but holds fewer than a
// hundred different subtrees.
//
// shared_subtrees numbers the subtrees of one tree once (equal subtrees:
// same kind, text and value, equal children in order), and visit_shared
// runs an evaluation of eval.h as quor::misc::visitor_complete_tree does
// (skipping the children of a result computed whole alike), except that a
// subtree equal to one this walk has evaluated already gives that one's
// result (a copy) without being walked. The result is the same:
// an evaluation's result depends on the subtree and the environment only,
// and an error of a subtree would have come from its first occurrence.
//
//     shared_subtrees const shared(tree);          // once per tree
//     colexpr_node v = simplify(tree, env, shared); // once per binding
//
// A tree of fewer than 64 nodes, or one whose repeats would save less than
// half the walk, is not numbered: its walks are the plain ones.
//
// Lifetime: the object keeps the addresses of the tree's nodes; the tree must
// outlive it and stay unchanged. It may be moved, not copied.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/tree_traversal.h>

namespace quor::colexpr {

class shared_subtrees {
 public:
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

  // No tree: every walk is the plain one.
  shared_subtrees();
  explicit shared_subtrees(colexpr_node const& root);
  shared_subtrees(shared_subtrees&&) noexcept;
  shared_subtrees& operator=(shared_subtrees&&) noexcept;
  shared_subtrees(shared_subtrees const&) = delete;
  shared_subtrees& operator=(shared_subtrees const&) = delete;
  ~shared_subtrees();

  // Whether walks take repeated subtrees once.
  bool shares() const { return slots_ != 0; }
  // The nodes of the tree, and those one shared walk evaluates.
  std::uint64_t nodes() const { return nodes_; }
  std::uint64_t reached() const { return reached_; }
  // The slots of the repeated subtrees, and a node's slot (kNoSlot: none).
  std::uint32_t slots() const { return slots_; }
  std::uint32_t slotOf(colexpr_node const* node) const;

 private:
  struct table;
  std::unique_ptr<table> table_;
  std::uint32_t slots_ = 0;
  std::uint64_t nodes_ = 0;
  std::uint64_t reached_ = 0;
};

// The walk of visitor_complete_tree<Op> over `root`, `shared` numbering that
// tree (or a tree holding it), taking each repeated subtree once. The
// operation's result type must have a metered_copy (eval.h), which charges
// the work meter for what a copy copies.
template <class Op>
auto visit_shared(Op& op, colexpr_node const& root, shared_subtrees const& shared)
    -> decltype(op.pre_order(root)) {
  using R = decltype(op.pre_order(root));
  if (!shared.shares()) return quor::misc::visitor_complete_tree<Op>(op).visit_(root);
  std::vector<std::optional<R>> memo(shared.slots());
  struct Frame {
    colexpr_node const* node;
    std::size_t next;
    R result;
    std::uint32_t slot;
  };
  std::vector<Frame> stack;
  stack.reserve(16);
  auto enter = [&](colexpr_node const* node, std::uint32_t slot) {
    stack.push_back(Frame{node, 0, op.pre_order(*node), slot});
    if (quor::misc::computedWhole(stack.back().result)) stack.back().next = node->children_.size();
  };
  enter(&root, shared_subtrees::kNoSlot);
  for (;;) {
    Frame& top = stack.back();
    auto const& children = top.node->children_;
    if (top.next < children.size()) {
      if (top.next > 0) op.in_order(*top.node);
      colexpr_node const* child = &children[top.next++];
      std::uint32_t const slot = shared.slotOf(child);
      if (slot != shared_subtrees::kNoSlot && memo[slot]) {
        top.result.put(metered_copy(*memo[slot]));
        continue;
      }
      enter(child, slot);  // `top` is stale now
      continue;
    }
    top.result.finish(op.post_order(*top.node));
    if (stack.size() == 1) return std::move(top.result);
    // The result goes to its parent from its frame, which goes after:
    // moving it out first would move each result of each binding twice.
    if (top.slot != shared_subtrees::kNoSlot) memo[top.slot].emplace(metered_copy(top.result));
    stack[stack.size() - 2].result.put(std::move(top.result));
    stack.pop_back();
  }
}

// The simplified tree of `node` and the truth of a guard as the unfolder
// evaluates them per binding, `shared` numbering that tree or one holding
// it: a failing step of arithmetic throws arithmetic_exc
// (colexpr_node_refusing_generator), and so does a guard that it leaves
// without a value (col_expr_guard_truth_generator, its comparisons'
// operands simplified the shared way too).
colexpr_node simplify(colexpr_node const& node, environment const& env,
                      shared_subtrees const& shared);
bool holds(colexpr_node const& guard, environment const& env, shared_subtrees const& shared);

}  // namespace quor::colexpr
