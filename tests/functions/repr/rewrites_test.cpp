// Count rewrites (sum and agent count), suffix matchers and the lookup to
// grid rewrite.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quor/functions/exceptions.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/rewrites.h>
#include <quor/functions/repr/rfdags_util.h>
#include <quor/functions/repr/visitor.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;
using quor::functions::convertOptions;

// The two overloads compare a variable with a number or with another variable; both give a
// two-child EQ node.
RFDAGS eq(std::string var, double v) { return op(Symbol::EQ, {id(std::move(var)), val(v)}); }
RFDAGS eq(std::string var, std::string other) {
  return op(Symbol::EQ, {id(std::move(var)), id(std::move(other))});
}
RFDAGS conj(RFDAGS a, RFDAGS b) { return op(Symbol::AND, {std::move(a), std::move(b)}); }

std::map<std::string, unsigned> idsOf(std::vector<std::string> const& names) {
  std::map<std::string, unsigned> ids;
  // ids.size() is read before the insert, so names get 0, 1, 2 in list order; a repeated name
  // keeps its first id and uses up no number.
  for (auto const& n : names) ids.emplace(n, static_cast<unsigned>(ids.size()));
  return ids;
}

// The rewritten form appended to a count: the child of its KIND_72 node.
std::string rewritten(quor::functions::SimulatorFunction const& f) {
  // After setVariableIds the rewrite is expected as a KIND_72 node at the end of the count's
  // children, and the helper returns the text of that node's first child. A failed kind check is
  // reported, but the helper goes on, and at throws if there is no child.
  RFDAGS const& last = f.root().children_.back();
  EXPECT_EQ(last.type_, Symbol::KIND_72);
  return last.children_.at(0).toString();
}

TEST(RewriteCount, EqualSuffix) {
  quor::functions::equalSuffix m;
  // Each variable's bound name is compared from its offset: from index 2, P_7 and Q_7 both leave
  // 7.
  m.offsets_ = {{"x", 2}, {"y", 2}};
  EXPECT_TRUE(m.match("x", "P_7", "y", "Q_7"));
  // 7 against 8 does not match.
  EXPECT_FALSE(m.match("x", "P_7", "y", "Q_8"));
  // z has no offset, so the pair is not constrained and matches.
  EXPECT_TRUE(m.match("x", "P_7", "z", "Q_8"));
  m.offsets_["x"] = 9;
  // An offset of 9 lies beyond the three characters of P_7 and throws std::out_of_range instead of
  // returning false.
  EXPECT_THROW(m.match("x", "P_7", "y", "Q_7"), std::out_of_range);

  // An offset beyond the name stops the binding of the whole function.
  auto f = fn(op(Symbol::COUNT, {vardef("x", {"P_1"}), vardef("y", {"Q_1"}),
                                 eqs({{"x", 9}, {"y", 2}}), conj(eq("x", 1), eq("y", 0))}));
  // The same out_of_range from the offset of 9 escapes from setVariableIds itself.
  EXPECT_THROW(f->setVariableIds(idsOf({"P_1", "Q_1"}), {}), std::out_of_range);
}

