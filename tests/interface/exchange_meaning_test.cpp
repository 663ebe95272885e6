// What a caller of the exchange formats reads after a call: the net a PRISM
// text gives (its bounds read as documented), the PNML and LoLA texts of a
// net and their refusals, and a PNML document read back.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/pnml/pnml_writer.h>
#include <quor/prism/prism_parser.h>
#include <quor/xml/xml_parser.h>
#include <quor/xml/xml_tree.h>
#include <quor/xml/xml_writer.h>

#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/meaning.h"

namespace {

namespace qa = quor::andl;
using std::make_shared;
using std::string;

std::shared_ptr<qa::Net> readPrism(string const& text, bool accepted = true) {
  bool answered = !accepted;
  auto net = quor_interface::readText<quor::prism::parser>(text, "model.prism", &answered);
  EXPECT_EQ(accepted, answered) << text;
  return net;
}

string markingOf(qa::Net const& net, string const& place) {
  for (auto const& p : *net.places_)
    if (p->name_ == place) return p->marking_;
  return "<no place " + place + ">";
}

// A variable's bounds (read as restored: the first ".." after the low
// bound's first token separates the bounds, the high bound is dropped) give
// the place's marking: the init expression, else the low bound.
TEST(ExchangeMeaning, PrismBoundsGiveTheMarking) {
  struct Row {
    char const* declaration;
    char const* marking;
  };
  Row const rows[] = {
      {"x : [0 .. M .. 9];", "0"}, {"x : [0..N..];", "0"},   {"x : [0..N .. 2] init 1;", "1"},
      {"x : [a..b..c];", "a"},     {"x : [0.5..2];", "0.5"}, {"x : [2*k..9] init k+1;", "k+1"},
      {"x : int;", "0"},
  };
  for (Row const& row : rows) {
    auto const net = readPrism(string("ctmc\nconst int M = 9; const int N; const int k = 1;\n"
                                      "module m\n") +
                               row.declaration + "\n[] x>0 -> 1 : (x'=x-1);\nendmodule\n");
    EXPECT_EQ(row.marking, markingOf(*net, "x")) << row.declaration;
  }
}

// The worked model: constants, places and the transitions of every
// alternative, labelled or numbered, with their conditions and updates.
TEST(ExchangeMeaning, PrismCommandsBecomeTransitions) {
  auto const net = readPrism(
      "ctmc const double r = 0.5; module m x : [0..5] init 2;\n"
      "[] x>0 -> r*x : (x'=x-1) + 2 : (x'=x+1);\n"
      "[go] x<=3 & x>1 -> 1.5 : (x'=2*x);\n"
      "[go] x>=1 -> true; endmodule\n");
  EXPECT_EQ(qa::NetType::SPN, net->type_);
  EXPECT_EQ("prism", net->name_);
  EXPECT_EQ("2", markingOf(*net, "x"));
  std::vector<string> names;
  for (auto const& t : *net->transitions_) names.push_back(t->name_);
  EXPECT_EQ((std::vector<string>{"T_0", "T_1", "go_0", "go_1"}), names);
  qa::Transition const& t0 = *net->transitions_->front();
  EXPECT_EQ("r*x", t0.function_);
  ASSERT_EQ(1u, t0.conditions_->size());
  EXPECT_EQ(qa::CondType::GREATER_EQUAL, t0.conditions_->front()->type_);
  EXPECT_EQ("(0)+1", t0.conditions_->front()->value_);
  ASSERT_EQ(1u, t0.updates_->size());
  EXPECT_EQ(qa::UpdateType::DECREASE, t0.updates_->front()->type_);
  EXPECT_EQ("1", t0.updates_->front()->value_);
  qa::Transition const& go0 = **std::next(net->transitions_->begin(), 2);
  ASSERT_EQ(1u, go0.updates_->size());
  EXPECT_EQ(qa::UpdateType::ASSIGN, go0.updates_->front()->type_);
  EXPECT_EQ("2*x", go0.updates_->front()->value_);

  for (char const* refused : {"dtmc module m x : [0..1]; endmodule",
                              "ctmc module m x : [0..1];\n"
                              "[] x==1 -> 1 : (x'=0); endmodule"}) {
    readPrism(refused, false);
  }
}

namespace qx = quor::xml;

string writeXml(std::shared_ptr<qx::midi_xml> const& root) {
  std::ostringstream out;
  EXPECT_TRUE(qx::writer(root)(out));
  return out.str();
}

// The XML tree as written: the declaration, an element without children as
// an empty-element tag, a text on its own line two blanks deeper; read back
// to the same tree. Markup characters in values and texts are written
// escaped, where the documented writer writes them unchanged: unchanged, a
// value holding a double quote or a text holding "<" is no XML document.
TEST(ExchangeMeaning, XmlTreeIsWrittenAndReadBack) {
  auto root =
      std::make_shared<qx::midi_xml>("pnml", std::vector<qx::midi_xml_attribute>{{"xmlns", "u"}},
                                     std::vector<qx::midi_xml_node>{});
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<pnml xmlns=\"u\"/>\n", writeXml(root));

