#include "quor/andl/andl_plain.h"

#include <quor/auxi/byte_classes.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/read_file.h>
#include <quor/exc/exc.h>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/andl/andl_state.h"

namespace quor::andl::detail {

PlainReads plainReads = PlainReads::Try;
std::size_t plainNets = 0;

namespace {

// The file is read in blocks of at most this size (a smaller file in one
// block of its size); a block holds entries whole, growing for a longer
// one, so one longer than the longest block leaves the file to the grammar.
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kLongestBlock = std::size_t{64} << 20;

// The words the scanner reads as keywords, never as names.
constexpr std::string_view kKeywords[] = {
    "pn",        "xpn",        "spn",        "gspn",        "xspn",      "cpn",
    "hpn",       "tpn",        "int",        "double",      "functions", "constants",
    "valuesets", "places",     "observers",  "transitions", "coarse",    "group",
    "discrete",  "continuous", "stochastic", "immediate",   "scheduled", "deterministic",
    "place",     "transition", "fix",        "rev"};

// What a byte is to the plain read.
// kOther: a byte that may stand in a plain net besides these.
enum : unsigned char { kBlank = 1, kLineFeed = 2, kWordStart = 4, kDigit = 8, kOther = 16 };

constexpr auto kClasses = quor::aux::byte_classes()
                              .set(" \t", kBlank)
                              .set("\n", kLineFeed)
                              .set("_", kWordStart)
                              .range('a', 'z', kWordStart)
                              .range('A', 'Z', kWordStart)
                              .range('0', '9', kDigit)
                              .set("[]{}:;=+-<>&", kOther);

unsigned char classOf(char c) { return kClasses[c]; }

bool plainBytes(char const* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (classOf(text[i]) == 0) return false;
  return true;
}

// Every keyword is a short word of small letters; a name of the nets the
// program writes rarely is, and is told apart at its first byte.
bool isKeyword(std::string_view word) {
  if (word.size() > 13) return false;
  for (char c : word)
    if (c < 'a' || c > 'z') return false;
  for (std::string_view k : kKeywords)
    if (k == word) return true;
  return false;
}

// One read of the file from its start. Without a builder it only checks
// that the file is plain; with one it also makes the builder calls of the
// grammar.
class PlainRead {
 public:
  PlainRead(std::FILE* in, builder* b)
      : in_(in),
        builder_(b),
        size_(quor::aux::firstBlock(in, kBlock) + 1),
        buffer_(new char[size_]) {
    buffer_[0] = '\0';
    p_ = e_ = buffer_.get();
    if (b) memory_ = b->memory();
  }

  // True when the whole file is a plain net (and built, with a builder).
  bool net() {
    if (!fill()) return false;
    blanks();
    if (word() != "pn") return false;
    blanks();
    if (!take('[')) return false;
    blanks();
    std::string_view const name = word();
    if (isKeyword(name)) return false;
    std::string const netName(name);
    blanks();
    if (!take(']')) return false;
    blanks();
    if (!take('{')) return false;
    while (true) {
      if (!fill()) return false;
      blanks();
      if (p_ == e_) return false;
      if (*p_ == '}') {
        if (kindPending_) return false;
        break;
      }
      if (!item()) return false;
    }
    ++p_;
    blanks();
    // Nothing may follow the net: fill stopped at the end of the file
    // unless a ';' comes later.
    if (p_ != e_ || !ended_) return false;
    if (builder_) {
      builder_->setType(NetType::PN);
      builder_->setName(netName);
    }
    return true;
  }

 private:
  enum class Section : unsigned char { None, Constants, Places, Transitions };

  // A section header, a kind, or an entry of the section under way.
  bool item() {
    std::string_view const w = word();
    if (w.empty()) return false;
    if (!isKeyword(w)) {
      if (section_ == Section::Places) return place(w);
      if (section_ == Section::Transitions) return transition(w);
      return false;
    }
    // A kind stands before an entry, not before a section.
    if (kindPending_) return false;
    Section next = section_;
    if (w == "constants" && section_ == Section::None) {
      next = Section::Constants;
    } else if (w == "places" && section_ < Section::Places) {
      next = Section::Places;
    } else if (w == "transitions" && section_ < Section::Transitions) {
      next = Section::Transitions;
    } else if (section_ == Section::Places && (w == "discrete" || w == "continuous")) {
      placeType_ = w == "discrete" ? PlType::DISCRETE : PlType::CONTINUOUS;
      kindPending_ = true;
    } else if (section_ == Section::Transitions && transitionKind(w)) {
      kindPending_ = true;
    } else {
      return false;
    }
    section_ = next;
    blanks();
    return take(':');
  }

