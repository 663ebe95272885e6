// What a caller of the function language reads after a call: the values of
// parsed functions, the texts and positions of its errors, a registry
// entry's definition and parameters, and the name matcher made for a
// count's suffix pattern.

#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/rewrites.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace qf = quor::functions;
using std::string;
using std::unique_ptr;
using std::vector;

class FunctionsMeaning : public ::testing::Test {
 protected:
  unique_ptr<qf::Function> parse(string const& text) {
    return unique_ptr<qf::Function>(qf::parseFunctionString(parser_, text));
  }
  double value(string const& text) {
    unique_ptr<qf::Function> f = parse(text);
    unique_ptr<qf::FunctionArgument> arg(f->createFunctionArgument());
    return f->compute(arg.get(), 0);
  }

  qf::FunctionRegistry registry_;
  qf::SIMFunctionBuilder builder_{registry_};
  qf::BisonFunctionParser parser_{builder_};
};

TEST_F(FunctionsMeaning, ParsedFunctionsEvaluate) {
  struct Row {
    char const* text;
    double value;
  };
  Row const rows[] = {
      {"2 + 3 * 4", 14},   {"7 % 3", 1},     {"-7 % 3", -1},   {"7.9 % 3.2", 1},
      {"min(3, 1, 2)", 1}, {"max(4, 7)", 7}, {"2 ^ 10", 1024}, {"(1 + 2) * 3", 9},
  };
  for (Row const& row : rows) EXPECT_EQ(row.value, value(row.text)) << row.text;
  EXPECT_EQ(std::numeric_limits<double>::infinity(), value("1 / 0"));
}

// Names resolve against the registry while parsing: a constant gives its
// value, a template call its body over the arguments.
TEST_F(FunctionsMeaning, RegisteredNamesArePutInWhileParsing) {
  registry_.registerFunction("k", parse("5").release());
  registry_.registerFunction("f", parse("x * y").release(), {"x", "y"});
  EXPECT_EQ(15, value("k * 3"));
  EXPECT_EQ(12, value("f(3, 4)"));
  EXPECT_EQ("(a * 2)", parse("f(a, 2)")->toString());
  EXPECT_THROW(parse("f(1)"), qf::InstantiationException);
}

// The texts and facts of the language's errors, as a caller reports them.
TEST_F(FunctionsMeaning, ErrorsSayWhereAndWhy) {
  try {
    parse("a + )");
    ADD_FAILURE() << "a + ) was parsed";
  } catch (qf::ParseException const& e) {
    EXPECT_EQ(3u, e.position());
    EXPECT_EQ("a + )", e.toBeParsed());
  }
  // The parser and builder parse the next text normally.
  EXPECT_EQ(3, value("1 + 2"));

  EXPECT_EQ("\nError when parsing function: '' at position 0\n",
            qf::ParseException({"o", 1}, "", 0).getMsg());
  string const cycle = qf::CyclicTemplateException({"o", 1}, {"f", "g", "f"}).getMsg();
  string const tail = "Cycle in template instantiation process:\nf-->g-->f";
  ASSERT_GE(cycle.size(), tail.size());
  EXPECT_EQ(tail, cycle.substr(cycle.size() - tail.size())) << cycle;
  string const params = qf::InvalidParameterListException({"o", 1}, {"a", "b"}, 3).getMsg();
  string const end = "(a b ) at position 3\n";
  ASSERT_GE(params.size(), end.size());
  EXPECT_EQ(end, params.substr(params.size() - end.size())) << params;

  // The family's bases catch their kin.
  EXPECT_THROW(throw qf::InvalidFunctionNameException({"o", 1}, "2"),
               qf::InvalidSignatureException);
  EXPECT_THROW(throw qf::NoVariableException({"o", 1}, "f"), qf::NoTerminalException);
}

