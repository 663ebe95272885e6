// What a caller of the guard translation reads, written from its
// documented meaning: the walk of col_expr_idd_constraint_generator by
// visitor_complete_tree over a guard, and the root's constraint after it
// (diagram_, kind_), what is printed on standard error and what is thrown.
// A guard left without a truth value for some assignment passes the
// evaluation's error on, printed once; one that decides every assignment
// itself does not. The root of a walk is complete whatever the generator
// did before: a lone pre_order, a walk closed by hand, a walk that threw.

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/dd/dddict.h>
#include <quor/ds/intset.h>
#include <quor/exc/exc.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/exceptions.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/exception_text.h"

namespace {

namespace qc = quor::colexpr;
namespace qu = quor::unfolding;
using quor::idd::Idd;
using Symbol = quor::colexpr::Symbol;
using walker = quor::misc::visitor_complete_tree<qu::col_expr_idd_constraint_generator>;

// x (number 0) and y (number 1) over N = {0..2}, numbered alike in the
// environment and in a store set up as the guard representation sets it up.
class WalkMeaning : public testing::Test {
 protected:
  void SetUp() override {
    env_.registerIntColorset("N", quor::ds::IntSet(0, 2));
    env_.registerVariable("x", "N");
    env_.registerVariable("y", "N");
    dict_ = std::make_unique<quor::dd::BasicDictionary>(2);
    dict_->setName(0, "x");
    dict_->setName(1, "y");
    env_.variableIds_ = {{"x", 0}, {"y", 1}};
    Idd::init(dict_.get(), qu::idd_guard_representation::kStore);
    domain_ = quor::idd::intsec(qu::makeIdd(0, quor::ds::IntSet(0, 2)),
                                qu::makeIdd(1, quor::ds::IntSet(0, 2)));
  }
  void TearDown() override {
    domain_ = Idd(Idd::EMPTY);
    Idd::done();
  }

  // The assignments (x, y) of the domain, as one diagram.
  Idd points(std::vector<std::pair<unsigned, unsigned>> const& xy) const {
    std::vector<Idd> each;
    for (auto const& [x, y] : xy)
      each.push_back(quor::idd::intsec(Idd(Idd::EQUAL, 0, x), Idd(Idd::EQUAL, 1, y)));
    return quor::idd::unioAll(std::move(each));
  }
  // A diagram read over the domain, as a caller compares it.
  std::uint32_t over(Idd const& d) const { return quor::idd::intsec(d, domain_).getRoot(); }

