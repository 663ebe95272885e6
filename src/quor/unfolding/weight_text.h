#pragma once
// Token counts and arc weights of the unfolded net are function-language
// texts: numbers, or, while constants are not evaluated, expressions over
// constant names. Terms of one colour add up and "--" terms subtract; two
// plain numbers give a number, anything else the text of the sum or
// difference. A real number is written in the shortest text that reads
// back as the same double. Nothing here throws but what allocation throws.

#include <optional>
#include <string>

#include <quor/functions/function_registry.h>

namespace quor::unfolding::detail {

// The value of a text that is one integer in decimal digits ("-12"), as
// valueOf reads it without parsing; nothing for any other text.
std::optional<long long> plainInteger(std::string const& text);

// left + right, or left - right where `subtract`. Two integers give their
// exact sum; two numbers of which one is a real (written with a fraction or
// an exponent) give the sum the function language computes for the text.
std::string combined(std::string const& left, std::string const& right, bool subtract);

// The text of a real value: a whole number below 2^53 in all its digits,
// any other in the shortest text that reads back as the same double
// (0.7654321, 2345678.5, 1e-07; "oo" for infinity).
std::string realText(double v);

// The value of a weight text with the registered constants put in, when it
// has one (a text that names a place or an unknown name has none, and one
// whose value is NaN none either, unless `keepNan`).
std::optional<double> valueOf(std::string const& text,
                              quor::functions::FunctionRegistry const& registry,
                              bool keepNan = false);

}  // namespace quor::unfolding::detail
