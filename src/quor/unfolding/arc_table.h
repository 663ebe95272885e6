#pragma once
// The arcs of one unfolded transition on one side (conditions or updates):
// one arc per place and kind, whose weight sums every term that lands
// there, in the order of their first term.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quor/unfolding/polled_tables.h"
#include "quor/unfolding/unfolded_places.h"
#include "quor/unfolding/weight_text.h"

namespace quor::unfolding::detail {

class arc_table {
 public:
  struct arc {
    // Made in place in the table, so that the weight is copied once.
    arc(UnfoldedPlace* p, int k, std::string const& v) : place(p), kind(k), value(v) {}
    UnfoldedPlace* place;
    int kind;
    std::string value;
    bool removed = false;
  };

  void clear() {
    arcs_.clear();
    index_.clear();
    unchecked_ = false;
  }
  // Adds the weight to the arc on (place, kind), made when there is none.
  void add(UnfoldedPlace* place, int kind, std::string const& value) {
    if (arc* a = find(place, kind)) {
      a->value = combined(a->value, value, false);
      // Two plain counts add up to digits alone, which only a tenth digit
      // takes past the 32-bit integers; weights of other texts are the
      // caller's to tell (they are few, and known where they are made).
      if (a->value.size() > 9) unchecked_ = true;
      return;
    }
    // An "all" gives one transition an arc per colour: millions of them
    // grow the table with polls.
    pushPolling(arcs_, place, kind, value);
    // The index, once find has built it, holds every arc; before that find
    // scans or builds it whole.
    if (index_.size() != 0) index_.insert(key(place, kind), arcs_.size() - 1);
  }
  // The arc on (place, kind), or null.
  arc* find(UnfoldedPlace const* place, int kind) {
    if (arcs_.size() > kLinear) return findIndexed(place, kind);
    for (arc& a : arcs_)
      if (a.place == place && a.kind == kind) return &a;
    return nullptr;
  }
  std::vector<arc> const& arcs() const { return arcs_; }
  // Notes that the weight of `a` changed otherwise than by add.
  void changed(arc const& a) {
    if (!plainCount(a.value)) unchecked_ = true;
  }
  // Whether a sum of plain counts, or a difference, may have left the
  // range of a count since clear().
  bool unchecked() const { return unchecked_; }
  // Whether a weight is a count of at most nine digits, which lies within
  // the 32-bit integers whatever its digits: most weights, told without
  // computing them.
  static bool plainCount(std::string const& value) {
    if (value.empty() || value.size() > 9) return false;
    for (char c : value)
      if (c < '0' || c > '9') return false;
    return true;
  }
  std::size_t live() const {
    std::size_t n = 0;
    for (arc const& a : arcs_) n += a.removed ? 0 : 1;
    return n;
  }

 private:
  // Up to this many arcs a scan is cheaper than hashing.
  static constexpr std::size_t kLinear = 16;

  // find past kLinear arcs. Out of line, so that the scan of the few arcs
  // most transitions have inlines where a term adds its arc.
  [[gnu::noinline]] arc* findIndexed(UnfoldedPlace const* place, int kind) {
    if (index_.size() == 0)
      for (std::size_t i = 0; i < arcs_.size(); ++i)
        index_.insert(key(arcs_[i].place, arcs_[i].kind), i);
    std::size_t const* const at = index_.find(key(place, kind));
    return at == nullptr ? nullptr : &arcs_[*at];
  }

  static std::uint64_t key(UnfoldedPlace const* place, int kind) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(place)) * 8 +
           static_cast<std::uint64_t>(kind & 7);
  }

  std::vector<arc> arcs_;
  flat_map<std::uint64_t, std::size_t> index_;
  bool unchecked_ = false;
};

// A "--" term's weight, taken off the arc on its place once every term of
// the binding has been added.
struct pending_subtraction {
  UnfoldedPlace* place;
  std::string value;
  int record;
};

}  // namespace quor::unfolding::detail
