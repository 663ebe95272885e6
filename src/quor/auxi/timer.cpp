#include <quor/auxi/timer.h>

#include <cmath>
#include <iomanip>

namespace quor::aux {

namespace {

std::int64_t nanosSince(std::chrono::system_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() -
                                                              start)
      .count();
}

// Puts the decimal text of `n` at `out`, as a stream writes it into a field
// of `width` filled with `fill` (on the left, before a sign); the end.
char* putNumber(char* out, std::int64_t n, int width, char fill) {
  char digits[24];
  int count = 0;
  std::int64_t rest = n;
  do {
    int const digit = static_cast<int>(rest % 10);
    digits[count++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
    rest /= 10;
  } while (rest != 0);
  if (n < 0) digits[count++] = '-';
  for (int i = count; i < width; ++i) *out++ = fill;
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

char* putDuration(char* out, std::int64_t d) {
  std::int64_t const minutes = d / 60000000000LL;
  std::int64_t const seconds = d / 1000000000LL - 60 * minutes;
  std::int64_t const millis = d / 1000000LL - 1000 * (d / 1000000000LL);
  out = putNumber(out, minutes, 0, ' ');
  *out++ = 'm';
  out = putNumber(out, seconds, 2, ' ');
  *out++ = '.';
  out = putNumber(out, millis, 3, '0');
  for (char c : {'s', 'e', 'c'}) *out++ = c;
  return out;
}

namespace detail {

void writeDuration(std::ostream& os, std::int64_t d) {
  char text[kDurationTextSize];
  char const* const end = putDuration(text, d);
  os.write(text, end - text);
  os << std::setfill('0');
}

}  // namespace detail

Timer::Timer() : start_(std::chrono::system_clock::now()) {}
Timer::~Timer() = default;

void Timer::reset() { start_ = std::chrono::system_clock::now(); }

double Timer::elapsedSeconds() const { return static_cast<double>(nanosSince(start_)) / 1e9; }

void Timer::output(std::ostream& os) const { detail::writeDuration(os, nanosSince(start_)); }

std::ostream& operator<<(std::ostream& os, Timer const& t) {
  t.output(os);
  return os;
}

AutoTimer::AutoTimer(std::ostream& os, std::string const& start, std::string const& before,
                     std::string const& after)
    : os_(os), start_(start), before_(before), after_(after) {
  os_ << start_;
}

AutoTimer::~AutoTimer() {
  try {
    os_ << before_ << timer_ << after_;
  } catch (...) {
    // A stream with exceptions enabled must not end the process from here.
    // limits: a destructor cannot pass one on; an interrupt or the time
    // limit is thrown again by the next poll.
  }
}

ProgressTimer::ProgressTimer(std::ostream& os, unsigned long total)
    : os_(os), total_(total == 0 ? 1 : total), count_(0), nextPercent_(0), threshold_(0) {
  os_ << "\rprogress: 0%" << '\0' << std::flush;
}

ProgressTimer::~ProgressTimer() = default;

std::uint64_t ProgressTimer::operator++() {
  ++count_;
  if (count_ < threshold_) return count_;
  auto const reached =
      static_cast<std::uint32_t>(static_cast<double>(count_) / static_cast<double>(total_) * 100.0);
  do {
    os_ << "\rprogress: " << nextPercent_ << "%, elapsed time: " << timer_ << '\0' << std::flush;
    ++nextPercent_;
  } while (nextPercent_ < reached);
  threshold_ = static_cast<std::uint64_t>(static_cast<double>(nextPercent_) / 100.0 *
                                          static_cast<double>(total_));
  if (count_ == total_) os_ << "\rprogress: 100%, elapsed time: " << timer_ << "\n";
  return count_;
}

std::string seconds2String(double seconds) {
  double const whole = std::floor(seconds);
  // Negative and NaN durations count as 0; huge ones saturate.
  std::uint64_t s = 0;
  if (whole >= 18446744073709551615.0)
    s = UINT64_MAX;
  else if (whole > 0)
    s = static_cast<std::uint64_t>(whole);

  std::uint64_t const days = s / 86400;
  if (days != 0) return std::to_string(days) + "d ";
  std::string out;
  if (s / 3600 != 0) {
    out += std::to_string(s / 3600) + "h ";
    s %= 3600;
  }
  if (s / 60 != 0) {
    out += std::to_string(s / 60) + "min ";
    s %= 60;
  }
  out += std::to_string(s) + "s ";
  return out;
}

}  // namespace quor::aux
