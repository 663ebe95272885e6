// What a caller of the unfolder reads after a call: the unfolded net of a
// coloured net, the colour functions inlined in an expression of its own,
// the bindings a guard representation hands out, the diagram of a colour
// set, and the text a guard's translation holds after its walk. The errors
// and completeness of the guard walk have their own table
// (unfolding_walk_meaning_test.cpp).

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/candl/candl_parser.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/dd/dddict.h>
#include <quor/ds/intset.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/idd/idd.h>
#include <quor/longint/longint.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interface/meaning.h"

namespace {

namespace qa = quor::andl;
namespace qc = quor::colexpr;
using expression = quor::misc::expression<qc::colexpr_node>;
using quor::idd::Idd;
using quor::unfolding::idd_guard_representation;
using std::string;
using std::vector;
using unfolder = quor::unfolding::net_unfolder<idd_guard_representation>;

std::shared_ptr<qa::Net> readCandl(string const& text) {
  bool accepted = false;
  auto net = quor_interface::readText<quor::candl::candl_parser>(text, "net.candl", &accepted);
  EXPECT_TRUE(accepted) << text;
  return net;
}

vector<string> names(qa::ElementList<qa::Place> const& places) {
  vector<string> result;
  for (auto const& p : places) result.push_back(p->name_);
  return result;
}
vector<string> names(qa::ElementList<qa::Transition> const& transitions) {
  vector<string> result;
  for (auto const& t : transitions) result.push_back(t->name_);
  return result;
}

string const kNet =
    "colspn [n] {\n"
    "colorsets: enum CS = {a, b, c}; int N = {1..10}; int M = {0..2};\n"
    "variables: N : x; M : i; M : j;\n"
    "colorfunctions: N inc(N v) { v + 1 };\n"
    "places: N p = 1`all; CS q = 1`a ++ 2`b; M r = 0`all; N iso = 1`all;\n"
    "transitions:\n"
    "  t : : [p - {1`x}] : 1 ;\n"
    "  u {i != j} : : [r + {1`i}] ;\n"
    "  v {false} : : [r + {1`0}] ;\n"
    "  w : : [q - {1`all}] ;\n"
    "}\n";

// The unfolded net: the uncoloured class, places in natural name order
// with the markings of their colours, no place that no arc touches, one
// transition per binding its guard admits (named by the values in the
// order of the variables' names), the colours of an "all" as arcs of one
// transition.
TEST(UnfoldingMeaning, ColouredNetUnfoldsToItsPlainNet) {
  quor::functions::FunctionRegistry registry;
  unfolder unfold(readCandl(kNet), registry);
  EXPECT_EQ(nullptr, unfold.result());
  unfold(true, true);
  auto const net = unfold.result();
  ASSERT_NE(nullptr, net);
  EXPECT_EQ(qa::NetType::SPN, net->type_);
  EXPECT_EQ("n", net->name_);

  vector<string> const places = names(*net->places_);
  vector<string> const expectedPlaces{"p_1", "p_2",  "p_3", "p_4", "p_5", "p_6", "p_7", "p_8",
                                      "p_9", "p_10", "q_a", "q_b", "q_c", "r_0", "r_1", "r_2"};
  EXPECT_EQ(expectedPlaces, places);
  EXPECT_EQ("1", net->places_->front()->marking_);
  auto const q = std::find_if(net->places_->begin(), net->places_->end(),
                              [](auto const& p) { return p->name_ == "q_b"; });
  ASSERT_NE(net->places_->end(), q);
  EXPECT_EQ("2", (*q)->marking_);

  vector<string> const transitions = names(*net->transitions_);
  vector<string> const expectedTransitions{"t_1",   "t_2",   "t_3",   "t_4",   "t_5",       "t_6",
                                           "t_7",   "t_8",   "t_9",   "t_10",  "u_0_1",     "u_0_2",
                                           "u_1_0", "u_1_2", "u_2_0", "u_2_1", "w_constant"};
  EXPECT_EQ(expectedTransitions, transitions);
  ASSERT_EQ(3u, net->transitions_->back()->updates_->size()) << "one arc per colour of all";
  EXPECT_EQ("q_a", net->transitions_->back()->updates_->front()->place_);
  EXPECT_EQ(10u + 6u + 3u, net->nrArcs());
}

// Colour functions inlined in an expression of the caller's (the form
// without an element's name, restored): every call of a colour function of
// the net becomes its body over the arguments; other calls stay; a call
// with the wrong number of arguments is refused naming the expression.
TEST(UnfoldingMeaning, ColourFunctionsAreInlinedInACallersExpression) {
  quor::functions::FunctionRegistry registry;
  unfolder unfold(readCandl(kNet), registry);
  unfold(true, true);
  struct Row {
    char const* text;
    char const* inlined;
  };
  Row const rows[] = {
      {"inc(x) * 2", "((x+1)*2)"},
      {"inc(inc(x))", "((x+1)+1)"},
      {"abs(x)", "abs(x)"},
  };
  for (Row const& row : rows) {
    expression e = unfold.parseExpr(row.text);
    unfold.substituteColorFunctions(e);
    EXPECT_EQ(row.inlined, e.toString()) << row.text;
  }
  expression wrong = unfold.parseExpr("inc(x, x)");
  string const message =
      quor_interface::thrownMessage([&] { unfold.substituteColorFunctions(wrong); });
  string const head = "the expression <inc(x,x)>: colour function inc takes 1 argument";
  EXPECT_EQ(head, message.substr(0, head.size())) << message;
}

// The bindings of a guard representation, in the order of the variables as
// it numbers them (it rearranges the caller's list: a comparison's greater
// name first), the last varying fastest; the empty binding of nothing, none
// in complement mode without guards.
TEST(UnfoldingMeaning, GuardRepresentationHandsOutEveryAdmittedBinding) {
  qc::environment env;
  env.registerIntColorset("M", quor::ds::IntSet(0, 2));
  env.registerIntColorset("C", quor::ds::IntSet("{1..3,7}"));
  env.registerVariable("x", "M");
  env.registerVariable("y", "M");
  env.registerVariable("c", "C");
  qc::col_expr_parser parse;

  struct Row {
    char const* guard;
    vector<string> vars;
    bool complement;
    vector<string> numbered;
    vector<vector<unsigned>> bindings;
  };
  Row const rows[] = {
      {"x != y", {"x", "y"}, false, {"y", "x"}, {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}}},
      {"", {"c"}, false, {"c"}, {{1}, {2}, {3}, {7}}},
      {"", {}, false, {}, {{}}},
      {"", {"c"}, true, {"c"}, {}},
      {"x < 0", {"x"}, false, {"x"}, {}},
  };
  for (Row const& row : rows) {
    vector<expression> guards;
    if (*row.guard != '\0') guards.push_back(parse(row.guard));
    vector<string> vars = row.vars;
    idd_guard_representation rep(guards, env, vars, row.complement);
    EXPECT_EQ(row.numbered, vars) << row.guard;
    vector<vector<unsigned>> seen;
    while (rep.next() != nullptr) {
      vector<unsigned> binding;
      for (string const& v : row.numbered) binding.push_back(rep.bindingValue(v));
      seen.push_back(binding);
    }
    EXPECT_EQ(row.bindings, seen) << row.guard;
    EXPECT_EQ(nullptr, rep.next()) << row.guard << ": exhausted stays exhausted";
  }
  vector<expression> none{parse("x < 0")};
  vector<string> x{"x"};
  idd_guard_representation empty(none, env, x, false);
  EXPECT_FALSE(empty.nonEmpty_);
}