TEST(RewriteCount, SumEnumeratesMatchingBindings) {
  // Ids follow list order: P_1 0, P_2 1, Q_1 2, Q_2 3.
  auto ids = idsOf({"P_1", "P_2", "Q_1", "Q_2"});
  RFDAGS cond = conj(eq("x", 1), eq("y", 0));
  struct Case {
    const char* what;
    std::vector<RFDAGS> children;
    std::string sum;
  };
  // Bindings are listed with x outermost. With offsets of 2, only P_1 with Q_1 and P_2 with Q_2
  // share a suffix. Without the pattern, all four pairs appear. Listing y as Q_2, Q_1 still gives
  // the two pairs in x's order. P_1 with Q_2 shares no suffix, so the empty sum folds to 0.
  std::vector<Case> cases = {
      {"suffix pattern",
       {vardef("x", {"P_1", "P_2"}), vardef("y", {"Q_1", "Q_2"}), eqs({{"x", 2}, {"y", 2}}), cond},
       "sum(((P_1=1)&(Q_1=0)), ((P_2=1)&(Q_2=0)))"},
      {"no pattern: every binding, first variable outermost",
       {vardef("x", {"P_1", "P_2"}), vardef("y", {"Q_1", "Q_2"}), cond},
       "sum(((P_1=1)&(Q_1=0)), ((P_1=1)&(Q_2=0)), ((P_2=1)&(Q_1=0)), ((P_2=1)&(Q_2=0)))"},
      {"a later variable's binding does not constrain an earlier one",
       {vardef("x", {"P_1", "P_2"}), vardef("y", {"Q_2", "Q_1"}), eqs({{"x", 2}, {"y", 2}}), cond},
       "sum(((P_1=1)&(Q_1=0)), ((P_2=1)&(Q_2=0)))"},
      {"no complete binding counts nothing",
       {vardef("x", {"P_1"}), vardef("y", {"Q_2"}), eqs({{"x", 2}, {"y", 2}}), cond},
       "0"},
  };
  for (auto& c : cases) {
    auto f = fn(op(Symbol::COUNT, c.children));
    // Each case gets its own function, and setVariableIds performs the rewrite with default
    // options.
    f->setVariableIds(ids, {});
    EXPECT_EQ(rewritten(*f), c.sum) << c.what;
  }

  // The count evaluates to the number of bindings whose condition holds.
  auto f = fn(op(Symbol::COUNT, cases[1].children));
  f->setVariableIds(ids, {});
  quor::functions::VectorBasedFunctionArgument arg;
  // All four variables start at 0. Then P_1 and P_2 are set to 1, so (P=1)&(Q=0) holds for every
  // binding and the count is 4.
  for (unsigned i = 0; i < 4; ++i) arg.set(0, i);
  arg.set(1, ids["P_1"]);
  arg.set(1, ids["P_2"]);
  EXPECT_EQ(f->compute(&arg, 0), 4.0);
  // With Q_2 at 1, the two bindings that use Q_2 fail, leaving 2.
  arg.set(1, ids["Q_2"]);
  EXPECT_EQ(f->compute(&arg, 0), 2.0);

  // A count without children has nothing to rewrite; evaluation refuses it.
  auto bare = fn(op(Symbol::COUNT, {}));
  // Both option flags are set, yet nothing is appended to the empty count, and compute reports the
  // missing operands.
  bare->setVariableIds(ids, convertOptions{true, true});
  EXPECT_TRUE(bare->root().children_.empty());
  EXPECT_THROW(bare->compute(&arg, 0), quor::functions::InvalidArgumentNumberException);
}

// Two parallel families of coordinate variables X_0..X_2 and Y_0..Y_2 with
// consecutive ids, and the cell coordinates a and b.
std::map<std::string, unsigned> agentIds() {
  // a and b take ids 0 and 1, X_0 to X_2 take 2 to 4, and Y_0 to Y_2 take 5 to 7.
  return {{"a", 0},   {"b", 1},   {"X_0", 2}, {"X_1", 3},
          {"X_2", 4}, {"Y_0", 5}, {"Y_1", 6}, {"Y_2", 7}};
}

// x ranges over the X family and y over the Y family. The suffix pattern with offset 2 pairs X_i
// only with Y_i, and the condition comes last.
RFDAGS agentCount(RFDAGS cond, bool withPattern = true) {
  std::vector<RFDAGS> c = {vardef("x", {"X_0", "X_1", "X_2"}), vardef("y", {"Y_0", "Y_1", "Y_2"})};
  if (withPattern) c.push_back(eqs({{"x", 2}, {"y", 2}}));
  c.push_back(std::move(cond));
  return op(Symbol::COUNT, std::move(c));
}

