// Function graphs evaluated over colours: each node kind with its operand
// order and its errors, the order of colour values, the six comparison
// functors, integer results that do not fit, and variable ids the
// environment or the argument do not cover.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/variant.hpp>

#include <quor/auxi/interrupt.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/exceptions.h>

#include "colexpr/tree_text.h"
#include "functions/functions_fixture.h"

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;
using colexpr_test::withoutLines;
using functions_test::id;
using functions_test::op;
using functions_test::S;
using functions_test::val;
using qf::ColExprValue;
using qf::RFDAGS;

// Variable ids: x 0 (A = {0..5}, cyclic), s 1 (C = {a,b,c}), y 2 (B = {2..4},
// not cyclic).
class ColExprEval : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet(0, 5));
    quor::ds::IntSet b(2, 4);
    b.setCyclic(false);
    env_.registerIntColorset("B", b);
    env_.registerStringColorset("C", quor::ds::StringSet("{a,b,c}"));
    env_.registerVariable("x", "A");
    env_.registerVariable("s", "C");
    env_.registerVariable("y", "B");
    env_.variableIds_ = {{"x", 0}, {"s", 1}, {"y", 2}};
    argument_.set(0, 0);
    argument_.set(0, 1);
    argument_.set(0, 2);
  }

  // The node as the root of a bound function, evaluated as its users do.
  ColExprValue eval(RFDAGS const& node) {
    qf::SimulatorFunction f(node);
    qf::ColExprEvaluator ev(f, env_);
    return ev.compute_(f.root(), &argument_);
  }
  // What evaluating `node` throws, as "type: text".
  std::string error(RFDAGS const& node) {
    try {
      ColExprValue v = eval(node);
      return "value " + boost::apply_visitor([](auto const& x) { return show(x); }, v);
    } catch (quor::exc::Exc const& e) {
      return withoutLines(e);
    } catch (boost::bad_get const&) {
      return "bad_get";
    } catch (std::out_of_range const&) {
      return "out_of_range";
    }
  }
  static std::string show(bool b) { return b ? "true" : "false"; }
  static std::string show(int i) { return std::to_string(i); }
  static std::string show(std::string const& s) { return "'" + s + "'"; }

  static RFDAGS x() { return id("x", 0); }
  static RFDAGS s() { return id("s", 1); }
  static RFDAGS y() { return id("y", 2); }
  static RFDAGS str(std::string const& text) { return op(S::QSTRING, {}, text); }
  static RFDAGS yes() { return op(S::EQ, {val(1), val(1)}); }
  static RFDAGS no() { return op(S::EQ, {val(1), val(2)}); }
  // Operands that fail, each its own way.
  static RFDAGS badGet() { return op(S::LENGTH, {val(1)}); }
  static RFDAGS refused() { return op(S::SIN, {val(1)}); }
  static RFDAGS step(S::TType kind, RFDAGS operand, unsigned varId) {
    RFDAGS n = op(kind, {std::move(operand)});
    n.varId_ = varId;
    return n;
  }

  qc::environment env_;
  qf::VectorBasedFunctionArgument argument_;
};

struct Case {
  std::string name;
  RFDAGS node;
  std::string result;  // "value ..." or the error
};

void expectAll(std::vector<Case> const& cases, std::function<std::string(RFDAGS const&)> run) {
  for (auto const& c : cases) EXPECT_EQ(run(c.node), c.result) << c.name;
}

