// Firing of action lists: the states a diagram reaches when the elements of
// an action list (one per place) act on it, plain, united with a second
// diagram, to a fixpoint, or unbounded. It walks and builds nodes with the
// store's helpers (idd_internal.h) and keeps its results in the fire cache.

#include <quor/auxi/auxi.h>
#include <quor/dd/al.h>
#include <quor/idd/idd.h>

#include "quor/idd/idd_internal.h"
#include "quor/idd/node_index.h"

#include <cstdint>
#include <string>
#include <utility>

// Every file of the store reports its errors as the store.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd"

namespace quor::idd {

using quor::exc::Exc;

namespace {

// Kinds of the firing cache. unbFireAL_ keeps its own kind: outside the
// bounded contract it differs from fireAL_ on the same node and element.
enum FireKind : std::uint32_t { FIRE = 0, FIRE_UNIO = 1, FIRE_FIXP = 2, UNB_FIRE = 3 };

bool isSentinel(ALEl const* e) { return e->var == ALEl::kNone; }

// The interval of an element that firing acts on: a SHIFT by -s cannot fire
// counts below s (they would turn negative).
std::uint32_t enablingLo(ALEl const& e) {
  if (e.type == SHIFT && e.shift < 0) {
    std::uint32_t const need = 0u - static_cast<std::uint32_t>(e.shift);
    if (e.lo < need) return need;
  }
  return e.lo;
}

bool enablesNothing(std::uint32_t lo, std::uint32_t hi) { return hi != kNone && hi <= lo; }

// Lays out the part of node p inside the element's enabling interval, with
// every count outside it mapped to 0, each child c in it replaced by fire(c),
// and every bound moved by the element's shift (a positive shift leaves the
// counts below it empty). With `withOpen` the node's last interval (no upper
// end) takes part, otherwise it never fires. Returns false when no child
// meets the interval; `out` then holds nothing.
template <class Fire>
bool layOutEnabled(Node const& p, ALEl const& e, bool withOpen, Fire&& fire, NodeBuilder& out) {
  std::uint32_t const lo = enablingLo(e), hi = e.hi;
  bool const hiOpen = hi == kNone;
  if (enablesNothing(lo, hi)) return false;
  std::uint32_t const s = e.type == SHIFT ? static_cast<std::uint32_t>(e.shift) : 0u;
  bool const upShift = e.type == SHIFT && e.shift > 0;

  ListNode const* c = p.children.first();
  ListNode const* b = p.bounds.first();  // upper bound of child c; null for the last one
  while (b != nullptr && b->value <= lo) {
    b = b->next;
    c = c->next;
  }
  if (b == nullptr && !withOpen) return false;

  if (upShift) {
    out.push(0);
    out.cut(s);
  }
  if (lo > 0) {
    out.push(0);
    out.cut(lo + s);
  }
  for (;;) {
    out.push(fire(c->value));
    if (b == nullptr) {
      if (!hiOpen) {
        out.cut(hi + s);
        out.push(0);
      }
      break;
    }
    if (!hiOpen && b->value >= hi) {
      out.cut(hi + s);
      out.push(0);
      break;
    }
    out.cut(b->value + s);
    b = b->next;
    c = c->next;
    if (b == nullptr && !withOpen) {
      out.push(0);
      break;
    }
  }
  return true;
}

// The union of fire(c) over the children of p that meet the element's
// enabling interval; `any` tells whether there was one.
template <class Fire>
std::uint32_t uniteEnabled(Node const& p, ALEl const& e, bool withOpen, Fire&& fire, bool& any) {
  any = false;
  std::uint32_t const lo = e.lo, hi = e.hi;
  if (enablesNothing(lo, hi)) return 0;
  ListNode const* c = p.children.first();
  ListNode const* b = p.bounds.first();
  while (b != nullptr && b->value <= lo) {
    b = b->next;
    c = c->next;
  }
  if (b == nullptr && !withOpen) return 0;
  any = true;
  std::uint32_t u = 0;
  for (;;) {
    u = Idd::unio_(u, fire(c->value));
    if (b == nullptr || (hi != kNone && b->value >= hi)) break;
    b = b->next;
    c = c->next;
    if (b == nullptr && !withOpen) break;
  }
  return u;
}

// The node of var mapping [assignLo, assignHi) to u and every other count
// to 0; an empty assigned interval maps everything to 0.
std::uint32_t assignNode(std::uint32_t var, ALEl const& e, std::uint32_t u) {
  if (e.assignHi <= e.assignLo) return 0;
  NodeBuilder out;
  if (e.assignLo > 0) {
    out.push(0);
    out.cut(e.assignLo);
  }
  out.push(u);
  out.cut(e.assignHi);
  out.push(0);
  return out.make(var);
}

// A level above the element's place: firing changes only the children, so
// the node is copied with `recurse` applied to each child, through the
// firing cache under (kind, n, second).
template <class Recurse>
std::uint32_t fireBelow(std::uint32_t kind, std::uint32_t n, std::uint32_t second, ALEl const* e,
                        Recurse&& recurse) {
  std::uint32_t result;
  if (store.fire->lookup(kind, n, second, e->id, result)) return result;
  Node const& p = store.nodes[n];
  result = mapChildren(p.var, p.children, p.bounds, std::forward<Recurse>(recurse));
  store.fire->save(kind, n, second, e->id, result);
  return result;
}

[[noreturn]] void throwUnbounded(std::string const& message) { throw Exc(QUOR_ORIGIN, message); }

[[noreturn]] void throwUnboundedUnio(std::uint32_t var, std::uint32_t p, std::uint32_t q) {
  throw Exc(
      QUOR_ORIGIN,
      quor::aux::mkStr("unbounded place met in fireUnioAL:%u root1:%u root2:%u\n", var, p, q));
}

}  // namespace

namespace {

// Firing at the element's own place, with `next` firing the children for
// the elements after it. Out of line, like every step that builds a node,
// so that the recursion keeps small frames.
template <class Next>
[[gnu::noinline]] std::uint32_t fireAtPlace(Node const& p, ALEl const* e, bool withOpen,
                                            Next&& next) {
  if (e->type == ASSIGN) {
    bool any;
    std::uint32_t const u = uniteEnabled(p, *e, withOpen, next, any);
    return any ? assignNode(p.var, *e, u) : 0;
  }
  NodeBuilder out;
  return layOutEnabled(p, *e, withOpen, next, out) ? out.make(p.var) : 0;
}

// Unbounded firing of an element whose place the diagram r (already fired
// for the later elements) does not test: the count may be anything.
[[gnu::noinline]] std::uint32_t fireMissingPlace(ALEl const* e, std::uint32_t r) {
  if (e->type == ASSIGN) return assignNode(e->var, *e, r);
  if (e->type == SHIFT && e->shift > 0) {
    NodeBuilder out;
    out.push(0);
    out.cut(static_cast<std::uint32_t>(e->shift));
    out.push(r);
    return out.make(e->var);
  }
  return r;
}

}  // namespace

unsigned int Idd::fireAL_(unsigned int n, ALEl const* e) {
  if (isSentinel(e)) return n;
  if (n == 0) return 0;
  if (n == 1) throwUnbounded("unbounded place met in fireAL\n");
  Node const& p = store.nodes[n];
  if (p.var < e->var)
    return fireBelow(FIRE, n, 0, e, [e](std::uint32_t c) { return fireAL_(c, e); });
  if (p.var > e->var) throwUnbounded("unbounded place met in fireAL\n");
  return fireAtPlace(p, e, false, [e](std::uint32_t c) { return fireAL_(c, e + 1); });
}

unsigned int Idd::unbFireAL_(unsigned int n, ALEl const* e) {
  if (n == 0 || isSentinel(e)) return n;
  if (n == 1) {
    // A path that ends here tests none of the places left: each may hold
    // any count. Every such path has the same result, computed once.
    std::uint32_t result;
    if (store.fire->lookup(UNB_FIRE, 1, 0, e->id, result)) return result;
    result = fireMissingPlace(e, unbFireAL_(1, e + 1));
    store.fire->save(UNB_FIRE, 1, 0, e->id, result);
    return result;
  }
  Node const& p = store.nodes[n];
  if (p.var < e->var)
    return fireBelow(UNB_FIRE, n, 0, e, [e](std::uint32_t c) { return unbFireAL_(c, e); });
  if (p.var > e->var) return fireMissingPlace(e, unbFireAL_(n, e + 1));
  return fireAtPlace(p, e, true, [e](std::uint32_t c) { return unbFireAL_(c, e + 1); });
}

namespace {

// fireUnioAL_ at the element's own place, out of line so that the descent to
// it keeps small frames. `cache` tells whether the result may be cached.
[[gnu::noinline]] std::uint32_t fireUnioAtPlace(Node const& p, std::uint32_t q, ALEl const* e,
                                                bool& cache) {
  cache = false;
  if (e->type == ASSIGN) {
    bool any;
    std::uint32_t const u = uniteEnabled(
        p, *e, false, [e](std::uint32_t c) { return Idd::fireAL_(c, e + 1); }, any);
    return any ? Idd::unio_(assignNode(p.var, *e, u), q) : q;
  }
  NodeBuilder moved;
  if (q > 1 && store.nodes[q].var == p.var) {
    if (!layOutEnabled(
            p, *e, false, [](std::uint32_t c) { return c; }, moved))
      return q;
    moved.dropLeadingZero();
    Node const& qn = store.nodes[q];
    cache = true;
    return mergeWalk(p.var, moved.children(), moved.bounds(), qn.children, qn.bounds,
                     [e](std::uint32_t x, std::uint32_t y) {
                       return x != 0 ? Idd::fireUnioAL_(x, y, e + 1) : y;
                     });
  }
  // q does not test this place (or is empty): fire p, then unite.
  if (!layOutEnabled(
          p, *e, false, [e](std::uint32_t c) { return Idd::fireAL_(c, e + 1); }, moved))
    return q;
  cache = true;
  return Idd::unio_(moved.make(p.var), q);
}

}  // namespace

unsigned int Idd::fireUnioAL_(unsigned int pn, unsigned int q, ALEl const* e) {
  if (pn == 0) return q;
  if (isSentinel(e)) return (q == 0 || pn == q) ? pn : unio_(pn, q);
  if (pn == 1) throwUnboundedUnio(e->var, 1, q);
  std::uint32_t result;
  if (store.fire->lookup(FIRE_UNIO, pn, q, e->id, result)) return result;
  Node const& p = store.nodes[pn];
  if (p.var > e->var) throwUnbounded("unbounded place met in fireUnio");
  if (p.var == e->var) {
    bool cache;
    result = fireUnioAtPlace(p, q, e, cache);
    if (!cache) return result;
  } else if (q > 1 && store.nodes[q].var == p.var) {
    Node const& qn = store.nodes[q];
    result = mergeWalk(p.var, p.children, p.bounds, qn.children, qn.bounds,
                       [e](std::uint32_t x, std::uint32_t y) { return fireUnioAL_(x, y, e); });
  } else if (q != 0) {
    throwUnboundedUnio(e->var, pn, q);
  } else {
    result =
        mapChildren(p.var, p.children, p.bounds, [e](std::uint32_t c) { return fireAL_(c, e); });
  }
  store.fire->save(FIRE_UNIO, pn, q, e->id, result);
  // Firing p again and uniting with the result gives the result.
  store.fire->save(FIRE_UNIO, pn, result, e->id, result);
  return result;
}

unsigned int Idd::fireFixpAL_(unsigned int n, ALEl const* e) {
  if (isSentinel(e)) return n;
  if (n == 0) return 0;
  if (n == 1 || store.nodes[n].var > e->var)
    throwUnbounded(quor::aux::mkStr("unbounded place met in fireFixpAL: %u \n", e->var));
  if (store.nodes[n].var < e->var) {
    std::uint32_t const result =
        fireBelow(FIRE_FIXP, n, n, e, [e](std::uint32_t c) { return fireFixpAL_(c, e); });
    // The result is its own fixpoint.
    store.fire->save(FIRE_FIXP, result, result, e->id, result);
    return result;
  }
  // The element's place: levels above are never changed by firing, so this
  // sub-diagram saturates on its own.
  std::uint32_t x = n;
  for (;;) {
    std::uint32_t const next = fireUnioAL_(x, x, e);
    poll();
    if (next == x) return x;
    x = next;
  }
}

namespace {

template <class Op>
Idd fireWith(Idd const& states, quor::dd::AL<ALEl> const* al, Op&& op) {
  Idd::checkRoot(states.getRoot());
  if (al == nullptr) throw Exc(QUOR_ORIGIN, "no action list to fire");
  ALEl const* rep = al->getRep();
  return onRoots([&] { return op(states.getRoot(), rep); });
}

}  // namespace

Idd fireAL(Idd const& states, quor::dd::AL<ALEl> const* al) {
  return fireWith(states, al, [](std::uint32_t n, ALEl const* e) { return Idd::fireAL_(n, e); });
}

Idd unbFireAL(Idd const& states, quor::dd::AL<ALEl> const* al) {
  return fireWith(states, al, [](std::uint32_t n, ALEl const* e) { return Idd::unbFireAL_(n, e); });
}

Idd fireUnioAL(Idd const& states, Idd const& other, quor::dd::AL<ALEl> const* al) {
  Idd::checkRoot(other.getRoot());
  std::uint32_t const q = other.getRoot();
  return fireWith(states, al,
                  [q](std::uint32_t n, ALEl const* e) { return Idd::fireUnioAL_(n, q, e); });
}

Idd fireFixpAL(Idd const& states, quor::dd::AL<ALEl> const* al) {
  return fireWith(states, al,
                  [](std::uint32_t n, ALEl const* e) { return Idd::fireFixpAL_(n, e); });
}

Idd fireStatesLim(Idd const& states, Idd const& limit, quor::dd::AL<ALEl> const* al) {
  return intsec(fireAL(states, al), limit);
}

}  // namespace quor::idd
