/*
 * Builds function graph nodes by hand for the rewrite tests, each starting with kUnsetVarId so
 * that variable binding is left to the code under test. Leaves carry a value or a name, and inner
 * nodes carry a child list and an optional name. fn and define pass a finished graph to
 * createSimulatorFunction, for use directly in a test or for registration in a FunctionRegistry.
 */
#pragma once
// Hand-built function graphs for the rewrite tests.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <quor/functions/function_registry.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

namespace rewrite_test {

using quor::functions::RFDAGS;
using quor::functions::Symbol;

inline RFDAGS val(double v) {
  RFDAGS n(Symbol::VALUE, quor::functions::kUnsetVarId);
  n.value_ = v;
  return n;
}

inline RFDAGS enm(double v) {
  RFDAGS n(Symbol::ENUM, quor::functions::kUnsetVarId);
  n.value_ = v;
  return n;
}

// The kind parameter lets the same helper build other named leaf kinds besides IDENT.
inline RFDAGS id(std::string name, Symbol::TType kind = Symbol::IDENT) {
  RFDAGS n(kind, quor::functions::kUnsetVarId);
  n.name_ = std::move(name);
  return n;
}

inline RFDAGS op(Symbol::TType kind, std::vector<RFDAGS> children, std::string name = "") {
  RFDAGS n(kind, quor::functions::kUnsetVarId);
  n.children_ = std::move(children);
  n.name_ = std::move(name);
  return n;
}

inline RFDAGS call(std::string name, std::vector<RFDAGS> args) {
  return op(Symbol::FUNCTION, std::move(args), std::move(name));
}

// Each candidate becomes an IDENT child, and the bound variable's name is stored on the VARDEF
// node itself.
inline RFDAGS vardef(std::string var, std::vector<std::string> const& candidates) {
  std::vector<RFDAGS> c;
  for (auto const& m : candidates) c.push_back(id(m));
  return op(Symbol::VARDEF, std::move(c), std::move(var));
}

// EQS{var:offset, ...}
inline RFDAGS eqs(std::vector<std::pair<std::string, double>> const& offsets) {
  std::vector<RFDAGS> c;
  // Each pair becomes a SUFFIX node holding the variable and its offset.
  for (auto const& [v, o] : offsets) c.push_back(op(Symbol::SUFFIX, {id(v), val(o)}));
  return op(Symbol::EQUAL_SUFFIX, std::move(c));
}

// The unique_ptr takes ownership of the raw pointer, so the test deletes the function when done.
inline std::unique_ptr<quor::functions::SimulatorFunction> fn(RFDAGS const& root) {
  return std::unique_ptr<quor::functions::SimulatorFunction>(
      quor::functions::createSimulatorFunction(root));
}

// Registers `body` under `name` with the given parameter names.
inline void define(quor::functions::FunctionRegistry& reg, std::string const& name,
                   std::vector<std::string> const& params, RFDAGS const& body) {
  reg.registerFunction(name, quor::functions::createSimulatorFunction(body), params);
}

}  // namespace rewrite_test