TEST_F(ColExprEval, LeavesAndArithmetic) {
  argument_.set(7, 0);
  argument_.set(1, 1);
  RFDAGS unboundFunction = op(S::FUNCTION, {}, "f");
  unboundFunction.varId_ = 1;
  std::vector<Case> const cases = {
      {"integer variable", x(), "value 7"},
      {"string variable by position", s(), "value 'b'"},
      {"KIND_6 identifier", id("s", 1, S::KIND_6), "value 'b'"},
      {"FUNCTION reads the argument whatever the flag", unboundFunction, "value 1"},
      {"number", val(2.9), "value 2"},
      {"negative number", val(-2.9), "value -2"},
      {"enumeration value", functions_test::enm(3), "value 3"},
      {"string literal", str("ab"), "value 'ab'"},
      {"sum", op(S::ADD, {val(1), val(2), val(3)}), "value 6"},
      {"SUM of one", op(S::SUM, {val(4)}), "value 4"},
      {"product", op(S::MUL, {val(2), val(3), val(4)}), "value 24"},
      {"PROD", op(S::PROD, {val(-2), val(3)}), "value -6"},
      {"quotient toward zero", op(S::DIV, {val(-7), val(2)}), "value -3"},
      {"remainder, sign of the dividend", op(S::MOD, {val(-7), val(2)}), "value -1"},
      {"difference", op(S::MINUS, {val(3), val(5)}), "value -2"},
      {"negation", op(S::UMINUS, {x()}), "value -7"},
      {"power", op(S::POW, {val(2), val(10)}), "value 1024"},
      {"power below one", op(S::POW, {val(2), val(-1)}), "value 0"},
      {"square root", op(S::SQRT, {val(10)}), "value 3"},
      {"absolute value", op(S::ABS, {val(-4)}), "value 4"},
      {"operand count", op(S::HASH, {val(1), refused(), badGet()}), "value 3"},
      {"sum of a string", op(S::ADD, {str("a")}), "bad_get"},
      {"power of a truth value", op(S::POW, {yes(), val(1)}), "bad_get"},
  };
  expectAll(cases, [this](RFDAGS const& n) { return error(n); });
}

TEST_F(ColExprEval, TruthValuesAndTheOrderOfColours) {
  std::vector<Case> const cases = {
      {"int == string", op(S::EQ, {val(1), str("1")}), "value false"},
      {"int != string", op(S::NEQ, {val(1), str("1")}), "value true"},
      {"int < string", op(S::LESS, {val(99), str("")}), "value true"},
      {"truth < int", op(S::LESS, {yes(), val(-5)}), "value true"},
      {"int > truth", op(S::GREAT, {val(-5), yes()}), "value true"},
      {"false < true", op(S::LESS, {no(), yes()}), "value true"},
      {"strings byte-wise", op(S::LESS, {str("B"), str("a")}), "value true"},
      {"<= on equal", op(S::LEQ, {val(3), val(3)}), "value true"},
      {">= on less", op(S::GEQ, {val(2), val(3)}), "value false"},
      {"not", op(S::NOT, {no()}), "value true"},
      {"and", op(S::AND, {yes(), no()}), "value false"},
      {"or", op(S::OR, {no(), yes()}), "value true"},
      {"exclusive or", op(S::KIND_46, {yes(), yes()}), "value false"},
      {"implies", op(S::IMPLIES, {no(), no()}), "value true"},
      {"implies, false", op(S::IMPLIES, {yes(), no()}), "value false"},
      {"implied by", op(S::IMPLIED_BY, {no(), yes()}), "value false"},
      {"equivalent", op(S::EQUIVALENT, {no(), no()}), "value true"},
      {"not of an int", op(S::NOT, {val(0)}), "bad_get"},
      {"min", op(S::MIN, {val(3), val(1), val(2)}), "value 1"},
      {"min of equals", op(S::MIN, {val(3), val(3)}), "value 3"},
      {"min over kinds", op(S::MIN, {val(3), yes()}), "value true"},
      {"max over kinds", op(S::MAX, {str("a"), val(7)}), "value 'a'"},
  };
  expectAll(cases, [this](RFDAGS const& n) { return error(n); });
}

