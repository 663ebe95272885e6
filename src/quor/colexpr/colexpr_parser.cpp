#include <quor/colexpr/colexpr_parser.h>

#include <cstdio>
#include <exception>
#include <utility>

#include <quor/exc/exc.h>

#include "quor/colexpr/colexpr_state.h"

quor::colexpr::builder* colexpr_builder = nullptr;

namespace quor::colexpr {

namespace parse_detail {

token_texts tokenTexts;
std::exception_ptr pending;

void recordError(std::exception_ptr e) {
  if (!pending) pending = std::move(e);
}

void recordParseError(quor::exc::Exc::FileLine const& origin, const char* text,
                      std::size_t length) {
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
  recordError(std::make_exception_ptr(
      quor::exc::ParseExc(origin, "colexpr: Parse error  near \"" + token + "\"\n")));
}

}  // namespace parse_detail

namespace {

bool parsing = false;

// The process-wide parse state for one text: set on entry, cleared on every
// way out, so that a failed parse (a syntax error, a text ending inside a
// comment, a parser stack overflow, an exception from the builder) cannot
// leak into the next one. After a failure the builder loses the nodes the
// parse added.
class ParseSession {
 public:
  ParseSession(builder& b, std::string const& text) : builder_(b), nodesBefore_(b.nodeCount()) {
    if (parsing)
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "a colour expression parse was started inside another one\n");
    colexpr_LineNr = 0;
    colexpr_column = 0;
    parse_detail::tokenTexts.clear();
    parse_detail::pending = nullptr;
    prepareStringParse(text);
    savedBuilder_ = colexpr_builder;
    colexpr_builder = &b;
    parsing = true;
  }

  ParseSession(ParseSession const&) = delete;
  ParseSession& operator=(ParseSession const&) = delete;

  ~ParseSession() {
    finishStringParse();
    parse_detail::tokenTexts.clear();
    parse_detail::pending = nullptr;
    colexpr_builder = savedBuilder_;
    parsing = false;
    if (!succeeded_) builder_.dropNewest(nodesBefore_);
  }

  void succeed() { succeeded_ = true; }

 private:
  builder& builder_;
  std::size_t nodesBefore_;
  builder* savedBuilder_ = nullptr;
  bool succeeded_ = false;
};

// The parse's outcome as an exception, or null when it succeeded.
std::exception_ptr runParse(builder& b, std::string const& text) {
  ParseSession session(b, text);
  int const status = colexpr_parse();
  if (parse_detail::pending) return std::move(parse_detail::pending);
  if (status != 0) {
    // Every failure path records its error; this is a fallback only.
    return std::make_exception_ptr(
        quor::exc::ParseExc(QUOR_ORIGIN, "colexpr: Parse error  near \"\"\n"));
  }
  session.succeed();
  return nullptr;
}

}  // namespace

void parser::parse(std::string const& text) {
  std::exception_ptr failure;
  try {
    failure = runParse(*builder_, text);
    if (failure) std::rethrow_exception(failure);
  } catch (std::exception const& e) {
    throw quor::exc::ParseExc(
        QUOR_ORIGIN, std::string(e.what()) + " when parsing color expression <" + text + ">\n");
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
