// The function language's text syntax: what is accepted and how it prints,
// what is refused, with which message and at which position.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/regex.hpp>

#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/empty_function_builder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

using FrontParse = functions_test::FunctionFixture;

// One accepted text and the exact string toString gives for its graph.
struct Accepted {
  const char* text;
  const char* printed;
};

// Precedence shows in the brackets. Unary minus binds tighter than *, so "-a * b" prints "((-a) *
// b)". ^ binds tighter than unary minus, so "-a ^ b" prints "(-pow(a,b))". ^ groups to the right,
// so "a ^ b ^ c" prints "pow(a,pow(b,c))".
TEST_F(FrontParse, AcceptedTextsPrintTheirGraph) {
  Accepted const cases[] = {
      // Precedence and associativity.
      {"2 * x + 1", "((2 * x) + 1)"},
      {"a - b - c", "((a-b)-c)"},
      {"a + b * c", "(a + (b * c))"},
      {"-a * b", "((-a) * b)"},
      {"-a ^ b", "(-pow(a,b))"},
      {"a ^ b ^ c", "pow(a,pow(b,c))"},
      {"a ^ - b", "pow(a,(-b))"},
      {"a - - b", "(a-(-b))"},
      {"a / b % c", "((a/b)%c)"},
      {"(a + b) * c", "((a + b) * c)"},
      // Numbers and fixed spellings.
      {"oo", "1.7976931348623157e+308"},
      {"TRUE", "1"},
      {"tRuE", "1"},
      {"FalSe", "0"},
      {"OO", "OO"},
      {"Infinity", "Infinity"},
      {"99999999999999999999999", "1e+23"},
      {"1e999", "oo"},
      {"1.5", "1.5"},
      {".5", "0.5"},
      {"2E3", "2000"},
      {"1.5e-7", "1.5e-07"},
      // Derivatives and their variables.
      {"d", "d"},
      {"d2", "d2"},
      {"d(x)", "d(x)"},
      {"d2(x) + d", "(d2(x) + d)"},
      {"dx + d2x + sums + countXY + log10x", "((((dx + d2x) + sums) + countXY) + log10x)"},
      {"Sum + Pow + massaction + time", "(((Sum + Pow) + massaction) + time)"},
      // Whole-text forms.
      {"MassAction(k)", "MassAction(k)"},
      {"BioMassAction(k * 2)", "MassAction((k * 2))"},
      {"Scheduled(1, 2, 3)", "ScheduledFiring(1,2,3)"},
      {"ScheduledFiring(a, b, c)", "ScheduledFiring(a,b,c)"},
      {"linlog(x)", "linlog(x)"},
      {"nlinlog(x)", "nlinlog(x)"},
      // Calls.
      {"min(a, max(b, c))", "min(a, max(b, c))"},
      {"min(c, a + b)", "min(c, (a + b))"},
      {"MAX(a, b, c)", "max(a, b, c)"},
      {"sum(a, b) + prod(c, d, e)", "(sum(a, b) + prod(c, d, e))"},
      {"#(a, b, c)", "#(a, b, c)"},
      {"pow(a, 2) * binomial(n, 2)", "(pow(a,2) * binomial(n,2))"},
      {"sqr(x) + sqrt(x) + abs(x)", "((sqr(x) + sqrt(x)) + abs(x))"},
      {"floor(x) - ceil(x)", "(floor(x)-ceil(x))"},
      {"exp(log(x)) / log10(x)", "(exp(log(x))/log10(x))"},
      {"sin(x) * asin(x) * cos(x) * acos(x) * tan(x) * atan(x)",
       "(((((sin(x) * asin(x)) * cos(x)) * acos(x)) * tan(x)) * atan(x))"},
      {"CountXY(a, b, c, d, e, f)", "CountXY(a,b,c,d,e,f)"},
      {"Move2DGrid(a, b, c, d, e)", "Move2DGrid(a,b,c,d,e)"},
      {"g(a, 2, b)", "g(a, 2, b)"},
      {"f(a, @{p.*}@)", "f(a, @{p.*}@)"},
      {"f(@{a}@, @{}@)", "f(@{a}@, @{}@)"},
      {"PRED(x)", "errorx"},
      {"\"a_(b)-:[c]\"", "error"},
      // Lookups.
      {"x{1}y", "x{1}y"},
      {"x{1}y{i + 1}", "x{1}y{(i + 1)}"},
      {"x{1}", "x{1}"},
      {"a * x{y{2}}", "(a * x{y{2}})"},
      // Counts.
      {"count(v = {a, b} : v = 1)", "count(v = { a, b}: (v=1))"},
      {"count(v = @{P.*}@ : v = 1 | v = d)", "count(v = { @{P.*}@}: ((v=1)|(v=d)))"},
      {"count(v = {a}, w = {b} : EQS{a:1, b:2} : (v = w) & w = \"q\")",
       "count(v = { a}, w = { b}: EQS(a:1,b:2): ((v=w)&(w=error)))"},
      {"count(v = {a} : p = q | r = s & t = u)", "count(v = { a}: (((p=q)|(r=s))&(t=u)))"},
      // Blanks, line ends and comments.
      {"  a\t+\r\n b ", "(a + b)"},
      {"// rate\nk", "k"},
      {"k // rate\n", "k"},
  };
  // The text is streamed so a failing row can be identified.
  for (auto const& c : cases) EXPECT_EQ(print(c.text), c.printed) << "text: " << c.text;
}