TEST_F(ColExprEval, PredecessorSuccessorAndStrings) {
  argument_.set(0, 0);  // x = 0, the smallest of A
  argument_.set(2, 1);  // s = c, the largest of C
  argument_.set(4, 2);  // y = 4, the largest of B
  std::vector<Case> const cases = {
      {"pred wraps in a cyclic set", step(S::PRED, x(), 0), "value 5"},
      {"succ", step(S::SUCC, x(), 0), "value 1"},
      {"succ of a string wraps", step(S::SUCC, s(), 1), "value 'a'"},
      {"pred of a string", step(S::PRED, s(), 1), "value 'b'"},
      {"succ past the end, not cyclic", step(S::SUCC, y(), 2), "value -1"},
      {"pred of a truth value as 1", step(S::PRED, yes(), 0), "value 0"},
      {"pred without a colour set", step(S::PRED, val(3), qf::kUnsetVarId),
       "colexpr_evaluator: Exception: predecessor of 3, which is no colour of a variable's "
       "colour set\n"},
      {"integer with the string variable's id", step(S::PRED, val(1), 1),
       "colexpr_evaluator: Exception: predecessor of 1, which is no colour of a variable's "
       "colour set\n"},
      {"substring", op(S::SUBSTR, {str("abcdef"), val(2), val(3)}), "value 'cde'"},
      {"substring at the end", op(S::SUBSTR, {str("abc"), val(3), val(1)}), "value ''"},
      {"substring beyond", op(S::SUBSTR, {str("abc"), val(4), val(1)}), "out_of_range"},
      {"negative start", op(S::SUBSTR, {str("abc"), val(-1), val(1)}), "out_of_range"},
      {"negative count", op(S::SUBSTR, {str("abc"), val(1), val(-1)}), "value 'bc'"},
      {"count past the end", op(S::SUBSTR, {str("abc"), val(1), val(9)}), "value 'bc'"},
      {"substring of an int", op(S::SUBSTR, {val(1), val(0), val(1)}), "bad_get"},
      {"concatenation", op(S::CONCAT, {str("ab"), s()}), "value 'abc'"},
      {"length", op(S::LENGTH, {str("abc")}), "value 3"},
      {"length of an int", op(S::LENGTH, {val(3)}), "bad_get"},
  };
  expectAll(cases, [this](RFDAGS const& n) { return error(n); });
}

TEST_F(ColExprEval, OperandOrderShowsInWhichErrorComesFirst) {
  // Each failing operand fails its own way; which failure surfaces tells
  // which operand was evaluated first.
  auto which = [this](RFDAGS const& n) {
    std::string const e = error(n);
    if (e == "bad_get") return std::string("bad_get");
    if (e.find("DivisionByZeroException") != std::string::npos) return std::string("zero");
    if (e.find("UnsupportedOperationException") != std::string::npos) return std::string("refused");
    return e;
  };
  std::vector<Case> const cases = {
      // the divisor first; zero stops before the dividend
      {"div by zero", op(S::DIV, {refused(), val(0)}), "zero"},
      {"mod by zero", op(S::MOD, {badGet(), val(0)}), "zero"},
      {"div, divisor first", op(S::DIV, {refused(), badGet()}), "bad_get"},
      // comparisons: the right operand first
      {"==, right first", op(S::EQ, {refused(), badGet()}), "bad_get"},
      {"<, right first", op(S::LESS, {badGet(), refused()}), "refused"},
      // a power its base first, unlike the rate evaluation
      {"pow, base first", op(S::POW, {refused(), badGet()}), "refused"},
      // the others from the left
      {"minus, left first", op(S::MINUS, {refused(), badGet()}), "refused"},
      {"sum, left first", op(S::ADD, {badGet(), refused()}), "bad_get"},
      {"substr, left first", op(S::SUBSTR, {val(1), refused(), val(1)}), "bad_get"},
      // both operands of the boolean operators, always
      {"and evaluates its second operand", op(S::AND, {no(), refused()}), "refused"},
      {"or evaluates its second operand", op(S::OR, {yes(), badGet()}), "bad_get"},
  };
  expectAll(cases, which);
  EXPECT_EQ(error(op(S::DIV, {val(1), val(0)})),
            "colexpr_evaluator: DivisionByZeroException: Error: division by zero!");
}

