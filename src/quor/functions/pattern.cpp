#include "quor/functions/pattern.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace quor::functions {

namespace {

// Blanks as the compiler sees them, skipped under free spacing and around
// numbers: the space class of the C locale, which the program keeps.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What may stand between a possessive repeat and a comment group for the
// compiler to take them together: any blank of any locale a library caller
// may set, so every byte past ASCII too.
bool mayBeBlank(char c) { return isBlank(c) || static_cast<unsigned char>(c) >= 0x80; }

// The characters that end a line comment under free spacing.
bool endsLine(char c) { return c == '\n' || c == '\r' || c == '\f'; }

int digitValue(char c, int radix) {
  int v = radix;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < radix ? v : -1;
}

// The compiler's lexical view of a Perl-syntax pattern (Boost.Regex 1.74),
// as far as it decides what a comment group is and whether leaving one out
// changes the pattern: escapes and their lengths, \Q...\E, character
// classes with their ranges, POSIX classes and collating elements, repeats
// with their lazy and possessive marks, brace repeats and braces taken as
// text, every kind of group opening, and free spacing, which each group
// keeps to itself and a flag group "(?x)" or "(?-x)" turns on or off to the
// end of the group it stands in.
//
// Comment groups are left out, and under free spacing the text of line
// comments (their "#" and line end stay), unless leaving a group out would
// join what stands around it into something else: a repeat and a "?" or
// "+" after it (a lazy or possessive mark), a "(" and a "?" or "*" (a group
// of another kind), an escape and the digits after it. Such a group stays:
// the compiler reads it as a comment group, as it was written. From the
// first construct the compiler refuses (or this scan cannot follow) on,
// the text is copied as it stands: the compiler stops there.
class CommentScan {
 public:
  explicit CommentScan(std::string const& text) : t_(text), n_(text.size()) {}

  std::string run() {
    out_.reserve(n_);
    from_.reserve(n_);
    while (i_ < n_ && !stopped_) step();
    if (i_ < n_) emit(i_, n_);
    refuseCommentAfterPossessive();
    return std::move(out_);
  }

 private:
  // What the last piece of pattern was, as far as the text after a comment
  // group could join it once the group is left out.
  enum class Last {
    kOther,
    kRepeat,         // a repeat whose marks may follow (see lazy_, possessive_)
    kOpenGroup,      // a plain "(": "?" or "*" after it would open another kind
    kHexEscape,      // "\x" with one hex digit
    kOctalEscape,    // "\0" with fewer than three octal digits
    kDecimalEscape,  // "\g" with its digits
    kBraceText,      // a "{" taken as text, with digits, commas and blanks after it
  };

  void emit(std::size_t from, std::size_t to) {
    out_.append(t_, from, to - from);
    for (std::size_t k = from; k < to; ++k) from_.push_back(k);
  }
  void emitTo(std::size_t to) {
    emit(i_, to);
    i_ = to;
  }
  // Quoted text (\Q...\E) or a character class up to `to`, as it reads: a
  // "(?#" in it is no group, but one after a "+" is not handed to the
  // compiler as it stands (see refuseCommentAfterPossessive). The quote is
  // cut before it ("\E\Q"), the class's "(" escaped, which read the same.
  void emitLiteralTo(std::size_t to, bool quoted) {
    std::string_view const upTo(t_.data(), to);  // searched no further
    for (std::size_t k = upTo.find("(?#", i_); k != std::string_view::npos;
         k = upTo.find("(?#", k + 1)) {
      emitTo(k);
      if (afterPlus())
        for (char c : std::string_view(quoted ? "\\E\\Q" : "\\")) out_ += c, from_.push_back(k);
    }
    emitTo(to);
  }
  // Whether what is written so far ends in a "+" and blanks.
  bool afterPlus() const {
    std::size_t j = out_.size();
    while (j > 0 && mayBeBlank(out_[j - 1])) --j;
    return j > 0 && out_[j - 1] == '+';
  }
  // The compiler refuses the pattern here, or the scan cannot follow it.
  void stop() { stopped_ = true; }

