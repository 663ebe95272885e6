// Diagrams made from lists of values (pairs, intervals, rows of intervals)
// and the portable form a diagram is exported to and imported from. Each
// lays its nodes out with NodeBuilder and runs under onRoots, like the set
// operations in idd_operations.cpp.

#include <quor/auxi/auxi.h>
#include <quor/idd/idd.h>

#include "quor/idd/idd_internal.h"
#include "quor/idd/node_index.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// Every file of the store reports its errors as the store.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd"

namespace quor::idd {

using quor::exc::Exc;

namespace {

// The node of var that leads each of the ascending, distinct values at[i] to
// below(i) and every other value to the empty set.
template <class Below>
std::uint32_t valuesNode(std::uint32_t var, std::vector<std::uint32_t> const& at, Below&& below) {
  NodeBuilder out;
  out.push(0);
  for (std::size_t i = 0; i < at.size(); ++i) {
    out.cut(at[i]);
    out.push(below(i));
    // A next value right above this one starts where this one ends; the
    // largest value has no end, as in mkIdd_.
    bool const adjacent = i + 1 < at.size() && at[i + 1] == at[i] + 1;
    if (!adjacent && at[i] != kNone) {
      out.cut(at[i] + 1);
      out.push(0);
    }
  }
  return out.make(var);
}

// fromPairs on node indices: pairs (value of upper, value of lower), sorted
// and distinct, with upper < lower.
std::uint32_t pairsNode(std::uint32_t upper, std::uint32_t lower,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>> const& pairs) {
  std::vector<std::uint32_t> upperValues, below, lowerValues;
  for (std::size_t i = 0; i < pairs.size();) {
    lowerValues.clear();
    std::size_t j = i;
    for (; j < pairs.size() && pairs[j].first == pairs[i].first; ++j)
      lowerValues.push_back(pairs[j].second);
    upperValues.push_back(pairs[i].first);
    below.push_back(valuesNode(lower, lowerValues, [](std::size_t) { return 1u; }));
    i = j;
  }
  return valuesNode(upper, upperValues, [&below](std::size_t k) { return below[k]; });
}

}  // namespace

Idd fromPairs(unsigned int a, unsigned int b,
              std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
  checkVariable(a);
  checkVariable(b);
  if (a == b)
    throw Exc(QUOR_ORIGIN,
              quor::aux::mkStr("value pairs need two different variables, not %u twice", a));
  // Nodes of the smaller variable lie above: its value comes first.
  if (a > b)
    for (auto& p : pairs) std::swap(p.first, p.second);
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  if (pairs.empty()) return Idd(Idd::EMPTY);
  return onRoots([&] { return pairsNode(std::min(a, b), std::max(a, b), pairs); });
}

namespace {

// Whether the closed intervals ascend apart (each lo <= hi, every hi below
// the next lo) and end below kNone.
bool intervalsInOrder(std::vector<std::pair<std::uint32_t, std::uint32_t>> const& intervals) {
  for (std::size_t k = 0; k < intervals.size(); ++k) {
    auto const& [lo, hi] = intervals[k];
    if (lo > hi || hi >= kNone || (k != 0 && intervals[k - 1].second >= lo)) return false;
  }
  return true;
}

// The node of var that leads the values of the intervals (intervalsInOrder)
// to terminal 1 and every other value to the empty set; one that starts
// right above the one before continues it, so the node stays reduced.
std::uint32_t intervalsNode(std::uint32_t var,
                            std::vector<std::pair<std::uint32_t, std::uint32_t>> const& intervals) {
  NodeBuilder out;
  out.push(0);
  for (std::size_t k = 0; k < intervals.size();) {
    std::uint32_t const lo = intervals[k].first;
    std::uint32_t hi = intervals[k].second;
    for (++k; k < intervals.size() && intervals[k].first == hi + 1; ++k) hi = intervals[k].second;
    out.cut(lo);
    out.push(1);
    out.cut(hi + 1);
    out.push(0);
  }
  return out.make(var);
}

}  // namespace

Idd fromIntervals(unsigned int var,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>> const& intervals) {
  checkVariable(var);
  if (!intervalsInOrder(intervals))
    throw Exc(QUOR_ORIGIN, quor::aux::mkStr("the intervals of variable %u are out of order", var));
  if (intervals.empty()) return Idd(Idd::EMPTY);
  return onRoots([&] { return intervalsNode(var, intervals); });
}

Idd fromRows(unsigned int upper, unsigned int lower, std::vector<value_row> const& rows) {
  checkVariable(upper);
  checkVariable(lower);
  if (upper >= lower)
    throw Exc(QUOR_ORIGIN, quor::aux::mkStr("value rows need an upper variable below the lower "
                                            "one, not %u and %u",
                                            upper, lower));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!(i == 0 || rows[i - 1].upper < rows[i].upper) || !intervalsInOrder(rows[i].lower))
      throw Exc(QUOR_ORIGIN, quor::aux::mkStr("value rows out of order at the row of %u",
                                              static_cast<unsigned>(rows[i].upper)));
  }
  return onRoots([&] {
    std::vector<std::uint32_t> upperValues, below;
    for (value_row const& row : rows) {
      if (row.lower.empty()) continue;
      upperValues.push_back(row.upper);
      below.push_back(intervalsNode(lower, row.lower));
    }
    if (upperValues.empty()) return std::uint32_t{0};
    return valuesNode(upper, upperValues, [&below](std::size_t k) { return below[k]; });
  });
}

