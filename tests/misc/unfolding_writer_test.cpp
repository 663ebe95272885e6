// An unfolded net written while it is made (unfolding_writer) against the
// same net unfolded whole and then written (writer): the same file byte for
// byte, the same answer, the same messages and the same exception, in every
// output format, for the contest models, the unfoldings of the golden cases
// and nets made to reach the writer's rare paths (places left out, names a
// format cannot hold, ids that places, transitions, arcs and the net share).

#include <quor/auxi/memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/failing_allocation.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

// What a run gave: the answer, the exception's text, what it printed and
// the file it left.
struct Outcome {
  bool written = false;
  std::string error;
  std::string out, err;
  std::string file;  // "(none)" when there is no file
};

std::string contents(std::string const& path) {
  if (!fs::exists(path)) return "(none)";
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::shared_ptr<quor::andl::Net> read(std::string const& path) {
  quor::net::reader reader;
  if (!reader(path)) return nullptr;
  return reader.get();
}

// The text with the line of every origin ("stem:12: ") masked: the two ways
// may throw one error from two lines of one source.
std::string masked(std::string text) {
  for (std::size_t colon = text.find(':'); colon != std::string::npos;
       colon = text.find(':', colon + 1)) {
    std::size_t end = colon + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    if (end > colon + 1 && text.compare(end, 2, ": ") == 0)
      text.replace(colon + 1, end - colon - 1, "<n>");
  }
  return text;
}

class write_as_made : public quor::unfolding::unfolded_net_sink {
 public:
  explicit write_as_made(quor::net::unfolding_writer& out) : out_(out) {}
  void begin(quor::andl::Net const& head,
             std::vector<quor::andl::Place const*> const& places) override {
    out_.begin(head, places);
  }
  void transition(quor::andl::Transition const& t) override { out_.transition(t); }

 private:
  quor::net::unfolding_writer& out_;
};

// Unfolds the net of `input` and writes it to `target`, whole or as made.
Outcome run(std::string const& input, std::string const& target, bool streamed) {
  Outcome o;
  auto net = read(input);
  if (!net) {
    o.error = "(unreadable)";
    return o;
  }
  quor::functions::FunctionRegistry registry, writeRegistry;
  auto unfold = std::make_unique<unfolder>(net, registry);
  std::unique_ptr<quor::net::unfolding_writer> stream;
  std::unique_ptr<write_as_made> sink;
  if (streamed) {
    stream = std::make_unique<quor::net::unfolding_writer>(target, writeRegistry);
    EXPECT_TRUE(stream->ready());
    // As the program does: a net whose unfolding may need ids that only
    // the whole net tells is unfolded whole and then written.
    if (stream->streams(*net)) {
      sink = std::make_unique<write_as_made>(*stream);
      unfold->setSink(sink.get());
    } else {
      stream.reset();
      streamed = false;
    }
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    (*unfold)(true, true);
    if (streamed) {
      o.written = stream->finish(*unfold->result());
    } else {
      quor::net::writer writer(unfold->result(), writeRegistry);
      o.written = writer(target);
    }
  } catch (std::exception const& e) {
    o.error = e.what();
  }
  o.error = masked(o.error);
  o.out = testing::internal::GetCapturedStdout();
  o.err = masked(testing::internal::GetCapturedStderr());
  stream.reset();
  o.file = contents(target);
  return o;
}

std::vector<std::string> files(std::string const& directory,
                               std::vector<std::string> const& endings) {
  std::vector<std::string> out;
  for (auto const& entry : fs::directory_iterator(directory))
    for (auto const& e : endings)
      if (entry.path().extension() == e) out.push_back(entry.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

constexpr char const* kEndings[] = {".pnml", ".andl", ".lola", ".candl"};

class UnfoldingWriter : public ::testing::Test {
 protected:
  // Both ways in every format.
  void expectSame(std::string const& input) {
    for (char const* ending : kEndings) expectSame(input, ending);
  }

  // Both ways as `ending`; the stream's file lies in a directory of its
  // own, so that the two files have one name.
  void expectSame(std::string const& input, std::string const& ending) {
    SCOPED_TRACE(input + " as " + ending);
    fs::create_directories(dir_ + "/whole");
    fs::create_directories(dir_ + "/made");
    std::string const name = "/net" + ending;
    Outcome const whole = run(input, dir_ + "/whole" + name, false);
    Outcome const made = run(input, dir_ + "/made" + name, true);
    EXPECT_EQ(made.error, whole.error);
    EXPECT_EQ(made.written, whole.written);
    EXPECT_EQ(made.out, whole.out);
    EXPECT_EQ(made.err, whole.err);
    EXPECT_TRUE(made.file == whole.file) << "the files differ";
    // No temporary is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/made"), fs::directory_iterator()),
              made.file == "(none)" ? 0 : 1);
    fs::remove_all(dir_ + "/whole");
    fs::remove_all(dir_ + "/made");
  }

  quor::test::TempDir tmp_{"quor-unfolding-writer"};
  std::string const dir_ = tmp_.path();
};

// The coloured contest models of the small set, a test for each, so that
// they run side by side (all of them took 20 s under the sanitizers).
std::vector<std::string> contestModels() {
  std::vector<std::string> models;
  std::string const set = std::string(QUOR_CORPUS) + "/mcc";
  if (!fs::is_directory(set)) return models;  // HoldsContestModels fails
  for (auto const& m : files(set, {".pnml"}))
    if (m.find("-COL-") != std::string::npos) models.push_back(m);
  return models;
}

class ContestModel : public UnfoldingWriter, public ::testing::WithParamInterface<std::string> {};

TEST_P(ContestModel, IsWrittenAsWhenWrittenWhole) { expectSame(GetParam()); }

INSTANTIATE_TEST_SUITE_P(UnfoldingWriter, ContestModel, ::testing::ValuesIn(contestModels()),
                         [](::testing::TestParamInfo<std::string> const& info) {
                           std::string name = fs::path(info.param).stem().string();
                           for (char& c : name)
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                           return name;
                         });

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ContestModel);

// The set is there: a missing corpus would leave no model to compare.
TEST(UnfoldingWriterCorpus, HoldsContestModels) { EXPECT_FALSE(contestModels().empty()); }

// The unfoldings of the golden cases, a test for each net and format, so
// that the slow ones run beside the rest. Nets made to exhaust time or
// memory are run by the golden cases under limits: memory_limit, a million
// places and transitions, is compared below at a tenth of its size.
std::vector<std::string> goldenNets() {
  std::vector<std::string> nets;
  for (auto const& n :
       files(std::string(QUOR_TEST_DATA) + "/../golden/unfold", {".candl", ".pnml"}))
    if (n.find("string_set") == std::string::npos &&
        n.find("guard_candidates") == std::string::npos && fs::path(n).stem() != "memory_limit")
      nets.push_back(n);
  return nets;
}

std::vector<std::tuple<std::string, char const*>> goldenCases() {
  std::vector<std::tuple<std::string, char const*>> cases;
  for (auto const& n : goldenNets())
    for (char const* ending : kEndings) cases.emplace_back(n, ending);
  return cases;
}

class GoldenUnfolding : public UnfoldingWriter,
                        public ::testing::WithParamInterface<std::tuple<std::string, char const*>> {
};

TEST_P(GoldenUnfolding, IsWrittenAsWhenWrittenWhole) {
  auto const& [n, ending] = GetParam();
  // A case whose set-up gives the run a small allowance of work is made
  // to exhaust it: both ways take the same allowance, not the default's
  // seconds of work.
  bool const small =
      contents(n.substr(0, n.rfind('.')) + ".setup").find("QUOR_WORK=") != std::string::npos;
  if (small) quor::aux::work::setAllowance(10000000, quor::aux::work::kPerElement);
  expectSame(n, ending);
  if (small) quor::aux::work::resetAllowance();
}

INSTANTIATE_TEST_SUITE_P(UnfoldingWriter, GoldenUnfolding, ::testing::ValuesIn(goldenCases()),
                         [](::testing::TestParamInfo<GoldenUnfolding::ParamType> const& info) {
                           std::string name =
                               fs::path(std::get<0>(info.param)).filename().string() + "_as" +
                               std::get<1>(info.param);
                           for (char& c : name)
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                           return name;
                         });

// The net of the golden case memory_limit (a place of every colour, a
// transition per colour), with 10^5 colours rather than its 10^6, which
// that case refuses for their memory: its text, some 4 MB in ANDL, still
// fills the writer's blocks many times over, as the places' room and the
// transitions are written. In ANDL alone: at this size each format takes
// as long as all the golden nets in it, and the writers' streaming at
// scale is compared on the contest models above.
TEST_F(UnfoldingWriter, ABigUnfoldingIsWrittenAsWhenWrittenWhole) {
  std::string const net = dir_ + "/big.candl";
  std::ofstream(net) << "colpn [big]\n{\ncolorsets:\n  Num = {1..100000};\nvariables:\n"
                        "  Num : x;\nplaces:\n  Num p = all;\ntransitions:\n"
                        "  t : : [p - {x}] ;\n}\n";
  expectSame(net, ".andl");
}

// Places left out (fewer places than room was made for), a left-out place
// whose name LoLA and ANDL refuse (no room could be measured), ids that
// places and transitions share, with the place written or left out, and
// nets whose own name is the id of a place, a transition or an arc (which
// the program unfolds whole and then writes as PNML).
TEST_F(UnfoldingWriter, RarePathsAreWrittenAsWhenWrittenWhole) {
  auto const nets = files(std::string(QUOR_TEST_DATA) + "/streamed", {".candl", ".pnml"});
  ASSERT_FALSE(nets.empty());
  for (auto const& n : nets) expectSame(n);
}

// Memory that runs out while the head and the places are laid out, before
// the first transition, says that the file was being written, in every
// format.
TEST_F(UnfoldingWriter, MemoryThatRunsOutBeforeTheTransitionsNamesTheFile) {
  // Fails the first allocation of the writer's begin.
  class failing_begin : public quor::unfolding::unfolded_net_sink {
   public:
    explicit failing_begin(quor::net::unfolding_writer& out) : out_(out) {}
    void begin(quor::andl::Net const& head,
               std::vector<quor::andl::Place const*> const& places) override {
      quor::test::withFailingAllocation(1, [&] { out_.begin(head, places); });
    }
    void transition(quor::andl::Transition const& t) override { out_.transition(t); }

   private:
    quor::net::unfolding_writer& out_;
  };
  auto const net = read(std::string(QUOR_TEST_DATA) + "/streamed/isolated_places.candl");
  ASSERT_TRUE(net);
  for (char const* ending : {".pnml", ".andl", ".lola", ".candl"}) {
    std::string const target = dir_ + "/net" + ending;
    SCOPED_TRACE(target);
    quor::functions::FunctionRegistry registry, writeRegistry;
    unfolder unfold(net, registry);
    quor::net::unfolding_writer out(target, writeRegistry);
    ASSERT_TRUE(out.ready() && out.streams(*net));
    failing_begin sink(out);
    unfold.setSink(&sink);
    std::string error;
    testing::internal::CaptureStdout();
    try {
      unfold(true, true);
    } catch (quor::aux::memory_exhausted const& e) {
      error = e.what();
    }
    testing::internal::GetCapturedStdout();
    std::string const said = " while writing " + target;
    EXPECT_EQ(error.rfind("out of memory: the system refused ", 0), 0u) << error;
    EXPECT_TRUE(error.size() > said.size() &&
                error.compare(error.size() - said.size(), said.size(), said) == 0)
        << error;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0)
      << "a file or temporary is left";
}

}  // namespace
