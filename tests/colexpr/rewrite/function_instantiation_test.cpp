// Colour-function instantiation: calls inlined with their arguments, also
// calls in bodies and in arguments; calls of other names and calls with the
// wrong number of arguments kept; repeated parameter names; the log line; and the errors
// for bodies that do not parse, recursive functions and inlining that
// grows without bound.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quor/andl/net.h>
#include <quor/auxi/log.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/colexpr/rewrite/kept_calls.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/exc/exc.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
using colexpr_test::withoutLines;

class Instantiation : public ::testing::Test {
 protected:
  void SetUp() override {
    define("f", {"x"}, "x + 1");
    define("g", {"y"}, "f(y) + y");
    define("h", {"z"}, "f(z)");
    define("d", {"x"}, "x * x");
    define("k", {"x", "x"}, "x");
    define("c", {}, "(1, 2)");
  }

  void define(std::string const& name, std::vector<std::string> const& params,
              std::string const& body) {
    auto fn = std::make_shared<quor::andl::ColorFunction>();
    fn->name_ = name;
    fn->ret_ = "N";
    for (auto const& p : params) fn->params_.emplace_back("N", p);
    fn->body_ = body;
    env_.registerColorFunction(fn);
  }

  std::string inline_(std::string const& text) {
    qc::colexpr_node tree = parse_(text);
    qc::col_expr_function_instantiator inliner(env_);
    try {
      quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(inliner).visit_(
          tree, qc::colexpr_node());
    } catch (quor::exc::Exc const& e) {
      return withoutLines(e);
    }
    return tree.toString();
  }

  qc::environment env_;
  qc::colexpr_node_parser parse_;
};

TEST_F(Instantiation, CallsAreInlinedWithTheirArguments) {
  struct {
    char const* text;
    char const* result;
  } const cases[] = {
      {"f(y) * 2", "((y+1)*2)"},
      {"g(a)", "((a+1)+a)"},
      // a body that is a call is instantiated again at the same node
      {"h(b)", "(b+1)"},
      // each occurrence of a parameter gets the argument
      {"d(a + 1)", "((a+1)*(a+1))"},
      // other calls stay, their arguments are inlined
      {"u(f(y))", "u((y+1))"},
      // a call in an argument of the same function is no recursion
      {"f(f(y))", "((y+1)+1)"},
      {"d(g(x))", "(((x+1)+x)*((x+1)+x))"},
      // the argument count differs: the call stays, its arguments are inlined
      {"f(1, 2)", "f(1,2)"},
      {"c(7)", "c(7)"},
      {"c()", "(1,2)"},
      {"d(f(y), 2)", "d((y+1),2)"},
      // of two parameters named alike the first counts
      {"k(1, 2)", "1"},
      {"[f(x) > 2] 2`(f(x), c()) ++ x", "(([((x+1)>2)]2`((x+1),(1,2)))++x)"},
  };
  for (auto const& c : cases) EXPECT_EQ(inline_(c.text), c.result) << c.text;
}

TEST_F(Instantiation, EveryLookUpIsLoggedAtLevelThree) {
  int const saved = quor::aux::loglevel();
  quor::aux::loglevel() = 3;
  testing::internal::CaptureStderr();
  std::string const result = inline_("u(f(y))");
  std::string const log = testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = saved;
  EXPECT_EQ(result, "u((y+1))");
  EXPECT_NE(log.find("function_instantiator::look for function u\n"), std::string::npos) << log;
  EXPECT_NE(log.find("function_instantiator::look for function f\n"), std::string::npos) << log;
}

