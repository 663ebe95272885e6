#include <quor/auxi/activity.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <new>

namespace quor::aux {

WorkExc::~WorkExc() = default;

namespace work {

namespace {
// The allowance a run opened now starts with, in any thread: a setting of
// the process, read when a run opens, never on the way of a tick.
std::atomic<std::uint64_t> fixedSetting{kFixedAllowance};
std::atomic<std::uint64_t> perElementSetting{kPerElement};
// The rest is the thread's, as its runs are.
thread_local std::uint64_t serials = 0;
// What the thread's last run closed counted.
thread_local std::uint64_t lastSteps = 0;
thread_local std::uint64_t lastMade = 0;

bool inRun() { return detail::current.serial != 0; }

std::uint64_t allowance(detail::Meter const& m) {
  // Saturates at `most`, which keeps the next check (limit + 1) in range.
  std::uint64_t const most = std::numeric_limits<std::uint64_t>::max() / 2;
  if (m.fixed >= most) return most;
  if (m.perElement != 0 && m.made > (most - m.fixed) / m.perElement) return most;
  return m.fixed + m.made * m.perElement;
}

// The next check comes after kCheckEvery steps, or for a run at the
// allowance when that is nearer, so that the refusal comes at the
// allowance exactly.
void schedule(detail::Meter& m) {
  std::uint64_t next = m.steps + kCheckEvery;
  if (m.refuses) {
    std::uint64_t const limit = allowance(m);
    if (limit >= m.steps && next > limit + 1) next = limit + 1;
  }
  m.nextCheck = next;
}
}  // namespace

void detail::check() {
  pollStop(QUOR_ORIGIN);
  Meter& m = current;
  std::uint64_t const limit = allowance(m);
  if (m.refuses && m.steps > limit) {
    std::string const doing = currentActivity();
    std::string text = "too much work: more than " + std::to_string(limit) + " steps";
    if (!doing.empty()) text += " while " + doing;
    text += m.made == 0 ? ", having made nothing"
                        : ", having made " + std::to_string(m.made) + " elements";
    text += " (the allowance is " + std::to_string(m.fixed) + " steps and " +
            std::to_string(m.perElement) +
            " per place, transition and arc made; the environment variable QUOR_WORK sets "
            "more steps)";
    // A caller that goes on after the refusal is refused again at the
    // next check.
    schedule(m);
    throw WorkExc(QUOR_ORIGIN, text);
  }
  schedule(m);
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
  detail::Meter& m = detail::current;
  m.made = m.made > std::numeric_limits<std::uint64_t>::max() - elements
               ? std::numeric_limits<std::uint64_t>::max()
               : m.made + elements;
}

void restart() {
  if (!inRun()) {
    lastSteps = 0;
    lastMade = 0;
    return;
  }
  detail::Meter& m = detail::current;
  m.steps = 0;
  m.made = 0;
  m.chars = 0;
  m.entered = 0;
  schedule(m);
}

Run::Run() noexcept {
  if (inRun()) return;
  owns_ = true;
  outside_ = detail::current;
  detail::Meter& m = detail::current;
  m = detail::Meter{};
  m.fixed = fixedSetting.load(std::memory_order_relaxed);
  m.perElement = perElementSetting.load(std::memory_order_relaxed);
  m.serial = ++serials;
  m.refuses = true;
  schedule(m);
}

Run::~Run() {
  if (!owns_) return;
  lastSteps = detail::current.steps;
  lastMade = detail::current.made;
  detail::current = outside_;
}

Rehearsal::Rehearsal() noexcept
    : serial_(detail::current.serial),
      start_(detail::current.steps),
      made_(detail::current.made),
      exceptions_(std::uncaught_exceptions()) {}

Rehearsal::~Rehearsal() {
  // Left by an exception, the run ends: its steps stay as they were
  // counted. A run closed meanwhile, or restarted, keeps its own figures.
  detail::Meter& m = detail::current;
  if (std::uncaught_exceptions() > exceptions_ || m.serial != serial_ || m.steps < start_) return;
  m.steps = start_;
  m.made = made_;
  schedule(m);
}

void setAllowance(std::uint64_t fixedSteps, std::uint64_t stepsPerElement) {
  fixedSetting.store(fixedSteps, std::memory_order_relaxed);
  perElementSetting.store(stepsPerElement, std::memory_order_relaxed);
  if (!inRun()) return;
  detail::Meter& m = detail::current;
  m.fixed = fixedSteps;
  m.perElement = stepsPerElement;
  schedule(m);
}

void resetAllowance() { setAllowance(kFixedAllowance, kPerElement); }

std::uint64_t steps() { return inRun() ? detail::current.steps : lastSteps; }

std::uint64_t elementsMade() { return inRun() ? detail::current.made : lastMade; }

}  // namespace work

void passRunLimits() {
  if (quor::exc::isRunLimit(std::current_exception())) throw;
}

}  // namespace quor::aux
