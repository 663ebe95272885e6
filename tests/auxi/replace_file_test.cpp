// Replacing a file through a temporary: the old file survives every failure
// and no temporary is left behind.
#include <quor/auxi/interrupt.h>
#include <quor/auxi/replace_file.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory, so entries() sees only what that test made.
class ReplaceFileTest : public ::testing::Test {
 protected:
  std::string path(std::string const& name) const { return dir_ + "/" + name; }
  static void put(std::string const& p, std::string const& text) {
    // The unnamed stream writes the text and closes the file at the end of this statement.
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(std::string const& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The names in the directory: a leftover temporary shows here.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // The sort makes the comparison with expected lists independent of the order in which the
    // directory is listed.
    for (auto const& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static unsigned mode(std::string const& p) {
    struct stat st;
    // Keeps the permission bits, including setuid, setgid and sticky, and answers 0 when stat
    // fails.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // What writeReplacing prints, and its answer.
  static std::pair<bool, std::string> replace(std::string const& p,
                                              std::function<bool(std::ostream&)> write) {
    // Standard output is captured so that the text writeReplacing prints can be compared with the
    // expected text.
    testing::internal::CaptureStdout();
    bool ok = false;
    try {
      ok = quor::aux::writeReplacing(p, write);
    } catch (...) {
      // Ends the capture before rethrowing, so that the next test can start a capture of its own.
      testing::internal::GetCapturedStdout();
      throw;
    }
    return {ok, testing::internal::GetCapturedStdout()};
  }

  quor::test::TempDir tmp_{"quor-replace"};
  // Declared after tmp_, so it is initialized from an existing directory: the order of these two
  // members matters.
  std::string const dir_ = tmp_.path();
};

bool writeNew(std::ostream& out) {
  out << "new";
  return true;
}

TEST_F(ReplaceFileTest, ReplacesTheContentAndKeepsThePermissions) {
  // The old text is longer than "new", so leftover old bytes past the new end would show in the
  // result.
  put(path("net.andl"), "old content, longer than the new one");
  ASSERT_EQ(::chmod(path("net.andl").c_str(), 0640), 0);
  EXPECT_EQ(replace(path("net.andl"), writeNew), std::make_pair(true, std::string()));
  EXPECT_EQ(read(path("net.andl")), "new");
  EXPECT_EQ(mode(path("net.andl")), 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"net.andl"});
}

TEST_F(ReplaceFileTest, ALongNameLeavesRoomForTheTemporary) {
  // The name is 255 characters long, so the temporary cannot simply be this name with a suffix
  // added.
  std::string const name = std::string(250, 'n') + ".andl";
  put(path(name), "old");
  EXPECT_TRUE(replace(path(name), writeNew).first);
  EXPECT_EQ(read(path(name)), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

TEST_F(ReplaceFileTest, ANewFileGetsTheUsualPermissions) {
  // With mask 022 a new file gets 0666 & ~022 = 0644. The previous mask is returned, and it is
  // restored right after the call.
  mode_t const mask = ::umask(022);
  EXPECT_TRUE(replace(path("new.andl"), writeNew).first);
  ::umask(mask);
  EXPECT_EQ(read(path("new.andl")), "new");
  EXPECT_EQ(mode(path("new.andl")), 0644u);
}

TEST_F(ReplaceFileTest, AFailureLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    std::function<bool(std::ostream&)> write;
  };
  Case const cases[] = {
      {"refusal",
       [](std::ostream& out) {
         out << "half a net";
         return false;
       }},
      {"exception",
       [](std::ostream& out) -> bool {
         out << "half a net";
         throw std::runtime_error("refused");
       }},
  };
  for (auto const& c : cases) {
    put(path("net.andl"), "old");
    try {
      // In the exception case replace rethrows before EXPECT_EQ can compare anything. The empty
      // catch lets the checks after it run for both cases.
      EXPECT_EQ(replace(path("net.andl"), c.write), std::make_pair(false, std::string())) << c.what;
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(read(path("net.andl")), "old") << c.what;
    EXPECT_EQ(entries(), std::vector<std::string>{"net.andl"}) << c.what;
  }
}

TEST_F(ReplaceFileTest, AFileSizeLimitLeavesTheOldFileAndNoTemporary) {
  put(path("net.andl"), "old");
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored because by default it would end the process. A write past the limit then
  // fails with "File too large".
  auto const previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // 4096 bytes is far below what 100000 lines of at least a dozen bytes each need.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto const result = replace(path("net.andl"), [](std::ostream& out) {
    // The loop stops as soon as the stream fails, and the writer reports failure when its final
    // flush fails.
    for (int i = 0; i < 100000 && out; ++i) out << "place p" << i << " = 1;\n";
    out.flush();
    return !out.fail();
  });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The old limit and signal handler are restored before any expectation, so later tests write
  // without the limit.
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(result.first);
  // Standard output names the file and adds the system's reason in parentheses.
  EXPECT_EQ(result.second, "Error writing file " + path("net.andl") + " (File too large)\n");
  EXPECT_EQ(read(path("net.andl")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"net.andl"});
}

TEST_F(ReplaceFileTest, ALinkKeepsPointingAtTheNewContent) {
  put(path("net.andl"), "old");
  // The relative target is resolved against the link's own directory. The second link points at an
  // absolute path that does not exist yet.
  fs::create_symlink("net.andl", path("link.andl"));
  fs::create_symlink(path("nowhere.andl"), path("dangling.andl"));
  EXPECT_TRUE(replace(path("link.andl"), writeNew).first);
  // Replacing through a link must write its target and leave the link itself in place.
  EXPECT_TRUE(fs::is_symlink(path("link.andl")));
  EXPECT_EQ(read(path("net.andl")), "new");
  EXPECT_TRUE(replace(path("dangling.andl"), writeNew).first);
  EXPECT_TRUE(fs::is_symlink(path("dangling.andl")));
  // The dangling link's target is created with the new content.
  EXPECT_EQ(read(path("nowhere.andl")), "new");
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"dangling.andl", "link.andl", "net.andl", "nowhere.andl"}));
}

