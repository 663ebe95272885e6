// Comparison diagrams, union, intersection, difference and complement, their
// caches, diagrams from value pairs, and the collect-and-retry of the public
// operations.

#include "idd_test_util.h"

#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace idd_test;
using quor::exc::Exc;
using quor::exc::NoFreeDDNodesExc;
using quor::idd::diff;
using quor::idd::fromPairs;
using quor::idd::intsec;
using quor::idd::isSubset;
using quor::idd::neg;
using quor::idd::unio;

TEST_F(StoreTest, ComparisonsMakeTheirNodes) {
  struct Case {
    Idd::EqType t;
    std::uint32_t c;
    std::vector<std::uint32_t> children, bounds;  // empty children: terminal `single`
    std::uint32_t single;
  };
  std::uint32_t const max = 0xFFFFFFFFu;
  Case const cases[] = {
      {Idd::EQUAL, 4, {0, 1, 0}, {4, 5}, 0},
      {Idd::NOT_EQUAL, 4, {1, 0, 1}, {4, 5}, 0},
      {Idd::LESS, 4, {1, 0}, {4}, 0},
      {Idd::GREATER, 4, {0, 1}, {5}, 0},
      {Idd::GREATER_EQUAL, 4, {0, 1}, {4}, 0},
      {Idd::LESS_EQUAL, 4, {1, 0}, {5}, 0},
      // the edges of the range
      {Idd::LESS, 0, {}, {}, 0},
      {Idd::GREATER_EQUAL, 0, {}, {}, 1},
      {Idd::EQUAL, 0, {1, 0}, {1}, 0},
      {Idd::NOT_EQUAL, 0, {0, 1}, {1}, 0},
      {Idd::LESS_EQUAL, 0, {1, 0}, {1}, 0},
      // c + 1 does not exist for the largest value
      {Idd::EQUAL, max, {0, 1}, {max}, 0},
      {Idd::NOT_EQUAL, max, {1, 0}, {max}, 0},
      {Idd::GREATER, max, {}, {}, 0},
      {Idd::LESS_EQUAL, max, {}, {}, 1},
      {Idd::GREATER_EQUAL, max, {0, 1}, {max}, 0},
  };
  for (auto const& c : cases) {
    Idd const d(c.t, 1, c.c);
    if (c.children.empty()) {
      EXPECT_EQ(d.getRoot(), c.single) << c.t << " " << c.c;
      continue;
    }
    Node const& n = Idd::getNode(d.getRoot());
    EXPECT_EQ(n.var, 1u);
    EXPECT_EQ(values(n.children), c.children) << c.t << " " << c.c;
    EXPECT_EQ(values(n.bounds), c.bounds) << c.t << " " << c.c;
  }
}

TEST_F(StoreTest, IntersectionOfTwoComparisons) {
  Idd const d = intsec(Idd(Idd::GREATER_EQUAL, 0, 3), Idd(Idd::LESS_EQUAL, 0, 5));
  Node const& n = Idd::getNode(d.getRoot());
  EXPECT_EQ(values(n.children), (std::vector<std::uint32_t>{0, 1, 0}));
  EXPECT_EQ(values(n.bounds), (std::vector<std::uint32_t>{3, 6}));

  // Different variables: a node of x whose non-empty children test y.
  Idd const xy = intsec(Idd(Idd::LESS, 0, 2), Idd(Idd::GREATER, 1, 7));
  Node const& top = Idd::getNode(xy.getRoot());
  EXPECT_EQ(top.var, 0u);
  for (std::uint32_t k : values(top.children))
    if (k != 0) {
      EXPECT_EQ(Idd::getNode(k).var, 1u);
    }
  EXPECT_EQ(unio(Idd(Idd::LESS, 2, 9), Idd(Idd::GREATER_EQUAL, 2, 9)).getRoot(), 1u);
}

// Random unions of boxes over x, y, z; some sides without upper end.
class SetAlgebra : public StoreTest {
 protected:
  Idd randomDiagram(std::mt19937& rng) {
    std::uniform_int_distribution<std::uint32_t> lo(0, 6), width(1, 4), boxes(1, 4), coin(0, 5);
    Idd d(Idd::EMPTY);
    for (std::uint32_t b = boxes(rng); b > 0; --b) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;
      for (int v = 0; v < 3; ++v) {
        std::uint32_t const l = lo(rng);
        sides.push_back({l, coin(rng) == 0 ? 0 : l + width(rng)});
      }
      d = unio(d, box(sides));
    }
    return d;
  }
};

