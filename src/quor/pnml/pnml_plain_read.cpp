// The read of a plain document: a place/transition net made from its tags
// and texts, with neither a tree nor the walk, and handed to a fast read of
// the stream (pnml_stream.h). The streamed read (pnml_stream.cpp) tries it
// first, and reads the document otherwise when it gives up.

#include "quor/pnml/pnml_stream.h"

#include <quor/xml/xml_plain.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::pnml {

using namespace detail;

namespace {

// The read of a plain document (quor/xml/xml_plain.h) that holds a
// place/transition net whose elements the stream takes as they come: each
// place, transition and arc is made from its tags and its one text, with
// neither a tree nor the walk, and handed to a fast stream. It reads the
// document only as far as it is sure to make what the walk makes, and
// gives up at anything else (answering false): what is not plain, a
// document whose net the stream does not read (a symmetric net, a root
// holding other elements), a document the reads refuse (an element out of
// place, two nets, a label given twice, a text where the walk would join
// it to a value), a marking or weight that is not a count, the units of
// nupn, and whatever asks the stream for an exact read. The reads above
// then read the document and report what they report.
class PlainRead {
 public:
  // The places and transitions are made in `memory`.
  PlainRead(quor::xml::plain_reader& r, PtStream& s, quor::andl::net_allocator<char> memory)
      : r_(r), s_(s), memory_(std::move(memory)) {}

  bool document() {
    if (r_.next() != Token::Start || r_.name() != "pnml") return false;
    bool net = false;
    for (;;) {
      switch (r_.next()) {
        case Token::Text:
          continue;
        case Token::Start:
          if (net || r_.name() != kNet) return false;
          net = true;
          if (!readNet()) return false;
          continue;
        case Token::End:
          return r_.next() == Token::Done;
        default:
          return false;
      }
    }
  }

 private:
  using Token = quor::xml::plain_reader::Token;

  // Whether `name` is `k`: its length and first byte are looked at
  // before its bytes are compared, as most names read are other names.
  static bool is(std::string_view name, std::string_view k) {
    return name.size() == k.size() && (k.empty() || name[0] == k[0]) && name == k;
  }

