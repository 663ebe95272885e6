/*
 * Checks the logging and stop helpers: logIt lines captured from std::cerr, the WARNING, MESSAGE
 * and ERROR macros, the CTRL-C handler, and the time limit that pollStop checks. The stop tests
 * share process-wide state (the interrupt flag, the limit and its start time), so a fixture resets
 * it after each one.
 */
#include <quor/auxi/log.h>

#include <gtest/gtest.h>

#include "support/exception_text.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>

#include <quor/auxi/auxi.h>

namespace {

using quor::aux::logIt;
using quor::aux::loglevel_e;
using namespace std::chrono_literals;

// Redirects std::cerr into a string for the lifetime of the object.
class CerrCapture {
 public:
  // buffer_ is declared before old_, so it is already built when its buffer is swapped into
  // std::cerr.
  CerrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

struct HeadCase {
  int level;
  bool header;
  std::string value;
  std::string expected;
};

TEST(LogIt, WritesHeadIndentationAndNewlineOnlyWithHeader) {
  // The "N : " head, its level-dependent indent and the newline come only with the header flag;
  // without it even an empty value writes nothing.
  const HeadCase cases[] = {
      {quor::aux::LOG_VERBOSE, true, "x", "3 : x\n"},
      {quor::aux::LOG_DETAIL, true, "x", "4 :    x\n"},
      {5, true, "x", "5 :        x\n"},
      {quor::aux::LOG_VERBOSE, true, "", "3 : \n"},
      {quor::aux::LOG_VERBOSE, false, "x", "x"},
      {quor::aux::LOG_DETAIL, false, "", ""},
  };
  for (auto const& c : cases) {
    CerrCapture capture;
    logIt(static_cast<loglevel_e>(c.level), c.header) << c.value;
    EXPECT_EQ(capture.text(), c.expected) << "level " << c.level << " header " << c.header;
  }
}

TEST(LogIt, LineReachesStreamOnlyAtEndOfStatement) {
  CerrCapture capture;
  {
    // Held as a named object, the line stays buffered until its scope ends.
    logIt line(quor::aux::LOG_VERBOSE, true);
    line << "a" << 1;
    EXPECT_EQ(capture.text(), "");
  }
  EXPECT_EQ(capture.text(), "3 : a1\n");
}

TEST(LogIt, AcceptsManipulatorsAndLibraryOutputOperators) {
  CerrCapture capture;
  // Manipulators reach the stream: std::hex turns 255 into ff and std::endl supplies the newline.
  logIt(quor::aux::LOG_VERBOSE, false)
      << std::hex << 255 << ' ' << quor::aux::Sci(1234.5, 2) << std::endl;
  EXPECT_EQ(capture.text(), "ff 1.23e+03\n");
}

TEST(Messages, PassFormatThroughAndStayInOrderWithStreams) {
  testing::internal::CaptureStderr();
  WARNING("w%d", 1);
  WARNING("%s|", "open");  // no newline of its own: the line stays open
  std::cerr << "c";
  // %% still goes through formatting as one percent sign, and text written to std::cerr in between
  // keeps its place.
  WARNING("100%%\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "w1open|c100%\n");

  testing::internal::CaptureStdout();
  MESSAGE("a");
  std::cout << "b";
  MESSAGE("%c%s", 'c', "d");
  // The flush makes std::cout's buffered text reach the capture.
  std::cout << std::flush;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "abcd");
}

TEST(MessagesDeathTest, ErrorEndsProcessWithStatusOne) {
  // ERROR ends the process with exit status 1 after writing its message.
  EXPECT_EXIT(ERROR("fatal %d", 7), testing::ExitedWithCode(1), "fatal 7");
}

// Restores the process-wide stop state after a test that changes it.
class StopState : public testing::Test {
 protected:
  void TearDown() override {
    // Undoes each piece the stop tests change; setTimeout(0) leaves no limit armed for pollStop.
    std::signal(SIGINT, SIG_DFL);
    PROG_WAS_INTERRUPTED = 0;
    setTimeout(0);
  }
};

TEST_F(StopState, InterruptSetsFlagWritesWarningAndPollThrows) {
  registerCtrlCHandler();
  testing::internal::CaptureStderr();
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n\nAborting computation (this can take some time)\n\n");
  EXPECT_TRUE(PROG_WAS_INTERRUPTED);

  // The flag is never reset: every poll throws again, ahead of a passed time limit.
  setTimeout(1);
  quor::aux::detail::setStartTime(std::chrono::system_clock::now() - 10s);
  for (int i = 0; i < 2; ++i) {
    try {
      quor::aux::pollStop(QUOR_ORIGIN);
      ADD_FAILURE() << "poll did not throw";
    } catch (quor::exc::InterruptExc const& e) {
      EXPECT_EQ(e.getMsg(), "caught CTRL-C");
      EXPECT_EQ(e.getExcName(), "Interrupted");
    }
  }
}

TEST_F(StopState, TimeoutCountsWholeElapsedSeconds) {
  struct Case {
    int limit;
    std::chrono::nanoseconds elapsed;
    bool expected;
  };
  // Only whole elapsed seconds count and they must exceed the limit: with 5, 5.999 s passes and 6
  // s trips; with 0, one second trips; a negative limit trips at once.
  const Case cases[] = {
      {5, 0s, false},     {5, 5s, false},
      {5, 5999ms, false}, {5, 6s, true},
      {5, 6500ms, true},  {0, 999ms, false},
      {0, 1s, true},      {-1, 0s, true},
      {30, 31s, true},    {30, 30999999999ns, false},
  };
  for (auto const& c : cases) {
    TIME_TO_RUN = c.limit;
    EXPECT_EQ(quor::aux::detail::timedOutAfter(c.elapsed), c.expected)
        << "limit " << c.limit << " elapsed ns " << c.elapsed.count();
  }
}

TEST_F(StopState, SetTimeoutRestartsClock) {
  // setTimeout stores the limit in TIME_TO_RUN and restarts the clock, so repeating it clears a
  // timeout the backdated start caused.
  setTimeout(5);
  EXPECT_EQ(TIME_TO_RUN, 5);
  EXPECT_FALSE(timeout());
  quor::aux::detail::setStartTime(std::chrono::system_clock::now() - 7s);
  EXPECT_TRUE(timeout());
  setTimeout(5);
  EXPECT_FALSE(timeout());
}

TEST_F(StopState, PollThrowsTimeoutOnlyWhenLimitArmedAndPassed) {
  auto const longAgo = std::chrono::system_clock::now() - 100s;

  setTimeout(0);  // disarmed: a long elapsed time does not matter
  quor::aux::detail::setStartTime(longAgo);
  EXPECT_NO_THROW(quor::aux::pollStop(QUOR_ORIGIN));

  setTimeout(30);
  // Armed but freshly started, the poll passes.
  EXPECT_NO_THROW(quor::aux::pollStop(QUOR_ORIGIN));
  quor::aux::detail::setStartTime(longAgo);
  try {
    quor::aux::pollStop(QUOR_ORIGIN);
    ADD_FAILURE() << "poll did not throw";
  } catch (quor::exc::TimeoutExc const& e) {
    EXPECT_EQ(quor::test::textOf(e), "log_test:<n>: Timeout: after 30 sec");
  }
}

}  // namespace