TEST(RewriteCount, AgentCount) {
  auto f = fn(agentCount(conj(eq("x", "a"), eq("y", "b"))));
  // Set alone, the first option flag turns the agent-count rewrite on; with default options the
  // same count stays a sum.
  f->setVariableIds(agentIds(), convertOptions{true, false});
  // The six operands print by id: a and b (0, 1), then the first and last id of the X family (2,
  // 4) and of the Y family (5, 7).
  EXPECT_EQ(rewritten(*f), "CountXY(p_0,p_1,p_2,p_4,p_5,p_7)");

  // Agents at (1,5), (2,5), (1,6).
  quor::functions::VectorBasedFunctionArgument arg;
  // Ids 0 to 7 get a = 1, b = 5, X = 1, 2, 1 and Y = 5, 5, 6, so the agents stand at (X_i, Y_i) =
  // (1,5), (2,5), (1,6). The count asks how many stand at (a, b).
  unsigned const values[] = {1, 5, 1, 2, 1, 5, 5, 6};
  for (unsigned i = 0; i < 8; ++i) arg.set(values[i], i);
  // Cell (1,5) holds one agent.
  EXPECT_EQ(f->compute(&arg, 0), 1.0);
  arg.set(2, 0);
  // a = 2 moves the cell to (2,5), again one agent; a = 3 then finds none.
  EXPECT_EQ(f->compute(&arg, 0), 1.0);
  arg.set(3, 0);
  EXPECT_EQ(f->compute(&arg, 0), 0.0);

  // With the option off every count is a sum.
  auto g = fn(agentCount(conj(eq("x", "a"), eq("y", "b"))));
  g->setVariableIds(agentIds(), {});
  EXPECT_EQ(rewritten(*g).substr(0, 4), "sum(");
}

TEST(RewriteCount, AgentCountApplicability) {
  struct Case {
    const char* what;
    RFDAGS count;
  };
  // Each case lacks one thing the rewrite needs, so it falls back to a sum. The cases are a single
  // variable, an OR, a third comparison, a comparison with a constant, and no suffix pattern,
  // which pairs every X with every Y.
  std::vector<Case> cases = {
      {"one variable",
       op(Symbol::COUNT, {vardef("x", {"X_0", "X_1"}), conj(eq("x", "a"), eq("x", "b"))})},
      {"a disjunction", agentCount(op(Symbol::OR, {eq("x", "a"), eq("y", "b")}))},
      {"three comparisons",
       agentCount(op(Symbol::AND, {eq("x", "a"), eq("y", "b"), eq("x", "b")}))},
      {"one free variable", agentCount(conj(eq("x", "a"), eq("y", 1)))},
      {"ids with a gap: every pairing",
       agentCount(conj(eq("x", "a"), eq("y", "b")), /*withPattern=*/false)},
  };
  for (auto& c : cases) {
    auto f = fn(c.count);
    f->setVariableIds(agentIds(), convertOptions{true, false});
    EXPECT_EQ(rewritten(*f).substr(0, 4), "sum(") << c.what;
  }
}

RFDAGS gridLookUp(std::vector<std::string> const& pieces) {
  // name{index}name{index}...: even places KIND_3 pieces, odd places indices
  std::vector<RFDAGS> c;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    c.push_back(i % 2 == 0 ? id(pieces[i], Symbol::KIND_3) : id(pieces[i]));
  // For example, {P_, x, _, y} is read as P_{x}_{y}, as the message in LookUpToGrid prints it.
  return op(Symbol::LOOKUP, std::move(c));
}

