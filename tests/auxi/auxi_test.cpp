/*
 * Pins the behaviour of the quor::aux helpers with table-driven cases: number parsing and its
 * error texts, fixed number formatting, name character classes, case-insensitive ordering,
 * tokenizing, quoting, printf-style formatting, range streaming, arithmetic corner cases and
 * environment lookup. Failing calls are caught as quor::exc::Exc so their name and message can be
 * compared word for word.
 */
#include <quor/auxi/auxi.h>
#include <quor/auxi/memory.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace aux = quor::aux;
using Strings = std::vector<std::string>;

TEST(ToDouble, ConvertsWholeTextOrThrows) {
  struct Case {
    const char* text;
    double value;
  };
  // Leading blanks and an empty text are accepted, the empty one as 0.0, and hexadecimal 0x10
  // reads as 16.
  const Case ok[] = {{"2.5", 2.5}, {"  2.5", 2.5}, {"", 0.0}, {"-1e3", -1000.0}, {"0x10", 16.0}};
  for (auto const& c : ok) EXPECT_EQ(aux::toDouble(c.text), c.value) << c.text;

  // Any leftover character fails, a trailing blank too, although leading blanks pass.
  for (const char* bad : {"2.5 ", "abc", "1.5x", "-"}) {
    try {
      aux::toDouble(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (quor::exc::Exc const& e) {
      EXPECT_EQ(e.getExcName(), "Exception");
      EXPECT_EQ(e.getMsg(), std::string("can not convert to double: ") + bad);
    }
  }
}

TEST(ToLong, ConvertsDecimalWholeTextOrThrows) {
  struct Case {
    const char* text;
    long value;
  };
  // Decimal only, and out-of-range text saturates instead of failing, so twenty nines give
  // LONG_MAX.
  const Case ok[] = {{"42", 42},
                     {"-42", -42},
                     {"007", 7},
                     {" +3", 3},
                     {"", 0},
                     {"99999999999999999999", LONG_MAX},
                     {"-99999999999999999999", LONG_MIN}};
  for (auto const& c : ok) EXPECT_EQ(aux::toLong(c.text), c.value) << c.text;

  for (const char* bad : {"12a", "0x10", "1.0", "12 "}) {
    try {
      aux::toLong(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (quor::exc::Exc const& e) {
      EXPECT_EQ(e.getMsg(), std::string("can not convert to integer: ") + bad);
    }
    // toInt throws on each text toLong rejects here.
    EXPECT_THROW(aux::toInt(bad), quor::exc::Exc) << bad;
  }
}

// No range error: the value is cut to its low 32 bits, so 2147483648 wraps to INT_MIN and
// 4294967297, which is 2^32 + 1, to 1.
TEST(ToInt, KeepsLowThirtyTwoBits) {
  EXPECT_EQ(aux::toInt("2147483647"), INT_MAX);
  EXPECT_EQ(aux::toInt("2147483648"), INT_MIN);
  EXPECT_EQ(aux::toInt("4294967297"), 1);
  EXPECT_EQ(aux::toInt("-1"), -1);
  EXPECT_EQ(aux::toInt("99999999999999999999"), -1);  // LONG_MAX's low bits
}

TEST(ToString, FixedFormats) {
  EXPECT_EQ(aux::toString(4000000000u), "4000000000");
  EXPECT_EQ(aux::toString(-5), "-5");
  EXPECT_EQ(aux::toString(-1234567890123L), "-1234567890123");
  EXPECT_EQ(aux::toString(18446744073709551615UL), "18446744073709551615");
  EXPECT_EQ(aux::toString(true), "true");
  EXPECT_EQ(aux::toString(false), "false");

  struct DCase {
    double value;
    const char* text;
  };
  // Doubles print with at most 15 significant digits and floats with 6, without trailing zeros,
  // turning to exponent form for large or tiny values.
  const DCase doubles[] = {{0.1, "0.1"},          {1.0 / 3, "0.333333333333333"},
                           {100.0, "100"},        {1e20, "1e+20"},
                           {-2.5e-7, "-2.5e-07"}, {123456789012345678.0, "1.23456789012346e+17"}};
  for (auto const& c : doubles) EXPECT_EQ(aux::toString(c.value), c.text);
  EXPECT_EQ(aux::toString(0.1f), "0.1");
  EXPECT_EQ(aux::toString(1.0f / 3), "0.333333");
  EXPECT_EQ(aux::toString(1234567.0f), "1.23457e+06");

  EXPECT_EQ(aux::toStringSci(1500.0), "1.5e+03");
  EXPECT_EQ(aux::toStringSci(1500.0f), "1.5e+03");
  EXPECT_EQ(aux::toStringSci(0.0), "0.0e+00");
}

TEST(CharacterClasses, NameTests) {
  struct Case {
    std::string text;
    bool uint, alnum, extAlnum, quot;
  };
  // In these cases needsQuot is true just where isAlnum is false, so an underscore alone needs
  // quoting; the empty text is alphanumeric but not an unsigned integer.
  const Case cases[] = {
      {"", false, true, true, false},          {"0123", true, true, true, false},
      {"ab12", false, true, true, false},      {"a_b", false, false, true, true},
      {"a b", false, false, false, true},      {"-1", false, false, false, true},
      {"\xc3\xa4", false, false, false, true},  // bytes above 127
  };
  for (auto const& c : cases) {
    EXPECT_EQ(aux::isUInt(c.text), c.uint) << c.text;
    EXPECT_EQ(aux::isAlnum(c.text), c.alnum) << c.text;
    EXPECT_EQ(aux::isExtAlnum(c.text), c.extAlnum) << c.text;
    EXPECT_EQ(aux::needsQuot(c.text), c.quot) << c.text;
  }
  EXPECT_TRUE(aux::isextalnum('_'));
  EXPECT_FALSE(aux::isextalnum('\xe4'));
}

TEST(CaseILess, ComparesUpperCasedWithPrefixFirst) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Both sides are compared upper-cased and a proper prefix sorts first; "a" is less than "_"
  // because 'A' (65) is below '_' (95), and "Z" against "a" becomes "Z" against "A".
  const Case cases[] = {{"abc", "ABD", true}, {"ABC", "abc", false}, {"abc", "ABC", false},
                        {"ab", "ABC", true},  {"ABC", "ab", false},  {"", "a", true},
                        {"a", "", false},     {"a", "_", true},      {"Z", "a", false}};
  for (auto const& c : cases) EXPECT_EQ(aux::caseILess(c.a, c.b), c.less) << c.a << " " << c.b;
}

TEST(Tokenize, SplitsAtRunsOfDelimitersAndAppends) {
  struct Case {
    std::string text;
    std::string delimiters;
    Strings tokens;
  };
  // Runs of delimiters count as one and no empty tokens appear at the ends; with no delimiters the
  // whole text is one token.
  const Case cases[] = {
      {",a,,b,", ",", {"a", "b"}},
      {"a=1,b=2", ",=", {"a", "1", "b", "2"}},
      {"e<n,<s,t>>", "<,>", {"e", "n", "s", "t"}},
      {"whole text", "", {"whole text"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"x", ",", {"x"}},
  };
  for (auto const& c : cases) {
    Strings out{"kept"};
    aux::tokenize(c.text, out, c.delimiters);
    Strings expected{"kept"};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(out, expected) << c.text;
  }
}

TEST(NormalizeString, MakesExtendedName) {
  struct Case {
    std::string in, out;
  };
  // Bytes outside the extended class become '_' and a leading digit gets a '_' in front, so one
  // two-byte UTF-8 letter becomes two underscores.
  const Case cases[] = {
      {"1st-place", "_1st_place"}, {"", ""},    {"a b.c", "a_b_c"}, {"_x", "_x"}, {"9", "_9"},
      {"\xc3\xa4", "__"},          {"-1", "_1"}};
  for (auto const& c : cases) {
    std::string s = c.in;
    aux::normalizeString(s);
    EXPECT_EQ(s, c.out) << c.in;
    EXPECT_TRUE(aux::isExtAlnum(s));
  }
}

TEST(MkQuotedString, EscapesOnlyUnescapedQuotes) {
  struct Case {
    std::string in, out;
  };
  // A trailing lone backslash is copied as is, even though it then stands before the closing
  // quote.
  const Case cases[] = {
      {"", R"("")"},
      {"ab", R"("ab")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\"b")"},        // already escaped: only the outer quotes
      {R"(a\\"b)", R"("a\\\"b")"},     // escaped backslash, then a bare quote
      {R"("a\"b")", R"("\"a\"b\"")"},  // mixed
      {R"(a\)", R"("a\")"},
  };
  for (auto const& c : cases) EXPECT_EQ(aux::mkQuotedString(c.in), c.out) << c.in;
}

TEST(MkStr, FormatsAnyLength) {
  EXPECT_EQ(aux::mkStr("%s-%d", "a", 5), "a-5");
  EXPECT_EQ(aux::mkStr("%s", ""), "");
  // Longer than the buffer the exact case below fills, so the output must not be cut at that size.
  std::string const longText(250, 'x');
  EXPECT_EQ(aux::mkStr("<%s>", longText.c_str()), "<" + longText + ">");
  std::string const exact(99, 'y');  // fills the first buffer exactly
  EXPECT_EQ(aux::mkStr("%s", exact.c_str()), exact);

  char* c = aux::mkCStr("%s|%u", longText.c_str(), 7u);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c), longText + "|7");
  aux::release(c);
}

TEST(OutputRange, WritesDelimitedItemsBetweenTexts) {
  std::ostringstream os;
  // Opening and closing texts appear even for an empty range, and a set streams in its sorted
  // order.
  aux::outputRange(os, Strings{"a", "b", "c"}, ":", "[", "]");
  aux::outputRange(os, Strings{}, ":", "(", ")");
  aux::outputRange(os, std::set<int>{3, 1, 2}, ", ", "", "");
  aux::outputRange(os, std::list<std::string>{"only"}, ",", "<", ">");
  EXPECT_EQ(os.str(), "[a:b:c]()1, 2, 3<only>");
}

TEST(OutputRange, ThrowsOnFailedStreamBeforeWriting) {
  for (auto state : {std::ios_base::failbit, std::ios_base::badbit}) {
    std::ostringstream os;
    os.setstate(state);
    try {
      aux::outputRange(os, Strings{"a"}, ",", "[", "]");
      ADD_FAILURE() << "no throw";
    } catch (quor::exc::Exc const& e) {
      EXPECT_EQ(e.getExcName(), "Exception");
      EXPECT_EQ(e.getMsg(), "Could not write to stream.\n");
    }
    // clear() lifts only the error state, so the check shows nothing was written.
    os.clear();
    EXPECT_EQ(os.str(), "");
  }
  std::ostringstream eofOnly;
  eofOnly.setstate(std::ios_base::eofbit);
  EXPECT_NO_THROW(aux::outputRange(eofOnly, Strings{"a"}, ",", "", ""));
}

TEST(OstreamDelim, FirstTextThenSeparators) {
  std::ostringstream os;
  {
    // The opening text comes before the first item and the separator before each later one; the
    // closing text is only returned by closing(), not written, as the final string shows.
    aux::ostream_delim d(os, ", ", "", ";\n");
    d << "a" << 2 << 'c';
    EXPECT_EQ(d.closing(), ";\n");
  }
  os << '|';
  aux::ostream_delim e(os, "+", "(", ")");
  e << "x"
    << "y";
  EXPECT_EQ(os.str(), "a, 2, c|(x+y");
}

TEST(ToVector, KeepsSetOrder) {
  EXPECT_EQ(aux::toVector(std::set<std::string>{"b", "a", "c"}), (Strings{"a", "b", "c"}));
  EXPECT_TRUE(aux::toVector(std::set<std::string>{}).empty());
}

TEST(Sci, WritesScientificAndRestoresStream) {
  std::ostringstream os;
  // Sci gives one value its own scientific precision and then puts back the stream's settings, so
  // the following doubles print in default form with six significant digits.
  os << aux::Sci(1234.5678, 3) << ' ' << 1.5 << ' ' << 1234.5678;
  EXPECT_EQ(os.str(), "1.235e+03 1.5 1234.57");

  std::ostringstream sci;
  // Here the settings put back are scientific with one digit, so 2.0 prints as 2.0e+00.
  sci << std::scientific << std::setprecision(1) << aux::Sci(0.000123, 4) << ' ' << 2.0;
  EXPECT_EQ(sci.str(), "1.2300e-04 2.0e+00");
}

// As with C's % and fmod, the result takes the dividend's sign, and a zero floating divisor yields
// NaN.
TEST(Arithmetic, ModulusTakesDividendSign) {
  EXPECT_EQ(aux::modulus(-7, 3), -1);
  EXPECT_EQ(aux::modulus(7, -3), 1);
  EXPECT_EQ(aux::modulus(7, 3), 1);
  EXPECT_EQ(aux::modulus(-7L, 3L), -1L);
  EXPECT_EQ(aux::modulus(7u, 3u), 1u);
  EXPECT_EQ(aux::modulus(10UL, 4UL), 2UL);
  EXPECT_DOUBLE_EQ(aux::modulus(-7.5, 2.0), -1.5);
  EXPECT_FLOAT_EQ(aux::modulus(7.5f, 2.0f), 1.5f);
  EXPECT_TRUE(std::isnan(aux::modulus(1.0, 0.0)));
}

TEST(Arithmetic, AbsoluteKeepsSmallestValue) {
  EXPECT_EQ(aux::absolute(-5), 5);
  EXPECT_EQ(aux::absolute(5), 5);
  // INT_MIN has no positive counterpart in int, so it comes back unchanged.
  EXPECT_EQ(aux::absolute(INT_MIN), INT_MIN);
  EXPECT_EQ(aux::absolute(LONG_MIN), LONG_MIN);
  EXPECT_EQ(aux::absolute(-7L), 7L);
  EXPECT_EQ(aux::absolute(-2.5), 2.5);
  EXPECT_FALSE(std::signbit(aux::absolute(-0.0)));
}

TEST(Arithmetic, BinomialCoefficient) {
  struct Case {
    double n, k, value;
  };
  // Out-of-range arguments give 0 (k > n, k < 0, n < 0), 10 over 3 and 10 over 7 agree at 120, and
  // a fractional n uses the falling product: 5.5 × 4.5 / 2 = 12.375.
  const Case cases[] = {{10, 3, 120}, {10, 7, 120}, {3, 5, 0},  {7, 1, 7},        {5, 0, 1},
                        {5, 5, 1},    {-1, 0, 0},   {4, -1, 0}, {52, 5, 2598960}, {5.5, 2, 12.375}};
  for (auto const& c : cases)
    EXPECT_DOUBLE_EQ(aux::binomialCoefficient(c.n, c.k), c.value) << c.n << " " << c.k;
}

TEST(GetEnvVar, ReadsOrEmpty) {
  ::setenv("QUOR_AUX_TEST_VAR", "value 1", 1);
  // An unset variable reads as an empty string, not as an error.
  EXPECT_EQ(aux::getEnvVar("QUOR_AUX_TEST_VAR"), "value 1");
  ::unsetenv("QUOR_AUX_TEST_VAR");
  EXPECT_EQ(aux::getEnvVar("QUOR_AUX_TEST_VAR"), "");
}

}  // namespace
