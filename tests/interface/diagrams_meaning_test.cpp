// What a caller of the decision diagrams reads after a call: the sets the
// operations give (as roots, state counts and printed states), the refusals
// of unbounded diagrams, and the variable dictionary's names.

#include <quor/dd/dddict.h>
#include <quor/exc/exc.h>
#include <quor/idd/idd.h>
#include <quor/longint/longint.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "interface/meaning.h"

namespace {

using quor::idd::Idd;
using std::string;

string states(Idd const& d) { return quor::idd::getStateNr(d).toString(false); }

class DiagramsMeaning : public ::testing::Test {
 protected:
  DiagramsMeaning() : dict_(2) {
    dict_.setName(0, "x");
    dict_.setName(1, "y");
    Idd::init(&dict_, quor::idd::IDDInit{10000, 10, 8, 8, 8, 6, 6, 1024, 64});
  }
  ~DiagramsMeaning() override { Idd::done(); }

  quor::dd::BasicDictionary dict_;
};

// The sets of the operations, by what they hold: complement and union
// cover everything, a set and its complement share nothing, comparisons
// with 0 are the empty and the full set, and an interval holds its values.
TEST_F(DiagramsMeaning, OperationsGiveTheirSets) {
  Idd const x3to5 = quor::idd::intsec(Idd(Idd::GREATER_EQUAL, 0, 3), Idd(Idd::LESS_EQUAL, 0, 5));
  Idd const y1 = Idd(Idd::EQUAL, 1, 1);
  Idd const some = quor::idd::intsec(x3to5, y1);
  for (Idd const& d : {x3to5, y1, some}) {
    EXPECT_EQ(Idd::ALL, quor::idd::unio(d, quor::idd::neg(d)).getRoot());
    EXPECT_EQ(Idd::EMPTY, quor::idd::intsec(d, quor::idd::neg(d)).getRoot());
    EXPECT_EQ(quor::idd::neg(d).getRoot(), quor::idd::diff(Idd(Idd::ALL), d).getRoot());
  }
  EXPECT_EQ(Idd::EMPTY, Idd(Idd::LESS, 0, 0).getRoot());
  EXPECT_EQ(Idd::ALL, Idd(Idd::GREATER_EQUAL, 0, 0).getRoot());
  EXPECT_EQ(Idd::ALL,
            quor::idd::unio(Idd(Idd::LESS, 0, 4), Idd(Idd::GREATER_EQUAL, 0, 4)).getRoot());

  struct Row {
    char const* what;
    Idd set;
    char const* count;
  };
  Row const rows[] = {
      {"empty", Idd(Idd::EMPTY), "0"},
      {"full", Idd(Idd::ALL), "1"},
      {"x == 4", Idd(Idd::EQUAL, 0, 4), "1"},
      {"3 <= x <= 5", x3to5, "3"},
      {"3 <= x <= 5 and y == 1", some, "3"},
      {"x in 3..5 or x == 9",
       quor::idd::intsec(quor::idd::unio(x3to5, Idd(Idd::EQUAL, 0, 9)), Idd(Idd::LESS, 0, 10)),
       "4"},
  };
  for (Row const& row : rows) EXPECT_EQ(row.count, states(row.set)) << row.what;

  // Two diagrams of one set built apart are one node.
  Idd const again = quor::idd::intsec(Idd(Idd::LESS_EQUAL, 0, 5), Idd(Idd::GREATER_EQUAL, 0, 3));
  EXPECT_EQ(x3to5.getRoot(), again.getRoot());
}

TEST_F(DiagramsMeaning, UnboundedSetsAreRefusedByName) {
  EXPECT_EQ("unbounded place met in getStateNr\n", quor_interface::thrownMessage([&] {
              quor::idd::getStateNr(Idd(Idd::GREATER_EQUAL, 0, 3));
            }));
}

// The printed forms a caller reads: one line per state, names of the
// dictionary, half-open intervals, and the formulas of the terminals.
TEST_F(DiagramsMeaning, StatesAndFormulasPrintByName) {
  struct Row {
    char const* what;
    Idd set;
    char const* printed;
  };
  Row const rows[] = {
      {"x == 4", Idd(Idd::EQUAL, 0, 4), "x = 4\n\n"},
      {"2 <= x <= 4", quor::idd::intsec(Idd(Idd::GREATER_EQUAL, 0, 2), Idd(Idd::LESS_EQUAL, 0, 4)),
       "x = [2-5)\n\n"},
  };
  for (Row const& row : rows) {
    std::ostringstream os;
    quor::idd::printStates(row.set, os, 10);
    EXPECT_EQ(row.printed, os.str()) << row.what;
  }
  std::ostringstream empty, full;
  quor::idd::printFormula(Idd(Idd::EMPTY), empty);
  quor::idd::printFormula(Idd(Idd::ALL), full);
  EXPECT_EQ("false\n", empty.str());
  EXPECT_EQ("true\n", full.str());
}

TEST(DiagramsMeaningDictionary, NamesAndNumbersOfVariables) {
  quor::dd::BasicDictionary d(3);
  EXPECT_EQ(3u, d.getVarNr());
  EXPECT_FALSE(d.checkName("a"));
  EXPECT_EQ("No name was set for the variable 0",
            quor_interface::thrownMessage([&] { d.getName(0); }));
  d.setName(1, "x");
  d.setName(1, "y");
  EXPECT_EQ("y", d.getName(1));
  EXPECT_EQ(1u, d.getVar("x"));
  EXPECT_EQ(1u, d.getVar("y"));
  EXPECT_EQ("There exist no variable with the name 'z'",
            quor_interface::thrownMessage([&] { d.getVar("z"); }));
  d.setName(7, "w");
  EXPECT_EQ("w", d.getName(7));
}

}  // namespace
