#pragma once
// The reader of the uncoloured ANDL net format.

#include <quor/andl/andl_builder.h>

#include <string>

namespace quor::andl {

// Reads ANDL files into a builder it does not own. The grammar keeps its
// state in process-wide variables: one ANDL text is read at a time, and a
// builder operation must not start another ANDL parse.
class andl_parser {
 public:
  explicit andl_parser(builder* b) : builder_(b) {}
  virtual ~andl_parser();

  // True when the file was opened and accepted, false when it could not be
  // opened (nothing is printed or built then). Every other failure is an
  // exception (quor::exc::ParseExc for syntax and builder errors): its text
  // and a line feed are written on standard error and it is thrown on. Each
  // call starts from a fresh scanner and grammar state.
  bool parse(std::string file);

 private:
  builder* builder_;
};

}  // namespace quor::andl
