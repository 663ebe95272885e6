#include <quor/andl/andl_parser.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "quor/andl/andl_state.h"

namespace quor::andl {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Gives one parse a fresh scanner and grammar state and clears it again on
// every way out, exceptions included.
class ParseSession {
 public:
  ParseSession(builder* b, std::FILE* file, std::string const& name) {
    andl_begin_parse(b, file, name);
  }
  ~ParseSession() { andl_end_parse(); }
  ParseSession(ParseSession const&) = delete;
  ParseSession& operator=(ParseSession const&) = delete;
};

}  // namespace

andl_parser::~andl_parser() = default;

bool andl_parser::parse(std::string file) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "r"));
  if (!in) return false;
  try {
    int result;
    {
      ParseSession session(builder_, in.get(), file);
      result = andl_parse();
    }
    in.reset();
    return result == 0;
  } catch (std::exception const& e) {
    in.reset();
    std::cerr << e.what() << "\n";
    throw;
  }
}

}  // namespace quor::andl
