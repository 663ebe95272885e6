// The translation of guards into diagrams: the binding sets of comparisons
// and boolean operators against the pointwise meaning of the guard, the
// function-language texts of sub-terms, single-leaf guards, the errors put
// reports, variable domains, long guards and a full store.

#include <quor/auxi/log.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/dd/dddict.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "idd/idd_test_util.h"
#include "support/exception_text.h"
#include "support/small_stack.h"

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;
namespace qu = quor::unfolding;
using idd_test::contains;
using quor::idd::Idd;
using quor::test::textOf;
using Point = std::vector<std::uint32_t>;

// The store of every guard representation.
quor::idd::IDDInit const kUnfolderStore{500000, 9, 9, 7, 7, 6, 6, 524288, 32};

// Variables x, y over A = {0..2} (cyclic), z over B = {1..3, 7}, s over the
// strings {a, b, c}, c over the enumeration Col = {red, green, blue}; the
// constant k = 5. Numbered 0 to 4 in the environment and in the store, as
// the guard representation numbers them.
class Guards : public testing::Test {
 protected:
  static constexpr unsigned kVars = 5;
  static constexpr std::uint32_t kLimit = 8;  // the grid of values looked at

  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet(0, 2));
    env_.registerIntColorset("B", quor::ds::IntSet("{1..3,7}"));
    env_.registerStringColorset("C", quor::ds::StringSet("{a,b,c}"));
    env_.registerIntColorset("Col", quor::ds::IntSet(0, 2));
    char const* const names[] = {"x", "y", "z", "s", "c"};
    char const* const sets[] = {"A", "A", "B", "C", "Col"};
    for (unsigned i = 0; i < kVars; ++i) env_.registerVariable(names[i], sets[i]);
    char const* const colours[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
      qf::SIMFunctionBuilder enums(env_.functionRegistry_);
      enums.processEnum(i);
      env_.functionRegistry_.registerFunction(colours[i], enums.getFunction());
    }
    env_.functionRegistry_.registerFunction("k", new qf::SimulatorFunction(5.0));
    qf::FunctionRegistry own;
    qf::SIMFunctionBuilder builder(own);
    qf::BisonFunctionParser parser(builder);
    env_.functionRegistry_.registerFunction("twice", qf::parseFunctionString(parser, "2*a"), {"a"});
    open(kUnfolderStore);
    points_ = idd_test::members(domain(), kVars, kLimit);
  }
  void TearDown() override {
    quor::aux::loglevel() = 0;
    Idd::done();
  }

  void open(quor::idd::IDDInit const& cfg) {
    Idd::done();
    dict_ = std::make_unique<quor::dd::BasicDictionary>(kVars);
    char const* const names[] = {"x", "y", "z", "s", "c"};
    env_.variableIds_.clear();
    for (unsigned i = 0; i < kVars; ++i) {
      dict_->setName(i, names[i]);
      env_.variableIds_[names[i]] = i;
    }
    Idd::init(dict_.get(), cfg);
  }

  // The product of the variables' colour sets.
  Idd domain() const {
    Idd d(Idd::ALL);
    for (auto const& [name, id] : env_.variableIds_)
      d = quor::idd::intsec(d, qu::variableDomain(env_, name, id));
    return d;
  }

  Idd translate(std::string const& guard) {
    return qu::translateGuard(env_, domain(), qc::col_expr_parser()(guard));
  }

  // The bindings of the domain that g holds.
  std::set<Point> bindings(Idd const& g) const {
    return bindingsWhere([&g](Point const& p) { return contains(g, p); });
  }
  std::set<Point> bindingsWhere(std::function<bool(Point const&)> const& holds) const {
    std::set<Point> out;
    for (Point const& p : points_)
      if (holds(p)) out.insert(p);
    return out;
  }

  // The function-language text the translation gives a whole expression.
  std::string textOfTerm(std::string const& expression) {
    Idd const d(Idd::ALL);
    qu::col_expr_idd_constraint_generator generator(env_, d);
    qc::colexpr_node const tree = qc::col_expr_parser()(expression);
    return quor::misc::visitor_complete_tree<qu::col_expr_idd_constraint_generator>(generator)
        .visit_(tree)
        .text_;
  }

  // What translating `guard` throws (its text with the line masked, and as
  // it is), and what the translation wrote on standard error.
  struct Failure {
    std::string text = "no exception";
    std::string what;
    std::string printed;
  };
  Failure failure(std::string const& guard) {
    Failure f;
    testing::internal::CaptureStderr();
    try {
      translate(guard);
    } catch (std::exception const& e) {
      f.text = textOf(e);
      f.what = e.what();
    }
    f.printed = testing::internal::GetCapturedStderr();
    return f;
  }

  qc::environment env_;
  std::unique_ptr<quor::dd::BasicDictionary> dict_;
  std::set<Point> points_;  // the domain's bindings
};

