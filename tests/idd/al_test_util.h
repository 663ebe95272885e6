#pragma once
// Action lists written as tables of elements.

#include "idd_test_util.h"

#include <quor/dd/al.h>

#include <memory>
#include <vector>

namespace idd_test {

using quor::dd::AL;
using quor::idd::ALEl;
using quor::idd::ASSIGN;
using quor::idd::NOP;
using quor::idd::SHIFT;

constexpr std::uint32_t oo = ALEl::kNone;

inline ALEl element(std::uint32_t var, std::uint32_t lo, std::uint32_t hi,
                    quor::idd::ActionType type, std::int32_t shift = 0, std::uint32_t assignLo = 0,
                    std::uint32_t assignHi = 0) {
  ALEl e;
  e.var = var;
  e.lo = lo;
  e.hi = hi;
  e.type = type;
  e.shift = shift;
  e.assignLo = assignLo;
  e.assignHi = assignHi;
  return e;
}

// A list of the given elements, each keeping the id the list gave it.
inline std::unique_ptr<AL<ALEl>> makeList(std::vector<ALEl> const& elements) {
  auto al = std::make_unique<AL<ALEl>>(static_cast<unsigned>(elements.size()));
  for (unsigned i = 0; i < elements.size(); ++i) {
    std::uint32_t const id = (*al)[i].id;
    (*al)[i] = elements[i];
    (*al)[i].setId(id);
  }
  return al;
}

}  // namespace idd_test
