// The frame the four net writers share: what each answers without a net,
// with a stream that fails only when flushed, and with a good stream.

#include <quor/andl/andl_writer.h>
#include <quor/candl/candl_writer.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_writer.h>

#include "../pnml/net_test_util.h"
#include "andl_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quor::andl::test {
namespace {

using quor::functions::FunctionRegistry;

// Takes everything into its own store and fails when asked to pass it on,
// as a file on a full disk does when its buffer is flushed or closed.
class FailingFlush : public std::streambuf {
 public:
  FailingFlush() : store_(1 << 20) { setp(store_.data(), store_.data() + store_.size()); }

 protected:
  int sync() override { return -1; }

 private:
  std::vector<char> store_;
};

// A writer of a format, made on a net and a registry, and one of its
// entries: a stream or a file name.
struct Format {
  char const* name;
  std::function<std::shared_ptr<Net>()> net;  // a net the format writes
  std::function<bool(std::shared_ptr<Net>, FunctionRegistry&, std::ostream&)> toStream;
  std::function<bool(std::shared_ptr<Net>, FunctionRegistry&, std::string const&)> toFile;
};

template <class Writer>
Writer make(std::shared_ptr<Net> net, FunctionRegistry& registry) {
  if constexpr (std::is_constructible_v<Writer, std::shared_ptr<Net>, FunctionRegistry&>)
    return Writer(std::move(net), registry);
  else
    return Writer(std::move(net));
}

template <class Writer>
Format format(char const* name, std::function<std::shared_ptr<Net>()> net) {
  return Format{name, std::move(net),
                [](std::shared_ptr<Net> n, FunctionRegistry& r, std::ostream& os) {
                  return make<Writer>(std::move(n), r)(os);
                },
                [](std::shared_ptr<Net> n, FunctionRegistry& r, std::string const& file) {
                  return make<Writer>(std::move(n), r)(file);
                }};
}

std::vector<Format> const& formats() {
  static std::vector<Format> const all = {
      format<writer>("ANDL", [] { return smallNet(); }),
      format<quor::candl::writer>("CANDL", [] { return makeNet("n", NetType::COLPN); }),
      format<quor::lola::writer>("LoLA", [] { return smallNet(); }),
      format<quor::pnml::writer>("PNML", [] { return smallNet(); }),
  };
  return all;
}

TEST(WriterShell, WithoutANetNothingIsWrittenOrTouched) {
  for (Format const& f : formats()) {
    FunctionRegistry registry;
    std::ostringstream out;
    EXPECT_FALSE(f.toStream(nullptr, registry, out)) << f.name;
    EXPECT_EQ(out.str(), "") << f.name;
    TempFile file("untouched");
    EXPECT_FALSE(f.toFile(nullptr, registry, file.path())) << f.name;
    EXPECT_EQ(file.read(), "untouched") << f.name;
  }
}

TEST(WriterShell, AFailureWhenTheTextIsPassedOnIsNoSuccess) {
  for (Format const& f : formats()) {
    FunctionRegistry registry;
    std::ostringstream good;
    EXPECT_TRUE(f.toStream(f.net(), registry, good)) << f.name;
    EXPECT_NE(good.str(), "") << f.name;

    // The whole text fits into the stream's buffer; only passing it on
    // fails, which the writer must see before it answers.
    FailingFlush buffer;
    std::ostream held(&buffer);
    EXPECT_FALSE(f.toStream(f.net(), registry, held)) << f.name;
  }
}

TEST(WriterShell, EachWriteSeesTheRegistryAsItIs) {
  // A constant bound between two writes of one writer changes the second
  // text: the values of the first are not kept.
  auto net = makeNet("n");
  addPlace(*net, "p", "k");
  FunctionRegistry registry;
  quor::functions::SIMFunctionBuilder builder(registry);
  quor::pnml::writer pnml(net, registry);
  quor::lola::writer lola(net, registry);
  registry.registerFunction("k", builder.createConstantFunction(2));
  std::ostringstream first;
  ASSERT_TRUE(lola(first));
  registry.registerFunction("k", builder.createConstantFunction(5));
  std::ostringstream second;
  ASSERT_TRUE(lola(second));
  EXPECT_NE(first.str().find("p:2"), std::string::npos) << first.str();
  EXPECT_NE(second.str().find("p:5"), std::string::npos) << second.str();
  std::ostringstream document;
  ASSERT_TRUE(pnml(document));
  EXPECT_NE(document.str().find("<text>\n            5\n"), std::string::npos);
}

}  // namespace
}  // namespace quor::andl::test
