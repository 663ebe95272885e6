// The variable dictionary, the node store (reduction, hash-consing, handles
// and their counts, init/done, collection) and the store's configuration.

#include "idd_test_util.h"

#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/work_meter.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace idd_test;
using quor::dd::BasicDictionary;
using quor::exc::Exc;
using quor::exc::NoFreeDDNodesExc;

// --- dictionary -------------------------------------------------------------

TEST(BasicDictionary, NamesNumbersAndErrors) {
  BasicDictionary d(3);
  EXPECT_EQ(d.getVarNr(), 3u);
  EXPECT_FALSE(d.checkName("a"));
  try {
    d.getName(0);
    FAIL() << "no name for 0";
  } catch (Exc const& e) {
    EXPECT_EQ(afterPosition(e.what()), "Exception: No name was set for the variable 0");
    EXPECT_STREQ(e.origin().file, "dddict");
  }
  try {
    d.getVar("z");
    FAIL() << "no variable z";
  } catch (Exc const& e) {
    EXPECT_EQ(e.getMsg(), "There exist no variable with the name 'z'");
  }

  d.setName(1, "x");
  EXPECT_EQ(d.getName(1), "x");
  EXPECT_EQ(d.getVar("x"), 1u);
  EXPECT_TRUE(d.checkName("x"));

  // Renaming keeps the old name's way to the number.
  d.setName(1, "y");
  EXPECT_EQ(d.getName(1), "y");
  EXPECT_EQ(d.getVar("x"), 1u);
  EXPECT_EQ(d.getVar("y"), 1u);

  // Numbers beyond the count are accepted.
  d.setName(7, "w");
  EXPECT_EQ(d.getName(7), "w");
  EXPECT_EQ(d.getVarNr(), 3u);
}

// --- configuration ----------------------------------------------------------

TEST(IDDInit, ApproxSizeSumsTruncatedTerms) {
  struct Case {
    IDDInit cfg;
    std::uint32_t mb;
  };
  Case const cases[] = {
      // the unfolder's store: 500000 * 3 >> 16 = 22, list limit 32
      {{500000, 9, 9, 7, 7, 6, 6, 524288, 32}, 54},
      {{0, 0, 0, 0, 0, 0, 0, 1, 0}, 0},
      // each term on its own: 2^20 nodes -> 48, 2^18 buckets -> 1, fire 16,
      // basic 12, unary 8 + restriction 12, states 32 + 32, limit 5
      {{1u << 20, 18, 20, 20, 20, 20, 20, 1, 5}, 48 + 1 + 16 + 12 + 8 + 12 + 32 + 32 + 5},
      // 64-bit node term: 2^30 * 3 >> 16 = 49152
      {{1u << 30, 0, 0, 0, 0, 0, 0, 1, 0}, 49152},
      // 32-bit cache terms wrap: 16 * 2^28 is 0 in 32 bits
      {{0, 0, 28, 0, 0, 0, 0, 1, 0}, 0},
  };
  for (auto const& c : cases) EXPECT_EQ(c.cfg.calcApproxSize(), c.mb) << c.mb;
}

TEST_F(StoreTest, InitRefusesBadConfigurationsAndKeepsTheStore) {
  Idd const kept(Idd::EQUAL, 0, 3);
  struct Case {
    IDDInit cfg;
    std::string message;
  };
  Case const cases[] = {
      {{0, 9, 9, 7, 7, 6, 6, 1024, 32}, "maxNodeNr 0 is outside 1..1073741822"},
      {{Idd::kMaxNodeNr + 1, 9, 9, 7, 7, 6, 6, 1024, 32},
       "maxNodeNr 1073741823 is outside 1..1073741822"},
      {{10, 32, 9, 7, 7, 6, 6, 1024, 32}, "table size of 2^32 entries is too large"},
      {{10, 9, 9, 7, 7, 6, 40, 1024, 32}, "table size of 2^40 entries is too large"},
      {{10, 9, 9, 7, 7, 6, 6, 0, 32}, "listChunkSize must not be 0"},
  };
  for (auto const& c : cases) {
    try {
      Idd::init(dict_.get(), c.cfg);
      ADD_FAILURE() << c.message;
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), c.message);
      EXPECT_STREQ(e.origin().file, "idd");
    }
    // The store in place is untouched and still works.
    ASSERT_TRUE(Idd::isInited());
    EXPECT_TRUE(contains(kept, {3, 0, 0}));
    EXPECT_EQ(quor::idd::unio(kept, Idd(Idd::EQUAL, 0, 4)).getRoot(),
              quor::idd::intsec(range(0, 3, 5), Idd(Idd::ALL)).getRoot());
  }
  EXPECT_THROW(Idd::init(nullptr, config()), Exc);
  BasicDictionary tooMany(Idd::kMaxVarNr + 1);
  EXPECT_THROW(Idd::init(&tooMany, config()), Exc);
}

