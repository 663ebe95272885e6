#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>
#include <quor/ds/intset.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quor::ds::IntSet;
using quor::ulist::Node;

// The interval invariant: lo <= hi, ascending, no two intervals touching.
void expectIntervalForm(IntSet const& s) {
  auto const& b = s.bounds();
  ASSERT_EQ(b.length() % 2, 0u) << s;
  std::int64_t prevHi = -2;
  for (Node* n = b.first(); n != nullptr; n = n->next->next) {
    ASSERT_NE(n->next, nullptr);
    EXPECT_LE(n->value, n->next->value) << s;
    EXPECT_GT(static_cast<std::int64_t>(n->value), prevHi + 1) << s;
    EXPECT_LE(n->next->value, 2147483646u) << s;
    prevHi = n->next->value;
  }
}

std::set<int> members(IntSet const& s) {
  std::set<int> out;
  for (Node* n = s.bounds().first(); n != nullptr; n = n->next->next)
    for (std::uint32_t v = n->value; v <= n->next->value; ++v) out.insert(static_cast<int>(v));
  return out;
}

IntSet fromMembers(std::set<int> const& m) {
  IntSet s;
  for (int v : m) s << v;
  return s;
}

TEST(IntSet, ReadsAndWritesTheTextualForm) {
  struct Case {
    const char* text;
    const char* printed;
  };
  std::vector<Case> cases = {
      {"{5,1..3,2}", "{1..3,5}"},
      {"{}", "{}"},
      {"{,,}", "{}"},
      {"{1..5,3..8}", "{1..8}"},
      {"{1.5}", "{1..5}"},
      {"{1....5}", "{1..5}"},
      {"{1..2..3}", "{}"},  // three parts: skipped
      {"{..}", "{}"},
      {"{3,4}", "{3,4}"},
      {"{3..5}", "{3..5}"},
      {"{0}", "{0}"},
      {"{1..3,5,7,8}", "{1..3,5,7,8}"},
      {"{7,8,1..3,5}", "{1..3,5,7,8}"},
      {"{4..4}", "{4}"},
      {"{1..3,4..6}", "{1..6}"},
      {"{0,2,4,1,3}", "{0..4}"},
      {"{+2}", "{2}"},
      {"{2147483646}", "{2147483646}"},
      {"{0..2147483646}", "{0..2147483646}"},
  };
  for (auto const& c : cases) {
    IntSet s(c.text);
    EXPECT_EQ(s.toString(), c.printed) << c.text;
    std::ostringstream os;
    os << s;
    EXPECT_EQ(os.str(), c.printed);
    expectIntervalForm(s);
    EXPECT_TRUE(s.isCyclic());
    EXPECT_EQ(s.names(), nullptr);
    // The printed form reads back as the same set.
    EXPECT_EQ(IntSet(s.toString()), s) << c.text;
  }
}

