// State counts, maximal states, picking, printing and the statistics texts.

#include "idd_test_util.h"

#include <quor/auxi/auxi.h>
#include <quor/auxi/log.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace idd_test;
using quor::aux::LongInt;
using quor::exc::Exc;
using quor::idd::getMaxState;
using quor::idd::getStateNr;
using quor::idd::intsec;
using quor::idd::isSingleState;
using quor::idd::pickState;
using quor::idd::unio;

// Gives the state count as decimal text from the count's toString, so the cases can write counts
// beyond 64 bits as plain literals.
std::string count(Idd const& d) { return getStateNr(d).toString(); }

// Captures what printStates writes to the stream; limit caps the states written, and
// PrintedStatesStopAtTheLimit shows the stop notice that goes to stderr.
std::string states(Idd const& d, unsigned limit = 100) {
  std::ostringstream os;
  quor::idd::printStates(d, os, limit);
  return os.str();
}

std::string formula(Idd const& d) {
  std::ostringstream os;
  os << d;
  return os.str();
}

TEST_F(StoreTest, StateCounts) {
  struct Case {
    Idd d;
    std::string n;
  };
  // Box sides are half-open, so {1, 4} gives x 1, 2 and 3, and {0, 2} gives y 0 and 1: 3 * 2 = 6.
  // The union counts 10^3 + 15^3 - 5^3 = 4250, because the overlap [5,10) on each side would
  // otherwise count twice.
  Case const cases[] = {
      {Idd(Idd::EMPTY), "0"},
      {Idd(Idd::ALL), "1"},
      {Idd(Idd::EQUAL, 0, 4), "1"},
      {intsec(Idd(Idd::GREATER_EQUAL, 0, 3), Idd(Idd::LESS_EQUAL, 0, 5)), "3"},
      {box({{1, 4}, {0, 2}}), "6"},  // z untested counts once
      {unio(box({{0, 10}, {0, 10}, {0, 10}}), box({{5, 20}, {5, 20}, {5, 20}})),
       std::to_string(1000 + 15 * 15 * 15 - 5 * 5 * 5)},
      // 2^32 - 1 values of x times 2^32 - 1 of y: beyond 64 bits' half
      {box({{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}}), "18446744065119617025"},
  };
  // Printing the diagram's formula with a failure shows which case went wrong.
  for (auto const& c : cases) EXPECT_EQ(count(c.d), c.n) << formula(c.d);
}

TEST_F(StoreTest, StateCountsAgreeWithEnumeration) {
  // The fixed seed keeps the random boxes the same on every run. Each low side is at most 5 and
  // each width at most 4, so every box lies below 10.
  std::mt19937 rng(104);
  std::uniform_int_distribution<std::uint32_t> lo(0, 5), width(1, 4);
  for (int round = 0; round < 30; ++round) {
    Idd d(Idd::EMPTY);
    for (int b = 0; b < 3; ++b) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;
      for (int v = 0; v < 3; ++v) {
        std::uint32_t const l = lo(rng);
        sides.push_back({l, l + width(rng)});
      }
      d = unio(d, box(sides));
    }
    // Because every box lies below 10, enumerating the 10 * 10 * 10 grid finds every state, and
    // its size must equal the computed count.
    EXPECT_EQ(count(d), std::to_string(members(d, 3, 10).size()));
  }
}

TEST_F(StoreTest, UnboundedDiagramsCannotBeCountedOrMaximised) {
  // x >= 3 has no upper bound, and y > 5 below x = 1 has none either. Neither the count nor the
  // maximum can then be finite, and both calls must throw.
  Idd const open(Idd::GREATER_EQUAL, 0, 3);
  Idd const openBelow = intsec(Idd(Idd::EQUAL, 0, 1), Idd(Idd::GREATER, 1, 5));
  for (Idd const* d : {&open, &openBelow}) {
    try {
      getStateNr(*d);
      ADD_FAILURE() << "counted";
    } catch (Exc const& e) {
      EXPECT_EQ(afterPosition(e.what()), "Exception: unbounded place met in getStateNr\n");
      EXPECT_STREQ(e.origin().file, "idd");
    }
    try {
      getMaxState(*d);
      ADD_FAILURE() << "maximised";
    } catch (Exc const& e) {
      EXPECT_EQ(e.getMsg(), "unbounded place met in getMaxState\n");
    }
  }
}