  void step() {
    char const c = t_[i_];
    if (isBlank(c) && (freeSpacing_ || last_ == Last::kBraceText)) {
      // Skipped under free spacing; a repeat's marks may still follow it,
      // a lazy repeat's "+" may not.
      if (last_ != Last::kBraceText && (last_ != Last::kRepeat || lazy_)) last_ = Last::kOther;
      emitTo(i_ + 1);
      return;
    }
    switch (c) {
      case '(':
        openParen();
        return;
      case ')':
        if (scopes_.empty()) return stop();
        freeSpacing_ = scopes_.back();
        scopes_.pop_back();
        last_ = Last::kOther;
        emitTo(i_ + 1);
        return;
      case '\\':
        escape();
        return;
      case '[':
        characterClass();
        return;
      case '{':
        braces();
        return;
      case '*':
      case '+':
      case '?':
        emitTo(i_ + 1);
        repeatMarks();
        return;
      case '#':
        if (freeSpacing_) return lineComment();
        break;
      default:
        break;
    }
    bool const keepsBrace =
        last_ == Last::kBraceText && (digitValue(c, 10) >= 0 || c == ',' || c == '-');
    if (!keepsBrace) last_ = Last::kOther;
    emitTo(i_ + 1);
  }

  // After "*", "+", "?" or a brace repeat: its lazy and possessive marks.
  void repeatMarks() {
    std::size_t j = i_;
    if (freeSpacing_)
      while (j < n_ && isBlank(t_[j])) ++j;
    lazy_ = j < n_ && t_[j] == '?';
    if (lazy_) ++j;
    possessive_ = j < n_ && t_[j] == '+';
    if (possessive_) ++j;
    if (!lazy_ && !possessive_) j = i_;  // the blanks are read as blanks
    emitTo(j);
    last_ = Last::kRepeat;
  }

  // "#" under free spacing: a comment to the line end. Its text is left out.
  void lineComment() {
    std::size_t j = i_ + 1;
    while (j < n_ && !endsLine(t_[j])) ++j;
    emit(i_, i_ + 1);
    if (j < n_) emit(j, j + 1), ++j;
    i_ = j;
    last_ = Last::kOther;
  }

  // A number as the compiler reads one from [from, to): blanks, a sign,
  // then digits ("0x" first in base 16). The end of it, or npos.
  std::size_t number(std::size_t from, std::size_t to, int radix,
                     long long* value = nullptr) const {
    std::size_t j = from;
    while (j < to && isBlank(t_[j])) ++j;
    bool negative = false;
    if (j < to && (t_[j] == '+' || t_[j] == '-')) negative = t_[j++] == '-';
    if (radix == 16 && j + 1 < to && t_[j] == '0' && (t_[j + 1] == 'x' || t_[j + 1] == 'X')) j += 2;
    std::size_t const first = j;
    long long v = 0;
    while (j < to && digitValue(t_[j], radix) >= 0) {
      if (v < (1LL << 40)) v = v * radix + digitValue(t_[j], radix);
      ++j;
    }
    if (j == first) return std::string_view::npos;
    if (value) *value = negative ? -v : v;
    return j;
  }

  std::size_t find(char c, std::size_t from) const {
    std::size_t const at = t_.find(c, from);
    return at == std::string::npos ? n_ : at;
  }

  // ---- escapes