TEST(IntSet, RefusesBadTexts) {
  // Texts out of braces, and numbers that would break the interval form:
  // negative, above 2147483646, or a descending range.
  for (std::string text :
       {"1,2}", "{1,2", "", "{", "}", "1", "{5..1}", "{-1}", "{-3..-1}", "{0..-1}", "{2147483647}",
        "{0..2147483647}", "{4294967296}", "{99999999999999999999}", "{1,3..2}"}) {
    try {
      IntSet s(text);
      ADD_FAILURE() << "accepted " << text << " as " << s;
    } catch (quor::exc::ParseExc const& e) {
      std::string const what = e.what();
      std::string const expect = "Parse exception:  while reading IntSet from '" + text + "'";
      EXPECT_NE(what.find(expect), std::string::npos) << what;
    }
  }
  // A piece that is no number passes on the conversion's error.
  for (std::string text : {"{a}", "{1 }", "{1..x}", "{1-3}"}) {
    try {
      IntSet s(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (quor::exc::ParseExc const&) {
      ADD_FAILURE() << "conversion error expected for " << text;
    } catch (quor::exc::Exc const& e) {
      EXPECT_NE(std::string(e.what()).find("can not convert to integer: "), std::string::npos);
    }
  }
}

TEST(IntSet, SetAlgebra) {
  struct Case {
    const char *a, *b, *unite, *intersect, *minus;
  };
  std::vector<Case> cases = {
      {"{1..5}", "{3..8}", "{1..8}", "{3..5}", "{1,2}"},
      {"{1..3}", "{4..6}", "{1..6}", "{}", "{1..3}"},
      {"{1..3,10..12}", "{4..6}", "{1..6,10..12}", "{}", "{1..3,10..12}"},
      {"{0,1,5..8}", "{3..5}", "{0,1,3..8}", "{5}", "{0,1,6..8}"},
      {"{1..5}", "{7..9}", "{1..5,7..9}", "{}", "{1..5}"},
      {"{1..10}", "{3,4}", "{1..10}", "{3,4}", "{1,2,5..10}"},
      {"{1,2}", "{0,5,6}", "{0..2,5,6}", "{}", "{1,2}"},
      {"{2..6}", "{2..6}", "{2..6}", "{2..6}", "{}"},
      {"{}", "{2..6}", "{2..6}", "{}", "{}"},
      {"{2..6}", "{}", "{2..6}", "{}", "{2..6}"},
      {"{1..5}", "{5..8}", "{1..8}", "{5}", "{1..4}"},
      {"{5..8}", "{1..5}", "{1..8}", "{5}", "{6..8}"},
      {"{5}", "{1..5}", "{1..5}", "{5}", "{}"},
      {"{3..8}", "{3..5}", "{3..8}", "{3..5}", "{6..8}"},
      {"{1..5}", "{3..5}", "{1..5}", "{3..5}", "{1,2}"},
      {"{0,2,4,6}", "{1,3,5}", "{0..6}", "{}", "{0,2,4,6}"},
      {"{0..20}", "{2,5..7,20}", "{0..20}", "{2,5..7,20}", "{0,1,3,4,8..19}"},
      {"{1..3,7..9}", "{0,4..6,10}", "{0..10}", "{}", "{1..3,7..9}"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " with " + c.b);
    IntSet const a(c.a), b(c.b);
    IntSet u = a + b, i = a * b, d = a - b;
    EXPECT_EQ(u.toString(), c.unite);
    EXPECT_EQ(i.toString(), c.intersect);
    EXPECT_EQ(d.toString(), c.minus);
    for (IntSet const* s : {&u, &i, &d}) expectIntervalForm(*s);
    // The operands are untouched: bounds are copied on write.
    EXPECT_EQ(IntSet(c.a), a);
    EXPECT_EQ(IntSet(c.b), b);
  }
}

TEST(IntSet, SetAlgebraMatchesMemberSets) {
  // Random small sets against std::set, over a universe where touching and
  // single-member intervals are frequent.
  std::mt19937 rng(12345);
  auto randomMembers = [&rng]() {
    std::set<int> m;
    int const n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) m.insert(static_cast<int>(rng() % 30));
    return m;
  };
  for (int round = 0; round < 400; ++round) {
    std::set<int> const ma = randomMembers(), mb = randomMembers();
    IntSet const a = fromMembers(ma), b = fromMembers(mb);
    ASSERT_EQ(members(a), ma);
    std::set<int> mu = ma, mi, md;
    mu.insert(mb.begin(), mb.end());
    for (int v : ma) (mb.count(v) ? mi : md).insert(v);
    IntSet const u = a + b, i = a * b, d = a - b;
    ASSERT_EQ(members(u), mu) << a << " + " << b << " = " << u;
    ASSERT_EQ(members(i), mi) << a << " * " << b << " = " << i;
    ASSERT_EQ(members(d), md) << a << " - " << b << " = " << d;
    expectIntervalForm(u);
    expectIntervalForm(i);
    expectIntervalForm(d);
    EXPECT_EQ(u.size(), mu.size());
  }
}

TEST(IntSet, LongInterleavedUnion) {
  IntSet even, odd;
  for (int k = 0; k <= 300; ++k) {
    even << 2 * k;
    odd << 2 * k + 1;
  }
  EXPECT_EQ((even + odd).toString(), "{0..601}");
  EXPECT_EQ((odd + even).toString(), "{0..601}");
  EXPECT_EQ((even - odd), even);
  EXPECT_EQ((even * odd).toString(), "{}");

  // Stride 3: the result keeps many intervals while each one is joined.
  IntSet threes, ones;
  std::set<int> expect;
  for (int k = 0; k <= 300; ++k) {
    threes << 3 * k;
    ones << 3 * k + 1;
    expect.insert({3 * k, 3 * k + 1});
  }
  IntSet const u = threes + ones;
  EXPECT_EQ(members(u), expect);
  EXPECT_EQ(u.bounds().length(), 2u * 301u);
  expectIntervalForm(u);
}

TEST(IntSet, SizeMembershipAndWalk) {
  IntSet const s("{1..3,7,8}");
  EXPECT_EQ(s.size(), 5u);
  EXPECT_EQ(s.min(), 1);
  EXPECT_EQ(s.max(), 8);
  for (int v : {1, 2, 3, 7, 8}) EXPECT_TRUE(s.member(v)) << v;
  for (int v : {-1, 0, 4, 6, 9, 2147483647}) EXPECT_FALSE(s.member(v)) << v;

  IntSet open = s;
  open.setCyclic(false);
  struct Case {
    int v, succ, pred, succOpen, predOpen;
  };
  // pred of a non-member is the largest member, also without wrapping.
  std::vector<Case> cases = {
      {1, 2, 8, 2, -1}, {2, 3, 1, 3, 1},  {3, 7, 2, 7, 2},  {7, 8, 3, 8, 3},
      {8, 1, 7, -1, 7}, {5, 1, 8, -1, 8}, {0, 1, 8, -1, 8}, {2147483647, 1, 8, -1, 8},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(s.succ(c.v), c.succ) << c.v;
    EXPECT_EQ(s.pred(c.v), c.pred) << c.v;
    EXPECT_EQ(open.succ(c.v), c.succOpen) << c.v;
    EXPECT_EQ(open.pred(c.v), c.predOpen) << c.v;
  }
  IntSet const one("{4}");
  EXPECT_EQ(one.succ(4), 4);
  EXPECT_EQ(one.pred(4), 4);
  IntSet const top("{2147483645,2147483646}");
  EXPECT_EQ(top.succ(2147483646), 2147483645);
  EXPECT_EQ(top.pred(2147483645), 2147483646);
}

TEST(IntSet, InsertAndEquality) {
  IntSet s("{1..3}");
  EXPECT_TRUE(s.insert(4));
  EXPECT_EQ(s.toString(), "{1..4}");
  EXPECT_FALSE(s.insert(2));
  EXPECT_EQ(s.toString(), "{1..4}");
  s << 9 << 0;
  EXPECT_EQ(s.toString(), "{0..4,9}");
  EXPECT_TRUE(s.insert(6, 8));
  EXPECT_EQ(s.toString(), "{0..4,6..9}");
  IntSet e;
  EXPECT_TRUE(e.insert(5, 6));
  EXPECT_EQ(e.toString(), "{5,6}");

  EXPECT_EQ(IntSet("{1..3}"), IntSet(1, 3));
  EXPECT_NE(IntSet("{1..3}"), IntSet("{1..4}"));
  EXPECT_NE(IntSet("{1,3}"), IntSet("{1,2}"));
  EXPECT_NE(IntSet("{1..3}"), IntSet());
  EXPECT_EQ(IntSet(), IntSet("{}"));
  EXPECT_EQ((IntSet("{2}") + "{1..3,7}").toString(), "{1..3,7}");
  EXPECT_EQ((IntSet("{9}") + std::string("{1}")).toString(), "{1,9}");
}

TEST(IntSet, CyclicFlagIsAndedByAssignmentAndOperations) {
  IntSet open("{1..3}");
  open.setCyclic(false);
  IntSet cyc("{2..5}");
  IntSet u = cyc;
  EXPECT_TRUE(u.isCyclic());  // a copy keeps the flag
  u += open;
  EXPECT_FALSE(u.isCyclic());
  IntSet assigned("{7}");
  assigned = open;
  EXPECT_FALSE(assigned.isCyclic());
  assigned = cyc;
  EXPECT_FALSE(assigned.isCyclic());  // stays false: the AND of both flags
  IntSet same("{1..3}");
  same += open;  // equal sets: nothing changes, not even the flag
  EXPECT_TRUE(same.isCyclic());
}

std::shared_ptr<IntSet::NameTable> table(IntSet::NameTable t) {
  return std::make_shared<IntSet::NameTable>(std::move(t));
}

TEST(IntSet, NameTables) {
  IntSet colours("{0..2}");
  colours.setNames(table({{0, "red"}, {1, "green"}, {2, "blue"}}));
  EXPECT_EQ(colours[1], "green");
  EXPECT_EQ(colours[7], "");
  EXPECT_EQ(IntSet("{1}")[1], "");

  // Union: entries of the other's table that are missing are added.
  IntSet more("{2..3}");
  more.setNames(table({{2, "azure"}, {3, "black"}}));
  IntSet u = colours + more;
  EXPECT_EQ(u.toString(), "{0..3}");
  EXPECT_EQ(u[2], "blue");  // existing names stay
  EXPECT_EQ(u[3], "black");
  IntSet plain("{5}");
  plain += more;
  EXPECT_EQ(plain[3], "black");

  // Intersection: a new table with the entries both agree on.
  IntSet i = colours * IntSet("{1..2}");
  EXPECT_EQ(i[1], "");
  EXPECT_NE(i.names(), nullptr);
  IntSet j = u * colours;
  EXPECT_EQ(j.toString(), "{0..2}");
  EXPECT_EQ(j[0], "red");

  // Difference: the indices named in the other's table go.
  IntSet d = u - more;
  EXPECT_EQ(d.toString(), "{0,1}");
  EXPECT_EQ(d[0], "red");
  EXPECT_EQ(d[2], "");
  EXPECT_EQ(d[3], "");

  // Equality ignores names.
  IntSet unnamed("{0..2}");
  EXPECT_EQ(colours, unnamed);
}

TEST(IntSet, ChangesNeverReachANameTableSharedWithOtherSets) {
  auto const shared = table({{0, "red"}, {1, "green"}, {2, "blue"}});
  IntSet const original = [&] {
    IntSet s("{0..2}");
    s.setNames(shared);
    return s;
  }();
  IntSet extra("{3}");
  extra.setNames(table({{3, "black"}}));

  IntSet u = original;  // shares the table
  u += extra;
  EXPECT_EQ(u[3], "black");
  EXPECT_EQ(original[3], "");
  EXPECT_EQ(shared->size(), 3u);

  IntSet d = original;
  IntSet named("{1}");
  named.setNames(table({{1, "green"}}));
  d -= named;
  EXPECT_EQ(d[1], "");
  EXPECT_EQ(original[1], "green");

  // Both sides holding the same table: only the changed set loses its names.
  IntSet x = original;
  IntSet y("{2}");
  y.setNames(shared);
  x -= y;
  EXPECT_EQ(x.toString(), "{0,1}");
  EXPECT_EQ(x[0], "");
  EXPECT_EQ(y[2], "blue");
  EXPECT_EQ(original[0], "red");
  EXPECT_EQ(shared->size(), 3u);
}

// Many sets united at once (the colour set definitions' way) and one at a
// time: the same members, the same text, the same names; the cyclic flag
// is the AND of all flags.
TEST(IntSet, UnionOfManyIsTheUnionOneAtATime) {
  auto named = [](char const* text, IntSet::NameTable names) {
    IntSet s(text);
    s.setNames(table(std::move(names)));
    return s;
  };
  IntSet acyclic("{4..6}");
  acyclic.setCyclic(false);
  std::vector<std::vector<IntSet>> cases = {
      {},
      {IntSet("{1..3}")},
      {IntSet("{7}"), IntSet("{1}"), IntSet("{5}"), IntSet("{3}")},
      {IntSet("{1..3}"), IntSet("{4}"), IntSet("{6..9}"), IntSet("{5}")},
      {IntSet("{1..5}"), IntSet("{3..8}"), IntSet("{0,20}"), IntSet("{2..4,19}")},
      {IntSet("{1..3}"), acyclic, IntSet("{9}")},
      {IntSet(), IntSet("{2}"), IntSet()},
      {IntSet("{2147483645}"), IntSet("{0}"), IntSet("{2147483646}")},
      {named("{0..2}", {{0, "red"}, {1, "green"}, {2, "blue"}}),
       named("{2..3}", {{2, "azure"}, {3, "black"}}), IntSet("{9}"), named("{5}", {{5, "white"}})},
      {IntSet("{4}"), named("{1}", {{1, "one"}})},
  };
  // Random lists of small sets, where touching and repeated members are
  // frequent.
  std::mt19937 rng(4711);
  for (int round = 0; round < 200; ++round) {
    std::vector<IntSet> sets(rng() % 9);
    for (IntSet& set : sets)
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) set << static_cast<int>(rng() % 40);
    cases.push_back(sets);
  }
  for (auto const& sets : cases) {
    IntSet folded;
    bool cyclic = true;
    std::string operands;
    for (IntSet const& set : sets) {
      folded += set;
      cyclic = cyclic && set.isCyclic();
      operands += set.toString();
    }
    SCOPED_TRACE(operands);
    IntSet const united = IntSet::unionOf(sets);
    EXPECT_EQ(united.toString(), folded.toString());
    EXPECT_EQ(members(united), members(folded));
    expectIntervalForm(united);
    EXPECT_EQ(united.isCyclic(), cyclic);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(united[i], folded[i]) << i;
  }
  // The tables of the operands stay as they were.
  IntSet const first = named("{0,1}", {{0, "red"}, {1, "green"}});
  IntSet const second = named("{1,2}", {{1, "lime"}, {2, "blue"}});
  IntSet const u = IntSet::unionOf({first, second});
  EXPECT_EQ(u[1], "green");
  EXPECT_EQ(u[2], "blue");
  EXPECT_EQ(first[2], "");
  EXPECT_EQ(second[1], "lime");
}

