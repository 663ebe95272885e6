#include <quor/colexpr/colexpr_parser.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>

#include "quor/colexpr/colexpr_state.h"

quor::colexpr::builder* colexpr_builder = nullptr;
quor::aux::first_error colexpr_first_error;

namespace quor::colexpr {

namespace parse_detail {

token_texts tokenTexts;

void recordParseError(quor::exc::Exc::FileLine const& origin, const char* text, std::size_t length,
                      std::string const& reason) {
  // The token as written; bytes that would not show (control characters,
  // NUL, bytes of 0x80 and above) as \xNN.
  std::string token;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char const c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      token += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      token += escaped;
    }
  }
  colexpr_first_error.record(std::make_exception_ptr(
      quor::exc::ParseExc(origin, "colexpr: Parse error  near \"" + token + "\"" +
                                      (reason.empty() ? "" : ": " + reason) + "\n")));
}

std::size_t nesting = 0;

void recordNestingTooDeep() {
  try {
    recordParseError(QUOR_ORIGIN, colexpr_text, std::strlen(colexpr_text),
                     quor::aux::nestingTooDeep());
  } catch (...) {
    colexpr_first_error.record(std::current_exception());
  }
}

}  // namespace parse_detail

namespace {

bool parsing = false;

// Every failed parse records its error; this is a fallback only.
quor::aux::grammar const grammar{
    colexpr_parse, colexpr_first_error, [] {
      colexpr_first_error.record(std::make_exception_ptr(
          quor::exc::ParseExc(QUOR_ORIGIN, "colexpr: Parse error  near \"\"\n")));
    }};

// Parses `text` into `b`. The process-wide parse state is set on entry and
// cleared on every way out, so that a failed parse (a syntax error, a text
// ending inside a comment, a parser stack overflow, an exception from the
// builder) cannot leak into the next one. After a failure the builder loses
// the nodes the parse added.
void runParse(builder& b, std::string const& text) {
  if (parsing)
    throw quor::exc::Exc(QUOR_ORIGIN, "a colour expression parse was started inside another one\n");
  std::size_t const nodesBefore = b.nodeCount();
  builder* const savedBuilder = colexpr_builder;
  try {
    quor::aux::parse_session session(
        grammar,
        [&] {
          colexpr_LineNr = 0;
          colexpr_column = 0;
          parse_detail::tokenTexts.clear();
          parse_detail::nesting = 0;
          prepareStringParse(text);
          colexpr_builder = &b;
          parsing = true;
        },
        [&] {
          finishStringParse();
          parse_detail::tokenTexts.clear();
          parse_detail::nesting = 0;
          colexpr_builder = savedBuilder;
          parsing = false;
        });
    session.run();
  } catch (...) {
    b.dropNewest(nodesBefore);
    throw;
  }
}

}  // namespace

void parser::parse(std::string const& text) {
  try {
    runParse(*builder_, text);
  } catch (std::exception const& e) {
    quor::aux::passRunLimits();
    throw quor::exc::ParseExc(QUOR_ORIGIN, std::string(e.what()) +
                                               " when parsing color expression <" +
                                               quor::aux::excerpt(text) + ">\n");
  }
}

namespace {

// Takes the root of the text just parsed off the builder and empties it, so
// that a parser object used for many texts keeps none of their trees.
colexpr_node takeRoot(builder& b) {
  colexpr_node root = std::move(b.node());
  b.reset();
  return root;
}

}  // namespace

quor::misc::expression<colexpr_node> col_expr_parser::operator()(std::string const& text) {
  parser_.parse(text);
  return quor::misc::expression<colexpr_node>(takeRoot(builder_));
}

colexpr_node colexpr_node_parser::operator()(std::string const& text) {
  parser_.parse(text);
  return takeRoot(builder_);
}

}  // namespace quor::colexpr
