#include <quor/misc/net_reader.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "prism_test_util.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"

namespace quor::prism::test {
namespace {

using Calls = std::vector<std::string>;

// The calls of a successful read, without the closing setType/setName.
Calls declarations(std::string const& text) {
  Read r = read(text);
  EXPECT_TRUE(r.ok) << r.err;
  EXPECT_GE(r.calls.size(), 2u);
  if (r.calls.size() >= 2) {
    EXPECT_EQ(r.calls[r.calls.size() - 2], "type 2");
    EXPECT_EQ(r.calls.back(), "name prism");
    r.calls.resize(r.calls.size() - 2);
  }
  return r.calls;
}

TEST(PrismReader, WorkedExampleBuildsInTextOrder) {
  Read r = read(
      "ctmc const double r = 0.5; module m x : [0..5] init 2; "
      "[] x>0 -> r*x : (x'=x-1) + 2 : (x'=x+1); "
      "[go] x<=3 & x>1 -> 1.5 : (x'=2*x); [go] x>=1 -> true; endmodule");
  EXPECT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.calls, (Calls{
                         "constant double r = 0.5 @all",
                         "place x = 2",
                         "transition T_0 [x>=(0)+1] [x-1] r*x",
                         "transition T_1 [x>=(0)+1] [x+1] 2",
                         "transition go_0 [x<(3)+1 & x>=(1)+1] [x=2*x] 1.5",
                         "transition go_1 [x>=1] [] 1",
                         "type 2",
                         "name prism",
                     }));
}

TEST(PrismReader, AlternativesOfOneCommandShareItsConditions) {
  RecordingBuilder b;
  ASSERT_TRUE(readInto(b, "ctmc module m [] x>0 & y=1 -> 1 : true + 2 : true; endmodule").ok);
  auto const& ts = *b.get()->transitions_;
  ASSERT_EQ(ts.size(), 2u);
  auto const& c0 = *ts.front()->conditions_;
  auto const& c1 = *ts.back()->conditions_;
  ASSERT_EQ(c0.size(), 2u);
  EXPECT_EQ(c0.front(), c1.front());
  EXPECT_EQ(c0.back(), c1.back());
}

TEST(PrismReader, Declarations) {
  struct Case {
    std::string text;
    Calls calls;
  };
  std::vector<Case> const cases = {
      {"ctmc", {}},
      {"\xef\xbb\xbf"
       "ctmc /* \xc3\xa9 */",
       {}},
      {"ctmc const int N;", {"constant int N @all"}},
      {"ctmc const int a = b = c;", {"constant int a = b=c @all"}},
      {"ctmc const bool b = 1; const double r = 1.5e-3 * (k + 1);",
       {"constant int b = 1 @all", "constant double r = 1.5e-3*(k+1) @all"}},
      {"ctmc module m x : [a..b+c]; y : int; b : bool; z : int init 3; w : [0..N] init N - 1; "
       "endmodule",
       {"place x = a", "place y = 0", "place b = 0", "place z = 3", "place w = N-1"}},
      // The first ".." after the low bound's first token ends the low
      // bound, blanks around it or not; an init value is no bound.
      {"ctmc module m x : [ M-1 .. M ]; y : [ - 1 .. 2 ]; z : [N .. N+1] init N .. 2; "
       "endmodule",
       {"place x = M-1", "place y = -1", "place z = N..2"}},
      // The first ".." after the low bound's first token ends the low
      // bound; the high bound, later ".." and all, is dropped, and the
      // marking is the init value, else the low bound.
      {"ctmc module m x : [0 .. M .. 9]; y : [0..N..]; z : [0..N .. 2]; endmodule",
       {"place x = 0", "place y = 0", "place z = 0"}},
      {"ctmc module m x : [0 .. M .. 9] init M; y : [1..N..] init 2; z : [K-1..N .. 2] init N; "
       "w : [K-1..N .. 2]; v : [0..N.5]; u : [0.5..2]; endmodule",
       {"place x = M", "place y = 2", "place z = N", "place w = K-1", "place v = 0",
        "place u = 0.5"}},
      // Several modules; their names are not used.
      {"ctmc module m x : [0..1]; endmodule const int k = 2; module m y : [1..2]; endmodule",
       {"place x = 0", "constant int k = 2 @all", "place y = 1"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(declarations(c.text), c.calls);
  }
}

TEST(PrismReader, GuardsAndRates) {
  struct Case {
    std::string command;
    Calls transitions;
  };
  std::vector<Case> const cases = {
      {"[] x=1 -> true;", {"T_0 [x=1] [] 1"}},
      {"[] x<1 -> true;", {"T_0 [x<1] [] 1"}},
      {"[] x<=3 -> true;", {"T_0 [x<(3)+1] [] 1"}},
      {"[] x>=1 -> true;", {"T_0 [x>=1] [] 1"}},
      {"[] x>0 -> true;", {"T_0 [x>=(0)+1] [] 1"}},
      // A comparison's expression takes every expression token up to "->".
      {"[] x>0 && y<3 -> true;", {"T_0 [x>=(0&&y<3)+1] [] 1"}},
      {"[] x = N - 1 & y > 2 -> true;", {"T_0 [x=N-1 & y>=(2)+1] [] 1"}},
      {"[] x>0 -> 0.5 : true + 0.5 : (x'=0);",
       {"T_0 [x>=(0)+1] [] 0.5", "T_1 [x>=(0)+1] [x=0] 0.5"}},
      {"[] x>0 -> r * (x + 1) : (x'=x-1) & (y'=y+1);", {"T_0 [x>=(0)+1] [x-1 & y+1] r*(x+1)"}},
      // A rate takes "+" as long as no ":" has come.
      {"[] x>0 -> a + b : (x'=1) + c : true;", {"T_0 [x>=(0)+1] [x=1] a+b", "T_1 [x>=(0)+1] [] c"}},
      // Names need not be declared.
      {"[] q>0 -> 1 : (z'=1);", {"T_0 [q>=(0)+1] [z=1] 1"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(transitions("ctmc module m " + c.command + " endmodule"), c.transitions);
  }
}

// A guard is a conjunction: parentheses group comparisons, "true" adds no
// condition. Inside parentheses a comparison's expression ends at the ")"
// that closes them; outside, it takes every expression token up to "&" or
// "->".
TEST(PrismReader, GuardForms) {
  struct Case {
    std::string guard;
    std::string conditions;
  };
  std::vector<Case> const cases = {
      {"(x=0)", "x=0"},
      {"(sc>0) & (ph=1)", "sc>=(0)+1 & ph=1"},
      {"(s=1)&(a=0)", "s=1 & a=0"},
      {"((x<3) & y>=1) & z<=2", "x<3 & y>=1 & z<(2)+1"},
      {"(x = (N - 1) * 2)", "x=(N-1)*2"},
      {"(x=f(a,(b)))", "x=f(a,(b))"},
      {"(x>0 && y<3)", "x>=(0&&y<3)+1"},
      {"x>f(1)) & (y=1)", "x>=(f(1)))+1 & y=1"},
      {"true", ""},
      {"true & x=1", "x=1"},
      {"(true) & ((x=1))", "x=1"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.guard);
    EXPECT_EQ(transitions("ctmc module m [] " + c.guard + " -> 1 : true; endmodule"),
              Calls{"T_0 [" + c.conditions + "] [] 1"});
  }
}

// An alternative without a rate has the rate 1; min and max are names of
// the function language and may stand in any expression.
TEST(PrismReader, RatesAndAlternatives) {
  EXPECT_EQ(transitions("ctmc module m [] x>0 -> (x'=x-1); [] true -> (x'=mod(x,3)+1) & (y'=0) "
                        "+ 2 : (x'=1) + (x'=2); endmodule"),
            (Calls{"T_0 [x>=(0)+1] [x-1] 1", "T_1 [] [x=mod(x,3)+1 & y=0] 1", "T_2 [] [x=1] 2",
                   "T_3 [] [x=2] 1"}));
  EXPECT_EQ(transitions("ctmc module m [] x>0 -> (a) : true + ( : true + (x+1)*k : true; "
                        "[] x>0 -> Q*min(1,n/max(Q,1)) : (x'=max(x-1,0)); endmodule"),
            (Calls{"T_0 [x>=(0)+1] [] (a)", "T_1 [x>=(0)+1] [] (", "T_2 [x>=(0)+1] [] (x+1)*k",
                   "T_3 [x>=(0)+1] [x=max(x-1,0)] Q*min(1,n/max(Q,1))"}));
  EXPECT_EQ(declarations("ctmc const int n = min(3, max(N, 1));"),
            (Calls{"constant int n = min(3,max(N,1)) @all"}));
}

// Reward structures are measures on the chain, not part of it: skipped
// whole, whatever they hold.
TEST(PrismReader, RewardStructuresAreSkipped) {
  Read r = read(
      "ctmc module m x : [0..1]; [a] x=0 -> 1 : (x'=1); endmodule\n"
      "rewards \"time\" true : 1; endrewards\n"
      "rewards \"waiting\" x=1 & !(x=0 | x>2) : 1; [a] true : 2.5; \xce\xb1 endrewards\n"
      "const int k = 1;");
  EXPECT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.calls, (Calls{"place x = 0", "constant int k = 1 @all",
                            "transition a_0 [x=0] [x=1] 1", "type 2", "name prism"}));
}

// Unlabelled commands count the net's transitions, labelled ones their own.
TEST(PrismReader, TransitionNames) {
  EXPECT_EQ(transitions("ctmc module m [a] x>0 -> 1:(x'=1) + 2:(x'=2); [] x>0 -> true; "
                        "[a] x>0 -> true; [b] x>0 -> true; [] x>0 -> true; endmodule"),
            (Calls{"a_0 [x>=(0)+1] [x=1] 1", "a_1 [x>=(0)+1] [x=2] 2", "T_2 [x>=(0)+1] [] 1",
                   "a_2 [x>=(0)+1] [] 1", "b_0 [x>=(0)+1] [] 1", "T_5 [x>=(0)+1] [] 1"}));

  // The label T and the unlabelled command meet at T_0: the builder refuses.
  RecordingBuilder b;
  Read r = readInto(b, "ctmc module m [] x>0 -> true; [T] x>0 -> true; endmodule");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(withoutOrigin(r.err), "Parse exception: non unique identifier: T_0\n");
  EXPECT_EQ(b.get()->transitions_->size(), 1u);
}

// An update is a change by e only where "x' = x + e" or "x' = x - e" means
// exactly that; everything else assigns the whole right-hand side.
TEST(PrismReader, UpdateDecomposition) {
  struct Case {
    std::string update;
    std::string expected;
  };
  std::vector<Case> const cases = {
      {"(x'=x+1)", "x+1"},
      {"(x'=x-1)", "x-1"},
      {"(x' = x + (1) * 2)", "x+(1)*2"},
      {"(x'=x+1-1)", "x+1-1"},
      {"(x'=x-y*2)", "x-y*2"},
      {"(x'=x-pow(y,1))", "x-pow(y,1)"},
      {"(x'=x-(1-1))", "x-(1-1)"},
      // The sign inside a number is no operator.
      {"(x'=x-1e-3)", "x-1e-3"},
      {"(x'=x-1-1)", "x=x-1-1"},
      {"(x'=x-1+y)", "x=x-1+y"},
      {"(x'=x - -1)", "x=x--1"},
      {"(x'=-1)", "x=-1"},
      {"(x'=+1)", "x=+1"},
      {"(x'=x*2)", "x=x*2"},
      {"(x'=2*x)", "x=2*x"},
      {"(x'=y+1)", "x=y+1"},
      {"(x'=y-1)", "x=y-1"},
      // The ")" that closes the update is the first one the value did not
      // open.
      {"(x'=x-mod(y,3))", "x-mod(y,3)"},
      {"(x'=(x)*2)", "x=(x)*2"},
      {"(x'=x+(1)+1)", "x+(1)+1"},
      {"(x'=mod(x,3)+1)", "x=mod(x,3)+1"},
      {"(x'=x-(y)-(1))", "x=x-(y)-(1)"},
      {"(x'=min(x+1,N))", "x=min(x+1,N)"},
      // The variable's own value, or another's.
      {"(x'=x)", "x=x"},
      {"(x'=y)", "x=y"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.update);
    std::vector<std::string> const ts =
        transitions("ctmc module m [] x>0 -> 1 : " + c.update + "; endmodule");
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0], "T_0 [x>=(0)+1] [" + c.expected + "] 1");
  }
}

TEST(PrismReader, ErrorsNameLineColumnTokenAndConstruct) {
  std::string const m = "ctmc module m ";
  expectRefused({
      {"", 1, 0, "", "syntax error"},
      {"dtmc const int a;", 1, 4, "dtmc", "dtmc not supported"},
      {"mdp\n", 1, 3, "mdp", "mdp not supported"},
      {"pta", 1, 3, "pta", "pta not supported"},
      {"module m endmodule", 1, 6, "module", "syntax error"},
      {"ctmc init x = 1 endinit", 1, 23, "endinit", "multiple initial states not supported"},
      {"ctmc global g : [0..1];", 1, 11, "global", "global not supported"},
      {"ctmc label \"a\" = x=1;", 1, 10, "label", "label not supported"},
      {"ctmc formula f = x+1;", 1, 12, "formula", "formula not supported"},
      {"ctmc const int rate = 1;", 1, 19, "rate", "syntax error"},
      {"ctmc const int a = ~1;", 1, 20, "~", "syntax error"},
      {"ctmc const int N", 1, 16, "", "syntax error"},
      // Characters outside the language are refused, not dropped.
      {"ctmc const double k\xce\xb1 = 1;", 1, 20, "\xce\xb1", "syntax error"},
      {"ctmc\x01", 1, 5, "\\x01", "syntax error"},
      {m + "[] x==1 -> true;", 1, 20, "==", "syntax error"},
      {m + "[] x!=0 -> true;", 1, 24, "->", "!= not supported"},
      {m + "[] y=1 & (x!=0) -> true;", 1, 29, ")", "!= not supported"},
      // Boolean variables: declared they count as integers, but their values,
      // negation, disjunction and a variable standing alone are refused.
      {"ctmc const bool b = true;", 1, 24, "true", "boolean value true not supported"},
      {m + "b : bool init true;", 1, 32, "true", "boolean value true not supported"},
      {m + "[] x>0 -> 1 : (b'=false);", 1, 37, "false", "boolean value false not supported"},
      {m + "[] (b=true) -> true;", 1, 24, "true", "boolean value true not supported"},
      {m + "[] !b -> true;", 1, 18, "!", "negation (!) not supported"},
      {m + "[] x>0 -> 1 : (b'=!b);", 1, 33, "!", "negation (!) not supported"},
      {m + "[] x>0 -> 1 : (b'=(b | (x=1 & y=0)));", 1, 36, "|", "disjunction (|) not supported"},
      {m + "[] x>0 -> 1 : (b'=x=1 & y=0);", 1, 37, "&", "conjunction (&) in a value not supported"},
      {m + "[] x>0 -> 1 : (x'=y>0 ? 1 : 0);", 1, 37, "?",
       "conditional expression (?) not supported"},
      {m + "[] x=0 | y=1 -> true;", 1, 22, "|", "disjunction (|) not supported"},
      {m + "[] (x=0 | y=1) -> true;", 1, 23, "|", "disjunction (|) not supported"},
      {m + "[] b -> true;", 1, 18, "b", "boolean variable as a guard not supported"},
      {m + "[] x=1 & (b) -> true;", 1, 25, "b", "boolean variable as a guard not supported"},
      {m + "[] false -> true;", 1, 22, "false", "false as a guard not supported"},
      {m + "[] x+y>1 -> true;", 1, 19, "+", "expression on the left of a comparison not supported"},
      {m + "[] (0<x) -> true;", 1, 19, "0", "expression on the left of a comparison not supported"},
      // A parenthesis left open.
      {m + "[] (x>0 -> true;", 1, 24, "->", "syntax error"},
      {m + "[] x>0 -> 1 : (x'=x+1;", 1, 36, ";", "syntax error"},
      {m + "[] x>0 -> 1 : (x'=x-(1);", 1, 38, ";", "syntax error"},
      {m + "[] x>0 -> 1 : (x'=);", 1, 33, ")", "syntax error"},
      {m + "[] x>0 -> 1 : (x'=x+1) endmodule", 1, 46, "endmodule", "syntax error"},
      // CR LF ends one line.
      {"ctmc\r\nmodule m\r\n  x : [0..1];\r\n  [] (x>=) -> 1 : (x'=1);\r\nendmodule\r\n", 4, 10,
       ")", "syntax error"},
      // An error after a block comment on the same line shows the editor's
      // column.
      {"ctmc /* a */ const int ~", 1, 24, "~", "syntax error"},
      {"ctmc /* a\nb */ module m\n\n  [] x>0 -> true\nendmodule", 5, 9, "endmodule",
       "syntax error"},
      // A block comment left open is refused where it starts.
      {"ctmc\nmodule m endmodule\n  /* open\n\n", 3, 4, "/*", "block comment not closed"},
      {"ctmc /* a */ /* b * / *", 1, 15, "/*", "block comment not closed"},
  });
}

// An expression's text is its tokens with nothing between them: two names or
// numbers that only blanks, a line end or a comment separate would run
// together into another one ("1 0" into 10, "r 2" into the constant r2), so
// they are refused where the second one stands. Tokens written together are
// kept as they stand.
TEST(PrismReader, WordsSplitByBlanksInAnExpressionAreRefused) {
  std::string const why =
      "a name or number must not follow another one with only blanks or a comment between them";
  std::string const m = "ctmc\nmodule m\n";
  std::string const x = m + "x : [0..1];\n";
  expectRefused({
      {"ctmc\nconst int N = 1 0;", 2, 17, "0", why},
      {"ctmc\nconst int N = 1/* c */0;", 2, 23, "0", why},
      {"ctmc\nconst int N = 1 // c\n0;", 3, 1, "0", why},
      {"ctmc\nconst int N = 1\r\n\t0;", 3, 2, "0", why},
      {"ctmc\nconst double d = 1 .5;", 2, 21, ".5", why},
      {"ctmc\nconst double d = 1. 5;", 2, 21, "5", why},
      {"ctmc\nconst double d = 2 e5;", 2, 21, "e5", why},
      {"ctmc\nconst int N = a b;", 2, 17, "b", why},
      {m + "x : [0..10] init 1 2;", 3, 20, "2", why},
      {m + "x : [N 1..10];", 3, 8, "1", why},
      {m + "x : [0..1 0];", 3, 11, "0", why},
      {x + "[] x>0 -> r 2 : (x'=0);", 4, 13, "2", why},
      {x + "[] x>0 -> (r 2) : (x'=0);", 4, 14, "2", why},
      {x + "[] x>0 -> (x'=x-1 0);", 4, 19, "0", why},
      {x + "[] x>0 -> (x'=(x-1 0));", 4, 20, "0", why},
      {x + "[] x>0 -> (x'=x min(1,2));", 4, 19, "min", why},
      {x + "[] x>1 0 -> true;", 4, 8, "0", why},
      {x + "[] (x>1 0) -> true;", 4, 9, "0", why},
  });
  // Together, or apart where no name or number meets another, the texts
  // join as before: ".." is no part of a name or number.
  EXPECT_EQ(transitions(x + "[] x > 1 & (x < 2 ) -> r * 2 : (x' = x + 2x - ( 1 )); endmodule"),
            (Calls{"T_0 [x>=(1)+1 & x<2] [x+2x-(1)] r*2"}));
  EXPECT_EQ(transitions(x + "[] x > 1 .. 2 -> r .. 2 : (x' = x .. 2); endmodule"),
            (Calls{"T_0 [x>=(1..2)+1] [x=x..2] r..2"}));
}

// A run of bytes beyond ASCII is refused where it starts, quoting at most
// its first 100 characters, followed by "..." when it goes on: a run of
// 60 MB once went whole to standard error. In a skipped reward structure any
// run is skipped.
TEST(PrismReader, RunsBeyondAsciiAreQuotedInPartWhereTheyStart) {
  auto times = [](int n, std::string const& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string const alpha = "\xce\xb1";
  std::string const euro = "\xe2\x82\xac";
  std::string const k = "ctmc\n  const double k";
  expectRefused({
      {k + times(150, alpha) + " = 1;", 2, 17, times(100, alpha) + "...", "syntax error"},
      {k + times(100, euro) + " = 1;", 2, 17, times(100, euro), "syntax error"},
      {k + times(101, euro) + " = 1;", 2, 17, times(100, euro) + "...", "syntax error"},
      {k + std::string(300, '\xff'), 2, 17, std::string(100, '\xff') + "...", "syntax error"},
      {k + std::string(1000000, '\xff'), 2, 17, std::string(100, '\xff') + "...", "syntax error"},
  });
  EXPECT_TRUE(read("ctmc rewards \"" + std::string(1000000, '\xe9') +
                   "\" true : 1; endrewards module m x : [0..1]; endmodule")
                  .ok);
}

// The constants and places declared before the error stay in the builder;
// transitions are made only from a whole text, and the net gets no class
// and no name.
TEST(PrismReader, FailedReadKeepsWhatWasDeclared) {
  RecordingBuilder b;
  Read r = readInto(b, "ctmc const int a = 1; module m x : int; [] x>0 -> true; [] x=1 -> ~;");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.calls, (Calls{"constant int a = 1 @all", "place x = 0"}));
  EXPECT_EQ(b.get()->name_, "");
}

TEST(PrismReader, MissingFileIsFalseWithoutAWord) {
  RecordingBuilder b;
  parser p(&b);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(p.parse("/nonexistent/dir/model.prism"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(b.calls.empty());
}

TEST(PrismReader, UnreadableFileIsAnError) {
  quor::test::TempDir dir("quor_prism_dir");
  RecordingBuilder b;
  parser p(&b);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(p.parse(dir.path()));
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(withoutOrigin(err), "Parse exception: PRISM: input in flex scanner failed\n");
  EXPECT_TRUE(b.calls.empty());
  // The next read starts afresh.
  EXPECT_TRUE(read("ctmc").ok);
}

// Every read starts from a fresh scanner and grammar, whatever the previous
// read left behind: an open comment, unread input after an error, the
// column, the numbers of the labels.
TEST(PrismReader, EachReadStartsAsTheFirst) {
  ASSERT_FALSE(read("ctmc /* never closed").ok);
  EXPECT_EQ(declarations("ctmc const int a = 1;"), (Calls{"constant int a = 1 @all"}));

  Read failed = read("dtmc const int leaked = 1;\n\n\n   x");
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(declarations("ctmc"), Calls{});

  ASSERT_FALSE(read("ctmc\nconst int x").ok);
  EXPECT_EQ(withoutOrigin(read("dtmc").err), parseError(1, 4, "dtmc", "dtmc not supported"));

  ASSERT_FALSE(read("ctmc module m [a] x>0 -> 1:true + 2:true; [a] x=~;").ok);
  EXPECT_EQ(transitions("ctmc module m [a] x>0 -> true; endmodule"),
            (Calls{"a_0 [x>=(0)+1] [] 1"}));
}

// Two files into one net, through the dispatch as the program reads them:
// unlabelled commands go on counting the net's transitions, labels start
// from 0 again.
TEST(PrismReader, TwoFilesIntoOneNet) {
  quor::test::TempDir dir("quor_prism_two");
  std::string const first = dir.path() + "/a.prism";
  std::string const second = dir.path() + "/b.prism";
  std::ofstream(first) << "ctmc module m x : [0..1]; [] x=0 -> 1 : (x'=1); endmodule";
  std::ofstream(second) << "ctmc module n y : [0..1]; [] y=0 -> 1 : (y'=1); [go] y=1 -> true; "
                           "endmodule";
  quor::net::reader r;
  EXPECT_TRUE(r(first));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(r(second));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  auto const net = r.get();
  EXPECT_EQ(net->places_->size(), 2u);
  Calls names;
  for (auto const& t : *net->transitions_) names.push_back(t->name_);
  EXPECT_EQ(names, (Calls{"T_0", "T_1", "go_0"}));
  EXPECT_EQ(net->type_, NetType::SPN);
  EXPECT_EQ(net->name_, "prism");
}

TEST(PrismReader, DispatchReadsThePrismEndings) {
  // An absent file tells the endings apart: a known one gets as far as
  // opening the file.
  struct Case {
    const char* name;
    bool known;
  } const cases[] = {{"model.prism", true},
                     {"model.sm", true},
                     {"model.PRISM", false},
                     {"model.nm", false},
                     {"sm", false}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    quor::net::reader r;
    EXPECT_FALSE(r(std::string("/nonexistent/") + c.name));
    EXPECT_EQ(r.failure(),
              c.known ? "cannot open the file (No such file or directory)" : "unknown file type");
  }
}

// A builder that is not the net builder cannot be asked for its net's
// transitions; unlabelled commands then count the reader's own.
class CountingBuilder : public builder {
 public:
  std::vector<std::string> names;
  void reset() override {}
  void setName(std::string) override {}
  void setType(NetType) override {}
  void addFunction(std::shared_ptr<Function>) override {}
  void addConstant(std::shared_ptr<Constant>) override {}
  void addObserver(std::shared_ptr<Observer>) override {}
  void addPlace(std::shared_ptr<Place>) override {}
  void addTransition(std::shared_ptr<Transition> t) override { names.push_back(t->name_); }
  void addCoarse(std::shared_ptr<Coarse>) override {}
  void addColorset(std::shared_ptr<Colorset>) override {}
  void addVariable(std::shared_ptr<Variable>) override {}
  void addColorFunction(std::shared_ptr<ColorFunction>) override {}
};

TEST(PrismReader, AnyBuilderCanBeFilled) {
  CountingBuilder b;
  TempFile f("ctmc module m [] x>0 -> 1:true + 2:true; [a] x>0 -> true; [] x>0 -> true; endmodule");
  parser p(&b);
  EXPECT_TRUE(p.parse(f.path()));
  EXPECT_EQ(b.names, (Calls{"T_0", "T_1", "a_0", "T_3"}));
}

// User-sized input never nests: a rate of 100,000 terms and a guard of
// 10,000 comparisons are read without growing the parser's stack.
TEST(PrismReader, LongExpressionsAndGuards) {
  std::string rate = "1";
  for (int i = 0; i < 100000; ++i) rate += "+(1)";
  std::string guard = "x>0";
  for (int i = 0; i < 10000; ++i) guard += " & x>0";
  RecordingBuilder b;
  Read r = readInto(b, "ctmc module m [] " + guard + " -> " + rate + " : true; endmodule");
  ASSERT_TRUE(r.ok) << r.err.substr(0, 200);
  auto const& t = *b.get()->transitions_->front();
  EXPECT_EQ(t.function_, rate);
  EXPECT_EQ(t.conditions_->size(), 10001u);
}

// Every expression nests at most 10000 levels, as the ANDL reader allows,
// so that a net read here is written as ANDL that reads again; deeper is
// refused at the first bracket too many, never a crash.
TEST(PrismReader, NestingBeyondTheLimitIsRefused) {
  auto nested = [](std::string const& open, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    return text + "1" + std::string(static_cast<std::size_t>(depth), ')');
  };
  std::string const m = "ctmc module m x : [0..1]; ";
  // Where each expression stands in the text, before its nesting.
  std::vector<std::pair<std::string, std::string>> const places = {
      {"ctmc const int N = ", "; module m endmodule"},
      {"ctmc module m x : [0..1] init ", "; endmodule"},
      {m + "[] x>0 -> ", " : (x'=0); endmodule"},
      {m + "[] x>0 -> 1 : (x'=", "); endmodule"},
      {m + "[] x<", " -> 1 : (x'=0); endmodule"},
      {m + "[] (x<", ") -> 1 : (x'=0); endmodule"},
  };
  for (auto const& [before, after] : places) {
    for (std::string const open : {"(", "(1+"}) {
      Read ok = read(before + nested(open, 10000) + after);
      EXPECT_TRUE(ok.ok) << before << ok.err.substr(0, 200);
      for (int depth : {10001, 20000}) {
        Read r =
            quor::test::onSmallStack([&] { return read(before + nested(open, depth) + after); });
        int const column = static_cast<int>(before.size() + open.size() * 10000 + 1);
        EXPECT_EQ(withoutOrigin(r.err),
                  parseError(1, column, "(", "nesting deeper than 10000 levels"))
            << before << open << depth;
      }
    }
    // A prefix sign is a level as a bracket is, up to the next operator
    // after an operand: 20000 of them were read, and the net's writers
    // refused them.
    auto signs = [](std::string const& sign, int count) {
      std::string text;
      for (int i = 0; i < count; ++i) text += sign;
      return text + "1";
    };
    for (std::string const sign : {"-", "- ", "+"}) {
      Read ok = read(before + "2 * " + signs(sign, 10000) + " * " + signs(sign, 10000) + after);
      EXPECT_TRUE(ok.ok) << before << sign << ok.err.substr(0, 200);
      Read r = quor::test::onSmallStack([&] { return read(before + signs(sign, 10001) + after); });
      int const column = static_cast<int>(before.size() + sign.size() * 10000 + 1);
      EXPECT_EQ(withoutOrigin(r.err),
                parseError(1, column, sign.substr(0, 1), "nesting deeper than 10000 levels"))
          << before << sign;
    }
  }
}

}  // namespace
}  // namespace quor::prism::test