// What holds no variable is folded, once a call was inlined: arithmetic
// over two numbers that both evaluations compute alike.
TEST_F(Instantiation, NumbersFoldOnceACallIsInlined) {
  define("p", {"x"}, "x ^ 10 % 1000");
  define("q", {"x", "y"}, "x / y");
  struct {
    char const* text;
    char const* result;
  } const cases[] = {
      {"f(3) * 2", "8"},
      {"u(f(2))", "u(3)"},
      {"f(f(2))", "4"},
      {"d(f(1), 2)", "d(2,2)"},
      {"p(2) + y", "(24+y)"},
      {"f(-5)", "-4"},
      {"q(-7, 2)", "-3"},
      // a variable stays, and so does what holds one
      {"f(y) * 2", "((y+1)*2)"},
      {"d(y) - f(2)", "((y*y)-3)"},
      // what neither evaluation computes is left to them: their errors
      {"f(2147483647)", "(2147483647+1)"},
      {"q(1, f(-1))", "(1/0)"},
      {"p(100000)", "((100000^10)%1000)"},
      // nothing inlined, nothing folded
      {"2 * 3", "(2*3)"},
  };
  for (auto const& c : cases) EXPECT_EQ(inline_(c.text), c.result) << c.text;
}

TEST_F(Instantiation, InstantiatorAnswersWhetherItFoundAFunction) {
  qc::function_instantiator instantiate(env_);
  EXPECT_FALSE(instantiate(parse_("u(1)")));
  EXPECT_EQ(instantiate.result().type_, qc::Symbol::NONE);
  EXPECT_TRUE(instantiate(parse_("g(f(1))")));
  EXPECT_EQ(instantiate.result().toString(), "(f(f(1))+f(1))");
  EXPECT_FALSE(instantiate(parse_("u(1)")));
  EXPECT_EQ(instantiate.result().toString(), "(f(f(1))+f(1))");
}

TEST_F(Instantiation, RecursionIsRefusedWithItsChain) {
  define("r", {"x"}, "r(x)");
  define("s", {"x"}, "1 + t(x)");
  define("t", {"x"}, "(x, s(x))");
  define("m", {"x"}, "f(x) + s(x)");
  define("bad", {"x"}, "x +");
  struct {
    char const* text;
    char const* error;
  } const cases[] = {
      {"r(1)", "recursive colour function, inlining does not end: r -> r\n"},
      {"s(1)", "recursive colour function, inlining does not end: s -> t -> s\n"},
      {"2`m(a) ++ f(1)", "recursive colour function, inlining does not end: m -> s -> t -> s\n"},
  };
  for (auto const& c : cases)
    EXPECT_EQ(inline_(c.text), std::string("function_instantiation: Exception: ") + c.error)
        << c.text;
  // A call with the wrong number of arguments is left, so it closes no cycle.
  define("w", {"x"}, "w(x, x) + 1");
  EXPECT_EQ(inline_("w(2)"), "(w(2,2)+1)");
  std::string const parse = inline_("f(bad(1))");
  EXPECT_NE(parse.find("Parse exception: "), std::string::npos) << parse;
  EXPECT_NE(parse.find(" when parsing color expression <x +>"), std::string::npos) << parse;
}

TEST_F(Instantiation, GrowthIsChargedToTheWorkMeterBeforeItIsMade) {
  // e20 inlines 2^21 - 1 calls from a text of a few lines; w30 doubles its
  // argument at each of 30 calls: 2^30 nodes without many calls.
  define("e0", {"x"}, "x");
  define("w0", {"x"}, "x");
  for (int i = 1; i <= 30; ++i) {
    std::string const e = "e" + std::to_string(i - 1), w = "w" + std::to_string(i - 1);
    define("e" + std::to_string(i), {"x"}, e + "(x) ++ " + e + "(x)");
    define("w" + std::to_string(i), {"x"}, w + "(x + x)");
  }
  struct {
    char const* text;
    std::uint64_t allowance;
    char const* result;
  } const cases[] = {
      {"e3(1)", 100000, "(((1++1)++(1++1))++((1++1)++(1++1)))"},
      {"e20(1)", 100000,
       "work_meter: Exception: too much work: more than 100000 steps, having made nothing (the "
       "allowance is 100000 steps and 0 per place, transition and arc made; the environment "
       "variable QUOR_WORK sets more steps)"},
      {"w30(y)", 100000,
       "work_meter: Exception: too much work: more than 100000 steps, having made nothing (the "
       "allowance is 100000 steps and 0 per place, transition and arc made; the environment "
       "variable QUOR_WORK sets more steps)"},
      // Arguments of parameters the body does not use cost nothing.
      {"drop(w29(y))", 100000, "1"},
  };
  define("drop", {"x"}, "1");
  for (auto const& c : cases) {
    quor::aux::work::Run const run;
    quor::aux::work::setAllowance(c.allowance, 0);
    std::string const got = inline_(c.text);
    // Refused before the nodes were made: the meter's steps stay near the
    // allowance, not at the 2^30 nodes.
    EXPECT_LT(quor::aux::work::steps(), 4 * c.allowance + (std::uint64_t{1} << 17)) << c.text;
    quor::aux::work::resetAllowance();
    EXPECT_EQ(got, c.result) << c.text;
  }
}

