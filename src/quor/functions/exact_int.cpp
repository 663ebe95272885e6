#include <quor/functions/exact_int.h>

#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

#include <cmath>
#include <cstdio>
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

}  // namespace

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
  text += " = ";
  if (!entry.text().empty())
    text += entry.text();
  else if (entry.function() != nullptr)
    text += entry.function()->toString();
  return text;
}

int registeredInt(std::string const& name, FunctionRegistryEntry const& entry, bool truncate) {
  if (entry.function() == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN, "constant " + name + " has no value\n");
  // A name left in the function has no value: computing would read 0 for it.
  std::set<std::string> names;
  if (!isNumber(*entry.function())) entry.function()->getVariables(names);
  if (!names.empty()) {
    std::string joined;
    for (std::string const& n : names) joined += (joined.empty() ? "" : ", ") + n;
    throw quor::exc::Exc(QUOR_ORIGIN, definitionText(name, entry) + " names " + joined +
                                          ", which " + (names.size() == 1 ? "is" : "are") +
                                          " no constant with a value\n");
  }
  double const v = valueOf(*entry.function());
  if (std::optional<int> const exact = exactInt(v)) return *exact;
  if (truncate && truncatesToInt(v)) return static_cast<int>(v);
  throw quor::exc::Exc(QUOR_ORIGIN, definitionText(name, entry) + " has " + notAnInt(v) + "\n");
}

}  // namespace quor::functions
