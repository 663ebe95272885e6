// Type inference: the descriptor of colour-set definitions, terms, tuples,
// products, guards and sums against an environment; the refusal of calls
// with arguments; the trace at log level 4; and the limits that keep
// inference from reading a component without type or nesting sums without
// bound.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <quor/auxi/log.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/node_kinds.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
namespace qf = quor::functions;
using D = qc::element_descriptor;
using colexpr_test::withoutLines;

// Fixture shared by the type-inference tests: one environment holding integer, string, product and
// guarded colour sets, variables in them and three registered constants, against which each test
// infers the descriptor of parsed colour expressions.
class TypeInference : public ::testing::Test {
 protected:
  void SetUp() override {
    // A covers the integers 0 to 5 and S the strings a and b; the tables expect their elements as
    // e<n> and e<s> and the sets themselves as s<A> and s<S>.
    env_.registerIntColorset("A", quor::ds::IntSet(0, 5));
    env_.registerStringColorset("S", quor::ds::StringSet("{a,b}"));
    // A product is a plain SET whose types_ list names its components in order, so P prints as
    // s<A,S> and a variable of P as e<A,S>.
    D product;
    product.type_ = D::SET;
    product.types_.add("A");
    product.types_.add("S");
    env_.registerColorset("P", product, "PROD(A,S)");
    // G is a guarded integer set whose guard text "(x>1)" is what later tests expect to be carried
    // into products, nested subsets and guards over g.
    D guarded(D::GUARDED_SET, "n");
    guarded.guard_ = "(x>1)";
    env_.registerColorset("G", guarded, "A[x>1]");
    env_.registerColorsetDescriptor("E", D(D::SET, "n"));
    // Each pair binds a variable name to the colour set it is registered in: x and y in A, s in S,
    // p in P, g in G.
    for (auto [v, cs] : {std::pair{"x", "A"}, {"y", "A"}, {"s", "S"}, {"p", "P"}, {"g", "G"}})
      env_.registerVariable(v, cs);
    env_.functionRegistry_.registerFunction("N", new qf::SimulatorFunction(3.0));
    // red is registered as an enumeration constant with value 2, and N as a plain constant 3; both
    // type as e<n>.
    qf::RFDAGS red(qf::Symbol::ENUM, qf::kUnsetVarId);
    red.value_ = 2;
    env_.functionRegistry_.registerFunction("red", qf::createSimulatorFunction(red));
    // H holds 1e10, beyond the 32-bit integers; inference still types it e<n> because it never
    // needs its integer value.
    env_.functionRegistry_.registerFunction("H", new qf::SimulatorFunction(1e10));
  }

  // Returns the whole generator result so tests can read descriptor_ fields; unlike typeOf, it
  // lets exceptions escape.
  qc::descriptor_generator infer(std::string const& text) {
    qc::col_expr_parser parse;
    auto const tree = parse(text);
    qc::col_expr_descriptor_generator op(env_);
    // A fresh generator is built per call, so no state from an earlier inference reaches the next
    // one.
    return quor::misc::visitor_complete_tree<qc::col_expr_descriptor_generator>(op).visit_(tree);
  }
  std::string typeOf(std::string const& text) {
    qc::col_expr_parser parse;
    return typeOfNode(parse(text));
  }
  // Turns either the inferred descriptor or a library exception into one string, so a table row
  // can expect a type or an error message alike.
  std::string typeOfNode(qc::colexpr_node const& tree) {
    try {
      qc::col_expr_descriptor_generator op(env_);
      return quor::misc::visitor_complete_tree<qc::col_expr_descriptor_generator>(op)
          .visit_(tree)
          .toString();
    } catch (quor::exc::Exc const& e) {
      // withoutLines drops the source-position part of the exception, leaving the text the
      // expectations compare.
      return withoutLines(e);
    }
  }

  qc::environment env_;
};

