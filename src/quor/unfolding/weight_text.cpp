/*
 * Combines and evaluates the function-language texts of weights and token counts. combined adds or
 * subtracts two texts: two integers from plainInteger give an exact integer, a real on either side
 * (read by plainReal) gives a number through realText, and any other pair gives the joined text.
 * valueOf reads a plain integer directly, otherwise parses the text, puts in the registered
 * constants and computes it only when no names remain.
 */
#include "quor/unfolding/weight_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <system_error>

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/rfdags.h>

namespace quor::unfolding::detail {

namespace qf = quor::functions;

namespace {

// The value of a text that is one real number written with a fraction or
// an exponent (not an integer, whose digits may pass what a double holds).
std::optional<double> plainReal(std::string const& text) {
  // A name that holds an e, such as "rate", passes this test but fails the digit check below.
  if (text.empty() || text.find_first_of(".eE") == std::string::npos) return std::nullopt;
  // A leading minus is stepped over, so "-.5" and "-2e3" are checked at their first digit.
  char const c = text[text.front() == '-' ? 1 : 0];
  if (c != '.' && (c < '0' || c > '9')) return std::nullopt;  // no "inf", "nan"
  double value = 0;
  char const* const end = text.data() + text.size();
  auto const [ptr, ec] = std::from_chars(text.data(), end, value);
  // Trailing characters ("1.5x") or a value out of double's range give nothing.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The text as an operand of "+" or "-" on its right.
std::string operand(std::string const& text) {
  bool simple = !text.empty();
  for (char c : text)
    if (!quor::aux::isextalnum(c) && c != '.') simple = false;
  // A compound right side is bracketed: "x" minus "a-b" becomes "x-(a-b)", not "x-a-b".
  return simple ? text : "(" + text + ")";
}

}  // namespace

std::optional<long long> plainInteger(std::string const& text) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  char const* const end = text.data() + text.size();
  auto const [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string combined(std::string const& left, std::string const& right, bool subtract) {
  auto const l = plainInteger(left);
  auto const r = plainInteger(right);
  // Example: "3" minus "5" gives "-2".
  if (l && r) return std::to_string(subtract ? *l - *r : *l + *r);
  auto const lr = l ? std::optional<double>(static_cast<double>(*l)) : plainReal(left);
  auto const rr = r ? std::optional<double>(static_cast<double>(*r)) : plainReal(right);
  // Example: "1.5" plus "2" gives realText(3.5).
  if (lr && rr && (!l || !r)) return realText(subtract ? *lr - *rr : *lr + *rr);
  return left + (subtract ? "-" : "+") + operand(right);
}

std::string realText(double v) {
  if (v == 0) return "0";
  // Whole values within 2^53 are printed as integers, 3.0 as "3".
  if (std::trunc(v) == v && std::fabs(v) < 9007199254740992.0) {
    char buf[24];
    int const n = std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf, static_cast<std::size_t>(n));
  }
  return quor::functions::numberText(v);
}

std::optional<double> valueOf(std::string const& text, qf::FunctionRegistry const& registry,
                              bool keepNan) {
  if (auto const i = plainInteger(text)) return static_cast<double>(*i);
  try {
    // The text is built against an empty registry; the given registry is applied afterwards by
    // substituteFunctions.
    qf::FunctionRegistry none;
    qf::SIMFunctionBuilder builder(none);
    qf::BisonFunctionParser parser(builder);
    std::unique_ptr<qf::Function> const f(qf::parseFunctionString(parser, text));
    f->substituteFunctions(registry);
    std::set<std::string> names;
    f->getVariables(names);
    // A name still left after substitution, such as a place name, means the text has no value.
    if (!names.empty()) return std::nullopt;
    std::unique_ptr<qf::FunctionArgument> const argument(f->createFunctionArgument());
    double const v = f->compute(argument.get(), 0);
    if (std::isnan(v) && !keepNan) return std::nullopt;
    return v;
  } catch (std::exception const&) {
    quor::aux::passRunLimits();
    return std::nullopt;
  }
}

}  // namespace quor::unfolding::detail
