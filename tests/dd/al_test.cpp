// Action lists: integrity, reversal, extension, ids, hashing, output.

#include "idd/al_test_util.h"

#include <quor/dd/al.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace idd_test;

// Prints one element through its output method.
std::string printed(ALEl const& e) {
  std::ostringstream os;
  e.output(os);
  return os.str();
}

TEST(ActionList, NewElementsAndTheEmptyList) {
  ALEl const e;
  // A fresh element is an unmarked NOP over [0, oo) with no shift or assignment and id oo, the
  // value the sentinel keeps.
  EXPECT_EQ(e.var, 0u);
  EXPECT_EQ(e.lo, 0u);
  EXPECT_EQ(e.hi, oo);
  EXPECT_EQ(e.type, NOP);
  EXPECT_EQ(e.shift, 0);
  EXPECT_EQ(e.assignLo, 0u);
  EXPECT_EQ(e.assignHi, 0u);
  EXPECT_FALSE(e.marker);
  EXPECT_EQ(e.id, oo);

  AL<ALEl> const empty(0);
  EXPECT_EQ(empty.size(), 0u);
  // Even a list of size 0 has a sentinel slot behind its elements, with var oo.
  EXPECT_EQ(empty.getRep()[0].var, oo);
  EXPECT_TRUE(empty.checkIntegrity());
  EXPECT_EQ(empty.hash(), 0u);
  std::unique_ptr<quor::ulist::UList> vars(quor::dd::genVarList(empty));
  EXPECT_TRUE(vars->empty());

  AL<ALEl> broken(0);
  // Overwriting the sentinel's var makes the empty list fail its check, with a warning on stderr.
  broken[0].var = 4;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(broken.checkIntegrity());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "false empty action list\n");
}

