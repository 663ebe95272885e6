#include <quor/auxi/interrupt.h>
#include <quor/exc/exc.h>
#include <quor/unfolding/name_index.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

struct Named {
  std::string name;
};
struct NameOf {
  std::string const& operator()(Named const& n) const { return n.name; }
};
using Index = quor::unfolding::detail::name_index<Named, NameOf>;

// Growing the index for millions of names fills hundreds of megabytes: it
// polls for a signal while it does, and a growth stopped so keeps the index
// whole.
TEST(NameIndex, GrowingPollsForASignalAndStaysWholeWhenStopped) {
  std::deque<Named> objects;
  Index index;
  for (int i = 0; i < 100000; ++i) {
    objects.push_back(Named{"p" + std::to_string(i)});
    ASSERT_TRUE(index.insert(&objects.back()));
  }
  EXPECT_FALSE(index.insert(&objects.front()));
  PROG_WAS_INTERRUPTED = 1;
  bool stopped = false;
  try {
    index.reserve(10000000);
  } catch (quor::exc::InterruptExc const&) {
    stopped = true;
  }
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_TRUE(stopped);
  EXPECT_EQ(index.size(), 100000u);
  for (int i : {0, 4711, 99999}) EXPECT_EQ(index.find("p" + std::to_string(i)), &objects[i]);
  EXPECT_EQ(index.find("p100000"), nullptr);
  // And grows as before once let be.
  index.reserve(1000000);
  objects.push_back(Named{"q"});
  EXPECT_TRUE(index.insert(&objects.back()));
  EXPECT_EQ(index.find("q"), &objects.back());
  EXPECT_EQ(index.find("p4711"), &objects[4711]);
}

}  // namespace
