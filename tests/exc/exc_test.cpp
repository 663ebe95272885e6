/*
 * Checks the exception classes. QUOR_ORIGIN records the source file's stem and line. Each class
 * prints "file:line: Name: message" through both what() and operator<<, and what() builds that
 * text once from getMsg() and keeps it per object. The test also covers what happens when no file
 * name is given, and shows that redefining QUOR_ORIGIN_NAME renames only the throws written after
 * it in this source.
 */
#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

namespace {

using quor::exc::Exc;

// Counts getMsg() calls, to show that what() caches its text.
class CountingExc : public Exc {
 public:
  using Exc::Exc;
  // Mutable so that the const getMsg() override can still count its calls.
  mutable int calls = 0;
  std::string getMsg() const override {
    ++calls;
    return "composed";
  }
};

TEST(Exc, OriginIsSourceStem) {
  auto o = QUOR_ORIGIN;
  EXPECT_STREQ(o.file, "exc_test");
  // QUOR_ORIGIN was taken two lines above this check, so its line is __LINE__ - 2.
  EXPECT_EQ(o.line, __LINE__ - 2);
  // The stem helper over literals of various shapes.
  constexpr auto a = quor::exc::detail::source_stem("plain");
  constexpr auto b = quor::exc::detail::source_stem("/x/y\\z/andl_builder.cpp");
  // The stem is cut after the last separator of either kind, '/' or '\\', so Windows paths work
  // too.
  constexpr auto c = quor::exc::detail::source_stem("c:\\src\\intset.h");
  // Only the last extension is dropped: "name.tab.cc" gives "name.tab".
  constexpr auto d = quor::exc::detail::source_stem("a/b/name.tab.cc");
  EXPECT_STREQ(a.data(), "plain");
  EXPECT_STREQ(b.data(), "andl_builder");
  EXPECT_STREQ(c.data(), "intset");
  EXPECT_STREQ(d.data(), "name.tab");
}

TEST(Exc, TextFormsOfEachClass) {
  Exc::FileLine at{"B", 120};
  struct Case {
    std::function<void()> thrower;
    const char* text;
  };
  std::vector<Case> cases = {
      {[&] { throw Exc(at, "M"); }, "B:120: Exception: M"},
      {[&] { throw quor::exc::ParseExc(at, "M"); }, "B:120: Parse exception: M"},
      {[&] { throw quor::exc::WriteExc(at, "M"); }, "B:120: Write exception: M"},
      {[&] { throw quor::exc::TimeoutExc(at, 30); }, "B:120: Timeout: after 30 sec"},
      {[&] { throw quor::exc::TimeoutExc(at, -2); }, "B:120: Timeout: after -2 sec"},
      {[&] { throw quor::exc::InterruptExc(at, "caught CTRL-C"); },
       "B:120: Interrupted: caught CTRL-C"},
      {[&] { throw quor::exc::ZeroDivisionExc(at, ""); }, "B:120: Division by zero: "},
      {[&] { throw quor::exc::NoFreeExc(at, "M"); }, "B:120: No free: M"},
      {[&] { throw quor::exc::NoFreeDDNodesExc(at, "M"); }, "B:120: DD Exception: M"},
  };
  for (auto const& c : cases) {
    try {
      c.thrower();
      // Reached only if the lambda returns without throwing.
      FAIL() << "no throw";
    } catch (Exc const& e) {
      EXPECT_STREQ(e.what(), c.text);
      std::ostringstream os;
      // Stream insertion must give exactly the same text as what().
      os << e;
      EXPECT_EQ(os.str(), c.text);
    }
  }
}

TEST(Exc, DdExceptionIsANoFree) {
  try {
    throw quor::exc::NoFreeDDNodesExc(QUOR_ORIGIN, "full");
  } catch (quor::exc::NoFreeExc const& e) {
    // It is caught as NoFreeExc, so it derives from it, yet it still reports its own name.
    EXPECT_EQ(e.getExcName(), "DD Exception");
  }
}

TEST(Exc, WhatIsCachedAndCopiesBuildTheirOwn) {
  CountingExc e(Exc::FileLine{"f", 1}, "stored");
  std::string first = e.what();
  EXPECT_EQ(first, "f:1: Exception: composed");
  // The second what() reuses the cached text, so getMsg() has run only once.
  EXPECT_EQ(e.what(), first);
  EXPECT_EQ(e.calls, 1);

  CountingExc copy(e);
  // Copying carries calls (1) but no cached text, so copy.what() calls getMsg() again and the
  // count becomes 2.
  EXPECT_EQ(copy.calls, 1);  // the counter member is copied; the cache is not
  EXPECT_EQ(std::string(copy.what()), first);
  EXPECT_EQ(copy.calls, 2);
}

TEST(Exc, MissingFileName) {
  // With a null file, what() is the bare message, with no file, line or class name.
  Exc e(Exc::FileLine{nullptr, 7}, "bare");
  EXPECT_STREQ(e.what(), "bare");
  EXPECT_STREQ(e.what(), "bare");
  std::ostringstream os;
  // output() sets badbit on the stream and writes nothing when the file name is null.
  e.output(os);
  EXPECT_TRUE(os.bad());
  EXPECT_EQ(os.str(), "");
}

}  // namespace

// A source that states the name its errors carry: its own throws carry it,
// the inline code of a header included before keeps the header's.
#undef QUOR_ORIGIN_NAME
// From here on, QUOR_ORIGIN in this source records "net_unfolding" as its file.
#define QUOR_ORIGIN_NAME "net_unfolding"

namespace {

TEST(Exc, StatedOriginName) {
  // The throw site is the next line.
  int const line = __LINE__ + 1;
  quor::exc::ParseExc stated(QUOR_ORIGIN, "m");
  EXPECT_EQ(std::string(stated.what()),
            "net_unfolding:" + std::to_string(line) + ": " + stated.getExcName() + ": m");
  std::ostringstream failed;
  // A stream with failbit set makes outputRange throw from the header's inline code.
  failed.setstate(std::ios::failbit);
  try {
    quor::aux::outputRange(failed, std::vector<int>{1}, ",", "", "");
    FAIL() << "no exception";
  } catch (quor::exc::Exc const& e) {
    // That inline code was included before the redefinition, so its origin keeps the header's own
    // stem.
    EXPECT_STREQ(e.origin().file, "auxi");
  }
}

}  // namespace
