// Evaluation of every node kind, graph inspection and deep graphs.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/repr/sim_function.h>

#include "core_nodes.h"

namespace {

using namespace core_test;

// Expected results for the tables below. A NaN expectation cannot be checked by equality, because
// NaN never equals itself, so EveryKind tests it with std::isnan instead.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Wraps the node in a SimulatorFunction and computes it once, with 0 as the second argument. With
// the default null argument, only graphs that read no identifier can be evaluated: reading one
// without an argument throws, as IdentifierBeyondTheArgumentPrintsAndReadsZero checks.
double eval(qf::RFDAGS const& node, qf::FunctionArgument* arg = nullptr) {
  qf::SimulatorFunction f(node);
  return f.compute(arg, 0);
}

struct EvalCase {
  const char* label;
  qf::RFDAGS node;
  double expected;  // NaN: the result must be NaN
};

// Variables x (id 0) = 4, y (id 1) = 3, z (id 2) = 0.
std::vector<EvalCase> evalCases() {
  // z is built with kind KIND_6 rather than IDENT, so the "second identifier kind" row checks that
  // this kind reads its slot too. The ids 0, 1 and 2 are the slots that EveryKind fills.
  auto x = I("x", 0), y = I("y", 1), z = I("z", 2, S::KIND_6);
  // In these rows MOD cuts its operands toward zero and keeps the dividend's sign: 7.9 % 3.2
  // becomes 7 % 3 = 1, and -7 % 3 = -1. Matching std::fmod for 5e9 + 1 shows the remainder is not
  // taken in 32 bits, and NaN or infinite operands give NaN. Logical kinds count any non-zero
  // value, NaN included, as true, so NOT(NaN) is 0. MAX keeps a NaN only when it comes first. HASH
  // over three children yields 3, although two of those children are refused kinds.
  return {
      {"value", V(2.5), 2.5},
      {"enum",
       [] {
         // An ENUM node has no children and evaluates to its value_ field. The lambda therefore
         // sets value_ after N has built the node, and the row expects 3.
         auto n = N(S::ENUM);
         n.value_ = 3;
         return n;
       }(),
       3},
      {"identifier", x, 4},
      {"second identifier kind", z, 0},
      {"2 + 3 * 4", N(S::ADD, {V(2), N(S::MUL, {V(3), V(4)})}), 14},
      {"sum", N(S::SUM, {x, y, V(1)}), 8},
      {"prod", N(S::PROD, {x, y, V(2)}), 24},
      {"div", N(S::DIV, {V(7), V(2)}), 3.5},
      {"div by zero", N(S::DIV, {V(1), V(0)}), kInf},
      {"zero by zero", N(S::DIV, {V(0), V(0)}), kNaN},
      {"minus", N(S::MINUS, {x, y}), 1},
      {"uminus", N(S::UMINUS, {x}), -4},
      {"mod", N(S::MOD, {V(7), V(3)}), 1},
      {"mod negative dividend", N(S::MOD, {V(-7), V(3)}), -1},
      {"mod negative divisor", N(S::MOD, {V(7), V(-3)}), 1},
      {"mod truncates", N(S::MOD, {V(7.9), V(3.2)}), 1},
      {"mod smallest by -1", N(S::MOD, {V(INT_MIN), V(-1)}), 0},
      {"mod beyond 32 bits", N(S::MOD, {V(5e9 + 1), V(7)}), std::fmod(5e9 + 1, 7)},
      {"mod by large divisor", N(S::MOD, {V(5), V(1e12)}), 5},
      {"mod of nan", N(S::MOD, {V(kNaN), V(3)}), kNaN},
      {"mod of infinity", N(S::MOD, {V(kInf), V(3)}), kNaN},
      {"binomial", N(S::BINOMIAL, {V(5), V(2)}), 10},
      {"pow", N(S::POW, {V(2), V(10)}), 1024},
      {"sqr", N(S::SQR, {V(-3)}), 9},
      {"sqrt", N(S::SQRT, {V(16)}), 4},
      {"sqrt of negative", N(S::SQRT, {V(-1)}), kNaN},
      {"sin", N(S::SIN, {V(0)}), 0},
      {"asin", N(S::ASIN, {V(1)}), std::asin(1.0)},
      {"abs", N(S::ABS, {V(-2)}), 2},
      {"ceil", N(S::CEIL, {V(1.2)}), 2},
      {"floor", N(S::FLOOR, {V(-1.2)}), -2},
      {"exp", N(S::EXP, {V(0)}), 1},
      {"cos", N(S::COS, {V(0)}), 1},
      {"acos", N(S::ACOS, {V(1)}), 0},
      {"tan", N(S::TAN, {V(0)}), 0},
      {"atan", N(S::ATAN, {V(1)}), std::atan(1.0)},
      {"log", N(S::LOG, {V(1)}), 0},
      {"log of zero", N(S::LOG, {V(0)}), -kInf},
      {"log10", N(S::LOG10, {V(1000)}), 3},
      {"eq", N(S::EQ, {x, V(4)}), 1},
      {"eq nan", N(S::EQ, {V(kNaN), V(kNaN)}), 0},
      {"neq", N(S::NEQ, {x, V(4)}), 0},
      {"neq nan", N(S::NEQ, {V(kNaN), V(1)}), 1},
      {"leq", N(S::LEQ, {y, x}), 1},
      {"leq nan", N(S::LEQ, {V(kNaN), V(1)}), 0},
      {"geq", N(S::GEQ, {y, x}), 0},
      {"geq nan", N(S::GEQ, {V(1), V(kNaN)}), 0},
      {"less", N(S::LESS, {y, x}), 1},
      {"less nan", N(S::LESS, {V(kNaN), V(1)}), 0},
      {"great", N(S::GREAT, {x, y}), 1},
      {"great nan", N(S::GREAT, {V(1), V(kNaN)}), 0},
      {"not", N(S::NOT, {V(0)}), 1},
      {"not of nan", N(S::NOT, {V(kNaN)}), 0},
      {"and", N(S::AND, {V(2), V(3)}), 1},
      {"and of nan and 1", N(S::AND, {V(kNaN), V(1)}), 1},
      {"and false second", N(S::AND, {V(2), V(0)}), 0},
      {"or", N(S::OR, {V(0), V(0.5)}), 1},
      {"or both false", N(S::OR, {V(0), V(0)}), 0},
      {"xor", N(S::KIND_46, {V(1), V(0)}), 1},
      {"xor both", N(S::KIND_46, {V(1), V(kNaN)}), 0},
      {"implies false premise", N(S::IMPLIES, {V(0), V(0)}), 1},
      {"implies", N(S::IMPLIES, {V(1), V(0)}), 0},
      {"implied by true", N(S::IMPLIED_BY, {V(1), V(1)}), 1},
      {"implied by false, true", N(S::IMPLIED_BY, {V(0), V(1)}), 0},
      {"implied by false, false", N(S::IMPLIED_BY, {V(0), V(0)}), 1},
      {"equivalent", N(S::EQUIVALENT, {V(0), V(0)}), 1},
      {"not equivalent", N(S::EQUIVALENT, {V(2), V(0)}), 0},
      {"min", N(S::MIN, {V(3), V(1), V(2)}), 1},
      {"max", N(S::MAX, {V(3), V(7), V(2)}), 7},
      {"max nan first", N(S::MAX, {V(kNaN), V(5)}), kNaN},
      {"max nan later", N(S::MAX, {V(5), V(kNaN)}), 5},
      {"min nan later", N(S::MIN, {V(5), V(kNaN), V(4)}), 4},
      {"hash", N(S::HASH, {N(S::FUNCTION, {V(1)}, "f"), V(1), N(80)}), 3},
      {"count takes last child", N(S::COUNT, {N(S::VARDEF, {}, "x"), N(S::KIND_72, {V(6)})}), 6},
      {"rewrite takes last child", N(S::KIND_72, {N(S::FUNCTION, {V(1)}, "f"), V(9)}), 9},
  };
}

TEST(CoreEval, EveryKind) {
  qf::VectorBasedFunctionArgument arg;
  // set takes the value first and the id second, so id 0 holds 4, id 1 holds 3 and id 2 holds 0.
  arg.set(4, 0);
  arg.set(3, 1);
  arg.set(0, 2);
  for (auto const& c : evalCases()) {
    double r = eval(c.node, &arg);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which covers rows such as asin(1)
    // compared against std::asin.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r)) << c.label << " gave " << r;
    else
      EXPECT_DOUBLE_EQ(r, c.expected) << c.label;
  }
}

TEST(CoreEval, SignsOfZeroAndNaN) {
  // Negating 0 must give -0 and negating NaN must set its sign bit; a plain 0 - v would give +0
  // for v = 0.
  EXPECT_TRUE(std::signbit(eval(N(S::UMINUS, {V(0)}))));
  EXPECT_TRUE(std::signbit(eval(N(S::UMINUS, {V(kNaN)}))));
  EXPECT_FALSE(std::signbit(eval(N(S::ABS, {V(-0.0)}))));
  // Logical results are exactly 1 or 0.
  EXPECT_EQ(eval(N(S::AND, {V(-7), V(kNaN)})), 1.0);
  EXPECT_EQ(eval(N(S::NOT, {V(-7)})), 0.0);
}

TEST(CoreEval, ShortCircuitSkipsTheSecondOperand) {
  // Evaluating a FUNCTION node throws ForbiddenOperationException, so it serves as a probe: a call
  // that returns normally never reached it.
  auto refused = N(S::FUNCTION, {V(1)}, "f");
  EXPECT_EQ(eval(N(S::AND, {V(0), refused})), 0.0);
  EXPECT_EQ(eval(N(S::OR, {V(1), refused})), 1.0);
  EXPECT_EQ(eval(N(S::IMPLIES, {V(0), refused})), 1.0);
  // IMPLIED_BY is true as soon as its first operand is non-zero, so 2 decides the result without
  // the second operand.
  EXPECT_EQ(eval(N(S::IMPLIED_BY, {V(2), refused})), 1.0);
  // Only the last child of a count is evaluated, and no child of a hash.
  EXPECT_EQ(eval(N(S::COUNT, {refused, V(2)})), 2.0);
  // Without the short cut the refused operand is reached.
  EXPECT_THROW(eval(N(S::AND, {V(1), refused})), qf::ForbiddenOperationException);
  // XOR and EQUIVALENT depend on both operands whatever the first one is, so neither can skip the
  // second.
  EXPECT_THROW(eval(N(S::KIND_46, {V(0), refused})), qf::ForbiddenOperationException);
  EXPECT_THROW(eval(N(S::EQUIVALENT, {V(1), refused})), qf::ForbiddenOperationException);
}

TEST(CoreEval, OperandOrder) {
  // pow and binomial evaluate their second operand first: of two refused
  // operands, the second one is reported.
  auto first = N(S::FUNCTION, {V(1)}, "first");
  auto second = N(S::FUNCTION, {V(1)}, "second");
  for (int kind : {S::POW, S::BINOMIAL}) {
    try {
      eval(N(kind, {first, second}));
      ADD_FAILURE() << kind;
    } catch (qf::ForbiddenOperationException const& e) {
      // function() holds the refused node's own text, so "second(1)" shows which operand ran
      // first.
      EXPECT_EQ(e.function(), "second(1)") << kind;
    }
  }
  // MINUS evaluates left to right, so here the first refused operand is the one reported.
  try {
    eval(N(S::MINUS, {first, second}));
    ADD_FAILURE();
  } catch (qf::ForbiddenOperationException const& e) {
    EXPECT_EQ(e.function(), "first(1)");
  }
}

TEST(CoreEval, RefusedKindsReportTheNodeAlone) {
  // Every entry, including the raw kind numbers 75, -1 and 1000, must throw
  // ForbiddenOperationException when it is reached during evaluation.
  std::vector<qf::RFDAGS> refused = {N(S::MASSACTION, {V(1)}),
                                     N(S::BIOMASS, {V(1)}),
                                     N(S::BIOLEVEL, {V(1), V(2)}),
                                     N(S::FUNCTION, {V(1)}, "f"),
                                     N(S::KIND_3),
                                     N(S::LOOKUP, {I("x"), V(1)}),
                                     N(S::KIND_5),
                                     N(S::KIND_12),
                                     N(S::PRED, {I("x")}),
                                     N(S::SUCC, {I("x")}),
                                     N(S::QSTRING),
                                     N(S::SUBSTR),
                                     N(S::CONCAT),
                                     N(S::LENGTH),
                                     N(S::PARAM),
                                     N(S::TIME),
                                     N(S::DERIVATIVE, {I("x")}),
                                     N(S::DERIVATIVE2, {I("x")}),
                                     N(S::IMMEDIATE, {V(1)}),
                                     N(S::DETERMISTIC, {V(1)}),
                                     N(S::SCHEDULED, {V(1), V(2), V(3)}),
                                     N(S::REGEX, {}, "a.*"),
                                     N(S::VARDEF, {I("a")}, "x"),
                                     N(S::EQUAL_SUFFIX, {N(S::SUFFIX, {I("a"), V(1)})}),
                                     N(S::SUFFIX, {I("a"), V(1)}),
                                     N(75),
                                     N(-1),
                                     N(1000)};
  for (auto const& node : refused) {
    // Placing the node under ADD checks that the exception names the refused node alone, by its
    // symbol and its toString text, and not the root that contains it.
    qf::RFDAGS root = N(S::ADD, {V(1), node});
    try {
      eval(root);
      ADD_FAILURE() << node.type_;
    } catch (qf::ForbiddenOperationException const& e) {
      EXPECT_EQ(e.symbol(), node.type_);
      EXPECT_EQ(e.function(), node.toString()) << node.type_;
    }
  }
}

TEST(CoreEval, TooFewOperandsIsAClearError) {
  // Each node has fewer operands than its kind needs; the print test shows MOVE2DGRID printing
  // five operands and COUNTXY printing six.
  std::vector<qf::RFDAGS> bad = {N(S::ADD),
                                 N(S::MIN),
                                 N(S::COUNT),
                                 N(S::DIV, {V(1)}),
                                 N(S::AND, {V(1)}),
                                 N(S::SQRT),
                                 N(S::POW, {V(2)}),
                                 N(S::MOVE2DGRID, {V(1), V(1), I("P_1_1"), I("P_2_2")}),
                                 N(S::COUNTXY, {V(1), V(1), I("a"), I("b"), I("c")})};
  for (auto const& node : bad) {
    // Only InvalidArgumentNumberException is caught. The grid rows hold identifiers that cannot be
    // read without an argument, so passing here shows the operand count is checked before any
    // operand is read.
    try {
      eval(node);
      ADD_FAILURE() << node.type_;
    } catch (qf::InvalidArgumentNumberException const& e) {
      EXPECT_EQ(e.operation(), node.type_);
      // number() reports how many operands the node had, not how many its kind needs.
      EXPECT_EQ(e.number(), static_cast<int>(node.children_.size()));
    }
  }
}

TEST(CoreEval, ModByZeroThrows) {
  // 0.5 and -0.9 count as division by zero too, because the divisor is cut toward zero before the
  // remainder is taken, as the "mod truncates" row shows for 3.2.
  for (double d : {0.0, 0.5, -0.9}) {
    try {
      eval(N(S::MOD, {V(7), V(d)}));
      ADD_FAILURE() << d;
    } catch (qf::DivisionByZeroException const& e) {
      EXPECT_EQ(textOf(e), "sim_function:<n>: DivisionByZeroException: Error: division by zero!");
    }
  }
}

TEST(CoreEval, IdentifierBeyondTheArgumentPrintsAndReadsZero) {
  qf::SimulatorFunction f(N(S::ADD, {I("x", 5), V(1)}));
  std::unique_ptr<qf::FunctionArgument> arg(f.createFunctionArgument());
  testing::internal::CaptureStdout();
  // createFunctionArgument leaves the argument without values. Reading id 5 therefore prints the
  // message captured below and yields 0, giving 0 + 1 = 1.
  double r = f.compute(arg.get(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VectorBasedFunctionArgument::get(5) >= 0\n");
  EXPECT_EQ(r, 1.0);
  // Without any argument an identifier cannot be read.
  EXPECT_THROW(f.compute(nullptr, 0), quor::exc::Exc);
}

TEST(CoreEval, NonVectorArgumentIsReadThroughTheInterface) {
  // getImpl returns 42 for every id, so x (id 0, set to 1) and y (id 9, never set) both read 42
  // and the sum is 84. Values are read through this virtual method, not from the stored vector.
  struct Constant : qf::VectorBasedFunctionArgument {
    unsigned getImpl(unsigned) const override { return 42; }
  };
  Constant arg;
  arg.set(1, 0);
  EXPECT_EQ(eval(N(S::ADD, {I("x", 0), I("y", 9)}), &arg), 84.0);
}

TEST(CoreEval, InspectionOperations) {
  qf::SimulatorFunction two(2.0);
  EXPECT_TRUE(two.isValue());
  EXPECT_FALSE(two.isVariable());
  EXPECT_EQ(two.getValue(), 2.0);
  EXPECT_EQ(two.getType(), S::VALUE);
  EXPECT_FALSE(two.immediate());
  try {
    two.getVarName();
    ADD_FAILURE();
  } catch (qf::NoVariableException const& e) {
    EXPECT_EQ(textOf(e), "sim_function:<n>: NoVariableException: '2' is not an identifier \n");
  }

  qf::SimulatorFunction x(I("x", 4, S::KIND_6));
  EXPECT_TRUE(x.isVariable());
  EXPECT_EQ(x.getVarName(), "x");
  EXPECT_THROW(x.getValue(), qf::NoValueException);
  EXPECT_EQ(x.maximalVarId(), 4u);

  qf::SimulatorFunction sum(N(S::ADD, {I("x", 3), N(S::MUL, {I("y", 5), I("u")})}));
  // Of the ids 3, 5 and the unset id of u, the maximum is 5.
  EXPECT_EQ(sum.maximalVarId(), 5u);
  EXPECT_TRUE(sum.considersVarId(5));
  EXPECT_FALSE(sum.considersVarId(4));
  // considersVarId also answers true for kUnsetVarId, because u carries that id.
  EXPECT_TRUE(sum.considersVarId(qf::kUnsetVarId));
  EXPECT_EQ(qf::SimulatorFunction(N(S::ADD, {V(2), V(3)})).maximalVarId(), 0u);
  // The unset id below the root counts as -1; at the root it is answered.
  EXPECT_EQ(qf::SimulatorFunction(N(S::ADD, {I("u"), V(1)})).maximalVarId(), 0u);
  EXPECT_EQ(qf::SimulatorFunction(I("u")).maximalVarId(), qf::kUnsetVarId);

  std::unique_ptr<qf::FunctionArgument> arg(sum.createFunctionArgument());
  auto* vb = dynamic_cast<qf::VectorBasedFunctionArgument*>(arg.get());
  ASSERT_NE(vb, nullptr);
  // The created argument records the maximal id 5 but holds no values until they are set.
  EXPECT_EQ(vb->maxVarId(), 5u);
  EXPECT_TRUE(vb->values().empty());

  std::ostringstream os;
  sum.print(os);
  os << "|" << two;
  // print to a stream and operator<< both write the same text as toString, with no trailing
  // newline.
  EXPECT_EQ(os.str(), "(x + (y * u))|2");
  testing::internal::CaptureStdout();
  sum.print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "(x + (y * u))");
}

TEST(CoreEval, MassActionAndLevelAreRefused) {
  qf::SimulatorFunction f(N(S::MASSACTION, {V(3)}));
  try {
    f.MassAction(1, nullptr);
    ADD_FAILURE();
  } catch (qf::ForbiddenOperationException const& e) {
    EXPECT_EQ(e.symbol(), S::MASSACTION);
    EXPECT_EQ(e.function(), "MassAction(3)");
  }
  try {
    f.LevelInterpretation(1, 2, nullptr);
    ADD_FAILURE();
  } catch (qf::ForbiddenOperationException const& e) {
    EXPECT_EQ(e.symbol(), S::BIOLEVEL);
  }
  // GetConstantValue returns the first operand's value for MASSACTION and BIOMASS nodes, and 0 for
  // a plain value node.
  EXPECT_EQ(f.GetConstantValue(nullptr), 3.0);
  EXPECT_EQ(qf::SimulatorFunction(N(S::BIOMASS, {V(5)})).GetConstantValue(nullptr), 5.0);
  EXPECT_EQ(qf::SimulatorFunction(V(5)).GetConstantValue(nullptr), 0.0);
}

// Deep graphs: no operation may recurse once per level.
TEST(CoreEval, DeepChains) {
  constexpr int kDepth = 100000;
  qf::RFDAGS chain = I("x", 0);
  for (int i = 0; i < kDepth; ++i) {
    // Even steps wrap the chain as ADD(chain, 1) and odd steps as UMINUS(chain), so the outermost
    // node, from step 99999, is UMINUS.
    qf::RFDAGS op(i % 2 ? S::UMINUS : S::ADD, qf::kUnsetVarId);
    op.children_.push_back(std::move(chain));
    if (i % 2 == 0) op.children_.push_back(V(1));
    chain = std::move(op);
  }
  qf::SimulatorFunction f(chain);  // deep copy
  qf::VectorBasedFunctionArgument arg;
  arg.set(0, 0);
  // Pairs (+1, negate) map v to -(v + 1): after 50000 pairs, from 0 back to 0.
  EXPECT_EQ(f.compute(&arg, 0), 0.0);
  // The identifier is one node, and each pair adds three (ADD, its V(1) and UMINUS): 1 + 3 * 50000
  // = 150001.
  EXPECT_EQ(f.size(), 1u + 3u * (kDepth / 2));
  std::unique_ptr<qf::Function> g(f.copy());
  EXPECT_TRUE(g->equals(&f));
  EXPECT_EQ(f.maximalVarId(), 0u);
  EXPECT_TRUE(f.considersVarId(0));
  std::string text = f.toString();
  // The outermost UMINUS prints "(-", the ADD below it prints "(", and the UMINUS below that
  // prints "(", hence "(-((".
  EXPECT_EQ(text.substr(0, 4), "(-((");
  // Each pair adds nine characters: "(-" and ")" from UMINUS, plus "(" and " + 1)" from ADD. The
  // identifier adds one more, giving 9 * 50000 + 1.
  EXPECT_EQ(text.size(), 9u * (kDepth / 2) + 1u);
  qf::RFDAGS moved = std::move(chain);
  // The source lies inside the node being overwritten, so this checks that assignment still works
  // when the source is part of the target's own subtree. The result is the ADD just below the
  // former root.
  moved = moved.children_[0];  // assignment from inside the own subtree
  EXPECT_EQ(moved.type_, S::ADD);
}

}  // namespace