  auto text =
      std::make_shared<qx::midi_xml>("text", std::vector<qx::midi_xml_attribute>{},
                                     std::vector<qx::midi_xml_node>{qx::midi_xml_node("3")});
  root->children_.push_back(qx::midi_xml_node(text));
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<pnml xmlns=\"u\">\n  <text>\n    3\n  </text>\n</pnml>\n",
            writeXml(root));

  root->attributes_.push_back({"note", "a \"b\" & <c>"});
  *text->children_.front().text_ = "x < y & z";
  string const written = writeXml(root);
  EXPECT_EQ(string::npos, written.find("\"b\"")) << written;
  EXPECT_EQ(string::npos, written.find("x < y")) << written;

  quor::test::TempDir dir("quor-meaning");
  string const file = dir.path() + "/tree.xml";
  std::ofstream(file) << written;
  qx::xml_parser parser;
  parser.parse(file);
  ASSERT_NE(nullptr, parser.get());
  EXPECT_EQ(written, writeXml(parser.root_));
}

std::shared_ptr<qa::Net> placeTransitionNet() {
  auto net = make_shared<qa::Net>();
  net->type_ = qa::NetType::PN;
  net->name_ = "n";
  auto place = [&](char const* name, char const* marking) {
    auto p = make_shared<qa::Place>();
    p->name_ = name;
    p->marking_ = marking;
    net->places_->push_back(p);
  };
  place("p", "6/4*2");
  place("q", "5-3");
  place("r", "");
  auto t = make_shared<qa::Transition>(qa::TrType::NONE, "t", "", nullptr,
                                       new std::list<std::shared_ptr<qa::Update>>, "");
  t->addUpdate("p", "1", qa::UpdateType::DECREASE);
  t->addUpdate("q", "10/5", qa::UpdateType::INCREASE);
  net->transitions_->push_back(t);
  return net;
}

// The PNML text: markings and weights computed, the empty marking 0, arc
// ids in transition and update order, arcs in the direction of their
// update; read back as the same places and transitions.
TEST(ExchangeMeaning, PnmlWrittenAndReadBack) {
  quor::functions::FunctionRegistry registry;
  std::ostringstream out;
  ASSERT_TRUE(quor::pnml::writer(placeTransitionNet(), registry)(out));
  // The document without its layout: texts are written on lines of their own.
  string text;
  for (char c : out.str())
    if (c != '\n' && c != ' ') text += c;
  for (char const* piece :
       {"id=\"_a_1\"", "id=\"_a_2\"",
        "<placeid=\"p\"><name><text>p</text></name>"
        "<initialMarking><text>3</text>",
        "<placeid=\"r\"><name><text>r</text></name><initialMarking><text>0</text>",
        "<inscription><text>2</text>", "DefaultPage"})
    EXPECT_NE(string::npos, text.find(piece)) << piece << " in\n" << text;
  EXPECT_NE(string::npos, text.find("source=\"p\"target=\"t\"")) << text;
  EXPECT_NE(string::npos, text.find("source=\"t\"target=\"q\"")) << text;

  auto const back = quor_interface::readText<quor::pnml::parser>(out.str(), "net.pnml");
  EXPECT_EQ(qa::NetType::PN, back->type_);
  ASSERT_EQ(3u, back->places_->size());
  EXPECT_EQ("p", back->places_->front()->name_);
  EXPECT_EQ("3", back->places_->front()->marking_);
  ASSERT_EQ(1u, back->transitions_->size());
  EXPECT_EQ(2u, back->nrArcs());
}

