// Colour-expression text to trees: the accepted forms with their trees, the
// refused texts with their messages, the builder steps, and the state a
// parse leaves behind.
#include <gtest/gtest.h>

#include "support/small_stack.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <quor/colexpr/colexpr_builder.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/exc/exc.h>

#include "tree_text.h"

namespace {

using namespace colexpr_test;
using qc::colexpr_node;

// Pairs an input text with the shape() string its parsed tree must produce.
struct accepted {
  const char* text;
  const char* tree;
};

// Builds a fresh col_expr_parser on each call, so no case can see state left by an earlier one.
std::string parsedShape(std::string const& text) {
  qc::col_expr_parser parse;
  return shape(parse(text));
}

// Leading zeros only change the text, so "007" yields 7. Case is ignored for true and false, and
// for DOT once the first letter is capital "D". Only all-lowercase "dot" is a keyword, so "dOT"
// and "dots" stay plain identifiers. Comments and all the listed whitespace are skipped, and a
// block comment left open simply runs to the end of the text.
TEST(ColexprParse, LiteralsKeywordsAndNames) {
  accepted const cases[] = {
      {"x", "IDENT'x'"},
      {"_x1", "IDENT'_x1'"},
      {"1", "INTEGER=i:1"},
      {"007", "INTEGER=i:7"},
      {"2147483647", "INTEGER=i:2147483647"},
      {"1.5", "DOUBLE=d:1.5"},
      {".5", "DOUBLE=d:0.5"},
      {"1e3", "DOUBLE=d:1000"},
      {"1E+3", "DOUBLE=d:1000"},
      {"00.5", "DOUBLE=d:0.5"},
      {"2.5e-1", "DOUBLE=d:0.25"},
      {"\"ab_9(-):[]\"", "STRING=s:ab_9(-):[]"},
      {"true", "true=i:1"},
      {"TRUE", "true=i:1"},
      {"tRuE", "true=i:1"},
      {"false", "false=i:0"},
      {"FaLsE", "false=i:0"},
      {"DOT", "DOT"},
      {"Dot", "DOT"},
      {"DoT", "DOT"},
      {"DOt", "DOT"},
      {"dot", "dot"},
      {"dOT", "IDENT'dOT'"},
      {"dots", "IDENT'dots'"},
      {"all", "all"},
      {"allx", "IDENT'allx'"},
      {"auto", "auto"},
      {"a // comment", "IDENT'a'"},
      {"a /* closed */", "IDENT'a'"},
      {"/* a */ b /* c ** / d */", "IDENT'b'"},
      {"a /* never closed", "IDENT'a'"},
      {"\t a \v\r\n\f", "IDENT'a'"},
  };
  // Streaming c.text onto the expectation names the failing input in the gtest report.
  for (auto const& c : cases) EXPECT_EQ(parsedShape(c.text), c.tree) << c.text;
}

// A term reads as EXPRESSION(guard?, value?, body): "2`x" carries a VALUE_EXPRESSION and "[g] x" a
// GUARD_EXPRESSION. A bare "[x]" stays a lone guard. Only SUM, PROD, CONCAT, SUBSTR and LENGTH
// become their own nodes, and only in upper case. Every other call, including "sum", is a
// FUNCTION_CALL named after its callee.
TEST(ColexprParse, TermsGuardsSetsAndCalls) {
  accepted const cases[] = {
      {"2`x", "EXPRESSION(VALUE_EXPRESSION(INTEGER=i:2),IDENT'x')"},
      {"[x > 1] 2`(x, y)",
       "EXPRESSION(GUARD_EXPRESSION(>(IDENT'x',INTEGER=i:1)),VALUE_EXPRESSION(INTEGER=i:2),"
       "TUPLE(IDENT'x',IDENT'y'))"},
      {"[g](a ++ b)", "EXPRESSION(GUARD_EXPRESSION(IDENT'g'),++(IDENT'a',IDENT'b'))"},
      {"[g] x", "EXPRESSION(GUARD_EXPRESSION(IDENT'g'),IDENT'x')"},
      {"[x]", "GUARD_EXPRESSION(IDENT'x')"},
      {"a ++ b -- c", "--(++(IDENT'a',IDENT'b'),IDENT'c')"},
      {"a--b", "--(IDENT'a',IDENT'b')"},
      {"2`x ++ [y] 1`y",
       "++(EXPRESSION(VALUE_EXPRESSION(INTEGER=i:2),IDENT'x'),"
       "EXPRESSION(GUARD_EXPRESSION(IDENT'y'),VALUE_EXPRESSION(INTEGER=i:1),"
       "IDENT'y'))"},
      {"(2`x ++ y)", "++(EXPRESSION(VALUE_EXPRESSION(INTEGER=i:2),IDENT'x'),IDENT'y')"},
      {"((a ++ b)) -- (c)", "--(++(IDENT'a',IDENT'b'),IDENT'c')"},
      {"(a == b)`x", "EXPRESSION(VALUE_EXPRESSION(==(IDENT'a',IDENT'b')),IDENT'x')"},
      {"{1..3, 5}", "COLORSET_DEFINITION(SUBRANGE(INTEGER=i:1,INTEGER=i:3),INTEGER=i:5)"},
      // A range's ends may be negative numbers; elsewhere "-" is the
      // predecessor.
      {"{-3..-2, -2}", "COLORSET_DEFINITION(SUBRANGE(INTEGER=i:-3,INTEGER=i:-2),INTEGER=i:-2)"},
      {"{a}", "COLORSET_DEFINITION(IDENT'a')"},
      {"S[x > 1]", "COLORSET_DEFINITION(IDENT'S',>(IDENT'x',INTEGER=i:1))"},
      {"x[1]", "COLORSET_DEFINITION(IDENT'x',INTEGER=i:1)"},
      {"(1..3, x)", "TUPLE(SUBRANGE(INTEGER=i:1,INTEGER=i:3),IDENT'x')"},
      {"(a, (b, c), d)", "TUPLE(IDENT'a',TUPLE(IDENT'b',IDENT'c'),IDENT'd')"},
      {"f(a, b)", "FUNCTION_CALL'f'(IDENT'a',IDENT'b')"},
      {"f(1..2)", "FUNCTION_CALL'f'(SUBRANGE(INTEGER=i:1,INTEGER=i:2))"},
      {"f()", "FUNCTION_CALL'f'"},
      {"f( \t)", "FUNCTION_CALL'f'"},
      {"PROD()", "PROD"},
      {"PROD(a, b)", "PROD(IDENT'a',IDENT'b')"},
      {"SUM(a)", "SUM(IDENT'a')"},
      {"sum(a)", "FUNCTION_CALL'sum'(IDENT'a')"},
      {"Sum(a)", "FUNCTION_CALL'Sum'(IDENT'a')"},
      {"CONCAT(s, \"x\")", "CONCAT(IDENT's',STRING=s:x)"},
      {"SUBSTR(s, 0, 2)", "SUBSTR(IDENT's',INTEGER=i:0,INTEGER=i:2)"},
      {"LENGTH(s)", "LENGTH(IDENT's')"},
      {"f(g(x), h())", "FUNCTION_CALL'f'(FUNCTION_CALL'g'(IDENT'x'),FUNCTION_CALL'h')"},
      {"x \\in S", "ELEM(IDENT'x',IDENT'S')"},
      {"x\\in{1..2}", "ELEM(IDENT'x',COLORSET_DEFINITION(SUBRANGE(INTEGER=i:1,INTEGER=i:2)))"},
  };
  for (auto const& c : cases) EXPECT_EQ(parsedShape(c.text), c.tree) << c.text;
}

// The cases pin these levels. "||" and "&&" share one level and group left to right. "!" binds
// looser than "==" and "->" but tighter than "&&". "==" binds tighter than "->", and "^" groups to
// the right. A "-" directly before a number folds into a negative literal ("-2"); anywhere else it
// becomes PRED, and a leading "+" becomes SUCC.
TEST(ColexprParse, PrecedenceAndAssociativity) {
  accepted const cases[] = {
      {"a || b && c", "&&(||(IDENT'a',IDENT'b'),IDENT'c')"},
      {"a & b | c", "||(&&(IDENT'a',IDENT'b'),IDENT'c')"},
      {"!a && b", "&&(!(IDENT'a'),IDENT'b')"},
      {"~a", "!(IDENT'a')"},
      {"!a == b", "!(==(IDENT'a',IDENT'b'))"},
      {"(!a) == b", "==(!(IDENT'a'),IDENT'b')"},
      {"!a -> b", "!(->(IDENT'a',IDENT'b'))"},
      {"a -> b == c", "->(IDENT'a',==(IDENT'b',IDENT'c'))"},
      {"x==1 -> y==2", "->(==(IDENT'x',INTEGER=i:1),==(IDENT'y',INTEGER=i:2))"},
      {"a && b -> c", "&&(IDENT'a',->(IDENT'b',IDENT'c'))"},
      {"a == b == c", "==(==(IDENT'a',IDENT'b'),IDENT'c')"},
      {"a <-> b <- c", "<-(<->(IDENT'a',IDENT'b'),IDENT'c')"},
      {"a = b", "==(IDENT'a',IDENT'b')"},
      {"a <> b != c", "!=(!=(IDENT'a',IDENT'b'),IDENT'c')"},
      {"a <= b >= c < d > e", ">(<(>=(<=(IDENT'a',IDENT'b'),IDENT'c'),IDENT'd'),IDENT'e')"},
      {"a == b + c", "==(IDENT'a',+(IDENT'b',IDENT'c'))"},
      {"a - b - c", "-(-(IDENT'a',IDENT'b'),IDENT'c')"},
      {"a + b * c % d / e", "+(IDENT'a',/(%(*(IDENT'b',IDENT'c'),IDENT'd'),IDENT'e'))"},
      {"a ^ b ^ c", "^(IDENT'a',^(IDENT'b',IDENT'c'))"},
      {"-a * b", "*(PRED(IDENT'a'),IDENT'b')"},
      {"-a ^ b", "PRED(^(IDENT'a',IDENT'b'))"},
      {"-2", "INTEGER=i:-2"},
      {"-(1)", "PRED(INTEGER=i:1)"},
      {"x - 3 == -2", "==(-(IDENT'x',INTEGER=i:3),INTEGER=i:-2)"},
      {"-1 ^ 2", "PRED(^(INTEGER=i:1,INTEGER=i:2))"},
      {"+x", "SUCC(IDENT'x')"},
      {"- -x", "PRED(PRED(IDENT'x'))"},
      {"!-a", "!(PRED(IDENT'a'))"},
      {"x<-1", "<-(IDENT'x',INTEGER=i:1)"},
      {"x < -2", "<(IDENT'x',INTEGER=i:-2)"},
      {"(a) + 1", "+(IDENT'a',INTEGER=i:1)"},
      {"(a)", "IDENT'a'"},
      {"((a + b)) * c", "*(+(IDENT'a',IDENT'b'),IDENT'c')"},
      {"(a == b) && c", "&&(==(IDENT'a',IDENT'b'),IDENT'c')"},
  };
  for (auto const& c : cases) EXPECT_EQ(parsedShape(c.text), c.tree) << c.text;
}

// A refused text together with the token its error message must name.
struct refused {
  std::string text;
  std::string token;  // as the message names it
};

// Only ParseExc is caught, so any other exception escapes to gtest as a test error. A parse that
// does not throw returns "accepted", which never matches an expected message.
std::string parseError(std::string const& text) {
  qc::col_expr_parser parse;
  try {
    parse(text);
  } catch (quor::exc::ParseExc const& e) {
    return withoutLines(e);
  }
  return "accepted";
}

// `origin` is the grammar for tokens that do not fit, the scanner for
// characters and literals it refuses.
std::string expectedError(std::string const& text, std::string const& token,
                          std::string const& origin = "colexpr") {
  // For text "a b" and token "b" this gives "colexpr_parser: Parse exception: colexpr: Parse
  // exception: colexpr: Parse error  near \"b\"\n when parsing color expression <a b>\n". The two
  // spaces before "near" belong to the expected text.
  return "colexpr_parser: Parse exception: " + origin +
         ": Parse exception: colexpr: Parse error  near \"" + token +
         "\"\n when parsing color expression <" + text + ">\n";
}

// An empty token means the text ran out before the grammar was satisfied, as with "", blanks only,
// a lone comment, or "a +".
TEST(ColexprParse, RefusedTextsNameTheirToken) {
  refused const cases[] = {
      {"a,b", ","},         {"", ""},
      {"   ", ""},          {"/* only a comment", ""},
      {"a +", ""},          {"a + ", ""},
      {"a b", "b"},         {"1.", "."},
      {"1..3", ".."},       {"a;b", ";"},
      {"a.b", "."},         {"a ? b", "?"},
      {"a : b", ":"},       {"@", "@"},
      {"#", "#"},           {"enum", "enum"},
      {"number", "number"}, {"x == string", "string"},
      {"f(a)(b)", "("},     {"f(x)[1]", "["},
      {"(a,)", ")"},        {"f(a,)", ")"},
      {"{}", "}"},          {"()", "()"},
      {"[a][b] c", "["},    {"2`[g] x", "["},
      {"(a ++ b)`x", "`"},  {"2`3`x", "`"},
      {"-(a == b)", ")"},   {"-!a", "!"},
      {"--x", "--"},        {"a ++", ""},
      {"x \\in", ""},       {"(a", ""},
      {"a)", ")"},          {"f(a", ""},
  };
  for (auto const& c : cases)
    EXPECT_EQ(parseError(c.text), expectedError(c.text, c.token)) << c.text;
}

// Characters that belong to no token, and numbers that do not fit, used to
// be skipped or cut silently ("a$b" read as the name ab, 1e400 as inf).
TEST(ColexprParse, UnknownCharactersAndHugeIntegersAreRefused) {
  // These come from the scanner, so origin is "colexpr_lex". A byte outside every token is named
  // as \x with two upper-case hex digits. An integer above 2147483647 is refused with its whole
  // digit string. In "-070e606" the token excludes the "-", because the sign is scanned on its
  // own. A string literal holding a space or a dot, or an empty or unclosed one, is named by its
  // opening quote.
  refused const cases[] = {
      {"a$b", "$"},
      {"a\\b", "\\"},
      {"\\", "\\"},
      {"a'b", "'"},
      {"\"a b\"", "\""},
      {"\"\"", "\""},
      {"\"abc", "\""},
      {"\"a.b\"", "\""},
      {"x == \xc3\xa9", "\\xC3"},
      {"a\x01", "\\x01"},
      {"2147483648", "2147483648"},
      {"3000000000`x", "3000000000"},
      {"99999999999999999999999", "99999999999999999999999"},
      {"-070e606", "070e606"},
      {"1.5e400 * x", "1.5e400"},
  };
  for (auto const& c : cases)
    EXPECT_EQ(parseError(c.text), expectedError(c.text, c.token, "colexpr_lex")) << c.text;
  // A NUL inside the text is no end of it.
  qc::col_expr_parser parse;
  try {
    parse(std::string("a\0b", 3));
    FAIL() << "accepted";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_NE(e.getMsg().find("Parse error  near \"\\x00\"\n"), std::string::npos) << e.getMsg();
  }
}

// Each text is parsed through onSmallStack and must end in a colexpr parse error.
TEST(ColexprParse, NestingBeyondTheParserStackIsRefused) {
  std::string const deep[] = {
      std::string(20000, '(') + "a" + std::string(20000, ')'),
      std::string(20000, '!') + "a",
      "x" + std::string(20000, '^'),
      [] {
        std::string s = "a";
        // Since "^" groups right, 12000 "^a" pieces nest 12000 levels, past the 10000-level limit
        // checked below.
        for (int i = 0; i < 12000; ++i) s += "^a";
        return s;
      }(),
  };
  for (auto const& text : deep) {
    std::string const error = quor::test::onSmallStack([&] { return parseError(text); });
    EXPECT_NE(error.find("colexpr: Parse error  near "), std::string::npos) << error.substr(0, 200);
  }
  // Just inside the limit.
  EXPECT_EQ(parsedShape(std::string(5000, '(') + "a" + std::string(5000, ')')), "IDENT'a'");
}

// Brackets, prefix operators and powers nest up to 10000 levels; the token
// that opens one more is refused with the reason.
TEST(ColexprParse, NestingToTheLimitIsReadAndPastItRefusedWithTheReason) {
  auto repeat = [](std::string const& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  // text builds an input nested n levels deep; near is the token the depth error must name.
  struct Case {
    std::function<std::string(int)> text;  // nested n levels deep
    std::string near;
  } const cases[] = {
      {[&](int n) { return repeat("(", n) + "a" + repeat(")", n); }, "("},
      {[&](int n) { return repeat("f(", n) + "a" + repeat(")", n); }, "("},
      {[&](int n) { return repeat("{", n) + "a" + repeat("}", n); }, "{"},
      // "--" and "++" are the multiset operators.
      {[&](int n) { return repeat("- ", n) + "a"; }, "-"},
      {[&](int n) { return repeat("+ ", n) + "1"; }, "+"},
      {[&](int n) { return repeat("!", n) + "a"; }, "!"},
      {[&](int n) { return "a" + repeat("^a", n); }, "^"},
      {[&](int n) {
         // This mixes bracket and prefix-minus levels in one count. For n = 10001: 5000 "(-"
         // pairs, 1 extra "(", then 5001 ")", which is 10001 levels in all. For n = 10000 it is
         // 5000 pairs and 5000 ")", so no extra bracket.
         return repeat("(-", n / 2) + repeat("(", n % 2) + "a" + repeat(")", (n + 1) / 2);
       },
       "("},
  };
  for (auto const& c : cases) {
    // Exactly 10000 levels must still be accepted.
    std::string const inside = c.text(10000);
    EXPECT_EQ(quor::test::onSmallStack([&] { return parseError(inside); }), "accepted")
        << inside.substr(0, 20);
    // One level more must be refused, and the message names the opening token and states the
    // limit.
    std::string const past = c.text(10001);
    std::string const error = quor::test::onSmallStack([&] { return parseError(past); });
    EXPECT_NE(error.find("colexpr: Parse error  near \"" + c.near +
                         "\": nesting deeper than 10000 levels\n"),
              std::string::npos)
        << error.substr(0, 200);
  }
}

// 100000 terms joined by "++" must parse, print, linearise and be destroyed without running out of
// stack; the nesting limit does not apply to a flat chain.
TEST(ColexprParse, LongFlatSumsParsePrintAndDestroy) {
  int const terms = 100000;
  std::string text = "1`a";
  for (int i = 1; i < terms; ++i) text += " ++ 1`a";
  qc::col_expr_parser parse;
  {
    auto tree = parse(text);
    EXPECT_EQ(tree.type_, S::MSUM);
    std::string const printed = tree.toString();
    // Each term prints as "(1`a)", 5 characters, and each "++" adds "++" plus one pair of
    // brackets, 4 characters. Two terms give "((1`a)++(1`a))", 14 = 10 + 4.
    EXPECT_EQ(printed.size(), static_cast<std::size_t>(5 * terms + 4 * (terms - 1)));
    EXPECT_EQ(printed.substr(printed.size() - 16), "++(1`a))++(1`a))");
    // Linearising yields 4 characters per term, 400000 in all.
    EXPECT_EQ(tree.linearise().size(), static_cast<std::size_t>(4 * terms));
  }
  {
    // The printed form nests one level per term; it reads back as long as
    // that stays within the parser's stack.
    std::string shorter = "1`a";
    // 3000 terms print with 2999 nested brackets, well inside the 10000-level limit, so the
    // printed text parses back.
    for (int i = 1; i < 3000; ++i) shorter += " ++ 1`a";
    std::string const printed = parse(shorter).toString();
    EXPECT_EQ(parse(printed).toString(), printed);
  }
  std::string chain = "a";
  for (int i = 1; i < terms; ++i) chain += "+a";
  // "a+a+..." prints left-nested: 1 character per term and 3 per "+" with its brackets. Two terms
  // give "(a+a)", 5 = 2 + 3.
  EXPECT_EQ(parse(chain).toString().size(), static_cast<std::size_t>(terms + 3 * (terms - 1)));
}

// colexpr_node_parser wraps the same inner error as col_expr_parser, but its message starts with
// "colexpr:" and not with "colexpr_parser:".
TEST(ColexprParse, WrappedMessageOfTheParserObjects) {
  qc::colexpr_node_parser parse;
  try {
    parse("a,b");
    FAIL() << "accepted";
  } catch (quor::exc::ParseExc const& e) {
    std::string const msg = e.getMsg();
    EXPECT_EQ(msg.rfind("colexpr:", 0), 0u) << msg;
    EXPECT_NE(msg.find(": Parse exception: colexpr: Parse error  near \",\"\n"), std::string::npos);
    std::string const tail = " when parsing color expression <a,b>\n";
    EXPECT_EQ(msg.substr(msg.size() - tail.size()), tail);
  }
}

// Every text parses the same after any failure as in a fresh process.
TEST(ColexprParse, FailuresLeaveNothingBehind) {
  std::vector<std::string> const probes = {"b", "2`(x, y) ++ [x != y] 1`(y, x)", "{1..3} // c",
                                           "f(a, b)", "x<-1"};
  // The shapes the probes give before any failure serve as the reference for every later round.
  std::vector<std::string> fresh;
  for (auto const& p : probes) fresh.push_back(parsedShape(p));

  // Texts that fail, or end in an unusual state (inside a comment).
  std::string const odd[] = {
      "a /* unterminated",
      "/* a",
      "/* a *",
      "a +",
      "f(a, (b",
      "(((((((((((",
      "a$b",
      "[x] [y] z",
      "\"open",
      "x ++ /* *",
      "a // c /* d",
      "x /* *** ",
      std::string(20000, '('),
      "99999999999",
  };
  qc::col_expr_parser parse;
  // An external builder outlives each parse; the "kept" node lets the test check that a failure
  // removes only that parse's own nodes.
  qc::builder external;
  qc::parser direct(external);
  direct.parse("kept");
  for (auto const& bad : odd) {
    bool failed = false;
    try {
      parse(bad);
    } catch (quor::exc::ParseExc const&) {
      failed = true;
    }
    // On success the direct parse's one new node is dropped again, so the node count should stay
    // at 1. If the direct parse throws, the col_expr_parser on the same text must have thrown too.
    try {
      direct.parse(bad);
      external.dropNewest(1);
    } catch (quor::exc::ParseExc const&) {
      EXPECT_TRUE(failed) << bad;
    }
    // A failed parse's partial trees are gone; what was there stays.
    ASSERT_EQ(external.nodeCount(), 1u) << bad;
    EXPECT_EQ(shape(external.node()), "IDENT'kept'");
    for (std::size_t i = 0; i < probes.size(); ++i)
      EXPECT_EQ(shape(parse(probes[i])), fresh[i]) << probes[i] << " after " << bad;
  }
  // After every failure the direct parser still works and adds its tree; node() returns the newest
  // one.
  direct.parse("x ++ y");
  EXPECT_EQ(external.nodeCount(), 2u);
  EXPECT_EQ(shape(external.node()), "++(IDENT'x',IDENT'y')");
}

// A builder that records the grammar's steps.
struct recording_builder : qc::builder {
  void processVariable(std::string const& name) override {
    steps += "var " + name + "; ";
    builder::processVariable(name);
  }
  void processInteger(int v) override {
    steps += "int " + std::to_string(v) + "; ";
    builder::processInteger(v);
  }
  void processDouble(double v) override {
    steps += "double; ";
    builder::processDouble(v);
  }
  void createOperation(S::TType kind, int n) override {
    std::ostringstream os;
    // Streaming the kind gives names such as "Symbol::EXPRESSION" or "++", as the expected step
    // lists show.
    os << "op " << kind << " " << n << "; ";
    steps += os.str();
    builder::createOperation(kind, n);
  }
  std::string steps;
};

// Steps come out postfix: operands first, then one createOperation with their count. Brackets
// around "a ++ b" add an EXPRESSION wrap, but "(a)" adds nothing. The FUNCTION_CALL count includes
// the callee, so "f()" is 1. "true" arrives as a zero-operand operation, not as an integer.
TEST(ColexprParse, BuilderStepsInOrder) {
  accepted const cases[] = {
      {"a", "var a; "},
      {"(a)", "var a; "},
      {"a ++ b", "var a; op Symbol::EXPRESSION 1; var b; op Symbol::EXPRESSION 1; op ++ 2; "},
      {"(a ++ b)",
       "var a; op Symbol::EXPRESSION 1; var b; op Symbol::EXPRESSION 1; op ++ 2; "
       "op Symbol::EXPRESSION 1; "},
      {"2`x", "int 2; op Symbol::VALUE_EXPRESSION 1; var x; op Symbol::EXPRESSION 2; "},
      {"[g] x", "var g; op Symbol::GUARD_EXPRESSION 1; var x; op Symbol::EXPRESSION 2; "},
      {"[g]", "var g; op Symbol::GUARD_EXPRESSION 1; "},
      {"f(a, 1..2)",
       "var f; var a; int 1; int 2; op Symbol::SUBRANGE 2; "
       "op Symbol::FUNCTION_CALL 3; "},
      {"f()", "var f; op Symbol::FUNCTION_CALL 1; "},
      {"{x, true}", "var x; op true 0; op Symbol::COLORSET_DEFINITION 2; "},
      {"-a < 1.5", "var a; op PRED 1; double; op < 2; "},
  };
  for (auto const& c : cases) {
    // A fresh builder per case keeps the step logs apart.
    recording_builder b;
    qc::parser(b).parse(c.text);
    EXPECT_EQ(b.steps, c.tree) << c.text;
  }
}

struct builder_case {
  std::vector<colexpr_node> added;  // in the order added
  S::TType kind;
  int n;
  std::string front_first;  // the list afterwards, front first
  // After incParam the counter is 1. In the cases it drops to 0 only for UNION, MDIFF,
  // GUARD_EXPRESSION and FUNCTION_CALL.
  int param;                // the parameter counter afterwards (1 before)
};

// Each pass records the front node and then removes it; the expectations list it as the most
// recently added. The taken nodes are then re-added oldest first, so the builder ends as it
// started.
std::string listShape(qc::builder& b) {
  std::string s;
  std::vector<colexpr_node> taken;
  while (b.nodeCount() > 0) {
    s += shape(b.node()) + " ";
    taken.push_back(b.node());
    b.dropNewest(b.nodeCount() - 1);
  }
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) b.addNode(*it);
  return s;
}

// Kinds that build nothing, such as SUM with 3, XOR or INTEGER, leave the list unchanged. UNION
// with 2 takes only the two newest nodes. GUARD_EXPRESSION takes one node even when asked for 5.
TEST(ColexprBuilder, CreateOperation) {
  builder_case const cases[] = {
      {{Id("a")}, S::EXPRESSION, 1, "IDENT'a' ", 1},
      {{Id("a")}, S::MSUM, 1, "IDENT'a' ", 1},
      {{Id("a"), Id("b"), Id("c")}, S::SUM, 3, "IDENT'c' IDENT'b' IDENT'a' ", 1},
      {{Id("a"), Id("b")}, S::XOR, 2, "IDENT'b' IDENT'a' ", 1},
      {{Id("a"), Id("b")}, S::INTEGER, 2, "IDENT'b' IDENT'a' ", 1},
      {{Id("a"), Id("b"), Id("c")}, S::UNION, 2, "UNION(IDENT'b',IDENT'c') IDENT'a' ", 0},
      {{Id("a"), Id("b")}, S::MDIFF, 2, "--(IDENT'a',IDENT'b') ", 0},
      {{Id("a"), Id("b")}, S::GUARD_EXPRESSION, 5, "GUARD_EXPRESSION(IDENT'b') IDENT'a' ", 0},
      {{}, S::ALL, 0, "all ", 1},
      {{}, S::TRUE, 0, "true=i:1 ", 1},
      {{}, S::FALSE, 0, "false=i:0 ", 1},
      {{}, S::SUM, 0, "SUM ", 1},
      {{Id("f")}, S::FUNCTION_CALL, 1, "FUNCTION_CALL'f' ", 0},
      {{Id("PROD"), Int(1), Int(2)}, S::FUNCTION_CALL, 3, "PROD(INTEGER=i:1,INTEGER=i:2) ", 0},
      {{Id("LENGTH"), Id("s")}, S::FUNCTION_CALL, 2, "LENGTH(IDENT's') ", 0},
      {{Id("Prod"), Id("s")}, S::FUNCTION_CALL, 2, "FUNCTION_CALL'Prod'(IDENT's') ", 0},
      // No node for the name: the name is empty and nothing is taken.
      {{Id("s")}, S::FUNCTION_CALL, 2, "FUNCTION_CALL(IDENT's') ", 0},
  };
  for (auto const& c : cases) {
    qc::builder b;
    for (auto const& n : c.added) b.addNode(n);
    b.incParam();
    b.createOperation(c.kind, c.n);
    std::ostringstream name;
    name << c.kind << " " << c.n;
    EXPECT_EQ(listShape(b), c.front_first) << name.str();
    EXPECT_EQ(b.nrParam(), c.param) << name.str();
  }
}

// Of the guard's leaves, the checker keeps only the string and the decimal, newest first.
TEST(ColexprBuilder, SyntaxCheckerKeepsOnlyDecimalAndStringLeaves) {
  std::string const guard = "[x > 1.5 && s == \"ab\" || f(y, 2)]";
  qc::syntax_checker checker;
  qc::parser(checker).parse(guard);
  EXPECT_EQ(listShape(checker), "STRING=s:ab DOUBLE=d:1.5 ");

  // A checker that fails must give the same message as col_expr_parser and must be left holding no
  // nodes.
  for (std::string const bad : {"[x > ]", "a,b", "1.5 $"}) {
    qc::syntax_checker c;
    std::string viaChecker, viaBuilder;
    try {
      qc::parser(c).parse(bad);
    } catch (quor::exc::ParseExc const& e) {
      viaChecker = withoutLines(e);
    }
    EXPECT_EQ(c.nodeCount(), 0u) << bad;
    EXPECT_EQ(viaChecker, parseError(bad)) << bad;
  }
}

// A builder step that parses another colour expression would wreck the
// running parse's state; it is refused instead.
struct nesting_builder : qc::builder {
  void processVariable(std::string const& name) override {
    qc::col_expr_parser inner;
    inner("x");
    builder::processVariable(name);
  }
};

TEST(ColexprBuilder, NestedParseIsRefused) {
  nesting_builder b;
  try {
    qc::parser(b).parse("a ++ b");
    FAIL() << "accepted";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_NE(
        std::string(e.what()).find("a colour expression parse was started inside another one"),
        std::string::npos)
        << e.what();
  }
  // The refused outer parse leaves the builder empty, and a later parse on the same thread still
  // works.
  EXPECT_EQ(b.nodeCount(), 0u);
  EXPECT_EQ(parsedShape("a ++ b"), "++(IDENT'a',IDENT'b')");
}

}  // namespace
