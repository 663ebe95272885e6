#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "quor/prism/prism.hpp"
#include "quor/prism/prism_state.h"

namespace {

struct Tok {
  int code;
  std::string text;
  int line;
  int column;  // where an error at the token is shown: after it, but for a
               // run beyond ASCII where it starts
  bool operator==(Tok const& o) const {
    return code == o.code && text == o.text && line == o.line && column == o.column;
  }
};

std::ostream& operator<<(std::ostream& os, Tok const& t) {
  return os << "{" << t.code << " '" << t.text << "' " << t.line << ":" << t.column << "}";
}

// Scans `text` to its end; the last entry is the end of input (code 0).
std::vector<Tok> scan(std::string const& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  std::vector<Tok> out;
  prism_scanner_begin(f);
  for (int i = 0; i < 1000; ++i) {
    int code = prism_lex();
    bool const token = code != 0 && code != PRISM_T_PRISM_error;
    std::string t = token ? prism_tokens[prism_lval.index].text : std::string();
    out.push_back({code, t, prism_near_token().line, prism_near_token().column});
    if (code == 0) break;
  }
  prism_scanner_end();
  std::fclose(f);
  return out;
}

std::vector<int> codes(std::string const& text) {
  std::vector<int> out;
  for (auto const& t : scan(text)) out.push_back(t.code);
  return out;
}

std::vector<std::string> texts(std::string const& text) {
  std::vector<std::string> out;
  for (auto const& t : scan(text))
    if (t.code != 0) out.push_back(t.text);
  return out;
}

constexpr int NAME = PRISM_T_NAME;
constexpr int NUM = PRISM_T_NUMBER;

TEST(PrismScanner, EveryKeywordIsReservedAndCaseSensitive) {
  struct Case {
    const char* text;
    int code;
  } const keywords[] = {
      {"A", PRISM_T_A},
      {"bool", PRISM_T_BOOL},
      {"clock", PRISM_T_CLOCK},
      {"const", PRISM_T_CONST},
      {"ctmc", PRISM_T_CTMC},
      {"C", PRISM_T_C},
      {"double", PRISM_T_DOUBLE},
      {"dtmc", PRISM_T_DTMC},
      {"E", PRISM_T_E},
      {"endinit", PRISM_T_ENDINIT},
      {"endinvariant", PRISM_T_ENDINVARIANT},
      {"endmodule", PRISM_T_ENDMODULE},
      {"endrewards", PRISM_T_ENDREWARDS},
      {"endsystem", PRISM_T_ENDSYSTEM},
      {"false", PRISM_T_FALSE},
      {"formula", PRISM_T_FORMULA},
      {"filter", PRISM_T_FILTER},
      {"func", PRISM_T_FUNC},
      {"F", PRISM_T_F},
      {"global", PRISM_T_GLOBAL},
      {"G", PRISM_T_G},
      {"init", PRISM_T_INIT},
      {"invariant", PRISM_T_INVARIANT},
      {"I", PRISM_T_I},
      {"int", PRISM_T_INT},
      {"label", PRISM_T_LABEL},
      {"max", PRISM_T_MAX},
      {"mdp", PRISM_T_MDP},
      {"min", PRISM_T_MIN},
      {"module", PRISM_T_MODULE},
      {"X", PRISM_T_X},
      {"nondeterministic", PRISM_T_NONDETERMINISTIC},
      {"Pmax", PRISM_T_PMAX},
      {"Pmin", PRISM_T_PMIN},
      {"P", PRISM_T_P},
      {"probabilistic", PRISM_T_PROBABILISTIC},
      {"prob", PRISM_T_PROB},
      {"pta", PRISM_T_PTA},
      {"rate", PRISM_T_RATE},
      {"rewards", PRISM_T_REWARDS},
      {"Rmax", PRISM_T_RMAX},
      {"Rmin", PRISM_T_RMIN},
      {"R", PRISM_T_R},
      {"S", PRISM_T_S},
      {"stochastic", PRISM_T_STOCHASTIC},
      {"system", PRISM_T_SYSTEM},
      {"true", PRISM_T_TRUE},
      {"U", PRISM_T_U},
      {"W", PRISM_T_W},
  };
  for (auto const& k : keywords) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(codes(k.text), (std::vector<int>{k.code, 0}));
    // Only the whole word is the keyword.
    EXPECT_EQ(codes(std::string(k.text) + "x"), (std::vector<int>{NAME, 0}));
  }
  EXPECT_EQ(codes("Ctmc CTMC int_ _int endmodule1"),
            (std::vector<int>{NAME, NAME, NAME, NAME, NAME, 0}));
}