TEST_F(ColExprEval, RefusedKindsAndMissingOperands) {
  for (int kind : {int{S::SIN}, int{S::FLOOR}, int{S::LOOKUP}, int{S::MASSACTION}, -1, 60, 1000}) {
    try {
      eval(op(kind, {val(1)}));
      ADD_FAILURE() << kind << " accepted";
    } catch (qf::ForbiddenOperationException const& e) {
      EXPECT_EQ(e.symbol(), kind);
    }
  }
  // The string operators and the neighbours have no rate meaning; their
  // counts are those of the function builder.
  for (auto const& node : {op(S::ADD), op(S::MIN), op(S::DIV, {val(1)}), op(S::POW, {val(1)}),
                           op(S::LESS, {val(1)}), op(S::SUBSTR, {str("a"), val(1)}),
                           op(S::CONCAT, {str("a")}), op(S::LENGTH), op(S::PRED), op(S::NOT)})
    EXPECT_THROW(eval(node), qf::InvalidArgumentNumberException) << node.type_;
}

TEST_F(ColExprEval, ColourSetsThatCannotAnswer) {
  argument_.set(3, 1);  // position 3 of {a,b,c}
  EXPECT_THROW(eval(s()), qf::DomainErrorException);
  // An empty integer colour set has no neighbours to give.
  env_.registerIntColorset("E", quor::ds::IntSet());
  env_.registerVariable("e", "E");
  env_.variableIds_["e"] = 3;
  EXPECT_EQ(error(step(S::SUCC, val(0), 3)),
            "colexpr_evaluator: Exception: the integer colour set of variable id 3 is empty: no "
            "predecessor or successor\n");
}

// Results outside 32 bits used to wrap or be undefined behaviour (INT_MIN
// / -1 traps); now each is an error naming the expression.
TEST_F(ColExprEval, IntegersThatDoNotFitAreErrors) {
  argument_.set(static_cast<unsigned>(INT_MIN), 0);  // x = INT_MIN
  RFDAGS const nodes[] = {
      op(S::ADD, {val(INT_MAX), val(1)}),
      op(S::MINUS, {x(), val(1)}),
      op(S::MUL, {val(65536), val(65536)}),
      op(S::UMINUS, {x()}),
      op(S::ABS, {x()}),
      op(S::DIV, {x(), val(-1)}),
      op(S::POW, {val(2), val(31)}),
      op(S::POW, {val(0), val(-1)}),
      op(S::SQRT, {val(-1)}),
      val(1e10),
      val(-2147483649.0),
      val(HUGE_VAL),
      val(std::nan("")),
  };
  for (RFDAGS const& n : nodes)
    EXPECT_EQ(error(n),
              "colexpr_evaluator: Exception: the value does not fit a 32-bit integer in <" +
                  n.toString() + ">\n");
  // Inside a larger function, both the failing part and the whole are named.
  EXPECT_EQ(error(op(S::EQ, {op(S::UMINUS, {x()}), val(0)})),
            "colexpr_evaluator: Exception: the value does not fit a 32-bit integer in <(-x)> of "
            "<((-x)=0)>\n");
  // What fits stays exact; the remainder over -1 is 0, also for INT_MIN.
  EXPECT_EQ(error(op(S::MOD, {x(), val(-1)})), "value 0");
  EXPECT_EQ(error(op(S::ADD, {val(INT_MAX - 1), val(1)})), "value 2147483647");
  EXPECT_EQ(error(op(S::MINUS, {x(), val(0)})), "value -2147483648");
  EXPECT_EQ(error(val(-2147483648.9)), "value -2147483648");
}

