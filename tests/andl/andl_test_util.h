#pragma once
// Helpers of the ANDL tests: nets from text through a temporary file.

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace quor::andl::test {

// A file of its own for one test process; removed with the object.
class TempFile {
 public:
  explicit TempFile(std::string const& content = "") {
    char pattern[] = "/tmp/quor_andl_XXXXXX";
    int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path_ = pattern;
    write(content);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(TempFile const&) = delete;
  TempFile& operator=(TempFile const&) = delete;

  void write(std::string const& content) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string const& path() const { return path_; }

 private:
  std::string path_;
};

// Parses `text` into a new net builder; throws what the reader throws.
inline std::shared_ptr<simple_net_builder> parseText(std::string const& text) {
  auto b = std::make_shared<simple_net_builder>();
  TempFile f(text);
  andl_parser p(b.get());
  EXPECT_TRUE(p.parse(f.path()));
  return b;
}

inline std::shared_ptr<Net> parseNet(std::string const& text) { return parseText(text)->get(); }

// The message of the ParseExc that parsing `text` throws ("" when none).
inline std::string parseError(std::string const& text) {
  simple_net_builder b;
  TempFile f(text);
  andl_parser p(&b);
  try {
    p.parse(f.path());
  } catch (quor::exc::ParseExc const& e) {
    return e.getMsg();
  }
  return "";
}

inline std::string errorAt(int line, int column, std::string const& near) {
  return "ANDL: Parse error on the line " + std::to_string(line) + " column " +
         std::to_string(column) + " near \"" + near + "\"\n";
}

template <class T>
std::shared_ptr<T> at(std::list<std::shared_ptr<T>> const& list, std::size_t i) {
  auto it = list.begin();
  std::advance(it, i);
  return *it;
}

}  // namespace quor::andl::test
