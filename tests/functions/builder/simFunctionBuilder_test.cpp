// The builder calls the grammar makes, and the builder's node list.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <quor/functions/builder/abstract_function_builder.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

// Writes down every call the grammar makes, in order.
class RecordingBuilder : public qf::AbstractFunctionBuilder {
 public:
  // A null registry is enough, because only the calls are logged.
  RecordingBuilder() : AbstractFunctionBuilder(nullptr) {}

  qf::Function* getFunction() override { return nullptr; }
  void processFunctionTemplate(std::string const& name) override { log("T(" + name + ")"); }
  void registerFunctionTemplate(qf::Function*, qf::Function*, bool) override {}
  // -2 is also what the real builder reports after reset().
  S::TType lastSymbol() override { return static_cast<S::TType>(-2); }
  void incParam() override {
    log("+");
    // The base class still counts the arguments, so parseMode() and nrParam() keep working.
    AbstractFunctionBuilder::incParam();
  }
  qf::Function* createConstantFunction(double) override { return nullptr; }
  qf::Function* createImmediateFunction(double) override { return nullptr; }
  qf::Function* createVariable(std::string const&, bool) override { return nullptr; }
  void composeFunctions(std::vector<qf::Function*>&, S::TType) override {}
  void processVariable(std::string const& name) override { log("V(" + name + ")"); }
  void processReal(double x) override {
    std::ostringstream os;
    os << "R(" << x << ")";
    log(os.str());
  }
  void processInteger(int i) override { log("I(" + std::to_string(i) + ")"); }
  void processUnsigned(unsigned u) override { log("U(" + std::to_string(u) + ")"); }
  void processString(std::string const& text) override { log("Q(" + text + ")"); }
  void processRegex(std::string const& pattern) override { log("X(" + pattern + ")"); }
  void createOperation(S::TType kind) override {
    // The diagnostic names are not unique; the number is.
    log("Op" + std::to_string(static_cast<int>(kind)));
  }
  void reset() override { calls.clear(); }

