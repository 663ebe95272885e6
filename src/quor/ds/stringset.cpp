#include <quor/auxi/auxi.h>
#include <quor/auxi/log.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>

#include <boost/regex.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace quor::ds {

namespace {

// One part of an item: a literal, or a character class whose value runs
// through every string of length min..max over its characters.
struct SubString {
  enum State { LITERAL = 0, NOT_STARTED = 1, RUNNING = 2, WRAPPED = 3 };

  int state = LITERAL;
  unsigned int length = 0;
  unsigned int min = 0;
  unsigned int max = 0;
  std::vector<char> characters;
  std::vector<unsigned int> indices;
  std::string text;

  // Sets a class part to its first value.
  void start() {
    if (state == LITERAL) return;
    length = min;
    indices.assign(length, 0);
    produce();
    state = RUNNING;
  }

  void produce() {
    text.resize(length);
    for (unsigned int i = 0; i < length; ++i) text[i] = characters[indices[i]];
  }

  // Moves to the next value, the last position changing fastest, then the
  // length growing. Returns true when the part has wrapped around to its
  // first value; a literal always wraps.
  bool advance() {
    if (state == LITERAL) return true;
    for (std::size_t i = length; i-- > 0;) {
      if (++indices[i] < characters.size()) {
        produce();
        state = RUNNING;
        return false;
      }
      indices[i] = 0;
    }
    if (length < max) {
      ++length;
      indices.assign(length, 0);
      produce();
      state = RUNNING;
      return false;
    }
    start();
    state = WRAPPED;
    return true;
  }
};

// Enumerates every concatenation of one value of each part, like an odometer
// with the first part changing fastest.
class StringGenerator {
 public:
  explicit StringGenerator(std::vector<SubString> parts) : parts_(std::move(parts)) {
    std::size_t capacity = 0;
    for (auto& p : parts_) {
      capacity += p.max;
      p.start();
    }
    current_.reserve(capacity);
  }

  // Hands every value to `sink`, in enumeration order.
  template <class Sink>
  void run(Sink&& sink) {
    for (;;) {
      current_.clear();
      for (auto const& p : parts_) current_ += p.text;
      sink(current_);
      bool carry = true;
      for (auto& p : parts_) {
        if (!carry) break;
        carry = p.advance();
      }
      if (carry) return;
    }
  }

 private:
  std::vector<SubString> parts_;
  std::string current_;
};

// Saturating arithmetic for the size estimate of an expansion.
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t satAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kSaturated : r;
}

std::uint64_t satMul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kSaturated : r;
}

// Number of values of a part and their total length, saturating.
struct Extent {
  std::uint64_t count = 1;
  std::uint64_t characters = 0;
};

Extent extentOf(SubString const& p) {
  Extent e;
  if (p.state == SubString::LITERAL) {
    e.characters = p.text.size();
    return e;
  }
  std::uint64_t c = p.characters.size();
  std::uint64_t lo = p.min;
  std::uint64_t hi = p.max;
  if (c == 1) {
    e.count = hi - lo + 1;
    e.characters = (lo + hi) * (hi - lo + 1) / 2;  // below 2^62 for int counts
    return e;
  }
  std::uint64_t power = 1;
  for (std::uint64_t i = 0; i < lo && power != kSaturated; ++i) power = satMul(power, c);
  e.count = 0;
  for (std::uint64_t k = lo; k <= hi && e.count != kSaturated; ++k) {
    e.count = satAdd(e.count, power);
    e.characters = satAdd(e.characters, satMul(k, power));
    power = satMul(power, c);
  }
  return e;
}

// The characters of a class body (the text between the brackets), ranges
// expanded, each character once, in the order written.
std::vector<char> classCharacters(std::string const& body) {
  std::vector<char> chars;
  auto add = [&chars](char ch) {
    if (std::find(chars.begin(), chars.end(), ch) == chars.end()) chars.push_back(ch);
  };
  std::size_t n = body.size();
  for (std::size_t i = 0; i < n;) {
    char c = body[i];
    if (i + 2 < n && body[i + 1] == '-') {
      auto from = static_cast<unsigned char>(c);
      auto to = static_cast<unsigned char>(body[i + 2]);
      for (unsigned int ch = from; ch <= to; ++ch) add(static_cast<char>(ch));
      i += 3;
    } else if (c == '-' && i + 1 == n && i > 0) {
      ++i;  // a trailing '-' after a character stands for nothing
    } else {
      add(c);
      ++i;
    }
  }
  return chars;
}

unsigned int toCount(std::string const& digits) {
  return digits.empty() ? 0u : static_cast<unsigned int>(std::stoi(digits));
}

