#include <quor/auxi/read_file.h>
#include <quor/candl/candl_parser.h>

#include "quor/candl/candl_state.h"

namespace quor::candl {

namespace {

// Gives one parse a fresh scanner and grammar state and clears it again on
// every way out, exceptions included.
struct ParseSession {
  ParseSession(quor::andl::builder* b, std::FILE* file, std::string const& name) {
    candl_begin_parse(b, file, name);
  }
  ~ParseSession() { candl_end_parse(); }
  ParseSession(ParseSession const&) = delete;
  ParseSession& operator=(ParseSession const&) = delete;
};

}  // namespace

candl_parser::~candl_parser() = default;

bool candl_parser::parse(std::string file) {
  return quor::aux::readWithGrammar(file, [&](std::FILE* in) {
    ParseSession session(builder_, in, file);
    // Every way to a failed parse records its error; this records one should
    // a way be missed (the first error recorded is the one kept).
    if (candl_parse() != 0) candl_error("syntax error");
    return candl_take_error();
  });
}

}  // namespace quor::candl
