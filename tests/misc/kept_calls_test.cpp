// A colour-function call means the same whether it is inlined or kept
// whole and valued per binding: each net below is unfolded with a chain of
// colour functions shallow enough to inline (depth 2) and deep enough to
// keep (depth 18, 2^18 leaves inlined), and both give the same net, or the
// same refusal. The chains compute their argument at every depth (but the
// chain c, whose values leave int at every depth), so the two nets are one
// net. A kept call is valued two ways, as ints where its body is integer
// arithmetic and node by node: they give the same net and charge the same
// steps.

#include <quor/auxi/log.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/rewrite/kept_calls.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "candl/candl_test_util.h"
#include "support/exception_text.h"

namespace {

using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;
using quor::colexpr::kept_calls;

// The chains: levels 1..depth of `name`, each of result set `ret` and
// parameter set `param`, made by `step` of the call of the level below.
std::string chain(std::string const& name, std::string const& ret, std::string const& param,
                  std::string const& first, std::function<std::string(std::string)> const& step,
                  int depth) {
  std::string text = "  " + ret + " " + name + "0(" + param + " a) { " + first + " };\n";
  for (int k = 1; k <= depth; ++k)
    text += "  " + ret + " " + name + std::to_string(k) + "(" + param + " a) { " +
            step(name + std::to_string(k - 1) + "(a)") + " };\n";
  return text;
}

std::string average(std::string const& below) { return "(" + below + " + " + below + ") / 2"; }

struct Case {
  char const* name;
  // The functions beyond the chains, and the transition's arcs beyond
  // those that bind x and s; "$g" stands for the deepest level of the
  // chain g, and so on ("$t" takes two arguments).
  char const* functions;
  char const* arcs;
  // Whether the net is written, and the call that is kept at depth 18
  // and inlined at depth 2.
  bool written;
  char const* kept;
  // For a refused net, the kept call's refusal where it is not the
  // inlined one's: a kept call is typed whole, before its arc is made.
  char const* keptRefusal = nullptr;
};

// The text with each "$" and a chain's letter replaced by the chain's
// deepest level.
std::string deepest(std::string text, int depth) {
  for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
    std::string const level = text.substr(at + 1, 1) + std::to_string(depth);
    text.replace(at, 2, level);
    at += level.size();
  }
  return text;
}

std::string netOf(Case const& c, int depth) {
  std::string text =
      "colpn [kept]\n{\ncolorsets:\n  Num = {1..3};\n  Big = {0..9};\n  Pair = PROD(Num, Num);\n"
      "  S = {\"a\", \"b\", \"ab\"};\n  Low = Num[n <= 2];\n  LowPair = PROD(Low, Low);\n"
      "variables:\n  Num : x;\n  Num : y;\n  Num : n;\n  S : s;\ncolorfunctions:\n";
  text += chain("g", "Num", "Num", "a", average, depth);
  text += chain("p", "Pair", "Num", "a", average, depth);
  text += chain("l", "Low", "Num", "a", average, depth);
  text += chain(
      "m", "Num", "Num", "a", [](std::string const& b) { return "max(" + b + ", " + b + ")"; },
      depth);
  text += chain(
      "h", "S", "S", "a",
      [](std::string const& b) { return "SUBSTR(CONCAT(" + b + ", " + b + "), 0, 3)"; }, depth);
  // Each level doubles the text below and cuts it back to its length: the
  // string functions' identity, typed on the string set alone.
  text += chain(
      "k", "S", "S", "a",
      [](std::string const& b) { return "SUBSTR(CONCAT(" + b + ", " + b + "), 0, LENGTH(a))"; },
      depth);
  // Past int from the first level on, a * 2^32 + a at every level: the
  // values leave int at every call, three calls a level.
  text += chain(
      "c", "Num", "Num", "a * 65536 * 65536 + a",
      [](std::string const& b) { return b + " + " + b + " - " + b; }, depth);
  text += "  Num t0(Num a, Num b) { (a + b) % 3 + 1 };\n";
  for (int k = 1; k <= depth; ++k) {
    std::string const below = "t" + std::to_string(k - 1) + "(a, b)";
    text +=
        "  Num t" + std::to_string(k) + "(Num a, Num b) { (" + below + " + " + below + ") / 2 };\n";
  }
  text += deepest(c.functions, depth);
  text +=
      "places:\n  Num p = 0`all;\n  Big q = 0`all;\n  Pair r = 0`all;\n  S w = 0`all;\n"
      "  Num src = all;\n  S ssrc = all;\ntransitions:\n  t : : [src - {x}] & [ssrc - {s}]";
  return text + deepest(c.arcs, depth) + " ;\n}\n";
}

