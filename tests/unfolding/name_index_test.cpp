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

// Taking names out leaves every other name found, wherever a removal cuts
// a run of occupied slots (a full table has long runs, some wrapping
// round its end), and a name taken out can be entered again.
TEST(NameIndex, ErasedNamesGoAndTheOthersStay) {
  int const n = 3000;
  struct Case {
    char const* what;
    bool (*erased)(int);
    bool backwards;
  } const cases[] = {
      {"every other", [](int i) { return i % 2 == 0; }, false},
      {"the first half", [](int i) { return i < 1500; }, false},
      {"the last half, last first", [](int i) { return i >= 1500; }, true},
      {"every one, last first", [](int) { return true; }, true},
      {"none", [](int) { return false; }, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::deque<Named> objects;
    Index index;
    for (int i = 0; i < n; ++i) {
      objects.push_back(Named{"p" + std::to_string(i)});
      ASSERT_TRUE(index.insert(&objects.back()));
    }
    std::size_t left = objects.size();
    for (int k = 0; k < n; ++k) {
      int const i = c.backwards ? n - 1 - k : k;
      if (!c.erased(i)) continue;
      EXPECT_TRUE(index.erase(&objects[i]));
      EXPECT_FALSE(index.erase(&objects[i]));
      --left;
    }
    EXPECT_EQ(index.size(), left);
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(index.find(objects[i].name), c.erased(i) ? nullptr : &objects[i]) << i;
    for (int i = 0; i < n; ++i) EXPECT_EQ(index.insert(&objects[i]), c.erased(i)) << i;
    EXPECT_EQ(index.size(), objects.size());
  }
}

}  // namespace
