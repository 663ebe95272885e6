#pragma once
// Function values where a net needs an integer. Token counts, arc weights
// and colours are 32-bit integers, while the function language computes in
// double precision; a value that is no such integer (a fraction, a number
// outside the range, NaN) is refused, never cut to one.

#include <optional>
#include <string>

namespace quor::functions {

class FunctionRegistryEntry;
class RFDAGS;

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

// The value part of definitionText: the entry's text, or where it has none
// its function's text as it prints; "" for an entry with neither.
std::string definitionBody(FunctionRegistryEntry const& entry);

// The first number written in a function-language text that double
// precision does not hold exactly, as written, or "" when there is none:
// an integer above 2^53 ("9007199254740993" reads as 9007199254740992,
// so arithmetic that brings it back into range gives a wrong count), or a
// real number whose value is 2^53 or more in magnitude. Skips what the
// language's scanner does not read as a number: names, quoted strings,
// regular expressions and comments.
std::string oversizedLiteral(std::string const& text);

// "the number <literal>, more than double precision holds exactly".
std::string oversizedNumber(std::string const& literal);

// The first real number (one with a point or an exponent) written in a
// function-language text whose value is not the value of the double it
// reads as, as written, or "" when there is none: 2.9999999999999999 reads
// as 3, 4503599627370496.5 as 4503599627370496, 0.1 as a neighbour of
// 0.1. A whole count computed through one may not be the count the text
// means. Skips what oversizedLiteral skips.
std::string unheldDecimal(std::string const& text);

// "the number <literal>, which a double reads as 3", the double in 17
// significant digits at most.
std::string unheldNumber(std::string const& literal);

// Why a whole value computed from `text` may not be exact for a number
// written in it, as a message goes on after "computed through ": the
// oversizedNumber of its oversizedLiteral, else the unheldNumber of its
// unheldDecimal; "" when double precision holds every number it writes.
std::string literalNote(std::string const& text);

// Why the value `v` of `node`, met while a value is computed, keeps a whole
// result from being exact, as a message goes on after "computed through ";
// "" when it does not. A number node is refused beyond 2^53 in magnitude
// (2^53 itself is exact); an operation's result at 2^53 or more, where a
// neighbour may have been rounded to it, and NaN are refused:
// "(9007199254740992 + 3) = 9007199254740996, which is not below 2^53,
// beyond which double precision rounds whole numbers" (for a negative
// result "whose magnitude is not below 2^53").
std::string inexactStep(RFDAGS const& node, double v);

// The value of the registered constant `name` as a 32-bit integer: a lone
// number, or its entry computed without variables and every step checked
// (see inexactStep). Refuses a value exactInt refuses with quor::exc::Exc
// "constant N = <text> has the value ...", except that with `truncate` a
// fraction within the range is cut toward zero, for a check that only
// needs to know that the constant has an integer value. Without
// `truncate`, a whole value that is not exact (the entry's inexact note,
// or a step of its computation) is refused "constant N = <text> has the
// value 4, computed through ...".
int registeredInt(std::string const& name, FunctionRegistryEntry const& entry,
                  bool truncate = false);

// The value of the registered constant `name` as registeredInt computes it,
// whatever double it is: refuses only a constant without a value or one
// that names what has none, for a check that the constant is a number
// where reals are taken too (a weight of a continuous place).
double registeredReal(std::string const& name, FunctionRegistryEntry const& entry);

// Why a real value that is not finite is no count of a continuous place,
// as a message goes on after "has ": "the value oo, which is not finite",
// "the value nan, which is not a number". Only for such values.
std::string notAReal(double v);

}  // namespace quor::functions
