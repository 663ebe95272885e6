#pragma once
// The diagram store's speed-up indexes of long nodes: the child-value index
// (a node's bounds and children in arrays, for search) and the inverse index
// (which intervals lead to a child that lets a value of the variable below
// through), with the searches the set operations make in them.
//
// Nothing here throws but allocation, and nothing reads the store: each
// function is given the node table, and the work it did comes back as a
// number of steps, which the caller counts on the store's work meter (and
// which may refuse there).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <quor/idd/idd.h>
#include <quor/ulist/ulist.h>

namespace quor::idd {

// The end of a last interval, which has none; also "no variable".
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// A long node's bounds and children in arrays, so that a set operation can
// find the intervals that meet a short node's by galloping search instead of
// walking every interval (the lists are linked). Made on first use and kept
// until a collection or a new store reuses node indices; the store keeps
// two per variable (Indexes), so that the recursion below a merge, which
// only reaches larger variables, never replaces the index the merge reads.
struct NodeIndex {
  std::uint32_t node = 0;  // 0: none
  std::vector<std::uint32_t> bounds;
  std::vector<std::uint32_t> children;

  // Makes this the index of node n, whose record is `p`; the steps taken.
  std::uint64_t fill(std::uint32_t n, Node const& p);
};

// For a long node whose non-empty children all test one variable below it,
// which of its intervals lead to a child that is non-empty at which values
// of that variable: so that an intersection with a diagram of that variable
// can find the few intervals whose child meets it instead of intersecting
// every child. Kept like NodeIndex.
struct InverseIndex {
  struct Piece {
    std::uint32_t lo;        // a non-empty interval [lo, hi) of a child
    std::uint32_t hi;        // kNone for the last interval, without end
    std::uint32_t interval;  // the node's interval whose child it is
  };
  std::uint32_t node = 0;       // 0: none
  std::uint32_t below = kNone;  // kNone: the children test no one variable
  std::uint32_t widest = 0;     // the largest hi - lo of a piece
  std::vector<Piece> pieces;    // ascending by lo

  // Makes this the inverse of node n of the table `nodes`; the steps taken.
  std::uint64_t fill(std::uint32_t n, Node const* nodes);

  // The node's intervals, ascending and each once, that hold a piece
  // meeting one of `values` (ascending disjoint intervals [lo, hi), hi
  // kNone: no end); `steps` grows by the pieces looked at.
  std::vector<std::uint32_t> meeting(
      std::vector<std::pair<std::uint32_t, std::uint32_t>> const& values,
      std::uint64_t& steps) const;
};

// The indexes of one kind kept for each variable: two, the one used
// longest ago giving way to a new one.
template <class Index>
class Indexes {
 public:
  // The slot of node n of variable var: n's own when it has one (and then
  // `fresh` is false), else the one used longest ago, emptied.
  Index& slot(std::uint32_t var, std::uint32_t n, std::uint32_t varNr, bool& fresh) {
    if (slots_.size() < varNr) slots_.resize(varNr);
    Pair& pair = slots_[var];
    for (std::uint32_t i = 0; i < 2; ++i)
      if (pair.index[i].node == n) {
        pair.recent = i;
        fresh = false;
        return pair.index[i];
      }
    pair.recent ^= 1u;
    fresh = true;
    Index& index = pair.index[pair.recent];
    index.node = 0;
    return index;
  }
  void forget() {
    for (Pair& pair : slots_) pair.index[0].node = pair.index[1].node = 0;
  }
  void release() { std::vector<Pair>().swap(slots_); }

 private:
  struct Pair {
    Index index[2];
    std::uint32_t recent = 0;
  };
  std::vector<Pair> slots_;
};

// The first position from `from` on whose bound exceeds value, by galloping
// from `from`; every bound before `from` must be at most value. Inline: the
// indexed merge calls it once per interval of its short node.
inline std::size_t gallop(std::vector<std::uint32_t> const& bounds, std::size_t from,
                          std::uint32_t value) {
  std::size_t const n = bounds.size();
  if (from >= n || bounds[from] > value) return from;
  std::size_t lo = from, step = 1;  // bounds[lo] <= value
  while (lo + step < n && bounds[lo + step] <= value) {
    lo += step;
    step *= 2;
  }
  std::size_t const hi = std::min(lo + step, n);
  return static_cast<std::size_t>(
      std::upper_bound(bounds.begin() + static_cast<std::ptrdiff_t>(lo) + 1,
                       bounds.begin() + static_cast<std::ptrdiff_t>(hi), value) -
      bounds.begin());
}

// Calls f(lo, hi, child) for each child of `node` in order, with the
// interval [lo, hi) it stands for (hi kNone for the last), until f answers
// false; false then.
template <class F>
bool eachInterval(Node const& node, F&& f) {
  std::uint32_t lo = 0;
  quor::ulist::Node const* b = node.bounds.first();
  for (quor::ulist::Node const* c = node.children.first(); c != nullptr; c = c->next) {
    std::uint32_t const hi = b != nullptr ? b->value : kNone;
    if (!f(lo, hi, c->value)) return false;
    if (b == nullptr) break;
    lo = hi;
    b = b->next;
  }
  return true;
}

// The values of variable `below` that some path of n (a node of the table
// `nodes`, or a terminal) to terminal 1 lets through, as ascending disjoint
// intervals [lo, hi) (hi kNone: no end), n's variable being at most
// `below`. False when a path to terminal 1 skips `below` (any value goes
// through), or when more than `limit` nodes would have to be walked.
// `steps` grows by the intervals of the nodes walked.
bool valuesAt(Node const* nodes, std::uint32_t n, std::uint32_t below, std::uint32_t limit,
              std::vector<std::pair<std::uint32_t, std::uint32_t>>& out, std::uint64_t& steps);

}  // namespace quor::idd
