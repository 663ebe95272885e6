#include <quor/functions/parser/function_parser.h>

#include <exception>

#include <quor/functions/exceptions.h>

#include "quor/functions/parser/function_state.h"

quor::aux::first_error function_first_error;

namespace quor::functions {

std::string function;
int function_CharNr = 0;
int function_LineNr = 0;
AbstractFunctionBuilder* externBuilder_ = nullptr;

namespace parse_detail {

std::deque<std::string> tokenTexts;
bool emptyText = false;
std::size_t nesting = 0;

}  // namespace parse_detail

namespace {

// A failed parse that recorded no error fails at the position reached.
quor::aux::grammar const grammar{
    function_parse, function_first_error, [] {
      function_first_error.record(std::make_exception_ptr(
          ParseException(QUOR_ORIGIN, function, static_cast<unsigned>(function_CharNr))));
    }};

}  // namespace

void BisonFunctionParser::parse(std::string const& text) {
  // The process-wide parse state for one text is set on entry and cleared on
  // every exit, so a failed parse cannot leak into the next one; the builder
  // keeps nothing of a failed parse.
  AbstractFunctionBuilder& builder = *builder_;
  bool const savedMode = builder.parseMode();
  try {
    quor::aux::parse_session session(
        grammar,
        [&] {
          externBuilder_ = &builder;
          builder.setParseMode(true);
          builder.resetParam();
          builder.reset();
          function_LineNr = 0;
          function_CharNr = 0;
          function = text;
          parse_detail::tokenTexts.clear();
          parse_detail::emptyText = false;
          parse_detail::nesting = 0;
          prepareStringParse(text);
        },
        [&] {
          finishStringParse();
          parse_detail::tokenTexts.clear();
          parse_detail::nesting = 0;
          builder.setParseMode(savedMode);
          builder.resetParam();
        });
    session.run();
    if (parse_detail::emptyText) throw ParseException(QUOR_ORIGIN, text, 0);
  } catch (...) {
    builder.reset();
    throw;
  }
  result_ = builder_->getFunction();
  lastSymbol_ = builder_->lastSymbol();
}

Function* parseFunctionString(FunctionParser& parser, std::string const& text) {
  parser.parse(text);
  return parser.result();
}

}  // namespace quor::functions