struct Outcome {
  bool written = false;
  std::string text;  // the ANDL written, or the refusal with its line masked
  std::uint64_t steps = 0;
};

// The net unfolded and written as ANDL in one run of the work meter.
Outcome outcomeOf(std::shared_ptr<quor::andl::Net> const& net) {
  Outcome o;
  quor::aux::work::Run const run;
  try {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(net, registry);
    unfolder(false, false);
    std::ostringstream out;
    quor::functions::FunctionRegistry writing;
    o.written = quor::net::writer(unfolder.result(), writing)(out);
    o.text = out.str();
  } catch (std::exception const& e) {
    o.text = quor::test::textOf(e);
  }
  o.steps = quor::aux::work::steps();
  return o;
}

Outcome outcomeOf(std::string const& candl) {
  return outcomeOf(quor::candl::test::parseNet(candl));
}

// The expressions of the net after its colour functions were inlined, as
// the unfolder's log shows them, one a line.
std::string inlinedExpressions(std::string const& candl) {
  auto const net = quor::candl::test::parseNet(candl);
  int const level = quor::aux::loglevel();
  quor::aux::loglevel() = quor::aux::LOG_VERBOSE;
  testing::internal::CaptureStderr();
  outcomeOf(net);
  std::string const log = testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = level;
  std::string lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find("after function substitution") != std::string::npos) lines += line + "\n";
  return lines;
}

