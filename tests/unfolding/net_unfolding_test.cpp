// The unfolder on small CANDL nets: places by colour with their markings,
// transitions by binding with their arcs and rates, the driver's
// registrations and order, its log, and every error it reports. Nets are
// compared in a compact form: places as name=marking, a transition as
// name, its conditions, its updates and its rate.

#include <quor/andl/net.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "candl/candl_test_util.h"
#include "support/exception_text.h"

namespace {

namespace qa = quor::andl;
using quor::test::textOf;
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;
using Constants = std::vector<std::pair<std::string, std::string>>;

// Binds name=value pairs in a registry as the program's "-c" does.
void bind(quor::functions::FunctionRegistry& registry, Constants const& constants) {
  quor::functions::SIMFunctionBuilder builder(registry);
  quor::functions::BisonFunctionParser parser(builder);
  for (auto const& [name, value] : constants)
    registry.registerFunction(name, quor::functions::parseFunctionString(parser, value));
}

struct Unfolding {
  std::shared_ptr<qa::Net> input;
  std::shared_ptr<qa::Net> net;
  std::string log;
};

// Unfolds the CANDL text; with `log`, at level 3 with standard error kept.
Unfolding unfold(std::string const& candl, bool eval = false, Constants const& constants = {},
                 bool log = false) {
  Unfolding r;
  r.input = quor::candl::test::parseNet(candl);
  quor::functions::FunctionRegistry registry;
  bind(registry, constants);
  Unfolder unfolder(r.input, registry);
  if (log) {
    quor::aux::loglevel() = 3;
    ::testing::internal::CaptureStderr();
  }
  try {
    unfolder(eval, eval);
  } catch (...) {
    if (log) {
      r.log = ::testing::internal::GetCapturedStderr();
      quor::aux::loglevel() = 0;
    }
    throw;
  }
  if (log) {
    r.log = ::testing::internal::GetCapturedStderr();
    quor::aux::loglevel() = 0;
  }
  r.net = unfolder.result();
  return r;
}

// The exception text the unfolding throws (its origin's line masked), or
// "" when it succeeds. What the unfolder's helpers print on standard error
// is dropped.
std::string failureOf(Unfolder& unfolder, bool eval = false) {
  ::testing::internal::CaptureStderr();
  std::string text;
  try {
    unfolder(eval, eval);
  } catch (std::exception const& e) {
    text = textOf(e);
  }
  ::testing::internal::GetCapturedStderr();
  return text;
}

// The figure, in MB, of the memory estimate for which `unfolder` refuses
// its net; nothing, and a failed expectation, when it does not refuse it so.
std::optional<double> estimateOf(Unfolder& unfolder) {
  std::string const text = failureOf(unfolder);
  std::string const head = "net_unfolding:<n>: Exception: the unfolded net needs about ";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  if (text.substr(0, head.size()) != head) return std::nullopt;
  EXPECT_EQ(text.substr(text.find(' ', head.size()), 4), " MB ") << text;
  return std::stod(text.substr(head.size()));
}

std::string failure(std::string const& candl, bool eval = false) {
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  return failureOf(unfolder, eval);
}

std::string places(qa::Net const& net) {
  std::string out;
  for (auto const& p : *net.places_) out += (out.empty() ? "" : " ") + p->name_ + "=" + p->marking_;
  return out;
}

std::string arcs(qa::Transition const& t) {
  static char const* const conditionOps[] = {"", "=", "<", "?", ">="};
  std::string out;
  for (auto const& c : *t.conditions_)
    out += "[" + c->place_ + " " + conditionOps[static_cast<int>(c->type_)] + " " + c->value_ + "]";
  out += " :";
  for (auto const& u : *t.updates_) out += " [" + u->place_ + " " + u->op_ + " " + u->value_ + "]";
  return out;
}

// Every transition as "name: conditions : updates : rate", in net order.
std::vector<std::string> transitions(qa::Net const& net) {
  std::vector<std::string> out;
  for (auto const& t : *net.transitions_)
    out.push_back(t->name_ + ": " + arcs(*t) + (t->function_.empty() ? "" : " : " + t->function_));
  return out;
}

std::vector<std::string> transitionNames(qa::Net const& net) {
  std::vector<std::string> out;
  for (auto const& t : *net.transitions_) out.push_back(t->name_);
  return out;
}

std::vector<std::string> lines(std::string const& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool hasLine(std::string const& log, std::string const& line) {
  for (std::string const& l : lines(log))
    if (l == line) return true;
  return false;
}

// A net of one place `p` of the colour set Num = {0..n} with `marking`,
// declared with the variables x, y of Num.
std::string onePlace(std::string const& marking, std::string const& sets = "Num = {0..2};",
                     std::string const& colorset = "Num") {
  return "colpn [n]\n{\ncolorsets:\n  " + sets + "\nvariables:\n  Num : x;\n  Num : y;\n" +
         "places:\n  " + colorset + " p = " + marking +
         ";\ntransitions:\n  t : : [p - {all}] ;\n}\n";
}

// --- the driver --------------------------------------------------------------------

TEST(UnfoldDriver, PlacesComeInNaturalOrderAndIsolatedOnesGo) {
  Unfolding const r = unfold(R"(colpn [order]
{
colorsets:
  Num = {1..12};
variables:
  Num : x;
places:
  Num p10 = x;
  Num p2 = 1`3;
  Num p1 = 1`1;
transitions:
  t {x > 9} : : [p10 - {x}] & [p2 + {x}] ;
  u : : [p1 - {1}] ;
}
)",
                             false, {}, true);
  EXPECT_EQ(places(*r.net), "p1_1=1 p2_10=0 p2_11=0 p2_12=0 p10_10=1 p10_11=1 p10_12=1");
  EXPECT_TRUE(hasLine(r.log, "3 : ilosated place p1_2")) << r.log;
  EXPECT_TRUE(hasLine(r.log, "3 : 29 ilosated places removed")) << r.log;
  EXPECT_EQ(r.net->name_, "order");
}

// The places the unfolder hands a sink before the first transition.
class place_names : public quor::unfolding::unfolded_net_sink {
 public:
  void begin(qa::Net const&, std::vector<qa::Place const*> const& places) override {
    for (qa::Place const* p : places) names += (names.empty() ? "" : " ") + p->name_;
  }
  void transition(qa::Transition const&) override {}
  std::string names;
};

// The unfolded places of a coloured place that no arc names are freed once
// made: a sink is not even offered them. Those of a place an arc names
// stay until the last arc shows which of them it touches.
TEST(UnfoldDriver, PlacesOfAColouredPlaceNoArcNamesAreNotHeld) {
  auto const input = quor::candl::test::parseNet(R"net(colpn [idle]
{
colorsets:
  Num = {1..3};
  string W = {"[a-c](2)"};
variables:
  Num : x;
places:
  Num p = 1`1;
  W w = 0`all;
  Num q = 0`all;
transitions:
  t : : [p - {x}] & [q + {x}] ;
}
)net");
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(input, registry);
  place_names sink;
  unfolder.setSink(&sink);
  unfolder(false, false);
  EXPECT_EQ(sink.names, "p_1 p_2 p_3 q_1 q_2 q_3");
  EXPECT_EQ(places(*unfolder.result()), "p_1=1 p_2=0 p_3=0 q_1=0 q_2=0 q_3=0");
}

// The places of a coloured place that no arc names are freed as soon as
// they are made, unless the log is to list them at the end: both ways
// give one net, or one error, whatever is checked of such places (their
// markings, names that meet another place's, the limit of places).
TEST(UnfoldDriver, FreeingPlacesNoArcNamesGivesTheNetOfHoldingThem) {
  std::string const head =
      "colpn [f]\n{\ncolorsets:\n  Num = {1..3};\n  Pair = PROD(Num, Num);\n"
      "  string W = {\"[a-c](2)\"};\nvariables:\n  Num : x;\nplaces:\n";
  std::string const used = "  Num p = 1`1;\n  Num q = 0`all;\n";
  std::string const moves = "transitions:\n  t : : [p - {x}] & [q + {x}] ;\n}\n";
  struct Case {
    char const* what;
    std::string places;
    std::uint64_t limit;
  } const cases[] = {
      {"no arc names w", "  W w = 0`all;\n" + used, Unfolder::kDefaultLimit},
      {"two such places among the others", used + "  W w = 1`all;\n  Num v = x;\n",
       Unfolder::kDefaultLimit},
      {"a marking below zero", used + "  W w = 1`all -- 2`\"ab\";\n", Unfolder::kDefaultLimit},
      {"names that meet", "  Pair w = 1`all;\n  Num w_1 = 1`all;\n" + used,
       Unfolder::kDefaultLimit},
      {"the limit of places", "  W w = 0`all;\n" + used, 12},
      {"at the limit", "  W w = 0`all;\n" + used, 15},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string outcome[2];
    for (bool const log : {false, true}) {
      quor::functions::FunctionRegistry registry;
      Unfolder unfolder(quor::candl::test::parseNet(head + c.places + moves), registry);
      unfolder.setLimit(c.limit);
      if (log) quor::aux::loglevel() = 3;
      std::string& text = outcome[log ? 1 : 0];
      text = failureOf(unfolder);
      quor::aux::loglevel() = 0;
      if (!text.empty()) continue;
      text = places(*unfolder.result());
      for (std::string const& t : transitions(*unfolder.result())) text += "\n" + t;
    }
    EXPECT_EQ(outcome[0], outcome[1]);
  }
}

// The arc of `arcs` on the place whose name starts with `place`, or null.
template <class List>
auto arcOn(List const& arcs, std::string const& place) -> decltype(arcs.front().get()) {
  for (auto const& a : arcs)
    if (a->place_.compare(0, place.size(), place) == 0) return a.get();
  return nullptr;
}

TEST(UnfoldDriver, TransitionsOfAKeptNetShareTheirEqualArcs) {
  Unfolding const r = unfold(R"(colpn [share]
{
colorsets:
  Num = {1..2};
variables:
  Num : x;
places:
  Num p = 1`all;
  Num q = 0`all;
  Num s = 0`all;
transitions:
  t : [s >= {x}] : [p - {x}] & [q + {x}] ;
  u : [s >= {x}] : [p - {x}] & [q + {2`x}] ;
}
)");
  std::map<std::string, qa::Transition const*> byName;
  for (auto const& t : *r.net->transitions_) byName[t->name_] = t.get();
  ASSERT_EQ(byName.size(), 4u);
  for (char const* colour : {"_1", "_2"}) {
    SCOPED_TRACE(colour);
    qa::Transition const& t = *byName.at(std::string("t") + colour);
    qa::Transition const& u = *byName.at(std::string("u") + colour);
    // One object for the equal condition and the equal update ...
    ASSERT_NE(arcOn(*t.conditions_, "s_"), nullptr);
    EXPECT_EQ(arcOn(*t.conditions_, "s_"), arcOn(*u.conditions_, "s_"));
    ASSERT_NE(arcOn(*t.updates_, "p_"), nullptr);
    EXPECT_EQ(arcOn(*t.updates_, "p_"), arcOn(*u.updates_, "p_"));
    // ... and one each for the updates that differ in their weight.
    ASSERT_NE(arcOn(*t.updates_, "q_"), nullptr);
    ASSERT_NE(arcOn(*u.updates_, "q_"), nullptr);
    EXPECT_EQ(arcOn(*t.updates_, "q_")->value_, "1");
    EXPECT_EQ(arcOn(*u.updates_, "q_")->value_, "2");
  }
}

TEST(UnfoldDriver, ColouredClassesBecomeTheirUncolouredCounterparts) {
  std::pair<char const*, qa::NetType> const cases[] = {
      {"colpn", qa::NetType::PN},     {"colxpn", qa::NetType::XPN},   {"colspn", qa::NetType::SPN},
      {"colgspn", qa::NetType::GSPN}, {"colxspn", qa::NetType::XSPN}, {"colcpn", qa::NetType::CPN},
      {"colhpn", qa::NetType::HPN},   {"coltpn", qa::NetType::TPN},
  };
  for (auto const& [keyword, type] : cases) {
    Unfolding const r = unfold(std::string(keyword) + " [c]\n{\n}\n");
    EXPECT_EQ(r.net->type_, type) << keyword;
  }
}

TEST(UnfoldDriver, AnEmptyNetKeepsNameClassAndValueSets) {
  Unfolding const r =
      unfold("colspn [empty]\n{\nconstants:\n  valuesets [main : alt]\n}\n", false, {}, true);
  EXPECT_EQ(r.net->name_, "empty");
  EXPECT_EQ(r.net->type_, qa::NetType::SPN);
  EXPECT_EQ(*r.net->valueSets_, (std::vector<std::string>{"main", "alt"}));
  EXPECT_TRUE(r.net->places_->empty());
  EXPECT_TRUE(hasLine(r.log, "3 : 0 ilosated places removed")) << r.log;
}