class DiagramStore : public ::testing::Test {
 protected:
  DiagramStore() : dict_(1) {
    dict_.setName(0, "v");
    Idd::init(&dict_, quor::idd::IDDInit{10000, 10, 8, 8, 8, 6, 6, 1024, 64});
  }
  ~DiagramStore() override { Idd::done(); }

  quor::dd::BasicDictionary dict_;
};

// The diagram of an integer colour set (makeIdd without a colour-set name,
// restored): exactly the set's values for the one variable. A set without
// values is the empty diagram, not the full one (see the DEVIATION block in
// unfolding_test.cpp).
TEST_F(DiagramStore, DiagramOfASetHoldsItsValues) {
  using quor::unfolding::makeIdd;
  Idd const two = makeIdd(0, quor::ds::IntSet("{1..3,7..9}"));
  EXPECT_EQ("6", quor::idd::getStateNr(two).toString(false));
  for (unsigned v : {1u, 3u, 7u, 9u})
    EXPECT_NE(Idd::EMPTY, quor::idd::intsec(two, Idd(Idd::EQUAL, 0, v)).getRoot()) << v;
  for (unsigned v : {0u, 4u, 6u, 10u})
    EXPECT_EQ(Idd::EMPTY, quor::idd::intsec(two, Idd(Idd::EQUAL, 0, v)).getRoot()) << v;
  EXPECT_EQ(Idd(Idd::EQUAL, 0, 5).getRoot(), makeIdd(0, quor::ds::IntSet(5, 5)).getRoot());
  EXPECT_EQ(Idd::EMPTY, makeIdd(0, quor::ds::IntSet()).getRoot());
}

// The text a translation holds once its walk ends (a std::string, restored):
// the sub-term in function-language syntax, a call closed by finish (which
// takes the closing constraint by value), enumeration values as numbers.
TEST_F(DiagramStore, TranslationHoldsTheTermsText) {
  qc::environment env;
  qc::col_expr_parser parse;
  struct Row {
    char const* term;
    char const* text;
  };
  Row const rows[] = {
      {"a + b + c", "((a+b)+c)"},
      {"f(a, b)", "f(a,b)"},
      {"-x", "PRED(x)"},
      {"(y + 1) * 2", "((y+1)*2)"},
  };
  Idd const domain(Idd::ALL);
  for (Row const& row : rows) {
    expression const e = parse(row.term);
    quor::unfolding::col_expr_idd_constraint_generator generator(env, domain);
    quor::unfolding::idd_constraint const c =
        quor::misc::visitor_complete_tree<quor::unfolding::col_expr_idd_constraint_generator>(
            generator)
            .visit_(e);
    EXPECT_EQ(row.text, c.text_) << row.term;
    EXPECT_EQ(e.type_, c.kind_) << row.term;
  }
}

}  // namespace