// Uniting many sets at once, or applying a chain of operations, is work by
// their intervals: it ticks the work meter, which refuses it past the
// allowance and sees a signal on its way.
TEST(IntSet, UnionOfManyIsMeteredAndPolls) {
  namespace work = quor::aux::work;
  using quor::ds::SetOp;
  // As many intervals as steps between two polls, each at least a step.
  std::vector<IntSet> items;
  quor::ds::SetChain<IntSet> chain{
      {SetOp::unite, IntSet(0, static_cast<int>(4 * work::kCheckEvery))}};
  for (int i = 0; i < static_cast<int>(work::kCheckEvery); ++i) {
    items.emplace_back(2 * i, 2 * i);
    chain.push_back({SetOp::subtract, IntSet(2 * i, 2 * i)});
  }
  std::function<void()> const operations[] = {[&] { (void)IntSet::unionOf(items); },
                                              [&] { (void)IntSet::chainOf(chain); }};
  struct Case {
    char const* what;
    std::function<void()> set;
    char const* expected;
  };
  Case const cases[] = {
      {"past the allowance", [] { work::setAllowance(1000, 0); }, "too much work"},
      {"interrupted", [] { PROG_WAS_INTERRUPTED = 1; }, "caught CTRL-C"},
  };
  for (auto const& c : cases) {
    for (auto const& operation : operations) {
      // Work outside a run is never refused: the union is metered in one.
      work::Run const run;
      c.set();
      std::string stopped = "not stopped";
      try {
        operation();
      } catch (quor::exc::Exc const& e) {
        stopped = e.what();
      }
      PROG_WAS_INTERRUPTED = 0;
      work::resetAllowance();
      EXPECT_NE(stopped.find(c.expected), std::string::npos) << c.what << ": " << stopped;
    }
  }
}

