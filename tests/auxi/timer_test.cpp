/*
 * Checks the timer texts: writeDuration shows a nanosecond count as minutes and seconds with three
 * decimals, truncating each part. Timer, AutoTimer and ProgressTimer are checked through the text
 * they write. The run time varies, so maskTimes turns each duration text into "T", and
 * progressLines splits the progress output at each carriage return. AutoTimer must write its start
 * text when it is constructed and its report when its scope ends, also when an exception ends it.
 * ProgressTimer prints a first line at construction and percent lines as steps are counted, and
 * seconds2String spells out days, hours, minutes and seconds.
 */
#include <quor/auxi/timer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quor::aux::detail::writeDuration;

// Nanoseconds in a millisecond; kSec is the nanoseconds in a second.
constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSec = 1000 * kMs;

TEST(TimerText, TruncatesEachPart) {
  struct Case {
    std::int64_t nanos;
    std::string expected;
  };
  // 59.9995 s is shown as 59.999 and never rounded up to a minute. Seconds below ten are padded
  // with a space, as in "1m 5.042sec".
  const Case cases[] = {
      {0, "0m 0.000sec"},
      {kSec / 2, "0m 0.500sec"},
      {65 * kSec + 42 * kMs, "1m 5.042sec"},
      {59 * kSec + 999 * kMs + 500000, "0m59.999sec"},
      {60 * kSec - 1, "0m59.999sec"},
      {60 * kSec, "1m 0.000sec"},
      {125 * 60 * kSec, "125m 0.000sec"},
      {10 * kSec + 7 * kMs + 999999, "0m10.007sec"},
  };
  for (auto const& c : cases) {
    std::ostringstream os;
    writeDuration(os, c.nanos);
    EXPECT_EQ(os.str(), c.expected) << c.nanos;
  }
}

TEST(TimerText, LeavesZeroFillOnStream) {
  std::ostringstream os;
  writeDuration(os, 3 * kSec);
  // The width-5 field comes out as "00007": the fill '0' that writeDuration uses stays set on the
  // stream afterwards.
  os << '|' << std::setw(5) << 7;
  EXPECT_EQ(os.str(), "0m 3.000sec|00007");
}

TEST(Timer, ReadAtOnceShowsUnderASecond) {
  quor::aux::Timer t;
  std::ostringstream os;
  os << t;
  // The milliseconds depend on the machine's speed; the form does not.
  std::string text = os.str();
  ASSERT_EQ(text.size(), std::string("0m 0.000sec").size()) << text;
  // In "0m 0.000sec" the characters at positions 5 to 7 are the millisecond digits. Only these may
  // differ between machines, so they are set to '0'.
  for (std::size_t i : {5u, 6u, 7u})
    if (text[i] >= '0' && text[i] <= '9') text[i] = '0';
  EXPECT_EQ(text, "0m 0.000sec");
  EXPECT_GE(t.elapsedSeconds(), 0.0);
  EXPECT_LT(t.elapsedSeconds(), 1.0);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Replaces every timer text (digits "m" [ 0-9][0-9] "." three digits "sec") by "T".
std::string maskTimes(std::string const& text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t sec = text.find("sec"); sec != std::string::npos;
       sec = text.find("sec", sec + 3)) {
    // The shortest duration text, "0m 0.000", takes 8 characters, so a "sec" found earlier cannot
    // end one.
    if (sec < 8) continue;
    // Counting back from "sec" over three digits gives the dot. For "1m 5.042sec", "sec" is at 8
    // and the dot at 4, with 'm' at 1.
    std::size_t const dot = sec - 4;
    bool ok = text[dot] == '.' && isDigit(text[dot + 1]) && isDigit(text[dot + 2]) &&
              isDigit(text[dot + 3]) && isDigit(text[dot - 1]) &&
              (text[dot - 2] == ' ' || isDigit(text[dot - 2])) && text[dot - 3] == 'm';
    std::size_t begin = dot - 3;
    while (ok && begin > copied && isDigit(text[begin - 1])) --begin;
    // If no digit stands before 'm', the text is not a duration and is left as it is.
    if (!ok || begin == dot - 3) continue;
    out += text.substr(copied, begin - copied) + "T";
    // Copying resumes after "sec", so the whole duration becomes a single "T".
    copied = sec + 3;
  }
  return out + text.substr(copied);
}

