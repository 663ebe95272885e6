// Values of a registry's constants and of graphs that name them: computed
// by names, each constant once, exact or saying why not.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/registry_values.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

// Definitions registered as written: no name is put in while parsing.
class RegistryValuesTest : public ::testing::Test {
 protected:
  RegistryValuesTest() { builder_.setSubstituteConstants(false); }

  void constant(std::string const& name, std::string const& text) {
    registry_.registerFunction(name, qf::parseFunctionString(parser_, text));
    registry_.lookUpFunction(name)->setText(text);
  }
  void function(std::string const& name, std::vector<std::string> const& params,
                std::string const& body) {
    registry_.registerFunction(name, qf::parseFunctionString(parser_, body), params);
    registry_.lookUpFunction(name)->setText(body);
  }
  qf::CheckedValue evaluate(std::string const& text) {
    std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser_, text));
    return values_.evaluate(*f);
  }
  // The text of what evaluating `text` throws, or "" when nothing is thrown.
  std::string failure(std::string const& text) {
    try {
      evaluate(text);
    } catch (quor::exc::Exc const& e) {
      return textOf(e);
    }
    return "";
  }

  qf::FunctionRegistry registry_;
  qf::SIMFunctionBuilder builder_{registry_};
  qf::BisonFunctionParser parser_{builder_};
  qf::RegistryValues values_{registry_};
};

TEST_F(RegistryValuesTest, NamesTakeTheValuesOfTheirDefinitions) {
  constant("N", "5");
  constant("K", "N * 2 + later");  // a constant may name one registered after it
  constant("later", "1");
  constant("alias", "K");
  function("f", {"x"}, "x * 2");
  function("h", {"a", "b"}, "a - b");
  function("g", {"x"}, "f(x) + N");  // a body may call another template
  function("shadow", {"N"}, "N + 1");
  function("twice", {"a", "b", "a"}, "a * 10 + b");  // the first of one name takes the uses
  // Many parameters, each mentioned where its position tells it apart.
  std::vector<std::string> many;
  std::string weighted = "0";
  for (int i = 0; i < 40; ++i) {
    many.push_back("p" + std::to_string(i));
    weighted += " + p" + std::to_string(i) + " * " + std::to_string(i);
  }
  function("many", many, weighted);
  std::string manyCall = "many(1";
  for (int i = 1; i < 40; ++i) manyCall += i == 39 ? ", 2" : ", 1";
  manyCall += ")";
  struct Case {
    char const* text;
    double value;
  } const cases[] = {
      {"N", 5},
      {"K", 11},
      {"alias + 1", 12},
      {"f(3)", 6},
      {"g(K)", 27},
      {"h(2, 7)", -5},
      {"h(N, K)", -6},
      {"shadow(10)", 11},
      {"twice(1, 2, 3)", 12},
      {manyCall.c_str(), 39 * 40 / 2 + 39},
      {"f(f(f(1)))", 8},
      {"N(1, 2)", 5},  // a lone number ignores arguments
      {"9007199254740992 - 9007199254740991", 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    qf::CheckedValue const v = evaluate(c.text);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.inexact, "");
    EXPECT_TRUE(v.unknown.empty());
  }
  EXPECT_EQ(values_.constant("alias").value, 11);
}

TEST_F(RegistryValuesTest, NamesNothingDefinesAreCollectedNotComputed) {
  constant("A", "B + x");
  constant("B", "y * 2");
  function("f", {"p"}, "p + z");
  qf::CheckedValue const v = evaluate("A + f(1) + w");
  EXPECT_EQ(v.unknown, (std::set<std::string>{"w", "x", "y", "z"}));
  EXPECT_EQ(v.value, 0);
  EXPECT_EQ(values_.constant("B").unknown, std::set<std::string>{"y"});
}

TEST_F(RegistryValuesTest, WrongCallsAndCyclesAreRefused) {
  function("f", {"x", "y"}, "x - y");
  function("p", {"x"}, "x(1)");
  constant("N", "f(1)");
  auto const wrong = [](char const* kind, int given, int required) {
    return std::string(
               "registry_values:<n>: InvalidArgumentNumberException: \n Wrong number of "
               "arguments to create operation with symbol code '") +
           kind + "', number of available arguments " + std::to_string(given) + ", but " +
           std::to_string(required) + " arguments are required!\n";
  };
  EXPECT_EQ(failure("f(1)"), wrong("FUNCTION", 1, 2));
  EXPECT_EQ(failure("N"), wrong("FUNCTION", 1, 2));
  EXPECT_EQ(failure("f"), wrong("IDENT ", 0, 2));
  EXPECT_EQ(failure("p(2)"), wrong("FUNCTION", 1, 0));
  // An error is thrown again at every request.
  EXPECT_THROW(values_.constant("N"), qf::InvalidArgumentNumberException);
  EXPECT_THROW(values_.constant("N"), qf::InvalidArgumentNumberException);

  constant("A", "B + 1");
  constant("B", "C * 2");
  constant("C", "A");
  function("loop", {"x"}, "again(x)");
  function("again", {"x"}, "loop(x + 1)");
  constant("T", "loop(1) + M");
  constant("M", "T");
  struct Case {
    char const* text;
    char const* chain;
  } const cases[] = {
      {"B + 1", "B-->C-->A-->B"},
      {"A", "A-->B-->C-->A"},
      {"loop(3)", "loop-->again-->loop"},
      {"M", "M-->T-->M"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure(c.text), std::string("registry_values:<n>: CyclicTemplateException: Cycle "
                                           "in template instantiation process:\n") +
                                   c.chain);
  }
}

