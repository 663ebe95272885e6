// The decision-diagram store and every operation on it. All of it lives in
// this one file because every error of the module names `idd` as its origin;
// only the speed-up indexes of long nodes, which throw nothing, are apart
// (node_index.h).

#include <quor/idd/idd.h>

#include <quor/auxi/auxi.h>
#include <quor/auxi/log.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/untouched_memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/dd/al.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/idd/detail/store.h>

#include "quor/idd/node_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor::idd {

using quor::aux::LongInt;
using quor::exc::Exc;
using quor::exc::NoFreeDDNodesExc;
using quor::ulist::UList;
using ListNode = quor::ulist::Node;

namespace {

// The process-wide store. Raw storage for the node table: only records below
// the high-water mark are constructed, so a large table costs nothing until
// its nodes are used, and tearing a store down touches only those. Both
// tables are mapped untouched and counted against the memory cap as they
// come to be touched (quor::aux::reserveUntouched): a store sized for half a
// million nodes costs a small net what it uses.
struct Store {
  Node* nodes = nullptr;
  std::uint32_t capacity = 0;      // records mapped
  std::uint32_t nodesTouched = 0;  // records counted, from 0; never below hwm
  std::uint32_t hwm = 0;           // records 0 .. hwm - 1 constructed
  // What the work since Idd::restartMost made of the store (Idd::mostBytes):
  // the records of the store alive then above the hwmBase it held then, and
  // every record of a store set up since; the most of them in one store,
  // counting those of stores torn down since; and whether one was set up.
  std::uint32_t hwmBase = 0;
  std::uint32_t hwmMost = 0;
  bool setUpSinceMost = false;
  std::uint32_t nodesNr = 0;
  std::uint32_t varNr = 0;
  std::uint32_t firstFree = 0;  // free list below hwm; 0 ends it
  std::uint32_t ovNodeNr = 0;
  std::uint32_t gcNr = 0;
  bool isInited = false;
  std::uint32_t* uniqueHash = nullptr;  // zero whenever no store is set up
  std::uint32_t uniqueHBitNr = 0;
  std::uint32_t uniqueSize = 0;  // buckets mapped
  // The bytes of the unique table counted: an insert writes one bucket, so
  // the pages written are at most one per insert since it was mapped.
  std::size_t hashTouched = 0;
  quor::dd::DDDictionary const* ddDict = nullptr;
  std::unique_ptr<quor::dd::FireOpCache> fire;
  std::unique_ptr<quor::dd::BasicOpCache> basic;
  std::unique_ptr<quor::dd::UnaryOpCache> unary;
  std::unique_ptr<quor::dd::AbstractOpCache> abstract;
  std::unique_ptr<quor::dd::StatesOpCache> states;
  std::unique_ptr<quor::dd::StatesOpCache> maxstate;
  // Random access to long nodes (NodeIndex) and their inverses
  // (InverseIndex), two of each per variable.
  Indexes<NodeIndex> indexes;
  Indexes<InverseIndex> inverses;

  ~Store() {
    Idd::done();
    freeTables();
  }