TEST(ActionList, ElementIntegrity) {
  struct Case {
    ALEl e;
    bool setId;
    bool sound;
    std::string warning;
  };
  // Only an unset id, a shifted NOP and a zero SHIFT print a warning; the other refusals are
  // silent. Lo 1 shifted by -2 gives -1 and fails, while lo 2 gives 0 and passes.
  Case const cases[] = {
      {element(0, 0, oo, NOP), false, false, "id was not set?\n"},
      {element(0, 0, oo, NOP, 1), true, false, "NOP && shift != 0\n"},
      {element(0, 0, oo, SHIFT, 0), true, false, "SHIFT && shift == 0\n"},
      {element(0, 1, oo, SHIFT, -2), true, false, ""},  // could go below 0, silently
      {element(0, 2, 5, SHIFT, -2), true, true, ""},
      {element(0, 3, 1, SHIFT, -2), true, false, ""},  // hi below the shift
      {element(0, 0, oo, SHIFT, 3), true, true, ""},
      {element(0, 0, 4, ASSIGN, 0, 1, 2), true, true, ""},
      {element(0, 0, oo, SHIFT, INT32_MIN), true, false, ""},
  };
  for (auto const& c : cases) {
    ALEl e = c.e;
    // Cases that leave the id unset test the unset-id warning; all the others need an id.
    if (c.setId) e.setId(7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(e.checkIntegrity(), c.sound) << c.warning;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
  }
}

TEST(ActionList, ListIntegrity) {
  struct Case {
    std::vector<ALEl> elements;
    bool sound;
    std::string warnings;
  };
  // Vars must rise strictly: 1 then 4 passes, while 4 then 1 and a repeated 1 fail. An unsound
  // element prints its own warning, if it has one, before "bad action list".
  Case const cases[] = {
      {{element(1, 0, oo, NOP), element(4, 1, oo, SHIFT, -1)}, true, ""},
      {{element(4, 0, oo, NOP), element(1, 1, oo, SHIFT, -1)}, false, "bad action list\n"},
      {{element(1, 0, oo, NOP), element(1, 1, oo, SHIFT, -1)}, false, "bad action list\n"},
      {{element(1, 0, oo, SHIFT, 0), element(0, 0, oo, NOP, 2)},
       false,
       "SHIFT && shift == 0\nbad action list\n"},
      {{element(1, 0, oo, NOP), element(2, 0, oo, SHIFT, -3)}, false, "bad action list\n"},
  };
  for (auto const& c : cases) {
    auto const al = makeList(c.elements);
    testing::internal::CaptureStderr();
    EXPECT_EQ(al->checkIntegrity(), c.sound);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
  }
}

TEST(ActionList, ReverseElements) {
  struct Case {
    ALEl e;
    ALEl reversed;
  };
  // A SHIFT's range moves by the shift and the shift is negated: [3, 9) by -2 becomes [1, 7) by 2,
  // and oo stays oo. A NOP is kept as it is. An ASSIGN swaps its range with its assigned range.
  Case const cases[] = {
      {element(2, 0, 3, SHIFT, 1), element(2, 1, 4, SHIFT, -1)},
      {element(2, 0, oo, SHIFT, 1), element(2, 1, oo, SHIFT, -1)},
      {element(2, 3, 9, SHIFT, -2), element(2, 1, 7, SHIFT, 2)},
      {element(2, 1, 5, NOP, 0, 6, 8), element(2, 1, 5, NOP, 0, 6, 8)},
      {element(2, 1, 5, ASSIGN, 0, 6, oo), element(2, 6, oo, ASSIGN, 0, 1, 5)},
  };
  for (auto const& c : cases) {
    ALEl r;
    // r starts marked and with id 99, so the checks show that initRevAL writes neither.
    r.marker = true;
    r.setId(99);
    c.e.initRevAL(r);
    EXPECT_EQ(r.var, c.reversed.var);
    EXPECT_EQ(r.type, c.reversed.type);
    EXPECT_EQ(r.lo, c.reversed.lo);
    EXPECT_EQ(r.hi, c.reversed.hi);
    EXPECT_EQ(r.shift, c.reversed.shift);
    EXPECT_EQ(r.assignLo, c.reversed.assignLo);
    EXPECT_EQ(r.assignHi, c.reversed.assignHi);
    EXPECT_TRUE(r.marker) << "marker untouched";
    EXPECT_EQ(r.id, 99u) << "id untouched";
  }
  auto const al = makeList({element(0, 0, 3, SHIFT, 1), element(3, 2, oo, SHIFT, -2)});
  std::unique_ptr<AL<ALEl>> rev(quor::dd::genRevAL(*al));
  ASSERT_EQ(rev->size(), 2u);
  EXPECT_EQ((*rev)[0].lo, 1u);
  EXPECT_EQ((*rev)[1].shift, 2);
  // The reversed list draws its ids after the source's, and its sentinel still follows the last
  // element.
  EXPECT_GT((*rev)[0].id, (*al)[1].id) << "fresh ids";
  EXPECT_EQ(rev->getRep()[2].var, oo);
}

TEST(ActionList, ExtensionToMoreVariables) {
  auto const al = makeList({element(2, 1, 4, SHIFT, 1), element(5, 0, oo, ASSIGN, 0, 3, 4)});
  (*al)[0].marker = true;
  // The list's vars 2 and 5 merge with 1, 5 and 7: 5 appears once and keeps its ASSIGN, while 1
  // and 7 get NOPs over [0, oo). That makes four elements in var order.
  quor::ulist::UList vars = list({1, 5, 7});
  std::unique_ptr<AL<ALEl>> ext(quor::dd::genExtAL(*al, vars));
  ASSERT_EQ(ext->size(), 4u);
  std::vector<std::uint32_t> varsSeen;
  for (unsigned i = 0; i < 4; ++i) varsSeen.push_back((*ext)[i].var);
  EXPECT_EQ(varsSeen, (std::vector<std::uint32_t>{1, 2, 5, 7}));
  for (unsigned i : {0u, 3u}) {
    ALEl const& e = (*ext)[i];
    EXPECT_EQ(e.type, NOP);
    EXPECT_EQ(e.lo, 0u);
    EXPECT_EQ(e.hi, oo);
    EXPECT_EQ(e.shift, 0);
    EXPECT_EQ(e.assignLo, 0u);
    EXPECT_EQ(e.assignHi, 0u);
  }
  EXPECT_EQ((*ext)[1].shift, 1);
  EXPECT_EQ((*ext)[1].hi, 4u);
  EXPECT_FALSE((*ext)[1].marker) << "the action is copied, not the marker";
  EXPECT_EQ((*ext)[2].type, ASSIGN);
  EXPECT_EQ((*ext)[2].assignHi, 4u);
  // Copied and added elements alike get ids above the source's last one.
  for (unsigned i = 0; i < 4; ++i) EXPECT_GT((*ext)[i].id, (*al)[1].id);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ext->checkIntegrity());
  // Discards any warning; only the check's result matters here.
  testing::internal::GetCapturedStderr();

  std::unique_ptr<quor::ulist::UList> own(quor::dd::genVarList(*al));
  // genVarList lists only the vars the list itself acts on.
  EXPECT_EQ(values(*own), (std::vector<std::uint32_t>{2, 5}));
}

TEST(ActionList, IdsAreUniqueAcrossLists) {
  AL<ALEl> const a(3), b(2);
  // Ids are consecutive within a list and continue into the next list built.
  EXPECT_EQ(a[1].id, a[0].id + 1);
  EXPECT_EQ(a[2].id, a[0].id + 2);
  EXPECT_EQ(b[0].id, a[2].id + 1);
  EXPECT_EQ(b[1].id, a[2].id + 2);
  EXPECT_EQ(a.getRep()[3].id, oo) << "the sentinel takes no id";
}

