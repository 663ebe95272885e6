#include <quor/andl/andl_writer.h>
#include <quor/andl/net_sections.h>
#include <quor/auxi/out_buffer.h>

#include <sstream>
#include <string>
#include <vector>

#include "andl_test_util.h"
#include "support/full_buffer.h"
#include "writer_test_util.h"

namespace quor::andl::test {
namespace {

std::string dataFile(std::string const& name) { return testData("andl", name); }

std::string written(std::shared_ptr<Net> const& net) {
  std::ostringstream out;
  EXPECT_TRUE(writer(net)(out));
  return out.str();
}

// What the writer had written when `net` made it throw, and the message.
std::pair<std::string, std::string> failure(std::shared_ptr<Net> const& net) {
  return writeFailure<writer>(net);
}

std::shared_ptr<Constant> constant(ConstantType type, std::string name, std::string group = "",
                                   std::vector<std::string> values = {}) {
  auto c = std::make_shared<Constant>();
  c->type_ = type;
  c->name_ = std::move(name);
  c->group_ = std::move(group);
  c->values_ = std::move(values);
  return c;
}

std::shared_ptr<Place> place(PlType type, bool fixed, std::string name, std::string marking = "") {
  auto p = std::make_shared<Place>();
  p->type_ = type;
  p->fixed_ = fixed;
  p->name_ = std::move(name);
  p->marking_ = std::move(marking);
  return p;
}

// The net of the demo file, built by hand.
std::shared_ptr<Net> demoNet() {
  auto net = named(NetType::SPN, "demo");
  net->functions_->push_back(make<Function>("f", "a,b", "a*b"));
  *net->valueSets_ = {"main", "alt"};
  net->constants_->push_back(
      constant(ConstantType::INT, "N", "all", std::vector<std::string>{"1", "2"}));
  net->constants_->push_back(
      constant(ConstantType::DOUBLE, "k", "all", std::vector<std::string>{"0.5"}));
  net->constants_->push_back(constant(ConstantType::INT, "M", "grp"));
  net->places_->push_back(place(PlType::DISCRETE, true, "p1", "N"));
  net->places_->push_back(place(PlType::DISCRETE, false, "p2", "0"));
  net->observers_->push_back(make<Observer>(ObserverType::PLACE, "o1", "p1+p2"));
  auto conditions = new ConditionList{make<Condition>(CondType::GREATER_EQUAL, "p1", "1"),
                                      make<Condition>(CondType::NONE, "p2", "")};
  auto t1 = std::make_shared<Transition>(TrType::STOCHASTIC, "t1", "guard is not written",
                                         conditions, new UpdateList(), "MassAction(k)");
  t1->reversible_ = true;
  t1->addUpdate("p1", "1", UpdateType::DECREASE);
  t1->addUpdate("p2", "1", UpdateType::INCREASE);
  net->transitions_->push_back(t1);
  net->transitions_->push_back(
      std::make_shared<Transition>(TrType::STOCHASTIC, "t2", "", nullptr, nullptr, ""));
  net->coarse_->push_back(
      std::make_shared<Coarse>(CoarseType::PLACE, "c1", std::vector<std::string>{"p1", "p2"}));
  net->coarse_->push_back(
      std::make_shared<Coarse>(CoarseType::PLACE, "c2", std::vector<std::string>{}));
  // Coloured declarations are not ANDL and are left out.
  net->colorsets_->push_back(std::make_shared<Colorset>("cs", "1..3", ColorsetType::INT));
  return net;
}

TEST(AndlWriter, LayoutOfEveryElement) {
  EXPECT_EQ(written(demoNet()), dataFile("demo.andl"));
  EXPECT_EQ(written(named(NetType::PN, "n")), "pn  [n]\n{\nconstants:\n}");
}

TEST(AndlWriter, TheEmptyNameIsWrittenAsTheReaderReadsIt) {
  auto net = parseNet("pn [] { places: p = 1; }");
  ASSERT_EQ(net->name_, "");
  std::string const text = written(net);
  EXPECT_EQ(text, "pn  []\n{\nconstants:\nplaces:\n  p = 1;\n\n}");
  EXPECT_EQ(written(parseNet(text)), text);
}

// A place or transition name is written only when the reader reads it back
// as that name; any other is refused, naming the element, instead of making
// a file that the reader refuses or reads as another net. The reader is the
// judge: it refuses every name refused here, or reads it as another name.
TEST(AndlWriter, NamesAreWrittenOnlyWhenTheyReadBack) {
  struct Case {
    std::string name;
    bool reads;
  } const cases[] = {
      {"p", true},    {"_", true},      {"P_1", true},  {"Place", true}, {"places2", true},
      {"all", true},  {"p_:", false},   {"p_;", false}, {"1p", false},   {"p q", false},
      {"t-1", false}, {"place", false}, {"rev", false}, {"pn", false},   {"p\xc3\xa9", false},
      {"p.1", false}, {"p\n", false},
  };
  std::string const rule =
      " is no ANDL name (a letter or _, then letters, digits and _; no keyword)!";
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto asPlace = named(NetType::PN, "n");
    asPlace->places_->push_back(place(PlType::NONE, false, c.name, "1"));
    auto asTransition = named(NetType::PN, "n");
    asTransition->transitions_->push_back(
        std::make_shared<Transition>(TrType::NONE, c.name, "", nullptr, nullptr, ""));
    if (c.reads) {
      EXPECT_EQ(parseNet(written(asPlace))->places_->front()->name_, c.name);
      EXPECT_EQ(parseNet(written(asTransition))->transitions_->front()->name_, c.name);
      continue;
    }
    EXPECT_EQ(failure(asPlace), std::make_pair(std::string("pn  [n]\n{\nconstants:\nplaces:\n"),
                                               "Place::output - name_ " + c.name + rule));
    EXPECT_EQ(failure(asTransition).second, "Transition::output - name_ " + c.name + rule);
    std::string const byHand = "pn [n] { places: " + c.name + " = 1; }";
    if (parseError(byHand).empty()) {
      EXPECT_NE(parseNet(byHand)->places_->front()->name_, c.name);
    }
  }
}

TEST(AndlWriter, ReadWriteReadIsAFixedPoint) {
  for (auto name : {"demo.andl", "every_kind.andl"}) {
    SCOPED_TRACE(name);
    std::string text = dataFile(name);
    EXPECT_EQ(written(parseNet(text)), text);
  }
  std::string once = written(parseNet(dataFile("messy.andl")));
  EXPECT_EQ(written(parseNet(once)), once);
  EXPECT_NE(once.find("  int N = [:4];\n"), std::string::npos) << once;
  EXPECT_NE(once.find("  h(x,y) = x+y;\n"), std::string::npos) << once;
}

TEST(AndlWriter, LabelsAreWrittenWhenTheyChange) {
  auto net = named(NetType::PN, "n");
  for (auto k : {PlType::DISCRETE, PlType::NONE, PlType::DISCRETE, PlType::CONTINUOUS})
    net->places_->push_back(place(k, false, "p" + std::to_string(net->places_->size())));
  for (auto g : {"all", "g", "all", ""})
    net->constants_->push_back(constant(ConstantType::INT, std::string("c") + g, g));
  for (auto k : {TrType::STOCHASTIC, TrType::IMMEDIATE, TrType::STOCHASTIC})
    net->transitions_->push_back(std::make_shared<Transition>(
        k, "t" + std::to_string(net->transitions_->size()), "", nullptr, nullptr, ""));
  net->transitions_->push_back(nullptr);
  EXPECT_EQ(written(net),
            "pn  [n]\n{\nconstants:\nall:\n  int call;\ng:\n  int cg;\nall:\n  int call;\n"
            "  int c;\n\nplaces:\ndiscrete:\n  p0;\n  p1;\n  p2;\ncontinuous:\n  p3;\n\n"
            "transitions:\nstochastic:\n  t0\n    : \n    : \n    ;\nimmediate:\n  t1\n"
            "    : \n    : \n    ;\nstochastic:\n  t2\n    : \n    : \n    ;\n\n}");
}

// A place or transition of kind NONE is read back with the kind the
// reader gives an element that no header precedes (STOCHASTIC transitions
// in an SPN, as a PRISM model makes them); its header is written at once,
// so that what was written, read and written again is the same text. The
// whole-net writer and the writer in pieces write the same text.
TEST(AndlWriter, ElementsWithoutAKindReadBackToTheSameText) {
  struct Case {
    NetType type;
    std::vector<PlType> places;
    std::vector<TrType> transitions;
    char const* headers;  // the headers written, in order
  } const cases[] = {
      {NetType::SPN, {PlType::NONE}, {TrType::NONE, TrType::NONE}, "stochastic"},
      {NetType::GSPN, {}, {TrType::IMMEDIATE, TrType::NONE}, "immediate stochastic"},
      {NetType::XSPN, {}, {TrType::NONE, TrType::STOCHASTIC}, "stochastic"},
      {NetType::CPN,
       {PlType::NONE, PlType::DISCRETE},
       {TrType::NONE},
       "continuous discrete continuous"},
      {NetType::HPN,
       {PlType::CONTINUOUS, PlType::NONE},
       {TrType::NONE, TrType::CONTINUOUS},
       "continuous discrete stochastic continuous"},
      // Classes without a kind for an element without a header.
      {NetType::PN, {PlType::NONE}, {TrType::NONE}, ""},
      {NetType::TPN, {PlType::NONE}, {TrType::IMMEDIATE, TrType::NONE}, "immediate"},
  };
  for (auto const& c : cases) {
    auto net = named(c.type, "n");
    for (PlType k : c.places)
      net->places_->push_back(place(k, false, "p" + std::to_string(net->places_->size()), "1"));
    for (TrType k : c.transitions)
      net->transitions_->push_back(std::make_shared<Transition>(
          k, "t" + std::to_string(net->transitions_->size()), "", nullptr, nullptr, ""));
    std::string const text = written(net);
    SCOPED_TRACE(text);
    std::string headers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.size() > 1 && line.back() == ':' && line[0] != ' ' && line != "constants:" &&
          line != "places:" && line != "transitions:")
        headers += (headers.empty() ? "" : " ") + line.substr(0, line.size() - 1);
    EXPECT_EQ(headers, c.headers);
    EXPECT_EQ(written(parseNet(text)), text);

    std::ostringstream pieces;
    {
      quor::aux::OutBuffer out(pieces);
      auto const sections = writer::sections();
      sections->head(out, *net);
      std::vector<Place const*> places;
      for (auto const& p : *net->places_) places.push_back(p.get());
      sections->places(out, *net, places);
      for (auto const& t : *net->transitions_) sections->transition(out, *t);
      sections->tail(out, *net);
    }
    EXPECT_EQ(pieces.str(), text);
  }
}