TEST_F(SetAlgebra, OperationsAgreeWithThePointwiseSets) {
  std::mt19937 rng(16);
  auto const points = grid(3, 12);
  for (int round = 0; round < 40; ++round) {
    Idd const a = randomDiagram(rng), b = randomDiagram(rng);
    Idd const u = unio(a, b), i = intsec(a, b), d = diff(a, b), n = neg(a);
    for (Idd const* r : {&a, &u, &i, &d, &n}) expectReduced(r->getRoot());
    for (auto const& p : points) {
      bool const inA = contains(a, p), inB = contains(b, p);
      ASSERT_EQ(contains(u, p), inA || inB);
      ASSERT_EQ(contains(i, p), inA && inB);
      ASSERT_EQ(contains(d, p), inA && !inB);
      ASSERT_EQ(contains(n, p), !inA);
    }
    // Canonical forms: equal sets are equal roots.
    EXPECT_EQ(unio(b, a).getRoot(), u.getRoot());
    EXPECT_EQ(neg(u).getRoot(), intsec(neg(a), neg(b)).getRoot());
    EXPECT_EQ(d.getRoot(), intsec(a, neg(b)).getRoot());
    EXPECT_EQ(unio(a, neg(a)).getRoot(), 1u);
    EXPECT_EQ(intsec(a, neg(a)).getRoot(), 0u);
    EXPECT_EQ(diff(Idd(Idd::ALL), a).getRoot(), n.getRoot());
    EXPECT_EQ(neg(n).getRoot(), a.getRoot());
    EXPECT_TRUE(isSubset(i, a));
    EXPECT_TRUE(isSubset(a, u));
    EXPECT_EQ(isSubset(a, b), diff(a, b).getRoot() == 0);
  }
}

TEST_F(StoreTest, SubsetTable) {
  Idd const none(Idd::EMPTY), all(Idd::ALL);
  Idd const small = range(0, 2, 4), large = range(0, 1, 9), apart = range(0, 20, 30);
  struct Case {
    Idd const* a;
    Idd const* b;
    bool subset;
  };
  Case const cases[] = {
      {&none, &small, true},  {&none, &none, true},    {&none, &all, true},
      {&small, &small, true}, {&small, &all, true},    {&all, &all, true},
      {&small, &large, true}, {&large, &small, false}, {&small, &apart, false},
      {&small, &none, false}, {&all, &small, false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(isSubset(*c.a, *c.b), c.subset) << c.a->getRoot() << " " << c.b->getRoot();
  EXPECT_TRUE(quor::idd::equal(range(0, 2, 4), small));
  EXPECT_TRUE(quor::idd::empty(none));
  EXPECT_FALSE(quor::idd::empty(small));
}

TEST_F(StoreTest, SwappedOperandsShareOneCacheSlot) {
  Idd const a = range(0, 1, 5), b = range(1, 2, 6);
  quor::dd::BasicOpCache const* cache = detail::basicOpCache();
  Idd const ab = unio(a, b);
  std::uint32_t const hits = cache->hits;
  EXPECT_EQ(unio(b, a).getRoot(), ab.getRoot());
  EXPECT_EQ(cache->hits, hits + 1);
  // Absorption: the result combined with an operand is answered from the cache.
  EXPECT_EQ(unio(ab, a).getRoot(), ab.getRoot());
  EXPECT_EQ(cache->hits, hits + 2);
  Idd const i = intsec(a, b);
  std::uint32_t const hits2 = cache->hits;
  EXPECT_EQ(intsec(b, i).getRoot(), i.getRoot());
  EXPECT_EQ(cache->hits, hits2 + 1);
}

TEST_F(StoreTest, ComplementUsesItsCache) {
  Idd const a = range(0, 3, 8);
  quor::dd::UnaryOpCache const* cache = detail::unaryOpCache();
  Idd const n = neg(a);
  std::uint32_t const hits = cache->hits;
  EXPECT_EQ(neg(a).getRoot(), n.getRoot());
  EXPECT_EQ(cache->hits, hits + 1);
}

TEST_F(StoreTest, CollectionEmptiesTheOperationCaches) {
  Idd const a = range(0, 1, 5), b = range(1, 2, 6);
  Idd const u = unio(a, b), n = neg(u);
  quietGc();
  std::ostringstream os;
  detail::basicOpCache()->analyze(os);
  detail::unaryOpCache()->analyze(os);
  detail::fireOpCache()->analyze(os);
  detail::abstractOpCache()->analyze(os);
  EXPECT_EQ(os.str(),
            "used/not used/entry size/cache size: 0 128 12 0MB\n"
            "used/not used/entry size/cache size: 0 128 8 0MB\n"
            "used/not used/entry size/cache size: 0 512 16 0MB\n"
            "used/not used/entry size/cache size: 0 128 12 0MB\n");
  // Recomputed after the collection: same nodes, since the handles kept them.
  EXPECT_EQ(unio(a, b).getRoot(), u.getRoot());
  EXPECT_EQ(neg(u).getRoot(), n.getRoot());
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The same set made from comparisons: the union of a = u && b = v.
Idd pairsByComparisons(unsigned a, unsigned b, Pairs const& pairs) {
  Idd d(Idd::EMPTY);
  for (auto const& p : pairs)
    d = unio(d, intsec(Idd(Idd::EQUAL, a, p.first), Idd(Idd::EQUAL, b, p.second)));
  return d;
}

TEST_F(StoreTest, FromPairsIsTheUnionOfItsPairs) {
  // x is 0, y 1, z 2; the variable left out stays free.
  struct Case {
    unsigned a, b;
    Pairs pairs;
  };
  Case const cases[] = {
      {0, 2, {{1, 4}}},
      {2, 0, {{1, 4}}},                          // the larger variable first
      {0, 1, {{0, 0}, {0, 1}, {1, 0}}},          // value 0, neighbours on both levels
      {1, 2, {{3, 5}, {1, 2}, {3, 5}, {2, 2}}},  // any order, repeated
      {2, 1, {{0, 7}, {1, 7}, {2, 7}, {6, 7}}},  // one lower value, runs above
      {0, 2, {{4, 1}, {5, 2}, {6, 3}, {7, 4}}},  // x == z + 3
  };
  for (auto const& c : cases) {
    Idd const d = fromPairs(c.a, c.b, c.pairs);
    expectReduced(d.getRoot());
    EXPECT_EQ(d.getRoot(), pairsByComparisons(c.a, c.b, c.pairs).getRoot())
        << testing::PrintToString(c.pairs);
    std::set<std::vector<std::uint32_t>> expected;
    for (auto const& p : c.pairs)
      for (std::uint32_t free = 0; free < 8; ++free) {
        std::vector<std::uint32_t> a(3, free);
        a[c.a] = p.first;
        a[c.b] = p.second;
        expected.insert(a);
      }
    EXPECT_EQ(members(d, 3, 8), expected) << testing::PrintToString(c.pairs);
  }

  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    Pairs pairs(random() % 20);
    for (auto& p : pairs) p = {random() % 6, random() % 6};
    unsigned const a = random() % 3, b = (a + 1 + random() % 2) % 3;
    EXPECT_EQ(fromPairs(a, b, pairs).getRoot(), pairsByComparisons(a, b, pairs).getRoot())
        << a << " " << b << " " << testing::PrintToString(pairs);
  }
}

TEST_F(StoreTest, FromPairsEdges) {
  EXPECT_TRUE(quor::idd::empty(fromPairs(0, 1, {})));
  std::uint32_t const max = 0xFFFFFFFFu;
  Pairs const top{{max, 0}, {max - 1, max}};
  EXPECT_EQ(fromPairs(0, 1, top).getRoot(), pairsByComparisons(0, 1, top).getRoot());

  struct Case {
    unsigned a, b;
    Pairs pairs;
    char const* message;
  };
  Case const cases[] = {
      {1, 1, {{1, 1}}, "value pairs need two different variables, not 1 twice"},
      {0, 3, {{1, 1}}, "variable 3 is not below the variable count 3"},
      {3, 0, {}, "variable 3 is not below the variable count 3"},
  };
  for (auto const& c : cases) {
    try {
      fromPairs(c.a, c.b, c.pairs);
      ADD_FAILURE() << c.message;
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), c.message);
    }
  }
  Idd::done();
  EXPECT_THROW(fromPairs(0, 1, {{1, 1}}), Exc);
}

