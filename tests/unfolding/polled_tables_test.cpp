// The unfolder's tables that grow to millions of entries for one transition:
// the flat map against a node-based map on the same operations, and both
// kinds of growth stopped by an interrupt at every stage, which must leave
// the table as it was and let it grow afterwards.

#include <quor/auxi/interrupt.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quor/unfolding/polled_tables.h"

namespace {

using quor::unfolding::detail::flat_map;
using quor::unfolding::detail::kPolledPiece;
using quor::unfolding::detail::pushPolling;
using quor::unfolding::detail::word_hash;

// Raises the interrupt flag once it has been called `left` times more; 0
// never. The growth under test then meets it at its next poll.
long left = 0;
void countDown() {
  if (left > 0 && --left == 0) PROG_WAS_INTERRUPTED = 1;
}

struct counting_hash {
  template <class T>
  std::uint64_t operator()(T const& v) const {
    countDown();
    return word_hash()(v);
  }
};

// A value whose moves count down.
struct moved {
  std::string text;
  moved() = default;
  explicit moved(std::string t) : text(std::move(t)) {}
  moved(moved const&) = default;
  moved& operator=(moved const&) = default;
  moved(moved&& o) noexcept : text(std::move(o.text)) { countDown(); }
  moved& operator=(moved&& o) noexcept {
    countDown();
    text = std::move(o.text);
    return *this;
  }
};

// Runs `grow` with the flag raised after `after` counted calls (hashes and
// moves), or at once for 0; whether it was interrupted. The flag is down
// again after.
template <class Grow>
bool interruptedAfter(long after, Grow&& grow) {
  left = after;
  if (after == 0) PROG_WAS_INTERRUPTED = 1;
  bool stopped = false;
  try {
    grow();
  } catch (quor::exc::InterruptExc const&) {
    stopped = true;
  }
  left = 0;
  PROG_WAS_INTERRUPTED = 0;
  return stopped;
}

TEST(FlatMap, FindsWhatANodeMapFinds) {
  // Keys of the three shapes the unfolder uses, inserted twice over and
  // looked up with keys that are missing; cleared in the middle.
  flat_map<std::uint32_t, std::string> byNumber;
  std::unordered_map<std::uint32_t, std::string> numberModel;
  flat_map<std::pair<std::size_t, int const*>, char> byPair;
  std::unordered_map<std::uint64_t, char> pairModel;
  std::vector<int> targets(64);
  for (std::uint32_t round = 0; round < 2; ++round) {
    for (std::uint32_t i = 0; i < 5000; ++i) {
      std::uint32_t const key = i * 7919u % 10007u;
      std::string const value = "_" + std::to_string(key + round);
      auto const [at, made] = byNumber.insert(key, value);
      auto const model = numberModel.emplace(key, value);
      ASSERT_EQ(made, model.second) << key;
      ASSERT_EQ(*at, model.first->second) << key;
      std::size_t const term = i % 3;
      int const* place = &targets[i % targets.size()];
      ASSERT_EQ(byPair.insert({term, place}, 1).second,
                pairModel.emplace(term * 64 + i % targets.size(), 1).second);
    }
    EXPECT_EQ(byNumber.size(), numberModel.size());
    EXPECT_EQ(byPair.size(), pairModel.size());
    for (std::uint32_t key = 0; key < 10007; ++key) {
      auto const model = numberModel.find(key);
      std::string const* found = byNumber.find(key);
      ASSERT_EQ(found != nullptr, model != numberModel.end()) << key;
      if (found != nullptr) {
        EXPECT_EQ(*found, model->second);
      }
    }
    byPair.clear();
    pairModel.clear();
    EXPECT_EQ(byPair.size(), 0u);
    EXPECT_EQ(byPair.find({0, &targets[0]}), nullptr);
  }
}

TEST(FlatMap, AGrowthStoppedAnywhereLeavesTheMapWhole) {
  // The growth past 3/4 of 2^17 slots fills 2^18 slots (polled by the
  // fill) and moves 98304 entries (polled every 65536 slots): the flag
  // goes up before the fill, at the first entry moved (seen halfway) and
  // among the last ones (seen at the last poll, all but a few moved).
  for (long const after : {0L, 1L, 190000L}) {
    flat_map<std::uint32_t, moved, counting_hash> map;
    std::uint32_t const n = (std::uint32_t{1} << 17) / 4 * 3;
    for (std::uint32_t k = 0; k < n; ++k) map.insert(k, moved("v" + std::to_string(k)));
    EXPECT_TRUE(interruptedAfter(after, [&] { map.insert(n, moved("new")); })) << after;
    EXPECT_EQ(map.size(), n) << after;
    for (std::uint32_t k = 0; k < n; k += 997) {
      moved const* v = map.find(k);
      ASSERT_NE(v, nullptr) << after << " " << k;
      EXPECT_EQ(v->text, "v" + std::to_string(k)) << after;
    }
    EXPECT_EQ(map.find(n), nullptr);
    // And grows once let be.
    EXPECT_TRUE(map.insert(n, moved("new")).second);
    EXPECT_EQ(map.find(n)->text, "new");
    EXPECT_EQ(map.find(4711)->text, "v4711");
  }
}

TEST(PushPolling, AMoveStoppedAnywhereLeavesTheVectorWhole) {
  // A full vector of two pieces moves in two polled pieces: the flag goes
  // up before the first, and while the first moves (seen before the
  // second).
  for (long const after : {0L, 100L}) {
    std::vector<moved> v;
    v.reserve(2 * kPolledPiece);
    for (std::size_t i = 0; i < 2 * kPolledPiece; ++i) v.emplace_back("e" + std::to_string(i));
    moved const last("last");
    EXPECT_TRUE(interruptedAfter(after, [&] { pushPolling(v, last); })) << after;
    ASSERT_EQ(v.size(), 2 * kPolledPiece);
    for (std::size_t i = 0; i < v.size(); i += 1009) EXPECT_EQ(v[i].text, "e" + std::to_string(i));
    EXPECT_EQ(v.back().text, "e" + std::to_string(v.size() - 1));
    pushPolling(v, last);
    EXPECT_EQ(v.back().text, "last");
    EXPECT_EQ(v[kPolledPiece + 50].text, "e" + std::to_string(kPolledPiece + 50));
  }
}

}  // namespace