// Sections of several megabytes, which go through several blocks of the
// writer's output buffer, come out whole; a refusal in them keeps all that
// was written before it.
TEST(AndlWriter, BigSectionsAreWrittenWhole) {
  std::string text = "spn  [big]\n{\nconstants:\nall:\n  double k = 0.5;\n\nplaces:\ndiscrete:\n";
  for (int i = 0; i < 1000; ++i)
    text += "  p" + std::to_string(i) + " = " + std::to_string(i % 3) + ";\n";
  text += "\ntransitions:\nstochastic:\n";
  std::size_t lastStart = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string const a = "p" + std::to_string(i % 1000), b = "p" + std::to_string((i + 1) % 1000);
    lastStart = text.size();
    text += "  t" + std::to_string(i) + "\n    : [" + a + " >= 1]\n    : [" + a + " - 1] & [" + b +
            " + 2]\n    : MassAction(k)\n    ;\n";
  }
  text += "\n}";
  ASSERT_GT(text.size(), std::size_t(3) << 20);
  // Compared whole: a printed difference of texts this long is no help.
  auto net = parseNet(text);
  EXPECT_TRUE(written(net) == text);

  net->transitions_->back()->name_.clear();
  auto const refused = failure(net);
  EXPECT_EQ(refused.second, "Transition::output - name_ is empty!");
  EXPECT_TRUE(refused.first == text.substr(0, lastStart));
}

