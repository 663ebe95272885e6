#pragma once
// Tables of the unfolder that grow to millions of entries within one
// coloured place or transition (an "all" over millions of colours gives
// one transition an arc per colour), and whose growth therefore polls the
// interrupt flag and the time limit (quor::aux::pollStop) as it goes: a
// node-based hash table rehashes millions of nodes, and frees them, in one
// call of a second or more, during which no signal is seen.
//
// flat_map keeps its entries in one array with open addressing: it grows
// by a rebuild that polls every 65536 slots and, interrupted, leaves the
// table as it was; it is freed in one piece. pushPolling appends to a
// vector and, where the vector must move to a larger block, moves its
// elements over in pieces with a poll before each (growPolling), putting
// them back when interrupted. Both throw what pollStop and allocation
// throw, and nothing else.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>

namespace quor::unfolding::detail {

// Entries moved between two polls while a table grows.
inline constexpr std::size_t kPolledPiece = 65536;

// A hash of keys that are words: integers, pointers, and pairs of them.
struct word_hash {
  static std::uint64_t mix(std::uint64_t x) {
    // The finaliser of splitmix64: every bit of the key reaches the low
    // bits that pick the slot.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }
  template <class T>
  static std::uint64_t word(T const& v) {
    if constexpr (std::is_pointer_v<T>)
      return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v));
    else
      return static_cast<std::uint64_t>(v);
  }
  template <class T>
  std::uint64_t operator()(T const& v) const {
    return mix(word(v));
  }
  template <class A, class B>
  std::uint64_t operator()(std::pair<A, B> const& v) const {
    return mix(word(v.first) * 0x9e3779b97f4a7c15ULL ^ mix(word(v.second)));
  }
};

// A map from keys of word_hash (or `Hash`) to values, in one flat array of
// slots, at most three quarters used. A pointer to a value stays valid
// until the next insertion.
template <class Key, class Value, class Hash = word_hash>
class flat_map {
 public:
  // The value of `key`, or null.
  Value* find(Key const& key) {
    if (slots_.empty()) return nullptr;
    slot& s = slots_[probe(key, true)];
    return s.used ? &s.value : nullptr;
  }

  // The value of `key`, made from `value` when the key is new; the second
  // is whether it was made.
  std::pair<Value*, bool> insert(Key const& key, Value value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rebuild(slots_.empty() ? 16 : slots_.size() * 2);
    slot& s = slots_[probe(key, true)];
    if (s.used) return {&s.value, false};
    s.key = key;
    s.value = std::move(value);
    s.used = true;
    ++size_;
    return {&s.value, true};
  }

  // Empties the map, keeping its slots for the entries to come.
  void clear() {
    if (size_ == 0) return;
    for (slot& s : slots_)
      if (s.used) s = slot();
    size_ = 0;
  }

  std::size_t size() const { return size_; }
  // The slots held, for the memory they take.
  std::size_t capacity() const { return slots_.size(); }

 private:
  struct slot {
    Key key{};
    Value value{};
    bool used = false;
  };

  // Moves the entries into `capacity` slots, a power of 2, polling as it
  // goes; interrupted, the values moved go back and the table is as it was.
  void rebuild(std::size_t capacity) {
    std::vector<slot> old;
    old.swap(slots_);
    std::size_t const oldMask = mask_;
    try {
      quor::aux::work::assignPolling(slots_, capacity, slot());
      mask_ = capacity - 1;
      for (std::size_t n = 0; n < old.size(); ++n) {
        if (n % kPolledPiece == kPolledPiece - 1) quor::aux::pollStop(QUOR_ORIGIN);
        slot& s = old[n];
        if (!s.used) continue;
        slot& to = slots_[probe(s.key)];
        to.key = s.key;
        to.value = std::move(s.value);
        to.used = true;
      }
    } catch (...) {
      // The keys stayed in the old slots: each value moved finds its way
      // back by its key.
      slots_.swap(old);
      mask_ = oldMask;
      for (slot& s : old)
        if (s.used) slots_[probe(s.key, true)].value = std::move(s.value);
      throw;
    }
  }

  // The slot of `key` on its path from its hash: the first free one or,
  // `present`, the one that holds the key if that comes first.
  std::size_t probe(Key const& key, bool present = false) const {
    std::size_t i = Hash()(key) & mask_;
    while (slots_[i].used && !(present && slots_[i].key == key)) i = (i + 1) & mask_;
    return i;
  }

  std::vector<slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// Moves the elements of the full vector `v` to a block of twice its
// capacity in pieces of kPolledPiece with a poll before each; interrupted,
// they are put back and `v` is as it was. Out of line and cold: it runs
// once per doubling, and kept out of pushPolling it lets that inline
// into the loops that push an element per term.
template <class T>
[[gnu::cold, gnu::noinline]] void growPolling(std::vector<T>& v) {
  std::vector<T> bigger;
  bigger.reserve(2 * v.capacity());
  try {
    for (std::size_t done = 0; done < v.size(); done += kPolledPiece) {
      quor::aux::pollStop(QUOR_ORIGIN);
      auto const from = v.begin() + static_cast<std::ptrdiff_t>(done);
      auto const to =
          v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), done + kPolledPiece));
      bigger.insert(bigger.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    }
  } catch (...) {
    std::move(bigger.begin(), bigger.end(), v.begin());
    throw;
  }
  v.swap(bigger);
}

// Appends an element made from `args` to `v`. Where `v` is full and holds
// at least kPolledPiece elements, growPolling moves them first; a smaller
// vector grows as push_back grows it. Only a push that must grow the
// vector polls: the others cost what emplace_back costs.
template <class T, class... Args>
void pushPolling(std::vector<T>& v, Args&&... args) {
  if (v.size() == v.capacity() && v.size() >= kPolledPiece) growPolling(v);
  v.emplace_back(std::forward<Args>(args)...);
}

}  // namespace quor::unfolding::detail
