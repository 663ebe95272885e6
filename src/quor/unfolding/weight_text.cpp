#include "quor/unfolding/weight_text.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <set>
#include <system_error>

#include <quor/auxi/auxi.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/function_argument.h>

namespace quor::unfolding::detail {

namespace qf = quor::functions;

namespace {

std::optional<long long> plainInteger(std::string const& text) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  char const* const end = text.data() + text.size();
  auto const [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The text as an operand of "+" or "-" on its right.
std::string operand(std::string const& text) {
  bool simple = !text.empty();
  for (char c : text)
    if (!quor::aux::isextalnum(c) && c != '.') simple = false;
  return simple ? text : "(" + text + ")";
}

}  // namespace

std::string combined(std::string const& left, std::string const& right, bool subtract) {
  auto const l = plainInteger(left);
  auto const r = plainInteger(right);
  if (l && r) return std::to_string(subtract ? *l - *r : *l + *r);
  return left + (subtract ? "-" : "+") + operand(right);
}

std::optional<double> valueOf(std::string const& text, qf::FunctionRegistry const& registry) {
  if (auto const i = plainInteger(text)) return static_cast<double>(*i);
  try {
    qf::FunctionRegistry none;
    qf::SIMFunctionBuilder builder(none);
    qf::BisonFunctionParser parser(builder);
    std::unique_ptr<qf::Function> const f(qf::parseFunctionString(parser, text));
    f->substituteFunctions(registry);
    std::set<std::string> names;
    f->getVariables(names);
    if (!names.empty()) return std::nullopt;
    std::unique_ptr<qf::FunctionArgument> const argument(f->createFunctionArgument());
    double const v = f->compute(argument.get(), 0);
    if (std::isnan(v)) return std::nullopt;
    return v;
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

}  // namespace quor::unfolding::detail
