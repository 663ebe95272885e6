// Substitution of registered names, variable-id binding and expansion of
// regular-expression parameter lists.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/regex.hpp>

#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/rewrites.h>
#include <quor/functions/repr/rfdags_util.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/repr/visitor.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;
using quor::functions::FunctionRegistry;

// The text form from the display name on (the file:line head is not fixed).
std::string tail(quor::exc::Exc const& e) {
  std::string s = e.what();
  std::size_t p = s.find(e.getExcName());
  return p == std::string::npos ? s : s.substr(p);
}

std::string substituted(FunctionRegistry const& reg, RFDAGS const& root) {
  auto f = fn(root);
  f->substituteFunctions(reg);
  return f->toString();
}

TEST(RewriteSubst, ConstantsAndAliases) {
  FunctionRegistry reg;
  define(reg, "c", {}, val(5));
  define(reg, "a", {}, val(2));
  define(reg, "b", {}, val(3));
  define(reg, "y", {}, id("z"));  // alias
  define(reg, "p", {}, id("q"));
  define(reg, "q", {}, id("r"));

  EXPECT_EQ(substituted(reg, op(Symbol::MUL, {id("c"), id("x")})), "(5 * x)");
  EXPECT_EQ(substituted(reg, op(Symbol::ADD, {id("y"), val(1)})), "(z + 1)");

  // Folded right after the ADD node is substituted.
  auto sum = fn(op(Symbol::ADD, {id("a"), id("b")}));
  sum->substituteFunctions(reg);
  EXPECT_EQ(sum->root().type_, Symbol::VALUE);
  EXPECT_EQ(sum->root().value_, 5.0);

  // An alias chain ends at the first unregistered name.
  auto chain = fn(id("p"));
  chain->substituteFunctions(reg);
  EXPECT_EQ(chain->root().type_, Symbol::IDENT);
  EXPECT_EQ(chain->root().name_, "r");

  // A call of a name registered as a constant keeps its arguments.
  auto c = fn(call("c", {val(1), val(2)}));
  c->substituteFunctions(reg);
  EXPECT_EQ(c->root().type_, Symbol::VALUE);
  EXPECT_EQ(c->root().children_.size(), 2u);
  EXPECT_EQ(c->toString(), "5");

  // Unregistered calls stay for evaluation to refuse.
  EXPECT_EQ(substituted(reg, call("nowhere", {id("x")})), "nowhere(x)");
}

TEST(RewriteSubst, Templates) {
  FunctionRegistry reg;
  define(reg, "f", {"x"}, op(Symbol::MUL, {id("x"), val(2)}));
  define(reg, "t", {"x"}, id("x"));
  define(reg, "inner", {"p", "q"}, op(Symbol::MUL, {id("p"), id("q")}));
  define(reg, "outer", {"a"}, call("inner", {id("a"), val(2)}));
  define(reg, "k", {}, val(7));
  define(reg, "shadow", {"k"}, op(Symbol::ADD, {id("k"), val(1)}));

  auto six = fn(call("f", {val(3)}));
  six->substituteFunctions(reg);
  EXPECT_EQ(six->root().type_, Symbol::VALUE);
  EXPECT_EQ(six->root().value_, 6.0);

  EXPECT_EQ(substituted(reg, call("f", {id("y")})), "(y * 2)");
  EXPECT_EQ(substituted(reg, call("f", {id("x")})), "(x * 2)");
  EXPECT_EQ(substituted(reg, call("f", {op(Symbol::ADD, {id("u"), id("v")})})), "((u + v) * 2)");
  EXPECT_EQ(substituted(reg, call("outer", {id("w")})), "(w * 2)");
  // A parameter hides a registered constant of the same name.
  EXPECT_EQ(substituted(reg, call("shadow", {id("y")})), "(y + 1)");

  auto ident = fn(call("t", {id("y")}));
  ident->substituteFunctions(reg);
  EXPECT_EQ(ident->root().type_, Symbol::IDENT);
  EXPECT_EQ(ident->root().name_, "y");

  // Arguments are substituted before the call: f(f(1)) is 4.
  EXPECT_EQ(substituted(reg, call("f", {call("f", {val(1)})})), "4");

  // Binding the parameters and substituting the body are two folding walks:
  // the first leaves (x + 0) behind, the second drops the neutral 0.
  define(
      reg, "g", {"a", "b"},
      op(Symbol::MUL, {id("y"), op(Symbol::ADD, {op(Symbol::ADD, {id("x"), id("a")}), id("b")})}));
  EXPECT_EQ(substituted(reg, call("g", {val(1), val(-1)})), "(y * x)");
}

