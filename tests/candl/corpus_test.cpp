// The symmetric nets of the corpus, read from PNML, written as CANDL and read
// back: the CANDL reader accepts what the writer made of them (every colour
// set, guard and arc passing the colour-expression check), and writing again
// gives the same text.

#include "candl_test_util.h"
#include "pnml/pnml_test_util.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quor::candl::test {
namespace {

std::vector<std::string> symmetricNets() {
  std::vector<std::string> out;
  for (auto const& entry : std::filesystem::directory_iterator(std::string(QUOR_CORPUS) + "/mcc"))
    if (entry.path().extension() == ".pnml" &&
        entry.path().filename().string().find("-COL-") != std::string::npos)
      out.push_back(entry.path().string());
  return out;
}

TEST(CandlCorpus, SymmetricNetsReadBackFromTheirCandlText) {
  auto const files = symmetricNets();
  ASSERT_FALSE(files.empty());
  for (auto const& file : files) {
    SCOPED_TRACE(file);
    auto const pnml = quor::pnml::test::readFile(file);
    ASSERT_EQ(pnml.error, "");
    std::string const text = written(pnml.net);
    auto back = parseNet(text);
    EXPECT_EQ(back->name_, pnml.net->name_);
    EXPECT_EQ(back->colorsets_->size(), pnml.net->colorsets_->size());
    EXPECT_EQ(back->variables_->size(), pnml.net->variables_->size());
    EXPECT_EQ(back->places_->size(), pnml.net->places_->size());
    EXPECT_EQ(back->transitions_->size(), pnml.net->transitions_->size());
    EXPECT_EQ(back->nrArcs(), pnml.net->nrArcs());
    EXPECT_EQ(written(back), text);
  }
}

}  // namespace
}  // namespace quor::candl::test