TEST(KeptCalls, AKeptCallGivesWhatItsInliningGives) {
  Case const cases[] = {
      // arcs, sums, differences, tuples and arithmetic
      {"arc", "", " & [p + {$g(x)}]", true, "$g(x)"},
      {"sum", "", " & [p + {$g(x) ++ 2`$g(y)}] & [src - {y}]", true, "$g(y)"},
      {"difference", "", " & [p + {all -- $g(x)}]", true, "$g(x)"},
      {"arithmetic", "", " & [q + {$g(x) * 3 + $g(x)}]", true, "$g(x)"},
      {"tuple", "", " & [r + {($g(x), $g(x))}]", true, "$g(x)"},
      {"two arguments", "", " & [p + {$t(x, y)}] & [src - {y}]", true, "$t(x,y)"},
      // values that leave the place's colour set
      {"leaves the set", "", " & [p + {$g(x) + 1}]", true, "$g(x)"},
      // a function of one colour set making a tuple, on a place of one
      // component and of two
      {"tuple on a single set", "  Num f(Num a) { ($g(a), 1) };\n", " & [p + {f(x)}]", false,
       "f(x)",
       "net_unfolding:<n>: Exception: transition t: miss matching type in arc expression: p --> "
       "f(x)"},
      {"tuple on a pair", "  Num f(Num a) { ($g(a), a) };\n", " & [r + {f(x)}]", true, "f(x)"},
      // a tuple of calls of one argument each, over two variables: the
      // tuple is inlined and its calls kept, each valued once a value
      {"tuple over two variables", "  Pair f(Num a, Num b) { ($g(a), $g(b)) };\n",
       " & [r + {f(x, y)}] & [src - {y}]", true, "$g(y)"},
      // a chain declared a pair that computes a number
      {"pair computing a number", "", " & [p + {$p(x)}]", true, "$p(x)"},
      // a result set that is a guarded subset, or a product of subsets
      {"guarded result", "", " & [p + {$l(x)}]", true, "$l(x)"},
      {"product of subsets", "  LowPair f(Num a) { ($g(a), 1) };\n", " & [r + {f(x)}]", true,
       "f(x)"},
      // the function language's max in a chain
      {"max", "", " & [p + {$m(x)}]", false, "$m(x)"},
      // strings that leave their set, and their lengths
      {"strings", "", " & [w + {$h(s)}]", true, "$h(s)"},
      {"length", "  Num f(S a) { LENGTH($h(a)) };\n", " & [p + {f(s)}]", true, "f(s)"},
      // string functions whose values lie in their places' sets, in the
      // bodies of functions whose calls are kept whole at depth 18
      {"string set", "", " & [w + {$k(s)}]", true, "$k(s)"},
      {"length on an integer place", "  Num f(S a) { LENGTH($k(a)) };\n", " & [p + {f(s)}]", true,
       "f(s)"},
      {"substring of an element", "  S f(S a) { SUBSTR($k(a), 0, 1) };\n", " & [w + {f(s)}]", true,
       "f(s)"},
      {"length of a substring", "  Big f(S a, Num b) { LENGTH(SUBSTR($k(a), 1, 1)) + $g(b) };\n",
       " & [q + {f(s, x)}]", true, "f(s,x)"},
      // integer bodies valued as ints: quotients and remainders of
      // negative numbers, which truncate toward zero, and remainders by -1
      {"negative remainder", "  Num f(Num a) { ($g(a) - 5) % 3 + 3 };\n", " & [p + {f(x)}]", true,
       "f(x)"},
      {"negative quotient", "  Big f(Num a) { ($g(a) - 9) / 2 + 9 };\n", " & [q + {f(x)}]", true,
       "f(x)"},
      {"remainder by -1", "  Num f(Num a) { $g(a) % -1 + a };\n", " & [p + {f(x)}]", true, "f(x)"},
      {"subtraction and division", "  Num f(Num a) { (7 - $g(a)) / 2 };\n", " & [q + {f(x)}]", true,
       "f(x)"},
      // steps that leave int or divide by zero refuse the net, naming the
      // step in the kept call, also where a later step brings the value
      // back to a colour of the place: a wrapped value would make an arc
      {"product outside int", "  Num f(Num a) { $g(a) * 2147483647 * 2 };\n", " & [q + {f(x)}]",
       false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc q --> f(x): (g18(a)*2147483647)*2 "
       "in the call f(1) is 4294967294 for x = 1, outside the 32-bit integers"},
      {"sum outside int", "  Num f(Num a) { $g(a) + 2147483647 };\n", " & [q + {f(x)}]", false,
       "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc q --> f(x): g18(a)+2147483647 in "
       "the call f(1) is 2147483648 for x = 1, outside the 32-bit integers"},
      {"sums out and back", "  Num f(Num a) { $g(a) + 2147483647 + 2147483647 + 2 };\n",
       " & [p + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> f(x): g18(a)+2147483647 in "
       "the call f(1) is 2147483648 for x = 1, outside the 32-bit integers"},
      {"products out and back", "  Num f(Num a) { $g(a) * 65536 * 65536 + a };\n",
       " & [p + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> f(x): (g18(a)*65536)*65536 "
       "in the call f(1) is 4294967296 for x = 1, outside the 32-bit integers"},
      {"out and back exactly", "  Num f(Num a) { ($g(a) + 2147483647) - 2147483647 };\n",
       " & [p + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> f(x): g18(a)+2147483647 in "
       "the call f(1) is 2147483648 for x = 1, outside the 32-bit integers"},
      {"smallest int over -1", "  Num f(Num a) { ($g(a) - a - 2147483647 - 1) / -1 };\n",
       " & [q + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc q --> f(x): "
       "(((g18(a)-a)-2147483647)-1)/(-1) in the call f(1) is 2147483648 for x = 1, outside the "
       "32-bit integers"},
      {"past 64 bits", "  Num f(Num a) { $g(a) * 65536 * 65536 * 65536 * 65536 + a };\n",
       " & [p + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> f(x): (g18(a)*65536)*65536 "
       "in the call f(1) is 4294967296 for x = 1, outside the 32-bit integers"},
      {"division by zero", "  Num f(Num a) { $g(a) / (a - a) };\n", " & [q + {f(x)}]", false,
       "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc q --> f(x): division by zero in "
       "g18(a)/(a-a) in the call f(1) for x = 1"},
      {"remainder by zero", "  Num f(Num a) { $g(a) % (a - a) };\n", " & [q + {f(x)}]", false,
       "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc q --> f(x): remainder by zero in "
       "g18(a)%(a-a) in the call f(1) for x = 1"},
      {"past int, then by zero", "  Num f(Num a) { $g(a) * 2147483647 * 2 / (a - a) };\n",
       " & [q + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc q --> f(x): (g18(a)*2147483647)*2 "
       "in the call f(1) is 4294967294 for x = 1, outside the 32-bit integers"},
      // values past int through the calls of a chain, as its value and as
      // an argument, and back within int exactly: refused at the first
      // step that leaves int
      {"past int at every level", "", " & [p + {$c(x)}]", false, "$c(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> c18(x): (a*65536)*65536 in "
       "the call c0(1) is 4294967296 for x = 1, outside the 32-bit integers"},
      {"past int and back", "  Num f(Num a) { $c(a) - $c(a) + a };\n", " & [p + {f(x)}]", false,
       "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> f(x): (a*65536)*65536 in the "
       "call c0(1) is 4294967296 for x = 1, outside the 32-bit integers"},
      {"past int as an argument", "  Num f(Num a) { $g(a * 65536 * 65536) - a * 65536 * 65536 };\n",
       " & [p + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> f(x): (a*65536)*65536 in the "
       "call f(1) is 4294967296 for x = 1, outside the 32-bit integers"},
      {"past int in a tuple", "  Pair f(Num a) { ($c(a), a) };\n", " & [r + {f(x)}]", false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc r --> f(x): (a*65536)*65536 in the "
       "call c0(1) is 4294967296 for x = 1, outside the 32-bit integers"},
      {"one value in int and past it",
       "  Num f(Num a) { $g(a) + $g(a + 2147483647 - 2147483647) - a };\n", " & [p + {f(x)}]",
       false, "f(x)",
       "net_unfolding:<n>: Exception: transition t_a_1: the arc p --> f(x): a+2147483647 in the "
       "call f(1) is 2147483648 for x = 1, outside the 32-bit integers"},
      // an integer body over a call whose value is a parameter, and one
      // whose own value is a call
      {"two levels", "  Num f(Num a, Num b) { $g(a) * 3 + $t(a, b) };\n",
       " & [q + {f(x, y)}] & [src - {y}]", true, "f(x,y)"},
      {"a call as the body", "  Num f(Num a) { $g(a) };\n", " & [p + {f(x)}]", true, "f(x)"},
  };
  for (Case const& c : cases) {
    std::string const deep = netOf(c, 18);
    Outcome const inlined = outcomeOf(netOf(c, 2));
    Outcome const kept = outcomeOf(deep);
    Outcome general;
    {
      kept_calls::general_only const slow;
      general = outcomeOf(deep);
    }
    EXPECT_EQ(inlined.written, c.written) << c.name << ": " << inlined.text;
    EXPECT_EQ(kept.written, inlined.written) << c.name << ": " << kept.text;
    EXPECT_EQ(kept.text, c.keptRefusal != nullptr ? c.keptRefusal : inlined.text) << c.name;
    // Valued as ints or node by node: the same net or refusal, and the
    // same steps.
    EXPECT_EQ(general.text, kept.text) << c.name;
    EXPECT_EQ(general.steps, kept.steps) << c.name;
    // The deep call is kept, the shallow one inlined: inlining the deep
    // one would make 2^18 nodes, charged before they are made, and the
    // expressions unfolded (which the log shows where the net is not
    // refused before) hold the deep call, not the shallow one.
    EXPECT_LT(kept.steps, quor::colexpr::kHugeCall * quor::aux::work::kInlinedNode) << c.name;
    if (c.written) {
      EXPECT_NE(inlinedExpressions(deep).find(deepest(c.kept, 18)), std::string::npos) << c.name;
      EXPECT_EQ(inlinedExpressions(netOf(c, 2)).find(deepest(c.kept, 2)), std::string::npos)
          << c.name;
    }
  }
}

