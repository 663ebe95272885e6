// The set of place names a read keeps: every name it was given is found,
// by its bytes alone, however many there are and however long, the empty
// one too, and nothing else is.

#include "quor/pnml/pnml_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::pnml::test {
namespace {

TEST(NameSet, FindsEveryNameGivenAndNoOther) {
  std::vector<std::string> names = {"", "p", std::string(20000, 'x'), std::string(70000, 'y')};
  for (int i = 0; i < 5000; ++i) names.push_back("p_" + std::to_string(i));
  detail::NameSet set;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (std::string const& n : names) EXPECT_TRUE(set.insert(n));
    for (std::string const& n : names) {
      // A copy: the set holds the bytes, not the caller's string.
      std::string const copy = n;
      EXPECT_EQ(set.count(copy), 1u);
      EXPECT_FALSE(set.insert(copy));
    }
    for (char const* other : {"q", "p_5000", "p_", "xx"}) EXPECT_EQ(set.count(other), 0u);
    EXPECT_EQ(set.count(std::string(20001, 'x')), 0u);
    set.clear();
    for (std::string const& n : names) EXPECT_EQ(set.count(n), 0u);
  }
}

}  // namespace
}  // namespace quor::pnml::test
