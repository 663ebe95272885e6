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
#include <thread>
#include <vector>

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
  work::Run const run;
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

// A library caller's work outside any run (sets built, values computed
// between reads) counts against nothing: it polls, but no sum of many
// small calls is ever refused, and each run after it starts afresh.
TEST_F(WorkMeter, WorkOutsideAnyRunIsNeverRefusedAndEachRunGetsTheWholeAllowance) {
  work::setAllowance(100, 10);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (int call = 0; call < 1000; ++call) EXPECT_EQ(refusal(work::kCheckEvery), "");
    {
      work::Run const r;
      EXPECT_EQ(work::steps(), 0u);
      EXPECT_EQ(refusal(100), "");
      EXPECT_NE(refusal(1), "");
    }
    // The run is over: the next work is outside it again.
    EXPECT_EQ(refusal(work::kCheckEvery), "");
  }
}

// A run belongs to the thread that opened it: a second thread's run starts
// a meter of its own, counts its own steps and partial counts, and is
// refused naming what that thread is doing; the first thread's run goes on
// as it was. (The threads take turns, so that nothing here races.)
TEST_F(WorkMeter, EachThreadOpensARunOfItsOwn) {
  work::setAllowance(100000, 10);
  work::Run const run;
  work::tick(1000);
  work::chars(40);  // short of a whole step
  std::string const t = "t";
  quor::aux::activity const doing("unfolding transition ", t);

  std::uint64_t theirs = 0, made = 0;
  std::string refused, outside;
  std::thread([&] {
    // Outside any run, this thread's work is not the first thread's run.
    outside = refusal(200000);
    work::Run const own;
    work::tick(5);
    work::chars(40);
    work::made(2);
    theirs = work::steps();
    made = work::elementsMade();
    work::setAllowance(10, 0);
    refused = refusal(100);
  }).join();

  EXPECT_EQ(outside, "");
  EXPECT_EQ(theirs, 5u);
  EXPECT_EQ(made, 2u);
  EXPECT_EQ(refused,
            "too much work: more than 10 steps, having made 2 elements (the allowance is 10 steps "
            "and 0 per place, transition and arc made; the environment variable QUOR_WORK sets "
            "more steps)");
  // The first thread's run kept its count and its allowance.
  EXPECT_EQ(work::steps(), 1000u);
  EXPECT_EQ(work::elementsMade(), 0u);
  EXPECT_EQ(refusal(99000), "");
  EXPECT_EQ(
      refusal(1).rfind("too much work: more than 100000 steps while unfolding transition t", 0),
      0u);
}

// A run opened and closed inside a rehearsal (an evaluation's own scope)
// joins the open run and leaves what the rehearsal saved as it was.
TEST_F(WorkMeter, ARunInsideARehearsalJoinsItsRun) {
  work::setAllowance(100, 10);
  work::Run const run;
  work::tick(20);
  {
    work::Rehearsal const ahead;
    work::made(2);
    {
      work::Run const inner;
      EXPECT_EQ(work::steps(), 20u);
      EXPECT_EQ(work::elementsMade(), 2u);
      work::tick(30);
    }
    EXPECT_EQ(work::steps(), 50u);
  }
  EXPECT_EQ(work::steps(), 20u);
  EXPECT_EQ(work::elementsMade(), 0u);
}

// Work done ahead, and elements that earn only once later work keeps them,
// are charged once: what a rehearsal spent and earned is taken back when it
// ends, and kept when a refusal ends it.
TEST_F(WorkMeter, ARehearsalHandsBackItsStepsAndWithdrawsItsEarnings) {
  work::setAllowance(100, 10);
  work::Run const run;
  work::tick(20);
  work::made(1);
  {
    work::Rehearsal const ahead;
    work::made(5);
    EXPECT_EQ(refusal(140), "");  // 160 of 160: what it makes pays for it meanwhile
    EXPECT_NE(refusal(1), "");
  }
  EXPECT_EQ(work::steps(), 20u);
  EXPECT_EQ(work::elementsMade(), 1u);
  EXPECT_EQ(refusal(90), "");  // 110 of 110
  EXPECT_NE(refusal(1), "");

  work::restart();
  try {
    work::Rehearsal const refused;
    work::made(2);
    work::tick(200);
  } catch (quor::aux::WorkExc const&) {
  }
  EXPECT_EQ(work::steps(), 200u);
  EXPECT_EQ(work::elementsMade(), 2u);
}

