// Name resolution against the registry while building, template
// instantiation, and the registration of templates from a head and a body.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

class FrontNames : public functions_test::FunctionFixture {
 protected:
  // Registers `body` under `head`, both parsed, as the net writers do.
  void define(std::string const& head, std::string const& body) {
    // Both texts are parsed with the same fixture builder, so names already registered are
    // resolved here too.
    std::unique_ptr<qf::Function> h = parse(head);
    std::unique_ptr<qf::Function> b = parse(body);
    // release() hands the body over to the registry; the head stays owned by h and is freed on
    // return.
    builder_.registerFunctionTemplate(h.get(), b.release(), true);
  }
  void constant(std::string const& name, double value) {
    // The constant is built by the builder's own factory and stored under name.
    registry_.registerFunction(name, builder_.createConstantFunction(value));
  }
  void alias(std::string const& name, std::string const& target) {
    // The entry is a variable named target; when name is printed, the registry resolves it again.
    registry_.registerFunction(name, builder_.createVariable(target, false));
  }
};

TEST_F(FrontNames, ConstantsAliasesAndTime) {
  constant("k", 5);
  constant("b", 3);
  alias("a", "b");
  alias("c", "nowhere");
  alias("e", "f");
  define("f", "2 * x");
  {
    qf::SIMFunctionBuilder plain(registry_);
    // Outside parse mode, processEnum leaves a single leaf, and getFunction() hands it straight
    // back for registration as "en".
    plain.processEnum(2);
    registry_.registerFunction("en", plain.getFunction());
  }

  // The constant k is replaced by its value, 5.
  EXPECT_EQ(print("k * x"), "(5 * x)");
  // a resolves through b to 3.
  EXPECT_EQ(print("a"), "3");
  // c's target is unregistered, so c stays as written.
  EXPECT_EQ(print("c"), "c");
  EXPECT_EQ(print("e"), "f");  // the alias entry's own function, not f's body
  EXPECT_EQ(print("f"), "(2 * x)");
  EXPECT_EQ(print("en + 1"), "(2 + 1)");
  // Once substituted, the enum entry is a plain VALUE of 2, not an ENUM.
  EXPECT_EQ(parse("en")->getType(), S::VALUE);
  // Lowercase "time" is the built-in TIME node, while "Time" is just an ordinary name.
  EXPECT_EQ(parse("time")->getType(), S::TIME);
  EXPECT_EQ(print("Time"), "Time");
  constant("time", 4);
  // A registered constant named time wins over the built-in.
  EXPECT_EQ(print("time"), "4");
}

TEST_F(FrontNames, RegisteredFunctionsAreFoldedWhenInserted) {
  // The entry is folded to 6 when it is registered, so the expression shows the product already
  // computed.
  registry_.registerFunction("k", parse("2 * 3").release());
  EXPECT_EQ(print("k + 1"), "(6 + 1)");
}

TEST_F(FrontNames, TemplateInstantiation) {
  define("f(x, y)", "x * y");
  EXPECT_EQ(print("f(a, 2)"), "(a * 2)");
  // The argument count is back to zero after the call is replaced by the body.
  EXPECT_EQ(builder_.nrParam(), 0u);
  // An argument that is the parameter's own name binds nothing, so the x stays.
  EXPECT_EQ(print("f(x, b)"), "(x * b)");
  // Binding folds what it passes: nested products become one.
  EXPECT_EQ(print("1 + f(f(a, b), c)"), "(1 + (a * b * c))");
  // With only constant arguments, the whole body folds to a number: 3 * 2 gives 6.
  EXPECT_EQ(print("f(3, 2)"), "6");
  // An unregistered name with arguments stays a FUNCTION call node.
  EXPECT_EQ(print("g(a, 2, b)"), "g(a, 2, b)");
  EXPECT_EQ(parse("g(a, 2, b)")->getType(), S::FUNCTION);
}

TEST_F(FrontNames, ArgumentsNamedLikeParametersAreNotCaptured) {
  define("f(x, y)", "x - y");
  define("h(a, b)", "a - b");
  // Binding happens all at once: y bound to x is not replaced again by y's own argument, 1.
  EXPECT_EQ(print("f(y, 1)"), "(y-1)");
  EXPECT_EQ(print("h(b, a)"), "(b-a)");
  EXPECT_EQ(print("f(y, x)"), "(y-x)");
}

TEST_F(FrontNames, RepeatedParameterTakesTheArgumentOfItsFirstOccurrence) {
  define("f(x, x)", "x");
  // The first occurrence of x takes 1, and the second argument, 2, is ignored.
  EXPECT_EQ(print("f(1, 2)"), "1");
  // An argument that is the parameter's own name binds nothing.
  EXPECT_EQ(print("f(2, x)"), "2");
  // The first argument x binds nothing, so the repeated parameter takes the second, 2.
  EXPECT_EQ(print("f(x, 2)"), "2");
  EXPECT_EQ(print("f(x, x)"), "x");
}

