// Texts and fields of the function-language exceptions.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;
using quor::exc::Exc;

// One row of the text table. `make` builds a fresh exception on each call, so every row is checked
// on its own object, and `label` names the row when it fails.
struct TextCase {
  const char* label;
  std::function<std::unique_ptr<Exc>()> make;
  const char* text;  // from the display name on
};

// Returns the table by value, so each call rebuilds it. Empty inputs (empty text, empty parameter
// list) sit beside ordinary ones, so both spellings of the text are covered.
std::vector<TextCase> textCases() {
  return {
      {"parse", [] { return std::make_unique<qf::ParseException>(QUOR_ORIGIN, "a +", 3u); },
       "ParseException: \nError when parsing function: 'a +' at position 3\n"},
      {"parse of empty text",
       [] { return std::make_unique<qf::ParseException>(QUOR_ORIGIN, "", 0u); },
       "ParseException: \nError when parsing function: '' at position 0\n"},
      {"signature", [] { return std::make_unique<qf::InvalidSignatureException>(QUOR_ORIGIN); },
       "InvaliedSignaturException: \nInvalid function signature! \n"},
      {"parameter list",
       [] {
         // With names {"a", "b"} and position 3, each name is printed followed by a space inside
         // the parentheses, giving "(a b )".
         return std::make_unique<qf::InvalidParameterListException>(
             QUOR_ORIGIN, std::vector<std::string>{"a", "b"}, 3u);
       },
       "InvalidParameterList: \nInvalid function signature! \n\n invalid parameter list (a b ) "
       "at position 3\n"},
      {"empty parameter list",
       [] {
         // With no names, the parentheses print with nothing between them, "()", and the position
         // 0 is still printed.
         return std::make_unique<qf::InvalidParameterListException>(QUOR_ORIGIN,
                                                                    std::vector<std::string>{}, 0u);
       },
       "InvalidParameterList: \nInvalid function signature! \n\n invalid parameter list () at "
       "position 0\n"},
      {"function name",
       [] { return std::make_unique<qf::InvalidFunctionNameException>(QUOR_ORIGIN, "1f"); },
       "InvalidFunctionNameException: \nInvalid function signature! \n\n invalid function name "
       "'1f'\n"},
      {"argument number",
       [] {
         // POW with 1 available and 2 required: the text names the symbol as 'POW' and gives the
         // available count before the required one.
         return std::make_unique<qf::InvalidArgumentNumberException>(QUOR_ORIGIN, S::POW, 1, 2);
       },
       "InvalidArgumentNumberException: \n Wrong number of arguments to create operation with "
       "symbol code 'POW', number of available arguments 1, but 2 arguments are required!\n"},
      {"forbidden",
       [] {
         // The symbol MASSACTION appears as 'MassAction' in the text, while the display name at
         // the front is UnsupportedOperationException.
         return std::make_unique<qf::ForbiddenOperationException>(QUOR_ORIGIN, S::MASSACTION,
                                                                  "MassAction(k)");
       },
       "UnsupportedOperationException: \nForbidden operation in  function 'MassAction(k)'! "
       "symbol code: 'MassAction' wrong use in the current context!\n"},
      {"unresolved",
       [] { return std::make_unique<qf::UnresolvedVariableException>(QUOR_ORIGIN, "z", "x + z"); },
       "UnresolvedVariableException: \nError when computing function  'x + z'!\nvariable: z "
       "cannot be resolved\n"},
      {"cycle",
       [] {
         // The chain {"f", "g", "f"} is joined with "-->" into "f-->g-->f", and unlike most rows
         // the text has no line end after it.
         return std::make_unique<qf::CyclicTemplateException>(
             QUOR_ORIGIN, std::vector<std::string>{"f", "g", "f"});
       },
       "CyclicTemplateException: Cycle in template instantiation process:\nf-->g-->f"},
      {"no variable", [] { return std::make_unique<qf::NoVariableException>(QUOR_ORIGIN, "2"); },
       "NoVariableException: '2' is not an identifier \n"},
      {"no value", [] { return std::make_unique<qf::NoValueException>(QUOR_ORIGIN, "x"); },
       "NoValueException: 'x' is not a Value \n"},
      {"division by zero",
       [] { return std::make_unique<qf::DivisionByZeroException>(QUOR_ORIGIN); },
       "DivisionByZeroException: Error: division by zero!"},
      {"domain", [] { return std::make_unique<qf::DomainErrorException>(QUOR_ORIGIN); },
       "DomainErrorException: Error: argument out of function's domain"},
      {"invalid pointer", [] { return std::make_unique<qf::InvalidPointerException>(QUOR_ORIGIN); },
       "InvalidPointerException: Error: use of invalid pointer!"},
  };
}

// The expected whole text is "exceptions_test:<n>: " followed by the row's text, which begins with
// the display name. The label is streamed so a failing row can be told apart.
TEST(CoreExceptions, Texts) {
  for (auto const& c : textCases()) {
    auto e = c.make();
    EXPECT_EQ(textOf(*e), std::string("exceptions_test:<n>: ") + c.text) << c.label;
  }
}

