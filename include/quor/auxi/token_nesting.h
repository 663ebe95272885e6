#pragma once
// The nesting of expressions that a net grammar keeps as runs of tokens
// (the ANDL and CANDL readers), counted as the grammars that parse those
// texts later count it, so that a text read within the limit parses within
// it too.
//
// A level is an open bracket, or an operator that takes what follows it: a
// prefix "-", "+" or "!" (one that follows no operand) and "^". The levels
// of such operators end with the bracket they stand in, or at the next other
// operator that follows an operand ("-a^-b * c": "*" ends the three levels
// before it), as the expression grammars reduce them. Every expression of
// the run starts at no level: where an operator or a bracket is not the
// continuation of the expression before it in the token record, the levels
// that expression left open end.
//
// The record is the grammar's: the texts of its tokens, one after the
// other, or with one blank between two that would run together. Offsets
// index it; the caller resets the count whenever it clears
// the record.

#include <quor/auxi/parse_session.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quor::aux {

class token_nesting {
 public:
  void reset() {
    levels_.assign(1, level());
    depth_ = 0;
  }

  // A bracket, the token at `at` of `record`, opens a level; false when that
  // is one more than kMaxNesting.
  bool open(std::string const& record, std::size_t at) {
    startAt(record, at);
    levels_.emplace_back();
    return ++depth_ <= kMaxNesting;
  }

  // The innermost bracket closes, with the levels of the operators in it.
  void close() {
    if (levels_.size() == 1) return;
    depth_ -= 1 + levels_.back().pending;
    levels_.pop_back();
  }

  // An operator, the token [b, e) of `record`; false when it opens one
  // level more than kMaxNesting.
  bool op(std::string const& record, std::size_t b, std::size_t e) {
    level& l = levels_.back();
    std::size_t const p = before(record, b);
    bool const afterOperand = p > 0 && operandEnd(record[p - 1]);
    char const c = e == b + 1 ? record[b] : '\0';
    bool opens = c == '^';
    if (!afterOperand) {
      startAt(record, b);
      opens = opens || c == '-' || c == '+' || c == '!';
    } else if (!opens) {
      depth_ -= l.pending;
      l.pending = 0;
    }
    l.lastOperatorEnd = e;
    if (!opens) return true;
    ++l.pending;
    return ++depth_ <= kMaxNesting;
  }

 private:
  struct level {
    std::size_t pending = 0;  // operator levels open in this bracket
    std::size_t lastOperatorEnd = static_cast<std::size_t>(-1);
  };

  // What may end an operand: a name, a number, a closing bracket, a quote.
  static bool operandEnd(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ')' || c == ']' || c == '}' || c == '"';
  }

  // Where the token at `at` starts, a blank before it included.
  static std::size_t before(std::string const& record, std::size_t at) {
    return at > 0 && record[at - 1] == ' ' ? at - 1 : at;
  }

  // The token at `at` starts an expression unless it follows an operand or
  // an operator of the innermost bracket: the levels left open before end.
  void startAt(std::string const& record, std::size_t at) {
    level& l = levels_.back();
    std::size_t const p = before(record, at);
    bool const continues = p > 0 && (operandEnd(record[p - 1]) || l.lastOperatorEnd == p);
    if (continues) return;
    depth_ -= l.pending;
    l.pending = 0;
  }

  std::vector<level> levels_{1};
  std::size_t depth_ = 0;
};

}  // namespace quor::aux