TEST_F(StoreTest, FromRowsIsTheUnionOfItsRowsIntervals) {
  std::mt19937 random(11);
  for (int round = 0; round < 50; ++round) {
    // Rows of ascending upper values with apart, ascending intervals below,
    // some of them empty; the same set as pairs.
    std::vector<quor::idd::value_row> rows;
    Pairs pairs;
    for (std::uint32_t u = 0; u < 6; ++u) {
      if (random() % 3 == 0) continue;
      quor::idd::value_row row{u, {}};
      for (std::uint32_t lo = random() % 3; lo < 7; lo += 2 + random() % 3) {
        std::uint32_t const hi = std::min<std::uint32_t>(7, lo + random() % 2);
        row.lower.emplace_back(lo, hi);
        for (std::uint32_t v = lo; v <= hi; ++v) pairs.emplace_back(u, v);
        lo = hi;
      }
      rows.push_back(std::move(row));
    }
    unsigned const a = random() % 2, b = a + 1 + random() % (2 - a);
    Idd const d = quor::idd::fromRows(a, b, rows);
    expectReduced(d.getRoot());
    EXPECT_EQ(d.getRoot(), pairsByComparisons(a, b, pairs).getRoot())
        << a << " " << b << " " << testing::PrintToString(pairs);
  }
  EXPECT_TRUE(quor::idd::empty(quor::idd::fromRows(0, 1, {})));
  struct Case {
    unsigned a, b;
    std::vector<quor::idd::value_row> rows;
    char const* message;
  };
  Case const cases[] = {
      {1, 0, {}, "value rows need an upper variable below the lower one, not 1 and 0"},
      {0, 1, {{2, {{1, 1}}}, {1, {{1, 1}}}}, "value rows out of order at the row of 1"},
      {0, 1, {{2, {{3, 4}, {4, 5}}}}, "value rows out of order at the row of 2"},
      {0, 1, {{2, {{5, 4}}}}, "value rows out of order at the row of 2"},
  };
  for (auto const& c : cases) {
    try {
      quor::idd::fromRows(c.a, c.b, c.rows);
      ADD_FAILURE() << c.message;
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), c.message);
    }
  }
}

