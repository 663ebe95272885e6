// Guard dependencies and variable ordering: the dependency text, the linear
// order consumed by its first use, the orderings of related and unrelated
// variables (byte order, neighbours, names only the guards know, registered
// constants), an operand the function language refuses, and the log lines.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <quor/auxi/log.h>
#include <quor/colexpr/analysis/variable_ordering.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/repr/sim_function.h>

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;
using Guards = std::vector<quor::misc::expression<qc::colexpr_node>>;
using Names = std::vector<std::string>;

std::string joined(Names const& names) {
  std::string out;
  for (auto const& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

TEST(DependencyStructure, TextAndLinearOrder) {
  qc::dependency_structure deps;
  EXPECT_EQ(deps.toString(), "");
  deps.inc("x", "y");
  deps.inc("x", "y");
  deps.inc("y", "x");
  deps.inc("x", "w");
  EXPECT_EQ(deps.toString(), "\n x {y: 2 w: 1 }\n\n y {x: 1 }\n");
  // y starts (greatest), brings x; nothing is left that x could bring.
  EXPECT_EQ(joined(deps.lin()), "y x");
  EXPECT_TRUE(deps.lin().empty());
}

// A set of names related at once stands for each ordered pair of them:
// the text and the order are those of recording every pair.
TEST(DependencyStructure, ASetRelatesEachPairOfItsNames) {
  using Sets = std::vector<std::set<std::string>>;
  Sets const cases[] = {
      {{"x", "y"}},
      {{"x"}},  // one name relates nothing
      {{"a", "b", "c", "d"}, {"c", "e"}, {"f", "g"}},
      {{"x", "y"}, {"x", "y"}, {"y", "z", "w"}},
      {{"a9", "b"}, {"a10", "c"}, {"b", "c", "a9"}},
  };
  for (Sets const& sets : cases) {
    qc::dependency_structure related, paired;
    std::string names;
    for (auto const& set : sets) {
      related.relate(set);
      for (std::string const& a : set) {
        names += " " + a;
        for (std::string const& b : set)
          if (a != b) paired.inc(a, b);
      }
    }
    SCOPED_TRACE(names);
    EXPECT_EQ(related.toString(), paired.toString());
    EXPECT_EQ(joined(related.lin()), joined(paired.lin()));
  }
  // Pairs recorded one by one and sets together.
  qc::dependency_structure mixed;
  mixed.inc("x", "q");
  mixed.relate({"x", "y", "z"});
  EXPECT_EQ(mixed.toString(), "\n x {z: 1 y: 1 q: 1 }\n\n y {z: 1 x: 1 }\n\n z {y: 1 x: 1 }\n");
  EXPECT_EQ(joined(mixed.lin()), "z y x");
}

class Ordering : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet(0, 9));
    env_.functionRegistry_.registerFunction("K", new qf::SimulatorFunction(3.0));
  }

  std::string order(std::vector<char const*> const& guards, Names names) {
    Guards parsed;
    for (char const* g : guards) parsed.push_back(parse_(g));
    qc::variable_ordering(parsed, env_, names);
    return joined(names);
  }

  qc::environment env_;
  qc::col_expr_parser parse_;
};

TEST_F(Ordering, RelatedVariablesFirstThenTheRestAscending) {
  struct {
    std::vector<char const*> guards;
    Names names;
    char const* order;
  } const cases[] = {
      {{}, {"z", "x", "y", "x"}, "x y z"},
      {{"x == y"}, {"x", "y", "z"}, "y x z"},
      {{"x == 3"}, {"y", "x"}, "x y"},
      // a registered constant is no variable
      {{"x < K", "K + y > 1"}, {"y", "x"}, "x y"},
      {{"x == y", "y == z"}, {"x", "y", "z"}, "z y x"},
      // the start's neighbours in descending order
      {{"x < y + w"}, {"w", "x", "y"}, "y x w"},
      // a name only the guards know is placed too
      {{"x != q"}, {"x", "b"}, "x q b"},
      // byte order: a9 is greater than a10 and starts before it
      {{"a9 == b", "a10 == c"}, {}, "c a10 b a9"},
      // comparisons anywhere in the guard, also under negation and implication
      {{"!(u <= v) && ((w >= 1) -> (s > t))"}, {"s", "t", "u", "v", "w", "r"}, "v u t s r w"},
      // several guards accumulate
      {{"p == q", "q == r"}, {"r"}, "r q p"},
      // successor and predecessor are read as the calls SUCC and PRED
      {{"x == +y", "-z != +(w + 1)"}, {"w", "x", "y", "z"}, "z w y x"},
  };
  for (auto const& c : cases) EXPECT_EQ(order(c.guards, c.names), c.order) << c.order;
}

TEST_F(Ordering, RefusedOperandLeavesTheListAsItWas) {
  Names names{"y", "x"};
  Guards guards{parse_("x == y"), parse_("(x, y) == (1, 2)")};
  EXPECT_THROW(qc::variable_ordering(guards, env_, names), qf::ParseException);
  EXPECT_EQ(joined(names), "y x");
}

TEST_F(Ordering, LogsEachGuardAndComparisonAtLevelFour) {
  int const saved = quor::aux::loglevel();
  quor::aux::loglevel() = 4;
  testing::internal::CaptureStderr();
  Names names;
  qc::variable_ordering({parse_("x == y && z")}, env_, names);
  std::string const log = testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = saved;
  EXPECT_NE(log.find("variable_ordering::guard: ((x==y)&&z)"), std::string::npos) << log;
  EXPECT_NE(log.find("guard_dependencies::finish: (x==y)"), std::string::npos) << log;
  EXPECT_EQ(log.find("guard_dependencies::finish: ((x"), std::string::npos) << log;
}

TEST_F(Ordering, ResultsCarryNoText) {
  qc::dependency_structure deps;
  qc::guard_dependencies_generator generator(env_, deps);
  auto const result =
      quor::misc::visitor_complete_tree<qc::guard_dependencies_generator>(generator).visit_(
          parse_("x == y"));
  EXPECT_EQ(result.toString(), "");
  EXPECT_EQ(deps.toString(), "\n x {y: 1 }\n\n y {x: 1 }\n");
}

}  // namespace
