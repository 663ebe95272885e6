// The environment of colour expressions: one name space for colour sets and
// variables, bound values checked against their colour sets, auxiliary
// variables, colour-function copies, and every refusal leaving the tables as
// they were.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <quor/andl/net.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
using D = qc::element_descriptor;
using colexpr_test::withoutLines;

// Everything the environment shows of the probe names, as one text.
std::string snapshot(qc::environment const& env) {
  // The probes cover each name SetUp registers, "taken" (a variable whose set is never
  // registered), "_aux" and "free" (which later tests register or leave unregistered), and one
  // name no test registers.
  static char const* const probes[] = {"A", "S", "P", "x", "s", "p", "taken", "_aux", "free", ""};
  std::ostringstream os;
  for (char const* name : probes) {
    // Per name, the snapshot records the type text from lookUpName, the integer and string
    // colour-set flags, the set's expression text, and whether it is a variable together with its
    // set's name.
    os << name << ": " << env.lookUpName(name).toString() << " cs=" << env.isIntColorset(name)
       << env.isStringColorset(name) << " expr=" << env.lookUpColorsetExpression(name)
       << " var=" << env.isVariable(name) << "'" << env.getVarColorsetName(name) << "'";
    // The value getters throw when a name has no value of their kind. Catching here leaves that
    // part out, so the snapshot shows only the values that exist.
    try {
      os << " int=" << env.getIntVarValue(name);
    } catch (quor::exc::Exc const&) {
    }
    try {
      os << " str=" << env.getStringVarValue(name);
    } catch (quor::exc::Exc const&) {
    }
    os << "\n";
  }
  // The variable list and the auxiliary count are included too, so a refusal that left a half-made
  // variable entry would still show up as a difference.
  for (auto const& v : env.varNames()) os << v << ",";
  os << " aux=" << env.nrAuxilaryVariables();
  return os.str();
}

// Each test starts with A = {1..3,7}, S = {red,green,blue} and P, a product of A and S given by a
// SET descriptor. The variables are x of A, s of S, p of P and taken, whose set "nowhere" is never
// registered; x is bound to 2 and s to "green".
class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet("{1..3,7}"));
    env_.registerStringColorset("S", quor::ds::StringSet("{red,green,blue}"));
    D product;
    product.type_ = D::SET;
    product.types_.add("A");
    product.types_.add("S");
    env_.registerColorset("P", product, "PROD(A,S)");
    env_.registerVariable("x", "A");
    env_.registerVariable("s", "S");
    env_.registerVariable("p", "P");
    // Registering a variable of an unregistered set is accepted. Such a variable later looks up as
    // "unspecified" and counts as neither an integer nor a string variable.
    env_.registerVariable("taken", "nowhere");
    env_.setIntVarValue("x", 2);
    // Wrapping the text as std::string selects the form that binds by colour text. The integer
    // form used in other tests binds by position in the set's order.
    env_.setStringVarValue("s", std::string("green"));
  }

  // The text of what `op` throws, and a check that it changed nothing.
  std::string refusal(std::function<void()> const& op) {
    // Snapshots are taken before and after the operation. If it does not throw, the returned text
    // stays "accepted", so that case fails its message comparison instead of passing unnoticed.
    std::string const before = snapshot(env_);
    std::string text = "accepted";
    try {
      op();
    } catch (quor::exc::Exc const& e) {
      text = withoutLines(e);
    }
    // This check covers thrown and non-thrown operations alike, so every case also proves that the
    // tables are unchanged.
    EXPECT_EQ(snapshot(env_), before) << text;
    return text;
  }

  qc::environment env_;
};