// The chain c whose values leave int in c0 and whose every level calls
// the one below three times, of `depth` levels, called on an arc over 13
// bindings.
std::string pastIntChain(int depth) {
  return "colpn [deep]\n{\ncolorsets:\n  A = {0..200};\n  B = {0..12};\nvariables:\n  B : x;\n"
         "colorfunctions:\n" +
         chain(
             "c", "A", "A", "a * 1073741824 * 4 + a",
             [](std::string const& b) { return b + " + " + b + " - " + b; }, depth) +
         "places:\n  A p = 0`all;\ntransitions:\n  t : : [p + {c" + std::to_string(depth) +
         "(x)}];\n}\n";
}

// A chain whose values leave int refuses the net at its first step past
// int: from the depth at which its inlined tree outgrows the chain it is
// kept, and refused after work of its depth, as ints and node by node
// alike. The refusal is made node by node, a frame a level: 600 levels,
// since a sanitized build's frames are several times a release build's
// (which takes the deepest chain a kept call may take in 4 MB of stack).
TEST(KeptCalls, AChainLeavingIntCostsItsDepth) {
  Outcome const inlined = outcomeOf(pastIntChain(1));
  ASSERT_FALSE(inlined.written) << inlined.text;
  EXPECT_NE(inlined.text.find("is 4294967296 for x = 1, outside the 32-bit integers"),
            std::string::npos)
      << inlined.text;
  std::uint64_t const most = 4000;  // steps a level, far above what one costs
  // c_k nests k + 1 calls.
  for (int const depth : {6, 8, 9, 192, 600}) {
    std::string const net = pastIntChain(depth);
    Outcome const kept = outcomeOf(net);
    Outcome general;
    {
      kept_calls::general_only const slow;
      general = outcomeOf(net);
    }
    EXPECT_FALSE(kept.written) << depth << ": " << kept.text;
    EXPECT_NE(kept.text.find("(a*1073741824)*4 in the call c0(1) is 4294967296 for x = 1, outside "
                             "the 32-bit integers"),
              std::string::npos)
        << depth << ": " << kept.text;
    EXPECT_EQ(general.text, kept.text) << depth;
    EXPECT_EQ(general.steps, kept.steps) << depth;
    EXPECT_LT(kept.steps, most * static_cast<std::uint64_t>(depth)) << depth;
    EXPECT_NE(inlinedExpressions(net).find("c" + std::to_string(depth) + "(x)"), std::string::npos)
        << depth;
  }
}