TEST(AndlWriter, ConstantValuesReadBack) {
  // A single empty value is written "= []", the form that reads back as one
  // empty value; a bracketed single value keeps its brackets.
  auto net = named(NetType::PN, "n");
  std::vector<std::vector<std::string>> values = {{},       {""},           {"[5]"},
                                                  {"", ""}, {"1", "", "x"}, {"a=1"}};
  for (auto const& v : values)
    net->constants_->push_back(
        constant(ConstantType::INT, "c" + std::to_string(net->constants_->size()), "", v));
  std::string text = written(net);
  EXPECT_EQ(text,
            "pn  [n]\n{\nconstants:\n  int c0;\n  int c1 = [];\n  int c2 = [5];\n"
            "  int c3 = [:];\n  int c4 = [1::x];\n  int c5 = a=1;\n\n}");
  auto back = parseNet(text);
  std::vector<std::vector<std::string>> read;
  for (auto const& c : *back->constants_) read.push_back(c->values_);
  EXPECT_EQ(read, values);
}

TEST(AndlWriter, ValuesNoWrittenFormReproducesAreRefused) {
  // A named list gives its values any expression text; these two cannot be
  // written so that they read back (the head would be taken for a named
  // list), so the net is refused instead of written wrong.
  auto single = parseNet("pn [n] { constants: valuesets [a] int N = [a = [k = 1] = 2]; }");
  EXPECT_EQ(single->constants_->front()->values_, std::vector<std::string>{"[k=1]=2"});
  EXPECT_EQ(failure(single).second, "Constant::output - value '[k=1]=2' of N cannot be written!");
  auto list = parseNet("pn [n] { constants: valuesets [b:c] int M = [b = k = 1 : c = 2]; }");
  EXPECT_EQ(failure(list).second, "Constant::output - value 'k=1' of M cannot be written!");

  // Comparisons and the other bracketed forms are written as they are.
  std::vector<std::vector<std::string>> const values = {{"[k==1]+2"}, {"[k]=2"}, {"k==1", "2"}};
  auto fine = named(NetType::PN, "n");
  for (auto const& v : values)
    fine->constants_->push_back(
        constant(ConstantType::INT, "c" + std::to_string(fine->constants_->size()), "", v));
  std::vector<std::vector<std::string>> read;
  auto back = parseNet(written(fine));
  for (auto const& c : *back->constants_) read.push_back(c->values_);
  EXPECT_EQ(read, values);
}