// The store's parts live in several files; users see one origin for all of
// them. One refusal from each part, as a user's call would meet it.
TEST_F(StoreTest, RefusalsOfEveryPartCarryTheStoresOrigin) {
  Idd const d(Idd::EQUAL, 0, 3);
  struct Case {
    char const* part;
    std::function<void()> call;
    std::string message;
  };
  Case const cases[] = {
      {"insert", [] { detail::insert(7, quor::ulist::UList(0), quor::ulist::UList()); },
       "variable 7 is not below the variable count 3"},
      {"comparison", [] { Idd(static_cast<Idd::EqType>(99), 0, 1); }, "unknown comparison 99"},
      {"pairs",
       [] {
         quor::idd::fromPairs(1, 1, {{1, 1}});
       },
       "value pairs need two different variables, not 1 twice"},
      {"import",
       [] {
         quor::idd::portable_diagram p;
         p.nodes = 1;
         quor::idd::importDiagram(p);
       },
       "the words describe no diagram"},
      {"states", [&d] { quor::idd::getMaxState(d, std::vector<bool>{}); },
       "a selection of 0 variables for 3 variables"},
      {"firing", [&d] { quor::idd::fireAL(d, nullptr); }, "no action list to fire"},
  };
  for (auto const& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.part;
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), c.message) << c.part;
      EXPECT_STREQ(e.origin().file, "idd") << c.part;
    }
  }
}

TEST_F(StoreTest, DoneTwiceAndAccessWithoutStore) {
  Idd::done();
  Idd::done();
  EXPECT_FALSE(Idd::isInited());
  EXPECT_EQ(Idd::getVarNr(), 0u);
  EXPECT_EQ(Idd::getDDDicitonary(), nullptr);
  EXPECT_EQ(detail::basicOpCache(), nullptr);
  // Terminal handles and their operations need no store.
  Idd const all(Idd::ALL), none(Idd::EMPTY);
  EXPECT_EQ(quor::idd::unio(all, none).getRoot(), 1u);
  EXPECT_EQ(quor::idd::neg(all).getRoot(), 0u);
  try {
    Idd(Idd::EQUAL, 0, 1);
    FAIL() << "no store";
  } catch (Exc const& e) {
    EXPECT_EQ(e.getMsg(), "the diagram store is not set up");
  }
  EXPECT_EQ(Idd::gc(), 0u);
}

// --- insert -----------------------------------------------------------------

