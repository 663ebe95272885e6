// Comparison diagrams, union, intersection, difference and complement, their
// caches, and the collect-and-retry of the public operations.

#include "idd_test_util.h"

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
  quor::dd::BasicOpCache const* cache = Idd::basicOpCache();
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
  quor::dd::UnaryOpCache const* cache = Idd::unaryOpCache();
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
  Idd::basicOpCache()->analyze(os);
  Idd::unaryOpCache()->analyze(os);
  Idd::fireOpCache()->analyze(os);
  Idd::abstractOpCache()->analyze(os);
  EXPECT_EQ(os.str(),
            "used/not used/entry size/cache size: 0 128 12 0MB\n"
            "used/not used/entry size/cache size: 0 128 8 0MB\n"
            "used/not used/entry size/cache size: 0 512 16 0MB\n"
            "used/not used/entry size/cache size: 0 128 12 0MB\n");
  // Recomputed after the collection: same nodes, since the handles kept them.
  EXPECT_EQ(unio(a, b).getRoot(), u.getRoot());
  EXPECT_EQ(neg(u).getRoot(), n.getRoot());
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

}  // namespace
