// One nesting limit for every format: each reader reads a text nested as
// deep as the limit, on a small stack, and refuses one level more where it
// stands, saying why; what it reads, its writers write.

#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/small_stack.h"
#include "support/temp_dir.h"

namespace {

std::string repeat(std::string const& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class NestingLimit : public ::testing::Test {
 protected:
  std::string file(std::string const& name, std::string const& text) {
    std::string path = tmp_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  // Reads `path` on a small stack: "" when it reads, else the message of
  // the parse exception, or what a reader that refuses without one wrote
  // on standard error.
  static std::string readError(std::string const& path, quor::net::reader& r) {
    testing::internal::CaptureStderr();
    std::string const error = quor::test::onSmallStack([&]() -> std::string {
      try {
        return r(path) ? "" : "refused";
      } catch (quor::exc::ParseExc const& e) {
        return e.getMsg();
      }
    });
    std::string const printed = testing::internal::GetCapturedStderr();
    return error == "refused" ? printed : error;
  }

  quor::test::TempDir tmp_{"quor-nesting"};
};

TEST_F(NestingLimit, EveryFormatReadsToTheLimitAndRefusesPastIt) {
  std::string const andl = "pn [n] { places: p = ";
  std::string const candl = "colpn [n] { places: CS p = ";
  std::string const guard = "colpn [n] { transitions: t {";
  std::string const prism = "ctmc const int N = ";
  std::string const pnml =
      "<pnml><net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\">";
  struct Case {
    char const* what;
    char const* name;
    std::function<std::string(int)> text;  // nested n levels deep
    std::string before;  // what stands before the level past the limit, nested one deeper
    std::string near;    // the token of that level
    std::string format;  // how the message starts
  } const cases[] = {
      {"ANDL brackets", "n.andl",
       [&](int n) { return andl + repeat("(", n) + "1" + repeat(")", n) + "; }"; },
       andl + repeat("(", 10000), "(", "ANDL"},
      {"ANDL minus signs", "n.andl", [&](int n) { return andl + repeat("-", n) + "1; }"; },
       andl + repeat("-", 10000), "-", "ANDL"},
      {"ANDL powers", "n.andl", [&](int n) { return andl + "2" + repeat("^2", n) + "; }"; },
       andl + "2" + repeat("^2", 10000), "^", "ANDL"},
      {"ANDL minus signs in brackets", "n.andl",
       [&](int n) {
         return andl + repeat("(-", n / 2) + repeat("(", n % 2) + "1" + repeat(")", (n + 1) / 2) +
                "; }";
       },
       andl + repeat("(-", 5000), "(", "ANDL"},
      {"CANDL brackets", "n.candl",
       [&](int n) { return candl + repeat("(", n) + "1" + repeat(")", n) + "; }"; },
       candl + repeat("(", 10000), "(", "CANDL"},
      {"CANDL minus signs", "n.candl", [&](int n) { return candl + repeat("-", n) + "1; }"; },
       candl + repeat("-", 10000), "-", "CANDL"},
      {"CANDL guards", "n.candl",
       [&](int n) { return guard + repeat("(", n) + "x" + repeat(")", n) + "} : : ; }"; },
       guard + repeat("(", 10000), "(", "CANDL"},
      {"PRISM brackets", "n.prism",
       [&](int n) {
         return prism + repeat("(", n) + "1" + repeat(")", n) + "; module m endmodule";
       },
       prism + repeat("(", 10000), "(", "PRISM"},
      {"PNML elements", "n.pnml",
       [&](int n) {
         return pnml + repeat("<page>", n - 3) + "<place id=\"p\"/>" + repeat("</page>", n - 3) +
                "</net></pnml>";
       },
       // XML names the column where a token ends.
       pnml + repeat("<page>", 10001 - 3) + "<plac", "<place", "XML"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    quor::net::reader inside;
    EXPECT_EQ(readError(file(c.name, c.text(10000)), inside), "");
    quor::net::reader past;
    std::string const error = readError(file(c.name, c.text(10001)), past);
    std::string const where =
        "on the line 1 column " + std::to_string(c.before.size() + 1) + " near \"" + c.near + "\"";
    EXPECT_NE(error.find(c.format + ": Parse error"), std::string::npos) << error.substr(0, 300);
    EXPECT_NE(error.find(where), std::string::npos) << error.substr(0, 300) << "\n" << where;
    EXPECT_NE(error.find("nesting deeper than 10000 levels\n"), std::string::npos)
        << error.substr(0, 300);
    EXPECT_LT(error.size(), 300u);
  }
}

// A hundred thousand minus signs are refused when they are read, with a
// short message; as many as the limit allows are read and written.
TEST_F(NestingLimit, WhatIsReadCanBeWritten) {
  std::string const head = "pn [n] { places: p = ";
  quor::net::reader many;
  std::string const error = readError(file("n.andl", head + repeat("-", 100000) + "1; }"), many);
  EXPECT_EQ(error,
            "ANDL: Parse error on the line 1 column 10022 near \"-\": nesting deeper than 10000 "
            "levels\n");
  for (char const* ending : {".lola", ".pnml", ".andl"}) {
    SCOPED_TRACE(ending);
    quor::net::reader r;
    ASSERT_EQ(readError(file("n.andl", head + repeat("-", 10000) + "1; }"), r), "");
    quor::functions::FunctionRegistry registry;
    std::string const out = tmp_.path() + "/out" + ending;
    testing::internal::CaptureStdout();
    bool const written =
        quor::test::onSmallStack([&] { return quor::net::writer(r.get(), registry)(out); });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written);
  }
}

}  // namespace