TEST_F(StoreTest, InsertReducesItsInput) {
  struct Case {
    std::vector<std::uint32_t> children, bounds;
    std::vector<std::uint32_t> keptChildren, keptBounds;  // empty: a single child
    std::uint32_t single;
  };
  Idd const a(Idd::EQUAL, 1, 2), b(Idd::EQUAL, 1, 5);
  std::uint32_t const na = a.getRoot(), nb = b.getRoot();
  Case const cases[] = {
      {{5}, {}, {}, {}, 5},
      {{5, 5, 5}, {2, 7}, {}, {}, 5},
      {{0, 1}, {0}, {}, {}, 1},
      {{1, 0, 0, 1}, {3, 5, 9}, {1, 0, 1}, {3, 9}, 0},
      {{0, 1, 1, 0}, {0, 4, 8}, {1, 0}, {8}, 0},
      {{na, na, nb, 0, 0}, {1, 2, 3, 4}, {na, nb, 0}, {2, 3}, 0},
      {{0, 1, 0}, {2, 3}, {0, 1, 0}, {2, 3}, 0},
  };
  for (auto const& c : cases) {
    std::uint32_t const n = detail::insert(0, list(c.children), list(c.bounds));
    if (c.keptChildren.empty()) {
      EXPECT_EQ(n, c.single);
      continue;
    }
    ASSERT_GT(n, 1u);
    Node const& node = Idd::getNode(n);
    EXPECT_EQ(node.var, 0u);
    EXPECT_EQ(values(node.children), c.keptChildren);
    EXPECT_EQ(values(node.bounds), c.keptBounds);
  }
}

// Memory that runs out while insert reduces its lists is no full store:
// the memory error ends the operation as it is, with nothing to collect
// and retry, and the store stays as it was.
TEST_F(StoreTest, AFailedAllocationInInsertIsTheMemoryErrorNotAFullStore) {
  // Each list node a fresh allocation: the pool's free nodes are held and
  // its chunks hold one node each.
  quor::ulist::UList::setChunkSize(1);
  std::vector<quor::ulist::UList> held;
  while (quor::ulist::UList::getNrFreeNodes() > 0) held.emplace_back(0u);
  quor::ulist::UList const children = list({1, 0, 0, 1}), bounds = list({3, 5, 9});
  std::uint32_t const before = Idd::getOvNodeNr();
  quor::aux::memory_test::failAllocation(1);
  std::string out;
  try {
    detail::insert(0, children, bounds);
  } catch (std::bad_alloc const&) {
    out = "memory";
  } catch (std::exception const& e) {
    out = afterPosition(e.what());
  }
  bool const struck = quor::aux::memory_test::allocationFailed();
  quor::aux::memory_test::failAllocation(0);
  quor::ulist::UList::setChunkSize(1024);
  EXPECT_TRUE(struck);
  EXPECT_EQ(out, "memory");
  EXPECT_EQ(Idd::getOvNodeNr(), before);
}

TEST_F(StoreTest, InsertRefusesMalformedInput) {
  struct Case {
    unsigned var;
    std::vector<std::uint32_t> children, bounds;
    std::string message;
  };
  Case const cases[] = {
      {3, {0, 1}, {4}, "variable 3 is not below the variable count 3"},
      {0, {}, {}, "a node needs exactly one child more than bounds"},
      {0, {0, 1}, {}, "a node needs exactly one child more than bounds"},
      {0, {0, 1}, {1, 2}, "a node needs exactly one child more than bounds"},
  };
  for (auto const& c : cases) {
    try {
      detail::insert(c.var, list(c.children), list(c.bounds));
      ADD_FAILURE() << c.message;
    } catch (NoFreeDDNodesExc const&) {
      ADD_FAILURE() << "not a node shortage: " << c.message;
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), c.message);
    }
  }
}

TEST_F(StoreTest, EqualNodesAreOneNode) {
  std::uint32_t const before = Idd::getOvNodeNr();
  std::uint32_t const first = detail::insert(1, list({0, 1, 0}), list({3, 4}));
  std::uint32_t const again = detail::insert(1, list({0, 1, 0}), list({3, 4}));
  EXPECT_EQ(first, again);
  EXPECT_EQ(Idd::getOvNodeNr(), before + 1);
  // Another variable, other bounds or other children make other nodes.
  EXPECT_NE(detail::insert(2, list({0, 1, 0}), list({3, 4})), first);
  EXPECT_NE(detail::insert(1, list({0, 1, 0}), list({3, 5})), first);
  EXPECT_NE(detail::insert(1, list({1, 0, 1}), list({3, 4})), first);
  EXPECT_EQ(Idd::getOvNodeNr(), before + 4);
  // Built differently, found again.
  EXPECT_EQ(Idd(Idd::EQUAL, 1, 3).getRoot(), first);
  EXPECT_EQ(detail::insert(1, list({0, 0, 1, 0}), list({1, 3, 4})), first);
}