// getMaxState takes the largest sum of upper values along one path, optionally over a selection of
// variables. For x in 3..5 that is 5, and with only y and z selected it is 0.
TEST_F(StoreTest, MaximalStates) {
  Idd const x35 = intsec(Idd(Idd::GREATER_EQUAL, 0, 3), Idd(Idd::LESS_EQUAL, 0, 5));
  EXPECT_EQ(getMaxState(x35).toString(), "5");
  EXPECT_EQ(getMaxState(x35, {false, true, true}).toString(), "0");
  // The best path, not the best of each variable: max(1 + 10, 5 + 2).
  Idd const paths = unio(box({{1, 2}, {0, 11}}), box({{5, 6}, {0, 3}}));
  EXPECT_EQ(getMaxState(paths).toString(), "11");
  EXPECT_EQ(getMaxState(paths, {true, false, false}).toString(), "5");
  EXPECT_EQ(getMaxState(paths, {false, true, false}).toString(), "10");
  EXPECT_EQ(getMaxState(Idd(Idd::EMPTY)).toString(), "0");
  // The selection must have one entry per variable, so a single entry for three variables is
  // refused.
  EXPECT_THROW(getMaxState(paths, {true}), Exc);
}

TEST_F(StoreTest, PickingOneState) {
  Idd const x35 = intsec(Idd(Idd::GREATER_EQUAL, 0, 3), Idd(Idd::LESS_EQUAL, 0, 5));
  // Nodes are hash-consed, so equal diagrams share a root, and comparing roots compares the
  // diagrams.
  Idd const one = pickState(x35);
  Idd const expected =
      intsec(Idd(Idd::EQUAL, 0, 3), intsec(Idd(Idd::EQUAL, 1, 0), Idd(Idd::EQUAL, 2, 0)));
  EXPECT_EQ(one.getRoot(), expected.getRoot());
  EXPECT_TRUE(isSingleState(one));
  EXPECT_EQ(count(one), "1");
  // Picking from the empty diagram gives the empty diagram, root 0.
  EXPECT_EQ(pickState(Idd(Idd::EMPTY)).getRoot(), 0u);
  // The smallest value of the first non-empty interval, on every level.
  Idd const d = unio(box({{4, 6}, {7, 9}, {2, 3}}), box({{8, 9}, {0, 1}, {0, 1}}));
  EXPECT_EQ(pickState(d).getRoot(),
            intsec(Idd(Idd::EQUAL, 0, 4), intsec(Idd(Idd::EQUAL, 1, 7), Idd(Idd::EQUAL, 2, 2)))
                .getRoot());
  // Variables without a constraint are picked at 0.
  EXPECT_EQ(pickState(Idd(Idd::ALL)).getRoot(),
            intsec(Idd(Idd::EQUAL, 0, 0), intsec(Idd(Idd::EQUAL, 1, 0), Idd(Idd::EQUAL, 2, 0)))
                .getRoot());
  // A value at the top of the range has no successor to bound it.
  Idd const top = pickState(box({{0xFFFFFFFFu, 0}, {1, 2}, {1, 2}}));
  // The pick keeps exactly the top value and does not take in the one below it.
  EXPECT_TRUE(contains(top, {0xFFFFFFFFu, 1, 1}));
  EXPECT_FALSE(contains(top, {0xFFFFFFFEu, 1, 1}));
}

TEST_F(StoreTest, SingleStates) {
  // open restarts the store with the given names, so the variable count changes between the two
  // halves of this test.
  open({"v"});
  EXPECT_TRUE(isSingleState(Idd(Idd::EQUAL, 0, 4)));
  EXPECT_FALSE(isSingleState(Idd(Idd::GREATER_EQUAL, 0, 4)));
  EXPECT_FALSE(isSingleState(intsec(Idd(Idd::GREATER_EQUAL, 0, 4), Idd(Idd::LESS, 0, 6))));
  EXPECT_FALSE(isSingleState(Idd(Idd::ALL)));
  EXPECT_FALSE(isSingleState(Idd(Idd::EMPTY)));
  open({"v", "w"});
  // With two variables, fixing only one of them leaves every value of the other, so the diagram
  // holds more than one state.
  EXPECT_FALSE(isSingleState(Idd(Idd::EQUAL, 0, 4))) << "w is free";
  EXPECT_FALSE(isSingleState(Idd(Idd::EQUAL, 1, 4))) << "v is free";
  EXPECT_TRUE(isSingleState(intsec(Idd(Idd::EQUAL, 0, 4), Idd(Idd::EQUAL, 1, 0))));
  EXPECT_FALSE(isSingleState(unio(intsec(Idd(Idd::EQUAL, 0, 4), Idd(Idd::EQUAL, 1, 0)),
                                  intsec(Idd(Idd::EQUAL, 0, 5), Idd(Idd::EQUAL, 1, 0)))));
}