TEST_F(Guards, ComparisonsAndBooleanOperatorsGiveTheirBindings) {
  // Point: x, y, z, s, c.
  struct Case {
    char const* guard;
    std::function<bool(Point const&)> holds;
  };
  Case const cases[] = {
      {"x < y + 1", [](Point const& p) { return p[0] < p[1] + 1; }},
      {"x != y", [](Point const& p) { return p[0] != p[1]; }},
      {"x == 2", [](Point const& p) { return p[0] == 2; }},
      {"z >= 3", [](Point const& p) { return p[2] >= 3; }},
      {"z <= x", [](Point const& p) { return p[2] <= p[0]; }},
      {"x > y", [](Point const& p) { return p[0] > p[1]; }},
      {"[x <= y]", [](Point const& p) { return p[0] <= p[1]; }},
      {"!(x == y)", [](Point const& p) { return p[0] != p[1]; }},
      {"x < y && z > 2", [](Point const& p) { return p[0] < p[1] && p[2] > 2; }},
      {"x < 1 || z == 7", [](Point const& p) { return p[0] < 1 || p[2] == 7; }},
      {"!(x < 1 || y < 1) && x != y",
       [](Point const& p) { return p[0] >= 1 && p[1] >= 1 && p[0] != p[1]; }},
      // an implication holds where its premise fails or its conclusion holds
      {"x < 1 -> z == 7", [](Point const& p) { return p[0] >= 1 || p[2] == 7; }},
      {"x == y -> false", [](Point const& p) { return p[0] != p[1]; }},
      {"x == 1 -> y == 2 -> z > 3",
       [](Point const& p) { return !(p[0] != 1 || p[1] == 2) || p[2] > 3; }},
      // arithmetic, constants and enumeration elements
      {"x + k > 6", [](Point const& p) { return p[0] + 5 > 6; }},
      {"z % 2 == 1", [](Point const& p) { return p[2] % 2 == 1; }},
      {"x * 2 >= z - 1", [](Point const& p) { return 2 * p[0] >= p[2] - 1; }},
      {"x ^ 2 == y + 2", [](Point const& p) { return p[0] * p[0] == p[1] + 2; }},
      {"twice(x) == z", [](Point const& p) { return p[2] == 2 * p[0]; }},
      {"c == green", [](Point const& p) { return p[4] == 1; }},
      {"c != blue && c != red", [](Point const& p) { return p[4] == 1; }},
      // successor and predecessor in the cyclic set A
      {"+x == y", [](Point const& p) { return p[1] == (p[0] + 1) % 3; }},
      {"-y == x", [](Point const& p) { return p[0] == (p[1] + 2) % 3; }},
      // strings: by their text; a string and an integer are never equal
      {"s == \"b\"", [](Point const& p) { return p[3] == 1; }},
      {"s < \"b\"", [](Point const& p) { return p[3] == 0; }},
      {"s != x", [](Point const&) { return true; }},
      // truth values alone and combined
      {"true", [](Point const&) { return true; }},
      {"[true]", [](Point const&) { return true; }},
      {"false", [](Point const&) { return false; }},
      {"!false", [](Point const&) { return true; }},
      {"true && x < 1", [](Point const& p) { return p[0] < 1; }},
      {"false || x < 1", [](Point const& p) { return p[0] < 1; }},
      // chains of alternatives, united once, and what takes them as an
      // operand
      {"x == 0 || x == 1 || x == 2", [](Point const&) { return true; }},
      {"(x == 0 || y == 1) || (z == 7 || c == red)",
       [](Point const& p) { return p[0] == 0 || p[1] == 1 || p[2] == 7 || p[4] == 0; }},
      {"!(x == 0 || y == 1 || z == 7)",
       [](Point const& p) { return p[0] != 0 && p[1] != 1 && p[2] != 7; }},
      {"(x == 0 || x == 2) && (y == 1 || z == 3)",
       [](Point const& p) { return (p[0] == 0 || p[0] == 2) && (p[1] == 1 || p[2] == 3); }},
      {"x < 1 -> (y == 0 || z == 7)",
       [](Point const& p) { return p[0] >= 1 || p[1] == 0 || p[2] == 7; }},
      {"(x == 1 || y == 2) -> z == 3",
       [](Point const& p) { return !(p[0] == 1 || p[1] == 2) || p[2] == 3; }},
      {"(x == 1 || false) || (false || s == \"c\")",
       [](Point const& p) { return p[0] == 1 || p[3] == 2; }},
      // chains of conjuncts, those of one variable narrowed at once, and
      // what takes them as an operand
      {"x != 0 && z != 2 && x != 2 && z < 7 && c != red",
       [](Point const& p) { return p[0] == 1 && p[2] != 2 && p[2] < 7 && p[4] != 0; }},
      {"z >= 2 && (z <= 3 && (z != 3 && x > 0))",
       [](Point const& p) { return p[2] == 2 && p[0] > 0; }},
      {"x < y && z != 1 && y < 2 && !(z == 3) && x != y",
       [](Point const& p) { return p[0] < p[1] && p[1] < 2 && p[2] != 1 && p[2] != 3; }},
      {"!(x != 1 && z > 1) && (y == 2 || z == 7) && true",
       [](Point const& p) { return !(p[0] != 1 && p[2] > 1) && (p[1] == 2 || p[2] == 7); }},
      {"(x != 0 && y != 0) || (z == 1 && c == blue && z < 3)",
       [](Point const& p) { return (p[0] != 0 && p[1] != 0) || (p[2] == 1 && p[4] == 2); }},
      {"x == 1 -> (y != 0 && z != 1 && y != 2)",
       [](Point const& p) { return p[0] != 1 || (p[1] == 1 && p[2] != 1); }},
      {"[x != 2 && (z == 3 && (y < 2 && x != 0))]",
       [](Point const& p) { return p[0] == 1 && p[2] == 3 && p[1] < 2; }},
      {"x == 0 && false && z == 1", [](Point const&) { return false; }},
      {"(x == 1 -> z > 2) && (y == 1 -> z < 3) && s != \"a\"",
       [](Point const& p) {
         return (p[0] != 1 || p[2] > 2) && (p[1] != 1 || p[2] < 3) && p[3] != 0;
       }},
  };
  for (auto const& c : cases)
    EXPECT_EQ(bindings(translate(c.guard)), bindingsWhere(c.holds)) << c.guard;
}