TEST_F(StoreTest, ManyNodesOfOneVariableShareABucketAndAreStillFound) {
  // x != c for many c: nodes of one variable whose hash differs only by the
  // last bound, so chains grow long.
  std::vector<std::uint32_t> nodes;
  for (std::uint32_t c = 0; c < 3000; ++c) nodes.push_back(Idd::mkIdd_(Idd::NOT_EQUAL, 0, c));
  for (std::uint32_t c = 0; c < 3000; ++c)
    ASSERT_EQ(Idd::mkIdd_(Idd::NOT_EQUAL, 0, c), nodes[c]) << c;
  std::set<std::uint32_t> const distinct(nodes.begin(), nodes.end());
  EXPECT_EQ(distinct.size(), nodes.size());
}

TEST_F(StoreTest, NodesThatDifferOnlyInsideSpreadOverTheBuckets) {
  // Nodes of one variable alike in their children and length, which must
  // not share one chain of the 512 buckets: each insert would compare
  // itself with all of them.
  struct Case {
    char const* what;
    std::function<void(std::uint32_t)> insert;
  } const cases[] = {
      // The rows of x != y: children 0, 1, 0, 1, 0 over the bounds 1, c,
      // c + 1 and 100, alike also in their last bound.
      {"rows of x != y",
       [](std::uint32_t c) {
         detail::insert(1, list({0, 1, 0, 1, 0}), list({1, c, c + 1, 100}));
       }},
      // x < c: children 1, 0 over their one bound.
      {"x < c",
       [](std::uint32_t c) {
         detail::insert(1, list({1, 0}), list({c}));
       }},
      // x >= c: children 0, 1.
      {"x >= c",
       [](std::uint32_t c) {
         detail::insert(2, list({0, 1}), list({c}));
       }},
  };
  for (auto const& c : cases) {
    open({"x", "y", "z"});
    for (std::uint32_t v = 2; v < 98; ++v) c.insert(v);
    std::ostringstream hash;
    Idd::analyseUniqueHash(hash);
    std::string const text = hash.str();
    EXPECT_NE(text.find("\n>= 10 0\n"), std::string::npos) << c.what << "\n" << text;
  }
}

TEST(StoreSize, OneNodeStoreRunsOutAtTheSecondNode) {
  BasicDictionary dict(2);
  Idd::init(&dict, config(1));
  EXPECT_EQ(Idd::getNodesNr(), 3u);
  std::uint32_t const n = detail::insert(0, list({0, 1}), list({4}));
  EXPECT_EQ(n, 2u);
  try {
    detail::insert(0, list({1, 0}), list({4}));
    FAIL() << "store full";
  } catch (NoFreeDDNodesExc const& e) {
    EXPECT_EQ(afterPosition(e.what()), "DD Exception: No free nodes");
  }
  // The failure changed nothing: the first node is still found.
  EXPECT_EQ(detail::insert(0, list({0, 1}), list({4})), n);
  Idd::done();
}

// The unfolder's store has tables for half a million nodes, some 22 MB,
// which a small net leaves untouched: under a memory cap they count as far
// as they are used, and a store that outgrows the cap is refused.
TEST(StoreSize, TablesCountAgainstTheCapAsFarAsTheyAreUsed) {
  struct Cap {
    explicit Cap(std::uint64_t room) { quor::aux::setMemoryCap(quor::aux::memoryInUse() + room); }
    ~Cap() { quor::aux::setMemoryCap(0); }
  };
  BasicDictionary dict(2);
  IDDInit const large{500000, 19, 9, 7, 7, 6, 6, 1024, 32};
  {
    Cap const cap(std::uint64_t{4} << 20);
    Idd::init(&dict, large);
    std::vector<Idd> held;
    EXPECT_NO_THROW({
      for (std::uint32_t c = 0; c < 2000; ++c)
        held.push_back(intsec(Idd(Idd::LESS, 0, c + 1), Idd(Idd::GREATER, 1, c)));
    });
    held.clear();
    Idd::done();
  }
  {
    Cap const cap(std::uint64_t{1} << 20);
    Idd::init(&dict, large);
    std::vector<Idd> held;
    EXPECT_ANY_THROW({
      for (std::uint32_t c = 0; c < 100000; ++c)
        held.push_back(intsec(Idd(Idd::LESS, 0, c + 1), Idd(Idd::GREATER, 1, c)));
    });
    held.clear();
    Idd::done();
  }
}

