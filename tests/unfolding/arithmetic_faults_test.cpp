// Integer arithmetic that fails under a binding: a division or remainder by
// zero, or a step whose result leaves the 32-bit integers. In an arc, a
// marking, a multiplicity or a colour function's call (inlined or kept) it
// refuses the net naming the element, the step and the binding; in a guard
// the comparison or membership over it has no value there, which & (false
// wins), | (true wins) and ! carry, and a guard left without a value is
// refused the same way. A term's guard is decided before its colour. An
// arc whose terms of one colour sum below zero or past the 32-bit integers
// is refused naming the transition, the place, the colour and the binding.
// The same terms without the fault unfold.

#include <quor/andl/net.h>
#include <quor/functions/function_registry.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <string>

#include "candl/candl_test_util.h"
#include "unfolding/unfolding_failure.h"

namespace {

namespace qa = quor::andl;
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

// The unfolded net as "name: updates" per transition, joined by " | ", or
// the refusal's message without its origin.
std::string outcome(std::string const& candl) {
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  if (std::string const text = quor::unfolding::test::unfoldingFailure(unfolder); !text.empty()) {
    std::string const head = "Exception: ";
    std::size_t const at = text.find(head);
    return "refused: " + (at == std::string::npos ? text : text.substr(at + head.size()));
  }
  std::string out;
  for (auto const& t : *unfolder.result()->transitions_) {
    out += (out.empty() ? "" : " | ") + t->name_ + ":";
    for (auto const& u : *t->updates_)
      out += " [" + u->place_ + " " + u->op_ + " " + u->value_ + "]";
  }
  return out;
}

// A chain h0 .. h<depth> over Num: h0(a) is `base`, each level above
// (h(k-1)(a) + h(k-1)(a)) / 2, the value of the level below. Called with a
// variable, one level is inlined and eighteen stay a call.
std::string chain(std::string const& base, int depth) {
  std::string text = "  Num h0(Num a) { " + base + " };\n";
  for (int k = 1; k <= depth; ++k) {
    std::string const below = "h" + std::to_string(k - 1) + "(a)";
    text += "  Num h" + std::to_string(k) + "(Num a) { (" + below + " + " + below + ") / 2 };\n";
  }
  return text;
}

// A net over x in Num = {1..4} and y in Y = {0..2}: the place q of Num
// with `marking`, and the transition t with `guard`, `arcs` and `rate`.
std::string net(std::string const& arcs, std::string const& guard = "",
                std::string const& functions = "", std::string const& marking = "0`all",
                std::string const& rate = "") {
  return "colspn [n]\n{\ncolorsets:\n  Num = {1..4};\n  Y = {0..2};\nvariables:\n  Num : x;\n"
         "  Y : y;\n" +
         (functions.empty() ? "" : "colorfunctions:\n" + functions) +
         "places:\n  Num q = " + marking + ";\ntransitions:\n  t " +
         (guard.empty() ? "" : "{" + guard + "}") + "\n    :\n    : " + arcs +
         (rate.empty() ? "" : "\n    : " + rate) + "\n    ;\n}\n";
}

TEST(ArithmeticFaults, RefuseTheNetOrUnfoldAsTheirTermsDecide) {
  std::string const outside = ", outside the 32-bit integers";
  struct Case {
    char const* shape;
    std::string candl;
    std::string expected;
  } const cases[] = {
      // Arcs: the first binding that fails names the step; a value that
      // is no colour of the place still adds nothing.
      {"arc, a step leaves int", net("[q + {x + 2147483647 - 2147483647}]"),
       "refused: transition t_1: the arc q --> x+2147483647-2147483647: x+2147483647 is "
       "2147483648 for x = 1" +
           outside},
      {"arc, the same without the fault", net("[q + {x + 2147483643 - 2147483643}]"),
       "t_1: [q_1 + 1] | t_2: [q_2 + 1] | t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      {"arc, division by zero", net("[q + {x / (x - 2)}]"),
       "refused: transition t_2: the arc q --> x/(x-2): division by zero in x/(x-2) for x = 2"},
      {"arc, remainder by zero", net("[q + {x % (x - 3) + 1}]"),
       "refused: transition t_3: the arc q --> x%(x-3)+1: remainder by zero in x%(x-3) for x = "
       "3"},
      {"arc, a quotient that is no colour adds nothing", net("[q + {x / (x - 5) + 2}]"),
       "t_1: [q_2 + 1] | t_2: [q_2 + 1] | t_3: [q_1 + 1]"},
      // Multiplicities of arcs and markings.
      {"arc multiplicity, division by zero", net("[q + {(6 / (3 - x))`x}]"),
       "refused: transition t_3: the arc q --> (6/(3-x))`x: division by zero in 6/(3-x) for x = "
       "3"},
      {"arc multiplicity without the fault", net("[q + {(6 / (x + 2))`x}]"),
       "t_1: [q_1 + 2] | t_2: [q_2 + 1] | t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      // A term's guard decides in three values too, and a term it leaves
      // out is not evaluated.
      {"term guard keeps out the fault", net("[q + {[x < 3] (6 / (3 - x))`x}]"),
       "t_1: [q_1 + 3] | t_2: [q_2 + 6]"},
      {"term guard lets the fault in", net("[q + {[x < 4] (6 / (3 - x))`x}]"),
       "refused: transition t_3: the arc q --> [x<4](6/(3-x))`x: division by zero in 6/(3-x) for "
       "x = 3"},
      {"term guard, | guarded by a true side", net("[q + {[x == 3 | 6 / (x - 3) > 1] x}]"),
       "t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      {"term guard, | whose other side is false", net("[q + {[x < 3 | 6 / (x - 3) > 1] x}]"),
       "refused: transition t_3: the arc q --> [x<3|6/(x-3)>1]x: division by zero in 6/(x-3) "
       "for x = 3"},
      // The guard is decided before the colour: a colour that would fail
      // where the guard is false is not evaluated there; x = 3 gives 5,
      // no colour of Num.
      {"term guard decided before its colour", net("[q + {[x != 2] (x / (x - 2) + 2)}]"),
       "t_1: [q_1 + 1] | t_4: [q_4 + 1]"},
      {"term guard, a failing side of & before a false one",
       net("[q + {[6 / (x - 2) > 1 & x != 2] x}]"), "t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      {"term guard without a value, the colour failing too",
       net("[q + {[6 / (x - 2) > 1] x / (x - 2)}]"),
       "refused: transition t_2: the arc q --> [6/(x-2)>1]x/(x-2): division by zero in 6/(x-2) "
       "for x = 2"},
      // Sides of constants alone compute in 32-bit integers per binding:
      // 7 / 2 is 3, so x == 7 / 2 + 1 holds for x = 4, and both guards of
      // the rate hold for x = 3.
      {"term guard, a side of constants alone", net("[q + {[x == 7 / 2 + 1] x}]"),
       "t_4: [q_4 + 1]"},
      {"rate guards, a side of constants alone",
       net("[q + {x}]", "", "", "0`all", "[x == 7 / 2] 1 ++ [x == 3] 2"),
       "refused: transition t: t_3 rate function expression does not define a unique rate "
       "function\n"},
      // Memberships decide in three values too.
      {"term guard, membership without a value", net("[q + {[x / (x - 2) \\in {1, 3}] x}]"),
       "refused: transition t_2: the arc q --> [x/(x-2)\\in{1,3}]x: division by zero in x/(x-2) "
       "for x = 2"},
      {"term guard, membership guarded by &", net("[q + {[x != 2 & x / (x - 2) \\in {1, 3}] x}]"),
       "t_3: [q_3 + 1]"},
      {"rate guard, membership guarded by |",
       net("[q + {x}]", "", "", "0`all", "[x == 2 | x / (x - 2) \\in {3}] 1 ++ [x == 1] 2"),
       "t_1: [q_1 + 1] | t_2: [q_2 + 1] | t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      {"rate guard without a value",
       net("[q + {x}]", "", "", "0`all", "[x / (x - 2) \\in {3}] 1 ++ [x == 2] 2"),
       "refused: transition t: the rate's guard x/(x-2)\\in{3}: division by zero in x/(x-2) "
       "for x = 2"},
      // Arc weights: the terms of one colour sum to a 32-bit count that is
      // not below zero.
      {"weight below zero", net("[q + {(x - 2)`x}]"),
       "refused: transition t_1: the weight of its arc on place q_1 (colour 1 of q) is -1 for x "
       "= 1, below zero"},
      {"weight of a sum below zero", net("[q + {1`x ++ (0 - 2)`x}]"),
       "refused: transition t_1: the weight of its arc on place q_1 (colour 1 of q) is -1 for x "
       "= 1, below zero"},
      {"weight of a sum past int", net("[q + {1`x ++ 2147483647`x}]"),
       "refused: transition t_1: the weight of its arc on place q_1 (colour 1 of q) is "
       "2147483648 for x = 1" +
           outside},
      {"weight of a sum at the largest int", net("[q + {1`x ++ 2147483646`x}]"),
       "t_1: [q_1 + 2147483647] | t_2: [q_2 + 2147483647] | t_3: [q_3 + 2147483647] | t_4: [q_4 "
       "+ 2147483647]"},
      {"weight brought back within int by --", net("[q + {2`x ++ 2147483647`x -- 2`x}]"),
       "t_1: [q_1 + 2147483647] | t_2: [q_2 + 2147483647] | t_3: [q_3 + 2147483647] | t_4: [q_4 "
       "+ 2147483647]"},
      {"weight 0 stays an arc", net("[q + {(x - 1)`1}]"),
       "t_1: [q_1 + 0] | t_2: [q_1 + 1] | t_3: [q_1 + 2] | t_4: [q_1 + 3]"},
      {"weights of two colours apart", net("[q + {(x - 1)`x ++ (0 - 1)`1}]"),
       "refused: transition t_1: the weight of its arc on place q_1 (colour 1 of q) is -1 for x "
       "= 1, below zero"},
      {"marking, a colour leaves int", net("[q + {x}]", "", "", "1`2147483647 + 1"),
       "refused: place q: its marking 1`2147483647+1: 2147483647+1 is 2147483648" + outside},
      {"marking, the same without the fault", net("[q + {x}]", "", "", "1`2147483647 - 2147483644"),
       "t_1: [q_1 + 1] | t_2: [q_2 + 1] | t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      {"marking multiplicity, division by zero", net("[q + {x}]", "", "", "(1 / 0)`all"),
       "refused: place q: its marking (1/0)`all: division by zero in 1/0"},
      // Colour functions: inlined at depth one, a kept call at depth 18,
      // which names the innermost call and its values.
      {"inlined call, division by zero", net("[q + {h1(x)}]", "", chain("a / (a - 2)", 1)),
       "refused: transition t_2: the arc q --> h1(x): division by zero in x/(x-2) for x = 2"},
      {"inlined call without the fault", net("[q + {h1(x)}]", "", chain("a / (a + 2) + 1", 1)),
       "t_1: [q_1 + 1] | t_2: [q_1 + 1] | t_3: [q_1 + 1] | t_4: [q_1 + 1]"},
      {"kept call, division by zero", net("[q + {h18(x)}]", "", chain("a / (a - 2)", 18)),
       "refused: transition t_2: the arc q --> h18(x): division by zero in a/(a-2) in the call "
       "h0(2) for x = 2"},
      {"kept call, a step leaves int",
       net("[q + {h18(x)}]", "", chain("a + 2147483647 - 2147483647", 18)),
       "refused: transition t_1: the arc q --> h18(x): a+2147483647 in the call h0(1) is "
       "2147483648 for x = 1" +
           outside},
      {"kept call without the fault",
       net("[q + {h18(x)}]", "", chain("a + 2147483643 - 2147483643", 18)),
       "t_1: [q_1 + 1] | t_2: [q_2 + 1] | t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      // Guards decide in three values.
      {"guard, & guarded by a false side", net("[q + {x}]", "y != 0 & x / y > 1"),
       "t_1_2: [q_2 + 1] | t_1_3: [q_3 + 1] | t_1_4: [q_4 + 1] | t_2_4: [q_4 + 1]"},
      {"guard, | guarded by a true side", net("[q + {x}]", "y == 0 | x / y > 3"),
       "t_0_1: [q_1 + 1] | t_0_2: [q_2 + 1] | t_0_3: [q_3 + 1] | t_0_4: [q_4 + 1] | t_1_4: [q_4 "
       "+ 1]"},
      {"guard, a lone failing comparison", net("[q + {x}]", "x / y > 1"),
       "refused: transition t: guard <x/y>1>: division by zero in x/y for x = 1, y = 0"},
      {"guard, & whose other side holds", net("[q + {x}]", "x > 3 & x / y > 1"),
       "refused: transition t: guard <x>3&x/y>1>: division by zero in x/y for x = 4, y = 0"},
      {"guard, | whose other side is false", net("[q + {x}]", "x > 3 | x / y > 1"),
       "refused: transition t: guard <x>3|x/y>1>: division by zero in x/y for x = 1, y = 0"},
      {"guard, ! of a failing comparison", net("[q + {x}]", "!(x / y > 1)"),
       "refused: transition t: guard <!(x/y>1)>: division by zero in x/y for x = 1, y = 0"},
      {"guard, ! guarded by &", net("[q + {x}]", "y > 0 & !(x / y > 1)"),
       "t_1_1: [q_1 + 1] | t_2_1: [q_1 + 1] | t_2_2: [q_2 + 1] | t_2_3: [q_3 + 1]"},
      {"guard, a step leaves int", net("[q + {x}]", "x < 2 | x * 1073741824 > 0"),
       "refused: transition t: guard <x<2|x*1073741824>0>: x*1073741824 is 2147483648 for x = "
       "2" +
           outside},
      {"guard, the same without the fault", net("[q + {x}]", "x < 2 | x * 536870911 > 0"),
       "t_1: [q_1 + 1] | t_2: [q_2 + 1] | t_3: [q_3 + 1] | t_4: [q_4 + 1]"},
      {"guard, -> whose premise is false", net("[q + {x}]", "y != 0 -> x / y > 1"),
       "t_0_1: [q_1 + 1] | t_0_2: [q_2 + 1] | t_0_3: [q_3 + 1] | t_0_4: [q_4 + 1] | t_1_2: [q_2 "
       "+ 1] | t_1_3: [q_3 + 1] | t_1_4: [q_4 + 1] | t_2_4: [q_4 + 1]"},
  };
  for (Case const& c : cases) EXPECT_EQ(outcome(c.candl), c.expected) << c.shape;
}

// The places of the unfolded net with tokens, as "name = marking" joined
// by ", ", or the refusal as outcome() gives it.
std::string markings(std::string const& candl) {
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  if (std::string const text = quor::unfolding::test::unfoldingFailure(unfolder); !text.empty())
    return "refused: " + text.substr(text.find("Exception: ") + 11);
  std::string out;
  for (auto const& p : *unfolder.result()->places_)
    if (p->marking_ != "0") out += (out.empty() ? "" : ", ") + p->name_ + " = " + p->marking_;
  return out;
}

// A marking's term computes its colour per binding, after its guard: a
// colour that would fail, or lie outside the colour set, where the guard
// is false is not evaluated there.
TEST(ArithmeticFaults, MarkingTermsDecideTheirGuardsFirst) {
  struct Case {
    char const* marking;
    char const* expected;
  } const cases[] = {
      {"[x > 2] x / (x - 2)", "q_2 = 1, q_3 = 1"},
      {"[x / (x - 2) > 1 & x != 2] x", "q_3 = 1, q_4 = 1"},
      {"[x / (x - 2) > 1] x",
       "refused: place q: marking <[x/(x-2)>1]x>: division by zero in x/(x-2) for x = 2"},
      // A computed colour is checked against the set under its binding.
      {"1`(x + 1)",
       "refused: colour value 5 in the marking of place q is not in its colour set Num"},
      {"[x > 1] 1`(x - 1) ++ 1`4", "q_1 = 1, q_2 = 1, q_3 = 1, q_4 = 1"},
  };
  for (auto const& c : cases)
    EXPECT_EQ(markings(net("[q + {x}]", "", "", c.marking)), c.expected) << c.marking;
}

}  // namespace
