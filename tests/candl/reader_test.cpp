// The CANDL reader: the builder calls it makes, the elements and texts it
// builds, the kinds it gives, and every way it refuses a text.
#include "candl_test_util.h"
#include "support/small_stack.h"

#include <quor/colexpr/colexpr_parser.h>

#include <filesystem>
#include <tuple>
#include <vector>

namespace quor::candl::test {
namespace {

using namespace quor::andl;

using quor::andl::test::RecordingBuilder;

// An empty bracket and an empty body still give exactly two builder calls, the type and then the
// name, and the name comes out as the empty string.
TEST(CandlReader, SmallestNetCallsOnlySetTypeAndSetName) {
  RecordingBuilder b;
  ASSERT_TRUE(readInto(b, "colpn [] {}"));
  EXPECT_EQ(b.calls, (std::vector<std::string>{"setType 8", "setName "}));
  EXPECT_EQ(b.get()->name_, "");
}

// A path that does not open makes parse return false, with nothing written on standard error and
// no builder call at all. Compare the unreadable directory below, which throws instead.
TEST(CandlReader, MissingFileGivesFalseAndBuildsNothing) {
  RecordingBuilder b;
  candl_parser p(&b);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(p.parse("/nonexistent/dir/net.candl"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(b.calls.empty());
}

// The calls follow the order of the sections in the text. The type and name come last even though
// the name stands first in the text. "valuesets [v] g: int k" gives the value-set, group and
// constant calls in that order.
TEST(CandlReader, BuilderCallsFollowTheTextAndEndWithTypeAndName) {
  RecordingBuilder b;
  ASSERT_TRUE(readInto(b,
                       "colspn [n] { functions: f() = 1; constants: valuesets [v] g: int k; "
                       "colorsets: CS = {a}; variables: CS : x; colorfunctions: CS h() { a }; "
                       "places: CS p = 1`a; observers: place: o = p; transitions: t : : ; "
                       "coarse: place: c = p; }"));
  EXPECT_EQ(b.calls,
            (std::vector<std::string>{
                "addFunction f", "registerValueSet v", "registerGroup g", "addConstant k",
                "addColorset CS", "addVariable x", "addColorFunction h", "addPlace p",
                "addObserver o", "addTransition t", "addCoarse c", "setType 10", "setName n"}));
}

// The tokens between the brackets are glued with their blanks dropped: "my - net .2" gives
// "my-net.2", and "a b" gives "ab".
TEST(CandlReader, NetNameIsItsTokensWithNothingBetween) {
  EXPECT_EQ(parseNet("colpn [my - net .2] {}")->name_, "my-net.2");
  EXPECT_EQ(parseNet("colpn [a b] {}")->name_, "ab");
}

// Each net class maps to a net type and to the kind its places and transitions get when no kind
// header comes before them. For example, colcpn makes both continuous, and colhpn gives discrete
// places and stochastic transitions.
TEST(CandlReader, KindDefaultsPerNetClass) {
  struct Case {
    std::string kind;
    NetType type;
    PlType place;
    TrType transition;
  };
  std::vector<Case> const cases = {
      {"colpn", NetType::COLPN, PlType::NONE, TrType::NONE},
      {"colxpn", NetType::COLXPN, PlType::NONE, TrType::NONE},
      {"colspn", NetType::COLSPN, PlType::NONE, TrType::STOCHASTIC},
      {"colgspn", NetType::COLGSPN, PlType::NONE, TrType::STOCHASTIC},
      {"colxspn", NetType::COLXSPN, PlType::NONE, TrType::STOCHASTIC},
      {"colcpn", NetType::COLCPN, PlType::CONTINUOUS, TrType::CONTINUOUS},
      {"colhpn", NetType::COLHPN, PlType::DISCRETE, TrType::STOCHASTIC},
      {"coltpn", NetType::COLTPN, PlType::NONE, TrType::NONE},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.kind);
    // "CS" is not declared in this text, yet the place is built with it as its colour set. The
    // marking "1" is kept as text.
    auto net = parseNet(c.kind + " [n] { places: CS p = 1; transitions: t : : ; }");
    EXPECT_EQ(net->type_, c.type);
    ASSERT_EQ(net->places_->size(), 1u);
    auto p = net->places_->front();
    EXPECT_EQ(p->type_, c.place);
    EXPECT_EQ(p->colorset_, "CS");
    EXPECT_EQ(p->marking_, "1");
    EXPECT_FALSE(p->fixed_);
    ASSERT_EQ(net->transitions_->size(), 1u);
    auto t = net->transitions_->front();
    EXPECT_EQ(t->type_, c.transition);
    EXPECT_EQ(t->guard_, "");
    // A transition with empty condition and update parts leaves those lists null, not empty, and
    // has no rate text.
    EXPECT_EQ(t->conditions_, nullptr);
    EXPECT_EQ(t->updates_, nullptr);
    EXPECT_EQ(t->function_, "");
    EXPECT_FALSE(t->reversible_);
  }
}

// A kind header applies to every following entry of its section until the next header. The place
// and transition headers do not affect each other.
TEST(CandlReader, KindHeadersHoldUntilTheNextAndAreIndependent) {
  // Here p and q are discrete until "continuous:" makes r continuous, and "{fix}" marks only q
  // fixed. t0 comes before any header, so it takes the colcpn default, continuous. "c2" without
  // "=" gets no members.
  auto net = parseNet(
      "colcpn [n] { places: discrete: CS p = 1; CS q {fix} = 2; continuous: CS r = 3; "
      "observers: place: o1 = p; o2 = q; transition: o3 = t0; "
      "transitions: t0 : : ; immediate: t1 : : ; t2 : : ; scheduled: t3 : : ; "
      "deterministic: t4 : : ; stochastic: t5 : : ; continuous: t6 : : ; "
      "coarse: transition: c1 = t0; c2; place: c3; }");
  std::vector<std::pair<PlType, bool>> places;
  for (auto const& p : *net->places_) places.emplace_back(p->type_, p->fixed_);
  EXPECT_EQ(places,
            (std::vector<std::pair<PlType, bool>>{
                {PlType::DISCRETE, false}, {PlType::DISCRETE, true}, {PlType::CONTINUOUS, false}}));
  std::vector<ObserverType> observers;
  for (auto const& o : *net->observers_) observers.push_back(o->type_);
  EXPECT_EQ(observers, (std::vector<ObserverType>{ObserverType::PLACE, ObserverType::PLACE,
                                                  ObserverType::TRANSITION}));
  std::vector<TrType> transitions;
  for (auto const& t : *net->transitions_) transitions.push_back(t->type_);
  EXPECT_EQ(transitions,
            (std::vector<TrType>{TrType::CONTINUOUS, TrType::IMMEDIATE, TrType::IMMEDIATE,
                                 TrType::SCHEDULED, TrType::DETERMINISTIC, TrType::STOCHASTIC,
                                 TrType::CONTINUOUS}));
  std::vector<std::tuple<CoarseType, std::string, std::vector<std::string>>> coarse;
  for (auto const& c : *net->coarse_) coarse.emplace_back(c->type_, c->name_, c->members_);
  EXPECT_EQ(coarse, (decltype(coarse){{CoarseType::TRANSITION, "c1", {"t0"}},
                                      {CoarseType::TRANSITION, "c2", {}},
                                      {CoarseType::PLACE, "c3", {}}}));
}

// The condition signs map to kinds: none gives NONE, "<" gives LESS, ">=" gives GREATER_EQUAL and
// "=" gives EQUAL. The update signs "-", "+" and "=" give DECREASE, INCREASE and ASSIGN, and op_
// keeps the sign itself. The text after the third colon is the rate.
TEST(CandlReader, TransitionWithGuardArcsAndRate) {
  auto net = parseNet(
      "colpn [n] { transitions: t {rev} {x > 1} : [p {1}] & [q < {2}] & [r >= {x}] & "
      "[s = {y}] : [p - {1}] & [q + {x}] & [s = {0}] : 0.5 ; u {[x]} : : ; }");
  auto t = net->transitions_->front();
  EXPECT_TRUE(t->reversible_);
  EXPECT_EQ(t->guard_, "x>1");
  EXPECT_EQ(t->function_, "0.5");
  std::vector<std::tuple<CondType, std::string, std::string>> conditions;
  for (auto const& c : *t->conditions_) conditions.emplace_back(c->type_, c->place_, c->value_);
  EXPECT_EQ(conditions, (decltype(conditions){{CondType::NONE, "p", "1"},
                                              {CondType::LESS, "q", "2"},
                                              {CondType::GREATER_EQUAL, "r", "x"},
                                              {CondType::EQUAL, "s", "y"}}));
  std::vector<std::tuple<UpdateType, char, std::string, std::string>> updates;
  for (auto const& u : *t->updates_) updates.emplace_back(u->type_, u->op_, u->place_, u->value_);
  EXPECT_EQ(updates, (decltype(updates){{UpdateType::DECREASE, '-', "p", "1"},
                                        {UpdateType::INCREASE, '+', "q", "x"},
                                        {UpdateType::ASSIGN, '=', "s", "0"}}));
  // In u, the braced "[x]" is taken as the guard, brackets included, and the transition is not
  // reversible.
  auto u = at(*net->transitions_, 1);
  EXPECT_FALSE(u->reversible_);
  EXPECT_EQ(u->guard_, "[x]");
}

// Parameter lists and bodies are stored as glued texts, so "a, b" is kept as "a,b". A colour set
// is cyclic unless marked "acyclic".
TEST(CandlReader, DeclarationsAndTheirTexts) {
  auto net = parseNet(
      "colpn [n] { functions: f(a, b) = a * b; g() = 1; "
      "colorsets: enum CS = {a, b}; acyclic int N = {1..5}; string S = {\"x-1\"}; "
      "D = PROD(CS, N); "
      "variables: CS : x; PROD(CS,N) : y; "
      "colorfunctions: CS f(CS a, N b) { a }; CS g() { 1 }; }");
  std::vector<std::pair<std::string, std::string>> functions;
  for (auto const& f : *net->functions_) functions.emplace_back(f->params_, f->body_);
  EXPECT_EQ(functions, (decltype(functions){{"a,b", "a*b"}, {"", "1"}}));

  std::vector<std::tuple<std::string, std::string, ColorsetType, bool>> sets;
  for (auto const& c : *net->colorsets_)
    sets.emplace_back(c->name_, c->definition_, c->type_, c->cyclic_);
  // A definition without a type keyword, as for D, comes out with the INT type.
  EXPECT_EQ(sets, (decltype(sets){{"CS", "{a,b}", ColorsetType::ENUM, true},
                                  {"N", "{1..5}", ColorsetType::INT, false},
                                  {"S", "{\"x-1\"}", ColorsetType::STRING, true},
                                  {"D", "PROD(CS,N)", ColorsetType::INT, true}}));

  std::vector<std::pair<std::string, std::string>> variables;
  for (auto const& v : *net->variables_) variables.emplace_back(v->colorset_, v->name_);
  // A variable's colour set may be a product expression, stored glued as "PROD(CS,N)".
  EXPECT_EQ(variables, (decltype(variables){{"CS", "x"}, {"PROD(CS,N)", "y"}}));

  auto f = net->colorFunctions_->front();
  EXPECT_EQ(f->ret_, "CS");
  EXPECT_EQ(f->params_,
            (std::vector<std::pair<std::string, std::string>>{{"CS", "a"}, {"N", "b"}}));
  EXPECT_EQ(f->body_, "a");
  // A colour function with empty parentheses has an empty parameter list.
  EXPECT_TRUE(net->colorFunctions_->back()->params_.empty());
}

// The values are set against the value-set list [main : alt]. Named values go to their name's
// position, so "[alt = 2 : main = 1]" gives {"1","2"}, and "[alt = 2]" leaves main empty. A lone
// bracketed item without ":" or a name, such as "[5]" or "[x == 5]", is an ordinary expression and
// keeps its brackets.
TEST(CandlReader, ConstantValuesPositionalAndNamed) {
  struct Case {
    std::string entry;
    std::vector<std::string> values;
  };
  std::vector<Case> const cases = {
      {"int k;", {}},
      {"int k = N + 1;", {"N+1"}},
      {"int k = [alt = 2 : main = 1];", {"1", "2"}},
      {"int k = [alt = 2];", {"", "2"}},
      {"int k = [unknown = 7];", {"7"}},
      {"int k = [1::3];", {"1", "", "3"}},
      {"int k = [ ];", {""}},
      {"int k = [5];", {"[5]"}},
      {"int k = [5] + 1;", {"[5]+1"}},
      {"int k = [1 : x = 5];", {"1", "x=5"}},
      {"int k = [x == 5];", {"[x==5]"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.entry);
    auto net = parseNet("colpn [n] { constants: valuesets [main : alt] " + c.entry + " }");
    ASSERT_EQ(net->constants_->size(), 1u);
    EXPECT_EQ(net->constants_->front()->values_, c.values);
  }
  // A positional value after a named one is refused at that value: "2" is at column 41.
  EXPECT_EQ(parseError("colpn [n] { constants: int k = [x = 1 : 2]; }"), errorAt(1, 41, "2"));
}

// Constants before any group label are put in the group "all", and each label holds until the next
// one.
TEST(CandlReader, ConstantGroupsHoldUntilTheNextLabel) {
  auto net = parseNet("colpn [n] { constants: int z; g1: int a; double b; g2: double c; }");
  std::vector<std::tuple<std::string, std::string, ConstantType>> constants;
  for (auto const& c : *net->constants_) constants.emplace_back(c->name_, c->group_, c->type_);
  EXPECT_EQ(constants, (decltype(constants){{"z", "all", ConstantType::INT},
                                            {"a", "g1", ConstantType::INT},
                                            {"b", "g1", ConstantType::DOUBLE},
                                            {"c", "g2", ConstantType::DOUBLE}}));
}

// The texts of expressions: tokens are glued, and a blank stays only where
// the glued tokens would read as other colour-expression tokens than the
// file holds. Either way the colour-expression parser reads the stored text
// as it reads the text in the file: the same tree, or the same error.
TEST(CandlReader, ExpressionTextsReadAsTheFileReads) {
  struct Case {
    std::string inFile;
    std::string stored;
  };
  // For example, "x < -1" keeps its blank because gluing would turn it into "x <-1", which is a
  // different token sequence. Comments become one blank, even a line comment of 150 characters.
  std::vector<Case> const cases = {
      {"x + 1 , y", "x+1,y"},
      {"f ( x , 2 )", "f(x,2)"},
      {"a b", "a b"},
      {"1 2", "1 2"},
      {"x <-1", "x<-1"},
      {"x < -1", "x< -1"},
      {"x - -1", "x- -1"},
      {"a + +b", "a+ +b"},
      {"a < >b", "a< >b"},
      {"a - > b", "a- >b"},
      {"a = = b", "a= =b"},
      {"a ! = b", "a! =b"},
      {"a & & b", "a& &b"},
      {"a | | b", "a| |b"},
      {"a < = b", "a< =b"},
      {"a > = b", "a> =b"},
      {"a / / b", "a/ /b"},
      {"a / * b", "a/ *b"},
      {"a/**/b", "a b"},
      {"a // note\n b", "a b"},
      {"a // " + std::string(150, 'c') + "\n b", "a b"},
      {"x \\in S", "x\\inS"},
      {"{1..5}", "{1..5}"},
      {"{1 .. 5}", "{1..5}"},
      {"{1. .5}", "{1. .5}"},
      {"1 .5", "1 .5"},
      {"x . 5", "x. 5"},
      {"1e +5", "1e +5"},
      {"1e+ 5", "1e+ 5"},
      {"\"ab\" ++ x", "\"ab\"++x"},
      {"1`a ++ 2`b", "1`a++2`b"},
      {"(x, y) -> ~z", "(x,y)->~z"},
  };
  // The texts are compared by what the colour-expression parser makes of them, not only by their
  // characters.
  quor::colexpr::colexpr_node_parser colexpr;
  // The tree's text, or the cause of the refusal without the quoted text.
  auto reading = [&](std::string const& text) -> std::string {
    try {
      return colexpr(text).toString();
    } catch (quor::exc::Exc const& e) {
      std::string const message = e.getMsg();
      // The message is cut before " when parsing color expression", which quotes the text. Without
      // the cut, a stored text and its file form would never match on refusal.
      return "refused: " + message.substr(0, message.find(" when parsing color expression"));
    }
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.inFile);
    auto net = parseNet("colpn [n] { places: CS p = " + c.inFile + "; }");
    ASSERT_EQ(net->places_->size(), 1u);
    std::string const stored = net->places_->front()->marking_;
    EXPECT_EQ(stored, c.stored);
    // Both texts give the same tree text, or the same refusal cause.
    EXPECT_EQ(reading(stored), reading(c.inFile));
  }
}

// Colour-set definitions, variable colour sets, guards, condition values and update values are
// each checked as colour expressions. The thrown message quotes the glued expression.
TEST(CandlReader, RejectedColourExpressionsNameTheirLine) {
  struct Case {
    std::string text;
    std::string expression;
    int line;
  };
  // Unbraced texts are checked at the token after them, braced ones at
  // their closing brace.
  std::vector<Case> const cases = {
      {"colpn [n] { colorsets:\n CS = {a,,b}\n\n;\n}", "{a,,b}", 4},
      {"colpn [n] { variables:\n CS DS\n : x;\n}", "CS DS", 3},
      {"colpn [n] { transitions:\n t {x >\n} : : ;\n}", "x>", 3},
      {"colpn [n] { transitions:\n t : [p {1 +}] : ;\n}", "1+", 2},
      {"colpn [n] { transitions:\n t : : [p - {a b}] ;\n}", "a b", 2},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    auto const [message, err] = readFailure(c.text);
    EXPECT_NE(message.find(" when parsing color expression <" + c.expression + ">\n"),
              std::string::npos)
        << message;
    // Standard error starts with the line and the glued expression, for example "in line : 4 at
    // color expression: {a,,b}" for the first case.
    std::string const report =
        "in line : " + std::to_string(c.line) + " at color expression: " + c.expression + "\n";
    // The report, then the exception's text written by the reader.
    EXPECT_EQ(err.substr(0, report.size()), report);
    // The exception's own text follows somewhere in what was captured.
    EXPECT_NE(err.find(message), std::string::npos) << err;
  }
  // Markings, constant values, function bodies and rates are not checked.
  auto net = parseNet(
      "colpn [n] { functions: f() = ,,; constants: int k = ,,; colorfunctions: CS g() { ,, }; "
      "places: CS p = ,,; transitions: t : : : ,, ; }");
  // Invalid text in the unchecked places is stored as written, so ",," is kept as the marking.
  EXPECT_EQ(net->places_->front()->marking_, ",,");
}

// The column is the 1-based column of the last character of the token named. For example, "Colpn"
// is reported at column 5. At the end of input, the column is the last one read and the token is
// empty; an empty text gives column 0.
TEST(CandlReader, SyntaxErrorsNameLineColumnAndToken) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string error;
  };
  // Words such as "place" and "group" cannot be used as names, and a place needs a marking. Bytes
  // of no token are shown in the message as "\x80" or "\x00".
  std::vector<Case> const cases = {
      {"", errorAt(1, 0, "")},
      {"colpn [n] {", errorAt(1, 11, "")},
      {"colpn [n] {} x", errorAt(1, 14, "x")},
      {"colpn [n] { /* open", errorAt(1, 12, "")},
      {"pn [n] {}", errorAt(1, 2, "pn")},
      {"Colpn [n] {}", errorAt(1, 5, "Colpn")},
      {"colpn [n] { places: colorsets: }", errorAt(1, 29, "colorsets")},
      {"colpn [n] { constants: int place = 1; }", errorAt(1, 32, "place")},
      {"colpn [n] { constants: group: int k; }", errorAt(1, 28, "group")},
      {"colpn [n] { places: CS p = a ? b; }", errorAt(1, 30, "?")},
      {"colpn [n] { places: CS p = f(); }", errorAt(1, 30, ")")},
      {"colpn [n] { places: CS p; }", errorAt(1, 25, ";")},
      {"colpn [n] { transitions: t {x > 1} {rev} : : ; }", errorAt(1, 36, "{")},
      {"colpn [n] { transitions: t : [p <= {1}] : ; }", errorAt(1, 34, "<=")},
      {"colpn [n] { transitions: t : : [p - {}] ; }", errorAt(1, 38, "}")},
      {"colpn [n] {\n observers: o = 1; }", errorAt(2, 13, "o")},
      {"colpn [n] {\ncoarse:\n  c;\n}", errorAt(3, 3, "c")},
      // A character of no token is an error where it stands, never dropped.
      {"colpn [n] { places: CS k\xCE\xB1 = 1; }", errorAt(1, 25, "\xCE\xB1")},
      {"colpn [n] { places: CS p = $1; }", errorAt(1, 28, "$")},
      {"colpn [n] { places: CS p = x \\ y; }", errorAt(1, 30, "\\")},
      {"colpn [n] { places: CS p = 'a'; }", errorAt(1, 28, "'")},
      {"colpn [n] { places: CS p = \"\"; }", errorAt(1, 28, "\"")},
      {"colpn [n] { places: CS p = \"a b\"; }", errorAt(1, 28, "\"")},
      {"colpn [n] { places: CS p = \x80; }", errorAt(1, 28, "\\x80")},
      {"colpn [n] { places: CS p = 1\0; }"s, errorAt(1, 29, "\\x00")},
      // CR LF, a lone CR, LF and FF end a line once.
      {"colpn [n] {\r\nplaces:\r\n  CS p;\r\n}", errorAt(3, 7, ";")},
      {"colpn [n] {\rplaces:\n  CS p;\f}", errorAt(3, 7, ";")},
      {"colpn [n] { /* a\r\nb */\r\nplaces: CS p; }", errorAt(3, 13, ";")},
      // A line comment takes its columns, NUL bytes too, up to its line end,
      // however long it is.
      {"colpn [n] { //" + std::string(150, 'a') + "\f x }", errorAt(2, 167, "x")},
      {"colpn [n] { // a\0b\n x }"s, errorAt(2, 2, "x")},
      {"colpn [n] { /*" + std::string(150, '*') + "/ x }", errorAt(1, 14, "x")},
      // A byte-order mark at the start is no character of the text.
      {"\xEF\xBB\xBF"
       "colpn [n] { x }",
       errorAt(1, 13, "x")},
      {"colpn \xEF\xBB\xBF[n] {}", errorAt(1, 7, "\xEF\xBB\xBF")},
  };
  // Each case is read with a fresh builder, and the message is compared with errorAt in full.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    auto const [message, err] = readFailure(c.text);
    EXPECT_EQ(message, c.error);
    // The reader writes the exception's text on standard error.
    EXPECT_NE(err.find(message), std::string::npos);
  }
}

