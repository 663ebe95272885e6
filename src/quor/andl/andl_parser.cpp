#include <quor/andl/andl_parser.h>
#include <quor/auxi/read_file.h>

#include "quor/andl/andl_state.h"

namespace quor::andl {

namespace {

// Gives one parse a fresh scanner and grammar state and clears it again on
// every way out, exceptions included.
struct ParseSession {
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
  return quor::aux::readWithGrammar(file, [&](std::FILE* in) {
    ParseSession session(builder_, in, file);
    // Every way to a failed parse records its error; this records one should
    // a way be missed (the first error recorded is the one kept).
    if (andl_parse() != 0) andl_error("syntax error");
    return andl_take_error();
  });
}

}  // namespace quor::andl