TEST(UnfoldDriver, ConstantsGoToTheRegistryUnlessItBindsThemAlready) {
  std::string const net = R"(colpn [k]
{
constants:
  valuesets [main : alt]
  int N = [3 : 5];
  int M;
colorsets:
  Num = {1..N};
variables:
  Num : x;
places:
  Num p = 1`N;
transitions:
  t : : [p - {x}] ;
}
)";
  // Without a binding the first value counts and both stay in the net; a
  // constant without a value must then be bound.
  EXPECT_EQ(failure(net).rfind("net_unfolding:<n>: Parse exception: the value of constant M is no "
                               "function: ",
                               0),
            0u);
  auto net2 = quor::candl::test::parseNet(net);
  quor::functions::FunctionRegistry registry;
  bind(registry, {{"M", "1"}});
  Unfolder first(net2, registry);
  first(true, true);
  ASSERT_NE(registry.lookUpFunction("N"), nullptr);
  EXPECT_EQ(registry.lookUpFunction("N")->function()->toString(), "3");
  auto const& constants = *first.result()->constants_;
  ASSERT_EQ(constants.size(), 2u);
  EXPECT_EQ(constants.front()->values_, (std::vector<std::string>{"3", "5"}));
  EXPECT_EQ(places(*first.result()), "p_1=0 p_2=0 p_3=1");

  // A binding wins, in the unfolded net and in the input net, and the
  // net's value need not parse.
  Unfolding const bound = unfold(net, true, {{"N", "2"}, {"M", "7"}});
  EXPECT_EQ(bound.net->constants_->front()->values_, (std::vector<std::string>{"2"}));
  EXPECT_EQ(bound.input->constants_->front()->values_, (std::vector<std::string>{"2"}));
  EXPECT_EQ(bound.net->constants_->back()->values_, (std::vector<std::string>{"7"}));
  EXPECT_EQ(places(*bound.net), "p_1=0 p_2=1");
}

TEST(UnfoldDriver, TheNetsFunctionsGoWithItsUnfolding) {
  // The unfolded texts name the functions as the coloured ones do: the
  // unfolded net defines them. A parameter may be named as a colour is.
  std::string const net = R"(colspn [f]
{
functions:
  g() = N * two;
  half() = 0.5;
  scaled(a, b) = a * b;
  two() = 2;
constants:
  int N = 3;
colorsets:
  enum C = {a, b};
variables:
  C : x;
places:
  C p = g`a;
transitions:
  t : : [p - {g`x}] : scaled(p, half) ;
}
)";
  for (bool const eval : {false, true}) {
    Unfolding const u = unfold(net, eval);
    std::string functions;
    for (auto const& f : *u.net->functions_)
      functions += f->name_ + "(" + f->params_ + ")=" + f->body_ + " ";
    EXPECT_EQ(functions, "g()=N*two half()=0.5 scaled(a,b)=a*b two()=2 ") << eval;
    // Evaluated, a function without parameters is its value, also where it
    // names a function defined after it; a function's name takes no colour
    // as a place's does.
    EXPECT_EQ(places(*u.net), eval ? "p_a=6 p_b=0" : "p_a=g p_b=0") << eval;
    EXPECT_EQ(transitions(*u.net),
              (std::vector<std::string>{
                  std::string("t_0:  : [p_a - ") + (eval ? "6" : "g") + "] : scaled(p_a,half)",
                  std::string("t_1:  : [p_b - ") + (eval ? "6" : "g") + "] : scaled(p_b,half)"}))
        << eval;
  }
  EXPECT_EQ(failure("colpn [f]\n{\nfunctions:\n  bad() = 1 +;\ncolorsets:\n  Dot = {dot};\n"
                    "places:\n  Dot p = 1`dot;\ntransitions:\n  t : : [p - {dot}] ;\n}\n")
                .rfind("net_unfolding:<n>: Parse exception: function bad() = 1+: ", 0),
            0u);
}

TEST(UnfoldDriver, AMultiplicityCallingAFunctionWithArgumentsIsRefusedWithItsElement) {
  // A multiplicity is a count: a constant or a function without parameters
  // (g), or a colour function, which is inlined. Calls of other functions
  // name the place or arc, the function and the call, with or without -e.
  auto const text = [](std::string const& marking, std::string const& arc) {
    return "colpn [f]\n{\nfunctions:\n  g() = 2;\n  h(a) = a + N;\nconstants:\n  int N = 2;\n"
           "colorsets:\n  enum C = {a, b};\n  Num = {1..9};\nvariables:\n  C : x;\n"
           "colorfunctions:\n  Num f(Num n) { n + 1 };\nplaces:\n  C p = " +
           marking + ";\ntransitions:\n  t : : [p - {" + arc + "}] ;\n}\n";
  };
  std::string const rule = ": a multiplicity may call only a function without parameters";
  struct {
    char const* marking;
    char const* arc;
    std::string error;
  } const cases[] = {
      {"h(2)`all", "x",
       "place p: its marking h(2)`all calls the function h with arguments in a "
       "multiplicity (h(2))" +
           rule},
      {"(1+h(x))`all", "x",
       "place p: its marking (1+h(x))`all calls the function h with "
       "arguments in a multiplicity (h(x))" +
           rule},
      {"min(2,3)`all", "x",
       "place p: its marking min(2,3)`all calls the function min with "
       "arguments in a multiplicity (min(2,3))" +
           rule},
      {"1`all", "h(1)`x",
       "transition t: the arc p --> h(1)`x calls the function h with "
       "arguments in a multiplicity (h(1))" +
           rule},
      {"1`all", "g`x ++ abs(2)`x",
       "transition t: the arc p --> g`x++abs(2)`x calls the "
       "function abs with arguments in a multiplicity (abs(2))" +
           rule},
  };
  for (auto const& c : cases)
    for (bool const eval : {false, true})
      EXPECT_EQ(failure(text(c.marking, c.arc), eval), "net_unfolding:<n>: Exception: " + c.error)
          << c.marking << " " << c.arc << " " << eval;
  // What a multiplicity may name.
  Unfolding const u = unfold(text("f(2)`all ++ g`a", "g`x ++ N`x"), true);
  EXPECT_EQ(places(*u.net), "p_a=5 p_b=3");
  EXPECT_EQ(transitions(*u.net),
            (std::vector<std::string>{"t_0:  : [p_a - 4]", "t_1:  : [p_b - 4]"}));
}

TEST(UnfoldDriver, AColourSetNamingAnUnknownNameIsRefusedAtItsDefinition) {
  struct Case {
    char const* sets;
    char const* text;
  };
  Case const cases[] = {
      {"  Num = {1..M};\n", "colour set Num: its definition {1..M} names M"},
      {"  Num = {1..2};\n  Pair = PROD(Num, Nope);\n",
       "colour set Pair: its definition PROD(Num,Nope) names Nope"},
      {"  Num = {1..3, Q};\n", "colour set Num: its definition {1..3,Q} names Q"},
  };
  for (auto const& c : cases) {
    std::string const candl = std::string("colpn [d]\n{\ncolorsets:\n") + c.sets +
                              "places:\n  Num p = 1`1;\ntransitions:\n}\n";
    EXPECT_EQ(failure(candl), std::string("net_unfolding:<n>: Exception: ") + c.text +
                                  ", which is no colour set, constant or colour")
        << c.sets;
  }
  // What a definition may name: constants, sets declared before or after
  // it, enumeration elements, and in a subset's guard the colour itself.
  EXPECT_EQ(failure("colpn [d]\n{\nconstants:\n  int N = 3;\ncolorsets:\n  P = PROD(Num, C);\n"
                    "  Num = {1..N};\n  enum C = {a, b};\n  Low = Num[x < 2];\n  S = {a..b};\n"
                    "places:\n  P p = 1`(1,a);\ntransitions:\n}\n"),
            "");
}

// A set defined as another set's name is that set: its variables range
// over the colours of the set named, through any number of aliases, of
// integers, enumerations and texts alike.
TEST(UnfoldDriver, AnAliasOfAColourSetIsTheSetItNames) {
  struct Case {
    char const* sets;
    std::vector<std::string> transitions;
  };
  Case const cases[] = {
      {"  A0 = {1..2};\n  A1 = A0;\n  A = A1;\n", {"t_1:  : [q_1 + 1]", "t_2:  : [q_2 + 1]"}},
      {"  enum A0 = {red, blue};\n  A1 = A0;\n  A = A1;\n",
       {"t_0:  : [q_red + 1]", "t_1:  : [q_blue + 1]"}},
      {"  string A0 = {\"ab\", \"c\"};\n  A = A0;\n", {"t_ab:  : [q_ab + 1]", "t_c:  : [q_c + 1]"}},
  };
  for (auto const& c : cases) {
    std::string const candl = std::string("colpn [a]\n{\ncolorsets:\n") + c.sets +
                              "variables:\n  A : x;\nplaces:\n  A q = 0`all;\n"
                              "transitions:\n  t : : [q + {x}] ;\n}\n";
    EXPECT_EQ(transitions(*unfold(candl).net), c.transitions) << c.sets;
  }
}

TEST(UnfoldDriver, EnumerationsNumberTheirElements) {
  Unfolding const r =
      unfold(onePlace("2`red ++ 1`blue", "enum Num = {red, green, blue};"), false, {}, true);
  EXPECT_EQ(places(*r.net), "p_blue=1 p_green=0 p_red=2");
  EXPECT_EQ(transitionNames(*r.net), (std::vector<std::string>{"t_constant"}));
  for (char const* line : {"3 : enum:red = 0", "3 : enum:green = 1", "3 : enum:blue = 2"})
    EXPECT_TRUE(hasLine(r.log, line)) << line;

  EXPECT_EQ(failure("colpn [e]\n{\ncolorsets:\n  enum A = {red, green};\n  enum B = {green};\n}\n"),
            "net_unfolding:<n>: Exception: cannot create enum type <B>! element <green> is already "
            "defined!");
  EXPECT_EQ(failure("colpn [e]\n{\nconstants:\n  int green = 1;\ncolorsets:\n  enum B = "
                    "{green};\n}\n"),
            "net_unfolding:<n>: Exception: cannot create enum type <B>! element <green> is already "
            "defined!");
}

// --- places ------------------------------------------------------------------------

struct MarkingCase {
  char const* marking;
  char const* places;
};

TEST(UnfoldPlaces, MarkingsGiveEveryColourItsTokens) {
  MarkingCase const cases[] = {
      {"2`0 ++ 3`1", "p_0=2 p_1=3 p_2=0"},
      {"[x<2] x", "p_0=1 p_1=1 p_2=0"},
      {"x", "p_0=1 p_1=1 p_2=1"},
      {"0`all", "p_0=0 p_1=0 p_2=0"},
      {"2`all", "p_0=2 p_1=2 p_2=2"},
      // Terms of one colour add up, "--" subtracts.
      {"1`1 ++ 2`1", "p_0=0 p_1=3 p_2=0"},
      {"3`1 -- 1`1", "p_0=0 p_1=2 p_2=0"},
      {"all -- 1`2", "p_0=1 p_1=1 p_2=0"},
      {"[x<2] x ++ [x>0] x", "p_0=1 p_1=2 p_2=1"},
      {"(2`1 -- 1`1) ++ 1`0", "p_0=1 p_1=1 p_2=0"},
  };
  for (MarkingCase const& c : cases)
    EXPECT_EQ(places(*unfold(onePlace(c.marking)).net), c.places) << c.marking;
}

TEST(UnfoldPlaces, ConstantsInMarkingsStayNamesUnlessEvaluated) {
  std::string const net =
      "colpn [d]\n{\nconstants:\n  int N = 4;\ncolorsets:\n  Dot = {dot};\n"
      "places:\n  Dot p = N`dot ++ 1`dot;\ntransitions:\n  t : : [p - {dot}] "
      ";\n}\n";
  EXPECT_EQ(places(*unfold(net, true).net), "p_dot=5");
  EXPECT_EQ(places(*unfold(net, false).net), "p_dot=N+1");
  EXPECT_EQ(places(*unfold(net, false, {{"N", "2"}}).net), "p_dot=N+1");
}

// A hybrid net of K = 0.25, a continuous place c and a discrete place d of
// {a, b}, marked `continuous` and `discrete`, and a continuous transition
// with the arcs `arcs`.
std::string hybrid(std::string const& continuous, std::string const& discrete = "1`a",
                   std::string const& arcs = "[c - {x}] & [d + {x}]") {
  return "colhpn [h]\n{\nconstants:\n  double K = 0.25;\n  int N = 7;\n  double H = 1e308;\n"
         "colorsets:\n"
         "  enum C = {a, b};\nvariables:\n  C : x;\nplaces:\n  continuous:\n  C c = " +
         continuous + ";\n  discrete:\n  C d = " + discrete +
         ";\ntransitions:\n  continuous:\n  t : : " + arcs + " : 1 ;\n}\n";
}

TEST(UnfoldPlaces, RealTokenCountsReadBackAsTheSameDouble) {
  struct Case {
    char const* marking;
    bool eval;
    char const* c_a;  // the marking written for c_a
    double value;     // what it reads back as
  };
  Case const cases[] = {
      {"0.7654321`a", false, "0.7654321", 0.7654321},
      {"2345678.5`a", false, "2345678.5", 2345678.5},
      {"2345678.5`a", true, "2345678.5", 2345678.5},
      {"1e-7`a", false, "1e-07", 1e-7},
      {"0.1`a ++ 0.2`a", false, "0.30000000000000004", 0.1 + 0.2},
      {"1.5`a -- 0.25`a", true, "1.25", 1.25},
      {"1`a ++ 0.5`a", true, "1.5", 1.5},
      // A real constant keeps its name, or is its value.
      {"K`a", false, "K", 0.25},
      {"K`a", true, "0.25", 0.25},
      {"(K*4)`a", true, "1", 1},
      {"(K/3)`a", true, "0.08333333333333333", 0.25 / 3},
      // Whole numbers as the colour expressions compute them.
      {"(N/2)`a", true, "3", 3},
  };
  for (Case const& c : cases) {
    std::string const all = places(*unfold(hybrid(c.marking), c.eval).net);
    std::string const want = std::string("c_a=") + c.c_a + " ";
    ASSERT_EQ(all.substr(0, want.size()), want) << c.marking << " " << c.eval;
    if (c.c_a[0] != 'K') {
      EXPECT_EQ(std::strtod(c.c_a, nullptr), c.value) << c.marking;
    }
  }
}

TEST(UnfoldPlaces, RealValuesOnDiscretePlacesAreRefusedWithTheirPlace) {
  // Evaluated, a discrete place takes whole numbers only; a whole value of
  // real terms is one.
  EXPECT_EQ(failure(hybrid("1`a", "K`a"), true),
            "net_unfolding:<n>: Exception: place d: marking of the discrete place d_a (K) has "
            "the value 0.25, which is not a whole number (constant K = 0.25)");
  EXPECT_EQ(failure(hybrid("1`a", "1.5`a"), true),
            "net_unfolding:<n>: Exception: place d: marking of the discrete place d_a (1.5) has "
            "the value 1.5, which is not a whole number");
  EXPECT_EQ(places(*unfold(hybrid("1`a", "(K*8)`a"), true).net), "c_a=1 c_b=0 d_a=2 d_b=0");
  // Not evaluated, the text is written as read, like a discrete place's
  // marking in ANDL.
  EXPECT_EQ(places(*unfold(hybrid("1`a", "K`a"), false).net), "c_a=1 c_b=0 d_a=K d_b=0");
  EXPECT_EQ(failure(hybrid("1`a", "1`a", "[c - {x}] & [d + {K`x}]"), true),
            "net_unfolding:<n>: Exception: transition t_0: weight of the arc between the "
            "discrete place d_a and t_0 (K) has the value 0.25, which is not a whole number "
            "(constant K = 0.25)");
}

TEST(UnfoldPlaces, DecimalsThatTheirDoublesDoNotHoldAreNoCountsOfDiscretePlaces) {
  // 2.9999999999999999 reads as the double 3, which prints as 3: as the
  // count of a discrete place it would be another number than the one
  // written, evaluated or not. A continuous place takes the double.
  std::string const head = "net_unfolding:<n>: Exception: ";
  struct Case {
    std::string continuous, discrete, arcs;
    bool eval;
    std::string error;
  } const cases[] = {
      {"1`a", "2.9999999999999999`a", "[c - {x}] & [d + {x}]", false,
       "place d: marking of the discrete place d_a would be written as 3 for the number "
       "2.9999999999999999, which a double reads as 3"},
      {"1`a", "2.9999999999999999`a", "[c - {x}] & [d + {x}]", true,
       "place d: marking of the discrete place d_a (3) has the value 3, computed through the "
       "number 2.9999999999999999, which a double reads as 3"},
      {"1`a", "(0.1*10)`a", "[c - {x}] & [d + {x}]", true,
       "place d: marking of the discrete place d_a ((0.1*10)) has the value 1, computed through "
       "the number 0.1, which a double reads as 0.10000000000000001"},
      {"1`a", "1`a", "[c - {x}] & [d + {0.99999999999999999`x}]", true,
       "transition t_0: weight of the arc between the discrete place d_a and t_0 (1) has the "
       "value 1, computed through the number 0.99999999999999999, which a double reads as 1"},
      {"1`a", "1`a", "[c - {x}] & [d + {0.99999999999999999`x}]", false,
       "transition t_0: weight of the arc between the discrete place d_a and t_0 would be "
       "written as 1 for the number 0.99999999999999999, which a double reads as 1"},
      {"2.9999999999999999`a", "1`a", "[c - {0.99999999999999999`x}] & [d + {x}]", true, ""},
  };
  for (auto const& c : cases)
    EXPECT_EQ(failure(hybrid(c.continuous, c.discrete, c.arcs), c.eval),
              c.error.empty() ? "" : head + c.error)
        << c.discrete << " " << c.arcs << " " << c.eval;
  EXPECT_EQ(places(*unfold(hybrid("2.9999999999999999`a", "(0.5*4)`a"), true).net),
            "c_a=3 c_b=0 d_a=2 d_b=0");
}

TEST(UnfoldPlaces, AContinuousPlaceTakesEveryFiniteValue) {
  // A real constant past the 32-bit range is a real like any other there;
  // a value that is not finite is no count of any place, evaluated or not.
  for (bool const eval : {false, true})
    EXPECT_EQ(places(*unfold(hybrid("H`a"), eval).net),
              std::string("c_a=") + (eval ? "1e+308" : "H") + " c_b=0 d_a=1 d_b=0")
        << eval;
  std::string const head = "net_unfolding:<n>: Exception: ";
  struct Case {
    char const* continuous;
    char const* arcs;
    std::string error;
  } const cases[] = {
      {"(H*10)`a", "[c - {x}] & [d + {x}]",
       "place c: marking of the continuous place c_a ((H*10)) has the value oo, which is not "
       "finite (constant H = 1e308)"},
      {"1`a", "[c - {(H*10)`x}] & [d + {x}]",
       "transition t_0: weight of the arc between the continuous place c_a and t_0 ((H*10)) has "
       "the value oo, which is not finite (constant H = 1e308)"},
      {"(H*10-H*10)`a", "[c - {x}] & [d + {x}]",
       "place c: marking of the continuous place c_a (((H*10)-(H*10))) has the value nan, which "
       "is not a number (constant H = 1e308)"},
  };
  for (auto const& c : cases)
    for (bool const eval : {false, true})
      EXPECT_EQ(failure(hybrid(c.continuous, "1`a", c.arcs), eval), head + c.error)
          << c.continuous << " " << c.arcs << " " << eval;
  // A discrete place names its place where the constant is evaluated.
  EXPECT_EQ(failure(hybrid("1`a", "H`a"), true),
            head +
                "place d: marking of the discrete place d_a (H) has the value 1e+308, outside "
                "the 32-bit integer range (constant H = 1e308)");
}

TEST(UnfoldPlaces, APredecessorWithoutColourSetNamesTheExpressionAsWritten) {
  // Inlined, back(3) is -(3): the message quotes what the net says.
  auto const text = [](std::string const& marking, std::string const& arc) {
    return "colpn [b]\n{\ncolorsets:\n  Num = {1..3};\nvariables:\n  Num : x;\n"
           "colorfunctions:\n  Num back(Num a) { -a };\n  Num next(Num a) { +a };\n"
           "places:\n  Num p = " +
           marking + ";\ntransitions:\n  t : : [p - {x}] & [p + {" + arc + "}] ;\n}\n";
  };
  std::string const head = "net_unfolding:<n>: Exception: ";
  EXPECT_EQ(failure(text("1`all", "back(3)")),
            head +
                "transition t_1: the arc p --> back(3) takes the predecessor of 3, which "
                "carries no colour set to step in");
  EXPECT_EQ(failure(text("1`next(2)", "x")),
            head +
                "place p: its marking 1`next(2) takes the successor of 2, which carries no "
                "colour set to step in");
  // A variable carries its colour set.
  EXPECT_EQ(transitions(*unfold(text("1`all", "back(x)")).net),
            (std::vector<std::string>{"t_1:  : [p_1 - 1] [p_3 + 1]", "t_2:  : [p_2 - 1] [p_1 + 1]",
                                      "t_3:  : [p_3 - 1] [p_2 + 1]"}));
}

TEST(UnfoldPlaces, AMarkingBelowZeroIsRefused) {
  EXPECT_EQ(failure(onePlace("1`1 -- 2`1")),
            "net_unfolding:<n>: Exception: the marking of place p gives p_1 a token count below "
            "zero: -1\n");
  std::string const named =
      "colpn [d]\n{\nconstants:\n  int N = 1;\ncolorsets:\n  Dot = {dot};\n"
      "places:\n  Dot p = N`dot -- 2`dot;\ntransitions:\n  t : : [p - "
      "{dot}] ;\n}\n";
  EXPECT_EQ(failure(named),
            "net_unfolding:<n>: Exception: the marking of place p gives p_dot a token count below "
            "zero: N-2\n");
}

TEST(UnfoldPlaces, ProductsGetEveryColourWhateverTheOrderOfTheTermsVariables) {
  std::string const sets =
      "Num = {0..2};\n  enum Col = {red, blue};\n  Pair = PROD(Num, Num);\n"
      "  Mixed = PROD(Num, Col);";
  MarkingCase const cases[] = {
      {"[x<y] (y,x)", "p_0_0=0 p_0_1=0 p_0_2=0 p_1_0=1 p_1_1=0 p_1_2=0 p_2_0=1 p_2_1=1 p_2_2=0"},
      {"[x<y] (x,y)", "p_0_0=0 p_0_1=1 p_0_2=1 p_1_0=0 p_1_1=0 p_1_2=1 p_2_0=0 p_2_1=0 p_2_2=0"},
      {"(x,x)", "p_0_0=1 p_0_1=0 p_0_2=0 p_1_0=0 p_1_1=1 p_1_2=0 p_2_0=0 p_2_1=0 p_2_2=1"},
  };
  for (MarkingCase const& c : cases)
    EXPECT_EQ(places(*unfold(onePlace(c.marking, sets, "Pair")).net), c.places) << c.marking;
  EXPECT_EQ(places(*unfold(onePlace("[x>0] (x,red)", sets, "Mixed")).net),
            "p_0_blue=0 p_0_red=0 p_1_blue=0 p_1_red=1 p_2_blue=0 p_2_red=1");
}

TEST(UnfoldPlaces, EveryKeywordOfATupleStandsForColoursOfItsOwn) {
  std::string const sets = "Num = {0..1};\n  Pair = PROD(Num, Num);";
  MarkingCase const cases[] = {
      {"((all),(all))", "p_0_0=1 p_0_1=1 p_1_0=1 p_1_1=1"},
      {"(all, auto)", "p_0_0=1 p_0_1=1 p_1_0=1 p_1_1=1"},
      {"2`all", "p_0_0=2 p_0_1=2 p_1_0=2 p_1_1=2"},
      {"(all, 1)", "p_0_0=0 p_0_1=1 p_1_0=0 p_1_1=1"},
      {"[x>0] (x, all)", "p_0_0=0 p_0_1=0 p_1_0=1 p_1_1=1"},
      // Each tuple numbers its keywords afresh; terms still add up.
      {"(all, all) ++ (all, 0)", "p_0_0=2 p_0_1=1 p_1_0=2 p_1_1=1"},
  };
  for (MarkingCase const& c : cases)
    EXPECT_EQ(places(*unfold(onePlace(c.marking, sets, "Pair")).net), c.places) << c.marking;
}

TEST(UnfoldPlaces, AColourOutsideThePlacesColourSetIsRefused) {
  std::string const sets =
      "Num = {0..2};\n  enum Col = {a, b};\n  Mixed = PROD(Num, Col);\n"
      "  string Word = {\"ab\"};";
  struct {
    char const* colorset;
    char const* marking;
    char const* error;
  } const cases[] = {
      {"Col", "1`a ++ 2`c", "unknown colour c in the marking of place p"},
      {"Mixed", "(1, zz)", "unknown colour zz in the marking of place p"},
      {"Num", "1`1 ++ [x>0] x ++ n", "unknown colour n in the marking of place p"},
      {"Num", "\"ab\"", "miss matching type in the marking of place p: \"ab\""},
  };
  for (auto const& c : cases)
    EXPECT_EQ(failure(onePlace(c.marking, sets, c.colorset)),
              std::string("net_unfolding:<n>: Exception: ") + c.error)
        << c.marking;
}

TEST(UnfoldPlaces, TheLogTellsEachPlaceAndOverlappingGuards) {
  Unfolding const r = unfold(onePlace("[x<2] x ++ [x>0] x"), false, {}, true);
  for (char const* line :
       {"3 : place p with colorset Num marking [x<2]x++[x>0]x", "3 : place p --> x", "3 : p_0 = 1",
        "3 : p_1 = 1", "3 : p_1 = 2",
        "3 : check whether all guards define disjoint solutions sets!",
        "3 : throw exception, non disjoint guards",
        "3 : create  the remaining places with 0 tokens", "3 : p unfolded to 3 places"})
    EXPECT_TRUE(hasLine(r.log, line)) << line << "\n" << r.log;
  Unfolding const none = unfold(onePlace("0`1 -- 0`1"), false, {}, true);
  EXPECT_EQ(places(*none.net), "p_0=0 p_1=0 p_2=0");
  Unfolding const empty = unfold(onePlace("[x>5] x"), false, {}, true);
  EXPECT_TRUE(hasLine(empty.log, "3 : the marking expression does not define any valid places !"));
  EXPECT_EQ(places(*empty.net), "p_0=0 p_1=0 p_2=0");
}

TEST(UnfoldPlaces, ColouredPlacesWhoseUnfoldedNamesMeetAreRefused) {
  std::string const net =
      "colpn [c]\n{\ncolorsets:\n  Num = {1..2};\n  Pair = PROD(Num, Num);\n"
      "places:\n  Pair p = 1`(1,2);\n  Num p_1 = 1`2;\ntransitions:\n}\n";
  EXPECT_EQ(failure(net), "net_unfolding:<n>: Parse exception: non unique identifier: p_1_2");
  // Also when the places come from terms of variables (all), found by value.
  std::string const byVariables =
      "colpn [c]\n{\ncolorsets:\n  Num = {1..2};\n  Pair = PROD(Num, Num);\n"
      "places:\n  Pair p = 1`all;\n  Num p_1 = 1`all;\ntransitions:\n}\n";
  EXPECT_EQ(failure(byVariables),
            "net_unfolding:<n>: Parse exception: non unique identifier: p_1_1");
}

TEST(UnfoldPlaces, PlacesOfConstantAndOfVariableTermsAreOneAndTheSame) {
  // The constant term makes r_1_b first; all and the arcs of (x,z) and
  // (x,b) find it, and the places all made, by their components' values.
  Unfolding const marked = unfold(
      "colpn [m]\n{\ncolorsets:\n  Num = {1..2};\n  enum Col = {a, b};\n"
      "  Pair = PROD(Num, Col);\nvariables:\n  Num : x;\n  Col : z;\nplaces:\n"
      "  Pair r = 2`(1,b) ++ 1`all;\ntransitions:\n  t : : [r - {(x,z)}] & [r + {(x,b)}] ;\n}\n");
  EXPECT_EQ(places(*marked.net), "r_1_a=1 r_1_b=3 r_2_a=1 r_2_b=1");
  EXPECT_EQ(transitions(*marked.net),
            (std::vector<std::string>{
                "t_1_0:  : [r_1_a - 1] [r_1_b + 1]", "t_1_1:  : [r_1_b - 1] [r_1_b + 1]",
                "t_2_0:  : [r_2_a - 1] [r_2_b + 1]", "t_2_1:  : [r_2_b - 1] [r_2_b + 1]"}));
  // (a, b_c) and (a_b, c) of all both name p_a_b_c: one place, two tokens.
  Unfolding const meeting = unfold(
      "colpn [us]\n{\ncolorsets:\n  string A = {\"a\", \"a_b\"};\n"
      "  string B = {\"b_c\", \"c\"};\n  P = PROD(A, B);\nplaces:\n  P p = 1`all;\n"
      "transitions:\n  t : : [p - {all}] ;\n}\n");
  EXPECT_EQ(places(*meeting.net), "p_a_b_b_c=1 p_a_b_c=2 p_a_c=1");
}

// --- transitions and arcs ----------------------------------------------------------

std::string net(std::string const& transitions, std::string const& extra = "",
                char const* type = "colpn") {
  return std::string(type) + " [t]\n{\nconstants:\n  int k = 2;\ncolorsets:\n" +
         "  Num = {1..3};\n  enum Col = {a, b, c};\n  string Word = {\"ab\", \"cd\"};\n" +
         "  Pair = PROD(Num, Col);\n" + extra + "variables:\n  Num : x;\n  Num : y;\n" +
         "  Col : z;\n  Word : w;\nplaces:\n  Num p = 0`all;\n  Col q = 0`all;\n" +
         "  Pair r = 0`all;\n  Word s = 0`all;\ntransitions:\n" + transitions + "}\n";
}

struct TransitionCase {
  char const* transitions;
  std::vector<std::string> expected;
};

TEST(UnfoldTransitions, BindingsNameTransitionsAndGiveThemTheirArcs) {
  TransitionCase const cases[] = {
      {"  t : : [p - {x}] ;\n", {"t_1:  : [p_1 - 1]", "t_2:  : [p_2 - 1]", "t_3:  : [p_3 - 1]"}},
      {"  t : : [p - {1}] ;\n", {"t_constant:  : [p_1 - 1]"}},
      {"  t {x > 5} : : [p - {x}] ;\n", {}},
      {"  t {x < y} : : [p - {x}] & [p + {y}] ;\n",
       {"t_2_1:  : [p_1 - 1] [p_2 + 1]", "t_3_1:  : [p_1 - 1] [p_3 + 1]",
        "t_3_2:  : [p_2 - 1] [p_3 + 1]"}},
      {"  t : : [q - {all}] ;\n", {"t_constant:  : [q_a - 1] [q_b - 1] [q_c - 1]"}},
      {"  t : : [q + {[z == b] z}] ;\n", {"t_1:  : [q_b + 1]"}},
      {"  t {z == b} : : [s - {w}] & [r + {(1,z)}] ;\n",
       {"t_ab_1:  : [s_ab - 1] [r_1_b + 1]", "t_cd_1:  : [s_cd - 1] [r_1_b + 1]"}},
      // A term's guard; a colour outside the place's colour set is no arc.
      {"  t : : [p - {[x > 1] x}] & [q + {a}] ;\n",
       {"t_1:  : [q_a + 1]", "t_2:  : [p_2 - 1] [q_a + 1]", "t_3:  : [p_3 - 1] [q_a + 1]"}},
      {"  t : : [p - {x+1}] ;\n", {"t_1:  : [p_2 - 1]", "t_2:  : [p_3 - 1]"}},
      // Kinds of conditions and updates, and their weights without
      // multiplicity.
      {"  t : [q {a}] & [q = {b}] & [q < {2`c}] & [q >= {k`a}] : [q = {a}] ;\n",
       {"t_constant: [q_a  0][q_b = 1][q_c < 2][q_a >= k] : [q_a = 0]"}},
      {"  t : : [p - {0`1}] ;\n", {"t_constant:  : [p_1 - 0]"}},
  };
  for (TransitionCase const& c : cases)
    EXPECT_EQ(transitions(*unfold(net(c.transitions)).net), c.expected) << c.transitions;
}

TEST(UnfoldTransitions, AVariableOnlyTheGuardNamesIsPartOfTheBinding) {
  // Integer, enumeration and string variables on no arc: each value the
  // guard admits binds them, and the name takes them in the walk's order
  // (variables the guard compares first, then the rest by name).
  TransitionCase const cases[] = {
      {"  u {y == 2} : : [p - {x}] ;\n",
       {"u_1_2:  : [p_1 - 1]", "u_2_2:  : [p_2 - 1]", "u_3_2:  : [p_3 - 1]"}},
      {"  u {z == b} : : [p - {x}] ;\n",
       {"u_1_1:  : [p_1 - 1]", "u_2_1:  : [p_2 - 1]", "u_3_1:  : [p_3 - 1]"}},
      {"  u {w == \"cd\" & x < 3} : : [p - {x}] ;\n",
       {"u_cd_1:  : [p_1 - 1]", "u_cd_2:  : [p_2 - 1]"}},
      // Two values of y admitted: two transitions per value of x.
      {"  u {y != 2} : : [q - {a}] ;\n", {"u_1:  : [q_a - 1]", "u_3:  : [q_a - 1]"}},
  };
  for (TransitionCase const& c : cases)
    EXPECT_EQ(transitions(*unfold(net(c.transitions)).net), c.expected) << c.transitions;
  // A name that is no variable has no values to range over.
  EXPECT_EQ(failure(net("  u {v == 2} : : [p - {x}] ;\n")),
            "net_unfolding:<n>: Exception: transition u: guard <v==2> names v, which is no "
            "variable, constant or colour");
}

TEST(UnfoldTransitions, AVariableThatInliningDropsIsPartOfTheBinding) {
  // A colour function that ignores a parameter drops the variable passed
  // for it: the transition as written still ranges over it, as over one
  // that a term multiplies by 0 or only the guard names.
  auto const text = [](std::string const& transitions) {
    return "colpn [d]\n{\ncolorsets:\n  Num = {1..2};\n  enum Col = {a, b};\n"
           "  Pair = PROD(Num, Col);\nvariables:\n  Num : x;\n  Num : y;\n  Pair : v;\n"
           "colorfunctions:\n  Num first(Num u, Num w) { u };\n"
           "  Num left(Num u, Pair w) { u };\nplaces:\n  Num p = 0`all;\n"
           "transitions:\n" +
           transitions + "}\n";
  };
  TransitionCase const cases[] = {
      {"  t : : [p - {first(x, y)}] ;\n",
       {"t_1_1:  : [p_1 - 1]", "t_1_2:  : [p_1 - 1]", "t_2_1:  : [p_2 - 1]",
        "t_2_2:  : [p_2 - 1]"}},
      {"  t : : [p - {x + y * 0}] ;\n",
       {"t_1_1:  : [p_1 - 1]", "t_1_2:  : [p_1 - 1]", "t_2_1:  : [p_2 - 1]",
        "t_2_2:  : [p_2 - 1]"}},
      {"  t {first(x, y) == 1} : : [p - {x}] ;\n", {"t_1_1:  : [p_1 - 1]", "t_1_2:  : [p_1 - 1]"}},
      // A product variable stands for its components.
      {"  t {x == 1} : : [p - {left(x, v)}] ;\n",
       {"t_1_0_1:  : [p_1 - 1]", "t_1_1_1:  : [p_1 - 1]", "t_2_0_1:  : [p_1 - 1]",
        "t_2_1_1:  : [p_1 - 1]"}},
  };
  for (TransitionCase const& c : cases)
    EXPECT_EQ(transitions(*unfold(text(c.transitions)).net), c.expected) << c.transitions;
}

TEST(UnfoldTransitions, ATransitionWithoutArcsIsLeftOutAndTheLogSaysSo) {
  Unfolding const r =
      unfold(net("  t : : [p - {x}] ;\n  idle {x < 3} : : ;\n  none : : ;\n"), false, {}, true);
  EXPECT_EQ(transitionNames(*r.net), (std::vector<std::string>{"t_1", "t_2", "t_3"}));
  for (char const* line : {"3 : transition idle has no arcs: left out of the unfolding",
                           "3 : transition none has no arcs: left out of the unfolding"})
    EXPECT_TRUE(hasLine(r.log, line)) << line << "\n" << r.log;
  EXPECT_FALSE(hasLine(r.log, "3 : transition t has no arcs: left out of the unfolding"));
}

TEST(UnfoldTransitions, ColourFunctionsAndProductVariablesUnfoldInPlace) {
  std::string const text =
      "colpn [f]\n{\ncolorsets:\n  Num = {1..3};\n  enum Col = {a, b};\n"
      "  Pair = PROD(Num, Col);\nvariables:\n  Num : x;\n  Pair : v;\n"
      "colorfunctions:\n  Num next(Num n) { n + 1 };\nplaces:\n"
      "  Num p = 0`all;\n  Pair r = 0`all;\ntransitions:\n"
      "  t : : [p - {next(x)}] ;\n  u {x == 2} : : [r - {v}] & [p + {x}] ;\n}\n";
  // A product variable stands for its components (_Pair_v0, _Pair_v1),
  // which name the transition like variables of their own, before x.
  EXPECT_EQ(transitions(*unfold(text).net),
            (std::vector<std::string>{
                "t_1:  : [p_2 - 1]", "t_2:  : [p_3 - 1]", "u_1_0_2:  : [r_1_a - 1] [p_2 + 1]",
                "u_1_1_2:  : [r_1_b - 1] [p_2 + 1]", "u_2_0_2:  : [r_2_a - 1] [p_2 + 1]",
                "u_2_1_2:  : [r_2_b - 1] [p_2 + 1]", "u_3_0_2:  : [r_3_a - 1] [p_2 + 1]",
                "u_3_1_2:  : [r_3_b - 1] [p_2 + 1]"}));
}

TEST(UnfoldTransitions, AGuardOfEmptyBracketsIsNoGuard) {
  auto input = quor::candl::test::parseNet(net("  t : : [p - {1}] ;\n"));
  input->transitions_->front()->guard_ = "[]";
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(input, registry);
  unfolder(false, false);
  EXPECT_EQ(transitions(*unfolder.result()),
            (std::vector<std::string>{"t_constant:  : [p_1 - 1]"}));
}

TEST(UnfoldTransitions, ConstantsInWeightsStayNamesUnlessEvaluated) {
  std::string const text = net("  t : : [q - {k`a ++ 1`a}] ;\n");
  EXPECT_EQ(transitions(*unfold(text, true).net),
            (std::vector<std::string>{"t_constant:  : [q_a - 3]"}));
  EXPECT_EQ(transitions(*unfold(text, false).net),
            (std::vector<std::string>{"t_constant:  : [q_a - k+1]"}));
}

TEST(UnfoldTransitions, RealWeightsOnContinuousPlacesReadBackAsTheSameDouble) {
  std::string const arcs = "[c - {0.7654321`x ++ K`x}] & [d + {(K*4)`x}]";
  EXPECT_EQ(transitions(*unfold(hybrid("1`a", "1`a", arcs), true).net),
            (std::vector<std::string>{"t_0:  : [c_a - 1.0154321] [d_a + 1] : 1",
                                      "t_1:  : [c_b - 1.0154321] [d_b + 1] : 1"}));
  EXPECT_EQ(transitions(*unfold(hybrid("1`a", "1`a", arcs), false).net),
            (std::vector<std::string>{"t_0:  : [c_a - 0.7654321+K] [d_a + (K*4)] : 1",
                                      "t_1:  : [c_b - 0.7654321+K] [d_b + (K*4)] : 1"}));
}

TEST(UnfoldTransitions, TermsOfOneArcAddUpAndSubtract) {
  TransitionCase const cases[] = {
      {"  t : : [q - {a ++ a}] ;\n", {"t_constant:  : [q_a - 2]"}},
      {"  t : : [q - {3`a -- 1`a}] ;\n", {"t_constant:  : [q_a - 2]"}},
      {"  t : : [q - {3`a -- 3`a ++ 1`b}] ;\n", {"t_constant:  : [q_b - 1]"}},
      {"  t : : [q - {all -- z}] ;\n",
       {"t_0:  : [q_b - 1] [q_c - 1]", "t_1:  : [q_a - 1] [q_c - 1]",
        "t_2:  : [q_a - 1] [q_b - 1]"}},
      {"  t : : [q - {z ++ all}] ;\n",
       {"t_0:  : [q_a - 2] [q_b - 1] [q_c - 1]", "t_1:  : [q_b - 2] [q_a - 1] [q_c - 1]",
        "t_2:  : [q_c - 2] [q_a - 1] [q_b - 1]"}},
      // Arcs of several coloured arcs of one kind on one place add up;
      // kinds stay apart.
      {"  t : : [q - {a}] & [q - {a}] & [q + {a}] ;\n", {"t_constant:  : [q_a - 2] [q_a + 1]"}},
      // A read arc of two tokens of one colour tests for two.
      {"  t : [q >= {z ++ a}] : ;\n",
       {"t_0: [q_a >= 2] :", "t_1: [q_b >= 1][q_a >= 1] :", "t_2: [q_c >= 1][q_a >= 1] :"}},
  };
  for (TransitionCase const& c : cases)
    EXPECT_EQ(transitions(*unfold(net(c.transitions)).net), c.expected) << c.transitions;
  EXPECT_EQ(failure(net("  t : : [q - {1`a -- 2`a}] ;\n")),
            "net_unfolding:<n>: Exception: transition t_constant: subtracting 2 takes the weight "
            "of its arc on place q_a below zero\n");
  EXPECT_EQ(failure(net("  t : : [q - {1`a -- 1`b}] ;\n")),
            "net_unfolding:<n>: Exception: transition t_constant: subtracting 1 takes the weight "
            "of its arc on place q_b below zero\n");
}

TEST(UnfoldTransitions, EveryKeywordOfATupleStandsForColoursOfItsOwn) {
  Unfolding const r = unfold(
      "colpn [g]\n{\ncolorsets:\n  Num = {1..2};\n  Grid = PROD(Num, Num);\n"
      "variables:\n  Num : x;\nplaces:\n  Grid g = 0`all;\n  Grid h = 0`all;\n"
      "transitions:\n  t : : [g - {(x, all)}] & [h + {((all),(all))}] ;\n"
      "  u : : [g + {all}] ;\n}\n");
  EXPECT_EQ(transitions(*r.net),
            (std::vector<std::string>{
                "t_1:  : [g_1_1 - 1] [h_1_1 + 1] [h_1_2 + 1] [g_1_2 - 1] [h_2_1 + 1] [h_2_2 + 1]",
                "t_2:  : [g_2_1 - 1] [h_1_1 + 1] [h_1_2 + 1] [g_2_2 - 1] [h_2_1 + 1] [h_2_2 + 1]",
                "u_constant:  : [g_1_1 + 1] [g_1_2 + 1] [g_2_1 + 1] [g_2_2 + 1]"}));
}

TEST(UnfoldTransitions, DifferencesHoldWhateverTheNumberOfColours) {
  // More colours than arcs a transition keeps in a short list: the terms
  // subtracted land on arcs made early.
  std::string const text =
      "colpn [d]\n{\ncolorsets:\n  Num = {0..19};\nvariables:\n  Num : x;\n  Num : y;\n"
      "places:\n  Num p = 0`all;\ntransitions:\n";
  std::string rest;
  for (int i = 2; i < 20; ++i) rest += " [p_" + std::to_string(i) + " + 1]";
  TransitionCase const cases[] = {
      {"  t {x == 0 & y == 1} : : [p + {all -- x -- y}] ;\n", {"t_0_1:  :" + rest}},
      {"  t {x == 0 & y == 1} : : [p + {all -- y -- x}] ;\n", {"t_0_1:  :" + rest}},
      {"  t {x == 0 & y == 1} : : [p + {x ++ all -- y -- x}] ;\n", {"t_0_1:  : [p_0 + 1]" + rest}},
      // Two arcs on one place, each a difference that holds on its own.
      {"  t {x == 0} : : [p + {all -- x}] & [p + {x -- x}] ;\n", {"t_0:  : [p_1 + 1]" + rest}},
  };
  for (TransitionCase const& c : cases)
    EXPECT_EQ(transitions(*unfold(text + c.transitions + "}\n").net), c.expected) << c.transitions;
}

TEST(UnfoldTransitions, GuardedColourSetsRestrictEveryTheirArcsTouch) {
  std::string const sets = "  Small = Num[x<3];\n  Big = Num[y>1];\n";
  std::string const text = "colpn [g]\n{\ncolorsets:\n  Num = {1..3};\n" + sets +
                           "variables:\n  Num : x;\n  Num : y;\nplaces:\n  Small p = x;\n"
                           "  Big q = 0`all;\ntransitions:\n  t : : [p - {x}] & [q + {y}] ;\n}\n";
  // Both guards hold for every binding: no transition loses the arc of one
  // of the two places.
  EXPECT_EQ(
      transitions(*unfold(text).net),
      (std::vector<std::string>{"t_1_2:  : [p_1 - 1] [q_2 + 1]", "t_1_3:  : [p_1 - 1] [q_3 + 1]",
                                "t_2_2:  : [p_2 - 1] [q_2 + 1]", "t_2_3:  : [p_2 - 1] [q_3 + 1]"}));
  // A term's own guard joins the colour set's. An "all" of the set is its
  // colours 1 and 2 on one transition: the guard's variable x is no
  // variable of the transition.
  std::string const guarded =
      "colpn [g]\n{\ncolorsets:\n  Num = {1..3};\n  Small = Num[x<3];\n"
      "variables:\n  Num : x;\nplaces:\n  Small p = x;\ntransitions:\n"
      "  t : : [p - {[x>1] x}] ;\n  u : : [p - {all}] ;\n}\n";
  EXPECT_EQ(transitions(*unfold(guarded).net),
            (std::vector<std::string>{"t_2:  : [p_2 - 1]", "u_constant:  : [p_1 - 1] [p_2 - 1]"}));
}

TEST(UnfoldTransitions, AProductVariableComparesWithATupleComponentByComponent) {
  std::string const net = R"(colpn [t]
{
colorsets:
  Num = {1..2};
  enum Col = {red, blue};
  Pair = PROD(Num, Col);
variables:
  Pair : pr;
  Num : x;
  Col : c;
places:
  Pair p = 1`all;
transitions:
  t {pr != (1, red)} : : [p - {pr}] ;
  u {(x, c) == (2, blue) | pr == (x, c)} : : [p - {(x, c)}] ;
}
)";
  // t: every pair but (1,red).
  std::vector<std::string> names = transitionNames(*unfold(net).net);
  std::vector<std::string> t(names.begin(), names.begin() + 3);
  EXPECT_EQ(t, (std::vector<std::string>{"t_1_1", "t_2_0", "t_2_1"}));
  // u: any pr with (x, c) = (2, blue), and pr = (x, c) with the 3 others.
  EXPECT_EQ(names.size(), 3u + 7u);
  EXPECT_EQ(failure(R"(colpn [t]
{
colorsets:
  Num = {1..2};
  Pair = PROD(Num, Num);
variables:
  Pair : pr;
places:
  Pair p = 1`all;
transitions:
  t {pr == (1, 2, 3)} : : [p - {pr}] ;
}
)"),
            "net_unfolding:<n>: Exception: transition t: guard <pr==(1,2,3)>: the comparison "
            "<((_Pair_pr0,_Pair_pr1)==(1,2,3))> compares a tuple of 2 components with a tuple of "
            "3 components\n");
}