// One node made from a variable's intervals is the union the comparisons
// of each interval give, one interval at a time: the same reduced node,
// also where intervals touch.
TEST_F(StoreTest, FromIntervalsIsTheUnionOfItsIntervals) {
  using Intervals = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  auto byComparisons = [](unsigned var, Intervals const& intervals) {
    Idd d(Idd::EMPTY);
    for (auto const& [lo, hi] : intervals)
      d = unio(d, intsec(Idd(Idd::GREATER_EQUAL, var, lo), Idd(Idd::LESS_EQUAL, var, hi)));
    return d;
  };
  std::uint32_t const top = 0xFFFFFFFEu;
  std::vector<std::pair<unsigned, Intervals>> cases = {
      {0, {}},
      {0, {{0, 0}}},
      {1, {{3, 5}}},
      {2, {{0, 2}, {5, 5}, {9, 20}}},
      {1, {{1, 2}, {3, 4}, {8, 8}, {9, 9}}},  // touching
      {0, {{0, top}}},
      {2, {{7, 9}, {top, top}}},
  };
  std::mt19937 random(5);
  for (int round = 0; round < 100; ++round) {
    Intervals intervals;
    for (std::uint32_t lo = random() % 3; lo < 40; lo += 1 + random() % 4) {
      std::uint32_t const hi = lo + random() % 3;
      intervals.emplace_back(lo, hi);
      lo = hi;
    }
    cases.emplace_back(random() % 3, intervals);
  }
  for (auto const& [var, intervals] : cases) {
    Idd const d = quor::idd::fromIntervals(var, intervals);
    expectReduced(d.getRoot());
    EXPECT_EQ(d.getRoot(), byComparisons(var, intervals).getRoot())
        << var << " " << testing::PrintToString(intervals);
  }
  // Touching intervals in a row make one interval too.
  Idd const rows = quor::idd::fromRows(0, 1, {{2, {{1, 2}, {3, 4}}}});
  expectReduced(rows.getRoot());
  EXPECT_EQ(rows.getRoot(), intsec(Idd(Idd::EQUAL, 0, 2), byComparisons(1, {{1, 4}})).getRoot());

  struct Case {
    unsigned var;
    Intervals intervals;
    char const* message;
  };
  Case const refused[] = {
      {0, {{3, 4}, {4, 5}}, "the intervals of variable 0 are out of order"},
      {1, {{5, 4}}, "the intervals of variable 1 are out of order"},
      {1, {{7, 9}, {1, 2}}, "the intervals of variable 1 are out of order"},
      {2, {{1, 0xFFFFFFFFu}}, "the intervals of variable 2 are out of order"},
      {3, {{1, 1}}, "variable 3 is not below the variable count 3"},
  };
  for (auto const& c : refused) {
    try {
      quor::idd::fromIntervals(c.var, c.intervals);
      ADD_FAILURE() << c.message;
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), c.message);
    }
  }
}

// The count of a diagram is the number of its assignments, whether a node
// leads to terminal 1 directly (summed as a word), through other nodes or
// both; every variable is tested, with values below 24.
TEST_F(StoreTest, TheCountOfADiagramIsItsAssignments) {
  Idd const box =
      intsec(intsec(Idd(Idd::LESS, 0, 24), Idd(Idd::LESS, 1, 24)), Idd(Idd::LESS, 2, 24));
  std::mt19937 random(17);
  std::vector<Idd> diagrams = {Idd(Idd::EMPTY), box, intsec(box, Idd(Idd::EQUAL, 0, 3)),
                               intsec(box, Idd(Idd::EQUAL, 1, 0))};
  for (int round = 0; round < 40; ++round) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (int k = 0; k < 8; ++k) pairs.emplace_back(random() % 24, random() % 24);
    // Single values of x straight to 1 beside values whose y and z matter.
    Idd const alone = intsec(box, fromPairs(1, 2, pairs));
    Idd const x = intsec(Idd(Idd::LESS, 0, 24), Idd(Idd::EQUAL, 0, random() % 24));
    diagrams.push_back(unio(intsec(box, Idd(Idd::GREATER, 0, 12)), intsec(alone, x)));
    diagrams.push_back(intsec(box, fromPairs(0, 1, pairs)));
  }
  for (std::size_t i = 0; i < diagrams.size(); ++i) {
    std::uint64_t members = 0;
    for (std::uint32_t x = 0; x < 24; ++x)
      for (std::uint32_t y = 0; y < 24; ++y)
        for (std::uint32_t z = 0; z < 24; ++z)
          members += contains(diagrams[i].getRoot(), {x, y, z});
    EXPECT_EQ(quor::idd::getStateNr(diagrams[i]).toString(), std::to_string(members)) << i;
  }
}

