#include <quor/ds/intset.h>

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>

#include "quor/ds/chain_decisions.h"

#include <algorithm>
#include <cassert>
#include <sstream>
#include <vector>

namespace quor::ds {

using quor::ulist::Node;
using quor::ulist::UList;
using quor::ulist::ULItor;

namespace {

constexpr std::uint32_t kEndMarker = 2147483647u;

// Copies the bounds, dropping each hi together with the following lo when
// they touch (hi + 1 == lo), so that touching intervals become one.
UList joinTouching(UList const& bounds) {
  UList out;
  std::uint32_t index = 1;
  for (Node* n = bounds.first(); n != nullptr; n = n->next, ++index) {
    if (index % 2 == 0 && n->next != nullptr && n->value + 1 == n->next->value) {
      n = n->next;
      ++index;
      continue;
    }
    out.append(n->value);
  }
  return out;
}

}  // namespace

// The merge walk over two bound lists. An odd index means the current bound
// of that list opens an interval (a lo), an even one that it closes one (a
// hi). Each step consumes the smaller current bound (or both when equal) and
// appends the bounds at which membership in the result begins or ends. The
// rules rely on operands that keep the interval invariant.
class IntSet::set_operation {
 public:
  set_operation(UList const& a, UList const& b) : A_(a), B_(b), posA_(a), posB_(b) {}

  virtual UList operator()() {
    walk();
    return std::move(result_);
  }

 protected:
  ~set_operation() = default;

  virtual void step() = 0;
  virtual void stepA() {
    ++posA_;
    if (posA_) ++idxA_;
  }
  virtual void stepB() {
    ++posB_;
    if (posB_) ++idxB_;
  }
  virtual void stepAB() {
    stepA();
    stepB();
  }
  // Copies the rest of one list: the current bound only where it opens or
  // closes the result's interval as it should, every following one as is.
  virtual void remaining(ULItor& pos, ULItor end, int index) {
    if (pos == end) return;
    if (index % 2 == 1) {
      if (!open()) append(*pos);
    } else if (open()) {
      append(*pos);
    }
    for (++pos; pos != end; ++pos) append(*pos);
  }

  void walk() {
    while (posA_ && posB_) step();
  }
  // The walk is inside an interval of A (of B) when A's (B's) current bound
  // is a hi.
  bool insideA() const { return idxA_ % 2 == 0; }
  bool insideB() const { return idxB_ % 2 == 0; }
  bool loA() const { return idxA_ % 2 == 1; }
  bool loB() const { return idxB_ % 2 == 1; }
  // The result has an interval without its hi yet.
  bool open() const { return result_.length() % 2 == 1; }
  virtual void append(std::uint32_t x) { result_.append(x); }

  UList const& A_;
  UList const& B_;
  ULItor posA_;
  ULItor posB_;
  UList result_;
  int idxA_ = 1;
  int idxB_ = 1;
};

class IntSet::set_union final : public set_operation {
 public:
  using set_operation::set_operation;

  UList operator()() override {
    if (A_.empty()) return UList(B_);
    if (B_.empty()) return UList(A_);
    if (A_.last()->value < B_.first()->value || B_.last()->value < A_.first()->value) {
      UList a(A_);
      UList b(B_);
      a.merge(b);
      return a;
    }
    walk();
    if (posA_) remaining(posA_, ULItor(), idxA_);
    if (posB_) remaining(posB_, ULItor(), idxB_);
    return std::move(result_);
  }

 protected:
  void step() override {
    std::uint32_t const a = *posA_;
    std::uint32_t const b = *posB_;
    if (a < b) {
      if (!insideB()) loA() ? appendLo(a) : append(a);
      stepA();
    } else if (b < a) {
      if (!insideA()) loB() ? appendLo(b) : append(b);
      stepB();
    } else {
      if (loA() && loB()) {
        appendLo(a);
      } else if (!loA() && !loB()) {
        append(a);
      }
      stepAB();
    }
  }

  void append(std::uint32_t x) override {
    beforeLast_ = result_.last();
    result_.append(x);
  }

  // A lo exactly one above the result's last hi continues that interval: the
  // hi goes and the lo is not written.
  void appendLo(std::uint32_t x) {
    std::uint32_t const n = result_.length();
    if (n >= 2 && n % 2 == 0 && result_.last()->value + 1 == x) {
      // The node before the last one is kept, so that dropping the last hi
      // does not walk the list from its start (which made long unions
      // quadratic); the removed element is the same.
      if (beforeLast_ != nullptr && beforeLast_->next == result_.last()) {
        ULItor pos(beforeLast_);
        result_.delNext(pos);
      } else {
        result_.delValue(result_.last()->value);
      }
      beforeLast_ = nullptr;
      return;
    }
    append(x);
  }