  void freeTables() {
    quor::aux::unreserve(nodes, sizeof(Node) * std::size_t{capacity},
                         sizeof(Node) * std::size_t{nodesTouched});
    nodes = nullptr;
    capacity = 0;
    nodesTouched = 0;
    quor::aux::unreserve(uniqueHash, sizeof(std::uint32_t) * std::size_t{uniqueSize}, hashTouched);
    uniqueHash = nullptr;
    uniqueSize = 0;
    hashTouched = 0;
  }
};

// The one store of the process (see the collection protocol in idd.h).
Store store;

std::map<std::uint32_t, std::uint32_t>& extRefsMap() {
  // Never destroyed: handles in static objects of other files may be
  // released after this file's statics are gone.
  static auto* refs = new std::map<std::uint32_t, std::uint32_t>();
  return *refs;
}

// A new record, for indices that no record stands for.
Node const& blankNode() {
  static Node const blank;
  return blank;
}

std::uint32_t pow2(std::uint32_t bits) { return bits < 32 ? std::uint32_t{1} << bits : 0; }

std::uint32_t varOf(std::uint32_t n) { return n <= 1 ? store.varNr : store.nodes[n].var; }

bool inUse(Node const& n) { return !n.children.empty(); }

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

// Counts `pieces` on the run's work meter, which may throw (a refusal, an
// interrupt), so never call it inside insert (which turns every exception
// into a full store).
inline void countSteps(std::uint64_t pieces) {
  quor::aux::work::tick(pieces * quor::aux::work::kDiagramPiece);
}

void forgetIndexes() {
  store.indexes.forget();
  store.inverses.forget();
}

// Builds a node's children and bounds from left to right: push a child, cut
// at its upper bound, push the next child, and so on. A child equal to the
// one before swallows the cut between them, so the lists leave here reduced
// (apart from a leading bound 0, which insert removes). Each push is a step
// of the work meter.
class NodeBuilder {
 public:
  void push(std::uint32_t child) {
    countSteps(1);
    if (has_ && child == last_) return;
    if (has_) bounds_.append(pending_);
    children_.append(child);
    last_ = child;
    has_ = true;
  }
  void cut(std::uint32_t bound) { pending_ = bound; }
  // Removes a leading empty interval [0, 0) with its child.
  void dropLeadingZero() {
    if (!bounds_.empty() && bounds_.first()->value == 0) {
      bounds_.delFirst();
      children_.delFirst();
    }
  }
  UList const& children() const { return children_; }
  UList const& bounds() const { return bounds_; }
  // The node of var; a node new to the table counts kDiagramNode steps and
  // two pieces per interval on the work meter, after it is made.
  std::uint32_t make(std::uint32_t var) const {
    std::uint32_t const before = store.ovNodeNr;
    std::uint32_t const node = detail::insert(var, children_, bounds_);
    if (store.ovNodeNr != before) {
      quor::aux::work::tick(quor::aux::work::kDiagramNode);
      countSteps(2u * children_.length());
    }
    return node;
  }