TEST(UnfoldTransitions, AVariableOfAGuardedSetRangesOverItsColours) {
  // s of Small takes 1 and 2 on every place, in a guard and in a marking;
  // ps of a product with a guarded component its pairs with 1 or 2. The
  // guard's own name need not be a declared variable.
  std::string const net = R"(colpn [g]
{
colorsets:
  Num = {1..4};
  Small = Num[v < 3];
  enum Col = {red, blue};
  PS = PROD(Small, Col);
variables:
  Small : s;
  Num : n;
  PS : ps;
places:
  Num p = s;
  Small q = 0`all;
  PS r = 0`all;
transitions:
  w : : [p - {all}] ;
  t : : [p - {s}] & [q + {s}] ;
  u {s == n} : : [p - {n}] ;
  v : : [r + {ps}] ;
}
)";
  Unfolding const u = unfold(net);
  EXPECT_EQ(places(*u.net),
            "p_1=1 p_2=1 p_3=0 p_4=0 q_1=0 q_2=0 r_1_blue=0 r_1_red=0 r_2_blue=0 r_2_red=0");
  EXPECT_EQ(transitionNames(*u.net),
            (std::vector<std::string>{"w_constant", "t_1", "t_2", "u_1_1", "u_2_2", "v_1_0",
                                      "v_1_1", "v_2_0", "v_2_1"}));
  // A set restricted twice has no guard of single values to range over.
  EXPECT_EQ(failure(R"(colpn [g]
{
colorsets:
  Num = {1..4};
  Small = Num[x < 3];
  Tiny = Small[x > 1];
variables:
  Num : x;
  Tiny : t;
places:
  Num p = 1`all;
transitions:
  a : : [p - {t}] ;
}
)"),
            "net_unfolding:<n>: Exception: variable t cannot range over its colour set Tiny: its "
            "guard (x<3)&(x>1) restricts no set of single values nor the components of a product");
}

TEST(UnfoldTransitions, CoincidingUnfoldedNamesAreRefused) {
  // t with y = 1, x = 2 and t_1 with x = 2 both name t_1_2.
  EXPECT_EQ(failure(net("  t {x > y} : : [p - {x}] & [p + {y}] ;\n  t_1 : : [p - {x}] ;\n")),
            "net_unfolding:<n>: Parse exception: non unique identifier: t_1_2");
  // Strings with "_" can make one name twice within one transition.
  std::string const strings =
      "colpn [s]\n{\ncolorsets:\n  string A = {\"a\", \"a_b\"};\n"
      "  string B = {\"b_c\", \"c\"};\nvariables:\n  A : v;\n  B : w;\n"
      "places:\n  A p = 0`all;\n  B q = 0`all;\ntransitions:\n"
      "  t : : [p - {v}] & [q - {w}] ;\n}\n";
  EXPECT_EQ(failure(strings), "net_unfolding:<n>: Parse exception: non unique identifier: t_a_b_c");
  // A transition without arcs takes no name.
  EXPECT_EQ(transitionNames(*unfold(net("  t {x < y} : : [p - {[x>5] x}] ;\n  t_1 : : [p - {x}] "
                                        ";\n"))
                                 .net),
            (std::vector<std::string>{"t_1_1", "t_1_2", "t_1_3"}));
}

TEST(UnfoldTransitions, ALimitStopsTheUnfoldingBeforeItListsTooMuch) {
  // p and q: 10 places each; u: 10 transitions of 2 arcs, then t: 90 of 2.
  std::string const candl =
      "colpn [l]\n{\ncolorsets:\n  C = {0..9};\nvariables:\n  C : x;\n  C : y;\n"
      "places:\n  C p = 1`all;\n  C q = 0`all;\ntransitions:\n"
      "  u : : [p - {x}] & [q + {x}] ;\n  t {x != y} : : [p - {x}] & [q + {y}] ;\n}\n";
  struct Case {
    std::uint64_t limit;
    char const* text;  // "" when the unfolding succeeds
  };
  Case const cases[] = {
      {5, "place p has 10 colours, more than the limit of 5 unfolded places"},
      {15,
       "place q has 10 colours, more than the limit of 15 unfolded places with the 10 unfolded "
       "places before it"},
      {99,
       "transition t has 90 bindings, more than the limit of 99 unfolded transitions with the 10 "
       "unfolded transitions before it"},
      // arcs: u's 20, then each of t's 90 transitions surely makes 2,
      // known before any is listed
      {150,
       "transition t makes at least 180 arcs (90 transitions of 2 arcs), more than the limit of "
       "150 arcs with the 20 arcs before it"},
      {200, ""},  // 20 places, 100 transitions, 200 arcs: all at the limit
  };
  for (auto const& c : cases) {
    auto const input = quor::candl::test::parseNet(candl);
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(input, registry);
    unfolder.setLimit(c.limit);
    std::string const text = failureOf(unfolder);
    if (*c.text == '\0') {
      EXPECT_EQ(text, "") << c.limit;
      ASSERT_NE(unfolder.result(), nullptr);
      EXPECT_EQ(unfolder.result()->nrArcs(), 200u);
    } else {
      EXPECT_EQ(text, std::string("net_unfolding:<n>: Exception: ") + c.text) << c.limit;
      EXPECT_EQ(unfolder.result(), nullptr) << c.limit;
    }
  }
}

TEST(UnfoldTransitions, AnAllSurelyMakesAnArcPerColour) {
  // u: 10 transitions of 2 arcs; t: one transition of an arc per colour of
  // p, and of q, both known before any is listed. With "--" or a guard the
  // arcs of an "all" are counted as they are made.
  auto const candl = [](char const* t) {
    return std::string(
               "colpn [a]\n{\ncolorsets:\n  C = {0..9};\n  D = {0..29};\nvariables:\n"
               "  C : x;\nplaces:\n  C p = 1`all;\n  D q = 0`all;\ntransitions:\n"
               "  u : : [p - {x}] & [p + {x}] ;\n") +
           t + "\n}\n";
  };
  struct {
    char const* transition;
    char const* text;
  } const cases[] = {
      {"  t : : [p - {all}] & [q + {all}] ;",
       "transition t makes at least 40 arcs (1 transitions of 40 arcs), more than the limit of "
       "50 arcs with the 20 arcs before it"},
      // two terms on one arc share their arcs: the all's count
      {"  t : : [p - {all ++ x}] & [q + {2`all}] ;",
       "transition t makes at least 400 arcs (10 transitions of 40 arcs), more than the limit of "
       "50 arcs with the 20 arcs before it"},
      {"  t : : [p - {all -- 1`0}] & [q + {all}] ;",
       "transition t_constant takes the unfolded net past the limit of 50 arcs"},
      {"  t : : [q + {[x > 0] all}] & [p - {all}] ;",
       "transition t makes at least 100 arcs (10 transitions of 10 arcs), more than the limit of "
       "50 arcs with the 20 arcs before it"},
  };
  for (auto const& c : cases) {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl(c.transition)), registry);
    unfolder.setLimit(50);
    EXPECT_EQ(failureOf(unfolder), std::string("net_unfolding:<n>: Exception: ") + c.text)
        << c.transition;
  }
}

