// The XML reader with its scanner: which documents give which trees, and
// which errors with which positions.

#include "support/small_stack.h"
#include "xml_test_util.h"

#include <quor/auxi/log.h>

#include <sstream>

namespace quor::xml::test {
namespace {

// One document and the dump of the tree it must give; what names the case in the trace of a
// failure.
struct TreeCase {
  char const* what;
  std::string document;
  std::string tree;
};

TEST(XmlReader, DocumentsGiveTheirTrees) {
  // l has 150 bytes, longer than one scanning run by the comment on the long cases below; closers
  // puts 100 "]" before the end of a CDATA section.
  std::string const l(150, 'x');
  std::string const closers(100, ']');
  TreeCase const cases[] = {
      {"byte-order mark, declaration, indentation",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pnml>\n  <net id=\"n\">\n"
       "    <page/>\n  </net>\n</pnml>\n",
       "pnml{net[id=n]{page}}"},
      {"attribute forms, in order", "<a b='1' c=\"\" d = '' />", "a[b=1,c=,d=]"},
      {"standalone and single quotes in the declaration",
       "<?XmL version='1.10' encoding='latin-1' standalone=\"no\"?><a/>", "a"},
      {"comments anywhere but before the declaration are dropped",
       "<?xml version=\"1.0\"?><!-- c --><a><!-- - x -->t<!---->u</a><!-- end -->",
       "a{\"t\",\"u\"}"},
      {"texts are trimmed, blank texts dropped", "<a>\n  x y \n  <b/>\n\t\n</a>", "a{\"x y\",b}"},
      {"blanks inside tags", "<r><a\n x = \"1\"\n/><b></b  ></r>", "r{a[x=1],b}"},
      {"a line feed before a reference stays in the text", "<a>x\n&amp;y\n&gt;\n&#65;</a>",
       "a{\"x\n&y\n>\nA\"}"},
      {"a CDATA section is a text, taken as it stands", "<text><![CDATA[5]]></text>",
       "text{\"5\"}"},
      {"CDATA between texts, trimmed, with ] and markup inside",
       "<a>1<![CDATA[ <b>&amp;]>]]]>2\n  <![CDATA[]]>\n</a>", "a{\"1\",\"<b>&amp;]>]\",\"2\"}"},
      // A processing instruction other than the declaration is dropped like
      // a comment; one whose target only begins with "xml" is no declaration.
      {"processing instructions",
       "<?xml version=\"1.0\"?><?xml-stylesheet href=\"s?\"?><a>1<?pi x ?? y?>2</a><?end?>",
       "a{\"1\",\"2\"}"},
      {"empty lines inside a text", "<a>x\n\ny\n\n\n&amp;z</a>", "a{\"x\n\ny\n\n\n&z\"}"},
      {"a text may hold > and ]]", "<a>x > y ]] z</a>", "a{\"x > y ]] z\"}"},
      {"white space and comments after the root", "<a/>\n\n  <!-- x -->\n\n", "a"},
      // Namespace declarations and the attributes of the xml namespace or of
      // another one are attributes like any other, which a reader may pass
      // over.
      {"namespace declarations and prefixed attributes",
       "<pnml xmlns=\"u\" xmlns:xsi=\"v\"\n xml:lang='en' xsi:schemaLocation='u w'>"
       "<net xml:space=\"preserve\"/></pnml>",
       "pnml[xmlns=u,xmlns:xsi=v,xml:lang=en,xsi:schemaLocation=u w]{net[xml:space=preserve]}"},
      // An element's name may have a prefix too: it is kept with its colon,
      // for the reader of the document to take or refuse.
      {"prefixed elements", "<a><x:b xmlns:x=\"urn:x\">1<xml:c/></x:b><x:b\n/></a>",
       "a{x:b[xmlns:x=urn:x]{\"1\",xml:c},x:b}"},
      // UTF-8 of every length, the first and last characters XML allows
      // around the ones it does not (U+0080, U+D7FF, U+E000, U+FFFD,
      // U+10000, U+10FFFF), in names, values, texts, comments, processing
      // instructions and CDATA sections.
      {"characters of every UTF-8 length",
       "<\xC3\xA9 a\xE2\x82\xAC='\xF0\x9F\x98\x80\xC2\x80'><!-- \xED\x9F\xBF -->"
       "<?pi \xEE\x80\x80?>\xEF\xBF\xBD<![CDATA[\xF0\x90\x80\x80\xF4\x8F\xBF\xBF]]></\xC3\xA9>",
       "\xC3\xA9[a\xE2\x82\xAC=\xF0\x9F\x98\x80\xC2\x80]{\"\xEF\xBF\xBD\","
       "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"}"},
      // Texts, values, CDATA sections, processing instructions and comments
      // are scanned in runs of bounded length: one longer than a run, with
      // references, UTF-8 characters, line ends, "]" and "?" where runs end,
      // gives the tree that its short forms give.
      {"a long text", "<a>" + l + "\n&amp;" + l + "\xC3\xA9\n\n" + l + "\r\n&#65;</a>",
       "a{\"" + l + "\n&" + l + "\xC3\xA9\n\n" + l + "\r\nA\"}"},
      {"a text after a line end", "<a>\r\n" + l + "\n</a>", "a{\"" + l + "\"}"},
      {"long white space", "<a>" + l + "<b/>\n" + std::string(100, ' ') + "\n\t<c/>\n</a>",
       "a{\"" + l + "\",b,c}"},
      {"a text after long white space", "<a>\r\n" + std::string(100, ' ') + "x\n</a>", "a{\"x\"}"},
      {"a long value", "<a v=\"" + l + "'&lt;" + l + "\" w='" + l + "\"'/>",
       "a[v=" + l + "'<" + l + ",w=" + l + "\"]"},
      {"a long CDATA section", "<a><![CDATA[" + l + "]" + l + "]]" + l + "]]]></a>",
       "a{\"" + l + "]" + l + "]]" + l + "]\"}"},
      {"a CDATA section ending after many ]", "<a><![CDATA[" + closers + "]]></a>",
       "a{\"" + closers + "\"}"},
      {"a processing instruction and a comment",
       "<a>1<?pi " + l + "??" + l + "?>2<!--" + l + "--><?pi" + std::string(40, '?') + "></a>",
       "a{\"1\",\"2\"}"},
  };
  // ASSERT_TRUE leaves the whole test at the first document without a tree, since dump(*root)
  // would dereference null; the cases after it are then not run.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = readXml(c.document);
    ASSERT_TRUE(root);
    EXPECT_EQ(dump(*root), c.tree);
  }
}

// The five predefined entities and character references are decoded in
// texts and attribute values; white space given as a reference survives the
// trimming of texts.
TEST(XmlReader, DecodesReferences) {
  TreeCase const cases[] = {
      {"entities in a text", "<a>x &amp; y &lt;&gt;&quot;&apos;</a>", "a{\"x & y <>\"'\"}"},
      {"decimal and hexadecimal references", "<a>&lt;&#65;&#x42;&#x3b1;&#x1F600;</a>",
       "a{\"<AB\xCE\xB1\xF0\x9F\x98\x80\"}"},
      {"entities and references in attribute values",
       "<a v=\"&amp;&lt;&gt;&quot;&#9;&#x41;\" w='&apos;'/>", "a[v=&<>\"\tA,w=']"},
      {"white space written as references is kept", "<a>&#32;x&#10;</a>", "a{\" x\n\"}"},
  };
  // The same check as in DocumentsGiveTheirTrees: a document without a tree ends this test too.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = readXml(c.document);
    ASSERT_TRUE(root);
    EXPECT_EQ(dump(*root), c.tree);
  }
}

