// Firing action lists on sets of markings: single steps, union, limit,
// fixpoint, unbounded places, and the store's limits while firing.

#include "al_test_util.h"

#include <quor/auxi/log.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace idd_test;
using quor::exc::Exc;
using quor::idd::fireAL;
using quor::idd::fireFixpAL;
using quor::idd::fireStatesLim;
using quor::idd::fireUnioAL;
using quor::idd::intsec;
using quor::idd::unbFireAL;
using quor::idd::unio;

using Marking = std::vector<std::uint32_t>;
using Markings = std::set<Marking>;

// --- an oracle on explicit markings -----------------------------------------

bool enabled(AL<ALEl> const& al, Marking const& m) {
  // A marking enables the list only if each element's place lies in the element's half-open
  // interval [lo, hi), where oo leaves the top open. An empty list is enabled everywhere, and an
  // interval such as [3, 1) or [2, 2) enables nothing.
  for (unsigned i = 0; i < al.size(); ++i) {
    ALEl const& e = al[i];
    if (m[e.var] < e.lo || (e.hi != oo && m[e.var] >= e.hi)) return false;
  }
  return true;
}

// Applies the elements in list order to each enabled marking, carrying a vector of partial results
// from element to element. An ASSIGN branches into one marking per assigned value, so an empty
// assigned interval drops the marking. The set merges duplicate successors.
Markings successors(Markings const& from, AL<ALEl> const& al) {
  Markings out;
  for (Marking const& m : from) {
    if (!enabled(al, m)) continue;
    std::vector<Marking> next{m};
    for (unsigned i = 0; i < al.size(); ++i) {
      ALEl const& e = al[i];
      std::vector<Marking> step;
      for (Marking n : next) {
        if (e.type == SHIFT) {
          // A negative shift is added as its unsigned wrap-around, which under modulo 2^32
          // arithmetic lowers the count: -1 adds 0xFFFFFFFF and so takes 3 to 2.
          n[e.var] += static_cast<std::uint32_t>(e.shift);
          step.push_back(n);
        } else if (e.type == ASSIGN) {
          // Assign [5, 7) turns one marking into two, with the place at 5 and at 6.
          for (std::uint32_t v = e.assignLo; v < e.assignHi; ++v) {
            n[e.var] = v;
            step.push_back(n);
          }
        } else {
          step.push_back(n);
        }
      }
      // After the swap, next holds the markings produced by every element so far, and step is
      // rebuilt empty for the following element.
      next.swap(step);
    }
    out.insert(next.begin(), next.end());
  }
  return out;
}

// Breadth-first search over all lists. A marking is queued only when insert reports it new, so
// each marking is expanded once. The loop returns only if the reachable markings are finite.
Markings closure(Markings const& from, std::vector<AL<ALEl> const*> const& lists) {
  Markings seen = from;
  std::deque<Marking> todo(from.begin(), from.end());
  while (!todo.empty()) {
    Marking const m = todo.front();
    todo.pop_front();
    for (AL<ALEl> const* al : lists)
      for (Marking const& n : successors({m}, *al))
        if (seen.insert(n).second) todo.push_back(n);
  }
  return seen;
}

Markings set(std::vector<Marking> const& ms) { return Markings(ms.begin(), ms.end()); }

// --- the cases of single elements ---------------------------------------------

