#pragma once
// Small builders of function graphs for the core tests.

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include <quor/functions/rfdags.h>

#include "support/exception_text.h"

namespace core_test {

namespace qf = quor::functions;
using S = qf::Symbol;

inline qf::RFDAGS V(double v) {
  qf::RFDAGS n(S::VALUE, qf::kUnsetVarId);
  n.value_ = v;
  return n;
}

inline qf::RFDAGS I(std::string const& name, unsigned id = qf::kUnsetVarId,
                    S::TType kind = S::IDENT) {
  qf::RFDAGS n(kind, id);
  n.name_ = name;
  return n;
}

// kind is an int so that tests can build raw numbers outside the named symbols, such as 80 or -1;
// the cast keeps the number unchanged.
inline qf::RFDAGS N(int kind, std::vector<qf::RFDAGS> children = {}, std::string name = "") {
  qf::RFDAGS n(static_cast<S::TType>(kind), qf::kUnsetVarId);
  n.children_ = std::move(children);
  n.name_ = std::move(name);
  return n;
}

using quor::test::textOf;

}  // namespace core_test
