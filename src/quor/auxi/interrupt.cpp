#include <quor/auxi/interrupt.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>

volatile std::sig_atomic_t PROG_WAS_INTERRUPTED = 0;
int TIME_TO_RUN = 0;

namespace {

// Start of the time-limit clock: program start, then every setTimeout.
std::chrono::system_clock::time_point startTime = std::chrono::system_clock::now();

constexpr char kAbortText[] = "\n\nAborting computation (this can take some time)\n\n";

}  // namespace

// Runs asynchronously: only write(2) and the sig_atomic_t store are safe here,
// so the text does not go through stdio.
void sigh(int /*signal*/) {
  int const savedErrno = errno;
  ssize_t const written = write(STDERR_FILENO, kAbortText, sizeof(kAbortText) - 1);
  (void)written;
  PROG_WAS_INTERRUPTED = 1;
  errno = savedErrno;
}

void registerCtrlCHandler() { std::signal(SIGINT, sigh); }

void setTimeout(int seconds) {
  startTime = std::chrono::system_clock::now();
  TIME_TO_RUN = seconds;
}

bool timeout() {
  return quor::aux::detail::timedOutAfter(std::chrono::system_clock::now() - startTime);
}

namespace quor::aux::detail {

bool timedOutAfter(std::chrono::nanoseconds elapsed) {
  std::int64_t const wholeSeconds = elapsed.count() / 1000000000;
  return static_cast<std::int64_t>(TIME_TO_RUN) < wholeSeconds;
}

void setStartTime(std::chrono::system_clock::time_point start) { startTime = start; }

}  // namespace quor::aux::detail
