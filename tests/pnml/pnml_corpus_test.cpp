// Every model of the corpus read as the contest published it: the symmetric
// nets with the sizes the corpus lists and every declaration in place, the
// place/transition nets with one net element per document element.

#include "pnml_test_util.h"

#include <quor/auxi/auxi.h>
#include <quor/xml/xml_parser.h>

#include <fstream>
#include <set>
#include <sstream>

namespace quor::pnml::test {
namespace {

// Corpus directory, built from the QUOR_CORPUS macro; the trailing slash lets an instance name and
// ".pnml" be appended directly.
std::string const kMcc = std::string(QUOR_CORPUS) + "/mcc/";

// One row of sizes.csv: the instance's file name without ".pnml" and the place, transition and arc
// counts its net must have once read.
struct Sizes {
  std::string instance;
  std::size_t places, transitions, arcs;
};

// Reads sizes.csv. If the file cannot be opened, the first getline already fails and the result is
// empty, which the test turns into a failed assertion rather than a silent pass.
std::vector<Sizes> colouredInstances() {
  std::ifstream in(kMcc + "sizes.csv");
  std::vector<Sizes> out;
  std::string line;
  // The first line names the columns and holds no numbers, so it is read and dropped before the
  // loop.
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    quor::aux::tokenize(line, fields, ",");
    // Lines with fewer than four fields, a blank last line for instance, are skipped. A
    // non-numeric count makes std::stoul throw and fails the test.
    if (fields.size() < 4) continue;
    out.push_back(
        Sizes{fields[0], std::stoul(fields[1]), std::stoul(fields[2]), std::stoul(fields[3])});
  }
  return out;
}

// Parentheses, brackets and braces close in order.
bool balanced(std::string const& text) {
  // A stack of the openers not yet closed: each closer must match the top one, and the text is
  // balanced only if nothing is left open. "(a[b])" passes, "(]" fails at the ']', "((" fails at
  // the end. Quotes are not treated specially.
  std::string open;
  for (char c : text) {
    if (c == '(' || c == '[' || c == '{') open += c;
    if (c == ')' || c == ']' || c == '}') {
      char const want = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (open.empty() || open.back() != want) return false;
      open.pop_back();
    }
  }
  return open.empty();
}

TEST(PnmlCorpus, SymmetricNetsAreReadWithTheirSizesAndDeclarations) {
  auto const instances = colouredInstances();
  ASSERT_FALSE(instances.empty());
  for (auto const& model : instances) {
    SCOPED_TRACE(model.instance);
    Read r = readFile(kMcc + model.instance + ".pnml");
    ASSERT_EQ(r.error, "");
    auto const& net = *r.net;
    EXPECT_EQ(net.type_, quor::andl::NetType::COLPN);
    EXPECT_EQ(net.places_->size(), model.places);
    EXPECT_EQ(net.transitions_->size(), model.transitions);
    EXPECT_EQ(net.nrArcs(), model.arcs);

    // Names of all declared colour sets, so that every variable's and place's colour set can be
    // checked to be one of them by membership.
    std::set<std::string> sets;
    for (auto const& c : *net.colorsets_) {
      EXPECT_FALSE(c->definition_.empty()) << c->name_;
      EXPECT_TRUE(balanced(c->definition_)) << c->definition_;
      sets.insert(c->name_);
    }
    for (auto const& v : *net.variables_) EXPECT_EQ(sets.count(v->colorset_), 1u) << v->name_;
    for (auto const& p : *net.places_) {
      EXPECT_EQ(sets.count(p->colorset_), 1u) << p->name_;
      EXPECT_TRUE(balanced(p->marking_)) << p->marking_;
    }
    for (auto const& t : *net.transitions_) {
      EXPECT_TRUE(balanced(t->guard_)) << t->guard_;
      for (auto const& u : *t->updates_) {
        EXPECT_FALSE(u->value_.empty());
        EXPECT_TRUE(balanced(u->value_)) << u->value_;
      }
    }
  }
}

// The number of elements of a name anywhere in a tree.
std::size_t countElements(quor::xml::midi_xml const& e, std::string const& name) {
  // Counts this element if its name matches, then recurses into the children that hold an element;
  // text children add nothing. The recursion is as deep as the tree.
  std::size_t n = e.name_ == name ? 1 : 0;
  for (auto const& c : e.children_)
    if (c.element_) n += countElements(*c.element_, name);
  return n;
}

TEST(PnmlCorpus, PlaceTransitionNetsHaveOneNetElementPerDocumentElement) {
  // Each model is parsed twice: once as plain XML to count its place, transition and arc elements,
  // and once by the reader to count the net's members.
  for (std::string const model : {"Philosophers-PT-000005", "SharedMemory-PT-000005"}) {
    SCOPED_TRACE(model);
    quor::xml::xml_parser xml;
    xml.parse(kMcc + model + ".pnml");
    Read r = readFile(kMcc + model + ".pnml");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.net->type_, quor::andl::NetType::PN);
    EXPECT_EQ(r.net->places_->size(), countElements(*xml.get(), "place"));
    EXPECT_EQ(r.net->transitions_->size(), countElements(*xml.get(), "transition"));
    EXPECT_EQ(r.net->nrArcs(), countElements(*xml.get(), "arc"));
    EXPECT_GT(r.net->nrArcs(), 0u);
  }
}

}  // namespace
}  // namespace quor::pnml::test