// Each distinct call is inlined and folded once: a doubling chain costs its
// depth where it folds, and a call that many trees share is folded once for
// all of them. Either would pass the allowance inlined call by call.
TEST_F(Instantiation, EachDistinctCallIsFoldedOnce) {
  define("g0", {"x"}, "x");
  for (int i = 1; i <= 18; ++i) {
    std::string const below = "g" + std::to_string(i - 1) + "(x)";
    define("g" + std::to_string(i), {"x"}, "(" + below + " + " + below + ") / 2");
  }
  std::string sum = "(x + 0)";
  for (int k = 1; k < 300; ++k) sum += " + (x + " + std::to_string(k) + ")";
  define("big", {"x"}, sum);

  quor::aux::work::Run const run;
  quor::aux::work::setAllowance(1000000, 0);
  std::string const folded = inline_("g18(3) * 2");
  // The unfolded chain keeps its shape: each level holds two copies of the
  // one below.
  std::string const open = inline_("g2(y)");

  qc::function_instantiator calls(env_);
  std::vector<std::string> results;
  for (int walk = 0; walk < 100; ++walk) {
    qc::colexpr_node tree = parse_("big(7) + y");
    qc::col_expr_function_instantiator inliner(env_, calls);
    quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(inliner).visit_(
        tree, qc::colexpr_node());
    results.push_back(tree.toString());
  }
  quor::aux::work::resetAllowance();
  EXPECT_EQ(folded, "6");
  EXPECT_EQ(open, "((((y+y)/2)+((y+y)/2))/2)");
  EXPECT_EQ(results.front(), "(46950+y)");
  EXPECT_EQ(results.back(), "(46950+y)");
}

// A large call whose arguments name a variable stays a call where its
// value is all that is read of it, and evaluates per binding to what its
// inlined tree gives; the others inline as before.
TEST_F(Instantiation, LargeCallsOfVariablesAreKeptAndFoldedPerBinding) {
  env_.registerIntColorset("N", quor::ds::IntSet("{0..9}"));
  env_.registerVariable("v", "N");
  define("g0", {"a"}, "a");
  define("u0", {"a"}, "a % 7");
  define("s0", {"a"}, "+a");
  for (int i = 1; i <= 18; ++i) {
    std::string const k = std::to_string(i - 1);
    define("g" + std::to_string(i), {"a"}, "(g" + k + "(a) + g" + k + "(a)) / 2");
    // every call distinct as written, few by value: folded per binding
    define("u" + std::to_string(i), {"a"}, "u" + k + "(a * 2) + u" + k + "(a * 3)");
    // the successor steps in the argument's colour set
    define("s" + std::to_string(i), {"a"}, "(s" + k + "(a) + s" + k + "(a)) / 2");
  }
  struct {
    char const* text;
    std::size_t kept;
  } const cases[] = {
      {"g18(v)", 1},
      {"(g18(v), g17(v + 1))", 2},
      {"g18(v) * 3 + 1 ++ v", 1},
      {"g18(4)", 0},
      {"g18(w)", 0},
      {"g8(v)", 0},
      {"u18(v)", 1},
      {"s18(v)", 0},
      {"g18(v)`v", 0},
      {"[g18(v) = 1] v", 0},
  };
  for (auto const& c : cases) {
    qc::colexpr_node tree = parse_(c.text);
    qc::col_expr_function_instantiator inliner(env_);
    inliner.keepLargeCalls();
    quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(inliner).visit_(
        tree, qc::colexpr_node());
    EXPECT_EQ(inliner.kept(), c.kept) << c.text;
  }

  qc::colexpr_node tree = parse_("g18(v) * 3 + g17(v - 1)");
  qc::col_expr_function_instantiator inliner(env_);
  inliner.keepLargeCalls();
  quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(inliner).visit_(
      tree, qc::colexpr_node());
  EXPECT_EQ(tree.toString(), "((g18(v)*3)+g17((v-1)))");
  qc::function_instantiator calls(env_);
  env_.foldedCalls_ = &calls;
  std::vector<std::string> values;
  for (int v : {2, 5, 2}) {
    env_.setIntVarValue("v", v);
    qc::colexpr_node_generator op(env_);
    values.push_back(quor::misc::visitor_complete_tree<qc::colexpr_node_generator>(op)
                         .visit_(tree)
                         .node_.toString());
  }
  env_.foldedCalls_ = nullptr;
  EXPECT_EQ(values, (std::vector<std::string>{"7", "19", "7"}));
  // Without the net's calls, each evaluation folds its own.
  EXPECT_EQ(qc::evaluatedCall(parse_("g12(6)"), env_).toString(), "6");
}

}  // namespace

