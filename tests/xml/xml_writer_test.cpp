// The XML writer: its layout, its escaping (every document it writes reads
// back to the same tree), its failures, and trees too deep for recursion.

#include "xml_test_util.h"

#include <quor/xml/xml_writer.h>

#include <iostream>
#include <sstream>

namespace quor::xml::test {
namespace {

std::string written(std::shared_ptr<midi_xml> root) {
  std::ostringstream os;
  EXPECT_TRUE(writer(std::move(root))(os));
  return os.str();
}

TEST(XmlWriter, Layout) {
  midi_xml_node skipped(std::string("x"));
  skipped.kind_ = 7;
  midi_xml_node empty(std::shared_ptr<midi_xml>{});
  auto text = element("text", {}, {midi_xml_node("3")});
  auto root = element("pnml", {{"xmlns", "u"}},
                      {midi_xml_node(element("a", {{"b", "1"}, {"c", ""}})),
                       midi_xml_node(element("m", {}, {midi_xml_node(text)})),
                       midi_xml_node(element("s", {}, {skipped, empty}))});
  EXPECT_EQ(written(root),
            "<?xml version=\"1.0\"?>\n"
            "<pnml xmlns=\"u\">\n"
            "  <a b=\"1\" c=\"\"/>\n"
            "  <m>\n"
            "    <text>\n"
            "      3\n"
            "    </text>\n"
            "  </m>\n"
            "  <s>\n"
            "  </s>\n"
            "</pnml>\n");
  EXPECT_EQ(written(element("pnml", {{"xmlns", "u"}})),
            "<?xml version=\"1.0\"?>\n<pnml xmlns=\"u\"/>\n");
}

// Whatever a text or an attribute value holds, the written document is
// well-formed and reads back to the same values.
TEST(XmlWriter, EscapesSoThatValuesRoundTrip) {
  std::string const values[] = {
      "a&b",
      "<p>",
      "say \"hi\"",
      "x'y",
      "&amp;",
      " lead",
      "trail\t",
      "\n",
      " ",
      "a\nb",
      "\r\n x \r\n",
      "tab\there",
      "\xCE\xB1\xCE\xB2",
  };
  for (auto const& v : values) {
    SCOPED_TRACE(v);
    auto root = element("r", {{"v", v}}, {midi_xml_node(v)});
    std::string const document = written(root);
    auto back = readXml(document);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->attributes_.size(), 1u);
    EXPECT_EQ(back->attributes_[0].value_, v);
    ASSERT_EQ(back->children_.size(), 1u);
    ASSERT_TRUE(back->children_[0].text_);
    EXPECT_EQ(*back->children_[0].text_, v);
  }
  EXPECT_EQ(written(element("r", {{"v", "<\"&\n>"}}, {midi_xml_node(" a<&>\"b ")})),
            "<?xml version=\"1.0\"?>\n<r v=\"&lt;&quot;&amp;&#10;&gt;\">\n"
            "  &#32;a&lt;&amp;&gt;&quot;b&#32;\n</r>\n");
}

// A tree read from a file and written again reads back to the same tree; two
// texts in a row come back as one.
TEST(XmlWriter, RereadGivesTheSameTree) {
  std::string const document =
      "<pnml a=\"&amp;1\"><net id='n'><name><text>x &lt; y</text></name><page/></net>"
      "<t>one<b/>two</t></pnml>";
  auto root = readXml(document);
  EXPECT_EQ(dump(*readXml(written(root))), dump(*root));
  auto twoTexts = element("r", {}, {midi_xml_node("a"), midi_xml_node("b")});
  EXPECT_EQ(dump(*readXml(written(twoTexts))), "r{\"a\n  b\"}");
}

TEST(XmlWriter, FailuresAnswerFalse) {
  std::ostringstream os;
  EXPECT_FALSE(writer(nullptr)(os));
  EXPECT_FALSE(writer(nullptr)(std::string("/tmp/never-written.xml")));
  EXPECT_EQ(os.str(), "");

  std::ostringstream out;
  auto* old = std::cout.rdbuf(out.rdbuf());
  bool const ok = writer(element("a"))(std::string("/nonexistent/dir/a.xml"));
  std::cout.rdbuf(old);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.str(), "Error opening file /nonexistent/dir/a.xml\n");

  std::ostream broken(nullptr);  // a stream whose every write fails
  EXPECT_FALSE(writer(element("a"))(broken));

  TempFile f("old content");
  EXPECT_TRUE(writer(element("a"))(f.path()));
  EXPECT_EQ(f.read(), "<?xml version=\"1.0\"?>\n<a/>\n");
}

std::shared_ptr<midi_xml> chain(int depth) {
  auto root = element("e");
  midi_xml* inner = root.get();
  for (int i = 1; i < depth; ++i) {
    inner->children_.emplace_back(element("e"));
    inner = inner->children_.back().element_.get();
  }
  return root;
}

// Trees deeper than any document the reader accepts are written, and far
// deeper ones released, without recursion.
TEST(XmlWriter, DeepTreesAreWrittenAndReleasedWithoutRecursion) {
  std::size_t const depth = 5000;
  std::ostringstream os;
  EXPECT_TRUE(writer(chain(static_cast<int>(depth)))(os));
  // The declaration; "<e>" and "</e>" at indent 2i for every level but the
  // last, which is "<e/>".
  std::size_t const expected =
      22 + 4 * (depth - 2) * (depth - 1) / 2 + 9 * (depth - 1) + 2 * (depth - 1) + 5;
  EXPECT_EQ(os.str().size(), expected);

  auto deep = chain(1000000);
  deep.reset();
}

// Copies of elements and nodes share what is below them.
TEST(XmlTree, CopiesShareTheirChildren) {
  auto child = element("c");
  std::vector<midi_xml_node> children{midi_xml_node(child)};
  midi_xml a("a", {}, children), b("b", {}, children);
  child->children_.emplace_back("t");
  EXPECT_EQ(dump(a), "a{c{\"t\"}}");
  EXPECT_EQ(dump(b), "b{c{\"t\"}}");
  midi_xml copy = a;
  copy.children_.clear();
  EXPECT_EQ(dump(a), "a{c{\"t\"}}");
  EXPECT_EQ(child.use_count(), 4);  // child, the list, a and b; the copy let go
}

}  // namespace
}  // namespace quor::xml::test