  void escape() {
    std::size_t const j = i_ + 1;
    if (j == n_) return stop();
    last_ = Last::kOther;
    switch (t_[j]) {
      case 'Q': {
        // Quoted up to the first "\E", or to the end.
        std::size_t const end = t_.find("\\E", j + 1);
        return emitLiteralTo(end == std::string::npos ? n_ : end + 2, true);
      }
      case 'x':
      case 'c':
      case '0':
      case 'N': {
        std::size_t const end = characterEnd(j);
        if (end == std::string_view::npos) return stop();
        emitTo(end);
        // A following digit would have been read with it.
        if (t_[j] == 'x' && t_[j + 1] != '{' && end == j + 2 && end < n_)
          last_ = Last::kHexEscape;
        else if (t_[j] == '0' && end < j + 4)
          last_ = Last::kOctalEscape;
        return;
      }
      case 'p':
      case 'P':
        if (j + 1 == n_) return stop();
        if (t_[j + 1] != '{') return emitTo(j + 2);
        return closedBy('}', j + 2);
      case 'g':
      case 'k':
        return backReference(j + 1);
      default:
        return emitTo(j + 1);  // "\1" to "\9" take one digit
    }
  }

  // An escape that runs to `close`, found from `from`.
  void closedBy(char close, std::size_t from) {
    std::size_t const end = find(close, from);
    if (end == n_) return stop();
    emitTo(end + 1);
  }

  // At the character after "\g" or "\k": "{name}", "<name>", "'name'" or a
  // number.
  void backReference(std::size_t j) {
    if (j == n_) return stop();
    char const open = t_[j];
    if (open == '{' || open == '<' || open == '\'')
      return closedBy(open == '{' ? '}' : open == '<' ? '>' : '\'', j + 1);
    if (t_[j] == '-') ++j;
    std::size_t const end = number(j, n_, 10);
    if (end == std::string_view::npos) return stop();
    emitTo(end);
    last_ = Last::kDecimalEscape;
  }

  // ---- character classes

  // At "[": up to its closing "]", as the compiler reads the members.
  void characterClass() {
    std::size_t const base = i_ + 1;
    std::size_t itemBase = base;
    std::size_t j = base;
    bool members = false;
    if (j == n_) return stop();
    while (j < n_) {
      char const c = t_[j];
      if (c == '^' && j == base) {
        itemBase = ++j;
      } else if (c == ']' && j != itemBase) {
        last_ = Last::kOther;
        return emitLiteralTo(j + 1, false);
      } else if (c == '[' && j + 1 < n_ && (t_[j + 1] == ':' || t_[j + 1] == '=')) {
        // "[:alpha:]", "[=a=]": the name has one character at least.
        char const mark = t_[j + 1];
        std::size_t k = j + 3;
        if (k >= n_) return stop();
        while (k < n_ && t_[k] != mark) ++k;
        if (k + 1 >= n_ || t_[k + 1] != ']') return stop();
        j = k + 2;
        members = true;
      } else if (c == '\\' && j + 1 < n_ && isClassEscape(t_[j + 1])) {
        j += 2;
        members = true;
      } else {
        if (!classMember(j, members)) return stop();
        members = true;
      }
    }
    stop();  // no closing "]"
  }

  static bool isClassEscape(char c) {
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
      case 'l':
      case 'L':
      case 'u':
      case 'U':
      case 'h':
      case 'H':
      case 'V':
        return true;
      default:
        return false;
    }
  }

  // One member of a class at `j`, a range "a-z" included; false where the
  // compiler refuses it.
  bool classMember(std::size_t& j, bool members) {
    if (!classCharacter(j, members)) return false;
    if (j == n_) return false;
    if (t_[j] != '-') return true;
    if (j + 1 == n_) return false;
    if (t_[j + 1] == ']') return true;  // the "-" is a member of its own
    ++j;
    if (!classCharacter(j, true)) return false;
    if (j < n_ && t_[j] == '-') return j + 1 < n_ && t_[j + 1] == ']';
    return true;
  }