TEST_F(WorkMeter, AnAllowanceTooLargeToCountSaturates) {
  work::Run const run;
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

// Long copies: the charge comes before anything is copied, and a long
// text is copied in pieces with a poll before each, so that a signal ends a
// copy of a second. Each copy keeps its target as it was when it throws.
TEST_F(WorkMeter, LongCopiesAreChargedFirstAndPollBetweenPieces) {
  work::Run const run;
  std::size_t const length = 3 * work::kCopyPiece + 7;
  std::string const text(length, 'x');
  struct Case {
    char const* what;
    std::string start;  // the target before
    bool self;          // appends what the target holds rather than the text
    void (*copy)(std::string& out, std::string const& text);
  };
  std::string const big(work::kCopyPiece + 1, 'y');
  Case const cases[] = {
      {"append", "ab", false, [](std::string& out, std::string const& t) { work::append(out, t); }},
      {"append into room", "ab", false,
       [](std::string& out, std::string const& t) {
         out.reserve(out.size() + t.size());
         work::append(out, t);
       }},
      {"append, growing", big, false,
       [](std::string& out, std::string const& t) { work::append(out, t); }},
      {"append to itself", big, true,
       [](std::string& out, std::string const&) { work::append(out, out); }},
      {"copy", "", false, [](std::string& out, std::string const& t) { out = work::copy(t); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const expected = c.start + (c.self ? c.start : text);

    std::string out = c.start;
    c.copy(out, text);
    EXPECT_EQ(out, expected);
    EXPECT_GE(work::steps(), (expected.size() - c.start.size()) / work::kLongCharsPerStep);

    // Past the allowance: refused before anything is copied.
    work::restart();
    work::setAllowance(1000, 0);
    out = c.start;
    EXPECT_THROW(c.copy(out, text), quor::aux::WorkExc);
    EXPECT_EQ(out, c.start);
    work::resetAllowance();
    work::restart();

    // A signal pending: seen before the copy is made.
    PROG_WAS_INTERRUPTED = 1;
    out = c.start;
    EXPECT_THROW(c.copy(out, text), quor::exc::InterruptExc);
    PROG_WAS_INTERRUPTED = 0;
    EXPECT_EQ(out, c.start);
  }

  // Copies charged by their caller poll all the same when long, and
  // short ones do not stop for anything.
  work::restart();
  std::string out = "ab";
  PROG_WAS_INTERRUPTED = 1;
  EXPECT_THROW(work::appendPolling(out, text), quor::exc::InterruptExc);
  EXPECT_EQ(out, "ab");
  work::appendPolling(out, "cd");
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_EQ(out, "abcd");
  EXPECT_EQ(work::steps(), 0u);
}

TEST_F(WorkMeter, TablesFilledInPiecesPoll) {
  std::vector<int> v{1, 2};
  std::size_t const n = 3 * work::kCopyPiece / sizeof(int);
  work::assignPolling(v, n, 7);
  EXPECT_EQ(v, std::vector<int>(n, 7));
  PROG_WAS_INTERRUPTED = 1;
  EXPECT_THROW(work::assignPolling(v, n, 8), quor::exc::InterruptExc);
  PROG_WAS_INTERRUPTED = 0;
}

TEST_F(WorkMeter, CountsALoopsPassesInBatchesAsATickPerPassWould) {
  work::Run const run;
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