TEST_F(Guards, AnEqualityOfAVariableAndATermOfAnotherIsTheDiagramOfTheGeneralWalk) {
  // An equality of a lone integer variable and a term of one other variable
  // is built value by value; the negated inequality takes the walk over all
  // pairs. Both must give the same reduced diagram, whichever variable lies
  // above, over sets with gaps (z), enumerations, strings, and terms whose
  // values fall outside the other set or are no integers.
  struct Case {
    char const* left;
    char const* right;
  };
  Case const cases[] = {
      {"+x", "y"},       {"y", "+x"},       {"-y", "x"},    {"z", "x + 1"},       {"x", "z - 4"},
      {"twice(x)", "z"}, {"z", "twice(y)"}, {"c", "x"},     {"x", "LENGTH(s)"},   {"x", "s"},
      {"z", "z * 1"},    {"x", "y"},        {"x", "2 - z"}, {"z", "7 * (x % 2)"},
  };
  for (auto const& c : cases) {
    std::string const eq = std::string(c.left) + " == " + c.right;
    std::string const ne = std::string("!(") + c.left + " != " + c.right + ")";
    Idd const direct = quor::idd::intsec(translate(eq), domain());
    Idd const walked = quor::idd::intsec(translate(ne), domain());
    EXPECT_EQ(direct.getRoot(), walked.getRoot()) << eq;
  }
  EXPECT_EQ(bindings(translate("z == twice(y)")),
            bindingsWhere([](Point const& p) { return p[2] == 2 * p[1]; }));
}

TEST_F(Guards, AComparisonLinearInTwoVariablesIsTheDiagramOfTheGeneralWalk) {
  // Linear in two integer variables, it is solved row by row; the same
  // comparison of both sides doubled by a call takes the walk over all
  // pairs. Both must give the same reduced diagram, over sets with gaps
  // (z), with constants, coefficients other than 1 and either variable
  // above.
  struct Case {
    char const* left;
    char const* op;
    char const* right;
    std::function<bool(std::int64_t, std::int64_t, std::int64_t)> holds;  // x, y, z
  };
  Case const cases[] = {
      {"x + z", "==", "4", [](auto x, auto, auto z) { return x + z == 4; }},
      {"k - x", "==", "z", [](auto x, auto, auto z) { return 5 - x == z; }},
      {"x", "==", "z - 3", [](auto x, auto, auto z) { return x == z - 3; }},
      {"x", "<", "z", [](auto x, auto, auto z) { return x < z; }},
      {"z", "<", "x + 2", [](auto x, auto, auto z) { return z < x + 2; }},
      {"2 * x - z", ">=", "-1", [](auto x, auto, auto z) { return 2 * x - z >= -1; }},
      {"3 * z", "<=", "2 * x + 4", [](auto x, auto, auto z) { return 3 * z <= 2 * x + 4; }},
      {"z - 2 * y", ">", "1", [](auto, auto y, auto z) { return z - 2 * y > 1; }},
      {"x + y", "!=", "2", [](auto x, auto y, auto) { return x + y != 2; }},
      {"3 * x", "==", "z", [](auto x, auto, auto z) { return 3 * x == z; }},
      {"y - x", "!=", "0", [](auto x, auto y, auto) { return y != x; }},
  };
  for (auto const& c : cases) {
    std::string const direct = std::string(c.left) + " " + c.op + " " + c.right;
    std::string const walked =
        std::string("twice(") + c.left + ") " + c.op + " twice(" + c.right + ")";
    Idd const d = translate(direct);
    EXPECT_EQ(quor::idd::intsec(d, domain()).getRoot(),
              quor::idd::intsec(translate(walked), domain()).getRoot())
        << direct;
    EXPECT_EQ(bindings(d),
              bindingsWhere([&c](Point const& p) { return c.holds(p[0], p[1], p[2]); }))
        << direct;
  }
}

