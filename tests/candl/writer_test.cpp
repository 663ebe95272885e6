// The CANDL writer: the layout of every element, the refusals, the stream
// and file results, and that what the reader accepts is written so that it
// reads back to the same net.
#include "andl/writer_test_util.h"
#include "candl_test_util.h"
#include "support/full_buffer.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace quor::candl::test {
namespace {

using namespace quor::andl;
using quor::andl::test::make;
using quor::andl::test::named;
using quor::andl::test::Refusal;
using quor::andl::test::sharedRefusals;
using quor::andl::test::testData;
using quor::andl::test::writeFailure;

// Returns the contents of a file in the candl test data. The layout tests compare the writer's
// output with it byte for byte.
std::string dataFile(std::string const& name) { return testData("candl", name); }

// What the writer had written when `net` made it throw, and the message.
std::pair<std::string, std::string> failure(std::shared_ptr<Net> const& net) {
  return writeFailure<writer>(net);
}

// Every constant made through this helper is INT; the one DOUBLE constant of the demo net is built
// with make directly.
std::shared_ptr<Constant> constant(std::string name, std::string group,
                                   std::vector<std::string> values) {
  return make<Constant>(ConstantType::INT, std::move(name), std::move(group), std::move(values));
}

// The net of demo.candl, built by hand.
std::shared_ptr<Net> demoNet() {
  // Holds elements of many kinds and variants, such as a constant without values, a colour
  // function without parameters, a transition with null lists and a coarse node without members,
  // so that demo.candl shows the layout of each. Any change here must be matched in that file.
  auto net = named(NetType::COLSPN, "demo");
  net->functions_->push_back(make<Function>("f", "a,b", "a*b"));
  *net->valueSets_ = {"main", "alt"};
  net->constants_->push_back(constant("N", "all", {"1", "2"}));
  net->constants_->push_back(
      make<Constant>(ConstantType::DOUBLE, "k", "all", std::vector<std::string>{"0.5"}));
  // With no values, M is written as a bare declaration. This differs from a single empty value,
  // which the reader cases below write as "= []".
  net->constants_->push_back(constant("M", "grp", {}));
  net->colorsets_->push_back(std::make_shared<Colorset>("Num", "{1..N}", ColorsetType::INT));
  auto side = std::make_shared<Colorset>("Side", "{left,right}", ColorsetType::ENUM);
  side->cyclic_ = false;
  net->colorsets_->push_back(side);
  net->colorsets_->push_back(std::make_shared<Colorset>("Word", "{\"a\"}", ColorsetType::STRING));
  net->colorsets_->push_back(std::make_shared<Colorset>("Dot", "{dot}", ColorsetType::DOT));
  net->variables_->push_back(make<Variable>("x", "Num"));
  net->colorFunctions_->push_back(make<ColorFunction>(
      "next", "Num", std::vector<std::pair<std::string, std::string>>{{"Num", "a"}, {"Side", "b"}},
      "a+1"));
  net->colorFunctions_->push_back(
      make<ColorFunction>("one", "Num", std::vector<std::pair<std::string, std::string>>{}, "1"));
  net->places_->push_back(make<Place>(PlType::DISCRETE, true, "p1", "1`1", "Num"));
  net->places_->push_back(make<Place>(PlType::DISCRETE, false, "p2", "", "Num"));
  net->observers_->push_back(make<Observer>(ObserverType::PLACE, "o1", "p1+p2"));
  // The raw condition list, and the update list below, are handed to the Transition constructor
  // and not deleted here.
  auto conditions = new ConditionList{make<Condition>(CondType::GREATER_EQUAL, "p1", "x"),
                                      make<Condition>(CondType::NONE, "p2", "1"),
                                      make<Condition>(CondType::LESS, "p2", "3"),
                                      make<Condition>(CondType::EQUAL, "p1", "x")};
  auto t1 = std::make_shared<Transition>(TrType::STOCHASTIC, "t1", "x<N", conditions,
                                         new UpdateList(), "MassAction(k)");
  t1->reversible_ = true;
  t1->addUpdate("p1", "x", UpdateType::DECREASE);
  t1->addUpdate("p2", "x+1", UpdateType::INCREASE);
  t1->addUpdate("p1", "1", UpdateType::ASSIGN);
  net->transitions_->push_back(t1);
  // t2 has null condition and update lists and an empty guard and rate, the barest transition the
  // writer lays out.
  net->transitions_->push_back(
      std::make_shared<Transition>(TrType::STOCHASTIC, "t2", "", nullptr, nullptr, ""));
  net->coarse_->push_back(
      std::make_shared<Coarse>(CoarseType::PLACE, "c1", std::vector<std::string>{"p1", "p2"}));
  net->coarse_->push_back(
      std::make_shared<Coarse>(CoarseType::TRANSITION, "c2", std::vector<std::string>{"t1"}));
  net->coarse_->push_back(
      std::make_shared<Coarse>(CoarseType::TRANSITION, "c3", std::vector<std::string>{}));
  return net;
}

TEST(CandlWriter, LayoutOfEveryElement) {
  EXPECT_EQ(written(demoNet()), dataFile("demo.candl"));
  // An empty net is the keyword, two blanks, the bracketed name and an empty brace pair on their
  // own lines, with no newline after the closing brace.
  EXPECT_EQ(written(named(NetType::COLPN, "n")), "colpn  [n]\n{\n}");
}

TEST(CandlWriter, EveryColouredKindHasItsKeyword) {
  char const* const keywords[] = {"colpn",   "colxpn", "colspn", "colgspn",
                                  "colxspn", "colcpn", "colhpn", "coltpn"};
  // The coloured NetType values are taken to run from 8 to 15 in keyword order, so type - 8 picks
  // the keyword: type 10 gives keywords[2], colspn.
  for (int type = 8; type <= 15; ++type)
    EXPECT_EQ(written(named(static_cast<NetType>(type), "n")),
              std::string(keywords[type - 8]) + "  [n]\n{\n}");
}

// A reset list writes no section, while a list holding only null still writes its heading and a
// blank line. Null conditions or updates inside a transition are skipped, leaving the empty
// conditions line ": " and the single update [p + {1}].
TEST(CandlWriter, AbsentEmptyAndNullAreAlike) {
  auto net = named(NetType::COLPN, "n");
  net->functions_.reset();
  net->places_.reset();
  net->colorsets_->push_back(nullptr);
  net->transitions_->push_back(nullptr);
  net->transitions_->push_back(std::make_shared<Transition>(
      TrType::NONE, "t", "", new ConditionList{nullptr},
      new UpdateList{nullptr, make<Update>(UpdateType::INCREASE, "p", "1", '+')}, ""));
  EXPECT_EQ(written(net),
            "colpn  [n]\n{\ncolorsets:\n\ntransitions:\n  t\n    : \n    : [p + {1}]\n"
            "    ;\n\n}");
}

// A label line is written only when the group or kind differs from the previous element's.
// Constants all, g, g, all give three labels, PlType::NONE writes none, and the last discrete
// place is labelled again because a continuous one came between.
TEST(CandlWriter, LabelsAreWrittenWhenTheyChange) {
  auto net = named(NetType::COLPN, "n");
  for (auto k : {PlType::NONE, PlType::DISCRETE, PlType::CONTINUOUS, PlType::DISCRETE})
    net->places_->push_back(
        make<Place>(k, false, "p" + std::to_string(net->places_->size()), "1", "CS"));
  for (auto g : {"all", "g", "g", "all"})
    net->constants_->push_back(constant(std::string("c") + g, g, {}));
  for (auto k : {ObserverType::TRANSITION, ObserverType::PLACE})
    net->observers_->push_back(make<Observer>(k, "o", "1"));
  EXPECT_EQ(written(net),
            "colpn  [n]\n{\nconstants:\nall:\n  int call;\ng:\n  int cg;\n  int cg;\nall:\n"
            "  int call;\n\nplaces:\n  CS p0 = 1;\ndiscrete:\n  CS p1 = 1;\ncontinuous:\n"
            "  CS p2 = 1;\ndiscrete:\n  CS p3 = 1;\n\nobservers:\ntransition:\n  o = 1;\n"
            "place:\n  o = 1;\n\n}");
}

// Each case changes a fresh demo net in one way and expects the message of the refusal it causes.
// The message names the class, the field and, for names, the rule the reader applies.
TEST(CandlWriter, MissingOrWrongFieldsAreRefused) {
  std::vector<Refusal> cases = {
      {[](Net& n) { n.type_ = NetType::SPN; }, "Net::output - type_ is wrong!"},
      {[](Net& n) { n.type_ = static_cast<NetType>(16); }, "Net::output - type_ is wrong!"},
      {[](Net& n) { n.colorsets_->front()->name_.clear(); }, "Colorset::output - name_ is empty!"},
      {[](Net& n) { n.colorsets_->front()->definition_.clear(); },
       "Colorset::output - definition_ is empty!"},
      {[](Net& n) { n.variables_->front()->name_.clear(); }, "Variable::output - name_ is empty!"},
      {[](Net& n) { n.variables_->front()->colorset_.clear(); },
       "Variable::output - colorset_ is empty!"},
      {[](Net& n) {
         // Clearing ret_ and name_ together shows that ret_ is checked first; the next case shows
         // name_ is checked before body_.
         n.colorFunctions_->front()->ret_.clear();
         n.colorFunctions_->front()->name_.clear();
       },
       "ColorFunction::output - ret_ is empty!"},
      {[](Net& n) {
         n.colorFunctions_->front()->name_.clear();
         n.colorFunctions_->front()->body_.clear();
       },
       "ColorFunction::output - name_ is empty!"},
      {[](Net& n) { n.colorFunctions_->front()->body_.clear(); },
       "ColorFunction::output - body_ is empty!"},
      // Names the reader would refuse or read as other names: a colour that
      // is no name, and keywords of CANDL alone.
      {[](Net& n) { n.places_->front()->name_ = "p_:"; },
       "Place::output - name_ p_: is no CANDL name (a letter or _, then letters, digits and _; no "
       "keyword)!"},
      {[](Net& n) { n.transitions_->front()->name_ = "colorsets"; },
       "Transition::output - name_ colorsets is no CANDL name (a letter or _, then letters, "
       "digits and _; no keyword)!"},
      {[](Net& n) { n.places_->front()->name_ = "acyclic"; },
       "Place::output - name_ acyclic is no CANDL name (a letter or _, then letters, digits and "
       "_; no keyword)!"},
  };
  // The refusal cases shared with the ANDL writer's tests run against the CANDL writer as well.
  for (auto const& c : sharedRefusals()) cases.push_back(c);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    auto net = demoNet();
    c.mutate(*net);
    EXPECT_EQ(failure(net).second, c.message);
  }
}

