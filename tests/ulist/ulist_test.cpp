/*
 * Tests of UList, a reference-counted, copy-on-write singly linked list of unsigned values, and of
 * NodesPool, which hands out and takes back its nodes. Every list holds a head node and a tail
 * node besides its elements; the tests write the length into head()->value, the reference count
 * into tail()->value and the last pointer into tail()->next. The pool and statistic_ are
 * process-wide, so tests take a Snapshot first and compare differences. expectSound walks the
 * chain after each change to check length and last pointer.
 */
#include <quor/ulist/nodes_pool.h>
#include <quor/ulist/ulist.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quor::ulist::Node;
using quor::ulist::NodesPool;
using quor::ulist::UList;
using quor::ulist::ULItor;

// Appends in vector order, so the merge cases must pass their operands already sorted.
UList make(std::vector<unsigned> const& values) {
  UList l;
  for (unsigned v : values) l.append(v);
  return l;
}

// The iterator tests false once it has passed the last element.
std::vector<unsigned> values(UList const& l) {
  std::vector<unsigned> out;
  for (ULItor it = l.begin(); it; ++it) out.push_back(*it);
  return out;
}

// The representation must hold: length, last pointer and the end of the chain.
void expectSound(UList const& l) {
  // An empty list has no tail node at all, so there is no chain to walk.
  if (l.empty()) {
    EXPECT_EQ(l.tail(), nullptr);
    return;
  }
  std::uint32_t n = 0;
  Node* last = nullptr;
  // Counts nodes from first() until next is null; for {1,2,3} n is 3 and last is the node holding
  // 3.
  for (Node* p = l.first(); p != nullptr; p = p->next) {
    ++n;
    last = p;
  }
  EXPECT_EQ(n, l.length());
  EXPECT_GE(n, 1u);
  EXPECT_EQ(last, l.last());
}

// Counters of the process-wide pool and statistics, to compare before/after.
struct Snapshot {
  // Default member initialisers read the counters when the Snapshot is declared.
  std::uint64_t got = UList::pool_.nodesGot();
  std::uint64_t put = UList::pool_.nodesPut();
  std::uint64_t free = UList::getNrFreeNodes();
  UList::Statistic st = UList::statistic_;
};

TEST(UList, CopyOnWriteLeavesTheOriginal) {
  Snapshot before;
  UList a(5);
  // Copying shares the nodes and raises the count to 2; b's append then detaches b.
  UList b(a);
  EXPECT_EQ(a.head(), b.head());
  EXPECT_EQ(a.refCount(), 2u);
  b.append(6);
  EXPECT_EQ(values(a), (std::vector<unsigned>{5}));
  EXPECT_EQ(values(b), (std::vector<unsigned>{5, 6}));
  EXPECT_EQ(a.refCount(), 1u);
  EXPECT_EQ(b.refCount(), 1u);
  EXPECT_NE(a.head(), b.head());
  // The construction of a and the private copy made for b.
  EXPECT_EQ(UList::statistic_.newLists_ - before.st.newLists_, 2u);
  expectSound(a);
  expectSound(b);
}