// A diagram laid out apart from the store and made again: in the same
// store the very node, in a fresh store of the same variables one that
// lays out to the same words and holds the same assignments.
TEST_F(StoreTest, ADiagramLaidOutApartIsMadeAgainNodeForNode) {
  std::mt19937 random(11);
  std::vector<Idd> diagrams = {Idd(Idd::EMPTY), Idd(Idd::ALL), Idd(Idd::EQUAL, 2, 7),
                               intsec(Idd(Idd::LESS, 0, 5), Idd(Idd::GREATER, 1, 2))};
  for (int round = 0; round < 30; ++round) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (int k = 0; k < 12; ++k) pairs.emplace_back(random() % 20, random() % 20);
    diagrams.push_back(unio(fromPairs(round % 2, 2, pairs), Idd(Idd::EQUAL, 0, random() % 30)));
  }
  // Which assignments of values below 24 a diagram holds.
  auto const members = [](std::uint32_t root) {
    std::string in;
    for (std::uint32_t x = 0; x < 24; ++x)
      for (std::uint32_t y = 0; y < 24; ++y)
        for (std::uint32_t z = 0; z < 24; ++z) in += contains(root, {x, y, z}) ? '1' : '0';
    return in;
  };
  std::vector<quor::idd::portable_diagram> laid;
  std::vector<std::string> counts;
  for (Idd const& d : diagrams) {
    laid.push_back(quor::idd::exportDiagram(d));
    EXPECT_EQ(quor::idd::importDiagram(laid.back()).getRoot(), d.getRoot());
    counts.push_back(members(d.getRoot()));
  }
  diagrams.clear();
  open({"x", "y", "z"});
  for (std::size_t i = 0; i < laid.size(); ++i) {
    Idd const again = quor::idd::importDiagram(laid[i]);
    expectReduced(again.getRoot());
    EXPECT_EQ(quor::idd::exportDiagram(again).words, laid[i].words) << i;
    EXPECT_EQ(members(again.getRoot()), counts[i]) << i;
  }

  // Words that describe no diagram are refused.
  using Words = std::vector<std::uint32_t>;
  struct Case {
    char const* what;
    Words words;
    std::uint32_t root, nodes;
  } const refused[] = {
      {"a count past the words", {0, 3, 0, 4, 1}, 2, 1},
      {"a child naming a later node", {1, 2, 0, 4, 3, 0, 2, 0, 5, 1}, 3, 2},
      {"bounds that do not ascend", {0, 3, 0, 4, 1, 4, 0}, 2, 1},
      {"a child of a smaller variable", {0, 2, 0, 4, 1, 1, 2, 0, 3, 2}, 3, 2},
      {"a root past the nodes", {0, 2, 0, 4, 1}, 3, 1},
  };
  for (auto const& c : refused) {
    quor::idd::portable_diagram p;
    p.words = c.words;
    p.root = c.root;
    p.nodes = c.nodes;
    EXPECT_THROW(quor::idd::importDiagram(p), Exc) << c.what;
  }
}