// The diagram path and the guard's evaluation per binding give one
// outcome for every guard: the bindings of the domain that it admits, or,
// where it has no value for some binding (a step that fails there and that
// nothing around it decides), that binding, the first. Sides of constants
// alone and constants nested in terms are colour terms, 32-bit integer
// steps truncated toward zero, never folded in real arithmetic first;
// memberships decide in three values as comparisons do.
TEST_F(Guards, TheDiagramDecidesAsEachBindingDoes) {
  auto shown = [](Point const& p) {
    std::string text;
    for (std::uint32_t v : p) text += (text.empty() ? "(" : ",") + std::to_string(v);
    return text + ")";
  };
  auto onDiagram = [&](std::string const& guard) {
    std::string out;
    try {
      for (Point const& p : bindings(translate(guard))) out += shown(p);
    } catch (qu::guard_without_value_exc const& e) {
      return "no value at " + shown(e.values());
    } catch (std::exception const& e) {
      return "refused: " + textOf(e);
    }
    return out;
  };
  auto perBinding = [&](std::string const& guard) {
    qc::colexpr_node const tree = qc::col_expr_parser()(guard);
    char const* const names[] = {"x", "y", "z", "s", "c"};
    std::string out;
    for (Point const& p : points_) {
      for (unsigned i = 0; i < kVars; ++i)
        if (i == 3)
          env_.setStringVarValue(names[i], static_cast<int>(p[i]));
        else
          env_.setIntVarValue(names[i], static_cast<int>(p[i]));
      try {
        qc::col_expr_guard_result_generator op(env_);
        if (quor::misc::visitor_complete_tree<qc::col_expr_guard_result_generator>(op)
                .visit_(tree)
                .truth())
          out += shown(p);
      } catch (qc::arithmetic_exc const&) {
        return "no value at " + shown(p);
      }
    }
    return out;
  };
  char const* const guards[] = {
      // sides of constants alone: 7 / 2 is 3, 4 / 5 is 0, and a step past
      // int has no value, however the steps around it would bring it back
      "z == (7 / 2) * 2 + 1",
      "x - y == (7 / 2) * 2 - 5",
      "z < 5 / (4 / 5)",
      "x == 1 / (1 / 0)",
      "x == 2147483647 + 1 - 2147483647",
      "x < 7 % 4 - 2",
      // constants nested in terms of variables, on every way a comparison
      // is built: a variable equal to a term of another, linear forms, the
      // general walk
      "z == y * (7 / 2) * 2 + 1",
      "z * 2 * (7 / 2) == 6 * z",
      "x + 2147483647 - 2147483647 == y",
      "x + (2147483647 - 2147483647) == y",
      "2 * x + 1073741823 * 2 > y",
      "x * (10 / 4) != y + 1",
      // memberships over a failing step, decided or not by what is around
      "(y != 0) && (x / y \\in {1, 2})",
      "(y == 0) || (x / y \\in {1, 2})",
      "x / y \\in {1, 2}",
      "x / y \\in {1, 2} && false",
      "!(z % (x - 1) \\in {0})",
      "y != 1 -> z / (y - 1) \\in {0, 2, 7}",
      // comparisons over a failing step
      "y != 0 && x / y > 1",
      "x > 1 || x % y == 0",
      "!(x > 1 || x % y == 0) -> z > 2",
  };
  for (char const* guard : guards) EXPECT_EQ(onDiagram(guard), perBinding(guard)) << guard;
  // Both decide: not every row has no value.
  EXPECT_EQ(onDiagram("z == (7 / 2) * 2 + 1").substr(0, 7), "(0,0,7,");
  EXPECT_EQ(onDiagram("z < 5 / (4 / 5)"), "no value at (0,0,1,0,0)");
}

TEST_F(Guards, ConstantsInGuardsAreWholeNumbersWithinInt) {
  // A constant's value enters the comparison exactly: x < H with H = 5/2
  // is refused, not read as x < 2, and so is a value beyond 32 bits, naming
  // the constant and its text, whether the comparison is solved by rows or
  // walked. A whole value written as a fraction is its value.
  struct Constant {
    char const* name;
    char const* text;
  };
  for (Constant const c :
       {Constant{"H", "5/2"}, Constant{"M", "5000000000/2"}, Constant{"W", "6/2"}}) {
    qf::FunctionRegistry own;
    qf::SIMFunctionBuilder builder(own);
    qf::BisonFunctionParser parser(builder);
    env_.functionRegistry_.registerFunction(c.name, qf::parseFunctionString(parser, c.text));
    env_.functionRegistry_.lookUpFunction(c.name)->setText(c.text);
  }
  struct Case {
    char const* guard;
    char const* refusal;  // nullptr: the bindings of x < 3
  };
  char const* const half =
      "exact_int:<n>: Exception: constant H = 5/2 has the value 2.5, which is not a whole "
      "number\n";
  char const* const wide =
      "exact_int:<n>: Exception: constant M = 5000000000/2 has the value 2500000000, outside "
      "the 32-bit integer range\n";
  Case const cases[] = {
      {"x < H", half},     {"x + H <= z", half}, {"twice(x) < H", half},     {"x < M", wide},
      {"M - x > z", wide}, {"x < W", nullptr},   {"x + 0 * z < W", nullptr},
  };
  for (auto const& c : cases) {
    if (c.refusal != nullptr) {
      EXPECT_EQ(failure(c.guard).text, c.refusal) << c.guard;
    } else {
      EXPECT_EQ(bindings(translate(c.guard)),
                bindingsWhere([](Point const& p) { return p[0] < 3; }))
          << c.guard;
    }
  }
}

