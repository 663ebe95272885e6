#pragma once
// The diagram store's internals: making nodes by hand, the collector's
// marking and the operation caches. Only the store itself, its tests and its
// benchmarks include this header; everything else builds diagrams through
// the operations of quor/idd/idd.h, which keep the store's invariants and
// the collection protocol stated there.

#include <quor/dd/opcache.h>
#include <quor/idd/idd.h>
#include <quor/ulist/ulist.h>

namespace quor::idd::detail {

// The unique node of var over children and bounds after reduction, or the
// single child that reduction leaves. Reduction drops a leading empty
// interval and merges equal neighbours; strictly ascending bounds and
// children of larger variables are the caller's duty. Throws
// quor::exc::NoFreeDDNodesExc "No free nodes", leaving the store as it was;
// the caller must then abandon its operation (protocol, point 3). Memory
// that runs out is no full store: the memory error passes on as it is.
unsigned int insert(unsigned int var, quor::ulist::UList const& children,
                    quor::ulist::UList const& bounds);

// Set, respectively clear, the collection mark of n and of every node below
// it. Terminals stay marked.
void mark(unsigned int n);
void unMark(unsigned int n);

// The operation caches; null while the store is not set up.
quor::dd::FireOpCache* fireOpCache();
quor::dd::BasicOpCache* basicOpCache();
quor::dd::UnaryOpCache* unaryOpCache();
quor::dd::AbstractOpCache* abstractOpCache();
quor::dd::StatesOpCache* statesOpCache();
quor::dd::StatesOpCache* maxstateOpCache();

}  // namespace quor::idd::detail
