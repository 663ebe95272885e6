#include <quor/xml/xml_plain.h>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/parse_session.h>
#include <quor/auxi/read_file.h>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor::xml {

namespace {

// Room for the longest token read, and so for the longest text: past it a
// document is not plain. The buffer starts at the size of the document
// (quor::aux::firstBlock) and doubles up to this when a token needs it.
constexpr std::size_t kCapacity = std::size_t{4} << 20;

// Character classes of plain XML, as bits.
enum : unsigned char {
  kBlank = 1,       // white space
  kText = 2,        // a character of a text other than white space
  kValue = 4,       // a character of an attribute value other than its quotes
  kNameStart = 8,   // what starts a name
  kName = 16,       // what continues one
  kCommentOk = 32,  // a character of a comment other than "-"
};

constexpr std::array<unsigned char, 256> classes() {
  std::array<unsigned char, 256> c{};
  for (int b = 0x20; b < 0x7F; ++b) {
    unsigned char bits = kText | kValue | kCommentOk;
    if (b == '<' || b == '&') bits = kCommentOk;
    if (b == '"' || b == '\'') bits = kText | kCommentOk;
    if (b == '-') bits = kText | kValue;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_') bits |= kNameStart | kName;
    if ((b >= '0' && b <= '9') || b == '.' || b == '-') bits |= kName;
    c[static_cast<std::size_t>(b)] = bits;
  }
  c[' '] = kBlank | kValue | kCommentOk;
  for (char b : {'\t', '\n', '\r'}) c[static_cast<unsigned char>(b)] = kBlank | kValue | kCommentOk;
  return c;
}

constexpr std::array<unsigned char, 256> kClass = classes();

inline unsigned char classOf(char c) { return kClass[static_cast<unsigned char>(c)]; }

// The end of the name that starts at `p` (a prefix and a local name, or a
// name alone); `p` itself when no name starts there. The NUL after the
// buffer's data ends every name.
char const* nameEnd(char const* p) {
  if (!(classOf(*p) & kNameStart)) return p;
  ++p;
  while (classOf(*p) & kName) ++p;
  if (*p != ':' || !(classOf(p[1]) & kNameStart)) return p;
  p += 2;
  while (classOf(*p) & kName) ++p;
  return p;
}

// The first byte from `p` on that is not a character of an attribute
// value other than white space (which the caller counts lines of): a
// quote, "<", "&", white space, a control character, DEL, a byte from
// 0x80, or the NUL after the buffer's data.
char const* valueStop(char const* p, char const* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time while they are in the buffer: an id or a
  // reference to one is mostly that long.
  for (; end - p >= 16; p += 16) {
    __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    auto const is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // Below 0x21 as a signed byte: white space, a control character, or a
    // byte from 0x80.
    __m128i const stop =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)), is('\x7F')),
                     _mm_or_si128(_mm_or_si128(is('"'), is('\'')), _mm_or_si128(is('<'), is('&'))));
    if (unsigned const stops = static_cast<unsigned>(_mm_movemask_epi8(stop)))
      return p + __builtin_ctz(stops);
  }
#endif
  for (; (classOf(*p) & kValue) && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'; ++p) {
  }
  return p;
}

}  // namespace

plain_reader::plain_reader(std::FILE* in) : in_(in), pos_(&empty_), end_(&empty_) {}

plain_reader::~plain_reader() = default;

std::string_view plain_reader::attribute(std::string_view name) const {
  for (Attribute const& a : attributes_)
    if (a.name.size() == name.size() && a.name[0] == name[0] && a.name == name) return a.value;
  return {};
}

plain_reader::Token plain_reader::next() {
  if (failed_) return Token::Other;
  if (popNext_) {
    popNext_ = false;
    openNames_.resize(openStarts_.back());
    openStarts_.pop_back();
    if (openStarts_.empty()) rootEnded_ = true;
  }
  if (pendingEnd_) {
    pendingEnd_ = false;
    name_ = std::string_view(openNames_).substr(openStarts_.back());
    popNext_ = true;
    return token_ = Token::End;
  }
  for (;;) {
    switch (step()) {
      case Step::Token:
        return token_;
      case Step::Skip:
        continue;
      case Step::More:
        if (refill()) continue;
        break;
      case Step::Bad:
        break;
    }
    failed_ = true;
    return token_ = Token::Other;
  }
}

