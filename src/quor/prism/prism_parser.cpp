#include <quor/prism/prism_parser.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "quor/prism/prism_model.h"
#include "quor/prism/prism_state.h"

quor::andl::builder* prism_builder = nullptr;
std::map<std::string, unsigned> unique_names;

namespace quor::prism::detail {

std::exception_ptr pending;

void recordError(std::exception_ptr e) {
  if (!pending) pending = std::move(e);
}

}  // namespace quor::prism::detail

void prism_begin_parse(quor::andl::builder* b, FILE* file) {
  prism_builder = b;
  unique_names.clear();
  quor::prism::detail::pending = nullptr;
  quor::prism::detail::resetModel();
  prism_scanner_begin(file);
}

void prism_end_parse() {
  prism_scanner_end();
  quor::prism::detail::resetModel();
  unique_names.clear();
  quor::prism::detail::pending = nullptr;
  prism_builder = nullptr;
}

namespace quor::prism {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Gives one parse a fresh scanner and grammar state and clears it again on
// every way out, exceptions included.
class ParseSession {
 public:
  ParseSession(quor::andl::builder* b, std::FILE* file) { prism_begin_parse(b, file); }
  ~ParseSession() { prism_end_parse(); }
  ParseSession(ParseSession const&) = delete;
  ParseSession& operator=(ParseSession const&) = delete;
};

}  // namespace

parser::~parser() = default;

bool parser::parse(std::string file) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "r"));
  if (!in) return false;
  try {
    ParseSession session(builder_, in.get());
    int const status = prism_parse();
    if (detail::pending) {
      std::exception_ptr error = std::move(detail::pending);
      detail::pending = nullptr;
      std::rethrow_exception(error);
    }
    return status == 0;
  } catch (std::exception const& e) {
    std::cerr << e.what() << "\n";
    return false;
  }
}

}  // namespace quor::prism