TEST_F(StoreTest, GetNodeBeyondTheTableGivesNodeZero) {
  EXPECT_EQ(&Idd::getNode(Idd::getNodesNr()), &Idd::getNode(0));
  EXPECT_EQ(&Idd::getNode(0xFFFFFFFFu), &Idd::getNode(0));
  EXPECT_EQ(Idd::getNode(1).var, 3u);
  EXPECT_EQ(Idd::getNode(0).var, 3u);
  // A node never taken reads as a new record.
  Node const& fresh = Idd::getNode(Idd::getNodesNr() - 1);
  EXPECT_TRUE(fresh.children.empty());
  EXPECT_EQ(fresh.var, 0u);
}

// --- handles ----------------------------------------------------------------

TEST_F(StoreTest, HandlesCountExternalReferences) {
  auto const& refs = Idd::getExtRefs();
  std::size_t const before = refs.size();
  {
    Idd const none(Idd::EMPTY), all(Idd::ALL);
    Idd copy(all), other(none);
    copy = none;
    other = all;
    EXPECT_EQ(refs.size(), before) << "terminals never enter the table";
  }
  std::uint32_t const r = Idd::mkIdd_(Idd::EQUAL, 0, 1);
  {
    Idd a(r);
    EXPECT_EQ(refs.at(r), 1u);
    {
      Idd b(a);
      EXPECT_EQ(refs.at(r), 2u);
      b = a;  // same root: nothing changes
      EXPECT_EQ(refs.at(r), 2u);
      Idd& self = b;
      b = self;
      EXPECT_EQ(refs.at(r), 2u);
      b = Idd(Idd::ALL);
      EXPECT_EQ(refs.at(r), 1u);
      b = a;
      EXPECT_EQ(refs.at(r), 2u);
      Idd moved(std::move(b));
      EXPECT_EQ(refs.at(r), 2u);
      EXPECT_EQ(b.getRoot(), 0u);
    }
    EXPECT_EQ(refs.at(r), 1u);
  }
  EXPECT_EQ(refs.count(r), 0u);
  EXPECT_EQ(refs.size(), before);
}

TEST_F(StoreTest, ReleasingAnUncountedRootFailsLoudly) {
  Idd h(Idd::mkIdd_(Idd::EQUAL, 0, 7));
  h.decRef();
  testing::internal::CaptureStdout();
  try {
    h.decRef();
    FAIL() << "no reference left";
  } catch (Exc const& e) {
    EXPECT_EQ(e.getMsg(), "Error in external idds references");
  }
  std::string const out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "root_ " + std::to_string(h.getRoot()) + " extRefs_" +
                     std::to_string(Idd::getExtRefs().size()));
  h.incRef();  // so that the destructor finds its reference
}

// --- collection -------------------------------------------------------------

TEST_F(StoreTest, CollectionWithoutRootsFreesEverything) {
  for (std::uint32_t c = 0; c < 10; ++c) Idd::mkIdd_(Idd::EQUAL, 1, c);
  std::uint32_t const gcs = Idd::getGcNr();
  std::uint32_t const table = Idd::getNodesNr() - 2;
  for (int round = 0; round < 2; ++round) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Idd::gc(), table);
    std::string const out = testing::internal::GetCapturedStdout();
    std::string const tail =
        "\nafter gc: idd nodes used:0, unused:" + std::to_string(table) + "; list nodes free:";
    EXPECT_EQ(out.rfind("\nbefore gc: list nodes free: ", 0), 0u) << out;
    EXPECT_NE(out.find(tail), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
  }
  EXPECT_EQ(Idd::getGcNr(), gcs + 2);
}

