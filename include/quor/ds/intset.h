#pragma once
// Sets of small non-negative integers held as sorted closed intervals.
//
// Members are 0 ... 2147483646. The bounds lo1, hi1, lo2, hi2, ... live in a
// shared copy-on-write list (quor::ulist::UList) and are compared as unsigned
// 32-bit values. Invariant: lo <= hi in every pair, the pairs are ascending
// and disjoint, and no two intervals touch (hi + 1 < next lo). Copying a set
// is constant time.
//
// A set may carry a table from index to name (enumerations). Copies share the
// table; a set that changes a shared table first takes a copy of its own, so
// no other set's names change.
//
// Textual form: numbers and two-dot ranges in braces, e.g. {1..3,5,7,8}.

#include <quor/ds/set_chain.h>
#include <quor/ulist/ulist.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quor::ds {

class IntSet {
 public:
  using NameTable = std::map<int, std::string>;

  // The largest member.
  static constexpr int kMaxMember = 2147483646;

  IntSet();
  // The interval lo ... hi; needs 0 <= lo <= hi <= kMaxMember.
  IntSet(int lo, int hi);
  // Reads the textual form. Throws quor::exc::ParseExc on a text that is not
  // in braces or holds a negative number, a number above kMaxMember or a
  // descending range; a piece that is no number passes on the conversion's
  // quor::exc::Exc.
  explicit IntSet(std::string const& text);
  explicit IntSet(char const* text);
  IntSet(IntSet const& other) = default;
  ~IntSet() = default;

  // Shares the other's bounds and name table; the cyclic flag becomes the
  // AND of both flags.
  IntSet& operator=(IntSet const& other);

  unsigned int size() const;
  bool empty() const { return bounds_.empty(); }
  // Logarithmic in the intervals (see index_).
  bool member(int v) const;
  // First and last bound; the set must not be empty.
  int min() const;
  int max() const;
  // Next and previous member, wrapping around when the set is cyclic (else
  // -1 past the ends). succ of a non-member is the wrap value; pred of a
  // non-member is the largest member. The set must not be empty.
  int succ(int v) const;
  int pred(int v) const;
  // The name of index i; "" without a table or entry.
  std::string operator[](int i) const;

  std::string toString() const;

  IntSet& operator+=(IntSet const& other);  // union
  IntSet& operator*=(IntSet const& other);  // intersection
  IntSet& operator-=(IntSet const& other);  // difference

  // The union of `sets`, made in one pass: their intervals gathered,
  // sorted and merged, so that n sets of one member each cost n log n
  // rather than the n^2 of uniting them one at a time with +=. The cyclic
  // flag is the AND of all flags; names come as += brings them, an index
  // keeping the name an earlier set gives it. Ticks the work meter
  // (quor/auxi/work_meter.h) by the intervals gathered, so it belongs in a
  // run: it may throw what the meter throws.
  static IntSet unionOf(std::vector<IntSet> const& sets);

  // The set the chain makes, applied left to right (a - b + c ...), made
  // at once: the intervals of all operands gathered, sorted and swept, so
  // that a chain of n steps costs n log n where applying them one at a
  // time rebuilt the set so far at each. The members are exactly those
  // of the step-by-step operations, and so are the names, except that
  // a union brings its operand's names as unionOf does; a step that may
  // take names away (a difference with a set that has a table, an
  // intersection once the set so far has one, a difference from a set
  // where either has one) is applied on its own. The cyclic flag is the
  // AND of all flags. Ticks the work meter as unionOf.
  static IntSet chainOf(SetChain<IntSet> const& chain);

  // Adds lo ... hi (0 <= lo <= hi <= kMaxMember); returns true.
  bool insert(int lo, int hi);
  // False if v is already a member; otherwise adds it and returns true.
  bool insert(int v);
  IntSet& operator<<(int v) {
    insert(v);
    return *this;
  }

  // The bound list, for readers of the intervals.
  quor::ulist::UList const& bounds() const { return bounds_; }
  bool isCyclic() const { return cyclic_; }
  void setCyclic(bool cyclic) { cyclic_ = cyclic; }
  // The shared name table, or null.
  std::shared_ptr<NameTable> const& names() const { return names_; }
  void setNames(std::shared_ptr<NameTable> names) { names_ = std::move(names); }

  // The merge walks behind the three operations (defined with them).
  class set_operation;
  class set_union;
  class set_intsec;
  class set_diff;

 private:
  std::uint32_t firstBound() const { return bounds_.first()->value; }
  std::uint32_t lastBound() const { return bounds_.last()->value; }
  // Copy-on-write of the name table before a change.
  void ownNames();
  // Sets the bounds to the union of the closed intervals, in any order and
  // possibly overlapping or touching.
  void setIntervals(std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals);

  // One operand of applyAtOnce, which it must outlive.
  struct Operand {
    SetOp op;
    IntSet const* set;
  };
  // This set becomes itself op1 set1 op2 set2 ..., made in one pass; no
  // operand may be one whose step changes names otherwise than a union
  // brings them (see chainOf). The cyclic flag becomes the AND of all.
  void applyAtOnce(std::vector<Operand> const& operands);
  // Adds the other's names that this set's table lacks; `ownTable` says
  // whether the table is this set's own already, else it is copied first.
  void uniteNames(IntSet const& other, bool& ownTable);

  // Every change of bounds_ calls it: the index describes the old bounds.
  void noteChange() { index_.reset(); }

  quor::ulist::UList bounds_;
  bool cyclic_ = true;
  std::shared_ptr<NameTable> names_;
  // The bounds in an array, for member() on a set of many intervals: a
  // look-up in the list walks it, and a loop over a set's members that
  // asks for each took time quadratic in the intervals. Made by the first
  // such look-up, shared by copies, dropped by every change (noteChange).
  mutable std::shared_ptr<std::vector<std::uint32_t> const> index_;
};

// Same members (cyclic flags and name tables are not compared).
bool operator==(IntSet const& a, IntSet const& b);
bool operator!=(IntSet const& a, IntSet const& b);

IntSet operator+(IntSet const& a, IntSet const& b);
IntSet operator*(IntSet const& a, IntSet const& b);
IntSet operator-(IntSet const& a, IntSet const& b);
// The set read from the text, united with a.
IntSet operator+(IntSet const& a, std::string text);
IntSet operator+(IntSet const& a, char const* text);

std::ostream& operator<<(std::ostream& os, IntSet const& s);

}  // namespace quor::ds
