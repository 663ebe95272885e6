#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>

#include "quor/ds/chain_decisions.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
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
// to `limits`; items without parts are left out.
std::vector<std::vector<SubString>> readItems(std::string const& text, StringSet::Limits& limits) {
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
    limits.add(all.count, all.characters, "string set item", item);
    itemsParts.push_back(std::move(parts));
  }
  return itemsParts;
}

// The first eight characters of a string as one number whose order is the
// strings' order, short strings padded with zero bytes: two strings whose
// numbers differ are ordered by them, equal numbers need the strings.
std::uint64_t prefixOf(std::string_view s) {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < 8; ++i)
    p = (p << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
  return p;
}

}  // namespace

// Strings collected end to end, as a set holds them, in the order added.
struct StringSet::Builder {
  std::string chars;
  std::vector<std::size_t> ends;

  std::size_t size() const { return ends.size(); }
  std::string_view view(std::size_t n) const {
    std::size_t const begin = n == 0 ? 0 : ends[n - 1];
    return std::string_view(chars.data() + begin, ends[n] - begin);
  }
  std::string_view back() const { return view(size() - 1); }
  void add(std::string_view s) {
    chars.append(s.data(), s.size());
    ends.push_back(chars.size());
  }
  // Hands the strings to `set`, which must be in order and distinct.
  void moveInto(StringSet& set) {
    set.chars_ = std::move(chars);
    set.ends_ = std::move(ends);
  }
  // Hands the strings to `set` in order, each once.
  void sortInto(StringSet& set);
};

void StringSet::Builder::sortInto(StringSet& set) {
  namespace work = quor::aux::work;
  // A single class part runs through its strings in order when its
  // characters are written in order ("[a-j](6)"): nothing to sort then.
  bool ordered = true;
  for (std::size_t i = 1; i < size() && ordered; ++i) {
    work::chars(view(i).size());
    ordered = view(i - 1) < view(i);
  }
  if (ordered) {
    moveInto(set);
    return;
  }
  struct Key {
    std::uint64_t prefix;
    std::size_t index;
  };
  std::vector<Key> keys(size());
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = {prefixOf(view(i)), i};
  // The comparisons tick the meter, so that a long sort polls; throwing out
  // of std::sort leaves the keys unordered, and they are dropped.
  std::uint64_t comparisons = 0;
  std::sort(keys.begin(), keys.end(), [&](Key const& a, Key const& b) {
    if (++comparisons % work::kSortComparisonsPerStep == 0) work::tick();
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return view(a.index) < view(b.index);
  });
  Builder out;
  out.chars.reserve(chars.size());
  out.ends.reserve(size());
  for (Key const& k : keys) {
    std::string_view const s = view(k.index);
    work::chars(s.size());
    if (out.size() == 0 || out.back() != s) out.add(s);
  }
  quor::aux::shrinkToFit(out.chars);
  quor::aux::shrinkToFit(out.ends);
  out.moveInto(set);
}

namespace {

// Merges the members of `a` and `b` into `out` in order: those only in `a`,
// only in `b`, and in both as the flags say. Each string looked at ticks
// the meter by its length.
template <class Builder>
void merge(StringSet const& a, StringSet const& b, bool onlyA, bool onlyB, bool both,
           Builder& out) {
  namespace work = quor::aux::work;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    std::string_view const x = a.view(i);
    std::string_view const y = b.view(j);
    work::chars(x.size());
    int const c = x.compare(y);
    if (c < 0) {
      if (onlyA) out.add(x);
      ++i;
    } else if (c > 0) {
      if (onlyB) out.add(y);
      ++j;
    } else {
      if (both) out.add(x);
      ++i;
      ++j;
    }
  }
  for (; onlyA && i < a.size(); ++i) {
    work::chars(a.view(i).size());
    out.add(a.view(i));
  }
  for (; onlyB && j < b.size(); ++j) {
    work::chars(b.view(j).size());
    out.add(b.view(j));
  }
}

}  // namespace

