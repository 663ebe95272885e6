#pragma once
// The numbering of equal subtrees behind the shared evaluations of colour
// expressions (quor/colexpr/eval/shared_subtrees.h) and of function graphs
// over colours (ColExprEvaluator): for one tree, the nodes a walk that takes
// each repeated subtree once reaches, and a slot for each of them whose
// subtree occurs more than once.
//
// Two subtrees are equal when their roots are (kind and contents, as
// `Traits::same` says) and their children are equal in order. A leaf gets
// no slot: it is as cheap to evaluate as to look up.
//
// Work and memory are linear in the tree, on explicit stacks; the numbering
// gives up (and the caller walks the plain way) once a tree shows too few
// repeated subtrees to pay for the look-ups.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quor::colexpr::detail {

// The result of a numbering: `slots` maps each node the shared walk reaches
// whose subtree occurs again (its first occurrence and every later one) to
// its slot; empty when the tree is not worth sharing.
struct sharing_plan {
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

  std::unordered_map<void const*, std::uint32_t> slots;
  std::uint32_t slotCount = 0;
  // The nodes of the tree, and those a shared walk evaluates.
  std::uint64_t nodes = 0;
  std::uint64_t reached = 0;

  std::uint32_t slotOf(void const* node) const {
    if (slots.empty()) return kNoSlot;
    auto const it = slots.find(node);
    return it == slots.end() ? kNoSlot : it->second;
  }
};

// A tree of fewer nodes is not numbered.
constexpr std::uint64_t kMinSharedNodes = 64;

// Numbers the tree of `root`. Traits gives, for a node n:
//   Traits::children(n)  its children, a random-access container of Node;
//   Traits::hash(n)      a hash of its kind and contents;
//   Traits::same(a, b)   whether a and b are equal apart from their children.
// `tick` is called once per node numbered (for an interrupt poll).
template <class Node, class Traits, class Tick>
sharing_plan numberSubtrees(Node const& root, Tick&& tick) {
  sharing_plan plan;
  {
    std::vector<Node const*> work{&root};
    while (!work.empty()) {
      Node const* n = work.back();
      work.pop_back();
      ++plan.nodes;
      for (auto const& c : Traits::children(*n)) work.push_back(&c);
    }
  }
  plan.reached = plan.nodes;
  if (plan.nodes < kMinSharedNodes) return plan;

  // Bottom-up: a class per distinct subtree, found by its root and the
  // classes of its children; per node in pre-order its class and size.
  struct Class {
    Node const* root;
    std::uint32_t firstChild;  // into childClasses
    std::uint32_t childCount;
    std::uint32_t occurrences;
  };
  std::vector<Class> classes;
  std::vector<std::uint32_t> childClasses;
  std::unordered_multimap<std::size_t, std::uint32_t> byHash;
  std::vector<std::uint32_t> classOf, sizeOf;
  struct Frame {
    Node const* node;
    std::size_t next;
    std::uint32_t pre;
  };
  std::vector<Frame> stack{{&root, 0, 0}};
  std::vector<std::uint32_t> done;  // classes of completed children, in order
  std::vector<std::uint32_t> sizes;
  classOf.push_back(0);
  sizeOf.push_back(0);
  std::uint64_t numbered = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    auto const& children = Traits::children(*top.node);
    if (top.next < children.size()) {
      Node const* child = &children[top.next++];
      auto const pre = static_cast<std::uint32_t>(classOf.size());
      classOf.push_back(0);
      sizeOf.push_back(0);
      stack.push_back(Frame{child, 0, pre});
      continue;
    }
    tick();
    ++numbered;
    std::size_t const k = children.size();
    std::uint32_t const* own = done.data() + (done.size() - k);
    std::size_t h = Traits::hash(*top.node) ^ (k * 0x9E3779B97F4A7C15ull);
    std::uint32_t size = 1;
    for (std::size_t i = 0; i < k; ++i) {
      h = (h ^ own[i]) * 0x100000001B3ull;
      size += sizes[sizes.size() - k + i];
    }
    std::uint32_t found = sharing_plan::kNoSlot;
    auto const range = byHash.equal_range(h);
    for (auto it = range.first; it != range.second && found == sharing_plan::kNoSlot; ++it) {
      Class const& c = classes[it->second];
      if (c.childCount != k || !Traits::same(*c.root, *top.node)) continue;
      bool equal = true;
      for (std::size_t i = 0; i < k && equal; ++i) equal = childClasses[c.firstChild + i] == own[i];
      if (equal) found = it->second;
    }
    if (found == sharing_plan::kNoSlot) {
      found = static_cast<std::uint32_t>(classes.size());
      classes.push_back(Class{top.node, static_cast<std::uint32_t>(childClasses.size()),
                              static_cast<std::uint32_t>(k), 0});
      childClasses.insert(childClasses.end(), own, own + k);
      byHash.emplace(h, found);
    }
    ++classes[found].occurrences;
    classOf[top.pre] = found;
    sizeOf[top.pre] = size;
    done.resize(done.size() - k);
    sizes.resize(sizes.size() - k);
    done.push_back(found);
    sizes.push_back(size);
    stack.pop_back();
    // A tree of few repeats is walked the plain way; give up early on it.
    if (numbered >= 65536 && classes.size() > numbered / 2) return plan;
  }
  plan.reached = 0;

  // Top-down in pre-order, into the first occurrence of each subtree only.
  std::vector<std::uint32_t> slotOfClass(classes.size(), sharing_plan::kNoSlot);
  std::vector<std::pair<Node const*, std::uint32_t>> walk{{&root, 0}};  // node, pre-order index
  while (!walk.empty()) {
    auto const [node, pre] = walk.back();
    walk.pop_back();
    ++plan.reached;
    auto const& children = Traits::children(*node);
    std::uint32_t const c = classOf[pre];
    if (!children.empty() && classes[c].occurrences > 1) {
      bool const seen = slotOfClass[c] != sharing_plan::kNoSlot;
      if (!seen) slotOfClass[c] = plan.slotCount++;
      plan.slots.emplace(node, slotOfClass[c]);
      if (seen) continue;
    }
    // The children's pre-order indices follow from their sizes; pushed in
    // reverse, so that the first is taken first.
    std::uint32_t next = pre + 1;
    for (auto const& child : children) {
      walk.emplace_back(&child, next);
      next += sizeOf[next];
    }
    std::reverse(walk.end() - static_cast<std::ptrdiff_t>(children.size()), walk.end());
  }
  // Sharing that saves less than half the walk is not worth its look-ups.
  if (plan.reached * 2 > plan.nodes) {
    plan.slots.clear();
    plan.slotCount = 0;
    plan.reached = plan.nodes;
  }
  return plan;
}

}  // namespace quor::colexpr::detail
