// Function arguments: growth, reading, printing, cloning and the unset id.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include <quor/exc/exc.h>
#include <quor/functions/repr/function_argument.h>

namespace {

namespace qf = quor::functions;

// Streams the argument through its operator<<, which writes the values comma-separated with no
// trailing comma, so an empty argument prints "".
std::string printed(qf::FunctionArgument& a) {
  std::ostringstream os;
  os << a;
  return os.str();
}

// set grows the value vector with zeros up to the id, so set(5, 3) gives four entries, but it
// leaves maxVarId at the constructor's 1.
TEST(CoreArgument, SetGrowsAndOverwrites) {
  qf::VectorBasedFunctionArgument a(1);
  a.set(5, 3);
  EXPECT_EQ(a.values(), (std::vector<unsigned>{0, 0, 0, 5}));
  EXPECT_EQ(a.maxVarId(), 1u);
  a.set(7, 1);
  EXPECT_EQ(a.values(), (std::vector<unsigned>{0, 7, 0, 5}));
  EXPECT_EQ(a.get(1), 7u);
  EXPECT_EQ(printed(a), "0,7,0,5");
}

// Unlike set, add raises maxVarId to the id it writes when that id is larger: add(5, 3) makes it
// 3, and add(1, 0) leaves it at 3.
TEST(CoreArgument, AddRaisesTheLargestId) {
  qf::VectorBasedFunctionArgument a(1);
  a.add(5, 3);
  EXPECT_EQ(a.values(), (std::vector<unsigned>{0, 0, 0, 5}));
  EXPECT_EQ(a.maxVarId(), 3u);
  a.add(1, 0);
  EXPECT_EQ(a.maxVarId(), 3u);
  EXPECT_EQ(a.get(0), 1u);
  a.add(0xFFFFFFFFu, 14);  // the largest value is a value like any other
  EXPECT_EQ(a.get(14), 0xFFFFFFFFu);
}

// 0xFFFFFFFF is the id translate answers for an unknown name; set and add both throw on it before
// changing the values or maxVarId.
TEST(CoreArgument, UnsetIdIsRefusedWithoutWriting) {
  qf::VectorBasedFunctionArgument a(2);
  a.set(1, 0);
  EXPECT_THROW(a.set(9, 0xFFFFFFFFu), quor::exc::Exc);
  EXPECT_THROW(a.add(9, 0xFFFFFFFFu), quor::exc::Exc);
  EXPECT_EQ(a.values(), (std::vector<unsigned>{1}));
  EXPECT_EQ(a.maxVarId(), 2u);
}

// An id at or past the vector's size prints "get(id) >= size" and answers 0 instead of throwing;
// after clear the size is 0, so even get(0) prints.
TEST(CoreArgument, GetOutOfRangePrintsAndAnswersZero) {
  struct {
    unsigned id;
    const char* line;
  } cases[] = {
      {1, "VectorBasedFunctionArgument::get(1) >= 1\n"},
      {0xFFFFFFFFu, "VectorBasedFunctionArgument::get(4294967295) >= 1\n"},
  };
  qf::VectorBasedFunctionArgument a;
  a.set(3, 0);
  for (auto const& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(a.get(c.id), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
  a.clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(a.get(0), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VectorBasedFunctionArgument::get(0) >= 0\n");
}

// The clone keeps maxVarId 4 but has its own values, so writing 9 into it leaves the original at
// 2.
TEST(CoreArgument, CloneIsIndependent) {
  qf::VectorBasedFunctionArgument a(4);
  a.set(2, 1);
  std::unique_ptr<qf::FunctionArgument> c(a.clone());
  auto* vc = dynamic_cast<qf::VectorBasedFunctionArgument*>(c.get());
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc->maxVarId(), 4u);
  c->set(9, 1);
  EXPECT_EQ(a.get(1), 2u);
  EXPECT_EQ(c->get(1), 9u);
  EXPECT_EQ(c->translate("x"), 0xFFFFFFFFu);
}

// contains answers true even for id 1000000 with nothing stored.
TEST(CoreArgument, SmallOperations) {
  qf::VectorBasedFunctionArgument a;
  EXPECT_EQ(printed(a), "");
  EXPECT_TRUE(a.contains(1000000));
  EXPECT_EQ(a.translate("anything"), 0xFFFFFFFFu);
  a.init();
  a.set(1, 1);
  a.clear();
  EXPECT_TRUE(a.values().empty());
}

}  // namespace