  std::string joined() const {
    std::string out;
    // Items are separated by single spaces, with no leading space.
    for (auto const& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }

  std::vector<std::string> calls;

 private:
  void log(std::string s) { calls.push_back(std::move(s)); }
};

// Builds the same label createOperation logs, so the expected lists can name operations by kind.
std::string op(S::TType kind) { return "Op" + std::to_string(static_cast<int>(kind)); }

TEST(FrontGrammarCalls, OperandsBeforeOperationsAndCountsAfterItems) {
  struct Case {
    const char* text;
    std::vector<std::string> calls;
  };
  Case const cases[] = {
      {"2 * x + 1", {"I(2)", "V(x)", op(S::MUL), "I(1)", op(S::ADD)}},
      {"min(a, b)", {"V(a)", "V(b)", "+", "+", op(S::MIN)}},
      {"min(a, max(b, c))", {"V(a)", "V(b)", "V(c)", "+", "+", op(S::MAX), "+", "+", op(S::MIN)}},
      {"f(a, @{p.*}@)", {"V(a)", "X(p.*)", "+", "+", "T(f)"}},
      {"x{1}y", {"V(x)", "I(1)", "V(y)", "+", "+", "+", op(S::LOOKUP)}},
      {"count(v = {a, b} : v = 1)",
       {"V(a)", "V(b)", "+", "+", "V(v)", op(S::VARDEF), "V(v)", "I(1)", op(S::EQ), "+", "+",
        op(S::COUNT)}},
      {"count(v = {a} : EQS{a:1, b:2} : v = 1)",
       {"V(a)",
        "+",
        "V(v)",
        op(S::VARDEF),
        "V(a)",
        "I(1)",
        op(S::SUFFIX),
        "V(b)",
        "I(2)",
        op(S::SUFFIX),
        "+",
        "+",
        op(S::EQUAL_SUFFIX),
        "V(v)",
        "I(1)",
        op(S::EQ),
        "+",
        "+",
        "+",
        op(S::COUNT)}},
      {"-d + d2 * 1.5", {"V(d)", op(S::UMINUS), "V(d2)", "R(1.5)", op(S::MUL), op(S::ADD)}},
      {"MassAction(\"s\")", {"Q(s)", op(S::BIOMASS)}},
      {"", {}},
  };
  for (auto const& c : cases) {
    RecordingBuilder rec;
    qf::BisonFunctionParser parser(rec);
    // Empty text is the one case that throws; the recorder must then hold no calls.
    if (*c.text == '\0') {
      EXPECT_THROW(parser.parse(c.text), qf::ParseException);
    } else {
      parser.parse(c.text);
    }
    std::string expected;
    for (auto const& s : c.calls) expected += (expected.empty() ? "" : " ") + s;
    EXPECT_EQ(rec.joined(), expected) << "text: " << c.text;
    // The parser turns parse mode back off when it finishes, including after a throw.
    EXPECT_FALSE(rec.parseMode());
  }
}

// ---------------------------------------------------------------------------

class FrontBuilder : public functions_test::FunctionFixture {
 protected:
  std::string fetch() {
    // The caller owns what getFunction() returns, and the unique_ptr frees it.
    std::unique_ptr<qf::Function> f(builder_.getFunction());
    return f->toString();
  }
};

TEST_F(FrontBuilder, ParseModeStacksOperandsInTextOrder) {
  builder_.setParseMode(true);
  builder_.processVariable("a");
  builder_.processVariable("b");
  // A binary operation takes its two operands in the order they were pushed, giving a-b, and needs
  // no argument count.
  builder_.createOperation(S::MINUS);
  EXPECT_EQ(builder_.nrParam(), 0u);
  EXPECT_EQ(builder_.lastSymbol(), S::MINUS);
  EXPECT_EQ(fetch(), "(a-b)");
  // Taking the result empties the node list.
  EXPECT_EQ(builder_.nodeCount(), 0u);
}

TEST_F(FrontBuilder, OutsideParseModeALeafComesStraightBack) {
  builder_.processEnum(2);
  std::unique_ptr<qf::Function> f(builder_.getFunction());
  EXPECT_EQ(f->getType(), S::ENUM);
  EXPECT_EQ(f->getValue(), 2.0);
  EXPECT_EQ(builder_.nodeCount(), 0u);

  builder_.processInteger(-3);
  builder_.processUnsigned(4294967295u);
  // Outside parse mode the most recent leaf comes back first, and the unsigned maximum stays
  // intact rather than wrapping to -1.
  EXPECT_EQ(fetch(), "4294967295");
  EXPECT_EQ(fetch(), "-3");
}

TEST_F(FrontBuilder, GetFunctionTakesTheFirstPushedInParseMode) {
  builder_.setParseMode(true);
  builder_.processInteger(1);
  builder_.processInteger(2);
  builder_.processInteger(3);
  // In parse mode, the first node pushed comes back and the other two remain.
  EXPECT_EQ(fetch(), "1");
  EXPECT_EQ(builder_.nodeCount(), 2u);
}

TEST_F(FrontBuilder, EmptyListHasNoFunction) {
  // There is nothing to return, so an empty list throws.
  EXPECT_THROW(builder_.getFunction(), qf::ParseException);
}

TEST_F(FrontBuilder, RefusedKindsKeepTheListAndRecordTheKind) {
  builder_.setParseMode(true);
  builder_.processVariable("a");
  // Both in-range kinds and out-of-range values such as 75 and -1 are refused.
  for (int kind : {int(S::BIOLEVEL), int(S::VALUE), 75, -1}) {
    EXPECT_THROW(builder_.createOperation(static_cast<S::TType>(kind)),
                 qf::ForbiddenOperationException);
    // The refused kind is still recorded as the last symbol.
    EXPECT_EQ(builder_.lastSymbol(), kind);
    EXPECT_EQ(builder_.nodeCount(), 1u);
  }
  try {
    builder_.createOperation(S::ADD);
    FAIL();
  } catch (qf::InvalidArgumentNumberException const& e) {
    // ADD found one operand on the list but needs two.
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.required(), 2);
  }
  EXPECT_EQ(builder_.nodeCount(), 1u);
  builder_.reset();
  EXPECT_EQ(builder_.nodeCount(), 0u);
  // reset() empties the list and puts the last symbol back to -2.
  EXPECT_EQ(builder_.lastSymbol(), -2);
}