TEST_F(StoreTest, SingleElementFirings) {
  // box takes half-open sides, so x02 holds x in {0, 1, 2}, x03 holds x from 0 to 3, and x0and2
  // holds x = 0 and x = 2, with y = z = 0 throughout.
  Idd const x02 = box({{0, 3}, {0, 1}, {0, 1}});
  Idd const x03 = box({{0, 4}, {0, 1}, {0, 1}});
  Idd const x0and2 = unio(box({{0, 1}, {0, 1}, {0, 1}}), box({{2, 3}, {0, 1}, {0, 1}}));
  struct Case {
    char const* what;
    Idd const* states;
    ALEl e;
    std::vector<std::uint32_t> xs;  // the values of x afterwards (y = z = 0)
  };
  // The downward cases show that firing happens only where the result stays non-negative. In x03
  // only x = 3 takes -3, giving 0, and in x0and2 only x = 2 takes -2. Empty intervals, whether
  // enabling or assigned, leave no marking.
  Case const cases[] = {
      {"shift +1 on [0, oo)", &x02, element(0, 0, oo, SHIFT, 1), {1, 2, 3}},
      {"shift -1 on [1, oo)", &x02, element(0, 1, oo, SHIFT, -1), {0, 1}},
      {"nop on [1, 2)", &x03, element(0, 1, 2, NOP), {1}},
      {"assign [5, 7)", &x03, element(0, 0, oo, ASSIGN, 0, 5, 7), {5, 6}},
      {"assign [0, 2) on [2, 3)", &x03, element(0, 2, 3, ASSIGN, 0, 0, 2), {0, 1}},
      {"shift +2 on [1, 3)", &x03, element(0, 1, 3, SHIFT, 2), {3, 4}},
      {"shift -3 on [0, oo): only counts from 3", &x03, element(0, 0, oo, SHIFT, -3), {0}},
      {"shift -2 on [0, oo) with 0 marked", &x0and2, element(0, 0, oo, SHIFT, -2), {0}},
      {"nothing enabled above", &x02, element(0, 5, oo, NOP), {}},
      {"empty enabling interval", &x03, element(0, 2, 2, NOP), {}},
      {"empty enabling interval, shift", &x03, element(0, 3, 1, SHIFT, 1), {}},
      {"empty assigned interval", &x03, element(0, 0, oo, ASSIGN, 0, 4, 4), {}},
  };
  // Each result must be reduced and must hold exactly the expected markings over three places with
  // counts below 12. It must also match the unbounded firing, since these inputs test every place.
  for (auto const& c : cases) {
    auto const al = makeList({c.e});
    Idd const r = fireAL(*c.states, al.get());
    expectReduced(r.getRoot());
    Markings expected;
    for (std::uint32_t x : c.xs) expected.insert({x, 0, 0});
    EXPECT_EQ(members(r, 3, 12), expected) << c.what;
    EXPECT_EQ(r.getRoot(), unbFireAL(*c.states, al.get()).getRoot()) << c.what;
  }
  // The downward shift leaves no bound 0 behind.
  auto const down = makeList({element(0, 1, oo, SHIFT, -1)});
  // x02 shifted down gives x in {0, 1}, so the root needs a single bound, 2, between its kept and
  // dropped parts.
  Node const& n = Idd::getNode(fireAL(x02, down.get()).getRoot());
  EXPECT_EQ(n.var, 0u);
  EXPECT_EQ(values(n.bounds), (std::vector<std::uint32_t>{2}));
}

TEST_F(StoreTest, AssignWithoutUpperEndStopsBelowTheLargestCount) {
  Idd const x1 = box({{1, 2}, {0, 1}, {0, 1}});
  // An open assigned interval gives every count from 5 to 0xFFFFFFFE, that is 0xFFFFFFFF - 5 =
  // 4294967290 markings; the largest count stays out.
  auto const al = makeList({element(0, 0, oo, ASSIGN, 0, 5, oo)});
  Idd const r = fireAL(x1, al.get());
  EXPECT_TRUE(contains(r, {5, 0, 0}));
  EXPECT_TRUE(contains(r, {0xFFFFFFFEu, 0, 0}));
  EXPECT_FALSE(contains(r, {0xFFFFFFFFu, 0, 0}));
  EXPECT_FALSE(contains(r, {4, 0, 0}));
  EXPECT_EQ(quor::idd::getStateNr(r).toString(), std::to_string(0xFFFFFFFFu - 5));
  // Still bounded: it can be fired again.
  auto const nop = makeList({element(0, 0, oo, NOP)});
  // A NOP on [0, oo) keeps every marking, so firing again gives back the same root.
  EXPECT_EQ(fireAL(r, nop.get()).getRoot(), r.getRoot());
}

