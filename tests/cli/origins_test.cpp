// Every exception names the source that threw it (its origin stem). The
// program links the whole library, so this one table reaches every source
// whose throws users see in error messages. And every origin finds the file
// and line of its throw (throwSite), also where its name stands for the
// files of a component split over several.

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
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// Reads the coloured net `text` and unfolds it, with `memory` bytes for
// the estimate when given.
void unfoldCandl(std::string const& text, std::uint64_t memory = 0) {
  std::string const path = ::testing::TempDir() + "origins_test_unfold.candl";
  std::ofstream(path) << text;
  quor::net::reader reader;
  bool const read = reader(path);
  std::remove(path.c_str());
  ASSERT_TRUE(read) << text;
  qf::FunctionRegistry registry;
  quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation> unfold(reader.get(),
                                                                                  registry);
  if (memory != 0) unfold.setMemory(memory);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    unfold(false, false);
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    throw;
  }
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
}

struct Case {
  char const* what;
  std::function<void()> raise;
  char const* origin;
};

std::vector<Case> originCases() {
  return {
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
}

// Errors of the steps of the unfolder and of its guard files, each thrown
// in a file that reports under another name than its own.
std::vector<Case> splitCases() {
  std::string const head = "colpn [n] { colorsets: enum Col = {a, b}; Num = {0..20}; ";
  return {
      {"arc below zero",
       [head] {
         unfoldCandl(head +
                     "variables: Col : c; places: Col p = all; "
                     "transitions: t : : [p - {all -- 2`c}] ; }");
       },
       "net_unfolding"},
      {"colour sets in a cycle",
       [] {
         unfoldCandl(
             "colpn [n] { colorsets: A = PROD(B, C); B = PROD(C, A); C = {1..2}; "
             "places: C p = all; transitions: t : : [p - {all}] ; }");
       },
       "net_unfolding"},
      {"marking below zero",
       [head] {
         unfoldCandl(head +
                     "places: Col p = 1`a ++ 1`b -- 2`b; transitions: t : : [p - {all}] ; }");
       },
       "net_unfolding"},
      {"guard refused where the unfolder names the transition",
       [head] {
         unfoldCandl(head +
                     "variables: Num : x; Num : y; places: Num p = all; "
                     "transitions: a {x \\in {y, 3}} : : [p - {x}] ; }");
       },
       "net_unfolding"},
      {"memory estimate",
       [head] {
         unfoldCandl(head +
                         "variables: Num : x; places: Num p = all; "
                         "transitions: t : : [p - {x}] ; }",
                     1024);
       },
       "net_unfolding"},
  };
}

// The line `line` (from 1) of the file `path`; empty past its end.
std::string lineOf(std::string const& path, int line) {
  std::ifstream in(path);
  std::string text;
  for (int i = 0; i < line && std::getline(in, text); ++i) {
  }
  return in ? text : "";
}

TEST(Origins, EveryOriginNamesTheSourceOfTheThrow) {
  for (auto const& c : originCases()) {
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

// The site of each origin is a file of the tree that reports under the
// origin's name (its own stem, or the name it states), and its line is the
// one that made the origin. A split file's errors name the component, and
// their site names the file.
TEST(Origins, EveryOriginFindsTheFileAndLineOfItsThrow) {
  std::string const root = std::string(QUOR_TEST_DATA) + "/../../";
  auto check = [&](Case const& c, bool split) {
    SCOPED_TRACE(c.what);
    quor::exc::Exc::FileLine origin{nullptr, 0};
    try {
      c.raise();
    } catch (quor::exc::Exc const& e) {
      origin = e.origin();
    }
    ASSERT_NE(origin.file, nullptr) << "nothing thrown";
    ASSERT_EQ(std::string(origin.file), c.origin);
    char const* site = quor::exc::throwSite(origin);
    ASSERT_NE(site, nullptr);
    std::string const path = std::string(site).rfind('/', 0) == 0 ? site : root + site;
    std::string const file = std::string(site).substr(std::string(site).rfind('/') + 1);
    std::string const stem = file.substr(0, file.find('.'));
    EXPECT_NE(lineOf(path, origin.line).find("QUOR_ORIGIN"), std::string::npos)
        << site << ":" << origin.line << " makes no origin: " << lineOf(path, origin.line);
    std::ifstream in(path);
    std::stringstream source;
    source << in.rdbuf();
    bool const statesName = source.str().find("#define QUOR_ORIGIN_NAME \"" +
                                              std::string(c.origin) + "\"") != std::string::npos;
    EXPECT_TRUE(stem == c.origin || statesName) << site << " does not report as " << c.origin;
    if (split) {
      EXPECT_NE(stem, c.origin) << site;
    }
  };
  for (auto const& c : originCases()) check(c, false);
  for (auto const& c : splitCases()) check(c, true);
}

// An origin that no throw site made has no site.
TEST(Origins, AnOriginMadeByHandHasNoSite) {
  EXPECT_EQ(quor::exc::throwSite({"net_unfolding", 140}), nullptr);
  EXPECT_EQ(quor::exc::throwSite({nullptr, 0}), nullptr);
}

}  // namespace