 private:
  Node* beforeLast_ = nullptr;
};

class IntSet::set_intsec final : public set_operation {
 public:
  using set_operation::set_operation;

 protected:
  void step() override {
    std::uint32_t const a = *posA_;
    std::uint32_t const b = *posB_;
    if (a < b) {
      if (insideB()) append(a);
      stepA();
    } else if (b < a) {
      if (insideA()) append(b);
      stepB();
    } else {
      append(a);
      if (loA() != loB()) append(a);  // the single member a
      stepAB();
    }
  }
};

class IntSet::set_diff final : private set_operation {
 public:
  using set_operation::set_operation;

  UList operator()() override {
    walk();
    if (posA_) remaining(posA_, ULItor(), idxA_);
    return std::move(result_);
  }

 protected:
  void step() override {
    std::uint32_t const a = *posA_;
    std::uint32_t const b = *posB_;
    if (a < b) {
      if (loA()) {
        if (!insideB()) append(a);
      } else if (open()) {
        append(a);
      }
      stepA();
    } else if (b < a) {
      if (loB()) {
        if (open()) append(b - 1);
      } else if (insideA()) {
        append(b + 1);
      }
      stepB();
    } else {
      if (loA() && !loB()) {
        Node* hi = posA_.node()->next;
        if (hi != nullptr && hi->value > a) append(a + 1);
      } else if (!loA() && loB()) {
        if (open()) append(a - 1);
      }
      stepAB();
    }
  }
};

// --- construction -----------------------------------------------------------

IntSet::IntSet() = default;

IntSet::IntSet(int lo, int hi) {
  assert(0 <= lo && lo <= hi && hi <= kMaxMember);
  bounds_.append(static_cast<std::uint32_t>(lo)).append(static_cast<std::uint32_t>(hi));
}

IntSet::IntSet(char const* text) : IntSet(std::string(text)) {}

IntSet::IntSet(std::string const& text) {
  auto fail = [&text]() {
    return quor::exc::ParseExc(QUOR_ORIGIN, " while reading IntSet from '" + text + "'");
  };
  if (text.empty() || text.front() != '{' || text.back() != '}') throw fail();
  std::string const inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
  std::vector<std::string> pieces;
  quor::aux::tokenize(inner, pieces, ",");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
  intervals.reserve(pieces.size());
  for (std::string const& piece : pieces) {
    std::vector<std::string> parts;
    quor::aux::tokenize(piece, parts, ".");
    if (parts.empty() || parts.size() > 2) continue;
    long const lo = quor::aux::toLong(parts.front().c_str());
    long const hi = parts.size() == 2 ? quor::aux::toLong(parts.back().c_str()) : lo;
    // Refused rather than stored: such bounds would break the interval
    // invariant every operation relies on.
    if (lo < 0 || hi < lo || hi > kMaxMember) throw fail();
    intervals.emplace_back(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
  }
  setIntervals(intervals);
}

IntSet& IntSet::operator=(IntSet const& other) {
  if (this == &other) return *this;
  bounds_ = other.bounds_;
  index_ = other.index_;
  names_ = other.names_;
  cyclic_ = cyclic_ && other.cyclic_;
  return *this;
}

// --- queries ----------------------------------------------------------------

unsigned int IntSet::size() const {
  std::uint32_t total = 0;
  for (Node* n = bounds_.first(); n != nullptr && n->next != nullptr; n = n->next->next)
    total += n->next->value - n->value + 1;
  return total;
}

bool IntSet::member(int v) const {
  std::uint32_t const x = static_cast<std::uint32_t>(v);
  // A few intervals are walked: an index would cost more than it saves.
  constexpr std::uint32_t kWalkedBounds = 32;
  if (bounds_.length() <= kWalkedBounds) {
    for (Node* n = bounds_.first(); n != nullptr && n->next != nullptr; n = n->next->next) {
      if (x < n->value) return false;
      if (x <= n->next->value) return true;
    }
    return false;
  }
  if (!index_) {
    auto index = std::make_shared<std::vector<std::uint32_t>>();
    index->reserve(bounds_.length());
    for (Node* n = bounds_.first(); n != nullptr; n = n->next) index->push_back(n->value);
    index_ = std::move(index);
  }
  std::vector<std::uint32_t> const& b = *index_;
  // The first bound above x: a hi (odd position) when x lies inside its
  // interval; else x is a member only as the hi just below it.
  std::size_t const above =
      static_cast<std::size_t>(std::upper_bound(b.begin(), b.end(), x) - b.begin());
  return above % 2 == 1 || (above > 0 && b[above - 1] == x);
}

int IntSet::min() const {
  assert(!empty());
  return static_cast<int>(firstBound());
}

int IntSet::max() const {
  assert(!empty());
  return static_cast<int>(lastBound());
}

int IntSet::succ(int v) const {
  assert(!empty());
  std::uint32_t const x = static_cast<std::uint32_t>(v);
  int const wrap = cyclic_ ? min() : -1;
  // The interval walk gives what a walk over the members (ending at the end
  // marker) gives, without visiting every member.
  for (Node* n = bounds_.first(); n != nullptr && n->next != nullptr; n = n->next->next) {
    std::uint32_t const lo = n->value;
    std::uint32_t const hi = n->next->value;
    if (lo >= kEndMarker || x < lo) return wrap;
    if (x <= hi) {
      if (x < hi && x + 1 < kEndMarker) return static_cast<int>(x + 1);
      Node* next = n->next->next;
      if (next == nullptr || next->value >= kEndMarker) return wrap;
      return static_cast<int>(next->value);
    }
  }
  return wrap;
}

int IntSet::pred(int v) const {
  assert(!empty());
  std::uint32_t const x = static_cast<std::uint32_t>(v);
  int result = cyclic_ ? max() : -1;
  for (Node* n = bounds_.first(); n != nullptr && n->next != nullptr; n = n->next->next) {
    std::uint32_t const lo = n->value;
    std::uint32_t hi = n->next->value;
    if (lo >= kEndMarker) break;
    if (hi >= kEndMarker) hi = kEndMarker - 1;
    if (x >= lo && x <= hi) {
      if (x > lo) result = static_cast<int>(x - 1);
      return result;
    }
    if (hi >= lo) result = static_cast<int>(hi);
  }
  return result;
}

std::string IntSet::operator[](int i) const {
  if (!names_) return std::string();
  auto it = names_->find(i);
  return it == names_->end() ? std::string() : it->second;
}

std::string IntSet::toString() const {
  std::ostringstream os;
  os << "{";
  bool first = true;
  for (Node* n = bounds_.first(); n != nullptr && n->next != nullptr; n = n->next->next) {
    std::uint32_t const lo = n->value;
    std::uint32_t const hi = n->next->value;
    if (!first) os << ",";
    first = false;
    if (hi > lo + 1) {
      os << lo << ".." << hi;
    } else if (hi == lo + 1) {
      os << lo << "," << hi;
    } else {
      os << lo;
    }
  }
  os << "}";
  return os.str();
}

std::ostream& operator<<(std::ostream& os, IntSet const& s) { return os << s.toString(); }

bool operator!=(IntSet const& a, IntSet const& b) {
  if (a.size() != b.size()) return true;
  Node* x = a.bounds().first();
  Node* y = b.bounds().first();
  for (; x != nullptr; x = x->next, y = y->next)
    if (y == nullptr || x->value != y->value) return true;
  return false;
}

bool operator==(IntSet const& a, IntSet const& b) { return !(a != b); }

// --- set algebra ------------------------------------------------------------

void IntSet::ownNames() {
  if (names_ && names_.use_count() > 1) names_ = std::make_shared<NameTable>(*names_);
}

IntSet& IntSet::operator+=(IntSet const& other) {
  if (*this == other) return *this;
  UList walked = set_union(bounds_, other.bounds_)();
  bounds_ = joinTouching(walked);
  noteChange();
  cyclic_ = cyclic_ && other.cyclic_;
  if (other.names_ && other.names_ != names_) {
    std::shared_ptr<NameTable> const theirs = other.names_;  // other may be *this's alias
    if (!names_) {
      names_ = std::make_shared<NameTable>();
    } else {
      ownNames();
    }
    for (auto const& entry : *theirs) names_->insert(entry);  // existing names stay
  }
  return *this;
}

IntSet& IntSet::operator*=(IntSet const& other) {
  if (*this == other || empty()) return *this;
  if (other.empty() || lastBound() < other.firstBound() || other.lastBound() < firstBound()) {
    bounds_.clear();
    noteChange();
    return *this;
  }
  UList walked = set_intsec(bounds_, other.bounds_)();
  bounds_ = joinTouching(walked);
  noteChange();
  cyclic_ = cyclic_ && other.cyclic_;
  if (names_ && names_ != other.names_) {
    auto kept = std::make_shared<NameTable>();
    if (other.names_) {
      for (auto const& entry : *other.names_) {
        auto it = names_->find(entry.first);
        if (it != names_->end() && it->second == entry.second) kept->insert(entry);
      }
    }
    names_ = std::move(kept);
  }
  return *this;
}

IntSet& IntSet::operator-=(IntSet const& other) {
  if (*this == other) {
    bounds_.clear();
    noteChange();
    return *this;
  }
  if (other.empty() || empty() || lastBound() < other.firstBound() ||
      firstBound() > other.lastBound())
    return *this;
  set_diff diff(bounds_, other.bounds_);
  UList walked = diff();
  bounds_ = joinTouching(walked);
  noteChange();
  cyclic_ = cyclic_ && other.cyclic_;
  if (names_ && other.names_) {
    if (names_ == other.names_) {
      // Emptied for this set only; the other holders keep their names.
      names_ = std::make_shared<NameTable>();
    } else {
      std::shared_ptr<NameTable> const theirs = other.names_;
      ownNames();
      for (auto const& entry : *theirs) names_->erase(entry.first);
    }
  }
  return *this;
}

void IntSet::setIntervals(std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals) {
  // Written in ascending order, as colour sets mostly are, they need no
  // sort.
  if (!std::is_sorted(intervals.begin(), intervals.end()))
    std::sort(intervals.begin(), intervals.end());
  quor::ulist::UList merged;
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  bool open = false;
  for (auto const& [a, b] : intervals) {
    // Members are at most kMaxMember, so hi + 1 does not wrap.
    if (open && a <= hi + 1) {
      hi = std::max(hi, b);
      continue;
    }
    if (open) merged.append(lo).append(hi);
    lo = a;
    hi = b;
    open = true;
  }
  if (open) merged.append(lo).append(hi);
  bounds_ = std::move(merged);
  noteChange();
}

void IntSet::uniteNames(IntSet const& other, bool& ownTable) {
  if (!other.names_ || other.names_ == names_) return;
  if (!names_) {
    // Shared until another table must be added to it.
    names_ = other.names_;
    return;
  }
  if (!ownTable) {
    names_ = std::make_shared<NameTable>(*names_);
    ownTable = true;
  }
  for (auto const& entry : *other.names_) names_->insert(entry);  // existing names stay
}

namespace {

// A place where an operand's membership turns: its lo, or one past its hi.
struct Turn {
  std::uint32_t at;
  std::uint32_t operand;
};

}  // namespace

void IntSet::applyAtOnce(std::vector<Operand> const& operands) {
  if (operands.empty()) return;
  std::size_t count = bounds_.length() / 2;
  bool unions = true;
  for (Operand const& o : operands) {
    count += o.set->bounds_.length() / 2;
    unions = unions && o.op == SetOp::unite;
  }
  quor::aux::work::Passes passes(count, quor::aux::work::kSetInterval);
  bool ownTable = false;
  for (Operand const& o : operands) {
    cyclic_ = cyclic_ && o.set->cyclic_;
    if (o.op == SetOp::unite) uniteNames(*o.set, ownTable);
  }
  if (unions) {
    // Merged as they come; no sweep is needed when nothing is taken away.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
    intervals.reserve(count);
    auto gather = [&](IntSet const& s) {
      for (Node* n = s.bounds_.first(); n != nullptr && n->next != nullptr; n = n->next->next) {
        passes.pass();
        intervals.emplace_back(n->value, n->next->value);
      }
    };
    gather(*this);
    for (Operand const& o : operands) gather(*o.set);
    setIntervals(intervals);
    return;
  }
  // Operand 0 is this set, united into the empty one; operand k > 0 is
  // operands[k - 1], decided as ChainDecisions says. The sweep walks the
  // turns in order, keeping the operands that act on the values from there
  // on in a heap by their place in the chain; those that stopped acting
  // leave it lazily.
  std::vector<SetOp> ops;
  ops.reserve(operands.size() + 1);
  ops.push_back(SetOp::unite);
  for (Operand const& o : operands) ops.push_back(o.op);
  ChainDecisions const decisions(std::move(ops));
  std::vector<Turn> turns;
  turns.reserve(2 * count);
  auto gather = [&](IntSet const& s, std::uint32_t operand) {
    for (Node* n = s.bounds_.first(); n != nullptr && n->next != nullptr; n = n->next->next) {
      passes.pass();
      // Members end at kMaxMember, so one past a hi does not wrap.
      turns.push_back({n->value, operand});
      turns.push_back({n->next->value + 1, operand});
    }
  };
  gather(*this, 0);
  for (std::size_t k = 0; k < operands.size(); ++k)
    gather(*operands[k].set, static_cast<std::uint32_t>(k + 1));
  std::sort(turns.begin(), turns.end(), [](Turn const& a, Turn const& b) { return a.at < b.at; });
  // An operand that acts outside its set acts on all values before its
  // first turn.
  std::vector<char> acting(operands.size() + 1, 0);
  std::vector<std::uint32_t> heap;
  for (std::size_t k = 0; k < acting.size(); ++k) {
    if (!decisions.actsOutside(k)) continue;
    acting[k] = 1;
    heap.push_back(static_cast<std::uint32_t>(k));
  }
  std::make_heap(heap.begin(), heap.end());
  UList out;
  bool inside = false;
  for (std::size_t i = 0; i < turns.size();) {
    std::uint32_t const at = turns[i].at;
    for (; i < turns.size() && turns[i].at == at; ++i) {
      std::uint32_t const k = turns[i].operand;
      acting[k] ^= 1;
      if (acting[k]) {
        heap.push_back(k);
        std::push_heap(heap.begin(), heap.end());
      }
    }
    while (!heap.empty() && !acting[heap.front()]) {
      std::pop_heap(heap.begin(), heap.end());
      heap.pop_back();
    }
    bool const member = heap.empty() ? decisions.memberUnacted() : decisions.member(heap.front());
    if (member == inside) continue;
    // Turns of one operand never meet (its intervals do not touch), and
    // the membership changes only at a turn: the intervals written do not
    // touch either.
    out.append(member ? at : at - 1);
    inside = member;
  }
  assert(!inside);  // past the last turn every union and difference is left
  bounds_ = std::move(out);
  noteChange();
}

IntSet IntSet::unionOf(std::vector<IntSet> const& sets) {
  IntSet out;
  std::vector<Operand> operands;
  operands.reserve(sets.size());
  for (IntSet const& s : sets) operands.push_back({SetOp::unite, &s});
  out.applyAtOnce(operands);
  return out;
}

IntSet IntSet::chainOf(SetChain<IntSet> const& chain) {
  if (chain.empty()) return IntSet();
  IntSet out(chain.front().set);
  bool cyclic = out.cyclic_;
  bool named = out.names_ != nullptr;
  std::vector<Operand> pending;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    SetStep<IntSet> const& step = chain[i];
    cyclic = cyclic && step.set.cyclic_;
    // Whether the step takes names away depends on the set so far (an
    // operation that changes no member changes no name): it needs that set.
    bool const alone = (step.op == SetOp::subtract && step.set.names_) ||
                       (step.op == SetOp::intersect && named) ||
                       (step.op == SetOp::subtractFrom && (named || step.set.names_));
    if (!alone) {
      pending.push_back({step.op, &step.set});
      named = named || (step.op == SetOp::unite && step.set.names_);
      continue;
    }
    out.applyAtOnce(pending);
    pending.clear();
    applyStep(out, step.op, step.set);
    named = out.names_ != nullptr;
  }
  out.applyAtOnce(pending);
  out.cyclic_ = cyclic;
  return out;
}

bool IntSet::insert(int lo, int hi) {
  assert(0 <= lo && lo <= hi && hi <= kMaxMember);
  if (empty()) {
    bounds_.append(static_cast<std::uint32_t>(lo)).append(static_cast<std::uint32_t>(hi));
    noteChange();
  } else {
    *this += IntSet(lo, hi);
  }
  return true;
}

bool IntSet::insert(int v) {
  if (member(v)) return false;
  return insert(v, v);
}

IntSet operator+(IntSet const& a, IntSet const& b) {
  IntSet r(a);
  r += b;
  return r;
}

IntSet operator*(IntSet const& a, IntSet const& b) {
  IntSet r(a);
  r *= b;
  return r;
}

IntSet operator-(IntSet const& a, IntSet const& b) {
  IntSet r(a);
  r -= b;
  return r;
}

IntSet operator+(IntSet const& a, std::string text) {
  IntSet r(text);
  r += a;
  return r;
}

IntSet operator+(IntSet const& a, char const* text) { return a + std::string(text); }

}  // namespace quor::ds