TEST_F(Guards, EachComparisonIsBuiltOverItsOwnVariablesOnly) {
  // x < 1 does not test y: any y goes, also one outside A.
  Idd const left = translate("x < 1");
  EXPECT_TRUE(contains(left, {0, 8, 0, 0, 0}));
  EXPECT_FALSE(contains(left, {1, 0, 0, 0, 0}));
  // A negation is complemented against all values, also those outside A.
  Idd const negated = translate("!(x < y)");
  EXPECT_TRUE(contains(negated, {8, 0, 0, 0, 0}));
  EXPECT_FALSE(contains(negated, {0, 1, 0, 0, 0}));
}

TEST_F(Guards, SubTermsBecomeFunctionLanguageText) {
  struct Case {
    char const* expression;
    char const* text;
  };
  Case const cases[] = {
      {"a + b + c", "((a+b)+c)"},
      {"x * 2 - y / 3 % 4", "((x*2)-((y/3)%4))"},
      {"x ^ 2", "(x^2)"},
      {"f(a, b)", "f(a,b)"},
      {"f(g(a), 1)", "f(g(a),1)"},
      {"f()", "f()"},
      {"-x", "PRED(x)"},
      {"+(x + 1)", "SUCC((x+1))"},
      {"LENGTH(s)", "LENGTH(s)"},
      {"k", "5"},
      {"blue", "2"},
      {"\"ab\"", "\"ab\""},
      {"x < y + 1", "x"},  // a comparison keeps its left side
      {"a + (b + (c + d))", "(a+(b+(c+d)))"},
      {"(a + b) * (c - (d + e))", "((a+b)*(c-(d+e)))"},
      {"f(a + b + c, g(+(d + e)), h)", "f(((a+b)+c),g(SUCC((d+e))),h)"},
  };
  for (auto const& c : cases) EXPECT_EQ(textOfTerm(c.expression), c.text) << c.expression;
}

// Texts grow at both ends and join whichever way round is cheaper; the
// result must read as plain concatenation whichever end each piece took.
TEST(TermText, ReadsAsPlainConcatenation) {
  qu::term_text text;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    std::string const piece = std::to_string(i);
    qu::term_text other(std::string(static_cast<std::size_t>(i % 7) * 3, 'a' + i % 26));
    std::string otherExpected = other.str();
    other.prepend("<" + piece);
    otherExpected = "<" + piece + otherExpected;
    switch (i % 3) {
      case 0:
        text.prepend(piece);
        expected = piece + expected;
        break;
      case 1:
        text.append(piece);
        expected += piece;
        break;
      default:
        break;
    }
    if (i % 2 == 0) {
      text.join(other);
      expected += otherExpected;
      EXPECT_TRUE(other.empty());
    } else {
      other.join(text);
      EXPECT_TRUE(text.empty());
      text = std::move(other);
      expected = otherExpected + expected;
    }
    ASSERT_EQ(text.str(), expected) << "after piece " << i;
    ASSERT_EQ(text.size(), expected.size());
  }
}

TEST_F(Guards, ACompareWritesItsSidesToTheLogAtLevelThree) {
  testing::internal::CaptureStderr();
  translate("x < y + 1");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  quor::aux::loglevel() = 3;
  testing::internal::CaptureStderr();
  translate("x < y + 1");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "3 : left: x\n3 : op: <\n3 : right: (y+1)\n");
}

TEST_F(Guards, PutPrintsEachErrorOnceAndPassesItOn) {
  struct Case {
    char const* guard;
    char const* what;
  };
  Case const cases[] = {
      {"x < 1 <-> y < 1",
       "idd_representation:<n>: Exception: a guard can not hold the operator <-> over several "
       "operands, as in <((x<1)<->(y<1))>\n"},
      {"x -> y < 1",
       "idd_representation:<n>: Exception: unsupported guard <x>: not a truth value\n"},
      {"SUBSTR(s, 0, 1) == \"a\"",
       "idd_representation:<n>: Exception: a guard can not hold the operator SUBSTR over several "
       "operands, as in <SUBSTR(s,0,1)>\n"},
      {"x < y && y",
       "idd_representation:<n>: Exception: unsupported guard <y>: not a truth value\n"},
      {"!3", "idd_representation:<n>: Exception: unsupported guard <3>: not a truth value\n"},
      {"z < w", nullptr},  // a name that is neither a constant nor a variable
      // deep in the tree: the puts around it do not print it again
      {"y == 1 || (x < 1 && !(z < w && x == 0))", nullptr},
  };
  for (auto const& c : cases) {
    Failure const f = failure(c.guard);
    EXPECT_NE(f.text, "no exception") << c.guard;
    if (c.what != nullptr) {
      EXPECT_EQ(f.text, c.what) << c.guard;
    }
    // Printed once, by the put it arose in, with a line end.
    EXPECT_EQ(f.printed, f.what + "\n") << c.guard;
  }
}

