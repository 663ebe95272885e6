#pragma once
// The hot path of the counted allocation, for memory.cpp and the operator
// new of memory_new.cpp: a few instructions past malloc.

#include <malloc.h>

#include <cstddef>
#include <cstdint>

namespace quor::aux::memory_detail {

// The bytes held; the most held without a look at the cap (the peak, or
// the cap when that is lower); the allocations and the bytes handed out so
// far; and the allocation the test hook fails (0 for none).
extern std::size_t inUse;
extern std::size_t unchecked;
extern std::uint64_t allocations;
extern std::uint64_t handedOut;
extern std::uint64_t failAt;

// Called when an allocation makes a new peak or is the one to fail: keeps
// the peak, or undoes the allocation of `block` (`size` usable bytes),
// notes why and answers false when it passes the cap or is to fail.
bool admit(void* block, std::size_t size) noexcept;

// The error of the allocation admit refused last, thrown.
[[noreturn]] void raiseRefusal();

// Counts a block the system gave; false (the block freed) when the cap or
// the armed failure refuses it.
inline bool counted(void* block) noexcept {
  std::size_t const size = malloc_usable_size(block);
  inUse += size;
  handedOut += size;
  if (++allocations == failAt || inUse > unchecked) return admit(block, size);
  return true;
}

// Forgets a block and frees it; takes null.
inline void uncounted(void* block) noexcept {
  if (block == nullptr) return;
  inUse -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace quor::aux::memory_detail
