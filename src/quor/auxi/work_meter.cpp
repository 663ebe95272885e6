#include <quor/auxi/activity.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

namespace quor::aux {

WorkExc::~WorkExc() = default;

namespace work {

namespace {
std::uint64_t fixed = kFixedAllowance;
std::uint64_t perElement = kPerElement;
std::uint64_t madeSoFar = 0;
// The Run scopes open.
unsigned runsOpen = 0;

std::uint64_t allowance() {
  // Saturates at `most`, which keeps the next check (limit + 1) in range.
  std::uint64_t const most = std::numeric_limits<std::uint64_t>::max() / 2;
  if (fixed >= most) return most;
  if (perElement != 0 && madeSoFar > (most - fixed) / perElement) return most;
  return fixed + madeSoFar * perElement;
}

// The next check comes after kCheckEvery steps, or at the allowance when
// that is nearer, so that the refusal comes at the allowance exactly.
void schedule() {
  std::uint64_t const limit = allowance();
  std::uint64_t next = detail::steps + kCheckEvery;
  if (limit >= detail::steps && next > limit + 1) next = limit + 1;
  detail::nextCheck = next;
}
}  // namespace

void detail::check() {
  pollStop(QUOR_ORIGIN);
  std::uint64_t const limit = allowance();
  if (steps > limit) {
    std::string const doing = currentActivity();
    std::string text = "too much work: more than " + std::to_string(limit) + " steps";
    if (!doing.empty()) text += " while " + doing;
    text += madeSoFar == 0 ? ", having made nothing"
                           : ", having made " + std::to_string(madeSoFar) + " elements";
    text += " (the allowance is " + std::to_string(fixed) + " steps and " +
            std::to_string(perElement) +
            " per place, transition and arc made; the environment variable QUOR_WORK sets "
            "more steps)";
    // A caller that goes on after the refusal is refused again at the
    // next check.
    schedule();
    throw WorkExc(QUOR_ORIGIN, text);
  }
  schedule();
}

namespace {
// Appends `text` to `out`, whose capacity holds it, a piece at a time with a
// poll before each; `out` is left as it was when a poll throws. `text` may
// lie in what `out` holds, which stays put.
void appendInPieces(std::string& out, std::string_view text) {
  std::size_t const before = out.size();
  try {
    for (std::size_t done = 0; done < text.size(); done += kCopyPiece) {
      pollStop(QUOR_ORIGIN);
      out.append(text.data() + done, std::min(kCopyPiece, text.size() - done));
    }
  } catch (...) {
    out.resize(before);
    throw;
  }
}
}  // namespace

void appendPolling(std::string& out, std::string_view text) {
  std::size_t const size = out.size() + text.size();
  if (size < kCopyPiece) {
    out.append(text.data(), text.size());
    return;
  }
  if (size <= out.capacity()) {
    appendInPieces(out, text);
    return;
  }
  // Growing copies what `out` holds: in pieces too, into a fresh buffer that
  // grows as std::string grows, so that appending again and again stays
  // linear.
  std::string grown;
  grown.reserve(std::max(size, 2 * out.capacity()));
  appendInPieces(grown, out);
  appendInPieces(grown, text);
  out.swap(grown);
}

void append(std::string& out, std::string_view text) {
  chars(text.size());
  appendPolling(out, text);
}

std::string copy(std::string_view text) {
  std::string out;
  append(out, text);
  return out;
}

void made(std::uint64_t elements) {
  madeSoFar = madeSoFar > std::numeric_limits<std::uint64_t>::max() - elements
                  ? std::numeric_limits<std::uint64_t>::max()
                  : madeSoFar + elements;
}

void restart() {
  detail::steps = 0;
  madeSoFar = 0;
  schedule();
}

Run::Run() noexcept {
  if (runsOpen++ == 0) restart();
}

Run::~Run() { --runsOpen; }

Rehearsal::Rehearsal() noexcept
    : start_(detail::steps), made_(madeSoFar), exceptions_(std::uncaught_exceptions()) {}

Rehearsal::~Rehearsal() {
  // Left by an exception, the run ends: its steps stay as they were counted.
  if (std::uncaught_exceptions() > exceptions_ || detail::steps < start_) return;
  detail::steps = start_;
  madeSoFar = made_;
  schedule();
}

void setAllowance(std::uint64_t fixedSteps, std::uint64_t stepsPerElement) {
  fixed = fixedSteps;
  perElement = stepsPerElement;
  schedule();
}

void resetAllowance() { setAllowance(kFixedAllowance, kPerElement); }

std::uint64_t steps() { return detail::steps; }

std::uint64_t elementsMade() { return madeSoFar; }

}  // namespace work

void passRunLimits() {
  if (quor::exc::isRunLimit(std::current_exception())) throw;
}

}  // namespace quor::aux
