#pragma once
// A fresh directory under /tmp for one test, removed with all it holds when
// the object goes, so that a failed test leaves nothing behind either.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quor::test {

class TempDir {
 public:
  // Makes /tmp/<prefix>.XXXXXX; throws when it cannot be made.
  explicit TempDir(std::string const& prefix) : path_("/tmp/" + prefix + ".XXXXXX") {
    if (::mkdtemp(path_.data()) == nullptr) throw std::runtime_error("cannot make " + path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;

  std::string const& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quor::test
