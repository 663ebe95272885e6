#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quor/andl/andl_grammar.hpp"
#include "quor/andl/andl_state.h"

namespace {

struct Tok {
  int code;
  std::string text;
  int line;
  int column;  // after the token
  bool operator==(Tok const& o) const {
    return code == o.code && text == o.text && line == o.line && column == o.column;
  }
};

std::ostream& operator<<(std::ostream& os, Tok const& t) {
  return os << "{" << t.code << " '" << t.text << "' " << t.line << ":" << t.column << "}";
}

// The scanner over a text, ended and its file closed on every way out, so
// that a failing test leaves no scanner open for the next one.
class ScanSession {
 public:
  explicit ScanSession(std::string const& text) : file_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::rewind(file_);
    andl_begin_parse(nullptr, file_, "scan");
  }
  ~ScanSession() {
    andl_end_parse();
    std::fclose(file_);
  }
  ScanSession(ScanSession const&) = delete;
  ScanSession& operator=(ScanSession const&) = delete;

 private:
  std::FILE* file_;
};

// Scans `text` to its end; the last entry is the end of input (code 0) or
// the error token.
std::vector<Tok> scan(std::string const& text) {
  ScanSession session(text);
  std::vector<Tok> out;
  for (int i = 0; i < 1000; ++i) {
    int code = andl_lex();
    bool const hasText = code != 0 && code != ANDL_T_ANDL_error;
    std::string t = hasText ? andl_tokens.substr(andl_lval.b, andl_lval.e - andl_lval.b) : "";
    out.push_back({code, t, andl_LineNr, andl_column});
    if (!hasText) break;
  }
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

constexpr int ID = ANDL_T_IDENT;
constexpr int NUM = ANDL_T_NUMBER;
constexpr int ERR = ANDL_T_ANDL_error;

TEST(AndlScanner, KeywordsAreWholeCaseSensitiveTokens) {
  EXPECT_EQ(codes("places_x Places pn2 PN places pn"),
            (std::vector<int>{ID, ID, ID, ID, ANDL_T_PLACES, ANDL_T_PN, 0}));
  EXPECT_EQ(codes("xpn spn gspn xspn cpn hpn tpn int double functions constants valuesets "
                  "observers transitions coarse group discrete continuous stochastic "
                  "immediate scheduled deterministic place transition fix rev"),
            (std::vector<int>{ANDL_T_XPN,           ANDL_T_SPN,         ANDL_T_GSPN,
                              ANDL_T_XSPN,          ANDL_T_CPN,         ANDL_T_HPN,
                              ANDL_T_TPN,           ANDL_T_INT,         ANDL_T_DOUBLE,
                              ANDL_T_FUNCTIONS,     ANDL_T_CONSTANTS,   ANDL_T_VALUESETS,
                              ANDL_T_OBSERVERS,     ANDL_T_TRANSITIONS, ANDL_T_COARSE,
                              ANDL_T_GROUP,         ANDL_T_DISCRETE,    ANDL_T_CONTINUOUS,
                              ANDL_T_STOCHASTIC,    ANDL_T_IMMEDIATE,   ANDL_T_SCHEDULED,
                              ANDL_T_DETERMINISTIC, ANDL_T_PLACE,       ANDL_T_TRANSITION,
                              ANDL_T_FIX,           ANDL_T_REV,         0}));
}

TEST(AndlScanner, NumberShapes) {
  struct Case {
    std::string in;
    std::vector<std::string> tokens;
    std::vector<int> codes;
  };
  std::vector<Case> cases = {
      {"007", {"007"}, {NUM, 0}},
      {"1e5 2E-3 .5 1.25 1.5E+3 5. 1.e3",
       {"1e5", "2E-3", ".5", "1.25", "1.5E+3", "5.", "1.e3"},
       {NUM, NUM, NUM, NUM, NUM, NUM, NUM, 0}},
      {"1..2", {"1.", ".2"}, {NUM, NUM, 0}},
      {"a.b", {"a", ".", "b"}, {ID, '.', ID, 0}},
      {"1e", {"1", "e"}, {NUM, ID, 0}},
      {"1e+", {"1", "e", "+"}, {NUM, ID, '+', 0}},
      {"-1", {"-", "1"}, {'-', NUM, 0}},
      {"_a1 x_2", {"_a1", "x_2"}, {ID, ID, 0}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(texts(c.in), c.tokens);
    EXPECT_EQ(codes(c.in), c.codes);
  }
}

TEST(AndlScanner, OperatorsTakeTheLongestMatch) {
  EXPECT_EQ(codes("<=="), (std::vector<int>{ANDL_T_LE, '=', 0}));
  EXPECT_EQ(codes("-->"), (std::vector<int>{'-', ANDL_T_ARROW, 0}));
  EXPECT_EQ(codes("&&&"), (std::vector<int>{ANDL_T_AND, '&', 0}));
  EXPECT_EQ(codes("|| >= == !="),
            (std::vector<int>{ANDL_T_OR, ANDL_T_GE, ANDL_T_EQ, ANDL_T_NE, 0}));
  EXPECT_EQ(
      texts(";{},:=()[].&!~-+*/%<>^|?@#"),
      (std::vector<std::string>{";", "{", "}", ",", ":", "=", "(", ")", "[", "]", ".", "&", "!",
                                "~", "-", "+", "*", "/", "%", "<", ">", "^", "|", "?", "@", "#"}));
}

TEST(AndlScanner, LinesAndColumns) {
  struct Case {
    std::string in;
    std::vector<Tok> tokens;
  };
  std::vector<Case> cases = {
      // A line comment leaves the line end to be counted once.
      {"// note\nx", {{ID, "x", 2, 1}, {0, "", 2, 1}}},
      {"a // x /* y\nb */",
       {{ID, "a", 1, 1}, {ID, "b", 2, 1}, {'*', "*", 2, 3}, {'/', "/", 2, 4}, {0, "", 2, 4}}},
      // CR LF, a lone CR, LF and FF are one line end each; all but FF start
      // the next line at column 0.
      {"a\r\nb\rc\fd\n\re",
       {{ID, "a", 1, 1},
        {ID, "b", 2, 1},
        {ID, "c", 3, 1},
        {ID, "d", 4, 3},
        {ID, "e", 6, 1},
        {0, "", 6, 1}}},
      {"a\r\n\r\nb", {{ID, "a", 1, 1}, {ID, "b", 3, 1}, {0, "", 3, 1}}},
      // Tabs go to the next multiple of 8.
      {"ab\tc\td", {{ID, "ab", 1, 2}, {ID, "c", 1, 9}, {ID, "d", 1, 17}, {0, "", 1, 17}}},
      {"\t\tx", {{ID, "x", 1, 17}, {0, "", 1, 17}}},
      // Block comments move no column; their line ends count (CR LF once),
      // not FF.
      {"ab /* x */ c", {{ID, "ab", 1, 2}, {ID, "c", 1, 5}, {0, "", 1, 5}}},
      {"a /* x\n y \r\f */ b", {{ID, "a", 1, 1}, {ID, "b", 3, 4}, {0, "", 3, 4}}},
      {"a /* x\r\n y */ b", {{ID, "a", 1, 1}, {ID, "b", 2, 4}, {0, "", 2, 4}}},
      {"a /* x /* y */ b */",
       {{ID, "a", 1, 1}, {ID, "b", 1, 4}, {'*', "*", 1, 6}, {'/', "/", 1, 7}, {0, "", 1, 7}}},
      {"a /** x **/ b /***/ c", {{ID, "a", 1, 1}, {ID, "b", 1, 4}, {ID, "c", 1, 7}, {0, "", 1, 7}}},
      // The input ends inside a block comment.
      {"a /* b\n c", {{ID, "a", 1, 1}, {0, "", 2, 2}}},
      // Long comments are passed over in runs; a line comment's characters
      // take their columns, NUL bytes too, up to its line end, a run of
      // stars ends a block comment wherever the runs end.
      {"// " + std::string(150, 'x') + "\fy", {{ID, "y", 2, 155}, {0, "", 2, 155}}},
      {"a //" + std::string(200, 'x'), {{ID, "a", 1, 1}, {0, "", 1, 204}}},
      {std::string("a // \0b\nc", 9), {{ID, "a", 1, 1}, {ID, "c", 2, 1}, {0, "", 2, 1}}},
      {"a /*" + std::string(150, '*') + "/ b", {{ID, "a", 1, 1}, {ID, "b", 1, 4}, {0, "", 1, 4}}},
      {"a /* " + std::string(150, 'x') + "\n*/ b",
       {{ID, "a", 1, 1}, {ID, "b", 2, 4}, {0, "", 2, 4}}},
      // A character of no token ends the scan with the error token, one
      // column past it (a UTF-8 character is one column).
      {"a$b", {{ID, "a", 1, 1}, {ERR, "", 1, 2}}},
      {"ab\xce\xb1", {{ID, "ab", 1, 2}, {ERR, "", 1, 3}}},
      {std::string("a\0b", 3), {{ID, "a", 1, 1}, {ERR, "", 1, 2}}},
      // A byte-order mark is skipped at the start of the input only.
      {"\xef\xbb\xbfpn", {{ANDL_T_PN, "pn", 1, 2}, {0, "", 1, 2}}},
      {"\xef\xbb\xbf", {{0, "", 1, 0}}},
      {"pn\xef\xbb\xbf", {{ANDL_T_PN, "pn", 1, 2}, {ERR, "", 1, 3}}},
      // A vertical tab is a blank.
      {"a\vb", {{ID, "a", 1, 1}, {ID, "b", 1, 3}, {0, "", 1, 3}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(scan(c.in), c.tokens);
  }
}

}  // namespace