TEST(RewriteCount, LookUpToGrid) {
  // The cells P_1_1 to P_1_3 have consecutive ids 5 to 7.
  std::map<std::string, unsigned> ids = {{"x", 0},     {"y", 1},     {"P_1_1", 5},
                                         {"P_1_2", 6}, {"P_1_3", 7}, {"Q", 8}};
  auto f = fn(gridLookUp({"P_", "x", "_", "y"}));
  // The rewrite announces itself on stdout, so the output is captured to check the message.
  testing::internal::CaptureStdout();
  // Set alone, the second option flag turns the grid rewrite on.
  f->setVariableIds(ids, convertOptions{false, true});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "transform P_{x}_{y} to Move2DGrid(p_0,p_1,P_1_1,P_1_3,1)\n");
  RFDAGS const& last = f->root().children_.back();
  // The rewrite is appended as a KIND_5 node holding a MOVE2DGRID node.
  ASSERT_EQ(last.type_, Symbol::KIND_5);
  EXPECT_EQ(last.children_.at(0).type_, Symbol::MOVE2DGRID);
  // Its third operand is the identifier P_1_1, with id 5.
  EXPECT_EQ(last.children_[0].children_.at(2).varId_, 5u);
  // The four lookup pieces plus the appended node make five.
  EXPECT_EQ(f->root().children_.size(), 5u);

  // With the option off lookups are left alone.
  auto off = fn(gridLookUp({"P_", "x", "_", "y"}));
  off->setVariableIds(ids, {});
  // Nothing is appended, so only the four original pieces remain.
  EXPECT_EQ(off->root().children_.size(), 4u);
}

TEST(RewriteCount, LookUpThatIsNoGrid) {
  // Cells P_1..P_10 with ids in numeric order: name order P_1, P_10, P_2.
  std::map<std::string, unsigned> cells = {{"x", 20}};
  // Ids 1 to 10 follow the number in each name; x takes 20.
  for (unsigned i = 1; i <= 10; ++i) cells["P_" + std::to_string(i)] = i;
  std::map<std::string, unsigned> three = {{"x", 0}, {"y", 1}, {"z", 2}};

  struct Case {
    const char* what;
    RFDAGS lookUp;
    std::map<std::string, unsigned> ids;
  };
  // The three cases lack, in turn, consecutive ids in name order, a plain identifier as index, and
  // two rather than three indices.
  std::vector<Case> cases = {
      {"ids not consecutive in name order", gridLookUp({"P_", "x"}), cells},
      {"index not a known variable",
       op(Symbol::LOOKUP, {id("P_", Symbol::KIND_3), op(Symbol::ADD, {id("x"), val(1)})}), cells},
      {"three indices", gridLookUp({"P_", "x", "_", "y", "_", "z"}), three},
  };
  for (auto& c : cases) {
    auto f = fn(c.lookUp);
    testing::internal::CaptureStdout();
    f->setVariableIds(c.ids, convertOptions{false, true});
    // No message is expected when the rewrite does not apply.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    RFDAGS const& last = f->root().children_.back();
    EXPECT_EQ(last.type_, Symbol::LOOKUP) << c.what;
    EXPECT_EQ(last.children_.size(), c.lookUp.children_.size()) << c.what;
  }
}

TEST(RewriteCount, BookKeeping) {
  // A COUNTXY node with the operand layout of AgentCount: ids 0, 1, 2, 4, 5, 7.
  RFDAGS node(Symbol::COUNTXY, quor::functions::kUnsetVarId);
  for (unsigned i : {0u, 1u, 2u, 4u, 5u, 7u}) {
    RFDAGS c(Symbol::IDENT, i);
    node.children_.push_back(c);
  }
  quor::functions::COUNTXYBookKeepingEvaluator book;
  // idValues_ gives id 0 the value 3 and id 1 the value 9.
  book.idValues_ = {{0, 3}, {1, 9}};
  // The node is copied into both operands of an ADD, so the evaluator meets it twice in one walk.
  quor::functions::const_visitor<quor::functions::COUNTXYBookKeepingEvaluator>{&book}(
      op(Symbol::ADD, {node, node}));
  // The recorded maxima are the values of ids 0 and 1, and firstUses_[0] is expected to be 2,
  // matching the two copies.
  EXPECT_TRUE(book.consistent_);
  EXPECT_EQ(book.maxFirstValue_, 3u);
  EXPECT_EQ(book.maxSecondValue_, 9u);
  EXPECT_EQ(book.firstUses_[0], 2u);
  EXPECT_EQ(book.distances_[0], 1u);
  EXPECT_EQ(book.xLastMin_[0], 4u);
  EXPECT_EQ(book.yFirstMin_[1], 5u);
}

}  // namespace
