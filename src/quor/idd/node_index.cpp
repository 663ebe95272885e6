/*
 * Builds the two per-node search indexes from a node's linked lists, answers queries on them, and
 * collects which values of a variable a node lets through. NodeIndex::fill copies a node's bounds
 * and children into arrays. InverseIndex::fill gathers the non-empty intervals of each child,
 * tagged with the parent interval that leads to that child, sorted by start. meeting then looks up
 * these pieces to find the parent intervals whose child overlaps given value intervals. Each
 * function returns or adds a step count for the caller's work meter.
 */
#include "quor/idd/node_index.h"

namespace quor::idd {

using ListNode = quor::ulist::Node;

std::uint64_t NodeIndex::fill(std::uint32_t n, Node const& p) {
  bounds.clear();
  children.clear();
  for (ListNode const* b = p.bounds.first(); b != nullptr; b = b->next) bounds.push_back(b->value);
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next)
    children.push_back(c->value);
  node = n;
  // The steps are the node's number of children.
  return p.children.length();
}

std::uint64_t InverseIndex::fill(std::uint32_t n, Node const* nodes) {
  Node const& p = nodes[n];
  std::uint64_t steps = 0;
  below = kNone;
  widest = 0;
  pieces.clear();
  std::uint32_t interval = 0;
  std::uint32_t tested = kNone;
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next, ++interval) {
    if (c->value == 0) continue;
    // A child that is terminal 1, or two children testing different variables, leave no single
    // variable below. The pieces are emptied and below stays kNone, but node is still set so the
    // slot keeps this node.
    if (c->value == 1 || (tested != kNone && nodes[c->value].var != tested)) {
      pieces.clear();
      node = n;
      return steps;
    }
    Node const& child = nodes[c->value];
    tested = child.var;
    steps += child.children.length();
    eachInterval(child, [&](std::uint32_t lo, std::uint32_t hi, std::uint32_t k) {
      if (k != 0) {
        pieces.push_back({lo, hi, interval});
        widest = std::max(widest, hi - lo);
      }
      return true;
    });
  }
  // Stable, so pieces with equal lo stay in interval order.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](Piece const& x, Piece const& y) { return x.lo < y.lo; });
  below = tested;
  node = n;
  return steps;
}

std::vector<std::uint32_t> InverseIndex::meeting(
    std::vector<std::pair<std::uint32_t, std::uint32_t>> const& values,
    std::uint64_t& steps) const {
  std::vector<std::uint32_t> found;
  for (auto const& [lo, hi] : values) {
    // A piece meets [lo, hi) when it starts below hi and ends above lo; an
    // end kNone is read as holding the largest value, which a last interval
    // does (one that only runs up to it just costs a needless recursion).
    // Ending at or above lo, a piece starts at or above lo - widest.
    std::uint32_t const from = lo > widest ? lo - widest : 0;
    // With lo 10 and widest 4, from is 6: a piece starting below 6 ends at 9 at most, so it cannot
    // meet [10, hi).
    auto it = std::lower_bound(pieces.begin(), pieces.end(), from,
                               [](Piece const& x, std::uint32_t v) { return x.lo < v; });
    for (; it != pieces.end() && (it->lo < hi || hi == kNone); ++it) {
      ++steps;
      if (it->hi > lo || it->hi == kNone) found.push_back(it->interval);
    }
  }
  // One interval can be found through several values or pieces, so sort and unique list it once.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

bool valuesAt(Node const* nodes, std::uint32_t n, std::uint32_t below, std::uint32_t limit,
              std::vector<std::pair<std::uint32_t, std::uint32_t>>& out, std::uint64_t& steps) {
  out.clear();
  // seen stays sorted so lower_bound spots nodes already queued, and its size is what limit caps.
  std::vector<std::uint32_t> stack{n}, seen{n};  // seen ascends
  while (!stack.empty()) {
    std::uint32_t const m = stack.back();
    stack.pop_back();
    if (m == 0) continue;
    if (m == 1 || nodes[m].var > below) return false;
    Node const& node = nodes[m];
    steps += node.children.length();
    bool const walked =
        eachInterval(node, [&](std::uint32_t lo, std::uint32_t hi, std::uint32_t c) {
          if (c == 0) return true;
          // At the node testing below, its intervals are collected instead of descending.
          if (node.var == below) {
            out.emplace_back(lo, hi);
          } else if (auto at = std::lower_bound(seen.begin(), seen.end(), c);
                     at == seen.end() || *at != c) {
            if (seen.size() >= limit) return false;
            seen.insert(at, c);
            stack.push_back(c);
          }
          return true;
        });
    if (!walked) return false;
  }
  // After sorting, overlapping or touching intervals merge, e.g. [0,3),[3,5),[7,9) become
  // [0,5),[7,9). A kNone end wins the max and so stays open.
  std::sort(out.begin(), out.end());
  std::size_t kept = 0;
  for (auto const& piece : out) {
    if (kept > 0 && piece.first <= out[kept - 1].second)
      out[kept - 1].second = std::max(out[kept - 1].second, piece.second);
    else
      out[kept++] = piece;
  }
  out.resize(kept);
  return true;
}

}  // namespace quor::idd