TEST(AndlWriter, MissingOrWrongFieldsAreRefused) {
  std::vector<Refusal> cases = {
      {[](Net& n) { n.type_ = NetType::COLSPN; }, "Net::output - type_ is wrong!"},
      {[](Net& n) { n.type_ = static_cast<NetType>(-1); }, "Net::output - type_ is wrong!"},
  };
  for (auto const& c : sharedRefusals()) cases.push_back(c);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    auto net = demoNet();
    c.mutate(*net);
    EXPECT_EQ(failure(net).second, c.message);
  }
}

TEST(AndlWriter, RefusalKeepsWhatWasWrittenBefore) {
  auto net = demoNet();
  net->type_ = NetType::COLSPN;
  EXPECT_EQ(failure(net).first, "");

  net = named(NetType::PN, "n");
  net->transitions_->push_back(std::make_shared<Transition>(
      TrType::NONE, "t", "", new ConditionList{make<Condition>(CondType(3), "p", "1")}, nullptr,
      ""));
  EXPECT_EQ(failure(net).first, "pn  [n]\n{\nconstants:\ntransitions:\n  t\n    : ");

  net = named(NetType::PN, "n");
  net->constants_->push_back(constant(static_cast<ConstantType>(7), "c"));
  EXPECT_EQ(failure(net).first, "pn  [n]\n{\nconstants:\n  ");
}

TEST(AndlWriter, NoNetWritesNothing) {
  writer w(nullptr);
  std::ostringstream out;
  EXPECT_FALSE(w(out));
  EXPECT_EQ(out.str(), "");
  TempFile f("untouched");
  EXPECT_FALSE(w(f.path()));
  EXPECT_EQ(f.read(), "untouched");
}

using quor::test::FullBuffer;

TEST(AndlWriter, FailedStreamGivesFalseOrRefusesTheNextJoinedList) {
  // The demo net has ":"-joined lists (value sets, constant values, coarse
  // members) after any point where the stream may fail: the first of them
  // throws, and the writer reports the exception before passing it on.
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
  auto plain = named(NetType::PN, "n");
  auto p = std::make_shared<Place>();
  p->name_ = "p";
  plain->places_->push_back(p);
  for (std::size_t room : {0, 10, 30}) {
    FullBuffer buffer(room);
    std::ostream out(&buffer);
    EXPECT_FALSE(writer(plain)(out)) << room;
  }
  FullBuffer roomy(100000);
  std::ostream out(&roomy);
  EXPECT_TRUE(writer(demoNet())(out));
}

TEST(AndlWriter, FileOutput) {
  TempFile f("old content that is longer than the net");
  EXPECT_TRUE(writer(demoNet())(f.path()));
  EXPECT_EQ(f.read(), dataFile("demo.andl"));

  testing::internal::CaptureStdout();
  EXPECT_FALSE(writer(demoNet())("/nonexistent/dir/out.andl"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error opening file /nonexistent/dir/out.andl\n");

  // A full device takes the text into the buffer and fails when it is
  // flushed or closed.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writer(demoNet())("/dev/full"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error writing file /dev/full (No space left on device)\n");
}

}  // namespace
}  // namespace quor::andl::test
