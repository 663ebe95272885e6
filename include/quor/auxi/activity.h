#pragma once
// What the run is doing now, in the words of its messages: "reading
// net.pnml at line 12", "unfolding transition t", "writing out.pnml".
//
// A long phase names itself for the time it runs:
//
//     quor::aux::activity const doing("unfolding transition ", t.name_);
//
// Errors that are not tied to one statement (memory that runs out, work
// that passes its allowance) say what the innermost activity was when they
// struck: quor::aux::currentActivity(). Scopes nest as the calls do, each
// thread's apart: a scope ends in the thread that opened it.

#include <cstddef>
#include <string>

namespace quor::aux {

class activity {
 public:
  // `what` is static text; `name` and, where not null, `line` (the line
  // read now, said as " at line N") must outlive the scope. Costs two
  // stores: no text is made until someone asks.
  activity(char const* what, std::string const& name, int const* line = nullptr) noexcept;
  ~activity();
  activity(activity const&) = delete;
  activity& operator=(activity const&) = delete;

  // "reading net.pnml at line 12".
  std::string text() const;

 private:
  friend std::size_t putCurrentActivity(char* buffer, std::size_t size) noexcept;

  char const* what_;
  std::string const& name_;
  int const* line_;
  activity const* outer_;
};

// The text of the innermost activity; "" when none runs.
std::string currentActivity();

// The same text put into `buffer`, as much as `size` bytes hold (no
// terminating NUL); answers the bytes put. Allocates nothing, for a path
// that must end the run where no memory is left.
std::size_t putCurrentActivity(char* buffer, std::size_t size) noexcept;

}  // namespace quor::aux
