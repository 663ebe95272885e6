// Constant folding and the traversal templates.

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/reduce.h>
#include <quor/functions/repr/rfdags_util.h>
#include <quor/functions/repr/visitor.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;
using quor::functions::reduce;

// Each call makes a fresh identifier node named x, so every case below owns its operands and
// folding one case cannot touch another.
RFDAGS x() { return id("x"); }

// Builds a two-operand node without copying the (possibly huge) operands.
RFDAGS pair(Symbol::TType kind, RFDAGS a, RFDAGS b) {
  // The node starts with its kind, the unset variable id and no children. Moving both operands in
  // keeps the 100000-step chain build in DeepChainsAreWalkedWithoutRecursion linear; copying the
  // growing chain on every step would cost time quadratic in its length.
  RFDAGS n(kind, quor::functions::kUnsetVarId);
  n.children_.push_back(std::move(a));
  n.children_.push_back(std::move(b));
  return n;
}
RFDAGS y() { return id("y"); }

// One row of the fold table: what labels a failure, node is folded in place by reduce, and text is
// the printed form expected afterwards.
struct FoldCase {
  const char* what;
  RFDAGS node;
  std::string text;
};

TEST(RewriteFold, FoldsAsOrdered) {
  // The rows pin down the fold rules by example. Constants of ADD, MUL and MIN collect into the
  // slot of the first constant that is not neutral: in x + 2 + y + 3 the 2 and 3 become 5 in the
  // 2's place, giving (x + 5 + y). A trailing neutral constant is dropped, while 0 + x keeps its
  // leading 0. Nested ADD and MUL flatten into the parent at any depth; SUM and MINUS do not.
  // MINUS and DIV fold two constants, and they drop a right operand of 0 and 1 respectively.
  std::vector<FoldCase> cases = {
      {"constants gather at the first non-neutral constant",
       op(Symbol::ADD, {x(), val(2), y(), val(3)}), "(x + 5 + y)"},
      {"trailing neutral drops", op(Symbol::ADD, {x(), val(0)}), "x"},
      {"leading neutral stays", op(Symbol::ADD, {val(0), x()}), "(0 + x)"},
      {"lone neutral", op(Symbol::ADD, {val(0)}), "0"},
      {"zero is not neutral for products", op(Symbol::MUL, {val(0), x()}), "(0 * x)"},
      {"product of constants", op(Symbol::MUL, {val(2), val(3), val(4)}), "24"},
      {"ADD merges into ADD", op(Symbol::ADD, {op(Symbol::ADD, {x(), val(1)}), val(2)}), "(x + 3)"},
      {"SUM is not merged into SUM", op(Symbol::SUM, {op(Symbol::SUM, {val(1), x()}), val(2)}),
       "sum(sum(1, x), 2)"},
      {"min gathers", op(Symbol::MIN, {val(3), x(), val(1)}), "min(1, x)"},
      {"max keeps a single constant", op(Symbol::MAX, {x(), val(5)}), "max(x, 5)"},
      {"max of constants", op(Symbol::MAX, {val(4), val(7)}), "7"},
      {"minus of constants", op(Symbol::MINUS, {val(5), val(3)}), "2"},
      {"minus zero", op(Symbol::MINUS, {x(), val(0)}), "x"},
      {"zero minus", op(Symbol::MINUS, {val(0), x()}), "(0-x)"},
      {"minus never merges", op(Symbol::MINUS, {op(Symbol::MINUS, {x(), val(3)}), val(2)}),
       "((x-3)-2)"},
      {"division of constants", op(Symbol::DIV, {val(6), val(3)}), "2"},
      {"division by one", op(Symbol::DIV, {x(), val(1)}), "x"},
      {"division by zero", op(Symbol::DIV, {val(1), val(0)}), "oo"},
      {"enum gathers like a value", op(Symbol::ADD, {enm(2), val(3)}), "5"},
      {"NaN is never neutral",
       op(Symbol::ADD, {x(), val(std::numeric_limits<double>::quiet_NaN())}), "(x + nan)"},
      {"nested merge of any depth",
       op(Symbol::MUL, {op(Symbol::MUL, {op(Symbol::MUL, {val(2), x()}), val(3)}), y()}),
       "(6 * x * y)"},
      {"kinds without a rule are left alone", op(Symbol::POW, {val(2), val(3)}), "pow(2,3)"},
  };
  // The loop takes rows by reference because reduce rewrites the row's node in place; the label
  // goes into the failure message.
  for (auto& c : cases) {
    reduce(c.node);
    EXPECT_EQ(c.node.toString(), c.text) << c.what;
  }
}

