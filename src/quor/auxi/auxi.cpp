/*
 * Helpers for text and numbers: character-class tests, conversions between numbers and text,
 * quoting, normalising and splitting of strings, and a few arithmetic functions. Text of unknown
 * length is formatted by vformatAlloc into a buffer from allocate, grown with reallocate. When
 * memory runs out, allocate keeps the error, vformatAlloc answers null, and mkStr and mkCStr
 * rethrow that error through raiseKept. Short fixed-width number text goes instead through
 * printfString's stack buffer.
 */
#include <quor/auxi/auxi.h>
#include <quor/auxi/memory.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace quor::aux {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The character classes take an unsigned char value; a plain char above 127
// would be negative.
int uc(char c) { return static_cast<unsigned char>(c); }

// Formats into a buffer of quor::aux::allocate, growing it until the text
// fits. Null when memory runs out, the error kept for raiseKept. `length`
// receives the text's length.
char* vformatAlloc(const char* format, va_list args, std::size_t& length) {
  // The first try is 100 bytes; vsnprintf answers the length it needed, so 250 characters of text
  // take a second pass with 251 bytes.
  std::size_t size = 100;
  char* buffer = static_cast<char*>(allocate(size));
  while (buffer != nullptr) {
    // Each pass needs its own copy, since vsnprintf uses up the va_list it reads.
    va_list copy;
    va_copy(copy, args);
    int const n = std::vsnprintf(buffer, size, format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < size) {
      length = static_cast<std::size_t>(n);
      return buffer;
    }
    // A negative answer gives no length, so the size doubles instead.
    size = n >= 0 ? static_cast<std::size_t>(n) + 1 : size * 2;
    char* grown = static_cast<char*>(reallocate(buffer, size));
    // A failed reallocate leaves the old block held, so it is released here; the null buffer ends
    // the loop, with the error already kept by allocate.
    if (grown == nullptr) release(buffer);
    buffer = grown;
  }
  return nullptr;
}