TEST_F(StoreTest, CollectionKeepsWhatHandlesReachAndFreesTheRest) {
  Idd const kept = quor::idd::intsec(range(0, 2, 6), range(1, 1, 3));
  std::uint32_t const root = kept.getRoot();
  std::vector<std::uint32_t> reachable;
  for (std::uint32_t k : values(Idd::getNode(root).children))
    if (k > 1) reachable.push_back(k);
  ASSERT_FALSE(reachable.empty());
  Idd::mkIdd_(Idd::EQUAL, 2, 9);  // garbage

  testing::internal::CaptureStdout();
  Idd::gc();
  std::string const out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("idd nodes used:" + std::to_string(1 + reachable.size()) + ","),
            std::string::npos)
      << out;

  // Same indices, and the rebuilt unique table finds the live nodes again.
  Node const& node = Idd::getNode(root);
  EXPECT_EQ(detail::insert(node.var, node.children, node.bounds), root);
  EXPECT_EQ(quor::idd::intsec(range(0, 2, 6), range(1, 1, 3)).getRoot(), root);
  for (auto const& a : grid(3, 8))
    EXPECT_EQ(contains(kept, a), a[0] >= 2 && a[0] < 6 && a[1] >= 1 && a[1] < 3);
  // Freed nodes are taken again, lowest index first.
  std::uint32_t const fresh = Idd::mkIdd_(Idd::EQUAL, 2, 11);
  for (std::uint32_t i = 2; i < fresh; ++i)
    EXPECT_FALSE(Idd::getNode(i).children.empty()) << "node " << i << " was free";
}

TEST_F(StoreTest, RootsOfAnEarlierStoreAreSkippedWhenTheyNameNoNode) {
  // Handles made in a larger store outlive it. In the next, smaller store
  // their roots name nodes in use (kept, as any root), nodes never taken, or
  // indices beyond the table; the last two name no node and are skipped.
  std::vector<Idd> stale;
  for (std::uint32_t c = 0; c < 40; ++c) stale.push_back(Idd(Idd::EQUAL, 0, c));
  ASSERT_EQ(stale.front().getRoot(), 2u);
  ASSERT_EQ(stale.back().getRoot(), 41u);
  open({"x", "y", "z"}, config(20));
  for (std::uint32_t c = 0; c < 3; ++c) Idd::mkIdd_(Idd::EQUAL, 1, c);

  testing::internal::CaptureStdout();
  Idd::gc();
  std::string const out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("idd nodes used:3, unused:17;"), std::string::npos) << out;

  // Operations refuse the handles that name no node instead of reading
  // records that do not exist.
  Idd const live(Idd::EQUAL, 2, 1);
  for (Idd const& s : stale) {
    if (Idd::isLiveRoot(s.getRoot())) continue;
    try {
      quor::idd::unio(s, live);
      ADD_FAILURE() << s.getRoot();
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), "diagram " + std::to_string(s.getRoot()) +
                                " is no node of the current diagram store");
    }
    EXPECT_THROW(quor::idd::getStateNr(s), Exc);
  }
}

}  // namespace