TEST(UnfoldTransitions, ArcsNotSurelyMadeAreCheckedAgainstTheLimitAsTheyAreMade) {
  // A term's guard may drop its arc, so the arcs are counted as they are
  // made: the 66th binding of t (x = 7, y = 2) makes the 152nd.
  std::string const candl =
      "colpn [l]\n{\ncolorsets:\n  C = {0..9};\nvariables:\n  C : x;\n  C : y;\n"
      "places:\n  C p = 1`all;\n  C q = 0`all;\ntransitions:\n"
      "  u : : [p - {x}] & [q + {x}] ;\n"
      "  t {x != y} : : [p - {[x >= 0] x}] & [q + {[y >= 0] y}] ;\n}\n";
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  unfolder.setLimit(150);
  std::string const text = failureOf(unfolder);
  EXPECT_EQ(text,
            "net_unfolding:<n>: Exception: transition t_7_2 takes the unfolded net past the limit "
            "of 150 arcs");
}

TEST(UnfoldTransitions, TheColoursOfSeparateAllsAreArcsOfOneTransition) {
  // p's 10 colours and q's 20 are one transition of 60 arcs, whatever the
  // 200 combinations of the two "all"s: the limit counts its arcs.
  std::string const candl =
      "colpn [a]\n{\ncolorsets:\n  C = {0..9};\n  D = {0..19};\n"
      "places:\n  C p = 1`all;\n  D q = 0`all;\ntransitions:\n"
      "  t : [p >= {all}] & [q >= {all}] : [p - {all}] & [q + {all}] ;\n}\n";
  quor::functions::FunctionRegistry registry;
  Unfolder within(quor::candl::test::parseNet(candl), registry);
  within.setLimit(100);
  EXPECT_EQ(failureOf(within), "");
  ASSERT_NE(within.result(), nullptr);
  std::vector<std::string> const made = transitions(*within.result());
  // Each place once in each kind of arc, in the order of the colours'
  // combinations: q's all with p's first colour.
  std::string conditions, updates;
  auto const add = [&](char const* place, int colour, int at) {
    std::string const name = place + std::to_string(colour);
    conditions += "[" + name + " >= 1]";
    updates += " [" + name + (at == 0 ? " - 1]" : " + 1]");
  };
  add("p_", 0, 0);
  for (int j = 0; j < 20; ++j) add("q_", j, 1);
  for (int i = 1; i < 10; ++i) add("p_", i, 0);
  EXPECT_EQ(made, std::vector<std::string>{"t_constant: " + conditions + " :" + updates});

  quor::functions::FunctionRegistry again;
  Unfolder past(quor::candl::test::parseNet(candl), again);
  past.setLimit(59);
  EXPECT_EQ(failureOf(past),
            "net_unfolding:<n>: Exception: transition t makes at least 60 arcs (1 transitions of "
            "60 arcs), more than the limit of 59 arcs");

  // The memory estimate counts them so too: 1000 and 1000 colours are 4000
  // arcs in some 20 MB, not a million combinations in 800 MB.
  std::string big = candl;
  big.replace(big.find("{0..9}"), 6, "{1..1000}");
  big.replace(big.find("{0..19}"), 7, "{1..1000}");
  quor::functions::FunctionRegistry third;
  Unfolder unfolder(quor::candl::test::parseNet(big), third);
  unfolder.setMemory(std::uint64_t(100) << 20);
  EXPECT_EQ(failureOf(unfolder), "");
  ASSERT_NE(unfolder.result(), nullptr);
  EXPECT_EQ(unfolder.result()->nrArcs(), 4000u);
}

