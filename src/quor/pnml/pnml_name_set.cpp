// The set of the place names a document's read has met (NameSet,
// pnml_walk.h): names kept in blocks and found by open addressing, so that
// the arcs of both reads look their place ends up without a string each.

#include "quor/pnml/pnml_walk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace quor::pnml::detail {

namespace {

// The bytes of a block of names; a longer name gets a block of its own.
constexpr std::size_t kNameBlock = std::size_t{64} << 10;

}  // namespace

NameSet::Slot const* NameSet::find(std::string_view name, std::uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  std::size_t const mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot const& s = slots_[i];
    if (!s.data) return nullptr;
    if (s.hash == hash && std::string_view(s.data, s.size) == name) return &s;
  }
}

NameSet::Slot& NameSet::freeSlot(std::uint64_t hash) {
  std::size_t const mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].data) i = (i + 1) & mask;
  return slots_[i];
}

void NameSet::grow() {
  std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
  old.swap(slots_);
  for (Slot const& s : old)
    if (s.data) freeSlot(s.hash) = s;
}

char const* NameSet::keep(std::string_view name) {
  // Room for a block first: a block made is never lost to a list that
  // cannot grow.
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);
  if (name.size() > kNameBlock / 4) {
    // A long name gets a block of its own; the block being filled stays.
    blocks_.emplace_back(new char[name.size()]);
    return static_cast<char const*>(std::memcpy(blocks_.back().get(), name.data(), name.size()));
  }
  if (!next_ || name.size() > free_) {
    blocks_.emplace_back(new char[kNameBlock]);
    next_ = blocks_.back().get();
    free_ = kNameBlock;
  }
  char* const at = next_;
  if (!name.empty()) std::memcpy(at, name.data(), name.size());
  next_ += name.size();
  free_ -= name.size();
  return at;
}

bool NameSet::insert(std::string_view name) {
  std::uint64_t const h = hash(name);
  if (find(name, h)) return false;
  if (4 * (size_ + 1) > 3 * slots_.size()) grow();
  char const* const data = keep(name);
  Slot& s = freeSlot(h);
  // An empty name is kept as the others, at a byte of a block: never null.
  s.data = data;
  s.size = name.size();
  s.hash = h;
  ++size_;
  return true;
}

void NameSet::clear() {
  std::vector<Slot>().swap(slots_);
  size_ = 0;
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  next_ = nullptr;
  free_ = 0;
}

}  // namespace quor::pnml::detail
