#pragma once
// The unfolded places of one coloured place in a table indexed by the
// values of the colour's components (each a variable of an integer or
// string colour set), so that a term of the same shape finds its place by
// arithmetic instead of by name. A cell holds the place whose name the
// components' values give, or null when none was entered; a null cell says
// nothing about whether the place exists.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <quor/auxi/work_meter.h>

#include "quor/unfolding/binding_memo.h"
#include "quor/unfolding/unfolded_places.h"

namespace quor::unfolding::detail {

struct place_grid {
  // Per component: its colour set (an IntSet or a StringSet) and its step.
  std::vector<void const*> sets;
  std::vector<std::uint64_t> strides;
  std::vector<std::uint64_t> extents;
  std::vector<UnfoldedPlace*> cells;
  // Every unfolded place of the coloured place is in a cell, so an empty
  // cell means there is no such place.
  bool complete = false;
  // The colours of different cells have different names, which no other
  // coloured place's unfolded names meet: new places may stay out of the
  // index by name (in `unentered`) until a look-up by name needs them.
  bool apart = false;
  std::vector<UnfoldedPlace*> unentered;

  // A grid for components of these sets when it has at most `most` cells.
  static std::unique_ptr<place_grid> make(std::vector<void const*> const& sets,
                                          std::vector<std::size_t> const& slots,
                                          binding_context const& ctx, std::uint64_t most) {
    auto grid = std::make_unique<place_grid>();
    grid->sets = sets;
    std::uint64_t size = 1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      std::uint64_t const extent = ctx.extent(slots[i]);
      if (extent == 0 || size > most / extent) return nullptr;
      grid->extents.push_back(extent);
      size *= extent;
    }
    grid->strides.assign(slots.size(), 1);
    for (std::size_t i = slots.size(); i-- > 1;)
      grid->strides[i - 1] = grid->strides[i] * grid->extents[i];
    // Up to four cells per colour: hundreds of megabytes for a big set,
    // filled polling.
    quor::aux::work::assignPolling(grid->cells, static_cast<std::size_t>(size),
                                   static_cast<UnfoldedPlace*>(nullptr));
    return grid;
  }

  // The cell of the binding's values of `slots`, or null for a value
  // beyond its component's extent.
  UnfoldedPlace** cell(binding_context const& ctx, std::vector<std::size_t> const& slots) {
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      std::uint64_t const v = ctx.value(slots[i]);
      if (v >= extents[i]) return nullptr;
      at += v * strides[i];
    }
    return &cells[at];
  }
};

}  // namespace quor::unfolding::detail