// message is compared with what errorOf returns, so it starts with the line number and keeps the
// trailing "\n\n".
struct ErrorCase {
  char const* what;
  std::string document;
  std::string message;  // after "In file <f> in line "
};

// The error that reading `document` gives, after "In file <f> in line ",
// or "no error"; the reader keeps no tree after an error.
std::string errorOf(std::string const& document) {
  // Each document is written to a temporary file because the parser reads by path.
  TempFile f(document);
  xml_parser p;
  try {
    p.parse(f.path());
  } catch (quor::exc::ParseExc const& e) {
    // After a parse error the parser must hold no tree; the parser here is fresh, so this says
    // nothing of a tree from an earlier read.
    EXPECT_EQ(p.get(), nullptr);
    std::string const head = "In file " + f.path() + " in line ";
    std::string const message = e.getMsg();
    // The head holds the temporary file's path, which differs from run to run; cutting it off
    // keeps the expected messages fixed. A message without that head is returned whole, so the
    // comparison shows it.
    return message.compare(0, head.size(), head) == 0 ? message.substr(head.size()) : message;
  }
  // Exceptions other than ParseExc are not caught here and fail the calling test.
  return "no error";
}

// Each message reads "<line> ! XML: <what> on the line <line> column <column> near
// \"<token>\"\n\n", the column being that of the token's last character: in "<a/>\n\t=" the tab
// moves to column 8 and "=" stands at 9, and the empty file gives column 0 and an empty token.
TEST(XmlReader, ErrorsNameLineColumnAndToken) {
  // Heads shared by several messages; each ends with a blank where the line number follows.
  std::string const parse = "Parse error on the line ";
  std::string const late =
      "An XML declaration that is not at the very start of the document on the line ";
  std::string const stray =
      "An \"&\" that starts no reference (write &amp; for the character) on the line ";
  // Worked columns: in the truncated document the third line "  <c" ends at column 4 and the token
  // is empty as the input ends there; on the fifth line "</a></a>", the "</" of the second end tag
  // takes columns 5 and 6.
  ErrorCase const cases[] = {
      {"empty file", "", "1 ! XML: " + parse + "1 column 0 near \"\"\n\n"},
      // The skipped characters of the version do not move the column.
      {"version 2.0", "<?xml version=\"2.0\"?><a/>",
       "1 ! XML: A character that belongs to no part of the XML declaration on the line 1 column 7 "
       "near \"v\"\n\n"},
      {"no version", "<?xml encoding=\"UTF-8\"?><a/>",
       "1 ! XML: " + parse + "1 column 22 near \"encoding=\"UTF-8\"\"\n\n"},
      {"encoding before version", "<?xml encoding='a' version='1.0'?><a/>",
       "1 ! XML: " + parse + "1 column 18 near \"encoding='a'\"\n\n"},
      // The declaration stands at the very start, after a byte-order mark at
      // most.
      {"second declaration", "<?xml version=\"1.0\"?><a><?xml version=\"1.0\"?></a>",
       "1 ! XML: " + late + "1 column 29 near \"<?xml\"\n\n"},
      {"comment before the declaration", "<!-- c --><?xml version=\"1.0\"?><a/>",
       "1 ! XML: " + late + "1 column 15 near \"<?xml\"\n\n"},
      {"a line before the declaration", "\n<?xml version=\"1.0\"?><a/>",
       "2 ! XML: " + late + "2 column 5 near \"<?xml\"\n\n"},
      {"a blank after the byte-order mark", "\xEF\xBB\xBF <?xml version=\"1.0\"?><a/>",
       "1 ! XML: " + late + "1 column 6 near \"<?xml\"\n\n"},
      {"a declaration without its end after the root", "<a/><?xml",
       "1 ! XML: " + late + "1 column 9 near \"<?xml\"\n\n"},
      {"text after the root", "<a/>\n x", "2 ! XML: " + parse + "2 column 2 near \"\n x\"\n\n"},
      {"an unknown entity in a value", "<a b=\"&c;\"/>",
       "1 ! XML: " + stray + "1 column 7 near \"\"&\"\n\n"},
      {"an unknown entity in a text", "<text>&foo;7</text>",
       "1 ! XML: " + stray + "1 column 7 near \"&\"\n\n"},
      {"a lone & in a text", "<a>a\n & b</a>", "2 ! XML: " + stray + "2 column 2 near \"&\"\n\n"},
      {"an upper-case X is no character reference", "<a>&#X41;</a>",
       "1 ! XML: " + stray + "1 column 4 near \"&\"\n\n"},
      {"a CDATA section without its end", "<a>\n<![CDATA[x]]</a>",
       "2 ! XML: A CDATA section without its end \"]]>\" on the line 2 column 9 near "
       "\"<![CDATA[\"\n\n"},
      {"truncated document", "<a>\n  <b>x</b>\n  <c",
       "3 ! XML: " + parse + "3 column 4 near \"\"\n\n"},
      {"error on the fifth line", "<a>\n\n\n\n</a></a>",
       "5 ! XML: " + parse + "5 column 6 near \"</\"\n\n"},
      {"a tab moves the column to the next multiple of 8",
       "<a/>\n\t=", "2 ! XML: " + parse + "2 column 9 near \"\n\t=\"\n\n"},
      {"a reference to a character XML does not allow", "<a>&#0;</a>",
       "1 ! XML: Reference to a character that XML does not allow (&#0;) on the line 1 column 7 "
       "near \"&#0;\"\n\n"},
      {"a surrogate", "<a v=\"&#xD800;\"/>",
       "1 ! XML: Reference to a character that XML does not allow (&#xD800;) on the line 1 "
       "column 15 near \"\"&#xD800;\"\"\n\n"},
      // A long token is quoted whole, its line and column are where it ends.
      {"a long text after the root", "<a/>\n" + std::string(150, 'x'),
       "2 ! XML: " + parse + "2 column 150 near \"\n" + std::string(150, 'x') + "\"\n\n"},
      {"a reference to a character XML does not allow in a long text",
       "<a>\n" + std::string(150, 'x') + "&#0;</a>",
       "2 ! XML: Reference to a character that XML does not allow (&#0;) on the line 2 column "
       "154 near \"\n" +
           std::string(150, 'x') + "&#0;\"\n\n"},
      {"a long text before a control character", "<a>" + std::string(150, 'x') + "\n\x01</a>",
       "2 ! XML: A control character that XML does not allow on the line 2 column 1 near "
       "\"\\x01\"\n\n"},
      {"binary bytes", std::string("\xFF\x01<\x00\x03>", 6),
       "1 ! XML: Bytes that are no UTF-8 of a character (an invalid or overlong sequence, or a "
       "surrogate) on the line 1 column 1 near \"\\xFF\"\n\n"},
  };
  // errorOf also checks for each case that the parser holds no tree after the error.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf(c.document), c.message);
  }
}

