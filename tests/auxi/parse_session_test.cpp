/*
 * Checks that a parse session calls begin, then the grammar's parse, then end, and turns a failed
 * parse into a thrown exception. Every case drives one fake grammar built on process-wide globals:
 * fakeParse chooses the outcome, steps logs each call in order, fresh shows whether begin ran
 * without a matching end, and fakeError holds the first recorded error. The fixture's SetUp resets
 * these globals before each test. The later tests check that end runs exactly once when begin
 * throws or when the caller throws after run, and that readWithSession prints a recorded error and
 * rethrows it, or answers false for a missing file.
 */
#include <quor/auxi/parse_session.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// A stand-in grammar with process-wide state, as a generated one has: what
// its parse does is set per case, and every step is logged.
quor::aux::first_error fakeError;
// Each test or case sets this before a run; calling it while empty would throw
// std::bad_function_call.
std::function<int()> fakeParse;
std::string steps;
bool fresh = false;  // set by begin, cleared by end

// Wraps the message in an exception_ptr, the form that first_error::record takes.
std::exception_ptr failure(char const* what) {
  return std::make_exception_ptr(std::runtime_error(what));
}

// Each case's expectations show the grammar's third part, the fallback, running only when parse
// answers a nonzero status. Its "fallback" error survives only when nothing was recorded earlier,
// because first_error keeps the first error it is given.
quor::aux::grammar const fake{[] {
                                steps += "parse ";
                                return fakeParse();
                              },
                              fakeError,
                              [] {
                                steps += "unexplained ";
                                fakeError.record(failure("fallback"));
                              }};

// Runs one session of the fake grammar; answers the status, or the text of
// what the session threw after "threw: ".
std::string runOnce() {
  // Only std::exception is caught, so whatever the session throws must derive from it for the case
  // to compare its text.
  try {
    quor::aux::parse_session session(
        fake,
        [] {
          steps += "begin ";
          fresh = true;
        },
        [] {
          steps += "end";
          fresh = false;
        });
    // The status is turned into text so that the accepted case can compare "0" with the case's
    // outcome.
    return std::to_string(session.run());
  } catch (std::exception const& e) {
    return std::string("threw: ") + e.what();
  }
}

class ParseSession : public ::testing::Test {
 protected:
  void SetUp() override {
    steps.clear();
    fresh = false;
    // The result of take is ignored: the call only empties the slot of anything an earlier test
    // left in it.
    fakeError.take();
  }
};

TEST_F(ParseSession, RunsTheParseAndThrowsItsFirstError) {
  struct Case {
    char const* name;
    std::function<int()> parse;
    char const* outcome;
    char const* steps;
  };
  // The steps column shows "unexplained" only for a nonzero status, never when parse returns 0 or
  // throws. The outcome column shows that an error recorded during an accepted parse still fails
  // the session.
  Case const cases[] = {
      {"accepted", [] { return 0; }, "0", "begin parse end"},
      {"later errors are dropped",
       [] {
         fakeError.record(failure("first"));
         fakeError.record(failure("second"));
         return 1;
       },
       "threw: first", "begin parse unexplained end"},
      {"failed without an error", [] { return 1; }, "threw: fallback",
       "begin parse unexplained end"},
      // A scanner that recorded a read failure of the input while the
      // parser saw a clean end of the text.
      {"accepted with an error",
       [] {
         fakeError.record(failure("read error"));
         return 0;
       },
       "threw: read error", "begin parse end"},
      {"exception from the parse",
       []() -> int {
         fakeError.record(failure("recorded"));
         throw std::runtime_error("thrown");
       },
       "threw: thrown", "begin parse end"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not once per case, so each case clears the log itself.
    steps.clear();
    fakeParse = c.parse;
    EXPECT_EQ(runOnce(), c.outcome);
    EXPECT_EQ(steps, c.steps);
    // A false value shows that end ran after begin, whichever way the case ended.
    EXPECT_FALSE(fresh);
    // Nothing of this parse is left for the next one.
    EXPECT_FALSE(fakeError.take());
  }
}

// The case expects the session to discard an error recorded before it began, so only errors from
// its own parse can fail it.
TEST_F(ParseSession, AnErrorLeftBeforeTheSessionDoesNotFailIt) {
  fakeError.record(failure("stale"));
  fakeParse = [] { return 0; };
  EXPECT_EQ(runOnce(), "0");
}

// Begin both marks the state as fresh and records an error before it throws. The session must
// still run end and empty the error slot, and must let begin's exception through unchanged.
TEST_F(ParseSession, EndsWhenBeginFails) {
  fakeParse = [] { return 0; };
  try {
    quor::aux::parse_session session(
        fake,
        [] {
          fresh = true;
          fakeError.record(failure("half begun"));
          throw std::runtime_error("no memory for a buffer");
        },
        [] {
          steps += "end";
          fresh = false;
        });
    // Reached only if the constructor returned normally despite begin throwing.
    ADD_FAILURE() << "begin's exception was swallowed";
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "no memory for a buffer");
  }
  EXPECT_EQ(steps, "end");
  EXPECT_FALSE(fresh);
  EXPECT_FALSE(fakeError.take());
}

TEST_F(ParseSession, EndsOnceWhenTheCallerFailsAfterTheRun) {
  fakeParse = [] { return 0; };
  EXPECT_THROW(
      {
        quor::aux::parse_session session(
            fake, [] {}, [] { steps += "end "; });
        EXPECT_EQ(session.run(), 0);
        throw std::runtime_error("the text reduced to nothing");
      },
      std::runtime_error);
  // Begin is an empty lambda here. The log therefore shows exactly one end, run from the
  // destructor during unwinding, and no second end after the run.
  EXPECT_EQ(steps, "parse end ");
}

TEST_F(ParseSession, AFailedStatusWithoutAnyErrorIsAnswered) {
  // With a fallback that records nothing, a failed status has no error to throw, so run answers
  // the status itself.
  quor::aux::grammar const silent{[] { return 1; }, fakeError, [] {}};
  quor::aux::parse_session session(
      silent, [] {}, [] {});
  EXPECT_EQ(session.run(), 1);
}

TEST_F(ParseSession, ReadsAFileWithOneSession) {
  char path[] = "/tmp/parse_session_testXXXXXX";
  // mkstemp writes a unique name over the XXXXXX in place. Only the name is needed, so the
  // descriptor is closed at once.
  int const fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::FILE* seen = nullptr;
  // readWithSession passes the opened file to begin; keeping it shows that the file was really
  // opened.
  auto const begin = [&](std::FILE* in) { seen = in; };
  auto const end = [] { steps += "end "; };

  fakeParse = [] { return 0; };
  EXPECT_TRUE(quor::aux::readWithSession(path, fake, begin, end));
  EXPECT_NE(seen, nullptr);

  fakeParse = [] {
    fakeError.record(failure("near \"}\""));
    return 1;
  };
  // The recorded message is expected on standard error with a newline, and then thrown as a
  // std::runtime_error.
  testing::internal::CaptureStderr();
  EXPECT_THROW(quor::aux::readWithSession(path, fake, begin, end), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "near \"}\"\n");
  // From here on the file is gone, so the next call has nothing to open.
  unlink(path);

  steps.clear();
  seen = nullptr;
  testing::internal::CaptureStderr();
  // For a missing file the call answers false and prints nothing. The empty log and the null
  // pointer show that begin, parse and end are never called.
  EXPECT_FALSE(quor::aux::readWithSession(path, fake, begin, end));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(steps, "");
}

}  // namespace
