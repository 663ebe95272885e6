#include <quor/functions/exact_int.h>

#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/node_kinds.h>
#include <quor/functions/registry_values.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

namespace quor::functions {

namespace {

// The value of a function without variables. A graph function reads an
// empty argument like the one it would create, so it gets one on the stack:
// colour evaluation asks for constants once per binding.
double valueOf(Function const& f) {
  if (typeid(f) == typeid(SimulatorFunction)) {
    VectorBasedFunctionArgument argument;
    return f.compute(&argument, 0);
  }
  std::unique_ptr<FunctionArgument> argument(f.createFunctionArgument());
  return f.compute(argument.get(), 0);
}

// Whether the function is a lone number (the usual constant, its value
// folded), which names nothing: colour evaluation asks once per binding, and
// collecting names would allocate.
bool isNumber(Function const& f) {
  auto const* graph = dynamic_cast<SimulatorFunction const*>(&f);
  if (graph == nullptr || !graph->root().children_.empty()) return false;
  return graph->root().type_ == Symbol::VALUE || graph->root().type_ == Symbol::ENUM;
}

// A whole number in all its digits (5000000000, not 5e+09) while the digits
// are exact; any other value as a function prints it.
std::string shown(double v) {
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e17) {
    char buf[24];
    int const n = std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf, static_cast<std::size_t>(n));
  }
  return numberText(v);
}

bool isDigit(std::string const& text, std::size_t i) {
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// 2^53: every whole number up to it is a double of its own.
constexpr double kExactBound = 9007199254740992.0;

// A node's text for a message, cut after its first 80 characters: a
// graph may be large, and the start shows where the step stands. One that
// cannot be printed is "a step", unless a limit of the run stopped the
// printing.
std::string stepText(RFDAGS const& node) {
  std::string text;
  try {
    text = node.toString();
  } catch (std::exception const&) {
    quor::aux::passRunLimits();
    return "a step";
  }
  if (text.size() > 80) text = text.substr(0, 80) + "...";
  return text;
}

}  // namespace

namespace {

// Calls take(literal, real) for each number written in a function-language
// text, in order, until it answers true: an integer as its digits without
// leading zeros, a real (one with a point or an exponent) as written. Skips
// what the language's scanner does not read as a number: names, quoted
// strings, regular expressions and comments. The literal taken, or "".
template <class Take>
std::string firstLiteral(std::string const& text, Take&& take) {
  std::size_t const n = text.size();
  std::size_t i = 0;
  while (i < n) {
    char const c = text[i];
    std::size_t skipTo = i + 1;
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      skipTo = text.find('\n', i);
    } else if (c == '@' && i + 1 < n && text[i + 1] == '{') {
      skipTo = text.find("}@", i + 2);
      if (skipTo != std::string::npos) skipTo += 2;
    } else if (c == '"') {
      skipTo = text.find('"', i + 1);
      if (skipTo != std::string::npos) ++skipTo;
    } else if (isNameChar(c) && !isDigit(text, i)) {
      while (skipTo < n && isNameChar(text[skipTo])) ++skipTo;
    } else if (isDigit(text, i) || (c == '.' && isDigit(text, i + 1))) {
      std::size_t const start = i;
      std::size_t k = i;
      while (isDigit(text, k)) ++k;
      bool real = false;
      if (k < n && text[k] == '.' && isDigit(text, k + 1)) {
        real = true;
        for (++k; isDigit(text, k);) ++k;
      }
      std::size_t e = k;
      if (e < n && (text[e] == 'e' || text[e] == 'E')) {
        ++e;
        if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
        if (isDigit(text, e)) {
          real = true;
          for (k = e; isDigit(text, k);) ++k;
        }
      }
      std::string literal;
      if (real) {
        literal = text.substr(start, k - start);
      } else {
        std::size_t first = start;
        while (first + 1 < k && text[first] == '0') ++first;
        literal = text.substr(first, k - first);
      }
      if (take(literal, real)) return literal;
      skipTo = k;
    }
    if (skipTo == std::string::npos) break;
    i = skipTo;
  }
  return "";
}

// A decimal number (digits, perhaps a point and more digits, perhaps an
// exponent) as its significant digits, without leading and trailing
// zeros, and the power of ten of the first of them: 0.0250 is {"25", -2}.
// Zero has no digits.
std::pair<std::string, long> significand(std::string const& number) {
  std::string digits;
  long point = 0;  // digits before the point
  bool afterPoint = false;
  std::size_t i = 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      afterPoint = true;
    } else if (number[i] >= '0' && number[i] <= '9') {
      // Leading zeros only move the point.
      if (digits.empty() && number[i] == '0') {
        if (afterPoint) --point;
        continue;
      }
      digits += number[i];
      if (!afterPoint) ++point;
    }
  }
  long exponent = 0;
  if (i < number.size()) {
    bool const negative = i + 1 < number.size() && number[i + 1] == '-';
    for (++i; i < number.size(); ++i)
      if (number[i] >= '0' && number[i] <= '9' && exponent < 100000000)
        exponent = exponent * 10 + (number[i] - '0');
    if (negative) exponent = -exponent;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return {std::string(), 0};
  return {digits, point + exponent - 1};
}

// Whether the double a real literal reads as has the literal's value.
bool holdsDecimal(std::string const& literal) {
  double const v = std::strtod(literal.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  // Every digit of the double: a double's exact decimal has at most 767
  // significant digits.
  char exact[820];
  std::snprintf(exact, sizeof exact, "%.800e", v);
  return significand(literal) == significand(exact);
}

}  // namespace