// A document that is not well-formed is refused where the fault is found,
// never read as another document with a character dropped.
TEST(XmlReader, RefusesDocumentsThatAreNotWellFormed) {
  // The shared head of every UTF-8 message; it ends with a blank, and each case appends "on the
  // line ..." to it.
  std::string const utf8 =
      "Bytes that are no UTF-8 of a character (an invalid or overlong sequence, or a surrogate) ";
  // These messages lack the leading line number and the trailing "\n\n"; the loop below builds
  // both from the message itself.
  ErrorCase const cases[] = {
      {"a < in a text", "<text>2 < 3</text>",
       "A \"<\" that starts no element, end tag, comment, CDATA section or processing "
       "instruction (write &lt; for the character) on the line 1 column 9 near \"<\""},
      {"a < at the end", "<a>\n<",
       "A \"<\" that starts no element, end tag, comment, CDATA "
       "section or processing instruction (write &lt; for the "
       "character) on the line 2 column 1 near \"<\""},
      {"an end tag of another element", "<pnml>\n<page>\n</pag>\n</pnml>",
       "The end tag </pag> does not match the start tag <page> (line 2) on the line 3 column 5 "
       "near \"pag\""},
      {"end tags crossed", "<a><b></a></b>",
       "The end tag </a> does not match the start tag <b> (line 1) on the line 1 column 9 near "
       "\"a\""},
      {"an attribute given twice", "<place id=\"p\" id=\"q\"/>",
       "The attribute id is given twice on the line 1 column 20 near \"\"q\"\""},
      {"an attribute given twice among many",
       "<a a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' b1='' b2='' b3='' b4='' "
       "b5='' b6='' b7='' b8='' b9='' a5=''/>",
       "The attribute a5 is given twice on the line 1 column 116 near \"''\""},
      {"an attribute without a value", "<a b c='1'/>",
       "The attribute b has no value on the line 1 column 6 near \"c\""},
      {"attributes without white space between them", "<a b='1'c='2'/>",
       "Attributes not separated by white space on the line 1 column 9 near \"c\""},
      {"a / not followed by >", "<a/ >",
       "A \"/\" in a tag that is not followed by \">\" on "
       "the line 1 column 3 near \"/\""},
      {"a blank after </", "<a></ a>",
       "A blank between \"</\" and the name of an end tag on the line 1 column 6 near \" \""},
      {"]]> in a text", "<a>x]]>y</a>",
       "A \"]]>\" outside a CDATA section (write ]]&gt;) on the line 1 column 8 near \"x]]>y\""},
      {"a control character in a text", "<a>1\x01</a>",
       "A control character that XML does not allow on the line 1 column 5 near \"\\x01\""},
      {"a control character in a value", "<a b='\x7F\x1B'/>",
       "A control character that XML does not allow on the line 1 column 8 near \"\\x1B\""},
      {"a control character in a CDATA section", "<a><![CDATA[x\x02y]]></a>",
       "A control character that XML does not allow on the line 1 column 14 near \"\\x02\""},
      // Also where nothing of the document is read.
      {"a control character in a comment", "<a><!-- x\n -\x1F- --></a>",
       "A control character that XML does not allow on the line 2 column 3 near \"\\x1F\""},
      {"a control character in a processing instruction", "<?pi \x7F\x08?><a/>",
       "A control character that XML does not allow on the line 1 column 7 near \"\\x08\""},
      // Bytes that are no UTF-8 of a character XML allows are refused
      // wherever they stand, after the bytes that show it.
      {"a byte no character starts with, in a text", "<a>x\xC3(</a>",
       utf8 + "on the line 1 column 5 near \"\\xC3\""},
      {"a continuation byte alone, in a name", "<a\x80/>",
       utf8 + "on the line 1 column 3 near \"\\x80\""},
      {"an overlong \"/\" in a comment", "<a><!-- \xC0\xAF --></a>",
       utf8 + "on the line 1 column 9 near \"\\xC0\""},
      {"an overlong form of three bytes in a value", "<a b='\xE0\x80\xAF'/>",
       utf8 + "on the line 1 column 8 near \"\\xE0\\x80\""},
      {"a surrogate in a CDATA section", "<a><![CDATA[\xED\xA0\x80]]></a>",
       utf8 + "on the line 1 column 14 near \"\\xED\\xA0\""},
      {"beyond U+10FFFF, in a processing instruction", "<a><?pi \xF4\x90\x80\x80?></a>",
       utf8 + "on the line 1 column 10 near \"\\xF4\\x90\""},
      {"a lead byte of no sequence, in an attribute name", "<a b\xF8=''/>",
       utf8 + "on the line 1 column 5 near \"\\xF8\""},
      {"a sequence cut short by a line feed, in the declaration",
       "<?xml version=\"1.0\" encoding=\"\xE2\x82\n\"?><a/>",
       utf8 + "on the line 1 column 32 near \"\\xE2\\x82\""},
      {"a sequence cut short by the end", "<a/>\xF0\x9F\x98",
       utf8 + "on the line 1 column 5 near \"\\xF0\""},
      {"U+FFFE in a text", "<a>x\xEF\xBF\xBE</a>",
       "The character U+FFFE, which XML does not allow on the line 1 column 7 near "
       "\"\\xEF\\xBF\\xBE\""},
      {"U+FFFF in a comment", "<!--\xEF\xBF\xBF--><a/>",
       "The character U+FFFF, which XML does not allow on the line 1 column 7 near "
       "\"\\xEF\\xBF\\xBF\""},
      {"a < in a value", "<a b=\"x<y\"/>",
       "A \"<\" in an attribute value (write &lt; for the character) on the line 1 column 8 "
       "near \"\"x<\""},
      {"a value without its closing quote", "<a b=\"c/>",
       "An attribute value without its closing quote on the line 1 column 9 near \"\"c/>\""},
      {"two prefixes", "<a:b:c/>",
       "A \":\" in a name that is not the one between a prefix and a local name on the line 1 "
       "column 5 near \":\""},
      {"a prefix without a local name", "<a><b: x='1'/></a>",
       "A \":\" in a name that is not the one between a prefix and a local name on the line 1 "
       "column 6 near \":\""},
      {"two prefixes in an end tag", "<a:b></a:b:c>",
       "A \":\" in a name that is not the one between a prefix and a local name on the line 1 "
       "column 11 near \":\""},
      {"an attribute name that starts with a colon", "<a :b='1'/>",
       "A \":\" in a name that is not the one between a prefix and a local name on the line 1 "
       "column 4 near \":\""},
      {"an end tag that drops the prefix", "<x:a></a>",
       "The end tag </a> does not match the start tag <x:a> (line 1) on the line 1 column 8 "
       "near \"a\""},
      {"an end tag that adds a prefix", "<xmlns></xmlns:a>",
       "The end tag </xmlns:a> does not match the start tag <xmlns> (line 1) on the line 1 "
       "column 16 near \"xmlns:a\""},
      {"a namespace declaration not set apart", "<a b='1'xmlns:c='2'/>",
       "Attributes not separated by white space on the line 1 column 15 near \"xmlns:c\""},
      {"a character out of place in a tag", "<a 7b='1'/>",
       "A character that belongs to no part of a tag on the line 1 column 4 near \"7\""},
      {"a document type declaration", "<!DOCTYPE a>\n<a/>",
       "A document type declaration, which is not read on the line 1 column 9 near "
       "\"<!DOCTYPE\""},
      {"a comment with -- inside", "<a><!-- x -- y --></a>",
       "A comment without its end \"-->\", or with \"--\" inside it on the line 1 column 7 "
       "near \"<!--\""},
      {"a processing instruction without its end", "<a><?pi x</a>",
       "A processing instruction without its end \"?>\" on the line 1 column 5 near \"<?\""},
      // A target that only starts with "xml" is no declaration.
      {"an xml-stylesheet instruction without its end", "<a>\n<?xml-stylesheet href='s.xsl'</a>",
       "A processing instruction without its end \"?>\" on the line 2 column 2 near \"<?\""},
      {"an xml-stylesheet instruction without its end first", "<?xml-stylesheet type='text/xsl'",
       "A processing instruction without its end \"?>\" on the line 1 column 2 near \"<?\""},
      {"an instruction of target XMLa without its end", "<a/><?XMLa",
       "A processing instruction without its end \"?>\" on the line 1 column 6 near \"<?\""},
      // The same of long tokens, where their runs end.
      {"]]> across runs", "<a>" + std::string(63, 'x') + "]]>y</a>",
       "A \"]]>\" outside a CDATA section (write ]]&gt;) on the line 1 column 70 near \"" +
           std::string(63, 'x') + "]]>y\""},
      {"a < in a long value", "<a b=\"" + std::string(150, 'x') + "<y\"/>",
       "A \"<\" in an attribute value (write &lt; for the character) on the line 1 column 157 "
       "near \"\"" +
           std::string(150, 'x') + "<\""},
      {"a long value without its closing quote", "<a b='" + std::string(150, 'x') + "/>",
       "An attribute value without its closing quote on the line 1 column 158 near \"'" +
           std::string(150, 'x') + "/>\""},
      {"a long CDATA section without its end", "<a>\n<![CDATA[" + std::string(150, ']') + "</a>",
       "A CDATA section without its end \"]]>\" on the line 2 column 9 near \"<![CDATA[\""},
      {"a long processing instruction without its end", "<a><?pi " + std::string(150, '?') + " ?",
       "A processing instruction without its end \"?>\" on the line 1 column 5 near \"<?\""},
      {"a long xml-stylesheet instruction without its end",
       "<a><?xml-stylesheet " + std::string(150, 'x') + "?",
       "A processing instruction without its end \"?>\" on the line 1 column 5 near \"<?\""},
      {"a control character in a long processing instruction",
       "<a><?pi " + std::string(150, 'x') + "\x02?></a>",
       "A control character that XML does not allow on the line 1 column 159 near \"\\x02\""},
      {"a byte-order mark inside a tag", "<a \xEF\xBB\xBF/>",
       "A byte-order mark after the start of the document on the line 1 column 6 near "
       "\"\xEF\xBB\xBF\""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const line = c.message.substr(c.message.find(" on the line ") + 13);
    EXPECT_EQ(errorOf(c.document),
              line.substr(0, line.find(' ')) + " ! XML: " + c.message + "\n\n");
  }
}

// Elements nest up to 10000 levels, on a small stack too; the start tag of
// the 10001st is refused where it stands (at the column of its name's end,
// as every XML error names the column where its token ends).
TEST(XmlReader, NestingIsBounded) {
  auto nested = [](int depth, std::string const& between) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>" + between;
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  // The read of 10000 levels runs through onSmallStack, to show that the deepest document allowed
  // does not need a deep stack.
  auto root = quor::test::onSmallStack([&] { return readXml(nested(10000, "")); });
  ASSERT_TRUE(root);
  int depth = 1;
  // Follows the first child down from the root, which counts as level 1; the chain ends at the
  // innermost e, which has no children, so 10000 levels give 10000.
  for (midi_xml const* e = root.get(); !e->children_.empty(); e = e->children_[0].element_.get())
    ++depth;
  EXPECT_EQ(depth, 10000);
  struct Case {
    std::string document;
    std::string error;
  } const cases[] = {
      {nested(10001, ""),
       "XML: Parse error on the line 1 column 30002 near \"<e\": nesting deeper than 10000 "
       "levels\n\n"},
      {nested(20000, ""),
       "XML: Parse error on the line 1 column 30002 near \"<e\": nesting deeper than 10000 "
       "levels\n\n"},
      {nested(10001, "\n"),
       "XML: Parse error on the line 10001 column 2 near \"<e\": nesting deeper than 10000 "
       "levels\n\n"},
  };
  for (auto const& c : cases) {
    // Only the end of each message is compared, since its head names the file; ASSERT_GE guards
    // substr, which throws when its start lies past the end. 20000 levels fail at the same column
    // as 10001, so the read stops at the first start tag that is too deep.
    std::string const error = quor::test::onSmallStack([&] { return readError(c.document); });
    ASSERT_GE(error.size(), c.error.size()) << error;
    EXPECT_EQ(error.substr(error.size() - c.error.size()), c.error);
  }
}

// Opening fails before anything is parsed, so the exception must be an Exc that is not a ParseExc;
// the ParseExc handler stands first because a handler of the base class would also take a
// ParseExc.
TEST(XmlReader, MissingFileIsAnExceptionOfTheBaseClass) {
  xml_parser p;
  try {
    p.parse("/nonexistent/x.xml");
    ADD_FAILURE() << "no error";
  } catch (quor::exc::ParseExc const&) {
    ADD_FAILURE() << "a parse exception";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(e.getMsg(), "Could not open file /nonexistent/x.xml");
  }
}

TEST(XmlReader, ReadErrorIsReportedWithTheFile) {
  xml_parser p;
  try {
    p.parse("/tmp");
    ADD_FAILURE() << "no error";
  } catch (quor::exc::ParseExc const& e) {
    EXPECT_EQ(
        e.getMsg(),
        "In file /tmp in line 1 ! XML: could not read the input on the line 1: Is a directory\n\n");
  }
}

// The scanner and grammar state is process-wide; every parse starts afresh,
// whatever the parse before left behind.
TEST(XmlReader, ParseAfterFailureStartsFresh) {
  // fresh is good's tree from a parser of its own, the reference for both checks below.
  std::string const good = "<a x='1'>\n  <b>t</b>\n</a>";
  std::string const fresh = dump(*readXml(good));
  xml_parser p;
  TempFile ok(good);
  // p holds good's tree before the first bad document is read.
  p.parse(ok.path());
  // Each bad document fails at a different place: an unclosed value, an unfinished declaration, an
  // unfinished comment, a disallowed reference, a cut-off attribute, a blank after "</" and an end
  // tag that does not match.
  for (std::string bad : {"<a>\n<b x=\"open", "<?xml version='1.0'", "<a><!-- x", "<a>&#0;<b><c>",
                          "<a x='1' x", "<a x='1'></ ", "<a x='1'>x</b>"}) {
    SCOPED_TRACE(bad);
    TempFile f(bad);
    EXPECT_THROW(p.parse(f.path()), quor::exc::ParseExc);
    EXPECT_EQ(dump(*p.get()), fresh);  // the failed parse kept the tree
    // A new parser reads the good document after each failure, which shows that the failed parse
    // left nothing in the shared state that changes the next tree.
    xml_parser other;
    other.parse(ok.path());
    EXPECT_EQ(dump(*other.get()), fresh);
  }
}

TEST(XmlReader, EchoesTheDocumentAboveLevelThree) {
  std::ostringstream err;
  // cerr is sent to err and the log level set to 4, then both are restored; old keeps the original
  // buffer.
  auto* old = std::cerr.rdbuf(err.rdbuf());
  int const level = quor::aux::loglevel();
  quor::aux::loglevel() = 4;
  readXml("<?xml version=\"1.0\"?><!--c--><a b=\"&amp;\" c=''><d>  t </d></a>");
  quor::aux::loglevel() = level;
  std::cerr.rdbuf(old);
  // The expected text fixes the echo's form: markup tokens on lines of their own, attribute values
  // without quotes and with their references undecoded, and the text of d with its blanks kept.
  EXPECT_EQ(err.str(),
            "\n<?xml version=\"1.0\"?>\n<!--c-->\n<a b=&amp; c=>\n\n<d>\n  t \n</d>\n\n</a>\n");
}

// Keeps the elements below depth `keepBelow` and records what it is told,
// as "+name@depth", "-name@depth" and, for a skipped element,
// "~name:line<holder:line@depth"; throws when it opens `failOn`.
class Recording : public element_consumer {
 public:
  // keepBelow is the depth below which closed elements are kept; failOn names the element whose
  // opening throws, and the empty default matches none of the names in these tests.
  explicit Recording(std::size_t keepBelow, std::string failOn = "")
      : keepBelow_(keepBelow), failOn_(std::move(failOn)) {}
  bool opened(midi_xml& e, std::size_t depth) override {
    // The throw comes before the event is recorded, so the failing element never appears in
    // events, which AConsumersErrorEndsTheReadWithFileAndLine checks.
    if (e.name_ == failOn_) throw quor::exc::ParseExc(QUOR_ORIGIN, "refused " + e.name_);
    events += "+" + e.name_ + "[" + std::to_string(e.attributes_.size()) + "]@" +
              std::to_string(depth) + " ";
    // Answering false for an element named skip asks for its content to be skipped; its
    // descendants then reach skipped() instead of opened().
    return e.name_ != "skip";
  }
  bool closed(std::shared_ptr<midi_xml> const& e, std::size_t depth) override {
    events += "-" + e->name_ + "@" + std::to_string(depth) + " ";
    // true keeps the element in the tree when it is deeper than keepBelow_: with keepBelow_ 1, b
    // and c at depth 2 are kept while each a at depth 1 is released.
    if (depth > keepBelow_) return true;
    if (depth > 0) released.push_back(e);  // the root stays whatever the answer
    return false;
  }
  void skipped(std::string const& name, int line, std::string const& holder, int holderLine,
               std::size_t depth) override {
    events += "~" + name + ":" + std::to_string(line) + "<" + holder + ":" +
              std::to_string(holderLine) + "@" + std::to_string(depth) + " ";
  }
  std::string events;
  // Weak pointers, so that holding them does not keep a released element alive; the tests check
  // that each has expired once the parse returns.
  std::vector<std::weak_ptr<midi_xml>> released;

 private:
  std::size_t keepBelow_;
  std::string failOn_;
};

TEST(XmlReader, HandsElementsToAConsumerAndReleasesThoseItDoesNotKeep) {
  TempFile f("<r><a x=\"1\" y=\"2\"><b>t</b><c/></a><a/>text</r>");
  // With keepBelow 1, only elements at depth 2 and deeper are kept, and all of them lie inside the
  // released a elements; the text directly under r stays in the tree.
  Recording consumer(1);
  xml_parser p;
  p.parse(f.path(), consumer);
  // Opened with all its attributes, before any child; closed after them.
  EXPECT_EQ(consumer.events, "+r[0]@0 +a[2]@1 +b[0]@2 -b@2 +c[0]@2 -c@2 -a@1 +a[0]@1 -a@1 -r@0 ");
  EXPECT_EQ(dump(*p.get()), "r{\"text\"}");
  // The two released elements are the two a; nothing else holds them once the parse returns, so
  // both weak pointers have expired.
  ASSERT_EQ(consumer.released.size(), 2u);
  for (auto const& e : consumer.released) EXPECT_TRUE(e.expired());

  // Keeping everything gives the whole tree.
  Recording all(0);
  // The same parser reads again, and its tree is replaced by the new one.
  p.parse(f.path(), all);
  EXPECT_EQ(dump(*p.get()), dump(*readXml("<r><a x=\"1\" y=\"2\"><b>t</b><c/></a><a/>text</r>")));
}

TEST(XmlReader, AConsumerSkipsContentThatIsStillChecked) {
  std::string const document = "<r><skip a=\"1\">t<b><c/></b></skip><d>u</d></r>";
  TempFile f(document);
  Recording consumer(0);
  xml_parser p;
  p.parse(f.path(), consumer);
  // The skipped element keeps its attributes but no content, and its descendants are told only
  // through skipped(), with their depths; d after it is opened as usual.
  EXPECT_EQ(consumer.events,
            "+r[0]@0 +skip[1]@1 ~b:1<skip:1@2 ~c:1<b:1@3 -skip@1 +d[0]@1 -d@1 -r@0 ");
  EXPECT_EQ(dump(*p.get()), "r{skip[a=1],d{\"u\"}}");
  // Each skipped element is told with its line and the one that holds it.
  TempFile lines("<r>\n<skip>\n<b>\n<c/><c\n/></b><d/>\n</skip></r>");
  Recording told(0);
  p.parse(lines.path(), told);
  EXPECT_EQ(told.events,
            "+r[0]@0 +skip[0]@1 ~b:3<skip:2@2 ~c:4<b:3@3 ~c:4<b:3@3 ~d:5<skip:2@2 -skip@1 -r@0 ");

  // The skipped content is read as XML all the same: its errors are the
  // errors of a whole read, at the same line and column. An attribute given
  // twice is found among few attributes and among many alike.
  std::string many;
  // Twenty empty attributes, a to t, so the added c='' repeats one of many.
  for (char c = 'a'; c <= 't'; ++c) many += std::string(" ") + c + "=''";
  // Long tokens, whose text is not kept there, as well.
  std::string const l(150, 'x');
  struct {
    std::string inner;
    char const* fault;
  } const cases[] = {
      {"<b x=\"&#0;\"/>", "(&#0;)"},
      {"<b x='1' y='2' x='3'/>", "The attribute x is given twice"},
      {"<b" + many + " c=''/>", "The attribute c is given twice"},
      {"<b x=\"" + l + "&#0;&#1;\"/>", "(&#0;)"},
      {"<b x='1' x='" + l + "&#0;'/>", "The attribute x is given twice"},
      {"<b x='" + l + "<'/>", "A \"<\" in an attribute value"},
      {l + "\n&#1;" + l, "(&#1;)"},
      {l + "]]" + l + "]]>", "A \"]]>\" outside a CDATA section"},
      {"<b>" + l + "\xC3(</b>", "Bytes that are no UTF-8"},
      {"<![CDATA[" + l + "]]", "A CDATA section without its end"},
      {"<?pi " + l + "?\x01", "A control character"},
      {"<!--" + l + "--" + l, "A comment without its end"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.inner);
    TempFile broken("<r><skip>\n" + c.inner + "</skip></r>");
    // Reads broken once through a Recording that skips the content and once without a consumer,
    // and returns the whole message, or an empty string when the read succeeds.
    auto errorOf = [&](bool skip) {
      Recording skipping(0);
      xml_parser q;
      try {
        skip ? q.parse(broken.path(), skipping) : q.parse(broken.path());
      } catch (quor::exc::Exc const& e) {
        return std::string(e.what());
      }
      return std::string();
    };
    std::string const skippedError = errorOf(true);
    EXPECT_EQ(skippedError, errorOf(false));
    // Equal messages alone would also pass if both reads succeeded; finding the fault shows the
    // error is the one meant.
    EXPECT_NE(skippedError.find(c.fault), std::string::npos) << skippedError;
  }
}

TEST(XmlReader, AConsumersErrorEndsTheReadWithFileAndLine) {
  TempFile f("<r>\n<a/>\n<stop/>\n<a/></r>");
  Recording consumer(0, "stop");
  xml_parser p;
  try {
    p.parse(f.path(), consumer);
    FAIL() << "no error";
  } catch (quor::exc::ParseExc const& e) {
    std::string const what = e.what();
    // The consumer's exception comes out with the file and the line of stop in front of its own
    // text.
    EXPECT_NE(what.find("In file " + f.path() + " in line 3 ! "), std::string::npos) << what;
  }
  // As after a parse error, the parser holds no tree, and events end with the a that came before
  // stop.
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_EQ(consumer.events, "+r[0]@0 +a[0]@1 -a@1 ");
}

}  // namespace
}  // namespace quor::xml::test