TEST_F(Environment, EveryRefusalHasItsMessageAndChangesNothing) {
  // Each expected message is appended to this prefix, which every environment exception starts
  // with once its line information is stripped.
  std::string const E = "environment: Exception: ";
  struct {
    std::function<void(qc::environment&)> op;
    std::string message;
  } const cases[] = {
      // taken names, of whatever kind
      {[](qc::environment& e) { e.registerIntColorset("x", quor::ds::IntSet(0, 1)); },
       "unable to register Int colorset x\n"},
      {[](qc::environment& e) { e.registerIntColorset("S", quor::ds::IntSet(0, 1)); },
       "unable to register Int colorset S\n"},
      {[](qc::environment& e) { e.registerStringColorset("A", quor::ds::StringSet("{a}")); },
       "unable to register String colorset A\n"},
      {[](qc::environment& e) { e.registerColorsetDescriptor("P", D()); },
       "unable to register colorset P\n"},
      {[](qc::environment& e) { e.registerColorset("s", D(), "text"); },
       "unable to register colorset s\n"},
      {[](qc::environment& e) { e.registerVariable("A", "A"); }, "unable to register variable A\n"},
      {[](qc::environment& e) { e.registerAuxilaryVariable("taken", "A"); },
       "unable to register variable taken\n"},
      // colour sets and values that are not there
      {[](qc::environment& e) { e.getIntColorset("S"); }, "accessing undefined colorset: S\n"},
      {[](qc::environment& e) { e.getStringColorset("A"); }, "accessing undefined colorset: A\n"},
      {[](qc::environment& e) { e.getIntVarValue("s"); },
       "accessing unspecified value for variable: s\n"},
      {[](qc::environment& e) { e.getStringVarValue("free"); },
       "accessing unspecified value for variable: free\n"},
      // a variable of the other kind, of no set, or no variable at all
      {[](qc::environment& e) { e.getIntVarColorset("s"); },
       "wrong set type 'S' for variable 's'\n"},
      {[](qc::environment& e) { e.getStringVarColorset("x"); },
       "wrong set type 'A' for variable 'x'\n"},
      {[](qc::environment& e) { e.setIntVarValue("s", 1); },
       "wrong set type 'S' for variable 's'\n"},
      {[](qc::environment& e) { e.setIntVarValue("free", 1); },
       "wrong set type '' for variable 'free'\n"},
      {[](qc::environment& e) { e.setIntVarValue("p", 1); },
       "wrong set type 'P' for variable 'p'\n"},
      {[](qc::environment& e) { e.setStringVarValue("x", 0); },
       "wrong set type 'A' for variable 'x'\n"},
      {[](qc::environment& e) { e.setStringVarValue("taken", std::string("red")); },
       "wrong set type 'nowhere' for variable 'taken'\n"},
      // values outside the colour set
      {[](qc::environment& e) { e.setIntVarValue("x", 5); },
       "value: 5violates domain contraint of given colorset A\n"},
      {[](qc::environment& e) { e.setIntVarValue("x", -1); },
       "value: -1violates domain contraint of given colorset A\n"},
      {[](qc::environment& e) { e.setStringVarValue("s", -1); },
       "value: -1violates domain contraint of given colorset S\n"},
      {[](qc::environment& e) { e.setStringVarValue("s", 3); },
       "value: 3violates domain contraint of given colorset S\n"},
      {[](qc::environment& e) { e.setStringVarValue("s", std::string("black")); },
       "value: blackviolates domain contraint of given colorset S\n"},
  };
  // All cases run in turn on the same env_. A refusal that changed anything would fail its own
  // snapshot check and could also alter the outcome of later cases.
  for (auto const& c : cases) EXPECT_EQ(refusal([&] { c.op(env_); }), E + c.message);
  // The bindings made before survived every refusal.
  EXPECT_EQ(env_.getIntVarValue("x"), 2);
  EXPECT_EQ(env_.getStringVarValue("s"), "green");
}