TEST(UnfoldTransitions, GuardsOverTooManyCandidatesAreRefusedAtOnce) {
  // Three variables over {1..n}: a comparison of all three walks n^3
  // combinations of values; past 10^8 it is refused before any is tested.
  struct Case {
    int n;
    char const* guard;
    std::size_t transitions;  // unfolded, when the guard is tested
    char const* text;         // the refusal, "" when none
  };
  Case const cases[] = {
      {1000, "x*y*z==7", 0,
       "transition t: guard <x*y*z==7>: the comparison ((x*y)*z) == 7 has 1000000000 candidate "
       "bindings, more than the 100000000 a guard may test\n"},
      {1000, "x+y+z>0", 0,
       "transition t: guard <x+y+z>0>: the comparison ((x+y)+z) > 0 has 1000000000 candidate "
       "bindings, more than the 100000000 a guard may test\n"},
      {100, "x*y*z==7", 3, ""},
      {100, "x+y+z<5", 4, ""},
      // Each comparison has two variables: 10^6 candidates each.
      {1000, "x==y+1 & z<3", 999 * 2, ""},
      // x == +y takes the direct way, one evaluation per value.
      {1000, "x==+y & z==1", 1000, ""},
      // Comparisons linear in two variables are solved per value: 10^4
      // each, where their pairs would be 10^8.
      {9999, "x+y==5000 & y+z==5001", 4999, ""},
      {9999, "x<y & y==z+1 & z>9995 & x>9990", 6 + 7 + 8, ""},
      // Three comparisons of 4 * 10^7 candidates each: refused as a whole
      // before any is tested.
      {6400, "x*y==7 & y*z==7 & x*z==7", 0,
       "transition t: guard <x*y==7&y*z==7&x*z==7>: its comparisons have 122880000 candidate "
       "bindings in all, more than the 100000000 a guard may test\n"},
  };
  for (auto const& c : cases) {
    std::string const candl = "colpn [g]\n{\ncolorsets:\n  Num = {1.." + std::to_string(c.n) +
                              "};\nvariables:\n  Num : x;\n  Num : y;\n  Num : z;\n"
                              "places:\n  Num p = 1`1;\ntransitions:\n  t {" +
                              c.guard + "} : : [p - {x}] & [p + {z}] ;\n}\n";
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
    std::string const text = failureOf(unfolder);
    if (*c.text == '\0') {
      EXPECT_EQ(text, "") << c.guard;
      ASSERT_NE(unfolder.result(), nullptr) << c.guard;
      EXPECT_EQ(unfolder.result()->transitions_->size(), c.transitions) << c.guard;
    } else {
      EXPECT_EQ(text, std::string("net_unfolding:<n>: Exception: ") + c.text) << c.guard;
    }
  }
}

