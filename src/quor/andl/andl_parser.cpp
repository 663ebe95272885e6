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
    {
      ParseSession session(builder_, in.get(), file);
      int const status = andl_parse();
      if (std::exception_ptr error = andl_take_error()) std::rethrow_exception(error);
      // Every way to a failed parse records its error; this is a safety net.
      if (status != 0) andl_error("syntax error");
      if (std::exception_ptr error = andl_take_error()) std::rethrow_exception(error);
    }
    in.reset();
    return true;
  } catch (std::exception const& e) {
    in.reset();
    std::cerr << e.what() << "\n";
    throw;
  }
}

}  // namespace quor::andl
