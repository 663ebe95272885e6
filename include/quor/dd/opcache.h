#pragma once
// The direct-mapped operation caches of the decision-diagram store.
//
// A cache is a power-of-two array of entries; a key maps to exactly one slot,
// a look-up reads that slot only and a save overwrites it. Entries are hints:
// losing one costs a recomputation, never a different result. They hold node
// indices without references, which is sound only because every garbage
// collection of the store empties them (see quor/idd/idd.h).
//
// Node indices are packed into 30 bits, so the store stays below 2^30 nodes.
//
// The caches are allocated by the store's init, reused by later inits of the
// same size, and emptied at each init; a cache that nothing was saved into
// since it was last emptied is not swept again.

#include <quor/functions/comp.h>
#include <quor/longint/longint.h>

#include <cstdint>
#include <memory>
#include <ostream>

namespace quor::dd {

// The mixing step of the unary, restriction and state caches' slots.
inline std::uint32_t mixKey(std::uint32_t k) {
  std::uint32_t y = k * 8u;
  y += y >> 5;
  y ^= y << 4;
  y += y >> 17;
  y ^= y << 25;
  y += y >> 6;
  return y;
}

// Union (op 0), intersection (1) and difference (2).
struct BasicOpEntry {
  std::uint32_t op : 2;
  std::uint32_t first : 30;
  std::uint32_t second;
  std::uint32_t result;
};

// Complement; op is always 0.
struct UnaryOpEntry {
  std::uint32_t op : 2;
  std::uint32_t node : 30;
  std::uint32_t result;
};

// Firing: op is the operation kind, second the second operand (or 0), elemId
// the action-list element's id.
struct FireOpEntry {
  std::uint32_t op : 2;
  std::uint32_t node : 30;
  std::uint32_t second;
  std::uint32_t elemId;
  std::uint32_t result;
};

// Comparison restriction: one word per field.
struct AbstractOpEntry {
  std::uint32_t cmp : 3;
  std::uint32_t : 0;
  std::uint32_t node : 30;
  std::uint32_t : 0;
  std::uint32_t result : 31;
};

// State count and maximal state.
struct StatesOpEntry {
  std::uint32_t node = 0;
  quor::aux::LongInt value;
};

// What each entry kind reports in `analyze` and how it is emptied.
template <class E>
struct EntryTraits;

// Entries of plain words, emptied by zeroing them.
template <class E, std::uint32_t Size>
struct PlainEntryTraits {
  static constexpr bool kKeepsOnForget = false;
  static constexpr std::uint32_t kSize = Size;
  static void forget(E& e) { e = E{}; }
  static void reset(E& e) { e = E{}; }
};

template <>
struct EntryTraits<BasicOpEntry> : PlainEntryTraits<BasicOpEntry, 12> {
  static bool inUse(BasicOpEntry const& e) {
    return e.op != 0 || e.first != 0 || e.second != 0 || e.result != 0;
  }
};

template <>
struct EntryTraits<UnaryOpEntry> : PlainEntryTraits<UnaryOpEntry, 8> {
  static bool inUse(UnaryOpEntry const& e) { return e.op != 0 || e.node != 0 || e.result != 0; }
};

template <>
struct EntryTraits<FireOpEntry> : PlainEntryTraits<FireOpEntry, 16> {
  static bool inUse(FireOpEntry const& e) {
    return e.op != 0 || e.node != 0 || e.second != 0 || e.elemId != 0 || e.result != 0;
  }
};

template <>
struct EntryTraits<AbstractOpEntry> : PlainEntryTraits<AbstractOpEntry, 12> {
  static bool inUse(AbstractOpEntry const& e) { return e.cmp != 0 || e.node != 0 || e.result != 0; }
};

// A collection only forgets the node: a count stays valid for whatever node
// is later saved over it, and keeping the number saves its storage.
template <>
struct EntryTraits<StatesOpEntry> {
  static constexpr bool kKeepsOnForget = true;
  static constexpr std::uint32_t kSize = 32;
  static bool inUse(StatesOpEntry const& e) { return e.node != 0; }
  static void forget(StatesOpEntry& e) { e.node = 0; }
  static void reset(StatesOpEntry& e) {
    e.node = 0;
    e.value = 0u;
  }
};

template <class E>
class OpCache {
 public:
  // bitNr must be below 32.
  explicit OpCache(std::uint32_t bits) : bitNr(bits), entries(new E[std::size_t{1} << bits]()) {}
  virtual ~OpCache() = default;
  OpCache(OpCache const&) = delete;
  OpCache& operator=(OpCache const&) = delete;

  std::uint32_t size() const { return std::uint32_t{1} << bitNr; }
  std::uint32_t mask() const { return size() - 1u; }

  // What a garbage collection does: every entry forgotten, counters kept.
  void forgetAll() {
    if (!touched_) return;
    for (std::uint32_t i = 0, n = size(); i < n; ++i) EntryTraits<E>::forget(entries[i]);
    touched_ = EntryTraits<E>::kKeepsOnForget;
  }

  // The state of a new cache: entries and counters zero.
  void reset() {
    if (touched_)
      for (std::uint32_t i = 0, n = size(); i < n; ++i) EntryTraits<E>::reset(entries[i]);
    touched_ = false;
    hits = misses = 0;
  }

  // "used/not used/entry size/cache size: " with the counts of entries in use
  // and not in use, the entry size and the table size in MB.
  void analyze(std::ostream& os) const {
    std::uint32_t used = 0;
    for (std::uint32_t i = 0, n = size(); i < n; ++i)
      if (EntryTraits<E>::inUse(entries[i])) ++used;
    std::uint32_t const entrySize = EntryTraits<E>::kSize;
    os << "used/not used/entry size/cache size: " << used << ' ' << (size() - used) << ' '
       << entrySize << ' ' << ((entrySize * size()) >> 20) << "MB\n";
  }