// Chains of "&&" and "||" are combined once, at the end; a caller reading
// the root of a walk right after it (or a node walked on its own, or a
// constraint closed by hand) reads the whole diagram all the same.
TEST_F(Guards, TheRootOfAWalkHoldsItsWholeDiagram) {
  Idd const d = domain();
  auto walk = [&](qc::colexpr_node const& tree) {
    qu::col_expr_idd_constraint_generator generator(env_, d);
    return quor::misc::visitor_complete_tree<qu::col_expr_idd_constraint_generator>(generator)
        .visit_(tree);
  };
  auto restricted = [&](Idd const& g) { return quor::idd::intsec(g, d).getRoot(); };
  struct Case {
    char const* guard;
    char const* same;  // a guard of the same bindings
  };
  Case const cases[] = {
      {"x < 2 && x > 0", "x == 1"},
      {"x == 0 || x == 2", "x != 1"},
      {"x == 0 || x == 2 || z == 7", "x != 1 || z == 7"},
      {"z > 1 && z != 3 && z < 7 && x == 1", "z == 2 && x == 1"},
      {"[x < 2 && x > 0]", "x == 1"},
      {"(x < 2 && x > 0) || (z == 7 || z == 1)", "x == 1 || z == 7 || z == 1"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.guard);
    qc::colexpr_node const tree = qc::col_expr_parser()(c.guard);
    EXPECT_EQ(restricted(walk(tree).diagram_), restricted(translate(c.same)));
  }

  // A node walked on its own: the operands of the outer "&&".
  qc::colexpr_node const tree =
      qc::col_expr_parser()("(x == 0 || x == 1 || z == 7) && (z > 1 && z < 7 && z != 3)");
  ASSERT_EQ(tree.children_.size(), 2u);
  EXPECT_EQ(restricted(walk(tree.children_[0]).diagram_),
            restricted(translate("x != 2 || z == 7")));
  EXPECT_EQ(restricted(walk(tree.children_[1]).diagram_), restricted(translate("z == 2")));

  // Closed by hand, without the generator's post_order; then a walk whose
  // put fails, and the next walk of the same generator is whole again.
  qu::col_expr_idd_constraint_generator generator(env_, d);
  quor::misc::visitor_complete_tree<qu::col_expr_idd_constraint_generator> const child(generator);
  qc::colexpr_node const chain = qc::col_expr_parser()("x < 2 && x > 0 && z != 7");
  qu::idd_constraint root = generator.pre_order(chain);
  for (qc::colexpr_node const& operand : chain.children_) root.put(child.visit_(operand));
  root.finish(qu::idd_constraint(chain.type_, d, env_, &chain, nullptr));
  EXPECT_EQ(restricted(root.diagram_), restricted(translate("x == 1 && z != 7")));
  testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(child.visit_(qc::col_expr_parser()("x == 0 || (x == 2 && z < w)")));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(restricted(child.visit_(chain).diagram_), restricted(translate("x == 1 && z != 7")));
}

TEST_F(Guards, AGuardThatIsNoTruthValueIsRefused) {
  struct Case {
    char const* guard;
    char const* what;
  };
  Case const cases[] = {
      {"x", "idd_representation:<n>: Exception: unsupported guard <x>: not a truth value\n"},
      {"[x]", "idd_representation:<n>: Exception: unsupported guard <[x]>: not a truth value\n"},
      {"3", "idd_representation:<n>: Exception: unsupported guard <3>: not a truth value\n"},
      {"k", "idd_representation:<n>: Exception: unsupported guard <k>: not a truth value\n"},
      {"x + 1",
       "idd_representation:<n>: Exception: unsupported guard <(x+1)>: not a truth value\n"},
  };
  for (auto const& c : cases) {
    Failure const f = failure(c.guard);
    EXPECT_EQ(f.text, c.what) << c.guard;
    EXPECT_EQ(f.printed, "") << c.guard;
  }
  // An absent guard holds everywhere.
  EXPECT_EQ(qu::translateGuard(env_, domain(), qc::colexpr_node()).getRoot(), 1u);
}

TEST_F(Guards, LongGuardsTranslateWithoutRecursion) {
  // A left-deep chain of 2000 alternatives: the traversal moves the
  // constraints of every level as its work stack grows.
  std::string guard = "x == 0";
  for (int i = 1; i < 2000; ++i) guard += " || z == " + std::to_string(i % 5 + 3);
  EXPECT_EQ(bindings(translate(guard)),
            bindingsWhere([](Point const& p) { return p[0] == 0 || (p[2] >= 3 && p[2] <= 7); }));
}

