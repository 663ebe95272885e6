#include "quor/functions/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Comment groups are left out where they are groups, and only there.
TEST(FunctionPattern, CommentGroupsLeftOut) {
  struct Case {
    std::string text, compiled;
  };
  std::vector<Case> const cases = {
      {"b++(?#)c", "b++c"},
      {"a(?#x)b(?#y z)", "ab"},
      {"(?#)", ""},
      {"\\(?#)", "\\(?#)"},                    // an escaped bracket starts no group
      {"[(?#)]x", "[(?#)]x"},                  // in a class
      {"[]()?#](?#c)", "[]()?#]"},             // "]" first is a member
      {"[^]](?#c)", "[^]]"},                   //
      {"[[:alpha:](?#)]", "[[:alpha:](?#)]"},  // a POSIX class does not end the class
      {"[\\](?#)](?#c)", "[\\](?#)]"},         // an escape inside
      {"\\Q(?#)\\E(?#c)", "\\Q(?#)\\E"},       // quoted
      {"\\Q(?#)", "\\Q(?#)"},                  // quoted to the end
      {"(?x)a#(?#\n)b", "(?x)a#(?#\n)b"},      // in a line comment of free spacing
      {"(?x)a(?#c)b", "(?x)ab"},               // outside it
      {"a(?#unclosed", "a(?#unclosed"},        // left for the compiler to refuse
      {"a\\", "a\\"},
  };
  for (auto const& c : cases)
    EXPECT_EQ(quor::functions::withoutCommentGroups(c.text), c.compiled) << c.text;
}

// A possessive repeat, a comment group and more of the pattern: compiled
// as it stood, Boost.Regex never ends the compile.
TEST(FunctionPattern, CommentAfterPossessiveRepeatCompiles) {
  for (std::string text : {"ab++(?#)c", "b*+(?#x)c", "b{2}+(?#)c"}) {
    boost::regex const pattern = quor::functions::compilePattern(text);
    EXPECT_TRUE(boost::regex_match(std::string("abbc").substr(text[0] == 'a' ? 0 : 1), pattern))
        << text;
  }
}

}  // namespace
