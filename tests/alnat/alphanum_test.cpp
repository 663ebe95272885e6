/*
 * Checks the natural-order comparison alnat::alphanum_comp and the ordering alnat::alphanum_less
 * built on it. A table of string pairs with expected signs is run through both std::string and
 * C-string operands, then exact return values and overflow behaviour are pinned down. Further
 * tests cover mixed operand forms, the digit test over every char value, and use of the ordering
 * as a map and set key.
 */
#include <quor/alnat/alphanum.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reduces a result to -1, 0 or +1, so the table states only signs; a result of -7 becomes -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Alphanum, Comparison) {
  struct Case {
    const char* l;
    const char* r;
    int sign;
  };
  const Case cases[] = {
      {"p9", "p10", -1},
      {"p10", "p11", -1},
      {"a", "a1", -1},
      {"a1", "ab", -1},
      {"a1", "a-", -1},
      {"b", "a", +1},
      {"a", "a", 0},
      {"", "a", -1},
      {"a", "", +1},
      {"", "", 0},
      {"t001", "t1", 0},
      {"t1a", "t01a", 0},
      {"x2y10", "x2y3", +1},
      {"10", "9", +1},
      {"p10a", "p10b", -1},
      {"3000000000", "1", +1},
      {"1", "3000000000", -1},
      {"99999999999999999999", "1", +1},  // wraps modulo 2^64, only consistency matters
      {"\xe9", "a", -1},                  // bytes from 128 up sort before ASCII
  };
  // Each case runs twice, once as std::string and once as C strings, so both overloads must agree.
  for (auto const& c : cases) {
    EXPECT_EQ(sign(alnat::alphanum_comp(std::string(c.l), std::string(c.r))), c.sign)
        << c.l << " vs " << c.r;
    EXPECT_EQ(sign(alnat::alphanum_comp(c.l, c.r)), c.sign) << c.l << " vs " << c.r;
  }
  // The numeric runs 3 and 10 differ, and the result is their difference, 3 - 10 = -7, not just a
  // sign.
  EXPECT_EQ(alnat::alphanum_comp(std::string("x2y3"), std::string("x2y10")), -7);
  EXPECT_EQ(alnat::alphanum_comp("b", "a"), 1);
  EXPECT_EQ(alnat::alphanum_comp("", "a"), -1);
  // The result keeps its sign when the difference does not fit an int.
  EXPECT_LT(alnat::alphanum_comp("1", "3000000000"), 0);
  EXPECT_GT(alnat::alphanum_comp("18000000000000000000", "1"), 0);
}

TEST(Alphanum, AllOperandFormsAgree) {
  std::string s = "p10";
  char buf[] = "p9";
  char const* cs = "p9";
  EXPECT_GT(alnat::alphanum_comp(s, buf), 0);
  EXPECT_LT(alnat::alphanum_comp(buf, s), 0);
  EXPECT_GT(alnat::alphanum_comp(s, cs), 0);
  EXPECT_LT(alnat::alphanum_comp(cs, s), 0);
  EXPECT_EQ(alnat::alphanum_comp(buf, cs), 0);
  EXPECT_EQ(alnat::alphanum_comp(cs, buf), 0);
  EXPECT_EQ(alnat::alphanum_comp(buf, buf), 0);
  // A std::string compares up to its first NUL.
  EXPECT_EQ(alnat::alphanum_comp(std::string("a\0b", 3), std::string("a")), 0);
}

TEST(Alphanum, IsDigit) {
  // Covers every char value, including negative ones from bytes at 0x80 and above.
  for (int c = -128; c < 128; ++c)
    EXPECT_EQ(alnat::impl::alphanum_isdigit(static_cast<char>(c)), c >= '0' && c <= '9') << c;
}

TEST(Alphanum, LessOrdersNaturallyAndKeepsDistinctNamesApart) {
  std::map<std::string, int, alnat::alphanum_less<std::string>> places;
  const std::vector<std::string> names = {"p10", "t1", "p9", "t001", "p1", "t01", "p_2", "p2"};
  for (std::size_t i = 0; i < names.size(); ++i) places[names[i]] = static_cast<int>(i);
  // Names equal in natural order stay separate keys, in byte order.
  std::vector<std::string> order;
  for (auto const& kv : places) order.push_back(kv.first);
  EXPECT_EQ(order, (std::vector<std::string>{"p1", "p2", "p9", "p10", "p_2", "t001", "t01", "t1"}));
  // Each name keeps the value of its own index: "t1" is names[1] and "t001" is names[3].
  EXPECT_EQ(places.at("t1"), 1);
  EXPECT_EQ(places.at("t001"), 3);

  // Keys compare by content, not pointer; "t1" and "t001" stay apart, making three elements.
  std::set<char const*, alnat::alphanum_less<char const*>> cnames = {"t1", "t001", "t2"};
  EXPECT_EQ(cnames.size(), 3u);
  EXPECT_STREQ(*cnames.rbegin(), "t2");

  alnat::alphanum_less<std::string> less;
  EXPECT_TRUE(less("p9", "p10"));
  EXPECT_FALSE(less("p10", "p9"));
  EXPECT_FALSE(less("t1", "t1"));
  // Exactly one direction holds, so natural-order ties still get a strict order.
  EXPECT_NE(less("t1", "t001"), less("t001", "t1"));
}

}  // namespace
