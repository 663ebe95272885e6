#include "quor/functions/pattern.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

using quor::functions::compilePattern;
using quor::functions::withoutComments;

// Comments are left out where they are comments as the compiler reads the
// pattern, and only there.
TEST(FunctionPattern, CommentsLeftOut) {
  struct Case {
    std::string text, compiled;
  };
  std::vector<Case> const cases = {
      {"b++(?#)c", "b++c"},
      {"a(?#x)b(?#y z)", "ab"},
      {"(?#)", ""},
      {"a(?#unclosed", "a"},                   // a comment to the end
      {"\\(?#)", "\\(?#)"},                    // an escaped bracket starts no group
      {"\\c(?#)", "\\c(?#)"},                  // "\c(" is one character
      {"\\Q(?#)\\E(?#c)", "\\Q(?#)\\E"},       // quoted
      {"\\Q(?#)", "\\Q(?#)"},                  // quoted to the end
      {"[(?#)]x", "[(?#)]x"},                  // in a class
      {"[]()?#](?#c)", "[]()?#]"},             // "]" first is a member
      {"[^]](?#c)", "[^]]"},                   //
      {"[[:alpha:](?#)]", "[[:alpha:](?#)]"},  // a POSIX class does not end the class
      {"[[.-.](?#)]", "[[.-.](?#)]"},          // nor does a collating element
      {"[\\](?#)](?#c)", "[\\](?#)]"},         // an escape inside
      {"a\\", "a\\"},
      {"(?<n(?#)>a)", "(?<n(?#)>a)"},  // in a group's name
      // Free spacing: "#" starts a comment to the line end, whose text goes.
      {"(?x)a#(?#\nb", "(?x)a#\nb"},  // not a group: the line ends first
      {"(?x)a#(?#)\nb(?#)", "(?x)a#\nb"},
      {"(?x)#b++(?#)c", "(?x)#"},
      // ... turned off, and on for a group only: "#" is a character again.
      {"(?-x)#b++(?#)c", "(?-x)#b++c"},
      {"(?i-x)#b++(?#)c", "(?i-x)#b++c"},
      {"(?x-x)#b++(?#)c", "(?x-x)#b++c"},
      {"(?x)a(?-x)#b++(?#)c", "(?x)a(?-x)#b++c"},
      {"(?x:a)#b++(?#)c", "(?x:a)#b++c"},
      {"(?x)(a(?-x)#(?#)b)#c", "(?x)(a(?-x)#b)#"},
      {"(?x:(?-x:#(?#))#c\n)(?#)d", "(?x:(?-x:#)#\n)d"},
      {"(?x)[#](?#)", "(?x)[#]"},          // "#" in a class is a character
      {"(?x)\\#(?#)", "(?x)\\#"},          // and escaped
      {"(?x)\\Q#\\E(?#)", "(?x)\\Q#\\E"},  // and quoted
      // Where leaving a group out would join its neighbours, it stays.
      {"b*(?#)?", "b*(?#)?"},              // not the lazy "b*?"
      {"(?x)b* (?#) ?", "(?x)b* (?#) ?"},  //
      {"b*?(?#)+", "b*?(?#)+"},            // not the possessive "b*?+"
      {"b*(?#)c", "b*c"},
      {"b++(?#)?", "b++?"},        // a possessive repeat takes no more
      {"((?#)?:a)", "((?#)?:a)"},  // not a group "(?:"
      {"(a(?#)?)", "(a?)"},
      {"\\x4(?#)1", "\\x4(?#)1"},        // not "\x41"
      {"\\0(?#)1", "\\0(?#)1"},          // not "\01"
      {"(a)\\g1(?#)0", "(a)\\g1(?#)0"},  // not "\g10"
      {"a{2(?#)}", "a{2(?#)}"},          // not the repeat "{2}"
      {"a{2}(?#)}", "a{2}}"},
      // A quoted or class "(?#" after a "+" reads the same, apart from it.
      {"\\Q+(?#)\\E", "\\Q+\\E\\Q(?#)\\E"},
      {"[+(?#)]", "[+\\(?#)]"},
      // From what the compiler refuses on, the text stays as it stands.
      {"(?^x)#(?#)c", "(?^x)#(?#)c"},
      {"a)(?#)", "a)(?#)"},
  };
  for (auto const& c : cases) EXPECT_EQ(withoutComments(c.text), c.compiled) << c.text;
}