// A net of variables v0 .. v(count-1) over {1..9999}, one place of their
// colour set and one transition `t<i>` per guard.
std::string guardedNet(int count, std::vector<std::string> const& guards) {
  std::string candl = "colpn [g]\n{\ncolorsets:\n  Num = {1..9999};\nvariables:\n";
  for (int i = 0; i < count; ++i) candl += "  Num : v" + std::to_string(i) + ";\n";
  candl += "places:\n  Num p = 0`all;\ntransitions:\n";
  for (std::size_t i = 0; i < guards.size(); ++i)
    candl += "  t" + std::to_string(i) + " {" + guards[i] + "} : : [p + {v0}] ;\n";
  return candl + "}\n";
}

// v0 op(0) v1 & v1 op(1) v2 & ... over `count` variables, as the unfolder
// prints a guard (no blanks).
template <class Op>
std::string chainGuard(int count, Op&& op) {
  std::string guard;
  for (int i = 1; i < count; ++i)
    guard += (i > 1 ? "&" : "") + op("v" + std::to_string(i - 1), "v" + std::to_string(i));
  return guard;
}

// Chains of comparisons over {1..9999}: each comparison is built in the
// size of the set, but intersecting them can take far longer and far more
// memory than listing the bindings (39 chained sums took two minutes for
// 4999 bindings, a chain of nine "<" grew to gigabytes). Their steps tick
// the run's work meter, which refuses them naming the transition (here
// under an allowance of 6 * 10^7 steps, a fraction of a second in a
// release build, seconds under the sanitizers: a test per row, so that
// they run side by side); short chains unfold as before.
struct MeteredGuard {
  char const* name;
  int count;
  std::vector<std::string> guards;
  std::size_t transitions;  // unfolded, when not refused
};

std::vector<MeteredGuard> meteredGuards() {
  auto const sum = [](std::string const& a, std::string const& b) {
    return a + "+" + b + "==5000";
  };
  auto const less = [](std::string const& a, std::string const& b) { return a + "<" + b; };
  return {
      {"EightSums", 8, {chainGuard(8, sum)}, 4999},
      {"FortySums", 40, {chainGuard(40, sum)}, 0},
      {"TenLess", 10, {chainGuard(10, less)}, 0},
      {"Mixed", 6, {"v0+v1==5000&v1<v2&v2!=v3&v3==v4+1&v4+v5==9000&v0<v5"}, 0},
      // Guards that each stay within the allowance take it together.
      {"SixGuardsTogether", 15, std::vector<std::string>(6, chainGuard(15, sum)), 0},
  };
}

class GuardDiagramsTakeMeteredWork : public ::testing::TestWithParam<MeteredGuard> {};

TEST_P(GuardDiagramsTakeMeteredWork, AndAreRefusedPastTheAllowance) {
  MeteredGuard const& c = GetParam();
  std::string const refusal =
      "work_meter:<n>: Exception: too much work: more than 60000000 steps while unfolding "
      "transition ";
  quor::aux::work::setAllowance(60000000, quor::aux::work::kPerElement);
  std::string const candl = guardedNet(c.count, c.guards);
  if (c.transitions != 0) {
    Unfolding const r = unfold(candl);
    EXPECT_EQ(r.net->transitions_->size(), c.transitions) << c.guards[0];
  } else {
    // Beyond any memory: the chain of "<", whose diagrams the estimate
    // bounds at some 131 GB, is left to the meter here.
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
    unfolder.setMemory(std::numeric_limits<std::uint64_t>::max());
    std::string const text = failureOf(unfolder);
    EXPECT_EQ(text.substr(0, refusal.size()), refusal) << text;
    EXPECT_NE(text.find(", having made nothing (the allowance is 60000000 steps and " +
                        std::to_string(quor::aux::work::kPerElement) +
                        " per place, transition and arc made; "),
              std::string::npos)
        << text;
  }
  quor::aux::work::resetAllowance();
}

INSTANTIATE_TEST_SUITE_P(UnfoldTransitions, GuardDiagramsTakeMeteredWork,
                         ::testing::ValuesIn(meteredGuards()),
                         [](::testing::TestParamInfo<MeteredGuard> const& info) {
                           return std::string(info.param.name);
                         });

TEST(UnfoldTransitions, TheEstimateHoldsTheDiagramStoreAtItsMost) {
  // A chain of sums over eight variables: the guard's diagrams, not the 4999
  // transitions, take the memory of this unfolding.
  std::string const candl =
      guardedNet(8, {chainGuard(8, [](std::string const& a, std::string const& b) {
                   return a + "+" + b + "==5000";
                 })});
  // Counted first, as the program counts once in a fresh store: a store
  // that served an unfolding before holds the same diagrams in less.
  quor::functions::FunctionRegistry again;
  Unfolder refused(quor::candl::test::parseNet(candl), again);
  refused.setMemory(1);
  std::optional<double> const figure = estimateOf(refused);
  ASSERT_TRUE(figure.has_value());
  std::uint64_t const counted = quor::idd::Idd::mostBytes();
  EXPECT_GT(*figure * 1048576.0, static_cast<double>(counted)) << *figure;

  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  ASSERT_EQ(failureOf(unfolder), "");
  std::uint64_t const store = quor::idd::Idd::mostBytes();
  EXPECT_GT(*figure * 1048576.0, static_cast<double>(store)) << *figure;
}

// A sink that drops what it is given, as a writer's would once written.
class discarding_sink : public quor::unfolding::unfolded_net_sink {
  void begin(qa::Net const&, std::vector<qa::Place const*> const&) override {}
  void transition(qa::Transition const&) override {}
};

TEST(UnfoldTransitions, TheEstimateCountsTheTablesOfAnAllsArcs) {
  // One transition with an arc per colour of an "all" fills its tables
  // with 100000 entries, which a sink does not take away while they are
  // made: some 400 bytes an arc above a transition of one arc.
  auto const estimate = [](std::string const& arc, bool sink) {
    std::string const candl =
        "colpn [a]\n{\ncolorsets:\n  Num = {1..100000};\nplaces:\n  Num p = 1`all;\ntransitions:\n "
        " t : : [p - {" +
        arc + "}] ;\n}\n";
    discarding_sink discard;
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
    unfolder.setMemory(1);
    if (sink) unfolder.setSink(&discard);
    return estimateOf(unfolder).value_or(0.0);
  };
  for (bool const sink : {true, false})
    EXPECT_GT(estimate("all", sink), estimate("1", sink) + 25.0) << sink;
}

TEST(UnfoldTransitions, ASmallNetFitsASmallMemory) {
  // Five philosophers, written as they are unfolded: the whole run holds
  // some 6 MB, and fits a cap of 10 MB with the program's code beside it.
  std::string const candl =
      "colpn [philosophers]\n{\nconstants:\n  int N = 5;\ncolorsets:\n  Phil = {1..N};\n"
      "variables:\n  Phil : x;\n  Phil : y;\nplaces:\n  Phil think = all;\n  Phil fork = all;\n"
      "  Phil eat = 0`all;\ntransitions:\n"
      "  take {y == x % N + 1} : : [think - {x}] & [fork - {x}] & [fork - {y}] & [eat + {x}] ;\n"
      "  release {y == x % N + 1} : : [eat - {x}] & [think + {x}] & [fork + {x}] & [fork + {y}] "
      ";\n}\n";
  discarding_sink discard;
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  unfolder.setMemory(std::uint64_t(10) << 20);
  unfolder.setSink(&discard);
  EXPECT_EQ(failureOf(unfolder), "");
  EXPECT_EQ(unfolder.transitionCount(), 10u);
}

TEST(UnfoldTransitions, TheScalingFactorsAreCountedAsTheirWriterHoldsThem) {
  // The estimate, in MB, of a net unfolded for the writing given.
  auto const estimate = [](std::string const& candl, bool scaling, bool values) {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
    unfolder.setMemory(1);
    unfolder.setWriting(scaling, values);
    return estimateOf(unfolder).value_or(0.0);
  };
  // One transition consuming over the 300 colours of an "all" (the
  // functions sf_1 .. sf_300, their texts growing as n^2), and 20000
  // consuming over nine places each (a constant each).
  std::string const wide =
      "colpn [w]\n{\ncolorsets:\n  Num = {1..300};\nplaces:\n  Num p = 1`all;\n"
      "transitions:\n  t : : [p - {all}] ;\n}\n";
  std::string const many =
      "colpn [m]\n{\ncolorsets:\n  Eight = {1..8};\n  Num = {1..20000};\nvariables:\n"
      "  Num : x;\nplaces:\n  Eight p = 1`all;\n  Num q = 1`all;\ntransitions:\n"
      "  t : : [p - {all}] & [q - {x}] ;\n}\n";
  for (std::string const& candl : {wide, many}) {
    double const plain = estimate(candl, false, false);
    double const texts = estimate(candl, true, false);
    EXPECT_LT(plain, texts) << candl;
    EXPECT_LT(texts, estimate(candl, true, true)) << candl;
    // Without scaling factors, a writer of values still holds tables of
    // the whole net: 18 MB of the many transitions' (those of the wide
    // one, 57 KB, lie within the figure's last digit).
    if (candl == many) {
      EXPECT_LT(plain, estimate(candl, false, true)) << candl;
    }
  }

  // Within a figure that the unfolded net and the texts fit, the graphs a
  // writer of values makes of sf_1 .. sf_300 do not.
  for (bool const scaling : {false, true}) {
    quor::functions::FunctionRegistry registry;
    Unfolder fits(quor::candl::test::parseNet(wide), registry);
    fits.setMemory(std::uint64_t(24) << 20);
    fits.setWriting(scaling, false);
    EXPECT_EQ(failureOf(fits), "");
  }
  quor::functions::FunctionRegistry registry;
  Unfolder refused(quor::candl::test::parseNet(wide), registry);
  refused.setMemory(std::uint64_t(24) << 20);
  refused.setWriting(true, true);
  EXPECT_EQ(failureOf(refused),
            "net_unfolding:<n>: Exception: the unfolded net needs about 31.7 MB (300 places, 1 "
            "transitions, up to 300 arcs), more than the 24.0 MB of memory available");
  EXPECT_EQ(refused.result(), nullptr);
}