 private:
  UList children_;
  UList bounds_;
  std::uint32_t last_ = 0;
  std::uint32_t pending_ = 0;
  bool has_ = false;
};

// The walks below read node lists in place, without copies. That is safe
// because of the variable order: the recursion under a node of variable v
// only inserts nodes of larger variables, and insert changes the storage of
// no list but those of nodes of the variable it inserts (when it lets equal
// lists share). The node of v itself is inserted after its walk.

// Cuts two nodes of one variable at the union of their bounds and gives each
// piece f(child of a, child of b); the result is inserted at var.
template <class F>
[[gnu::noinline]] std::uint32_t mergeWalk(std::uint32_t var, UList const& ac, UList const& ab,
                                          UList const& bc, UList const& bb, F&& f) {
  ListNode const *pc = ac.first(), *pb = ab.first(), *qc = bc.first(), *qb = bb.first();
  NodeBuilder out;
  for (;;) {
    out.push(f(pc->value, qc->value));
    if (pb == nullptr && qb == nullptr) break;
    if (qb == nullptr || (pb != nullptr && pb->value < qb->value)) {
      out.cut(pb->value);
      pb = pb->next;
      pc = pc->next;
    } else if (pb == nullptr || qb->value < pb->value) {
      out.cut(qb->value);
      qb = qb->next;
      qc = qc->next;
    } else {
      out.cut(pb->value);
      pb = pb->next;
      pc = pc->next;
      qb = qb->next;
      qc = qc->next;
    }
  }
  return out.make(var);
}

// The same bounds with f applied to every child.
template <class F>
[[gnu::noinline]] std::uint32_t mapChildren(std::uint32_t var, UList const& children,
                                            UList const& bounds, F&& f) {
  NodeBuilder out;
  ListNode const* b = bounds.first();
  for (ListNode const* c = children.first(); c != nullptr; c = c->next) {
    out.push(f(c->value));
    if (b != nullptr) {
      out.cut(b->value);
      b = b->next;
    }
  }
  return out.make(var);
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

void poll() { quor::aux::pollStop(QUOR_ORIGIN); }

}  // namespace

// ===========================================================================
// Configuration and handles
// ===========================================================================

std::uint32_t IDDInit::calcApproxSize() const {
  std::uint32_t size = static_cast<std::uint32_t>((std::uint64_t{maxNodeNr} * 3u) >> 16);
  size += pow2(uniqueHBitNr) >> 18;
  size += (16u * pow2(fireOpCacheBitNr)) >> 20;
  size += (12u * pow2(basicOpCacheBitNr)) >> 20;
  size += (8u * pow2(unaryOpCacheBitNr)) >> 20;
  size += (12u * pow2(unaryOpCacheBitNr)) >> 20;
  size += (32u * pow2(statesOpCacheBitNr)) >> 20;
  size += (32u * pow2(maxstateOpCacheBitNr)) >> 20;
  size += listLimit;
  return size;
}

namespace {

// The records the current store made since Idd::restartMost.
std::uint32_t recordsMade() {
  return store.isInited && store.hwm > store.hwmBase ? store.hwm - store.hwmBase : 0;
}

}  // namespace

// Only what the work since restartMost made counts: a store that an earlier
// caller left set up, with its records and its unique table, costs a fresh
// process nothing, so the figure is that of the work alone.
std::uint64_t Idd::mostBytes() {
  std::uint32_t const records = std::max(store.hwmMost, recordsMade());
  std::uint64_t bytes = UList::poolMostBytes();
  if (records > 0 || store.setUpSinceMost)
    bytes += std::uint64_t{records} * sizeof(Node) +
             std::uint64_t{store.uniqueSize} * sizeof(std::uint32_t);
  return bytes;
}

void Idd::restartMost() {
  store.hwmBase = store.isInited ? store.hwm : 0;
  store.hwmMost = 0;
  store.setUpSinceMost = false;
  UList::restartPoolMost();
}

Idd::Idd(unsigned int root) : root_(root) { incRef(); }

Idd::Idd(Idd const& other) : root_(other.root_) { incRef(); }

Idd::Idd(EqType t, unsigned int var, unsigned int c) : root_(mkIdd_(t, var, c)) { incRef(); }

Idd::~Idd() {
  // A handle always holds its reference, so decRef cannot fail here; the
  // check in decRef is for direct callers.
  try {
    decRef();
  } catch (...) {
    // limits: none is thrown here, as decRef neither allocates nor ticks.
  }
}

Idd& Idd::operator=(Idd const& other) {
  if (root_ != other.root_) {
    Idd copy(other);
    std::swap(root_, copy.root_);
  }
  return *this;
}

Idd& Idd::operator=(Idd&& other) noexcept {
  if (this != &other) {
    Idd taken(std::move(other));
    std::swap(root_, taken.root_);
  }
  return *this;
}

void Idd::incRef() {
  if (root_ <= 1) return;
  ++extRefsMap()[root_];
}

void Idd::decRef() {
  if (root_ <= 1) return;
  auto& refs = extRefsMap();
  auto it = refs.find(root_);
  if (it == refs.end()) {
    std::cout << "root_ " << root_ << " extRefs_" << refs.size();
    throw Exc(QUOR_ORIGIN, "Error in external idds references");
  }
  if (it->second == 1)
    refs.erase(it);
  else
    --it->second;
}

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

namespace {

[[noreturn, gnu::cold]] void refuseVariable(std::uint32_t var) {
  if (!store.isInited) throw Exc(QUOR_ORIGIN, "the diagram store is not set up");
  throw Exc(QUOR_ORIGIN,
            quor::aux::mkStr("variable %u is not below the variable count %u", var, store.varNr));
}

// Refuses a variable that nodes of the current store cannot test. Inline:
// insert runs it for every node it is asked for.
inline void checkVariable(std::uint32_t var) {
  if (!store.isInited || var >= store.varNr) refuseVariable(var);
}

}  // namespace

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

// ===========================================================================
// Comparison diagrams and set operations
// ===========================================================================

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

namespace {

template <class Op>
Idd onRoots(Op&& op) {
  return Idd(Idd::collectAndRetry(std::forward<Op>(op)));
}

}  // namespace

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

// ===========================================================================
// Comparison restriction
// ===========================================================================

Idd::AbstractPlan Idd::abstractPlan_(Idd const& domain, std::set<std::string> const& names) {
  if (!store.isInited) throw Exc(QUOR_ORIGIN, "the diagram store is not set up");
  checkRoot(domain.getRoot());
  // Results depend on the terms and on the values written above a node,
  // neither of which the key names.
  store.abstract->forgetAll();
  AbstractPlan plan{std::vector<bool>(store.varNr, false), store.varNr, 0};
  for (std::string const& name : names) {
    std::uint32_t const v = store.ddDict->getVar(name);
    if (v >= store.varNr)
      throw Exc(QUOR_ORIGIN, quor::aux::mkStr("variable '%s' has the number %u, not below the "
                                              "variable count %u of the diagram store",
                                              name.c_str(), v, store.varNr));
    plan.last = std::max(plan.last, v);
    plan.relevant[v] = true;
    plan.first = std::min(plan.first, v);
  }
  return plan;
}

unsigned int Idd::abstractWalk_(unsigned int n, AbstractTerms& terms,
                                quor::functions::comp::type code, std::vector<bool> const& relevant,
                                unsigned int first, unsigned int last) {
  // Terminal cases. Below the last term variable the comparison no longer
  // changes along a path: the whole sub-diagram stays or goes.
  std::uint32_t const v = varOf(n);
  if (v > last || n == 1) {
    quor::aux::work::tick(quor::aux::work::kDiagramEvaluation);
    return terms.holds() ? n : 0;
  }
  if (n == 0) return 0;

  // Only nodes at or above the first term variable are cached: nothing
  // written above them is read below them.
  bool const cached = v <= first;
  if (cached) {
    std::uint32_t const hit = store.abstract->get(code, n);
    if (hit != quor::dd::AbstractOpCache::kMiss) return hit;
  }

  auto down = [&](std::uint32_t child) {
    return abstractWalk_(child, terms, code, relevant, first, last);
  };
  Node const& p = store.nodes[n];
  bool const split = relevant[v];
  NodeBuilder out;
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    if (b == nullptr) {  // the last interval, without upper end
      if (c->value == 0) {
        out.push(0);
      } else if (split) {
        throw Exc(QUOR_ORIGIN,
                  quor::aux::mkStr("the comparison restriction needs a bounded domain, but "
                                   "variable %u has no upper bound from %u on",
                                   v, lo));
      } else {
        out.push(down(c->value));
      }
      break;
    }
    std::uint32_t const hi = b->value;
    if (c->value == 0) {
      out.push(0);
    } else if (split) {
      for (std::uint32_t x = lo; x < hi; ++x) {
        terms.set(x, v);
        out.push(down(c->value));
        out.cut(x + 1);
        poll();
      }
    } else {
      out.push(down(c->value));
    }
    out.cut(hi);
    lo = hi;
    b = b->next;
    poll();
  }
  std::uint32_t const result = out.make(v);
  if (cached) store.abstract->save(code, n, result);
  return result;
}