// Rows of `lower`'s values per value of `upper` in [0, uppers): each row
// holds up to two random intervals within [0, lowers), some rows none.
std::vector<quor::idd::value_row> randomRows(std::mt19937& rng, std::uint32_t uppers,
                                             std::uint32_t lowers) {
  std::vector<quor::idd::value_row> rows;
  std::uniform_int_distribution<std::uint32_t> value(0, lowers - 1), coin(0, 3);
  for (std::uint32_t u = 0; u < uppers; ++u) {
    if (coin(rng) == 0) continue;
    std::uint32_t a = value(rng), b = value(rng);
    if (a > b) std::swap(a, b);
    quor::idd::value_row row{u, {{a, b}}};
    if (b + 2 < lowers && coin(rng) == 0) row.lower.emplace_back(b + 2, lowers - 1);
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(LongNodes, MeetShortOnesAsEveryIntervalWould) {
  // Nodes of a few hundred intervals against nodes of a few: the
  // operations find the long node's intervals by search and skip the
  // children of one side that decide a piece alone, or, for an
  // intersection through a variable the long node's children test, skip
  // the children that cannot meet the other side. Each result must be the
  // reduced diagram of the set the points give.
  quor::dd::BasicDictionary dict(3);
  Idd::init(&dict, config());
  std::mt19937 rng(7);
  std::uint32_t const xs = 160, ys = 4, zs = 10;
  auto sameSet = [&](Idd const& got, auto&& expected, char const* what, int trial) {
    expectReduced(got.getRoot());
    for (std::uint32_t x = 0; x < xs + 3; ++x)
      for (std::uint32_t y = 0; y < ys + 1; ++y)
        for (std::uint32_t z = 0; z < zs + 1; ++z)
          if (contains(got, {x, y, z}) != expected(std::vector<std::uint32_t>{x, y, z}))
            return ADD_FAILURE() << what << " trial " << trial << " at " << x << " " << y << " "
                                 << z;
  };
  std::uniform_int_distribution<std::uint32_t> xv(0, xs + 1), yv(0, ys), zv(0, zs);
  for (int trial = 0; trial < 4; ++trial) {
    // Long nodes of x over y and over z; the second also with children of
    // mixed variables, which no inverse covers.
    Idd const overY = quor::idd::fromRows(0, 1, randomRows(rng, xs, ys));
    Idd overZ = quor::idd::fromRows(0, 2, randomRows(rng, xs, zs));
    if (trial % 2 == 1) overZ = unio(overZ, intsec(range(0, xv(rng), xs), range(1, 1, 3)));
    std::uint32_t const x0 = xv(rng), x1 = x0 + 1 + xv(rng) % 4;
    std::uint32_t const y0 = yv(rng), z0 = zv(rng);
    // Short diagrams: of x alone, of x over y, of y over z, of z alone, and
    // of y with every z.
    Idd const shorts[] = {
        range(0, x0, x1),
        intsec(range(0, x0, x1), range(1, y0, y0 + 2)),
        neg(intsec(range(0, x0, x1), range(1, y0, y0 + 1))),
        intsec(range(1, y0, y0 + 2), range(2, z0, z0 + 1)),
        unio(Idd(Idd::EQUAL, 2, z0), Idd(Idd::EQUAL, 2, (z0 + 5) % zs)),
        range(1, y0, y0 + 1),
    };
    for (Idd const& longNode : {overY, overZ})
      for (Idd const& shortNode : shorts) {
        auto in = [](Idd const& d) {
          return [&d](std::vector<std::uint32_t> const& a) { return contains(d, a); };
        };
        auto const l = in(longNode), sh = in(shortNode);
        sameSet(
            intsec(longNode, shortNode), [&](auto const& a) { return l(a) && sh(a); },
            "intersection", trial);
        sameSet(
            intsec(shortNode, longNode), [&](auto const& a) { return l(a) && sh(a); },
            "intersection turned", trial);
        sameSet(
            unio(longNode, shortNode), [&](auto const& a) { return l(a) || sh(a); }, "union",
            trial);
        sameSet(
            diff(longNode, shortNode), [&](auto const& a) { return l(a) && !sh(a); }, "difference",
            trial);
        sameSet(
            diff(shortNode, longNode), [&](auto const& a) { return sh(a) && !l(a); },
            "difference turned", trial);
      }
  }
  Idd::done();
}

TEST(LongNodes, MeetingAShortNodeCostsTheShortNodesIntervals) {
  // 10^4 intervals against one value: once the long node is indexed (which
  // counts its intervals once), the work meter counts what the operation
  // laid out, which a walk over every interval would pass by far.
  quor::dd::BasicDictionary dict(3);
  Idd::init(&dict, config());
  std::vector<quor::idd::value_row> sums, equal;
  for (std::uint32_t u = 1; u < 10000; ++u) {
    sums.push_back({u, {{10000 - u, 10000 - u}}});
    equal.push_back({u, {{u, u}}});
  }
  Idd const x1 = quor::idd::fromRows(0, 1, sums);   // x + y == 10000
  Idd const x2 = quor::idd::fromRows(0, 2, equal);  // x == z
  struct Case {
    char const* what;
    Idd a, b;
    std::uint32_t x, y, z;  // the one point of the result
  };
  Case const cases[] = {
      // x's node of 10^4 intervals against one of three.
      {"same variable", x1, intsec(Idd(Idd::EQUAL, 0, 4000), Idd(Idd::EQUAL, 1, 6000)), 4000, 6000,
       0},
      // x's node, whose children test z, against a node of y over z: only
      // the child of x = 77 meets z = 77.
      {"through the variable below", x2, intsec(Idd(Idd::EQUAL, 1, 3), Idd(Idd::EQUAL, 2, 77)), 77,
       3, 77},
  };
  // The indexes of both long nodes, made once.
  intsec(x1, Idd(Idd::EQUAL, 0, 1));
  intsec(x2, Idd(Idd::EQUAL, 2, 1));
  for (auto const& c : cases) {
    quor::aux::work::Run const run;
    Idd const got = intsec(c.a, c.b);
    EXPECT_LT(quor::aux::work::steps(), 200u) << c.what;
    EXPECT_EQ(quor::idd::getStateNr(got).toString(), "1") << c.what;
    EXPECT_TRUE(contains(got, {c.x, c.y, c.z})) << c.what;
  }
  Idd::done();
}

TEST(LongNodes, MeetAtTheLargestValueThroughTheVariableBelow) {
  // x's node of 40 intervals, its children testing y: the child of x = 40
  // holds y's largest value, whose interval has no upper end. An
  // intersection that finds x's intervals through the values of y that the
  // other side lets through must still see that value, alone, at the end of
  // an interval that runs up to it, or at the end of the widest interval.
  quor::dd::BasicDictionary dict(2);
  Idd::init(&dict, config());
  std::uint32_t const top = 0xFFFFFFFFu;
  std::vector<quor::idd::value_row> rows;
  for (std::uint32_t u = 0; u < 40; ++u) rows.push_back({u, {{u, u}}});
  struct Case {
    char const* what;
    Idd child;  // of x = 40
    Idd other;
  };
  Case const cases[] = {
      {"the largest value", Idd(Idd::EQUAL, 1, top), Idd(Idd::EQUAL, 1, top)},
      {"up to the largest value", Idd(Idd::EQUAL, 1, top), Idd(Idd::GREATER_EQUAL, 1, top - 5)},
      {"the largest two values", Idd(Idd::EQUAL, 1, top),
       unio(Idd(Idd::EQUAL, 1, top - 1), Idd(Idd::EQUAL, 1, top))},
      {"the end of the widest interval", Idd(Idd::GREATER_EQUAL, 1, top - 100),
       Idd(Idd::EQUAL, 1, top)},
  };
  for (auto const& c : cases) {
    Idd const wide = unio(quor::idd::fromRows(0, 1, rows), intsec(Idd(Idd::EQUAL, 0, 40), c.child));
    Idd const got = intsec(wide, c.other);
    EXPECT_TRUE(contains(got, {40, top})) << c.what;
    EXPECT_TRUE(quor::idd::equal(got, intsec(Idd(Idd::EQUAL, 0, 40), intsec(c.child, c.other))))
        << c.what;
  }
  Idd::done();
}

TEST_F(StoreTest, ManyPartsTogetherAreThePartsCombinedOneByOne) {
  auto const x = [](Idd::EqType t, std::uint32_t c) { return Idd(t, 0, c); };
  auto const y = [](Idd::EqType t, std::uint32_t c) { return Idd(t, 1, c); };
  auto const z = [](Idd::EqType t, std::uint32_t c) { return Idd(t, 2, c); };
  Idd const none(Idd::EMPTY), all(Idd::ALL);
  struct Case {
    char const* what;
    std::vector<Idd> parts;
  } const cases[] = {
      {"no parts", {}},
      {"terminals", {all, all}},
      {"the empty set among others", {x(Idd::LESS, 9), none, y(Idd::GREATER, 2)}},
      {"one part", {x(Idd::NOT_EQUAL, 3)}},
      {"one variable",
       {x(Idd::NOT_EQUAL, 1), x(Idd::NOT_EQUAL, 3), x(Idd::LESS, 9), x(Idd::GREATER_EQUAL, 2),
        x(Idd::NOT_EQUAL, 1)}},
      // a last interval without end that leads to 1
      {"complements", {neg(x(Idd::EQUAL, 3)), neg(x(Idd::LESS, 2)), x(Idd::NOT_EQUAL, 7)}},
      {"variables interleaved",
       {z(Idd::LESS, 5), x(Idd::NOT_EQUAL, 1), y(Idd::GREATER, 2), x(Idd::LESS, 6),
        z(Idd::NOT_EQUAL, 2), y(Idd::NOT_EQUAL, 4), all}},
      {"several variables in a part",
       {intsec(x(Idd::LESS, 3), y(Idd::GREATER, 2)), x(Idd::NOT_EQUAL, 1),
        unio(x(Idd::EQUAL, 2), z(Idd::EQUAL, 4)), y(Idd::LESS, 8),
        unio(y(Idd::EQUAL, 5), z(Idd::GREATER, 3))}},
  };
  for (auto const& c : cases) {
    Idd meet(Idd::ALL), join(Idd::EMPTY);
    for (Idd const& p : c.parts) {
      meet = intsec(meet, p);
      join = unio(join, p);
    }
    EXPECT_EQ(quor::idd::intsecAll(c.parts).getRoot(), meet.getRoot()) << c.what;
    EXPECT_EQ(quor::idd::unioAll(c.parts).getRoot(), join.getRoot()) << c.what;
  }
}

// Combined one by one, each part of one variable copied the result so far:
// 8n parts cost 64 times the work and memory of n. Together they cost
// about their length: every part takes part in log2(n) operations.
TEST(ManyParts, PartsOfOneVariableCostAboutTheirLength) {
  struct Cost {
    std::uint64_t steps, bytes;
  };
  // x != 0, y > 0, x != 7, y > 1, ...: n parts of each variable.
  auto const cost = [](std::uint32_t n, bool unite) {
    quor::dd::BasicDictionary dict(2);
    Idd::init(&dict, config());
    std::vector<Idd> parts;
    for (std::uint32_t i = 0; i < n; ++i) {
      parts.emplace_back(unite ? Idd::EQUAL : Idd::NOT_EQUAL, 0, 7 * i);
      parts.emplace_back(unite ? Idd::EQUAL : Idd::GREATER, 1, i);
    }
    Idd::restartMost();
    quor::aux::work::Run const run;
    Idd const got = unite ? quor::idd::unioAll(parts) : quor::idd::intsecAll(parts);
    Cost const c{quor::aux::work::steps(), Idd::mostBytes()};
    // The set, made at once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> xs;
    for (std::uint32_t i = 0; i < n; ++i)
      xs.emplace_back(unite ? 7 * i : 7 * i + 1, unite ? 7 * i : 7 * i + 6);
    if (unite) {
      EXPECT_EQ(got.getRoot(),
                unio(quor::idd::fromIntervals(0, xs), quor::idd::fromIntervals(1, {{0, n - 1}}))
                    .getRoot());
    } else {
      // x's last interval has no end: both sides are cut at 7n + 5.
      xs.emplace_back(7 * n, 7 * n + 4);
      EXPECT_EQ(intsec(got, Idd(Idd::LESS, 0, 7 * n + 5)).getRoot(),
                intsec(quor::idd::fromIntervals(0, xs), Idd(Idd::GREATER, 1, n - 1)).getRoot());
    }
    Idd::done();
    return c;
  };
  for (bool const unite : {false, true}) {
    Cost const few = cost(200, unite), many = cost(1600, unite);
    EXPECT_LT(many.steps, 16 * few.steps) << unite;
    EXPECT_LT(many.bytes, 16 * few.bytes) << unite;
  }
}

TEST(StoreRetry, ManyPartsCollectAsTheyGoAndComplete) {
  // A store of 50 nodes, 30 of them the parts: the rounds run out of nodes
  // on the way, collect what earlier rounds left, and go on.
  quor::dd::BasicDictionary dict(1);
  Idd::init(&dict, config(50));
  std::vector<Idd> parts;
  for (std::uint32_t i = 0; i < 30; ++i) parts.emplace_back(Idd::NOT_EQUAL, 0, 2 * i);
  testing::internal::CaptureStdout();
  Idd got(Idd::EMPTY);
  EXPECT_NO_THROW(got = quor::idd::intsecAll(parts));
  testing::internal::GetCapturedStdout();
  EXPECT_GT(Idd::getGcNr(), 0u);
  for (std::uint32_t v = 0; v < 70; ++v) EXPECT_EQ(contains(got, {v}), v % 2 == 1 || v >= 60) << v;
  Idd::done();
}

TEST(StoreRetry, FullStoreCollectsOnceAndRetries) {
  quor::dd::BasicDictionary dict(2);
  Idd::init(&dict, config(4));
  Idd const a(Idd::EQUAL, 0, 1), b(Idd::EQUAL, 0, 3);
  Idd::mkIdd_(Idd::EQUAL, 0, 5);  // garbage, filling the store
  Idd::mkIdd_(Idd::EQUAL, 0, 7);
  std::uint32_t const gcs = Idd::getGcNr();
  testing::internal::CaptureStdout();
  Idd const u = unio(a, b);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Idd::getGcNr(), gcs + 1);
  for (std::uint32_t v = 0; v < 9; ++v) EXPECT_EQ(contains(u, {v, 0}), v == 1 || v == 3) << v;
  Idd::done();
}

TEST(StoreRetry, StoreFullOfLiveNodesGivesUpAfterOneCollection) {
  quor::dd::BasicDictionary dict(2);
  Idd::init(&dict, config(2));
  Idd const a(Idd::EQUAL, 0, 1), b(Idd::EQUAL, 0, 3);
  std::uint32_t const gcs = Idd::getGcNr();
  auto expectNoFree = [&](auto&& op, char const* what) {
    testing::internal::CaptureStdout();
    try {
      op();
      ADD_FAILURE() << what;
    } catch (NoFreeDDNodesExc const& e) {
      EXPECT_EQ(afterPosition(e.what()), "DD Exception: No free nodes") << what;
    }
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("idd nodes used:2, unused:0;"), std::string::npos) << out;
  };
  expectNoFree([&] { unio(a, b); }, "unio");
  EXPECT_EQ(Idd::getGcNr(), gcs + 1);
  expectNoFree([&] { Idd(Idd::EQUAL, 1, 0); }, "comparison");
  EXPECT_EQ(Idd::getGcNr(), gcs + 2);
  expectNoFree([&] { neg(a); }, "neg");
  EXPECT_EQ(Idd::getGcNr(), gcs + 3);
  // The operands survived both attempts.
  EXPECT_TRUE(contains(a, {1, 0}));
  EXPECT_TRUE(contains(b, {3, 0}));
  EXPECT_FALSE(contains(b, {1, 0}));
  Idd::done();
}

TEST(StoreRetry, FromPairsCollectsOnceAndRetries) {
  quor::dd::BasicDictionary dict(2);
  Idd::init(&dict, config(4));
  Idd const keep(Idd::EQUAL, 1, 9);
  for (std::uint32_t c = 0; c < 3; ++c) Idd::mkIdd_(Idd::EQUAL, 0, c);  // garbage
  std::uint32_t const gcs = Idd::getGcNr();
  testing::internal::CaptureStdout();
  // Two nodes of y (x = 1 and x = 2 lead to different sets) and one of x.
  Idd const d = fromPairs(1, 0, {{5, 1}, {6, 1}, {5, 2}});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Idd::getGcNr(), gcs + 1);
  for (std::uint32_t x = 0; x < 4; ++x)
    for (std::uint32_t y = 0; y < 8; ++y)
      EXPECT_EQ(contains(d, {x, y}), (x == 1 && (y == 5 || y == 6)) || (x == 2 && y == 5))
          << x << " " << y;
  EXPECT_TRUE(contains(keep, {0, 9}));
  Idd::done();
}

}  // namespace