bool plain_reader::refill() {
  if (eof_) return false;
  std::size_t const kept = static_cast<std::size_t>(end_ - pos_);
  if (!buffer_ || kept == capacity_) {
    if (capacity_ == kCapacity) return false;  // one token fills the buffer
    std::size_t const grown =
        buffer_ ? std::min(kCapacity, 2 * capacity_) : quor::aux::firstBlock(in_, kCapacity);
    std::unique_ptr<char[]> more(new char[grown + 1]);
    std::memcpy(more.get(), pos_, kept);
    buffer_ = std::move(more);
    capacity_ = grown;
  } else {
    std::memmove(buffer_.get(), pos_, kept);
  }
  pos_ = buffer_.get();
  end_ = pos_ + kept;
  // A block may hold no element (blanks, a comment, graphics) that would
  // tick the run's meter: the interrupt and the time limit are polled here.
  quor::aux::pollStop(QUOR_ORIGIN);
  std::size_t const n = std::fread(end_, 1, capacity_ - kept, in_);
  end_ += n;
  *end_ = '\0';
  if (n == 0) {
    eof_ = true;
    // A read error is reported by xml_parser, as the document's.
    if (std::ferror(in_)) failed_ = true;
    return false;
  }
  return true;
}

plain_reader::Step plain_reader::step() {
  if (pos_ == end_ && !refill()) {
    if (failed_ || !rootEnded_) return Step::Bad;
    token_ = Token::Done;
    return Step::Token;
  }
  if (!started_) {
    if (pos_[0] == '<' && pos_[1] == '?') {
      Step const s = declaration(pos_);
      if (s != Step::More) started_ = true;
      return s;
    }
    started_ = true;
  }
  return content();
}

// A text, up to the "<" that ends it, and the markup that "<" starts.
plain_reader::Step plain_reader::content() {
  // Most of a document is the indentation between two tags: white space
  // alone, sixteen bytes at a time where it is spaces. A text goes on
  // below from its first other byte.
  char const* p = pos_;
  int lines = 0;
  for (;;) {
#if defined(__SSE2__)
    if (end_ - p >= 16) {
      __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
      unsigned const other =
          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) &
          0xFFFFu;
      if (!other) {
        p += 16;
        continue;
      }
      p += __builtin_ctz(other);
    }
#endif
    while (*p == ' ') ++p;  // the NUL after the buffer's data ends it
    if (*p == '\n') {
      ++lines;
    } else if (*p != '\t' && *p != '\r') {
      break;
    }
    ++p;
  }
  if (*p == '<' && p != end_) {
    pos_ = const_cast<char*>(p);
    line_ += lines;
    return tag(p);
  }
  char const* first = nullptr;  // the text without white space at its ends
  char const* last = nullptr;
#if defined(__SSE2__)
  // Sixteen bytes at a time up to the first that ends a text or is not
  // plain: most of a document is the indentation between its tags.
  while (end_ - p >= 16) {
    __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    auto const is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    __m128i const space = _mm_or_si128(_mm_or_si128(is('\t'), is('\n')), is('\r'));
    // Below 0x20 as a signed byte: a control character, or a byte from 0x80.
    __m128i const low = _mm_andnot_si128(space, _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    __m128i const stop =
        _mm_or_si128(_mm_or_si128(low, is('\x7F')), _mm_or_si128(is('<'), is('&')));
    unsigned const stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    unsigned const before = stops ? (1u << __builtin_ctz(stops)) - 1 : 0xFFFFu;
    unsigned const text =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, is(' ')))) & before;
    // A ">" in a text may end a "]]>": the bytes are read one by one below.
    if (text && (static_cast<unsigned>(_mm_movemask_epi8(is('>'))) & before)) break;
    // Mostly one line end in sixteen bytes, or none: counted bit by bit
    // rather than by a population count the baseline instruction set lacks.
    for (unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(is('\n'))) & before; ends;
         ends &= ends - 1)
      ++lines;
    if (text) {
      if (!first) first = p + __builtin_ctz(text);
      last = p + (31 - __builtin_clz(text));
    }
    if (stops) {
      p += __builtin_ctz(stops);
      break;
    }
    p += 16;
  }
