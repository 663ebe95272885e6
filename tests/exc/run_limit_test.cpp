#include <quor/auxi/memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/exc/printed_on_error.h>
#include <quor/xml/xml_parser.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One error of each kind that ends a run, and of kinds that do not. What
// ends a run is told in one place (isRunLimit); the catch sites that let
// a limit pass (passRunLimits) and the report of an error where it passes
// (printedOnError) must agree with it on every kind, or a limit is
// swallowed or printed twice.
struct Kind {
  char const* name;
  std::function<void()> raise;
  bool limit;
};

std::vector<Kind> const& kinds() {
  static std::vector<Kind> const all = {
      {"std::bad_alloc", [] { throw std::bad_alloc(); }, true},
      {"memory_exhausted",
       [] {
         throw quor::aux::memory_exhausted(
             std::make_shared<std::string const>("out of memory: more than 1 MB"));
       },
       true},
      {"xml out_of_memory",
       [] { throw quor::xml::out_of_memory(QUOR_ORIGIN, "out of memory while reading a.pnml"); },
       true},
      {"InterruptExc", [] { throw quor::exc::InterruptExc(QUOR_ORIGIN, "caught CTRL-C"); }, true},
      {"TimeoutExc", [] { throw quor::exc::TimeoutExc(QUOR_ORIGIN, 5); }, true},
      {"WorkExc", [] { throw quor::aux::WorkExc(QUOR_ORIGIN, "too much work"); }, true},
      {"Exc", [] { throw quor::exc::Exc(QUOR_ORIGIN, "division by zero"); }, false},
      {"ParseExc", [] { throw quor::exc::ParseExc(QUOR_ORIGIN, "bad token"); }, false},
      {"std::runtime_error", [] { throw std::runtime_error("bad"); }, false},
      {"an int", [] { throw 42; }, false},
  };
  return all;
}

std::exception_ptr caught(Kind const& kind) {
  try {
    kind.raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(RunLimit, EveryListOfLimitsAgreesWithIsRunLimit) {
  for (Kind const& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    std::exception_ptr const error = caught(kind);
    ASSERT_TRUE(error);
    EXPECT_EQ(quor::exc::isRunLimit(error), kind.limit);

    // passRunLimits throws the very error again, or returns.
    bool returned = false;
    try {
      try {
        std::rethrow_exception(error);
      } catch (...) {
        quor::aux::passRunLimits();
        returned = true;
      }
    } catch (...) {
      EXPECT_EQ(std::current_exception(), error);
    }
    EXPECT_EQ(returned, !kind.limit);

    // printedOnError passes the very error on, and reports it unless it is
    // a limit, which is reported once, where the run ends.
    testing::internal::CaptureStderr();
    try {
      quor::exc::printedOnError([&] { std::rethrow_exception(error); });
      ADD_FAILURE() << "nothing thrown";
    } catch (...) {
      EXPECT_EQ(std::current_exception(), error);
    }
    std::string const printed = testing::internal::GetCapturedStderr();
    bool const reportable = !kind.limit && kind.name != std::string("an int");
    EXPECT_EQ(printed.empty(), !reportable) << printed;
  }
}

TEST(RunLimit, OutsideACatchNothingIsALimit) {
  EXPECT_FALSE(quor::exc::isRunLimit(nullptr));
  EXPECT_NO_THROW(quor::aux::passRunLimits());
}

TEST(RunLimit, ALimitIsStillOneExceptionOfItsFamily) {
  // The mark adds no second std::exception base: a catch of the family
  // still sees every limit.
  for (Kind const& kind : kinds()) {
    if (!kind.limit) continue;
    SCOPED_TRACE(kind.name);
    EXPECT_THROW(kind.raise(), std::exception);
    // A bare std::bad_alloc, the standard's own, cannot carry the mark.
    if (kind.name != std::string("std::bad_alloc")) {
      EXPECT_THROW(kind.raise(), quor::exc::RunLimit);
    }
  }
}

}  // namespace
