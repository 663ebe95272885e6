#include <quor/exc/exc.h>
#include <quor/exc/printed_on_error.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using quor::exc::printedOnError;

TEST(PrintedOnError, AnswersWhatTheCallAnswersAndPrintsNothing) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(printedOnError([] { return 7; }), 7);
  // A reference comes back as the same object, a move-only value as itself.
  int kept = 1;
  int& same = printedOnError([&]() -> int& { return kept; });
  EXPECT_EQ(&same, &kept);
  EXPECT_EQ(*printedOnError([] { return std::make_unique<int>(3); }), 3);
  bool ran = false;
  printedOnError([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PrintedOnError, ReportsAndPassesOnTheSameException) {
  // The very object thrown goes on, with its own class: a caller may still
  // tell a write error from a parse error.
  quor::exc::WriteExc const thrown(QUOR_ORIGIN, "Place::output - name_ is empty!");
  testing::internal::CaptureStderr();
  try {
    printedOnError([&]() -> int { throw thrown; });
    ADD_FAILURE() << "nothing thrown";
  } catch (quor::exc::WriteExc const& e) {
    EXPECT_STREQ(e.what(), thrown.what());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(thrown.what()) + "\n");

  testing::internal::CaptureStderr();
  EXPECT_THROW(printedOnError([] { throw std::runtime_error("plain"); }), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain\n");
}

TEST(PrintedOnError, LeavesOtherThrowsUnreported) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(printedOnError([] { throw 42; }), int);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
