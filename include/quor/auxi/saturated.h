#pragma once
// Sums and products of counts that saturate at the largest std::uint64_t
// instead of wrapping: a count past that largest figure is refused as
// "too many" wherever it is compared, never taken for a small one.

#include <cstdint>
#include <limits>

namespace quor::aux {

inline std::uint64_t plusSaturated(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

inline std::uint64_t timesSaturated(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

}  // namespace quor::aux