TEST(ActionList, IdCounterEndsWithAnError) {
  std::uint32_t& counter = quor::dd::detail::alIdCounter();
  std::uint32_t const saved = counter;
  // The two elements take 0xFFFFFFFD and 0xFFFFFFFE, so the next list would need 0xFFFFFFFF and is
  // refused.
  counter = 0xFFFFFFFDu;
  AL<ALEl> const last(2);
  EXPECT_EQ(last[1].id, 0xFFFFFFFEu);
  try {
    AL<ALEl> const none(1);
    ADD_FAILURE() << "ids exhausted";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(afterPosition(e.what()), "Exception: too many AL elements\n");
    EXPECT_STREQ(e.origin().file, "al");
  }
  // Restoring the counter after the catch lets later lists get ids below the limit.
  counter = saved;
}

TEST(ActionList, HashFoldsEveryFieldButTheId) {
  ALEl base = element(3, 1, oo, SHIFT, -1);
  unsigned long seed = 0;
  base.hash(seed);
  // The seed is a pinned value. Below, the id leaves the hash unchanged while a change in any
  // other field, the marker included, changes it.
  EXPECT_EQ(seed, 654884314913552995UL) << "the fields in order, shift sign-extended";

  auto hashOf = [](ALEl const& e) {
    unsigned long s = 0;
    e.hash(s);
    return s;
  };
  ALEl other = base;
  other.setId(12345);
  EXPECT_EQ(hashOf(other), hashOf(base));
  std::vector<ALEl> changed(8, base);
  changed[0].var = 4;
  changed[1].lo = 2;
  changed[2].hi = 9;
  changed[3].type = NOP;
  changed[4].shift = -2;
  changed[5].assignLo = 1;
  changed[6].assignHi = 1;
  changed[7].marker = true;
  for (ALEl const& c : changed) EXPECT_NE(hashOf(c), hashOf(base));

  auto const a = makeList({element(1, 0, 2, NOP), element(2, 1, oo, SHIFT, -1)});
  auto const b = makeList({element(1, 0, 2, NOP), element(2, 1, oo, SHIFT, -1)});
  auto const swapped = makeList({element(2, 1, oo, SHIFT, -1), element(1, 0, 2, NOP)});
  EXPECT_EQ(a->hash(), b->hash());
  // List hashes depend on element order.
  EXPECT_NE(a->hash(), swapped->hash());
}

TEST(ActionList, SwapExchangesEveryField) {
  ALEl a = element(1, 2, 3, ASSIGN, 0, 4, 5), b = element(6, 7, oo, SHIFT, -8);
  a.marker = true;
  a.setId(10);
  b.setId(11);
  // Every field is exchanged, marker and id included.
  a.swap(b);
  EXPECT_EQ(a.var, 6u);
  EXPECT_EQ(a.lo, 7u);
  EXPECT_EQ(a.hi, oo);
  EXPECT_EQ(a.type, SHIFT);
  EXPECT_EQ(a.shift, -8);
  EXPECT_EQ(a.assignLo, 0u);
  EXPECT_FALSE(a.marker);
  EXPECT_EQ(a.id, 11u);
  EXPECT_EQ(b.var, 1u);
  EXPECT_EQ(b.assignHi, 5u);
  EXPECT_TRUE(b.marker);
  EXPECT_EQ(b.id, 10u);
}

TEST_F(StoreTest, OutputLines) {
  // With names p0 to p3 in the store, a line reads name (var): [lo, hi) and the type, then the
  // shift or the assigned range.
  open({"p0", "p1", "p2", "p3"});
  struct Case {
    ALEl e;
    std::string line;
  };
  Case const cases[] = {
      {element(3, 1, oo, SHIFT, -1), "p3 (3): [1, oo) SHIFT -1\n"},
      {element(1, 0, 5, SHIFT, 2), "p1 (1): [0, 5) SHIFT 2\n"},
      {element(0, 2, 3, NOP), "p0 (0): [2, 3) NOP\n"},
      {element(2, 0, oo, ASSIGN, 0, 5, 7), "p2 (2): [0, oo) ASSIGN [5, 7)\n"},
      {element(2, 1, 2, ASSIGN, 0, 4, oo), "p2 (2): [1, 2) ASSIGN [4, oo)\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(printed(c.e), c.line);
  auto const al = makeList({cases[2].e, cases[3].e});
  std::ostringstream os;
  al->output(os);
  // A list prints its elements' lines one after another, with nothing added.
  EXPECT_EQ(os.str(), cases[2].line + cases[3].line);

  // Without a store the number stands alone; a number without a name fails.
  Idd::done();
  EXPECT_EQ(printed(cases[0].e), "3: [1, oo) SHIFT -1\n");
  // Only var 0 of four gets a name, so printing var 3 throws.
  quor::dd::BasicDictionary partial(4);
  partial.setName(0, "p0");
  Idd::init(&partial, config());
  EXPECT_THROW(printed(cases[0].e), quor::exc::Exc);
  // Closes the partial store opened just above.
  Idd::done();
}

}  // namespace