// Ids beyond the environment's numbering or the argument's values used to
// be read unchecked (or as 0 with a line on standard output).
TEST_F(ColExprEval, VariableIdsNotCoveredAreErrors) {
  std::string const E = "colexpr_evaluator: Exception: variable ";
  EXPECT_EQ(error(id("v", 3)),
            E + "'v' (id 3) is not one of the 3 variables of the environment in <v>\n");
  EXPECT_EQ(error(id("v", qf::kUnsetVarId)),
            E + "'v' (id unset) is not one of the 3 variables of the environment in <v>\n");
  qf::VectorBasedFunctionArgument shortArgument;
  shortArgument.set(4, 0);
  qf::SimulatorFunction f(op(S::ADD, {x(), y()}));
  qf::ColExprEvaluator ev(f, env_);
  try {
    ev.compute_(f.root(), &shortArgument);
    ADD_FAILURE() << "accepted";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(withoutLines(e), E + "'y' (id 2) has no value in the function argument (1 values) "
                                   "in <y> of <(x + y)>\n");
  }
  EXPECT_THROW(ev.compute_(f.root(), nullptr), quor::exc::Exc);
  // the evaluator stays usable
  shortArgument.set(5, 2);
  EXPECT_EQ(ev.compute_(f.root(), &shortArgument), ColExprValue(9));

  // A numbering with gaps covers its largest id.
  env_.variableIds_ = {{"x", 0}, {"s", 6}};
  argument_.set(2, 6);
  EXPECT_EQ(eval(op(S::CONCAT, {id("s", 6), str("_")})), ColExprValue(std::string("c_")));
  EXPECT_EQ(error(id("y", 2)), "value 0");  // a gap reads as an integer
}

TEST_F(ColExprEval, EnvironmentVariablesOfOtherSetsAreRefused) {
  env_.registerColorsetDescriptor("P", qc::element_descriptor(qc::element_descriptor::SET, "A"));
  env_.registerVariable("p", "P");
  env_.variableIds_["p"] = 3;
  qf::SimulatorFunction f(val(1));
  try {
    qf::ColExprEvaluator ev(f, env_);
    ADD_FAILURE() << "accepted";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(withoutLines(e), "colexpr_evaluator: Exception: unknown set type for variable 'p'\n");
  }
}

TEST_F(ColExprEval, EntryPointsPerKind) {
  qf::SimulatorFunction f(val(0));
  qf::ColExprEvaluator ev(f, env_);
  RFDAGS const pair = op(S::ADD, {val(7), val(2)});
  EXPECT_EQ(ev.op_SUM(pair, &argument_), ColExprValue(9));
  EXPECT_EQ(ev.op_PROD(pair, &argument_), ColExprValue(14));
  EXPECT_EQ(ev.op_DIV(pair, &argument_), ColExprValue(3));
  EXPECT_EQ(ev.op_MOD(pair, &argument_), ColExprValue(1));
  RFDAGS const strings = op(S::ADD, {str("abc"), val(1), val(1)});
  EXPECT_EQ(ev.op_SUBSTR(strings, &argument_), ColExprValue(std::string("b")));
  EXPECT_EQ(ev.op_CONCAT(op(S::ADD, {str("ab"), str("cd")}), &argument_),
            ColExprValue(std::string("abcd")));
}

// A graph as deep as a long text makes it: no recursion. Its evaluation
// polls the interrupt flag on its way (every 65536 nodes), and the
// evaluator is usable again afterwards.
TEST_F(ColExprEval, DeepGraphs) {
  RFDAGS chain = val(0);
  for (int i = 0; i < 100000; ++i) {
    RFDAGS next = op(S::ADD, {val(1)});
    next.children_.insert(next.children_.begin(), std::move(chain));
    chain = std::move(next);
  }
  EXPECT_EQ(eval(chain), ColExprValue(100000));
  PROG_WAS_INTERRUPTED = 1;
  std::string const interrupted = error(chain);
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_EQ(interrupted, "work_meter: Interrupted: caught CTRL-C");

  // An error at the bottom unwinds every frame (strings held on the way
  // included) without a leak.
  RFDAGS failing = op(S::LENGTH, {val(1)});
  for (int i = 0; i < 100; ++i) failing = op(S::CONCAT, {str("frame"), std::move(failing)});
  EXPECT_EQ(error(failing), "bad_get");
}