  // One character of a class at `j`: an escape, a collating element
  // "[.a.]", or a character.
  bool classCharacter(std::size_t& j, bool members) {
    char const c = t_[j];
    if (c == '-' && members) {
      // Only before the closing "]".
      if (j + 1 == n_ || t_[j + 1] != ']') return false;
      ++j;
      return true;
    }
    if (c == '\\') {
      std::size_t const end = characterEnd(j + 1);
      if (end == std::string_view::npos) return false;
      j = end;
      return true;
    }
    if (c == '[' && j + 1 < n_ && t_[j + 1] == '.') {
      std::size_t k = j + 3;
      if (k >= n_) return false;
      while (k < n_ && t_[k] != '.') ++k;
      if (k + 1 >= n_ || t_[k + 1] != ']') return false;
      j = k + 2;
      return true;
    }
    if (c == '[' && j + 1 == n_) return false;
    ++j;
    return true;
  }

  // The end of the escaped character whose letter is at `k` (after the
  // "\\") as the compiler reads one, as text or in a class: "\\cX", "\\x{..}",
  // "\\x" and up to two hex digits, "\\0" and up to three octal digits,
  // "\\N{name}", or the letter alone; npos where the compiler refuses it.
  std::size_t characterEnd(std::size_t k) const {
    if (k == n_) return std::string_view::npos;
    switch (t_[k]) {
      case 'c':
        return k + 1 == n_ ? std::string_view::npos : k + 2;
      case 'x': {
        if (k + 1 == n_) return std::string_view::npos;
        if (t_[k + 1] != '{') return number(k + 1, k + 3 < n_ ? k + 3 : n_, 16);
        std::size_t const end = number(k + 2, n_, 16);
        return end == std::string_view::npos || end == n_ || t_[end] != '}' ? std::string_view::npos
                                                                            : end + 1;
      }
      case 'N': {
        std::size_t const end = k + 1 == n_ || t_[k + 1] != '{' ? n_ : find('}', k + 2);
        return end == n_ ? std::string_view::npos : end + 1;
      }
      case '0': {
        std::size_t const window = k + 4 < n_ ? k + 4 : n_;
        std::size_t end = k + 1;
        while (end < window && digitValue(t_[end], 8) >= 0) ++end;
        return end;
      }
      default:
        return digitValue(t_[k], 10) >= 0 ? std::string_view::npos : k + 1;
    }
  }

  // ---- braces

  // At "{": a repeat "{n}", "{n,}", "{n,m}" (blanks allowed around the
  // numbers), or else a "{" taken as text.
  void braces() {
    std::size_t j = i_ + 1;
    long long low = 0;
    std::size_t end = number(j, n_, 10, &low);
    bool repeat = end != std::string_view::npos && low >= 0;
    if (repeat) {
      j = end;
      while (j < n_ && isBlank(t_[j])) ++j;
      if (j < n_ && t_[j] == ',') {
        ++j;
        while (j < n_ && isBlank(t_[j])) ++j;
        end = number(j, n_, 10);
        if (end != std::string_view::npos) j = end;
        while (j < n_ && isBlank(t_[j])) ++j;
      }
      repeat = j < n_ && t_[j] == '}';
    }
    if (!repeat) {
      emitTo(i_ + 1);
      last_ = Last::kBraceText;
      return;
    }
    emitTo(j + 1);
    repeatMarks();
  }

  // ---- groups

  void openGroup(std::size_t to) {
    scopes_.push_back(freeSpacing_);
    emitTo(to);
    last_ = Last::kOther;
  }