// Membership of a set of few intervals walks them; of many, it looks the
// value up in an array of the bounds, made once and dropped by every
// change. Both ways answer as the members do, before and after each change.
TEST(IntSet, MembershipOfFewAndManyIntervals) {
  auto spaced = [](int intervals, int from) {
    IntSet s;
    for (int k = 0; k < intervals; ++k) s.insert(from + 5 * k, from + 5 * k + (k % 3));
    return s;
  };
  auto expectMembers = [](IntSet const& s, std::string const& what) {
    std::set<int> const m = members(s);
    int const top = s.empty() ? 10 : s.max() + 3;
    for (int v = -1; v <= top; ++v) EXPECT_EQ(s.member(v), m.count(v) == 1) << what << " " << v;
    EXPECT_FALSE(s.member(2147483647)) << what;
  };
  struct Change {
    char const* what;
    std::function<void(IntSet&)> apply;
  };
  Change const changes[] = {
      {"nothing", [](IntSet&) {}},
      {"united", [](IntSet& s) { s += IntSet("{1..13,500}"); }},
      {"intersected", [](IntSet& s) { s *= IntSet("{0..60,120..400}"); }},
      {"subtracted", [](IntSet& s) { s -= IntSet("{5..30}"); }},
      {"a member inserted", [](IntSet& s) { s.insert(1000); }},
      {"assigned", [](IntSet& s) { s = IntSet("{2,4,6}"); }},
      {"emptied", [](IntSet& s) { s -= s; }},
  };
  for (int intervals : {3, 16, 17, 100}) {
    for (auto const& c : changes) {
      IntSet s = spaced(intervals, 2);
      IntSet const copy = s;
      std::string const what = std::to_string(intervals) + " intervals, " + c.what;
      expectMembers(s, what + " (before)");
      c.apply(s);
      expectMembers(s, what);
      // A copy made before the change keeps its own members.
      EXPECT_EQ(members(copy), members(spaced(intervals, 2))) << what;
      expectMembers(copy, what + " (the copy)");
    }
  }
}

}  // namespace
