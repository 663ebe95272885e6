#pragma once
// Makes one allocation of a piece of a test fail, as exhausted memory does,
// through the library's hook (quor::aux::memory_test): any allocation of
// the process counts, operator new's and the scanners' and grammars' alike.
//
// A reader must survive a failed allocation anywhere in a parse: in a
// scanner rule, a grammar action or the error routine. It ends the parse
// with the reader's error, frees what the parse held (nothing may be thrown
// through a generated parser, whose grown stack would leak) and leaves the
// next parse as the first. Running a parse once with every one of its
// allocations failing in turn shows that of each point.

#include <gtest/gtest.h>
#include <quor/auxi/memory.h>

#include <cstddef>

namespace quor::test {

// Runs `f` with its `n`th allocation (counting from 1) failing with
// std::bad_alloc and every other one served; answers whether `f` came as
// far as that allocation. An exception `f` lets out is thrown on, after the
// failure is disarmed.
template <class F>
bool withFailingAllocation(std::size_t n, F f) {
  namespace m = quor::aux::memory_test;
  m::failAllocation(n);
  try {
    f();
  } catch (...) {
    m::failAllocation(0);
    throw;
  }
  // Disarming clears the note of the failure: read it first.
  bool const struck = m::allocationFailed();
  m::failAllocation(0);
  return struck;
}

// Runs `parse` once with each of its allocations failing in turn, until a
// run no longer comes as far as the failing one. `parse` answers whether the
// reader reported an error, which it must whenever an allocation failed;
// after each such run, `next` checks that the next parse is as the first.
template <class Parse, class Next>
void failEachAllocation(Parse parse, Next next) {
  for (std::size_t n = 1;; ++n) {
    bool reported = false;
    if (!withFailingAllocation(n, [&] { reported = parse(); })) return;
    EXPECT_TRUE(reported) << "allocation " << n << " failed, yet the parse succeeded";
    next();
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after failing allocation " << n;
      return;
    }
  }
}

}  // namespace quor::test