TEST_F(StoreTest, EmptyListsAndLimits) {
  Idd const s = box({{0, 3}, {1, 2}, {0, 1}}), t = box({{5, 6}, {0, 1}, {0, 1}});
  // With no elements every marking is enabled and none changes, so each firing returns its input,
  // and the union form returns the union of s and t.
  AL<ALEl> const none(0);
  EXPECT_EQ(fireAL(s, &none).getRoot(), s.getRoot());
  EXPECT_EQ(unbFireAL(s, &none).getRoot(), s.getRoot());
  EXPECT_EQ(fireFixpAL(s, &none).getRoot(), s.getRoot());
  EXPECT_EQ(fireUnioAL(s, t, &none).getRoot(), unio(s, t).getRoot());
  auto const inc = makeList({element(1, 0, oo, SHIFT, 1)});
  // fireStatesLim keeps only the fired markings inside its second set. An empty limit leaves
  // nothing and ALL leaves the plain firing. The limit x in [1, 2) leaves only (1, 2, 0) of the
  // y-incremented markings with x from 0 to 2.
  EXPECT_EQ(fireStatesLim(s, Idd(Idd::EMPTY), inc.get()).getRoot(), 0u);
  EXPECT_EQ(fireStatesLim(s, Idd(Idd::ALL), inc.get()).getRoot(), fireAL(s, inc.get()).getRoot());
  EXPECT_EQ(members(fireStatesLim(s, range(0, 1, 2), inc.get()), 3, 6), set({{1, 2, 0}}));
  // A null list is an error, not an empty list.
  EXPECT_THROW(fireAL(s, nullptr), Exc);
}

TEST_F(StoreTest, FixpointOfACounter) {
  Idd const zero = box({{0, 1}, {0, 1}, {0, 1}});
  // x counts up while below 3, so the fixpoint from 0 reaches x from 0 to 3, the box with side [0,
  // 4).
  auto const inc = makeList({element(0, 0, 3, SHIFT, 1)});
  Idd const reach = fireFixpAL(zero, inc.get());
  EXPECT_EQ(reach.getRoot(), box({{0, 4}, {0, 1}, {0, 1}}).getRoot());
  // Above the counted place the levels are copied, each saturating alone.
  Idd const two = box({{0, 2}, {0, 1}, {0, 1}});
  // Each of x = 0 and x = 1 takes y from 0 through 2 on its own.
  auto const incY = makeList({element(1, 0, 2, SHIFT, 1)});
  EXPECT_EQ(fireFixpAL(two, incY.get()).getRoot(), box({{0, 2}, {0, 3}, {0, 1}}).getRoot());
}

// --- random sets and lists against the oracle -------------------------------

class FiringOracle : public StoreTest {
 protected:
  // A union of one to three random boxes. Every side starts below 5 and is at most 3 wide, so
  // counts start below 7.
  Idd randomStates(std::mt19937& rng) {
    std::uniform_int_distribution<std::uint32_t> lo(0, 4), width(1, 3), boxes(1, 3);
    Idd d(Idd::EMPTY);
    for (std::uint32_t b = boxes(rng); b > 0; --b) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;
      for (int v = 0; v < 3; ++v) {
        std::uint32_t const l = lo(rng);
        sides.push_back({l, l + width(rng)});
      }
      d = unio(d, box(sides));
    }
    return d;
  }

  // Elements on one to three places; every growth is bounded, so that the
  // reachable markings stay few and small.
  std::unique_ptr<AL<ALEl>> randomList(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 3), small(0, 3), coin(0, 1);
    std::vector<ALEl> els;
    for (std::uint32_t v = 0; v < 3; ++v) {
      // A place is skipped on a coin toss, but z is never skipped while the list is still empty,
      // so each list has at least one element.
      if (coin(rng) == 0 && !(v == 2 && els.empty())) continue;
      std::uint32_t const lo = static_cast<std::uint32_t>(small(rng));
      // hi lies from lo + 1 to lo + 4, so every enabling interval is non-empty and ends at 7 at
      // most.
      std::uint32_t const hi = lo + 1 + static_cast<std::uint32_t>(small(rng));
      switch (kind(rng)) {
        case 0:
          els.push_back(element(v, lo, coin(rng) ? oo : hi, NOP));
          break;
        case 1:
          els.push_back(element(v, lo, hi, SHIFT, 1 + coin(rng)));
          break;
        case 2: {
          // A downward shift of 1 or 2 is enabled only from lo + down, so it never takes a count
          // below lo.
          std::int32_t const down = 1 + coin(rng);
          els.push_back(element(v, lo + static_cast<std::uint32_t>(down), coin(rng) ? oo : hi + 2,
                                SHIFT, -down));
          break;
        }
        default:
          // Assigned values lie in [lo, hi + 1), so they are at most 7.
          els.push_back(element(v, lo, coin(rng) ? oo : hi, ASSIGN, 0, lo, hi + 1));
          break;
      }
    }
    return makeList(els);
  }
};

