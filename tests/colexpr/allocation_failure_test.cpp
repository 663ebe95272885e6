// Colour-expression parses that run out of memory: in the scanner, a
// grammar action or the error routine.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include <quor/colexpr/colexpr_parser.h>
#include <quor/exc/exc.h>

#include "support/failing_allocation.h"
#include "tree_text.h"

namespace {

using namespace colexpr_test;

TEST(ColexprParse, FailedAllocationEndsTheParseAndTheNextOneWorks) {
  // Nested deeper than the parser's first stack of 200 entries, so that
  // failures after it has grown onto the heap are among those tried; a
  // token of every kind that the scanner keeps a text of; a character the
  // scanner refuses; a syntax error.
  std::string const nest(250, '(');
  std::string const good = nest + "f(x, 1.5, \"s\", 7)" + std::string(250, ')');
  std::string const refused = nest + "f(x, 1.5, \"s\", a$b";
  std::string const wrong = nest + "f(x, 1.5, \"s\" 7";
  qc::col_expr_parser parse;
  std::string const expected = shape(parse(good));
  for (std::string const& text : {good, refused, wrong}) {
    SCOPED_TRACE(text.substr(nest.size()));
    quor::test::failEachAllocation(
        [&] {
          try {
            parse(text);
            return false;
          } catch (quor::exc::ParseExc const&) {
            return true;
          } catch (std::bad_alloc const&) {
            return true;
          }
        },
        [&] { EXPECT_EQ(shape(parse(good)), expected); });
  }
}

}  // namespace
