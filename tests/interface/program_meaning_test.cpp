// What a caller of the program's library pieces reads after a call: which
// format a file name's ending chooses, what a net of each class is written
// as, and the constants a "-c" text binds.

#include "main/main.h"

#include <quor/andl/net.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/meaning.h"

#include "support/temp_dir.h"

namespace {

using quor::andl::Net;
using quor::andl::NetType;
using quor::functions::FunctionRegistry;
using std::string;

// The reader chosen by the ending: the same ANDL text is read under names
// that end in ".andl" (also ".andl" alone) and refused, quietly, under any
// other; a second file adds to the net the reader holds.
TEST(ProgramMeaning, FileNameEndingChoosesTheReader) {
  quor::test::TempDir dir("quor-meaning");
  string const text = "pn [n] { places: p = 1; }\n";
  struct Row {
    char const* name;
    bool read;
  };
  Row const rows[] = {
      {"net.andl", true}, {".andl", true}, {"net.ANDL", false}, {"andl", false}, {"x.pn", false}};
  for (Row const& row : rows) {
    string const file = dir.path() + "/" + row.name;
    std::ofstream(file) << text;
    quor::net::reader r;
    EXPECT_EQ(row.read, r(file)) << row.name;
    EXPECT_EQ(row.read ? 1u : 0u, r.get()->places_->size()) << row.name;
  }

  string const second = dir.path() + "/second.andl";
  std::ofstream(second) << "pn [n] { places: q = 2; }\n";
  quor::net::reader r;
  ASSERT_TRUE(r(dir.path() + "/net.andl"));
  ASSERT_TRUE(r(second));
  EXPECT_EQ(2u, r.get()->places_->size());
}

// To a stream the net's class chooses the writer; to a file the ending
// does, and a name without a known ending is refused.
TEST(ProgramMeaning, NetClassOrEndingChoosesTheWriter) {
  FunctionRegistry registry;
  struct Row {
    int type;
    char const* begins;
    bool written;
  };
  Row const rows[] = {{3, "gspn  [n]", true}, {11, "colgspn", true}, {16, "", false}};
  for (Row const& row : rows) {
    auto net = std::make_shared<Net>();
    net->type_ = static_cast<NetType>(row.type);
    net->name_ = "n";
    std::ostringstream out;
    EXPECT_EQ(row.written, quor::net::writer(net, registry)(out)) << row.type;
    EXPECT_EQ(0u, out.str().rfind(row.begins, 0)) << row.type << ": " << out.str();
    if (!row.written) {
      EXPECT_EQ("", out.str());
    }
  }

  auto net = std::make_shared<Net>();
  net->type_ = NetType::PN;
  net->name_ = "n";
  EXPECT_EQ("File type not supported!", quor_interface::thrownMessage<quor::exc::WriteExc>([&] {
              quor::net::writer(net, registry)(string("x.pn"));
            }));
}

// The "-c" text: items split at commas (empty ones dropped), each a name
// and a value; "oo" is bound first, always; an item that is no name=value
// is refused, the items before it staying bound.
TEST(ProgramMeaning, ConstantTextBindsItsItems) {
  {
    FunctionRegistry registry;
    registerConstants(nullptr, registry);
    ASSERT_NE(nullptr, registry.lookUpFunction("oo"));
    EXPECT_TRUE(std::isinf(registry.lookUpFunction("oo")->function()->getValue()));
    EXPECT_EQ(1u, registry.functions().size());
  }
  {
    FunctionRegistry registry;
    string text = "a=1,,b==2,";
    registerConstants(text.data(), registry);
    ASSERT_NE(nullptr, registry.lookUpFunction("a"));
    ASSERT_NE(nullptr, registry.lookUpFunction("b"));
    EXPECT_EQ(2.0, registry.lookUpFunction("b")->function()->getValue());
  }
  for (char const* item : {"a=", "a=1=2"}) {
    FunctionRegistry registry;
    string text = string("k=3,") + item;
    EXPECT_EQ(string("wrong constant definition ") + item,
              quor_interface::thrownMessage<quor::exc::ParseExc>(
                  [&] { registerConstants(text.data(), registry); }));
    EXPECT_NE(nullptr, registry.lookUpFunction("k")) << item;
  }
}

}  // namespace