// Each row pairs an expression with its descriptor text: e<...> for an element, s<...> for a set,
// "guard" for a condition, and "invalid" or "unspecified" where no type follows.
TEST_F(TypeInference, DescriptorsOfExpressions) {
  struct {
    char const* text;
    char const* type;
  } const cases[] = {
      // names and literals
      {"1", "e<n>"},
      {"true", "e<n>"},
      {"N", "e<n>"},
      {"red", "e<n>"},
      {"\"a\"", "e<s>"},
      {"dot", "e<d>"},
      {"DOT", "s<d>"},
      {"x", "e<n>"},
      {"s", "e<s>"},
      {"p", "e<A,S>"},
      {"A", "s<A>"},
      {"S", "s<S>"},
      {"P", "s<A,S>"},
      {"unknown", "unspecified"},
      {"all", "unspecified"},
      {"f()", "unspecified"},
      // colour-set definitions
      {"{1, 3, 5..7}", "s<n>"},
      {"{x, 2}", "s<n>"},
      {"{1, \"a\"}", "invalid"},
      {"{1, unknown}", "invalid"},
      {"{x > 1}", "invalid"},
      {"A[x > 2]", "s<n>"},
      // products and tuples
      {"PROD(A, S)", "s<A,S>"},
      {"PROD(A, P)", "s<A,<A,S>>"},
      {"PROD(A, G)", "s<A,n>"},
      {"PROD(A, x)", "invalid"},
      {"PROD(A, unknown)", "invalid"},
      {"(x, 1)", "e<n,n>"},
      {"(x, (y, s))", "e<n,<n,s>>"},
      {"(x, A)", "invalid"},
      // terms and sums
      {"[x > 1] 2`(x, y)", "e<n,n>"},
      {"2`x ++ 3`s", "e<n>++e<s>"},
      {"1`x ++ 1`y -- 1`s", "e<n>++e<n>++e<s>"},
      {"(x == 1)`s", "e<s>"},
      {"[x]1`y", "e<n>"},  // a bad guard does not change the colour's type
      // arithmetic, neighbours, strings
      {"x + 1", "e<n>"},
      {"x + s", "invalid"},
      {"-x", "e<n>"},
      {"+s", "e<s>"},
      {"CONCAT(s, \"a\")", "e<s>"},
      {"CONCAT(SUBSTR(s, 0, 1), \"b\")", "e<s>"},
      {"CONCAT(x, 1)", "invalid"},
      {"CONCAT(s, x)", "invalid"},
      // a substring is of its text's type, whatever types its bounds
      {"SUBSTR(s, 0, 1)", "e<s>"},
      {"SUBSTR(\"ab\", x, LENGTH(s))", "e<s>"},
      {"SUBSTR(s, s, 1)", "invalid"},
      {"SUBSTR(s, 0, (x, 1))", "invalid"},
      {"SUBSTR(x, 0, 1)", "invalid"},
      // a length is an integer
      {"LENGTH(s)", "e<n>"},
      {"LENGTH(CONCAT(s, s)) + x", "e<n>"},
      {"LENGTH(x)", "invalid"},
      {"LENGTH(s, s)", "invalid"},
      // guards
      {"x == 3", "guard"},
      {"x < y && s == \"a\"", "guard"},
      {"!(x == 1)", "guard"},
      {"x == s", "invalid"},
      {"s == unknown", "invalid"},
      {"x == 1 && x == s", "invalid"},
      {"x == 1 && 2", "invalid"},
      {"x \\in A", "guard"},
      {"s \\in A", "guard"},  // membership does not compare types
      {"x \\in y", "invalid"},
      {"x \\in {1..2}", "guard"},
  };
  // The expression text is streamed into the failure message so a mismatch names its row.
  for (auto const& c : cases) EXPECT_EQ(typeOf(c.text), c.type) << c.text;
}