// Folding enm(2) + val(3) leaves the single constant 5, and the ADD node becomes it: a VALUE
// without children, so the enum kind does not survive. In x * 1 the neutral 1 drops and the MUL
// node takes over the identifier whole, name and variable id 4 included.
TEST(RewriteFold, SingleOperandReplacesNodeAndEnumBecomesValue) {
  RFDAGS n = op(Symbol::ADD, {enm(2), val(3)});
  reduce(n);
  EXPECT_EQ(n.type_, Symbol::VALUE);
  EXPECT_EQ(n.value_, 5.0);
  EXPECT_TRUE(n.children_.empty());

  RFDAGS ident = id("x");
  // The id is set by hand so the test can see it carried over to the replacing node.
  ident.varId_ = 4;
  RFDAGS m = op(Symbol::MUL, {ident, val(1)});
  reduce(m);
  EXPECT_EQ(m.type_, Symbol::IDENT);
  EXPECT_EQ(m.name_, "x");
  EXPECT_EQ(m.varId_, 4u);
}

TEST(RewriteFold, OperatorTemplatesAppendIntoOneList) {
  // Two ranges folded into the same list share the collected constant.
  std::vector<RFDAGS> a = {x(), val(2)};
  std::vector<RFDAGS> b = {val(3), y()};
  std::vector<RFDAGS> out;
  int position = -1;
  // The functor is called with the output list, the index of the collected constant and an operand
  // range. Tracing: position starts at -1, before any constant. The first call appends x, then
  // puts 2 at index 1 and sets position to 1. The second call adds 3 into out[1], making 5, then
  // appends y, for three entries.
  quor::functions::reduceCommutativeOP_<quor::functions::sum> fold;
  fold(out, position, a.begin(), a.end());
  fold(out, position, b.begin(), b.end());
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(out[1].value_, 5.0);
  EXPECT_EQ(a[0].name_, "x");  // the operands are copied, not consumed
}

// Folds bottom-up by plain recursion: the reference for the traversals.
void referenceFold(RFDAGS& n) {
  // Children are folded before their parent, so the parent sees already folded operands, as the
  // traversals are expected to. The recursion is only as deep as the tree, and randomTree keeps
  // trees shallow.
  for (auto& c : n.children_) referenceFold(c);
  reduce(n);
}

// pick yields 0 to 9. With r below 3, or at depth 0, a leaf is made: an even r gives one of the
// five constants, an odd r one of the identifiers a to d. Otherwise a kind is drawn by pick % 8,
// which makes ADD and SUM twice as likely as the rest. MINUS and DIV get exactly two operands, the
// others one to four.
RFDAGS randomTree(std::mt19937& rng, int depth) {
  static const Symbol::TType kinds[] = {Symbol::ADD, Symbol::SUM, Symbol::MUL,   Symbol::PROD,
                                        Symbol::MIN, Symbol::MAX, Symbol::MINUS, Symbol::DIV};
  static const double constants[] = {0, 1, 2, -1, 3.5};
  std::uniform_int_distribution<int> pick(0, 9);
  int r = pick(rng);
  if (depth == 0 || r < 3) {
    if (r % 2 == 0) return val(constants[pick(rng) % 5]);
    return id(std::string(1, static_cast<char>('a' + pick(rng) % 4)));
  }
  Symbol::TType kind = kinds[pick(rng) % 8];
  std::size_t n = (kind == Symbol::MINUS || kind == Symbol::DIV) ? 2 : 1 + pick(rng) % 4;
  std::vector<RFDAGS> children;
  // The depth drops by one per level, so the recursion ends at depth 0, where every call makes a
  // leaf.
  for (std::size_t i = 0; i < n; ++i) children.push_back(randomTree(rng, depth - 1));
  // Often a first operand of the same kind: the case the traversals speed up.
  if (pick(rng) < 4) children[0] = op(kind, {randomTree(rng, depth - 1), randomTree(rng, 0)});
  // The replacement above happens four times in ten. Its second operand comes from depth 0 and so
  // is always a leaf.
  return op(kind, std::move(children));
}

// A callback that changes nothing, so whatever visitor<NoOp> does to the tree comes from the
// traversal itself, which must match the reference fold.
struct NoOp {
  void operator()(RFDAGS&) {}
};

// A callback for creator: it gets the node under construction and one finished child, and appends
// the child except to VALUE and IDENT nodes, which hold no operands. This lets creator rebuild
// every operation node from its finished children.
struct AppendAll {
  void operator()(RFDAGS& node, RFDAGS child) {
    if (node.type_ != Symbol::VALUE && node.type_ != Symbol::IDENT)
      node.children_.push_back(std::move(child));
  }
};

TEST(RewriteFold, TraversalsFoldLikeAPlainBottomUpWalk) {
  // A fixed seed makes every run draw the same 3000 trees, so a failure repeats and the printed
  // tree can be replayed.
  std::mt19937 rng(12345);
  for (int i = 0; i < 3000; ++i) {
    RFDAGS tree = randomTree(rng, 5);
    // The tree is copied because referenceFold and the visitor rewrite their copy in place, while
    // creator builds a new tree from tree.
    RFDAGS expected = tree;
    referenceFold(expected);

    RFDAGS visited = tree;
    NoOp noop;
    quor::functions::visitor<NoOp>{&noop}(visited);
    ASSERT_EQ(visited.toString(), expected.toString()) << tree.toString();

    AppendAll append;
    RFDAGS created = quor::functions::creator<AppendAll>{&append}(tree);
    ASSERT_EQ(created.toString(), expected.toString()) << tree.toString();
  }
}