// Places that no arc names are freed as soon as they are made: the estimate
// counts them one coloured place at a time, as the memory holds them, not
// all together. Where they are held (their names could meet another
// place's, or the log lists them at the end), every one counts. Eight such
// places of 20000 colours each, beside a net of two places.
TEST(UnfoldTransitions, PlacesFreedOnceMadeCountOneColouredPlaceAtATime) {
  auto const net = [](int count, bool meeting) {
    std::string candl =
        "colpn [u]\n{\ncolorsets:\n  Dot = {dot};\n  Num = {1..20000};\nplaces:\n"
        "  Dot a = 1`dot;\n  Dot b = 0`dot;\n";
    for (int i = 0; i < count; ++i) {
      candl += "  Num w" + std::to_string(i) + " = 0`all;\n";
      if (meeting) candl += "  Dot w" + std::to_string(i) + "_x = 0`dot;\n";
    }
    return candl + "transitions:\n  t : : [a - {dot}] & [b + {dot}] ;\n}\n";
  };
  auto const estimate = [](std::string const& candl, bool log) {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
    unfolder.setMemory(1);
    int const saved = quor::aux::loglevel();
    if (log) quor::aux::loglevel() = 3;
    std::optional<double> const figure = estimateOf(unfolder);
    quor::aux::loglevel() = saved;
    return figure.value_or(0.0);
  };
  struct Case {
    char const* what;
    bool meeting, log, held;
  } const cases[] = {
      {"freed once made", false, false, false},
      {"names that may meet", true, false, true},
      {"listed by the log", false, true, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // 20000 places take some 5 MB as the net holds them.
    double const one = estimate(net(1, c.meeting), c.log);
    double const eight = estimate(net(8, c.meeting), c.log);
    if (c.held)
      EXPECT_GT(eight, one + 7 * 4.0);
    else
      EXPECT_LT(eight, one + 0.5);
  }
}

// A string colour set written as a pattern of a few characters holds its
// strings for the whole unfolding: 262144 of six characters take some
// 5 MB, which the estimate counts though no place is of that set.
TEST(UnfoldTransitions, TheStringsOfAStringSetCount) {
  auto const estimate = [](char const* pattern) {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(
        quor::candl::test::parseNet(
            std::string("colpn [s]\n{\ncolorsets:\n  Dot = {dot};\n  string W = {\"") + pattern +
            "\"};\nplaces:\n  Dot a = 1`dot;\n  Dot b = 0`dot;\ntransitions:\n"
            "  t : : [a - {dot}] & [b + {dot}] ;\n}\n"),
        registry);
    unfolder.setMemory(1);
    return estimateOf(unfolder).value_or(0.0);
  };
  double const few = estimate("[a-h](1)");
  EXPECT_GT(estimate("[a-h](6)"), few + 5.0);
}

// The size check translates each transition's guards into a diagram to
// count its bindings; the unfolding takes that diagram, laid out again,
// instead of translating the guards a second time. While logging, which
// shows every translation, the unfolding translates them again: both ways
// give the same transitions. A transition with an "all" has its diagram
// made again, over fewer variables.
TEST(UnfoldTransitions, TheCheckTranslatesAGuardTheUnfoldingTakes) {
  std::string chain;
  for (int i = 0; i < 60; ++i) chain += (i ? " | " : "") + ("x == " + std::to_string(2 * i + 1));
  std::string const head =
      "colpn [g]\n{\ncolorsets:\n  Num = {1..150};\n  Small = {1..4};\nvariables:\n"
      "  Num : x;\n  Small : y;\n  Small : z;\nplaces:\n  Num p = all;\n  Small q = all;\n"
      "transitions:\n";
  // The translations of a net: its places' (their markings' diagrams)
  // and its transitions'.
  auto const translations = [&](std::string const& written, bool log,
                                std::vector<std::string>* made) {
    quor::functions::FunctionRegistry registry;
    Unfolder unfolder(quor::candl::test::parseNet(head + written + "}\n"), registry);
    int const saved = quor::aux::loglevel();
    if (log) quor::aux::loglevel() = 3;
    std::uint64_t const before = quor::unfolding::idd_guard_representation::translations();
    std::string const failed = failureOf(unfolder);
    std::uint64_t const translated =
        quor::unfolding::idd_guard_representation::translations() - before;
    quor::aux::loglevel() = saved;
    EXPECT_EQ(failed, "");
    if (made != nullptr && unfolder.result() != nullptr) *made = transitions(*unfolder.result());
    return translated;
  };
  std::uint64_t const places = translations("", false, nullptr);
  struct Case {
    char const* what;
    std::string transitions;
    std::uint64_t translated;  // by check and unfolding together
  } const cases[] = {
      {"a chain of alternatives", "  t {" + chain + "} : : [p - {x}] & [p + {x}] ;\n", 1},
      {"two variables", "  t {y < z & x == y + z} : : [p - {x}] & [q + {y}] & [q - {z}] ;\n", 1},
      {"two transitions", "  t {x > 140} : : [p - {x}] ;\n  u {y != z} : : [q - {y}] ;\n", 2},
      {"an all", "  t {y < 3} : : [p - {all}] & [q + {y}] ;\n", 2},
      {"no guard", "  t : : [p - {x}] & [q + {y}] ;\n", 2},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> made[2];
    EXPECT_EQ(translations(c.transitions, false, &made[0]) - places, c.translated);
    translations(c.transitions, true, &made[1]);
    EXPECT_EQ(made[0], made[1]);
    EXPECT_FALSE(made[0].empty());
  }
}

TEST(UnfoldTransitions, AnUnfoldingLargerThanTheMemoryIsRefusedBeforeListing) {
  // 1000 x 1000 bindings: a million transitions and two million arcs, some
  // 800 MB as the net model holds them.
  std::string const candl =
      "colpn [m]\n{\ncolorsets:\n  Num = {1..1000};\nvariables:\n  Num : x;\n  Num : y;\n"
      "places:\n  Num p = 1`1;\ntransitions:\n  t : : [p - {x}] & [p + {y}] ;\n}\n";
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  unfolder.setMemory(std::uint64_t(100) << 20);
  std::string const text = failureOf(unfolder);
  EXPECT_EQ(text,
            "net_unfolding:<n>: Exception: the unfolded net needs about 798.8 MB (1000 places, "
            "1000000 transitions, up to 2000000 arcs), more than the 100.0 MB of memory "
            "available");
  EXPECT_EQ(unfolder.result(), nullptr);

  // A small net within the same figure unfolds.
  quor::functions::FunctionRegistry small;
  Unfolder fits(quor::candl::test::parseNet(
                    "colpn [s]\n{\ncolorsets:\n  Num = {1..3};\nvariables:\n  Num : x;\n"
                    "places:\n  Num p = 1`1;\ntransitions:\n  t : : [p - {x}] ;\n}\n"),
                small);
  fits.setMemory(std::uint64_t(100) << 20);
  fits(false, false);
  ASSERT_NE(fits.result(), nullptr);
  EXPECT_EQ(fits.result()->transitions_->size(), 3u);
}

TEST(UnfoldTransitions, AGuardedSetIsCountedByTheColoursItsGuardAdmits) {
  // Two colours of a set of 10^8: neither refused for the set it restricts
  // nor slow to count.
  std::string const candl =
      "colpn [g]\n{\ncolorsets:\n  Num = {1..99999999};\n  Small = Num[x < 3];\n"
      "variables:\n  Num : x;\nplaces:\n  Small p = 1`all;\ntransitions:\n"
      "  t : : [p - {x}] ;\n}\n";
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  unfolder.setMemory(std::uint64_t(64) << 20);
  unfolder.setLimit(10);
  unfolder(false, false);
  ASSERT_NE(unfolder.result(), nullptr);
  EXPECT_EQ(places(*unfolder.result()), "p_1=1 p_2=1");
}

TEST(UnfoldTransitions, TheArcCountIsTheArcsOfTheResult) {
  // Arcs that subtraction removes, colours of an "all", arcs of several
  // coloured arcs merged into one, and bindings left without arcs.
  auto const input = quor::candl::test::parseNet(
      net("  t : : [q - {all -- z}] ;\n  u : : [q - {3`a -- 3`a ++ 1`b}] ;\n"
          "  v : : [q - {a}] & [q - {a}] & [q + {a}] ;\n  w : : [p - {[x > 1] x}] ;\n"
          "  e : [q >= {z ++ a}] : ;\n"));
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(input, registry);
  unfolder(false, false);
  ASSERT_NE(unfolder.result(), nullptr);
  EXPECT_EQ(unfolder.arcCount(), unfolder.result()->nrArcs());
}

TEST(UnfoldTransitions, AnInterruptStopsALongEnumeration) {
  // 10,000 bindings without a guard: no diagram walk polls on the way.
  auto const input = quor::candl::test::parseNet(
      "colpn [i]\n{\ncolorsets:\n  C = {0..99};\nvariables:\n  C : x;\n  C : y;\n"
      "places:\n  C p = 1`all;\n  C q = 0`all;\ntransitions:\n  t : : [p - {x}] & [q + {y}] "
      ";\n}\n");
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(input, registry);
  PROG_WAS_INTERRUPTED = 1;
  std::string const text = failureOf(unfolder);
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_EQ(text, "net_unfolding:<n>: Interrupted: caught CTRL-C");
  EXPECT_EQ(unfolder.result(), nullptr);
}

TEST(UnfoldTransitions, AnInterruptAmidATransitionsArcsLeavesItsTablesToTheUnfolder) {
  // The signal comes once the places are made: it is seen among the arcs
  // of the one transition, whose 200000 colours fill its tables. They go
  // with the unfolder, which a sanitizer build checks for what it frees;
  // the net given to the sink so far stays valid until then.
  class interrupting_sink : public quor::unfolding::unfolded_net_sink {
   public:
    void begin(qa::Net const&, std::vector<qa::Place const*> const& places) override {
      placesMade = places.size();
      PROG_WAS_INTERRUPTED = 1;
    }
    void transition(qa::Transition const&) override { ++transitions; }
    std::size_t placesMade = 0;
    int transitions = 0;
  } sink;
  auto const input = quor::candl::test::parseNet(
      "colpn [i]\n{\ncolorsets:\n  A = {1..200000};\nplaces:\n  A p = 3`all;\n"
      "transitions:\n  t : : [p - {all}] ;\n}\n");
  quor::functions::FunctionRegistry registry;
  {
    Unfolder unfolder(input, registry);
    unfolder.setSink(&sink);
    std::string const text = failureOf(unfolder);
    PROG_WAS_INTERRUPTED = 0;
    EXPECT_NE(text.find(":<n>: Interrupted: caught CTRL-C"), std::string::npos) << text;
    EXPECT_EQ(sink.placesMade, 200000u);
    EXPECT_EQ(sink.transitions, 0);
  }
  // An unfolder after it starts afresh.
  Unfolder again(input, registry);
  again(false, false);
  ASSERT_NE(again.result(), nullptr);
  EXPECT_EQ(again.transitionCount(), 1u);
  EXPECT_EQ(again.arcCount(), 200000u);
}

TEST(UnfoldTransitions, ATermOfAnotherTypeThanItsPlaceIsRefused) {
  EXPECT_EQ(failure(net("  t : : [p - {\"ab\"}] ;\n")),
            "net_unfolding:<n>: Exception: transition t: miss matching type in arc expression: p "
            "--> \"ab\"");
  EXPECT_EQ(
      failure(net("  t : : [r - {x}] ;\n")),
      "net_unfolding:<n>: Exception: transition t: miss matching type in arc expression: r --> x");
}

TEST(UnfoldTransitions, TheLogTellsEachArcAndTheCounts) {
  Unfolding const r = unfold(net("  t {x < 3} : : [p - {x}] & [q + {a}] ;\n"), false, {}, true);
  for (char const* line : {"3 : trans: t", "3 : guard <x<3>", "3 : after flat guard <(x<3)>",
                           "3 : arc: p --> x", "3 : Num --> s<n>", "3 : x --> e<n>",
                           "3 : colorset :Col", "3 : colorset :Num", "3 : update: p_1 op `x",
                           "3 : update: q_a op `a", "3 : t unfolded to 2 transitions and 4 arcs"})
    EXPECT_TRUE(hasLine(r.log, line)) << line << "\n" << r.log;
}

// --- rates -------------------------------------------------------------------------

struct RateCase {
  char const* rate;
  std::vector<std::string> rates;  // per unfolded transition t_1, t_2, t_3
};

TEST(UnfoldRates, AlternativesBracketsAndPlaceNames) {
  RateCase const cases[] = {
      {"[x==1]1++[x==2]2", {"1", "2", ""}},
      {"[x==1]k ++ 2*k", {"k", "2*k", "2*k"}},
      {"k * [x+1]", {"k*2", "k*3", "k*4"}},
      {"MassAction(p)", {"MassAction(p_1)", "MassAction(p_2)", "MassAction(p_3)"}},
      {"MassAction(q)",
       {"MassAction((q_a+q_b))", "MassAction((q_a+q_b))", "MassAction((q_a+q_b))"}},
      {"k*r[(x,a)]", {"k*r_1_a", "k*r_2_a", "k*r_3_a"}},
      {"sqrt(time) + s", {"sqrt(time)+s", "sqrt(time)+s", "sqrt(time)+s"}},
      {"[x==1]\n p\t* 2", {"p_1*2", "", ""}},
  };
  for (RateCase const& c : cases) {
    std::string const t = std::string(
                              "  t : [q >= {a}] : [p - {x}] & [q - {b}] & [q + {c}] & "
                              "[r + {(x,a)}] : ") +
                          c.rate + " ;\n";
    std::vector<std::string> got;
    Unfolding const r = unfold(net(t, "", "colspn"));
    for (auto const& u : *r.net->transitions_) got.push_back(u->function_);
    EXPECT_EQ(got, c.rates) << c.rate;
  }
}

TEST(UnfoldRates, RatesThatDefineNoUniqueRateAreRefused) {
  struct {
    char const* rate;
    char const* error;
  } const cases[] = {
      {"[x>=1]1++[x>=0]2",
       "net_unfolding:<n>: Exception: transition t: t_1 rate function expression does not define a "
       "unique rate "
       "function\n"},
      {"[x==1]1++2++3",
       "net_unfolding:<n>: Exception: transition t: t_1 rate function expression does not define a "
       "unique rate "
       "function\n"},
      {"[x+1]*2",
       "net_unfolding:<n>: Exception: transition t: expecting guard in rate function definition\n"},
      {"p[[x]]", "net_unfolding:<n>: Exception: transition t: syntax error in rate function"},
  };
  for (auto const& c : cases)
    EXPECT_EQ(failure(net(std::string("  t : : [p - {x}] : ") + c.rate + " ;\n", "", "colspn")),
              c.error)
        << c.rate;
}

}  // namespace

// --- work --------------------------------------------------------------------------

// Nets of many bindings whose terms are evaluated for each: the work makes
// transitions and arcs, so it is never refused for its own sake, even under
// a fixed allowance far below what they evaluate. Their full sizes ({1..2000}
// and so on) unfold the same way in seconds.
TEST(UnfoldWork, WorkThatMakesTheNetIsNeverRefused) {
  auto const sums = [](int n, int terms, char const* kind, char const* rate) {
    std::string const size = std::to_string(n);
    std::string candl = std::string(kind) + " [sums]\n{\nconstants:\n  double k1 = 1;\n" +
                        "  double k2 = 2;\n  double k3 = 3;\ncolorsets:\n  Num = {1.." + size +
                        "};\nvariables:\n  Num : x;\n  Num : y;\nplaces:\n  Num p = all;\n" +
                        "  Num q = all;\n";
    std::string arcs = "[p - {x}] & [q - {y}]";
    for (int i = 0; i < terms; ++i) {
      std::string const r = "r" + std::to_string(i);
      candl += "  Num " + r + " = 0`all;\n";
      arcs += " & [" + r + " + {(x + y + " + std::to_string(i) + ") % " + size + " + 1}]";
    }
    return candl + "transitions:\n  t : : " + arcs + (*rate != '\0' ? " : " : "") + rate +
           " ;\n}\n";
  };
  struct {
    std::string candl;
    std::size_t places, transitions, arcs;
  } const cases[] = {
      {sums(100, 1, "colpn", ""), 300, 10000, 3 * 10000},
      {sums(60, 4, "colpn", ""), 360, 3600, 6 * 3600},
      {sums(100, 0, "colspn", "[x + y == 2]k1 ++ [x + y == 3]k2 ++ [x + y > 3]k3"), 200, 10000,
       2 * 10000},
  };
  quor::aux::work::setAllowance(100000, quor::aux::work::kPerElement);
  for (auto const& c : cases) {
    Unfolding const r = unfold(c.candl);
    ASSERT_TRUE(r.net) << c.candl;
    std::size_t arcs = 0;
    for (auto const& t : *r.net->transitions_) arcs += t->conditions_->size() + t->updates_->size();
    EXPECT_EQ(r.net->places_->size(), c.places) << c.candl;
    EXPECT_EQ(r.net->transitions_->size(), c.transitions) << c.candl;
    EXPECT_EQ(arcs, c.arcs) << c.candl;
    EXPECT_GT(quor::aux::work::steps(), 100000u) << c.candl;
  }
  // The rates pick their alternative binding by binding.
  Unfolding const r = unfold(cases[2].candl);
  ASSERT_TRUE(r.net);
  std::vector<std::string> first;
  for (auto const& t : *r.net->transitions_)
    if (first.size() < 3) first.push_back(t->function_);
  EXPECT_EQ(first, (std::vector<std::string>{"k1", "k2", "k3"}));
  quor::aux::work::resetAllowance();
}

