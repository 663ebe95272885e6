#pragma once
// What the integer and the string sets share to apply a chain of set
// operations (quor/ds/set_chain.h) at once.

#include <quor/ds/set_chain.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace quor::ds {

// How a chain applied at once decides each value (IntSet::chainOf and
// StringSet::chainOf sweep all operands together). A value's membership is
// decided by the last step that acts on it: a union or a difference acts
// on its operand's members, an intersection or a difference from the set
// on the values its operand lacks (and says "no member" there). A
// difference from the set that does not act on a value (its operand holds
// it) turns the decision of the steps before it round. The first step's
// op is not read: its operand is united into the empty set.
class ChainDecisions {
 public:
  explicit ChainDecisions(std::vector<SetOp> ops) : ops_(std::move(ops)), turned_(ops_.size(), 0) {
    if (!ops_.empty()) ops_.front() = SetOp::unite;
    for (std::size_t k = ops_.size(); k-- > 1;)
      turned_[k - 1] = static_cast<char>(turned_[k] ^ (ops_[k] == SetOp::subtractFrom));
  }

  // Whether step k acts on the values its operand lacks.
  bool actsOutside(std::size_t k) const {
    return ops_[k] == SetOp::intersect || ops_[k] == SetOp::subtractFrom;
  }
  // Whether a value is a member when step `last` is the last that acts on
  // it.
  bool member(std::size_t last) const {
    return (ops_[last] == SetOp::unite) != (turned_[last] != 0);
  }
  // Whether a value on which no step acts is a member: the "no member" of
  // the empty set the first step starts from, turned as the first step's
  // decision is.
  bool memberUnacted() const { return !ops_.empty() && turned_.front() != 0; }

 private:
  std::vector<SetOp> ops_;
  // Per step, whether an odd number of the steps after it are differences
  // from the set.
  std::vector<char> turned_;
};

}  // namespace quor::ds