// One refused text, with what toBeParsed must hold and the expected position.
struct Rejected {
  const char* text;
  const char* toBeParsed;  // null: the whole text
  unsigned position;
};

// Syntax errors report the whole text. For example, "min(a," fails at 6, its length, where more
// input was expected. Scanner errors report a message such as "illegal character: ! " in place of
// the text.
TEST_F(FrontParse, RejectedTextsNameTextAndPosition) {
  Rejected const cases[] = {
      {"a + )", nullptr, 3},
      {"a +", nullptr, 2},
      {"min(a,", nullptr, 6},
      {"x[1]", nullptr, 2},
      {"a = b", nullptr, 2},
      {"a | b", nullptr, 2},
      {"2 * MassAction(k)", nullptr, 12},
      {"(MassAction(k))", nullptr, 11},
      {"MassAction(k) + 1", nullptr, 14},
      {"f()", nullptr, 3},
      {"#()", nullptr, 3},
      {"12abc", nullptr, 5},
      {"count(v = a : v = 1)", nullptr, 9},
      {"count(v = {a} : v + 1 = 2)", nullptr, 14},
      {"a ! b", "illegal character: ! ", 1},
      {"a < b", "illegal character: < ", 1},
      {"ab > c", "illegal character: > ", 2},
      {"1.", "illegal character: . ", 1},
      {"\"a b\"", "illegal character: \" ", 0},
      {"\"a.b\"", "illegal character: \" ", 0},
      {"x + @{a@b}@", "illegal character: @ ", 2},
      {"a; b", "illegal character: ; ", 1},
      {"k // rate", "Unexpected end-of-file in comment", 1},
  };
  for (auto const& c : cases) {
    std::string const expectedText = c.toBeParsed != nullptr ? c.toBeParsed : c.text;
    try {
      std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser_, c.text));
      ADD_FAILURE() << "accepted: " << c.text << " as " << (f ? f->toString() : "null");
    } catch (qf::ParseException const& e) {
      EXPECT_EQ(e.toBeParsed(), expectedText) << "text: " << c.text;
      EXPECT_EQ(e.position(), c.position) << "text: " << c.text;
      // getMsg is built from the same two parts, toBeParsed and position.
      EXPECT_EQ(e.getMsg(), "\nError when parsing function: '" + expectedText + "' at position " +
                                std::to_string(c.position) + "\n");
      // The full text carries the display name after the origin prefix.
      EXPECT_NE(std::string(e.what()).find(": ParseException: "), std::string::npos);
    }
  }
}

