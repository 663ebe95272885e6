#pragma once
// Process-wide logging and printf-style messages. The cooperative stop of
// long computations (interrupt flag, time limit, pollStop) is declared in
// interrupt.h, which this header includes for the code that reaches pollStop
// through it.
//
// Logging: call sites test the level before they build a line, and the line
// is written to std::cerr when the temporary ends:
//
//     if (quor::aux::loglevel() > 2)
//       quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "unfolding " << name;

#include <quor/auxi/interrupt.h>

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