// Parameters are bound all at once: an argument that names another
// parameter is not bound again.
TEST(RewriteSubst, ParametersAreNotCaptured) {
  FunctionRegistry reg;
  define(reg, "f", {"x", "y"}, op(Symbol::MINUS, {id("x"), id("y")}));
  define(reg, "h", {"a", "b"}, op(Symbol::MINUS, {id("a"), id("b")}));
  define(reg, "k", {"x", "y"}, op(Symbol::MUL, {id("x"), id("y")}));
  // A net function whose parameters are named like places.
  define(reg, "rate", {"P1", "P2"},
         op(Symbol::ADD, {op(Symbol::MUL, {id("P1"), val(2)}), id("P2")}));

  struct Case {
    RFDAGS call;
    std::string text;
  };
  std::vector<Case> cases = {
      {call("f", {id("y"), val(1)}), "(y-1)"},
      {call("h", {id("b"), id("a")}), "(b-a)"},
      {call("k", {op(Symbol::ADD, {id("y"), val(1)}), id("x")}), "((y + 1) * x)"},
      {call("rate", {id("P2"), id("P1")}), "((P2 * 2) + P1)"},
      {call("rate", {id("P1"), id("P1")}), "((P1 * 2) + P1)"},
  };
  for (auto const& c : cases) EXPECT_EQ(substituted(reg, c.call), c.text) << c.call.toString();

  // The builder's way of binding a body to its arguments.
  RFDAGS body = op(Symbol::MINUS, {id("x"), id("y")});
  quor::functions::bindParameters(body, {{"x", id("y")}, {"y", val(1)}});
  EXPECT_EQ(body.toString(), "(y-1)");
  RFDAGS swap = op(Symbol::MINUS, {id("a"), id("b")});
  quor::functions::bindParameters(swap, {{"a", id("b")}, {"b", id("a")}});
  EXPECT_EQ(swap.toString(), "(b-a)");
  // The builder hands its arguments over unfolded; each is folded completely
  // before it takes a parameter's place: x + 1 with x = 2 * 3 + 1 is 8.
  RFDAGS plusOne = op(Symbol::ADD, {id("x"), val(1)});
  quor::functions::bindParameters(
      plusOne, {{"x", op(Symbol::ADD, {op(Symbol::MUL, {val(2), val(3)}), val(1)})}});
  EXPECT_EQ(plusOne.toString(), "8");
}

TEST(RewriteSubst, ArityErrors) {
  FunctionRegistry reg;
  define(reg, "g", {"x", "y"}, op(Symbol::MINUS, {id("x"), id("y")}));
  try {
    substituted(reg, call("g", {val(1)}));
    FAIL() << "no exception";
  } catch (quor::functions::InvalidArgumentNumberException const& e) {
    EXPECT_EQ(e.operation(), Symbol::FUNCTION);
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.required(), 2);
  }
  try {
    substituted(reg, id("g"));
    FAIL() << "no exception";
  } catch (quor::functions::InvalidArgumentNumberException const& e) {
    EXPECT_EQ(e.operation(), Symbol::IDENT);
    EXPECT_EQ(e.number(), 0);
    EXPECT_EQ(e.required(), 2);
  }
  // A parameter used as a call.
  define(reg, "p", {"x"}, call("x", {val(1)}));
  EXPECT_THROW(substituted(reg, call("p", {op(Symbol::ADD, {id("u"), id("v")})})),
               quor::functions::InvalidArgumentNumberException);
}

TEST(RewriteSubst, Cycles) {
  FunctionRegistry reg;
  define(reg, "f", {"x"}, op(Symbol::ADD, {call("f", {id("x")}), val(1)}));
  define(reg, "g1", {"x"}, call("g2", {id("x")}));
  define(reg, "g2", {"x"}, call("g1", {id("x")}));
  define(reg, "a", {}, id("b"));  // alias cycle
  define(reg, "b", {}, id("a"));

  struct Case {
    RFDAGS root;
    std::string chain;
  };
  std::vector<Case> cases = {
      {call("f", {val(1)}), "f-->f"},
      {call("g1", {val(1)}), "g1-->g2-->g1"},
      {id("a"), "b-->a-->b"},
  };
  for (auto const& c : cases) {
    try {
      substituted(reg, c.root);
      ADD_FAILURE() << "no exception for " << c.root.toString();
    } catch (quor::functions::CyclicTemplateException const& e) {
      EXPECT_EQ(tail(e),
                "CyclicTemplateException: Cycle in template instantiation process:\n" + c.chain);
    }
  }
}

TEST(RewriteSubst, LongChainsOfTemplatesAreBounded) {
  FunctionRegistry reg;
  constexpr int kChain = quor::functions::kMaxInstantiationDepth + 10;
  for (int i = 0; i < kChain; ++i)
    define(reg, "t" + std::to_string(i), {"x"},
           i + 1 < kChain ? op(Symbol::ADD, {call("t" + std::to_string(i + 1), {id("x")}), val(1)})
                          : id("x"));
  // Within the bound the chain instantiates fully.
  int const within = kChain - static_cast<int>(quor::functions::kMaxInstantiationDepth);
  EXPECT_EQ(substituted(reg, call("t" + std::to_string(within), {id("y")})),
            "(y + " + std::to_string(kChain - 1 - within) + ")");
  try {
    substituted(reg, call("t0", {id("y")}));
    FAIL() << "no exception";
  } catch (quor::exc::Exc const& e) {
    EXPECT_NE(std::string(e.what()).find("nested more than"), std::string::npos) << e.what();
  }
}