TEST(CandlWriter, RefusalKeepsWhatWasWrittenBefore) {
  auto net = demoNet();
  // An uncoloured net type is refused before any text reaches the stream.
  net->type_ = NetType::PN;
  EXPECT_EQ(failure(net).first, "");

  net = named(NetType::COLPN, "n");
  net->transitions_->push_back(std::make_shared<Transition>(
      TrType::NONE, "t", "", new ConditionList{make<Condition>(CondType(3), "p", "1")}, nullptr,
      ""));
  // Output stops right after the place name, so the condition type is checked while that condition
  // is being written, and the text before it stays in the stream.
  EXPECT_EQ(failure(net).first, "colpn  [n]\n{\ntransitions:\n  t\n    : [p");

  net = named(NetType::COLPN, "n");
  net->transitions_->push_back(std::make_shared<Transition>(
      TrType::NONE, "t", "", nullptr, new UpdateList{make<Update>(UpdateType::DECREASE, "p", "")},
      ""));
  // The DECREASE sign is already written when the empty value is refused, as is the empty
  // conditions line.
  EXPECT_EQ(failure(net).first, "colpn  [n]\n{\ntransitions:\n  t\n    : \n    : [p -");
}

// Whatever the reader accepts is written so that it reads back to the same
// net: the empty name, a single empty constant value, an empty condition
// value, value sets without constants and a name the reader glued into a
// keyword.
TEST(CandlWriter, WhatTheReaderAcceptsReadsBack) {
  // text is fed to the reader; written is the exact text the writer must produce from the net
  // read.
  struct Case {
    std::string text;
    std::string written;
  };
  // The reader drops blanks between name tokens, so "pla ce" comes back as place, a keyword. The
  // writer splits such names with a blank where shown, and the round trip below proves the reader
  // rebuilds the same name.
  std::vector<Case> const cases = {
      {"colpn [] { places: CS p = 1; }", "colpn  []\n{\nplaces:\n  CS p = 1;\n\n}"},
      {"colpn [n] { constants: int k = [ ]; }",
       "colpn  [n]\n{\nconstants:\nall:\n  int k = [];\n\n}"},
      {"colpn [n] { transitions: t : [p {}] & [q >= {}] : ; }",
       "colpn  [n]\n{\ntransitions:\n  t\n    : [p {}] & [q >= {}]\n    : \n    ;\n\n}"},
      {"colpn [n] { constants: valuesets [a : b] }",
       "colpn  [n]\n{\nconstants:\n  valuesets[a:b]\n\n}"},
      {"colpn [pla ce] {}", "colpn  [p lace]\n{\n}"},
      {"colpn [1 col pn - ab . 2] {}", "colpn  [1c olpn-ab.2]\n{\n}"},
      {"colpn [1e - 5 fi x] {}", "colpn  [1e-5f ix]\n{\n}"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    // Checks the expected text, that reading it back gives the same name and value sets, and that
    // writing the re-read net repeats the text.
    auto net = parseNet(c.text);
    std::string const text = written(net);
    EXPECT_EQ(text, c.written);
    auto back = parseNet(text);
    EXPECT_EQ(back->name_, net->name_);
    EXPECT_EQ(*back->valueSets_, *net->valueSets_);
    EXPECT_EQ(written(back), text);
  }
  // An empty condition value is read as the empty string, the value that the {} in the written
  // form has to reproduce.
  auto net = parseNet("colpn [n] { transitions: t : [p {}] : ; }");
  EXPECT_EQ(net->transitions_->front()->conditions_->front()->value_, "");
}

TEST(CandlWriter, ValuesNoWrittenFormReproducesAreRefused) {
  auto single = parseNet("colpn [n] { constants: valuesets [a] int N = [a = [k = 1] + 2]; }");
  EXPECT_EQ(single->constants_->front()->values_, std::vector<std::string>{"[k=1]+2"});
  // Such values are refused, naming the value and the constant, rather than written in a form that
  // reads back as something else.
  EXPECT_EQ(failure(single).second, "Constant::output - value '[k=1]+2' of N cannot be written!");
  auto list = parseNet("colpn [n] { constants: valuesets [b:c] int M = [b = k = 1 : c = 2]; }");
  EXPECT_EQ(failure(list).second, "Constant::output - value 'k=1' of M cannot be written!");
}

// demo.candl is already in written form and must come back byte for byte. every_kind.candl need
// not be, so only the second write has to match the first.
TEST(CandlWriter, ReadWriteReadIsAFixedPoint) {
  std::string const text = dataFile("demo.candl");
  EXPECT_EQ(written(parseNet(text)), text);
  std::string const once = written(parseNet(dataFile("every_kind.candl")));
  EXPECT_EQ(written(parseNet(once)), once);
}

// A writer made with a null net returns false for both a stream and a file path, writing nothing
// and leaving the file's old content.
TEST(CandlWriter, NoNetWritesNothing) {
  writer w(nullptr);
  std::ostringstream out;
  EXPECT_FALSE(w(out));
  EXPECT_EQ(out.str(), "");
  TempFile f("untouched");
  EXPECT_FALSE(w(f.path()));
  EXPECT_EQ(f.read(), "untouched");
}

using quor::test::FullBuffer;

// A FullBuffer with little room makes the stream fail partway through the demo net. The throw also
// prints what() and a newline to stderr.
TEST(CandlWriter, FailedStreamGivesFalseOrRefusesTheNextJoinedList) {
  // The demo net has ":"-joined lists (value sets, constant values, coarse
  // members): the first of them after the failure throws.
  for (std::size_t room : {0, 10, 200}) {
    FullBuffer buffer(room);
    std::ostream out(&buffer);
    testing::internal::CaptureStderr();
    try {
      writer{demoNet()}(out);
      ADD_FAILURE() << "no exception at room " << room;
      testing::internal::GetCapturedStderr();
    } catch (quor::exc::Exc const& e) {
      EXPECT_EQ(e.getMsg(), "Could not write to stream.\n") << room;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(e.what()) + "\n");
    }
  }
  // Without such a list the failure shows in the result.
  auto plain = named(NetType::COLPN, "n");
  // With one place and no joined list, a failing stream is reported only by the false result.
  plain->places_->push_back(make<Place>(PlType::NONE, false, "p", "1", "CS"));
  for (std::size_t room : {0, 10, 30}) {
    FullBuffer buffer(room);
    std::ostream out(&buffer);
    EXPECT_FALSE(writer(plain)(out)) << room;
  }
  // With 100000 bytes of room the whole demo net fits and the write succeeds.
  FullBuffer roomy(100000);
  std::ostream out(&roomy);
  EXPECT_TRUE(writer(demoNet())(out));
}

