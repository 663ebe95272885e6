// Inputs that used to hang, read missing nodes, poison the next parse or
// exhaust the stack.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

#include "functions/functions_fixture.h"
#include "support/small_stack.h"

namespace {

using namespace functions_test;

class FrontFaults : public functions_test::FunctionFixture {
 protected:
  // What a "-c name=value" item does.
  void bind(std::string const& name, std::string const& value) {
    // Parses the value with the same parser and registers the result with no parameters. Later
    // texts that use the name pick up that graph.
    registry_.registerFunction(name, qf::parseFunctionString(parser_, value));
  }
};

// x → y → x. The reported chain starts at the name first met in the text: x for "x + 1", y for "2
// * y". A name bound to itself is a cycle too.
TEST_F(FrontFaults, AliasCycleIsReportedWithItsChain) {
  bind("x", "y");
  bind("y", "x");
  try {
    parse("x + 1");
    FAIL() << "no cycle reported";
  } catch (qf::CyclicTemplateException const& e) {
    EXPECT_EQ(e.getMsg(), "Cycle in template instantiation process:\nx-->y-->x");
  }
  try {
    parse("2 * y");
    FAIL() << "no cycle reported";
  } catch (qf::CyclicTemplateException const& e) {
    EXPECT_EQ(e.getMsg(), "Cycle in template instantiation process:\ny-->x-->y");
  }
  bind("s", "s");
  EXPECT_THROW(parse("s"), qf::CyclicTemplateException);
  // A chain that only passes a name twice on different branches is no cycle.
  bind("p", "q");
  bind("r", "q");
  bind("q", "3");
  // p and r both reach q, which holds 3, so the sum prints "(3 + 3)" without any cycle being
  // reported.
  EXPECT_EQ(parse("p + r")->toString(), "(3 + 3)");
  // The parser is still usable after the cycle exceptions above.
  EXPECT_EQ(parse("1 + 2")->toString(), "(1 + 2)");
}

// Blank or comment-only text is refused at position 0, with the whole text as toBeParsed. No built
// nodes are left behind, and a plain identifier still parses afterwards.
TEST_F(FrontFaults, TextWithoutNodesIsAParseErrorAtZero) {
  for (std::string text : {"", "   ", " \t\r\n\n", "// only a comment\n", "\n// a\n// b\n"}) {
    try {
      parse(text);
      FAIL() << "accepted: '" << text << "'";
    } catch (qf::ParseException const& e) {
      EXPECT_EQ(e.position(), 0u);
      EXPECT_EQ(e.toBeParsed(), text);
    }
    EXPECT_EQ(builder_.nodeCount(), 0u);
  }
  EXPECT_EQ(parse("k")->toString(), "k");
}

// After each failure, whether from the parser, the builder or the regular-expression library, the
// builder must hold no parameters, have parse mode off and hold no nodes.
TEST_F(FrontFaults, FailedParseLeavesBuilderAndParserClean) {
  std::string const failing[] = {
      "min(a, b",              // counted items, list never closed
      "f(a, b, c",             // same for a template call
      "x{1}y{2",               // an open lookup
      "count(v = {a, b} : v",  // an open count
      "min(a, b) ! 1",         // scanner error after complete operations
      "min(a, LevelInterpretation(k))",
      "LevelInterpretation(min(a, b))",  // builder error
      "f(@{(}@, a)",                     // regular-expression error
  };
  for (auto const& text : failing) {
    EXPECT_ANY_THROW(parse(text)) << text;
    EXPECT_EQ(builder_.nrParam(), 0u) << text;
    EXPECT_FALSE(builder_.parseMode()) << text;
    EXPECT_EQ(builder_.nodeCount(), 0u) << text;
    // The next text parses as if nothing had happened.
    EXPECT_EQ(parse("max(a, b, c)")->toString(), "max(a, b, c)") << "after " << text;
    EXPECT_EQ(parse("a{1}b")->toString(), "a{1}b") << "after " << text;
  }
}

// A parse mode set before parsing must come back unchanged after both a successful and a failed
// parse. It is turned off again at the end.
TEST_F(FrontFaults, ParseModeIsRestoredNotForced) {
  builder_.setParseMode(true);
  parse("a + b");
  EXPECT_TRUE(builder_.parseMode());
  EXPECT_ANY_THROW(parse("a +"));
  EXPECT_TRUE(builder_.parseMode());
  builder_.setParseMode(false);
}

// Each text is one level past the limit of 10000. The shapes are: parentheses, unary minus, sqrt
// calls, a right-associative power chain, 20000 unclosed parentheses, and 12000 left-associative
// sums whose graph is deep even though the parse is not.
TEST_F(FrontFaults, DeepNestingIsAParseErrorOnASmallStack) {
  std::string const deep[] = {
      std::string(10001, '(') + "a" + std::string(10001, ')'),
      std::string(10001, '-') + "a",
      std::string(20000, '(') + "a",
      [] {
        std::string s;
        for (int i = 0; i < 10001; ++i) s += "sqrt(";
        return s + "a" + std::string(10001, ')');
      }(),
      [] {
        std::string s = "a";
        for (int i = 0; i < 10001; ++i) s += "^a";
        return s;
      }(),
      [] {
        // Left-associative: the parser's stack stays small, the graph does not.
        std::string s = "a";
        for (int i = 0; i < 12000; ++i) s += "+a";
        return s;
      }(),
  };
  for (auto const& text : deep) {
    // Runs the parse on a small stack, so the depth limit has to be enforced before recursion
    // grows that deep.
    std::string const error = quor::test::onSmallStack([&] {
      try {
        parse(text);
      } catch (qf::ParseException const& e) {
        // Returns the reason only when the exception names the whole text, so an error about some
        // other text shows up as a mismatch.
        return e.toBeParsed() == text ? e.reason() : "another text: " + e.toBeParsed();
      }
      return std::string("accepted");
    });
    EXPECT_EQ(error, "nesting deeper than 10000 levels") << text.size() << " characters";
    // The refused graph is freed: no built nodes remain.
    EXPECT_EQ(builder_.nodeCount(), 0u);
  }
  // As deep as the limit allows, in the text and in the graph, is read.
  std::string const limit[] = {
      std::string(10000, '(') + "a" + std::string(10000, ')'),
      std::string(10000, '-') + "a",
      [] {
        std::string s;
        for (int i = 0; i < 10000; ++i) s += "sqrt(";
        return s + "a" + std::string(10000, ')');
      }(),
      [] {
        std::string s = "a";
        for (int i = 0; i < 10000; ++i) s += "^a";
        return s;
      }(),
      [] {
        std::string s = "a";
        for (int i = 0; i < 10000; ++i) s += "+a";
        return s;
      }(),
  };
  // Exactly 10000 levels, in the text or in the graph, must still be accepted.
  for (auto const& text : limit) {
    std::string const error = quor::test::onSmallStack([&] {
      try {
        parse(text);
      } catch (qf::ParseException const& e) {
        return e.reason();
      }
      return std::string("accepted");
    });
    EXPECT_EQ(error, "accepted") << text.substr(0, 20);
  }
  // Nesting within the bounds is fine and the graph can be used.
  std::string s = "a";
  // 5000 additions give 5001 leaves plus 5000 operator nodes, so size is 10001.
  for (int i = 0; i < 5000; ++i) s += "+a";
  std::unique_ptr<qf::Function> f = parse(s);
  EXPECT_EQ(f->size(), 10001u);
  // Redundant parentheses add no nodes: 2000 pairs around b print just "b".
  std::string nested = std::string(2000, '(') + "b" + std::string(2000, ')');
  EXPECT_EQ(parse(nested)->toString(), "b");
}

}  // namespace

namespace {

// dbl uses its argument twice, so in full expansion 40 nested calls would hold 2^40, about 1.1e12,
// copies of a. The parse is refused with "too many nodes" and leaves no nodes behind.
TEST_F(FrontFaults, DoublingTemplateCallsAreBounded) {
  {
    std::unique_ptr<qf::Function> head = parse("dbl(x)");
    // The head is parsed from "dbl(x)" and the body from "x * x". The block frees the head once
    // the template is registered.
    builder_.registerFunctionTemplate(head.get(), qf::parseFunctionString(parser_, "x * x"), true);
  }
  std::string text = "a";
  for (int i = 0; i < 40; ++i) text = "dbl(" + text + ")";
  try {
    parse(text);
    FAIL() << "accepted";
  } catch (qf::ParseException const& e) {
    EXPECT_EQ(e.reason(), "too many nodes");
    EXPECT_EQ(e.toBeParsed(), text);
  }
  EXPECT_EQ(builder_.nodeCount(), 0u);
  // The builder still expands a short nesting after the refusal.
  EXPECT_EQ(parse("dbl(dbl(a))")->size(), 5u);
}

}  // namespace