// The refusals of both writers name the element and the field; a refused
// PNML document leaves the stream untouched. Where the documented writers
// cut a value that is no whole number toward zero (3/2 written as 1), write
// a negative marking, and (LoLA) answer a coloured net with true and no
// text, these refuse it naming the element: a net written with a cut or
// negative value is another net or no valid document, and nothing written
// is no success.
TEST(ExchangeMeaning, WritersRefuseWhatTheirFormatCannotHold) {
  quor::functions::FunctionRegistry registry;
  auto conditioned = placeTransitionNet();
  conditioned->transitions_->front()->conditions_ =
      std::make_unique<std::list<std::shared_ptr<qa::Condition>>>();
  auto c = make_shared<qa::Condition>();
  c->type_ = qa::CondType::GREATER_EQUAL;
  c->place_ = "p";
  c->value_ = "1";
  conditioned->transitions_->front()->conditions_->push_back(c);
  auto coloured = placeTransitionNet();
  coloured->type_ = qa::NetType::COLPN;

  std::ostringstream pnml;
  EXPECT_EQ("pnml doesn't support special arcs!", quor_interface::thrownMessage([&] {
              quor::pnml::writer(conditioned, registry)(pnml);
            }));
  EXPECT_EQ("", pnml.str());
  EXPECT_EQ("Net::output - type_ is not supported!",
            quor_interface::thrownMessage([&] { quor::pnml::writer(coloured, registry)(pnml); }));

  std::ostringstream lola;
  EXPECT_EQ("lola doesn't support special arcs!", quor_interface::thrownMessage([&] {
              quor::lola::writer(conditioned, registry)(lola);
            }));
  std::ostringstream none;
  EXPECT_EQ("Net::output - type is not supported!",
            quor_interface::thrownMessage([&] { quor::lola::writer(coloured, registry)(none); }));
  EXPECT_EQ("", none.str());

  auto half = placeTransitionNet();
  half->places_->front()->marking_ = "3/2";
  std::ostringstream cut;
  EXPECT_EQ("Place::output - marking_ of p (3/2) has the value 1.5, which is not a whole number!",
            quor_interface::thrownMessage([&] { quor::pnml::writer(half, registry)(cut); }));
  EXPECT_EQ("", cut.str());
  auto negative = placeTransitionNet();
  negative->places_->back()->marking_ = "-4/2";
  EXPECT_EQ("Place::output - marking_ of r is -2; PNML markings are not negative!",
            quor_interface::thrownMessage([&] { quor::pnml::writer(negative, registry)(cut); }));
  EXPECT_EQ("Place::output - marking of p (3/2) has the value 1.5, which is not a whole number!",
            quor_interface::thrownMessage([&] { quor::lola::writer(half, registry)(cut); }));
}

// The LoLA text: places with their markings computed, the constants the net
// names, weights truncated.
TEST(ExchangeMeaning, LolaTextComputesMarkingsAndWeights) {
  quor::functions::FunctionRegistry registry;
  auto net = placeTransitionNet();
  auto n = make_shared<qa::Constant>();
  n->type_ = qa::ConstantType::INT;
  n->name_ = "N";
  n->values_ = {"3"};
  net->constants_->push_back(n);
  net->places_->front()->marking_ = "2*N";
  std::ostringstream out;
  ASSERT_TRUE(quor::lola::writer(net, registry)(out));
  string const text = out.str();
  EXPECT_NE(string::npos, text.find("p:6")) << text;
  EXPECT_NE(string::npos, text.find("q:2")) << text;
  EXPECT_NE(string::npos, text.find("PRODUCE q:2")) << text;
  EXPECT_NE(string::npos, text.find("TRANSITION t")) << text;
  EXPECT_NE(nullptr, registry.lookUpFunction("N")) << "the net's constants are registered";
}

}  // namespace
