// Grid lookup, agent count and lin-log evaluation.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/repr/sim_function.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

// Returns the text form of the quor::exc::Exc that f throws, or "(nothing thrown)" so that a
// missing throw fails the comparison with a readable value; exceptions of other types pass
// through.
std::string excText(std::function<void()> f) {
  try {
    f();
  } catch (quor::exc::Exc const& e) {
    return textOf(e);
  }
  return "(nothing thrown)";
}

// Corners (1,1) and (3,4) give 3 rows of 4 cells numbered row by row from variable 10, so cell
// (x,y) is variable 10 + (x-1)*4 + (y-1), and the value read is multiplied by factor.
qf::RFDAGS grid(double x, double y, double factor = 1) {
  return op(S::MOVE2DGRID, {val(x), val(y), id("P_1_1", 10), id("P_3_4"), val(factor)});
}

TEST(CoreGrid, CellIdsRowByRow) {
  qf::VectorBasedFunctionArgument arg;
  arg.set(5, 16);
  arg.set(8, 10);
  arg.set(9, 21);
  // Cell (2,3) is variable 16, which holds 5, and factor 2 makes the result 10.
  qf::SimulatorFunction f(grid(2, 3, 2));
  EXPECT_EQ(f.compute(&arg, 0), 10.0);  // 10 + (2-1)*4 + (3-1) = 16
  // The table is the base variable, then the row and column of each corner as read from the two
  // names.
  EXPECT_EQ(f.auxValues(), (std::vector<unsigned>{10, 1, 1, 3, 4}));
  EXPECT_EQ(qf::SimulatorFunction(grid(1, 1)).compute(&arg, 0), 8.0);
  // Cell (3,4) is variable 10 + 2*4 + 3 = 21, which holds 9.
  EXPECT_EQ(qf::SimulatorFunction(grid(3, 4)).compute(&arg, 0), 9.0);
  EXPECT_EQ(qf::SimulatorFunction(grid(2.9, 3.9)).compute(&arg, 0), 5.0);  // truncation
}

TEST(CoreGrid, OutOfBounds) {
  qf::VectorBasedFunctionArgument arg;
  for (auto const& node :
       {grid(4, 1), grid(0, 1), grid(1, 5), grid(-1, 1), grid(std::nan(""), 1), grid(1e30, 1)}) {
    // Row 4, row 0, column 5, a negative value, a NaN and 1e30 all fall outside. The argument is
    // empty, so the bounds are checked before any read.
    qf::SimulatorFunction f(node);
    EXPECT_EQ(excText([&] { f.compute(&arg, 0); }),
              "sim_function:<n>: Exception: Move2DGrid: index out of bounds\n");
  }
}

TEST(CoreGrid, FirstGridFixesTheBounds) {
  qf::VectorBasedFunctionArgument arg;
  arg.set(3, 11);
  qf::RFDAGS other = op(S::MOVE2DGRID, {val(1), val(2), id("Q_5_5", 100), id("Q_9_9"), val(1)});
  // Only variable 11 = 10 + 0*4 + 1 is set, and the expected 3 is its value, so the first grid's
  // cell 10 adds nothing.
  qf::SimulatorFunction f(op(S::ADD, {grid(1, 1), other}));
  // The second grid is read with the first grid's bounds: base 10, (1, 2).
  EXPECT_EQ(f.compute(&arg, 0), 3.0);

  std::unique_ptr<qf::Function> c(f.copy());
  EXPECT_EQ(dynamic_cast<qf::SimulatorFunction&>(*c).auxValues().size(), 5u);
}

TEST(CoreGrid, CellNames) {
  struct {
    const char* name;
    unsigned a, b;
  } good[] = {{"P_3_4", 3, 4},   {"a_b_1_2", 1, 2}, {"x_1_2_3", 1, 2},         {"x_1a_2_3", 2, 3},
              {"x__1__2", 1, 2}, {"x_1_2.5", 1, 2}, {"P_007_4294967297", 7, 1}};
  // In the last name the zeros of 007 drop, and 4294967297, which is 2^32 + 1, wraps to 1 in the
  // unsigned table.
  for (auto const& c : good) {
    qf::SimulatorFunction f(0.0);
    f.InitMove2DGrid(id(c.name, 4), id(c.name));
    EXPECT_EQ(f.auxValues(), (std::vector<unsigned>{4, c.a, c.b, c.a, c.b})) << c.name;
  }
  for (const char* bad : {"x1_2", "x_1", "x_1_", "x_1_a", "1_2", ""}) {
    qf::SimulatorFunction f(0.0);
    EXPECT_EQ(excText([&] { f.InitMove2DGrid(id(bad), id("P_1_1")); }),
              "sim_function:<n>: Exception: wrong formula Move2DGrid\n")
        << bad;
    EXPECT_EQ(excText([&] { f.InitMove2DGrid(id("P_1_1"), id(bad)); }),
              "sim_function:<n>: Exception: wrong formula Move2DGrid\n")
        << bad;
    EXPECT_TRUE(f.auxValues().empty()) << bad;  // a failed scan leaves no bounds
  }
  qf::SimulatorFunction f(0.0);
  try {
    // A number beyond unsigned long escapes as the std::out_of_range from std::stoul, not as the
    // Move2DGrid error.
    f.InitMove2DGrid(id("P_1_99999999999999999999"), id("P_2_2"));
    ADD_FAILURE();
  } catch (std::out_of_range const& e) {
    EXPECT_STREQ(e.what(), "stoul");
  }
}

