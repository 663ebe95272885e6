#pragma once
// Makes one allocation of a piece of a test fail, as exhausted memory does.
//
// Including this header replaces the global operator new and delete of the
// whole test binary, so include it from one source of a binary only (a
// second one fails to link). Unarmed, the replacements are malloc and free.
//
// A reader must survive a failed allocation anywhere in a parse: in a
// scanner rule, a grammar action or the error routine. It ends the parse
// with the reader's error, frees what the parse held (nothing may be thrown
// through a generated parser, whose grown stack would leak) and leaves the
// next parse as the first. Running a parse once with every one of its
// allocations failing in turn shows that of each point.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace quor::test {

namespace failing_allocation_detail {

// Allocations still to go before the one that fails; 0 when unarmed.
inline std::size_t countdown = 0;
inline bool failed = false;
// Bytes requested since the test last reset it: the memory a piece of work
// takes, measured without a clock.
inline std::size_t requested = 0;

inline void* allocate(std::size_t size) {
  requested += size;
  if (countdown != 0 && --countdown == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace failing_allocation_detail

// Runs `f` with its `n`th allocation (counting from 1) failing with
// std::bad_alloc and every other one served; answers whether `f` came as
// far as that allocation. An exception `f` lets out is thrown on, after the
// failure is disarmed.
template <class F>
bool withFailingAllocation(std::size_t n, F f) {
  namespace d = failing_allocation_detail;
  d::failed = false;
  d::countdown = n;
  try {
    f();
  } catch (...) {
    d::countdown = 0;
    throw;
  }
  d::countdown = 0;
  return d::failed;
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

void* operator new(std::size_t size) {
  return quor::test::failing_allocation_detail::allocate(size);
}
void* operator new[](std::size_t size) {
  return quor::test::failing_allocation_detail::allocate(size);
}
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return quor::test::failing_allocation_detail::allocate(size);
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  return operator new(size, std::nothrow);
}
// These are the allocation functions: their free takes what their malloc gave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { std::free(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