TEST_F(FiringOracle, StepsUnionsLimitsAndFixpointsAgreeWithExplicitMarkings) {
  // A fixed seed makes every run draw the same 60 rounds, so a failing round number can be
  // reproduced.
  std::mt19937 rng(107);
  for (int round = 0; round < 60; ++round) {
    Idd const s = randomStates(rng), t = randomStates(rng);
    auto const al = randomList(rng);
    // Counts start at 6 at most. Upward shifts fire only below 7 and add at most 2, and assigned
    // values stay under 8. Every reachable count is therefore below 9, and the grid of 16 values
    // sees them all.
    Markings const ms = members(s, 3, 16);
    Markings const next = successors(ms, *al);

    Idd const fired = fireAL(s, al.get());
    expectReduced(fired.getRoot());
    ASSERT_EQ(members(fired, 3, 16), next) << round;
    EXPECT_EQ(unbFireAL(s, al.get()).getRoot(), fired.getRoot()) << round;

    Idd const united = fireUnioAL(s, t, al.get());
    // Firing with union adds the fired markings to the second set: with t it must give the union
    // of t and fired, and with s itself the union of s and fired.
    EXPECT_EQ(united.getRoot(), unio(t, fired).getRoot()) << round;
    Idd const self = fireUnioAL(s, s, al.get());
    EXPECT_EQ(self.getRoot(), unio(s, fired).getRoot()) << round;

    Idd const lim = fireStatesLim(s, t, al.get());
    // The limited firing must be the fired set cut down to t.
    EXPECT_EQ(lim.getRoot(), intsec(fired, t).getRoot()) << round;

    Idd const fix = fireFixpAL(s, al.get());
    expectReduced(fix.getRoot());
    // The fixpoint must hold exactly the markings the breadth-first closure reaches. It must also
    // stay the same under one more fixpoint, and its state number must equal their count.
    ASSERT_EQ(members(fix, 3, 16), closure(ms, {al.get()})) << round;
    EXPECT_EQ(fireFixpAL(fix, al.get()).getRoot(), fix.getRoot()) << round;
    EXPECT_EQ(quor::idd::getStateNr(fix).toString(),
              std::to_string(closure(ms, {al.get()}).size()));
  }
}

// --- places without a node, and unbounded counts -------------------------------

TEST_F(StoreTest, BoundedFiringNeedsTheElementsPlaces) {
  // freeY and ALL have no node for y, the place the lists test, and every case below must fail
  // with its own message.
  Idd const noY = box({{1, 2}, {0, 0xFFFFFFFFu}, {0, 1}});  // y from 0 up to 2^32 - 1
  Idd const freeY = intsec(Idd(Idd::EQUAL, 0, 1), Idd(Idd::EQUAL, 2, 0));  // y not tested
  auto const onY = makeList({element(1, 0, oo, NOP)});
  auto const onYZ = makeList({element(1, 0, oo, NOP), element(2, 0, 1, SHIFT, 1)});
  struct Case {
    char const* what;
    std::function<void()> run;
    std::string message;
  };
  Case const cases[] = {
      {"fireAL", [&] { fireAL(freeY, onY.get()); }, "unbounded place met in fireAL\n"},
      {"fireAL on ALL", [&] { fireAL(Idd(Idd::ALL), onY.get()); },
       "unbounded place met in fireAL\n"},
      {"fireFixpAL", [&] { fireFixpAL(freeY, onY.get()); },
       "unbounded place met in fireFixpAL: 1 \n"},
      {"fireFixpAL on ALL", [&] { fireFixpAL(Idd(Idd::ALL), onYZ.get()); },
       "unbounded place met in fireFixpAL: 1 \n"},
      {"fireUnioAL of ALL", [&] { fireUnioAL(Idd(Idd::ALL), noY, onY.get()); },
       "unbounded place met in fireUnioAL:1 root1:1 root2:" + std::to_string(noY.getRoot()) + "\n"},
      {"fireUnioAL", [&] { fireUnioAL(freeY, freeY, onY.get()); },
       "unbounded place met in fireUnio"},
  };
  for (auto const& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what;
    } catch (Exc const& e) {
      // The message must match after the position prefix, and the error must be raised in the
      // store's own file, named idd.
      EXPECT_EQ(afterPosition(e.what()), "Exception: " + c.message) << c.what;
      EXPECT_STREQ(e.origin().file, "idd") << c.what;
    }
  }
  // The other diagram must test the places the first one does.
  Idd const s = box({{1, 2}, {0, 1}, {0, 1}});
  // onlyY tests y and z but not x, which s does test; the message names both roots.
  Idd const onlyY = intsec(Idd(Idd::EQUAL, 1, 0), Idd(Idd::EQUAL, 2, 0));
  try {
    fireUnioAL(s, onlyY, onY.get());
    ADD_FAILURE() << "other lacks x";
  } catch (Exc const& e) {
    EXPECT_EQ(e.getMsg(),
              "unbounded place met in fireUnioAL:1 root1:" + std::to_string(s.getRoot()) +
                  " root2:" + std::to_string(onlyY.getRoot()) + "\n");
  }
}

