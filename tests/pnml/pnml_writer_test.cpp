// The PNML writer: the document, the evaluation of markings and arc values,
// the registry it leaves behind, and every net it refuses.

#include "net_test_util.h"
#include "pnml_test_util.h"

#include "support/exception_text.h"

#include <quor/auxi/interrupt.h>
#include <quor/auxi/out_buffer.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/pnml/pnml_writer.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::pnml::test {
namespace {

using namespace quor::andl::test;
using quor::andl::Net;
using quor::andl::NetType;
using quor::andl::UpdateType;
using quor::functions::FunctionRegistry;

Written write(std::shared_ptr<Net> net, FunctionRegistry& registry) {
  Written w = writeWith<writer>(std::move(net), registry);
  if (!w.error.empty()) {
    EXPECT_EQ(w.text, "") << "a failing document writes nothing";
    if (!w.interrupted) {
      EXPECT_NE(w.err.find(w.error + "\n"), std::string::npos) << w.err;
    }
  }
  return w;
}

Written write(std::shared_ptr<Net> net) {
  FunctionRegistry registry;
  return write(std::move(net), registry);
}

std::string label(std::string const& indent, std::string const& name, std::string const& value) {
  return indent + "<" + name + ">\n" + indent + "  <text>\n" + indent + "    " + value + "\n" +
         indent + "  </text>\n" + indent + "</" + name + ">\n";
}

TEST(PnmlWriter, Document) {
  auto net = smallNet();
  addPlace(*net, "r");
  addTransition(*net, "u", {in("q", "2"), out("r", "1")});
  std::string const expected =
      "<?xml version=\"1.0\"?>\n"
      "<pnml xmlns=\"http://www.pnml.org/version-2009/grammar/pnml\">\n"
      "  <net id=\"small\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\">\n" +
      label("    ", "name", "small") + "    <page id=\"page0\">\n" +
      label("      ", "name", "DefaultPage") + "      <place id=\"p\">\n" +
      label("        ", "name", "p") + label("        ", "initialMarking", "3") +
      "      </place>\n" + "      <place id=\"q\">\n" + label("        ", "name", "q") +
      label("        ", "initialMarking", "0") + "      </place>\n" + "      <place id=\"r\">\n" +
      label("        ", "name", "r") + label("        ", "initialMarking", "0") +
      "      </place>\n" + "      <transition id=\"t\">\n" + label("        ", "name", "t") +
      "      </transition>\n" + "      <arc id=\"_a_1\" source=\"p\" target=\"t\">\n" +
      label("        ", "inscription", "1") + "      </arc>\n" +
      "      <arc id=\"_a_2\" source=\"t\" target=\"q\">\n" +
      label("        ", "inscription", "2") + "      </arc>\n" + "      <transition id=\"u\">\n" +
      label("        ", "name", "u") + "      </transition>\n" +
      "      <arc id=\"_a_3\" source=\"q\" target=\"u\">\n" +
      label("        ", "inscription", "2") + "      </arc>\n" +
      "      <arc id=\"_a_4\" source=\"u\" target=\"r\">\n" +
      label("        ", "inscription", "1") + "      </arc>\n" + "    </page>\n  </net>\n</pnml>\n";
  FunctionRegistry registry;
  writer w(net, registry);
  for (int round = 0; round < 2; ++round) {  // every document numbers its arcs from 1
    std::ostringstream os;
    EXPECT_TRUE(w(os));
    EXPECT_EQ(os.str(), expected);
  }
}

TEST(PnmlWriter, EmptyNetHasTheNamedPageOnly) {
  EXPECT_EQ(write(makeNet("e")).text,
            "<?xml version=\"1.0\"?>\n"
            "<pnml xmlns=\"http://www.pnml.org/version-2009/grammar/pnml\">\n"
            "  <net id=\"e\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\">\n" +
                label("    ", "name", "e") + "    <page id=\"page0\">\n" +
                label("      ", "name", "DefaultPage") + "    </page>\n  </net>\n</pnml>\n");
}

// The written marking of a place whose marking text is `text`, in a net with
// the constant N = 5, the function f(x) = x*2 and the function g() = 4.
std::string markingOf(std::string const& text, FunctionRegistry& registry) {
  auto net = makeNet("n");
  addConstant(*net, "N", "5");
  addFunction(*net, "f", "x", "x*2");
  addFunction(*net, "g", "", "4");
  addPlace(*net, "p", text);
  Written w = write(net, registry);
  EXPECT_EQ(w.error, "");
  std::string const head = "<initialMarking>\n          <text>\n            ";
  auto at = w.text.find(head);
  if (at == std::string::npos) return "?";
  at += head.size();
  return w.text.substr(at, w.text.find('\n', at) - at);
}

TEST(PnmlWriter, MarkingsAndWeightsAreEvaluated) {
  struct Case {
    std::string text, value;
  } const cases[] = {
      {"", "0"},
      {"7/2 - 1/2", "3"},
      {"2.0", "2"},
      {" 12 ", "12"},
      {"N", "5"},
      {"2*N", "10"},
      {"f(3)", "6"},
      {"f(N)+g", "14"},
      {"-0.0", "0"},
      {"007", "7"},
      {"2^31-1", "2147483647"},
      {"0002147483647", "2147483647"},
      {"6e9/3e9", "2"},
      {"4294967296.0/2^31", "2"},
      // Integers beyond 32 bits keep their values in the arithmetic.
      {"4294967296/2^31", "2"},
      {"10000000000 / 1000", "10000000"},
      {"0005000000000 - 4999999999", "1"},
      {"9007199254740992 - 9007199254740991", "1"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    FunctionRegistry registry;
    EXPECT_EQ(markingOf(c.text, registry), c.value);
  }
}

// Names the caller registered win over the net's constants and functions;
// what the writer registered stays in the caller's registry.
TEST(PnmlWriter, RegistersTheNetsNamesUnlessRegisteredBefore) {
  FunctionRegistry registry;
  quor::functions::SIMFunctionBuilder builder(registry);
  registry.registerFunction("N", builder.createConstantFunction(7));
  std::string const usesAll = "N + f(1) + g - 6";
  EXPECT_EQ(markingOf(usesAll, registry), "7");
  EXPECT_NE(registry.lookUpFunction("f"), nullptr);
  EXPECT_NE(registry.lookUpFunction("g"), nullptr);

  FunctionRegistry fresh;
  EXPECT_EQ(markingOf(usesAll, fresh), "5");
  ASSERT_NE(fresh.lookUpFunction("N"), nullptr);
  EXPECT_EQ(fresh.lookUpFunction("f")->params(), std::vector<std::string>{"x"});
}

TEST(PnmlWriter, ArcDirectionsFollowTheUpdates) {
  auto net = makeNet("n");
  addPlace(*net, "p");
  addTransition(*net, "t", {in("p", "1"), out("p", "2")});
  std::string const doc = write(net).text;
  EXPECT_NE(doc.find("<arc id=\"_a_1\" source=\"p\" target=\"t\">"), std::string::npos);
  EXPECT_NE(doc.find("<arc id=\"_a_2\" source=\"t\" target=\"p\">"), std::string::npos);
}

// The reader gives back the net the writer was given: names, values as
// written, every update of every transition.
TEST(PnmlWriter, WrittenDocumentsReadBack) {
  auto net = smallNet();
  addConstant(*net, "K", "4");
  addPlace(*net, "r", "K+1");
  addTransition(*net, "u", {in("q", "2*K"), out("r", "1"), out("p", "3")});
  Read r = readPnml(write(net).text);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.net->name_, "small");
  EXPECT_EQ(r.net->type_, NetType::PN);
  std::string placesText, arcsText;
  for (auto const& p : *r.net->places_) placesText += p->name_ + "=" + p->marking_ + " ";
  for (auto const& t : *r.net->transitions_)
    for (auto const& u : *t->updates_) arcsText += t->name_ + u->op_ + u->place_ + u->value_ + " ";
  EXPECT_EQ(placesText, "p=3 q=0 r=5 ");
  EXPECT_EQ(arcsText, "t-p1 t+q2 u-q8 u+r1 u+p3 ");
}

struct RefusedCase {
  char const* what;
  std::function<void(Net&)> change;
  std::string error;
};

TEST(PnmlWriter, RefusesWhatPnmlCannotHold) {
  std::string const we = "Write exception: ";
  auto updateOf = [](Net& n) -> quor::andl::Update& {
    return *n.transitions_->front()->updates_->front();
  };
  RefusedCase const cases[] = {
      {"no name", [](Net& n) { n.name_.clear(); }, we + "Net::output - name_ is empty!"},
      {"no name, unsupported class", [](Net& n) { n.name_.clear(), n.type_ = NetType::XPN; },
       we + "Net::output - name_ is empty!"},
      {"class XPN", [](Net& n) { n.type_ = NetType::XPN; },
       we + "Net::output - type_ is not supported!"},
      {"class COLPN", [](Net& n) { n.type_ = NetType::COLPN; },
       we + "Net::output - type_ is not supported!"},
      {"place without name", [](Net& n) { n.places_->back()->name_.clear(); },
       we + "Place::output - name_ is empty!"},
      {"transition without name", [](Net& n) { n.transitions_->front()->name_.clear(); },
       we + "Transition::output - name_ is empty!"},
      {"a condition",
       [](Net& n) {
         auto& t = addTransition(n, "c");
         t.conditions_->push_back(std::make_shared<quor::andl::Condition>());
       },
       we + "pnml doesn't support special arcs!"},
      {"update without place", [&](Net& n) { updateOf(n).place_.clear(); },
       we + "Update::output - place_ is empty!"},
      {"an assignment", [&](Net& n) { updateOf(n).type_ = UpdateType::ASSIGN; },
       we + "Update::output - type_ is wrong!"},
      {"update without value", [&](Net& n) { updateOf(n).value_.clear(); },
       we + "Update::output - value_ is empty!"},
      {"a negative marking", [](Net& n) { n.places_->front()->marking_ = "-4/2"; },
       we + "Place::output - marking_ of p is -2; PNML markings are not negative!"},
      {"a weight of 0", [&](Net& n) { updateOf(n).value_ = "0"; },
       we + "Update::output - value_ of the arc between p and t is 0; PNML arc weights are "
            "positive!"},
      {"an unknown name in a marking", [](Net& n) { n.places_->front()->marking_ = "2*x+y"; },
       we + "Place::output - marking_ of p (2*x+y) names x, y, which are neither a constant nor a "
            "function!"},
      {"an unknown function in a weight", [&](Net& n) { updateOf(n).value_ = "h(2)"; },
       we + "Update::output - value_ of the arc between p and t (h(2)) names h, which is neither a "
            "constant nor a function!"},
      {"an infinite weight", [&](Net& n) { updateOf(n).value_ = "oo"; },
       we + "Update::output - value_ of the arc between p and t (oo) has the value "
            "1.7976931348623157e+308, outside the 32-bit integer range!"},
      {"a weight beyond 32 bits", [&](Net& n) { updateOf(n).value_ = "2^31"; },
       we + "Update::output - value_ of the arc between p and t (2^31) has the value 2147483648, "
            "outside the 32-bit integer range!"},
      {"a marking beyond 32 bits", [](Net& n) { n.places_->front()->marking_ = "4294967295"; },
       we + "Place::output - marking_ of p (4294967295) has the value 4294967295, outside the "
            "32-bit integer range!"},
      // 99999999999999999999 is 1e20 in double precision, and 1e20 % 7 is 2, not 1.
      {"a number beyond double precision in a weight",
       [&](Net& n) { updateOf(n).value_ = "99999999999999999999 % 7"; },
       we + "Update::output - value_ of the arc between p and t (99999999999999999999 % 7) has "
            "the number 99999999999999999999, more than double precision holds exactly!"},
      {"a marking that is not a number", [](Net& n) { n.places_->front()->marking_ = "sqrt(-1)"; },
       we + "Place::output - marking_ of p (sqrt(-1)) has the value -nan, which is not a "
            "number!"},
      {"a fraction as a marking", [](Net& n) { n.places_->front()->marking_ = "2.5"; },
       we + "Place::output - marking_ of p (2.5) has the value 2.5, which is not a whole "
            "number!"},
      {"a fraction as a weight", [&](Net& n) { updateOf(n).value_ = "3/2"; },
       we + "Update::output - value_ of the arc between p and t (3/2) has the value 1.5, which "
            "is not a whole number!"},
      {"a negative fraction", [](Net& n) { n.places_->front()->marking_ = "-0.5"; },
       we + "Place::output - marking_ of p (-0.5) has the value -0.5, which is not a whole "
            "number!"},
      // The constants and functions without parameters that lead to a refused value are
      // named with their texts; one whose own value is fine is not.
      {"a constant beyond 32 bits",
       [](Net& n) {
         addConstant(n, "N", "4294967297");
         addConstant(n, "K", "2");
         n.places_->front()->marking_ = "N*K";
       },
       we + "Place::output - marking_ of p (N*K) has the value 8589934594, outside the 32-bit "
            "integer range (constant N = 4294967297)!"},
      {"a function and a constant of fractions",
       [&](Net& n) {
         addConstant(n, "H", "5 / 2");
         addFunction(n, "f", "", "1/3");
         addFunction(n, "twice", "x", "2*x");
         updateOf(n).value_ = "twice(H) + f";
       },
       we + "Update::output - value_ of the arc between p and t (twice(H) + f) has the value "
            "5.333333333333333, which is not a whole number (constant H = 5 / 2, function f() = "
            "1/3)!"},
      {"a constant bound by the caller",
       [](Net& n) {
         addConstant(n, "B", "1");
         n.places_->front()->marking_ = "B";
       },
       we + "Place::output - marking_ of p (B) has the value 6000000000, outside the 32-bit "
            "integer range (constant B = 6e9)!"},
      {"an arc to no place", [&](Net& n) { updateOf(n).place_ = "zz"; },
       we + "Update::output - place_ of the arc between zz and t is no place of the net!"},
      // The id of the place a-b is a_b, but no place has that name.
      {"an arc to another place's id",
       [&](Net& n) { addPlace(n, "a-b"), updateOf(n).place_ = "a_b"; },
       we + "Update::output - place_ of the arc between a_b and t is no place of the net!"},
      {"a place and a transition of one name", [](Net& n) { addPlace(n, "t"); },
       we + "Transition::output - name_ t gives the id t, which another element of the document "
            "has!"},
      {"two names of one id", [](Net& n) { addPlace(n, "q.1"), addPlace(n, "q_1"); },
       we + "Place::output - name_ q_1 gives the id q_1, which another element of the document "
            "has!"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = smallNet();
    c.change(*net);
    FunctionRegistry registry;
    quor::functions::SIMFunctionBuilder builder(registry);
    registry.registerFunction(
        "oo", builder.createConstantFunction(std::numeric_limits<double>::infinity()));
    registry.registerFunction("B", builder.createConstantFunction(6e9));
    registry.lookUpFunction("B")->setText("6e9");
    EXPECT_EQ(write(net, registry).error, c.error);
  }
}

// A net of these names, each place marked 1, each transition taking a
// token from the first place, and its document, which must be written.
std::pair<std::shared_ptr<Net>, Written> writeNamed(std::string const& name,
                                                    std::vector<std::string> const& places,
                                                    std::vector<std::string> const& transitions) {
  auto net = makeNet(name);
  for (auto const& p : places) addPlace(*net, p, "1");
  for (auto const& t : transitions) addTransition(*net, t, {in(places.front())});
  Written w = write(net);
  EXPECT_EQ(w.error, "");
  return {net, std::move(w)};
}

// The net's id is its name's and the arcs' ids are _a_1, _a_2, ... unless
// an element has such an id: the net then takes the least free of net,
// net0, net1, ..., the arcs a start _aK_ that no element's id starts with.
// The document reads back to the net, and to its name's id, which the
// reader takes from the net's id or, where the net took another, from its
// name label. A net unfolded from one whose names
// may lead to such ids is not written in pieces (streams).
TEST(PnmlWriter, TheNetAndTheArcsTakeIdsNoElementHas) {
  struct Case {
    char const* what;
    std::string net;
    std::vector<std::string> places, transitions;
    std::string netId, firstArc;
    bool streams;
    std::string readAs = "";  // the name read back, where it is not the net's
  } const cases[] = {
      {"no element has them", "n", {"p", "net", "a_1"}, {"t_1"}, "n", "_a_1", true},
      {"a place has the net's id", "p", {"p"}, {"t"}, "net", "_a_1", false},
      {"elements have net and net0", "net", {"net", "net0"}, {"t"}, "net1", "_a_1", false},
      {"a transition has the net's id made legal",
       "t-1",
       {"p"},
       {"t_1"},
       "net",
       "_a_1",
       false,
       "t_1"},
      {"a place has an id of no arc", "n", {"_a_2", "_a_01", "_a_1x"}, {"t"}, "n", "_a_1", false},
      {"a place has an arc's id", "n", {"_a_1"}, {"t"}, "n", "_a0_1", false},
      {"a transition has an arc's id", "n", {"p"}, {"_a_1"}, "n", "_a0_1", false},
      {"the net has an arc's id", "_a_1", {"p"}, {"t"}, "_a_1", "_a0_1", false},
      {"starts taken", "n", {"_a_1", "_a0_x", "_a01_y", "_a1_"}, {"t"}, "n", "_a2_1", false},
      {"both", "p", {"p", "_a_1"}, {"t"}, "net", "_a0_1", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto const [net, w] = writeNamed(c.net, c.places, c.transitions);
    Read const r = readPnml(w.text);
    ASSERT_EQ(r.error, "");
    EXPECT_NE(w.text.find("  <net id=\"" + c.netId + "\" "), std::string::npos);
    EXPECT_NE(w.text.find("      <arc id=\"" + c.firstArc + "\" "), std::string::npos);
    EXPECT_EQ(r.net->name_, c.readAs.empty() ? c.net : c.readAs);
    EXPECT_NE(w.text.find(label("    ", "name", c.net)), std::string::npos);
    std::string names, expected;
    for (auto const& p : *r.net->places_) names += p->name_ + " ";
    for (auto const& t : *r.net->transitions_)
      for (auto const& u : *t->updates_) names += t->name_ + u->op_ + u->place_ + " ";
    for (auto const& p : c.places) expected += p + " ";
    for (auto const& t : c.transitions) expected += t + "-" + c.places.front() + " ";
    EXPECT_EQ(names, expected);
    EXPECT_EQ(writer::streams(*net), c.streams);
  }
}

// The page takes an id that no element has: page0 where it is free, the
// least free of page1, page2, ... otherwise; the document reads back to
// the net. Written in pieces as a net is unfolded (the transitions first,
// the head and the places then written before them), the document is the
// same.
TEST(PnmlWriter, ThePageTakesAnIdNoElementHas) {
  struct Case {
    char const* what;
    std::string net;
    std::vector<std::string> places, transitions;
    std::string page;
  } const cases[] = {
      {"ids like it but not it",
       "page",
       {"page00", "page-0", "Page0", "page0x"},
       {"apage0"},
       "page0"},
      {"the net", "page0", {}, {}, "page1"},
      {"a place", "n", {"q", "page0"}, {}, "page1"},
      {"transitions and a place", "n", {"page2"}, {"page0", "page1"}, "page3"},
      {"a gap", "page1", {"page0", "page3"}, {}, "page2"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto const [net, w] = writeNamed(c.net, c.places, c.transitions);
    EXPECT_NE(w.text.find("    <page id=\"" + c.page + "\">\n"), std::string::npos);
    Read const r = readPnml(w.text);
    EXPECT_EQ(r.error, "");

    FunctionRegistry registry;
    auto pieces = writer::sections(registry);
    std::vector<quor::andl::Place const*> places;
    for (auto const& p : *net->places_) places.push_back(p.get());
    std::ostringstream discarded, front, back;
    {
      quor::aux::OutBuffer out(discarded);
      pieces->head(out, *net);
    }
    pieces->expect(places);
    {
      quor::aux::OutBuffer out(back);
      for (auto const& t : *net->transitions_) pieces->transition(out, *t);
    }
    {
      quor::aux::OutBuffer out(front);
      pieces->head(out, *net);
      pieces->places(out, *net, places);
    }
    std::exception_ptr error;
    EXPECT_EQ(pieces->lateFailure(error), quor::andl::net_sections::kNone);
    {
      quor::aux::OutBuffer out(back);
      pieces->tail(out, *net);
    }
    EXPECT_EQ(front.str() + back.str(), w.text);
  }
}

// Written in pieces, the transitions come after the room measured for the
// head and the places, without them: transitions that would make the
// page's id longer (only ten or more named page0 to page9 can) are refused
// at the first of them, never written past that room. Written in the order
// of the document, the page comes before the transitions: one that comes
// later with its id is refused.
TEST(PnmlWriter, PiecesRefuseTransitionsThatTakeThePagesId) {
  auto net = makeNet("n");
  addPlace(*net, "page3");
  std::vector<quor::andl::Place const*> const places{net->places_->front().get()};
  FunctionRegistry registry;
  std::ostringstream text;
  quor::aux::OutBuffer out(text);
  auto taken = [](std::string const& name) {
    return "pnml_writer:<n>: Write exception: Transition::output - name_ " + name +
           " gives the id " + name + ", which another element of the document has!";
  };
  // The transitions first, as a net is unfolded.
  for (std::size_t others : {7, 8}) {
    SCOPED_TRACE(others);
    auto pieces = writer::sections(registry);
    pieces->head(out, *net);
    pieces->expect(places);
    pieces->lookBack([](std::string_view) { return false; });
    std::vector<std::string> names{"t", "page9"};
    for (char const* name :
         {"page0", "page1", "page2", "page4", "page5", "page6", "page7", "page8"})
      if (names.size() < others + 2) names.push_back(name);
    for (auto const& name : names) pieces->transition(out, addTransition(*net, name));
    std::size_t const before = text.str().size();
    pieces->places(out, *net, places);
    out.drain();
    std::exception_ptr error;
    if (others == 7) {
      EXPECT_EQ(pieces->lateFailure(error), quor::andl::net_sections::kNone);
      EXPECT_NE(text.str().find("<page id=\"page8\">", before), std::string::npos);
      continue;
    }
    EXPECT_EQ(pieces->lateFailure(error), 1u);
    try {
      std::rethrow_exception(error);
    } catch (quor::exc::WriteExc const& e) {
      EXPECT_EQ(quor::test::textOf(e), taken("page9"));
    }
  }
  // In the order of the document.
  auto pieces = writer::sections(registry);
  pieces->head(out, *net);
  pieces->places(out, *net, places);
  try {
    pieces->transition(out, addTransition(*net, "page0"));
    ADD_FAILURE() << "page0 was written";
  } catch (quor::exc::WriteExc const& e) {
    EXPECT_EQ(quor::test::textOf(e), taken("page0"));
  }
}

// Ids are the names made legal; the name labels keep the names.
TEST(PnmlWriter, IdsAreLegalNames) {
  auto net = makeNet("my net-1.0");
  addPlace(*net, "1p");
  std::string const doc = write(net).text;
  EXPECT_NE(doc.find("<net id=\"my_net_1_0\""), std::string::npos);
  EXPECT_NE(doc.find("my net-1.0\n"), std::string::npos);
  EXPECT_NE(doc.find("<place id=\"_1p\">"), std::string::npos);
  EXPECT_NE(doc.find("            1p\n"), std::string::npos);
}

// The texts of the name labels of a document, in document order.
std::vector<std::string> nameTexts(std::string const& document) {
  std::vector<std::string> texts;
  auto root = quor::xml::test::readXml(document);
  if (!root) return texts;
  std::vector<quor::xml::midi_xml const*> todo{root.get()};
  while (!todo.empty()) {
    auto const* e = todo.back();
    todo.pop_back();
    if (e->name_ == "name" && !e->children_.empty() && e->children_[0].element_ &&
        !e->children_[0].element_->children_.empty() &&
        e->children_[0].element_->children_[0].text_)
      texts.push_back(*e->children_[0].element_->children_[0].text_);
    for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it)
      if (it->element_) todo.push_back(it->element_.get());
  }
  return texts;
}

// The name labels are written as texts: characters that XML reserves and
// white space at either end come back as they were.
TEST(PnmlWriter, NamesKeepTheCharactersXmlReserves) {
  std::vector<std::string> const names = {"a<b & \"c\" > d", " lead", "trail\t", "\n both \r",
                                          "x  y"};
  auto net = makeNet(names[0]);
  for (auto const& n : names) addPlace(*net, "p " + n);
  addTransition(*net, names[1], {in("p " + names[2])});
  std::vector<std::string> expected = {names[0], "DefaultPage"};
  for (auto const& n : names) expected.push_back("p " + n);
  expected.push_back(names[1]);
  EXPECT_EQ(nameTexts(write(net).text), expected);
}

// A document of several megabytes, written through several blocks of the
// output buffer, reads back whole; failed writes are reported.
TEST(PnmlWriter, BigDocumentsReadBackAndFailedWritesAreReported) {
  auto const net = bigNet(10000);
  std::string const doc = write(net).text;
  ASSERT_GT(doc.size(), std::size_t(4) << 20);
  Read r = readPnml(doc);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.net->transitions_->size(), 10000u);
  std::string arcs;
  for (auto const* t : {r.net->transitions_->front().get(), r.net->transitions_->back().get()})
    for (auto const& u : *t->updates_) arcs += t->name_ + u->op_ + u->place_ + u->value_ + " ";
  EXPECT_EQ(arcs, "t0-p01 t0+p12 t9999-p991 t9999+p02 ");
  EXPECT_NE(doc.find("<arc id=\"_a_20000\" source=\"t9999\" target=\"p0\">"), std::string::npos);
  expectWritesChecked<writer>(net);
}

// The checks that come before the document walk every arc of a
// transition, however many it has: an interrupt stops them, and nothing is
// written.
TEST(PnmlWriter, AnInterruptStopsTheChecksOfAWideTransition) {
  auto const net = wideNet(200000);
  PROG_WAS_INTERRUPTED = 1;
  Written const w = write(net);
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_NE(w.error.find("CTRL-C"), std::string::npos) << w.error;
  EXPECT_EQ(w.text, "");
}

TEST(PnmlWriter, FileEntry) {
  FunctionRegistry registry;
  writer w(smallNet(), registry);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(w(std::string("/nonexistent/dir/n.pnml")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file /nonexistent/dir/n.pnml\n");

  TempFile f("old");
  EXPECT_TRUE(w(f.path()));
  std::ostringstream os;
  w(os);
  EXPECT_EQ(f.read(), os.str());

  writer none(nullptr, registry);
  EXPECT_FALSE(none(f.path()));
  EXPECT_FALSE(none(os));
  EXPECT_EQ(f.read(), os.str()) << "a writer without a net opens no file";
}

// Written in pieces, a transition's id is checked against the earlier
// ones by fingerprint, and a fingerprint seen before against the text
// written: t_- and t__ both have the id t__.
TEST(PnmlWriter, PiecesRefuseTransitionsOfOneId) {
  FunctionRegistry registry;
  auto pieces = writer::sections(registry);
  Net head;
  head.name_ = "n";
  std::ostringstream text;
  std::vector<quor::andl::Place const*> const places;
  {
    quor::aux::OutBuffer out(text);
    pieces->head(out, head);
  }
  pieces->expect(places);
  int looked = 0;
  pieces->lookBack([&](std::string_view t) {
    ++looked;
    return text.str().find(t) != std::string::npos;
  });
  quor::andl::Transition first, second;
  first.name_ = "t_-";
  second.name_ = "t__";
  {
    quor::aux::OutBuffer out(text);
    pieces->transition(out, first);
  }
  EXPECT_EQ(looked, 0);
  try {
    quor::aux::OutBuffer out(text);
    pieces->transition(out, second);
    ADD_FAILURE() << "t__ was written";
  } catch (quor::exc::WriteExc const& e) {
    EXPECT_EQ(quor::test::textOf(e),
              "pnml_writer:<n>: Write exception: Transition::output - name_ t__ gives the id t__, "
              "which another element of the document has!");
  }
  EXPECT_EQ(looked, 1);
}

}  // namespace
}  // namespace quor::pnml::test