namespace {

using namespace idd_test;

// Operations recurse once per variable; the store admits no more variables
// than the stack of a default thread carries through the deepest of them.
TEST_F(StoreTest, DeepestDiagramsStayWithinTheStack) {
  std::vector<std::string> names;
  for (std::uint32_t v = 0; v < Idd::kMaxVarNr; ++v) names.push_back("p" + std::to_string(v));
  open(names, config(200000));
  // Every variable 1, built bottom-up; and the same with the last at 2.
  auto chain = [](std::uint32_t lastValue) {
    std::uint32_t n = 1;
    for (std::uint32_t v = Idd::kMaxVarNr; v-- > 0;) {
      std::uint32_t const value = v + 1 == Idd::kMaxVarNr ? lastValue : 1;
      n = detail::insert(v, list({0, n, 0}), list({value, value + 1}));
    }
    return Idd(n);
  };
  Idd const a = chain(1), b = chain(2);
  Idd const u = quor::idd::unio(a, b);
  EXPECT_EQ(quor::idd::getStateNr(u).toString(), "2");
  EXPECT_EQ(quor::idd::getMaxState(u).toString(), std::to_string(Idd::kMaxVarNr + 1));
  EXPECT_EQ(quor::idd::diff(u, b).getRoot(), a.getRoot());
  EXPECT_EQ(quor::idd::intsec(u, a).getRoot(), a.getRoot());
  EXPECT_EQ(quor::idd::neg(quor::idd::neg(u)).getRoot(), u.getRoot());
  EXPECT_EQ(quor::idd::pickState(u).getRoot(), a.getRoot());
  EXPECT_TRUE(quor::idd::isSingleState(a));
  quietGc();
  EXPECT_EQ(quor::idd::unio(b, a).getRoot(), u.getRoot());
}

}  // namespace

// --- work meter ---------------------------------------------------------------

namespace {

// x in every second value below n: a node of n intervals.
Idd everySecond(std::uint32_t n) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t v = 0; v < n; v += 2) pairs.emplace_back(v, 0);
  return quor::idd::fromPairs(0, 1, pairs);
}

}  // namespace

TEST_F(StoreTest, WorkMeterRefusesAnOperationPastTheAllowance) {
  Idd const a = everySecond(400);
  // Every interval of a against the node of 1 and 3.
  Idd const b = quor::idd::unio(Idd(Idd::EQUAL, 0, 1), Idd(Idd::EQUAL, 0, 3));
  std::uint64_t steps = 0;
  {
    quor::aux::work::Run const run;
    quor::idd::unio(a, b);
    steps = quor::aux::work::steps();
  }
  EXPECT_GT(steps, 400u);

  quietGc();  // so that the caches do not answer it
  {
    quor::aux::work::Run const run;
    quor::aux::work::setAllowance(steps - 1, 0);
    try {
      quor::idd::unio(a, b);
      ADD_FAILURE() << "no refusal";
    } catch (quor::aux::WorkExc const& e) {
      EXPECT_EQ(afterPosition(e.what()),
                "Exception: too much work: more than " + std::to_string(steps - 1) +
                    " steps, having made nothing (the allowance is " + std::to_string(steps - 1) +
                    " steps and 0 per place, transition and arc made; the environment variable "
                    "QUOR_WORK sets more steps)");
    }
    quor::aux::work::resetAllowance();
  }
  // Refused, the operation left the store sound: the operands hold, a
  // collection keeps them, and a new run finishes it at the same cost.
  quietGc();
  quor::aux::work::Run const run;
  Idd const u = quor::idd::unio(a, b);
  for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(contains(u, {x, 0, 0}), x != 5) << x;
  EXPECT_EQ(quor::aux::work::steps(), steps);
}

TEST_F(StoreTest, WorkMeterPollsTheInterruptFlag) {
  // A long operation sees the flag within the meter's kCheckEvery steps,
  // also where no loop of its own polls.
  constexpr std::uint32_t n = quor::aux::work::kCheckEvery;
  Idd const a = everySecond(2 * n);
  Idd const b = everySecond(2 * n + 2);
  PROG_WAS_INTERRUPTED = 1;
  try {
    quor::idd::diff(b, a);
    ADD_FAILURE() << "not interrupted";
  } catch (quor::exc::InterruptExc const& e) {
    EXPECT_EQ(afterPosition(e.what()), "Interrupted: caught CTRL-C");
    EXPECT_STREQ(e.origin().file, "work_meter");
  }
  PROG_WAS_INTERRUPTED = 0;
  Idd const last = quor::idd::intsec(Idd(Idd::EQUAL, 0, 2 * n), Idd(Idd::EQUAL, 1, 0));
  EXPECT_EQ(quor::idd::diff(b, a).getRoot(), last.getRoot());
}