// An integer literal keeps its value beyond 32 bits: exactly up to 2^53, the
// nearest double above.
TEST_F(FrontParse, IntegerLiteralsKeepTheirValues) {
  struct Case {
    const char* text;
    double value;
  } const cases[] = {
      {"INFINITY", 2147483647.0},        {"\\infty", 2147483647.0},
      {"2147483647", 2147483647.0},      {"0002147483647", 2147483647.0},
      {"2147483648", 2147483648.0},      {"4294967297", 4294967297.0},
      {"00004294967297", 4294967297.0},  {"9007199254740993", 9007199254740992.0},
      {"99999999999999999999999", 1e23}, {"oo", 1.7976931348623157e308},
  };
  for (auto const& c : cases) {
    std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser_, c.text));
    EXPECT_EQ(f->getValue(), c.value) << c.text;
  }
}

TEST_F(FrontParse, EmbeddedNulIsAnIllegalCharacter) {
  // Three bytes with a NUL in the middle.
  std::string const text("a\0b", 3);
  try {
    std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser_, text));
    ADD_FAILURE() << "accepted";
  } catch (qf::ParseException const& e) {
    // Length 21: "illegal character: " has 19 bytes, then the NUL, then a space.
    EXPECT_EQ(e.toBeParsed(), std::string("illegal character: \0 ", 21));
    EXPECT_EQ(e.position(), 1u);
  }
}

// Both spellings pass the grammar and are refused by the builder with ForbiddenOperationException.
TEST_F(FrontParse, LevelInterpretationIsRefusedByTheBuilder) {
  EXPECT_THROW(qf::parseFunctionString(parser_, "BioLevelInterpretation(k)"),
               qf::ForbiddenOperationException);
  EXPECT_THROW(qf::parseFunctionString(parser_, "LevelInterpretation(k)"),
               qf::ForbiddenOperationException);
}

// An unbalanced "(" in a pattern is refused with an exception of the std::exception family. A
// valid pattern prints exactly as written.
TEST_F(FrontParse, InvalidRegexPassesTheLibraryError) {
  EXPECT_THROW(qf::parseFunctionString(parser_, "f(@{(}@)"), std::exception);
  EXPECT_EQ(print("f(@{[a-z]+}@)"), "f(@{[a-z]+}@)");
  // A comment after a possessive repeat is checked, and kept as written;
  // one that cannot be left out is refused with the library's error.
  EXPECT_EQ(print("max(@{ab++(?#)c}@)"), "max(@{ab++(?#)c}@)");
  EXPECT_EQ(print("max(@{(?-x)#b++(?#)c}@)"), "max(@{(?-x)#b++(?#)c}@)");
  // Here the comment group cannot be left out, so the library's boost::regex_error reaches the
  // caller.
  EXPECT_THROW(qf::parseFunctionString(parser_, "max(@{b+(?#)?}@)"), boost::regex_error);
}

// The text "MassAction" is reported as BIOMASS. After a plain identifier, lastSymbol is -2.
TEST_F(FrontParse, ParserReportsTheLastOperation) {
  std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser_, "MassAction(k * 2)"));
  EXPECT_EQ(parser_.lastSymbol(), qf::Symbol::BIOMASS);
  f.reset(qf::parseFunctionString(parser_, "k"));
  EXPECT_EQ(parser_.lastSymbol(), -2);
  EXPECT_EQ(f->getType(), qf::Symbol::IDENT);
}

// With EmptyFunctionBuilder the parser only checks syntax. It returns no result and reports -2 as
// lastSymbol, but still throws ParseException on bad text.
TEST_F(FrontParse, EmptyBuilderChecksSyntaxOnly) {
  qf::EmptyFunctionBuilder empty;
  qf::BisonFunctionParser check(empty);
  check.parse("min(a, f(b)) + x{1}y");
  EXPECT_EQ(check.result(), nullptr);
  EXPECT_EQ(check.lastSymbol(), -2);
  EXPECT_THROW(check.parse("a + )"), qf::ParseException);
}

}  // namespace
