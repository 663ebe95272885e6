// Function arithmetic, comparison, size and copy; node value semantics.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <limits>
#include <memory>

#include <quor/functions/repr/sim_function.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

// Builds x with the given id plus 1; the default id 0 matches the argument slot the evaluations
// set.
qf::RFDAGS xPlus1(unsigned varId = 0) { return op(S::ADD, {id("x", varId), val(1)}); }

TEST(CoreArith, CompoundAssignmentWithNumbers) {
  qf::SimulatorFunction f(2.0);
  // The root and the new constant go under one new MUL node, three nodes in all, and only compute
  // gives 6.
  f *= 3.0;
  EXPECT_EQ(f.toString(), "(2 * 3)");  // nothing folded
  EXPECT_EQ(f.compute(nullptr, 0), 6.0);
  EXPECT_EQ(f.size(), 3u);

  qf::SimulatorFunction g(id("x", 0));
  g += 1.0;
  g *= 2.0;
  // Each assignment wraps the whole function so far: with x = 4, (4 + 1) * 2 is 10.
  EXPECT_EQ(g.toString(), "((x + 1) * 2)");
  qf::VectorBasedFunctionArgument arg;
  arg.set(4, 0);
  EXPECT_EQ(g.compute(&arg, 0), 10.0);

  qf::SimulatorFunction h(id("x", 0));
  h -= 1.0;
  h /= 4.0;
  EXPECT_EQ(h.toString(), "((x-1)/4)");
  // The new constant and the new root both carry the unset variable id.
  EXPECT_EQ(h.root().children_[1].varId_, qf::kUnsetVarId);
  EXPECT_EQ(h.root().varId_, qf::kUnsetVarId);

  // Through the interface.
  std::unique_ptr<qf::Function> k(new qf::SimulatorFunction(5.0));
  (*k *= 2.0) -= 3.0;
  // Each operator returns the function itself, so the two assignments chain: (5 * 2) - 3.
  EXPECT_EQ(k->toString(), "((5 * 2)-3)");
}

TEST(CoreArith, CompoundAssignmentWithFunctions) {
  qf::SimulatorFunction f(op(S::ADD, {id("x"), val(1)}));  // 3 nodes
  auto g = std::make_unique<qf::SimulatorFunction>(
      op(S::MUL, {id("a"), op(S::ADD, {id("b"), id("c")})}));  // 5 nodes
  // The result's root is a new MINUS over both trees: 1 + 3 + 5 = 9 nodes.
  f -= *g;
  EXPECT_EQ(f.size(), 9u);
  *g *= 7.0;  // the result keeps its own copy
  EXPECT_EQ(f.toString(), "((x + 1)-(a * (b + c)))");
  g.reset();
  EXPECT_EQ(f.toString(), "((x + 1)-(a * (b + c)))");

  qf::SimulatorFunction s(id("s"));
  s *= s;  // the operand is copied before the root changes
  EXPECT_EQ(s.toString(), "(s * s)");
  // Temporary operands work too; each step wraps the previous tree as the left operand.
  s /= qf::SimulatorFunction(2.0);
  s += qf::SimulatorFunction(id("t"));
  EXPECT_EQ(s.toString(), "(((s * s)/2) + t)");
}

TEST(CoreArith, Equality) {
  // equals compares trees node by node, so kind, operand order, variable id, name, operand count
  // and value all matter.
  qf::SimulatorFunction a(xPlus1()), b(xPlus1());
  EXPECT_TRUE(a.equals(&b));
  EXPECT_TRUE(a == &b);
  qf::SimulatorFunction swapped(op(S::ADD, {val(1), id("x", 0)}));
  EXPECT_FALSE(a.equals(&swapped));
  qf::SimulatorFunction otherId(xPlus1(1));
  EXPECT_FALSE(a.equals(&otherId));
  qf::SimulatorFunction otherName(op(S::ADD, {id("xx", 0), val(1)}));
  EXPECT_FALSE(a.equals(&otherName));
  qf::SimulatorFunction moreChildren(op(S::ADD, {id("x", 0), val(1), val(0)}));
  EXPECT_FALSE(a.equals(&moreChildren));
  // Values are compared as doubles, so a NaN value is unequal even to itself; a null operand gives
  // false.
  qf::SimulatorFunction nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(nan.equals(&nan));
  EXPECT_FALSE(a.equals(nullptr));
}

TEST(CoreArith, Order) {
  // less orders two plain values by number and puts a value before a non-value function. Two
  // non-values with different trees are ordered neither way, and NaN is ordered against nothing.
  qf::SimulatorFunction one(1.0), two(2.0), five(5.0);
  qf::SimulatorFunction x1(xPlus1()), y1(op(S::ADD, {id("y", 1), val(1)}));
  qf::SimulatorFunction nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(one.less(&two));
  EXPECT_FALSE(two.less(&one));
  EXPECT_TRUE(five.less(&x1));
  EXPECT_FALSE(x1.less(&five));
  EXPECT_FALSE(x1.less(&y1));
  EXPECT_FALSE(y1.less(&x1));
  EXPECT_FALSE(nan.less(&one));
  EXPECT_FALSE(one.less(&nan));
}

TEST(CoreArith, CopyIsDeepAndCarriesTheTable) {
  qf::SimulatorFunction f(xPlus1());
  // SetValues stores a table of unsigned numbers, which auxValues returns.
  f.SetValues({1, 2, 3});
  // copy returns a new SimulatorFunction owned by the caller, with its own tree and the table.
  std::unique_ptr<qf::Function> c(f.copy());
  auto* sc = dynamic_cast<qf::SimulatorFunction*>(c.get());
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->auxValues(), (std::vector<unsigned>{1, 2, 3}));
  *sc *= 2.0;
  // The multiplication changed only the copy's tree.
  EXPECT_EQ(f.toString(), "(x + 1)");
  EXPECT_EQ(sc->auxValues(), (std::vector<unsigned>{1, 2, 3}));  // left unchanged
}

TEST(CoreArith, NodesAreValues) {
  // The MUL is named m; its second operand is an ADD whose identifier has an empty name, which
  // prints as p_3.
  qf::RFDAGS n = op(S::MUL, {id("a", 1), op(S::ADD, {val(2), id("", 3)})}, "m");
  n.value_ = 0.25;
  // Copying is deep: changing a grandchild of c below leaves n's text as it was.
  qf::RFDAGS c = n;
  EXPECT_EQ(c.toString(), n.toString());
  EXPECT_EQ(c.name_, "m");
  EXPECT_EQ(c.value_, 0.25);
  EXPECT_EQ(c.children_[0].varId_, 1u);
  c.children_[1].children_[0].value_ = 9;
  EXPECT_EQ(n.toString(), "(a * (2 + p_3))");
  EXPECT_EQ(c.toString(), "(a * (9 + p_3))");

  qf::RFDAGS d;
  EXPECT_EQ(d.type_, -1);
  EXPECT_EQ(d.value_, 0.0);
  EXPECT_EQ(d.varId_, qf::kUnsetVarId);
  EXPECT_TRUE(d.name_.empty());
  d = c.children_[1];
  EXPECT_EQ(d.toString(), "(9 + p_3)");
  c = std::move(c.children_[1]);  // a node may take one of its own children
  EXPECT_EQ(c.toString(), "(9 + p_3)");

  // createSimulatorFunction returns a heap object that the caller deletes.
  qf::SimulatorFunction* made = qf::createSimulatorFunction(n);
  EXPECT_EQ(made->toString(), "(a * (2 + p_3))");
  delete made;
}

}  // namespace
