// Default expressions of colour sets: the text and the auxiliary variables
// registered for value, dot, product and nested product colour sets and for
// unknown names; caller-supplied names first; repeated calls; the prefix;
// and a generated name that is taken by a colour set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/rewrite/default_expression.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
using D = qc::element_descriptor;
using colexpr_test::setOf;
using colexpr_test::withoutLines;

class DefaultExpression : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto const* name : {"N", "A", "B", "C", "E"})
      env_.registerIntColorset(name, quor::ds::IntSet(0, 3));
    env_.registerStringColorset("S", quor::ds::StringSet("{red,green}"));
    env_.registerColorsetDescriptor("Dot", D(D::SET, "d"));
    env_.registerColorset("P", setOf({"A", "B"}), "PROD(A,B)");
    env_.registerColorset("Q", setOf({"A", "<B,E>"}), "PROD(A,BE)");
    env_.registerColorset("R", setOf({"<A,<B,<C,E>>>", "S"}), "PROD(ABCE,S)");
    D guarded = setOf({"A", "B"});
    guarded.type_ = D::GUARDED_SET;
    guarded.guard_ = "(a<b)";
    env_.registerColorset("G", guarded, "P[a<b]");
  }

  // The auxiliary variables with their colour sets, in name order.
  std::string registered() const {
    std::string out;
    for (auto const& v : env_.varNames())
      out += (out.empty() ? "" : " ") + v + ":" + env_.getVarColorsetName(v);
    return out;
  }

  qc::environment env_;
  std::vector<std::string> names_;
};

TEST_F(DefaultExpression, TextAndRegisteredVariablesPerColourSet) {
  struct {
    char const* colorset;
    char const* text;
    char const* registered;
  } const cases[] = {
      {"N", "_N__AUX_VAR_0", "_N__AUX_VAR_0:N"},
      {"S", "_S__AUX_VAR_0", "_S__AUX_VAR_0:S"},
      {"Dot", "dot", ""},
      {"P", "(_P__AUX_VAR_0,_P__AUX_VAR_1)", "_P__AUX_VAR_0:A _P__AUX_VAR_1:B"},
      {"Q", "(_Q__AUX_VAR_0,(_Q__AUX_VAR_1,_Q__AUX_VAR_2))",
       "_Q__AUX_VAR_0:A _Q__AUX_VAR_1:B _Q__AUX_VAR_2:E"},
      // a nested component is one group, however deep it nests
      {"R", "((_R__AUX_VAR_0,_R__AUX_VAR_1,_R__AUX_VAR_2,_R__AUX_VAR_3),_R__AUX_VAR_4)",
       "_R__AUX_VAR_0:A _R__AUX_VAR_1:B _R__AUX_VAR_2:C _R__AUX_VAR_3:E _R__AUX_VAR_4:S"},
      // the guard of a guarded set is not used
      {"G", "(_G__AUX_VAR_0,_G__AUX_VAR_1)", "_G__AUX_VAR_0:A _G__AUX_VAR_1:B"},
      {"nothing", "", ""},
  };
  for (auto const& c : cases) {
    env_.removeAuxilaryVariables();
    qc::DefaultExpressionCreator create(env_, names_, "", "");
    EXPECT_EQ(create(c.colorset), c.text) << c.colorset;
    EXPECT_EQ(registered(), c.registered) << c.colorset;
  }
}

TEST_F(DefaultExpression, CallerNamesComeFirstAndAreNotRegistered) {
  struct {
    std::vector<std::string> names;
    char const* text;
    char const* registered;
  } const cases[] = {
      {{"x", "y"}, "(x,y)", ""},
      {{"x"}, "(x,_P__AUX_VAR_0)", "_P__AUX_VAR_0:B"},
      {{"x", "y", "z"}, "(x,y)", ""},
  };
  for (auto const& c : cases) {
    env_.removeAuxilaryVariables();
    std::vector<std::string> names = c.names;
    qc::DefaultExpressionCreator create(env_, names, "", "");
    EXPECT_EQ(create("P"), c.text);
    EXPECT_EQ(registered(), c.registered);
  }
}

TEST_F(DefaultExpression, RepeatedCallsAndThePrefix) {
  qc::DefaultExpressionCreator create(env_, names_, "", "P");
  EXPECT_EQ(create("Dot"), "dot");
  EXPECT_EQ(create.prefix(), "");  // the black token leaves it alone
  EXPECT_EQ(create("P"), "(_P__AUX_VAR_0,_P__AUX_VAR_1)");
  EXPECT_EQ(create.prefix(), "_AUX_VAR_");
  EXPECT_EQ(create("P"), "(_P__AUX_VAR_0,_P__AUX_VAR_1)");
  EXPECT_EQ(env_.nrAuxilaryVariables(), 2u);
  create.setPrefix("_ALL_VAR_");
  EXPECT_EQ(create("N"), "_N__ALL_VAR_0");
  EXPECT_EQ(create.colorset(), "P");

  // An existing variable of a generated name is used as it is.
  env_.registerVariable("_A__X_0", "B");
  qc::DefaultExpressionCreator given(env_, names_, "_X_", "");
  EXPECT_EQ(given("A"), "_A__X_0");
  EXPECT_EQ(env_.nrAuxilaryVariables(), 3u);

  // Numbers from a given first one; generated() counts the names made.
  EXPECT_EQ(create("P", 2), "(_P__ALL_VAR_2,_P__ALL_VAR_3)");
  EXPECT_EQ(create.generated(), 2);
  EXPECT_EQ(create("Dot", 5), "dot");
  EXPECT_EQ(create.generated(), 0);
}

TEST_F(DefaultExpression, GeneratedNameTakenByAColourSet) {
  env_.registerIntColorset("_P__AUX_VAR_1", quor::ds::IntSet(0, 1));
  qc::DefaultExpressionCreator create(env_, names_, "", "");
  try {
    create("P");
    FAIL() << "no exception";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(withoutLines(e),
              "environment: Exception: unable to register variable _P__AUX_VAR_1\n");
  }
  // the name registered before the failure stays
  EXPECT_EQ(registered(), "_P__AUX_VAR_0:A");
}

}  // namespace