// Sums and products of thousands of terms are trees as deep: their
// translation, the look for a linear form among them, must not take the C
// stack in proportion.
TEST_F(Guards, LongSumsAndProductsTranslateOnASmallStack) {
  auto chain = [](std::string const& first, std::string const& step, int terms) {
    std::string text = first;
    for (int i = 1; i < terms; ++i) text += step;
    return text;
  };
  struct Case {
    std::string guard;
    std::function<bool(Point const&)> holds;
  };
  Case const cases[] = {
      {chain("x", " + x", 9990) + " == 9990 * y", [](Point const& p) { return p[0] == p[1]; }},
      {chain("x", " - 1", 9990) + " == y - 9989", [](Point const& p) { return p[0] == p[1]; }},
      {chain("x", " * 1", 9990) + " < y", [](Point const& p) { return p[0] < p[1]; }},
      {chain("2 * x", " - x", 2) + " + " + chain("0", " * x", 9990) + " == y",
       [](Point const& p) { return p[0] == p[1]; }},
  };
  for (auto const& c : cases) {
    std::set<Point> const found =
        quor::test::onSmallStack([&] { return bindings(translate(c.guard)); });
    EXPECT_EQ(found, bindingsWhere(c.holds)) << c.guard.substr(0, 40);
  }
}

TEST_F(Guards, ADomainOfIntervalsAndOfStringPositions) {
  struct Case {
    quor::ds::IntSet set;
    std::set<std::uint32_t> members;
  };
  Case const cases[] = {
      {quor::ds::IntSet("{1..3,7..9}"), {1, 2, 3, 7, 8, 9}},
      {quor::ds::IntSet("{5}"), {5}},
      {quor::ds::IntSet("{0..2}"), {0, 1, 2}},
      {quor::ds::IntSet(), {}},  // no colour, no binding
  };
  for (auto const& c : cases) {
    Idd const d = qu::makeIdd(2, c.set);
    std::set<std::uint32_t> found;
    for (std::uint32_t v = 0; v < 12; ++v)
      if (contains(d, {0, 0, v, 0, 0})) found.insert(v);
    EXPECT_EQ(found, c.members) << c.set.toString();
  }
  Idd const strings = qu::variableDomain(env_, "s", 3);
  EXPECT_TRUE(contains(strings, {0, 0, 0, 2, 0}));
  EXPECT_FALSE(contains(strings, {0, 0, 0, 3, 0}));
  try {
    qu::variableDomain(env_, "nobody", 0);
    ADD_FAILURE() << "no exception";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(textOf(e), "environment:<n>: Exception: wrong set type '' for variable 'nobody'\n");
  }
}

TEST_F(Guards, SetsTheDiagramsCannotHoldAreRefused) {
  // The bounds a build without assertions keeps for IntSet(-3, -1).
  quor::ds::IntSet negative(0, 2);
  const_cast<quor::ulist::UList&>(negative.bounds()).shift(-3);
  std::string const expected =
      "idd_representation:<n>: Exception: colour set %s has members outside 0..2147483646, which "
      "decision diagrams cannot hold\n";
  struct Case {
    std::string name;
    std::string shown;
  };
  for (Case const& c : {Case{"", "{-3,-1}"}, Case{"Neg", "Neg"}}) {
    try {
      qu::makeIdd(0, negative, c.name);
      ADD_FAILURE() << "no exception";
    } catch (quor::exc::Exc const& e) {
      std::string want = expected;
      want.replace(want.find("%s"), 2, c.shown);
      EXPECT_EQ(textOf(e), want);
    }
  }
}

TEST_F(Guards, AFullStoreIsCollectedAndTheTranslationCompletes) {
  open(quor::idd::IDDInit{40, 9, 9, 7, 7, 6, 6, 1024, 32});
  for (std::uint32_t c = 0; c < 30; ++c) Idd::mkIdd_(Idd::EQUAL, 4, c);  // garbage
  std::uint32_t const collections = Idd::getGcNr();
  testing::internal::CaptureStdout();
  Idd const g = translate("x != y && z != 7");
  testing::internal::GetCapturedStdout();
  EXPECT_GT(Idd::getGcNr(), collections);
  EXPECT_EQ(bindings(g), bindingsWhere([](Point const& p) { return p[0] != p[1] && p[2] != 7; }));

  // Alternatives held apart until they are united keep their diagrams
  // through the collections the comparisons after them and their union
  // need.
  open(quor::idd::IDDInit{40, 9, 9, 7, 7, 6, 6, 1024, 32});
  std::string alternatives = "(z == 7 && c == blue)";
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (a != b)
        alternatives += " || (x == " + std::to_string(a) + " && y == " + std::to_string(b) + ")";
  for (std::uint32_t c = 0; c < 30; ++c) Idd::mkIdd_(Idd::EQUAL, 4, c);  // garbage
  std::uint32_t const before = Idd::getGcNr();
  testing::internal::CaptureStdout();
  Idd const h = translate(alternatives);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(Idd::getGcNr(), before);
  EXPECT_EQ(bindings(h),
            bindingsWhere([](Point const& p) { return p[0] != p[1] || (p[2] == 7 && p[4] == 2); }));
}

