#pragma once
// The reader of the CANDL format of coloured nets.

#include <quor/andl/andl_builder.h>

#include <string>

namespace quor::candl {

// Reads CANDL files into a builder it does not own. The grammar keeps its
// state in process-wide variables: one CANDL text is read at a time, and a
// builder operation must not start another CANDL parse. The reader runs
// colour-expression parses in the middle of its own; their state is apart.
class candl_parser {
 public:
  explicit candl_parser(quor::andl::builder* b) : builder_(b) {}
  virtual ~candl_parser();

  // True when the file was opened and accepted, false when it could not be
  // opened (nothing is printed or built then). Every other failure is an
  // exception (quor::exc::ParseExc for syntax errors, for colour expressions
  // the checker rejects and for builder refusals; a rejected colour
  // expression is first reported as "in line : <n> at color expression:
  // <text>"): its text and a line feed are written on standard error and it
  // is thrown on. What was handed to the builder before the error stays
  // there. Each call starts from a fresh scanner and grammar state.
  bool parse(std::string file);

 private:
  quor::andl::builder* builder_;
};

}  // namespace quor::candl
