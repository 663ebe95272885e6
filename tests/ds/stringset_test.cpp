#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

// Bytes allocated between startCounting and stopCounting: the work a
// construction does, measured without a clock.
namespace {
std::uint64_t allocated = 0;
void startCounting() {
  quor::aux::countEachAllocation(true);
  allocated = quor::aux::bytesAllocated();
}
void stopCounting() {
  allocated = quor::aux::bytesAllocated() - allocated;
  quor::aux::countEachAllocation(false);
}
}  // namespace

using quor::ds::StringSet;

namespace {

TEST(StringSet, ReadsTextualForm) {
  struct Case {
    const char* text;
    const char* set;
  };
  const Case cases[] = {
      {"{b,a,c}", "{a,b,c}"},
      {"a,b", "{a,b}"},
      {"{}", "{}"},
      {"", "{}"},
      {"{,,a,,}", "{a}"},
      {"{ a , b }", "{a,b}"},
      {"{p[0-2]}", "{p0,p1,p2}"},
      {"{[ab](2)}", "{aa,ab,ba,bb}"},
      {"{[ab](1:2)}", "{a,aa,ab,b,ba,bb}"},
      {"{[ab](2:1)}", "{a,aa,ab,b,ba,bb}"},
      {"{[ab](:1)}", "{a,b}"},
      {"{[ab](0)}", "{}"},
      {"{x[a-c]y}", "{xay,xby,xcy}"},
      {"{a+b}", "{ab}"},
      {"{12}", "{}"},
      {"{12,c}", "{c}"},
      {"{[a-]}", "{a}"},
      {"{[-a]}", "{-,a}"},
      {"{[-]}", "{-}"},
      {"{[a-b-]}", "{a,b}"},
      {"{[a-ca]}", "{a,b,c}"},          // repeated characters collapse
      {"{[ab][01]}", "{a0,a1,b0,b1}"},  // two classes: every combination
      {"{q[0-1](0:1)r}", "{q0r,q1r,qr}"},
      {"{a,a,[a]}", "{a}"},
      {"{[a-c](2),[ab](3)}", "{aa,aaa,aab,ab,aba,abb,ac,ba,baa,bab,bb,bba,bbb,bc,ca,cb,cc}"},
      // Ordered past their first eight characters, and a prefix first.
      {"{abcdefgh[ba](1:2),abcdefgh}",
       "{abcdefgh,abcdefgha,abcdefghaa,abcdefghab,abcdefghb,abcdefghba,abcdefghbb}"},
  };
  for (auto const& c : cases) EXPECT_EQ(StringSet(c.text).toString(), c.set) << c.text;
  // Without both braces the whole text is the item list: "{b}c" is the item b, c.
  EXPECT_EQ(StringSet("{b}c").toString(), "{bc}");
}

TEST(StringSet, RefusesClassWithoutCharacters) {
  for (const char* text : {"{[z-a]}", "{p[z-a](2)}", "{a,x[9-0]y}", "{[z-a](0)}"}) {
    try {
      StringSet s(text);
      ADD_FAILURE() << "accepted " << text << " as " << s;
    } catch (quor::exc::ParseExc const& e) {
      EXPECT_NE(std::string(e.what()).find("holds no characters"), std::string::npos) << e.what();
    }
  }
}

TEST(StringSet, RefusesOversizedExpansionBeforeGenerating) {
  struct Case {
    std::string text;
    std::string item;
    const char* what;
  };
  const Case cases[] = {
      {"{ok,[a-z](6)}", "[a-z](6)", "10000000 strings"},
      {"{[a-z_A-Z0-9](1:99999999)}", "[a-z_A-Z0-9](1:99999999)", "10000000 strings"},
      {"{[a-j](6),x[a-j](6)}", "x[a-j](6)", "10000000 characters"},  // counted over the text
      {"{[a](200000000)}", "[a](200000000)", "10000000 characters"},
      {"{[a](0:20000)}", "[a](0:20000)", "10000000 characters"},
      // Few strings, but long ones: 100,000 of 150 characters.
      {"{" + std::string(145, 'x') + "[0-9](5)}", std::string(145, 'x') + "[0-9](5)",
       "10000000 characters"},
  };
  for (auto const& c : cases) {
    std::string msg = "accepted";
    startCounting();
    try {
      StringSet s(c.text);
    } catch (quor::exc::ParseExc const& e) {
      msg = e.what();
    }
    stopCounting();
    EXPECT_NE(msg.find("'" + c.item + "'"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
    // Refused from the sizes alone: generating even a part of the set would
    // allocate far more.
    EXPECT_LT(allocated, 64u * 1024) << c.text;
  }
  // A repeat count beyond the int range fails in the number conversion.
  EXPECT_THROW(StringSet("{[ab](99999999999)}"), std::out_of_range);
  // Well within the limits is fine, and generating shows in the count.
  startCounting();
  std::size_t const size = StringSet("{[0-9](4)}").size();
  stopCounting();
  EXPECT_EQ(size, 10000u);
  EXPECT_GT(allocated, 64u * 1024);
}

// A set built from several texts and sets (the items and unions of a colour
// set) is charged as a whole, every operand before anything is generated.
TEST(StringSet, LimitsHoldForTheWholeSet) {
  StringSet::Limits budget;
  budget.charge("{[0-9](4)a,[0-9](4)b}");
  EXPECT_EQ(budget.strings(), 20000u);
  EXPECT_EQ(budget.characters(), 100000u);
  StringSet const words("{ab,cde}");
  budget.charge(words, "Words");
  EXPECT_EQ(budget.strings(), 20002u);
  EXPECT_EQ(budget.characters(), 100005u);

  // Ten quoted items of 10^6 strings each: every one alone is allowed.
  StringSet::Limits whole;
  std::string msg = "accepted";
  startCounting();
  try {
    for (char c = 'a'; c <= 'j'; ++c) whole.charge(std::string("[0-9](6)") + c);
  } catch (quor::exc::ParseExc const& e) {
    msg = e.what();
  }
  stopCounting();
  EXPECT_NE(msg.find("string set item '[0-9](6)b' expands the set to more than 10000000 "
                     "characters"),
            std::string::npos)
      << msg;
  EXPECT_LT(allocated, 64u * 1024);

  // A copied set counts with its members.
  StringSet const big("{[0-9](6)}");
  StringSet::Limits copies;
  copies.charge(big, "Big");
  std::string copied = "accepted";
  try {
    copies.charge(big, "Big");
  } catch (quor::exc::ParseExc const& e) {
    copied = e.what();
  }
  EXPECT_NE(copied.find("string colour set 'Big' expands the set to more than 10000000 "
                        "characters"),
            std::string::npos)
      << copied;
}

// A set keeps its members end to end: some 14 bytes a six-character string,
// where a tree of strings took several times that. Position, membership and
// neighbours are found in the big set as in a small one.
TEST(StringSet, HoldsMembersCompactly) {
  startCounting();
  StringSet const s("{[a-j](5)}");
  stopCounting();
  ASSERT_EQ(s.size(), 100000u);
  EXPECT_LT(allocated, 32u * 100000) << "bytes for 10^5 strings of 5 characters";
  EXPECT_EQ(s[54321], "fedcb");
  EXPECT_EQ(s.find("fedcb"), 54321u);
  EXPECT_EQ(s.find("fedc"), StringSet::npos);
  EXPECT_TRUE(s.member("jjjjj"));
  EXPECT_FALSE(s.member("jjjjjj"));
  EXPECT_EQ(s.succ("abcjj"), "abdaa");
  EXPECT_EQ(s.pred("abdaa"), "abcjj");
  EXPECT_EQ(s.succ("jjjjj"), "aaaaa");
  EXPECT_EQ(s.min(), "aaaaa");
  EXPECT_EQ(s.max(), "jjjjj");
}

// Generating, sorting and combining the members ticks the work meter, whose
// checks also poll for a signal: each build is refused under a small
// allowance.
TEST(StringSet, BuildingTicksTheWorkMeter) {
  namespace work = quor::aux::work;
  StringSet const big("{[a-j](4)}");
  StringSet const small("{aaaa,zz}");
  struct Case {
    const char* what;
    std::function<void()> build;
  };
  const Case cases[] = {
      {"generated in order", [] { StringSet s("{[a-j](4)}"); }},
      {"generated and sorted", [] { StringSet s("{[jihgfedcba](4)}"); }},
      {"united",
       [&] {
         StringSet s(small);
         s += big;
       }},
      {"intersected",
       [&] {
         StringSet s(big);
         s *= small;
       }},
      {"subtracted",
       [&] {
         StringSet s(big);
         s -= small;
       }},
      // Copies were not metered: a definition that copies a big set many
      // times ran unseen.
      {"copied", [&] { StringSet s(big); }},
      {"assigned",
       [&] {
         StringSet s;
         s = big;
       }},
      {"written as text twice",
       [&] {
         for (int i = 0; i < 2; ++i) (void)big.toString();
       }},
      {"united at once",
       [&] {
         (void)StringSet::unionOf({big, small});
       }},
      {"applied as a chain",
       [&] {
         using quor::ds::SetOp;
         (void)StringSet::chainOf({{SetOp::unite, big}, {SetOp::subtract, small}});
       }},
  };
  for (auto const& c : cases) {
    work::Run const run;
    work::setAllowance(1000, 0);
    std::string refused = "not refused";
    try {
      c.build();
    } catch (quor::aux::WorkExc const& e) {
      refused = e.what();
    }
    work::resetAllowance();
    EXPECT_NE(refused.find("too much work"), std::string::npos) << c.what << ": " << refused;
  }
}

// A library caller that builds many small sets outside any run is never
// refused for the sum of its calls, however small the allowance of a run.
TEST(StringSet, ManyBuiltOutsideAnyRunAreNeverRefused) {
  namespace work = quor::aux::work;
  work::setAllowance(100000, 0);
  std::string refused = "not refused";
  int built = 0;
  try {
    for (; built < 20000; ++built) {
      StringSet const s("{[a-j](2)}");
      ASSERT_EQ(s.size(), 100u);
    }
  } catch (quor::aux::WorkExc const& e) {
    refused = e.what();
  }
  work::resetAllowance();
  EXPECT_EQ(refused, "not refused") << "after " << built << " sets";
}

// A copy of a big set polls for a signal while it copies, even when the
// meter's next check is far.
TEST(StringSet, CopiesPollForASignal) {
  namespace work = quor::aux::work;
  StringSet const big("{[a-j](6)}");
  struct Case {
    const char* what;
    std::function<void()> copy;
  };
  const Case cases[] = {
      {"copied", [&] { StringSet s(big); }},
      {"assigned",
       [&] {
         StringSet s("{q}");
         s = big;
         EXPECT_EQ(s.toString(), "{q}") << "changed by a copy that was stopped";
       }},
      {"written as text", [&] { (void)big.toString(); }},
  };
  for (auto const& c : cases) {
    work::restart();
    PROG_WAS_INTERRUPTED = 1;
    std::string stopped = "not stopped";
    try {
      c.copy();
    } catch (quor::exc::InterruptExc const& e) {
      stopped = e.what();
    }
    PROG_WAS_INTERRUPTED = 0;
    EXPECT_NE(stopped.find("caught CTRL-C"), std::string::npos) << c.what << ": " << stopped;
  }
  work::restart();
}

// Many sets united at once are what uniting them one by one gives.
TEST(StringSet, UnionOfMany) {
  StringSet notCyclic("{d,a}");
  notCyclic.setCyclic(false);
  StringSet const u = StringSet::unionOf({StringSet("{b,a}"), StringSet("{c}"), notCyclic});
  EXPECT_EQ(u.toString(), "{a,b,c,d}");
  EXPECT_FALSE(u.isCyclic());
  StringSet const one = StringSet::unionOf({StringSet("{b,a}")});
  EXPECT_EQ(one.toString(), "{a,b}");
  EXPECT_TRUE(one.isCyclic());
  EXPECT_TRUE(StringSet::unionOf({}).empty());
}

TEST(StringSet, OrderIndexSuccPred) {
  StringSet s("{c,a,b}");
  EXPECT_EQ(s.min(), "a");
  EXPECT_EQ(s.max(), "c");
  EXPECT_EQ(s[0], "a");
  EXPECT_EQ(s[1], "b");
  EXPECT_EQ(s[2], "c");
  EXPECT_THROW(s[3], quor::functions::DomainErrorException);
  EXPECT_THROW(StringSet()[0], quor::functions::DomainErrorException);

  EXPECT_EQ(s.succ("a"), "b");
  EXPECT_EQ(s.succ("c"), "a");
  EXPECT_EQ(s.pred("a"), "c");
  EXPECT_EQ(s.pred("b"), "a");
  EXPECT_EQ(s.succ("x"), "");
  EXPECT_EQ(s.pred("x"), "");

  s.setCyclic(false);
  EXPECT_EQ(s.succ("c"), "");
  EXPECT_EQ(s.pred("a"), "");
  EXPECT_EQ(s.succ("b"), "c");

  // Byte order, not natural order.
  StringSet p("{p[0-9](1:2)}");
  EXPECT_EQ(p.size(), 110u);
  EXPECT_EQ(p[0], "p0");
  EXPECT_EQ(p[1], "p00");
  EXPECT_EQ(p[109], "p99");
  EXPECT_EQ(p[99], "p9");
  EXPECT_EQ(p[100], "p90");
  EXPECT_TRUE(p.member("p42"));
  EXPECT_FALSE(p.member("p"));

  EXPECT_THROW(StringSet().min(), quor::exc::Exc);
  EXPECT_THROW(StringSet().max(), quor::exc::Exc);
}

TEST(StringSet, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
    bool equal;
  };
  const Case cases[] = {
      {"{a,b}", "{a,c}", true, false}, {"{a}", "{a,b}", true, false},   {"{}", "{a}", true, false},
      {"{b}", "{a,c}", false, false},  {"{a,b}", "{b,a}", false, true}, {"{}", "{}", false, true},
  };
  for (auto const& c : cases) {
    StringSet a(c.a), b(c.b);
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(a < b, c.less);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a != b, !c.equal);
    EXPECT_EQ(a > b, !c.less && !c.equal);
    EXPECT_EQ(a <= b, c.less || c.equal);
    EXPECT_EQ(a >= b, !c.less);
  }
  StringSet nonCyclic("{a}");
  nonCyclic.setCyclic(false);
  EXPECT_TRUE(nonCyclic == StringSet("{a}"));
}

TEST(StringSet, AssignmentAndCyclicFlag) {
  StringSet a("{a}");
  StringSet b("{b,c}");
  b.setCyclic(false);
  a = b;
  EXPECT_EQ(a.toString(), "{b,c}");
  EXPECT_FALSE(a.isCyclic());
  StringSet c("{x}");
  StringSet const& alias = c;
  c = alias;
  EXPECT_EQ(c.toString(), "{x}");
  EXPECT_TRUE(c.isCyclic());
  StringSet copy(b);
  EXPECT_FALSE(copy.isCyclic());
  // A set moved in takes the flag as a copy does.
  StringSet moved("{m}");
  moved = StringSet(b);
  EXPECT_EQ(moved.toString(), "{b,c}");
  EXPECT_FALSE(moved.isCyclic());

  StringSet u("{a}");
  u += b;
  EXPECT_FALSE(u.isCyclic());
  StringSet i("{b,z}");
  i *= b;
  EXPECT_EQ(i.toString(), "{b}");
  EXPECT_FALSE(i.isCyclic());
}

class StringSetAlgebra : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = quor::aux::loglevel(); }
  void TearDown() override { quor::aux::loglevel() = saved_; }
  int saved_ = 0;
};

