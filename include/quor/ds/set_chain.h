#pragma once
// A chain of set operations applied left to right, as a colour-set
// definition writes them: a - b + c * d is ((a - b) + c) * d. The integer
// and the string sets each apply a whole chain at once (IntSet::chainOf,
// StringSet::chainOf), where applying it one operation at a time rebuilds
// the set so far at every step, quadratic in a long chain.

#include <utility>
#include <vector>

namespace quor::ds {

// A step's operation with the set so far, `held`, and its own operand:
// held + operand, held * operand, held - operand, and operand - held (the
// operand on the left, as a bracket to the right of a difference puts the
// set so far: a - (b + c) is (b + c) taken from a).
enum class SetOp : unsigned char { unite, intersect, subtract, subtractFrom };

template <class Set>
struct SetStep {
  SetOp op;
  Set set;
};

// The first step's set is the chain's first operand, whose op is not read;
// each later step applies its op with its set to the result so far.
template <class Set>
using SetChain = std::vector<SetStep<Set>>;

// One step on its own: held becomes held op operand.
template <class Set>
void applyStep(Set& held, SetOp op, Set const& operand) {
  switch (op) {
    case SetOp::unite:
      held += operand;
      return;
    case SetOp::intersect:
      held *= operand;
      return;
    case SetOp::subtract:
      held -= operand;
      return;
    case SetOp::subtractFrom: {
      Set taken(operand);
      taken -= held;
      held = std::move(taken);
      return;
    }
  }
}

}  // namespace quor::ds