TEST(RewriteFold, DeepChainsAreWalkedWithoutRecursion) {
  // This depth is meant to be deep enough that a traversal recursing once per level would exhaust
  // the stack.
  constexpr int kDepth = 100000;
  // A left-deep sum x0 + x1 + ... as a parser builds it; folding flattens it.
  RFDAGS chain = id("x0");
  // ids maps every name from x0 to x100000 to its number, including names of the steps that add a
  // constant instead.
  std::map<std::string, unsigned> ids = {{"x0", 0}};
  for (int i = 1; i <= kDepth; ++i) {
    std::string name = "x" + std::to_string(i);
    ids[name] = static_cast<unsigned>(i);
    // Each step wraps the chain so far as the left operand. Every thousandth step, 100 in all,
    // adds the constant 1 instead of x_i.
    chain = pair(Symbol::ADD, std::move(chain), i % 1000 == 0 ? val(1) : id(name));
  }
  // setVariableIds assigns the ids and, as the expectations below show, also folds the chain into
  // one flat ADD.
  auto f = fn(chain);
  f->setVariableIds(ids, quor::functions::convertOptions{});
  RFDAGS const& root = f->root();
  ASSERT_EQ(root.type_, Symbol::ADD);
  // The flat count is x0, 99900 identifiers and one collected constant, 99902 in all, that is
  // 100000 - 100 + 2.
  EXPECT_EQ(root.children_.size(), static_cast<std::size_t>(kDepth - kDepth / 1000 + 2));
  // The first constant comes at step 1000, after x0 to x999, so the collected constant sits at
  // index 1000 and holds 100, the sum of the hundred ones.
  EXPECT_EQ(root.children_[1000].type_, Symbol::VALUE);
  EXPECT_EQ(root.children_[1000].value_, 100.0);
  // Step 100000 added a constant, so the last operand is x99999 with id 99999.
  EXPECT_EQ(root.children_.back().varId_, static_cast<unsigned>(kDepth - 1));

  // A chain that does not flatten: negations nested 10^5 deep.
  RFDAGS neg = id("x0");
  for (int i = 0; i < kDepth; ++i) {
    // Unlike the ADD chain, this one is not expected to flatten; getVariables, setVariableIds and
    // setConstants each have to walk all of it.
    RFDAGS up(Symbol::UMINUS, quor::functions::kUnsetVarId);
    up.children_.push_back(std::move(neg));
    neg = std::move(up);
  }
  auto g = fn(neg);
  std::set<std::string> names;
  g->getVariables(names);
  EXPECT_EQ(names, std::set<std::string>{"x0"});
  g->setVariableIds(ids, quor::functions::convertOptions{});
  quor::functions::VectorBasedFunctionArgument arg;
  // set takes the value first and the variable id second, so x0, with id 0, reads 7.
  arg.set(7, 0);
  // setConstants returns a new function, here owned by h.
  std::unique_ptr<quor::functions::Function> h(g->setConstants(&arg));
  RFDAGS const* leaf = &static_cast<quor::functions::SimulatorFunction&>(*h).root();
  while (!leaf->children_.empty()) leaf = &leaf->children_[0];
  EXPECT_EQ(leaf->type_, Symbol::VALUE);
  EXPECT_EQ(leaf->value_, 7.0);
}

TEST(RewriteFold, SetConstantsReplacesIdentifiersAndFolds) {
  RFDAGS xi = id("x");
  xi.varId_ = 0;
  // x carries id 0 so that the argument's value 4 replaces it.
  auto f = fn(op(Symbol::MUL, {xi, val(2)}));
  quor::functions::VectorBasedFunctionArgument arg;
  arg.set(4, 0);
  std::unique_ptr<quor::functions::Function> g(f->setConstants(&arg));
  // x is replaced by 4 and the product folds, so 4 * 2 prints as 8, while f itself stays unfolded.
  EXPECT_EQ(g->toString(), "8");
  EXPECT_EQ(f->toString(), "(x * 2)");

  // Operation nodes are rebuilt: a call's name does not survive.
  auto h = fn(call("t", {xi}));
  std::unique_ptr<quor::functions::Function> k(h->setConstants(&arg));
  // The new root is a rebuilt operation node, and the call's name t is not carried into it.
  EXPECT_EQ(static_cast<quor::functions::SimulatorFunction&>(*k).root().name_, "");
}

TEST(RewriteFold, GetVariablesLeavesOutCountVariables) {
  // x is bound by the vardef over a and b, so the x inside the EQ is not reported; only the names
  // it ranges over are.
  auto f = fn(op(Symbol::COUNT, {vardef("x", {"a", "b"}), op(Symbol::EQ, {id("x"), val(1)})}));
  std::set<std::string> names;
  f->getVariables(names);
  EXPECT_EQ(names, (std::set<std::string>{"a", "b"}));
}

}  // namespace
