#pragma once
// Process-wide logging, printf-style messages, and the cooperative stop of
// long computations (interrupt flag and time limit).
//
// Logging: call sites test the level before they build a line, and the line
// is written to std::cerr when the temporary ends:
//
//     if (quor::aux::loglevel() > 2)
//       quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "unfolding " << name;
//
// Stopping: a loop that may run long polls at the head of each pass:
//
//     quor::aux::pollStop(QUOR_ORIGIN);
//
// which throws quor::exc::InterruptExc once the interrupt signal has arrived
// and quor::exc::TimeoutExc once an armed time limit has passed.

#include <quor/exc/exc.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <ios>
#include <ostream>
#include <sstream>

namespace quor::aux {

enum loglevel_e { LOG_VERBOSE = 3, LOG_DETAIL = 4 };

// The process-wide log level, 0 at start; assign through the reference.
// logIt never consults it: callers test it (> 2 before a LOG_VERBOSE line,
// > 3 before a LOG_DETAIL line).
int& loglevel();

// One log line, used as a temporary for the length of one statement. With the
// header flag the line starts with the level, " :" and an indentation (one
// blank up to level 3, 4 * level - 12 blanks above) and ends with "\n";
// without it exactly the collected text is written. The whole line reaches
// std::cerr in one insertion when the object is destroyed.
class logIt {
 public:
  logIt(loglevel_e level, bool header);
  ~logIt();

  logIt(logIt const&) = delete;
  logIt& operator=(logIt const&) = delete;

  template <class T>
  logIt& operator<<(T const& value) {
    os_ << value;
    return *this;
  }
  logIt& operator<<(std::ostream& (*manip)(std::ostream&)) {
    os_ << manip;
    return *this;
  }
  logIt& operator<<(std::ios_base& (*manip)(std::ios_base&)) {
    os_ << manip;
    return *this;
  }

 private:
  std::ostringstream os_;
  bool header_;
};

}  // namespace quor::aux

// printf-style messages through C stdio (which stays synchronised with the
// iostreams). No prefix, no newline, no flush is added. ERROR and VERROR end
// the process with exit status 1 after writing to stderr.
[[noreturn]] void ERROR(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void VERROR(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void WARNING(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VWARNING(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void MESSAGE(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VMESSAGE(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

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
