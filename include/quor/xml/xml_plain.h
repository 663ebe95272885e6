#pragma once
// A fast reader of plain XML: the XML that programs write, read as a
// stream of start tags, end tags and texts, without a grammar, a tree or a
// copy of any text.
//
// Plain XML is a subset of what xml_parser reads: ASCII characters (tab,
// line feed, carriage return and the printable ones), an optional
// declaration at the very start (version, then optionally the encoding and
// the standalone flag), comments, elements with attributes (each given
// once, with a value), and texts; no reference ("&"), CDATA section,
// processing instruction, document type declaration or byte-order mark.
// Whatever is plain and well-formed reads as xml_parser reads it: the same
// elements, attributes and texts (white space at both ends of a text
// dropped, a text of white space alone dropped, a comment between two
// texts keeping them apart). Anything else, well-formed or not, ends the
// read with Token::Other, and says nothing more: the caller reads the
// document with xml_parser instead, which reads what is not plain and
// reports what is not well-formed at its line and column.
//
// Tokens and texts longer than the reader's buffer (a few MB) are not plain
// either. The reader holds that buffer and the names of the open elements,
// nothing else, however long the document.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quor::xml {

class plain_reader {
 public:
  enum class Token : unsigned char {
    Start,  // a start tag: name(), attributes(); an empty-element tag gives its End next
    End,    // the end of the innermost open element, named by name()
    Text,   // a text that is not white space alone: text()
    Done,   // the end of the document, once the root element ended and only
            // white space and comments followed it
    Other,  // not plain or not well-formed: the read ends here, and every
            // later call answers Other again
  };

  struct Attribute {
    std::string_view name;
    std::string_view value;  // as written, between its quotes
  };

  // Reads `in` from where it stands; `in` is not owned and must outlive the
  // reader. Allocates nothing: the first call of next() makes the buffer.
  explicit plain_reader(std::FILE* in);
  ~plain_reader();
  plain_reader(plain_reader const&) = delete;
  plain_reader& operator=(plain_reader const&) = delete;

  Token next();

  // What the last token holds. The views stay valid until the next call of
  // next().
  std::string_view name() const { return name_; }
  std::vector<Attribute> const& attributes() const { return attributes_; }
  // The value of the attribute `name` of the last start tag as written;
  // empty when it has none.
  std::string_view attribute(std::string_view name) const;
  // Of a text: without the white space at either end.
  std::string_view text() const { return text_; }

  // The line the reader stands on (1 for the first), kept up to date for
  // messages that say where a read was (quor::aux::activity).
  int const* line() const { return &line_; }

 private:
  enum class Step : unsigned char { Token, Skip, More, Bad };

  Step step();
  Step content();
  Step tag(char const* p);
  Step startTag(char const* p);
  Step endTag(char const* p);
  Step comment(char const* p);
  Step declaration(char const* p);
  bool refill();
  // Whether a name that ends at `q` may go on in the bytes not read yet.
  bool cutShort(char const* q) const { return q == end_ || (*q == ':' && q + 1 == end_); }

  std::FILE* in_;
  std::unique_ptr<char[]> buffer_;
  // The bytes buffer_ holds, besides the NUL after its data.
  std::size_t capacity_ = 0;
  char empty_ = '\0';  // what the reader holds before the first read
  char* pos_;          // the next byte to read
  char* end_;          // the end of what the buffer holds; a NUL stands there
  bool eof_ = false;
  bool started_ = false;  // the first byte of the document has been looked at
  bool rootEnded_ = false;
  bool popNext_ = false;     // the last token was an End: its element is closed at the next call
  bool pendingEnd_ = false;  // the last token was an empty-element tag: its End comes next
  bool failed_ = false;
  Token token_ = Token::Other;
  int line_ = 1;
  std::string_view name_;
  std::string_view text_;
  std::vector<Attribute> attributes_;
  // The names of the open elements, outermost first, one after the other,
  // and where each starts.
  std::string openNames_;
  std::vector<std::size_t> openStarts_;
};

}  // namespace quor::xml