TEST(UList, EveryChangeOfASharedListCopies) {
  struct Case {
    const char* name;
    void (*change)(UList&);
    std::vector<unsigned> expect;
  };
  // Each change runs on a shared copy of a fresh {1,2,3}: shift(-1) adds -1 to every value, and
  // merge with {0,2,4} keeps only one 2.
  std::vector<Case> cases = {
      {"append", [](UList& l) { l.append(9); }, {1, 2, 3, 9}},
      {"prepend", [](UList& l) { l.prepend(0); }, {0, 1, 2, 3}},
      {"delFirst", [](UList& l) { l.delFirst(); }, {2, 3}},
      {"delValue", [](UList& l) { l.delValue(3); }, {1, 2}},
      {"shift", [](UList& l) { l.shift(-1); }, {0, 1, 2}},
      {"merge",
       [](UList& l) {
         UList o = make({0, 2, 4});
         l.merge(o);
       },
       {0, 1, 2, 3, 4}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    UList original = make({1, 2, 3});
    UList shared(original);
    c.change(shared);
    EXPECT_EQ(values(original), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(values(shared), c.expect);
    EXPECT_EQ(original.refCount(), 1u);
    expectSound(original);
    expectSound(shared);
  }
}

TEST(UList, PositionsFollowThePrivateCopy) {
  UList a = make({10, 20, 30});
  UList b(a);
  // pos starts at the first element, 10.
  ULItor pos(b);
  ++pos;  // at 20
  Node* old = pos.node();
  // b is shared, so the removal happens on a private copy and pos is moved onto the copy's
  // matching node.
  b.delNext(pos);
  EXPECT_NE(pos.node(), old);
  EXPECT_EQ(*pos, 20u);
  EXPECT_EQ(pos.node(), b.last());  // the removed 30 was the last element
  EXPECT_EQ(values(b), (std::vector<unsigned>{10, 20}));
  EXPECT_EQ(values(a), (std::vector<unsigned>{10, 20, 30}));

  UList c(a);
  ULItor first(c);
  // Writing the value a node already holds keeps the sharing; a new value forces a copy and moves
  // first into it.
  c.setVal(first, 10);  // same value: no copy
  EXPECT_EQ(c.head(), a.head());
  c.setVal(first, 11);
  EXPECT_EQ(first.node(), c.first());
  EXPECT_EQ(values(c), (std::vector<unsigned>{11, 20, 30}));
  EXPECT_EQ(values(a), (std::vector<unsigned>{10, 20, 30}));
  expectSound(b);
  expectSound(c);
}

TEST(UList, ShiftByZeroOnASharedListCopiesNothing) {
  UList a = make({1, 2});
  UList b(a);
  Snapshot before;
  // A shift of 0 changes no value, so no node is taken from the pool.
  b.shift(0);
  EXPECT_EQ(a.head(), b.head());
  EXPECT_EQ(UList::pool_.nodesGot(), before.got);
  // -3 becomes 2^32-3, so 1 and 2 become 0xFFFFFFFE and 0xFFFFFFFF.
  b.shift(-3);  // wraps modulo 2^32
  EXPECT_EQ(values(b), (std::vector<unsigned>{0xFFFFFFFEu, 0xFFFFFFFFu}));
}

TEST(UList, EqualityCountsAndShares) {
  UList a = make({1, 2, 3});
  UList b = make({1, 2, 3});
  Snapshot s0;
  // Two separate equal lists are compared element by element, after which b takes a's nodes.
  EXPECT_TRUE(a == b);
  EXPECT_EQ(UList::statistic_.slowEqual_ - s0.st.slowEqual_, 1u);
  EXPECT_EQ(a.head(), b.head());
  EXPECT_EQ(a.refCount(), 2u);
  // b's nodes (head, tail, three elements) went back to the pool.
  EXPECT_EQ(UList::getNrFreeNodes() - s0.free, 5u);
  // Both now have one head, which counts as a fast equal.
  EXPECT_TRUE(a == b);
  EXPECT_EQ(UList::statistic_.fastEqual_ - s0.st.fastEqual_, 1u);

  struct Case {
    std::vector<unsigned> x, y;
    bool equal;
    std::uint64_t UList::Statistic::*counter;
  };
  std::vector<Case> cases = {
      {{1, 2}, {1, 2, 3}, false, &UList::Statistic::lengthNotEqual_},
      {{1, 2, 3}, {1, 2, 4}, false, &UList::Statistic::notEqual_},
      {{7}, {7}, true, &UList::Statistic::slowEqual_},
  };
  for (auto const& c : cases) {
    UList x = make(c.x), y = make(c.y);
    Snapshot s;
    EXPECT_EQ(x == y, c.equal);
    // The pointer-to-member picks the one counter each case must raise by exactly 1.
    EXPECT_EQ(UList::statistic_.*c.counter - s.st.*c.counter, 1u);
  }
}

TEST(UList, EqualityKeepsTheMoreSharedList) {
  // On a tie the second argument takes the first's list.
  UList a = make({4, 5}), b = make({4, 5});
  Node* aHead = a.head();
  // Both counts are 1, so b gives up its nodes and takes a's.
  EXPECT_TRUE(a == b);
  EXPECT_EQ(b.head(), aHead);

  // The list with the smaller reference count is given up, whichever side.
  UList c = make({4, 5});
  UList c2(c);
  UList d = make({4, 5});
  Node* cHead = c.head();
  // c's count is 2 (c and c2) and d's is 1, so d gives up its list although it is the left
  // operand; c, c2 and d then share a count of 3.
  EXPECT_TRUE(d == c);
  EXPECT_EQ(d.head(), cHead);
  EXPECT_EQ(c.refCount(), 3u);
}

TEST(UList, EmptyListsCompareWithoutStatistics) {
  UList e1, e2;
  UList one(1);
  Snapshot s;
  // Comparisons that involve an empty list move none of the four equality counters.
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == one);
  EXPECT_FALSE(one == e1);
  UList::Statistic const& now = UList::statistic_;
  EXPECT_EQ(now.fastEqual_ + now.slowEqual_ + now.notEqual_ + now.lengthNotEqual_,
            s.st.fastEqual_ + s.st.slowEqual_ + s.st.notEqual_ + s.st.lengthNotEqual_);
}

TEST(UList, Merge) {
  struct Case {
    std::vector<unsigned> a, b, expect;
  };
  std::vector<Case> cases = {
      {{1, 3, 5}, {2, 3, 6}, {1, 2, 3, 5, 6}},
      {{}, {4, 8}, {4, 8}},
      {{4, 8}, {}, {4, 8}},
      {{1, 1, 2}, {2, 3}, {1, 1, 2, 3}},  // duplicates inside an operand stay
      {{1, 2}, {5, 6}, {1, 2, 5, 6}},
      {{0x80000000u}, {1}, {1, 0x80000000u}},  // unsigned order
  };
  for (auto const& c : cases) {
    UList a = make(c.a), b = make(c.b);
    // Values equal across the operands appear once; b is left as it was.
    a.merge(b);
    EXPECT_EQ(values(a), c.expect);
    EXPECT_EQ(values(b), c.b);
    expectSound(a);
  }
  UList empty, other = make({1, 2});
  empty.merge(other);
  // Merging into an empty list makes it share the other's nodes, and merging equal lists makes x
  // share y's.
  EXPECT_EQ(empty.head(), other.head());
  UList x = make({3, 4}), y = make({3, 4});
  x.merge(y);
  EXPECT_EQ(x.head(), y.head());
}

TEST(UList, Deletion) {
  struct Case {
    std::vector<unsigned> list;
    unsigned value;
    std::vector<unsigned> expect;
  };
  // delValue never removes the first element.
  std::vector<Case> cases = {
      {{4, 7, 4}, 4, {4, 7}}, {{4, 7}, 9, {4, 7}}, {{4}, 4, {4}}, {{}, 4, {}},
      {{1, 2, 3}, 3, {1, 2}},
  };
  for (auto const& c : cases) {
    UList l = make(c.list);
    // Removing the last element (3 from {1,2,3}) must move the last pointer, which expectSound
    // checks.
    l.delValue(c.value);
    EXPECT_EQ(values(l), c.expect);
    expectSound(l);
  }
  UList single(8);
  Snapshot before;
  // The element, the head and the tail all go back: 3 nodes.
  single.delFirst();
  EXPECT_TRUE(single.empty());
  EXPECT_EQ(single.tail(), nullptr);
  EXPECT_EQ(UList::getNrFreeNodes() - before.free, 3u);
  single.delFirst();  // an empty list stays empty
  EXPECT_TRUE(single.empty());
}

TEST(UList, ReleaseReturnsNodesToThePool) {
  for (unsigned n : {1u, 2u, 50u}) {
    UList l;
    for (unsigned i = 0; i < n; ++i) l.append(i);
    UList shared(l);
    Snapshot before;
    // shared drops its reference only, so no node is freed until l, the last holder, clears.
    shared.clear();  // only a reference
    EXPECT_EQ(UList::getNrFreeNodes(), before.free);
    l.clear();
    // n elements plus head and tail, e.g. 52 for 50 values.
    EXPECT_EQ(UList::getNrFreeNodes() - before.free, n + 2);
    EXPECT_EQ(UList::pool_.nodesPut() - before.put, n + 2);
  }
  // Assignment releases the old list too.
  UList a = make({1, 2, 3}), b(9);
  Snapshot before;
  // a's three elements, head and tail return to the pool (5), and a now shares b.
  a = b;
  EXPECT_EQ(UList::getNrFreeNodes() - before.free, 5u);
  EXPECT_EQ(b.refCount(), 2u);
  UList& alias = a;
  a = alias;  // self-assignment changes nothing
  EXPECT_EQ(b.refCount(), 2u);
}

TEST(UList, NotCountedListsAreNeverChangedOrFreed) {
  UList fixed = make({1, 2});
  // kNotCounted in the tail marks the list as uncounted, which refCount reads back at 833.
  fixed.tail()->value = UList::kNotCounted;
  Node* head = fixed.head();
  {
    UList copy(fixed);
    EXPECT_EQ(fixed.refCount(), UList::kNotCounted);
    copy.append(3);  // works on a private copy
    EXPECT_NE(copy.head(), head);
    EXPECT_EQ(copy.refCount(), 1u);
    UList same = make({1, 2});
    // Sharing after the equality test does not raise the marked count or free the list.
    EXPECT_TRUE(same == fixed);  // the uncounted list survives the sharing
    EXPECT_EQ(same.head(), head);
  }
  EXPECT_EQ(values(fixed), (std::vector<unsigned>{1, 2}));
  // A count of 1 lets fixed's destructor free the nodes.
  fixed.tail()->value = 1;  // hand it back to counting so that it is freed
}

TEST(UList, Print) {
  struct Case {
    std::vector<unsigned> list;
    std::string text;
  };
  // An empty list prints a fixed phrase; otherwise each value is followed by a space.
  std::vector<Case> cases = {{{}, "empty list\n"}, {{1, 2}, "1 2 \n"}};
  for (auto const& c : cases) {
    UList l = make(c.list);
    testing::internal::CaptureStdout();
    l.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
  testing::internal::CaptureStdout();
  UList::printStatistic();
  std::string stat = testing::internal::GetCapturedStdout();
  // Only the labels are checked, since the counts depend on every test run before.
  for (const char* label :
       {"new lists created: ", "fast equal: ", "length not equal: ", "slow equal: ", "not equal: ",
        "chunks got: ", "totally nodes in chunks: ", "totally nodes used: ", "nodes got: ",
        "nodes put: ", "nodes reused: "})
    EXPECT_NE(stat.find(label), std::string::npos) << label;
}

TEST(UListDeathTest, CheckListAbortsOnDamage) {
  UList l = make({1, 2, 3});
  testing::internal::CaptureStdout();
  // A sound list prints nothing.
  l.checkList();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A length shorter than the chain.
  EXPECT_DEATH(
      {
        l.head()->value = 2;
        l.checkList();
      },
      "");
  // A wrong last pointer is reported without aborting.
  UList m = make({1, 2, 3});
  // The real last pointer is saved and replaced by the first element, then restored at the end
  // before m is destroyed.
  Node* last = m.tail()->next;
  m.tail()->next = m.first();
  testing::internal::CaptureStdout();
  m.checkList();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "false last pointer!\n1 2 3 \n");
  m.tail()->next = last;
}

TEST(NodesPool, HandsOutFreshThenReusedNodes) {
  NodesPool pool;
  // The first getNode takes a chunk of 1024, leaving 1023 free.
  Node* n = pool.getNode();
  EXPECT_EQ(pool.getNrFreeNodes(), 1023u);
  EXPECT_EQ(n->next, nullptr);
  EXPECT_EQ(n->value, 0u);
  n->value = 77;
  n->next = n;
  // putNode ignores nullptr, so nodesPut counts only the one node.
  pool.putNode(n);
  pool.putNode(nullptr);
  EXPECT_EQ(pool.nodesPut(), 1u);
  // The node just put back is handed out first, with value and next reset.
  Node* again = pool.getNode();
  EXPECT_EQ(again, n);
  EXPECT_EQ(again->value, 0u);  // zeroed on the way out
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(pool.nodesReused(), 1u);
  EXPECT_EQ(pool.nodesUsed(), 1u);

  // A chain goes back at once, and a smaller chunk size applies to the next chunk.
  NodesPool small;
  // With chunks of 2, a and b empty the first chunk and c takes a second one, leaving 1 free.
  small.setChunkSize(2);
  Node* a = small.getNode();
  Node* b = small.getNode();
  Node* c = small.getNode();  // second chunk
  EXPECT_EQ(small.getNrFreeNodes(), 1u);
  a->next = b;
  b->next = c;
  // The whole chain a to c goes back in one call with its count of 3, giving 4 free nodes.
  small.putLinkedList(a, c, 3);
  EXPECT_EQ(small.getNrFreeNodes(), 4u);
  EXPECT_EQ(small.getNode(), a);
  EXPECT_EQ(small.getNode(), b);
  // Three nodes before the chain went back plus the two taken since.
  EXPECT_EQ(small.nodesGot(), 5u);
}

}  // namespace