// Shapes that Boost.Regex 1.74 never ends compiling as they are written (a
// comment group after a possessive repeat, more pattern after it) and their
// kin: each is compiled, and matches as written, or is refused.
TEST(FunctionPattern, CommentGroupsAfterPossessiveRepeatsEnd) {
  struct Case {
    std::string pattern, subject;
    bool refused;
  };
  std::vector<Case> const cases = {
      {"ab++(?#)c", "abbc", false},
      {"b*+(?#x)c", "bbc", false},
      {"b?+(?#)c", "bc", false},
      {"b{2}+(?#)c", "bbc", false},
      {"b{1,3}+(?#)c", "bbbc", false},
      {"b++(?#)(?#x)c", "bc", false},
      {"b++ (?#)c", "b c", false},
      {"(?x)b++ (?#) c", "bc", false},
      {"(?x)b+ + (?#)c", "bc", false},
      {"(b++(?#)c)+", "bcbc", false},
      {"(?>b++(?#)c)", "bc", false},
      {"(?>b+)(?#)c", "bc", false},
      {"[(?#)]++(?#)c", "((c", false},
      {"\\Q(?#)\\E++(?#)c", "(?#)c", false},
      {"(?-x)#b++(?#)c", "#bc", false},
      {"(?i-x)#b++(?#)c", "#Bc", false},
      {"(?x-x)#b++(?#)c", "#bc", false},
      {"(?x)a(?-x)#b++(?#)c", "a#bc", false},
      {"(?x:a)#b++(?#)c", "a#bc", false},
      {"(?x)#b++(?#)c", "", false},
      {"(a)(?(1)b++(?#)c|d)", "abc", false},
      {"(?^x)#b++(?#)c", "", true},  // "(?^" is refused by the compiler
      {"b++(?#)+", "", true},        // a repeat after a possessive one
      {"b+(?#)?", "", true},         // the group cannot go, so it may not stay
      {"[+(?#)++(?#)c", "", true},   // a class left open
  };
  for (auto const& c : cases) {
    if (c.refused) {
      EXPECT_THROW(compilePattern(c.pattern), boost::regex_error) << c.pattern;
      continue;
    }
    boost::regex const compiled = compilePattern(c.pattern);
    EXPECT_TRUE(boost::regex_match(c.subject, compiled)) << c.pattern;
  }
}

