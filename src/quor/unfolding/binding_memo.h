#pragma once
// What the unfolder evaluates once per binding, and the caches that make
// most of those evaluations table look-ups.
//
// binding_context holds the values of one binding by slot (the variable's
// position in the walk's variable list) and writes them into the colour-
// expression environment only when an evaluation needs them (sync), so a
// binding whose texts all come from caches never touches the environment.
//
// binding_memo<T> caches one text or truth value of an expression by what
// it depends on: an expression of no variable is evaluated once, one of a
// single variable once per value of it, one of several variables once per
// combination of their values where the caller allows a table of that
// size, anything else on every use. The
// evaluation is the caller's (a functor run with the environment synced);
// its exceptions pass through and cache nothing.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quor/auxi/work_meter.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/ulist/ulist.h>

#include "quor/unfolding/polled_tables.h"

namespace quor::unfolding::detail {

class binding_context {
 public:
  explicit binding_context(quor::colexpr::environment& env) : env_(env) {}

  // The variables of the walk, in slot order; clears every value.
  void setVariables(std::vector<std::string> const& names) {
    names_ = names;
    // By name, so that looking up the slots of a transition's terms costs
    // a search each, not a pass over thousands of variables.
    byName_.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) byName_[i] = i;
    std::stable_sort(byName_.begin(), byName_.end(),
                     [&](std::size_t a, std::size_t b) { return names_[a] < names_[b]; });
    values_.assign(names.size(), 0);
    isInt_.clear();
    for (std::string const& n : names) isInt_.push_back(env_.isIntVariable(n) ? 1 : 0);
    extents_.clear();
    denseLimits_.clear();
    for (std::string const& n : names) {
      std::uint64_t extent = 0, values = 0;
      if (env_.isIntVariable(n)) {
        quor::ds::IntSet const& set = env_.getIntVarColorset(n);
        quor::ulist::UList const& bounds = set.bounds();
        if (!bounds.empty()) extent = std::uint64_t{bounds.last()->value} + 1;
        values = set.size();
      } else {
        extent = env_.getStringVarColorset(n).size();
        values = extent;
      }
      extents_.push_back(extent);
      // Values of a set of many separate members (1, 3, 5, ...) lie far
      // beyond a small table, but a table up to a few times their number
      // still costs less than a hash table's slots for each.
      denseLimits_.push_back(static_cast<std::uint32_t>(
          std::max<std::uint64_t>(kDenseValues, std::min(extent, kDenseSpread * values))));
    }
    synced_ = false;
  }

  // A bound above every value a binding gives the slot's variable.
  std::uint64_t extent(std::size_t slot) const { return extents_[slot]; }
  // The values of the slot's variable below which a memo of it keeps its
  // entries in a table indexed by value: all of them where they spread
  // over at most kDenseSpread times their number, else those below
  // kDenseValues.
  std::uint32_t denseLimit(std::size_t slot) const { return denseLimits_[slot]; }
  static constexpr std::uint64_t kDenseValues = std::uint64_t(1) << 16;
  static constexpr std::uint64_t kDenseSpread = 4;

  // The slot of a variable, or -1.
  int slotOf(std::string const& name) const {
    auto const at =
        std::lower_bound(byName_.begin(), byName_.end(), name,
                         [&](std::size_t i, std::string const& n) { return names_[i] < n; });
    return at != byName_.end() && names_[*at] == name ? static_cast<int>(*at) : -1;
  }

  void set(std::size_t slot, std::uint32_t value) {
    if (values_[slot] != value) synced_ = false;
    values_[slot] = value;
  }
  // A new binding begins: the environment may hold the values of another.
  void invalidate() { synced_ = false; }
  std::uint32_t value(std::size_t slot) const { return values_[slot]; }
  bool isInt(std::size_t slot) const { return isInt_[slot] != 0; }
  std::size_t size() const { return names_.size(); }
  std::string const& name(std::size_t slot) const { return names_[slot]; }

  // Writes the binding into the environment (once until it changes).
  void sync() {
    if (synced_) return;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (isInt_[i]) {
        env_.setIntVarValue(names_[i], static_cast<int>(values_[i]));
        continue;
      }
      // By index: a value past the set (or the int range) throws.
      env_.setStringVarValue(names_[i], static_cast<int>(values_[i]));
    }
    synced_ = true;
  }

  quor::colexpr::environment& env() const { return env_; }

 private:
  quor::colexpr::environment& env_;
  std::vector<std::string> names_;
  // The slots in the order of their names.
  std::vector<std::size_t> byName_;
  std::vector<std::uint32_t> values_;
  std::vector<char> isInt_;
  std::vector<std::uint64_t> extents_;
  std::vector<std::uint32_t> denseLimits_;
  bool synced_ = false;
};

template <class T>
class binding_memo {
 public:
  // Depends on no variable.
  static constexpr int kNone = -1;
  // Depends on several variables, or on more than the binding.
  static constexpr int kMany = -2;

