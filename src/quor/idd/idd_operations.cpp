// Comparison diagrams and the set operations: union, intersection and
// difference through one apply/combine recursion, with its cached merge of
// two nodes, and negation. The recursion and what it calls per node stay in
// this file, so that the compiler sees them together: it is the hottest code
// of the unfolder.

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/idd/detail/store.h>
#include <quor/idd/idd.h>

#include "quor/idd/idd_internal.h"
#include "quor/idd/node_index.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

// Every file of the store reports its errors as the store.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd"

namespace quor::idd {

using quor::exc::Exc;

namespace {

enum BasicOp : std::uint32_t { UNION = 0, INTERSECTION = 1, DIFFERENCE = 2 };

std::uint32_t combine(std::uint32_t op, std::uint32_t a, std::uint32_t b);

// The terminal and trivial cases, which never reach the cache.
inline std::uint32_t apply(std::uint32_t op, std::uint32_t a, std::uint32_t b) {
  switch (op) {
    case UNION:
      if (a == 0) return b;
      if (b == 0) return a;
      if (a == 1 || b == 1) return 1;
      if (a == b) return a;
      break;
    case INTERSECTION:
      if (b == 0 || a == 0) return 0;
      if (a == 1) return b;
      if (b == 1) return a;
      if (a == b) return a;
      break;
    default:
      if (a == 0) return 0;
      if (b == 0) return a;
      if (a == b) return 0;
      if (b == 1) return 0;
      break;
  }
  return combine(op, a, b);
}

// Whether op gives `fixed` for child c whatever the child of the other
// operand; first tells on which side of op c stands.
inline bool absorbs(std::uint32_t op, bool first, std::uint32_t c, std::uint32_t& fixed) {
  switch (op) {
    case UNION:
      fixed = 1;
      return c == 1;
    case INTERSECTION:
      fixed = 0;
      return c == 0;
    default:
      fixed = 0;
      return first ? c == 0 : c == 1;
  }
}

// Random access to node n's intervals, made on first use (see NodeIndex).
NodeIndex const& indexOf(std::uint32_t n) {
  Node const& p = store.nodes[n];
  bool fresh;
  NodeIndex& index = store.indexes.slot(p.var, n, store.varNr, fresh);
  if (fresh) countSteps(index.fill(n, p));
  return index;
}

// A long node needs this many intervals, and this many times the short
// one's, before merging by search beats walking both lists.
constexpr std::uint32_t kIndexedLength = 32;
constexpr std::uint32_t kIndexedRatio = 8;
// The most nodes valuesAt walks for intersectThroughInverse.
constexpr std::uint32_t kValuesWalk = 256;

// The merge of two nodes of one variable when one (`shortNode`) has few
// intervals and the other (`longNode`) many: the pieces are the same as
// mergeWalk's, but the long node's intervals within each of the short one's
// are found by galloping search, and an interval whose child decides the
// result alone (absorbs) is laid out as one piece. The cost follows the
// short node and the pieces that need a recursion, not the long node's
// length. shortFirst tells on which side of op the short node stands.
[[gnu::noinline]] std::uint32_t indexedMerge(std::uint32_t op, std::uint32_t var,
                                             Node const& shortNode, std::uint32_t longNode,
                                             bool shortFirst) {
  NodeIndex const& index = indexOf(longNode);
  std::vector<std::uint32_t> const& bounds = index.bounds;
  std::vector<std::uint32_t> const& children = index.children;
  NodeBuilder out;
  std::size_t at = 0;  // the long node's interval holding the current lower end
  ListNode const* b = shortNode.bounds.first();
  for (ListNode const* c = shortNode.children.first(); c != nullptr; c = c->next) {
    std::uint32_t fixed;
    if (absorbs(op, shortFirst, c->value, fixed)) {
      out.push(fixed);
    } else {
      // The long node's intervals up to the one holding this interval's last value.
      std::size_t const end = b == nullptr ? bounds.size() : gallop(bounds, at, b->value - 1);
      for (std::size_t k = at;; ++k) {
        out.push(shortFirst ? apply(op, c->value, children[k]) : apply(op, children[k], c->value));
        if (k == end) break;
        out.cut(bounds[k]);
      }
    }
    if (b == nullptr) break;
    out.cut(b->value);
    at = gallop(bounds, at, b->value);
    b = b->next;
  }
  return out.make(var);
}

// The inverse of node n (see InverseIndex), made on first use.
InverseIndex const& inverseOf(std::uint32_t n) {
  Node const& p = store.nodes[n];
  bool fresh;
  InverseIndex& inverse = store.inverses.slot(p.var, n, store.varNr, fresh);
  if (fresh) countSteps(inverse.fill(n, store.nodes));
  return inverse;
}

// The intersection of a long node `wide` with a diagram `other` of a larger
// variable, at most the one that all of wide's non-empty children test
// (`below`): an interval of wide can only be non-empty when its child meets
// a value of `below` that some path of other lets through, and the inverse
// index names those intervals; every other interval is empty without a
// recursion. The node is the one mapChildren would make. Nothing (kNone)
// when wide has no usable inverse, or other lets every value of `below`
// through or has more than `limit` nodes above it.
[[gnu::noinline]] std::uint32_t intersectThroughInverse(std::uint32_t wide, std::uint32_t other,
                                                        std::uint32_t limit) {
  InverseIndex const& inverse = inverseOf(wide);
  if (inverse.below == kNone || inverse.below < varOf(other)) return kNone;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> values;
  std::uint64_t steps = 0;
  bool const found = valuesAt(store.nodes, other, inverse.below, limit, values, steps);
  countSteps(steps);
  if (!found) return kNone;
  // The intervals of wide that meet those values, ascending.
  steps = 0;
  std::vector<std::uint32_t> const meeting = inverse.meeting(values, steps);
  countSteps(steps);
  if (meeting.empty()) return 0;

  NodeIndex const& index = indexOf(wide);
  std::vector<std::uint32_t> const& bounds = index.bounds;
  NodeBuilder out;
  std::uint32_t end = 0;  // where the last interval laid out ends
  bool started = false;
  for (std::uint32_t i : meeting) {
    std::uint32_t const from = i == 0 ? 0 : bounds[i - 1];
    if (!started) {
      if (from > 0) {
        out.push(0);
        out.cut(from);
      }
      started = true;
    } else {
      if (from > end) {
        out.cut(end);
        out.push(0);
      }
      out.cut(from);
    }
    out.push(apply(INTERSECTION, index.children[i], other));
    end = i < bounds.size() ? bounds[i] : kNone;
  }
  if (end != kNone) {
    out.cut(end);
    out.push(0);
  }
  return out.make(store.nodes[wide].var);
}

// Two nodes of one variable cut at the union of their bounds, op applied to
// each piece's children.
std::uint32_t mergeNodes(std::uint32_t op, std::uint32_t var, std::uint32_t first,
                         std::uint32_t second) {
  Node const& p = store.nodes[first];
  Node const& q = store.nodes[second];
  std::uint32_t const lp = p.children.length(), lq = q.children.length();
  if (lq >= kIndexedLength && lq / kIndexedRatio >= lp)
    return indexedMerge(op, var, p, second, true);
  if (lp >= kIndexedLength && lp / kIndexedRatio >= lq)
    return indexedMerge(op, var, q, first, false);
  return mergeWalk(var, p.children, p.bounds, q.children, q.bounds,
                   [op](std::uint32_t x, std::uint32_t y) { return apply(op, x, y); });
}

// The rest of union, intersection and difference: cache look-up, recursion,
// make node, cache store.
std::uint32_t combine(std::uint32_t op, std::uint32_t a, std::uint32_t b) {
  std::uint32_t first = a, second = b;
  if (op != DIFFERENCE && first > second) std::swap(first, second);
  std::uint32_t result;
  if (store.basic->lookup(op, first, second, result)) return result;

  std::uint32_t const pv = varOf(first), qv = varOf(second);
  if (pv == qv) {
    result = mergeNodes(op, pv, first, second);
  } else {
    // The node of the smaller variable is expanded over the other operand,
    // which keeps its side for the difference.
    bool const expandFirst = pv < qv;
    std::uint32_t const expanded = expandFirst ? first : second;
    std::uint32_t const other = expandFirst ? second : first;
    Node const& e = store.nodes[expanded];
    result = kNone;
    if (op == INTERSECTION && other > 1 && e.children.length() >= kIndexedLength)
      result = intersectThroughInverse(expanded, other,
                                       std::min(e.children.length() / kIndexedRatio, kValuesWalk));
    if (result == kNone)
      result = mapChildren(e.var, e.children, e.bounds, [op, other, expandFirst](std::uint32_t c) {
        return op == DIFFERENCE && !expandFirst ? apply(op, other, c) : apply(op, c, other);
      });
  }

  store.basic->save(op, first, second, result);
  if (op != DIFFERENCE && result > 1) {
    // The result absorbs either operand: combining it with one gives it back.
    store.basic->save(op, std::min(first, result), std::max(first, result), result);
    store.basic->save(op, std::min(second, result), std::max(second, result), result);
  }
  return result;
}

}  // namespace

unsigned int Idd::mkIdd_(EqType t, unsigned int var, unsigned int c) {
  // At the largest value c + 1 does not exist: "var = c" is then "var >= c".
  bool const top = c == kNone;
  UList kids, cuts;
  auto set = [&](std::initializer_list<std::uint32_t> k, std::initializer_list<std::uint32_t> d) {
    for (std::uint32_t x : k) kids.append(x);
    for (std::uint32_t x : d) cuts.append(x);
  };
  switch (t) {
    case EQUAL:
      top ? set({0, 1}, {c}) : set({0, 1, 0}, {c, c + 1});
      break;
    case NOT_EQUAL:
      top ? set({1, 0}, {c}) : set({1, 0, 1}, {c, c + 1});
      break;
    case LESS:
      set({1, 0}, {c});
      break;
    case GREATER:
      top ? set({0}, {}) : set({0, 1}, {c + 1});
      break;
    case GREATER_EQUAL:
      set({0, 1}, {c});
      break;
    case LESS_EQUAL:
      top ? set({1}, {}) : set({1, 0}, {c + 1});
      break;
    default:
      throw Exc(QUOR_ORIGIN, quor::aux::mkStr("unknown comparison %d", static_cast<int>(t)));
  }
  return collectAndRetry([&] { return detail::insert(var, kids, cuts); });
}

unsigned int Idd::unio_(unsigned int a, unsigned int b) { return apply(UNION, a, b); }

unsigned int Idd::intsec_(unsigned int a, unsigned int b) { return apply(INTERSECTION, a, b); }

unsigned int Idd::diff_(unsigned int a, unsigned int b) { return apply(DIFFERENCE, a, b); }

unsigned int Idd::neg_(unsigned int n) {
  if (n == 0) return 1;
  if (n == 1) return 0;
  std::uint32_t result;
  if (store.unary->lookup(n, result)) return result;
  Node const& p = store.nodes[n];
  result = mapChildren(p.var, p.children, p.bounds, [](std::uint32_t c) { return neg_(c); });
  store.unary->save(n, result);
  return result;
}

Idd unio(Idd const& a, Idd const& b) {
  Idd::checkRoot(a.getRoot());
  Idd::checkRoot(b.getRoot());
  return onRoots([&] { return Idd::unio_(a.getRoot(), b.getRoot()); });
}

Idd intsec(Idd const& a, Idd const& b) {
  Idd::checkRoot(a.getRoot());
  Idd::checkRoot(b.getRoot());
  return onRoots([&] { return Idd::intsec_(a.getRoot(), b.getRoot()); });
}

Idd diff(Idd const& a, Idd const& b) {
  Idd::checkRoot(a.getRoot());
  Idd::checkRoot(b.getRoot());
  return onRoots([&] { return Idd::diff_(a.getRoot(), b.getRoot()); });
}

Idd neg(Idd const& a) {
  Idd::checkRoot(a.getRoot());
  return onRoots([&] { return Idd::neg_(a.getRoot()); });
}

namespace {

// The parts combined by `pair` two by two in rounds, each round halving
// them; `none` for no parts.
template <class Pair>
Idd inRounds(std::vector<Idd> level, Idd const& none, Pair&& pair) {
  if (level.empty()) return none;
  while (level.size() > 1) {
    std::size_t half = 0;
    for (std::size_t i = 0; i < level.size(); i += 2)
      level[half++] = i + 1 < level.size() ? pair(level[i], level[i + 1]) : std::move(level[i]);
    level.erase(level.begin() + static_cast<std::ptrdiff_t>(half), level.end());
  }
  return std::move(level.front());
}

// The variable that node n alone tests, when all its children are
// terminals; kNone otherwise. Each child looked at is a piece of work.
std::uint32_t soleVariable(std::uint32_t n) {
  if (n <= 1) return kNone;
  Node const& node = store.nodes[n];
  std::uint64_t looked = 0;
  std::uint32_t var = node.var;
  for (ListNode const* c = node.children.first(); c != nullptr; c = c->next) {
    ++looked;
    if (c->value > 1) {
      var = kNone;
      break;
    }
  }
  countSteps(looked);
  return var;
}

}  // namespace

Idd unioAll(std::vector<Idd> parts) {
  for (Idd const& p : parts) Idd::checkRoot(p.getRoot());
  return inRounds(std::move(parts), Idd(Idd::EMPTY),
                  [](Idd const& a, Idd const& b) { return unio(a, b); });
}

Idd intsecAll(std::vector<Idd> parts) {
  std::map<std::uint32_t, std::vector<Idd>> single;
  std::vector<Idd> several;
  for (Idd& p : parts) {
    Idd::checkRoot(p.getRoot());
    if (p.getRoot() == Idd::EMPTY) return Idd(Idd::EMPTY);
    if (p.getRoot() == Idd::ALL) continue;
    std::uint32_t const var = soleVariable(p.getRoot());
    if (var == kNone)
      several.push_back(std::move(p));
    else
      single[var].push_back(std::move(p));
  }
  auto const meet = [](Idd const& a, Idd const& b) { return intsec(a, b); };
  Idd result(Idd::ALL);
  // From the last variable up, each step makes one node above the
  // result so far instead of rebuilding it.
  for (auto v = single.rbegin(); v != single.rend(); ++v)
    result = intsec(inRounds(std::move(v->second), Idd(Idd::ALL), meet), result);
  for (Idd const& p : several) result = intsec(result, p);
  return result;
}

bool isSubset(Idd const& a, Idd const& b) {
  if (empty(a)) return true;
  if (empty(intsec(a, b))) return false;
  return empty(diff(a, b));
}

bool equal(Idd const& a, Idd const& b) { return a.getRoot() == b.getRoot(); }

bool empty(Idd const& a) { return a.getRoot() == Idd::EMPTY; }

}  // namespace quor::idd