TEST_F(TypeInference, TextsGuardsAndParts) {
  // A literal's descriptor keeps its source text.
  D const literal = infer("7").descriptor_;
  EXPECT_EQ(literal.text_, "7");

  D const guarded = infer("A[x > 2]").descriptor_;
  EXPECT_EQ(guarded.type_, D::GUARDED_SET);
  EXPECT_EQ(guarded.guard_, "(x>2)");
  // For a guarded subset the descriptor's text is its guard, not the set's name.
  EXPECT_EQ(guarded.text_, "(x>2)");
  // a subset of a guarded set keeps the set's guard first
  D const nested = infer("G[y < 3]").descriptor_;
  EXPECT_EQ(nested.type_, D::GUARDED_SET);
  // Guards join with '&', the outer set's guard first: "(x>1)" then "(y<3)".
  EXPECT_EQ(nested.guard_, "(x>1)&(y<3)");

  D const product = infer("PROD(G, A)").descriptor_;
  EXPECT_EQ(product.type_, D::GUARDED_SET);
  // A product with a guarded component becomes guarded itself and takes that component's guard.
  EXPECT_EQ(product.guard_, "(x>1)");

  D const sum = infer("1`x ++ 2`y ++ 3`s").descriptor_;
  EXPECT_EQ(sum.type_, D::PARTS);
  // The sum parses left-associatively, so the root has two parts and the first part is itself the
  // sum of the first two terms.
  ASSERT_EQ(sum.parts_.size(), 2u);  // one level per operator
  EXPECT_EQ(sum.parts_[0].type_, D::PARTS);
  EXPECT_EQ(sum.text_, "(((1`x)++(2`y))++(3`s))");

  // a guard's text and types are emptied, its guard text kept
  D const guard = infer("g == 1").descriptor_;
  EXPECT_EQ(guard.type_, D::GUARD);
  EXPECT_TRUE(guard.text_.empty());
  EXPECT_TRUE(guard.types_.empty());
  EXPECT_EQ(guard.guard_, "(x>1)");
}

TEST_F(TypeInference, RefusalsAndErrorsThatPassThrough) {
  // Every refusal below shares this prefix; it ends with the kind of node refused.
  std::string const put = "eval: Exception: illegal operator in descriptor_result::put <";
  EXPECT_EQ(typeOf("f(x)"), put + "Symbol::FUNCTION_CALL>\n");
  EXPECT_EQ(typeOf("SUM(x)"), put + "SUM>\n");
  EXPECT_EQ(typeOf("[x == f(1, 2)]"), put + "Symbol::FUNCTION_CALL>\n");
  // A constant without a value is reported, though the value is unused;
  // one without an integer value is a number like any other here (a real
  // weight of a continuous place), refused where an integer is needed.
  qf::FunctionRegistry none;
  // The builder is given an empty registry, so "later" in U's definition names no constant, and
  // typing U reports that.
  qf::SIMFunctionBuilder builder(none);
  qf::BisonFunctionParser parser(builder);
  env_.functionRegistry_.registerFunction("U", qf::parseFunctionString(parser, "later + 1"));
  EXPECT_EQ(typeOf("U"),
            "exact_int: Exception: constant U = (later + 1) names later, which is no constant "
            "with a value\n");
  // H has a value, though not an integer one, so it types as a number with no error.
  EXPECT_EQ(typeOf("H"), "e<n>");
}

// Adding a component without types used to read past the end of its empty
// type list.
TEST_F(TypeInference, ComponentsWithoutTypesAreErrors) {
  // Z is a SET with an empty types_ list, the case inference must report instead of reading a
  // first type.
  D none;
  none.type_ = D::SET;
  env_.registerColorsetDescriptor("Z", none);
  env_.registerVariable("z", "Z");
  // Both a tuple and a product with such a component fail, naming the component and the whole
  // expression.
  EXPECT_EQ(typeOf("(z, 1)"), "eval: Exception: component <z> has no type in <(z,1)>\n");
  EXPECT_EQ(typeOf("PROD(A, Z)"), "eval: Exception: component <Z> has no type in <PROD(A,Z)>\n");
  // After those errors the same environment still infers ordinary tuples.
  EXPECT_EQ(typeOf("(x, 1)"), "e<n,n>");
}

