#pragma once
// Function values where a net needs an integer. Token counts, arc weights
// and colours are 32-bit integers, while the function language computes in
// double precision; a value that is no such integer (a fraction, a number
// outside the range, NaN) is refused, never cut to one.

#include <optional>
#include <string>

namespace quor::functions {

class FunctionRegistryEntry;

// Whether cutting `v` toward zero gives a value in the signed 32-bit range
// (never for NaN): the one range check of every place that makes an int of
// a double, whether it refuses fractions (exactInt) or cuts them.
inline bool truncatesToInt(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// The value as an int when it is a whole number in the signed 32-bit range.
std::optional<int> exactInt(double v);

// Why exactInt refuses `v`, as a message goes on after "has ": "the value
// 2.5, which is not a whole number", "the value 5000000000, outside the
// 32-bit integer range", "the value nan, which is not a number". Only for
// values exactInt refuses.
std::string notAnInt(double v);

// How a message names a registered definition: "constant N = 4294967297",
// or for one with parameters "function f(x, y) = x*y"; the entry's text,
// or where it has none its function's text as it prints.
std::string definitionText(std::string const& name, FunctionRegistryEntry const& entry);

// The value of the registered constant `name` (its entry computed without
// variables) as a 32-bit integer. Refuses a value exactInt refuses with
// quor::exc::Exc "constant N = <text> has the value ...", except that with
// `truncate` a fraction within the range is cut toward zero, for a check
// that only needs to know that the constant has an integer value.
int registeredInt(std::string const& name, FunctionRegistryEntry const& entry,
                  bool truncate = false);

}  // namespace quor::functions
