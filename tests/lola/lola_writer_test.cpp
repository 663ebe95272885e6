// The LoLA writer: its exact text, which classes it writes, what it refuses,
// and that what it writes is a LoLA net with the places, the marking and
// the arcs of the net it was given.

#include "lola_checker.h"

#include "../pnml/net_test_util.h"
#include "../pnml/pnml_test_util.h"

#include <quor/auxi/interrupt.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>

#include <functional>
#include <sstream>

namespace quor::lola::test {
namespace {

using namespace quor::andl::test;
using quor::andl::Net;
using quor::andl::NetType;
using quor::andl::UpdateType;
using quor::functions::FunctionRegistry;

// Writes through writeWith with a fresh, empty function registry, so every expression in a test
// net must be evaluable from the net's own constants; the Written record carries the text, the
// result and the error.
Written write(std::shared_ptr<Net> net) {
  FunctionRegistry registry;
  return writeWith<writer>(std::move(net), registry);
}

// The second net sets out the writer's rules in its expected text. Expressions are evaluated
// against the net's constants: 2*N is 6, and 5/2-1/2 gives 2 because each quotient truncates (2 -
// 0). Arcs keep their order, and the two arcs on a are written separately, not merged. A
// transition without arcs still gets empty CONSUME and PRODUCE lists.
TEST(LolaWriter, Text) {
  EXPECT_EQ(write(smallNet()).text,
            "PLACE p, q;\nMARKING p:3;\nTRANSITION t\n  CONSUME p:1;\n  PRODUCE q:2;\n\n");

  auto net = makeNet("n");
  addConstant(*net, "N", "3");
  addPlace(*net, "a", "2*N");
  addPlace(*net, "b", "");
  addPlace(*net, "c", "00");
  addTransition(*net, "t", {in("a", "5/2-1/2"), in("b", "1"), out("c", "N"), in("a", "1")});
  addTransition(*net, "idle");
  // In MARKING only a and c appear: b's empty marking is left out, while c's marking "00" is
  // evaluated and written as c:0.
  EXPECT_EQ(write(net).text,
            "PLACE a, b, c;\nMARKING a:6, c:0;\nTRANSITION t\n  CONSUME a:2, b:1, a:1;\n"
            "  PRODUCE c:3;\n\nTRANSITION idle\n  CONSUME ;\n  PRODUCE ;\n\n");

  // A net whose markings are all "0" or absent still writes the MARKING line, with an empty list.
  auto unmarked = makeNet("u");
  addPlace(*unmarked, "p", "0");
  addPlace(*unmarked, "q");
  EXPECT_EQ(write(unmarked).text, "PLACE p, q;\nMARKING ;\n");

  // Without places the PLACE and MARKING lines are dropped altogether, and the text starts at the
  // first transition.
  auto noPlaces = makeNet("x");
  addTransition(*noPlaces, "t");
  EXPECT_EQ(write(noPlaces).text, "TRANSITION t\n  CONSUME ;\n  PRODUCE ;\n\n");
}

// A transition's arcs are checked before its lists are written, and the
// check of many arcs sees an interrupt.
TEST(LolaWriter, AnInterruptStopsTheChecksOfAWideTransition) {
  auto const net = wideNet(200000);
  // The flag is raised before the write and lowered right after it, so that later tests are not
  // interrupted.
  PROG_WAS_INTERRUPTED = 1;
  Written const w = write(net);
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_NE(w.error.find("CTRL-C"), std::string::npos) << w.error;
  // No CONSUME list may appear: the interrupt must stop the write before the transition's lists
  // are written.
  EXPECT_EQ(w.text.find("CONSUME"), std::string::npos) << w.text.substr(0, 100);
}

TEST(LolaWriter, ClassesWrittenAndRefused) {
  // Each of these classes must give a result and an empty error.
  for (NetType type : {NetType::PN, NetType::XPN, NetType::SPN, NetType::GSPN, NetType::XSPN}) {
    SCOPED_TRACE(static_cast<int>(type));
    Written w = write(smallNet(type));
    EXPECT_TRUE(w.result);
    EXPECT_EQ(w.error, "");
  }
  // A coloured net has no LoLA text: it is refused like every other class
  // the writer cannot write, not answered with success and nothing.
  for (NetType type : {NetType::CPN, NetType::HPN, NetType::TPN, NetType::COLPN, NetType::COLXSPN,
                       NetType::COLTPN, static_cast<NetType>(99)}) {
    SCOPED_TRACE(static_cast<int>(type));
    Written w = write(smallNet(type));
    // Every refused class, including the out-of-range value 99, gives the same error and leaves
    // the text empty.
    EXPECT_EQ(w.error, "Write exception: Net::output - type is not supported!");
    EXPECT_EQ(w.text, "");
  }
}

// One refusal: a change to smallNet, the error expected from it, and the partial text the writer
// has produced by the time it stops.
struct RefusedCase {
  char const* what;
  std::function<void(Net&)> change;
  std::string error;
  std::string written;  // the text before the error
};

TEST(LolaWriter, RefusesWhatLolaCannotHold) {
  std::string const we = "Write exception: ";
  std::string const places = "PLACE p, q;\nMARKING p:3;\n";
  std::string const noName =
      " is no LoLA name (it holds a blank, a control character or one of , ; : ( ) { }, or only "
      "digits, or is a keyword)!";
  // Returns the first update of the first transition by reference, so a case's lambda changes the
  // net itself; it relies on smallNet having such an update.
  auto updateOf = [](Net& n) -> quor::andl::Update& {
    return *n.transitions_->front()->updates_->front();
  };
  // The written field shows where each check runs. A faulty place name stops inside the PLACE
  // line: "PLACE p" when q is refused, "PLACE " when p is. A faulty marking stops after "MARKING
  // p:3". A transition name fault stops after the places block, and an update or condition fault
  // stops after the TRANSITION header.
  RefusedCase const cases[] = {
      {"place without name", [](Net& n) { n.places_->back()->name_.clear(); },
       we + "Place::output - name is empty!", "PLACE p"},
      {"transition without name", [](Net& n) { n.transitions_->front()->name_.clear(); },
       we + "Transition::output - name is empty!", places},
      {"a condition",
       [](Net& n) {
         // A default-constructed condition is enough, because the writer refuses any condition at
         // all.
         n.transitions_->front()->conditions_->push_back(std::make_shared<quor::andl::Condition>());
       },
       we + "lola doesn't support special arcs!", places + "TRANSITION t\n"},
      {"update without place", [&](Net& n) { updateOf(n).place_.clear(); },
       we + "Update::output - place_ is empty!", places + "TRANSITION t\n"},
      {"an assignment without value",
       [&](Net& n) { updateOf(n).type_ = UpdateType::ASSIGN, updateOf(n).value_.clear(); },
       we + "Update::output - value_ is empty!", places + "TRANSITION t\n"},
      {"an assignment", [&](Net& n) { updateOf(n).type_ = UpdateType::ASSIGN; },
       we + "Update::output - type is not supported!", places + "TRANSITION t\n"},
      {"an arc to no place", [&](Net& n) { updateOf(n).place_ = "zz"; },
       we + "Update::output - place_ of the arc between zz and t is no place of the net!",
       places + "TRANSITION t\n"},
      {"a negative weight", [&](Net& n) { updateOf(n).value_ = "-1"; },
       we + "Update::output - value_ of the arc between p and t is -1; LoLA values are not "
            "negative!",
       places + "TRANSITION t\n"},
      {"a negative marking", [](Net& n) { n.places_->back()->marking_ = "1-2"; },
       we + "Place::output - marking of q is -1; LoLA values are not negative!",
       "PLACE p, q;\nMARKING p:3"},
      {"a place name with a colon", [](Net& n) { n.places_->back()->name_ = "p_:"; },
       we + "Place::output - name p_:" + noName, "PLACE p"},
      {"a place name of digits", [](Net& n) { n.places_->front()->name_ = "12"; },
       we + "Place::output - name 12" + noName, "PLACE "},
      {"a keyword", [](Net& n) { n.places_->back()->name_ = "MARKING"; },
       we + "Place::output - name MARKING" + noName, "PLACE p"},
      {"a transition name with a blank", [](Net& n) { n.transitions_->front()->name_ = "t 1"; },
       we + "Transition::output - name t 1" + noName, places},
      {"a transition name with a delete", [](Net& n) { n.transitions_->front()->name_ = "t\x7f"; },
       we + "Transition::output - name t\x7f" + noName, places},
      {"a transition name with braces", [](Net& n) { n.transitions_->front()->name_ = "t{1}"; },
       we + "Transition::output - name t{1}" + noName, places},
      {"an unknown name", [](Net& n) { n.places_->back()->marking_ = "K"; },
       we + "Place::output - marking of q (K) names K, which is neither a constant nor a function!",
       "PLACE p, q;\nMARKING p:3"},
  };
  // Every case starts from a fresh smallNet, so the changes never add up.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = smallNet();
    c.change(*net);
    Written w = write(net);
    EXPECT_EQ(w.error, c.error);
    EXPECT_EQ(w.text, c.written);
  }
}

// LoLA takes only its separators, blanks and keywords out of its names: a
// name that the ANDL reader would refuse is still a LoLA name.
TEST(LolaWriter, NamesOtherFormatsRefuseAreWritten) {
  auto net = makeNet("n");
  // These names hold punctuation other than LoLA's separators, a leading digit, non-ASCII bytes,
  // and words close to keywords; each must still be written.
  for (char const* name : {"p-1", "p.1", "1p", "p\xc3\xa9", "PLACES", "place", "p_=?@"})
    addPlace(*net, name, "1");
  addTransition(*net, "t<1>", {in("p-1", "1"), out("p_=?@", "1")});
  Written w = write(net);
  EXPECT_EQ(w.error, "");
  // Reading the text back with checkLola shows that the names are accepted as LoLA and that the
  // places keep their order.
  LolaNet const lola = checkLola(w.text);
  EXPECT_EQ(lola.error, "");
  EXPECT_EQ(lola.places, (std::vector<std::string>{"p-1", "p.1", "1p", "p\xc3\xa9", "PLACES",
                                                   "place", "p_=?@"}));
  ASSERT_EQ(lola.transitions.size(), 1u);
  EXPECT_EQ(lola.transitions[0].name, "t<1>");
}

TEST(LolaWriter, FileEntry) {
  FunctionRegistry registry;
  writer w(smallNet(), registry);
  testing::internal::CaptureStdout();
  // A path that cannot be opened is reported on stdout and answered with false, not with an
  // exception.
  EXPECT_FALSE(w(std::string("/nonexistent/dir/n.lola")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file /nonexistent/dir/n.lola\n");
  // The file starts with other content, so the check that follows shows it is replaced, not
  // appended to.
  quor::andl::test::TempFile f("old");
  EXPECT_TRUE(w(f.path()));
  EXPECT_EQ(f.read(),
            "PLACE p, q;\nMARKING p:3;\nTRANSITION t\n  CONSUME p:1;\n  PRODUCE q:2;\n\n");

  writer colored(smallNet(NetType::COLPN), registry);
  testing::internal::CaptureStderr();
  // Through the file entry a refused class throws WriteExc, unlike write, which returns the error;
  // stderr is captured only to keep it quiet.
  EXPECT_THROW(colored(f.path()), quor::exc::WriteExc);
  testing::internal::GetCapturedStderr();
  // A refused net leaves the file it would have replaced as it was.
  EXPECT_EQ(f.read(),
            "PLACE p, q;\nMARKING p:3;\nTRANSITION t\n  CONSUME p:1;\n  PRODUCE q:2;\n\n");
}

// The corpus's place/transition nets written as LoLA read back as LoLA nets
// with every place, marking and arc of the net.
TEST(LolaWriter, CorpusNetsAreLolaNets) {
  for (std::string const model : {"Philosophers-PT-000005", "SharedMemory-PT-000005"}) {
    SCOPED_TRACE(model);
    auto r = quor::pnml::test::readFile(std::string(QUOR_CORPUS) + "/mcc/" + model + ".pnml");
    ASSERT_EQ(r.error, "");
    Written w = write(r.net);
    ASSERT_TRUE(w.result);
    LolaNet const lola = checkLola(w.text);
    ASSERT_EQ(lola.error, "");
    ASSERT_EQ(lola.places.size(), r.net->places_->size());
    ASSERT_EQ(lola.transitions.size(), r.net->transitions_->size());
    std::size_t arcs = 0;
    auto place = r.net->places_->begin();
    for (auto const& p : lola.places) {
      EXPECT_EQ(p, (*place)->name_);
      // A place missing from MARKING counts as 0. Comparing to_string with marking_ expects the
      // corpus markings to be plain decimals.
      unsigned long const marked = lola.marking.count(p) ? lola.marking.at(p) : 0;
      // The place iterator moves in step with the LoLA places, so the order of places is checked
      // as well.
      EXPECT_EQ(std::to_string(marked), (*place++)->marking_);
    }
    auto transition = r.net->transitions_->begin();
    for (auto const& t : lola.transitions) {
      auto const& updates = *(*transition++)->updates_;
      arcs += t.consume.size() + t.produce.size();
      std::size_t consumed = 0;
      // Only DECREASE updates are counted as consumed. Produced arcs are checked only through the
      // total compared with nrArcs below.
      for (auto const& u : updates) consumed += u->type_ == UpdateType::DECREASE;
      EXPECT_EQ(t.consume.size(), consumed) << t.name;
    }
    EXPECT_EQ(arcs, r.net->nrArcs());
  }
}

// A text of several blocks of the output buffer is a LoLA net with every
// transition; failed writes are reported.
TEST(LolaWriter, BigTextsAreWholeAndFailedWritesAreReported) {
  auto const net = bigNet(60000);
  Written w = write(net);
  ASSERT_TRUE(w.result);
  // 2 << 20 is 2,097,152 bytes, so the text spans several blocks of the output buffer.
  ASSERT_GT(w.text.size(), std::size_t(2) << 20);
  LolaNet const lola = checkLola(w.text);
  ASSERT_EQ(lola.error, "");
  ASSERT_EQ(lola.transitions.size(), 60000u);
  EXPECT_EQ(lola.marking.at("p0"), 1u);
  // The last transition has to be whole, which shows the text is not cut off at a block boundary.
  EXPECT_NE(w.text.find("TRANSITION t59999\n  CONSUME p99:1;\n  PRODUCE p0:2;\n\n"),
            std::string::npos);
  expectWritesChecked<writer>(net);
}

TEST(LolaChecker, FindsWhatIsNoLolaNet) {
  struct Case {
    std::string text, error;
  } const cases[] = {
      {"PLACE p;\nMARKING p:1;\nTRANSITION t\n  CONSUME p:1;\n  PRODUCE ;\n", ""},
      {"PLACE p;\nMARKING q:1;\n", "line 2: place q is not declared"},
      {"PLACE p, p;\nMARKING ;\n", "line 1: place p declared twice"},
      {"PLACE p;\nMARKING p:x;\n", "line 2: expected a number, found 'x'"},
      {"PLACE p;\nTRANSITION t\n", "line 2: expected MARKING, found 'TRANSITION'"},
      {"TRANSITION t\n  CONSUME ;\n", "line 3: expected PRODUCE, found ''"},
      {"PLACE PLACE;", "line 1: expected a name, found 'PLACE'"},
  };
  // The expected errors name the line where the fault is found. A text that ends after a newline
  // is reported on the following line, with '' as the token found.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(checkLola(c.text).error, c.error);
  }
}

}  // namespace
}  // namespace quor::lola::test