#endif
  for (;; ++p) {
    unsigned char const c = classOf(*p);
    if (c & kBlank) {
      if (*p == '\n') ++lines;
      continue;
    }
    if (!(c & kText)) break;
    if (*p == '>' && p - pos_ >= 2 && p[-1] == ']' && p[-2] == ']') return Step::Bad;
    if (!first) first = p;
    last = p;
  }
  if (p == end_) {
    if (first) return Step::More;
    pos_ = end_;
    line_ += lines;
    return Step::Skip;
  }
  if (*p != '<') return Step::Bad;
  if (first) {
    // Outside the root element only white space stands.
    if (openStarts_.empty()) return Step::Bad;
    text_ = std::string_view(first, static_cast<std::size_t>(last + 1 - first));
    pos_ = const_cast<char*>(p);
    line_ += lines;
    token_ = Token::Text;
    return Step::Token;
  }
  pos_ = const_cast<char*>(p);
  line_ += lines;
  return tag(p);
}

plain_reader::Step plain_reader::tag(char const* p) {
  if (p + 1 == end_) return Step::More;
  switch (p[1]) {
    case '/':
      return endTag(p);
    case '!':
      if (end_ - p < 4) return Step::More;
      if (p[2] != '-' || p[3] != '-') return Step::Bad;
      return comment(p);
    default:
      return startTag(p);
  }
}

plain_reader::Step plain_reader::startTag(char const* p) {
  if (rootEnded_ || openStarts_.size() == quor::aux::kMaxNesting) return Step::Bad;
  char const* const nameStart = p + 1;
  char const* q = nameEnd(nameStart);
  if (cutShort(q)) return Step::More;
  if (q == nameStart) return Step::Bad;
  std::string_view const name(nameStart, static_cast<std::size_t>(q - nameStart));
  attributes_.clear();
  int lines = 0;
  bool empty = false;
  for (;;) {
    bool blank = false;
    for (; classOf(*q) & kBlank; ++q) {
      if (*q == '\n') ++lines;
      blank = true;
    }
    if (q == end_) return Step::More;
    if (*q == '>') {
      ++q;
      break;
    }
    if (*q == '/') {
      if (q + 1 == end_) return Step::More;
      if (q[1] != '>') return Step::Bad;
      q += 2;
      empty = true;
      break;
    }
    // An attribute, after white space; a start tag of many is left to
    // xml_parser, which indexes them.
    if (!blank || attributes_.size() == 16) return Step::Bad;
    char const* const at = q;
    q = nameEnd(q);
    if (cutShort(q)) return Step::More;
    if (q == at) return Step::Bad;
    std::string_view const attribute(at, static_cast<std::size_t>(q - at));
    for (; classOf(*q) & kBlank; ++q)
      if (*q == '\n') ++lines;
    if (q == end_) return Step::More;
    if (*q != '=') return Step::Bad;
    for (++q; classOf(*q) & kBlank; ++q)
      if (*q == '\n') ++lines;
    if (q == end_) return Step::More;
    char const quote = *q;
    if (quote != '"' && quote != '\'') return Step::Bad;
    char const* const value = ++q;
    for (;; ++q) {
      q = valueStop(q, end_);
      if (!(classOf(*q) & kValue) && (*q == quote || (*q != '"' && *q != '\''))) break;
      if (*q == '\n') ++lines;
    }
    if (q == end_) return Step::More;
    if (*q != quote) return Step::Bad;
    for (Attribute const& a : attributes_)
      if (a.name == attribute) return Step::Bad;
    attributes_.push_back(
        Attribute{attribute, std::string_view(value, static_cast<std::size_t>(q - value))});
    ++q;
  }
  pos_ = const_cast<char*>(q);
  line_ += lines;
  openStarts_.push_back(openNames_.size());
  openNames_.append(name);
  name_ = name;
  pendingEnd_ = empty;
  token_ = Token::Start;
  return Step::Token;
}

