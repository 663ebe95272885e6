/*
 * Checks LongInt, an integer of any size held in GMP limbs. An unset value reads as zero,
 * arithmetic that stores nothing leaves it unset, and a set value can still tell a set zero apart
 * when it is divided. The tests cover division that rounds toward plus infinity, strict parsing of
 * decimal text, a pretty form with thousands separators and a digit count, and GMP's memory being
 * charged against the cap, with the error thrown once GMP returns.
 */
#include <quor/auxi/memory.h>
#include <quor/exc/exc.h>
#include <quor/longint/longint.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using quor::aux::LongInt;

namespace {

// The plain form, without separators, used for most comparisons.
std::string str(LongInt const& l) { return l.toString(false); }

TEST(LongInt, ZeroStaysUnsetUntilSomethingIsStored) {
  LongInt zero(0u);
  EXPECT_EQ(str(zero), "0");
  // Construction from 0u, like construction from an empty string, leaves the value unset.
  EXPECT_TRUE(zero.isNull());
  EXPECT_TRUE(LongInt(std::string()).isNull());

  // Operations on an unset value that must not store anything.
  LongInt u;
  u *= 7u;
  u /= 0u;  // the divisor is not looked at
  // An unset value divided by an unset one does not throw either.
  u /= LongInt();
  u += 0u;
  u -= LongInt();
  EXPECT_EQ(str(u), "0");
  EXPECT_TRUE(u.isNull());

  // A set zero: division by zero now throws; its copy is unset again.
  LongInt five(5u);
  five *= 0u;
  // isNull holds for this set zero too, so it reports a zero value; the difference shows only in
  // division, which throws here but not on the copy.
  EXPECT_TRUE(five.isNull());
  EXPECT_EQ(str(five), "0");
  LongInt copy(five);
  EXPECT_TRUE(copy.isNull());
  EXPECT_NO_THROW(copy /= 0u);
  EXPECT_THROW(five /= 0u, quor::exc::ZeroDivisionExc);
  EXPECT_THROW(five /= LongInt(), quor::exc::ZeroDivisionExc);
}

TEST(LongInt, AssignmentKeepsOrDropsStorage) {
  LongInt a(9u);
  a = LongInt();  // unset source: a set value becomes 0
  EXPECT_TRUE(a.isNull());
  a = 4u;
  EXPECT_EQ(str(a), "4");
  a = 0u;
  EXPECT_EQ(str(a), "0");
  LongInt b;
  b = LongInt(12u);
  EXPECT_EQ(str(b), "12");
  // Assigning through an alias to itself must keep the value 12.
  LongInt const& alias = b;
  b = alias;
  EXPECT_EQ(str(b), "12");
}

TEST(LongInt, Arithmetic) {
  LongInt a(std::string("123456789012345678901234567890"));
  // The square has 59 digits; dividing it by a gives a back exactly, since nothing is left over.
  LongInt b = a * a;
  EXPECT_EQ(str(b), "15241578753238836750495351562536198787501905199875019052100");
  EXPECT_EQ(str(b / a), str(a));
  EXPECT_EQ(str(a + LongInt(10u)), "123456789012345678901234567900");
  EXPECT_EQ(str(a - a), "0");

  LongInt c;
  c += 3u;
  c += LongInt(4u);
  EXPECT_EQ(str(c), "7");
  c -= 10u;
  EXPECT_EQ(str(c), "-3");
  LongInt d;
  // Results can be negative: 7 - 10 is -3.
  d -= 2u;  // an unset value is zero: 0 - 2
  EXPECT_EQ(str(d), "-2");
}

TEST(LongInt, DivisionRoundsTowardPlusInfinity) {
  struct Case {
    const char* a;
    unsigned b;
    const char* q;
  };
  // Traces: 7/2 = 3.5 gives 4, -7/2 = -3.5 gives -3, 1/1000 gives 1 and -1/1000 gives 0. Division
  // by an unsigned and by a LongInt must agree.
  const Case cases[] = {{"7", 2, "4"},     {"-7", 2, "-3"},
                        {"6", 3, "2"},     {"1", 1000, "1"},
                        {"-1", 1000, "0"}, {"1000000000000000000001", 10, "100000000000000000001"}};
  for (auto const& c : cases) {
    LongInt byUint{std::string(c.a)};
    byUint /= c.b;
    EXPECT_EQ(str(byUint), c.q) << c.a << " / " << c.b;
    LongInt byLong = LongInt(std::string(c.a)) / LongInt(c.b);
    EXPECT_EQ(str(byLong), c.q) << c.a << " / " << c.b;
  }
}

TEST(LongInt, ComparisonTreatsUnsetAsZero) {
  LongInt unset;
  EXPECT_FALSE(unset > LongInt(1u));
  EXPECT_FALSE(unset == LongInt(1u));
  EXPECT_TRUE(LongInt(1u) > unset);
  EXPECT_TRUE(unset == LongInt());
  LongInt setZero(3u);
  setZero *= 0u;
  EXPECT_TRUE(unset == setZero);
  EXPECT_TRUE(setZero == unset);
  // An unset value compares as zero, so it is greater than -1; the next line compares values of
  // different sizes.
  EXPECT_TRUE(unset > LongInt(std::string("-1")));
  EXPECT_TRUE(LongInt(std::string("100000000000000000000")) > LongInt(4000000000u));
}

TEST(LongInt, RejectsTextThatIsNotDecimal) {
  for (const char* text : {"12a", " 12", "1 2", "-", "0x10", "+5"})
    EXPECT_THROW(LongInt{std::string(text)}, quor::exc::ParseExc) << text;
  // Leading zeros are dropped, and the sign is kept.
  EXPECT_EQ(str(LongInt(std::string("-0042"))), "-42");
}

TEST(LongInt, PrettyForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Below 1000 the text is unchanged. Otherwise it is grouped by threes, and the number in
  // brackets is the digit count minus one: "1234" has 4 digits and gives (3). Empty text stays
  // empty.
  const Case cases[] = {
      {"", ""},
      {"999", "999"},
      {"1000", "1,000 (3)"},
      {"1234", "1,234 (3)"},
      {"123456", "123,456 (5)"},
      {"1234567", "1,234,567 (6)"},
      {"123456789", "123,456,789 (8)"},
      {"1234567890", "1,234,567,890 (9)"},
  };
  for (auto const& c : cases) EXPECT_EQ(quor::aux::mkPretty(c.in), c.out) << c.in;

  EXPECT_EQ(LongInt(1000000u).toString(false), "1000000");
  EXPECT_EQ(LongInt(1000000u).toString(true), "1,000,000 (6)");
  EXPECT_EQ(LongInt().toString(true), "0");
  // The sign is put before the groups and not counted: 7 digits give (6).
  EXPECT_EQ(LongInt(std::string("-1234567")).toString(true), "-1,234,567 (6)");
  std::ostringstream os;
  // operator<< writes the pretty form.
  os << LongInt(999u) << '|' << LongInt(1000u);
  EXPECT_EQ(os.str(), "999|1,000 (3)");
}

TEST(LongInt, DivisionByZeroHasEmptyMessage) {
  LongInt a(5u);
  try {
    a /= LongInt();
    FAIL() << "no exception";
  } catch (quor::exc::ZeroDivisionExc const& e) {
    EXPECT_EQ(e.getExcName(), "Division by zero");
    EXPECT_EQ(e.getMsg(), "");
  }
  // The failed division leaves a at 5.
  EXPECT_EQ(str(a), "5");
}

}  // namespace

