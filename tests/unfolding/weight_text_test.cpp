#include <quor/functions/function_registry.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <optional>
#include <string>

#include "quor/unfolding/weight_text.h"
#include "support/failing_allocation.h"

namespace {

using quor::unfolding::detail::valueOf;

// A weight's value is computed to decide how the weight is written; memory
// refused on the way ends the run, and is never taken for a text that has
// no value (which would be written as it stands).
TEST(WeightValue, RefusedMemoryEndsTheRunAndIsNotTakenForNoValue) {
  quor::functions::FunctionRegistry const registry;
  for (std::size_t n = 1;; ++n) {
    std::optional<double> value;
    bool reached = false;
    bool threw = false;
    try {
      reached = quor::test::withFailingAllocation(n, [&] { value = valueOf("(2*3)+1", registry); });
    } catch (std::bad_alloc const&) {
      reached = true;
      threw = true;
    }
    if (!reached) {
      EXPECT_EQ(value, std::optional<double>(7));
      break;
    }
    EXPECT_TRUE(threw) << "allocation " << n << " failed, and the weight got "
                       << (value ? std::to_string(*value) : std::string("no value"));
  }
}

}  // namespace
