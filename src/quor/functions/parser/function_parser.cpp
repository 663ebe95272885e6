#include <quor/functions/parser/function_parser.h>

#include <exception>
#include <utility>

#include <quor/functions/exceptions.h>

#include "quor/functions/parser/function_state.h"

namespace quor::functions {

std::string function;
int function_CharNr = 0;
int function_LineNr = 0;
AbstractFunctionBuilder* externBuilder_ = nullptr;

namespace parse_detail {

std::deque<std::string> tokenTexts;
std::exception_ptr pending;
bool emptyText = false;

void recordError(std::exception_ptr e) {
  if (!pending) pending = std::move(e);
}

}  // namespace parse_detail

namespace {

// The process-wide parse state for one text. Everything is set on entry and
// cleared on every exit, so a failed parse cannot leak into the next one.
class ParseSession {
 public:
  ParseSession(AbstractFunctionBuilder& builder, std::string const& text)
      : builder_(builder), savedMode_(builder.parseMode()) {
    function_LineNr = 0;
    function_CharNr = 0;
    function = text;
    parse_detail::tokenTexts.clear();
    parse_detail::pending = nullptr;
    parse_detail::emptyText = false;
    prepareStringParse(text);
    externBuilder_ = &builder;
    builder.setParseMode(true);
    builder.resetParam();
    builder.reset();
  }

  ParseSession(ParseSession const&) = delete;
  ParseSession& operator=(ParseSession const&) = delete;

  ~ParseSession() {
    finishStringParse();
    parse_detail::tokenTexts.clear();
    parse_detail::pending = nullptr;
    builder_.setParseMode(savedMode_);
    builder_.resetParam();
    if (!succeeded_) builder_.reset();
  }

  void succeed() { succeeded_ = true; }

 private:
  AbstractFunctionBuilder& builder_;
  bool savedMode_;
  bool succeeded_ = false;
};

}  // namespace

void BisonFunctionParser::parse(std::string const& text) {
  {
    ParseSession session(*builder_, text);
    int const status = function_parse();
    if (parse_detail::pending) {
      std::exception_ptr error = std::move(parse_detail::pending);
      parse_detail::pending = nullptr;
      std::rethrow_exception(error);
    }
    if (status != 0)
      throw ParseException(QUOR_ORIGIN, text, static_cast<unsigned>(function_CharNr));
    if (parse_detail::emptyText) throw ParseException(QUOR_ORIGIN, text, 0);
    session.succeed();
  }
  result_ = builder_->getFunction();
  lastSymbol_ = builder_->lastSymbol();
}

Function* parseFunctionString(FunctionParser& parser, std::string const& text) {
  parser.parse(text);
  return parser.result();
}

}  // namespace quor::functions
