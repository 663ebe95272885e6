/*
 * Tests of the ANDL reader, each writing a text to a TempFile, running andl_parser over it with a
 * RecordingBuilder or simple_net_builder, and checking the net built, the order of builder calls,
 * or the error message, whose expected form comes from errorAt with line, column and token.
 * parseNet and parseError cover the common case of one text read by a fresh parser. A few tests
 * reuse one parser over several files to show that nothing carries over from a failed read. The
 * nesting tests run inside onSmallStack, so the reader must reach its depth limit without
 * exhausting that stack.
 */
#include "andl_test_util.h"
#include "support/small_stack.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quor::andl::test {
namespace {

// The empty body makes no calls of its own: only the type and the name reach the builder, the type
// recorded as the number 0 for class pn.
TEST(AndlReader, EmptyNetCallsOnlySetTypeAndSetName) {
  RecordingBuilder b;
  TempFile f("pn [] { }");
  andl_parser p(&b);
  ASSERT_TRUE(p.parse(f.path()));
  EXPECT_EQ(b.calls, (std::vector<std::string>{"setType 0", "setName "}));
  auto net = b.get();
  EXPECT_EQ(net->type_, NetType::PN);
  EXPECT_EQ(net->name_, "");
  EXPECT_TRUE(net->places_->empty());
  EXPECT_TRUE(net->transitions_->empty());
}

// A missing file is reported by a false return, not a ParseExc, and before anything reaches the
// builder; an exception here would fail the test, since nothing catches it.
TEST(AndlReader, MissingFileGivesFalseAndBuildsNothing) {
  RecordingBuilder b;
  andl_parser p(&b);
  EXPECT_FALSE(p.parse("/nonexistent/dir/net.andl"));
  EXPECT_TRUE(b.calls.empty());
}

// The tokens between the brackets are joined with the blanks between them dropped, so "my net-1.0"
// gives "mynet-1.0" and a bare number is a name too.
TEST(AndlReader, NetNameIsItsTokensConcatenated) {
  EXPECT_EQ(parseNet("xpn [my net-1.0] {}")->name_, "mynet-1.0");
  EXPECT_EQ(parseNet("tpn [ 42 ] {}")->type_, NetType::TPN);
}

// With no kind header, each net class sets the kinds of places and transitions: hpn gives discrete
// places and stochastic transitions, while pn leaves both NONE.
TEST(AndlReader, KindDefaultsPerNetClass) {
  struct Case {
    std::string cls;
    NetType type;
    PlType place;
    TrType transition;
  };
  std::vector<Case> cases = {
      {"pn", NetType::PN, PlType::NONE, TrType::NONE},
      {"xpn", NetType::XPN, PlType::NONE, TrType::NONE},
      {"spn", NetType::SPN, PlType::NONE, TrType::STOCHASTIC},
      {"gspn", NetType::GSPN, PlType::NONE, TrType::STOCHASTIC},
      {"xspn", NetType::XSPN, PlType::NONE, TrType::STOCHASTIC},
      {"cpn", NetType::CPN, PlType::CONTINUOUS, TrType::CONTINUOUS},
      {"hpn", NetType::HPN, PlType::DISCRETE, TrType::STOCHASTIC},
      {"tpn", NetType::TPN, PlType::NONE, TrType::NONE},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.cls);
    auto net = parseNet(c.cls + " [n] { places: p = 1; transitions: t : : ; }");
    EXPECT_EQ(net->type_, c.type);
    ASSERT_EQ(net->places_->size(), 1u);
    EXPECT_EQ(net->places_->front()->type_, c.place);
    ASSERT_EQ(net->transitions_->size(), 1u);
    auto t = net->transitions_->front();
    EXPECT_EQ(t->type_, c.transition);
    // A transition written "t : : ;" gets null condition and update lists, not empty ones, and an
    // empty rate text.
    EXPECT_EQ(t->conditions_, nullptr);
    EXPECT_EQ(t->updates_, nullptr);
    EXPECT_EQ(t->function_, "");
    EXPECT_FALSE(t->reversible_);
  }
}