quor::functions::RFDAGS const& Idd::termRoot_(quor::functions::Function const& f) {
  auto const* graph = dynamic_cast<quor::functions::SimulatorFunction const*>(&f);
  if (graph == nullptr)
    throw Exc(QUOR_ORIGIN, "the comparison restriction evaluates function graphs only");
  return graph->root();
}

// ===========================================================================
// State queries and printing
// ===========================================================================

LongInt Idd::getStateNr_(unsigned int n) {
  if (n == 1) return LongInt(1);
  if (n == 0) return LongInt(0);
  if (LongInt const* cached = store.states->lookup(n)) return *cached;
  Node const& p = store.nodes[n];
  LongInt sum;
  // The values that lead straight to terminal 1 are summed as a word: the
  // intervals of one node lie within 0 .. 2^32 - 1, so their widths sum
  // below 2^32, and a node of 10^5 single values is not 10^5 additions of
  // long numbers.
  std::uint32_t direct = 0;
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    std::uint32_t const hi = b != nullptr ? b->value : 0;
    if (c->value == 1 && b != nullptr) {
      direct += hi - lo;
    } else if (c->value != 0) {
      LongInt count = getStateNr_(c->value);
      if (!count.isNull()) {
        if (b == nullptr) throw Exc(QUOR_ORIGIN, "unbounded place met in getStateNr\n");
        count *= hi - lo;
        sum += count;
      }
    }
    if (b == nullptr) break;
    lo = hi;
    b = b->next;
  }
  if (direct != 0) sum += LongInt(direct);
  store.states->save(n, sum);
  return sum;
}

