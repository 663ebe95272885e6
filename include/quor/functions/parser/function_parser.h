#pragma once
// The front door of the function language: a parser binds the grammar to one
// builder and turns a text into a Function.
//
// The scanner and grammar keep their state in process-wide variables: one
// text is parsed at a time, and no builder operation may start a parse.

#include <string>

#include <quor/functions/builder/abstract_function_builder.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

class Function;

class FunctionParser {
 public:
  // `builder` is not owned and must outlive the parser.
  explicit FunctionParser(AbstractFunctionBuilder* builder) : builder_(builder) {}
  FunctionParser(FunctionParser const&) = delete;
  FunctionParser& operator=(FunctionParser const&) = delete;

  // Parses `text`; the outcome is left in result() and lastSymbol(). Every
  // failure is an exception (ParseException for the text's syntax, or what
  // the builder raised).
  virtual void parse(std::string const& text) = 0;
  virtual ~FunctionParser() = default;

  // The function the last parse handed out; whoever takes it owns it.
  Function* result() const { return result_; }
  Symbol::TType lastSymbol() const { return lastSymbol_; }
  AbstractFunctionBuilder* builder() const { return builder_; }

 protected:
  AbstractFunctionBuilder* builder_;
  Function* result_ = nullptr;
  Symbol::TType lastSymbol_ = static_cast<Symbol::TType>(-2);
};

// The parser over the flex/bison grammar.
//
// Every parse starts from fresh state and leaves it clean on every exit,
// also after an exception: the scan buffer is released, the builder's parse
// mode is restored and its parameter counter set to 0; after a failure the
// builder's node list is emptied too. A text that builds nothing (empty, or
// only blanks and comments) is a ParseException at position 0.
class BisonFunctionParser : public FunctionParser {
 public:
  explicit BisonFunctionParser(AbstractFunctionBuilder* builder) : FunctionParser(builder) {}
  explicit BisonFunctionParser(AbstractFunctionBuilder& builder) : FunctionParser(&builder) {}
  ~BisonFunctionParser() override = default;

  void parse(std::string const& text) override;
};

// Parses `text` with `parser` and answers the function; the caller owns it.
Function* parseFunctionString(FunctionParser& parser, std::string const& text);

// Makes a scan buffer over a copy of the text the scanner's input (the
// string overload keeps embedded NUL characters, which are then illegal).
void prepareStringParse(const char* text);
void prepareStringParse(std::string const& text);
// Releases the scan buffer; does nothing when there is none.
void finishStringParse();

}  // namespace quor::functions
