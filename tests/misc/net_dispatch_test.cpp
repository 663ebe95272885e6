// The choice of reader and writer by file-name ending and by net class.

#include <quor/andl/andl_writer.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

// Fixture for the dispatch tests: inputs are written into a temporary directory of the test's own,
// and outputs are read back for comparison.
class NetDispatch : public ::testing::Test {
 protected:
  // The ofstream is a temporary, so it is flushed and closed at the end of the statement; the file
  // is complete before its path is returned.
  std::string file(std::string const& name, std::string const& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  static std::string slurp(std::string const& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  quor::test::TempDir tmp_{"quor-dispatch"};
  // Members are initialised in declaration order, so tmp_ must stay above dir_: dir_ is read from
  // tmp_ as it is built.
  std::string const dir_ = tmp_.path();
};

// One place and one transition: the smallest net that gives every writer something to write.
std::string const kSmall = "pn [small] { places: p = 1; transitions: t : [p >= 1] : [p - 1] ; }";

TEST_F(NetDispatch, ReaderChoosesByWholeCaseSensitiveEnding) {
  std::string const text = kSmall;
  struct Case {
    std::string name;
    bool read;
  } const cases[] = {
      {"net.andl", true}, {".andl", true}, {"net.ANDL", false},
      {"andl", false},    {"x.pn", false}, {"net.andl.txt", false},
  };
  // Only an exact, lowercase ".andl" at the very end selects the reader. So ".andl" alone reads,
  // while "net.ANDL", "andl" and "net.andl.txt" are refused as an unknown type.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const path = file(c.name, text);
    quor::net::reader r;
    EXPECT_EQ(r(path), c.read);
    EXPECT_EQ(r.failure(), c.read ? "" : "unknown file type");
    // Even a refused file leaves r.get() pointing at a net, so a failed read is seen as zero
    // places rather than as a null net.
    EXPECT_EQ(r.get()->places_->size(), c.read ? 1u : 0u);
  }
}

TEST_F(NetDispatch, CandlIsReadAndWrittenByItsEnding) {
  std::string const text = "colpn [c] { colorsets: CS = {a}; places: CS p = 1`a; }";
  quor::net::reader r;
  ASSERT_TRUE(r(file("net.candl", text)));
  EXPECT_EQ(r.get()->type_, quor::andl::NetType::COLPN);
  EXPECT_EQ(r.get()->places_->size(), 1u);
  quor::net::reader none;
  EXPECT_FALSE(none(file("net.CANDL", text)));
  EXPECT_EQ(none.failure(), "unknown file type");

  quor::functions::FunctionRegistry registry;
  std::string const out = dir_ + "/out.candl";
  // The file written through dispatch must match, byte for byte, what the CANDL writer puts into a
  // stream.
  ASSERT_TRUE(quor::net::writer(r.get(), registry)(out));
  std::ostringstream expected;
  ASSERT_TRUE(quor::candl::writer(r.get())(expected));
  EXPECT_EQ(slurp(out), expected.str());
  // The ending chooses the writer, which refuses a class it cannot write and
  // leaves no file.
  quor::net::reader plain;
  ASSERT_TRUE(plain(file("n.andl", kSmall)));
  // Stderr is captured only to keep the refusal's message out of the test log; its text is not
  // checked.
  testing::internal::CaptureStderr();
  EXPECT_THROW(quor::net::writer(plain.get(), registry)(dir_ + "/plain.candl"),
               quor::exc::WriteExc);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::ifstream(dir_ + "/plain.candl").is_open());
}

TEST_F(NetDispatch, ReaderSaysWhyAFileCouldNotBeRead) {
  quor::net::reader r;
  EXPECT_FALSE(r(dir_ + "/absent.andl"));
  EXPECT_EQ(r.failure(), "cannot open the file (No such file or directory)");
  EXPECT_TRUE(r.get()->places_->empty());
  // A directory opens but cannot be read: its scanner alone would not say
  // why.
  for (char const* name : {"dir.andl", "dir.candl", "dir.pnml", "dir.prism"}) {
    std::string const dir = dir_ + "/" + name;
    // Each format's ending is tried on a directory, so every reader must report the system's
    // reason rather than its scanner's silence.
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    EXPECT_FALSE(r(dir)) << name;
    EXPECT_EQ(r.failure(), "cannot open the file (Is a directory)") << name;
  }
  // A later successful read clears the reason.
  EXPECT_TRUE(r(file("n.andl", kSmall)));
  EXPECT_EQ(r.failure(), "");
}

TEST_F(NetDispatch, ReaderAddsSecondFileToSameNetUnderTheSameNameChecks) {
  quor::net::reader r;
  ASSERT_TRUE(r(file("a.andl", "pn [a] { places: p = 1; }")));
  // A second read adds to the net already held: two places, and the name comes from the latest
  // file.
  ASSERT_TRUE(r(file("b.andl", "pn [b] { places: q = 1; }")));
  EXPECT_EQ(r.get()->places_->size(), 2u);
  EXPECT_EQ(r.get()->name_, "b");
  testing::internal::CaptureStderr();
  // Place p already exists from a.andl, so the third file is refused, and the reason appears on
  // stderr.
  EXPECT_THROW(r(file("c.andl", "pn [c] { places: p = 2; }")), quor::exc::ParseExc);
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("non unique identifier: p"), std::string::npos) << err;
}

