#include <quor/auxi/activity.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quor::aux {

namespace {
// One chain per thread: a scope of one thread never links into another's,
// and a refusal names what its own thread was doing.
thread_local activity const* innermost = nullptr;
}  // namespace

activity::activity(char const* what, std::string const& name, int const* line) noexcept
    : what_(what), name_(name), line_(line), outer_(innermost) {
  innermost = this;
}

activity::~activity() { innermost = outer_; }

std::string activity::text() const {
  std::string out = what_;
  out += name_;
  if (line_ != nullptr) out += " at line " + std::to_string(*line_);
  return out;
}

std::string currentActivity() { return innermost == nullptr ? std::string() : innermost->text(); }

std::size_t putCurrentActivity(char* buffer, std::size_t size) noexcept {
  if (innermost == nullptr) return 0;
  std::size_t at = 0;
  auto put = [&](char const* text, std::size_t length) {
    length = std::min(length, size - at);
    std::memcpy(buffer + at, text, length);
    at += length;
  };
  put(innermost->what_, std::strlen(innermost->what_));
  put(innermost->name_.data(), innermost->name_.size());
  if (innermost->line_ != nullptr) {
    char line[32];
    int const n = std::snprintf(line, sizeof line, " at line %d", *innermost->line_);
    if (n > 0) put(line, static_cast<std::size_t>(n));
  }
  return at;
}

}  // namespace quor::aux
