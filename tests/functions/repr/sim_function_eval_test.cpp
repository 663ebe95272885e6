// Evaluation of every node kind, graph inspection and deep graphs.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/repr/sim_function.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Wraps the node in a function and computes it with the given argument, which may be null for
// trees without identifiers.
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
  // z uses the KIND_6 identifier kind, which evaluates like a plain identifier.
  auto x = id("x", 0), y = id("y", 1), z = id("z", 2, S::KIND_6);
  // MOD truncates both operands and keeps the dividend's sign: -7 mod 3 is -1, and 7.9 mod 3.2 is
  // 7 mod 3 = 1. It copes with INT_MIN by -1 and with values past 32 bits, and gives NaN for NaN
  // or infinite input. In the logical kinds NaN counts as true, so NaN and 1 is 1, not NaN is 0,
  // and 1 xor NaN is 0. Every comparison with NaN is false except NEQ. MAX keeps a NaN only when
  // it comes first.
  return {
      {"value", val(2.5), 2.5},
      {"enum",
       [] {
         // An ENUM node carries its number in value_.
         auto n = op(S::ENUM);
         n.value_ = 3;
         return n;
       }(),
       3},
      {"identifier", x, 4},
      {"second identifier kind", z, 0},
      {"2 + 3 * 4", op(S::ADD, {val(2), op(S::MUL, {val(3), val(4)})}), 14},
      {"sum", op(S::SUM, {x, y, val(1)}), 8},
      {"prod", op(S::PROD, {x, y, val(2)}), 24},
      {"div", op(S::DIV, {val(7), val(2)}), 3.5},
      {"div by zero", op(S::DIV, {val(1), val(0)}), kInf},
      {"zero by zero", op(S::DIV, {val(0), val(0)}), kNaN},
      {"minus", op(S::MINUS, {x, y}), 1},
      {"uminus", op(S::UMINUS, {x}), -4},
      {"mod", op(S::MOD, {val(7), val(3)}), 1},
      {"mod negative dividend", op(S::MOD, {val(-7), val(3)}), -1},
      {"mod negative divisor", op(S::MOD, {val(7), val(-3)}), 1},
      {"mod truncates", op(S::MOD, {val(7.9), val(3.2)}), 1},
      {"mod smallest by -1", op(S::MOD, {val(INT_MIN), val(-1)}), 0},
      {"mod beyond 32 bits", op(S::MOD, {val(5e9 + 1), val(7)}), std::fmod(5e9 + 1, 7)},
      {"mod by large divisor", op(S::MOD, {val(5), val(1e12)}), 5},
      {"mod of nan", op(S::MOD, {val(kNaN), val(3)}), kNaN},
      {"mod of infinity", op(S::MOD, {val(kInf), val(3)}), kNaN},
      {"binomial", op(S::BINOMIAL, {val(5), val(2)}), 10},
      {"pow", op(S::POW, {val(2), val(10)}), 1024},
      {"sqr", op(S::SQR, {val(-3)}), 9},
      {"sqrt", op(S::SQRT, {val(16)}), 4},
      {"sqrt of negative", op(S::SQRT, {val(-1)}), kNaN},
      {"sin", op(S::SIN, {val(0)}), 0},
      {"asin", op(S::ASIN, {val(1)}), std::asin(1.0)},
      {"abs", op(S::ABS, {val(-2)}), 2},
      {"ceil", op(S::CEIL, {val(1.2)}), 2},
      {"floor", op(S::FLOOR, {val(-1.2)}), -2},
      {"exp", op(S::EXP, {val(0)}), 1},
      {"cos", op(S::COS, {val(0)}), 1},
      {"acos", op(S::ACOS, {val(1)}), 0},
      {"tan", op(S::TAN, {val(0)}), 0},
      {"atan", op(S::ATAN, {val(1)}), std::atan(1.0)},
      {"log", op(S::LOG, {val(1)}), 0},
      {"log of zero", op(S::LOG, {val(0)}), -kInf},
      {"log10", op(S::LOG10, {val(1000)}), 3},
      {"eq", op(S::EQ, {x, val(4)}), 1},
      {"eq nan", op(S::EQ, {val(kNaN), val(kNaN)}), 0},
      {"neq", op(S::NEQ, {x, val(4)}), 0},
      {"neq nan", op(S::NEQ, {val(kNaN), val(1)}), 1},
      {"leq", op(S::LEQ, {y, x}), 1},
      {"leq nan", op(S::LEQ, {val(kNaN), val(1)}), 0},
      {"geq", op(S::GEQ, {y, x}), 0},
      {"geq nan", op(S::GEQ, {val(1), val(kNaN)}), 0},
      {"less", op(S::LESS, {y, x}), 1},
      {"less nan", op(S::LESS, {val(kNaN), val(1)}), 0},
      {"great", op(S::GREAT, {x, y}), 1},
      {"great nan", op(S::GREAT, {val(1), val(kNaN)}), 0},
      {"not", op(S::NOT, {val(0)}), 1},
      {"not of nan", op(S::NOT, {val(kNaN)}), 0},
      {"and", op(S::AND, {val(2), val(3)}), 1},
      {"and of nan and 1", op(S::AND, {val(kNaN), val(1)}), 1},
      {"and false second", op(S::AND, {val(2), val(0)}), 0},
      {"or", op(S::OR, {val(0), val(0.5)}), 1},
      {"or both false", op(S::OR, {val(0), val(0)}), 0},
      {"xor", op(S::KIND_46, {val(1), val(0)}), 1},
      {"xor both", op(S::KIND_46, {val(1), val(kNaN)}), 0},
      {"implies false premise", op(S::IMPLIES, {val(0), val(0)}), 1},
      {"implies", op(S::IMPLIES, {val(1), val(0)}), 0},
      {"implied by true", op(S::IMPLIED_BY, {val(1), val(1)}), 1},
      {"implied by false, true", op(S::IMPLIED_BY, {val(0), val(1)}), 0},
      {"implied by false, false", op(S::IMPLIED_BY, {val(0), val(0)}), 1},
      {"equivalent", op(S::EQUIVALENT, {val(0), val(0)}), 1},
      {"not equivalent", op(S::EQUIVALENT, {val(2), val(0)}), 0},
      {"min", op(S::MIN, {val(3), val(1), val(2)}), 1},
      {"max", op(S::MAX, {val(3), val(7), val(2)}), 7},
      {"max nan first", op(S::MAX, {val(kNaN), val(5)}), kNaN},
      {"max nan later", op(S::MAX, {val(5), val(kNaN)}), 5},
      {"min nan later", op(S::MIN, {val(5), val(kNaN), val(4)}), 4},
      {"hash", op(S::HASH, {op(S::FUNCTION, {val(1)}, "f"), val(1), op(80)}), 3},
      {"count takes last child", op(S::COUNT, {op(S::VARDEF, {}, "x"), op(S::KIND_72, {val(6)})}),
       6},
      {"rewrite takes last child", op(S::KIND_72, {op(S::FUNCTION, {val(1)}, "f"), val(9)}), 9},
  };
}