portable_diagram exportDiagram(Idd const& d) {
  Idd::checkRoot(d.getRoot());
  portable_diagram out;
  // Each node's position once laid out; a node is laid out after all its
  // children, walked on a work stack of (node, children entered).
  std::unordered_map<std::uint32_t, std::uint32_t> position;
  auto const ref = [&position](std::uint32_t n) { return n <= 1 ? n : 2 + position.at(n); };
  std::vector<std::uint32_t> stack;
  if (d.getRoot() > 1) stack.push_back(d.getRoot());
  while (!stack.empty()) {
    std::uint32_t const n = stack.back();
    if (position.count(n) != 0) {
      stack.pop_back();
      continue;
    }
    Node const& node = Idd::getNode(n);
    bool ready = true;
    for (ListNode const* c = node.children.first(); c != nullptr; c = c->next)
      if (c->value > 1 && position.count(c->value) == 0) {
        stack.push_back(c->value);
        ready = false;
      }
    if (!ready) continue;
    stack.pop_back();
    countSteps(2u * node.children.length());
    out.words.push_back(node.var);
    out.words.push_back(node.children.length());
    ListNode const* b = node.bounds.first();
    for (ListNode const* c = node.children.first(); c != nullptr; c = c->next) {
      out.words.push_back(ref(c->value));
      if (c->next != nullptr) {
        out.words.push_back(b->value);
        b = b->next;
      }
    }
    position.emplace(n, out.nodes++);
  }
  out.root = ref(d.getRoot());
  return out;
}

Idd importDiagram(portable_diagram const& p) {
  auto const bad = [] { return Exc(QUOR_ORIGIN, "the words describe no diagram"); };
  return onRoots([&] {
    std::vector<std::uint32_t> made;
    made.reserve(p.nodes);
    // A child of a node of `var`: a terminal, or an earlier node of a
    // larger variable.
    auto const node = [&](std::uint32_t r, std::uint32_t var) {
      if (r <= 1) return r;
      if (r - 2 >= made.size()) throw bad();
      std::uint32_t const n = made[r - 2];
      if (n > 1 && Idd::getNode(n).var <= var) throw bad();
      return n;
    };
    std::vector<std::uint32_t> const& w = p.words;
    std::size_t at = 0;
    while (made.size() < p.nodes) {
      if (w.size() - at < 3) throw bad();
      std::uint32_t const var = w[at], n = w[at + 1];
      at += 2;
      checkVariable(var);
      if (n == 0 || (w.size() - at + 1) / 2 < n) throw bad();
      NodeBuilder out;
      out.push(node(w[at++], var));
      std::uint32_t bound = 0;
      for (std::uint32_t k = 1; k < n; ++k) {
        // Bounds ascend strictly from above 0.
        if (w[at] <= bound) throw bad();
        bound = w[at];
        out.cut(bound);
        out.push(node(w[at + 1], var));
        at += 2;
      }
      made.push_back(out.make(var));
    }
    if (p.root <= 1) return p.root;
    if (p.root - 2 >= made.size()) throw bad();
    return made[p.root - 2];
  });
}

}  // namespace quor::idd
