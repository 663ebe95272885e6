#pragma once
// Wall-clock timers for console reports.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace quor::aux {

// A stopwatch on the system clock, running from construction or the last
// reset(). Reading it does not stop it. Not copyable.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(Timer const&) = delete;
  Timer& operator=(Timer const&) = delete;

  void reset();
  double elapsedSeconds() const;
  // Writes the elapsed time as minutes "m" seconds (width 2, blank-filled)
  // "." milliseconds (width 3, '0'-filled) "sec", e.g. "1m 5.042sec". The
  // stream keeps '0' as its fill character afterwards.
  void output(std::ostream& os) const;

 private:
  std::chrono::system_clock::time_point start_;
};

std::ostream& operator<<(std::ostream& os, Timer const& t);

// Writes its start text at construction and, when its scope ends (also by an
// exception), the lead-in text, the elapsed time and the closing text. The
// stream must outlive the object.
class AutoTimer {
 public:
  AutoTimer(std::ostream& os, std::string const& start, std::string const& before,
            std::string const& after);
  ~AutoTimer();
  AutoTimer(AutoTimer const&) = delete;
  AutoTimer& operator=(AutoTimer const&) = delete;

 private:
  Timer timer_;
  std::ostream& os_;
  std::string start_;
  std::string before_;
  std::string after_;
};

// A percentage progress line for a loop of `total` steps (0 counts as 1).
// Each line starts with "\r" so that a terminal overwrites it; intermediate
// lines end in a NUL character and are flushed. The step that makes the count
// equal to the total also writes the final "100%" line ending in "\n". The
// stream must outlive the object.
class ProgressTimer {
 public:
  ProgressTimer(std::ostream& os, unsigned long total);
  ~ProgressTimer();
  ProgressTimer(ProgressTimer const&) = delete;
  ProgressTimer& operator=(ProgressTimer const&) = delete;

  // Counts one step and returns the new count.
  std::uint64_t operator++();

 private:
  Timer timer_;
  std::ostream& os_;
  std::uint64_t total_;
  std::uint64_t count_;
  std::uint64_t nextPercent_;
  std::uint64_t threshold_;
};

// The text of a duration: "<d>d " for a day or more, else
// ["<h>h "]["<min>min "]"<s>s "; always ends in a blank. Fractions of a
// second are dropped; a negative or NaN duration counts as 0.
std::string seconds2String(double seconds);

// Room enough for the text of any duration that putDuration puts.
constexpr std::size_t kDurationTextSize = 32;

// Puts Timer::output's text for a duration of `nanos` nanoseconds at `out`,
// which has room for kDurationTextSize characters, and returns its end.
// Async-signal-safe: a signal handler's report may show the time with it.
char* putDuration(char* out, std::int64_t nanos);

namespace detail {
// Timer::output's text for a duration of `nanos` nanoseconds.
void writeDuration(std::ostream& os, std::int64_t nanos);
}  // namespace detail

}  // namespace quor::aux