// Each name is checked for its type text and its colour-set expression. Colour sets read s<...>,
// variables read e<...> with their set's component names, and a colour such as "red" or an unknown
// name reads "unspecified".
TEST_F(Environment, RegistrationsAndTheirTypes) {
  struct {
    char const* name;
    char const* type;
    char const* expression;
  } const cases[] = {
      {"A", "s<n>", "{1..3,7}"},
      {"S", "s<s>", "{blue,green,red}"},
      {"P", "s<A,S>", "PROD(A,S)"},
      {"x", "e<n>", ""},
      {"s", "e<s>", ""},
      {"p", "e<A,S>", ""},
      {"taken", "unspecified", ""},
      {"red", "unspecified", ""},
      {"nothing", "unspecified", ""},
  };
  // The string set's expression comes back sorted ({blue,green,red}), not in the order it was
  // written. A product returns the text it was registered with.
  for (auto const& c : cases) {
    EXPECT_EQ(env_.lookUpName(c.name).toString(), c.type) << c.name;
    EXPECT_EQ(env_.lookUpColorsetExpression(c.name), c.expression) << c.name;
  }
  // The descriptor of a plain integer set has kind SET with no text and no guard. Looking up a
  // variable's name as a colour set gives UNSPECIFIED.
  D const a = env_.lookUpColorset("A");
  EXPECT_EQ(a.type_, D::SET);
  EXPECT_TRUE(a.text_.empty());
  EXPECT_TRUE(a.guard_.empty());
  EXPECT_EQ(env_.lookUpColorset("x").type_, D::UNSPECIFIED);

  EXPECT_TRUE(env_.isIntVariable("x"));
  EXPECT_TRUE(env_.isStringVariable("s"));
  // a variable of an unknown or structured set is neither
  EXPECT_TRUE(env_.isVariable("taken"));
  EXPECT_FALSE(env_.isIntVariable("taken") || env_.isStringVariable("taken"));
  EXPECT_FALSE(env_.isIntVariable("p") || env_.isStringVariable("p"));
  EXPECT_FALSE(env_.isVariable("A"));
  EXPECT_EQ(env_.getVarColorsetName("p"), "P");
  EXPECT_EQ(env_.getVarColorsetName("A"), "");
}

// A variable's descriptor follows its set's descriptor. An element of a GUARDED_SET keeps the
// set's guard text, and a PARTS set makes its variables PARTS. registerColorsetDescriptor stores
// no expression text, so Q's expression is empty.
TEST_F(Environment, VariablesKeepTheKindOfTheirSetsDescriptor) {
  D guarded;
  guarded.type_ = D::GUARDED_SET;
  guarded.types_.add("n");
  guarded.guard_ = "(x>1)";
  env_.registerColorset("G", guarded, "A[x>1]");
  D parts;
  parts.type_ = D::PARTS;
  parts.parts_ = {D(D::ELEMENT, "n")};
  env_.registerColorsetDescriptor("Q", parts);
  env_.registerVariable("g", "G");
  env_.registerVariable("q", "Q");

  D const g = env_.lookUpName("g");
  EXPECT_EQ(g.type_, D::ELEMENT);
  EXPECT_EQ(g.guard_, "(x>1)");  // an element of a guarded set keeps its guard
  EXPECT_EQ(env_.lookUpName("q").type_, D::PARTS);
  EXPECT_EQ(env_.lookUpColorsetExpression("Q"), "");
}

// Registering colour function "free" and registry function "N" does not reserve those names, so
// both can still be registered as a colour set and a variable. N then looks up as e<n> because
// free is an integer set.
TEST_F(Environment, NamesOutsideTheSharedNameSpace) {
  // colour-function and registry names do not take a name
  auto f = std::make_shared<quor::andl::ColorFunction>();
  f->name_ = "free";
  env_.registerColorFunction(f);
  env_.functionRegistry_.registerFunction("N", new quor::functions::SimulatorFunction(4.0));
  EXPECT_TRUE(env_.registerIntColorset("free", quor::ds::IntSet(0, 1)));
  EXPECT_TRUE(env_.registerVariable("N", "free"));
  EXPECT_EQ(env_.lookUpName("N").toString(), "e<n>");
}

