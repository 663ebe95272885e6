// Text forms of function graph nodes and the diagnostic names of kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

// One printing check: a label shown on failure, the node, and the exact text expected.
struct PrintCase {
  const char* label;
  qf::RFDAGS node;
  const char* text;
};

// For 1234567, six significant digits would print 1.23457e+06, which reads back as 1234570, so
// seven digits are printed. In the same way, 4294967297 needs ten digits and stays in fixed
// layout.
std::vector<PrintCase> numberCases() {
  // The negative NaN is built with copysign so that its sign bit is set.
  double inf = std::numeric_limits<double>::infinity();
  double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"two", val(2), "2"},
      {"half", val(0.5), "0.5"},
      {"negative", val(-3.25), "-3.25"},
      {"six digits", val(123456), "123456"},
      // Six significant digits where they give the number back, more where not: a
      // constant written from its value must read as that value again.
      {"seven digits", val(1234567), "1234567"},
      {"beyond 32 bits", val(4294967297.0), "4294967297"},
      {"million", val(1e6), "1e+06"},
      {"ten billion", val(1e10), "1e+10"},
      {"small fixed", val(0.0001), "0.0001"},
      {"small scientific", val(0.00001), "1e-05"},
      {"tenth", val(0.1), "0.1"},
      {"third", val(1.0 / 3.0), "0.3333333333333333"},
      {"largest finite", val(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
      {"positive infinity", val(inf), "oo"},
      {"negative infinity", val(-inf), "-inf"},
      {"nan", val(nan), "nan"},
      {"negative nan", val(std::copysign(nan, -1.0)), "-nan"},
      {"negative zero", val(-0.0), "-0"},
      // The fewest digits that read back, also where six digits hold more
      // than a subnormal does.
      {"subnormal", val(3.3e-320), "3.3e-320"},
      {"least subnormal", val(4.9e-324), "5e-324"},
      {"negative subnormal", val(-1e-310), "-1e-310"},
      {"largest subnormal", val(std::nextafter(std::numeric_limits<double>::min(), 0.0)),
       "2.225073858507201e-308"},
      {"least normal", val(std::numeric_limits<double>::min()), "2.2250738585072014e-308"},
      {"fixed with more digits", val(1234567.25), "1234567.25"},
      {"fixed fraction", val(0.00012345678), "0.00012345678"},
      {"scientific with more digits", val(1.2345678e20), "1.2345678e+20"},
  };
}

