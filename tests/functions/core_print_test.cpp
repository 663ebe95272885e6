// Text forms of function graph nodes and the diagnostic names of kinds.

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>

#include "core_nodes.h"

namespace {

using namespace core_test;

// One printing row: the node's toString must equal text exactly.
struct PrintCase {
  const char* label;
  qf::RFDAGS node;
  const char* text;
};

// Numbers print with six significant digits and switch to exponent form, as 1234567 → 1.23457e+06
// and 0.00001 → 1e-05 show. Positive infinity prints as "oo" but negative infinity as "-inf", and
// the signs of NaN and of zero are kept.
std::vector<PrintCase> numberCases() {
  double inf = std::numeric_limits<double>::infinity();
  double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"two", V(2), "2"},
      {"half", V(0.5), "0.5"},
      {"negative", V(-3.25), "-3.25"},
      {"six digits", V(123456), "123456"},
      {"rounded to six digits", V(1234567), "1.23457e+06"},
      {"million", V(1e6), "1e+06"},
      {"small fixed", V(0.0001), "0.0001"},
      {"small scientific", V(0.00001), "1e-05"},
      {"third", V(1.0 / 3.0), "0.333333"},
      {"largest finite", V(std::numeric_limits<double>::max()), "1.79769e+308"},
      {"positive infinity", V(inf), "oo"},
      {"negative infinity", V(-inf), "-inf"},
      {"nan", V(nan), "nan"},
      {"negative nan", V(std::copysign(nan, -1.0)), "-nan"},
      {"negative zero", V(-0.0), "-0"},
  };
}

