#pragma once
// What the files of the diagram store share: the store's record and the one
// store of the process, and the helpers that build nodes. The helpers that
// the operations run once per node or per child are inline here, so that
// they stay as cheap as in the file that calls them.

#include <quor/auxi/interrupt.h>
#include <quor/auxi/untouched_memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/idd/detail/store.h>
#include <quor/idd/idd.h>
#include <quor/ulist/ulist.h>

#include "quor/idd/node_index.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace quor::idd {

using quor::ulist::UList;
using ListNode = quor::ulist::Node;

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

// The one store of the process (see the collection protocol in idd.h),
// defined in idd_store.cpp.
extern Store store;

// The external references of the handles: root -> count.
std::map<std::uint32_t, std::uint32_t>& extRefsMap();

inline std::uint32_t pow2(std::uint32_t bits) { return bits < 32 ? std::uint32_t{1} << bits : 0; }

inline std::uint32_t varOf(std::uint32_t n) { return n <= 1 ? store.varNr : store.nodes[n].var; }

inline bool inUse(Node const& n) { return !n.children.empty(); }

// Counts `pieces` on the run's work meter, which may throw (a refusal, an
// interrupt), so never call it inside insert (which turns every exception
// into a full store).
inline void countSteps(std::uint64_t pieces) {
  quor::aux::work::tick(pieces * quor::aux::work::kDiagramPiece);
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

// Polls for a request to stop the run (an interrupt, the time limit).
// Inline, as the walks poll once per interval; its errors carry the
// store's origin, stated here for it alone and restored after.
#pragma push_macro("QUOR_ORIGIN_NAME")
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd"
inline void poll() { quor::aux::pollStop(QUOR_ORIGIN); }
#pragma pop_macro("QUOR_ORIGIN_NAME")

// The records the current store made since Idd::restartMost.
inline std::uint32_t recordsMade() {
  return store.isInited && store.hwm > store.hwmBase ? store.hwm - store.hwmBase : 0;
}

// Throws the error for a variable that checkVariable refuses.
[[noreturn, gnu::cold]] void refuseVariable(std::uint32_t var);

// Refuses a variable that nodes of the current store cannot test. Inline:
// insert runs it for every node it is asked for.
inline void checkVariable(std::uint32_t var) {
  if (!store.isInited || var >= store.varNr) refuseVariable(var);
}

// Runs op, a diagram operation on node indices, collecting and retrying
// once when the store is full, and hands out its result as a handle.
template <class Op>
Idd onRoots(Op&& op) {
  return Idd(Idd::collectAndRetry(std::forward<Op>(op)));
}

}  // namespace quor::idd