namespace {

// Inlines `text` in a walk over the shared calls `calls`.
std::string inlinedWith(qc::function_instantiator& calls, qc::environment const& env,
                        qc::colexpr_node_parser& parse, std::string const& text) {
  qc::colexpr_node tree = parse(text);
  qc::col_expr_function_instantiator inliner(env, calls);
  quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(inliner).visit_(
      tree, qc::colexpr_node());
  return tree.toString();
}

}  // namespace

// A function registered anew is inlined and valued with its new body,
// also where the call was folded or kept with the old one.
TEST_F(Instantiation, ABodyRegisteredAnewForgetsTheCallsFoldedWithTheOld) {
  qc::function_instantiator calls(env_);
  define("w", {"a"}, "a * 10");
  EXPECT_EQ(inlinedWith(calls, env_, parse_, "w(2) + 1"), "21");
  EXPECT_EQ(calls.kept().value(parse_("w(2)")).toString(), "20");
  define("w", {"a"}, "a * 100");
  EXPECT_EQ(inlinedWith(calls, env_, parse_, "w(2) + 1"), "201");
  EXPECT_EQ(calls.kept().value(parse_("w(2)")).toString(), "200");
}

// A fold or a value of a call depends on every function the call reaches:
// a function registered anew two calls down is met with its new body, in
// the calls folded and in those valued as ints or the general way.
TEST_F(Instantiation, ABodyRegisteredAnewBelowACallForgetsTheCallsFoldedWithTheOld) {
  define("low", {"x"}, "x + 1");
  define("mid", {"x"}, "low(x)");
  define("top", {"a"}, "mid(a) * 2");
  define("pair", {"a"}, "(mid(a), a)");
  // Each way on calls of its own, so that none refreshes the others'.
  qc::function_instantiator folded(env_);
  qc::function_instantiator lean(env_);
  qc::function_instantiator general(env_);
  auto const taken = [&] {
    std::string text = inlinedWith(folded, env_, parse_, "top(y)");
    text += " " + lean.kept().value(parse_("top(2)")).toString();
    text += " " + general.kept().value(parse_("pair(2)")).toString();
    return text;
  };
  EXPECT_EQ(taken(), "((y+1)*2) 6 (3,2)");
  define("low", {"x"}, "x + 100");
  EXPECT_EQ(taken(), "((y+100)*2) 204 (102,2)");
}

// Registration is checked once per registration, not per call: calls
// taken between registrations reuse what was found, and a function
// registered again with the very same body, which frees the one stored
// before, is found anew (the pointers to the old one would dangle) while
// the calls kept with the same body stay right.
TEST_F(Instantiation, AFunctionRegisteredAgainIsFoundAnewBetweenCalls) {
  define("low", {"x"}, "x + 1");
  define("pair", {"a", "b"}, "(low(a), b)");
  qc::function_instantiator calls(env_);
  for (char const* body : {"x + 1", "x + 1", "x * 3"}) {
    define("low", {"x"}, body);
    std::string const expected = std::string(body) == "x + 1" ? "(3,5)" : "(6,5)";
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(calls.kept().value(parse_("pair(2, 5)")).toString(), expected) << body;
  }
}

