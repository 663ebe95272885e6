/*
 * Finds the repeated subtrees of a colour-expression tree so that each is evaluated once. It runs
 * numberSubtrees with node_traits and keeps three things: the node count, the count a shared walk
 * reaches, and the map from node addresses to slots. slotOf answers kNoSlot for a node that has no
 * slot. simplify and holds pass the result to visit_shared together with their generator.
 */
#include <quor/colexpr/eval/shared_subtrees.h>

#include <functional>
#include <string>

#include <quor/auxi/name_hash.h>
#include <quor/colexpr/eval/eval.h>

#include "quor/colexpr/eval/subtree_numbering.h"

namespace quor::colexpr {

namespace {

struct node_traits {
  static std::vector<colexpr_node> const& children(colexpr_node const& n) { return n.children_; }
  // A value's multiplier depends on its alternative (31, 37 or 41), so an int and a string that
  // hash alike still give different results.
  static std::size_t hash(colexpr_node const& n) {
    std::size_t h =
        std::hash<int>()(static_cast<int>(n.type_)) * 31 + quor::aux::NameHash()(n.text_);
    if (int const* i = boost::get<int>(&n.value_)) return h * 31 + std::hash<int>()(*i);
    if (double const* d = boost::get<double>(&n.value_)) return h * 37 + std::hash<double>()(*d);
    return h * 41 + quor::aux::NameHash()(boost::get<std::string>(n.value_));
  }
  // Children are left out on purpose: numberSubtrees compares them itself, by their classes.
  static bool same(colexpr_node const& a, colexpr_node const& b) {
    return a.type_ == b.type_ && a.text_ == b.text_ && a.value_ == b.value_;
  }
};

}  // namespace

struct shared_subtrees::table {
  std::unordered_map<void const*, std::uint32_t> slots;
};

shared_subtrees::shared_subtrees() = default;

shared_subtrees::shared_subtrees(colexpr_node const& root) {
  // The tick runs once for each node numbered, so a long numbering can still be interrupted.
  detail::sharing_plan plan =
      detail::numberSubtrees<colexpr_node, node_traits>(root, [] { evaluation_tick(); });
  nodes_ = plan.nodes;
  reached_ = plan.reached;
  slots_ = plan.slotCount;
  // The table is allocated only when some subtree has a slot. Otherwise slotOf returns kNoSlot
  // without searching.
  if (slots_ != 0) {
    table_ = std::make_unique<table>();
    table_->slots = std::move(plan.slots);
  }
}

shared_subtrees::shared_subtrees(shared_subtrees&&) noexcept = default;
shared_subtrees& shared_subtrees::operator=(shared_subtrees&&) noexcept = default;
shared_subtrees::~shared_subtrees() = default;

// The keys are node addresses, so only nodes of the tree object that was numbered can be found.
std::uint32_t shared_subtrees::slotOf(colexpr_node const* node) const {
  if (!table_) return kNoSlot;
  auto const it = table_->slots.find(node);
  return it == table_->slots.end() ? kNoSlot : it->second;
}

colexpr_node simplify(colexpr_node const& node, environment const& env,
                      shared_subtrees const& shared) {
  colexpr_node_refusing_generator op(env);
  return visit_shared(op, node, shared).node_;
}

bool holds(colexpr_node const& guard, environment const& env, shared_subtrees const& shared) {
  col_expr_guard_truth_generator op(env, shared);
  return visit_shared(op, guard, shared).truth();
}

}  // namespace quor::colexpr