// A class part from a match such as "[a-c]", "[ab](2)" or "[ab](1:3)".
SubString classPart(std::string const& match, std::string const& item) {
  SubString p;
  p.state = SubString::NOT_STARTED;
  std::size_t close = match.find(']');
  std::string body = match.substr(1, close - 1);
  p.characters = classCharacters(body);
  if (p.characters.empty())
    throw quor::exc::ParseExc(QUOR_ORIGIN, "string set item '" + item + "': character class '[" +
                                               body + "]' holds no characters");
  p.min = p.max = 1;
  if (close + 1 < match.size()) {
    std::string count = match.substr(close + 2, match.size() - close - 3);
    std::size_t colon = count.find(':');
    if (colon == std::string::npos) {
      p.min = p.max = toCount(count);
    } else {
      p.min = toCount(count.substr(0, colon));
      p.max = toCount(count.substr(colon + 1));
      if (p.max < p.min) std::swap(p.min, p.max);
    }
  }
  return p;
}

boost::regex const& itemPattern() {
  static const boost::regex pattern(
      "([_a-zA-Z][_a-zA-Z0-9]*)|(\\[[_a-zA-Z0-9-]+\\]\\([0-9]+\\))|"
      "(\\[[_a-zA-Z0-9-]+\\]\\([0-9]*:[0-9]+\\))|(\\[[_a-zA-Z0-9-]+\\])");
  return pattern;
}

std::vector<SubString> itemParts(std::string const& item) {
  std::vector<SubString> parts;
  boost::sregex_iterator it(item.begin(), item.end(), itemPattern());
  for (; it != boost::sregex_iterator(); ++it) {
    boost::smatch const& m = *it;
    if (m[1].matched) {
      SubString lit;
      lit.state = SubString::LITERAL;
      lit.text = m.str(0);
      lit.min = lit.max = static_cast<unsigned int>(lit.text.size());
      parts.push_back(std::move(lit));
    } else {
      parts.push_back(classPart(m.str(0), item));
    }
  }
  return parts;
}

void logChange(StringSet const& a, char const* op, StringSet const& b) {
  quor::aux::logIt(quor::aux::LOG_DETAIL, true) << a << op << b;
}

void logResult(StringSet const& a) { quor::aux::logIt(quor::aux::LOG_DETAIL, true) << a; }

// The parts of every item of a textual form, each item's expansion charged
// to `budget`; items without parts are left out.
std::vector<std::vector<SubString>> readItems(std::string const& text, StringSet::Budget& budget) {
  std::string inner = text;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
    inner = text.substr(1, text.size() - 2);
  std::vector<std::string> items;
  quor::aux::tokenize(inner, items, ",");
  std::vector<std::vector<SubString>> itemsParts;
  itemsParts.reserve(items.size());
  for (auto const& item : items) {
    std::vector<SubString> parts = itemParts(item);
    if (parts.empty()) continue;
    Extent all;
    for (auto const& p : parts) {
      Extent e = extentOf(p);
      all.characters = satAdd(satMul(all.characters, e.count), satMul(e.characters, all.count));
      all.count = satMul(all.count, e.count);
    }
    budget.add(all.count, all.characters, "string set item", item);
    itemsParts.push_back(std::move(parts));
  }
  return itemsParts;
}

}  // namespace

void StringSet::Budget::add(std::uint64_t strings, std::uint64_t characters, char const* kind,
                            std::string const& name) {
  strings_ = satAdd(strings_, strings);
  characters_ = satAdd(characters_, characters);
  auto refuse = [&](std::uint64_t limit, char const* what) {
    throw quor::exc::ParseExc(QUOR_ORIGIN, std::string(kind) + " '" + name +
                                               "' expands the set to more than " +
                                               std::to_string(limit) + " " + what);
  };
  if (strings_ > kMaxStrings) refuse(kMaxStrings, "strings");
  if (characters_ > kMaxCharacters) refuse(kMaxCharacters, "characters");
}

void StringSet::Budget::charge(std::string const& text) { readItems(text, *this); }

void StringSet::Budget::charge(StringSet const& set, std::string const& name) {
  std::uint64_t characters = 0;
  for (auto const& s : set.strings_) characters += s.size();
  add(set.size(), characters, "string colour set", name);
}

StringSet::StringSet() : cyclic_(true) {}

StringSet::StringSet(std::string const& text) : cyclic_(true) {
  // Every item is parsed and sized before anything is generated, so that an
  // oversized text is refused without first filling memory.
  Budget budget;
  for (auto& parts : readItems(text, budget)) {
    StringGenerator gen(std::move(parts));
    gen.run([this](std::string const& s) {
      if (!s.empty()) strings_.insert(s);
    });
  }
}

