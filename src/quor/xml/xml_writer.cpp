#include <quor/auxi/replace_file.h>
#include <quor/xml/xml_writer.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <ostream>
#include <utility>
#include <vector>

namespace quor::xml {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

void put(std::ostream& os, std::string_view text) {
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

void writeEscaped(std::ostream& os, std::string_view text, bool attribute) {
  // Leading and trailing white space of a text is escaped as a whole run.
  std::size_t lead = 0, trail = text.size();
  if (!attribute) {
    while (lead < text.size() && isBlank(text[lead])) ++lead;
    while (trail > lead && isBlank(text[trail - 1])) --trail;
  }
  std::size_t chunk = 0;  // start of the characters not yet written
  for (std::size_t i = 0; i < text.size(); ++i) {
    char const* r = replacement(text[i], attribute, i < lead || i >= trail);
    if (r == nullptr) continue;
    os.write(text.data() + chunk, static_cast<std::streamsize>(i - chunk));
    put(os, r);
    chunk = i + 1;
  }
  os.write(text.data() + chunk, static_cast<std::streamsize>(text.size() - chunk));
}

void stream_writer::declaration() { os_ << "<?xml version=\"1.0\"?>\n" << std::flush; }

void stream_writer::indent() {
  static std::string const blanks(64, ' ');
  for (std::size_t n = 2 * level_; n > 0;) {
    std::size_t const k = n < blanks.size() ? n : blanks.size();
    os_.write(blanks.data(), static_cast<std::streamsize>(k));
    n -= k;
  }
}

void stream_writer::start(std::string_view name) {
  indent();
  os_.put('<');
  put(os_, name);
}

void stream_writer::attribute(std::string_view name, std::string_view value) {
  os_.put(' ');
  put(os_, name);
  put(os_, "=\"");
  writeEscaped(os_, value, true);
  os_.put('"');
}

void stream_writer::endEmpty() { put(os_, "/>\n"); }

void stream_writer::endOpen() {
  put(os_, ">\n");
  ++level_;
}

void stream_writer::text(std::string_view text) {
  indent();
  writeEscaped(os_, text, false);
  os_.put('\n');
}

void stream_writer::close(std::string_view name) {
  --level_;
  indent();
  put(os_, "</");
  put(os_, name);
  put(os_, ">\n");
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
  try {
    stream_writer out(os);
    out.declaration();
    out.element(*root_);
  } catch (std::exception const& e) {
    std::cerr << e.what() << "\n";
    throw;
  }
  return !os.fail();
}

bool writer::operator()(std::string const& file) const {
  if (!root_) return false;
  return quor::aux::writeReplacing(file, [this](std::ostream& os) { return (*this)(os); });
}

}  // namespace quor::xml