TEST_F(StoreTest, UnboundedFiring) {
  // y not tested at all: any count.
  Idd const freeY = intsec(Idd(Idd::EQUAL, 0, 1), Idd(Idd::EQUAL, 2, 0));
  // y from 2 up, without upper end, at the element's own place.
  Idd const open = intsec(Idd(Idd::EQUAL, 0, 1), Idd(Idd::GREATER_EQUAL, 1, 2));
  // With hi = 0 the helper gives y from lo upward without end; otherwise it gives y in [lo, hi). x
  // is 1 in both.
  auto x1y = [](std::uint32_t lo, std::uint32_t hi = 0) {
    return intsec(Idd(Idd::EQUAL, 0, 1),
                  hi == 0 ? Idd(Idd::GREATER_EQUAL, 1, lo) : range(1, lo, hi));
  };
  struct Case {
    char const* what;
    Idd const* states;
    ALEl e;
    Idd expected;
  };
  // open holds x = 1 with y at least 2. A NOP on [1, 5) keeps y in [2, 5), and shift +1 on [1, 5)
  // moves that to [3, 6). Shift -2 on [3, 6) gives [1, 4). An assignment enabled only on [0, 2)
  // finds no y and yields EMPTY, while one enabled from 9 maps the open tail to y = 0.
  Case const cases[] = {
      {"free: nop leaves it free", &freeY, element(1, 2, 5, NOP), freeY},
      {"free: shift down leaves it free", &freeY, element(1, 2, oo, SHIFT, -2), freeY},
      {"free: shift up, at least the shift", &freeY, element(1, 0, oo, SHIFT, 3),
       intsec(freeY, Idd(Idd::GREATER_EQUAL, 1, 3))},
      {"free: assign", &freeY, element(1, 0, oo, ASSIGN, 0, 4, 6), intsec(freeY, range(1, 4, 6))},
      {"open: nop [1, 5)", &open, element(1, 1, 5, NOP), x1y(2, 5)},
      {"open: nop [0, oo)", &open, element(1, 0, oo, NOP), open},
      {"open: nop [4, oo)", &open, element(1, 4, oo, NOP), x1y(4)},
      {"open: shift +1 on [1, 5)", &open, element(1, 1, 5, SHIFT, 1), x1y(3, 6)},
      {"open: shift -2 on [3, 6)", &open, element(1, 3, 6, SHIFT, -2), x1y(1, 4)},
      {"open: shift -1 on [1, oo)", &open, element(1, 1, oo, SHIFT, -1), x1y(1)},
      {"open: assign on [3, 4)", &open, element(1, 3, 4, ASSIGN, 0, 7, 9), x1y(7, 9)},
      {"open: assign on [0, 2)", &open, element(1, 0, 2, ASSIGN, 0, 7, 9), Idd(Idd::EMPTY)},
      {"open: assign on [9, oo)", &open, element(1, 9, oo, ASSIGN, 0, 0, 1), x1y(0, 1)},
  };
  for (auto const& c : cases) {
    auto const al = makeList({c.e});
    EXPECT_EQ(unbFireAL(*c.states, al.get()).getRoot(), c.expected.getRoot()) << c.what;
  }
}