  void openParen() {
    std::size_t const j = i_ + 1;
    if (j == n_) return stop();
    if (t_[j] == '*') return verb(j + 1);
    if (t_[j] != '?') {
      scopes_.push_back(freeSpacing_);
      emitTo(j);
      last_ = Last::kOpenGroup;
      return;
    }
    std::size_t const k = j + 1;
    if (k == n_) return stop();
    switch (t_[k]) {
      case '#':
        return commentGroup();
      case ':':
      case '|':
      case '=':
      case '!':
      case '>':
        return openGroup(k + 1);
      case '<':
        if (k + 1 < n_ && (t_[k + 1] == '=' || t_[k + 1] == '!')) return openGroup(k + 2);
        return namedGroup('>', k + 1);
      case '\'':
        return namedGroup('\'', k + 1);
      case '(':
        return conditional(k + 1);
      case ')':
        return stop();
      case '+': {
        long long v = 0;
        std::size_t const end = number(k + 1, n_, 10, &v);
        if (end == std::string_view::npos || v <= 0 || end == n_ || t_[end] != ')') return stop();
        last_ = Last::kOther;
        return emitTo(end + 1);
      }
      case '-': {
        long long v = 0;
        std::size_t const end = number(k + 1, n_, 10, &v);
        if (end != std::string_view::npos && v > 0) return openGroup(end);  // "(?-1": a recursion
        return flagGroup(k);
      }
      case 'R':
        if (k + 1 == n_ || t_[k + 1] != ')') return stop();
        last_ = Last::kOther;
        return emitTo(k + 2);
      case '&':
        return recursionByName(k + 1);
      case 'P':
        if (k + 1 == n_) return stop();
        if (t_[k + 1] == '>') return recursionByName(k + 2);
        return flagGroup(k + 1);
      default:
        if (digitValue(t_[k], 10) >= 0) {
          std::size_t const end = number(k, n_, 10);
          if (end == n_ || t_[end] != ')') return stop();
          last_ = Last::kOther;
          return emitTo(end + 1);
        }
        return flagGroup(k);
    }
  }

  // "(?" and flags "imsx", "-" and flags, then ")" (to the end of the
  // group it stands in) or ":" (for a group of its own). `k` is after "?".
  void flagGroup(std::size_t k) {
    bool x = freeSpacing_;
    auto const flags = [&](bool on) {
      while (k < n_ && (t_[k] == 'i' || t_[k] == 'm' || t_[k] == 's' || t_[k] == 'x')) {
        if (t_[k] == 'x') x = on;
        ++k;
      }
    };
    flags(true);
    if (k < n_ && t_[k] == '-') {
      ++k;
      flags(false);
    }
    if (k == n_) return stop();
    if (t_[k] == ')') {
      freeSpacing_ = x;
      last_ = Last::kOther;
      return emitTo(k + 1);
    }
    if (t_[k] != ':') return stop();
    openGroup(k + 1);
    freeSpacing_ = x;
  }

  // "(?<name>", "(?'name'": `from` is where the name starts.
  void namedGroup(char close, std::size_t from) {
    if (from == n_) return stop();
    std::size_t const end = find(close, from);
    if (end == n_) return stop();
    openGroup(end + 1);
  }

  // "(?&name)", "(?P>name)": `from` is where the name starts.
  void recursionByName(std::size_t from) {
    std::size_t const end = find(')', from);
    if (end == n_) return stop();
    last_ = Last::kOther;
    emitTo(end + 1);
  }

  // "(?(" and its condition: `k` is after the second "(".
  void conditional(std::size_t k) {
    if (k == n_) return stop();
    long long v = -1;
    std::size_t const end = number(k, n_, 10, &v);
    if (end != std::string_view::npos) k = end;
    if (k == n_) return stop();
    std::size_t close = n_;
    if (t_[k] == 'R') {
      if (k + 1 == n_) return stop();
      if (t_[k + 1] == '&') {
        close = find(')', k + 2);
      } else {
        std::size_t const digits = number(k + 1, n_, 10);
        close = digits == std::string_view::npos ? k + 1 : digits;
        if (close < n_ && t_[close] != ')') return stop();
      }
    } else if (t_[k] == '\'' || t_[k] == '<') {
      std::size_t e = k + 1;
      while (e < n_ && t_[e] != '>' && t_[e] != '\'') ++e;
      if (e + 1 >= n_ || t_[e + 1] != ')') return stop();
      close = e + 1;
    } else if (t_.compare(k, 6, "DEFINE") == 0) {
      close = k + 6;
      if (close < n_ && t_[close] != ')') return stop();
    } else if (end != std::string_view::npos && v > 0) {
      close = k;
      if (t_[close] != ')') return stop();
    } else if (end == std::string_view::npos && t_[k] == '?') {
      // An assertion as the condition: the group opens with "(?", and the
      // assertion is read as a group of its own.
      std::size_t a = k + 1;
      if (a < n_ && t_[a] == '<') ++a;
      if (a == n_ || (t_[a] != '=' && t_[a] != '!')) return stop();
      return openGroup(i_ + 2);
    } else {
      return stop();
    }
    if (close >= n_ - 1) return stop();  // nothing after the condition
    openGroup(close + 1);
  }