// A registry entry's definition and parameters are its public fields (as
// restored): what a caller reads there is what the entry prints and what a
// template call instantiates; a copy owns a function of its own; a second
// registration of a name replaces the entry.
TEST_F(FunctionsMeaning, RegistryEntryHoldsItsDefinitionAndParameters) {
  registry_.registerFunction("f", parse("x - y").release(), {"x", "y"});
  qf::FunctionRegistryEntry* entry = registry_.lookUpFunction("f");
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ((vector<string>{"x", "y"}), entry->params_);
  ASSERT_NE(nullptr, entry->function_);
  EXPECT_EQ(entry->function(), entry->function_);
  EXPECT_EQ("(x-y)", entry->function_->toString());
  std::ostringstream printed;
  printed << *entry;
  EXPECT_EQ("(x, y) = (x-y)", printed.str());
  EXPECT_EQ(-1, value("f(3, 4)"));

  qf::FunctionRegistryEntry const copy(*entry);
  EXPECT_NE(entry->function_, copy.function_);
  EXPECT_EQ("(x-y)", copy.function_->toString());

  // Renaming a parameter in the field renames it for the next call.
  entry->params_ = {"y", "x"};
  EXPECT_EQ(1, value("f(3, 4)")) << "x - y with y = 3, x = 4";
  std::ostringstream again;
  again << *registry_.lookUpFunction("f");
  EXPECT_EQ("(y, x) = (x-y)", again.str());

  registry_.registerFunction("f", parse("5").release());
  EXPECT_TRUE(registry_.lookUpFunction("f")->params_.empty());
  EXPECT_EQ(nullptr, registry_.lookUpFunction("F"));
  registry_.removeFunction("never");
  EXPECT_EQ(nullptr, registry_.lookUpFunction("never"));
}

// The matcher of a count's suffix pattern (createMatcher, restored to hand
// the caller a matcher it owns): an equalSuffix holding each variable's
// offset for an EQUAL_SUFFIX node, the matcher that agrees with every
// binding for any other node.
TEST(FunctionsMeaningMatcher, SuffixPatternGivesAnEqualSuffixMatcher) {
  using Symbol = qf::Symbol;
  auto suffix = [](char const* variable, double offset) {
    qf::RFDAGS s(Symbol::SUFFIX, qf::kUnsetVarId);
    qf::RFDAGS name(Symbol::IDENT, qf::kUnsetVarId);
    name.name_ = variable;
    qf::RFDAGS number(Symbol::VALUE, qf::kUnsetVarId);
    number.value_ = offset;
    s.children_ = {name, number};
    return s;
  };
  qf::RFDAGS pattern(Symbol::EQUAL_SUFFIX, qf::kUnsetVarId);
  pattern.children_ = {suffix("x", 2), suffix("y", 2.9), suffix("z", 1), suffix("z", 9)};

  unique_ptr<qf::patternMatcher> m(qf::createMatcher(pattern));
  auto* equal = dynamic_cast<qf::equalSuffix*>(m.get());
  ASSERT_NE(nullptr, equal);
  EXPECT_EQ((std::map<string, unsigned>{{"x", 2}, {"y", 2}, {"z", 9}}), equal->offsets_)
      << "offsets truncated; a name given again takes the later offset";
  struct Row {
    char const *k1, *s1, *k2, *s2;
    bool agrees;
  };
  Row const rows[] = {
      {"x", "P_7", "y", "Q_7", true},
      {"x", "P_7", "y", "Q_8", false},
      {"x", "P_7", "w", "Q_8", true},
  };
  for (Row const& row : rows)
    EXPECT_EQ(row.agrees, m->match(row.k1, row.s1, row.k2, row.s2)) << row.s1 << ' ' << row.s2;
  EXPECT_THROW(m->match("z", "P_7", "x", "Q_7"), std::out_of_range);

  qf::RFDAGS condition(Symbol::EQ, qf::kUnsetVarId);
  unique_ptr<qf::patternMatcher> any(qf::createMatcher(condition));
  EXPECT_EQ(nullptr, dynamic_cast<qf::equalSuffix*>(any.get()));
  EXPECT_TRUE(any->match("x", "P_7", "y", "Q_8"));
}

}  // namespace