TEST_F(StringSetAlgebra, ResultsAndLogLines) {
  struct Case {
    char op;
    const char* a;
    const char* b;
    const char* result;
    const char* log;  // stderr at log level 4
  };
  const Case cases[] = {
      {'+', "{a,b}", "{b,c}", "{a,b,c}", "4 :    {a,b} += {b,c}\n4 :    {a,b,c}\n"},
      {'*', "{a,b}", "{b,c}", "{b}", "4 :    {a,b} *= {b,c}\n4 :    {b}\n"},
      {'-', "{a,b}", "{b,c}", "{a}", "4 :    {a,b} -= {b,c}\n4 :    {a}\n"},
      // The cases without a change, or with an empty result by shortcut, log nothing.
      {'+', "{a}", "{a}", "{a}", ""},
      {'*', "{a}", "{a}", "{a}", ""},
      {'*', "{}", "{a}", "{}", ""},
      {'*', "{a}", "{}", "{}", ""},
      {'-', "{a,b}", "{a,b}", "{}", ""},
      {'-', "{a}", "{}", "{a}", ""},
      {'+', "{}", "{a}", "{a}", "4 :    {} += {a}\n4 :    {a}\n"},
      {'-', "{a}", "{x}", "{a}", "4 :    {a} -= {x}\n4 :    {a}\n"},
  };
  for (int level : {3, 4}) {
    quor::aux::loglevel() = level;
    for (auto const& c : cases) {
      SCOPED_TRACE(std::string(c.a) + c.op + c.b + " at level " + std::to_string(level));
      StringSet a(c.a), b(c.b);
      ::testing::internal::CaptureStderr();
      StringSet r = c.op == '+' ? a + b : c.op == '*' ? a * b : a - b;
      std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(r.toString(), c.result);
      EXPECT_EQ(err, level == 4 ? c.log : "");
      EXPECT_EQ(a.toString(), StringSet(c.a).toString());  // operands untouched
    }
  }
}

TEST_F(StringSetAlgebra, InPlaceOnItself) {
  StringSet s("{a,b}");
  StringSet const& same = s;
  s += same;
  EXPECT_EQ(s.toString(), "{a,b}");
  s *= same;
  EXPECT_EQ(s.toString(), "{a,b}");
  s -= same;
  EXPECT_EQ(s.toString(), "{}");
}

TEST_F(StringSetAlgebra, UnionWithText) {
  StringSet s("{z}");
  EXPECT_EQ((s + std::string("{p[1-2]}")).toString(), "{p1,p2,z}");
  EXPECT_EQ((s + "a,b").toString(), "{a,b,z}");
  std::ostringstream os;
  os << StringSet("{b,a}");
  EXPECT_EQ(os.str(), "{a,b}");
}

}  // namespace
