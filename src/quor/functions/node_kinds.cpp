/*
 * Defines the table that describes each kind of function node: its symbol name, how it prints, how
 * it is evaluated and folded, how many operands the builder expects and whether it is a leaf. Rows
 * are written as compile-time expressions. kind() gives a row with every behaviour off, and the
 * modifiers built, op, evaluated, folded, leaf and patterns each set only their own fields on a
 * copy and return it, so a row reads from the inside out.
 */
#include <quor/functions/node_kinds.h>

namespace quor::functions {

namespace {

// The symbol name shared by every row without a name of its own, kUnknownNodeKind included.
constexpr char const* kUnknownOp = "unkown op";

// Text layouts.
constexpr TextLayout kErrorText{TextForm::Error, "error", "", "", 0, false};
// The Ident form, with no text around the node.
constexpr TextLayout kIdentText{TextForm::Ident, "", "", "", 0, false};
// The Fixed form: an open text, a separator between the n operands, and a close text.
// unary("sqrt(") prints "sqrt(" x ")", and infix("/") prints "(" a "/" b ")".
constexpr TextLayout fixed(char const* open, char const* sep, char const* close, unsigned n) {
  return TextLayout{TextForm::Fixed, open, sep, close, n, false};
}
constexpr TextLayout unary(char const* open) { return fixed(open, "", ")", 1); }
constexpr TextLayout infix(char const* op) { return fixed("(", op, ")", 2); }
// The Joined form leaves its operand count at 0. Both the two-operand + and * rows and counted
// rows such as sum use it.
constexpr TextLayout joined(char const* open, char const* sep, char const* close) {
  return TextLayout{TextForm::Joined, open, sep, close, 0, false};
}

// A row is a kind with its name and text; the modifiers below add what the
// builder, evaluation, folding and the rewrites do with it.
constexpr NodeKind kind(char const* symbol, TextLayout text) {
  // The default row: evaluation refused, no evaluation operands, first child C0, no folding, no
  // build arity, no build operands and all three flags false. Only the symbol and the text layout
  // come from the caller.
  return NodeKind{EvalClass::Refused,
                  0,
                  FirstChild::C0,
                  FoldRule::None,
                  BuildArity::None,
                  0,
                  false,
                  false,
                  false,
                  symbol,
                  text};
}
// operands stays 0 for the Counted and Lookup rows, since every one of them calls this without a
// count.
constexpr NodeKind built(NodeKind k, BuildArity arity, unsigned char operands = 0) {
  k.build = arity;
  k.buildOperands = operands;
  return k;
}
// Sets the evaluation class to Operator, so wrapping it around evaluated() would undo that call.
// first defaults to C0; BINOMIAL, POW, MOVE2DGRID and COUNTXY pass C1, and COUNT and KIND_72 pass
// Last.
constexpr NodeKind op(NodeKind k, unsigned char operands, FirstChild first = FirstChild::C0) {
  k.eval = EvalClass::Operator;
  k.evalOperands = operands;
  k.first = first;
  return k;
}
constexpr NodeKind evaluated(NodeKind k, EvalClass eval) {
  k.eval = eval;
  return k;
}
constexpr NodeKind folded(NodeKind k, FoldRule rule) {
  k.fold = rule;
  return k;
}
// variable is true for IDENT and KIND_6 and false for VALUE and ENUM, the other leaves.
constexpr NodeKind leaf(NodeKind k, bool variable) {
  k.leaf = true;
  k.variable = variable;
  return k;
}
constexpr NodeKind patterns(NodeKind k) {
  k.expandsPatterns = true;
  return k;
}

// Short names for the two arities the rows use most.
constexpr BuildArity kCounted = BuildArity::Counted;
constexpr BuildArity kFixed = BuildArity::Fixed;

// A one-operand function of the language: sqr(x), sin(x), ...
constexpr NodeKind math(char const* symbol, char const* open) {
  // One operand at every stage: a unary text, built with exactly one operand, and evaluated as an
  // operator on one operand.
  return op(built(kind(symbol, unary(open)), kFixed, 1), 1);
}
// A comparison or logic operator that only rewrites and other subsystems
// create: evaluated, never built from a text.
constexpr NodeKind logic(char const* text) { return op(kind(kUnknownOp, infix(text)), 2); }

}  // namespace

// A row's place in the array is the number in its leading comment, 0 through 74. Of the logic
// rows, only EQ, AND and OR are also wrapped in built with two operands; the other comparisons
// stay unbuilt. HASH is evaluated as ChildCount instead of as an operator. MOVE2DGRID and COUNTXY
// are built as Counted, while their text prints a fixed five and six operands.
NodeKind const kNodeKinds[kNodeKindCount] = {
    /* 0 FUNCTION */
    built(kind("FUNCTION", TextLayout{TextForm::Joined, "(", ", ", ")", 0, true}), kCounted),
    /* 1 VALUE */
    leaf(evaluated(kind(" VALUE ", TextLayout{TextForm::Value, "", "", "", 0, false}),
                   EvalClass::Constant),
         false),
    /* 2 IDENT */ leaf(evaluated(kind("IDENT ", kIdentText), EvalClass::Variable), true),
    /* 3 KIND_3 */ kind(kUnknownOp, kIdentText),
    /* 4 LOOKUP */
    evaluated(built(kind(kUnknownOp, TextLayout{TextForm::Lookup, "", "", "", 0, false}),
                    BuildArity::Lookup),
              EvalClass::Lookup),
    /* 5 KIND_5 */ kind(kUnknownOp, kErrorText),
    /* 6 KIND_6 */ leaf(evaluated(kind(kUnknownOp, kIdentText), EvalClass::Variable), true),
    /* 7 ADD */ folded(op(built(kind("+", joined("(", " + ", ")")), kFixed, 2), 1), FoldRule::Sum),
    /* 8 MUL */ folded(op(built(kind("*", joined("(", " * ", ")")), kFixed, 2), 1), FoldRule::Prod),
    /* 9 PROD */
    patterns(
        folded(op(built(kind("PROD", joined("prod(", ", ", ")")), kCounted), 1), FoldRule::Prod)),
    /* 10 SUM */
    patterns(folded(op(built(kind("SUM", joined("sum(", ", ", ")")), kCounted), 1), FoldRule::Sum)),
    /* 11 MASSACTION */ kind("MassAction", unary("MassAction(")),
    /* 12 KIND_12 */ kind(kUnknownOp, kErrorText),
    /* 13 DIV */ folded(op(built(kind("/", infix("/")), kFixed, 2), 2), FoldRule::Divide),
    /* 14 MOD */ op(built(kind("%", infix("%")), kFixed, 2), 2),
    /* 15 MINUS */ folded(op(built(kind("-", infix("-")), kFixed, 2), 2), FoldRule::Minus),
    /* 16 UMINUS */ op(built(kind(kUnknownOp, unary("(-")), kFixed, 1), 1),
    /* 17 BIOMASS */ built(kind(kUnknownOp, unary("MassAction(")), kFixed, 1),
    /* 18 BIOLEVEL */ kind("BIOLEVEL", fixed("LevelInterpretation(", ",", ")", 2)),
    /* 19 LINLOG */ math("linlog", "linlog("),
    /* 20 NLINLOG */ math("nlinlog", "nlinlog("),
    /* 21 BINOMIAL */
    op(built(kind("BINOMIAL", fixed("binomial(", ",", ")", 2)), kFixed, 2), 2, FirstChild::C1),
    /* 22 POW */ op(built(kind("POW", fixed("pow(", ",", ")", 2)), kFixed, 2), 2, FirstChild::C1),
    /* 23 SQR */ math("SQR", "sqr("),
    /* 24 SQRT */ math("SQRT", "sqrt("),
    /* 25 SIN */ math("SIN", "sin("),
    /* 26 ASIN */ math("ASIN", "asin("),
    /* 27 ABS */ math("ABS", "abs("),
    /* 28 CEIL */ math("CEIL", "ceil("),
    /* 29 FLOOR */ math("FLOOR", "floor("),
    /* 30 EXP */ math("EXP", "exp("),
    /* 31 COS */ math("COS", "cos("),
    /* 32 ACOS */ math("ACOS", "acos("),
    /* 33 TAN */ math("TAN", "tan("),
    /* 34 ATAN */ math("ATAN", "atan("),
    /* 35 LOG */ math("LOG", "log("),
    /* 36 LOG10 */ math("LOG10", "log10("),
    /* 37 EQ */ built(logic("="), kFixed, 2),
    /* 38 NEQ */ logic("!="),
    /* 39 LEQ */ logic("<="),
    /* 40 GEQ */ logic(">="),
    /* 41 LESS */ logic("<"),
    /* 42 GREAT */ logic(">"),
    /* 43 NOT */ op(kind(kUnknownOp, fixed("!", "", "", 1)), 1),
    /* 44 AND */ built(logic("&"), kFixed, 2),
    /* 45 OR */ built(logic("|"), kFixed, 2),
    /* 46 KIND_46 */ op(kind(kUnknownOp, TextLayout{TextForm::Nothing, "", "", "", 0, false}), 2),
    /* 47 IMPLIES */ logic("->"),
    /* 48 IMPLIED_BY */ logic("<-"),
    /* 49 EQUIVALENT */ logic("<->"),
    /* 50 MIN */
    patterns(folded(op(built(kind("MIN", joined("min(", ", ", ")")), kCounted), 1), FoldRule::Min)),
    /* 51 MAX */
    patterns(folded(op(built(kind("MAX", joined("max(", ", ", ")")), kCounted), 1), FoldRule::Max)),
    /* 52 PRED */ built(kind("PRED", kErrorText), kFixed, 1),
    /* 53 SUCC */ built(kind("SUCC", kErrorText), kFixed, 1),
    /* 54 QSTRING */ kind(kUnknownOp, kErrorText),
    /* 55 SUBSTR */ built(kind(kUnknownOp, kErrorText), kFixed, 3),
    /* 56 CONCAT */ built(kind(kUnknownOp, kErrorText), kFixed, 2),
    /* 57 LENGTH */ built(kind(kUnknownOp, kErrorText), kFixed, 1),
    /* 58 HASH */
    patterns(evaluated(built(kind("#", joined("#(", ", ", ")")), kCounted), EvalClass::ChildCount)),
    /* 59 ENUM */ leaf(evaluated(kind(" ENUM ", kErrorText), EvalClass::Constant), false),
    /* 60 MOVE2DGRID */
    op(built(kind("MOVE2DGRID", fixed("Move2DGrid(", ",", ")", 5)), kCounted), 5, FirstChild::C1),
    /* 61 COUNTXY */
    op(built(kind("COUNTXY", fixed("CountXY(", ",", ")", 6)), kCounted), 6, FirstChild::C1),
    /* 62 PARAM */ kind("PARAM", kErrorText),
    /* 63 TIME */ kind("TIME", TextLayout{TextForm::Literal, "time", "", "", 0, false}),
    /* 64 DERIVATIVE */ built(kind("DERIVATIVE", unary("d(")), kFixed, 1),
    /* 65 DERIVATIVE2 */ built(kind("DERIVATIVE2", unary("d2(")), kFixed, 1),
    /* 66 IMMEDIATE */ kind(kUnknownOp, unary("ImmediateFiring(")),
    /* 67 DETERMISTIC */ kind("DETERMISTIC", unary("DeterministicFiring(")),
    /* 68 SCHEDULED */ built(kind("SCHEDULED", fixed("ScheduledFiring(", ",", ")", 3)), kFixed, 3),
    /* 69 REGEX */ kind(kUnknownOp, TextLayout{TextForm::Literal, "@{", "", "}@", 0, true}),
    /* 70 VARDEF */
    patterns(built(kind(kUnknownOp, TextLayout{TextForm::Joined, " = { ", ", ", "}", 0, true}),
                   kCounted)),
    /* 71 COUNT */
    op(built(kind(kUnknownOp, TextLayout{TextForm::Count, "count(", "", ")", 0, false}), kCounted),
       1, FirstChild::Last),
    /* 72 KIND_72 */ op(kind(kUnknownOp, kErrorText), 1, FirstChild::Last),
    /* 73 EQUAL_SUFFIX */ built(kind(kUnknownOp, joined("EQS(", ",", ")")), kCounted),
    /* 74 SUFFIX */ built(kind(kUnknownOp, fixed("", ":", "", 2)), kFixed, 2),
};

// A row with nothing but kind()'s defaults: refused evaluation, error text, no build and no
// folding.
NodeKind const kUnknownNodeKind = kind(kUnknownOp, kErrorText);

}  // namespace quor::functions