std::string oversizedLiteral(std::string const& text) {
  return firstLiteral(text, [](std::string const& literal, bool real) {
    // Read as the scanner reads it.
    if (real) return std::fabs(std::strtod(literal.c_str(), nullptr)) >= kExactBound;
    return literal.size() > 16 || (literal.size() == 16 && literal > "9007199254740992");
  });
}

std::string unheldDecimal(std::string const& text) {
  // Asked of every marking and weight: most hold no decimal point and no
  // exponent, so no real, and are passed without the scan.
  if (text.find_first_of(".eE") == std::string::npos) return "";
  return firstLiteral(
      text, [](std::string const& literal, bool real) { return real && !holdsDecimal(literal); });
}

std::string unheldNumber(std::string const& literal) {
  char held[32];
  std::snprintf(held, sizeof held, "%.17g", std::strtod(literal.c_str(), nullptr));
  return "the number " + literal + ", which a double reads as " + held;
}

std::string literalNote(std::string const& text) {
  if (std::string const literal = oversizedLiteral(text); !literal.empty())
    return oversizedNumber(literal);
  if (std::string const literal = unheldDecimal(text); !literal.empty())
    return unheldNumber(literal);
  return "";
}

std::string oversizedNumber(std::string const& literal) {
  return "the number " + literal + ", more than double precision holds exactly";
}

std::string inexactStep(RFDAGS const& node, double v) {
  if (isConstantKind(node.type_))
    return std::fabs(v) > kExactBound ? oversizedNumber(shown(v)) : std::string();
  if (std::isnan(v)) return stepText(node) + " = nan, which is not a number";
  if (std::fabs(v) < kExactBound) return std::string();
  // A negative value is below 2^53 itself: its size is what rounds.
  return stepText(node) + " = " + shown(v) +
         (v < 0 ? ", whose magnitude is not below 2^53" : ", which is not below 2^53") +
         ", beyond which double precision rounds whole numbers";
}

std::optional<int> exactInt(double v) {
  if (!truncatesToInt(v) || std::trunc(v) != v) return std::nullopt;
  return static_cast<int>(v);
}

std::string notAnInt(double v) {
  std::string const value = "the value " + shown(v) + ", ";
  if (std::isnan(v)) return value + "which is not a number";
  if (!truncatesToInt(v)) return value + "outside the 32-bit integer range";
  return value + "which is not a whole number";
}

std::string definitionText(std::string const& name, FunctionRegistryEntry const& entry) {
  std::string text = entry.params().empty() ? "constant " + name : "function " + name + "(";
  for (std::size_t i = 0; i < entry.params().size(); ++i)
    text += (i == 0 ? "" : ", ") + entry.params()[i];
  if (!entry.params().empty()) text += ")";
  return text + " = " + definitionBody(entry);
}

std::string definitionBody(FunctionRegistryEntry const& entry) {
  if (!entry.text().empty()) return entry.text();
  return entry.function() != nullptr ? entry.function()->toString() : std::string();
}

namespace {

// The value of the registered constant `name` computed without variables,
// and in `inexact` why a whole value of it is not exact ("" when it is),
// which points at the entry's note or at `computed`. Refuses an entry
// without a value and one that names what has none.
double computedValue(std::string const& name, FunctionRegistryEntry const& entry,
                     std::string const*& inexact, std::string& computed) {
  if (entry.function() == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN, "constant " + name + " has no value\n");
  Function const& f = *entry.function();
  // Colour evaluation asks once per binding: the entry's note is read in
  // place.
  inexact = &entry.inexact();
  if (isNumber(f)) return valueOf(f);
  // Computed with no registry, every name the function has is unknown: a
  // name left in it has no value.
  FunctionRegistry const none;
  CheckedValue const checked = RegistryValues(none).evaluate(f);
  std::set<std::string> const& names = checked.unknown;
  if (!names.empty()) {
    std::string joined;
    for (std::string const& n : names) joined += (joined.empty() ? "" : ", ") + n;
    throw quor::exc::Exc(QUOR_ORIGIN, definitionText(name, entry) + " names " + joined +
                                          ", which " + (names.size() == 1 ? "is" : "are") +
                                          " no constant with a value\n");
  }
  computed = literalNote(entry.text());
  if (computed.empty() && inexact->empty()) computed = checked.inexact;
  if (!computed.empty()) inexact = &computed;
  return checked.value;
}

}  // namespace

int registeredInt(std::string const& name, FunctionRegistryEntry const& entry, bool truncate) {
  std::string const* inexact = nullptr;
  std::string computed;
  double const v = computedValue(name, entry, inexact, computed);
  if (std::optional<int> const exact = exactInt(v)) {
    if (truncate || inexact->empty()) return *exact;
    throw quor::exc::Exc(QUOR_ORIGIN, definitionText(name, entry) + " has the value " + shown(v) +
                                          ", computed through " + *inexact + "\n");
  }
  if (truncate && truncatesToInt(v)) return static_cast<int>(v);
  throw quor::exc::Exc(QUOR_ORIGIN, definitionText(name, entry) + " has " + notAnInt(v) + "\n");
}

double registeredReal(std::string const& name, FunctionRegistryEntry const& entry) {
  std::string const* inexact = nullptr;
  std::string computed;
  return computedValue(name, entry, inexact, computed);
}

std::string notAReal(double v) {
  if (std::isnan(v)) return "the value nan, which is not a number";  // whatever its sign bit
  return "the value " + shown(v) + ", which is not finite";
}

}  // namespace quor::functions
