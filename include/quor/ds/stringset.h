#pragma once
// Ordered sets of strings: the value domain of string colour sets.
//
// Textual form: "{" items separated by "," "}" (the braces may be left out).
// An item is a sequence of parts: identifiers, taken literally, and character
// classes with an optional repeat count, which stand for every string of the
// given lengths over the class's characters:
//
//     {p[0-2], x[ab](2), [a-c](1:2), y[xy](:1)}
//
// "[ab](2)" is every string of length 2 over a and b, "(1:2)" lengths 1 to 2,
// "(:1)" lengths 0 to 1, and no count means length 1. Text outside this
// pattern is skipped. The empty string is never a member.
//
// Members are kept in plain byte-wise string order; indices, min, max, succ
// and pred follow that order.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include <quor/exc/exc.h>

namespace quor::functions {

// The error of a string position out of range (StringSet::operator[]). It
// belongs to the function language's exception family, and
// quor/functions/exceptions.h offers it with the others, but it is declared
// here because the string sets sit below the function language.
class DomainErrorException : public quor::exc::Exc {
 public:
  explicit DomainErrorException(FileLine const& origin);
  ~DomainErrorException() override;
  std::string getExcName() const override;
};

}  // namespace quor::functions

namespace quor::ds {

class StringSet {
 public:
  // The empty set, cyclic.
  StringSet();
  // Reads the textual form; the set is cyclic. Throws quor::exc::ParseExc for
  // a character class without characters ("[z-a]") and for a text that would
  // expand past the limits of a Budget, before generating anything; a repeat
  // count beyond the int range throws std::out_of_range ("stoi").
  explicit StringSet(std::string const& text);
  StringSet(StringSet const& other) = default;
  // Copies the other's strings; the cyclic flag becomes the AND of both.
  StringSet& operator=(StringSet const& other);

  // Limits of what one set may cost to build: strings generated or copied,
  // and their characters, duplicates included. Both bound time and memory,
  // the characters because long strings cost as much as many short ones.
  static constexpr std::uint64_t kMaxStrings = 10000000U;
  static constexpr std::uint64_t kMaxCharacters = 10000000U;

  // The cost of building one set out of texts and other sets. Whoever builds
  // a set from several operands (a colour set definition's items and unions)
  // charges every operand to one budget before building anything, so that
  // the limits hold for the whole set and an oversized one is refused at
  // once. Every charge throws quor::exc::ParseExc when the total passes a
  // limit, naming the operand that passed it.
  class Budget {
   public:
    // The expansion of a textual form, sized without generating it; also
    // throws what reading the text throws.
    void charge(std::string const& text);
    // The members of a set, copied: `name` names it in the message.
    void charge(StringSet const& set, std::string const& name);

    std::uint64_t strings() const { return strings_; }
    std::uint64_t characters() const { return characters_; }

    // Adds `strings` strings of `characters` characters in all; `kind` and
    // `name` say what they come from, for the message.
    void add(std::uint64_t strings, std::uint64_t characters, char const* kind,
             std::string const& name);

   private:
    std::uint64_t strings_ = 0;
    std::uint64_t characters_ = 0;
  };

  // The n-th string in order, from 0; n >= size() throws
  // quor::functions::DomainErrorException.
  std::string operator[](unsigned long n) const;
  // The first and the last string; an empty set throws quor::exc::Exc.
  std::string const& min() const;
  std::string const& max() const;
  // The string after / before s. Past either end: the other end when cyclic,
  // else "". A string that is no member gives "".
  std::string succ(std::string const& s) const;
  std::string pred(std::string const& s) const;

  std::size_t size() const { return strings_.size(); }
  bool empty() const { return strings_.empty(); }
  bool member(std::string const& s) const { return strings_.count(s) != 0; }
  std::set<std::string> const& strings() const { return strings_; }

  // Whether succ and pred wrap around.
  bool isCyclic() const { return cyclic_; }
  void setCyclic(bool cyclic) { cyclic_ = cyclic; }

  // "{" strings separated by "," "}", written as they are.
  std::string toString() const;

  // Union, intersection and difference in place. At log level 4 and above
  // each change is logged: the operands before and the result after.
  StringSet& operator+=(StringSet const& other);
  StringSet& operator*=(StringSet const& other);
  StringSet& operator-=(StringSet const& other);

 private:
  std::set<std::string> strings_;
  bool cyclic_;
};

std::ostream& operator<<(std::ostream& os, StringSet const& s);

StringSet operator+(StringSet const& a, StringSet const& b);
StringSet operator*(StringSet const& a, StringSet const& b);
StringSet operator-(StringSet const& a, StringSet const& b);
// The set read from `text`, united with `s`.
StringSet operator+(StringSet const& s, std::string const& text);
StringSet operator+(StringSet const& s, char const* text);

// Lexicographic order of the member sequences (a proper prefix is smaller);
// equality compares members only, not the cyclic flags.
bool operator<(StringSet const& a, StringSet const& b);
bool operator<=(StringSet const& a, StringSet const& b);
bool operator>(StringSet const& a, StringSet const& b);
bool operator>=(StringSet const& a, StringSet const& b);
bool operator==(StringSet const& a, StringSet const& b);
bool operator!=(StringSet const& a, StringSet const& b);

}  // namespace quor::ds
