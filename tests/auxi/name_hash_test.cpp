#include <quor/auxi/name_hash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/colliding_names.h"

namespace {

constexpr std::size_t kNames = 4096;

// The most names in one bucket of a table of `names` hashed with H.
template <class H>
std::size_t largestBucket(std::vector<std::string> const& names) {
  std::unordered_set<std::string, H> table(names.begin(), names.end());
  std::size_t most = 0;
  for (std::size_t b = 0; b < table.bucket_count(); ++b)
    most = std::max(most, table.bucket_size(b));
  return most;
}

TEST(NameHash, SpreadsNamesThatCollideUnderStdHash) {
  if (!quor::test::stdHashIsMurmur64()) GTEST_SKIP() << "std::hash is not the one these aim at";
  std::vector<std::string> const names = quor::test::collidingNames(kNames);
  ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), kNames);
  // The names do aim at std::hash: one bucket holds them all.
  ASSERT_EQ(largestBucket<std::hash<std::string>>(names), kNames);

  std::set<std::uint64_t> hashes;
  std::set<std::uint64_t> lowBits;  // the slot in a table of 2^16 slots
  for (std::string const& name : names) {
    hashes.insert(quor::aux::nameHash(name));
    lowBits.insert(quor::aux::nameHash(name) & 0xffff);
  }
  EXPECT_EQ(hashes.size(), kNames);
  // 4096 random slots of 65536 meet some 120 times; aimed names would meet
  // 4095 times.
  EXPECT_GT(lowBits.size(), kNames - 400);
  // Random names fill some 7 a bucket at most.
  EXPECT_LE(largestBucket<quor::aux::NameHash>(names), 16u);
}

TEST(NameHash, HashesAViewAsTheStringItShows) {
  std::string const name = "place_1";
  std::string const longer = "a place_1 b";
  EXPECT_EQ(quor::aux::NameHash()(name),
            quor::aux::NameHash()(std::string_view(longer).substr(2, 7)));
  EXPECT_EQ(quor::aux::nameHash(name), quor::aux::nameHash(name));
  EXPECT_NE(quor::aux::nameHash(name), quor::aux::nameHash("place_2"));
  // Every byte counts, a zero byte too.
  EXPECT_NE(quor::aux::nameHash(std::string("a\0b", 3)),
            quor::aux::nameHash(std::string("a\0c", 3)));
}

}  // namespace