TEST_F(ReplaceFileTest, WhatCannotBeOpenedIsSaid) {
  // Standard output names the file, standard error says why.
  auto const refused = [&](std::string const& name) {
    testing::internal::CaptureStderr();
    // Standard error is captured around the replacement, while standard output is captured inside
    // replace.
    std::pair<bool, std::string> const r = replace(path(name), writeNew);
    std::string const why = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, std::make_pair(false, "Error opening file " + path(name) + "\n")) << name;
    return why;
  };
  auto const because = [&](std::string const& name, std::string const& reason) {
    return "cannot write '" + path(name) + "': cannot open the file (" + reason + ")\n";
  };
  EXPECT_EQ(refused("no/such/dir.andl"), because("no/such/dir.andl", "No such file or directory"));
  fs::create_symlink("loop.andl", path("loop.andl"));
  // The link names itself, so opening it fails with a loop of symbolic links.
  EXPECT_EQ(refused("loop.andl"), because("loop.andl", "Too many levels of symbolic links"));
  if (::geteuid() != 0) {  // a privileged process may write any file
    put(path("locked.andl"), "old");
    // 0444 makes the file read-only for its owner, so opening it for writing is refused.
    ASSERT_EQ(::chmod(path("locked.andl").c_str(), 0444), 0);
    EXPECT_EQ(refused("locked.andl"), because("locked.andl", "Permission denied"));
    EXPECT_EQ(read(path("locked.andl")), "old");
  }
}

TEST_F(ReplaceFileTest, ASignalHandlerCanRemoveTheTemporary) {
  put(path("net.andl"), "old");
  {
    quor::aux::ReplaceFile out(path("net.andl"));
    ASSERT_TRUE(out.isOpen());
    out.stream() << "half";
    // While the replacement is open, the directory holds the target and one temporary.
    EXPECT_EQ(entries().size(), 2u);
    // Deletes the open temporary, as a signal handler would. The commit that follows must then
    // fail and leave the old content.
    quor::aux::removePendingTemporary();
    EXPECT_EQ(entries(), std::vector<std::string>{"net.andl"});
    EXPECT_FALSE(out.commit());
  }
  EXPECT_EQ(read(path("net.andl")), "old");
  quor::aux::removePendingTemporary();  // nothing pending: does nothing
  EXPECT_EQ(entries(), std::vector<std::string>{"net.andl"});
}