TEST(RewriteSubst, SetVariableIds) {
  std::map<std::string, unsigned> ids = {{"x", 0}, {"y", 1}, {"a", 2}, {"b", 3}};
  auto f = fn(op(Symbol::ADD, {id("x"), id("y")}));
  f->setVariableIds(ids, {});
  EXPECT_EQ(f->root().children_[0].varId_, 0u);
  EXPECT_EQ(f->root().children_[1].varId_, 1u);

  auto pred = fn(op(Symbol::PRED, {id("x")}));
  pred->setVariableIds(ids, {});
  EXPECT_EQ(pred->root().varId_, 0u);

  auto g = fn(op(Symbol::ADD, {id("x"), id("z")}));
  try {
    g->setVariableIds(ids, {});
    FAIL() << "no exception";
  } catch (quor::functions::UnresolvedVariableException const& e) {
    EXPECT_EQ(e.name(), "z");
    EXPECT_EQ(tail(e),
              "UnresolvedVariableException: \nError when computing function  ''!\nvariable: z "
              "cannot be resolved\n");
  }

  // Count variables need not be in the map; binding twice rewrites once.
  auto count = fn(op(Symbol::COUNT, {vardef("v", {"a", "b"}), op(Symbol::EQ, {id("v"), val(1)})}));
  count->setVariableIds(ids, {});
  count->setVariableIds(ids, {});
  ASSERT_EQ(count->root().children_.size(), 3u);
  EXPECT_EQ(count->root().children_[2].children_[0].toString(), "sum((a=1), (b=1))");
  quor::functions::VectorBasedFunctionArgument arg;
  arg.set(1, 2);
  arg.set(1, 3);
  EXPECT_EQ(count->compute(&arg, 0), 2.0);
  arg.set(0, 3);
  EXPECT_EQ(count->compute(&arg, 0), 1.0);

  // A variable that no count binds is still unresolved inside a count.
  auto free = fn(op(Symbol::COUNT, {vardef("v", {"a"}), op(Symbol::EQ, {id("v"), id("w")})}));
  EXPECT_THROW(free->setVariableIds(ids, {}), quor::functions::UnresolvedVariableException);
}

TEST(RewriteSubst, RegularExpressionParameterLists) {
  std::vector<std::string> names = {"P_2", "P_1", "Q_1", "P_10"};
  auto f = fn(op(Symbol::SUM, {op(Symbol::REGEX, {}, "P_.*"), val(2)}));
  f->processRegularExpressions(names);
  EXPECT_EQ(f->toString(), "sum(P_2, P_1, P_10, 2)");  // the list's order

  auto whole = fn(op(Symbol::MAX, {op(Symbol::REGEX, {}, "P_1"), id("y")}));
  whole->processRegularExpressions(names);
  EXPECT_EQ(whole->toString(), "max(P_1, y)");

  auto none = fn(op(Symbol::MIN, {op(Symbol::REGEX, {}, "R.*")}));
  try {
    none->processRegularExpressions(names);
    FAIL() << "no exception";
  } catch (quor::functions::InvalidParameterListException const& e) {
    EXPECT_TRUE(e.parameter().empty());
    EXPECT_EQ(e.position(), 0u);
  }

  // Candidates of a count are expanded too; other kinds are left alone.
  auto count = fn(op(Symbol::COUNT, {op(Symbol::VARDEF, {op(Symbol::REGEX, {}, "Q_.*")}, "v"),
                                     op(Symbol::EQ, {id("v"), val(1)})}));
  count->processRegularExpressions(names);
  EXPECT_EQ(count->toString(), "count(v = { Q_1}: (v=1))");

  auto bad = fn(op(Symbol::SUM, {op(Symbol::REGEX, {}, "(")}));
  EXPECT_THROW(bad->processRegularExpressions(names), boost::regex_error);
}

TEST(RewriteSubst, RegisterReplacementOverwrites) {
  quor::functions::patternMatcher always;
  quor::functions::varNameReplacer r(&always);
  EXPECT_TRUE(r.registerReplacement("x", "a"));
  EXPECT_TRUE(r.registerReplacement("x", "b"));
  RFDAGS n = op(Symbol::ADD, {id("x"), id("y")});
  quor::functions::visitor<quor::functions::varNameReplacer>{&r}(n);
  EXPECT_EQ(n.toString(), "(b + y)");
}

}  // namespace