LongInt Idd::getMaxState_(unsigned int n, LongInt const& acc, std::vector<bool> const& select) {
  if (n == 1) return acc;
  if (n == 0) return LongInt(0);
  if (LongInt const* cached = store.maxstate->lookup(n)) return *cached + acc;
  Node const& p = store.nodes[n];
  bool const selected = select[p.var];
  LongInt best;
  ListNode const* c = p.children.first();
  for (ListNode const* b = p.bounds.first(); b != nullptr; b = b->next, c = c->next) {
    LongInt e = getMaxState_(c->value, LongInt(selected ? b->value - 1 : 0u), select);
    if (!e.isNull() && (best.isNull() || e > best)) best = e;
  }
  if (c->value != 0) throw Exc(QUOR_ORIGIN, "unbounded place met in getMaxState\n");
  store.maxstate->save(n, best);
  return best + acc;
}

unsigned int Idd::pickState_(unsigned int n, unsigned int v) {
  if (n == 0) return 0;
  if (n == 1 && v == store.varNr) return 1;
  auto single = [](std::uint32_t var, std::uint32_t value, std::uint32_t child) {
    NodeBuilder out;
    if (value > 0) {
      out.push(0);
      out.cut(value);
    }
    out.push(child);
    if (value != kNone) {
      out.cut(value + 1);
      out.push(0);
    }
    return out.make(var);
  };
  if (v < varOf(n)) return single(v, 0, pickState_(n, v + 1));
  Node const& p = store.nodes[n];
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    if (c->value != 0) return single(p.var, lo, pickState_(c->value, v + 1));
    if (b == nullptr) break;
    lo = b->value;
    b = b->next;
  }
  return 0;
}

bool Idd::isSingleState_(unsigned int n) {
  while (n > 1) {
    Node const& p = store.nodes[n];
    std::uint32_t only = 0, lo = 0;
    ListNode const* b = p.bounds.first();
    for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
      if (c->value != 0) {
        if (only != 0 || b == nullptr || b->value - lo != 1) return false;
        only = c->value;
      }
      if (b == nullptr) break;
      lo = b->value;
      b = b->next;
    }
    if (only == 0 || varOf(only) != p.var + 1) return false;
    if (only == 1) return true;
    n = only;
  }
  return false;
}

namespace {

// The state of the printing calls; they must not nest.
std::uint32_t statesPrinted = 0;
std::uint32_t maxStatesPrint = 0;
bool firstPrintedFormula = false;

// Unwinds printStates_ once its limit is reached.
struct StopRecursion {};

std::string varName(std::uint32_t var) { return store.ddDict->getName(var); }

}  // namespace

void Idd::printStates_(unsigned int n, std::ostream& os, std::string const& prefix) {
  if (n == 0) return;
  if (n == 1) {
    os << prefix << "\n";
    if (++statesPrinted >= maxStatesPrint) {
      WARNING("Stopping output of states as a maximal limit of %u is reached!\n\n", maxStatesPrint);
      throw StopRecursion();
    }
    return;
  }
  Node const& p = store.nodes[n];
  std::uint32_t lo = 0;
  ListNode const* c = p.children.first();
  for (ListNode const* b = p.bounds.first(); b != nullptr; b = b->next, c = c->next) {
    std::uint32_t const hi = b->value;
    if (c->value != 0) {
      if (hi <= 1) {
        printStates_(c->value, os, prefix);
      } else {
        std::string t = varName(p.var) + (hi - lo == 1 ? " = " + quor::aux::toString(lo)
                                                       : " = [" + quor::aux::toString(lo) + "-" +
                                                             quor::aux::toString(hi) + ")");
        printStates_(c->value, os, prefix.empty() ? t : prefix + " & " + t);
      }
    }
    poll();
    lo = hi;
  }
}

void Idd::printFormula_(unsigned int n, std::ostream& os, std::string const& prefix) {
  if (n == 0) return;
  if (n == 1) {
    if (firstPrintedFormula)
      firstPrintedFormula = false;
    else
      os << " ||\n";
    os << (prefix.empty() ? std::string("true") : prefix);
    return;
  }
  Node const& p = store.nodes[n];
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    std::string const upper = b != nullptr ? quor::aux::toString(b->value) : "\\infty";
    if (c->value != 0) {
      std::string t = quor::aux::toString(lo) + "<=" + varName(p.var) + "<" + upper;
      printFormula_(c->value, os, prefix.empty() ? t : prefix + " && " + t);
    }
    poll();
    if (b == nullptr) break;
    lo = b->value;
    b = b->next;
  }
}

