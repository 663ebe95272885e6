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

#include <quor/auxi/name_hash.h>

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

  std::size_t size() const { return size_; }

  // Room for n objects without growing.
  void reserve(std::size_t n) {
    while (n * 4 > slots_.size() * 3) grow();
  }

 private:
  struct slot {
    std::uint64_t hash;
    T* object;
  };

  static std::uint64_t hashOf(std::string_view key) { return quor::aux::nameHash(key); }

  void grow() {
    std::vector<slot> old;
    old.swap(slots_);
    std::size_t const capacity = old.empty() ? 64 : old.size() * 2;
    slots_.assign(capacity, slot{0, nullptr});
    mask_ = capacity - 1;
    for (slot const& s : old) {
      if (s.object == nullptr) continue;
      std::size_t i = s.hash & mask_;
      while (slots_[i].object != nullptr) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  Name name_;
  std::vector<slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quor::unfolding::detail