TEST(CandlWriter, FileOutput) {
  TempFile f("old content that is longer than the net");
  // The old, longer content is replaced entirely, so the file holds exactly the demo text.
  EXPECT_TRUE(writer(demoNet())(f.path()));
  EXPECT_EQ(f.read(), dataFile("demo.candl"));

  testing::internal::CaptureStdout();
  // A path that cannot be opened returns false and prints its message on stdout, not stderr.
  EXPECT_FALSE(writer(demoNet())("/nonexistent/dir/out.candl"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error opening file /nonexistent/dir/out.candl\n");

  testing::internal::CaptureStdout();
  // /dev/full opens but writes to it fail for lack of space, so the error shows at the write and
  // the system's reason is printed.
  EXPECT_FALSE(writer(demoNet())("/dev/full"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error writing file /dev/full (No space left on device)\n");

  // A refused net leaves the old file as it was.
  auto net = demoNet();
  net->places_->front()->name_.clear();
  TempFile kept("old");
  testing::internal::CaptureStderr();
  // The empty place name makes the writer throw WriteExc, which it also reports on stderr.
  EXPECT_THROW(writer{net}(kept.path()), quor::exc::WriteExc);
  testing::internal::GetCapturedStderr();
  // The old content survives, so the file is not replaced before the whole net has been written.
  EXPECT_EQ(kept.read(), "old");
}

}  // namespace
}  // namespace quor::candl::test
