// The node-kind table: a row for every kind, and columns that agree with
// each other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/node_kinds.h>
#include <quor/functions/repr/sim_function.h>

namespace qf = quor::functions;

namespace {

TEST(NodeKinds, EveryKindHasAFilledRow) {
  for (std::int32_t t = 0; t < qf::kNodeKindCount; ++t) {
    qf::NodeKind const& k = qf::nodeKind(t);
    ASSERT_NE(k.symbol, nullptr) << t;  // a missing row is all zeros
    ASSERT_NE(k.text.open, nullptr) << t;
    ASSERT_NE(k.text.sep, nullptr) << t;
    ASSERT_NE(k.text.close, nullptr) << t;
    if (k.build == qf::BuildArity::Fixed) {
      EXPECT_GE(k.buildOperands, 1) << t;
    }
    if (k.eval == qf::EvalClass::Operator) {
      EXPECT_GE(k.evalOperands, 1) << t;
    }
    if (k.variable) {
      EXPECT_TRUE(k.leaf) << t;
    }
  }
  for (std::int32_t t : {-1, 75, 1000}) EXPECT_EQ(&qf::nodeKind(t), &qf::kUnknownNodeKind);
}

// Whatever the builder makes from enough operands prints; whatever it makes
// and evaluation accepts computes without a missing operand.
TEST(NodeKinds, BuiltNodesPrintAndEvaluate) {
  qf::FunctionRegistry registry;
  for (std::int32_t t = 0; t < qf::kNodeKindCount; ++t) {
    qf::NodeKind const& k = qf::nodeKind(t);
    if (k.build != qf::BuildArity::Fixed) continue;
    qf::SIMFunctionBuilder builder(registry);
    for (unsigned i = 0; i < k.buildOperands; ++i) builder.processInteger(2);
    builder.createOperation(static_cast<qf::Symbol::TType>(t));
    std::unique_ptr<qf::Function> f(builder.getFunction());
    auto const* sim = dynamic_cast<qf::SimulatorFunction const*>(f.get());
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->root().children_.size(), k.buildOperands) << t;
    EXPECT_NO_THROW(f->toString()) << t;
    if (k.eval == qf::EvalClass::Operator && t != qf::Symbol::LINLOG && t != qf::Symbol::NLINLOG) {
      EXPECT_NO_THROW(f->compute(nullptr, 0)) << t;
    }
  }
}

}  // namespace
