#include <quor/auxi/activity.h>

namespace quor::aux {

namespace {
activity const* innermost = nullptr;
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

}  // namespace quor::aux
