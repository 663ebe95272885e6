#include <quor/auxi/byte_classes.h>
#include <quor/auxi/replace_file.h>
#include <quor/exc/printed_on_error.h>
#include <quor/xml/xml_writer.h>

#include <fstream>
#include <ostream>
#include <utility>
#include <vector>

namespace quor::xml {

namespace {

// What a character needs: kAlways, escaped wherever it stands; kInAttribute,
// escaped in attribute values; kBlank, white space that a text escapes at
// either end.
constexpr unsigned char kAlways = 1, kInAttribute = 2, kBlank = 4;

constexpr auto kClasses = quor::aux::byte_classes()
                              .set("&<>\"", kAlways)
                              .set("\t\n\r", kInAttribute | kBlank)
                              .set(" ", kBlank);

unsigned char classOf(char c) { return kClasses[c]; }

bool isBlank(char c) { return (classOf(c) & kBlank) != 0; }

// The replacement of one character, or null when it is written as it is.
// `edge` says whether the character stands at either end of a text.
char const* replacement(char c, bool attribute, bool edge) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\t':
      return attribute || edge ? "&#9;" : nullptr;
    case '\n':
      return attribute || edge ? "&#10;" : nullptr;
    case '\r':
      return attribute || edge ? "&#13;" : nullptr;
    case ' ':
      return !attribute && edge ? "&#32;" : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

void writeEscaped(quor::aux::OutBuffer& out, std::string_view text, bool attribute) {
  // Leading and trailing white space of a text is escaped as a whole run.
  std::size_t lead = 0, trail = text.size();
  if (!attribute && !text.empty() && (isBlank(text.front()) || isBlank(text.back()))) {
    while (lead < text.size() && isBlank(text[lead])) ++lead;
    while (trail > lead && isBlank(text[trail - 1])) --trail;
  }
  for (std::size_t i = 0; i < lead; ++i) out.put(replacement(text[i], attribute, true));
  // Most characters of most texts need nothing: the scan looks each up once
  // and copies runs between the rare ones that do.
  unsigned char const mask = attribute ? kAlways | kInAttribute : kAlways;
  char const* run = text.data() + lead;
  char const* const end = text.data() + trail;
  for (char const* p = run; p != end; ++p) {
    if ((classOf(*p) & mask) == 0) continue;
    char const* r = replacement(*p, attribute, false);
    if (r == nullptr) continue;
    out.put(std::string_view(run, static_cast<std::size_t>(p - run)));
    out.put(std::string_view(r));
    run = p + 1;
  }
  out.put(std::string_view(run, static_cast<std::size_t>(end - run)));
  for (std::size_t i = trail; i < text.size(); ++i) out.put(replacement(text[i], attribute, true));
}

void stream_writer::declaration() {
  out_.put("<?xml version=\"1.0\"?>\n");
  out_.drain();
  out_.target().flush();
}

void stream_writer::indent() { out_.putBlanks(2 * level_); }

void stream_writer::start(std::string_view name) {
  indent();
  out_.put('<');
  out_.put(name);
}

void stream_writer::attribute(std::string_view name, std::string_view value) {
  out_.put(' ');
  out_.put(name);
  out_.put("=\"");
  writeEscaped(out_, value, true);
  out_.put('"');
}

void stream_writer::endEmpty() { out_.put("/>\n"); }

void stream_writer::endOpen() {
  out_.put(">\n");
  ++level_;
}

void stream_writer::text(std::string_view text) {
  indent();
  writeEscaped(out_, text, false);
  out_.put('\n');
}

void stream_writer::close(std::string_view name) {
  --level_;
  indent();
  out_.put("</");
  out_.put(name);
  out_.put(">\n");
}

void stream_writer::label(std::string_view name, std::string_view value) {
  start(name);
  endOpen();
  start("text");
  endOpen();
  text(value);
  close("text");
  close(name);
}

void stream_writer::element(midi_xml const& root) {
  // Opens an element; true when it has children to write.
  auto open = [this](midi_xml const& e) {
    start(e.name_);
    for (auto const& a : e.attributes_) attribute(a.name_, a.value_);
    if (e.children_.empty()) {
      endEmpty();
      return false;
    }
    endOpen();
    return true;
  };
  struct Frame {
    midi_xml const* element;
    std::size_t next;  // index of the next child to write
  };
  std::vector<Frame> stack;
  if (open(root)) stack.push_back(Frame{&root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.element->children_.size()) {
      close(top.element->name_);
      stack.pop_back();
      continue;
    }
    midi_xml_node const& node = top.element->children_[top.next++];
    if (node.kind_ == midi_xml_node::NODE_TEXT && node.text_) {
      text(*node.text_);
    } else if (node.kind_ == midi_xml_node::NODE_ELEMENT && node.element_) {
      midi_xml const* child = node.element_.get();
      if (open(*child)) stack.push_back(Frame{child, 0});
    }
  }
}

bool writer::operator()(std::ostream& os) const {
  if (!root_) return false;
  quor::exc::printedOnError([&] {
    stream_writer out(os);
    out.declaration();
    out.element(*root_);
  });
  return !os.fail();
}

bool writer::operator()(std::string const& file) const {
  if (!root_) return false;
  return quor::aux::writeReplacing(file, [this](std::ostream& os) { return (*this)(os); });
}

}  // namespace quor::xml
