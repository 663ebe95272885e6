#pragma once
// The failure of an unfolding, for the tests of the memory estimate and of
// the refusals of arithmetic.

#include <quor/functions/function_registry.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>

#include "candl/candl_test_util.h"
#include "support/exception_text.h"

namespace quor::unfolding::test {

// The text of the failure of `unfolder` run without evaluation (its
// origin's line masked), "" for none. What the unfolder prints on
// standard error is dropped.
inline std::string unfoldingFailure(net_unfolder<idd_guard_representation>& unfolder) {
  ::testing::internal::CaptureStderr();
  std::string text;
  try {
    unfolder(false, false);
  } catch (std::exception const& e) {
    text = quor::test::textOf(e);
  }
  ::testing::internal::GetCapturedStderr();
  return text;
}

// The failure of unfolding the CANDL text; `memory` bytes, where not 0, is
// the figure it is held against.
inline std::string unfoldingFailure(std::string const& candl, std::uint64_t memory) {
  quor::functions::FunctionRegistry registry;
  net_unfolder<idd_guard_representation> unfolder(quor::candl::test::parseNet(candl), registry);
  if (memory != 0) unfolder.setMemory(memory);
  return unfoldingFailure(unfolder);
}

}  // namespace quor::unfolding::test
