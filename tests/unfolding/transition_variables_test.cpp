// What the unfolder does with a transition's variables as a whole: the
// limit of the variables a guard's diagram may have, checked once they are
// gathered and before any diagram is made, the slots of a binding's
// variables found by name, and the walk over the colours of its "all"s,
// whose way without the log must make what the log's way makes.

#include <quor/andl/net.h>
#include <quor/auxi/log.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/functions/function_registry.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "candl/candl_test_util.h"
#include "quor/unfolding/binding_memo.h"
#include "support/exception_text.h"

namespace {

namespace qa = quor::andl;
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

struct Outcome {
  std::vector<std::string> transitions;  // "name: conditions : updates", in net order
  std::string failure;                   // the exception text, "" when it succeeds
};

std::string arcsOf(qa::Transition const& t) {
  std::string out;
  for (auto const& c : *t.conditions_) out += "[" + c->place_ + " ? " + c->value_ + "]";
  out += " :";
  for (auto const& u : *t.updates_) out += " [" + u->place_ + " " + u->op_ + " " + u->value_ + "]";
  return out;
}

// Unfolds the CANDL text, with the log at level 3 (dropped) where `log`.
Outcome unfold(std::string const& candl, bool log = false) {
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  int const saved = quor::aux::loglevel();
  if (log) quor::aux::loglevel() = 3;
  ::testing::internal::CaptureStderr();
  Outcome out;
  try {
    unfolder(false, false);
  } catch (std::exception const& e) {
    out.failure = quor::test::textOf(e);
  }
  ::testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = saved;
  if (out.failure.empty())
    for (auto const& t : *unfolder.result()->transitions_)
      out.transitions.push_back(t->name_ + ": " + arcsOf(*t));
  return out;
}

// Each variable is found at its slot, whatever the order of the names, and
// only the variables of the last list given are found.
TEST(TransitionVariables, ASlotIsFoundByItsVariablesName) {
  quor::colexpr::environment env;
  env.registerIntColorset("A", quor::ds::IntSet(1, 2));
  std::vector<std::string> const lists[] = {
      {"v2", "v10", "v1", "w", "v"},
      {"b", "a"},
  };
  for (auto const& names : lists)
    for (std::string const& n : names) env.registerVariable(n, "A");
  quor::unfolding::detail::binding_context ctx(env);
  for (auto const& names : lists) {
    ctx.setVariables(names);
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(ctx.slotOf(names[i]), static_cast<int>(i));
    for (char const* other : {"", "v0", "v20", "z", "a0"}) EXPECT_EQ(ctx.slotOf(other), -1);
  }
  EXPECT_EQ(ctx.slotOf("v2"), -1);
}

// One transition of `count` variables over {1..1}, each on an arc of its
// own to the one place.
std::string variablesNet(std::uint32_t count) {
  std::string candl = "colpn [v]\n{\ncolorsets:\n  A = {1..1};\nvariables:\n";
  for (std::uint32_t i = 0; i < count; ++i) candl += "  A : v" + std::to_string(i) + ";\n";
  candl += "places:\n  A p = all;\ntransitions:\n  t : :";
  for (std::uint32_t i = 0; i < count; ++i)
    candl += std::string(i == 0 ? " " : " & ") + "[p + {v" + std::to_string(i) + "}]";
  return candl + " ;\n}\n";
}

TEST(TransitionVariables, MoreThanADiagramMayHaveAreRefusedBeforeAnyDiagram) {
  std::uint32_t const most = quor::idd::Idd::kMaxVarNr;
  // As many as a diagram may have unfold: one binding, whose arcs add up.
  Outcome const within = unfold(variablesNet(most));
  ASSERT_EQ(within.failure, "");
  ASSERT_EQ(within.transitions.size(), 1u);
  std::string const& made = within.transitions.front();
  EXPECT_EQ(made.substr(made.find(':')), ":  : [p_1 + " + std::to_string(most) + "]");

  // One more is refused by the unfolder itself, once the variables are
  // gathered: no guard was translated into a diagram, and the store, which
  // refuses them with its own origin, was never given them.
  std::uint64_t const before = quor::unfolding::idd_guard_representation::translations();
  Outcome const past = unfold(variablesNet(most + 1));
  EXPECT_EQ(past.failure,
            "net_unfolding:<n>: Exception: transition t: " + std::to_string(most + 1) +
                " variables are more than the " + std::to_string(most) + " a diagram may have");
  EXPECT_EQ(quor::unfolding::idd_guard_representation::translations(), before);
}

// The walk over the "all"s' colours evaluates, without the log, only the
// terms that can give an arc not given before; with the log, every term of
// an "all" at every combination. Both make the same net, arc for arc, and
// fail with the same message.
TEST(TransitionVariables, TheWalkOverAllsMakesWhatTheLoggedWalkMakes) {
  std::string const head =
      "colpn [a]\n{\ncolorsets:\n  C = {0..2};\n  D = {0..3};\n  E = {0..1};\n"
      "  CD = PROD(C, D);\n  enum Col = {a, b, c};\nvariables:\n  C : x;\n  Col : k;\n"
      "places:\n  C p = 1`all;\n  D q = 0`all;\n  E s = all;\n  CD r = all;\n"
      "  Col w = 3`all;\ntransitions:\n";
  struct Case {
    char const* what;
    std::string transition;
    std::size_t arcs;  // of all its unfolded transitions; 0 where it fails
  } const cases[] = {
      {"two alls, a condition and an update each",
       "t : [p >= {all}] & [q >= {all}] : [p - {all}] & [q + {all}]", 2 * (3 + 4)},
      {"three alls of separate places", "t : : [p - {all}] & [q + {all}] & [s - {all}]", 3 + 4 + 2},
      {"a tuple of two alls beside alls of its components' sets",
       "t : : [r - {(all, all)}] & [p + {all}] & [q + {all}]", 12 + 3 + 4},
      {"a tuple of a variable and an all", "t : : [r - {(x, all)}] & [s + {all}]", 3 * (4 + 2)},
      {"an all less some colours", "t : : [q - {all -- 1 -- 3}] & [p + {all -- 0}]", 2 + 2},
      {"an all less a variable", "t : : [p - {all -- x}] & [s + {all}]", 3 * (2 + 2)},
      {"terms of one all adding up", "t : : [w - {all ++ a ++ all}]", 3},
      {"an all subtracted below zero", "t : : [w - {all -- 2`k}]", 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const candl = head + "  " + c.transition + " ;\n}\n";
    Outcome const walked = unfold(candl);
    Outcome const logged = unfold(candl, true);
    EXPECT_EQ(walked.failure, logged.failure);
    EXPECT_EQ(walked.transitions, logged.transitions);
    if (c.arcs == 0) {
      EXPECT_NE(walked.failure, "");
      continue;
    }
    EXPECT_EQ(walked.failure, "");
    std::size_t arcs = 0;
    for (std::string const& t : walked.transitions)
      for (char ch : t) arcs += ch == '[' ? 1 : 0;
    EXPECT_EQ(arcs, c.arcs);
  }
}

}  // namespace