// The entry is passed by reference and then destroyed before any text or accessor is read. The
// checks therefore pass only if the exception keeps its own copy of the entry, including its two
// parameters.
TEST(CoreExceptions, InstantiationReportsItsOwnCopyOfTheEntry) {
  auto entry = std::make_unique<qf::FunctionRegistryEntry>(
      new qf::SimulatorFunction(op(S::ADD, {id("x"), id("y")})),
      std::vector<std::string>{"x", "y"});
  // Name "f", 1 available parameter, entry (x, y) = (x + y): the text prints the entry as the
  // registry prints it. The expected count 2 comes from the size of the entry's parameter list.
  qf::InstantiationException e(QUOR_ORIGIN, "f", 1u, *entry);
  entry.reset();  // the exception must not depend on the original
  EXPECT_EQ(textOf(e),
            "exceptions_test:<n>: ParseException: \nError when instantiating function template 'f' "
            "with (x, y) = (x + "
            "y)\navaibale paramater: 1, expecting 2\n");
  EXPECT_EQ(e.name(), "f");
  EXPECT_EQ(e.availableParam(), 1u);
  EXPECT_EQ(e.registryEntry().params().size(), 2u);
  // The copy constructor must also carry the copied entry; what() of the copy is compared with the
  // original's by content, not by pointer.
  qf::InstantiationException copy(e);
  EXPECT_STREQ(copy.what(), e.what());
}

// Each accessor must return the constructor argument unchanged, including an empty function text.
TEST(CoreExceptions, Fields) {
  qf::ParseException p(QUOR_ORIGIN, "x(", 2);
  EXPECT_EQ(p.toBeParsed(), "x(");
  EXPECT_EQ(p.position(), 2u);
  // getMsg is the text without the origin and display name, the same body that follows
  // "ParseException: " in the text table.
  EXPECT_EQ(p.getMsg(), "\nError when parsing function: 'x(' at position 2\n");

  qf::InvalidParameterListException l(QUOR_ORIGIN, {"a"}, 9);
  EXPECT_EQ(l.parameter(), std::vector<std::string>{"a"});
  EXPECT_EQ(l.position(), 9u);

  qf::InvalidArgumentNumberException n(QUOR_ORIGIN, S::ADD, 0, 1);
  EXPECT_EQ(n.operation(), S::ADD);
  EXPECT_EQ(n.number(), 0);
  EXPECT_EQ(n.required(), 1);

  qf::ForbiddenOperationException f(QUOR_ORIGIN, S::BIOLEVEL, "t");
  EXPECT_EQ(f.symbol(), S::BIOLEVEL);
  EXPECT_EQ(f.function(), "t");

  qf::UnresolvedVariableException u(QUOR_ORIGIN, "v", "");
  EXPECT_EQ(u.name(), "v");
  EXPECT_EQ(u.function(), "");

  qf::NoValueException nv(QUOR_ORIGIN, "x + 1");
  EXPECT_EQ(nv.function(), "x + 1");
}

// Checks the class families through their handlers. Parameter-list and function-name exceptions
// are caught as InvalidSignatureException. NoVariableException and NoValueException are caught as
// NoTerminalException.
TEST(CoreExceptions, FamilyHandlersCatchTheirMembers) {
  // Generic lambda, so each thrower keeps its own type. An exception outside the family is not
  // caught here, leaves the test body and fails the test.
  auto catchesSignature = [](auto thrower) {
    try {
      thrower();
    } catch (qf::InvalidSignatureException const&) {
      return true;
    }
    // Reached only when the thrower returns without throwing.
    return false;
  };
  EXPECT_TRUE(
      catchesSignature([] { throw qf::InvalidParameterListException(QUOR_ORIGIN, {}, 0); }));
  EXPECT_TRUE(catchesSignature([] { throw qf::InvalidFunctionNameException(QUOR_ORIGIN, "n"); }));

  auto catchesTerminal = [](auto thrower) {
    try {
      thrower();
    } catch (qf::NoTerminalException const& e) {
      // Also checks that function(), read through the family reference, gives back the "t" passed
      // to the member's constructor.
      return e.function() == "t";
    }
    return false;
  };
  EXPECT_TRUE(catchesTerminal([] { throw qf::NoVariableException(QUOR_ORIGIN, "t"); }));
  EXPECT_TRUE(catchesTerminal([] { throw qf::NoValueException(QUOR_ORIGIN, "t"); }));

  // Every member is a quor exception.
  EXPECT_THROW(throw qf::DivisionByZeroException(QUOR_ORIGIN), Exc);
  // Even an empty cycle chain constructs, and the exception is caught as Exc.
  EXPECT_THROW(throw qf::CyclicTemplateException(QUOR_ORIGIN, {}), Exc);
}

}  // namespace