std::vector<PrintCase> kindCases() {
  // LOOKUP prints name{value} pairs and prints a trailing unpaired child bare. BIOMASS prints the
  // same MassAction text as MASSACTION.
  auto a = I("a"), b = I("b"), c = I("c"), d = I("d"), e = I("e"), f = I("f");
  // Nameless identifiers print as p_ followed by their id, so the unset id shows as 4294967295.
  // Several kinds print "error" followed by their operands run together, as SUCC(a, b) → errorab,
  // while KIND_46 prints nothing. Kinds with a fixed form, such as DIV and SCHEDULED, leave out
  // operands beyond that form. COUNT prints its VARDEF children joined by ", ", then ": " and the
  // next child, and leaves out a trailing KIND_72.
  return {
      {"identifier", I("x", 3), "x"},
      {"nameless identifier", I("", 7), "p_7"},
      {"nameless unset identifier", I(""), "p_4294967295"},
      {"KIND_3 nameless", I("", 2, S::KIND_3), "p_2"},
      {"KIND_6", I("z", 2, S::KIND_6), "z"},
      {"call", N(S::FUNCTION, {V(1), I("x")}, "f"), "f(1, x)"},
      {"lookup even", N(S::LOOKUP, {I("x"), V(1), I("y"), V(2)}), "x{1}y{2}"},
      {"lookup odd", N(S::LOOKUP, {I("x"), V(1), I("y")}), "x{1}y"},
      {"KIND_5", N(S::KIND_5, {V(1)}), "error1"},
      {"add over mul", N(S::ADD, {a, N(S::MUL, {b, c})}), "(a + (b * c))"},
      {"nested minus", N(S::MINUS, {N(S::MINUS, {a, b}), c}), "((a-b)-c)"},
      {"prod", N(S::PROD, {a, b}), "prod(a, b)"},
      {"sum", N(S::SUM, {a, b, c}), "sum(a, b, c)"},
      {"mass action", N(S::MASSACTION, {a}), "MassAction(a)"},
      {"KIND_12", N(S::KIND_12), "error"},
      {"div", N(S::DIV, {a, b}), "(a/b)"},
      {"mod", N(S::MOD, {a, b}), "(a%b)"},
      {"uminus", N(S::UMINUS, {I("x")}), "(-x)"},
      {"biomass", N(S::BIOMASS, {a}), "MassAction(a)"},
      {"level", N(S::BIOLEVEL, {a, b}), "LevelInterpretation(a,b)"},
      {"linlog", N(S::LINLOG, {a}), "linlog(a)"},
      {"nlinlog", N(S::NLINLOG, {a}), "nlinlog(a)"},
      {"binomial", N(S::BINOMIAL, {a, b}), "binomial(a,b)"},
      {"pow", N(S::POW, {a, b}), "pow(a,b)"},
      {"sqr", N(S::SQR, {a}), "sqr(a)"},
      {"sqrt", N(S::SQRT, {a}), "sqrt(a)"},
      {"sin", N(S::SIN, {a}), "sin(a)"},
      {"asin", N(S::ASIN, {a}), "asin(a)"},
      {"abs", N(S::ABS, {a}), "abs(a)"},
      {"ceil", N(S::CEIL, {a}), "ceil(a)"},
      {"floor", N(S::FLOOR, {a}), "floor(a)"},
      {"exp", N(S::EXP, {a}), "exp(a)"},
      {"cos", N(S::COS, {a}), "cos(a)"},
      {"acos", N(S::ACOS, {a}), "acos(a)"},
      {"tan", N(S::TAN, {a}), "tan(a)"},
      {"atan", N(S::ATAN, {a}), "atan(a)"},
      {"log", N(S::LOG, {a}), "log(a)"},
      {"log10", N(S::LOG10, {a}), "log10(a)"},
      {"eq", N(S::EQ, {a, b}), "(a=b)"},
      {"neq", N(S::NEQ, {a, b}), "(a!=b)"},
      {"leq", N(S::LEQ, {a, b}), "(a<=b)"},
      {"geq", N(S::GEQ, {a, b}), "(a>=b)"},
      {"less", N(S::LESS, {a, b}), "(a<b)"},
      {"great", N(S::GREAT, {a, b}), "(a>b)"},
      {"not", N(S::NOT, {I("x")}), "!x"},
      {"and", N(S::AND, {a, b}), "(a&b)"},
      {"or", N(S::OR, {a, b}), "(a|b)"},
      {"xor prints nothing", N(S::KIND_46, {a, b}), ""},
      {"implies", N(S::IMPLIES, {a, b}), "(a->b)"},
      {"implied by", N(S::IMPLIED_BY, {a, b}), "(a<-b)"},
      {"equivalent", N(S::EQUIVALENT, {a, b}), "(a<->b)"},
      {"min", N(S::MIN, {a, b, c}), "min(a, b, c)"},
      {"max", N(S::MAX, {a}), "max(a)"},
      {"pred", N(S::PRED, {a}), "errora"},
      {"succ", N(S::SUCC, {a, b}), "errorab"},
      {"qstring", N(S::QSTRING, {}, "text"), "error"},
      {"substr", N(S::SUBSTR, {a}), "errora"},
      {"concat", N(S::CONCAT, {a, b}), "errorab"},
      {"length", N(S::LENGTH, {a}), "errora"},
      {"hash", N(S::HASH, {a, b}), "#(a, b)"},
      {"enum", N(S::ENUM), "error"},
      {"grid", N(S::MOVE2DGRID, {a, b, c, d, e}), "Move2DGrid(a,b,c,d,e)"},
      {"countxy", N(S::COUNTXY, {a, b, c, d, e, f}), "CountXY(a,b,c,d,e,f)"},
      {"param", N(S::PARAM, {a}), "errora"},
      {"time", N(S::TIME), "time"},
      {"derivative", N(S::DERIVATIVE, {a}), "d(a)"},
      {"derivative2", N(S::DERIVATIVE2, {a}), "d2(a)"},
      {"immediate", N(S::IMMEDIATE, {a}), "ImmediateFiring(a)"},
      {"deterministic", N(S::DETERMISTIC, {a}), "DeterministicFiring(a)"},
      {"scheduled", N(S::SCHEDULED, {a, b, c}), "ScheduledFiring(a,b,c)"},
      {"regex", N(S::REGEX, {}, "P_.*"), "@{P_.*}@"},
      {"vardef", N(S::VARDEF, {a, b}, "x"), "x = { a, b}"},
      {"count", N(S::COUNT, {N(S::VARDEF, {a, b}, "x"), N(S::EQ, {I("y"), V(1)})}),
       "count(x = { a, b}: (y=1))"},
      {"count skips its rewrite",
       N(S::COUNT, {N(S::VARDEF, {a}, "x"), N(S::VARDEF, {b}, "y"), N(S::EQ, {I("y"), V(1)}),
                    N(S::KIND_72, {V(0)})}),
       "count(x = { a}, y = { b}: (y=1))"},
      {"rewrite alone", N(S::KIND_72, {V(3)}), "error3"},
      {"suffix pattern", N(S::EQUAL_SUFFIX, {N(S::SUFFIX, {a, V(1)}), N(S::SUFFIX, {b, V(2)})}),
       "EQS(a:1,b:2)"},
      {"unknown kind", N(80, {V(1), V(2)}), "error12"},
      {"negative kind", N(-1), "error"},
      {"extra operands not printed", N(S::DIV, {a, b, c}), "(a/b)"},
      {"extra grid operands", N(S::SCHEDULED, {a, b, c, d}), "ScheduledFiring(a,b,c)"},
  };
}