// A string value given by number indexes the set in sorted order, so 0 is blue and 2 is red.
TEST_F(Environment, BindingAndUnbinding) {
  // a string colour by its position in the set's order: blue, green, red
  env_.setStringVarValue("s", 0);
  EXPECT_EQ(env_.getStringVarValue("s"), "blue");
  env_.setStringVarValue("s", 2);
  EXPECT_EQ(env_.getStringVarValue("s"), "red");
  env_.setIntVarValue("x", 7);
  EXPECT_EQ(env_.getIntVarValue("x"), 7);

  // Unsetting a bound value prints nothing, and unsetting it again is a silent no-op. Only
  // unsetting with the wrong kind prints a line, and it leaves the value in place.
  testing::internal::CaptureStdout();
  env_.unsetIntVarValue("x");
  env_.unsetIntVarValue("x");  // nothing left: no change, no line
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THROW(env_.getIntVarValue("x"), quor::exc::Exc);

  // the other kind: a line on standard output, and the value stays
  testing::internal::CaptureStdout();
  env_.unsetIntVarValue("s");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "error :no Int colorset defined for variable s \n");
  EXPECT_EQ(env_.getStringVarValue("s"), "red");

  env_.setIntVarValue("x", 1);
  testing::internal::CaptureStdout();
  env_.unsetStringVarValue("x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "error :no String colorset defined for variable x \n");
  EXPECT_EQ(env_.getIntVarValue("x"), 1);

  testing::internal::CaptureStdout();
  env_.unsetStringVarValue("s");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THROW(env_.getStringVarValue("s"), quor::exc::Exc);
}

