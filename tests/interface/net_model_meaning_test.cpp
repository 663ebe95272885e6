// What a caller of the net model, the net builder and the ANDL reader and
// writer reads after a call: the counts and fields of a net, the builder's
// refusals and positions, the net a text gives and the text a net gives.

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>
#include <quor/andl/net.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/meaning.h"

namespace {

using namespace quor::andl;
using std::list;
using std::make_shared;
using std::shared_ptr;
using std::string;

std::shared_ptr<Net> readAndl(string const& text) {
  bool accepted = false;
  auto net = quor_interface::readText<andl_parser>(text, "net.andl", &accepted);
  EXPECT_TRUE(accepted) << text;
  return net;
}

string writeAndl(std::shared_ptr<Net> const& net) {
  std::ostringstream out;
  EXPECT_TRUE(writer(net)(out));
  return out.str();
}

// The transition made from two lists (restored to take plain lists of
// shared arcs): it owns them, counts their non-null entries as arcs, and is
// not reversible; a null list counts none.
TEST(NetModelMeaning, TransitionOwnsTheListsItIsMadeFrom) {
  auto* updates = new list<shared_ptr<Update>>;
  auto const t = make_shared<Transition>(TrType::STOCHASTIC, "t", "", nullptr, updates, "1");
  EXPECT_EQ(updates, t->updates_.get());
  EXPECT_EQ(nullptr, t->conditions_.get());
  EXPECT_FALSE(t->reversible_);
  t->addUpdate("p", "2", UpdateType::DECREASE);
  t->addUpdate("q", "1", UpdateType::INCREASE);
  t->updates_->push_back(nullptr);
  ASSERT_EQ(3u, updates->size());
  EXPECT_EQ('-', updates->front()->op_);
  EXPECT_EQ("p", updates->front()->place_);
  EXPECT_EQ('+', (*std::next(updates->begin()))->op_);

  Net net;
  EXPECT_EQ(0u, net.nrArcs());
  net.transitions_.reset();
  EXPECT_EQ(0u, net.nrArcs()) << "no transition list";
  net.transitions_ = std::make_unique<list<shared_ptr<Transition>>>();
  net.transitions_->push_back(t);
  net.transitions_->push_back(nullptr);
  EXPECT_EQ(2u, net.nrArcs()) << "null entries are not arcs";

  string name = "C", def = "{1..3}";
  ColorsetType kind = ColorsetType::INT;
  EXPECT_TRUE(Colorset(name, def, kind).cyclic_);
}

// The net builder refuses a second element of one name and keeps the first;
// value sets get the next position, a name registered again keeps its
// first, and the net lists every registration.
TEST(NetModelMeaning, BuilderKeepsNamesUniqueAndNumbersValueSets) {
  simple_net_builder b;
  EXPECT_EQ("all", b.lastRegisteredGroup());
  auto p = make_shared<Place>();
  p->name_ = "p";
  p->marking_ = "1";
  b.addPlace(p);
  auto again = make_shared<Place>();
  again->name_ = "p";
  again->marking_ = "2";
  EXPECT_EQ("non unique identifier: p",
            quor_interface::thrownMessage<quor::exc::ParseExc>([&] { b.addPlace(again); }));
  auto t = make_shared<Transition>(TrType::NONE, "p", "", nullptr, nullptr, "");
  b.addTransition(t);  // a place and a transition may share a name

  b.registerValueSet("a");
  b.registerValueSet("b");
  b.registerValueSet("a");
  EXPECT_EQ(0, b.getValueSetPosition("a"));
  EXPECT_EQ(1, b.getValueSetPosition("b"));
  EXPECT_EQ(0, b.getValueSetPosition("never"));

  auto const net = b.get();
  ASSERT_EQ(1u, net->places_->size());
  EXPECT_EQ("1", net->places_->front()->marking_);
  EXPECT_EQ(1u, net->transitions_->size());
  EXPECT_EQ((std::vector<string>{"a", "b", "a"}), *net->valueSets_);
}

// The ANDL reader: the elements, kinds and texts a net file gives.
TEST(NetModelMeaning, AndlTextGivesItsNet) {
  auto const net = readAndl(
      "spn [n] {\n"
      "constants: valuesets [main:alt] int N = [alt = 4];\n"
      "places: p = 1; q = 0;\n"
      "transitions: t : [p >= 1] & [q] : [p - 1] & [q + 1] : MassAction(k) ;\n"
      "}\n");
  EXPECT_EQ(NetType::SPN, net->type_);
  EXPECT_EQ("n", net->name_);
  ASSERT_EQ(1u, net->constants_->size());
  EXPECT_EQ((std::vector<string>{"", "4"}), net->constants_->front()->values_);
  EXPECT_EQ("all", net->constants_->front()->group_);
  ASSERT_EQ(1u, net->transitions_->size());
  Transition const& t = *net->transitions_->front();
  EXPECT_EQ(TrType::STOCHASTIC, t.type_);
  EXPECT_EQ("MassAction(k)", t.function_);
  ASSERT_EQ(2u, t.conditions_->size());
  EXPECT_EQ(CondType::GREATER_EQUAL, t.conditions_->front()->type_);
  EXPECT_EQ("1", t.conditions_->front()->value_);
  EXPECT_EQ(CondType::NONE, t.conditions_->back()->type_);
  ASSERT_EQ(2u, t.updates_->size());
  EXPECT_EQ(UpdateType::DECREASE, t.updates_->front()->type_);
  EXPECT_EQ(UpdateType::INCREASE, t.updates_->back()->type_);
  EXPECT_EQ("q", t.updates_->back()->place_);
  EXPECT_EQ(4u, net->nrArcs()) << "two conditions and two updates";
}

// The ANDL writer: exactly the lines of a net, also of one with the empty
// name (written "[]", the form the reader accepts, where the documented
// writer refuses it), and its refusal of a coloured class before any text
// is written.
TEST(NetModelMeaning, AndlWriterWritesExactLines) {
  auto net = make_shared<Net>();
  net->type_ = NetType::PN;
  net->name_ = "n";
  EXPECT_EQ("pn  [n]\n{\nconstants:\n}", writeAndl(net));
  net->name_ = "";
  EXPECT_EQ("pn  []\n{\nconstants:\n}", writeAndl(net));
  net->name_ = "n";

  net->transitions_->push_back(
      make_shared<Transition>(TrType::NONE, "t", "", nullptr, nullptr, ""));
  EXPECT_EQ("pn  [n]\n{\nconstants:\ntransitions:\n  t\n    : \n    : \n    ;\n\n}",
            writeAndl(net));

  struct Row {
    char const* what;
    NetType type;
    char const* name;
  };
  Row const refused[] = {{"coloured class", NetType::COLPN, "n"},
                         {"no class", static_cast<NetType>(16), "n"}};
  for (Row const& row : refused) {
    auto bad = make_shared<Net>();
    bad->type_ = row.type;
    bad->name_ = row.name;
    std::ostringstream out;
    writer const w(bad);
    EXPECT_THROW(w(out), quor::exc::Exc) << row.what;
    EXPECT_EQ("", out.str()) << row.what;
  }
}

}  // namespace
