#pragma once
// Writing a file without ever losing the one it replaces.
//
// The new content goes to a temporary file beside the target (same
// directory, so the same file system); only when everything was written and
// the temporary was flushed to disk and closed without error is it renamed
// over the target, which the rename replaces in one step. On any failure (a
// writer's refusal or exception, a full disk, a file-size limit) the
// temporary is removed and the target stays as it was. Writing a file onto
// itself (the net read from it) is therefore safe.

#include <csignal>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace quor::aux {

// One replacement of a file. Not copyable; one thread uses it.
//
// The target is the file that `path` names after following symbolic links,
// so a link keeps pointing at the new content. An existing target keeps its
// permission bits (and, where the process may set them, its owner and
// group); a new one gets 0666 less the umask, as any new file. A target that
// exists but is not a regular file (a device, a pipe) is written in place,
// since it cannot be replaced. A target the process may not write is not
// replaced either: open() fails as opening it for writing would.
class ReplaceFile {
 public:
  // Creates the temporary (or opens a non-regular target); see isOpen().
  explicit ReplaceFile(std::string const& path);
  // Removes the temporary unless commit() succeeded.
  ~ReplaceFile();
  ReplaceFile(ReplaceFile const&) = delete;
  ReplaceFile& operator=(ReplaceFile const&) = delete;

  // False when the temporary could not be made (error() says why); the
  // stream then accepts nothing.
  bool isOpen() const;
  // Where the new content goes. A failed write (a full disk, a file-size
  // limit) sets the stream's badbit; error() then says why.
  std::ostream& stream();
  // Whether the new content goes to a temporary, a regular file whose
  // parts may be written in any order (seek, move); a target that is no
  // regular file is written in place, in order only.
  bool positionable() const;
  // Where the next text put into stream() goes, after flushing it; 0 when
  // writing failed.
  std::uint64_t offset();
  // Flushes the stream and puts the next text at `offset`, which may lie
  // beyond the end (the gap reads as zeros until written). False, with
  // error() set and the stream failed, when this fails.
  bool seek(std::uint64_t offset);
  // Copies `length` bytes from `from` to `to` within the file, as memmove
  // does, after flushing the stream. False, with error() set and the
  // stream failed, when this fails. Looks at the interrupt flag between
  // blocks of 1 MB (quor::aux::pollStop).
  bool move(std::uint64_t from, std::uint64_t to, std::uint64_t length);
  // Reads up to `n` bytes at `offset` of what was written (after flushing
  // the stream); the number read, 0 at the end or when this fails.
  std::size_t read(std::uint64_t offset, char* data, std::size_t n);
  // Ends the file where the next text would go, after flushing the stream.
  bool truncate();
  // Flushes, syncs and closes the temporary and renames it over the target.
  // False when anything failed: the temporary is removed and the target is
  // unchanged. Call at most once.
  //
  // The interrupt flag (PROG_WAS_INTERRUPTED) is looked at last, after the
  // sync, which can take a second for a big file: when it is set the
  // temporary is removed, the target stays as it was, and
  // quor::exc::InterruptExc ("caught CTRL-C") is thrown. That look and the
  // rename are made with SIGINT, SIGTERM and SIGHUP held off, so a handler
  // of theirs that runs after it finds replacedFiles() counting the new
  // file.
  bool commit();
  // Why opening, writing or committing failed ("No space left on device");
  // empty while nothing failed.
  std::string const& error() const;

  // Whether `path` names, after following links, something that exists and
  // is no regular file (a device, a pipe): such a target is written in
  // place, once, in order. Nothing is opened to tell.
  static bool writesInPlace(std::string const& path);
  // Why a replacement of `path` could not begin now (the system's reason:
  // "No such file or directory" for a missing directory, "Is a
  // directory", "Permission denied", ...); empty when it could. A temporary is made beside the
  // target and removed again; a target that writesInPlace() is not opened,
  // only its permission is checked. For refusing a run before any work.
  static std::string cannotBegin(std::string const& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Prints what writeReplacing prints for a file that cannot be made, with
// the system's `reason`.
void reportNotOpened(std::string const& path, std::string const& reason);

// Writes `path` through `write`, which writes the whole content to the stream
// it is given and answers whether it did. When the file cannot be made this
// prints "Error opening file <path>" and a line feed on standard output, and
// "cannot write '<path>': cannot open the file (<system reason>)" and a line
// feed on standard error; when
// writing or committing fails on the file system it prints "Error writing
// file <path> (<reason>)" and a line feed there. Answers true only when the
// new content replaced the old file; exceptions of `write` pass on, and in
// every case but success the old file is left as it was.
bool writeReplacing(std::string const& path, std::function<bool(std::ostream&)> const& write);

// Removes the temporary of a replacement in progress, if any. Only
// async-signal-safe calls: a signal handler that ends the process calls it
// so that no temporary is left behind.
void removePendingTemporary() noexcept;

// The number of replacements of this process whose new file is in place
// (commit() renamed it). Async-signal-safe: a handler of SIGINT, SIGTERM or
// SIGHUP that finds it changed since a replacement began knows that the
// interrupt came too late to keep the old file.
std::sig_atomic_t replacedFiles() noexcept;

}  // namespace quor::aux