namespace {

// GMP's limbs count against the memory cap. GMP cannot take a failure: the
// limbs are given, and the memory error is thrown once GMP has returned,
// before the next step.
TEST(LongInt, PassingTheMemoryCapInGmpThrowsOnceBackFromIt) {
  // The value is 10^20000; after one product it is 10^40000, about 132,900 bits or some 16.6 KB of
  // limbs, far past the 4096 bytes allowed over current use.
  LongInt big(std::string("1") + std::string(20000, '0'));
  LongInt const factor = big;
  std::uint64_t const before = quor::aux::memoryInUse();
  quor::aux::setMemoryCap(before + 4096);
  bool thrown = false;
  try {
    big *= factor;
    big *= factor;
  } catch (quor::aux::memory_exhausted const& e) {
    thrown = true;
    // The message has to start with this prefix; rfind at position 0 tests only the start.
    EXPECT_EQ(std::string(e.what()).rfind("out of memory: more than ", 0), 0u) << e.what();
  }
  // The cap is set back to 0 before the expectations, so a failed check cannot leave it in force.
  quor::aux::setMemoryCap(0);
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(quor::aux::memoryErrorKept());
  // The next step goes on as ever.
  LongInt two(2u);
  two *= LongInt(3u);
  EXPECT_EQ(str(two), "6");
}

}  // namespace