TEST_F(FrontBuilder, LookupRenamesIdentifiersAtNamePositions) {
  builder_.setParseMode(true);
  builder_.processVariable("x");
  builder_.processVariable("e1");
  builder_.processVariable("y");
  builder_.processVariable("e2");
  // LOOKUP is told it has four items.
  builder_.setParam(4);
  builder_.createOperation(S::LOOKUP);
  std::unique_ptr<qf::Function> f(builder_.getFunction());
  auto const& root = dynamic_cast<qf::SimulatorFunction&>(*f).root();
  ASSERT_EQ(root.children_.size(), 4u);
  // Positions 0 and 2 (x, y) become KIND_3 nodes, while 1 and 3 stay IDENT.
  EXPECT_EQ(root.children_[0].type_, S::KIND_3);
  EXPECT_EQ(root.children_[1].type_, S::IDENT);
  EXPECT_EQ(root.children_[2].type_, S::KIND_3);
  EXPECT_EQ(root.children_[3].type_, S::IDENT);
  EXPECT_EQ(f->toString(), "x{e1}y{e2}");
}

TEST_F(FrontBuilder, VardefTakesItsNameFromTheFront) {
  builder_.setParseMode(true);
  builder_.processVariable("m1");
  builder_.processVariable("m2");
  builder_.processVariable("v");
  // The count covers only the two members; the name node v is taken as well.
  builder_.setParam(2);
  builder_.createOperation(S::VARDEF);
  EXPECT_EQ(builder_.nodeCount(), 1u);
  // All three nodes combine into one definition node.
  EXPECT_EQ(fetch(), "v = { m1, m2}");
}

TEST_F(FrontBuilder, VardefWithoutItsNameNodeIsRefused) {
  builder_.setParseMode(true);
  builder_.processVariable("m1");
  builder_.setParam(1);
  // With one member and no node left for the name, the operation is refused and the list is kept.
  EXPECT_THROW(builder_.createOperation(S::VARDEF), qf::InvalidArgumentNumberException);
  EXPECT_EQ(builder_.nodeCount(), 1u);
}

TEST_F(FrontBuilder, RegexIsCheckedBeforeItIsPushed) {
  // An invalid pattern throws before anything is pushed.
  EXPECT_ANY_THROW(builder_.processRegex("("));
  EXPECT_EQ(builder_.nodeCount(), 0u);
  builder_.processRegex("p_[0-9]+");
  EXPECT_EQ(fetch(), "@{p_[0-9]+}@");
}

TEST_F(FrontBuilder, FactoriesLeaveTheListAlone) {
  builder_.processInteger(7);
  std::unique_ptr<qf::Function> c(builder_.createConstantFunction(2.5));
  std::unique_ptr<qf::Function> i(builder_.createImmediateFunction(2.5));
  std::unique_ptr<qf::Function> v(builder_.createVariable("k", true));
  // A constant and an immediate of the same value compare equal.
  EXPECT_TRUE(c->equals(i.get()));
  EXPECT_EQ(c->getValue(), 2.5);
  EXPECT_EQ(v->getVarName(), "k");
  // The factories return new nodes without touching the list, which still holds only the 7.
  EXPECT_EQ(builder_.nodeCount(), 1u);
  std::vector<qf::Function*> none;
  // Composing an empty vector throws the base Exc.
  EXPECT_THROW(builder_.composeFunctions(none, S::ADD), quor::exc::Exc);
}

}  // namespace
