#pragma once
// What the function-language tests share: hand-built graphs, and a fixture
// with a registry, a builder over it and a parser over the builder.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

#include "support/exception_text.h"

namespace functions_test {

namespace qf = quor::functions;
using S = qf::Symbol;
using qf::RFDAGS;
using qf::Symbol;
using quor::test::textOf;

// --- graphs by hand ---------------------------------------------------------

inline RFDAGS val(double v) {
  RFDAGS n(S::VALUE, qf::kUnsetVarId);
  n.value_ = v;
  return n;
}

inline RFDAGS enm(double v) {
  RFDAGS n(S::ENUM, qf::kUnsetVarId);
  n.value_ = v;
  return n;
}

// An identifier, unbound or with its variable id.
inline RFDAGS id(std::string name, S::TType kind = S::IDENT) {
  RFDAGS n(kind, qf::kUnsetVarId);
  n.name_ = std::move(name);
  return n;
}
inline RFDAGS id(std::string name, unsigned varId, S::TType kind = S::IDENT) {
  RFDAGS n(kind, varId);
  n.name_ = std::move(name);
  return n;
}

// A node of any kind, also one outside the enumeration.
inline RFDAGS op(int kind, std::vector<RFDAGS> children = {}, std::string name = "") {
  RFDAGS n(static_cast<S::TType>(kind), qf::kUnsetVarId);
  n.children_ = std::move(children);
  n.name_ = std::move(name);
  return n;
}

inline RFDAGS call(std::string name, std::vector<RFDAGS> args) {
  return op(S::FUNCTION, std::move(args), std::move(name));
}

inline RFDAGS vardef(std::string var, std::vector<std::string> const& candidates) {
  std::vector<RFDAGS> c;
  for (auto const& m : candidates) c.push_back(id(m));
  return op(S::VARDEF, std::move(c), std::move(var));
}

// EQS{var:offset, ...}
inline RFDAGS eqs(std::vector<std::pair<std::string, double>> const& offsets) {
  std::vector<RFDAGS> c;
  for (auto const& [v, o] : offsets) c.push_back(op(S::SUFFIX, {id(v), val(o)}));
  return op(S::EQUAL_SUFFIX, std::move(c));
}

inline std::unique_ptr<qf::SimulatorFunction> fn(RFDAGS const& root) {
  return std::unique_ptr<qf::SimulatorFunction>(qf::createSimulatorFunction(root));
}

// Registers `body` under `name` with the given parameter names.
inline void define(qf::FunctionRegistry& reg, std::string const& name,
                   std::vector<std::string> const& params, RFDAGS const& body) {
  reg.registerFunction(name, qf::createSimulatorFunction(body), params);
}

// --- texts through the parser ------------------------------------------------

class FunctionFixture : public ::testing::Test {
 protected:
  std::unique_ptr<qf::Function> parse(std::string const& text) {
    return std::unique_ptr<qf::Function>(qf::parseFunctionString(parser_, text));
  }
  std::string print(std::string const& text) { return parse(text)->toString(); }

  qf::FunctionRegistry registry_;
  qf::SIMFunctionBuilder builder_{registry_};
  qf::BisonFunctionParser parser_{builder_};
};

}  // namespace functions_test
