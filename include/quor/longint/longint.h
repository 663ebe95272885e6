#pragma once
// Arbitrary-precision integers for numbers of states.
//
// A LongInt holds GMP storage only once it has had to store a number: a value
// that is "unset" owns nothing and reads as zero everywhere (isNull, text
// forms, comparisons, arithmetic). Decision-diagram caches hold many counts
// that stay zero, which is why zero is kept without storage where possible.
//
// Division rounds toward plus infinity (7 / 2 is 4, -7 / 2 is -3).

#include <gmp.h>

#include <ostream>
#include <string>

namespace quor::aux {

class LongInt {
 public:
  // 0 leaves the value unset.
  LongInt(unsigned int a = 0);
  // Reads a base-10 integer (an optional '-' and digits); the empty text
  // leaves the value unset. Any other text throws quor::exc::ParseExc.
  explicit LongInt(std::string const& text);
  // A source that reads as zero gives an unset copy.
  LongInt(LongInt const& other);
  ~LongInt();

  // Initialises the storage and marks the value set (to 0), once.
  void init();

  // A set source (also a set zero) makes this set; an unset source turns a
  // set value into 0 and leaves an unset one unset.
  LongInt& operator=(LongInt const& other);
  // 0 turns a set value into 0 and leaves an unset one unset.
  LongInt& operator=(unsigned int a);

  LongInt& operator+=(unsigned int a);
  LongInt& operator+=(LongInt const& b);
  LongInt& operator-=(unsigned int a);
  LongInt& operator-=(LongInt const& b);
  LongInt& operator*=(unsigned int a);
  LongInt& operator*=(LongInt const& b);
  // Ceiling quotient. An unset value stays unset without looking at the
  // divisor; a set value divided by zero throws quor::exc::ZeroDivisionExc
  // and keeps its value.
  LongInt& operator/=(unsigned int a);
  LongInt& operator/=(LongInt const& b);

  // Signed comparisons; an unset value counts as zero.
  bool operator>(LongInt const& other) const;
  bool operator==(LongInt const& other) const;

  // True when unset or zero.
  bool isNull() const;

  // Base-10 digits with a leading '-' when negative; "0" when unset. With
  // `pretty` the digits are grouped by mkPretty (a sign stays in front).
  std::string toString(bool pretty = false) const;

 private:
  // The sign of this value compared with `other`'s.
  int compare(LongInt const& other) const;

  mpz_t value_;
  bool set_ = false;
};

LongInt operator+(LongInt const& a, LongInt const& b);
LongInt operator-(LongInt const& a, LongInt const& b);
LongInt operator*(LongInt const& a, LongInt const& b);
LongInt operator/(LongInt const& a, LongInt const& b);

// Writes toString(true).
std::ostream& operator<<(std::ostream& os, LongInt const& l);

// Groups a digit text by thousands and appends the power of ten of its
// leading digit: "1234567" gives "1,234,567 (6)". Texts shorter than four
// characters are returned unchanged.
std::string mkPretty(std::string const& digits);

}  // namespace quor::aux