TEST_F(RegistryValuesTest, ACycleNamesTheDefinitionsGivenElsewhere) {
  constant("N", "M + 1");
  constant("M", "N");
  registry_.lookUpFunction("M")->setOrigin("given with -c");
  EXPECT_EQ(failure("N"),
            "registry_values:<n>: CyclicTemplateException: Cycle in template instantiation "
            "process:\nN-->M-->N (M=N given with -c)");
  try {
    values_.checkCycles("M");
    FAIL() << "no cycle";
  } catch (qf::CyclicTemplateException const& e) {
    EXPECT_EQ(e.getMsg(),
              "Cycle in template instantiation process:\nM-->N-->M (M=N given with -c)");
  }
  values_.checkCycles("unregistered");
}

// Each constant is computed once however often it is named: a chain in
// which every constant names the next three times, or calls the next
// template twice, costs one computation per link.
TEST_F(RegistryValuesTest, LongChainsAreComputedOncePerLink) {
  int const links = 200;
  for (int i = 1; i < links; ++i) {
    std::string const next = "C" + std::to_string(i + 1);
    constant("C" + std::to_string(i), next + " + " + next + " - " + next + " + 1");
    std::string const call = "t" + std::to_string(i + 1) + "(x)";
    function("t" + std::to_string(i), {"x"}, call + " + " + call + " - " + call + " + 1");
  }
  constant("C" + std::to_string(links), "0");
  function("t" + std::to_string(links), {"x"}, "x");
  EXPECT_EQ(values_.constant("C1").value, links - 1);
  EXPECT_EQ(evaluate("t1(C1)").value, 2 * (links - 1));

  // Far longer chains of constants than templates may nest: the constants
  // are walked without nesting.
  qf::FunctionRegistry long_;
  qf::SIMFunctionBuilder builder(long_);
  builder.setSubstituteConstants(false);
  qf::BisonFunctionParser parser(builder);
  int const length = 20000;
  for (int i = 1; i < length; ++i)
    long_.registerFunction("L" + std::to_string(i),
                           qf::parseFunctionString(parser, "L" + std::to_string(i + 1) + " + 1"));
  long_.registerFunction("L" + std::to_string(length), qf::parseFunctionString(parser, "1"));
  qf::RegistryValues values(long_);
  EXPECT_EQ(values.constant("L1").value, length);

  // Templates nest one call per level, up to the bound.
  for (std::size_t i = 0; i < qf::kMaxInstantiationDepth + 1; ++i)
    function("n" + std::to_string(i), {"x"}, "n" + std::to_string(i + 1) + "(x) + 1");
  function("n" + std::to_string(qf::kMaxInstantiationDepth + 1), {"x"}, "x");
  EXPECT_EQ(evaluate("n2(0)").value, qf::kMaxInstantiationDepth - 1);
  // Calls answered before are not nested again; these are new.
  EXPECT_NE(failure("n0(1)").find("template instantiation nested more than 512 levels deep"),
            std::string::npos);
}

// Calls that are new at every level, their arguments doubling, would take
// 2^k steps for k levels; the run's work meter refuses them instead.
TEST_F(RegistryValuesTest, CallsThatDoNotEndInTimeAreRefused) {
  int const levels = 40;
  for (int i = 0; i < levels; ++i) {
    std::string const next = "w" + std::to_string(i + 1);
    function("w" + std::to_string(i), {"x"}, next + "(2 * x) + " + next + "(2 * x + 1)");
  }
  function("w" + std::to_string(levels), {"x"}, "1");
  quor::aux::work::restart();
  quor::aux::work::setAllowance(1000000, 0);
  EXPECT_EQ(evaluate("w32(0)").value, 1 << 8);
  EXPECT_EQ(failure("w0(0)"),
            "work_meter:<n>: Exception: too much work: more than 1000000 steps, having made "
            "nothing (the allowance is 1000000 steps and 0 per place, transition and arc made; the "
            "environment variable QUOR_WORK sets more steps)");
  // The allowance is the run's: a new run starts afresh.
  quor::aux::work::restart();
  EXPECT_EQ(evaluate("w31(0)").value, 1 << 9);
  quor::aux::work::resetAllowance();
}

