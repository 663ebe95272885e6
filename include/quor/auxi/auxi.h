#pragma once
// String and number utilities shared by the whole library: character-class
// tests on names, fixed-format conversions between numbers and text,
// printf-style formatting into strings, quoting and normalising of names,
// splitting at delimiters, delimited list output and a little arithmetic.

#include <quor/exc/exc.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quor::aux {

// --- character classes and comparison -------------------------------------

// The value of an environment variable, or "" when it is not set.
std::string getEnvVar(std::string const& name);
// Not empty and only the digits 0-9.
bool isUInt(std::string const& text);
// Only letters and digits; true for "".
bool isAlnum(std::string const& text);
// An ASCII letter, a digit or '_'.
bool isextalnum(char c);
// Only characters accepted by isextalnum; true for "".
bool isExtAlnum(std::string const& text);
// Lexicographic order of the upper-cased characters, a proper prefix first.
bool caseILess(std::string const& a, std::string const& b);
// True when the text holds any character other than ASCII digits and letters.
bool needsQuot(std::string const& text);
// Whether `text` ends with `suffix` (case-sensitive); a text ends with
// itself and with "".
bool endsWith(std::string const& text, std::string const& suffix);

// --- number to text -------------------------------------------------------

std::string toString(unsigned int value);   // "%u"
std::string toString(unsigned long value);  // "%lu"
std::string toString(int value);            // "%d"
std::string toString(long value);           // "%ld"
std::string toString(bool value);           // "true" / "false"
std::string toString(double value);         // 15 significant digits, %g rules
std::string toString(float value);          // 6 significant digits, %g rules
std::string toStringSci(float value);       // "%.1e"
std::string toStringSci(double value);      // "%.1e"

// --- text to number -------------------------------------------------------
// The whole text must be converted (leading blanks are accepted, trailing
// characters are not); otherwise quor::exc::Exc "can not convert to double: "
// or "can not convert to integer: " followed by the text. No range check: out
// of range gives the runtime conversion's saturated value. "" gives 0.

double toDouble(const char* s);
long toLong(const char* s);
// toLong narrowed to its low 32 bits.
int toInt(const char* s);

// --- formatting and quoting -----------------------------------------------

// printf-style formatting into a string. Memory that runs out throws
// quor::aux::memory_exhausted (quor/auxi/memory.h).
std::string mkStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same into a buffer from quor::aux::allocate, which the caller gives
// back with quor::aux::release.
char* mkCStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text in double quotes, with a backslash put before every double quote
// that is not already escaped.
std::string mkQuotedString(std::string const& text);
// A text quoted by a message, cut after its first `most` bytes (never in
// the middle of a UTF-8 character) and then followed by "...": an
// expression may be megabytes long, and its start shows where it stands.
inline constexpr std::size_t kExcerptSize = 200;
std::string excerpt(std::string_view text, std::size_t most = kExcerptSize);
// Makes the text a name accepted by isExtAlnum that does not start with a
// digit: other characters become '_', a leading digit gets '_' in front.
void normalizeString(std::string& text);
// The text without its white space (blanks, tabs, line ends): texts that
// differ in their spacing alone compare equal so.
std::string withoutSpace(std::string text);

// A number to write in scientific notation with the given precision; the
// stream's precision and scientific flag are restored afterwards.
struct Sci {
  Sci(double value, long precision) : value_(value), precision_(precision) {}
  double value_;
  long precision_;
};
std::ostream& operator<<(std::ostream& os, Sci const& s);

// --- splitting and lists --------------------------------------------------

// Appends (without clearing) the non-empty pieces of the text between runs of
// the delimiter characters.
void tokenize(std::string const& text, std::vector<std::string>& tokens,
              std::string const& delimiters);

template <class T>
std::vector<T> toVector(std::set<T> const& set) {
  return std::vector<T>(set.begin(), set.end());
}

// Writes `before`, the items separated by `delimiter`, and `after`. Throws
// quor::exc::Exc "Could not write to stream.\n" when the stream is already
// failed on entry; a failure during the writes stays in the stream's state.
template <class C>
std::ostream& outputRange(std::ostream& os, C const& items, std::string const& delimiter,
                          std::string const& before, std::string const& after) {
  if (os.fail()) throw quor::exc::Exc(QUOR_ORIGIN, "Could not write to stream.\n");
  os << before;
  bool first = true;
  for (auto const& item : items) {
    if (!first) os << delimiter;
    first = false;
    os << item;
  }
  os << after;
  return os;
}

// A list writer: each item written through it is preceded by `first` (the
// first item) or by `separator` (every later one). The closing text is kept
// for the owner; nothing here writes it. The stream must outlive the object.
class ostream_delim {
 public:
  ostream_delim(std::ostream& os, std::string const& separator, std::string const& first,
                std::string const& closing)
      : os_(&os), separator_(separator), first_(first), closing_(closing) {}

  template <class T>
  ostream_delim& operator<<(T const& item) {
    if (isFirst_) {
      *os_ << first_;
      isFirst_ = false;
    } else {
      *os_ << separator_;
    }
    *os_ << item;
    return *this;
  }

  std::string const& closing() const { return closing_; }

 private:
  std::ostream* os_;
  std::string separator_;
  std::string first_;
  std::string closing_;
  bool isFirst_ = true;
};

// --- arithmetic -----------------------------------------------------------
// The integer forms need a divisor other than 0 (and, signed, not the smallest
// value over -1); callers test it. Signed remainders take the dividend's sign.

int modulus(int a, int b);
long modulus(long a, long b);
unsigned int modulus(unsigned int a, unsigned int b);
unsigned long modulus(unsigned long a, unsigned long b);
double modulus(double a, double b);
float modulus(float a, float b);

// The magnitude; the smallest integer value stays itself.
int absolute(int a);
long absolute(long a);
double absolute(double a);

// n over k in double arithmetic; 0 for n < 0, k < 0 or k > n. Non-whole
// arguments follow the same product formula.
double binomialCoefficient(double n, double k);

}  // namespace quor::aux
