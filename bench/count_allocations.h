#pragma once
// Counts every allocation of the program, so that a benchmark can tell how
// many its measured loop makes: read allocationCount() before and after.
// The library's operator new counts them (quor/auxi/memory.h).

#include <quor/auxi/memory.h>

#include <cstddef>

// Counting each allocation costs it a call; a benchmark program that
// includes this counts from its start.
inline bool const countingAllocations = (quor::aux::countEachAllocation(true), true);

inline std::size_t allocationCount() {
  return static_cast<std::size_t>(quor::aux::allocationCount());
}