void StringSet::Limits::add(std::uint64_t strings, std::uint64_t characters, char const* kind,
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

void StringSet::Limits::charge(std::string const& text) { readItems(text, *this); }

void StringSet::Limits::charge(StringSet const& set, std::string const& name) {
  add(set.size(), set.chars_.size(), "string colour set", name);
}

StringSet::StringSet() : cyclic_(true) {}

StringSet::StringSet(std::string const& text) : cyclic_(true) {
  // Every item is parsed and sized before anything is generated, so that an
  // oversized text is refused without first filling memory.
  Limits limits;
  std::vector<std::vector<SubString>> items = readItems(text, limits);
  Builder all;
  all.chars.reserve(limits.characters());
  all.ends.reserve(limits.strings());
  for (auto& parts : items) {
    StringGenerator gen(std::move(parts));
    gen.run([&all](std::string const& s) {
      quor::aux::work::chars(s.size());
      if (!s.empty()) all.add(s);
    });
  }
  all.sortInto(*this);
}

StringSet::StringSet(StringSet const& other) : cyclic_(other.cyclic_) { copyStrings(other); }

void StringSet::copyStrings(StringSet const& other) {
  namespace work = quor::aux::work;
  // A set of 10^6 six-character strings copies 14 MB: 80 ms into fresh
  // memory, as a long string's characters are charged.
  work::chars(other.chars_.size() + other.ends_.size() * sizeof(std::size_t));
  std::string chars;
  work::appendPolling(chars, other.chars_);
  std::vector<std::size_t> ends;
  ends.reserve(other.ends_.size());
  constexpr std::size_t kPiece = work::kCopyPiece / sizeof(std::size_t);
  for (std::size_t done = 0; done < other.ends_.size(); done += kPiece) {
    quor::aux::pollStop(QUOR_ORIGIN);
    auto const from = other.ends_.begin() + static_cast<std::ptrdiff_t>(done);
    ends.insert(ends.end(), from,
                from + static_cast<std::ptrdiff_t>(std::min(kPiece, other.ends_.size() - done)));
  }
  chars_ = std::move(chars);
  ends_ = std::move(ends);
}

StringSet& StringSet::operator=(StringSet const& other) {
  if (this == &other) return *this;
  copyStrings(other);
  cyclic_ = cyclic_ && other.cyclic_;
  return *this;
}

StringSet& StringSet::operator=(StringSet&& other) noexcept {
  if (this == &other) return *this;
  chars_ = std::move(other.chars_);
  ends_ = std::move(other.ends_);
  other.chars_.clear();
  other.ends_.clear();
  cyclic_ = cyclic_ && other.cyclic_;
  return *this;
}

std::string StringSet::operator[](unsigned long n) const {
  if (n >= size()) throw quor::functions::DomainErrorException(QUOR_ORIGIN);
  return std::string(view(n));
}

std::size_t StringSet::find(std::string_view s) const {
  std::size_t lo = 0;
  std::size_t hi = size();
  while (lo < hi) {
    std::size_t const mid = lo + (hi - lo) / 2;
    if (view(mid) < s)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < size() && view(lo) == s ? lo : npos;
}

std::string StringSet::min() const {
  if (empty()) throw quor::exc::Exc(QUOR_ORIGIN, "the empty string set has no smallest member");
  return std::string(view(0));
}

std::string StringSet::max() const {
  if (empty()) throw quor::exc::Exc(QUOR_ORIGIN, "the empty string set has no largest member");
  return std::string(view(size() - 1));
}

std::string StringSet::succ(std::string_view s) const {
  std::size_t const n = find(s);
  if (n == npos) return std::string();
  if (n + 1 < size()) return std::string(view(n + 1));
  return cyclic_ ? min() : std::string();
}

std::string StringSet::pred(std::string_view s) const {
  std::size_t const n = find(s);
  if (n == npos) return std::string();
  if (n > 0) return std::string(view(n - 1));
  return cyclic_ ? max() : std::string();
}

std::string StringSet::toString() const {
  std::size_t const length = chars_.size() + size() + 2;
  quor::aux::work::chars(length);
  std::string out;
  out.reserve(length);
  out += '{';
  for (std::size_t n = 0; n < size(); ++n) {
    if (n % 65536 == 0) quor::aux::pollStop(QUOR_ORIGIN);
    if (n != 0) out += ',';
    out += view(n);
  }
  out += '}';
  return out;
}

StringSet StringSet::applyAll(std::vector<Operand> const& operands) {
  namespace work = quor::aux::work;
  StringSet out;
  std::size_t strings = 0;
  std::size_t characters = 0;
  bool unions = true;
  for (std::size_t k = 0; k < operands.size(); ++k) {
    StringSet const& s = *operands[k].set;
    strings += s.size();
    characters += s.chars_.size();
    out.cyclic_ = out.cyclic_ && s.cyclic_;
    unions = unions && (k == 0 || operands[k].op == SetOp::unite);
  }
  if (unions) {
    Builder all;
    all.chars.reserve(characters);
    all.ends.reserve(strings);
    for (Operand const& o : operands) {
      for (std::size_t n = 0; n < o.set->size(); ++n) {
        work::chars(o.set->view(n).size());
        all.add(o.set->view(n));
      }
    }
    all.sortInto(out);
    return out;
  }
  // Every member of every operand, sorted by the string and then by the
  // operand, each string decided as ChainDecisions says.
  struct Entry {
    std::uint64_t prefix;
    std::uint32_t operand;
    std::uint32_t member;
  };
  std::vector<SetOp> ops;
  ops.reserve(operands.size());
  for (Operand const& o : operands) ops.push_back(o.op);
  ChainDecisions const decisions(std::move(ops));
  std::vector<Entry> entries;
  entries.reserve(strings);
  std::vector<std::uint32_t> outside;
  for (std::size_t k = 0; k < operands.size(); ++k) {
    StringSet const& s = *operands[k].set;
    if (decisions.actsOutside(k)) outside.push_back(static_cast<std::uint32_t>(k));
    for (std::size_t n = 0; n < s.size(); ++n) {
      work::chars(s.view(n).size());
      entries.push_back(
          {prefixOf(s.view(n)), static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(n)});
    }
  }
  auto view = [&](Entry const& e) { return operands[e.operand].set->view(e.member); };
  std::uint64_t comparisons = 0;
  std::sort(entries.begin(), entries.end(), [&](Entry const& a, Entry const& b) {
    if (++comparisons % work::kSortComparisonsPerStep == 0) work::tick();
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    int const c = view(a).compare(view(b));
    return c != 0 ? c < 0 : a.operand < b.operand;
  });
  Builder kept;
  for (std::size_t g = 0; g < entries.size();) {
    std::string_view const s = view(entries[g]);
    std::size_t h = g + 1;
    for (; h < entries.size() && entries[h].prefix == entries[g].prefix && view(entries[h]) == s;
         ++h)
      work::chars(s.size());
    // The last operand that holds s and acts on its members, and the last
    // that lacks s and acts outside its set: the group is ascending by
    // operand, and an operand of the second kind that holds s is passed
    // over by one step down it.
    long inside = -1;
    for (std::size_t e = g; e < h; ++e)
      if (!decisions.actsOutside(entries[e].operand)) inside = entries[e].operand;
    long lacking = -1;
    std::size_t e = h;
    for (std::size_t j = outside.size(); j-- > 0;) {
      while (e > g && entries[e - 1].operand > outside[j]) --e;
      if (e > g && entries[e - 1].operand == outside[j]) {
        --e;
        continue;
      }
      lacking = outside[j];
      break;
    }
    bool const member = inside < 0 && lacking < 0
                            ? decisions.memberUnacted()
                            : decisions.member(static_cast<std::size_t>(std::max(inside, lacking)));
    if (member) kept.add(s);
    g = h;
  }
  quor::aux::shrinkToFit(kept.chars);
  quor::aux::shrinkToFit(kept.ends);
  kept.moveInto(out);
  return out;
}

StringSet StringSet::unionOf(std::vector<StringSet> const& sets) {
  std::vector<Operand> operands;
  operands.reserve(sets.size());
  for (StringSet const& s : sets) operands.push_back({SetOp::unite, &s});
  return applyAll(operands);
}

StringSet StringSet::chainOf(SetChain<StringSet> const& chain) {
  std::vector<Operand> operands;
  operands.reserve(chain.size());
  for (SetStep<StringSet> const& step : chain) operands.push_back({step.op, &step.set});
  return applyAll(operands);
}

StringSet& StringSet::operator+=(StringSet const& other) {
  if (*this == other) return *this;
  bool log = quor::aux::loglevel() > 3;
  if (log) logChange(*this, " += ", other);
  Builder out;
  out.chars.reserve(chars_.size() + other.chars_.size());
  out.ends.reserve(size() + other.size());
  merge(*this, other, true, true, true, out);
  out.moveInto(*this);
  cyclic_ = cyclic_ && other.cyclic_;
  if (log) logResult(*this);
  return *this;
}

StringSet& StringSet::operator*=(StringSet const& other) {
  if (*this == other || empty()) return *this;
  if (other.empty()) {
    chars_.clear();
    ends_.clear();
    return *this;
  }
  bool log = quor::aux::loglevel() > 3;
  if (log) logChange(*this, " *= ", other);
  Builder kept;
  merge(*this, other, false, false, true, kept);
  kept.moveInto(*this);
  if (log) logResult(*this);
  cyclic_ = cyclic_ && other.cyclic_;
  return *this;
}

StringSet& StringSet::operator-=(StringSet const& other) {
  if (*this == other) {
    chars_.clear();
    ends_.clear();
    return *this;
  }
  if (other.empty()) return *this;
  bool log = quor::aux::loglevel() > 3;
  if (log) logChange(*this, " -= ", other);
  Builder kept;
  merge(*this, other, true, false, false, kept);
  kept.moveInto(*this);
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

StringSet operator+(StringSet const& s, std::string text) {
  StringSet r(text);
  r += s;
  return r;
}

StringSet operator+(StringSet const& s, char const* text) { return s + std::string(text); }

bool operator<(StringSet const& a, StringSet const& b) {
  StringSet::Members const x = a.strings();
  StringSet::Members const y = b.strings();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}
bool operator<=(StringSet const& a, StringSet const& b) { return !(b < a); }
bool operator>(StringSet const& a, StringSet const& b) { return b < a; }
bool operator>=(StringSet const& a, StringSet const& b) { return !(a < b); }
bool operator==(StringSet const& a, StringSet const& b) {
  return a.ends_ == b.ends_ && a.chars_ == b.chars_;
}
bool operator!=(StringSet const& a, StringSet const& b) { return !(a == b); }

}  // namespace quor::ds

namespace quor::functions {

DomainErrorException::DomainErrorException(FileLine const& origin)
    : Exc(origin, "Error: argument out of function's domain") {}
DomainErrorException::~DomainErrorException() = default;
std::string DomainErrorException::getExcName() const { return "DomainErrorException"; }

}  // namespace quor::functions