TEST(CoreEval, EveryKind) {
  qf::VectorBasedFunctionArgument arg;
  arg.set(4, 0);
  arg.set(3, 1);
  arg.set(0, 2);
  for (auto const& c : evalCases()) {
    double r = eval(c.node, &arg);
    // NaN never equals itself, so NaN rows are checked with isnan; the rest allow the small error
    // of EXPECT_DOUBLE_EQ.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r)) << c.label << " gave " << r;
    else
      EXPECT_DOUBLE_EQ(r, c.expected) << c.label;
  }
}

TEST(CoreEval, SignsOfZeroAndNaN) {
  // Negating 0 gives -0 and negating NaN sets its sign bit; ABS clears the sign of -0.
  EXPECT_TRUE(std::signbit(eval(op(S::UMINUS, {val(0)}))));
  EXPECT_TRUE(std::signbit(eval(op(S::UMINUS, {val(kNaN)}))));
  EXPECT_FALSE(std::signbit(eval(op(S::ABS, {val(-0.0)}))));
  // Logical results are exactly 1 or 0.
  EXPECT_EQ(eval(op(S::AND, {val(-7), val(kNaN)})), 1.0);
  EXPECT_EQ(eval(op(S::NOT, {val(-7)})), 0.0);
}

TEST(CoreEval, ShortCircuitSkipsTheSecondOperand) {
  // A FUNCTION node is refused when evaluated, so it marks an operand that must not be reached.
  auto refused = op(S::FUNCTION, {val(1)}, "f");
  EXPECT_EQ(eval(op(S::AND, {val(0), refused})), 0.0);
  EXPECT_EQ(eval(op(S::OR, {val(1), refused})), 1.0);
  EXPECT_EQ(eval(op(S::IMPLIES, {val(0), refused})), 1.0);
  EXPECT_EQ(eval(op(S::IMPLIED_BY, {val(2), refused})), 1.0);
  // Only the last child of a count is evaluated, and no child of a hash.
  EXPECT_EQ(eval(op(S::COUNT, {refused, val(2)})), 2.0);
  // Without the short cut the refused operand is reached.
  EXPECT_THROW(eval(op(S::AND, {val(1), refused})), qf::ForbiddenOperationException);
  // With these first operands, XOR and EQUIVALENT still read the second.
  EXPECT_THROW(eval(op(S::KIND_46, {val(0), refused})), qf::ForbiddenOperationException);
  EXPECT_THROW(eval(op(S::EQUIVALENT, {val(1), refused})), qf::ForbiddenOperationException);
}