TEST(CorePrint, Numbers) {
  // Each row's label is added to the failure message, so a failing row can be identified.
  for (auto const& c : numberCases()) EXPECT_EQ(c.node.toString(), c.text) << c.label;
}

TEST(CorePrint, EveryKind) {
  for (auto const& c : kindCases()) EXPECT_EQ(c.node.toString(), c.text) << c.label;
}

TEST(CorePrint, MissingOperandIsRangeError) {
  // Printing a node with fewer children than its text form reads throws std::out_of_range. This
  // holds even when the short node sits below the root, as the last row checks.
  std::vector<qf::RFDAGS> bad = {
      N(S::ADD),
      N(S::DIV, {V(1)}),
      N(S::FUNCTION, {}, "f"),
      N(S::VARDEF, {}, "x"),
      N(S::LOOKUP),
      N(S::COUNT),
      N(S::COUNTXY, {V(1), V(2), V(3), V(4), V(5)}),
      N(S::ADD, {V(1), N(S::SQRT)}),  // deep inside
  };
  for (auto const& n : bad) EXPECT_THROW(n.toString(), std::out_of_range) << n.type_;
}

TEST(CorePrint, SymbolNames) {
  struct {
    int kind;
    const char* name;
  } cases[] = {
      {S::FUNCTION, "FUNCTION"},
      {S::VALUE, " VALUE "},
      {S::IDENT, "IDENT "},
      {S::KIND_3, "unkown op"},
      {S::ADD, "+"},
      {S::MUL, "*"},
      {S::PROD, "PROD"},
      {S::SUM, "SUM"},
      {S::MASSACTION, "MassAction"},
      {S::DIV, "/"},
      {S::MOD, "%"},
      {S::MINUS, "-"},
      {S::UMINUS, "unkown op"},
      {S::BIOMASS, "unkown op"},
      {S::BIOLEVEL, "BIOLEVEL"},
      {S::LINLOG, "linlog"},
      {S::NLINLOG, "nlinlog"},
      {S::BINOMIAL, "BINOMIAL"},
      {S::POW, "POW"},
      {S::SQR, "SQR"},
      {S::SQRT, "SQRT"},
      {S::SIN, "SIN"},
      {S::ASIN, "ASIN"},
      {S::ABS, "ABS"},
      {S::CEIL, "CEIL"},
      {S::FLOOR, "FLOOR"},
      {S::EXP, "EXP"},
      {S::COS, "COS"},
      {S::ACOS, "ACOS"},
      {S::TAN, "TAN"},
      {S::ATAN, "ATAN"},
      {S::LOG, "LOG"},
      {S::LOG10, "LOG10"},
      {S::EQ, "unkown op"},
      {S::AND, "unkown op"},
      {S::MIN, "MIN"},
      {S::MAX, "MAX"},
      {S::PRED, "PRED"},
      {S::SUCC, "SUCC"},
      {S::QSTRING, "unkown op"},
      {S::HASH, "#"},
      {S::ENUM, " ENUM "},
      {S::MOVE2DGRID, "MOVE2DGRID"},
      {S::COUNTXY, "COUNTXY"},
      {S::PARAM, "PARAM"},
      {S::TIME, "TIME"},
      {S::DERIVATIVE, "DERIVATIVE"},
      {S::DERIVATIVE2, "DERIVATIVE2"},
      {S::IMMEDIATE, "unkown op"},
      {S::DETERMISTIC, "DETERMISTIC"},
      {S::SCHEDULED, "SCHEDULED"},
      {S::REGEX, "unkown op"},
      {S::COUNT, "unkown op"},
      {S::SUFFIX, "unkown op"},
      {100, "unkown op"},
      {-1, "unkown op"},
  };
  for (auto const& c : cases) {
    std::ostringstream os;
    // printSymbol returns the stream, so "|" is appended to mark the end, and leading or trailing
    // spaces, as in " VALUE ", are compared as well. Kinds without a name of their own, including
    // the raw numbers 100 and -1, print the shared fallback "unkown op".
    qf::printSymbol(static_cast<S::TType>(c.kind), os) << "|";
    EXPECT_EQ(os.str(), std::string(c.name) + "|") << c.kind;
  }
}

}  // namespace