  binding_memo() = default;
  explicit binding_memo(int slot) : slot_(slot) {}
  // Depends on the variables of several slots: cached in one table indexed
  // by all their values when the product of their extents is at most
  // `cells`, else evaluated on every use.
  binding_memo(std::vector<std::size_t> const& slots, binding_context const& ctx,
               std::uint64_t cells) {
    std::uint64_t size = 1;
    for (std::size_t s : slots) {
      std::uint64_t const extent = ctx.extent(s);
      if (extent == 0 || size > cells / extent) return;
      size *= extent;
    }
    slots_ = slots;
    strides_.assign(slots.size(), 1);
    for (std::size_t i = slots.size(); i-- > 1;)
      strides_[i - 1] = strides_[i] * ctx.extent(slots[i]);
    cells_ = size;
  }

  int slot() const { return slot_; }

  // The value under the binding of `ctx`; `compute()` evaluates it with the
  // environment synced. The reference stays valid until the next get.
  template <class Compute>
  T const& get(binding_context& ctx, Compute&& compute) {
    return lookUp(ctx, [&] {
      ctx.sync();
      return compute();
    });
  }
  // The same for a `compute()` that reads no variable from the environment
  // (it combines other memos, which sync for themselves).
  template <class Compute>
  T const& getCombined(binding_context& ctx, Compute&& compute) {
    return lookUp(ctx, compute);
  }

 private:
  // The look-up runs once per term and binding: what it does on every
  // call stays here, small enough to inline where it is called. The
  // evaluation (once per value, or on every use of a memo without a
  // table), filling a table for the first time, growing it and the hash
  // table of the values past the dense limit are out of line.
  template <class Compute>
  T const& lookUp(binding_context& ctx, Compute&& compute) {
    if (slot_ == kNone) {
      if (!haveConstant_) computeConstant(compute);
      return constant_;
    }
    std::size_t cell = 0;
    if (slot_ == kMany) {
      if (slots_.empty()) return computeScratch(compute);
      for (std::size_t i = 0; i < slots_.size(); ++i)
        cell += std::uint64_t{ctx.value(slots_[i])} * strides_[i];
      if (known_.empty()) fillCells();
    } else {
      std::uint32_t const v = ctx.value(static_cast<std::size_t>(slot_));
      if (v >= ctx.denseLimit(static_cast<std::size_t>(slot_))) return lookUpSparse(v, compute);
      if (v >= known_.size()) growTo(v);
      cell = v;
    }
    if (!known_[cell]) computeCell(cell, compute);
    return dense_[cell];
  }

  template <class Compute>
  [[gnu::noinline]] void computeConstant(Compute& compute) {
    constant_ = compute();
    haveConstant_ = true;
  }

  template <class Compute>
  [[gnu::noinline]] T const& computeScratch(Compute& compute) {
    scratch_ = compute();
    return scratch_;
  }

  template <class Compute>
  [[gnu::noinline]] void computeCell(std::size_t cell, Compute& compute) {
    dense_[cell] = compute();
    known_[cell] = 1;
  }

  // The table of several slots' values, made at the first look-up.
  [[gnu::noinline]] void fillCells() {
    // A cell or a few per binding: hundreds of megabytes for many.
    quor::aux::work::assignPolling(known_, static_cast<std::size_t>(cells_), char{0});
    quor::aux::work::assignPolling(dense_, static_cast<std::size_t>(cells_), T{});
  }

  // Makes the table by value reach `v`.
  [[gnu::noinline]] void growTo(std::uint32_t v) {
    // Millions of entries for a set of many members: the table moves
    // to a larger block polling as it goes.
    while (v >= known_.size()) {
      pushPolling(known_, char{0});
      pushPolling(dense_);
    }
  }

  template <class Compute>
  [[gnu::noinline]] T const& lookUpSparse(std::uint32_t v, Compute& compute) {
    if (T const* const found = sparse_.find(v)) return *found;
    return *sparse_.insert(v, compute()).first;
  }

  int slot_ = kMany;
  // Several slots: the table's slots, the step of each in it and its size.
  std::vector<std::size_t> slots_;
  std::vector<std::uint64_t> strides_;
  std::uint64_t cells_ = 0;
  bool haveConstant_ = false;
  T constant_{};
  T scratch_{};
  std::vector<char> known_;
  std::vector<T> dense_;
  flat_map<std::uint32_t, T> sparse_;
};

// The slot for a memo of an expression of these variables: kNone for none,
// the variable's slot for one of the walk, else kMany.
inline int memoSlot(std::set<std::string> const& names, binding_context const& ctx) {
  if (names.empty()) return binding_memo<std::string>::kNone;
  if (names.size() > 1) return binding_memo<std::string>::kMany;
  int const slot = ctx.slotOf(*names.begin());
  return slot < 0 ? binding_memo<std::string>::kMany : slot;
}

}  // namespace quor::unfolding::detail