TEST(CoreGrid, TableOfAnotherKindIsNotReadBeyondItsEnd) {
  qf::SimulatorFunction f(grid(1, 1));
  // Three entries replace the five-entry grid table, and evaluation must throw instead of reading
  // past them.
  f.SetValues({0, 1, 2});
  qf::VectorBasedFunctionArgument arg;
  EXPECT_THROW(f.compute(&arg, 0), quor::exc::Exc);
}

// With the defaults, x coordinates are variables 0..2 and y coordinates are 3..5, with variable i
// paired with variable 3+i as one agent. The result counts the agents on cell (x,y).
qf::RFDAGS countXY(double x, double y, unsigned xf = 0, unsigned xl = 2, unsigned yf = 3) {
  return op(S::COUNTXY,
            {val(x), val(y), id("x1", xf), id("x3", xl), id("y1", yf), id("y3", yf + 2)});
}

TEST(CoreGrid, AgentCount) {
  qf::VectorBasedFunctionArgument arg;
  unsigned values[] = {1, 2, 1, 5, 5, 6};
  for (unsigned i = 0; i < 6; ++i) arg.set(values[i], i);
  struct {
    double x, y, count;
  } cases[] = {{1, 5, 1}, {1, 6, 1}, {2, 5, 1}, {3, 3, 0}, {2, 6, 0}};
  for (auto const& c : cases)
    EXPECT_EQ(qf::SimulatorFunction(countXY(c.x, c.y)).compute(&arg, 0), c.count)
        << c.x << "," << c.y;
  // A first x id of 2, past the last x id of 0, counts nothing.
  EXPECT_EQ(qf::SimulatorFunction(countXY(1, 5, 2, 0)).compute(&arg, 0), 0.0);
}

TEST(CoreGrid, AgentCountWithUnsetIdsIsZero) {
  qf::VectorBasedFunctionArgument arg;
  arg.set(0, 0);
  for (auto const& node : {countXY(0, 0, 0, qf::kUnsetVarId), countXY(0, 0, qf::kUnsetVarId),
                           countXY(0, 0, 0, 0, qf::kUnsetVarId)})
    EXPECT_EQ(qf::SimulatorFunction(node).compute(&arg, 0), 0.0);
}

TEST(CoreGrid, LinLog) {
  qf::VectorBasedFunctionArgument arg;
  arg.set(2, 0);
  qf::SimulatorFunction f(op(S::LINLOG, {val(5)}));
  // There is one triple: variable 0, reference 2, coefficient 3. The result is 5 * (1 +
  // 3*log(v/2)), which is 5 at v = 2.
  f.SetValues({0, 2, 3});
  EXPECT_DOUBLE_EQ(f.compute(&arg, 0), 5.0);
  arg.set(4, 0);
  EXPECT_DOUBLE_EQ(f.compute(&arg, 0), 5.0 * (1 + 3 * std::log(2.0)));
  EXPECT_DOUBLE_EQ(f.LinLog(2.0, &arg), 2.0 * (1 + 3 * std::log(2.0)));

  // Two triples; a value below the reference makes the law negative.
  qf::SimulatorFunction n(op(S::NLINLOG, {val(1)}));
  // Variable 0 is 4, equal to its reference 4. Variable 1 is 1 against reference 100, so 1 +
  // log(1/100) is below zero.
  n.SetValues({0, 4, 1, 1, 100, 1});
  arg.set(1, 1);
  EXPECT_EQ(n.compute(&arg, 0), 0.0);
  EXPECT_LT(n.LinLog(1.0, &arg), 0.0);
  EXPECT_TRUE(std::isnan(n.NLinLog(std::nan(""), &arg)));

  // An empty table is refused, and so is one of four entries, which is not a whole number of
  // triples.
  for (auto const& table : {std::vector<unsigned>{}, std::vector<unsigned>{0, 2, 3, 1}}) {
    qf::SimulatorFunction g(op(S::LINLOG, {val(1)}));
    g.SetValues(table);
    EXPECT_EQ(excText([&] { g.compute(&arg, 0); }),
              "sim_function:<n>: Exception: linlog not initialized correctly!");
  }
}

}  // namespace

namespace {

using namespace functions_test;

TEST(CoreGrid, RewrittenLookupEvaluatesItsGrid) {
  qf::VectorBasedFunctionArgument arg;
  arg.set(1, 0);  // x
  arg.set(2, 1);  // y
  arg.set(42, 6);
  qf::RFDAGS cell = op(S::MOVE2DGRID, {id("", 0), id("", 1), id("P_1_1", 5), id("P_1_3"), val(1)});
  // The grid inside the KIND_5 child is one row of 3 cells starting at variable 5. Here x = 1 and
  // y = 2 select variable 5 + 0*3 + 1 = 6, which holds 42.
  qf::RFDAGS rewritten = op(S::LOOKUP, {id("P", 9, S::KIND_3), id("x", 0), op(S::KIND_5, {cell})});
  EXPECT_EQ(qf::SimulatorFunction(rewritten).compute(&arg, 0), 42.0);

  // A lookup that is no grid (its copy appended instead) stays refused.
  qf::RFDAGS plain = op(S::LOOKUP, {id("P", 9, S::KIND_3), id("x", 0)});
  qf::RFDAGS failed = plain;
  failed.children_.push_back(plain);
  for (auto const& node : {plain, failed, op(S::LOOKUP, {id("P"), op(S::KIND_5)})})
    EXPECT_THROW(qf::SimulatorFunction(node).compute(&arg, 0), qf::ForbiddenOperationException);
}

}  // namespace
