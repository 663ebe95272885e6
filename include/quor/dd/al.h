#pragma once
// Action lists: the effect of one transition on a set of markings, for the
// firing operations of the decision diagrams (quor/idd/idd.h).
//
// An element names a place (a diagram variable), the interval [lo, hi) of
// its token counts in which the transition is enabled, and what firing does
// there: nothing (NOP), add `shift` (SHIFT), or set any count of
// [assignLo, assignHi) (ASSIGN). A list holds its elements in ascending place
// order followed by a sentinel whose var is kNone, so that the firing walks
// can run over the bare array (getRep) until the sentinel.
//
// Every list construction gives its elements fresh ids from one process-wide
// counter; the firing cache keys on them, so an id never names two elements
// of one process.

#include <quor/auxi/log.h>
#include <quor/exc/exc.h>
#include <quor/ulist/ulist.h>

#include <cstdint>
#include <memory>
#include <ostream>

namespace quor::idd {

enum ActionType : std::uint32_t { NOP = 0, SHIFT = 1, ASSIGN = 2 };

struct ALEl {
  // The sentinel's var, an interval without upper end ("oo"), an unset id.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  void setId(unsigned int newId) { id = newId; }
  void swap(ALEl& other);
  // A set id, no shift for NOP, a shift for SHIFT, and a negative shift only
  // where no enabled count could go below 0. Warns on standard error for all
  // but the last.
  bool checkIntegrity() const;
  // Copies the action (not marker, not id) into other.
  void initAL(ALEl& other) const;
  // Writes the element of the reverse transition into other.
  void initRevAL(ALEl& other) const;
  // Folds every field but the id into seed (Boost's hash_combine step).
  void hash(unsigned long& seed) const;
  // One line, e.g. "p1 (3): [1, oo) SHIFT -1"; the place by name when the
  // diagram store has a dictionary.
  void output(std::ostream& os) const;

  std::uint32_t var = 0;
  std::uint32_t lo = 0;
  std::uint32_t hi = kNone;
  ActionType type = NOP;
  std::int32_t shift = 0;
  std::uint32_t assignLo = 0;
  std::uint32_t assignHi = 0;
  bool marker = false;
  std::uint32_t id = kNone;
};

}  // namespace quor::idd

namespace quor::dd {

namespace detail {
// The id counter behind AL::genId; exposed so that a test can move it near
// its end.
std::uint32_t& alIdCounter();
}  // namespace detail

// A list of n elements and the sentinel, owned alone (never shared or
// copied). The owner fills the elements through operator[] after
// construction.
template <class E>
class AL {
 public:
  explicit AL(unsigned int n) : rep_(new E[std::size_t{n} + 1]), size_(n) {
    rep_[n].var = E::kNone;
    for (unsigned int i = 0; i < n; ++i) rep_[i].setId(genId());
  }
  AL(AL const&) = delete;
  AL& operator=(AL const&) = delete;

  unsigned int size() const { return size_; }
  E& operator[](unsigned int i) { return rep_[i]; }
  E const& operator[](unsigned int i) const { return rep_[i]; }
  // The element array, ending in the sentinel.
  E const* getRep() const { return rep_.get(); }

  // The next id of the process; throws quor::exc::Exc "too many AL elements\n"
  // once all 2^32 - 1 ids are taken.
  static unsigned int genId() {
    std::uint32_t& newId = detail::alIdCounter();
    if (newId == E::kNone) throw quor::exc::Exc(QUOR_ORIGIN, "too many AL elements\n");
    return newId++;
  }

  // Sound elements in strictly ascending place order; writes the reason on
  // standard error otherwise.
  bool checkIntegrity() const;
  // 0 for an empty list; else every element's hash folded from seed 0. Ids do
  // not enter, so lists of equal elements hash alike.
  unsigned long hash() const {
    if (size_ == 0) return 0;
    unsigned long seed = 0;
    for (unsigned int i = 0; i < size_; ++i) rep_[i].hash(seed);
    return seed;
  }
  void output(std::ostream& os) const {
    for (unsigned int i = 0; i < size_; ++i) rep_[i].output(os);
  }

 private:
  std::unique_ptr<E[]> rep_;
  unsigned int size_;
};

template <class E>
bool AL<E>::checkIntegrity() const {
  if (size_ == 0) {
    if (rep_[0].var == E::kNone) return true;
    WARNING("false empty action list\n");
    return false;
  }
  bool sound = true;
  for (unsigned int i = 0; i < size_ && sound; ++i) sound = rep_[i].checkIntegrity();
  for (unsigned int i = 1; i < size_ && sound; ++i) sound = rep_[i - 1].var < rep_[i].var;
  if (!sound) WARNING("bad action list\n");
  return sound;
}

// The places of the list in element order; the caller owns the result.
template <class E>
quor::ulist::UList* genVarList(AL<E> const& al) {
  auto vars = std::make_unique<quor::ulist::UList>();
  for (unsigned int i = 0; i < al.size(); ++i) vars->append(al[i].var);
  return vars.release();
}

// The list of the reverse transition, with fresh ids; the caller owns it.
template <class E>
AL<E>* genRevAL(AL<E> const& al) {
  auto rev = std::make_unique<AL<E>>(al.size());
  for (unsigned int i = 0; i < al.size(); ++i) al[i].initRevAL((*rev)[i]);
  return rev.release();
}

// The list extended by a NOP on [0, oo) for every place of vars (ascending)
// that it lacks, with fresh ids; the caller owns it.
template <class E>
AL<E>* genExtAL(AL<E> const& al, quor::ulist::UList& vars) {
  std::unique_ptr<quor::ulist::UList> merged(genVarList(al));
  merged->merge(vars);
  auto ext = std::make_unique<AL<E>>(merged->length());
  unsigned int j = 0, i = 0;
  for (quor::ulist::ULItor it = merged->begin(); it; ++it, ++i) {
    E& el = (*ext)[i];
    if (j < al.size() && al[j].var == *it) {
      al[j++].initAL(el);
    } else {
      el.var = *it;
      el.lo = 0;
      el.hi = E::kNone;
      el.type = quor::idd::NOP;
      el.shift = 0;
      el.assignLo = 0;
      el.assignHi = 0;
    }
  }
  return ext.release();
}

}  // namespace quor::dd