TEST_F(StoreTest, PrintedStates) {
  struct Case {
    Idd d;
    std::string out;
  };
  // Each state prints as one line, and a blank line ends the output. Intervals print half-open as
  // [lo-hi), and the empty diagram prints "()". A variable whose value is 0 is left out of its
  // line, which is why y = 3 shows alone and the second state skips y = 0.
  Case const cases[] = {
      {Idd(Idd::EMPTY), "()\n"},
      {Idd(Idd::ALL), "\n\n"},
      {Idd(Idd::EQUAL, 0, 4), "x = 4\n\n"},
      {intsec(Idd(Idd::GREATER_EQUAL, 0, 2), Idd(Idd::LESS_EQUAL, 0, 4)), "x = [2-5)\n\n"},
      {intsec(Idd(Idd::EQUAL, 0, 0), Idd(Idd::EQUAL, 1, 3)), "y = 3\n\n"},
      {unio(box({{1, 2}, {2, 4}}), box({{5, 7}, {0, 1}, {9, 10}})),
       "x = 1 & y = [2-4)\nx = [5-7) & z = 9\n\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(states(c.d), c.out);
}

TEST_F(StoreTest, PrintedStatesStopAtTheLimit) {
  Idd const three = unio(Idd(Idd::EQUAL, 0, 1), unio(Idd(Idd::EQUAL, 0, 3), Idd(Idd::EQUAL, 0, 5)));
  testing::internal::CaptureStderr();
  // With limit 2, two of the three states print, followed by the notice on stderr.
  EXPECT_EQ(states(three, 2), "x = 1\nx = 3\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Stopping output of states as a maximal limit of 2 is reached!\n\n");
  testing::internal::CaptureStderr();
  // Even a limit of 0 prints one state before the notice.
  EXPECT_EQ(states(three, 0), "x = 1\n\n") << "at least one state";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Stopping output of states as a maximal limit of 0 is reached!\n\n");
  testing::internal::CaptureStderr();
  // A limit above the number of states prints all three and writes nothing to stderr.
  EXPECT_EQ(states(three, 4), "x = 1\nx = 3\nx = 5\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StoreTest, PrintedFormulas) {
  struct Case {
    Idd d;
    std::string out;
  };
  // Formulas print as lo<=var<hi, with \infty as an open upper bound. Conjunctions join with " &&
  // " and disjuncts with " ||" and a line break. NOT_EQUAL splits z into the two intervals on
  // either side of 4.
  Case const cases[] = {
      {Idd(Idd::EMPTY), "false\n"},
      {Idd(Idd::ALL), "true\n"},
      {intsec(range(0, 2, 5), Idd(Idd::GREATER_EQUAL, 1, 3)), "2<=x<5 && 3<=y<\\infty\n"},
      {Idd(Idd::NOT_EQUAL, 2, 4), "0<=z<4 ||\n5<=z<\\infty\n"},
      {unio(box({{1, 2}, {2, 4}}), box({{5, 7}})), "1<=x<2 && 2<=y<4 ||\n5<=x<7\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(formula(c.d), c.out);
}

TEST_F(StoreTest, PrintingStopsOnInterrupt) {
  Idd const d = unio(Idd(Idd::EQUAL, 0, 1), Idd(Idd::EQUAL, 0, 3));
  // The global interrupt flag makes both printers throw. It is cleared at the end so that later
  // tests run normally.
  PROG_WAS_INTERRUPTED = 1;
  std::ostringstream os;
  try {
    quor::idd::printStates(d, os, 10);
    ADD_FAILURE() << "not interrupted";
  } catch (quor::exc::InterruptExc const& e) {
    EXPECT_EQ(afterPosition(e.what()), "Interrupted: caught CTRL-C");
  }
  EXPECT_THROW(quor::idd::printFormula(d, os), quor::exc::InterruptExc);
  PROG_WAS_INTERRUPTED = 0;
}

TEST_F(StoreTest, PrintingNeedsNames) {
  Idd const d(Idd::EQUAL, 1, 2);
  // This dictionary names no variable, and the store will point to it.
  quor::dd::BasicDictionary unnamed(3);
  // Restarting the store on this dictionary means e is built in the new store.
  Idd::init(&unnamed, config());
  Idd const e(Idd::EQUAL, 1, 2);
  try {
    formula(e);
    FAIL() << "no name";
  } catch (Exc const& ex) {
    EXPECT_EQ(ex.getMsg(), "No name was set for the variable 1");
  }
  // The store is shut down before the local dictionary it points to goes out of scope.
  Idd::done();
}

TEST_F(StoreTest, StatisticsOfAFreshStore) {
  std::ostringstream os;
  Idd::printStatistics(os);
  // Node and collection counts depend on the configuration, so the expected text reads them back
  // rather than fixing them.
  std::string const used = quor::aux::mkStr("totally nodes used: %u (%.1e)\n", Idd::getOvNodeNr(),
                                            static_cast<double>(Idd::getOvNodeNr()));
  std::string const empty = " hits/miss/sum: 0 0 0\n";
  std::string expected =
      used + "number of garbage collections: " + std::to_string(Idd::getGcNr()) + "\n";
  expected += "fire ops cache:" + empty + "used/not used/entry size/cache size: 0 512 16 0MB\n";
  expected += "basic ops cache:" + empty + "used/not used/entry size/cache size: 0 128 12 0MB\n";
  expected += "unary ops cache:" + empty + "used/not used/entry size/cache size: 0 128 8 0MB\n";
  expected += "abstract ops cache:" + empty + "used/not used/entry size/cache size: 0 128 12 0MB\n";
  expected += "state nr cache:" + empty + "used/not used/entry size/cache size: 0 64 32 0MB\n";
  expected += "max state cache:" + empty + "used/not used/entry size/cache size: 0 64 32 0MB\n";
  // A fresh store has all 512 hash buckets empty: 512 buckets of length 0, then none of lengths 1
  // to 9 or of 10 and more.
  expected += "uniqueHash elements/entry size/size: 512 4 0MB\n0 512\n";
  for (int l = 1; l < 10; ++l) expected += std::to_string(l) + " 0\n";
  expected += ">= 10 0\n";
  EXPECT_EQ(os.str(), expected);
}

TEST_F(StoreTest, StatisticsCountCacheUseAndChains) {
  Idd const a = range(0, 1, 5), b = range(1, 2, 6);
  Idd const u = unio(a, b);
  // The same union with its operands swapped is expected to be answered from the basic ops cache,
  // which makes its hits nonzero.
  unio(b, a);
  // Counting a bounded diagram misses the state nr cache at least once.
  getStateNr(intsec(u, box({{0, 9}, {0, 9}})));
  std::ostringstream os;
  Idd::printStatistics(os);
  std::string const text = os.str();
  quor::dd::BasicOpCache const* basic = detail::basicOpCache();
  std::string const basicLine = "basic ops cache: hits/miss/sum: " + std::to_string(basic->hits) +
                                " " + std::to_string(basic->misses) + " " +
                                std::to_string(basic->hits + basic->misses) + "\n";
  EXPECT_NE(text.find(basicLine), std::string::npos) << text;
  EXPECT_GT(basic->hits, 0u);
  EXPECT_GT(detail::statesOpCache()->misses, 0u);

  // The chain lengths add up to the nodes in use.
  std::ostringstream hash;
  // The hash report is a header line, ten pairs of chain length and bucket count for lengths 0 to
  // 9, and then ">= 10" with its count.
  Idd::analyseUniqueHash(hash);
  std::istringstream in(hash.str());
  std::string head;
  std::getline(in, head);
  unsigned buckets = 0, nodes = 0;
  for (unsigned l = 0; l < 10; ++l) {
    unsigned len, n;
    in >> len >> n;
    EXPECT_EQ(len, l);
    buckets += n;
    // A bucket with a chain of length l holds l nodes, so summing l * n gives the hashed nodes.
    nodes += l * n;
  }
  std::string ge;
  unsigned ten, longer;
  in >> ge >> ten >> longer;
  EXPECT_EQ(ge, ">=");
  EXPECT_EQ(longer, 0u);
  EXPECT_EQ(buckets, 512u);
  unsigned inUse = 0;
  // Indices 0 and 1 are the terminals, so counting starts at 2. Nodes whose children list is empty
  // are free.
  for (std::uint32_t i = 2; i < Idd::getNodesNr(); ++i)
    if (!Idd::getNode(i).children.empty()) ++inUse;
  EXPECT_EQ(nodes, inUse);
}

}  // namespace
