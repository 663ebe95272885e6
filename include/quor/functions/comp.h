#pragma once
// The codes of the six comparisons between colour values. The decision
// diagrams key their restriction cache on them (three bits), so the values are
// fixed.

namespace quor::functions::comp {

enum type { GE = 0, G = 1, LE = 2, L = 3, EQ = 4, NE = 5 };

}  // namespace quor::functions::comp