// A colour set of many separate integers, and a guard that is a
// disjunction of many comparisons of one variable, take work linear in
// their items: the set's items were united one at a time into the set so
// far, its diagram made by as many unions, and the disjuncts' diagrams
// united one at a time too, each union copying the one before; 4000 items
// (or disjuncts) took tens of millions of steps, where all the work of
// these nets is some hundreds of steps an item. Under an allowance of
// 10^7 steps with nothing earned per element, the nets unfold in full.
TEST(UnfoldWork, ManyItemsAndDisjunctsTakeWorkLinearInThem) {
  int const n = 4000;
  std::string items, disjuncts;
  for (int i = n - 1; i >= 0; --i) {
    items += std::to_string(2 * i + 1) + (i == 0 ? "" : ", ");
    disjuncts += "x == " + std::to_string(2 * i + 1) + (i == 0 ? "" : " | ");
  }
  auto const net = [](std::string const& set, std::string const& guard) {
    return "colpn [many]\n{\ncolorsets:\n  S = " + set + ";\nvariables:\n  S : x;\nplaces:\n" +
           "  S p = all;\ntransitions:\n  t\n" + (guard.empty() ? "" : " {" + guard + "}\n") +
           "    : : [p - {x}] & [p + {x}] ;\n}\n";
  };
  struct {
    char const* what;
    std::string candl;
  } const cases[] = {
      {"separate items", net("{" + items + "}", "")},
      {"disjuncts", net("{1.." + std::to_string(2 * n) + "}", disjuncts)},
  };
  quor::aux::work::setAllowance(10000000, 0);
  for (auto const& c : cases) {
    Unfolding const r = unfold(c.candl);
    ASSERT_TRUE(r.net) << c.what << ": " << failure(c.candl).substr(0, 300);
    // The odd numbers 1 ... 2n - 1, a place and a transition each.
    EXPECT_EQ(r.net->places_->size(), static_cast<std::size_t>(n)) << c.what;
    ASSERT_EQ(r.net->transitions_->size(), static_cast<std::size_t>(n)) << c.what;
    EXPECT_EQ(r.net->transitions_->front()->name_, "t_1") << c.what;
    EXPECT_EQ(r.net->transitions_->back()->name_, "t_" + std::to_string(2 * n - 1)) << c.what;
  }
  quor::aux::work::resetAllowance();
}

// Whether a weight holds a real is seen by a walk over its term as written,
// binding by binding, though its evaluation takes each shared subtree once:
// the walk is charged by the nodes it looks at. h10(x) is x in 4093 nodes
// as inlined, so the two nets are the same, and over 1000 bindings the
// first takes the walk's steps beyond the second's (evaluated, as the
// walk runs only then).
TEST(UnfoldWork, TheLookForRealsInAWeightIsChargedByItsNodes) {
  auto const net = [](char const* weight) {
    std::string candl =
        "colpn [halvings]\n{\ncolorsets:\n  Num = {1..1000};\nvariables:\n"
        "  Num : x;\ncolorfunctions:\n  Num h0(Num x) { x };\n";
    for (int i = 1; i <= 10; ++i)
      candl += "  Num h" + std::to_string(i) + "(Num x) { (h" + std::to_string(i - 1) + "(x) + h" +
               std::to_string(i - 1) + "(x)) / 2 };\n";
    return candl + "places:\n  Num p = all;\n  Num q = 0`all;\ntransitions:\n" +
           "  t : : [p - {x}] & [q + {" + weight + "`x}] ;\n}\n";
  };
  std::uint64_t steps[2] = {0, 0};
  char const* const weights[] = {"h10(x)", "x"};
  for (int i = 0; i < 2; ++i) {
    Unfolding const r = unfold(net(weights[i]), true);
    ASSERT_TRUE(r.net) << weights[i];
    EXPECT_EQ(r.net->transitions_->size(), 1000u) << weights[i];
    steps[i] = quor::aux::work::steps();
  }
  EXPECT_GE(steps[0], steps[1] + 1000 * 4000 / quor::aux::work::kLookedAtNodesPerStep);
}

// A string is charged by the characters made and copied, not once per
// result made: a chain of calls that doubles a long text at each level
// (3.2 * 10^6 characters after five levels, each level copied several
// times) passes an allowance of 10^6 steps before it is made.
TEST(UnfoldWork, StringDoublingIsChargedByTheCharactersCopied) {
  std::string candl = "colpn [s]\n{\ncolorsets:\n  string S = {\"" + std::string(100000, 'a') +
                      "\"};\nvariables:\n  S : s;\ncolorfunctions:\n  S e0(S a) { a };\n";
  for (int i = 1; i <= 5; ++i)
    candl += "  S e" + std::to_string(i) + "(S a) { CONCAT(e" + std::to_string(i - 1) + "(a), e" +
             std::to_string(i - 1) + "(a)) };\n";
  candl += "places:\n  S p = all;\ntransitions:\n  t : : [p - {s}] & [p + {e5(s)}] ;\n}\n";
  quor::aux::work::setAllowance(1000000, 0);
  std::string const text = failure(candl);
  quor::aux::work::resetAllowance();
  EXPECT_NE(text.find("too much work: more than 1000000 steps while unfolding transition t"),
            std::string::npos)
      << text.substr(0, 300);
}

// Work that makes the net earns its allowance: under a small fixed part,
// nets whose elements each take much work unfold, each distinct call of a
// colour function folded once and the size check not charged.
TEST(UnfoldWork, WorkThatMakesTheNetIsNotRefused) {
  std::string sum = "(a + 0)";
  for (int k = 1; k < 1000; ++k) sum += " + (a + " + std::to_string(k) + ")";
  std::string calls =
      "colpn [calls]\n{\ncolorsets:\n  Num = {0..9};\nvariables:\n  Num : x;\n"
      "colorfunctions:\n  Num f(Num a) { " +
      sum + " };\nplaces:\n  Num p = 0`all;\ntransitions:\n";
  for (int i = 0; i < 60; ++i) calls += "  t" + std::to_string(i) + " : : [p - {f(3) % 10}] ;\n";
  calls += "}\n";
  std::string const sums =
      "colpn [sums]\n{\ncolorsets:\n  Num = {1..40};\nvariables:\n  Num : x;\n  Num : y;\n"
      "  Num : z;\nplaces:\n  Num p = 1`all;\ntransitions:\n"
      "  t {x + y == z} : : [p - {x}] & [p + {z}] ;\n}\n";
  std::string halvings =
      "colpn [halvings]\n{\ncolorsets:\n  Num = {1..2};\nvariables:\n  Num : x;\n"
      "colorfunctions:\n  Num g0(Num a) { a };\n";
  for (int k = 1; k <= 18; ++k) {
    std::string const below = "g" + std::to_string(k - 1) + "(a)";
    halvings +=
        "  Num g" + std::to_string(k) + "(Num a) { (" + below + " + " + below + ") / 2 };\n";
  }
  halvings += "places:\n  Num p = all;\ntransitions:\n";
  for (int i = 0; i < 10; ++i) halvings += "  t" + std::to_string(i) + " : : [p - {g18(2)}] ;\n";
  halvings += "}\n";
  // The fixed part: some 0.02 s of work, 0.2 s for the guard's diagrams.
  struct {
    std::string candl;
    std::uint64_t fixed;
    std::size_t transitions;
  } const cases[] = {{calls, 1000000, 60}, {sums, 10000000, 780}, {halvings, 1000000, 10}};
  for (auto const& c : cases) {
    quor::aux::work::setAllowance(c.fixed, quor::aux::work::kPerElement);
    std::string text;
    std::size_t made = 0;
    try {
      made = unfold(c.candl).net->transitions_->size();
    } catch (std::exception const& e) {
      text = textOf(e);
    }
    quor::aux::work::resetAllowance();
    EXPECT_EQ(text, "") << c.candl.substr(0, 40);
    EXPECT_EQ(made, c.transitions) << c.candl.substr(0, 40);
  }
}

// A place earns its share of the allowance when an arc first touches it:
// 20000 places that no arc touches, left out of the net, once paid for a
// transition whose ten bindings each evaluate some 10^5 distinct calls
// and make three elements, so that such a net over 10^5 colours ran for a
// minute by default. The fixed part here passes the size check and the
// places' own making, not the bindings.
TEST(UnfoldWork, PlacesThatNoArcTouchesPayForNothingAfterThem) {
  std::string net =
      "colpn [unshared]\n{\ncolorsets:\n  Num = {0..9};\n  Big = {0..19999};\nvariables:\n"
      "  Num : x;\ncolorfunctions:\n  Num g0(Num x) { x % 7 };\n";
  for (int k = 1; k <= 16; ++k) {
    std::string const below = "g" + std::to_string(k - 1);
    net += "  Num g" + std::to_string(k) + "(Num x) { " + below + "(x * 2 + 1) + " + below +
           "(x * 2) };\n";
  }
  net +=
      "places:\n  Num p = all;\n  Big q = 0`all;\ntransitions:\n"
      "  t : : [p - {x}] & [q + {g16(x)}] ;\n}\n";
  quor::aux::work::setAllowance(10000000, 1000);
  std::string const text = failure(net, true);
  quor::aux::work::resetAllowance();
  EXPECT_EQ(text.rfind("work_meter:<n>: Exception: too much work: more than ", 0), 0u) << text;
  EXPECT_NE(text.find(" steps while unfolding transition t, having made "), std::string::npos)
      << text;
}

// A doubling chain called with a variable would inline to 2^depth leaves:
// the call is kept and folded per binding, each distinct call once, and
// the net is the one the chain's value gives (the chain computes its
// argument: the net of the identity function).
TEST(UnfoldWork, ADoublingChainCalledWithVariablesFoldsPerBinding) {
  auto const netOf = [](bool chain, std::string const& transitions) {
    std::string text =
        "colpn [chain]\n{\ncolorsets:\n  Num = {1..3};\n  Big = {0..9};\n"
        "  Pair = PROD(Num, Big);\nvariables:\n  Num : x;\n  Num : y;\ncolorfunctions:\n"
        "  Num g0(Num a) { a };\n";
    for (int k = 1; k <= 18; ++k) {
      std::string const below = "g" + std::to_string(k - 1) + "(a)";
      text += "  Num g" + std::to_string(k) + "(Num a) { " +
              (chain ? "(" + below + " + " + below + ") / 2" : std::string("a")) + " };\n";
    }
    return text +
           "places:\n  Num p = all;\n  Big q = 0`all;\n  Pair r = 0`all;\n"
           "transitions:\n" +
           transitions + "}\n";
  };
  char const* const cases[] = {
      "  t : : [p - {g18(x)}] ;\n",
      // in sums, tuples and arithmetic, on conditions and updates
      "  t : : [p - {g18(x) ++ y}] & [q + {g18(x) * 3 + g17(y)}] ;\n",
      "  t : [p >= {2`g18(y)}] : [r + {(g18(x), g18(y) + 4)}] ;\n",
      // a guard and a multiplicity inline it as before
      "  t {g8(x) < 3} : : [q + {g8(x)`g18(y)}] ;\n",
  };
  for (char const* c : cases) {
    std::vector<std::string> const expected = transitions(*unfold(netOf(false, c)).net);
    EXPECT_FALSE(expected.empty()) << c;
    quor::aux::work::setAllowance(1000000, quor::aux::work::kPerElement);
    std::vector<std::string> made;
    std::string text;
    try {
      made = transitions(*unfold(netOf(true, c)).net);
    } catch (std::exception const& e) {
      text = textOf(e);
    }
    quor::aux::work::resetAllowance();
    EXPECT_EQ(text, "") << c;
    EXPECT_EQ(made, expected) << c;
  }
}

// Work that makes nothing is refused naming what was being done: the
// place whose marking, or the transition whose guard or arcs, took it. The
// allowance covers preparing the coloured places and entering their few
// colours, not the doubling chain.
TEST(UnfoldWork, WorkThatMakesNothingIsRefusedNamingTheElement) {
  std::string const doubling =
      "colpn [d]\n{\ncolorsets:\n  Num = {0..9};\n  Big = {0..99999};\nvariables:\n  Num : x;\n"
      "colorfunctions:\n  Num g0(Num x) { x % 7 };\n  Num g1(Num x) { g0(x * 2) + g0(x * 3) };\n"
      "  Num g2(Num x) { g1(x * 2) + g1(x * 3) };\n  Num g3(Num x) { g2(x * 2) + g2(x * 3) };\n"
      "  Num g4(Num x) { g3(x * 2) + g3(x * 3) };\n  Num g5(Num x) { g4(x * 2) + g4(x * 3) };\n"
      "  Num g6(Num x) { g5(x * 2) + g5(x * 3) };\n  Num g7(Num x) { g6(x * 2) + g6(x * 3) };\n"
      "  Num g8(Num x) { g7(x * 2) + g7(x * 3) };\n  Num g9(Num x) { g8(x * 2) + g8(x * 3) };\n"
      "  Num g10(Num x) { g9(x * 2) + g9(x * 3) };\n";
  struct {
    std::string rest;
    char const* doing;
  } const cases[] = {
      // inlining and evaluating a marking
      {"places:\n  Big q = 1`g10(3);\n  Num p = all;\ntransitions:\n  t : : [p - {x}] ;\n}\n",
       "unfolding place q"},
      // inlining an arc term
      {"places:\n  Num p = all;\n  Num q = 0`all;\ntransitions:\n"
       "  t : : [p - {x}] & [q + {g10(x) % 10}] ;\n}\n",
       "unfolding transition t"},
      // a guard's diagrams
      {"places:\n  Num p = all;\ntransitions:\n  u {g10(x) == 1} : : [p - {x}] ;\n}\n",
       "unfolding transition u"},
  };
  for (auto const& c : cases) {
    quor::aux::work::setAllowance(10000, 0);
    std::string const text = failure(doubling + c.rest);
    quor::aux::work::resetAllowance();
    EXPECT_EQ(
        text.substr(0, text.find(',')),
        std::string("work_meter:<n>: Exception: too much work: more than 10000 steps while ") +
            c.doing)
        << text;
  }
}
