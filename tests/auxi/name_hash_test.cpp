#include <quor/auxi/name_hash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

constexpr quor::aux::SipKey kKey00To0f{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

// The published test vector of SipHash-2-4: key 00 01 .. 0f, message
// 00 01 .. 0e. The tables use the 1-3 instance of the same code.
TEST(SipHash, GivesThePublishedVector) {
  std::array<char, 15> message;
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i);
  EXPECT_EQ((quor::aux::sipHash<2, 4>(kKey00To0f, std::string_view(message.data(), 15))),
            0xa129ca6149be45e5ULL);
}

// SipHash with the message's last partial word assembled a byte at a time,
// as the algorithm states it: the hash reads that word in larger pieces.
template <int C, int D>
std::uint64_t sipHashBytewise(quor::aux::SipKey key, std::string_view bytes) {
  // The message's words: its whole 8-byte words, then its last bytes with
  // its length (mod 256) in the top byte.
  std::vector<std::uint64_t> words((bytes.size() >> 3) + 1, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    words[i >> 3] |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * (i & 7));
  words.back() |= std::uint64_t{bytes.size()} << 56;
  quor::aux::sip_detail::State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                                 key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  for (std::uint64_t m : words) {
    s.v3 ^= m;
    for (int i = 0; i < C; ++i) s.round();
    s.v0 ^= m;
  }
  s.v2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

TEST(SipHash, ReadsEveryLengthAndAlignmentAsBytes) {
  std::string buffer;
  for (int i = 0; i < 64; ++i) buffer.push_back(static_cast<char>(0x80 + 37 * i));
  for (std::size_t offset = 0; offset < 8; ++offset)
    for (std::size_t length = 0; offset + length <= buffer.size() && length <= 40; ++length) {
      std::string_view const bytes = std::string_view(buffer).substr(offset, length);
      EXPECT_EQ((quor::aux::sipHash<1, 3>(kKey00To0f, bytes)),
                (sipHashBytewise<1, 3>(kKey00To0f, bytes)))
          << "offset " << offset << ", length " << length;
      EXPECT_EQ((quor::aux::sipHash<2, 4>(kKey00To0f, bytes)),
                (sipHashBytewise<2, 4>(kKey00To0f, bytes)))
          << "offset " << offset << ", length " << length;
    }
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

TEST(NameHash, HashesAPairAsItsTwoNamesInOrder) {
  using quor::aux::nameHash;
  std::string const place = "place_1";
  std::string const around = "a place_1 b";
  EXPECT_EQ(nameHash(place, "2"), nameHash(std::string_view(around).substr(2, 7), "2"));
  // Where one name ends counts, at every length and in the tail word too.
  std::string const joined = "abcdefghijklmnopq";
  std::set<std::uint64_t> splits;
  for (std::size_t cut = 0; cut <= joined.size(); ++cut)
    splits.insert(nameHash(joined.substr(0, cut), joined.substr(cut)));
  EXPECT_EQ(splits.size(), joined.size() + 1);
  EXPECT_NE(nameHash("p", "1"), nameHash("1", "p"));
  EXPECT_NE(nameHash("p", ""), nameHash("p"));
}

}  // namespace
