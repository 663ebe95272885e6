#pragma once
// A set of objects looked up by a name that each object holds: an open
// addressing table of (hash, pointer) pairs, so that a look-up touches one
// slot of a flat array and, only when the hashes agree, the object's name.
// The unfolder looks up an unfolded place for every arc it makes and checks
// every unfolded transition's name; a node-based hash map would cost a few
// cache misses and an allocation each.
//
// The objects are not owned and must outlive the index; their names must not
// change while they are in it.

#include <quor/auxi/interrupt.h>
#include <quor/auxi/name_hash.h>
#include <quor/auxi/work_meter.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quor::unfolding::detail {

template <class T, class Name>
class name_index {
 public:
  explicit name_index(Name name = Name()) : name_(name) {}

  // The object of that name, or null.
  T* find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    std::uint64_t const h = hashOf(key);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      slot const& s = slots_[i];
      if (s.object == nullptr) return nullptr;
      if (s.hash == h && std::string_view(name_(*s.object)) == key) return s.object;
    }
  }

  // Enters the object; false, entering nothing, when its name is taken.
  bool insert(T* object) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    std::string_view const key = name_(*object);
    std::uint64_t const h = hashOf(key);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      slot& s = slots_[i];
      if (s.object == nullptr) {
        s = {h, object};
        ++size_;
        return true;
      }
      if (s.hash == h && std::string_view(name_(*s.object)) == key) return false;
    }
  }

  // Takes the object out; false, changing nothing, when it is not in the
  // index. The slots after it that its removal would cut off from their
  // place move back, so that no look-up stops short of them.
  bool erase(T const* object) {
    if (slots_.empty()) return false;
    std::uint64_t const h = hashOf(name_(*object));
    std::size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      if (slots_[i].object == nullptr) return false;
      if (slots_[i].object == object) break;
    }
    for (std::size_t j = (i + 1) & mask_; slots_[j].object != nullptr; j = (j + 1) & mask_) {
      // The slot j stays where its home slot lies cyclically after i.
      std::size_t const home = slots_[j].hash & mask_;
      bool const stays = i <= j ? i < home && home <= j : i < home || home <= j;
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = slot{0, nullptr};
    --size_;
    return true;
  }

  std::size_t size() const { return size_; }

  // Room for n objects without growing.
  void reserve(std::size_t n) {
    std::size_t capacity = slots_.empty() ? 64 : slots_.size();
    while (n * 4 > capacity * 3) capacity *= 2;
    if (capacity > slots_.size()) rebuild(capacity);
  }

 private:
  struct slot {
    std::uint64_t hash;
    T* object;
  };

  static std::uint64_t hashOf(std::string_view key) { return quor::aux::nameHash(key); }

  void grow() { rebuild(slots_.empty() ? 64 : slots_.size() * 2); }

  // Moves the objects into a table of `capacity` slots, a power of 2. A
  // table for 10^7 names fills and rehashes half a gigabyte: it polls while
  // it does (quor::aux::pollStop), so that a signal ends it.
  void rebuild(std::size_t capacity) {
    std::vector<slot> old;
    old.swap(slots_);
    std::size_t const oldMask = mask_;
    try {
      quor::aux::work::assignPolling(slots_, capacity, slot{0, nullptr});
      mask_ = capacity - 1;
      for (std::size_t n = 0; n < old.size(); ++n) {
        if (n % 65536 == 65535) quor::aux::pollStop(QUOR_ORIGIN);
        slot const& s = old[n];
        if (s.object == nullptr) continue;
        std::size_t i = s.hash & mask_;
        while (slots_[i].object != nullptr) i = (i + 1) & mask_;
        slots_[i] = s;
      }
    } catch (...) {
      // The old table is as it was: the index stays whole.
      slots_.swap(old);
      mask_ = oldMask;
      throw;
    }
  }

  Name name_;
  std::vector<slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quor::unfolding::detail