// A chain of n comparisons of one variable, combined one at a time, made a
// node one interval longer at each step: 8n of them took 64 times the work
// and store memory of n. Narrowed at once they cost about their length, in
// every form the chain takes.
TEST(GuardCost, AConjunctionOfComparisonsCostsAboutItsLength) {
  constexpr int kFew = 100, kMany = 800;
  qc::environment env;
  env.registerIntColorset("N", quor::ds::IntSet(0, 7 * kMany + 6));
  env.registerVariable("x", "N");
  env.registerVariable("y", "N");
  env.variableIds_ = {{"x", 0}, {"y", 1}};
  auto const chain = [](int n, std::function<std::string(int)> const& part, char const* join) {
    std::string text = part(0);
    for (int i = 1; i < n; ++i) text += join + part(i);
    return text;
  };
  auto const number = [](int i) { return std::to_string(i); };
  struct Form {
    char const* what;
    std::function<std::string(int)> guard;
    // The values of x it admits (the values of y are all, or those of x).
    std::function<std::uint64_t(std::uint64_t)> xs;
    bool yAlike;
  };
  std::uint64_t const size = 7 * kMany + 7;
  Form const forms[] = {
      {"x != c",
       [&](int n) {
         return chain(
             n, [&](int i) { return "x != " + number(7 * i); }, " && ");
       },
       [&](std::uint64_t n) { return size - n; }, false},
      {"x < c",
       [&](int n) {
         return chain(
             n, [&](int i) { return "x < " + number(7 * n - i); }, " && ");
       },
       [&](std::uint64_t n) { return 6 * n + 1; }, false},
      {"x >= c",
       [&](int n) {
         return chain(
             n, [&](int i) { return "x >= " + number(i); }, " && ");
       },
       [&](std::uint64_t n) { return size - n + 1; }, false},
      {"nested to the right",
       [&](int n) {
         std::string text = "x != " + number(7 * (n - 1));
         for (int i = n - 2; i >= 0; --i) text = "x != " + number(7 * i) + " && (" + text + ")";
         return text;
       },
       [&](std::uint64_t n) { return size - n; }, false},
      {"negations",
       [&](int n) {
         return chain(
             n, [&](int i) { return "!(x == " + number(7 * i) + ")"; }, " && ");
       },
       [&](std::uint64_t n) { return size - n; }, false},
      {"alternatives within",
       [&](int n) {
         return chain(
             n,
             [&](int i) {
               return "(x != " + number(7 * i) + " || x == " + number(7 * i + 7) + ")";
             },
             " && ");
       },
       [&](std::uint64_t n) { return size - n; }, false},
      {"two variables interleaved",
       [&](int n) {
         return chain(
             n, [&](int i) { return "x != " + number(7 * i) + " && y > " + number(i); }, " && ");
       },
       [&](std::uint64_t n) { return size - n; }, true},
  };
  struct Cost {
    std::uint64_t steps, bytes;
  };
  auto const cost = [&](Form const& f, int n) {
    quor::dd::BasicDictionary dict(2);
    dict.setName(0, "x");
    dict.setName(1, "y");
    Idd::init(&dict, quor::idd::IDDInit{500000, 9, 9, 7, 7, 6, 6, 1024, 32});
    qc::colexpr_node const guard = qc::col_expr_parser()(f.guard(n));
    Idd const domain =
        quor::idd::intsec(qu::variableDomain(env, "x", 0), qu::variableDomain(env, "y", 1));
    Idd::restartMost();
    Cost c{};
    {
      quor::aux::work::Run const run;
      Idd const g = qu::translateGuard(env, domain, guard);
      c = Cost{quor::aux::work::steps(), Idd::mostBytes()};
      std::uint64_t const bindings =
          std::stoull(quor::idd::getStateNr(quor::idd::intsec(g, domain)).toString());
      std::uint64_t const xs = f.xs(static_cast<std::uint64_t>(n));
      EXPECT_EQ(bindings, xs * (f.yAlike ? xs : size)) << f.what << " " << n;
    }
    Idd::done();
    return c;
  };
  for (Form const& f : forms) {
    Cost const few = cost(f, kFew), many = cost(f, kMany);
    EXPECT_LT(many.steps, 16 * few.steps) << f.what;
    EXPECT_LT(many.bytes, 16 * few.bytes) << f.what;
  }
}

TEST(GuardStore, AStoreTooSmallForAComparisonGivesUp) {
  // x != y over 0..99 needs a node of y for every x; the store has 30.
  qc::environment env;
  env.registerIntColorset("H", quor::ds::IntSet(0, 99));
  env.registerVariable("x", "H");
  env.registerVariable("y", "H");
  env.variableIds_ = {{"x", 0}, {"y", 1}};
  quor::dd::BasicDictionary dict(2);
  dict.setName(0, "x");
  dict.setName(1, "y");
  Idd::init(&dict, quor::idd::IDDInit{30, 9, 9, 7, 7, 6, 6, 1024, 32});
  Idd const domain =
      quor::idd::intsec(qu::variableDomain(env, "x", 0), qu::variableDomain(env, "y", 1));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_THROW(qu::translateGuard(env, domain, qc::col_expr_parser()("x != y")),
               quor::exc::NoFreeDDNodesExc);
  std::string const printed = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  // Printed once, by the put it arose in, and passed on.
  EXPECT_NE(printed.find("No free nodes"), std::string::npos);
  EXPECT_EQ(printed.find("No free nodes"), printed.rfind("No free nodes"));
  Idd::done();
}

}  // namespace