StringSet& StringSet::operator=(StringSet const& other) {
  if (this == &other) return *this;
  strings_ = other.strings_;
  cyclic_ = cyclic_ && other.cyclic_;
  return *this;
}

std::string StringSet::operator[](unsigned long n) const {
  if (n >= strings_.size()) throw quor::functions::DomainErrorException(QUOR_ORIGIN);
  if (n <= strings_.size() / 2) return *std::next(strings_.begin(), static_cast<long>(n));
  return *std::prev(strings_.end(), static_cast<long>(strings_.size() - n));
}

std::string const& StringSet::min() const {
  if (strings_.empty())
    throw quor::exc::Exc(QUOR_ORIGIN, "the empty string set has no smallest member");
  return *strings_.begin();
}

std::string const& StringSet::max() const {
  if (strings_.empty())
    throw quor::exc::Exc(QUOR_ORIGIN, "the empty string set has no largest member");
  return *strings_.rbegin();
}

std::string StringSet::succ(std::string const& s) const {
  auto it = strings_.find(s);
  if (it == strings_.end()) return std::string();
  ++it;
  if (it != strings_.end()) return *it;
  return cyclic_ ? min() : std::string();
}

std::string StringSet::pred(std::string const& s) const {
  auto it = strings_.find(s);
  if (it == strings_.end()) return std::string();
  if (it != strings_.begin()) return *std::prev(it);
  return cyclic_ ? max() : std::string();
}

std::string StringSet::toString() const {
  std::string out = "{";
  bool first = true;
  for (auto const& s : strings_) {
    if (!first) out += ',';
    first = false;
    out += s;
  }
  out += '}';
  return out;
}

StringSet& StringSet::operator+=(StringSet const& other) {
  if (*this == other) return *this;
  bool log = quor::aux::loglevel() > 3;
  if (log) logChange(*this, " += ", other);
  strings_.insert(other.strings_.begin(), other.strings_.end());
  cyclic_ = cyclic_ && other.cyclic_;
  if (log) logResult(*this);
  return *this;
}

StringSet& StringSet::operator*=(StringSet const& other) {
  if (*this == other || strings_.empty()) return *this;
  if (other.strings_.empty()) {
    strings_.clear();
    return *this;
  }
  bool log = quor::aux::loglevel() > 3;
  if (log) logChange(*this, " *= ", other);
  std::set<std::string> kept;
  std::set_intersection(strings_.begin(), strings_.end(), other.strings_.begin(),
                        other.strings_.end(), std::inserter(kept, kept.end()));
  strings_.swap(kept);
  if (log) logResult(*this);
  cyclic_ = cyclic_ && other.cyclic_;
  return *this;
}

StringSet& StringSet::operator-=(StringSet const& other) {
  if (*this == other) {
    strings_.clear();
    return *this;
  }
  if (other.strings_.empty()) return *this;
  bool log = quor::aux::loglevel() > 3;
  if (log) logChange(*this, " -= ", other);
  for (auto const& s : other.strings_) strings_.erase(s);
  if (log) logResult(*this);
  cyclic_ = cyclic_ && other.cyclic_;
  return *this;
}

std::ostream& operator<<(std::ostream& os, StringSet const& s) { return os << s.toString(); }

StringSet operator+(StringSet const& a, StringSet const& b) {
  StringSet r(a);
  r += b;
  return r;
}

StringSet operator*(StringSet const& a, StringSet const& b) {
  StringSet r(a);
  r *= b;
  return r;
}

StringSet operator-(StringSet const& a, StringSet const& b) {
  StringSet r(a);
  r -= b;
  return r;
}

StringSet operator+(StringSet const& s, std::string const& text) {
  StringSet r(text);
  r += s;
  return r;
}

StringSet operator+(StringSet const& s, char const* text) { return s + std::string(text); }

bool operator<(StringSet const& a, StringSet const& b) { return a.strings() < b.strings(); }
bool operator<=(StringSet const& a, StringSet const& b) { return !(b < a); }
bool operator>(StringSet const& a, StringSet const& b) { return b < a; }
bool operator>=(StringSet const& a, StringSet const& b) { return !(a < b); }
bool operator==(StringSet const& a, StringSet const& b) { return a.strings() == b.strings(); }
bool operator!=(StringSet const& a, StringSet const& b) { return !(a == b); }

}  // namespace quor::ds

namespace quor::functions {

DomainErrorException::DomainErrorException(FileLine const& origin)
    : Exc(origin, "Error: argument out of function's domain") {}
DomainErrorException::~DomainErrorException() = default;
std::string DomainErrorException::getExcName() const { return "DomainErrorException"; }

}  // namespace quor::functions