// Kinds without a text form print "error" followed by the text of their children, as KIND_5, PRED,
// SUCC and LENGTH show, and kind numbers 80 and -1 do the same. A nameless identifier prints p_
// and its variable id, so an unset one shows the unset id's value.
std::vector<PrintCase> kindCases() {
  auto a = id("a"), b = id("b"), c = id("c"), d = id("d"), e = id("e"), f = id("f");
  // LOOKUP prints each name followed by the next operand in braces, leaving an odd last operand
  // bare. COUNT prints its VARDEF children before the colon and its condition after it, without a
  // trailing KIND_72 child. Kinds with a fixed number of operands, such as DIV and SCHEDULED,
  // print only the operands they use.
  return {
      {"identifier", id("x", 3), "x"},
      {"nameless identifier", id("", 7), "p_7"},
      {"nameless unset identifier", id(""), "p_4294967295"},
      {"KIND_3 nameless", id("", 2, S::KIND_3), "p_2"},
      {"KIND_6", id("z", 2, S::KIND_6), "z"},
      {"call", op(S::FUNCTION, {val(1), id("x")}, "f"), "f(1, x)"},
      {"lookup even", op(S::LOOKUP, {id("x"), val(1), id("y"), val(2)}), "x{1}y{2}"},
      {"lookup odd", op(S::LOOKUP, {id("x"), val(1), id("y")}), "x{1}y"},
      {"KIND_5", op(S::KIND_5, {val(1)}), "error1"},
      {"add over mul", op(S::ADD, {a, op(S::MUL, {b, c})}), "(a + (b * c))"},
      {"nested minus", op(S::MINUS, {op(S::MINUS, {a, b}), c}), "((a-b)-c)"},
      {"prod", op(S::PROD, {a, b}), "prod(a, b)"},
      {"sum", op(S::SUM, {a, b, c}), "sum(a, b, c)"},
      {"mass action", op(S::MASSACTION, {a}), "MassAction(a)"},
      {"KIND_12", op(S::KIND_12), "error"},
      {"div", op(S::DIV, {a, b}), "(a/b)"},
      {"mod", op(S::MOD, {a, b}), "(a%b)"},
      {"uminus", op(S::UMINUS, {id("x")}), "(-x)"},
      {"biomass", op(S::BIOMASS, {a}), "MassAction(a)"},
      {"level", op(S::BIOLEVEL, {a, b}), "LevelInterpretation(a,b)"},
      {"linlog", op(S::LINLOG, {a}), "linlog(a)"},
      {"nlinlog", op(S::NLINLOG, {a}), "nlinlog(a)"},
      {"binomial", op(S::BINOMIAL, {a, b}), "binomial(a,b)"},
      {"pow", op(S::POW, {a, b}), "pow(a,b)"},
      {"sqr", op(S::SQR, {a}), "sqr(a)"},
      {"sqrt", op(S::SQRT, {a}), "sqrt(a)"},
      {"sin", op(S::SIN, {a}), "sin(a)"},
      {"asin", op(S::ASIN, {a}), "asin(a)"},
      {"abs", op(S::ABS, {a}), "abs(a)"},
      {"ceil", op(S::CEIL, {a}), "ceil(a)"},
      {"floor", op(S::FLOOR, {a}), "floor(a)"},
      {"exp", op(S::EXP, {a}), "exp(a)"},
      {"cos", op(S::COS, {a}), "cos(a)"},
      {"acos", op(S::ACOS, {a}), "acos(a)"},
      {"tan", op(S::TAN, {a}), "tan(a)"},
      {"atan", op(S::ATAN, {a}), "atan(a)"},
      {"log", op(S::LOG, {a}), "log(a)"},
      {"log10", op(S::LOG10, {a}), "log10(a)"},
      {"eq", op(S::EQ, {a, b}), "(a=b)"},
      {"neq", op(S::NEQ, {a, b}), "(a!=b)"},
      {"leq", op(S::LEQ, {a, b}), "(a<=b)"},
      {"geq", op(S::GEQ, {a, b}), "(a>=b)"},
      {"less", op(S::LESS, {a, b}), "(a<b)"},
      {"great", op(S::GREAT, {a, b}), "(a>b)"},
      {"not", op(S::NOT, {id("x")}), "!x"},
      {"and", op(S::AND, {a, b}), "(a&b)"},
      {"or", op(S::OR, {a, b}), "(a|b)"},
      {"xor prints nothing", op(S::KIND_46, {a, b}), ""},
      {"implies", op(S::IMPLIES, {a, b}), "(a->b)"},
      {"implied by", op(S::IMPLIED_BY, {a, b}), "(a<-b)"},
      {"equivalent", op(S::EQUIVALENT, {a, b}), "(a<->b)"},
      {"min", op(S::MIN, {a, b, c}), "min(a, b, c)"},
      {"max", op(S::MAX, {a}), "max(a)"},
      {"pred", op(S::PRED, {a}), "errora"},
      {"succ", op(S::SUCC, {a, b}), "errorab"},
      {"qstring", op(S::QSTRING, {}, "text"), "error"},
      {"substr", op(S::SUBSTR, {a}), "errora"},
      {"concat", op(S::CONCAT, {a, b}), "errorab"},
      {"length", op(S::LENGTH, {a}), "errora"},
      {"hash", op(S::HASH, {a, b}), "#(a, b)"},
      {"enum", op(S::ENUM), "error"},
      {"grid", op(S::MOVE2DGRID, {a, b, c, d, e}), "Move2DGrid(a,b,c,d,e)"},
      {"countxy", op(S::COUNTXY, {a, b, c, d, e, f}), "CountXY(a,b,c,d,e,f)"},
      {"param", op(S::PARAM, {a}), "errora"},
      {"time", op(S::TIME), "time"},
      {"derivative", op(S::DERIVATIVE, {a}), "d(a)"},
      {"derivative2", op(S::DERIVATIVE2, {a}), "d2(a)"},
      {"immediate", op(S::IMMEDIATE, {a}), "ImmediateFiring(a)"},
      {"deterministic", op(S::DETERMISTIC, {a}), "DeterministicFiring(a)"},
      {"scheduled", op(S::SCHEDULED, {a, b, c}), "ScheduledFiring(a,b,c)"},
      {"regex", op(S::REGEX, {}, "P_.*"), "@{P_.*}@"},
      {"vardef", op(S::VARDEF, {a, b}, "x"), "x = { a, b}"},
      {"count", op(S::COUNT, {op(S::VARDEF, {a, b}, "x"), op(S::EQ, {id("y"), val(1)})}),
       "count(x = { a, b}: (y=1))"},
      {"count skips its rewrite",
       op(S::COUNT, {op(S::VARDEF, {a}, "x"), op(S::VARDEF, {b}, "y"), op(S::EQ, {id("y"), val(1)}),
                     op(S::KIND_72, {val(0)})}),
       "count(x = { a}, y = { b}: (y=1))"},
      {"rewrite alone", op(S::KIND_72, {val(3)}), "error3"},
      {"suffix pattern",
       op(S::EQUAL_SUFFIX, {op(S::SUFFIX, {a, val(1)}), op(S::SUFFIX, {b, val(2)})}),
       "EQS(a:1,b:2)"},
      {"unknown kind", op(80, {val(1), val(2)}), "error12"},
      {"negative kind", op(-1), "error"},
      {"extra operands not printed", op(S::DIV, {a, b, c}), "(a/b)"},
      {"extra grid operands", op(S::SCHEDULED, {a, b, c, d}), "ScheduledFiring(a,b,c)"},
  };
}