// An argument that evaluates a graph of its own at every read, as one
// computed on demand would: an evaluation inside an evaluation.
class EvaluatingArgument : public qf::VectorBasedFunctionArgument {
 public:
  explicit EvaluatingArgument(std::function<unsigned()> read) : read_(std::move(read)) {}
  unsigned getImpl(unsigned) const override { return read_(); }
  bool contains(unsigned) const override { return true; }

 private:
  std::function<unsigned()> read_;
};

// Both evaluations spill beyond the frames a stack holds in place, the
// inner one far enough that frames spilled into the outer one's memory
// would have to move under it; an error deep down leaves the next
// evaluation a clean stack.
TEST_F(ColExprEval, DeepEvaluationsNestAndRecoverFromErrors) {
  auto chainOver = [](RFDAGS leaf, int depth) {
    for (int i = 0; i < depth; ++i) {
      RFDAGS next = op(S::ADD, {val(1)});
      next.children_.insert(next.children_.begin(), std::move(leaf));
      leaf = std::move(next);
    }
    return leaf;
  };
  qf::SimulatorFunction inner(chainOver(val(0), 300000));
  qf::ColExprEvaluator innerEv(inner, env_);
  int reads = 0;
  EvaluatingArgument argument([&] {
    ++reads;
    return static_cast<unsigned>(boost::get<int>(innerEv.compute_(inner.root(), &argument_)));
  });
  qf::SimulatorFunction outer(chainOver(op(S::ADD, {x(), x()}), 3000));
  qf::ColExprEvaluator outerEv(outer, env_);
  EXPECT_EQ(outerEv.compute_(outer.root(), &argument), ColExprValue(603000));
  EXPECT_EQ(reads, 2);

  EXPECT_EQ(error(chainOver(op(S::LENGTH, {val(1)}), 3000)), "bad_get");
  EXPECT_THROW(eval(chainOver(refused(), 3000)), qf::ForbiddenOperationException);
  EXPECT_EQ(eval(chainOver(val(0), 3000)), ColExprValue(3000));
}

TEST_F(ColExprEval, ParsedFunctionsBoundToTheEnvironment) {
  qf::FunctionRegistry registry;
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  argument_.set(5, 0);  // x = 5
  argument_.set(1, 1);  // s = b
  struct {
    char const* text;
    ColExprValue value;
  } const cases[] = {
      {"x + 1", 6},
      {"PRED(x) * 2", 8},
      {"SUCC(x)", 0},
      {"LENGTH(s)", 1},
      {"CONCAT(s, \"_x\")", std::string("b_x")},
      {"SUCC(s)", std::string("c")},
      {"SUBSTR(CONCAT(s, \"xyz\"), x - 4, 2)", std::string("xy")},
      {"#(x, s, x)", 3},
      {"max(x, s)", std::string("b")},
  };
  for (auto const& c : cases) {
    std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser, c.text));
    f->setVariableIds(env_.variableIds_, qf::convertOptions());
    qf::ColExprEvaluator ev(*f, env_);
    auto const& root = static_cast<qf::SimulatorFunction&>(ev.function_).root();
    EXPECT_EQ(ev.compute_(root, &argument_), c.value) << c.text;
  }
}

