#pragma once
// Substitution of registered constants, aliases and templates in a function
// graph (SimulatorFunction::substituteFunctions) and the binding of a
// template's parameters to a call's arguments.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <quor/functions/function_registry.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

// Templates may call templates; the chain of instantiations in progress is
// bounded so that a long chain of distinct templates cannot exhaust the
// machine stack. Deeper nesting throws quor::exc::Exc.
inline constexpr std::size_t kMaxInstantiationDepth = 512;

// Replaces, applied to a FUNCTION, IDENT or KIND_6 node, a registered name:
// a constant by its value (name and children stay), an alias by its target,
// a template call by the template's body with its parameters bound to the
// call's arguments. The body is then substituted further against the same
// registry, with the instantiation stack (`stack_`, outermost first)
// guarding against cycles (CyclicTemplateException) and the parameter count
// checked against the arguments (InvalidArgumentNumberException).
//
// Parameters are bound all at once: each parameter occurrence of the body
// becomes a copy of its argument, and inserted arguments are not looked at
// again for this instantiation's parameters. So f(x, y) = x - y called as
// f(y, 1) gives (y-1), and h(a, b) called as h(b, a) swaps cleanly.
struct SimulatorFunction::substituter {
  substituter(FunctionRegistry const* registry, std::vector<std::string>* stack)
      : registry_(registry), stack_(stack) {}

  void operator()(RFDAGS& node);

  FunctionRegistry const* registry_;
  std::vector<std::string>* stack_;
};

// One parameter bound to its argument.
using ParameterBinding = std::pair<std::string, RFDAGS>;

// Binds parameters in `body` in one pass: every FUNCTION, IDENT or KIND_6
// node named like a bound parameter takes its argument (a constant argument
// sets kind and value only; any other argument replaces kind, children, value
// and name; the node's variable id stays). When a name is bound twice, the
// later binding wins. An argument that is neither a number nor a name is
// folded completely before it is inserted; inserted arguments are not
// substituted again, and other names are left alone. A parameter used as a
// call with arguments throws InvalidArgumentNumberException. Folds every node
// it passes.
void bindParameters(RFDAGS& body, std::vector<ParameterBinding> const& bindings);

}  // namespace quor::functions
