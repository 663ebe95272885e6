#pragma once
// Process-wide state shared by the PRISM scanner, the PRISM grammar and the
// reader. One PRISM text is read at a time; prism_begin_parse and
// prism_end_parse (run by the reader's parse session on every path) give
// each parse a fresh scanner, fresh counters and fresh label numbers.

#include <quor/andl/andl_builder.h>
#include <quor/auxi/parse_session.h>

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

// One scanned token: its code, its text exactly as written, the line and
// column right after it, where an error found at this token is shown, and
// whether blanks, a line end or a comment stand before it.
struct prism_token {
  int code;
  std::string text;
  int line;
  int column;
  bool gap;
};

// A run of consecutive tokens [b, e) of prism_tokens. Every token and every
// expression of the grammar has one; an expression's text is the texts of
// its tokens with nothing between them.
struct prism_span {
  std::size_t b;
  std::size_t e;
};

// The builder of the parse in progress (not owned).
extern quor::andl::builder* prism_builder;
// Per command label, the first number for the next command with that label.
extern std::map<std::string, unsigned> unique_names;

// The tokens of the parse that are still needed, in text order, numbered
// from the start of the text: token values are these numbers. The scanner
// appends every token it returns; the grammar forgets those of each
// declaration, command and skipped token once the model has recorded what
// it needs of them, so that a long text is never held whole as tokens.
class prism_token_store {
 public:
  prism_token const& operator[](std::size_t i) const {
    assert(i >= first_ && i < size());
    return (*tokens_)[i - first_];
  }
  prism_token& back() { return tokens_->back(); }
  // The number of the next token.
  std::size_t size() const { return first_ + (tokens_ ? tokens_->size() : 0); }
  void push_back(prism_token t) {
    if (!tokens_) tokens_.emplace();
    tokens_->push_back(std::move(t));
  }
  // Forgets every token but the last `keep`.
  void keepLast(std::size_t keep) {
    if (!tokens_) return;
    while (tokens_->size() > keep) {
      tokens_->pop_front();
      ++first_;
    }
  }
  // Forgets every token, with the memory they took, and numbers from 0.
  // Allocates nothing: it ends every parse, also one that ran out of
  // memory (an empty deque holds a block of its own).
  void clear() noexcept {
    tokens_.reset();
    first_ = 0;
  }

 private:
  std::optional<std::deque<prism_token>> tokens_;
  std::size_t first_ = 0;
};

extern prism_token_store prism_tokens;

extern int prism_LineNr;
extern int prism_column;

extern FILE* prism_in;
extern char* prism_text;

// prism_lex and prism_parse never throw: the first error of a parse is
// recorded in prism_first_error and the parse aborted; the reader's parse
// session throws it once prism_parse has returned.
extern quor::aux::first_error prism_first_error;
int prism_lex();
int prism_parse();
// Records the parse error for `reason` at the current position.
void prism_error(const char* reason, ...);
void prism_count();

// The last token the scanner returned as an error at it shows it: its text
// ("" after end of input) and the line and column given with it.
struct prism_near {
  std::string text;
  int line;
  int column;
};
prism_near const& prism_near_token();

// Scanner lifecycle: the scanner forgets every buffer, its start condition
// and its counters, then reads `file` from its first character.
void prism_scanner_begin(FILE* file);
void prism_scanner_end();

// Starts and ends one parse into `b` reading `file`.
void prism_begin_parse(quor::andl::builder* b, FILE* file);
void prism_end_parse();
