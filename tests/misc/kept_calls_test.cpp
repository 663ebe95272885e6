// A colour-function call means the same whether it is inlined or kept
// whole and valued per binding: each net below is unfolded twice, with a
// chain of colour functions shallow enough to inline (depth 2) and deep
// enough to keep (depth 18, 2^18 leaves inlined), and both give the same
// answer and, where written, the same ANDL bytes. The chain computes its
// argument at every depth, so the two nets are one net.

#include <quor/functions/function_registry.h>
#include <quor/misc/net_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "candl/candl_test_util.h"
#include "support/exception_text.h"

namespace {

using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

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
  bool written;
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
  std::string text;  // the ANDL written, or the refusal
};

Outcome outcomeOf(std::string const& candl) {
  Outcome o;
  try {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
    unfolder(false, false);
    std::ostringstream out;
    quor::functions::FunctionRegistry writing;
    o.written = quor::net::writer(unfolder.result(), writing)(out);
    o.text = out.str();
  } catch (std::exception const& e) {
    o.text = quor::test::textOf(e);
  }
  return o;
}

TEST(KeptCalls, AKeptCallGivesWhatItsInliningGives) {
  Case const cases[] = {
      // arcs, sums, differences, tuples and arithmetic
      {"arc", "", " & [p + {$g(x)}]", true},
      {"sum", "", " & [p + {$g(x) ++ 2`$g(y)}] & [src - {y}]", true},
      {"difference", "", " & [p + {all -- $g(x)}]", true},
      {"arithmetic", "", " & [q + {$g(x) * 3 + $g(x)}]", true},
      {"tuple", "", " & [r + {($g(x), $g(x))}]", true},
      {"two arguments", "", " & [p + {$t(x, y)}] & [src - {y}]", true},
      // values that leave the place's colour set
      {"leaves the set", "", " & [p + {$g(x) + 1}]", true},
      // a function of one colour set making a tuple, on a place of one
      // component and of two
      {"tuple on a single set", "  Num f(Num a) { ($g(a), 1) };\n", " & [p + {f(x)}]", false},
      {"tuple on a pair", "  Num f(Num a) { ($g(a), a) };\n", " & [r + {f(x)}]", true},
      // a chain declared a pair that computes a number
      {"pair computing a number", "", " & [p + {$p(x)}]", true},
      // a result set that is a guarded subset, or a product of subsets
      {"guarded result", "", " & [p + {$l(x)}]", true},
      {"product of subsets", "  LowPair f(Num a) { ($g(a), 1) };\n", " & [r + {f(x)}]", true},
      // the function language's max in a chain
      {"max", "", " & [p + {$m(x)}]", false},
      // strings that leave their set, and their lengths
      {"strings", "", " & [w + {$h(s)}]", true},
      {"length", "", " & [p + {LENGTH($h(s))}]", true},
      // string functions whose values lie in their places' sets, in the
      // bodies of functions whose calls are kept whole at depth 18
      {"string set", "", " & [w + {$k(s)}]", true},
      {"length on an integer place", "  Num f(S a) { LENGTH($k(a)) };\n", " & [p + {f(s)}]", true},
      {"substring of an element", "  S f(S a) { SUBSTR($k(a), 0, 1) };\n", " & [w + {f(s)}]", true},
      {"length of a substring", "  Big f(S a, Num b) { LENGTH(SUBSTR($k(a), 1, 1)) + $g(b) };\n",
       " & [q + {f(s, x)}]", true},
      // integer bodies valued as ints: remainders of negative numbers and
      // by -1, and steps that leave int or divide by zero, which stay trees
      // (an arc of such a tree makes no arc)
      {"negative remainder", "  Num f(Num a) { ($g(a) - 5) % 3 + 3 };\n", " & [p + {f(x)}]", true},
      {"remainder by -1", "  Num f(Num a) { $g(a) % -1 + a };\n", " & [p + {f(x)}]", true},
      {"subtraction and division", "  Num f(Num a) { (7 - $g(a)) / 2 };\n", " & [q + {f(x)}]",
       true},
      {"product outside int", "  Num f(Num a) { $g(a) * 2147483647 * 2 };\n", " & [q + {f(x)}]",
       true},
      {"sum outside int", "  Num f(Num a) { $g(a) + 2147483647 };\n", " & [q + {f(x)}]", true},
      {"smallest int over -1", "  Num f(Num a) { ($g(a) - a - 2147483647 - 1) / -1 };\n",
       " & [q + {f(x)}]", true},
      {"division by zero", "  Num f(Num a) { $g(a) / (a - a) };\n", " & [q + {f(x)}]", true},
      {"remainder by zero", "  Num f(Num a) { $g(a) % (a - a) };\n", " & [q + {f(x)}]", true},
      // an integer body over a call whose value is a parameter, and one
      // whose own value is a call
      {"two levels", "  Num f(Num a, Num b) { $g(a) * 3 + $t(a, b) };\n",
       " & [q + {f(x, y)}] & [src - {y}]", true},
      {"a call as the body", "  Num f(Num a) { $g(a) };\n", " & [p + {f(x)}]", true},
  };
  for (Case const& c : cases) {
    Outcome const inlined = outcomeOf(netOf(c, 2));
    Outcome const kept = outcomeOf(netOf(c, 18));
    EXPECT_EQ(inlined.written, c.written) << c.name << ": " << inlined.text;
    EXPECT_EQ(kept.written, inlined.written) << c.name << ": " << kept.text;
    if (inlined.written && kept.written) {
      EXPECT_EQ(kept.text, inlined.text) << c.name;
    }
  }
}

}  // namespace
