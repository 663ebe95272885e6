#pragma once
// Token counts and arc weights of the unfolded net are function-language
// texts: numbers, or, while constants are not evaluated, expressions over
// constant names. Terms of one colour add up and "--" terms subtract; two
// plain numbers give a number, anything else the text of the sum or
// difference. Nothing here throws but what allocation throws.

#include <optional>
#include <string>

#include <quor/functions/function_registry.h>

namespace quor::unfolding::detail {

// left + right, or left - right where `subtract`.
std::string combined(std::string const& left, std::string const& right, bool subtract);

// The value of a weight text with the registered constants put in, when it
// has one (a text that names a place or an unknown name has none).
std::optional<double> valueOf(std::string const& text,
                              quor::functions::FunctionRegistry const& registry);

}  // namespace quor::unfolding::detail
