// The store itself: its set-up and tear-down, the unique table that insert
// keeps nodes unique in, the collector's marks and sweep, and the store's
// getters. The operations (idd_operations.cpp and the others) only insert
// nodes through detail::insert and read them through `store`.

#include <quor/auxi/auxi.h>
#include <quor/auxi/log.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/untouched_memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/dd/al.h>
#include <quor/idd/detail/store.h>
#include <quor/idd/idd.h>

#include "quor/idd/idd_internal.h"
#include "quor/idd/node_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <utility>

// Every file of the store reports its errors as the store.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd"

namespace quor::idd {

using quor::exc::Exc;
using quor::exc::NoFreeDDNodesExc;

Store store;

std::map<std::uint32_t, std::uint32_t>& extRefsMap() {
  // Never destroyed: handles in static objects of other files may be
  // released after this file's statics are gone.
  static auto* refs = new std::map<std::uint32_t, std::uint32_t>();
  return *refs;
}

namespace {

// A new record, for indices that no record stands for.
Node const& blankNode() {
  static Node const blank;
  return blank;
}

std::uint32_t bucketOf(std::uint32_t var, UList const& children, UList const& bounds) {
  std::uint32_t const h = store.uniqueHBitNr;
  std::uint32_t const mask = pow2(h) - 1u;
  ListNode const* c = children.first();
  std::uint32_t const c0 = c->value, c1 = c->next->value;
  std::uint32_t const x = c0 ^ 0x55555555u;
  std::uint32_t const s =
      (x >> (h >> 1)) + (x << (h >> 1)) + var + (c1 << (h >> 2)) + (c1 >> (h >> 2));
  // The last bound tells apart nodes of one variable whose children are
  // alike: x < c for every c are all children 1, 0 over their one bound.
  std::uint32_t const last = bounds.last()->value;
  std::uint32_t const cut = (last << (h >> 4)) + (last >> (h >> 4));
  if (children.length() == 2) return (s + cut) & mask;
  std::uint32_t const n = bounds.length();
  // Nodes that differ only between their first two children and their last
  // bound (the rows of x < y: children 0, 1, 0, bounds x + 1, N; of x != y:
  // 0, 1, 0, 1, 0 over 1, x, x + 1, N) would all share one chain, and each
  // insert would compare itself with all of them: the next children and the
  // first bounds go into the bucket too, a few of each, so that a long node
  // costs no more than a short one.
  std::uint32_t inner = 0;
  ListNode const* k = c->next->next;
  for (int i = 0; i < 6 && k != nullptr; ++i, k = k->next) inner = (inner ^ k->value) * 0x9E3779B1u;
  ListNode const* b = bounds.first();
  for (int i = 0; i < 6 && b != nullptr; ++i, b = b->next) inner = (inner ^ b->value) * 0x85EBCA77u;
  inner ^= inner >> 16;
  return (s + cut + (n << (h >> 5)) + (n >> (h >> 5)) + inner) & mask;
}

// Empties every bucket, walking the nodes in use when they are few.
void clearBuckets() {
  if (store.uniqueHash == nullptr) return;
  std::uint32_t const buckets = pow2(store.uniqueHBitNr);
  if (store.hwm > 2 && store.hwm - 2 < buckets / 8) {
    for (std::uint32_t i = 2; i < store.hwm; ++i) {
      Node const& n = store.nodes[i];
      if (inUse(n)) store.uniqueHash[bucketOf(n.var, n.children, n.bounds)] = 0;
    }
  } else if (store.hwm > 2) {
    std::memset(store.uniqueHash, 0, sizeof(std::uint32_t) * buckets);
  }
}

void forgetIndexes() {
  store.indexes.forget();
  store.inverses.forget();
}

// The tables are counted in steps of this many bytes (the last one to the
// table's end): a page or more at a time, and a look per step.
constexpr std::size_t kTouchStep = std::size_t{64} << 10;
constexpr std::size_t kPage = std::size_t{4} << 10;

// Counts the node records up to `records` (at most the capacity) and a step
// beyond; throws memory_exhausted past the cap, counting nothing.
[[gnu::noinline]] void touchNodes(std::uint32_t records) {
  if (records <= store.nodesTouched) return;
  std::size_t const step = kTouchStep / sizeof(Node);
  std::size_t const upTo = std::min<std::size_t>(
      std::max<std::size_t>(records, store.nodesTouched + step), store.capacity);
  quor::aux::touchReserved(sizeof(Node) * (upTo - store.nodesTouched));
  store.nodesTouched = static_cast<std::uint32_t>(upTo);
}

// Counts the page of the unique table that the next insert may write first;
// throws memory_exhausted past the cap, counting nothing.
[[gnu::noinline]] void touchBuckets() {
  std::size_t const bytes = sizeof(std::uint32_t) * std::size_t{store.uniqueSize};
  std::size_t const more = std::min(kPage, bytes - store.hashTouched);
  quor::aux::touchReserved(more);
  store.hashTouched += more;
}

[[noreturn]] void throwNoFreeNodes() { throw NoFreeDDNodesExc(QUOR_ORIGIN, "No free nodes"); }

}  // namespace

// ===========================================================================
// The store
// ===========================================================================

namespace {

template <class Cache>
void prepareCache(std::unique_ptr<Cache>& cache, std::uint32_t bits) {
  if (cache == nullptr || cache->bitNr != bits)
    cache = std::make_unique<Cache>(bits);
  else
    cache->reset();
}

void checkConfig(quor::dd::DDDictionary const* dict, IDDInit const& cfg) {
  if (dict == nullptr) throw Exc(QUOR_ORIGIN, "no variable dictionary for the diagram store");
  if (cfg.maxNodeNr == 0 || cfg.maxNodeNr > Idd::kMaxNodeNr)
    throw Exc(QUOR_ORIGIN,
              quor::aux::mkStr("maxNodeNr %u is outside 1..%u", cfg.maxNodeNr, Idd::kMaxNodeNr));
  std::uint32_t const bits[] = {cfg.uniqueHBitNr,       cfg.fireOpCacheBitNr,
                                cfg.basicOpCacheBitNr,  cfg.unaryOpCacheBitNr,
                                cfg.statesOpCacheBitNr, cfg.maxstateOpCacheBitNr};
  for (std::uint32_t b : bits)
    if (b >= 32)
      throw Exc(QUOR_ORIGIN, quor::aux::mkStr("table size of 2^%u entries is too large", b));
  if (cfg.listChunkSize == 0) throw Exc(QUOR_ORIGIN, "listChunkSize must not be 0");
  std::uint32_t const varNr = dict->getVarNr();
  if (varNr > Idd::kMaxVarNr)
    throw Exc(QUOR_ORIGIN, quor::aux::mkStr("%u variables are more than the %u a diagram may have",
                                            varNr, Idd::kMaxVarNr));
}

}  // namespace

void Idd::init(quor::dd::DDDictionary const* dict, IDDInit const& cfg) {
  checkConfig(dict, cfg);
  if (store.isInited) done();
  UList::setChunkSize(cfg.listChunkSize);
  UList::setLimit(cfg.listLimit);

  std::uint32_t const nodesNr = cfg.maxNodeNr + 2;
  std::uint32_t const buckets = pow2(cfg.uniqueHBitNr);
  try {
    if (store.capacity < nodesNr) {
      quor::aux::unreserve(store.nodes, sizeof(Node) * std::size_t{store.capacity},
                           sizeof(Node) * std::size_t{store.nodesTouched});
      store.nodes = nullptr;
      store.capacity = 0;
      store.nodesTouched = 0;
      void* table = quor::aux::reserveUntouched(sizeof(Node) * std::size_t{nodesNr});
      if (table == nullptr) quor::aux::raiseKept();
      store.nodes = static_cast<Node*>(table);
      store.capacity = nodesNr;
    }
    // The terminals.
    touchNodes(2);
    if (store.uniqueSize != buckets) {
      quor::aux::unreserve(store.uniqueHash, sizeof(std::uint32_t) * std::size_t{store.uniqueSize},
                           store.hashTouched);
      store.uniqueHash = nullptr;
      store.uniqueSize = 0;
      store.hashTouched = 0;
      void* table = quor::aux::reserveUntouched(sizeof(std::uint32_t) * std::size_t{buckets});
      if (table == nullptr) quor::aux::raiseKept();
      store.uniqueHash = static_cast<std::uint32_t*>(table);
      store.uniqueSize = buckets;
    }
    prepareCache(store.fire, cfg.fireOpCacheBitNr);
    prepareCache(store.basic, cfg.basicOpCacheBitNr);
    prepareCache(store.unary, cfg.unaryOpCacheBitNr);
    prepareCache(store.abstract, cfg.unaryOpCacheBitNr);
    prepareCache(store.states, cfg.statesOpCacheBitNr);
    prepareCache(store.maxstate, cfg.maxstateOpCacheBitNr);
  } catch (std::bad_alloc const&) {
    // The memory error goes on as it is: it says what ran out and what the
    // run was doing.
    store.freeTables();
    store.fire.reset();
    store.basic.reset();
    store.unary.reset();
    store.abstract.reset();
    store.states.reset();
    store.maxstate.reset();
    throw;
  }

  store.ddDict = dict;
  quor::dd::setPrintDictionary(dict);
  store.varNr = dict->getVarNr();
  store.uniqueHBitNr = cfg.uniqueHBitNr;
  store.nodesNr = nodesNr;
  for (std::uint32_t t = 0; t < 2; ++t) {
    Node* terminal = new (&store.nodes[t]) Node();
    terminal->marked = 1;  // never cleared: the collector stops at terminals
    terminal->var = store.varNr;
  }
  store.hwm = 2;
  store.firstFree = 0;
  forgetIndexes();
  store.isInited = true;
  store.setUpSinceMost = true;
}

void Idd::done() {
  if (!store.isInited) return;
  store.hwmMost = std::max(store.hwmMost, recordsMade());
  store.hwmBase = 0;  // a store set up later makes all of its records
  store.isInited = false;
  store.ddDict = nullptr;
  quor::dd::setPrintDictionary(nullptr);
  store.varNr = 0;
  clearBuckets();
  for (std::uint32_t i = store.hwm; i-- > 0;) store.nodes[i].~Node();
  store.hwm = 0;
  store.firstFree = 0;
  // Long nodes' arrays can be large; a store that made none frees nothing.
  store.indexes.release();
  store.inverses.release();
}

bool Idd::isInited() { return store.isInited; }
std::uint32_t Idd::getNodesNr() { return store.nodesNr; }
std::uint32_t Idd::getOvNodeNr() { return store.ovNodeNr; }
std::uint32_t Idd::getGcNr() { return store.gcNr; }
unsigned int Idd::getVarNr() { return store.varNr; }
quor::dd::DDDictionary const* Idd::getDDDicitonary() { return store.ddDict; }
std::map<std::uint32_t, std::uint32_t> const& Idd::getExtRefs() { return extRefsMap(); }
quor::dd::FireOpCache* detail::fireOpCache() { return store.isInited ? store.fire.get() : nullptr; }
quor::dd::BasicOpCache* detail::basicOpCache() {
  return store.isInited ? store.basic.get() : nullptr;
}
quor::dd::UnaryOpCache* detail::unaryOpCache() {
  return store.isInited ? store.unary.get() : nullptr;
}
quor::dd::AbstractOpCache* detail::abstractOpCache() {
  return store.isInited ? store.abstract.get() : nullptr;
}
quor::dd::StatesOpCache* detail::statesOpCache() {
  return store.isInited ? store.states.get() : nullptr;
}
quor::dd::StatesOpCache* detail::maxstateOpCache() {
  return store.isInited ? store.maxstate.get() : nullptr;
}

Node const& Idd::getNode(unsigned int n) {
  if (!store.isInited) return blankNode();
  if (n >= store.nodesNr) return store.nodes[0];
  if (n >= store.hwm) return blankNode();
  return store.nodes[n];
}

bool Idd::isLiveRoot(std::uint32_t root) {
  return root <= 1 || (store.isInited && root < store.hwm && inUse(store.nodes[root]));
}

void Idd::checkRoot(std::uint32_t root) {
  if (!isLiveRoot(root))
    throw Exc(QUOR_ORIGIN,
              quor::aux::mkStr("diagram %u is no node of the current diagram store", root));
}

[[noreturn, gnu::cold]] void refuseVariable(std::uint32_t var) {
  if (!store.isInited) throw Exc(QUOR_ORIGIN, "the diagram store is not set up");
  throw Exc(QUOR_ORIGIN,
            quor::aux::mkStr("variable %u is not below the variable count %u", var, store.varNr));
}

unsigned int detail::insert(unsigned int var, UList const& children, UList const& bounds) {
  checkVariable(var);
  if (children.empty() || children.length() != bounds.length() + 1)
    throw Exc(QUOR_ORIGIN, "a node needs exactly one child more than bounds");
  try {
    UList kids(children), cuts(bounds);
    // Reduction: drop a leading empty interval, then merge equal neighbours.
    // Lists that need neither are kept as they are (shared, no copy).
    ListNode const* k = kids.first();
    ListNode const* d = cuts.first();
    bool change = false;
    while (d != nullptr && d->value == 0) {
      d = d->next;
      k = k->next;
      change = true;
    }
    for (ListNode const* c = k; !change && c->next != nullptr; c = c->next)
      change = c->value == c->next->value;
    if (change) {
      UList newKids(k->value), newCuts;
      std::uint32_t last = k->value;
      for (ListNode const *c = k->next, *b = d; c != nullptr; c = c->next, b = b->next) {
        if (c->value == last) continue;
        newCuts.append(b->value);
        newKids.append(c->value);
        last = c->value;
      }
      kids = std::move(newKids);
      cuts = std::move(newCuts);
    }
    if (kids.length() == 1) return kids.first()->value;

    std::uint32_t const bucket = bucketOf(var, kids, cuts);
    std::uint32_t const firstKid = kids.first()->value;
    std::uint32_t const lastCut = cuts.last()->value;
    for (std::uint32_t i = store.uniqueHash[bucket]; i != 0; i = store.nodes[i].next) {
      Node& n = store.nodes[i];
      // Cheap comparisons first: a chain may hold many nodes of one variable.
      if (n.var != var || n.children.length() != kids.length() ||
          n.children.first()->value != firstKid || n.bounds.last()->value != lastCut)
        continue;
      if (n.children == kids && n.bounds == cuts) return i;
    }

    // What the new node touches is counted before anything changes.
    if (store.hashTouched < sizeof(std::uint32_t) * std::size_t{store.uniqueSize}) touchBuckets();
    std::uint32_t idx;
    if (store.firstFree != 0) {
      idx = store.firstFree;
      store.firstFree = store.nodes[idx].var;
    } else if (store.hwm < store.nodesNr) {
      if (store.hwm >= store.nodesTouched) touchNodes(store.hwm + 1);
      idx = store.hwm++;
      new (&store.nodes[idx]) Node();
    } else {
      throwNoFreeNodes();
    }
    ++store.ovNodeNr;
    Node& n = store.nodes[idx];
    n.var = var;
    n.children = std::move(kids);
    n.bounds = std::move(cuts);
    n.next = store.uniqueHash[bucket];
    store.uniqueHash[bucket] = idx;
    return idx;
  } catch (NoFreeDDNodesExc const&) {
    throw;
  } catch (...) {
    // Memory refused, or past the cap, ends the run as it does everywhere:
    // it is no full store, and a collection and retry would go on in the
    // headroom the refusal opened for its report.
    quor::aux::passRunLimits();
    throwNoFreeNodes();
  }
}

void detail::mark(unsigned int n) {
  Node& node = store.nodes[n];
  if (node.marked) return;
  node.marked = 1;
  for (ListNode const* c = node.children.first(); c != nullptr; c = c->next) mark(c->value);
}

void detail::unMark(unsigned int n) {
  if (n <= 1) return;
  Node& node = store.nodes[n];
  if (!node.marked) return;
  node.marked = 0;
  for (ListNode const* c = node.children.first(); c != nullptr; c = c->next) unMark(c->value);
}

unsigned int Idd::gc() {
  if (!store.isInited) return 0;
  ++store.gcNr;
  // The sweep may lower hwm: the most the work made is taken first.
  store.hwmMost = std::max(store.hwmMost, recordsMade());
  MESSAGE("\nbefore gc: list nodes free: %zu\n", static_cast<std::size_t>(UList::getNrFreeNodes()));
  for (auto const& ref : extRefsMap())
    if (ref.first > 1 && isLiveRoot(ref.first)) detail::mark(ref.first);

  clearBuckets();
  forgetIndexes();
  store.fire->forgetAll();
  store.basic->forgetAll();
  store.unary->forgetAll();
  store.abstract->forgetAll();
  store.states->forgetAll();
  store.maxstate->forgetAll();

  // Sweep downwards, so that chains and the free list come out ascending.
  // Unused records at the top become never-taken records again.
  std::uint32_t used = 0, unused = store.nodesNr - store.hwm;
  std::uint32_t top = store.hwm;
  store.firstFree = 0;
  for (std::uint32_t i = store.hwm; i-- > 2;) {
    Node& n = store.nodes[i];
    if (n.marked) {
      n.marked = 0;
      std::uint32_t const b = bucketOf(n.var, n.children, n.bounds);
      n.next = store.uniqueHash[b];
      store.uniqueHash[b] = i;
      ++used;
    } else if (top == i + 1) {
      n.~Node();
      top = i;
      ++unused;
    } else {
      n.children.clear();
      n.bounds.clear();
      n.next = 0;
      n.var = store.firstFree;
      store.firstFree = i;
      ++unused;
    }
  }
  store.hwm = top;
  MESSAGE("\nafter gc: idd nodes used:%u, unused:%u; list nodes free:%zu\n", used, unused,
          static_cast<std::size_t>(UList::getNrFreeNodes()));
  return unused;
}

}  // namespace quor::idd
