#pragma once
// The cooperative stop of long computations: the interrupt flag, the time
// limit, and the poll that turns either into an exception.
//
// A loop that may run long polls at the head of each pass:
//
//     quor::aux::pollStop(QUOR_ORIGIN);
//
// which throws quor::exc::InterruptExc once the interrupt signal has arrived
// and quor::exc::TimeoutExc once an armed time limit has passed.

#include <quor/exc/exc.h>

#include <chrono>
#include <csignal>

// Set (non-zero) by the interrupt handler and never reset by the library;
// read it as a boolean. A sig_atomic_t so that the handler may write it.
extern volatile std::sig_atomic_t PROG_WAS_INTERRUPTED;

// The time limit in whole seconds; 0 means no limit.
extern int TIME_TO_RUN;

// The interrupt handler: writes "\n\nAborting computation (this can take some
// time)\n\n" to stderr and sets PROG_WAS_INTERRUPTED. Only async-signal-safe
// work is done inside it.
void sigh(int signal);

// Installs sigh for SIGINT.
void registerCtrlCHandler();

// Restarts the clock of the time limit and arms a limit of `seconds`;
// setTimeout(0) disarms it.
void setTimeout(int seconds);

// True when more whole seconds than TIME_TO_RUN have passed since the clock
// was (re)started. With TIME_TO_RUN 0 this is true after one second, so test
// TIME_TO_RUN first (pollStop does).
bool timeout();

namespace quor::aux {

namespace detail {
// Whether `elapsed` since the clock start exceeds the limit, as timeout()
// decides it (whole seconds, truncated).
bool timedOutAfter(std::chrono::nanoseconds elapsed);
// Moves the start of the time-limit clock; for tests.
void setStartTime(std::chrono::system_clock::time_point start);
}  // namespace detail

// The poll of a long computation: throws InterruptExc ("caught CTRL-C") when
// the interrupt flag is set, else TimeoutExc(TIME_TO_RUN) when a time limit
// is armed and has passed. `origin` is the caller's (QUOR_ORIGIN).
inline void pollStop(quor::exc::Exc::FileLine const& origin) {
  if (PROG_WAS_INTERRUPTED) throw quor::exc::InterruptExc(origin, "caught CTRL-C");
  if (TIME_TO_RUN != 0 && ::timeout()) throw quor::exc::TimeoutExc(origin, TIME_TO_RUN);
}

}  // namespace quor::aux
