// The printers: colour-expression text, linearised names of colours and the
// symbolic form, with their refusals; and that printed text reads back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/string_builder.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/exc/exc.h>

#include "tree_text.h"

namespace {

using namespace colexpr_test;
using qc::colexpr_node;

// A hand-built tree with the exact text both printers must give for it.
struct printed {
  colexpr_node tree;
  std::string text;
};

// Keeps the source text next to the value, so "007" prints as written and not as 7.
colexpr_node IntText(std::string const& text, int v) { return colexpr_node(S::INTEGER, text, v); }

// Binary operators print fully bracketed. Calls, sets and guards print with their own delimiters.
// NONE prints its name between its operands. Strings print between quotes with no escaping.
TEST(ColexprPrint, ToString) {
  printed const cases[] = {
      {N(S::ADD, {Id("x"), Int(1)}), "(x+1)"},
      {N(S::NOT, {N(S::EQ, {Id("a"), Id("b")})}), "!(a==b)"},
      {N(S::PRED, {Id("x")}), "(-x)"},
      {N(S::SUCC, {Id("x")}), "(+x)"},
      {N(S::EXPRESSION, {N(S::GUARD_EXPRESSION, {N(S::GREAT, {Id("x"), Int(1)})}),
                         N(S::VALUE_EXPRESSION, {Int(2)}), N(S::TUPLE, {Id("x"), Id("y")})}),
       "([(x>1)]2`(x,y))"},
      {N(S::ELEM, {Id("x"), N(S::COLORSET_DEFINITION, {Id("a"), Id("b")})}), "(x \\in {a,b})"},
      {N(S::SUBRANGE, {Int(1), Int(5)}), "1..5"},
      {Call("f"), "f()"},
      {Call("f", {Id("a"), Id("b")}), "f(a,b)"},
      {IntText("007", 7), "007"},
      {Int(-3), "-3"},
      {Dbl(2.0), "2"},
      {Dbl(0.1), "0.1"},
      // A decimal in the shortest text that reads back as it; a whole one
      // past the integers' range with ".0", since an integer there is
      // refused.
      {Dbl(1234567.0), "1234567"},
      {Dbl(2147483648.0), "2147483648.0"},
      {Dbl(22222222222222224.0), "22222222222222224.0"},
      {Dbl(-3e9), "-3e+09"},
      {Dbl(1e21), "1e+21"},
      {Dbl(0.7654321), "0.7654321"},
      {Dbl(2345678.5), "2345678.5"},
      {Dbl(0.1 + 0.2), "0.30000000000000004"},
      {Dbl(0.00001), "1e-05"},
      {Str("ab"), "\"ab\""},
      {Str("a\"b"), "\"a\"b\""},
      {N(S::NONE, {Id("a"), Id("b")}), "aNONEb"},
      {N(S::MSUM, {N(S::MDIFF, {Id("a"), Id("b")}), Id("c")}), "((a--b)++c)"},
      {N(S::INTERSECTION, {Id("a"), Id("b")}), "(a*b)"},
      {N(S::DIFFERENCE, {Id("a"), Id("b")}), "(a-b)"},
      {N(S::AND, {N(S::OR, {Id("a"), Id("b")}), N(S::NOT, {Id("c")})}), "((a||b)&&!c)"},
      {N(S::EQUIVALENT, {N(S::IMPLIES, {Id("a"), Id("b")}), N(S::IMPLIED_BY, {Id("c"), Id("d")})}),
       "((a->b)<->(c<-d))"},
      {N(S::NEQ,
         {N(S::LEQ, {Id("a"), Id("b")}), N(S::GEQ, {N(S::LESS, {Id("c"), Id("d")}), Id("e")})}),
       "((a<=b)!=((c<d)>=e))"},
      {N(S::MOD,
         {N(S::DIV, {Id("a"), Id("b")}), N(S::POW, {Id("c"), N(S::MUL, {Id("d"), Id("e")})})}),
       "((a/b)%(c^(d*e)))"},
      {N(S::PROD, {Id("a"), Id("b")}), "PROD(a,b)"},
      {N(S::PROD), "PROD()"},
      {N(S::SUBSTR, {Id("s"), Int(0), Int(1)}), "SUBSTR(s,0,1)"},
      {N(S::CONCAT, {Id("s"), Str("t")}), "CONCAT(s,\"t\")"},
      {N(S::LENGTH, {Id("s")}), "LENGTH(s)"},
      {N(S::COLORSET_DEFINITION, {Id("S"), N(S::GREAT, {Id("x"), Int(1)})}), "{S,(x>1)}"},
      {N(S::ALL), "all"},
      {N(S::AUTO), "auto"},
      {N(S::DOT), "DOT"},
      {N(S::DOT_LOWERCASE), "dot"},
      {colexpr_node(S::TRUE, "", 1), "true"},
      {colexpr_node(S::FALSE, "", 0), "false"},
      {N(S::GUARD_EXPRESSION, {Id("g")}), "[g]"},
  };
  // Printing through quor::misc::expression on a stream must match toString.
  for (auto const& c : cases) {
    EXPECT_EQ(c.tree.toString(), c.text) << shape(c.tree);
    std::ostringstream os;
    os << quor::misc::expression<colexpr_node>(c.tree);
    EXPECT_EQ(os.str(), c.text);
  }
}

// Two printed forms that read back as other trees, and how they print now.
TEST(ColexprPrint, NegatedFirstOperandsAndLengthArgumentsReadBack) {
  // Each text must parse back to the same shape as the tree it came from.
  printed const cases[] = {
      // "(!a==b)" would read as !(a==b).
      {N(S::EQ, {N(S::NOT, {Id("a")}), Id("b")}), "((!a)==b)"},
      {N(S::IMPLIES, {N(S::NOT, {Id("a")}), Id("b")}), "((!a)->b)"},
      {N(S::ELEM, {N(S::NOT, {Id("a")}), Id("S")}), "((!a) \\in S)"},
      {N(S::LESS, {N(S::NOT, {N(S::NOT, {Id("a")})}), N(S::NOT, {Id("b")})}), "((!!a)<!b)"},
      // Below a conjunction "!" binds tighter already.
      {N(S::AND, {N(S::NOT, {Id("a")}), Id("b")}), "(!a&&b)"},
      // "LENGTH(ab)" would read as one argument.
      {N(S::LENGTH, {Id("a"), Id("b")}), "LENGTH(a,b)"},
      // "(-0)" would read as the number 0, "(-3)" as minus three.
      {N(S::PRED, {Int(0)}), "(-(0))"},
      {N(S::PRED, {N(S::PRED, {Int(3)})}), "(-(-(3)))"},
      {N(S::PRED, {Dbl(0.5)}), "(-(0.5))"},
      {N(S::ADD, {Id("x"), Int(-3)}), "(x+(-3))"},
  };
  qc::col_expr_parser parse;
  for (auto const& c : cases) {
    EXPECT_EQ(c.tree.toString(), c.text);
    EXPECT_EQ(shape(parse(c.text)), shape(c.tree)) << c.text;
  }
}

// The member-function pointer lets one helper test both toString and linearise. It returns the Exc
// message, or "printed" when nothing throws.
std::string refusal(colexpr_node const& tree, std::string (colexpr_node::*print)() const) {
  try {
    (tree.*print)();
  } catch (quor::exc::Exc const& e) {
    return e.getMsg();
  }
  return "printed";
}

// Kind 51 has no printed name, so its message shows nothing between the angle brackets. NOT, PRED
// and IDENT are refused by in_order when they get two operands. A refused kind nested inside a
// tuple still fails the whole print.
TEST(ColexprPrint, RefusedKinds) {
  struct refused {
    colexpr_node tree;
    std::string message;
  } const cases[] = {
      {N(S::SUM, {Id("a"), Id("b")}), "illegal operator in stringBuilder::pre_order <SUM>\n"},
      {N(S::UNION, {Id("a"), Id("b")}), "illegal operator in stringBuilder::pre_order <UNION>\n"},
      {N(S::UMINUS, {Id("a")}), "illegal operator in stringBuilder::pre_order <UMINUS>\n"},
      {N(S::XOR, {Id("a"), Id("b")}), "illegal operator in stringBuilder::pre_order <^>\n"},
      {N(S::SEPARATOR), "illegal operator in stringBuilder::pre_order <Symbol::SEPARATOR>\n"},
      {N(S::DEFAULT), "illegal operator in stringBuilder::pre_order <Symbol::DEFAULT>\n"},
      {N(static_cast<S::TType>(51)), "illegal operator in stringBuilder::pre_order <>\n"},
      {N(S::NOT, {Id("a"), Id("b")}), "illegal operator in stringBuilder::in_order <!>\n"},
      {N(S::PRED, {Id("a"), Id("b")}), "illegal operator in stringBuilder::in_order <PRED>\n"},
      {colexpr_node(S::IDENT, "x", -1, {Id("a"), Id("b")}),
       "illegal operator in stringBuilder::in_order <Symbol::IDENT>\n"},
      {N(S::TUPLE, {Id("a"), N(S::SUM, {Id("b")})}),
       "illegal operator in stringBuilder::pre_order <SUM>\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(refusal(c.tree, &colexpr_node::toString), c.message);

  qc::col_expr_parser parse;
  EXPECT_EQ(refusal(parse("SUM(a, b)"), &colexpr_node::toString),
            "illegal operator in stringBuilder::pre_order <SUM>\n");
  // Printing to a stream throws before it writes anything, so "before:" is left without a partial
  // tree after it.
  std::ostringstream os;
  os << "before:";
  EXPECT_THROW(os << parse("f(SUM(a))"), quor::exc::Exc);
  EXPECT_EQ(os.str(), "before:");
}

// Leaves are joined, each after a "_". A decimal adds nothing, and neither does all. A call adds
// only its arguments, so SUM(all, f(x)) gives "_x".
TEST(ColexprPrint, Linearise) {
  printed const cases[] = {
      {N(S::TUPLE, {Id("a"), Int(1)}), "_a_1"},
      {N(S::ADD, {Id("x"), Int(1)}), "_x_1"},
      {N(S::DOT_LOWERCASE), "_dot"},
      {colexpr_node(S::TRUE, "", 1), "_true"},
      {colexpr_node(S::FALSE, "", 0), "_false"},
      {Int(-3), "_-3"},
      {IntText("007", 7), "_007"},
      {Dbl(2.0), ""},
      {Str("ab"), "_ab"},
      {Str("a b"), "_a b"},
      {N(S::TUPLE, {Id("a"), N(S::TUPLE, {Str("s"), N(S::DOT_LOWERCASE)}), Int(2)}), "_a_s_dot_2"},
      {N(S::SUM, {N(S::ALL), Call("f", {Id("x")})}), "_x"},
  };
  for (auto const& c : cases) EXPECT_EQ(c.tree.linearise(), c.text) << shape(c.tree);

  // The linearising message for DOT has no closing ">".
  EXPECT_EQ(refusal(N(S::DOT), &colexpr_node::linearise),
            "illegal operator in linearisingStringBuilder::pre_order <DOT\n");
  EXPECT_EQ(refusal(N(S::TUPLE, {Id("a"), N(static_cast<S::TType>(-3))}), &colexpr_node::linearise),
            "illegal operator in linearisingStringBuilder::pre_order <\n");
}

// Each node opens with "{" and its kind, writes its children, then writes its kind again in
// brackets. An unnamed kind such as 60 shows up as empty text.
TEST(ColexprPrint, Symbolize) {
  EXPECT_EQ(Id("x").symbolize(), "{Symbol::IDENT(Symbol::IDENT)");
  EXPECT_EQ(N(S::TUPLE, {Id("a"), Int(1)}).symbolize(),
            "{Symbol::TUPLE{Symbol::IDENT(Symbol::IDENT)Symbol::TUPLE}{Symbol::INTEGER("
            "Symbol::INTEGER)(Symbol::TUPLE)");
  EXPECT_EQ(N(S::SUM, {N(static_cast<S::TType>(60))}).symbolize(), "{SUM{()(SUM)");
}

// What the unfolder relies on: the printed form of every tree the parser
// builds reads back as the same tree.
TEST(ColexprPrint, PrintedTextsReadBackAsTheSameTree) {
  std::string const texts[] = {
      "2`(x, y) ++ [x != y] 1`(y, x)",
      "[g](a ++ b) -- 3`c",
      "(!a) == b",
      "!a == b",
      "(!a) -> (!b <-> c)",
      "!(!a) \\in S",
      "x<-1",
      "x < -1",
      "- -x + +y - -(-z)",
      "a ^ -b ^ c",
      "{1..3, a, S[x > 1]}",
      "S[x > 1]",
      "f(1..3, g(), PROD(a, b), CONCAT(\"s\", t), LENGTH(u, v))",
      "(1..2, (a, b))",
      "[x = 1 | y = 2 & !(z <> 3)] (x % 2)`DOT ++ dot ++ all ++ auto",
      "true && FALSE || Dot == dOT",
      "007 + 1.5 * .25e1",
      "3e9 + .5",
  };
  qc::col_expr_parser parse;
  for (auto const& text : texts) {
    colexpr_node const tree = parse(text);
    std::string const printed = tree.toString();
    EXPECT_EQ(shape(parse(printed)), shape(tree)) << text << " printed as " << printed;
  }
}

// A whole real past the integers' range, found by fuzzing: printed as
// digits it was refused as an integer when read back.
TEST(ColexprPrint, AWholeRealPastTheIntegersReadsBack) {
  qc::col_expr_parser parse;
  std::string const printed = parse("00.500 +75.0 * .5 + 70.5 * 22222222222222222.52").toString();
  EXPECT_EQ(printed, "((0.5+(75*0.5))+(70.5*22222222222222224.0))");
  EXPECT_EQ(parse(printed).toString(), printed);
}

}  // namespace