LongInt getStateNr(Idd const& d) {
  Idd::checkRoot(d.getRoot());
  return Idd::getStateNr_(d.getRoot());
}

LongInt getMaxState(Idd const& d, std::vector<bool> const& select) {
  Idd::checkRoot(d.getRoot());
  if (select.size() < Idd::getVarNr())
    throw Exc(QUOR_ORIGIN, quor::aux::mkStr("a selection of %zu variables for %u variables",
                                            select.size(), Idd::getVarNr()));
  if (store.isInited) store.maxstate->forgetAll();
  return Idd::getMaxState_(d.getRoot(), LongInt(0), select);
}

LongInt getMaxState(Idd const& d) {
  return getMaxState(d, std::vector<bool>(Idd::getVarNr(), true));
}

Idd pickState(Idd const& d) {
  if (empty(d)) return d;
  Idd::checkRoot(d.getRoot());
  return onRoots([&] { return Idd::pickState_(d.getRoot(), 0); });
}

bool isSingleState(Idd const& d) {
  Idd::checkRoot(d.getRoot());
  if (d.getRoot() <= 1 || Idd::getNode(d.getRoot()).var != 0) return false;
  return Idd::isSingleState_(d.getRoot());
}

void printStates(Idd const& d, std::ostream& os, unsigned int limit) {
  Idd::checkRoot(d.getRoot());
  if (empty(d)) {
    os << "()";
  } else {
    maxStatesPrint = limit;
    statesPrinted = 0;
    try {
      Idd::printStates_(d.getRoot(), os, "");
    } catch (StopRecursion const&) {
    }
  }
  os << "\n";
}

void printFormula(Idd const& d, std::ostream& os) {
  Idd::checkRoot(d.getRoot());
  if (empty(d)) {
    os << "false";
  } else {
    firstPrintedFormula = true;
    Idd::printFormula_(d.getRoot(), os, "");
  }
  os << "\n";
}

std::ostream& operator<<(std::ostream& os, Idd const& d) {
  printFormula(d, os);
  return os;
}

void Idd::printStatistics(std::ostream& os) {
  os << quor::aux::mkStr("totally nodes used: %u (%.1e)\n", store.ovNodeNr,
                         static_cast<double>(store.ovNodeNr));
  os << "number of garbage collections: " << store.gcNr << "\n";
  auto report = [&os](char const* title, auto const* cache) {
    if (cache == nullptr) return;
    os << title << "hits/miss/sum: " << cache->hits << ' ' << cache->misses << ' '
       << static_cast<std::uint32_t>(cache->hits + cache->misses) << "\n";
    cache->analyze(os);
  };
  report("fire ops cache: ", detail::fireOpCache());
  report("basic ops cache: ", detail::basicOpCache());
  report("unary ops cache: ", detail::unaryOpCache());
  report("abstract ops cache: ", detail::abstractOpCache());
  report("state nr cache: ", detail::statesOpCache());
  report("max state cache: ", detail::maxstateOpCache());
  analyseUniqueHash(os);
}

void Idd::analyseUniqueHash(std::ostream& os) {
  std::uint32_t const buckets = store.isInited ? pow2(store.uniqueHBitNr) : 0;
  std::uint32_t counts[11] = {};
  for (std::uint32_t i = 0; i < buckets; ++i) {
    std::uint32_t length = 0;
    for (std::uint32_t n = store.uniqueHash[i]; n != 0; n = store.nodes[n].next) ++length;
    ++counts[length < 10 ? length : 10];
  }
  os << "uniqueHash elements/entry size/size: " << buckets << ' ' << 4 << ' ' << (buckets >> 18)
     << "MB\n";
  for (std::uint32_t l = 0; l < 10; ++l) os << l << ' ' << counts[l] << "\n";
  os << ">= " << 10 << ' ' << counts[10] << "\n";
}

// ===========================================================================
// Firing of action lists
// ===========================================================================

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