TEST_F(NetDispatch, StreamWriterChoosesByNetClass) {
  quor::net::reader r;
  ASSERT_TRUE(r(file("n.andl", kSmall)));
  auto net = r.get();
  quor::functions::FunctionRegistry registry;

  // Classes 0 to 7 must go to the ANDL writer and give the same text as calling it directly.
  for (int type = 0; type <= 7; ++type) {
    net->type_ = static_cast<quor::andl::NetType>(type);
    std::ostringstream viaDispatch, direct;
    EXPECT_TRUE(quor::net::writer(net, registry)(viaDispatch));
    ASSERT_TRUE(quor::andl::writer(net)(direct));
    EXPECT_EQ(viaDispatch.str(), direct.str());
  }
  // Classes 8 to 15 must go to the CANDL writer, whose text starts with "col".
  for (int type = 8; type <= 15; ++type) {
    net->type_ = static_cast<quor::andl::NetType>(type);
    std::ostringstream viaDispatch, direct;
    EXPECT_TRUE(quor::net::writer(net, registry)(viaDispatch));
    ASSERT_TRUE(quor::candl::writer(net)(direct));
    EXPECT_EQ(viaDispatch.str(), direct.str());
    EXPECT_EQ(direct.str().rfind("col", 0), 0u) << direct.str();
  }
  // Values outside 0 to 15 must make the writer return false and write nothing; a null net must
  // also make it return false.
  for (int type : {16, -1, 1000}) {
    net->type_ = static_cast<quor::andl::NetType>(type);
    std::ostringstream out;
    EXPECT_FALSE(quor::net::writer(net, registry)(out)) << type;
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out;
  EXPECT_FALSE(quor::net::writer(nullptr, registry)(out));
}

TEST_F(NetDispatch, FileWriterChoosesByEnding) {
  quor::net::reader r;
  ASSERT_TRUE(r(file("n.andl", kSmall)));
  quor::functions::FunctionRegistry registry;
  // One writer object is reused for every target, so a refused ending must not spoil later calls.
  quor::net::writer w(r.get(), registry);

  std::string const out = dir_ + "/out.andl";
  ASSERT_TRUE(w(out));
  std::ostringstream expected;
  ASSERT_TRUE(quor::andl::writer(r.get())(expected));
  EXPECT_EQ(slurp(out), expected.str());

  for (std::string name : {"out.ANDL", "andl", "x.pn", "out.andl.txt"}) {
    SCOPED_TRACE(name);
    try {
      w(dir_ + "/" + name);
      ADD_FAILURE() << "no exception";
    } catch (quor::exc::WriteExc const& e) {
      std::string const text = e.what();
      // Only the tail of the message is matched; the part before ": Write" is not checked.
      EXPECT_NE(text.find(": Write exception: File type not supported!"), std::string::npos)
          << text;
    }
    EXPECT_FALSE(std::ifstream(dir_ + "/" + name).is_open());
  }
}

// The LoLA and PNML writers register in the caller's registry the net
// functions that markings and weights call, and those these call; the
// others are left as text in the net.
TEST_F(NetDispatch, ValueWritersSetUpOnlyTheFunctionsTheNetCalls) {
  // p's marking calls used, which calls twice; the arc weight calls w; unused is never called.
  // This tests that registration follows calls transitively and skips everything else.
  std::string const text =
      "pn [f] { functions: twice(x) = x * 2; used(x) = twice(x) + 1; w() = 2;"
      " unused(x) = x + x + x; places: p = used(1); q = 0;"
      " transitions: t : : [p - 1] & [q + w]; }";
  struct Case {
    char const* name;
    char const* weight;  // how the arc's weight 2 is written
  } const cases[] = {{"out.lola", "q:2"}, {"out.pnml", "            2\n"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    quor::net::reader r;
    ASSERT_TRUE(r(file("f.andl", text)));
    quor::functions::FunctionRegistry registry;
    std::string const out = dir_ + "/" + c.name;
    ASSERT_TRUE(quor::net::writer(r.get(), registry)(out));
    EXPECT_NE(slurp(out).find(c.weight), std::string::npos) << slurp(out);
    for (char const* name : {"twice", "used", "w"})
      EXPECT_NE(registry.lookUpFunction(name), nullptr) << name;
    EXPECT_EQ(registry.lookUpFunction("unused"), nullptr);
  }
}

// A target inside a missing directory cannot be opened: the writer returns false and prints the
// reason to stdout, without throwing.
TEST_F(NetDispatch, FileWriterReportsUnopenedFileAsFalse) {
  quor::net::reader r;
  ASSERT_TRUE(r(file("n.andl", kSmall)));
  quor::functions::FunctionRegistry registry;
  std::string const path = dir_ + "/missing/out.andl";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(quor::net::writer(r.get(), registry)(path));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file " + path + "\n");
}

}  // namespace