// A header's kind holds for every entry up to the next header; entries before any header take the
// class defaults, here hpn's discrete places and stochastic transitions.
TEST(AndlReader, KindHeadersPersistUntilTheNextHeader) {
  auto net = parseNet(
      "hpn [n] { places: p = 1; continuous: q = 2; r = 3; "
      "transitions: t0 : : ; immediate: t1 : : ; t2 : : ; continuous: t3 : : ; "
      "scheduled: t4 : : ; deterministic: t5 : : ; stochastic: t6 : : ; }");
  auto const& pl = *net->places_;
  EXPECT_EQ(at(pl, 0)->type_, PlType::DISCRETE);
  EXPECT_EQ(at(pl, 1)->type_, PlType::CONTINUOUS);
  EXPECT_EQ(at(pl, 2)->type_, PlType::CONTINUOUS);
  std::vector<TrType> kinds;
  for (auto const& t : *net->transitions_) kinds.push_back(t->type_);
  EXPECT_EQ(kinds, (std::vector<TrType>{TrType::STOCHASTIC, TrType::IMMEDIATE, TrType::IMMEDIATE,
                                        TrType::CONTINUOUS, TrType::SCHEDULED,
                                        TrType::DETERMINISTIC, TrType::STOCHASTIC}));
}

TEST(AndlReader, ObserversAndCoarseNeedAKind) {
  EXPECT_EQ(parseError("pn [n] { observers: o = 1; }"), errorAt(1, 21, "o"));
  EXPECT_EQ(parseError("pn [n] {\ncoarse:\n  c;\n}"), errorAt(3, 3, "c"));

  // Coarse members come from a bracketed list split at ':', from one bare name after '=', or from
  // nothing at all, as for "e".
  auto net = parseNet(
      "pn [n] { observers: place: o = 1; o2 = p+q; transition: o3 = f(t); "
      "coarse: place: c = [p1 : p2]; d = p3; e; transition: f = [t1]; }");
  auto const& obs = *net->observers_;
  ASSERT_EQ(obs.size(), 3u);
  EXPECT_EQ(at(obs, 0)->type_, ObserverType::PLACE);
  EXPECT_EQ(at(obs, 1)->type_, ObserverType::PLACE);
  EXPECT_EQ(at(obs, 1)->function_, "p+q");
  EXPECT_EQ(at(obs, 2)->type_, ObserverType::TRANSITION);
  auto const& co = *net->coarse_;
  ASSERT_EQ(co.size(), 4u);
  EXPECT_EQ(at(co, 0)->members_, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(at(co, 1)->members_, (std::vector<std::string>{"p3"}));
  EXPECT_TRUE(at(co, 2)->members_.empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(at(co, i)->type_, CoarseType::PLACE);
  EXPECT_EQ(at(co, 3)->type_, CoarseType::TRANSITION);
  EXPECT_EQ(at(co, 3)->members_, (std::vector<std::string>{"t1"}));
}

// Conditions and updates keep their order and their comparison or operator; a bare "[q]" is a
// condition of kind NONE with an empty value.
TEST(AndlReader, TransitionArcsAndRate) {
  auto net = parseNet(
      "spn [n] { transitions: t{ rev } : [p >= 1] & [q] & [r < N+1] & [s = 0]"
      " : [p - 1] & [q + 1] & [s = 2] : MassAction( k1 * 2 ) ; }");
  auto t = net->transitions_->front();
  EXPECT_TRUE(t->reversible_);
  EXPECT_EQ(t->function_, "MassAction(k1*2)");
  ASSERT_NE(t->conditions_, nullptr);
  std::vector<std::tuple<CondType, std::string, std::string>> conds;
  for (auto const& c : *t->conditions_) conds.emplace_back(c->type_, c->place_, c->value_);
  EXPECT_EQ(conds, (decltype(conds){{CondType::GREATER_EQUAL, "p", "1"},
                                    {CondType::NONE, "q", ""},
                                    {CondType::LESS, "r", "N+1"},
                                    {CondType::EQUAL, "s", "0"}}));
  ASSERT_NE(t->updates_, nullptr);
  std::vector<std::tuple<UpdateType, char, std::string, std::string>> ups;
  for (auto const& u : *t->updates_) ups.emplace_back(u->type_, u->op_, u->place_, u->value_);
  EXPECT_EQ(ups, (decltype(ups){{UpdateType::DECREASE, '-', "p", "1"},
                                {UpdateType::INCREASE, '+', "q", "1"},
                                {UpdateType::ASSIGN, '=', "s", "2"}}));
  // Seven arcs: the four conditions plus the three updates.
  EXPECT_EQ(net->nrArcs(), 7u);
}

// Expression texts keep their tokens and drop the blanks and comments between them.
TEST(AndlReader, ExpressionTextsDropBlanksAndComments) {
  auto net = parseNet(
      "pn [n] { functions: f(a, b) = a /* mul */ * b; g() = 1;\n"
      "places: p = 1 *q = 2; r{ fix } = a - -b; s = ( [ x ] ) -> {y} // rest\n"
      "; }");
  auto const& fs = *net->functions_;
  EXPECT_EQ(at(fs, 0)->params_, "a,b");
  EXPECT_EQ(at(fs, 0)->body_, "a*b");
  EXPECT_EQ(at(fs, 1)->params_, "");
  auto const& pl = *net->places_;
  ASSERT_EQ(pl.size(), 3u);
  EXPECT_EQ(at(pl, 0)->name_, "p");
  // A marking runs up to the ';', so "*q = 2" belongs to p's marking rather than starting another
  // place, and three places are read, not four.
  EXPECT_EQ(at(pl, 0)->marking_, "1*q=2");
  EXPECT_TRUE(at(pl, 1)->fixed_);
  // The two minus signs of "a - -b" run together into "a--b" once the blanks are gone.
  EXPECT_EQ(at(pl, 1)->marking_, "a--b");
  // The line comment ends at the line feed, and the ';' on the next line still ends the entry.
  EXPECT_EQ(at(pl, 2)->marking_, "([x])->{y}");
}

// Each form of a constant's value with value sets main and alt: a bracket with ':' splits into one
// value per set, so "[5:6]" gives two, while "[5]" stays one text with its brackets; "[alt = 4 :
// main = x = 1]" is placed by set order, main first, only the first '=' naming the set.
TEST(AndlReader, ConstantValueForms) {
  struct Case {
    std::string value;
    std::vector<std::string> values;
  };
  std::vector<Case> cases = {
      {"", {}},
      {"= 1.5", {"1.5"}},
      {"= [5]", {"[5]"}},
      {"= [5] + [6]", {"[5]+[6]"}},
      {"= [5:6]", {"5", "6"}},
      {"= []", {""}},
      {"= [:]", {"", ""}},
      {"= [ : 2 : ]", {"", "2", ""}},
      {"= [1 : a = 2]", {"1", "a=2"}},
      {"= [f(x) : a]", {"f(x)", "a"}},
      {"= [alt = 4]", {"", "4"}},
      {"= [alt = 4 : main = x = 1]", {"x=1", "4"}},
      {"= [nosuch = 7]", {"7"}},
      {"= [a]", {"[a]"}},
      {"= [a (b)]", {"[a(b)]"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.value);
    auto net = parseNet("pn [n] { constants: valuesets [main:alt] int N " + c.value + "; }");
    ASSERT_EQ(net->constants_->size(), 1u);
    EXPECT_EQ(net->constants_->front()->values_, c.values);
  }
  // A named list is named throughout, is the whole value, and a value is
  // never empty.
  EXPECT_EQ(parseError("pn [n] { constants: int N = [a = 1 : 2]; }"), errorAt(1, 38, "2"));
  // Nothing may follow a named list within the value; the "x" at column 37 is refused.
  EXPECT_EQ(parseError("pn [n] { constants: int N = [a = 1] x; }"), errorAt(1, 37, "x"));
  // An empty value is refused at the ';' that ends it, column 29.
  EXPECT_EQ(parseError("pn [n] { constants: int N = ; }"), errorAt(1, 29, ";"));
}

TEST(AndlReader, ValueSetsAndGroups) {
  RecordingBuilder b;
  TempFile f(
      "pn [n] { constants: valuesets [main:alt] g: int a; int b; double c = 1.5; "
      "h: int d; }");
  andl_parser p(&b);
  ASSERT_TRUE(p.parse(f.path()));
  auto net = b.get();
  EXPECT_EQ(*net->valueSets_, (std::vector<std::string>{"main", "alt"}));
  std::vector<std::string> groups;
  for (auto const& c : *net->constants_) groups.push_back(c->group_);
  EXPECT_EQ(groups, (std::vector<std::string>{"g", "g", "g", "h"}));
  EXPECT_EQ(at(*net->constants_, 2)->type_, ConstantType::DOUBLE);
  // Value sets, groups and constants reach the builder as they are read, and the type and name
  // only after the body, once its closing brace is reached.
  EXPECT_EQ(b.calls, (std::vector<std::string>{"registerValueSet main", "registerValueSet alt",
                                               "registerGroup g", "addConstant a", "addConstant b",
                                               "addConstant c", "registerGroup h", "addConstant d",
                                               "setType 0", "setName n"}));

  // A constant with no group header goes to the group "all".
  auto plain = parseNet("pn [n] { constants: int a; }");
  EXPECT_EQ(plain->constants_->front()->group_, "all");
}

// The column is that of the token's last character: "int" spans 18 to 20 and is reported at 20,
// and "PN" at 2.
TEST(AndlReader, SyntaxErrorsNameLineColumnAndToken) {
  struct Case {
    std::string text;
    std::string error;
  };
  std::vector<Case> cases = {
      {"pn [n]\n{\nplaces: p ; = 1;\n}", errorAt(3, 11, ";")},
      {"pn [n] { places: p; }", errorAt(1, 19, ";")},
      {"pn [n] { places: int = 1; }", errorAt(1, 20, "int")},
      {"pn [n] { transitions: t : : place(1); }", errorAt(1, 33, "place")},
      {"pn [n] { transitions: t : [p <= 1] : ; }", errorAt(1, 31, "<=")},
      {"pn [n] { transitions: t : [p > 1] : ; }", errorAt(1, 30, ">")},
      {"pn [n] { transitions: t : [p == 1] : ; }", errorAt(1, 31, "==")},
      {"pn [n] { places: p = f(); }", errorAt(1, 24, ")")},
      {"pn [n] { places: p = 1 ? 2; }", errorAt(1, 24, "?")},
      {"pn [n] { places: p = ~1; }", errorAt(1, 22, "~")},
      {"pn [n] { group: }", errorAt(1, 14, "group")},
      {"pn [n] { places: discrete: continuous: p = 1; }", errorAt(1, 37, "continuous")},
      {"pn [n] { places: p = 1; functions: }", errorAt(1, 33, "functions")},
      {"pn [n] { places: p = 1;", errorAt(1, 23, "")},
      {"pn [n] { places: p = 1; /* open", errorAt(1, 24, "")},
      {"pn [n] {\tplaces\t:", errorAt(1, 25, "")},
      {"PN [n] {}", errorAt(1, 2, "PN")},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseError(c.text), c.error);
  }
}

// An expression's text is its tokens without what stood between them: two
// names or numbers with only blanks or a comment between them would run
// together into another one ("2 3" into 23), so they are refused where the
// second one stands.
TEST(AndlReader, WordsSplitByBlanksInAnExpressionAreRefused) {
  // The reason is added to every expected message of this test below, before that message's last
  // character.
  std::string const why =
      ": a name or number must not follow another one with only blanks or a comment between them";
  struct Case {
    std::string text;
    std::string error;
  };
  // "1. 5" is refused at "5" and "1 .5" at ".5": the blank splits a number into two numbers that
  // would otherwise read as "1.5".
  std::vector<Case> cases = {
      {"pn [n] { places: p = 2 3; }", errorAt(1, 24, "3")},
      {"pn [n] { places: p = 1;\n  q = 4\n  0; }", errorAt(3, 3, "0")},
      {"pn [n] { places: p = 1; transitions: t : [p] : [p - 1 0]; }", errorAt(1, 55, "0")},
      {"pn [n] { places: p = 1; transitions: t : [p >= 1 /* c */ 5] : ; }", errorAt(1, 51, "5")},
      {"pn [n] { places: p = 1. 5; }", errorAt(1, 25, "5")},
      {"pn [n] { places: p = 1 .5; }", errorAt(1, 25, ".5")},
      {"pn [n] { places: p = 2 e5; }", errorAt(1, 25, "e5")},
      {"pn [n] { constants: int N = a b; }", errorAt(1, 31, "b")},
      {"pn [n] { constants: int N = [a b]; }", errorAt(1, 32, "b")},
      {"pn [n] { functions: f(x) = x y; }", errorAt(1, 30, "y")},
      {"pn [n] { places: p = 1; transitions: t : : : f(k 2); }", errorAt(1, 50, "2")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    c.error.insert(c.error.size() - 1, why);
    EXPECT_EQ(parseError(c.text), c.error);
  }
  // Blanks between a word and anything else, or between words that are not
  // parts of one expression, stay as they were.
  auto net = parseNet(
      "pn [n] { constants: int N = 2 * 3; places: p = N + 1; transitions: t : [p >= 1] : "
      "[p - 1] : MassAction( N ); }");
  EXPECT_EQ(at(*net->places_, 0)->marking_, "N+1");
  EXPECT_EQ(at(*net->transitions_, 0)->function_, "MassAction(N)");
}

// The name is given to the builder when the closing brace is read, before the trailing "x" at
// column 12 fails the parse, so both calls are recorded.
TEST(AndlReader, TextAfterTheClosingBraceFailsAfterTheNetIsNamed) {
  RecordingBuilder b;
  TempFile f("pn [n] { } x");
  andl_parser p(&b);
  try {
    p.parse(f.path());
    FAIL() << "no exception";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_EQ(e.getMsg(), errorAt(1, 12, "x"));
  }
  EXPECT_EQ(b.calls, (std::vector<std::string>{"setType 0", "setName n"}));
  // Comments and blanks after the brace are fine.
  EXPECT_EQ(parseNet("pn [n] { } // done\n/* x */ \n")->name_, "n");
}

// The builder's own refusal reaches the caller as a ParseExc with its message unchanged, and the
// first "p" stays as the net's one place.
TEST(AndlReader, BuilderErrorsPassThrough) {
  simple_net_builder b;
  TempFile f("pn [n] { places: p = 1; p = 2; }");
  andl_parser p(&b);
  try {
    p.parse(f.path());
    FAIL() << "no exception";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_EQ(e.getMsg(), "non unique identifier: p");
  }
  EXPECT_EQ(b.get()->places_->size(), 1u);
}

// A constant is one name: defined twice, in one group or in two, it is
// refused at the second definition's line, which is where a reader of the
// file has to look. Its values for several value sets are one definition,
// and a place may bear a constant's name.
TEST(AndlReader, DefinitionGivenTwiceIsRefusedAtItsLine) {
  struct Case {
    char const* text;
    char const* message;
  } const cases[] = {
      {"pn [n] { constants: int N = 2;\n int N = 3; }",
       "non unique identifier: N (constant on the line 2)"},
      {"pn [n] { constants: g1: int N = 2;\n\n g2: double\n N = 3; }",
       "non unique identifier: N (constant on the line 4)"},
      {"pn [n] { constants: valuesets [a:b] int N = [a = 1 : b = 2];\n int M = [1:2];\n"
       "places: N = M; M = N; }",
       ""},
      // A function is one name too, whatever its parameters.
      {"pn [n] { functions: f() = 1;\n\n\n f(x) = 2; }",
       "non unique identifier: f (function on the line 4)"},
  };
  // The third case defines nothing twice: values for two value sets are one definition, and places
  // named N and M beside constants N and M are accepted, so no message is expected.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    simple_net_builder b;
    TempFile f(c.text);
    andl_parser p(&b);
    std::string message;
    try {
      EXPECT_TRUE(p.parse(f.path()));
    } catch (quor::exc::ParseExc const& e) {
      message = e.getMsg();
      // The refusal is raised by the builder, as its origin shows, not by the grammar.
      EXPECT_STREQ(e.origin().file, "andl_builder");
    }
    EXPECT_EQ(message, c.message);
    // The first definition stays.
    auto const& first = b.get()->constants_->empty() ? b.get()->functions_->front()->name_
                                                     : b.get()->constants_->front()->name_;
    EXPECT_EQ(first, b.get()->constants_->empty() ? "f" : "N");
  }
}

// One parser reads three files in turn; the kinds set by cpn and the unclosed comment of the first
// file must not reach the second or the third.
TEST(AndlReader, EveryParseStartsFresh) {
  simple_net_builder b;
  andl_parser p(&b);
  // Ends inside a block comment, inside an entry, with kinds set.
  TempFile broken("cpn [n]\n{\n observers: place: o = 1; /* never closed\n\n");
  try {
    p.parse(broken.path());
    FAIL() << "no exception";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_EQ(e.getMsg(), errorAt(5, 26, ""));  // line feeds in the comment count
  }
  // The second file relies on the kinds being unset again: its observer has
  // no header, so it must fail on its first line.
  TempFile second("pn [m] { observers: q = 1; }");
  // The same text on a fresh parser gives the reference message for the reused parser below.
  EXPECT_EQ(parseError("pn [m] { observers: q = 1; }"), errorAt(1, 21, "q"));
  try {
    p.parse(second.path());
    FAIL() << "no exception";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_EQ(e.getMsg(), errorAt(1, 21, "q"));
  }
  TempFile good("spn [m] { places: p = 1; transitions: t : : ; }");
  ASSERT_TRUE(p.parse(good.path()));
  auto net = b.get();
  EXPECT_EQ(net->name_, "m");
  // A place of spn has kind NONE; a leftover continuous kind from the cpn file would show here.
  EXPECT_EQ(net->places_->front()->type_, PlType::NONE);  // class spn, not cpn
  EXPECT_EQ(net->transitions_->front()->type_, TrType::STOCHASTIC);
}

// Brackets nest up to the function language's 10000 levels, whatever the
// expression around them (the PRISM reader writes nothing deeper); the
// 10001st is refused where it stands.
TEST(AndlReader, NestingBeyondTheLimitIsRefusedOnASmallStack) {
  // Builds depth copies of open, then "1", then depth copies of close.
  auto nested = [](std::string const& open, char close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    return text + "1" + std::string(static_cast<std::size_t>(depth), close);
  };
  std::string const head = "pn [n] { places: p = ";
  for (int depth : {10001, 20000}) {
    std::string msg = quor::test::onSmallStack(
        [&] { return parseError(head + nested("(", ')', depth) + "; }"); });
    // The head is 21 characters, so the first '(' stands at column 22 and the 10001st at 22 +
    // 10000 = 10022; at depth 20000 the refusal is at the same column, where the limit is first
    // passed.
    EXPECT_EQ(msg, errorAt(1, 10022, "(", ": nesting deeper than 10000 levels")) << msg;
  }
  std::string msg = quor::test::onSmallStack(
      [&] { return parseError(head + nested("{1+", '}', 10001) + "; }"); });
  // Each "{1+" is three characters, so the 10001st '{' stands at 21 + 3 * 10000 + 1 = 30022.
  EXPECT_EQ(msg, errorAt(1, 21 + 3 * 10000 + 1, "{", ": nesting deeper than 10000 levels")) << msg;
  for (auto const& [open, close] : {std::pair<std::string, char>{"(", ')'},
                                    {"[", ']'},
                                    {"{", '}'},
                                    {"(1+", ')'},
                                    {"f(x,", ')'}}) {
    // Exactly 10000 levels are accepted, and since the text has no blanks the marking equals it.
    std::string const text = nested(open, close, 10000);
    EXPECT_EQ(parseNet(head + text + "; }")->places_->front()->marking_, text) << open;
  }
}

// Only what nests counts: binary operators end the levels of the prefix
// operators before them, and an expression starts at no level, whatever
// the expression before it in the same entry left open.
TEST(AndlReader, OperatorsThatDoNotNestAreReadInAnyNumber) {
  auto repeat = [](std::string const& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  // Each deep expression stays below the limit by itself, but two of them in one entry reach 18000
  // levels if a level carried over from one expression to the next.
  std::string const deep = repeat("-", 9000) + "1";
  std::string const bracketed = repeat("(", 9000) + "1" + repeat(")", 9000);
  struct Case {
    char const* what;
    std::string net;
  } const cases[] = {
      {"binary minus", "pn [n] { places: p = 1" + repeat("-1", 20000) + "; }"},
      {"prefix minus after binary plus", "pn [n] { places: p = -1" + repeat("+-1", 20000) + "; }"},
      {"prefix minus after a product", "pn [n] { places: p = 2" + repeat("*-2", 20000) + "; }"},
      {"deep expressions one after the other",
       "pn [n] { places: p = 1; transitions: t : [p >= " + deep + "] & [p < " + deep + "] : [p + " +
           bracketed + "] & [p - " + deep + "] : " + bracketed + "; }"},
  };
  for (auto const& c : cases) {
    std::string const error = quor::test::onSmallStack([&]() -> std::string {
      try {
        parseNet(c.net);
        return "";
      } catch (quor::exc::ParseExc const& e) {
        return e.getMsg();
      }
    });
    EXPECT_EQ(error, "") << c.what;
  }
}

// The message must start with "ANDL: could not read " and the path; rfind from position 0 returns
// 0 only on that prefix.
TEST(AndlReader, UnreadableInputIsAParseError) {
  // A directory opens for reading but cannot be read.
  simple_net_builder b;
  andl_parser p(&b);
  auto dir = std::filesystem::temp_directory_path();
  try {
    p.parse(dir.string());
    FAIL() << "no exception";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_EQ(e.getMsg().rfind("ANDL: could not read " + dir.string(), 0), 0u) << e.getMsg();
  }
  // The reader is usable afterwards.
  TempFile good("pn [ok] { }");
  EXPECT_TRUE(p.parse(good.path()));
  EXPECT_EQ(b.get()->name_, "ok");
}

TEST(AndlReader, CharactersOfNoTokenAreRefusedWhereTheyStand) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string error;
  };
  // A two-byte sequence takes a single column: after "k" at 28 it is reported at 29; single stray
  // bytes such as 0x01 or 0xFF are shown as uppercase hex escapes.
  std::vector<Case> const cases = {
      // Skipped, these would have made one name of two ('k').
      {"pn [n] { constants: double k\xce\xb1 = 1; double k\xce\xb2 = 2; }",
       errorAt(1, 29, "\xce\xb1")},
      {"pn [n] {\n  places: caf\xc3\xa9 = 1; }", errorAt(2, 14, "\xc3\xa9")},
      {"pn [n] { places: p = k$1; }", errorAt(1, 23, "$")},
      {"pn [n] { places: p = \"1\"; }", errorAt(1, 22, "\"")},
      {"pn [n] {\x01 }", errorAt(1, 9, "\\x01")},
      {"pn [n] {\x00 }"s, errorAt(1, 9, "\\x00")},
      {"pn [n] { \xff }", errorAt(1, 10, "\\xFF")},
      {"pn [n] { \x7f }", errorAt(1, 10, "\\x7F")},
      // A byte-order mark counts only at the very start.
      {"pn [n] {\xef\xbb\xbf}", errorAt(1, 9, "\xef\xbb\xbf")},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseError(c.text), c.error);
  }
  // Anything goes in comments; a byte-order mark at the start is skipped.
  EXPECT_EQ(parseNet("\xef\xbb\xbfpn [n] { /* caf\xc3\xa9 $ */ } // na\xc3\xafve\n")->name_, "n");
}

}  // namespace
}  // namespace quor::andl::test