TEST_F(StoreTest, UnboundedFiringBelowTheEndOfAPath) {
  // Paths that end (terminal 1) above the elements' places test neither y
  // nor z: both may hold any count.
  Idd const x1 = Idd(Idd::EQUAL, 0, 1);
  Idd const all(Idd::ALL);
  struct Case {
    char const* what;
    Idd const* states;
    std::vector<ALEl> elements;
    Idd expected;
  };
  // In the mixed case x = 1 shifts to 2 and y stays free under its NOP. z is free, and so inside
  // [0, 3), and is assigned 7. On ALL the assignment fixes y at 1 and leaves x and z free.
  Case const cases[] = {
      {"nop", &x1, {element(1, 0, oo, NOP)}, x1},
      {"shift down", &x1, {element(1, 2, oo, SHIFT, -2)}, x1},
      {"shift up by 2: at least 2", &x1, {element(1, 0, oo, SHIFT, 2)}, intsec(x1, range(1, 2))},
      {"assign [3, 5)", &x1, {element(1, 0, oo, ASSIGN, 0, 3, 5)}, intsec(x1, range(1, 3, 5))},
      {"shift y, assign z",
       &x1,
       {element(1, 0, oo, SHIFT, 1), element(2, 0, oo, ASSIGN, 0, 3, 5)},
       intsec(intsec(x1, range(1, 1)), range(2, 3, 5))},
      {"x tested, y free in between, z assigned",
       &x1,
       {element(0, 1, 2, SHIFT, 1), element(1, 0, oo, NOP), element(2, 0, 3, ASSIGN, 0, 7, 8)},
       intsec(Idd(Idd::EQUAL, 0, 2), Idd(Idd::EQUAL, 2, 7))},
      {"the set of every marking", &all, {element(1, 0, 3, ASSIGN, 0, 1, 2)}, range(1, 1, 2)},
  };
  for (auto const& c : cases) {
    auto const al = makeList(c.elements);
    Idd const r = unbFireAL(*c.states, al.get());
    expectReduced(r.getRoot());
    EXPECT_EQ(r.getRoot(), c.expected.getRoot()) << c.what;
    // Once more, now from the firing cache.
    EXPECT_EQ(unbFireAL(*c.states, al.get()).getRoot(), c.expected.getRoot()) << c.what;
  }
}

TEST_F(StoreTest, BoundedAndUnboundedFiringKeepApartInTheCache) {
  // Outside the bounded contract (y open at the element's place) the two
  // differ; the one computed first must not answer for the other.
  Idd const open = intsec(Idd(Idd::EQUAL, 0, 0), Idd(Idd::GREATER_EQUAL, 1, 1));
  auto const nop = makeList({element(1, 0, oo, NOP)});
  EXPECT_EQ(fireAL(open, nop.get()).getRoot(), 0u) << "the open interval never fires";
  EXPECT_EQ(unbFireAL(open, nop.get()).getRoot(), open.getRoot());
  // The bounded firing runs again after the unbounded one, so an answer taken from the unbounded
  // entry would show up as a root other than 0.
  EXPECT_EQ(fireAL(open, nop.get()).getRoot(), 0u);
}

TEST_F(StoreTest, FiringWithUnionKeepsEveryMarkingOfTheOtherSet) {
  // incY fires only at y = 0 and raises it to 1.
  auto const incY = makeList({element(1, 0, 1, SHIFT, 1)});
  // x is not touched and has no upper end.
  auto xFrom3 = [](std::uint32_t yLo, std::uint32_t yHi) {
    return intsec(Idd(Idd::GREATER_EQUAL, 0, 3), intsec(range(1, yLo, yHi), Idd(Idd::EQUAL, 2, 0)));
  };
  // s holds x from 3 upward with y = z = 0. Adding its y-incremented markings gives y in {0, 1}.
  // That is also the fixpoint, since y = 1 no longer enables the list.
  Idd const s = xFrom3(0, 1), expected = xFrom3(0, 2);
  EXPECT_EQ(fireUnioAL(s, s, incY.get()).getRoot(), expected.getRoot());
  EXPECT_EQ(fireFixpAL(s, incY.get()).getRoot(), expected.getRoot());
  EXPECT_EQ(fireAL(s, incY.get()).getRoot(), xFrom3(1, 2).getRoot());

  // The other set does not test the element's place: it is kept whole.
  Idd const one = box({{1, 2}, {0, 1}, {0, 1}});
  Idd const anyY = intsec(Idd(Idd::EQUAL, 0, 1), Idd(Idd::EQUAL, 2, 0));
  // The fired marking (1, 1, 0) already lies in anyY, so the union is anyY itself.
  EXPECT_EQ(fireUnioAL(one, anyY, incY.get()).getRoot(), anyY.getRoot());
  // The other set has an open interval at the element's place: kept too.
  Idd const manyY =
      intsec(Idd(Idd::EQUAL, 0, 1), intsec(Idd(Idd::GREATER_EQUAL, 1, 5), Idd(Idd::EQUAL, 2, 0)));
  EXPECT_EQ(fireUnioAL(one, manyY, incY.get()).getRoot(),
            unio(manyY, fireAL(one, incY.get())).getRoot());
}