// The builder's own exception for the second p reaches the caller with its message unchanged.
TEST(CandlReader, BuilderRefusalsPassThrough) {
  auto const [message, err] = readFailure("colpn [n] { places: CS p = 1; CS p = 2; }");
  EXPECT_EQ(message, "non unique identifier: p");
  // A second definition of a function, colour set or colour function is
  // refused at its line, as a constant's is; the first one stays.
  struct Case {
    char const* text;
    char const* error;
  } const cases[] = {
      {"colpn [n] { functions: f() = 1;\n f(x) = 2; }",
       "non unique identifier: f (function on the line 2)"},
      {"colpn [n] { colorsets: A = {1..3};\n\n A = {1..4}; }",
       "non unique identifier: A (colour set on the line 3)"},
      {"colpn [n] { colorsets: A = {1..3};\n colorfunctions: A g(A x) { x + 1 };\n"
       "  A g(A x) { x + 2 }; }",
       "non unique identifier: g (colour function on the line 3)"},
  };
  // Duplicate functions, colour sets and colour functions name the kind and the line of the second
  // definition.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readFailure(c.text).first, c.error);
  }
  // What was handed over before the error stays in the builder.
  simple_net_builder b;
  // The place p was handed to the builder before "$" failed, so that place is kept.
  EXPECT_THROW(readInto(b, "colpn [n] { places: CS p = 1; CS q = $; }"), quor::exc::ParseExc);
  EXPECT_EQ(b.get()->places_->size(), 1u);
}

