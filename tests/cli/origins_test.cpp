// Every exception names the source that threw it (its origin stem). The
// program links the whole library, so this one table reaches every source
// whose throws users see in error messages.

#include "main/main.h"

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>
#include <quor/auxi/auxi.h>
#include <quor/candl/candl_parser.h>
#include <quor/candl/candl_writer.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/longint/longint.h>
#include <quor/misc/net_writer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "support/exception_text.h"

namespace {

namespace qf = quor::functions;

// A function graph parsed without any registered names.
std::unique_ptr<qf::Function> parsed(std::string const& text) {
  qf::FunctionRegistry none;
  qf::SIMFunctionBuilder builder(none);
  qf::BisonFunctionParser parser(builder);
  return std::unique_ptr<qf::Function>(qf::parseFunctionString(parser, text));
}

void parseWith(qf::FunctionRegistry& registry, std::string const& text) {
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  delete qf::parseFunctionString(parser, text);
}

// Reads `text` from a file with the given ending through the reader.
template <class Reader>
void readWith(std::string const& ending, std::string const& text) {
  std::string const path = ::testing::TempDir() + "origins_test" + ending;
  std::ofstream(path) << text;
  quor::andl::simple_net_builder builder;
  Reader reader(&builder);
  ::testing::internal::CaptureStderr();  // the reader reports what it throws
  try {
    reader.parse(path);
  } catch (...) {
    ::testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
    throw;
  }
  ::testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
}

void readAndl(std::string const& text) { readWith<quor::andl::andl_parser>(".andl", text); }
void readCandl(std::string const& text) { readWith<quor::candl::candl_parser>(".candl", text); }

// A net of a coloured class, which the ANDL writer refuses.
std::shared_ptr<quor::andl::Net> colouredNet() {
  quor::andl::simple_net_builder builder;
  builder.setType(quor::andl::NetType::COLPN);
  return builder.get();
}

struct Case {
  char const* what;
  std::function<void()> raise;
  char const* origin;
};

TEST(Origins, EveryOriginNamesTheSourceOfTheThrow) {
  Case const cases[] = {
      {"integer set text", [] { quor::ds::IntSet("1..2"); }, "intset"},
      {"string set index", [] { quor::ds::StringSet("{a}")[3]; }, "stringset"},
      {"number conversion", [] { quor::aux::toLong("12a"); }, "auxi"},
      {"big integer division by zero",
       [] {
         quor::aux::LongInt n(5);
         n /= 0u;
       },
       "longint"},
      {"duplicate place",
       [] {
         quor::andl::simple_net_builder b;
         for (int i = 0; i < 2; ++i) {
           auto p = std::make_shared<quor::andl::Place>();
           p->name_ = "p";
           b.addPlace(p);
         }
       },
       "andl_builder"},
      {"ANDL syntax", [] { readAndl("pn [n] { places: p; }"); }, "andl_grammar"},
      {"ANDL writer",
       [] {
         ::testing::internal::CaptureStderr();
         std::ostringstream out;
         try {
           quor::andl::writer w{colouredNet()};
           w(out);
         } catch (...) {
           ::testing::internal::GetCapturedStderr();
           throw;
         }
       },
       "andl_writer"},
      {"CANDL syntax", [] { readCandl("colpn [n] { places: CS p; }"); }, "candl"},
      {"CANDL colour expression", [] { readCandl("colpn [n] { colorsets: CS = {a,,b}; }"); },
       "colexpr_parser"},
      {"CANDL writer",
       [] {
         ::testing::internal::CaptureStderr();
         std::ostringstream out;
         try {
           quor::andl::simple_net_builder builder;
           quor::candl::writer w{builder.get()};
           w(out);
         } catch (...) {
           ::testing::internal::GetCapturedStderr();
           throw;
         }
       },
       "candl_writer"},
      {"writer ending",
       [] {
         qf::FunctionRegistry registry;
         quor::net::writer(colouredNet(), registry)(std::string("net.txt"));
       },
       "net_writer"},
      {"constant definition",
       [] {
         qf::FunctionRegistry registry;
         char text[] = "a";
         registerConstants(text, registry);
       },
       "main"},
      {"function syntax", [] { parsed("a +"); }, "function"},
      {"function character", [] { parsed("a ! b"); }, "function_lex"},
      {"operation outside the table",
       [] {
         qf::FunctionRegistry registry;
         qf::SIMFunctionBuilder builder(registry);
         builder.createOperation(static_cast<qf::Symbol::TType>(80));
       },
       "simFunctionBuilder"},
      {"template arguments while building",
       [] {
         qf::FunctionRegistry registry;
         registry.registerFunction("f", parsed("x * 2").release(), {"x"});
         parseWith(registry, "f(1, 2)");
       },
       "simFunctionBuilder"},
      {"cyclic template",
       [] {
         qf::FunctionRegistry registry;
         registry.registerFunction("f", parsed("f(x) + 1").release(), {"x"});
         parsed("f(1)")->substituteFunctions(registry);
       },
       "sim_function"},
      {"template arguments in substitution",
       [] {
         qf::FunctionRegistry registry;
         registry.registerFunction("g", parsed("x - y").release(), {"x", "y"});
         parsed("g(1)")->substituteFunctions(registry);
       },
       "sim_function"},
      {"unresolved variable",
       [] {
         parsed("x + z")->setVariableIds({{"x", 0}}, qf::convertOptions());
       },
       "rfdags_util"},
      {"empty parameter list", [] { parsed("min(@{R.*}@)")->processRegularExpressions({"P_1"}); },
       "rfdags_util"},
  };
  for (auto const& c : cases) {
    std::string text = "(nothing thrown)";
    try {
      c.raise();
    } catch (std::exception const& e) {
      text = quor::test::textOf(e);
    }
    EXPECT_EQ(text.substr(0, text.find(':')), c.origin) << c.what << ": " << text;
    EXPECT_EQ(text.compare(text.find(':'), 6, ":<n>: "), 0) << c.what << ": " << text;
  }
}

}  // namespace