// --- stopping ------------------------------------------------------------------

TEST_F(StoreTest, FixpointPollsInterruptAndTimeLimit) {
  Idd const zero = box({{0, 1}, {0, 1}, {0, 1}});
  auto const inc = makeList({element(0, 0, 3, SHIFT, 1)});
  // The fixpoint walk checks the global flag and throws. The flag is cleared afterwards, or every
  // later walk in this run would stop.
  PROG_WAS_INTERRUPTED = 1;
  try {
    fireFixpAL(zero, inc.get());
    ADD_FAILURE() << "not interrupted";
  } catch (quor::exc::InterruptExc const& e) {
    EXPECT_EQ(afterPosition(e.what()), "Interrupted: caught CTRL-C");
    EXPECT_STREQ(e.origin().file, "idd");
  }
  PROG_WAS_INTERRUPTED = 0;

  // A one-second limit, with the start time moved five seconds back, is already exceeded at the
  // first check.
  setTimeout(1);
  quor::aux::detail::setStartTime(std::chrono::system_clock::now() - std::chrono::seconds(5));
  try {
    fireFixpAL(zero, inc.get());
    ADD_FAILURE() << "no time-out";
  } catch (quor::exc::TimeoutExc const& e) {
    EXPECT_EQ(afterPosition(e.what()), "Timeout: after 1 sec");
  }
  // With the limit off again, the same fixpoint runs to its end.
  setTimeout(0);
  EXPECT_EQ(fireFixpAL(zero, inc.get()).getRoot(), box({{0, 4}, {0, 1}, {0, 1}}).getRoot());
}

TEST(FireRetry, EndlessGrowthRunsOutOfNodesAfterOneCollection) {
  quor::dd::BasicDictionary dict(1);
  // A store of 200 nodes on one variable. Counting up from 0 without bound never reaches a
  // fixpoint, so the walk fills the store, collects once, and gives up when that does not make
  // room.
  Idd::init(&dict, config(200));
  Idd const zero(Idd::EQUAL, 0, 0);
  auto const inc = makeList({element(0, 0, oo, SHIFT, 1)});
  std::uint32_t const gcs = Idd::getGcNr();
  testing::internal::CaptureStdout();
  EXPECT_THROW(fireFixpAL(zero, inc.get()), quor::exc::NoFreeDDNodesExc);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Idd::getGcNr(), gcs + 1);
  // zero is still held, so it survives both the collection and the failure.
  EXPECT_TRUE(contains(zero, {0}));
  // The failed retry left the store full of garbage: a step that fits is
  // collected for and run again.
  testing::internal::CaptureStdout();
  // This single step finds the store full of the failed walk's nodes, collects a second time, and
  // then fits.
  Idd const one = fireAL(zero, inc.get());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Idd::getGcNr(), gcs + 2);
  EXPECT_EQ(one.getRoot(), Idd(Idd::EQUAL, 0, 1).getRoot());
  Idd::done();
}

// --- the fixpoint benchmark's net, small ----------------------------------------