  bool transitionKind(std::string_view w) {
    if (w == "stochastic")
      transType_ = TrType::STOCHASTIC;
    else if (w == "immediate")
      transType_ = TrType::IMMEDIATE;
    else if (w == "deterministic")
      transType_ = TrType::DETERMINISTIC;
    else if (w == "scheduled")
      transType_ = TrType::SCHEDULED;
    else if (w == "continuous")
      transType_ = TrType::CONTINUOUS;
    else
      return false;
    return true;
  }

  // `name = digits;`
  bool place(std::string_view name) {
    kindPending_ = false;
    blanks();
    if (!take('=')) return false;
    blanks();
    std::string_view const marking = number();
    if (marking.empty()) return false;
    blanks();
    if (!take(';')) return false;
    ++places_;
    if (builder_) {
      auto p = std::allocate_shared<Place>(memory_);
      p->type_ = placeType_;
      p->name_ = name;
      p->marking_ = marking;
      andl_LineNr = line_;
      builder_->addPlace(std::move(p));
    }
    return true;
  }

  // `name : conditions : updates ;`, either list empty or arcs joined by
  // '&'.
  bool transition(std::string_view name) {
    kindPending_ = false;
    std::unique_ptr<ConditionList> conditions;
    std::unique_ptr<UpdateList> updates;
    blanks();
    updateTexts_.clear();
    if (!take(':') || !arcs([&] { return condition(conditions); }, ':') ||
        !arcs([&] { return update(); }, ';'))
      return false;
    ++transitions_;
    if (builder_) {
      if (!updateTexts_.empty()) {
        updates = std::make_unique<UpdateList>();
        builder_->internUpdates(updateTexts_, *updates);
      }
      auto t = std::allocate_shared<Transition>(memory_);
      t->type_ = transType_;
      t->name_ = name;
      t->conditions_ = std::move(conditions);
      t->updates_ = std::move(updates);
      andl_LineNr = line_;
      builder_->addTransition(std::move(t));
    }
    return true;
  }

  // Nothing, or arcs joined by '&', each read by `arc`; then `end`.
  template <class Arc>
  bool arcs(Arc const& arc, char end) {
    blanks();
    if (*p_ == '[') {
      do {
        if (!arc()) return false;
      } while (more());
    }
    return take(end);
  }

  // Blanks, and a '&' with blanks after it: whether another arc follows.
  bool more() {
    blanks();
    if (*p_ != '&') return false;
    ++p_;
    blanks();
    return true;
  }

  // `[place]`, `[place >= digits]`, `[place < digits]`, `[place = digits]`.
  bool condition(std::unique_ptr<ConditionList>& list) {
    std::string_view place;
    if (!arcPlace(place)) return false;
    CondType type = CondType::NONE;
    std::string_view value;
    if (*p_ != ']') {
      if (p_[0] == '>' && p_[1] == '=') {
        type = CondType::GREATER_EQUAL;
        p_ += 2;
      } else if (*p_ == '<') {
        type = CondType::LESS;
        ++p_;
      } else if (*p_ == '=') {
        type = CondType::EQUAL;
        ++p_;
      } else {
        return false;
      }
      if (!arcValue(value)) return false;
    }
    if (!take(']')) return false;
    if (builder_) {
      if (!list) list = std::make_unique<ConditionList>();
      list->push_back(builder_->internCondition(place, value, type));
    }
    return true;
  }

  // `[place + digits]`, `[place - digits]`, `[place = digits]`, kept for
  // the transition's list.
  bool update() {
    std::string_view place;
    if (!arcPlace(place)) return false;
    UpdateType type;
    if (*p_ == '+')
      type = UpdateType::INCREASE;
    else if (*p_ == '-')
      type = UpdateType::DECREASE;
    else if (*p_ == '=')
      type = UpdateType::ASSIGN;
    else
      return false;
    ++p_;
    std::string_view value;
    if (!arcValue(value) || !take(']')) return false;
    if (builder_) updateTexts_.push_back({place, value, type});
    return true;
  }

  // '[', the place's name and the blanks after it.
  bool arcPlace(std::string_view& place) {
    if (!take('[')) return false;
    blanks();
    place = word();
    if (place.empty() || isKeyword(place)) return false;
    blanks();
    return true;
  }

  // The digits after an arc's operator, and the blanks around them. An
  // operator of two characters (`->`, `==`, `<=`) has no digit after its
  // first one, so it is refused here.
  bool arcValue(std::string_view& value) {
    blanks();
    value = number();
    if (value.empty()) return false;
    blanks();
    return true;
  }

  // The loops below stop at the NUL byte after the text read (see fill),
  // which belongs to no class: they need no test of the end.