  // "(*VERB)": `k` is after "*".
  void verb(std::size_t k) {
    std::size_t j = k;
    while (j < n_ && t_[j] >= 'A' && t_[j] <= 'Z') ++j;
    if (j == k || j == n_ || t_[j] != ')') return stop();
    last_ = Last::kOther;
    emitTo(j + 1);
  }

  // ---- comment groups

  // At "(?#": the group runs to the first ")", or to the end.
  void commentGroup() {
    std::size_t const close = find(')', i_ + 3);
    std::size_t const end = close == n_ ? n_ : close + 1;
    if (joins(end))
      emitTo(end);  // `last_` stays: the compiler reads past it
    else
      i_ = end;
  }

  // Whether leaving out the text before `after` would join what precedes
  // it and what follows into something else.
  bool joins(std::size_t after) const {
    auto const next = [&](std::size_t j) { return j < n_ ? t_[j] : '\0'; };
    switch (last_) {
      case Last::kRepeat: {
        if (possessive_) return false;
        if (lazy_) return next(after) == '+';
        std::size_t j = after;
        if (freeSpacing_)
          while (j < n_ && isBlank(t_[j])) ++j;
        return next(j) == '?' || next(j) == '+';
      }
      case Last::kOpenGroup:
        return next(after) == '?' || next(after) == '*';
      case Last::kHexEscape:
        return after < n_ && digitValue(t_[after], 16) >= 0;
      case Last::kOctalEscape:
        return after < n_ && digitValue(t_[after], 8) >= 0;
      case Last::kDecimalEscape:
        return after < n_ && digitValue(t_[after], 10) >= 0;
      case Last::kBraceText:
        return true;
      case Last::kOther:
        return false;
    }
    return false;
  }

  // The compiler never ends compiling a comment group right after a
  // possessive repeat that more pattern follows. Whatever the scan made
  // of the pattern, a "(?#" after a "+" (and blanks) is not compiled.
  void refuseCommentAfterPossessive() const {
    for (std::size_t k = out_.find("(?#"); k != std::string::npos; k = out_.find("(?#", k + 1)) {
      std::size_t j = k;
      while (j > 0 && mayBeBlank(out_[j - 1])) --j;
      if (j == 0 || out_[j - 1] != '+') continue;
      std::size_t const at = from_[k];
      std::size_t const close = t_.find(')', at + 3);
      std::string const group =
          t_.substr(at, close == std::string::npos ? std::string::npos : close + 1 - at);
      throw boost::regex_error("Comment group \"" + group + "\" at offset " + std::to_string(at) +
                                   " after a \"+\" refused: it could not be left out, and the "
                                   "library never ends compiling one after a possessive repeat. "
                                   "The pattern: '" +
                                   t_ + "'.",
                               boost::regex_constants::error_bad_pattern,
                               static_cast<std::ptrdiff_t>(at));
    }
  }

  std::string const& t_;
  std::size_t const n_;
  std::size_t i_ = 0;
  std::string out_;
  std::vector<std::size_t> from_;  // where each character of out_ stands in t_
  bool freeSpacing_ = false;
  std::vector<bool> scopes_;  // free spacing outside each open group
  Last last_ = Last::kOther;
  bool lazy_ = false;
  bool possessive_ = false;
  bool stopped_ = false;
};

}  // namespace

std::string withoutComments(std::string const& text) { return CommentScan(text).run(); }

boost::regex compilePattern(std::string const& text) {
  return boost::regex(withoutComments(text), boost::regex::perl);
}

}  // namespace quor::functions