// One level deeper than a kept call may take is refused at once, naming
// the transition, rather than inlined into a tree of 3^depth nodes.
TEST(KeptCalls, AChainTooDeepToKeepIsRefusedAtOnce) {
  int const depth = static_cast<int>(quor::colexpr::kMaxCallDepth) - 1;
  Outcome const refused = outcomeOf(pastIntChain(depth));
  EXPECT_FALSE(refused.written);
  EXPECT_EQ(refused.text,
            "net_unfolding:<n>: Exception: transition t: the call of colour function c" +
                std::to_string(depth) + " nests colour-function calls " +
                std::to_string(depth + 1) + " deep, too deep to keep it whole (at most " +
                std::to_string(depth) + "), and inlining it makes more than 4294967296 nodes\n");
  EXPECT_LT(refused.steps, std::uint64_t{1} << 24);
}

// Where the allowance runs out while kept calls are valued, both ways of
// valuing them are refused at the same binding, with the same message.
TEST(KeptCalls, BothWaysRunOutOfWorkAlike) {
  // Each binding values new calls of both chains.
  std::string const net =
      "colpn [work]\n{\ncolorsets:\n  Num = {0..1199};\n  Big = {0..99};\n"
      "variables:\n  Num : x;\ncolorfunctions:\n" +
      chain(
          "c", "Num", "Num", "a * 3 + a",
          [](std::string const& b) { return b + " + " + b + " - " + b; }, 18) +
      chain(
          "u", "Num", "Num", "a % 7",
          [](std::string const& b) {
            std::string const below = b.substr(0, b.find('('));
            return below + "(a * 2) + " + below + "(a * 3)";
          },
          11) +
      "places:\n  Num p = all;\n  Big q = 0`all;\ntransitions:\n"
      "  t : : [p - {x}] & [q + {c18(x)}] & [q + {u11(x)}] ;\n}\n";
  Outcome const whole = outcomeOf(net);
  ASSERT_TRUE(whole.written) << whole.text;
  for (std::uint64_t const allowance : {whole.steps / 4, whole.steps / 2, whole.steps / 4 * 3}) {
    quor::aux::work::setAllowance(allowance, 0);
    Outcome const lean = outcomeOf(net);
    Outcome general;
    {
      kept_calls::general_only const slow;
      general = outcomeOf(net);
    }
    quor::aux::work::resetAllowance();
    EXPECT_NE(lean.text.find("while unfolding transition t, having made"), std::string::npos)
        << lean.text;
    EXPECT_EQ(general.text, lean.text) << allowance;
  }
}

}  // namespace