  std::uint32_t bitNr;
  mutable std::uint32_t hits = 0;
  mutable std::uint32_t misses = 0;
  std::unique_ptr<E[]> entries;

 protected:
  E& slotForSave(std::uint32_t slot) {
    touched_ = true;
    return entries[slot];
  }

 private:
  bool touched_ = false;
};

class BasicOpCache : public OpCache<BasicOpEntry> {
 public:
  enum Op : std::uint32_t { UNION = 0, INTERSECTION = 1, DIFFERENCE = 2 };

  using OpCache::OpCache;

  std::uint32_t slotOf(std::uint32_t first, std::uint32_t second, std::uint32_t op) const {
    std::uint32_t const s1 = bitNr >> 1, s2 = bitNr >> 2;
    std::uint32_t const x = first ^ 0x55555555u;
    return ((second << s2) + (second >> s2) + op + (x << s1) + (x >> s1)) & mask();
  }

  // Counts a hit or a miss.
  bool lookup(std::uint32_t op, std::uint32_t first, std::uint32_t second,
              std::uint32_t& result) const {
    BasicOpEntry const& e = entries[slotOf(first, second, op)];
    if (e.op == op && e.first == first && e.second == second) {
      ++hits;
      result = e.result;
      return true;
    }
    ++misses;
    return false;
  }

  void save(std::uint32_t op, std::uint32_t first, std::uint32_t second, std::uint32_t result) {
    BasicOpEntry& e = slotForSave(slotOf(first, second, op));
    e.op = op;
    e.first = first;
    e.second = second;
    e.result = result;
  }
};

class UnaryOpCache : public OpCache<UnaryOpEntry> {
 public:
  using OpCache::OpCache;

  std::uint32_t slotOf(std::uint32_t node) const { return mixKey(node) & mask(); }

  bool lookup(std::uint32_t node, std::uint32_t& result) const {
    UnaryOpEntry const& e = entries[slotOf(node)];
    if (e.op == 0 && e.node == node) {
      ++hits;
      result = e.result;
      return true;
    }
    ++misses;
    return false;
  }

  void save(std::uint32_t node, std::uint32_t result) {
    UnaryOpEntry& e = slotForSave(slotOf(node));
    e.op = 0;
    e.node = node;
    e.result = result;
  }
};

class FireOpCache : public OpCache<FireOpEntry> {
 public:
  static constexpr std::uint32_t kNoResult = 0xFFFFFFFFu;

  using OpCache::OpCache;

  std::uint32_t slotOf(std::uint32_t r1, std::uint32_t r2, std::uint32_t id,
                       std::uint32_t kind) const {
    std::uint32_t k = r1 ^ (r1 << 16) ^ (r2 << 11);
    k += k >> 11;
    std::uint32_t x = k + id * 32u + kind;
    x ^= x << 3;
    x += x >> 5;
    x ^= x << 4;
    x += x >> 17;
    x ^= x << 25;
    return (x + (x >> 6)) & mask();
  }

  bool lookup(std::uint32_t kind, std::uint32_t r1, std::uint32_t r2, std::uint32_t id,
              std::uint32_t& result) const {
    FireOpEntry const& e = entries[slotOf(r1, r2, id, kind)];
    if (e.op == kind && e.node == r1 && e.second == r2 && e.elemId == id && e.result != kNoResult) {
      ++hits;
      result = e.result;
      return true;
    }
    ++misses;
    return false;
  }

  void save(std::uint32_t kind, std::uint32_t r1, std::uint32_t r2, std::uint32_t id,
            std::uint32_t result) {
    FireOpEntry& e = slotForSave(slotOf(r1, r2, id, kind));
    e.op = kind;
    e.node = r1;
    e.second = r2;
    e.elemId = id;
    e.result = result;
  }
};

class AbstractOpCache : public OpCache<AbstractOpEntry> {
 public:
  static constexpr std::uint32_t kMiss = 0xFFFFFFFFu;

  using OpCache::OpCache;

  std::uint32_t slotOf(quor::functions::comp::type cmp, std::uint32_t node) const {
    return mixKey(static_cast<std::uint32_t>(cmp) + node) & mask();
  }

  // The cached result, or kMiss.
  std::uint32_t get(quor::functions::comp::type cmp, std::uint32_t node) const {
    AbstractOpEntry const& e = entries[slotOf(cmp, node)];
    if (e.cmp == static_cast<std::uint32_t>(cmp) && e.node == node) {
      ++hits;
      return e.result;
    }
    ++misses;
    return kMiss;
  }

  void save(quor::functions::comp::type cmp, std::uint32_t node, std::uint32_t result) {
    AbstractOpEntry& e = slotForSave(slotOf(cmp, node));
    e.cmp = static_cast<std::uint32_t>(cmp);
    e.node = node;
    e.result = result;
  }
};

class StatesOpCache : public OpCache<StatesOpEntry> {
 public:
  using OpCache::OpCache;

  std::uint32_t slotOf(std::uint32_t node) const { return mixKey(node) & mask(); }

  // The cached number of `node`, or null; counts a hit or a miss.
  quor::aux::LongInt const* lookup(std::uint32_t node) const {
    StatesOpEntry const& e = entries[slotOf(node)];
    if (e.node == node) {
      ++hits;
      return &e.value;
    }
    ++misses;
    return nullptr;
  }

  void save(std::uint32_t node, quor::aux::LongInt const& value) {
    StatesOpEntry& e = slotForSave(slotOf(node));
    e.node = node;
    e.value = value;
  }
};

}  // namespace quor::dd
