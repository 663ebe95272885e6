// The decision-diagram store: its configuration and the handle Idd. The
// store's parts are files of their own, all of which report their errors as
// `idd`:
//   idd_internal.h       what they share: the store's record, node building
//   idd_store.cpp        set-up and tear-down, insert, collection
//   idd_operations.cpp   comparison diagrams and set operations
//   idd_values.cpp       diagrams from lists of values, and their portable form
//   idd_restriction.cpp  the comparison restriction
//   idd_states.cpp       state queries, printing and statistics
//   idd_fire.cpp         firing of action lists
//   node_index.h         the speed-up indexes of long nodes (throw nothing)

#include <quor/idd/idd.h>

#include "quor/idd/idd_internal.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <utility>

namespace quor::idd {

using quor::exc::Exc;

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

}  // namespace quor::idd
