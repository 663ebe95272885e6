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
//
// Representation: the members end to end in one character buffer, in
// order, and the offset where each ends. A member costs its characters and
// one offset (a set of 10^6 six-character strings takes 14 MB), the n-th
// member is found at once, and a string by binary search.
//
// Building a set ticks the work meter (quor/auxi/work_meter.h) by the
// strings generated, sorted and merged, so that a signal or the allowance
// ends a long build; a set is therefore built inside a run.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <quor/ds/set_chain.h>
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
  // expand past the size limits (Limits), before generating anything; a
  // repeat count beyond the int range throws std::out_of_range ("stoi").
  // Generating ticks the work meter and may throw what it throws.
  explicit StringSet(std::string const& text);
  // Copies are charged to the work meter by the bytes they copy and made in
  // pieces with polls between (quor::aux::work::appendPolling), so that
  // copying sets is refused past the allowance and stops for a signal.
  StringSet(StringSet const& other);
  StringSet(StringSet&& other) noexcept = default;
  // Copies or takes the other's strings; the cyclic flag becomes the AND of
  // both.
  StringSet& operator=(StringSet const& other);
  StringSet& operator=(StringSet&& other) noexcept;

  // Limits of the size of one set: strings generated or copied, and their
  // characters, duplicates included. They bound memory before anything is
  // made, the characters because long strings cost as much as many short
  // ones; the time of building is the work meter's.
  static constexpr std::uint64_t kMaxStrings = 10000000U;
  static constexpr std::uint64_t kMaxCharacters = 10000000U;

  // The size of one set built out of texts and other sets. Whoever builds a
  // set from several operands (a colour set definition's items and unions)
  // sizes every operand first, so that the limits hold for the whole set
  // and an oversized one is refused before anything is built. Every charge
  // throws quor::exc::ParseExc when the total passes a limit, naming the
  // operand that passed it.
  class Limits {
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

  // The members in order, as views into the set: valid while the set lives
  // unchanged.
  class Members {
   public:
    class const_iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = std::string_view;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = std::string_view;

      const_iterator() = default;
      const_iterator(StringSet const* set, std::size_t n) : set_(set), n_(n) {}
      std::string_view operator*() const { return set_->view(n_); }
      const_iterator& operator++() {
        ++n_;
        return *this;
      }
      const_iterator operator++(int) {
        const_iterator old = *this;
        ++n_;
        return old;
      }
      bool operator==(const_iterator const& o) const { return n_ == o.n_; }
      bool operator!=(const_iterator const& o) const { return n_ != o.n_; }

     private:
      StringSet const* set_ = nullptr;
      std::size_t n_ = 0;
    };

    explicit Members(StringSet const& set) : set_(&set) {}
    const_iterator begin() const { return const_iterator(set_, 0); }
    const_iterator end() const { return const_iterator(set_, set_->size()); }
    std::size_t size() const { return set_->size(); }

   private:
    StringSet const* set_;
  };

  // The n-th string in order, from 0; n >= size() throws
  // quor::functions::DomainErrorException.
  std::string operator[](unsigned long n) const;
  // The n-th string in order, for n < size(), as a view into the set.
  std::string_view view(std::size_t n) const {
    std::size_t const begin = n == 0 ? 0 : ends_[n - 1];
    return std::string_view(chars_.data() + begin, ends_[n] - begin);
  }
  // The position of a member in the order, or npos for a string that is no
  // member.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t find(std::string_view s) const;
  // The first and the last string; an empty set throws quor::exc::Exc.
  std::string min() const;
  std::string max() const;
  // The string after / before s. Past either end: the other end when cyclic,
  // else "". A string that is no member gives "".
  std::string succ(std::string_view s) const;
  std::string pred(std::string_view s) const;

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  bool member(std::string_view s) const { return find(s) != npos; }
  Members strings() const { return Members(*this); }

  // Whether succ and pred wrap around.
  bool isCyclic() const { return cyclic_; }
  void setCyclic(bool cyclic) { cyclic_ = cyclic; }

  // "{" strings separated by "," "}", written as they are; charged to the
  // work meter by its length, and polling while it is written.
  std::string toString() const;

  // Union, intersection and difference in place. At log level 4 and above
  // each change is logged: the operands before and the result after. Each
  // ticks the work meter by the strings it goes through.
  StringSet& operator+=(StringSet const& other);
  StringSet& operator*=(StringSet const& other);
  StringSet& operator-=(StringSet const& other);
  // The union of all `sets` at once, cyclic when all are: their members
  // sorted together, where uniting them one by one merges the whole union
  // so far for each, quadratic in a definition of many items.
  static StringSet unionOf(std::vector<StringSet> const& sets);
  // The set the chain makes, applied left to right (a - b + c ...), made
  // at once: the members of all operands sorted together and each decided
  // by the last operand that acts on it, where applying the steps one at
  // a time copies the set so far at each. The members are exactly those
  // of the step-by-step operations; cyclic when all operands are. Ticks
  // the work meter as unionOf.
  static StringSet chainOf(SetChain<StringSet> const& chain);

 private:
  struct Builder;
  friend bool operator<(StringSet const& a, StringSet const& b);
  friend bool operator==(StringSet const& a, StringSet const& b);

  // Makes this set's strings a copy of the other's, as the copy constructor
  // describes; leaves them as they were when the meter throws.
  void copyStrings(StringSet const& other);

  // One operand of applyAll, which it must outlive.
  struct Operand {
    SetOp op;
    StringSet const* set;
  };
  // The set made by the operands applied in turn to the empty set (the
  // first one's op is not read), as chainOf describes.
  static StringSet applyAll(std::vector<Operand> const& operands);

  // The members end to end, in order; member n ends at ends_[n] and begins
  // where member n - 1 ends (member 0 at 0). Members are distinct and not
  // empty.
  std::string chars_;
  std::vector<std::size_t> ends_;
  bool cyclic_;
};

std::ostream& operator<<(std::ostream& os, StringSet const& s);

StringSet operator+(StringSet const& a, StringSet const& b);
StringSet operator*(StringSet const& a, StringSet const& b);
StringSet operator-(StringSet const& a, StringSet const& b);
// The set read from `text`, united with `s`.
StringSet operator+(StringSet const& s, std::string text);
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
