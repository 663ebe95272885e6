#pragma once
// Counts every allocation of the program, so that a benchmark can tell how
// many its measured loop makes: read allocationCount() before and after.
// The header replaces the global operator new and delete, so include it in
// one source file of a benchmark program only.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// GCC takes the replaced operators for the library's own and warns where it
// inlines a free() of what new gave.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

inline std::atomic<std::size_t>& allocationCounter() {
  static std::atomic<std::size_t> count{0};
  return count;
}

inline std::size_t allocationCount() { return allocationCounter().load(); }

void* operator new(std::size_t size) {
  allocationCounter().fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