// The interrupt flag is looked at after the content is on disk and before
// the rename: set by then, it keeps the old file; a file that was renamed
// is counted, for a signal handler that comes later.
TEST_F(ReplaceFileTest, AnInterruptBeforeTheRenameKeepsTheOldFile) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "replacing a file" : "making a new file");
    if (existing) put(path("net.andl"), "old");
    // The count of replaced files is read beforehand, because earlier tests may already have
    // raised it.
    std::sig_atomic_t const replaced = quor::aux::replacedFiles();
    {
      quor::aux::ReplaceFile out(path("net.andl"));
      ASSERT_TRUE(out.isOpen());
      out.stream() << "new";
      // Commit is expected to see the flag and throw InterruptExc before it renames anything.
      PROG_WAS_INTERRUPTED = 1;
      EXPECT_THROW(out.commit(), quor::exc::InterruptExc);
      // The flag is cleared at once so that the code after this point is not interrupted.
      PROG_WAS_INTERRUPTED = 0;
    }
    // When there was no file before, the interrupted commit leaves the directory empty, temporary
    // included.
    EXPECT_EQ(entries(),
              existing ? std::vector<std::string>{"net.andl"} : std::vector<std::string>{});
    if (existing) {
      EXPECT_EQ(read(path("net.andl")), "old");
    }
    EXPECT_EQ(quor::aux::replacedFiles(), replaced);

    // With the flag clear, the same replacement commits, and the count grows by one.
    quor::aux::ReplaceFile out(path("net.andl"));
    out.stream() << "new";
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(read(path("net.andl")), "new");
    EXPECT_EQ(quor::aux::replacedFiles(), replaced + 1);
    // Removed so that the second pass starts with no file.
    fs::remove(path("net.andl"));
  }
}

// A missing directory, a directory that is no directory, a target that is
// a directory and a file that a link loop names are refused before
// anything is written; a new file or a pipe (which is not opened) may
// begin, and nothing is left behind.
TEST_F(ReplaceFileTest, WhetherAReplacementCanBeginIsToldBeforehand) {
  put(path("file"), "old");
  fs::create_symlink("loop.andl", path("loop.andl"));
  // A named pipe counts as a target that may begin.
  ASSERT_EQ(::mkfifo(path("pipe.andl").c_str(), 0600), 0);
  fs::create_directory(path("dir.andl"));
  struct Case {
    std::string name, reason;
  } const cases[] = {
      {"no/such/dir.andl", "No such file or directory"},
      {"file/net.andl", "Not a directory"},
      {"dir.andl", "Is a directory"},
      {"loop.andl", "Too many levels of symbolic links"},
      {"new.andl", ""},
      {"file", ""},
      {"pipe.andl", ""},
  };
  for (auto const& c : cases)
    EXPECT_EQ(quor::aux::ReplaceFile::cannotBegin(path(c.name)), c.reason) << c.name;
  // Of these three paths only the pipe is written in place, without a temporary.
  EXPECT_TRUE(quor::aux::ReplaceFile::writesInPlace(path("pipe.andl")));
  EXPECT_FALSE(quor::aux::ReplaceFile::writesInPlace(path("file")));
  EXPECT_FALSE(quor::aux::ReplaceFile::writesInPlace(path("new.andl")));
  // Checking cannotBegin and writesInPlace created nothing, not even new.andl, and changed no
  // file.
  EXPECT_EQ(entries(), (std::vector<std::string>{"dir.andl", "file", "loop.andl", "pipe.andl"}));
  EXPECT_EQ(read(path("file")), "old");
}

}  // namespace
