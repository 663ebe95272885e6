// The integer values of marking and arc texts, as the LoLA and PNML writers
// need them: exact or refused, each definition computed once.

#include <quor/andl/net_values.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>

#include "andl_test_util.h"
#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quor::andl::test {
namespace {

using quor::functions::FunctionRegistry;

// A net of the given functions and constants (ANDL sections, may be empty).
std::shared_ptr<Net> netOf(std::string const& functions, std::string const& constants) {
  return parseNet("pn [v]\n{\nfunctions:\n" + functions + "\nconstants:\n" + constants +
                  "\nplaces:\n  p = 1;\ntransitions:\n  t : : [p - 1];\n}\n");
}

// The net's definitions are registered as written: a function that calls
// another keeps the call, so that no definition's graph is copied into
// every one that names it.
TEST(NetValues, DefinitionsAreRegisteredAsWritten) {
  FunctionRegistry registry;
  net_values values(
      *netOf("  g(x) = x * 2;\n  f(x) = g(x) + g(x);\n", "  int N = 3;\n  int M = N + N;\n"),
      registry);
  EXPECT_EQ(values("f(M)").text, "24");
  ASSERT_NE(registry.lookUpFunction("f"), nullptr);
  EXPECT_EQ(registry.lookUpFunction("f")->function()->toString(), "(g(x) + g(x))");
  EXPECT_EQ(registry.lookUpFunction("M")->function()->toString(), "(N + N)");
  EXPECT_EQ(registry.lookUpFunction("f")->params(), std::vector<std::string>{"x"});
}

// A net function is registered when a text needs it, directly or through
// the definitions the text names; the others stay text in the net, for a
// net may define thousands of long functions and call one.
TEST(NetValues, FunctionsAreRegisteredWhenATextNeedsThem) {
  std::string const functions =
      "  g(x) = x * 2;\n"
      "  f(x) = g(x) + 1;\n"
      "  c(x) = x + 1;\n"
      "  u(x) = x - 1;\n"
      "  K() = 4;\n";
  // M needs c; K is a function and a constant, and the function counts.
  std::string const constants = "  int M = c(2);\n  int K = 9;\n";
  struct Case {
    char const* text;
    int value;
    char const* registered;  // of f, g, c, u, K in this order, those the text needs
  } const cases[] = {
      {"1", 1, ""},  {"f(1)", 3, "fg"},       {"g(2)", 4, "g"},
      {"M", 3, "c"}, {"g(M) + K", 10, "gcK"}, {"M - c(1) + f(0)", 2, "fgc"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    FunctionRegistry registry;
    net_values values(*netOf(functions, constants), registry);
    net_values::value const& v = values(c.text);
    EXPECT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.number, c.value);
    std::string registered;
    for (char name : std::string("fgcuK"))
      if (registry.lookUpFunction(std::string(1, name)) != nullptr) registered += name;
    EXPECT_EQ(registered, c.registered);
    ASSERT_NE(registry.lookUpFunction("M"), nullptr);
  }
}

// A function no text calls is still parsed: a definition that does not
// parse, or a head that names no parameters, is refused as before.
TEST(NetValues, FunctionsNoTextCallsAreCheckedAtConstruction) {
  struct Case {
    char const* params;
    char const* body;
    std::string error;
  } const cases[] = {
      {"x", "x +",
       "function:<n>: ParseException: \nError when parsing function: 'x +' at position 2\n"},
      {"1", "2",
       "simFunctionBuilder:<n>: InvalidParameterList: \nInvalid function signature! \n\n "
       "invalid parameter list (1 ) at position 0\n"},
      {"x, x + 1", "x",
       "simFunctionBuilder:<n>: InvalidParameterList: \nInvalid function signature! \n\n "
       "invalid parameter list (x (x + 1) ) at position 1\n"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.body);
    auto net = netOf("  f(x) = x;\n", "");
    auto bad = std::make_shared<Function>();
    bad->name_ = "unused";
    bad->params_ = c.params;
    bad->body_ = c.body;
    net->functions_->push_back(bad);
    FunctionRegistry registry;
    try {
      net_values values(*net, registry);
      ADD_FAILURE() << "not refused";
    } catch (std::exception const& e) {
      EXPECT_EQ(quor::test::textOf(e), c.error);
    }
  }
}

// Constants that each name the next three times: forty of them took
// longer than anyone waits when every mention computed its constant anew.
TEST(NetValues, ChainsOfConstantsAreComputedOncePerConstant) {
  std::string constants;
  int const links = 40;
  for (int i = 1; i < links; ++i) {
    std::string const next = "C" + std::to_string(i + 1);
    constants += "  int C" + std::to_string(i) + " = " + next + " * " + next + " - " + next +
                 " * " + next + " + " + next + " + 1;\n";
  }
  constants += "  int C" + std::to_string(links) + " = 0;\n";
  FunctionRegistry registry;
  net_values values(*netOf("", constants), registry);
  net_values::value const& v = values("C1 - 3");
  EXPECT_TRUE(v.ok) << v.problem;
  EXPECT_EQ(v.number, links - 1 - 3);
}

// A whole number past 2^53 on the way to a count makes the count wrong by
// the rounding: 2^53 + 3 is held as 2^53 + 4. Such a count is refused,
// naming the step and the definition it stands in.
TEST(NetValues, CountsThatAreNotExactAreRefused) {
  std::string const functions =
      "  f() = 99999999999999990 - 99999999999999980;\n"
      "  shift(x) = x + 9007199254740992 - 9007199254740992;\n"
      "  g() = 0.99999999999999999;\n";
  std::string const constants =
      "  int A = 2^53 + 3 - 2^53;\n"
      "  int B = A * 1;\n"
      "  int E = 9007199254740992 - 9007199254740991;\n"
      "  int H = 4503599627370496.5 - 4503599627370496;\n";
  std::string const past =
      ", which is not below 2^53, beyond which double precision rounds whole numbers";
  struct Case {
    char const* text;
    std::string problem;  // "" for a value of 1
  } const cases[] = {
      {"A", "has the value 4, computed through pow(2,53) = 9007199254740992" + past +
                " (constant A = 2^53+3-2^53)"},
      {"B - 3", "has the value 1, computed through pow(2,53) = 9007199254740992" + past +
                    " (constant A = 2^53+3-2^53)"},
      {"f + 1",
       "has the value 1, computed through the number 99999999999999990, more than double "
       "precision holds exactly (function f() = 99999999999999990-99999999999999980)"},
      {"shift(3) - 3",
       "has the value 1, computed through (x + 9007199254740992) = "
       "9007199254740996" +
           past + " (function shift(x) = x+9007199254740992-9007199254740992)"},
      {"2^53 - 2^53 + 1", "has the value 1, computed through pow(2,53) = 9007199254740992" + past},
      {"99999999999999999 - 99999999999999998",
       "has the number 99999999999999999, more than double precision holds exactly"},
      // A decimal that its double does not hold is another number.
      {"2.9999999999999999 - 2",
       "has the value 1, computed through the number 2.9999999999999999, which a double reads "
       "as 3"},
      {"H + 1",
       "has the value 1, computed through the number 4503599627370496.5, which a double reads "
       "as 4503599627370496 (constant H = 4503599627370496.5-4503599627370496)"},
      {"g",
       "has the value 1, computed through the number 0.99999999999999999, which a double "
       "reads as 1 (function g() = 0.99999999999999999)"},
      {"0.1 * 10",
       "has the value 1, computed through the number 0.1, which a double reads as "
       "0.10000000000000001"},
      {"0.5 * 2 + 2.5e-1 * 0", ""},
      {"0 - 9007199254740992 + 9007199254740992 + 1",
       "has the value 1, computed through (0-9007199254740992) = -9007199254740992, whose "
       "magnitude is not below 2^53, beyond which double precision rounds whole numbers"},
      {"E", ""},
      {"9007199254740992 - 9007199254740991", ""},
      {"4294967296 / 2^32", ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    FunctionRegistry registry;
    net_values values(*netOf(functions, constants), registry);
    net_values::value const& v = values(c.text);
    EXPECT_EQ(v.problem, c.problem);
    EXPECT_EQ(v.ok, c.problem.empty());
    if (v.ok) {
      EXPECT_EQ(v.number, 1);
    }
  }
}

// A constant bound by the caller is named with its text as bound.
TEST(NetValues, BoundConstantsThatAreNotExactAreNamedWithTheirText) {
  FunctionRegistry registry;
  quor::functions::SIMFunctionBuilder builder(registry);
  builder.setSubstituteConstants(false);
  quor::functions::BisonFunctionParser parser(builder);
  registry.registerFunction("A", quor::functions::parseFunctionString(parser, "2^60 + 1 - 2^60"));
  registry.lookUpFunction("A")->setText("2^60+1-2^60");
  net_values values(*netOf("", "  int A = 1;\n"), registry);
  EXPECT_EQ(values("A").problem,
            "has the value 0, computed through pow(2,60) = 1.152921504606847e+18, which is not "
            "below 2^53, beyond which double precision rounds whole numbers (constant A = "
            "2^60+1-2^60)");
}

}  // namespace
}  // namespace quor::andl::test
