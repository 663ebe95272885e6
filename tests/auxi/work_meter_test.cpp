#include <quor/auxi/activity.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace {

namespace work = quor::aux::work;

// The message of the refusal of `steps` more steps, or "" when none.
std::string refusal(std::uint64_t steps) {
  try {
    work::tick(steps);
  } catch (quor::aux::WorkExc const& e) {
    return e.getMsg();
  }
  return "";
}

class WorkMeter : public ::testing::Test {
 protected:
  void SetUp() override { work::restart(); }
  void TearDown() override {
    work::resetAllowance();
    work::restart();
  }
};

TEST_F(WorkMeter, RefusesJustPastTheAllowanceNamingTheActivity) {
  work::setAllowance(100, 10);
  EXPECT_EQ(refusal(100), "");
  EXPECT_EQ(refusal(1),
            "too much work: more than 100 steps, having made nothing (the allowance is 100 "
            "steps and 10 per place, transition and arc made; the environment variable QUOR_WORK "
            "sets more steps)");

  // Elements made raise the allowance, also after a refusal.
  work::restart();
  work::made(3);
  std::string const t = "t";
  quor::aux::activity const doing("unfolding transition ", t);
  EXPECT_EQ(refusal(130), "");
  EXPECT_EQ(work::steps(), 130u);
  EXPECT_EQ(refusal(1),
            "too much work: more than 130 steps while unfolding transition t, having made 3 "
            "elements (the allowance is 100 steps and 10 per place, transition and arc made; the "
            "environment variable QUOR_WORK sets more steps)");
  work::made(1);
  EXPECT_EQ(refusal(8), "");  // 139 of 140
  // A caller that goes on after a refusal is refused again.
  EXPECT_NE(refusal(work::kCheckEvery), "");
}

TEST_F(WorkMeter, EachRunCountsItsOwnWorkAndNestedScopesJoinIt) {
  work::setAllowance(100, 10);
  // Work before a run, and runs before this one, are not held against it.
  work::tick(90);
  for (int run = 0; run < 3; ++run) {
    work::Run const outer;
    EXPECT_EQ(work::steps(), 0u);
    EXPECT_EQ(work::elementsMade(), 0u);
    EXPECT_EQ(refusal(60), "");
    {
      work::Run const inner;
      EXPECT_EQ(work::steps(), 60u);
      work::made(1);
    }
    EXPECT_EQ(work::elementsMade(), 1u);
    EXPECT_EQ(refusal(50), "");  // 110 of 110
    EXPECT_NE(refusal(1), "");
  }
  // What the last run counted stays to be read.
  EXPECT_EQ(work::steps(), 111u);
  EXPECT_EQ(work::elementsMade(), 1u);
}

TEST_F(WorkMeter, AnAllowanceTooLargeToCountSaturates) {
  std::uint64_t const top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t fixed, perElement;
  };
  // A large fixed part (a figure of the environment at its top) once
  // wrapped the allowance round to a few steps as soon as an element was
  // made.
  Case const cases[] = {{work::kFixedAllowance, std::uint64_t{1} << 62},
                        {top, work::kPerElement},
                        {top, 0},
                        {top / 2, work::kPerElement},
                        {top - 1, top}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.fixed) + " and " + std::to_string(c.perElement));
    work::restart();
    work::setAllowance(c.fixed, c.perElement);
    work::made(1000);
    EXPECT_EQ(refusal(std::uint64_t{1} << 40), "");
    work::made(top);
    EXPECT_EQ(refusal(std::uint64_t{1} << 40), "");
  }
}

TEST_F(WorkMeter, PollsTheInterruptFlagAsItCounts) {
  PROG_WAS_INTERRUPTED = 1;
  std::string text;
  try {
    for (std::uint64_t i = 0; i <= work::kCheckEvery; ++i) work::tick();
  } catch (quor::exc::InterruptExc const& e) {
    text = e.what();
  }
  // Seen again at the next step: nothing swallows it.
  std::string again;
  try {
    work::tick();
  } catch (quor::exc::InterruptExc const& e) {
    again = e.what();
  }
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_EQ(text.substr(text.find(':', text.find(':') + 1)), ": Interrupted: caught CTRL-C");
  EXPECT_EQ(again, text);
}

TEST_F(WorkMeter, CountsALoopsPassesInBatchesAsATickPerPassWould) {
  struct Case {
    std::uint64_t passes;
    std::uint64_t weight;
  };
  for (Case const c : {Case{0, 1}, Case{1, 1}, Case{7, 3}, Case{work::Passes::kBatchPasses, 1},
                       Case{3 * work::Passes::kBatchPasses + 5, 2}}) {
    SCOPED_TRACE(std::to_string(c.passes) + " passes of weight " + std::to_string(c.weight));
    work::restart();
    work::Passes passes(c.passes, c.weight);
    for (std::uint64_t i = 0; i < c.passes; ++i) passes.pass();
    // An empty loop counts one pass.
    EXPECT_EQ(work::steps(), std::max<std::uint64_t>(c.passes, 1) * c.weight);
  }
  // A pass past those announced counts too.
  work::restart();
  work::Passes passes(2);
  for (int i = 0; i < 5; ++i) passes.pass();
  EXPECT_EQ(work::steps(), 5u);
  // A short loop is counted ahead at once; a long one is left to tick.
  work::restart();
  EXPECT_TRUE(work::ahead(7));
  EXPECT_EQ(work::steps(), 7u);
  EXPECT_FALSE(work::ahead(work::Passes::kBatchPasses + 1));
  EXPECT_EQ(work::steps(), 7u);
}

TEST_F(WorkMeter, ALoopCountedInBatchesPollsAsItGoes) {
  PROG_WAS_INTERRUPTED = 1;
  std::uint64_t const passes = 4 * work::kCheckEvery;
  std::uint64_t done = 0;
  try {
    work::Passes counted(passes);
    for (; done < passes; ++done) counted.pass();
  } catch (quor::exc::InterruptExc const&) {
  }
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_LE(done, work::kCheckEvery + work::Passes::kBatchPasses);
}

// What passRunLimits does with the exception being handled: "rethrown" or
// "returned".
template <class E>
std::string passed(E const& error) {
  try {
    try {
      throw error;
    } catch (...) {
      quor::aux::passRunLimits();
      return "returned";
    }
  } catch (E const&) {
    return "rethrown";
  }
}

TEST(PassRunLimits, RethrowsWhatEndsTheRunAndNothingElse) {
  auto const exc = [](char const* text) { return quor::exc::Exc(QUOR_ORIGIN, text); };
  EXPECT_EQ(passed(std::bad_alloc()), "rethrown");
  EXPECT_EQ(passed(quor::exc::InterruptExc(QUOR_ORIGIN, "caught CTRL-C")), "rethrown");
  EXPECT_EQ(passed(quor::exc::TimeoutExc(QUOR_ORIGIN, 5)), "rethrown");
  EXPECT_EQ(passed(quor::aux::WorkExc(QUOR_ORIGIN, "too much work")), "rethrown");
  EXPECT_EQ(passed(exc("division by zero")), "returned");
  EXPECT_EQ(passed(std::runtime_error("bad")), "returned");
  EXPECT_EQ(passed(42), "returned");
}

}  // namespace
