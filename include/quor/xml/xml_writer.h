#pragma once
// Writing XML: an XML tree as a whole document (writer), or a document piece
// by piece without building a tree (stream_writer), both in one layout: every
// tag and every text on a line of its own, two blanks of indentation per
// level, an element without children as an empty-element tag.
//
// Texts and attribute values are escaped so that every document is
// well-formed and reads back to the same values: "&", "<", ">" and '"'
// become entity references; in attribute values tab, line feed and carriage
// return become character references, and so does white space at either
// end of a text (the reader trims texts). Element and attribute names are
// written as they are.

#include <quor/auxi/out_buffer.h>
#include <quor/xml/xml_tree.h>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quor::xml {

// Writes one document to a stream as its parts are given. The caller gives
// the parts in document order: start, attributes, then endEmpty, or endOpen,
// the children and close. The stream must outlive the object. The text is
// collected in a large block (quor::aux::OutBuffer) and reaches the stream
// when the block is full, at declaration(), and at the object's end, also
// when an exception ends it.
class stream_writer {
 public:
  explicit stream_writer(std::ostream& os) : out_(os) {}

  // The line <?xml version="1.0"?>, and a flush of the stream.
  void declaration();
  // The indentation and "<" name of a new element.
  void start(std::string_view name);
  void attribute(std::string_view name, std::string_view value);
  // Ends the start tag of an element without children ("/>").
  void endEmpty();
  // Ends the start tag of an element whose children follow (">").
  void endOpen();
  // A text child of the innermost open element.
  void text(std::string_view text);
  // The end tag of the innermost open element, which is named `name`.
  void close(std::string_view name);

  // <name><text>value</text></name> at the current level, the shape of
  // PNML's labels.
  void label(std::string_view name, std::string_view value);

  // The whole element, with everything below it; never recurses.
  void element(midi_xml const& e);

  // The block the parts go to, for a caller that writes parts of a known
  // layout itself, in the layout above and at the current level.
  quor::aux::OutBuffer& buffer() { return out_; }

 private:
  void indent();

  quor::aux::OutBuffer out_;
  std::size_t level_ = 0;
};

// Writes the XML tree held in root_ as a document.
class writer {
 public:
  explicit writer(std::shared_ptr<midi_xml> root) : root_(std::move(root)) {}

  // The declaration line, then the root element. False, with nothing
  // written, without a root; false when the stream failed. An exception
  // raised while writing is reported (what() and a line feed on standard
  // error) and passed on.
  bool operator()(std::ostream& os) const;
  // Truncates and writes the named file. False without a root (no file is
  // opened), when the file cannot be opened ("Error opening file <file>" on
  // standard output), or when writing or closing it failed.
  bool operator()(std::string const& file) const;

  std::shared_ptr<midi_xml> root_;
};

// Writes `text` escaped as a text (attribute false) or an attribute value.
void writeEscaped(quor::aux::OutBuffer& out, std::string_view text, bool attribute);

}  // namespace quor::xml