TEST(AutoTimer, WritesStartAtOnceAndReportAtScopeEnd) {
  std::ostringstream os;
  {
    quor::aux::AutoTimer t(os, "start\n", "\nTotal processing time: ", "\n\n");
    EXPECT_EQ(os.str(), "start\n");
  }
  EXPECT_EQ(maskTimes(os.str()), "start\n\nTotal processing time: T\n\n");

  std::ostringstream os2;
  try {
    quor::aux::AutoTimer t(os2, "", "[", "]");
    throw std::runtime_error("leave");
  } catch (std::runtime_error const&) {
  }
  EXPECT_EQ(maskTimes(os2.str()), "[T]");
}

// Splits the progress output into its lines: each starts with "\r"; the
// intermediate ones end in NUL. Times are masked.
std::vector<std::string> progressLines(std::string const& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    EXPECT_EQ(text[pos], '\r');
    // A line runs up to the next carriage return, or to the end of the output for the last line.
    std::size_t next = text.find('\r', pos + 1);
    if (next == std::string::npos) next = text.size();
    lines.push_back(maskTimes(text.substr(pos + 1, next - pos - 1)));
    pos = next;
  }
  return lines;
}

std::string midLine(int percent) {
  // Intermediate lines end in a NUL character, where the final line ends in a newline.
  return "progress: " + std::to_string(percent) + "%, elapsed time: T" + std::string(1, '\0');
}
const std::string kFinal = "progress: 100%, elapsed time: T\n";
// The line printed at construction has no elapsed time.
const std::string kStart = std::string("progress: 0%") + '\0';

TEST(ProgressTimer, ZeroTotalActsAsOneAndPrintsEverythingOnFirstStep) {
  std::ostringstream os;
  // A total of 0 acts as 1, so the first step completes the progress.
  quor::aux::ProgressTimer p(os, 0);
  EXPECT_EQ(progressLines(os.str()), std::vector<std::string>{kStart});
  EXPECT_EQ(++p, 1u);
  std::vector<std::string> expected{kStart};
  for (int i = 0; i < 100; ++i) expected.push_back(midLine(i));
  expected.push_back(kFinal);
  EXPECT_EQ(progressLines(os.str()), expected);
}

TEST(ProgressTimer, PrintsEachPercentOnceAndFinalLineAtTotal) {
  std::ostringstream os;
  quor::aux::ProgressTimer p(os, 1000);
  std::vector<int> printingSteps;
  for (std::uint64_t step = 1; step <= 1000; ++step) {
    std::size_t const before = os.str().size();
    EXPECT_EQ(++p, step);
    if (os.str().size() != before) printingSteps.push_back(static_cast<int>(step));
  }
  std::vector<std::string> expected{kStart};
  // Lines for 0 to 100 percent follow the start line, and the final line comes after them.
  for (int i = 0; i <= 100; ++i) expected.push_back(midLine(i));
  expected.push_back(kFinal);
  EXPECT_EQ(progressLines(os.str()), expected);

  // First step, then about every tenth step, the last one at the total.
  ASSERT_EQ(printingSteps.size(), 101u);
  EXPECT_EQ(printingSteps.front(), 1);
  EXPECT_EQ(printingSteps.back(), 1000);
  for (std::size_t i = 1; i + 1 < printingSteps.size(); ++i)
    EXPECT_NEAR(printingSteps[i], static_cast<int>(10 * i), 1) << i;
}

TEST(ProgressTimer, SmallTotalPrintsBatchesWithoutOrdinaryHundred) {
  std::ostringstream os;
  // With only four steps, each step prints a batch of percents, and the final line stands in for
  // the 100 percent line.
  quor::aux::ProgressTimer p(os, 4);
  for (int i = 0; i < 4; ++i) ++p;
  std::vector<std::string> expected{kStart};
  for (int i = 0; i < 100; ++i) expected.push_back(midLine(i));
  expected.push_back(kFinal);
  EXPECT_EQ(progressLines(os.str()), expected);
}

TEST(Seconds2String, Formats) {
  struct Case {
    double seconds;
    std::string expected;
  };
  // Each unit is truncated, and from one day on only the days are shown. Seconds are always shown
  // below a day, while zero minutes are left out ("1h 0s "). Negative values and NaN give "0s ".
  const Case cases[] = {
      {0, "0s "},
      {0.999, "0s "},
      {59.9, "59s "},
      {61.9, "1min 1s "},
      {3600, "1h 0s "},
      {3661, "1h 1min 1s "},
      {86399, "23h 59min 59s "},
      {86400, "1d "},
      {90000, "1d "},
      {10 * 86400 + 5, "10d "},
      {-5, "0s "},
      {std::numeric_limits<double>::quiet_NaN(), "0s "},
  };
  for (auto const& c : cases)
    EXPECT_EQ(quor::aux::seconds2String(c.seconds), c.expected) << c.seconds;
}

}  // namespace
