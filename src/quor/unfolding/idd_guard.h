#pragma once
// What the files that turn guards into diagrams share: the meter of the
// work their comparisons would test, and a comparison's side read as a
// linear form (idd_guard_linear.cpp), which the estimate of a guard's
// diagram reads as well (idd_guard_estimate.cpp).

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>

#include <cstdint>
#include <map>
#include <string>

namespace quor::unfolding {

// The work of the comparisons translated since the meter was set, and
// whether they are only counted (a first pass that refuses a guard whose
// comparisons would test too much in all, before any is tested).
struct guard_meter {
  bool counting = false;
  std::uint64_t work = 0;
};

// The one meter of the process; defined in idd_guard_comparison.cpp.
guard_meter& meter();

// A side of a comparison as a sum of integer variables times whole numbers
// and a whole number.
struct linear_form {
  std::map<std::string, std::int64_t> coefficients;
  std::int64_t constant = 0;
};

// Adds `factor` (1 or -1) times the term `node` to `out`; false when the
// term is not linear in integer variables (a call, a string, a successor, a
// division, a product of two variables) or its numbers grow too large.
bool addLinear(quor::colexpr::colexpr_node const& node, quor::colexpr::environment const& env,
               std::int64_t factor, linear_form& out);

}  // namespace quor::unfolding
