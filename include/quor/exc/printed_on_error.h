#pragma once
// Reporting an error where it passes, without handling it: the writers and
// readers whose callers expect the error text on standard error as well as
// the exception.

#include <quor/exc/exc.h>

#include <exception>
#include <iostream>
#include <utility>

namespace quor::exc {

// Runs `f` and answers what it answers. An exception of the std::exception
// family that leaves `f` is reported (what() and a line feed on standard
// error) and passed on unchanged; any other exception passes on unreported,
// and so does a limit of the run (isRunLimit), which ends the run and is
// reported once, where it ends.
template <class F>
decltype(auto) printedOnError(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (std::exception const& e) {
    if (!isRunLimit(std::current_exception())) std::cerr << e.what() << "\n";
    throw;
  }
}

}  // namespace quor::exc