  // Digits that the scanner reads as one number, alone: not followed by
  // what would make them part of a longer number or run into a name.
  std::string_view number() {
    char const* const start = p_;
    while (classOf(*p_) == kDigit) ++p_;
    if ((classOf(*p_) & (kWordStart | kDigit)) != 0 || *p_ == '.') return {};
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  // A name or keyword, or nothing.
  std::string_view word() {
    char const* const start = p_;
    if (classOf(*p_) != kWordStart) return {};
    ++p_;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are in the buffer: most of a
    // large net's text is names, mostly longer than that.
    for (; e_ - p_ >= 16; p_ += 16) {
      __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p_));
      auto const within = [](__m128i x, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(high + 1))));
      };
      // A byte with 0x20 set is a small letter exactly when it was a
      // letter; a byte from 0x80 is negative and in no range.
      __m128i const letter = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
      __m128i const name = _mm_or_si128(_mm_or_si128(letter, within(v, '0', '9')),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
      unsigned const stops = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
      if (stops) {
        p_ += __builtin_ctz(stops);
        return {start, static_cast<std::size_t>(p_ - start)};
      }
    }
#endif
    while ((classOf(*p_) & (kWordStart | kDigit)) != 0) ++p_;
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  // A NUL byte of the file is no character of a net either.
  bool take(char c) {
    if (*p_ != c) return false;
    ++p_;
    return true;
  }

  // Blanks and line feeds; a carriage return, a form feed or a comment
  // leaves the file to the grammar.
  void blanks() {
    while (true) {
      // Indentation first: most blanks of a written net are runs of spaces.
      while (*p_ == ' ') ++p_;
      unsigned char const k = classOf(*p_) & (kBlank | kLineFeed);
      if (k == 0) return;
      line_ += k == kLineFeed;
      ++p_;
    }
  }

  // Makes the text from the cursor on reach past the next ';', or to the
  // end of the file, so that an entry is read whole. False when the file
  // cannot be read or an entry would not fit the longest block.
  bool fill() {
    std::size_t at = static_cast<std::size_t>(p_ - buffer_.get());
    std::size_t searched = at;
    while (true) {
      if (std::memchr(buffer_.get() + searched, ';', end_ - searched) != nullptr || ended_) {
        p_ = buffer_.get() + at;
        e_ = buffer_.get() + end_;
        buffer_[end_] = '\0';
        return true;
      }
      std::memmove(buffer_.get(), buffer_.get() + at, end_ - at);
      end_ -= at;
      searched = end_;
      at = 0;
      // One byte stays for the NUL after the text.
      if (end_ + 1 == size_) {
        // What no plain net holds (a long comment) is not held to find out.
        if (size_ > kLongestBlock || !plainBytes(buffer_.get(), end_)) return false;
        std::size_t const grown = std::max<std::size_t>(2 * end_, 16) + 1;
        std::unique_ptr<char[]> more(new char[grown]);
        std::memcpy(more.get(), buffer_.get(), end_);
        buffer_ = std::move(more);
        size_ = grown;
      }
      // A block may hold nothing that makes an element and ticks the run's
      // meter (the first pass makes none): the interrupt and the time limit
      // are polled here.
      quor::aux::pollStop(QUOR_ORIGIN);
      std::size_t const n = std::fread(buffer_.get() + end_, 1, size_ - 1 - end_, in_);
      if (n == 0) {
        if (std::ferror(in_)) return false;
        ended_ = true;
      }
      end_ += n;
    }
  }

 public:
  // The places and transitions read.
  std::size_t places() const { return places_; }
  std::size_t transitions() const { return transitions_; }

 private:
  std::FILE* in_;
  builder* builder_;
  std::size_t places_ = 0;
  std::size_t transitions_ = 0;
  net_allocator<char> memory_;
  // The updates of the transition being read.
  std::vector<UpdateText> updateTexts_;
  // The block, not cleared: only the bytes read and the NUL after them are
  // looked at.
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t end_ = 0;  // of the bytes read into buffer_
  char const* p_;
  char const* e_;
  bool ended_ = false;
  int line_ = 1;
  Section section_ = Section::None;
  bool kindPending_ = false;
  PlType placeType_ = PlType::NONE;
  TrType transType_ = TrType::NONE;
};

}  // namespace

bool readPlain(builder& b, std::FILE* in, std::string const& name) {
  if (plainReads != PlainReads::Try) return false;
  // A held input (a FIFO) reads once; the grammar reads it then.
  if (std::fseek(in, 0, SEEK_SET) != 0) return false;
  PlainRead check(in, nullptr);
  bool const plain = check.net();
  if (std::fseek(in, 0, SEEK_SET) != 0) return false;
  std::clearerr(in);
  if (!plain) return false;
  ++plainNets;
  b.expect(check.places(), check.transitions());
  if (!PlainRead(in, &b).net())
    throw quor::exc::ParseExc(
        QUOR_ORIGIN, "ANDL: could not read " + name + ": the file changed while it was read\n");
  return true;
}

}  // namespace quor::andl::detail