// A step of a called body that leaves int or divides by zero refuses the
// call, naming the step as written, the call with its arguments' values
// and the exact value; valued as ints or node by node alike. An argument
// given as the tree of an exact value past int (which no simplified term
// makes any more) still crosses the call by its value.
TEST_F(Instantiation, AStepPastIntInACallIsRefusedEitherWayAlike) {
  define("w", {"a"}, "a * 1073741824 * 4 + a");
  define("back", {"a"}, "(a + 2147483647) - 2147483647");
  define("neg", {"a"}, "0 - a * 65536 * 65536 - 3");
  define("chain", {"a"}, "w(a) + w(a) - w(a)");
  define("half", {"a"}, "a / 2");
  define("zero", {"a"}, "a * 2147483647 * 2 / (a - a)");
  define("quot", {"a"}, "7 / (a - a)");
  define("fits", {"a"}, "(a * 1073741824 - 1) * 2 + 1");
  std::string const head = "Exception: ";
  std::string const outside = ", outside the 32-bit integers";
  struct {
    char const* call;
    std::string outcome;
  } const cases[] = {
      {"w(1)", head + "(a*1073741824)*4 in the call w(1) is 4294967296" + outside},
      {"back(5)", head + "a+2147483647 in the call back(5) is 2147483652" + outside},
      {"neg(1)", head + "(a*65536)*65536 in the call neg(1) is 4294967296" + outside},
      {"chain(2)", head + "a*1073741824 in the call w(2) is 2147483648" + outside},
      {"half(1073741824 * 4 + 2)", "(((65536*65536)*1)+(-2147483647))"},
      {"zero(1)", head + "(a*2147483647)*2 in the call zero(1) is 4294967294" + outside},
      {"quot(1)", head + "division by zero in 7/(a-a) in the call quot(1)"},
      {"fits(1)", "2147483647"},
  };
  auto const outcome = [&](qc::function_instantiator& calls, char const* call) {
    try {
      return calls.kept().value(parse_(call)).toString();
    } catch (quor::exc::Exc const& e) {
      return head + e.getMsg();
    }
  };
  for (auto const& c : cases) {
    qc::function_instantiator lean(env_);
    EXPECT_EQ(outcome(lean, c.call), c.outcome) << c.call;
    qc::kept_calls::general_only const slow;
    qc::function_instantiator general(env_);
    EXPECT_EQ(outcome(general, c.call), c.outcome) << c.call;
  }
}

// A kept call's value is copied out of the calls kept each time it is
// taken: a value that is a tree (its steps over a decimal cannot be
// computed as integers) costs its nodes each copy, not one step for the
// call.
TEST_F(Instantiation, ATreeValueOfAKeptCallIsChargedForEachCopy) {
  define("big", {"a"}, "a + 2.5 + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9");
  qc::function_instantiator calls(env_);
  quor::aux::work::Run const run;
  qc::colexpr_node const call = parse_("big(2)");
  calls.kept().value(call);
  std::uint64_t const before = quor::aux::work::steps();
  qc::colexpr_node const value = calls.kept().value(call);
  std::uint64_t const taken = quor::aux::work::steps() - before;
  std::uint64_t const nodes = qc::nodesOf(value);
  ASSERT_GT(nodes, 10u) << value.toString();
  EXPECT_GE(taken, (nodes - 1) * quor::aux::work::kCopiedNode);
}

