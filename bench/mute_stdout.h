#pragma once
// Sends standard output to /dev/null while the object lives, so that the
// decision-diagram collector's report lines do not mix into a benchmark's
// table.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class MuteStdout {
 public:
  MuteStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int const devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
  }
  ~MuteStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  MuteStdout(MuteStdout const&) = delete;
  MuteStdout& operator=(MuteStdout const&) = delete;

 private:
  int saved_;
};
