// The continuous-time models of the PRISM benchmark suite, read in place.
// Every one of them uses something outside the subset this reader accepts;
// each is refused at its first such place with its line and column.

#include <filesystem>
#include <map>
#include <string>

#include "prism_test_util.h"

namespace quor::prism::test {
namespace {

struct Refusal {
  int line;
  int column;
  std::string near;
  std::string reason;
};

std::map<std::string, Refusal> expectedRefusals() {
  std::map<std::string, Refusal> out = {
      // negation in a guard
      {"cluster.sm", {21, 14, "!", "syntax error"}},
      {"embedded.sm", {48, 98, "endmodule", "module renaming not supported"}},
      // "true" as a guard
      {"erlangen.prism", {60, 9, "true", "syntax error"}},
      {"fms.sm", {11, 7, "formula", "formula not supported"}},
      // a parenthesised comparison (these files have CR LF line ends)
      {"kanban.sm", {31, 9, "(", "syntax error"}},
      {"tandem.sm", {19, 5, "(", "syntax error"}},
      {"mapk_cascade.sm", {68, 9, "endmodule", "module renaming not supported"}},
  };
  for (int n = 2; n <= 20; ++n)
    out["poll" + std::to_string(n) + ".sm"] = {17, 11, "(", "syntax error"};
  return out;
}

TEST(PrismCorpus, EveryModelIsRefusedWhereItLeavesTheSubset) {
  namespace fs = std::filesystem;
  fs::path const dir = fs::path(QUOR_CORPUS) / "prism";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  auto expected = expectedRefusals();
  std::size_t seen = 0;
  for (auto const& entry : fs::directory_iterator(dir)) {
    std::string const name = entry.path().filename().string();
    SCOPED_TRACE(name);
    auto const it = expected.find(name);
    if (it == expected.end()) {
      ADD_FAILURE() << "a corpus model without an expectation";
      continue;
    }
    ++seen;
    RecordingBuilder b;
    parser p(&b);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.parse(entry.path().string()));
    Refusal const& r = it->second;
    EXPECT_EQ(withoutOrigin(testing::internal::GetCapturedStderr()),
              parseError(r.line, r.column, r.near, r.reason));
    EXPECT_EQ(b.get()->name_, "");
  }
  EXPECT_EQ(seen, expected.size()) << "an expected corpus model is missing";
}

}  // namespace
}  // namespace quor::prism::test