// Each case is checked and labelled separately, so one wrong text does not hide the others.
TEST(CorePrint, Numbers) {
  for (auto const& c : numberCases()) EXPECT_EQ(c.node.toString(), c.text) << c.label;
}

// Every text reads back as its double, across the subnormal and normal
// ranges and the switch between fixed and scientific layout.
TEST(CorePrint, NumbersReadBack) {
  // The starts include the least subnormal, a value just below the least normal, 1e-5 and 0.0001
  // on either side of the switch to scientific layout, 99999.5 and 123456 near six digits,
  // 9007199254740993 (one past 2^53, which a double cannot hold exactly), and 1.5e300.
  double const starts[] = {
      4.9e-324, 3.3e-320, 2.2250738585072e-308, 1e-5,   0.0001, 0.1, 1, 99999.5,
      123456,   1e15,     9007199254740993.0,   1.5e300};
  for (double start : starts) {
    double v = start;
    // Stepping toward 2v+1 always moves upward for these positive starts, so each start covers 200
    // consecutive doubles.
    for (int i = 0; i < 200; ++i, v = std::nextafter(v, 2 * v + 1)) {
      std::string const text = val(v).toString();
      // strtod of the printed text must give back exactly the same double, and the next line
      // checks the negation too.
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
      EXPECT_EQ(std::strtod(val(-v).toString().c_str(), nullptr), -v) << text;
    }
  }
}

TEST(CorePrint, EveryKind) {
  for (auto const& c : kindCases()) EXPECT_EQ(c.node.toString(), c.text) << c.label;
}

// Each node has fewer children than printing needs, such as COUNTXY with five of its six operands
// or a childless SQRT under ADD. Printing throws std::out_of_range rather than reading past the
// children, at any depth.
TEST(CorePrint, MissingOperandIsRangeError) {
  std::vector<qf::RFDAGS> bad = {
      op(S::ADD),
      op(S::DIV, {val(1)}),
      op(S::FUNCTION, {}, "f"),
      op(S::VARDEF, {}, "x"),
      op(S::LOOKUP),
      op(S::COUNT),
      op(S::COUNTXY, {val(1), val(2), val(3), val(4), val(5)}),
      op(S::ADD, {val(1), op(S::SQRT)}),  // deep inside
  };
  // The kind number labels a failing case.
  for (auto const& n : bad) EXPECT_THROW(n.toString(), std::out_of_range) << n.type_;
}

// Many kinds, as well as the out-of-range numbers 100 and -1, share the name "unkown op", so these
// names tell only some kinds apart. Several names carry leading or trailing spaces, as " VALUE "
// and "IDENT " show.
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
    // The cast turns each int, including ones outside the enumerators, into a kind. printSymbol
    // returns the stream, so the "|" marker follows at once and exposes any trailing space.
    qf::printSymbol(static_cast<S::TType>(c.kind), os) << "|";
    EXPECT_EQ(os.str(), std::string(c.name) + "|") << c.kind;
  }
}

}  // namespace
