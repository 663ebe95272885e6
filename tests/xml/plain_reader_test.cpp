// The reader of plain XML: what it reads, it reads as the XML reader does;
// what is not plain or not well-formed, it leaves to the XML reader.

#include "xml_test_util.h"

#include <quor/auxi/memory.h>
#include <quor/xml/xml_plain.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quor::xml::test {
namespace {

// Deleter for the unique_ptr below, so the file is closed on each return of plainDump, the early
// "other" one included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The document as dump() shows the XML reader's tree, built from the plain
// reader's tokens; "other" when the reader answers Other.
std::string plainDump(std::string const& text) {
  // The text is written to a temporary file because plain_reader reads from a std::FILE*; f is
  // declared before in, so the file is closed before the temporary file goes away.
  TempFile f(text);
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(f.path().c_str(), "rb"));
  plain_reader r(in.get());
  // An element whose end is not yet read: its rendering so far, and whether a child was added,
  // which picks "{" or "," before the next child and whether "}" closes it.
  struct Open {
    std::string text;
    bool children = false;
  };
  std::vector<Open> open;
  std::string root;
  // Appends a rendered child to the innermost open element: a text "x" and then an element b under
  // a give a{"x",b}.
  auto child = [&](std::string const& s) {
    Open& o = open.back();
    o.text += (o.children ? "," : "{") + s;
    o.children = true;
  };
  for (;;) {
    switch (r.next()) {
      case plain_reader::Token::Start: {
        std::string s(r.name());
        // Attributes follow the name in brackets, in the reader's order: <r a="1" b="2"> starts as
        // r[a=1,b=2], and an element without attributes keeps its bare name.
        for (std::size_t i = 0; i < r.attributes().size(); ++i)
          s += std::string(i ? "," : "[") + std::string(r.attributes()[i].name) + "=" +
               std::string(r.attributes()[i].value);
        if (!r.attributes().empty()) s += "]";
        open.push_back(Open{s});
        break;
      }
      case plain_reader::Token::Text:
        child("\"" + std::string(r.text()) + "\"");
        break;
      // The closed element becomes a child of the one around it, or the root when none is left
      // open; without children it stays bare, so <u/> renders as u.
      case plain_reader::Token::End: {
        std::string const s = open.back().text + (open.back().children ? "}" : "");
        open.pop_back();
        if (open.empty())
          root = s;
        else
          child(s);
        break;
      }
      // Done returns what the last End stored; Other ends the read at once with "other", whatever
      // was built so far.
      case plain_reader::Token::Done:
        return root;
      case plain_reader::Token::Other:
        return "other";
    }
  }
}

TEST(PlainReader, ReadsPlainXmlAsTheXmlReaderAndLeavesTheRest) {
  // Three million bytes: by the case descriptions, once is longer than one of the reader's blocks,
  // and twice is longer than its buffer.
  std::string const longText(3000000, 'x');
  struct Case {
    char const* what;
    std::string text;
    bool plain;
  } const cases[] = {
      {"a declaration, comments, indentation and an empty element",
       "<?xml version=\"1.0\" encoding='UTF-8' standalone=\"yes\"?>\n<!-- a - b -->\n<r a=\"1\">\n"
       "  <e b='x \"y\"' c = \"\"/>\r\n  <t>  two words\n </t><!--c--><u/>\n</r>\n<!-- end -->\n",
       true},
      {"texts kept apart by a comment, and a lone \"]\" and \">\"", "<r>a<!-- -->b ]> ]]</r>",
       true},
      {"prefixed names", "<x:r xmlns:x=\"u\" x:a=\"1\"><x:e/></x:r>", true},
      {"values of many bytes, with white space and the other quote",
       "<r a=\"0123456789abcdefghij\tk\nl\" b='\"0123456789abcdefghij\"'>\n<e/></r >", true},
      {"a text across the reader's blocks", "<r><t>" + longText + "</t>" + longText + "</r>", true},
      {"a reference", "<r>&amp;</r>", false},
      {"a CDATA section", "<r><![CDATA[x]]></r>", false},
      {"a processing instruction", "<r><?p x?></r>", false},
      {"a declaration that is late", "<r/><?xml version=\"1.0\"?>", false},
      {"a document type", "<!DOCTYPE r><r/>", false},
      {"a byte-order mark", "\xEF\xBB\xBF<r/>", false},
      {"a non-ASCII character", "<r>\xC3\xA9</r>", false},
      {"a control character", "<r>\x01</r>", false},
      {"a \"]]>\" in a text", "<r>a]]>b</r>", false},
      {"an end tag that names another element", "<r><a></b></r>", false},
      {"an end tag that names a longer element", "<r><a></ab></r>", false},
      {"an end tag that names a shorter element", "<r><ab></a></r>", false},
      {"an end tag that names a prefixed element", "<r><a></a:b></r>", false},
      {"a control character in a long value", "<r a=\"0123456789abcdef\x01\"/>", false},
      {"a \"&\" in a long value", "<r a=\"0123456789abcdef&amp;\"/>", false},
      {"an attribute given twice", "<r a=\"1\" a=\"2\"/>", false},
      {"attributes without white space", "<r a=\"1\"b=\"2\"/>", false},
      {"an attribute without a value", "<r a/>", false},
      {"a \"<\" in a value", "<r a=\"<\"/>", false},
      {"a \"--\" in a comment", "<r><!-- a -- b --></r>", false},
      {"a blank after \"</\"", "<r></ r>", false},
      {"a name of two colons", "<a:b:c/>", false},
      {"text outside the root", "x<r/>", false},
      {"a second root", "<r/><r/>", false},
      {"no root", "<!-- -->", false},
      {"a document cut short", "<r><a>", false},
      {"a token longer than the buffer", "<r a=\"" + longText + longText + "\"/>", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const plain = plainDump(c.text);
    if (c.plain) {
      // A plain document must give exactly the XML reader's tree, as dump renders it.
      EXPECT_EQ(plain, dump(*readXml(c.text)));
    } else {
      EXPECT_EQ(plain, "other");
    }
  }
}

// A small document takes a buffer of its own size, not one of the longest
// token the reader takes.
TEST(PlainReader, HoldsABufferOfTheDocumentsSize) {
  std::string const text = "<r><a b=\"1\"/><t>some text</t></r>";
  // The peak is reset and the memory in use taken before the read, so only what the read adds
  // counts; 64 << 10 is 65536 bytes.
  quor::aux::resetMemoryPeak();
  std::uint64_t const held = quor::aux::memoryInUse();
  EXPECT_EQ(plainDump(text), dump(*readXml(text)));
  EXPECT_LT(quor::aux::memoryPeak() - held, std::uint64_t{64} << 10);
}

}  // namespace
}  // namespace quor::xml::test