// Each bad text ends in a different reader state. After each one, the good text must read as if it
// were the first text read.
TEST(CandlReader, EveryReadStartsFromAFreshState) {
  std::string const good = "colpn [n] {\n places: CS p = 1;\n transitions: t : : ;\n}";
  // A read that ends inside a comment, inside a constant list and with
  // kinds set must not leave anything to the next one.
  std::vector<std::string> const bad = {
      "colcpn [m] { places: discrete: CS q = 1; observers: place: o = 1; /* open",
      "colhpn [m] { constants: valuesets [a] int k = [a = 1 : ",
      "colspn [m] { transitions: immediate: t : : ; coarse: place: c; x }",
  };
  for (auto const& text : bad) {
    SCOPED_TRACE(text);
    quor::andl::simple_net_builder scratch;
    EXPECT_THROW(readInto(scratch, text), quor::exc::ParseExc);
    auto net = parseNet(good);
    // The class and the kind headers of the bad texts must not carry over: the net is COLPN, and
    // its place and transition have no kind.
    EXPECT_EQ(net->type_, NetType::COLPN);
    EXPECT_EQ(net->places_->front()->type_, PlType::NONE);
    EXPECT_EQ(net->transitions_->front()->type_, TrType::NONE);
    EXPECT_EQ(parseError(good + " $"), errorAt(4, 3, "$"));
    // An observer without a kind header is still refused, so the earlier "place:" header did not
    // carry over.
    EXPECT_EQ(parseError("colpn [n] { observers: o = 1; }"), errorAt(1, 24, "o"));
  }
}

