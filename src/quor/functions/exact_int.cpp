#include <quor/functions/exact_int.h>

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
// graph may be large, and the start shows where the step stands.
std::string stepText(RFDAGS const& node) {
  std::string text;
  try {
    text = node.toString();
  } catch (std::exception const&) {
    return "a step";
  }
  if (text.size() > 80) text = text.substr(0, 80) + "...";
  return text;
}

}  // namespace

std::string oversizedLiteral(std::string const& text) {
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
      if (real) {
        // Read as the scanner reads it.
        if (std::fabs(std::strtod(text.substr(start, k - start).c_str(), nullptr)) >= kExactBound)
          return text.substr(start, k - start);
      } else {
        std::size_t first = start;
        while (first + 1 < k && text[first] == '0') ++first;
        std::string const digits = text.substr(first, k - first);
        if (digits.size() > 16 || (digits.size() == 16 && digits > "9007199254740992"))
          return digits;
      }
      skipTo = k;
    }
    if (skipTo == std::string::npos) break;
    i = skipTo;
  }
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
  return stepText(node) + " = " + shown(v) +
         ", which is not below 2^53, beyond which double precision rounds whole numbers";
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

int registeredInt(std::string const& name, FunctionRegistryEntry const& entry, bool truncate) {
  if (entry.function() == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN, "constant " + name + " has no value\n");
  Function const& f = *entry.function();
  double v = 0;
  // Colour evaluation asks once per binding: the entry's note is read in
  // place.
  std::string const* inexact = &entry.inexact();
  std::string computed;
  if (isNumber(f)) {
    v = valueOf(f);
  } else {
    // Computed with no registry, every name the function has is unknown:
    // a name left in it has no value.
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
    v = checked.value;
    if (std::string const literal = oversizedLiteral(entry.text()); !literal.empty())
      computed = oversizedNumber(literal);
    else if (inexact->empty())
      computed = checked.inexact;
    if (!computed.empty()) inexact = &computed;
  }
  if (std::optional<int> const exact = exactInt(v)) {
    if (truncate || inexact->empty()) return *exact;
    throw quor::exc::Exc(QUOR_ORIGIN, definitionText(name, entry) + " has the value " + shown(v) +
                                          ", computed through " + *inexact + "\n");
  }
  if (truncate && truncatesToInt(v)) return static_cast<int>(v);
  throw quor::exc::Exc(QUOR_ORIGIN, definitionText(name, entry) + " has " + notAnInt(v) + "\n");
}

}  // namespace quor::functions