TEST(CoreEval, OperandOrder) {
  // pow and binomial evaluate their second operand first: of two refused
  // operands, the second one is reported.
  auto first = op(S::FUNCTION, {val(1)}, "first");
  auto second = op(S::FUNCTION, {val(1)}, "second");
  // Each kind gets both refused operands, and the exception names the one reached first.
  for (int kind : {S::POW, S::BINOMIAL}) {
    try {
      eval(op(kind, {first, second}));
      ADD_FAILURE() << kind;
    } catch (qf::ForbiddenOperationException const& e) {
      EXPECT_EQ(e.function(), "second(1)") << kind;
    }
  }
  // MINUS, by contrast, reaches its first operand first.
  try {
    eval(op(S::MINUS, {first, second}));
    ADD_FAILURE();
  } catch (qf::ForbiddenOperationException const& e) {
    EXPECT_EQ(e.function(), "first(1)");
  }
}

TEST(CoreEval, RefusedKindsReportTheNodeAlone) {
  std::vector<qf::RFDAGS> refused = {op(S::MASSACTION, {val(1)}),
                                     op(S::BIOMASS, {val(1)}),
                                     op(S::BIOLEVEL, {val(1), val(2)}),
                                     op(S::FUNCTION, {val(1)}, "f"),
                                     op(S::KIND_3),
                                     op(S::LOOKUP, {id("x"), val(1)}),
                                     op(S::KIND_5),
                                     op(S::KIND_12),
                                     op(S::PRED, {id("x")}),
                                     op(S::SUCC, {id("x")}),
                                     op(S::QSTRING),
                                     op(S::SUBSTR),
                                     op(S::CONCAT),
                                     op(S::LENGTH),
                                     op(S::PARAM),
                                     op(S::TIME),
                                     op(S::DERIVATIVE, {id("x")}),
                                     op(S::DERIVATIVE2, {id("x")}),
                                     op(S::IMMEDIATE, {val(1)}),
                                     op(S::DETERMISTIC, {val(1)}),
                                     op(S::SCHEDULED, {val(1), val(2), val(3)}),
                                     op(S::REGEX, {}, "a.*"),
                                     op(S::VARDEF, {id("a")}, "x"),
                                     op(S::EQUAL_SUFFIX, {op(S::SUFFIX, {id("a"), val(1)})}),
                                     op(S::SUFFIX, {id("a"), val(1)}),
                                     op(75),
                                     op(-1),
                                     op(1000)};
  for (auto const& node : refused) {
    // Each refused node sits under an ADD, yet the exception carries the node's own kind and text,
    // not the root's; kinds outside the named ones, such as -1, are refused the same way.
    qf::RFDAGS root = op(S::ADD, {val(1), node});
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
  // Each node has fewer operands than its kind needs; MOVE2DGRID with four and COUNTXY with five
  // are short as well.
  std::vector<qf::RFDAGS> bad = {op(S::ADD),
                                 op(S::MIN),
                                 op(S::COUNT),
                                 op(S::DIV, {val(1)}),
                                 op(S::AND, {val(1)}),
                                 op(S::SQRT),
                                 op(S::POW, {val(2)}),
                                 op(S::MOVE2DGRID, {val(1), val(1), id("P_1_1"), id("P_2_2")}),
                                 op(S::COUNTXY, {val(1), val(1), id("a"), id("b"), id("c")})};
  for (auto const& node : bad) {
    try {
      eval(node);
      ADD_FAILURE() << node.type_;
    } catch (qf::InvalidArgumentNumberException const& e) {
      // The exception reports the node's kind and the number of operands it actually had.
      EXPECT_EQ(e.operation(), node.type_);
      EXPECT_EQ(e.number(), static_cast<int>(node.children_.size()));
    }
  }
}

TEST(CoreEval, ModByZeroThrows) {
  // Each of these divisors truncates to 0, so MOD throws, unlike DIV, which gives infinity.
  for (double d : {0.0, 0.5, -0.9}) {
    try {
      eval(op(S::MOD, {val(7), val(d)}));
      ADD_FAILURE() << d;
    } catch (qf::DivisionByZeroException const& e) {
      EXPECT_EQ(textOf(e), "sim_function:<n>: DivisionByZeroException: Error: division by zero!");
    }
  }
}

TEST(CoreEval, IdentifierBeyondTheArgumentPrintsAndReadsZero) {
  qf::SimulatorFunction f(op(S::ADD, {id("x", 5), val(1)}));
  std::unique_ptr<qf::FunctionArgument> arg(f.createFunctionArgument());
  testing::internal::CaptureStdout();
  // Reading id 5 from the function's own fresh argument is expected to print a message and yield
  // 0, so the sum is 0 + 1.
  double r = f.compute(arg.get(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VectorBasedFunctionArgument::get(5) >= 0\n");
  EXPECT_EQ(r, 1.0);
  // Without any argument an identifier cannot be read.
  EXPECT_THROW(f.compute(nullptr, 0), quor::exc::Exc);
}

TEST(CoreEval, NonVectorArgumentIsReadThroughTheInterface) {
  struct Constant : qf::VectorBasedFunctionArgument {
    // getImpl answers 42 for any id, so x (id 0) and y (id 9, never set) both read 42 and the sum
    // is 84. Reads therefore go through getImpl, not through the value stored by set.
    unsigned getImpl(unsigned) const override { return 42; }
  };
  Constant arg;
  arg.set(1, 0);
  EXPECT_EQ(eval(op(S::ADD, {id("x", 0), id("y", 9)}), &arg), 84.0);
}

TEST(CoreEval, InspectionOperations) {
  qf::SimulatorFunction two(2.0);
  // A value node answers the value questions and refuses getVarName with NoVariableException.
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

  qf::SimulatorFunction x(id("x", 4, S::KIND_6));
  // A KIND_6 identifier counts as a variable and refuses getValue, and its id is the maximal one.
  EXPECT_TRUE(x.isVariable());
  EXPECT_EQ(x.getVarName(), "x");
  EXPECT_THROW(x.getValue(), qf::NoValueException);
  EXPECT_EQ(x.maximalVarId(), 4u);

  qf::SimulatorFunction sum(op(S::ADD, {id("x", 3), op(S::MUL, {id("y", 5), id("u")})}));
  // The maximum runs over ids 3 and 5; u has the unset id, so considersVarId(kUnsetVarId) finds
  // it.
  EXPECT_EQ(sum.maximalVarId(), 5u);
  EXPECT_TRUE(sum.considersVarId(5));
  EXPECT_FALSE(sum.considersVarId(4));
  EXPECT_TRUE(sum.considersVarId(qf::kUnsetVarId));
  // A tree of constants alone gives 0.
  EXPECT_EQ(qf::SimulatorFunction(op(S::ADD, {val(2), val(3)})).maximalVarId(), 0u);
  // The unset id below the root counts as -1; at the root it is answered.
  EXPECT_EQ(qf::SimulatorFunction(op(S::ADD, {id("u"), val(1)})).maximalVarId(), 0u);
  EXPECT_EQ(qf::SimulatorFunction(id("u")).maximalVarId(), qf::kUnsetVarId);

  std::unique_ptr<qf::FunctionArgument> arg(sum.createFunctionArgument());
  auto* vb = dynamic_cast<qf::VectorBasedFunctionArgument*>(arg.get());
  ASSERT_NE(vb, nullptr);
  // The argument carries the function's maximal id, 5, and holds no values yet.
  EXPECT_EQ(vb->maxVarId(), 5u);
  EXPECT_TRUE(vb->values().empty());

  std::ostringstream os;
  // print writes the text to a stream, as operator<< does, and print() without a stream writes it
  // to stdout.
  sum.print(os);
  os << "|" << two;
  EXPECT_EQ(os.str(), "(x + (y * u))|2");
  testing::internal::CaptureStdout();
  sum.print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "(x + (y * u))");
}

TEST(CoreEval, MassActionAndLevelAreRefused) {
  qf::SimulatorFunction f(op(S::MASSACTION, {val(3)}));
  try {
    // MassAction is refused with the node's own kind and text.
    f.MassAction(1, nullptr);
    ADD_FAILURE();
  } catch (qf::ForbiddenOperationException const& e) {
    EXPECT_EQ(e.symbol(), S::MASSACTION);
    EXPECT_EQ(e.function(), "MassAction(3)");
  }
  try {
    // LevelInterpretation reports BIOLEVEL, even though the tree holds MASSACTION.
    f.LevelInterpretation(1, 2, nullptr);
    ADD_FAILURE();
  } catch (qf::ForbiddenOperationException const& e) {
    EXPECT_EQ(e.symbol(), S::BIOLEVEL);
  }
  // GetConstantValue gives the operand of MASSACTION and BIOMASS, and 0 for a plain value.
  EXPECT_EQ(f.GetConstantValue(nullptr), 3.0);
  EXPECT_EQ(qf::SimulatorFunction(op(S::BIOMASS, {val(5)})).GetConstantValue(nullptr), 5.0);
  EXPECT_EQ(qf::SimulatorFunction(val(5)).GetConstantValue(nullptr), 0.0);
}

// Deep graphs: no operation may recurse once per level.
TEST(CoreEval, DeepChains) {
  constexpr int kDepth = 100000;
  qf::RFDAGS chain = id("x", 0);
  // Even steps wrap the chain in an ADD with a second operand 1, odd steps in a UMINUS; the chain
  // is moved, not copied, at each step.
  for (int i = 0; i < kDepth; ++i) {
    qf::RFDAGS op(i % 2 ? S::UMINUS : S::ADD, qf::kUnsetVarId);
    op.children_.push_back(std::move(chain));
    if (i % 2 == 0) op.children_.push_back(val(1));
    chain = std::move(op);
  }
  qf::SimulatorFunction f(chain);  // deep copy
  qf::VectorBasedFunctionArgument arg;
  arg.set(0, 0);
  // Pairs (+1, negate) map v to -(v + 1): after 50000 pairs, from 0 back to 0.
  EXPECT_EQ(f.compute(&arg, 0), 0.0);
  // Each pair adds three nodes (ADD, the 1 and UMINUS) to the single identifier: 1 + 3 * 50000 =
  // 150001.
  EXPECT_EQ(f.size(), 1u + 3u * (kDepth / 2));
  std::unique_ptr<qf::Function> g(f.copy());
  // copy, equals, maximalVarId, considersVarId and toString each walk all 100000 levels.
  EXPECT_TRUE(g->equals(&f));
  EXPECT_EQ(f.maximalVarId(), 0u);
  EXPECT_TRUE(f.considersVarId(0));
  std::string text = f.toString();
  // The outermost node is a UMINUS over an ADD, hence the text starts with (-((.
  EXPECT_EQ(text.substr(0, 4), "(-((");
  // Each pair prints nine characters, "(-(" and " + 1))", around the single x: 9 * 50000 + 1 =
  // 450001.
  EXPECT_EQ(text.size(), 9u * (kDepth / 2) + 1u);
  qf::RFDAGS moved = std::move(chain);
  moved = moved.children_[0];  // assignment from inside the own subtree
  // Afterwards moved is the ADD that sat below the top UMINUS.
  EXPECT_EQ(moved.type_, S::ADD);
}

}  // namespace