// After a rehearsal's steps were handed back, the calls folded owe what
// folding them cost once: an outer call taken from the folded calls and
// then an inner one pay no more than the first folding of both.
TEST_F(Instantiation, FoldedCallsOweTheirWorkOnce) {
  // The innermost call costs most: every level holds its steps.
  std::string sum = "(a + 0)";
  for (int k = 1; k < 200; ++k) sum += " + (a + " + std::to_string(k) + ")";
  define("i0", {"a"}, sum);
  for (int k = 1; k <= 6; ++k) {
    std::string const below = "i" + std::to_string(k - 1) + "(a)";
    define("i" + std::to_string(k), {"a"}, "(" + below + " + " + below + ") / 2");
  }
  qc::function_instantiator calls(env_);
  // One run for both walks: the evaluations inside them join it rather
  // than start the meter anew.
  quor::aux::work::Run const run;
  // The outer call is folded first and holds the inner one, which the walk
  // then takes from the folded calls.
  std::string const walk = "i6(3) + i5(3)";
  std::uint64_t const start = quor::aux::work::steps();
  EXPECT_EQ(inlinedWith(calls, env_, parse_, walk), "41000");
  std::uint64_t const first = quor::aux::work::steps() - start;
  calls.oweAgain();
  // What the folded calls owe adds up to no more than folding them took:
  // an outer call owes its own steps, not those of the calls inside it.
  std::uint64_t owed = 0;
  for (int k = 0; k <= 6; ++k) {
    qc::function_instantiator::Folded const* f =
        calls.folded(qc::callKey(parse_("i" + std::to_string(k) + "(3)")));
    ASSERT_NE(f, nullptr) << k;
    owed += f->owed;
  }
  EXPECT_LE(owed, first) << owed;
  EXPECT_GT(owed, 0u);
  // The same walk again takes the outer call from the folded calls, then
  // the inner one: each pays what it owes once, so the inner work is not
  // charged with the outer call and again with the inner.
  std::uint64_t const again = quor::aux::work::steps();
  EXPECT_EQ(inlinedWith(calls, env_, parse_, walk), "41000");
  EXPECT_LE(quor::aux::work::steps() - again, first);
}

// The calls nested in one another are kept as one copy of the outermost,
// each pointing at its own part of it, so that a chain costs one copy, not
// one a level; a call met again in the walk that keeps it, before that
// copy is made, is copied from where it lies; and a walk that ends early
// keeps none of the calls it left lying in its tree.
TEST_F(Instantiation, NestedFoldedCallsShareOneCopy) {
  define("c0", {"a"}, "a + 1");
  for (int i = 1; i <= 30; ++i)
    define("c" + std::to_string(i), {"a"}, "c" + std::to_string(i - 1) + "(a) + 1 - 1");
  define("loop", {"a"}, "loop(a)");
  define("two", {"a", "b"}, "(a + 1, b)");

  qc::function_instantiator calls(env_);
  std::string const chain = inlinedWith(calls, env_, parse_, "c30(y)");
  std::shared_ptr<qc::colexpr_node const> shared;
  for (int i = 0; i <= 30; ++i) {
    std::string const call = "c" + std::to_string(i) + "(y)";
    qc::function_instantiator::Folded const* kept = calls.folded(qc::callKey(parse_(call)));
    ASSERT_NE(kept, nullptr) << call;
    EXPECT_EQ(kept->tree->toString(), inline_(call)) << call;
    if (i == 0) shared = kept->own;
    EXPECT_EQ(kept->own, shared) << call;
  }
  EXPECT_EQ(inlinedWith(calls, env_, parse_, "c30(y) - c29(y)"),
            "(" + chain + "-" + inline_("c29(y)") + ")");

  // Met again before the walk ends: taken from the tree being inlined.
  qc::function_instantiator fresh(env_);
  EXPECT_EQ(inlinedWith(fresh, env_, parse_, "(c3(y), c3(y))"),
            "(" + inline_("c3(y)") + "," + inline_("c3(y)") + ")");
  EXPECT_EQ(fresh.folded(qc::callKey(parse_("c3(y)")))->tree->toString(), inline_("c3(y)"));

  qc::function_instantiator ended(env_);
  {
    // c3(y) is left inside the call of two when loop(y) is refused.
    qc::colexpr_node tree = parse_("two(c3(y), loop(y))");
    qc::col_expr_function_instantiator inliner(env_, ended);
    EXPECT_THROW(
        quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(inliner).visit_(
            tree, qc::colexpr_node()),
        quor::exc::Exc);
  }
  EXPECT_EQ(ended.folded(qc::callKey(parse_("c3(y)"))), nullptr);
  EXPECT_EQ(inlinedWith(ended, env_, parse_, "c3(y)"), inline_("c3(y)"));
}