  static std::string_view trim(std::string_view text) {
    auto const blank = [](char c) {
      return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.substr(b, e - b);
  }

  // The attribute `name` of the last start tag, trimmed.
  std::string value(char const* name) const { return std::string(trim(r_.attribute(name))); }
  // The same normalised as an identifier is.
  std::string identifier(char const* name) const {
    std::string id(trim(r_.attribute(name)));
    return isNormal(id) ? id : normalized(std::move(id));
  }

  // Whether normalising `id` leaves it as it is, as with the names most
  // documents give: letters, digits and "_", not starting with a digit.
  static bool isNormal(std::string_view id) {
    static constexpr std::array<bool, 256> kKept = [] {
      std::array<bool, 256> k{};
      for (int c = 0; c < 256; ++c)
        k[static_cast<std::size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      return k;
    }();
    if (!id.empty() && id[0] >= '0' && id[0] <= '9') return false;
    bool kept = true;
    for (char const c : id) kept &= kKept[static_cast<unsigned char>(c)];
    return kept;
  }

  void print(std::string_view id) {
    if (!id.empty()) s_.prints().push_back(fingerprint(id));
  }

  // A net element, or a name with a namespace prefix: nothing that is
  // passed over may be one, outside tool-specific content.
  static bool placed(std::string_view name) {
    return is(name, kNet) || is(name, kPage) || is(name, kPlace) || is(name, kTransition) ||
           is(name, kArc) || name.find(':') != std::string_view::npos;
  }

  // Passes over the content of the element just started, up to its end.
  // In content that is not `free` (tool-specific), no element may be
  // placed.
  bool skip(bool free) {
    std::size_t depth = 1;
    std::size_t freeFrom = free ? 1 : 0;  // the depth of the tool-specific element
    while (depth > 0) {
      switch (r_.next()) {
        case Token::Text:
          break;
        case Token::End:
          if (freeFrom == depth) freeFrom = 0;
          --depth;
          break;
        case Token::Start:
          ++depth;
          if (freeFrom != 0) break;
          if (is(r_.name(), kToolspecific))
            freeFrom = depth;
          else if (placed(r_.name()))
            return false;
          break;
        default:
          return false;
      }
    }
    return true;
  }

  // The element just started, which nothing reads.
  bool passOver() {
    if (is(r_.name(), kToolspecific)) return skip(true);
    return !placed(r_.name()) && skip(false);
  }

  // The children of an element: one named `child` at most, which `read`
  // reads, elements passed over beside it, and no text, which the walk
  // would join to what is read (of a place or an arc) or refuse (of a
  // label).
  template <class Read>
  bool readOne(std::string_view child, Read&& read) {
    bool seen = false;
    for (;;) {
      switch (r_.next()) {
        case Token::End:
          return true;
        case Token::Start:
          if (!is(r_.name(), child)) {
            if (!passOver()) return false;
          } else if (seen || !read()) {
            return false;
          } else {
            seen = true;
          }
          break;
        default:
          return false;
      }
    }
  }

  // The one text of a text element, if any; nothing else.
  bool readText(std::string& out) {
    bool seen = false;
    for (;;) {
      switch (r_.next()) {
        case Token::Text:
          if (seen) return false;
          seen = true;
          out.assign(r_.text());
          break;
        case Token::End:
          return true;
        default:
          return false;
      }
    }
  }

  // The label `label` of a place or an arc (initialMarking, inscription),
  // given once at most, and its text element.
  bool readLabel(std::string const& label, std::string& out) {
    return readOne(label, [&] { return readOne("text", [&] { return readText(out); }); });
  }

  // A marking or weight given as a count: `none` when the label or its
  // text is missing. Any other value is left to the walk's check.
  bool readCount(std::string const& label, char const* none, std::string& out) {
    out.clear();
    if (!readLabel(label, out)) return false;
    if (out.empty()) out = none;
    return isCount(out);
  }

  bool readPlace() {
    std::string name = identifier("id");
    if (name.empty()) return false;
    print(name);
    if (!readCount(kInitialMarking, "0", text_)) return false;
    s_.placeRead(newPlace(std::move(name), text_, memory_));
    return true;
  }

  bool readTransition() {
    std::string name = identifier("id");
    if (name.empty()) return false;
    print(name);
    for (;;) {
      switch (r_.next()) {
        case Token::Text:  // a transition of a place/transition net reads none
          break;
        case Token::End:
          return s_.transitionRead(newTransition(std::move(name), memory_));
        case Token::Start:
          if (!passOver()) return false;
          break;
        default:
          return false;
      }
    }
  }

  bool readArc() {
    int const line = *r_.line();
    std::string_view id = trim(r_.attribute("id"));
    std::string_view source = trim(r_.attribute("source"));
    std::string_view target = trim(r_.attribute("target"));
    print(isNormal(id) ? id : std::string_view(normalized(std::string(id))));
    // Copied, as the reader's views end with the tag: one after the other
    // into room kept from arc to arc, an end that normalising changes
    // normalised into a string of its own.
    std::size_t const size = id.size() + source.size() + target.size();
    if (tag_.size() < size) tag_.resize(std::max(size, 2 * tag_.size()));
    char* at = tag_.data();
    auto const keep = [&at](std::string_view v) {
      if (v.empty()) return std::string_view();
      std::memcpy(at, v.data(), v.size());
      at += v.size();
      return std::string_view(at - v.size(), v.size());
    };
    auto const end = [&keep](std::string_view v, std::string& normal) {
      if (isNormal(v)) return keep(v);
      normal = normalized(std::string(v));
      return std::string_view(normal);
    };
    id = keep(id);
    source = end(source, source_);
    target = end(target, target_);
    if (source.empty() || target.empty()) return false;
    if (!readCount(kInscription, "1", text_)) return false;
    return s_.arcRead(ArcView{id, source, target, text_, line});
  }

  bool readNet() {
    std::string_view const type = trim(r_.attribute("type"));
    std::string_view const pt = "/ptnet";
    if (type.size() < pt.size() || type.substr(type.size() - pt.size()) != pt) return false;
    std::string name = identifier("id");
    print(name);
    // A net of an id the writer gives when its name is an element's id
    // may be named by its label (netName): the other reads name it.
    bool const labelMayName = writersNetId(name);
    s_.netOpened(std::move(name));
    for (std::size_t open = 1; open > 0;) {
      switch (r_.next()) {
        case Token::Text:
          break;
        case Token::End:
          if (!s_.containerClosed()) return false;
          --open;
          break;
        case Token::Start: {
          std::string_view const n = r_.name();
          bool read = true;
          if (is(n, kPage)) {
            print(identifier("id"));
            read = s_.pageOpened();
            ++open;
          } else if (is(n, kPlace)) {
            read = readPlace();
          } else if (is(n, kTransition)) {
            read = readTransition();
          } else if (is(n, kArc)) {
            read = readArc();
          } else if (is(n, kName) && open == 1 && labelMayName) {
            return false;
          } else if (is(n, kToolspecific)) {
            read = value("tool") != "nupn" && skip(true);
            s_.toolRead();
          } else {
            read = passOver();
          }
          if (!read) return false;
          break;
        }
        default:
          return false;
      }
    }
    return true;
  }

  quor::xml::plain_reader& r_;
  PtStream& s_;
  quor::andl::net_allocator<char> memory_;
  // The texts of the element being read, kept for their room.
  std::vector<char> tag_;
  std::string source_;
  std::string target_;
  std::string text_;
};

}  // namespace

namespace detail {

bool readPlainDocument(quor::xml::plain_reader& r, PtStream& s,
                       quor::andl::net_allocator<char> memory) {
  return PlainRead(r, s, std::move(memory)).document();
}

}  // namespace detail

}  // namespace quor::pnml
