// The continuous-time models of the PRISM benchmark suite, read in place.
// Each is either read whole or refused at its first construct outside the
// subset, with a message naming that construct.

#include <filesystem>
#include <map>
#include <string>

#include "prism_test_util.h"

namespace quor::prism::test {
namespace {

struct Expected {
  // Read: the sizes of the net.
  std::size_t places = 0;
  std::size_t transitions = 0;
  // Refused: where and why.
  int line = 0;
  int column = 0;
  std::string near;
  std::string reason;
};

Expected readWhole(std::size_t places, std::size_t transitions) {
  Expected e;
  e.places = places;
  e.transitions = transitions;
  return e;
}

Expected refused(int line, int column, std::string near, std::string reason) {
  Expected e;
  e.line = line;
  e.column = column;
  e.near = std::move(near);
  e.reason = std::move(reason);
  return e;
}

std::map<std::string, Expected> expectations() {
  std::map<std::string, Expected> out = {
      {"cluster.sm", refused(21, 14, "!", "negation (!) not supported")},
      {"embedded.sm", refused(60, 16, "comp", "boolean variable as a guard not supported")},
      {"erlangen.prism", refused(184, 16, "->", "!= not supported")},
      {"fms.sm", refused(11, 7, "formula", "formula not supported")},
      // Four modules, two labels shared by three modules each: one
      // transition each.
      {"kanban.sm", readWhole(16, 16)},
      // Six labels each shared by a module with one and a module with two
      // commands, six by modules with one command each.
      {"mapk_cascade.sm", readWhole(22, 30)},
      {"tandem.sm", readWhole(3, 5)},
  };
  // A server and N renamed stations: the server's 3N labelled commands
  // synchronise with one command of a station each, and every station has
  // one command of its own.
  for (std::size_t n = 2; n <= 20; ++n)
    out["poll" + std::to_string(n) + ".sm"] = readWhole(n + 2, 4 * n);
  return out;
}

TEST(PrismCorpus, EveryModelIsReadOrRefusedByName) {
  namespace fs = std::filesystem;
  fs::path const dir = fs::path(QUOR_CORPUS) / "prism";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  auto const expected = expectations();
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
    Expected const& e = it->second;
    RecordingBuilder b;
    parser p(&b);
    testing::internal::CaptureStderr();
    bool const ok = p.parse(entry.path().string());
    std::string const err = withoutOrigin(testing::internal::GetCapturedStderr());
    auto const net = b.get();
    if (e.reason.empty()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(err, "");
      EXPECT_EQ(net->name_, "prism");
      EXPECT_EQ(net->places_->size(), e.places);
      EXPECT_EQ(net->transitions_->size(), e.transitions);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, parseError(e.line, e.column, e.near, e.reason));
      EXPECT_EQ(net->name_, "");
    }
  }
  EXPECT_EQ(seen, expected.size()) << "an expected corpus model is missing";
}

}  // namespace
}  // namespace quor::prism::test