// The text before the first "(" is 27 characters long. The first 10000 levels are accepted, and
// the 10001st "(" at column 27 + 10001 = 10028 is refused with the nesting reason.
TEST(CandlReader, DeepNestingIsRefusedAsAParseErrorOnASmallStack) {
  std::string const deep = "colpn [n] { places: CS p = " + std::string(20000, '(') + "1" +
                           std::string(20000, ')') + "; }";
  // The read runs on a small stack, so reaching the limit must end as a parse error before the
  // stack runs out.
  std::string const message = quor::test::onSmallStack([&] { return parseError(deep); });
  EXPECT_EQ(message, errorAt(1, 27 + 10001, "(", "nesting deeper than 10000 levels")) << message;
  // Nesting well within the limit is read, and a deep guard is checked.
  std::string const guard = std::string(3000, '(') + "x" + std::string(3000, ')');
  auto net = quor::test::onSmallStack(
      [&] { return parseNet("colpn [n] { transitions: t {" + guard + "} : : ; }"); });
  EXPECT_EQ(net->transitions_->front()->guard_, guard);
}

// Unlike a missing file, which gives false, input that cannot be read throws a ParseExc.
TEST(CandlReader, UnreadableInputIsAParseError) {
  // A directory opens for reading but cannot be read.
  simple_net_builder b;
  candl_parser p(&b);
  auto const dir = std::filesystem::temp_directory_path();
  ::testing::internal::CaptureStderr();
  try {
    p.parse(dir.string());
    ADD_FAILURE() << "no exception";
  } catch (quor::exc::ParseExc const& e) {
    // rfind with position 0 checks that the message begins with this text and the path.
    EXPECT_EQ(e.getMsg().rfind("CANDL: could not read " + dir.string(), 0), 0u) << e.getMsg();
  }
  ::testing::internal::GetCapturedStderr();
  // The reader is usable afterwards.
  EXPECT_TRUE(readInto(b, "colpn [ok] {}"));
  EXPECT_EQ(b.get()->name_, "ok");
}

}  // namespace
}  // namespace quor::candl::test
