// Function values where a net needs a 32-bit integer: exact or refused,
// never cut.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <quor/exc/exc.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/function_registry.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

TEST(ExactInt, WholeNumbersInRangeOnly) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    std::optional<int> exact;
    char const* refusal;
  } const cases[] = {
      {0.0, 0, ""},
      {-0.0, 0, ""},
      {2147483647.0, 2147483647, ""},
      {-2147483648.0, -2147483647 - 1, ""},
      {2147483648.0, std::nullopt, "the value 2147483648, outside the 32-bit integer range"},
      {-2147483649.0, std::nullopt, "the value -2147483649, outside the 32-bit integer range"},
      {4294967297.0, std::nullopt, "the value 4294967297, outside the 32-bit integer range"},
      {1e20, std::nullopt, "the value 1e+20, outside the 32-bit integer range"},
      {inf, std::nullopt, "the value oo, outside the 32-bit integer range"},
      {2.5, std::nullopt, "the value 2.5, which is not a whole number"},
      {-0.5, std::nullopt, "the value -0.5, which is not a whole number"},
      {2147483646.5, std::nullopt, "the value 2147483646.5, which is not a whole number"},
      {nan, std::nullopt, "the value nan, which is not a number"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(qf::exactInt(c.v), c.exact);
    if (!c.exact) {
      EXPECT_EQ(qf::notAnInt(c.v), c.refusal);
    }
  }
}

class RegisteredInt : public FunctionFixture {
 protected:
  // Registers `text` under `name`, with the text kept when `keepText`.
  qf::FunctionRegistryEntry const& define(std::string const& name, std::string const& text,
                                          bool keepText = true) {
    registry_.registerFunction(name, parse(text).release());
    qf::FunctionRegistryEntry* entry = registry_.lookUpFunction(name);
    if (keepText) entry->setText(text);
    return *entry;
  }

  std::string refusal(std::string const& name, bool truncate = false) {
    try {
      qf::registeredInt(name, *registry_.lookUpFunction(name), truncate);
    } catch (quor::exc::Exc const& e) {
      return textOf(e);
    }
    return "";
  }
};

TEST_F(RegisteredInt, ValueOrRefusalNamingTheConstantAndItsText) {
  EXPECT_EQ(qf::registeredInt("N", define("N", "2 * 21")), 42);
  EXPECT_EQ(qf::registeredInt("B", define("B", "10000000000 / 1000")), 10000000);

  define("M", "5000000000");
  EXPECT_EQ(refusal("M"),
            "exact_int:<n>: Exception: constant M = 5000000000 has the value 5000000000, "
            "outside the 32-bit integer range\n");
  EXPECT_EQ(refusal("M", true), refusal("M")) << "a range is never cut";
  // Without the text it was written as, the function's own text.
  define("W", "5000000000", false);
  EXPECT_EQ(refusal("W"),
            "exact_int:<n>: Exception: constant W = 5e+09 has the value 5000000000, outside the "
            "32-bit integer range\n");

  define("H", "5/2");
  EXPECT_EQ(refusal("H"),
            "exact_int:<n>: Exception: constant H = 5/2 has the value 2.5, which is not a whole "
            "number\n");
  // A check that only needs an integer value takes the fraction.
  EXPECT_EQ(qf::registeredInt("H", *registry_.lookUpFunction("H"), true), 2);

  // A name left in the value has no value; it is not read as 0.
  define("K", "later + 1");
  EXPECT_EQ(refusal("K", true),
            "exact_int:<n>: Exception: constant K = later + 1 names later, which is no constant "
            "with a value\n");

  // A whole value computed through a number past 2^53 may be a neighbour of
  // the true one; it is refused, naming the step.
  define("P", "2^53 + 3 - 2^53");
  EXPECT_EQ(refusal("P"),
            "exact_int:<n>: Exception: constant P = 2^53 + 3 - 2^53 has the value 4, computed "
            "through pow(2,53) = 9007199254740992, which is not below 2^53, beyond which double "
            "precision rounds whole numbers\n");
  define("Q", "99999999999999990 - 99999999999999980");
  EXPECT_EQ(refusal("Q"),
            "exact_int:<n>: Exception: constant Q = 99999999999999990 - 99999999999999980 has "
            "the value 0, computed through the number 99999999999999990, more than double "
            "precision holds exactly\n");
  EXPECT_EQ(qf::registeredInt("P", *registry_.lookUpFunction("P"), true), 4);
  EXPECT_EQ(qf::registeredInt("E", define("E", "9007199254740992 - 9007199254740991")), 1);

  // So is one computed through a decimal whose double is another number.
  define("D", "4503599627370496.5 - 4503599627370496");
  EXPECT_EQ(refusal("D"),
            "exact_int:<n>: Exception: constant D = 4503599627370496.5 - 4503599627370496 has the "
            "value 0, computed through the number 4503599627370496.5, which a double reads as "
            "4503599627370496\n");

  registry_.registerFunction("g", parse("x * 2").release(), {"x"});
  EXPECT_EQ(qf::definitionText("g", *registry_.lookUpFunction("g")), "function g(x) = (x * 2)");
}

// The numbers written in a text that double precision does not hold: an
// integer above 2^53, a real number of 2^53 or more, as written.
TEST(OversizedLiteral, NamesTheFirstNumberPast2To53AsWritten) {
  struct Case {
    char const* text;
    char const* literal;
  } const cases[] = {
      {"99999999999999999999 % 7", "99999999999999999999"},
      {"9007199254740993 - 1", "9007199254740993"},
      {"000009007199254740993", "9007199254740993"},
      {"9007199254740992 - 9007199254740991", ""},
      {"9.007199254740993e15 - 1", "9.007199254740993e15"},
      {"2 * 1e20", "1e20"},
      {"1.5e3 + 0.25", ""},
      {"x9007199254740993 + 1", ""},
      {"\"99999999999999999\" + 1", ""},
      {"sum(@{p99999999999999999}@)", ""},
      {"1 // 99999999999999999", ""},
      {"1 + 2 // c\n + 99999999999999999", "99999999999999999"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qf::oversizedLiteral(c.text), c.literal);
  }
}

// The decimals written in a text whose value is not that of the double
// they read as: a whole count computed through one may be another number.
TEST(UnheldDecimal, NamesTheFirstDecimalItsDoubleDoesNotHold) {
  struct Case {
    char const* text;
    char const* literal;
  } const cases[] = {
      {"2.9999999999999999", "2.9999999999999999"},
      {"4503599627370496.5 - 4503599627370496", "4503599627370496.5"},
      {"1 + 0.99999999999999999", "0.99999999999999999"},
      {"0.1 * 10", "0.1"},
      {"0.5 * 4 + 1.25e2 + 2.5E-1 + 3.0 + .75 + 0.0", ""},
      {"1e-400", "1e-400"},
      {"9007199254740993 + 1", ""},
      {"\"0.1\" + p0_1 + 1 // 0.1", ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qf::unheldDecimal(c.text), c.literal);
  }
  EXPECT_EQ(qf::unheldNumber("0.1"), "the number 0.1, which a double reads as 0.10000000000000001");
  // Past 2^53 the size is the reason.
  EXPECT_EQ(qf::literalNote("9007199254740993.5 + 0.1"),
            "the number 9007199254740993.5, more than double precision holds exactly");
  EXPECT_EQ(qf::literalNote("3 * 2.9999999999999999"),
            "the number 2.9999999999999999, which a double reads as 3");
  EXPECT_EQ(qf::literalNote("3 * 2.5"), "");
}

}  // namespace