// A graph of an inlined colour function repeats its subtrees: each is
// evaluated once per evaluation, to the same value and the same first error.
TEST_F(ColExprEval, RepeatedSubtreesAreEvaluatedOnce) {
  qf::FunctionRegistry registry;
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  auto halvings = [](std::string text, int k) {
    for (int i = 0; i < k; ++i) text = "((" + text + ")+(" + text + "))/2";
    return text;
  };
  struct {
    std::string text;
    std::uint64_t nodes;  // evaluated per evaluation
    std::string result;   // at x = 5, y = 3
  } const cases[] = {
      {halvings("x", 12), 4 * 12 + 1, "value 5"},
      {halvings("x*y", 10), 4 * 10 + 3, "value 15"},
      // the divisor is checked first, in the first repeat
      {halvings("x/(y-y)", 10), 4 * 10 + 5,
       "colexpr_evaluator: DivisionByZeroException: Error: division by zero!"},
      {halvings("x", 3), 4 * 8 - 3, "value 5"},  // too few nodes to share: all walked
  };
  argument_.set(5, 0);
  argument_.set(3, 2);
  for (auto const& c : cases) {
    std::unique_ptr<qf::Function> f(qf::parseFunctionString(parser, c.text));
    f->setVariableIds(env_.variableIds_, qf::convertOptions());
    qf::ColExprEvaluator ev(*f, env_);
    auto const& root = static_cast<qf::SimulatorFunction&>(ev.function_).root();
    std::string result;
    try {
      result = "value " + std::to_string(boost::get<int>(ev.compute_(root, &argument_)));
    } catch (quor::exc::Exc const& e) {
      result = withoutLines(e);
    }
    EXPECT_EQ(result.substr(0, c.result.size()), c.result) << c.text;
    EXPECT_EQ(ev.nodesEvaluated(root), c.nodes) << c.text;
  }
}

TEST(ComparisonFunctors, CodesAndRelations) {
  using V = ColExprValue;
  V const one = 1, two = 2, text = std::string("a"), truth = true;
  EXPECT_EQ(qf::GE<V>::code, qf::comp::GE);
  EXPECT_EQ(qf::G<V>::code, qf::comp::G);
  EXPECT_EQ(qf::LE<V>::code, qf::comp::LE);
  EXPECT_EQ(qf::L<V>::code, qf::comp::L);
  EXPECT_EQ(qf::EQ<V>::code, qf::comp::EQ);
  EXPECT_EQ(qf::NE<V>::code, qf::comp::NE);
  struct {
    V l, r;
    bool ge, g, le, l_, eq, ne;
  } const cases[] = {
      {one, two, false, false, true, true, false, true},
      {two, one, true, true, false, false, false, true},
      {one, one, true, false, true, false, true, false},
      {text, one, true, true, false, false, false, true},
      {truth, one, false, false, true, true, false, true},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(qf::GE<V>()(c.l, c.r), c.ge);
    EXPECT_EQ(qf::G<V>()(c.l, c.r), c.g);
    EXPECT_EQ(qf::LE<V>()(c.l, c.r), c.le);
    EXPECT_EQ(qf::L<V>()(c.l, c.r), c.l_);
    EXPECT_EQ(qf::EQ<V>()(c.l, c.r), c.eq);
    EXPECT_EQ(qf::NE<V>()(c.l, c.r), c.ne);
  }
}

TEST(IntEvaluator, TruncatesAndRefusesWhatDoesNotFit) {
  qf::SimulatorFunction seven(7.9), negative(-7.9), huge(3e9);
  EXPECT_EQ(qf::Evaluator<int>(&seven)(), 7);
  EXPECT_EQ(qf::Evaluator<int>(&negative)(), -7);
  qf::VectorBasedFunctionArgument argument;
  EXPECT_EQ(qf::Evaluator<int>(&seven)(argument), 7);
  try {
    qf::Evaluator<int>{&huge}();
    ADD_FAILURE() << "accepted";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(withoutLines(e),
              "colexpr_evaluator: Exception: the value 3000000000 of <3e+09> "
              "does not fit a 32-bit integer\n");
  }
  qf::SimulatorFunction variable(id("k", 0));
  argument.set(41, 0);
  EXPECT_EQ(qf::Evaluator<int>(&variable)(argument), 41);
}

}  // namespace