// The one-look-up form answers what the kind test and the getter answer
// together, through every change of a value.
TEST_F(Environment, BindingsInOneLookUp) {
  // findIntBinding returns the bound value together with a pointer to the very set that
  // getIntColorset returns. It returns nullptr for names of the other kind, colour sets, variables
  // of structured or unknown sets, and unbound names.
  auto const* x = env_.findIntBinding("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->value, 2);
  EXPECT_EQ(x->colorset, &env_.getIntColorset("A"));
  auto const* s = env_.findStringBinding("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value, "green");
  EXPECT_EQ(s->colorset, &env_.getStringColorset("S"));
  // only values of their own kind, only bound names
  for (char const* name : {"s", "A", "p", "taken", "free"})
    EXPECT_EQ(env_.findIntBinding(name), nullptr) << name;
  for (char const* name : {"x", "S", "p", "taken", "free"})
    EXPECT_EQ(env_.findStringBinding(name), nullptr) << name;

  // The pointer result reflects each later bind and unbind, so it must be fetched again rather
  // than kept across changes.
  env_.setIntVarValue("x", 7);
  env_.setStringVarValue("s", 0);
  EXPECT_EQ(env_.findIntBinding("x")->value, 7);
  EXPECT_EQ(env_.findStringBinding("s")->value, "blue");
  env_.unsetIntVarValue("x");
  env_.unsetStringVarValue("s");
  EXPECT_EQ(env_.findIntBinding("x"), nullptr);
  EXPECT_EQ(env_.findStringBinding("s"), nullptr);

  // An auxiliary variable's binding is found like any other until removeAuxilaryVariables drops
  // it.
  env_.registerAuxilaryVariable("_aux", "A");
  env_.setIntVarValue("_aux", 3);
  EXPECT_EQ(env_.findIntBinding("_aux")->value, 3);
  env_.removeAuxilaryVariables();
  EXPECT_EQ(env_.findIntBinding("_aux"), nullptr);
}

// After 400 new colour sets and an auxiliary variable added and removed, the sets keep their
// addresses. References returned by the getters therefore survive growth of the tables.
TEST_F(Environment, ColourSetsStayAtOneAddress) {
  quor::ds::IntSet const* a = &env_.getIntColorset("A");
  quor::ds::StringSet const* s = &env_.getStringVarColorset("s");
  EXPECT_EQ(&env_.getIntVarColorset("x"), a);
  for (int i = 0; i < 200; ++i) {
    env_.registerIntColorset("I" + std::to_string(i), quor::ds::IntSet(0, i));
    env_.registerStringColorset("T" + std::to_string(i), quor::ds::StringSet("{a}"));
  }
  env_.registerAuxilaryVariable("_aux", "A");
  env_.removeAuxilaryVariables();
  EXPECT_EQ(&env_.getIntColorset("A"), a);
  EXPECT_EQ(&env_.getStringColorset("S"), s);
  EXPECT_EQ(a->toString(), "{1..3,7}");
}

TEST_F(Environment, AuxiliaryVariablesComeAndGo) {
  // variableIds_ is set directly, including an id for "_aux". Removing the auxiliary variables
  // leaves that map untouched, as checked below.
  env_.variableIds_ = {{"x", 0}, {"_aux", 1}};
  env_.registerAuxilaryVariable("_aux", "A");
  env_.registerAuxilaryVariable("_aux2", "S");
  env_.setIntVarValue("_aux", 3);
  env_.setStringVarValue("_aux2", 1);
  EXPECT_EQ(env_.nrAuxilaryVariables(), 2u);

  // Removal drops the auxiliary variables' names, kinds and values together, while the regular
  // variables keep their bindings.
  env_.removeAuxilaryVariables();
  EXPECT_EQ(env_.nrAuxilaryVariables(), 0u);
  EXPECT_FALSE(env_.isVariable("_aux"));
  EXPECT_EQ(env_.lookUpName("_aux").type_, D::UNSPECIFIED);
  EXPECT_THROW(env_.getIntVarValue("_aux"), quor::exc::Exc);
  EXPECT_THROW(env_.getStringVarValue("_aux2"), quor::exc::Exc);
  // the regular variables, their values and the ids are untouched
  EXPECT_EQ(env_.getIntVarValue("x"), 2);
  EXPECT_EQ(env_.getStringVarValue("s"), "green");
  EXPECT_EQ(env_.variableIds_.at("_aux"), 1u);
  // the names are free again, with any kind
  EXPECT_TRUE(env_.registerIntColorset("_aux", quor::ds::IntSet(0, 1)));
  EXPECT_TRUE(env_.registerAuxilaryVariable("_aux2", "A"));
}

TEST(EnvironmentOrder, VariableNamesInByteOrder) {
  qc::environment env;
  for (char const* name : {"x9", "b", "x10", "B", "_a", "a"}) env.registerVariable(name, "A");
  // Names are sorted by byte value. Upper case comes before '_', which comes before lower case,
  // and "x10" comes before "x9" because '1' < '9'.
  EXPECT_EQ(env.varNames(), (std::vector<std::string>{"B", "_a", "a", "b", "x10", "x9"}));
}

TEST(EnvironmentColourFunctions, LookUpGivesIndependentCopies) {
  qc::environment env;
  auto first = std::make_shared<quor::andl::ColorFunction>();
  first->name_ = "f";
  first->body_ = "1";
  auto second = std::make_shared<quor::andl::ColorFunction>();
  second->name_ = "f";
  second->ret_ = "A";
  second->params_ = {{"A", "a"}, {"S", "b"}};
  second->body_ = "(a,b)";
  env.registerColorFunction(first);
  // A second function with the same name replaces the first without an error. The lookups below
  // see only the second one's return type, parameters and body.
  env.registerColorFunction(second);  // replaces the first, no error

  // Each lookup returns a new copy, distinct from the stored object and from other lookups.
  // Changing a copy reaches neither, and an unknown name gives nullptr.
  auto one = env.lookUpColorFunction("f");
  auto two = env.lookUpColorFunction("f");
  ASSERT_TRUE(one && two);
  EXPECT_NE(one.get(), two.get());
  EXPECT_NE(one.get(), second.get());
  EXPECT_EQ(one->ret_, "A");
  EXPECT_EQ(one->params_, second->params_);
  EXPECT_EQ(one->body_, "(a,b)");
  one->body_ = "changed";
  EXPECT_EQ(two->body_, "(a,b)");
  EXPECT_EQ(env.lookUpColorFunction("f")->body_, "(a,b)");
  EXPECT_EQ(env.lookUpColorFunction("g"), nullptr);
}

}  // namespace