TEST(PrismScanner, NumberShapes) {
  struct Case {
    std::string in;
    std::vector<std::string> tokens;
    std::vector<int> codes;
  };
  std::vector<Case> cases = {
      {"x'=x+1", {"x", "'", "=", "x", "+", "1"}, {NAME, '\'', '=', NAME, '+', NUM, 0}},
      {"5..7", {"5", "..", "7"}, {NUM, PRISM_T_DOTDOT, NUM, 0}},
      {"007 1e5 2E-3 .5 1.5E+3",
       {"007", "1e5", "2E-3", ".5", "1.5E+3"},
       {NUM, NUM, NUM, NUM, NUM, 0}},
      {"1.", {"1", "."}, {NUM, '.', 0}},
      {"1.e5", {"1", ".", "e5"}, {NUM, '.', NAME, 0}},
      {"1e", {"1", "e"}, {NUM, NAME, 0}},
      {"1.5e-3x", {"1.5e-3", "x"}, {NUM, NAME, 0}},
      {"1.2.3", {"1.2", ".3"}, {NUM, NUM, 0}},
      {"0x1F", {"0", "x1F"}, {NUM, NAME, 0}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(texts(c.in), c.tokens);
    EXPECT_EQ(codes(c.in), c.codes);
  }
}

TEST(PrismScanner, OperatorsTakeTheLongestMatch) {
  EXPECT_EQ(codes("<=="), (std::vector<int>{PRISM_T_LE, '=', 0}));
  EXPECT_EQ(codes("..."), (std::vector<int>{PRISM_T_DOTDOT, '.', 0}));
  EXPECT_EQ(codes("&&&"), (std::vector<int>{PRISM_T_ANDAND, '&', 0}));
  EXPECT_EQ(codes("-> || >= == !="), (std::vector<int>{PRISM_T_ARROW, PRISM_T_OROR, PRISM_T_GE,
                                                       PRISM_T_EQEQ, PRISM_T_NE, 0}));
  std::string const singles = ";{},:=()[].&!~-+*/%<>^|?@#'";
  std::vector<int> expected;
  for (char c : singles) expected.push_back(c);
  expected.push_back(0);
  EXPECT_EQ(codes(singles), expected);
}

TEST(PrismScanner, LinesAndColumns) {
  struct Case {
    std::string in;
    std::vector<Tok> tokens;
  };
  std::vector<Case> cases = {
      {"ctmc module",
       {{PRISM_T_CTMC, "ctmc", 1, 4}, {PRISM_T_MODULE, "module", 1, 11}, {0, "", 1, 11}}},
      // A tab is one column.
      {"\tx\ty", {{NAME, "x", 1, 2}, {NAME, "y", 1, 4}, {0, "", 1, 4}}},
      // A line comment leaves the line end to be counted once; at the very
      // end it simply ends the input.
      {"// note\nx", {{NAME, "x", 2, 1}, {0, "", 2, 1}}},
      {"x // note", {{NAME, "x", 1, 1}, {0, "", 1, 9}}},
      // CR LF ends one line, as in an editor, and so does a CR alone; a form
      // feed ends a line without resetting the column.
      {"a\r\nb\rc\fd",
       {{NAME, "a", 1, 1}, {NAME, "b", 2, 1}, {NAME, "c", 3, 1}, {NAME, "d", 4, 3}, {0, "", 4, 3}}},
      {"a // c\r\nb", {{NAME, "a", 1, 1}, {NAME, "b", 2, 1}, {0, "", 2, 1}}},
      {"a\n\rb", {{NAME, "a", 1, 1}, {NAME, "b", 3, 1}, {0, "", 3, 1}}},
      // Block comments take their columns, and end lines as normal text does.
      {"ab /* x */ c", {{NAME, "ab", 1, 2}, {NAME, "c", 1, 12}, {0, "", 1, 12}}},
      {"a /* x\r\n y \r\f */ b", {{NAME, "a", 1, 1}, {NAME, "b", 4, 6}, {0, "", 4, 6}}},
      {"a /* x\n yz */ b", {{NAME, "a", 1, 1}, {NAME, "b", 2, 8}, {0, "", 2, 8}}},
      // Comments do not nest.
      {"/* a /* b */ c */",
       {{NAME, "c", 1, 14}, {'*', "*", 1, 16}, {'/', "/", 1, 17}, {0, "", 1, 17}}},
      {"a /** x **/ b /***/ c",
       {{NAME, "a", 1, 1}, {NAME, "b", 1, 13}, {NAME, "c", 1, 21}, {0, "", 1, 21}}},
      // The input ends inside a block comment: an error where it starts.
      {"a /* b\n c", {{NAME, "a", 1, 1}, {PRISM_T_PRISM_error, "", 1, 4}, {0, "", 1, 4}}},
      // Long comments are passed over in runs, taking their columns; a run
      // of stars ends a block comment wherever the runs end.
      {"x // " + std::string(150, 'y'), {{NAME, "x", 1, 1}, {0, "", 1, 155}}},
      {"x // " + std::string(150, 'y') + "\fz",
       {{NAME, "x", 1, 1}, {NAME, "z", 2, 157}, {0, "", 2, 157}}},
      {"a /*" + std::string(150, '*') + "/ b",
       {{NAME, "a", 1, 1}, {NAME, "b", 1, 157}, {0, "", 1, 157}}},
      {"a /* " + std::string(150, 'b') + " " + std::string(150, '*') + "x */ c",
       {{NAME, "a", 1, 1}, {NAME, "c", 1, 312}, {0, "", 1, 312}}},
      // A UTF-8 character is one column, inside a comment as well.
      {"/* \xc3\xa9 */ x // \xc3\xa9", {{NAME, "x", 1, 9}, {0, "", 1, 14}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(scan(c.in), c.tokens);
  }
}

// Characters outside the language are tokens of their own, which the
// grammar refuses; a run of non-ASCII bytes is one token and each UTF-8
// character one column. Control characters show as "\xNN".
TEST(PrismScanner, CharactersOutsideTheLanguageAreTokens) {
  constexpr int UNK = PRISM_T_UNKNOWN;
  struct Case {
    std::string in;
    std::vector<Tok> tokens;
  };
  std::vector<Case> cases = {
      {"k\xce\xb1 k\xce\xb2",
       {{NAME, "k", 1, 1},
        {UNK, "\xce\xb1", 1, 2},
        {NAME, "k", 1, 4},
        {UNK, "\xce\xb2", 1, 5},
        {0, "", 1, 5}}},
      {"ab\xc3\xa9\xe2\x82\xac"
       "cd",
       {{NAME, "ab", 1, 2},
        {UNK, "\xc3\xa9\xe2\x82\xac", 1, 3},
        {NAME, "cd", 1, 6},
        {0, "", 1, 6}}},
      {std::string("\"$\0`\x01\x7f", 6),
       {{UNK, "\"", 1, 1},
        {UNK, "$", 1, 2},
        {UNK, "\\x00", 1, 3},
        {UNK, "`", 1, 4},
        {UNK, "\\x01", 1, 5},
        {UNK, "\\x7f", 1, 6},
        {0, "", 1, 6}}},
      // A long run is read in pieces of at most 400 bytes, each quoting at
      // most 100 characters and showing where it starts.
      {"x" + std::string(500, '\xff'),
       {{NAME, "x", 1, 1},
        {UNK, std::string(100, '\xff') + "...", 1, 2},
        {UNK, std::string(100, '\xff'), 1, 402},
        {0, "", 1, 501}}},
      // A byte-order mark is skipped at the very start only.
      {"\xef\xbb\xbfx", {{NAME, "x", 1, 1}, {0, "", 1, 1}}},
      {"x\xef\xbb\xbf", {{NAME, "x", 1, 1}, {UNK, "\xef\xbb\xbf", 1, 2}, {0, "", 1, 2}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(scan(c.in), c.tokens);
  }
}

// A new scan starts in normal text on line 1, column 0, whatever the last
// one left behind.
TEST(PrismScanner, EveryScanStartsFresh) {
  EXPECT_EQ(scan("ab /* open").back(), (Tok{0, "", 1, 5}));
  EXPECT_EQ(scan("x"), (std::vector<Tok>{{NAME, "x", 1, 1}, {0, "", 1, 1}}));
}

}  // namespace