// The format attribute lets the compiler check each call's arguments against its format.
std::string printfString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printfString(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  int const n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Only the number formats below use this buffer, and their text fits in 64 bytes.
  assert(n >= 0 && static_cast<std::size_t>(n) < sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

// An unset variable and one set to nothing both give the empty string.
std::string getEnvVar(std::string const& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

// Digits only, with no sign: "007" passes, "" and "-1" do not.
bool isUInt(std::string const& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool isAlnum(std::string const& text) {
  for (char c : text)
    if (!std::isalnum(uc(c))) return false;
  return true;
}

// The ASCII letters and digits, as std::isalnum gives them in the "C"
// locale the program runs in, without its call per character: names are
// normalised character by character.
bool isextalnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isExtAlnum(std::string const& text) {
  for (char c : text)
    if (!isextalnum(c)) return false;
  return true;
}

bool endsWith(std::string const& text, std::string const& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Shorter text comes first when it is a prefix of the other: "ab" sorts before "AbC".
bool caseILess(std::string const& a, std::string const& b) {
  std::size_t const n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int const ca = std::toupper(uc(a[i]));
    int const cb = std::toupper(uc(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// The underscore needs quoting too; the empty string does not.
bool needsQuot(std::string const& text) {
  for (char c : text)
    if (!isAsciiAlnum(c)) return true;
  return false;
}

std::string toString(unsigned int value) { return printfString("%u", value); }
std::string toString(unsigned long value) { return printfString("%lu", value); }
std::string toString(int value) { return printfString("%d", value); }
std::string toString(long value) { return printfString("%ld", value); }
std::string toString(bool value) { return value ? "true" : "false"; }

// Fifteen significant digits, so 0.1 prints as 0.1.
std::string toString(double value) {
  std::ostringstream os;
  os.precision(15);
  os << value;
  return os.str();
}

std::string toString(float value) {
  std::ostringstream os;
  os.precision(6);
  os << static_cast<double>(value);
  return os.str();
}

// One digit after the point: 12345 gives "1.2e+04".
std::string toStringSci(float value) { return printfString("%.1e", static_cast<double>(value)); }
std::string toStringSci(double value) { return printfString("%.1e", value); }

double toDouble(const char* s) {
  assert(s != nullptr);
  char* end = nullptr;
  double const value = std::strtod(s, &end);
  // The whole text must be a number; trailing characters throw, and an empty string passes with 0.
  if (*end != '\0')
    throw quor::exc::Exc(QUOR_ORIGIN, std::string("can not convert to double: ") + s);
  return value;
}

long toLong(const char* s) {
  assert(s != nullptr);
  char* end = nullptr;
  long const value = std::strtol(s, &end, 10);
  if (*end != '\0')
    throw quor::exc::Exc(QUOR_ORIGIN, std::string("can not convert to integer: ") + s);
  return value;
}

int toInt(const char* s) {
  // Through the 32-bit unsigned type only the low 32 bits are kept: "4294967297" gives 1.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long>(toLong(s))));
}

std::string mkStr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::size_t length = 0;
  char* buffer = vformatAlloc(format, args, length);
  va_end(args);
  // Rethrows the memory error that allocate kept.
  if (buffer == nullptr) raiseKept();
  std::string result;
  // If assign throws, the buffer is released before the error goes on.
  try {
    result.assign(buffer, length);
  } catch (...) {
    release(buffer);
    throw;
  }
  release(buffer);
  return result;
}

// The caller owns the returned buffer and gives it back with release.
char* mkCStr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::size_t length = 0;
  char* buffer = vformatAlloc(format, args, length);
  va_end(args);
  if (buffer == nullptr) raiseKept();
  return buffer;
}

std::string excerpt(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  // Back to the start of the character the cut would split: at most three
  // continuation bytes, so that bytes which are no UTF-8 are cut anyway.
  std::size_t end = most;
  // text[most] exists here, since the text is longer than most. With most = 5 inside a three-byte
  // character starting at byte 4, byte 5 is a continuation byte, so end becomes 4.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++back)
    --end;
  std::string out(text.substr(0, end));
  out += "...";
  return out;
}

std::string mkQuotedString(std::string const& text) {
  if (text.empty()) return "\"\"";
  // A backslash escapes the character after it; the first pass looks for a quote that no backslash
  // escapes.
  bool escaped = false;
  bool anyUnescaped = false;
  for (char c : text) {
    if (escaped)
      escaped = false;
    else if (c == '\\')
      escaped = true;
    else if (c == '"')
      anyUnescaped = true;
  }
  std::string out = "\"";
  // Every quote is already escaped, so the text goes in unchanged.
  if (!anyUnescaped) {
    out += text;
  } else {
    escaped = false;
    for (char c : text) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        // An unescaped quote gets a backslash: a"b becomes "a\"b".
        out += '\\';
      }
      out += c;
    }
  }
  out += '"';
  return out;
}

// Anything other than a letter, digit or underscore becomes '_', and a leading digit gets a '_' in
// front: "3-d x" becomes "_3_d_x".
void normalizeString(std::string& text) {
  for (char& c : text)
    if (!isextalnum(c)) c = '_';
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') text.insert(text.begin(), '_');
}

std::string withoutSpace(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
             text.end());
  return text;
}

std::ostream& operator<<(std::ostream& os, Sci const& s) {
  // Precision and the scientific flag are put back, so later output on the stream is formatted as
  // before.
  std::streamsize const savedPrecision = os.precision();
  bool const wasScientific = (os.flags() & std::ios_base::scientific) != 0;
  os.precision(static_cast<std::streamsize>(s.precision_));
  os.setf(std::ios_base::scientific);
  os << s.value_;
  os.precision(savedPrecision);
  if (!wasScientific) os.unsetf(std::ios_base::scientific);
  return os;
}

// Tokens are appended without clearing; runs of delimiters give no empty tokens: "a,,b," with ","
// adds "a" and "b".
void tokenize(std::string const& text, std::vector<std::string>& tokens,
              std::string const& delimiters) {
  std::size_t begin = text.find_first_not_of(delimiters);
  while (begin != std::string::npos) {
    std::size_t const end = text.find_first_of(delimiters, begin);
    if (end == std::string::npos) {
      tokens.push_back(text.substr(begin));
      return;
    }
    tokens.push_back(text.substr(begin, end - begin));
    begin = text.find_first_not_of(delimiters, end);
  }
}

// The remainder takes the sign of a: modulus(-7, 3) is -1.
int modulus(int a, int b) {
  assert(b != 0);
  return a % b;
}
long modulus(long a, long b) {
  assert(b != 0);
  return a % b;
}
unsigned int modulus(unsigned int a, unsigned int b) {
  assert(b != 0);
  return a % b;
}
unsigned long modulus(unsigned long a, unsigned long b) {
  assert(b != 0);
  return a % b;
}
double modulus(double a, double b) { return std::fmod(a, b); }
float modulus(float a, float b) {
  return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}

// Negation through the unsigned type: no overflow for the smallest value,
// which stays itself.
int absolute(int a) { return a < 0 ? static_cast<int>(0u - static_cast<unsigned int>(a)) : a; }
long absolute(long a) { return a < 0 ? static_cast<long>(0ul - static_cast<unsigned long>(a)) : a; }
double absolute(double a) { return std::fabs(a); }

// Zero outside 0 <= k <= n. For n = 5, k = 2: m = 2, r starts at 5, and c = 2 gives 5 * 4 / 2 =
// 10.
double binomialCoefficient(double n, double k) {
  if (n < 0 || k < 0 || k > n) return 0;
  if (k == 0 || k == n) return 1;
  if (k == 1) return n;
  // C(n, k) equals C(n, n - k), so the smaller one needs fewer steps.
  double const m = (n - k) < k ? (n - k) : k;
  double r = n;
  for (double c = 2; c <= m; c += 1) r = r * (n + 1 - c) / c;
  return r;
}

}  // namespace quor::aux
