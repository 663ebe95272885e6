// What a caller of the CANDL reader and writer reads after a call: the
// coloured net a text gives, and the text a coloured net gives, read back to
// the same net.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/candl/candl_parser.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interface/meaning.h"

namespace {

using namespace quor::andl;
using std::string;

// Parses the text through quor_interface::readText under the file name "net.candl", and records a
// non-fatal failure showing the text if the reader does not accept it; the net is returned either
// way.
std::shared_ptr<Net> readCandl(string const& text) {
  bool accepted = false;
  auto net = quor_interface::readText<quor::candl::candl_parser>(text, "net.candl", &accepted);
  EXPECT_TRUE(accepted) << text;
  return net;
}

// Writes the net into a string stream; the writer's call must answer true, but its text is
// returned even when it answers false.
string writeCandl(std::shared_ptr<Net> const& net) {
  std::ostringstream out;
  EXPECT_TRUE(quor::candl::writer(net)(out));
  return out.str();
}

// One net that touches every section: a constant over two value sets, an enum and an acyclic int
// colour set, two variables, functions with and without parameters, and a transition t with guard,
// conditions, updates and rate beside the bare transition u.
string const kNet =
    "colspn [my-net.2] {\n"
    "constants: valuesets [main : alt] int k = [alt = 2 : main = 1];\n"
    "colorsets: enum CS = {a, b}; acyclic int N = {1..5};\n"
    "variables: CS : x; N : n;\n"
    "colorfunctions: CS f(CS a, N b) { a }; CS g() { 1 };\n"
    "places: CS p = 1`a; N q = 1`all;\n"
    "transitions:\n"
    "  t {rev} {x != a} : [p {1`x}] & [q < {2`n}] : [p - {1`x}] & [q + {1`n}] : 0.5 ;\n"
    "  u : : ;\n"
    "}\n";

TEST(CandlMeaning, TextGivesItsColouredNet) {
  auto const net = readCandl(kNet);
  EXPECT_EQ(NetType::COLSPN, net->type_);
  EXPECT_EQ("my-net.2", net->name_);
  ASSERT_EQ(1u, net->constants_->size());
  // The values follow the order the valuesets list names: main's 1 comes before alt's 2, though
  // the text gives alt first.
  EXPECT_EQ((std::vector<string>{"1", "2"}), net->constants_->front()->values_);

  ASSERT_EQ(2u, net->colorsets_->size());
  Colorset const& cs = *net->colorsets_->front();
  EXPECT_EQ(ColorsetType::ENUM, cs.type_);
  // Stored definitions and guards lose their spaces, as "x != a" becomes "x!=a" below; the enum
  // set stays cyclic because only N was marked acyclic.
  EXPECT_EQ("{a,b}", cs.definition_);
  EXPECT_TRUE(cs.cyclic_);
  Colorset const& n = *net->colorsets_->back();
  EXPECT_EQ(ColorsetType::INT, n.type_);
  EXPECT_EQ("{1..5}", n.definition_);
  EXPECT_FALSE(n.cyclic_);

  ASSERT_EQ(2u, net->variables_->size());
  EXPECT_EQ("CS", net->variables_->front()->colorset_);
  ASSERT_EQ(2u, net->colorFunctions_->size());
  ColorFunction const& f = *net->colorFunctions_->front();
  EXPECT_EQ("CS", f.ret_);
  EXPECT_EQ((std::vector<std::pair<string, string>>{{"CS", "a"}, {"N", "b"}}), f.params_);
  EXPECT_EQ("a", f.body_);
  EXPECT_TRUE(net->colorFunctions_->back()->params_.empty());

  ASSERT_EQ(2u, net->transitions_->size());
  Transition const& t = *net->transitions_->front();
  EXPECT_TRUE(t.reversible_);
  EXPECT_EQ("x!=a", t.guard_);
  EXPECT_EQ("0.5", t.function_);
  ASSERT_EQ(2u, t.conditions_->size());
  // The condition [p {1`x}] carries no comparison, so its type is NONE; [q < {2`n}] gives LESS.
  EXPECT_EQ(CondType::NONE, t.conditions_->front()->type_);
  EXPECT_EQ(CondType::LESS, t.conditions_->back()->type_);
  ASSERT_EQ(2u, t.updates_->size());
  EXPECT_EQ(UpdateType::DECREASE, t.updates_->front()->type_);
  EXPECT_EQ(UpdateType::INCREASE, t.updates_->back()->type_);
  Transition const& u = *net->transitions_->back();
  // u lists nothing between its colons, so both lists stay null and it has no rate text.
  EXPECT_EQ(nullptr, u.conditions_.get());
  EXPECT_EQ(nullptr, u.updates_.get());
  EXPECT_EQ("", u.function_);
}

// The writer's text reads back to the net it came from.
TEST(CandlMeaning, WrittenNetReadsBackTheSame) {
  auto const net = readCandl(kNet);
  // Writing the re-read net must give back the same text, which checks every section at once
  // rather than field by field.
  string const text = writeCandl(net);
  EXPECT_EQ('}', text.back()) << "no line end after the closing brace";
  auto const again = readCandl(text);
  EXPECT_EQ(text, writeCandl(again));
  EXPECT_EQ(net->name_, again->name_);
  EXPECT_EQ(net->nrArcs(), again->nrArcs());
}

// The writer's exact text for a net with no elements, also with the empty
// name (written "[]", the form the reader accepts, where the documented
// writer refuses it), and its refusal of an uncoloured class, which writes
// nothing.
TEST(CandlMeaning, WriterRefusesWhatCandlCannotHold) {
  // A default net given only a coloured type and a name is written as the type, two spaces, the
  // bracketed name and an empty brace block.
  auto net = std::make_shared<Net>();
  net->type_ = NetType::COLPN;
  net->name_ = "n";
  EXPECT_EQ("colpn  [n]\n{\n}", writeCandl(net));
  net->name_ = "";
  EXPECT_EQ("colpn  []\n{\n}", writeCandl(net));
  EXPECT_EQ("", readCandl(writeCandl(net))->name_);

  struct Row {
    NetType type;
    char const* name;
    char const* message;
  };
  // A plain PN, with or without a name, and a type made by a cast from an int each make the writer
  // throw the same message.
  Row const rows[] = {
      {NetType::PN, "n", "Net::output - type_ is wrong!"},
      {NetType::PN, "", "Net::output - type_ is wrong!"},
      {static_cast<NetType>(16), "n", "Net::output - type_ is wrong!"},
  };
  for (Row const& row : rows) {
    auto bad = std::make_shared<Net>();
    bad->type_ = row.type;
    bad->name_ = row.name;
    std::ostringstream out;
    // The writer is both built and called inside the lambda, so a throw from either step reaches
    // thrownMessage.
    EXPECT_EQ(row.message, quor_interface::thrownMessage([&] {
                quor::candl::writer const w(bad);
                w(out);
              }));
    // The refusal must come before anything reaches the stream.
    EXPECT_EQ("", out.str());
  }
}

}  // namespace