// A ring of n places (variables 0 .. n-1) passing one token, and n counters
// (variables n .. 2n-1) that each count up to 3.
struct RingAndCounters {
  // Move i takes the token from place i, which must hold 1, to place (i + 1) mod n, which must
  // hold 0.
  explicit RingAndCounters(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t const from = i, to = (i + 1) % n;
      if (from != to) {  // a ring of one place has no move
        std::vector<ALEl> move{element(from, 1, 2, SHIFT, -1), element(to, 0, 1, SHIFT, 1)};
        // For the wrapping move from n - 1 to 0 the elements are swapped, so each list names its
        // places in ascending order.
        if (to < from) std::swap(move[0], move[1]);
        lists.push_back(makeList(move));
      }
      // Counter n + i counts up while below 3, so it holds 0 to 3.
      lists.push_back(makeList({element(n + i, 0, 3, SHIFT, 1)}));
    }
  }
  std::vector<std::unique_ptr<AL<ALEl>>> lists;
};

TEST_F(StoreTest, ReachableStatesOfRingAndCountersMatchEnumeration) {
  for (std::uint32_t n : {1u, 2u, 3u, 4u}) {
    std::vector<std::string> names;
    for (std::uint32_t v = 0; v < 2 * n; ++v) names.push_back("p" + std::to_string(v));
    // The store is opened again with 2n places for each size.
    open(names);
    RingAndCounters net(n);
    Idd init(Idd::ALL);
    Marking m0(2 * n, 0);
    m0[0] = 1;
    // The start set is the single marking with the token at place 0 and every counter at 0.
    for (std::uint32_t v = 0; v < 2 * n; ++v) init = intsec(init, Idd(Idd::EQUAL, v, m0[v]));
    Idd reach = init;
    // The fixpoint of each list is taken in turn until a whole pass leaves the root unchanged. As
    // in the other tests, the same set gives the same root.
    for (;;) {
      Idd const before = reach;
      for (auto const& al : net.lists) reach = fireFixpAL(reach, al.get());
      if (reach.getRoot() == before.getRoot()) break;
    }
    std::vector<AL<ALEl> const*> lists;
    for (auto const& al : net.lists) lists.push_back(al.get());
    Markings const expected = closure({m0}, lists);
    // Any of n token positions combines with 4 values for each of the n counters, giving n * 4^n
    // markings; for n = 2 that is 2 * 16 = 32.
    EXPECT_EQ(expected.size(), n * (1u << (2 * n))) << n;
    EXPECT_EQ(quor::idd::getStateNr(reach).toString(), std::to_string(expected.size())) << n;
    for (Marking const& m : expected) ASSERT_TRUE(contains(reach, m)) << n;
  }
}

}  // namespace

namespace {

using namespace idd_test;

// The firing walks recurse once per variable too; at the variable limit
// they must fit the stack of a default thread.
TEST_F(StoreTest, DeepestFiringStaysWithinTheStack) {
  // The store holds kMaxVarNr places and 200000 nodes.
  std::uint32_t const n = Idd::kMaxVarNr;
  std::vector<std::string> names;
  for (std::uint32_t v = 0; v < n; ++v) names.push_back("p" + std::to_string(v));
  open(names, config(200000));
  // Every place at 1 but the last, which is 0 and counts up to 3.
  std::uint32_t root = 1;
  // The chain is built from the terminal 1 upward. Each node sends the single count value to the
  // node below it, and counts below value or from value + 1 on to 0. So every place but the last
  // holds 1, and the last holds 0.
  for (std::uint32_t v = n; v-- > 0;) {
    std::uint32_t const value = v + 1 == n ? 0 : 1;
    root = detail::insert(v, list({0, root, 0}), list({value, value + 1}));
  }
  Idd const start(root);
  auto const inc = makeList({element(n - 1, 0, 3, SHIFT, 1)});
  auto const both = makeList({element(0, 1, 2, NOP), element(n - 1, 0, 3, SHIFT, 1)});
  // The last place counts from 0 to 3, giving four markings, with or without the NOP that only
  // checks that place 0 holds 1.
  EXPECT_EQ(quor::idd::getStateNr(fireFixpAL(start, inc.get())).toString(), "4");
  EXPECT_EQ(quor::idd::getStateNr(fireFixpAL(start, both.get())).toString(), "4");
  EXPECT_EQ(fireUnioAL(start, start, inc.get()).getRoot(),
            unio(start, fireAL(start, inc.get())).getRoot());
  EXPECT_EQ(unbFireAL(start, inc.get()).getRoot(), fireAL(start, inc.get()).getRoot());
}

}  // namespace
