#pragma once
// Opening and reading an input file.

#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quor::aux {

// Opens `file` for reading, as std::fopen(file, "r") does, unless an
// InputHold holds that very name: then the stream reads the held input from
// its start. Null, with errno set, when the file cannot be opened.
std::FILE* openInput(std::string const& file);

// Why `file` cannot be read, in the system's words ("No such file or
// directory", "Is a directory", "Permission denied"); "" when it can. Told
// from stat and access alone: nothing is opened for it, so that no data a
// FIFO holds is lost to the question.
std::string inputProblem(std::string const& file);

// Keeps an input that cannot be opened twice (a FIFO, or a pipe or socket
// named through /dev/stdin or /proc/self/fd) open while it lives, so that a
// reader may open it several times, as the PNML reader does when its
// streamed read gives way to the whole-tree read: every openInput of the
// name reads the same bytes from the start. Any input that is no regular
// file (a terminal and a device too) is opened here once, and read only as
// far as some reader asks, so that an endless one (/dev/zero) costs no more
// than the reader reads; what was read is kept for the next reader. A
// regular file is left to openInput to open as often as asked. One hold at
// a time; not for several threads.
class InputHold {
 public:
  explicit InputHold(std::string const& file);
  ~InputHold();
  InputHold(InputHold const&) = delete;
  InputHold& operator=(InputHold const&) = delete;

  // Why the file cannot be read: inputProblem, or why opening the input
  // to hold it failed; "" when it can be read.
  std::string const& problem() const { return problem_; }

  struct Held;

 private:
  std::string problem_;
  std::unique_ptr<Held> held_;
};

// The first block a reader that reads `in` in blocks makes: one byte more
// than is left in it from where it stands when it is a regular file (so
// that the read meets the end of the file without growing the block), at
// most `most`, and `most` for anything else. A reader sized so allocates for its input, not
// for the largest one; it grows its block as before when an entry needs
// more. A build with QUOR_SMALL_BLOCKS (the fuzz build) answers a few bytes
// instead, so that fuzzing crosses the seams between blocks.
std::size_t firstBlock(std::FILE* in, std::size_t most);

// Opens `file` (openInput) and runs `parse` on it, which answers the error
// the grammar recorded (null when the text was accepted). False, with
// nothing printed, when the file cannot be opened; true when `parse`
// answered null. An error it answers or throws is written (what() and a line
// feed) on standard error once the file is closed, and thrown on; a limit of
// the run (quor::aux::passRunLimits) is thrown on unwritten, for the program
// to report once.
bool readWithGrammar(std::string const& file,
                     std::function<std::exception_ptr(std::FILE*)> const& parse);

}  // namespace quor::aux