// A whole value is exact unless a number written in a definition, or one
// met on the way, passes 2^53, where double precision rounds.
TEST_F(RegistryValuesTest, SaysWhyAValueIsNotExact) {
  constant("A", "2^53 + 3 - 2^53");
  constant("B", "A + 1");
  constant("L", "99999999999999990 - 99999999999999980");
  constant("R", "9.007199254740993e15 - 9007199254740992");
  constant("Edge", "9007199254740992 - 9007199254740991");
  constant("Big", "9007199254740991 + 1 - 9007199254740991");
  function("f", {"x"}, "x * 1125899906842624 / 1125899906842624");
  function("shift", {"x"}, "x + 9007199254740992 - 9007199254740992");
  constant("Nan", "min(3, 0 / 0)");
  struct Case {
    char const* text;
    double value;
    char const* inexact;
    char const* where;
  } const cases[] = {
      {"A", 4,
       "pow(2,53) = 9007199254740992, which is not below 2^53, beyond which double "
       "precision rounds whole numbers",
       "A"},
      {"B * 1", 5,
       "pow(2,53) = 9007199254740992, which is not below 2^53, beyond which double "
       "precision rounds whole numbers",
       "A"},
      {"L", 0, "the number 99999999999999990, more than double precision holds exactly", "L"},
      {"R", 0, "the number 9.007199254740993e15, more than double precision holds exactly", "R"},
      {"Edge", 1, "", ""},
      {"Big", 1,
       "(9007199254740991 + 1) = 9007199254740992, which is not below 2^53, beyond "
       "which double precision rounds whole numbers",
       "Big"},
      // Each call by its arguments: 8 * 2^50 is 2^53.
      {"f(2) + f(3)", 5, "", ""},
      {"f(8)", 8,
       "(x * 1125899906842624) = 9007199254740992, which is not below 2^53, beyond "
       "which double precision rounds whole numbers",
       "f"},
      {"f(3)", 3, "", ""},
      {"shift(3)", 4,
       "(x + 9007199254740992) = 9007199254740996, which is not below 2^53, beyond "
       "which double precision rounds whole numbers",
       "shift"},
      // Without a text to name, the number as double precision holds it.
      {"99999999999999999 % 2 + 3", 3,
       "the number 1e+17, more than double precision holds "
       "exactly",
       ""},
      {"Nan", 3, "(0/0) = nan, which is not a number", "Nan"},
      {"min(3, oo) + 0", 3,
       "the number 1.7976931348623157e+308, more than double precision holds exactly", ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    qf::CheckedValue const v = evaluate(c.text);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.inexact, c.inexact);
    EXPECT_EQ(v.where, c.where);
  }
  EXPECT_EQ(qf::inexactText(values_.constant("B"), registry_, "B"),
            "pow(2,53) = 9007199254740992, which is not below 2^53, beyond which double "
            "precision rounds whole numbers (constant A = 2^53 + 3 - 2^53)");
  EXPECT_EQ(qf::inexactText(values_.constant("A"), registry_, "A"),
            "pow(2,53) = 9007199254740992, which is not below 2^53, beyond which double "
            "precision rounds whole numbers");
}

// What colour evaluation gets: each constant as its value, refused where an
// integer is needed when it is not exact.
TEST_F(RegistryValuesTest, RegisteredValuesKeepWhyTheyAreNotExact) {
  constant("A", "2^53 + 3 - 2^53");
  constant("B", "A + 1");
  constant("N", "4 * 2");
  constant("X", "N + y");
  function("f", {"x"}, "x + N");
  qf::FunctionRegistry colours;
  qf::registerValues(registry_, colours);
  EXPECT_TRUE(colours.lookUpFunction("N")->function()->isValue());
  EXPECT_EQ(qf::registeredInt("N", *colours.lookUpFunction("N")), 8);
  EXPECT_EQ(colours.lookUpFunction("N")->text(), "4 * 2");
  EXPECT_EQ(colours.lookUpFunction("f")->params(), std::vector<std::string>{"x"});
  // A name nothing defines stays, with the constants it names put in.
  EXPECT_EQ(colours.lookUpFunction("X")->function()->toString(), "(8 + y)");

  try {
    qf::registeredInt("B", *colours.lookUpFunction("B"));
    FAIL() << "not refused";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(textOf(e),
              "exact_int:<n>: Exception: constant B = A + 1 has the value 5, computed through "
              "pow(2,53) = 9007199254740992, which is not below 2^53, beyond which double "
              "precision rounds whole numbers (constant A = 2^53 + 3 - 2^53)\n");
  }
  // A check that only needs to know that there is an integer value takes it.
  EXPECT_EQ(qf::registeredInt("B", *colours.lookUpFunction("B"), true), 5);

  constant("M", "C");
  constant("C", "M");
  qf::FunctionRegistry again;
  EXPECT_THROW(qf::registerValues(registry_, again), qf::CyclicTemplateException);
}

// A long computation stops when the interrupt flag is set.
TEST_F(RegistryValuesTest, AnInterruptStopsTheComputation) {
  constant("A", "B + 1");
  constant("B", "2");
  PROG_WAS_INTERRUPTED = 1;
  EXPECT_THROW(values_.constant("A"), quor::exc::InterruptExc);
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_EQ(values_.constant("A").value, 3);
}

}  // namespace