  qc::environment env_;
  std::unique_ptr<quor::dd::BasicDictionary> dict_;
  Idd domain_{Idd::EMPTY};
};

// A walk as a caller writes it, and what it printed and threw.
struct walked {
  std::unique_ptr<qu::idd_constraint> root;
  std::string thrown;  // the exception's text, its line masked; "" when none
  std::string what;    // and as it is
  bool divisionByZero = false;
  bool outsideInt = false;
  std::string printed;
};

walked walk(qu::col_expr_idd_constraint_generator& generator, std::string const& guard) {
  qc::colexpr_node const tree = qc::col_expr_parser()(guard);
  walked w;
  testing::internal::CaptureStderr();
  try {
    w.root = std::make_unique<qu::idd_constraint>(walker(generator).visit_(tree));
  } catch (quor::functions::DivisionByZeroException const& e) {
    w.thrown = quor::test::textOf(e);
    w.what = e.what();
    w.divisionByZero = true;
  } catch (quor::functions::IntRangeException const& e) {
    w.thrown = quor::test::textOf(e);
    w.what = e.what();
    w.outsideInt = true;
  } catch (std::exception const& e) {
    w.thrown = quor::test::textOf(e);
    w.what = e.what();
  }
  w.printed = testing::internal::GetCapturedStderr();
  return w;
}

TEST_F(WalkMeaning, AGuardLeftWithoutAValuePassesTheEvaluationsErrorOnPrintedOnce) {
  qu::col_expr_idd_constraint_generator generator(env_, domain_);
  // Where y may be 0 and nothing decides those assignments, the walk
  // throws the division's error and prints it once.
  for (char const* guard : {"x / y > 1", "!(x / y > 1)", "y == 0 -> x / y > 1", "x / y \\in {1, 2}",
                            "x > 1 && x % y == 0"}) {
    SCOPED_TRACE(guard);
    walked const w = walk(generator, guard);
    EXPECT_TRUE(w.divisionByZero) << w.thrown;
    EXPECT_EQ(w.root, nullptr);
    EXPECT_EQ(w.thrown, "colexpr_evaluator:<n>: DivisionByZeroException: Error: division by zero!");
    // Once, with a line end, as the exception reads.
    EXPECT_EQ(w.printed, w.what + "\n");
  }
  // A step outside int has no value either.
  walked const wide = walk(generator, "x + 2147483647 > y");
  EXPECT_TRUE(wide.outsideInt) << wide.thrown;
  EXPECT_EQ(wide.printed, wide.what + "\n");
}

TEST_F(WalkMeaning, AGuardThatDecidesEveryAssignmentItselfIsUnaffected) {
  qu::col_expr_idd_constraint_generator generator(env_, domain_);
  struct Case {
    char const* guard;
    Symbol::TType kind;
    std::vector<std::pair<unsigned, unsigned>> holds;
  } const cases[] = {
      {"y != 0 && x / y > 1", Symbol::AND, {{2, 1}}},
      {"x / y > 1 || y == 0", Symbol::OR, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
      {"y != 0 -> x / y > 1", Symbol::IMPLIES, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
      {"y != 0 && x / y \\in {1, 2}", Symbol::AND, {{1, 1}, {2, 1}, {2, 2}}},
      {"x / y \\in {1} && false", Symbol::AND, {}},
      // constants are colour terms too: 7 / 2 is 3, so (7 / 2) * 2 - 4 is 2
      {"x == (7 / 2) * 2 - 4", Symbol::EQ, {{2, 0}, {2, 1}, {2, 2}}},
      {"2 * x == 7 / 2 * 2 - 2", Symbol::EQ, {{2, 0}, {2, 1}, {2, 2}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.guard);
    walked const w = walk(generator, c.guard);
    ASSERT_NE(w.root, nullptr) << w.thrown;
    EXPECT_EQ(w.printed, "");
    EXPECT_EQ(w.root->kind_, c.kind);
    EXPECT_EQ(over(w.root->diagram_), over(points(c.holds)));
  }
}

TEST_F(WalkMeaning, TheRootIsCompleteWhateverTheGeneratorDidBefore) {
  qc::colexpr_node const chain = qc::col_expr_parser()("x < 2 && x > 0");
  Idd const one = points({{1, 0}, {1, 1}, {1, 2}});
  // What a walk of the chain must give, run on the generator `g` after
  // whatever was done with it.
  auto complete = [&](qu::col_expr_idd_constraint_generator& g) {
    qu::idd_constraint const root = walker(g).visit_(chain);
    EXPECT_EQ(root.kind_, Symbol::AND);
    EXPECT_EQ(over(root.diagram_), over(one));
  };

  {  // a lone pre_order on a leaf, to read its text
    qu::col_expr_idd_constraint_generator g(env_, domain_);
    EXPECT_EQ(g.pre_order(chain.children_[0].children_[0]).text_, "x");
    complete(g);
  }
  {  // a lone pre_order on the chain itself, then a walk of it
    qu::col_expr_idd_constraint_generator g(env_, domain_);
    (void)g.pre_order(chain);
    complete(g);
  }
  {  // a walk closed by hand, its operands walked one by one
    qu::col_expr_idd_constraint_generator g(env_, domain_);
    qc::colexpr_node const longer = qc::col_expr_parser()("x < 2 && x > 0 && y != 2");
    qu::idd_constraint root = g.pre_order(longer);
    for (qc::colexpr_node const& operand : longer.children_) root.put(walker(g).visit_(operand));
    root.finish(g.post_order(longer));
    EXPECT_EQ(over(root.diagram_), over(points({{1, 0}, {1, 1}})));
    complete(g);
  }
  {  // a walk that threw
    qu::col_expr_idd_constraint_generator g(env_, domain_);
    EXPECT_NE(walk(g, "x < 2 && x / y > 0").thrown, "");
    complete(g);
  }
}

}  // namespace
