#pragma once
// Parsing colour-expression text into trees.
//
// The scanner and the grammar keep their state in process-wide variables of
// their own (apart from every other grammar of the library, so the CANDL
// reader may run a whole colour-expression parse inside its own parse). One
// colour expression is parsed at a time in the whole process, and no builder
// operation may start another one (doing so is refused with an error).
//
// Limits: nesting (parentheses, prefix operators, powers) is bounded by the
// parser's stack of 10000 entries; deeper text is refused with the usual
// parse error. Left-associative chains ("a ++ b ++ ...", "a + b + ...") do
// not use that stack and have no limit; their trees are as deep as they are
// long, which every walk of the library handles without recursion.

#include <string>

#include <quor/colexpr/colexpr_builder.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/tree/expression.h>

namespace quor::colexpr {

class parser {
 public:
  // `b` is not owned and must outlive the parser.
  explicit parser(builder* b) : builder_(b) {}
  explicit parser(builder& b) : builder_(&b) {}
  virtual ~parser() = default;

  // Parses the text into the builder; on success its root is the builder's
  // front node. Every failure (a syntax error, a character or literal the
  // language does not know, nesting too deep, an exception from the
  // builder) is one quor::exc::ParseExc whose message is the cause's text
  // followed by " when parsing color expression <", the text (cut by
  // quor::aux::excerpt) and ">\n"; a limit of the run (exhausted memory,
  // the work allowance, an interrupt, the time limit) passes on as it is
  // (quor::aux::passRunLimits). The nodes the failed parse added are taken
  // off the builder again.
  void parse(std::string const& text);

 private:
  builder* builder_;
};

// Parses texts into whole expressions with a builder and parser of its own.
class col_expr_parser {
 public:
  col_expr_parser() : parser_(builder_) {}
  col_expr_parser(col_expr_parser const&) = delete;
  col_expr_parser& operator=(col_expr_parser const&) = delete;

  // The tree of the text; errors as parser::parse. The builder is empty
  // again afterwards, so a long-lived object keeps no trees.
  quor::misc::expression<colexpr_node> operator()(std::string const& text);

 private:
  builder builder_;
  parser parser_;
};

// The same, answering the root node.
class colexpr_node_parser {
 public:
  colexpr_node_parser() : parser_(builder_) {}
  colexpr_node_parser(colexpr_node_parser const&) = delete;
  colexpr_node_parser& operator=(colexpr_node_parser const&) = delete;

  colexpr_node operator()(std::string const& text);

 private:
  builder builder_;
  parser parser_;
};

// Makes a copy of the text the scanner's input, the scanner in its normal
// mode (the std::string form keeps NUL characters, which are then refused).
void prepareStringParse(const char* text);
void prepareStringParse(std::string const& text);
// Releases the scanner's input and every other scanner buffer; does nothing
// when there is none.
void finishStringParse();

}  // namespace quor::colexpr
