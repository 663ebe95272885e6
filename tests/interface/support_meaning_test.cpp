// What a caller of the support library reads after a call: the texts of
// exceptions, the sets and their textual forms, the sum of a set and a text,
// a string at a position, big integers and the natural order of names. The
// rows come from the documented behaviour, one table per operation; the
// declarations themselves are held by support_test.cpp.

#include <quor/alnat/alphanum.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/longint/longint.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "interface/meaning.h"

namespace {

using quor::ds::IntSet;
using quor::ds::StringSet;
using quor::exc::Exc;
using std::string;

// --- exceptions ---------------------------------------------------------------

// The text a caller prints: file, line, display name and message.
TEST(SupportMeaning, ExceptionTextsNameOriginClassAndMessage) {
  struct Row {
    string text;
    char const* expected;
  };
  Row const rows[] = {
      {quor::exc::ParseExc({"B", 120}, "M").what(), "B:120: Parse exception: M"},
      {quor::exc::WriteExc({"w", 3}, "no").what(), "w:3: Write exception: no"},
      {quor::exc::TimeoutExc({"t", 1}, 30).what(), "t:1: Timeout: after 30 sec"},
      {quor::exc::TimeoutExc({"t", 1}, -5).what(), "t:1: Timeout: after -5 sec"},
      {quor::exc::InterruptExc({"i", 2}, "caught CTRL-C").what(),
       "i:2: Interrupted: caught CTRL-C"},
      {quor::exc::ZeroDivisionExc({"z", 9}, "").what(), "z:9: Division by zero: "},
      {quor::exc::NoFreeDDNodesExc({"idd", 4}, "No free nodes").what(),
       "idd:4: DD Exception: No free nodes"},
  };
  for (Row const& row : rows) EXPECT_EQ(row.expected, row.text);
}

// A message composed when it is read, once per object: a copy builds its
// own text afresh; a handler of the base class catches the store's error.
TEST(SupportMeaning, ExceptionTextIsBuiltOncePerObject) {
  struct Counting : Exc {
    using Exc::Exc;
    string getMsg() const override { return "call " + std::to_string(++calls); }
    mutable int calls = 0;
  };
  Counting const e({"c", 1}, "");
  EXPECT_STREQ("c:1: Exception: call 1", e.what());
  EXPECT_STREQ("c:1: Exception: call 1", e.what());
  Counting const copy(e);
  EXPECT_STREQ("c:1: Exception: call 2", copy.what()) << "built afresh, not copied";
  EXPECT_STREQ("c:1: Exception: call 2", copy.what());

  EXPECT_EQ("No free nodes", quor_interface::thrownMessage<quor::exc::NoFreeExc>([] {
              throw quor::exc::NoFreeDDNodesExc({"idd", 4}, "No free nodes");
            }));
  EXPECT_EQ("DD Exception", quor::exc::NoFreeDDNodesExc({"idd", 4}, "").getExcName());
}

// Without a file name the text is the bare message, and output writes
// nothing but leaves the stream bad.
TEST(SupportMeaning, ExceptionWithoutFileGivesItsMessage) {
  Exc const e({nullptr, 5}, "bare");
  EXPECT_STREQ("bare", e.what());
  EXPECT_STREQ("bare", e.what());
  std::ostringstream os;
  os << e;
  EXPECT_TRUE(os.bad());
  EXPECT_EQ("", os.str());
}

// --- integer sets ---------------------------------------------------------------

TEST(SupportMeaning, IntegerSetTextsReadAndWrite) {
  struct Row {
    char const* text;
    char const* written;
    unsigned size;
  };
  Row const rows[] = {
      {"{5,1..3,2}", "{1..3,5}", 4}, {"{}", "{}", 0},        {"{1..5,3..8}", "{1..8}", 8},
      {"{1.5}", "{1..5}", 5},        {"{1..2..3}", "{}", 0}, {"{3,4}", "{3,4}", 2},
      {"{3..5}", "{3..5}", 3},       {"{0}", "{0}", 1},
  };
  for (Row const& row : rows) {
    IntSet const s(row.text);
    EXPECT_EQ(row.written, s.toString()) << row.text;
    EXPECT_EQ(row.size, static_cast<unsigned>(IntSet(s).size())) << row.text;
  }
  for (char const* bad : {"1,2}", "{1,2"}) {
    EXPECT_EQ(
        " while reading IntSet from '" + string(bad) + "'",
        quor_interface::thrownMessage<quor::exc::ParseExc>([&] { IntSet const s{string(bad)}; }));
  }
}

TEST(SupportMeaning, IntegerSetAlgebraAndCyclicNeighbours) {
  struct Row {
    char const* a;
    char op;
    char const* b;
    char const* result;
  };
  Row const rows[] = {
      {"{1..5}", '+', "{3..8}", "{1..8}"},
      {"{1..3}", '+', "{4..6}", "{1..6}"},
      {"{1..3,10..12}", '+', "{4..6}", "{1..6,10..12}"},
      {"{0,1,5..8}", '*', "{3..5}", "{5}"},
      {"{1..5}", '*', "{7..9}", "{}"},
      {"{1..10}", '-', "{3,4}", "{1,2,5..10}"},
      {"{1,2}", '-', "{0,5,6}", "{1,2}"},
      {"{1..4}", '-', "{1..4}", "{}"},
  };
  for (Row const& row : rows) {
    IntSet const a(row.a), b(row.b);
    IntSet const r = row.op == '+' ? a + b : row.op == '*' ? a * b : a - b;
    EXPECT_EQ(row.result, r.toString()) << row.a << ' ' << row.op << ' ' << row.b;
  }

  IntSet s("{1..3,7,8}");
  EXPECT_EQ(7, s.succ(3));
  EXPECT_EQ(1, s.succ(8));
  EXPECT_EQ(3, s.pred(7));
  EXPECT_EQ(8, s.pred(1));
  EXPECT_EQ(1, s.succ(5));
  EXPECT_EQ(8, s.pred(5));
  EXPECT_FALSE(s.member(0));
  EXPECT_TRUE(s.member(8));
  IntSet t("{1..3}");
  EXPECT_TRUE(t.insert(4));
  EXPECT_FALSE(t.insert(2));
  EXPECT_EQ("{1..4}", t.toString());
}

// The sum of a set and a text (restored to take the text by value): the set
// the text gives, united with the set; a text that is no set throws as the
// reading does. The same for string sets.
TEST(SupportMeaning, SumOfASetAndATextUnitesTheTextsSet) {
  IntSet const a("{1..3}");
  string text = "{7,5}";
  EXPECT_EQ("{1..3,5,7}", (a + text).toString());
  EXPECT_EQ("{7,5}", text) << "the caller's text is left as it is";
  EXPECT_EQ("{1..3,5,7}", (a + "{7,5}").toString());
  EXPECT_EQ("{1..3}", a.toString());
  EXPECT_THROW(a + string("7,5}"), quor::exc::ParseExc);

  StringSet const s("{b,a}");
  EXPECT_EQ("{a,b,c}", (s + string("{c,a}")).toString());
  EXPECT_EQ("{a,b}", s.toString());
}

// --- string sets --------------------------------------------------------------

TEST(SupportMeaning, StringSetItemsExpand) {
  struct Row {
    char const* text;
    char const* written;
  };
  Row const rows[] = {
      {"{b,a,c}", "{a,b,c}"},
      {"a,b", "{a,b}"},
      {"{}", "{}"},
      {"", "{}"},
      {"{p[0-2]}", "{p0,p1,p2}"},
      {"{[ab](2)}", "{aa,ab,ba,bb}"},
      {"{[ab](:1)}", "{a,b}"},
      {"{[ab](2:1)}", "{a,aa,ab,b,ba,bb}"},
      {"{x[a-c]y}", "{xay,xby,xcy}"},
      {"{a+b}", "{ab}"},
      {"{12}", "{}"},
  };
  for (Row const& row : rows) EXPECT_EQ(row.written, StringSet(row.text).toString()) << row.text;
}

// A string at a position is a copy of its own: it stays when the set goes.
// Past the end the function language's domain error is thrown.
TEST(SupportMeaning, StringAtAPositionIsACopy) {
  string second;
  {
    StringSet const s("{c,a,b}");
    second = s[1];
    EXPECT_EQ("a", s[0]);
    EXPECT_EQ("c", s[2]);
    EXPECT_THROW(s[3], quor::functions::DomainErrorException);
    EXPECT_EQ("a", s.succ("c"));
    EXPECT_EQ("c", s.pred("a"));
    EXPECT_EQ("", s.succ("x"));
  }
  EXPECT_EQ("b", second);

  struct Row {
    char const* a;
    char const* b;
    bool less;
  };
  Row const order[] = {{"{a,b}", "{a,c}", true},
                       {"{a}", "{a,b}", true},
                       {"{}", "{a}", true},
                       {"{b}", "{a,c}", false}};
  for (Row const& row : order)
    EXPECT_EQ(row.less, StringSet(row.a) < StringSet(row.b)) << row.a << " < " << row.b;
}

// --- big integers and natural order -------------------------------------------

TEST(SupportMeaning, BigIntegersPrintAndDivide) {
  using quor::aux::LongInt;
  EXPECT_EQ("0", LongInt(0).toString(false));
  EXPECT_EQ("4", (LongInt(7) / LongInt(2)).toString(false));
  EXPECT_EQ("1000000", LongInt(1000000).toString(false));
  EXPECT_EQ("1,000 (3)", LongInt(1000).toString(true));
  EXPECT_EQ("999", LongInt(999).toString(true));
  LongInt zero(0);
  zero /= 0U;
  EXPECT_EQ("0", zero.toString(false));
  LongInt five(5);
  five *= 0U;
  EXPECT_THROW(five /= 0U, quor::exc::ZeroDivisionExc);
}

TEST(SupportMeaning, NamesCompareInNaturalOrder) {
  struct Row {
    char const* a;
    char const* b;
    int sign;
  };
  Row const rows[] = {
      {"p9", "p10", -1},
      {"p10", "p11", -1},
      {"a", "a1", -1},
      {"a1", "ab", -1},
      {"a1", "a-", -1},
      {"b", "a", 1},
      {"a", "a", 0},
      {"", "a", -1},
      {"t001", "t1", 0},
      {"t1a", "t01a", 0},
      {"x3000000000", "x1", 1},
  };
  for (Row const& row : rows) {
    int const c = alnat::alphanum_comp(string(row.a), string(row.b));
    EXPECT_EQ(row.sign, (c > 0) - (c < 0)) << row.a << " against " << row.b;
  }
  EXPECT_EQ(-7, alnat::alphanum_comp(string("x2y3"), string("x2y10")));
}

}  // namespace
