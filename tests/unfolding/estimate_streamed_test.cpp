// The memory estimate of a net handed to a sink as it is unfolded: the run
// holds the places, one coloured transition's tables and what the sink
// keeps, not the transitions and arcs, so the estimate does not grow with
// them; what the sink keeps is its own figure, and a writer that computes
// the values of what it is given holds each distinct weight. Each writer's
// figure bounds what its pieces hold.

#include <quor/andl/net.h>
#include <quor/auxi/memory.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_writer.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "candl/candl_test_util.h"
#include "support/temp_dir.h"
#include "unfolding/unfolding_failure.h"

namespace {

namespace qa = quor::andl;
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

// A sink that drops what it is given and says it keeps `perTransition`
// bytes of each transition.
class counted_sink : public quor::unfolding::unfolded_net_sink {
 public:
  explicit counted_sink(std::uint64_t perTransition) : perTransition_(perTransition) {}
  void begin(qa::Net const&, std::vector<qa::Place const*> const&) override {}
  void transition(qa::Transition const&) override {}
  std::uint64_t heldBytes(std::uint64_t, std::uint64_t transitions) const override {
    return perTransition_ * transitions;
  }

 private:
  std::uint64_t perTransition_;
};

// Three variables over {1..n}, `guard` (may be empty) on the one transition,
// whose arcs take x from p and put y on p and `put` on q.
std::string net(int n, std::string const& guard, std::string const& put = "z") {
  return "colpn [s]\n{\ncolorsets:\n  Num = {1.." + std::to_string(n) +
         "};\nvariables:\n  Num : x;\n  Num : y;\n  Num : z;\nplaces:\n  Num p = 1`all;\n"
         "  Num q = 0`all;\ntransitions:\n  t " +
         (guard.empty() ? std::string() : "{" + guard + "} ") +
         ": : [p - {x}] & [p + {y}] & [q + {" + put + "}] ;\n}\n";
}

// The disjunction of memberships of half of {1..n} for each variable.
std::string memberships(int n) {
  std::string half;
  for (int v = 1; v <= n / 2; ++v) half += (v > 1 ? "," : "") + std::to_string(2 * v);
  return "x \\in {" + half + "} | y \\in {" + half + "} | z \\in {" + half + "}";
}

// The estimate in MB the unfolder refuses the CANDL net with under a figure
// of 1 byte: handed to `sink` where it is not null; `values`: a writer that
// computes the net's values takes it.
double estimate(std::string const& candl, quor::unfolding::unfolded_net_sink* sink,
                bool values = false) {
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(quor::candl::test::parseNet(candl), registry);
  unfolder.setMemory(1);
  unfolder.setWriting(false, values);
  if (sink != nullptr) unfolder.setSink(sink);
  std::string const text = quor::unfolding::test::unfoldingFailure(unfolder);
  std::string const head = "net_unfolding:<n>: Exception: the unfolded net needs about ";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  if (text.compare(0, head.size(), head) != 0) return 0.0;
  EXPECT_EQ(text.substr(text.find(' ', head.size()), 4), " MB ") << text;
  return std::stod(text.substr(head.size()));
}

TEST(StreamedEstimate, DoesNotGrowWithTheTransitionsAHeldNetHolds) {
  // 8000 and 216000 bindings of three variables: held whole, every
  // transition and arc counts (some 800 bytes a transition); handed to a
  // sink, the run holds the places and the tables of one coloured
  // transition, which grow with the values of its variables, not with its
  // bindings.
  struct row {
    char const* shape;
    std::string (*guard)(int n);
  } const rows[] = {
      {"a disjunction of memberships", &memberships},
      {"a chain of !=", [](int) { return std::string("x != y & y != z"); }},
      {"no guard", [](int) { return std::string(); }},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.shape);
    counted_sink keepsNothing(0);
    double const fewStreamed = estimate(net(20, r.guard(20)), &keepsNothing);
    double const manyStreamed = estimate(net(60, r.guard(60)), &keepsNothing);
    EXPECT_LT(manyStreamed, fewStreamed + 1.0);
    double const fewHeld = estimate(net(20, r.guard(20)), nullptr);
    double const manyHeld = estimate(net(60, r.guard(60)), nullptr);
    EXPECT_GT(manyHeld, fewHeld + 100.0);
  }
}

TEST(StreamedEstimate, CountsWhatTheSinkSaysItKeeps) {
  // 216000 transitions of a sink that keeps 64 bytes of each: 13.2 MB more
  // than of one that keeps nothing.
  std::string const candl = net(60, "");
  counted_sink nothing(0), some(64);
  EXPECT_NEAR(estimate(candl, &some) - estimate(candl, &nothing), 216000.0 * 64 / 1048576, 0.15);
}

TEST(StreamedEstimate, CountsTheDistinctWeightsAWriterOfValuesHolds) {
  // A writer that computes values (LoLA, PNML) keeps the value of every
  // distinct weight text it is given: a weight of all three variables has
  // one per transition, 216000 of them, some 33 MB; one of a single
  // variable has 60, as few as a writer that computes nothing.
  counted_sink nothing(0);
  std::string const distinct = net(60, "", "(x*3600+y*60+z)`z");
  std::string const few = net(60, "", "x`z");
  EXPECT_GT(estimate(distinct, &nothing, true), estimate(distinct, &nothing, false) + 30.0);
  EXPECT_LT(estimate(few, &nothing, true), estimate(few, &nothing, false) + 0.5);
}

// Each writer's figure (unfolding_writer::heldBytes) bounds what it
// allocates while it takes 200000 transitions of one arc each, written into
// a file; PNML keeps a fingerprint of every transition's id, the others
// nothing that grows with them.
TEST(StreamedEstimate, EachWritersFigureBoundsWhatItHolds) {
  quor::test::TempDir dir("quor-streamed-estimate");
  constexpr std::uint64_t kTransitions = 200000;
  for (char const* ending : {".andl", ".lola", ".pnml"}) {
    SCOPED_TRACE(ending);
    qa::Net head;
    head.name_ = "n";
    head.type_ = qa::NetType::PN;
    std::vector<std::shared_ptr<qa::Place>> owned;
    std::vector<qa::Place const*> places;
    for (int i = 0; i < 100; ++i) {
      owned.push_back(std::make_shared<qa::Place>());
      owned.back()->name_ = "p_" + std::to_string(i);
      owned.back()->marking_ = "1";
      places.push_back(owned.back().get());
    }
    qa::Transition t;
    t.updates_ = std::make_unique<qa::UpdateList>();
    t.updates_->push_back(qa::makeUpdate("p_1", "1", qa::UpdateType::DECREASE));

    quor::functions::FunctionRegistry registry;
    std::uint64_t const before = quor::aux::memoryInUse();
    quor::aux::resetMemoryPeak();
    std::uint64_t held = 0;
    {
      quor::net::unfolding_writer out(dir.path() + "/out" + ending, registry);
      ASSERT_TRUE(out.ready());
      held = out.heldBytes(places.size(), kTransitions);
      out.begin(head, places);
      for (std::uint64_t i = 0; i < kTransitions; ++i) {
        t.name_ = "t_" + std::to_string(i);
        out.transition(t);
      }
      head.places_ = std::make_unique<qa::PlaceList>(owned.begin(), owned.end());
      EXPECT_TRUE(out.finish(head));
    }
    std::uint64_t const used = quor::aux::memoryPeak() - before;
    EXPECT_LE(used, held);
    // Not far above it either: the buffers and, for PNML, the fingerprints
    // and what the heap keeps beside them.
    EXPECT_LT(held, used + (std::uint64_t(5) << 20));
  }
}

}  // namespace