TEST_F(TypeInference, SumsNestOnlySoDeep) {
  // Builds a left-nested sum of the given number of terms, one "++" between each pair.
  auto sumOf = [](std::size_t terms) {
    std::string text = "1`x";
    for (std::size_t i = 1; i < terms; ++i) text += " ++ 1`x";
    return text;
  };
  std::size_t const limit = qc::descriptor_generator::kMaxPartsNesting;
  D const deepest = infer(sumOf(limit + 1)).descriptor_;
  // One more term than the limit is still accepted: each term prints as "e<n>" (4 characters) and
  // each of the limit operators as "++" (2). With a limit of 2, three terms give
  // "e<n>++e<n>++e<n>", 3·4+2·2 = 16 characters.
  EXPECT_EQ(deepest.toString().size(), (limit + 1) * 4 + limit * 2);
  std::string const refused =
      "eval: Exception: colour expression nested deeper than 1000 sums for type inference\n";
  // A far deeper sum is refused with an error rather than walked to its full depth.
  EXPECT_EQ(typeOf(sumOf(100000)), refused);
}

TEST_F(TypeInference, TraceAtLevelFour) {
  // The global level is saved and restored around each capture so later tests see it unchanged.
  int const saved = quor::aux::loglevel();
  quor::aux::loglevel() = 4;
  testing::internal::CaptureStderr();
  infer("x == 1");
  std::string const trace = testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = saved;
  // The trace shows pre_order at each node and, for each child, put pairing the parent's
  // descriptor so far with the child's; the == starts unspecified and takes e<n> from x.
  EXPECT_EQ(trace,
            "4 :    col_expr_descriptor_generator::pre_order: (x==1)\n"
            "4 :    col_expr_descriptor_generator::pre_order: x\n"
            "4 :    descriptor_generator::put: ==(unspecified) ?= Symbol::IDENT(e<n>)\n"
            "4 :    col_expr_descriptor_generator::pre_order: 1\n"
            "4 :    descriptor_generator::put: ==(e<n>) ?= Symbol::INTEGER(e<n>)\n");

  quor::aux::loglevel() = 4;
  testing::internal::CaptureStderr();
  infer("1`x ++ 2`y");
  std::string const sums = testing::internal::GetCapturedStderr();
  quor::aux::loglevel() = saved;
  // Only the line logged for adding a term to a sum is checked, not the whole trace.
  EXPECT_NE(sums.find("4 :    add expressione<n>\n"), std::string::npos) << sums;

  testing::internal::CaptureStderr();
  infer("x == 1");
  // With the saved level back in place, the same inference writes nothing to stderr.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

// Every kind of operator node types its operands by the rule of its kind.
// A row per rule: its kinds and the descriptors over the operand lists
// (x, 1), (x, s), (A, A), (x, {1, 2}), (x == 1, x), (x), (A, G) and
// (A, x == 1). Every other kind refuses an operand.
TEST_F(TypeInference, EveryOperatorKindTypesItsOperandsByItsRule) {
  using S = qc::Symbol;
  qc::col_expr_parser parse;
  std::vector<std::vector<qc::colexpr_node>> operands;
  // Each list is parsed once into child nodes; the same eight lists are then hung under a node of
  // every operator kind.
  for (std::vector<char const*> const& texts : {std::vector<char const*>{"x", "1"},
                                                {"x", "s"},
                                                {"A", "A"},
                                                {"x", "{1, 2}"},
                                                {"x == 1", "x"},
                                                {"x"},
                                                {"A", "G"},
                                                {"A", "x == 1"}}) {
    operands.emplace_back();
    for (char const* text : texts) operands.back().push_back(parse(text));
  }
  // Joins, with " | ", the result of typing a bare node of the given kind over each operand list
  // in turn, so a rule's string has eight fields in list order.
  auto typesOf = [&](S::TType kind) {
    std::string types;
    for (auto const& children : operands) {
      if (!types.empty()) types += " | ";
      // The node has empty text and value 0, so only its kind and children decide the result.
      types += typeOfNode(qc::colexpr_node(kind, "", 0, children));
    }
    return types;
  };
  struct {
    std::vector<S::TType> kinds;
    char const* types;
  } const rules[] = {
      {{S::MSUM, S::MDIFF},
       "e<n>++e<n> | e<n>++e<s> | s<A>++s<A> | e<n>++s<n> | guard++e<n> | e<n> | s<A>++s<n> | "
       "s<A>++guard"},
      // a term: its last piece
      {{S::EXPRESSION}, "e<n> | e<s> | s<A> | s<n> | e<n> | e<n> | s<n> | guard"},
      {{S::GUARD_EXPRESSION},
       "invalid | invalid | invalid | invalid | invalid | invalid | invalid | invalid"},
      {{S::VALUE_EXPRESSION},
       "e<n> | e<s> | invalid | invalid | invalid | e<n> | invalid | invalid"},
      {{S::COLORSET_DEFINITION}, "s<n> | invalid | guard | guard | invalid | s<n> | guard | s<n>"},
      {{S::TUPLE}, "e<n,n> | e<n,s> | invalid | invalid | invalid | e<n> | invalid | invalid"},
      {{S::SUBRANGE, S::ADD, S::MUL, S::DIV, S::MOD, S::POW, S::MINUS, S::UNION, S::INTERSECTION,
        S::DIFFERENCE},
       "e<n> | invalid | s<A> | invalid | invalid | e<n> | invalid | invalid"},
      // the string functions take a text first (DescriptorsOfExpressions)
      {{S::SUBSTR, S::CONCAT, S::LENGTH},
       "invalid | invalid | invalid | invalid | invalid | invalid | invalid | invalid"},
      {{S::PROD}, "invalid | invalid | s<A,A> | invalid | invalid | invalid | s<A,n> | invalid"},
      {{S::PRED, S::SUCC, S::ALL, S::AUTO},
       "invalid | invalid | unspecified | e<n> | e<n> | e<n> | unspecified | unspecified"},
      {{S::EQ, S::NEQ, S::LEQ, S::GEQ, S::LESS, S::GREAT},
       "guard | invalid | guard | invalid | guard | guard | guard | guard"},
      {{S::NOT, S::AND, S::OR, S::XOR, S::IMPLIES, S::IMPLIED_BY, S::EQUIVALENT},
       "guard | guard | guard | guard | invalid | guard | guard | guard"},
      {{S::ELEM}, "invalid | invalid | guard | guard | guard | guard | guard | guard"},
  };
  // Records every kind a rule covers, so the loop below tests only the remaining ones.
  std::set<int> typed;
  for (auto const& rule : rules) {
    for (S::TType kind : rule.kinds) {
      EXPECT_EQ(typesOf(kind), rule.types) << kind;
      typed.insert(kind);
    }
  }
  std::string const refused = "eval: Exception: illegal operator in descriptor_result::put <";
  // Walks each integer from S::NONE to S::FALSE and skips the kinds already typed by a rule.
  for (int kind = S::NONE; kind <= S::FALSE; ++kind) {
    if (typed.count(kind) != 0) continue;
    qc::colexpr_node const call(static_cast<S::TType>(kind), "", 0, {parse("x")});
    // rfind at position 0 checks only the prefix, because the message ends with the kind's name.
    EXPECT_EQ(typeOfNode(call).rfind(refused, 0), 0u) << kind;
  }
}