plain_reader::Step plain_reader::endTag(char const* p) {
  if (openStarts_.empty()) return Step::Bad;
  // Only the name of the innermost open element may stand here: its bytes
  // are compared as they are; white space or ">" must follow them, which
  // ends a longer name too.
  std::string_view const open = std::string_view(openNames_).substr(openStarts_.back());
  char const* q = p + 2;
  if (static_cast<std::size_t>(end_ - q) <= open.size()) return Step::More;
  for (char const c : open)
    if (*q++ != c) return Step::Bad;
  int lines = 0;
  for (; classOf(*q) & kBlank; ++q)
    if (*q == '\n') ++lines;
  if (q == end_) return Step::More;
  if (*q != '>') return Step::Bad;
  pos_ = const_cast<char*>(q + 1);
  line_ += lines;
  name_ = open;
  popNext_ = true;
  token_ = Token::End;
  return Step::Token;
}

plain_reader::Step plain_reader::comment(char const* p) {
  char const* q = p + 4;
  int lines = 0;
  for (;;) {
    for (; classOf(*q) & kCommentOk; ++q)
      if (*q == '\n') ++lines;
    if (q == end_) return Step::More;
    if (*q != '-') return Step::Bad;
    if (q + 1 == end_) return Step::More;
    if (q[1] != '-') {
      ++q;
      continue;
    }
    if (q + 2 == end_) return Step::More;
    if (q[2] != '>') return Step::Bad;
    pos_ = const_cast<char*>(q + 3);
    line_ += lines;
    return Step::Skip;
  }
}

// The declaration, at the very start: "<?xml", the version, the encoding
// and the standalone flag, in that order, the first alone needed. Its ">"
// is read before the declaration is: no byte of it is that character.
plain_reader::Step plain_reader::declaration(char const* p) {
  if (!eof_ && std::memchr(p, '>', static_cast<std::size_t>(end_ - p)) == nullptr)
    return Step::More;
  char const* q = p + 2;
  auto const blanks = [&] {
    bool any = false;
    for (; classOf(*q) & kBlank; ++q) any = true;
    return any;
  };
  auto const word = [&](char const* w) {
    std::size_t const n = std::strlen(w);
    if (static_cast<std::size_t>(end_ - q) < n || std::memcmp(q, w, n) != 0) return false;
    q += n;
    return true;
  };
  // A pseudo-attribute `w`: its name, "=", and a quoted value that `valid`
  // takes (given the value's first character, answering its end).
  auto const pseudo = [&](char const* w, auto&& valid) {
    if (!word(w)) return false;
    blanks();
    if (*q != '=') return false;
    ++q;
    blanks();
    char const quote = *q;
    if (quote != '"' && quote != '\'') return false;
    char const* const end = valid(q + 1);
    if (!end || *end != quote) return false;
    q = end + 1;
    return true;
  };
  if ((q[0] | 0x20) != 'x' || (q[1] | 0x20) != 'm' || (q[2] | 0x20) != 'l') return Step::Bad;
  q += 3;
  if (!blanks()) return Step::Bad;  // a processing instruction
  bool const version = pseudo("version", [](char const* v) -> char const* {
    if (v[0] != '1' || v[1] != '.' || v[2] < '0' || v[2] > '9') return nullptr;
    for (v += 2; *v >= '0' && *v <= '9';) ++v;
    return v;
  });
  if (!version) return Step::Bad;
  blanks();
  if (*q == 'e' && !pseudo("encoding", [](char const* v) -> char const* {
        char const* const e = nameEnd(v);
        return e == v || std::memchr(v, ':', static_cast<std::size_t>(e - v)) ? nullptr : e;
      }))
    return Step::Bad;
  blanks();
  if (*q == 's' && !pseudo("standalone", [](char const* v) -> char const* {
        if (std::strncmp(v, "yes", 3) == 0) return v + 3;
        if (std::strncmp(v, "no", 2) == 0) return v + 2;
        return nullptr;
      }))
    return Step::Bad;
  blanks();
  if (q[0] != '?' || q[1] != '>') return Step::Bad;
  for (char const* c = p; c < q; ++c)
    if (*c == '\n') ++line_;
  pos_ = const_cast<char*>(q + 2);
  return Step::Skip;
}

}  // namespace quor::xml
