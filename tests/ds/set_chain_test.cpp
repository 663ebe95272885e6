// Chains of set operations applied at once (IntSet::chainOf,
// StringSet::chainOf) against the same steps applied one at a time.
#include <quor/ds/intset.h>
#include <quor/ds/set_chain.h>
#include <quor/ds/stringset.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using quor::ds::IntSet;
using quor::ds::SetChain;
using quor::ds::SetOp;
using quor::ds::StringSet;
using quor::ulist::Node;

char const* opText(SetOp op) {
  switch (op) {
    case SetOp::unite:
      return " + ";
    case SetOp::intersect:
      return " * ";
    case SetOp::subtract:
      return " - ";
    default:
      return " taken from ";
  }
}

template <class Set>
std::string chainText(SetChain<Set> const& chain) {
  std::string text;
  for (std::size_t k = 0; k < chain.size(); ++k)
    text += (k == 0 ? "" : opText(chain[k].op)) + chain[k].set.toString();
  return text;
}

// The steps one at a time, and the AND of all cyclic flags.
template <class Set>
Set stepByStep(SetChain<Set> const& chain, bool& cyclic) {
  Set held = chain.front().set;
  cyclic = chain.front().set.isCyclic();
  for (std::size_t k = 1; k < chain.size(); ++k) {
    quor::ds::applyStep(held, chain[k].op, chain[k].set);
    cyclic = cyclic && chain[k].set.isCyclic();
  }
  return held;
}

// The interval invariant: lo <= hi, ascending, no two intervals touching.
void expectIntervalForm(IntSet const& s) {
  std::int64_t prevHi = -2;
  for (Node* n = s.bounds().first(); n != nullptr; n = n->next->next) {
    ASSERT_NE(n->next, nullptr) << s;
    EXPECT_LE(n->value, n->next->value) << s;
    EXPECT_GT(static_cast<std::int64_t>(n->value), prevHi + 1) << s;
    prevHi = n->next->value;
  }
}

// The chain applied at once gives the set and the cyclic flag of the steps
// one at a time. A chain of unions, merged without the sweep, gives the
// same also with a difference by the empty set after it, which needs the
// sweep.
template <class Set>
void expectStepByStep(SetChain<Set> chain, bool unions) {
  SCOPED_TRACE(chainText(chain));
  bool cyclic = true;
  Set const expected = stepByStep(chain, cyclic);
  Set const got = Set::chainOf(chain);
  EXPECT_EQ(got.toString(), expected.toString());
  EXPECT_EQ(got.isCyclic(), cyclic);
  if constexpr (std::is_same_v<Set, IntSet>) expectIntervalForm(got);
  if (unions) {
    chain.push_back({SetOp::subtract, Set()});
    EXPECT_EQ(Set::chainOf(chain).toString(), expected.toString());
  }
}

SetOp randomOp(std::mt19937& rng) { return static_cast<SetOp>(rng() % 4); }

// Random chains of small sets over few values, where touching, repeated
// and nested intervals are frequent; some reach the largest member, whose
// end is the end of the value range.
TEST(SetChain, IntegerChainsGiveTheStepByStepSet) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    SetChain<IntSet> chain(1 + rng() % 8);
    bool const unions = round % 4 == 0;
    for (auto& step : chain) {
      step.op = unions ? SetOp::unite : randomOp(rng);
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
        int const lo = static_cast<int>(rng() % 30);
        step.set.insert(lo, lo + static_cast<int>(rng() % 6));
      }
      if (rng() % 10 == 0) step.set.insert(IntSet::kMaxMember - 2, IntSet::kMaxMember);
      step.set.setCyclic(rng() % 5 != 0);
    }
    expectStepByStep(chain, unions);
  }
  EXPECT_TRUE(IntSet::chainOf({}).empty());
}

// Names come as the steps give them: a difference with a set that has a
// table, and an intersection once the set so far has one, are applied on
// their own, as their effect on the table depends on the set so far.
TEST(SetChain, IntegerChainsKeepTheNamesOfTheSteps) {
  auto named = [](int lo, int hi, IntSet::NameTable names) {
    IntSet s(lo, hi);
    s.setNames(std::make_shared<IntSet::NameTable>(std::move(names)));
    return s;
  };
  IntSet const rgb = named(0, 2, {{0, "red"}, {1, "green"}, {2, "blue"}});
  // Its members are 5 and 6, its table names 1 as well.
  IntSet const far = named(5, 6, {{1, "one"}, {5, "five"}, {6, "six"}});
  SetChain<IntSet> const chains[] = {
      {{SetOp::unite, IntSet(0, 9)}, {SetOp::subtract, rgb}, {SetOp::unite, rgb}},
      {{SetOp::unite, rgb}, {SetOp::subtract, far}, {SetOp::subtract, IntSet(0, 0)}},
      {{SetOp::unite, rgb}, {SetOp::subtract, IntSet(9, 9)}, {SetOp::subtract, far}},
      {{SetOp::unite, rgb}, {SetOp::intersect, IntSet(0, 1)}, {SetOp::unite, far}},
      {{SetOp::unite, IntSet(0, 1)}, {SetOp::unite, far}, {SetOp::intersect, IntSet(1, 6)}},
      {{SetOp::unite, rgb}, {SetOp::unite, far}, {SetOp::subtract, IntSet(2, 5)}},
      {{SetOp::unite, rgb}, {SetOp::intersect, rgb}, {SetOp::subtract, rgb}},
      {{SetOp::unite, rgb}, {SetOp::subtractFrom, IntSet(0, 9)}},
      {{SetOp::unite, IntSet(1, 9)}, {SetOp::subtractFrom, rgb}},
      {{SetOp::unite, IntSet(0, 1)}, {SetOp::unite, far}, {SetOp::subtractFrom, IntSet(0, 9)}},
  };
  for (auto const& chain : chains) {
    SCOPED_TRACE(chainText(chain));
    bool cyclic = true;
    IntSet const expected = stepByStep(chain, cyclic);
    IntSet const got = IntSet::chainOf(chain);
    EXPECT_EQ(got.toString(), expected.toString());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  }
  // The operands' tables stay as they were.
  EXPECT_EQ(rgb[1], "green");
  EXPECT_EQ(far[1], "one");
}

// Strings that share prefixes of eight characters and more, where the
// order needs more than the prefix the sort compares first.
TEST(SetChain, StringChainsGiveTheStepByStepSet) {
  std::vector<std::string> const words = {"a",         "b",         "ab",        "abc",
                                          "b0",        "zz",        "prefix_x1", "prefix_x10",
                                          "prefix_x2", "prefix_y1", "c",         "d"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    SetChain<StringSet> chain(1 + rng() % 8);
    bool const unions = round % 4 == 0;
    for (auto& step : chain) {
      step.op = unions ? SetOp::unite : randomOp(rng);
      std::string text = "{";
      for (int k = static_cast<int>(rng() % 5); k > 0; --k)
        text += words[rng() % words.size()] + ",";
      step.set = StringSet(text + "}");
      step.set.setCyclic(rng() % 5 != 0);
    }
    expectStepByStep(chain, unions);
  }
  EXPECT_TRUE(StringSet::chainOf({}).empty());
}

}  // namespace