// A refusal names the comment group and where it stands.
TEST(FunctionPattern, RefusalNamesTheGroup) {
  try {
    compilePattern("ab+(?#why)?");
    FAIL() << "not refused";
  } catch (boost::regex_error const& e) {
    EXPECT_NE(std::string(e.what()).find("\"(?#why)\" at offset 3"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'ab+(?#why)?'"), std::string::npos) << e.what();
  }
}

// Random patterns of the constructs the scan follows: mostly well formed
// (groups closed, repeats after something), some not.
class RandomPattern {
 public:
  explicit RandomPattern(unsigned seed) : random_(seed) {}

  std::string operator()() {
    std::string pattern;
    if (pick(5) == 0) {
      for (int k = 1 + pick(10); k > 0; --k) pattern += any(kPieces);
    } else {
      sequence(pattern, 0);
    }
    return pattern;
  }

  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

 private:
  template <std::size_t N>
  char const* any(char const* const (&from)[N]) {
    return from[pick(static_cast<int>(N))];
  }

  void sequence(std::string& out, int depth) {
    for (int k = 1 + pick(5); k > 0; --k) {
      switch (pick(9)) {
        case 0:
        case 1:
          out += any(kAtoms);
          if (pick(2) == 0) out += any(kRepeats);
          break;
        case 2:
          if (depth < 3) {
            out += any(kOpenings);
            sequence(out, depth + 1);
            out += ')';
            if (pick(3) == 0) out += any(kRepeats);
          }
          break;
        case 3:
          out += any(kFlags);
          break;
        case 4:
          out += any(kComments);
          break;
        case 5:
          out += any(kBlanks);
          break;
        case 6:
          out += '|';
          break;
        default:
          out += any(kPieces);
          break;
      }
    }
  }

  static constexpr char const* kAtoms[] = {"a",
                                           "b",
                                           "x",
                                           "#",
                                           "-",
                                           ":",
                                           "1",
                                           "\\d",
                                           "\\x4",
                                           "\\x41",
                                           "\\0",
                                           "\\01",
                                           "\\c(",
                                           "\\#",
                                           "\\(",
                                           "\\Q#(?#)\\E",
                                           "\\Q+(?#)",
                                           "[#(?#)]",
                                           "[[:alpha:](?#)]",
                                           "[]a]",
                                           "[^-a]",
                                           "[\\]x]",
                                           "[+(?#)]",
                                           "[a-c]",
                                           "."};
  static constexpr char const* kRepeats[] = {"*",  "+",  "?",  "{2}", "{1,2}", "{2,}", "*?",
                                             "+?", "??", "*+", "++",  " ?",    " +",   "{ 2 }"};
  static constexpr char const* kOpenings[] = {
      "(", "(?:", "(?x:", "(?-x:", "(?i-x:", "(?x-x:", "(?>", "(?=", "(?<n>", "(?|"};
  static constexpr char const* kFlags[] = {"(?x)", "(?-x)", "(?i-x)", "(?x-x)", "(?i)", "(?-)"};
  static constexpr char const* kComments[] = {"(?#)", "(?#x)", "(?#\n)", "#", "#x\n", "#(?#)\n"};
  static constexpr char const* kBlanks[] = {" ", "\n", "\t", "  "};
  static constexpr char const* kPieces[] = {
      "(", ")",    "(?",  "(?#",   "{",       "}",     "{2",   ",",    "\\",    "[",      "]",
      "^", "?",    "+",   "*",     "0",       "7",     "\\g1", "<",    ">",     "'",      "=",
      "P", "(*F)", "\\E", "(?(1)", "(?(?=a)", "(?+1)", "(?1)", "(?R)", "(?&n)", "(?P>n)", "\\k<n>"};
  std::mt19937 random_;
};

// The pattern as compiled means what the pattern as written means: the
// same refusals, groups and matches (a pattern that could never end
// compiling as written is left out: that is what the tests above are for).
TEST(FunctionPattern, CompiledAsWritten) {
  RandomPattern next(80);
  std::string const letters = "ab #\n(?+)x1-:";
  auto const outcome = [](std::string const& pattern, std::vector<std::string> const& subjects) {
    std::string result;
    try {
      boost::regex const compiled(pattern, boost::regex::perl);
      result = std::to_string(compiled.mark_count()) + ":";
      for (auto const& s : subjects) {
        boost::smatch m;
        bool const found = boost::regex_search(s, m, compiled);
        result += boost::regex_match(s, compiled) ? 'M' : '-';
        result += found ? std::to_string(m[0].first - s.begin()) + "+" +
                              std::to_string(m[0].length()) + ","
                        : "no,";
      }
    } catch (std::exception const&) {
      result = "refused";
    }
    return result;
  };
  int compared = 0;
  for (int round = 0; round < 12000; ++round) {
    std::string const pattern = next();
    std::string compiled;
    try {
      compiled = withoutComments(pattern);
    } catch (boost::regex_error const&) {
      continue;  // may not be compiled as written either
    }
    if (compiled != withoutComments(compiled)) ADD_FAILURE() << "not settled: " << pattern;
    // As written, a "(?#" after a "+" may never end compiling.
    bool mayHang = false;
    for (std::size_t at = pattern.find("(?#"); at != std::string::npos && !mayHang;
         at = pattern.find("(?#", at + 1)) {
      std::size_t j = at;
      while (j > 0 && std::isspace(static_cast<unsigned char>(pattern[j - 1]))) --j;
      mayHang = j > 0 && pattern[j - 1] == '+';
    }
    if (mayHang) continue;
    std::vector<std::string> subjects = {""};
    std::string kept;  // the pattern's own characters, which it may match
    for (char c : pattern)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '#' || c == ' ' || c == '\n')
        kept += c;
    subjects.push_back(kept);
    for (std::size_t k = 0; k < kept.size(); ++k)
      subjects.push_back(kept.substr(0, k) + kept.substr(k + 1));
    for (int k = 0; k < 12; ++k) {
      std::string s;
      for (int l = next.pick(6); l > 0; --l)
        s += letters[next.pick(static_cast<int>(letters.size()))];
      subjects.push_back(s);
    }
    EXPECT_EQ(outcome(compiled, subjects), outcome(pattern, subjects))
        << "written: " << pattern << "\ncompiled: " << compiled;
    ++compared;
  }
  EXPECT_GT(compared, 6000);
}

}  // namespace