TEST_F(FrontNames, TemplateArityMismatch) {
  define("f(x, y)", "x * y");
  try {
    parse("f(a)");
    FAIL();
  } catch (qf::InstantiationException const& e) {
    EXPECT_EQ(e.name(), "f");
    // The call supplied one argument where the template expects two.
    EXPECT_EQ(e.availableParam(), 1u);
    EXPECT_EQ(e.getMsg(),
              "\nError when instantiating function template 'f' with (x, y) = (x * y)\n"
              "avaibale paramater: 1, expecting 2\n");
  }
  // A bare name of a template with parameters is a call with none.
  EXPECT_THROW(parse("f + 1"), qf::InstantiationException);
  // The failures left nothing behind.
  EXPECT_EQ(print("f(b, 2)"), "(b * 2)");
}

TEST_F(FrontNames, InstantiationOnTheBuilderDirectly) {
  define("f(x, y)", "x * y");
  builder_.setParseMode(true);
  builder_.processVariable("a");
  builder_.incParam();
  // The failed call keeps the stacked "a" and its count of 1, so one more argument can complete
  // it.
  EXPECT_THROW(builder_.processFunctionTemplate("f"), qf::InstantiationException);
  EXPECT_EQ(builder_.nodeCount(), 1u);
  EXPECT_EQ(builder_.nrParam(), 1u);
  builder_.processInteger(2);
  builder_.incParam();
  builder_.processFunctionTemplate("f");
  // On success, the two argument nodes are replaced by the single body node, and the count is
  // reset.
  EXPECT_EQ(builder_.nodeCount(), 1u);
  EXPECT_EQ(builder_.nrParam(), 0u);
  std::unique_ptr<qf::Function> f(builder_.getFunction());
  EXPECT_EQ(f->toString(), "(a * 2)");
}

TEST_F(FrontNames, SubstitutionSwitchedOff) {
  constant("k", 5);
  define("f(x)", "x + 1");
  // With substitution off, constants and template calls are both left as written.
  builder_.setSubstituteConstants(false);
  EXPECT_EQ(print("k"), "k");
  EXPECT_EQ(print("f(2)"), "f(2)");
  EXPECT_EQ(parse("f(2)")->getType(), S::FUNCTION);
}

TEST_F(FrontNames, TemplateRegistration) {
  define("g", "7");
  ASSERT_NE(registry_.lookUpFunction("g"), nullptr);
  // A head without parentheses gives a template with no parameters.
  EXPECT_TRUE(registry_.lookUpFunction("g")->params().empty());

  define("f(x, y)", "x - y");
  ASSERT_NE(registry_.lookUpFunction("f"), nullptr);
  EXPECT_EQ(registry_.lookUpFunction("f")->params(), (std::vector<std::string>{"x", "y"}));

  // overwrite false keeps the entry and leaves the body with the caller.
  std::unique_ptr<qf::Function> head = parse("h(z)");
  std::unique_ptr<qf::Function> body = parse("z");
  qf::FunctionRegistryEntry* before = registry_.lookUpFunction("g");
  std::unique_ptr<qf::Function> gHead(builder_.createVariable("g", false));
  // Since g already exists and overwrite is false, the old entry stays in place.
  builder_.registerFunctionTemplate(gHead.get(), body.get(), false);
  // The pointer is unchanged, so no new entry replaced it.
  EXPECT_EQ(registry_.lookUpFunction("g"), before);
  builder_.registerFunctionTemplate(head.get(), body.release(), true);
  EXPECT_EQ(print("h(3)"), "3");
}

TEST_F(FrontNames, TemplateRegistrationErrors) {
  {
    std::unique_ptr<qf::Function> head = parse("k(x, 2)");
    std::unique_ptr<qf::Function> body = parse("x");
    try {
      builder_.registerFunctionTemplate(head.get(), body.get(), true);
      FAIL();
    } catch (qf::InvalidParameterListException const& e) {
      // The parameter list is recorded as written, including the number "2".
      EXPECT_EQ(e.parameter(), (std::vector<std::string>{"x", "2"}));
      // Position is the zero-based index of the offending parameter, "2".
      EXPECT_EQ(e.position(), 1u);
    }
    // A refused registration leaves no entry behind.
    EXPECT_EQ(registry_.lookUpFunction("k"), nullptr);
  }
  {
    std::unique_ptr<qf::Function> head = parse("3");
    std::unique_ptr<qf::Function> body = parse("x");
    // A head that is a number has no name to register.
    EXPECT_THROW(builder_.registerFunctionTemplate(head.get(), body.get(), true),
                 qf::InvalidFunctionNameException);
    head = parse("a + b");
    // An operation is not a name with a parameter list.
    EXPECT_THROW(builder_.registerFunctionTemplate(head.get(), body.get(), true),
                 qf::InvalidSignatureException);
  }
  {
    // A parameter named like a constant becomes a number while the head is parsed.
    constant("c", 1);
    // Constant substitution turns c into 1 while the head is parsed, so the list holds a number.
    std::unique_ptr<qf::Function> head = parse("m(c)");
    std::unique_ptr<qf::Function> body = parse("c");
    EXPECT_THROW(builder_.registerFunctionTemplate(head.get(), body.get(), true),
                 qf::InvalidParameterListException);
  }
}

}  // namespace
