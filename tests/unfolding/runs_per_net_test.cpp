// A library caller that reads and unfolds one net after another in one
// process is measured net by net: each read and each unfolding is a run of
// the work meter of its own, whatever helper objects the caller keeps
// between them.

#include <quor/andl/net.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/functions/function_registry.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "candl/candl_test_util.h"

namespace {

namespace work = quor::aux::work;
using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

// A guard that holds for few of its 8000 bindings: most of the work makes
// nothing, so the allowance per element made does not hide a sum of runs.
std::string const kNet =
    "colpn [sparse]\n{\ncolorsets:\n  N = {1..20};\nvariables:\n  N : x;\n  N : y;\n"
    "  N : z;\nplaces:\n  N p = 1`all;\ntransitions:\n"
    "  t {(x * y + z) % 97 == 7} : : [p - {x}] & [p + {z}] ;\n}\n";

struct Steps {
  std::uint64_t read = 0, unfolded = 0;
  std::size_t transitions = 0;
};

// Reads and unfolds kNet, each as the library's entry points measure them.
Steps readAndUnfold() {
  Steps s;
  std::shared_ptr<quor::andl::Net> const net = quor::candl::test::parseNet(kNet);
  s.read = work::steps();
  quor::functions::FunctionRegistry registry;
  Unfolder unfolder(net, registry);
  unfolder(true, true);
  s.unfolded = work::steps();
  s.transitions = unfolder.result()->transitions_->size();
  return s;
}

// A generator is a helper of evaluations, not a run: one the caller makes
// outside any run and keeps had every read and unfolding meanwhile join its
// meter, so that their steps added up net after net until one was refused,
// though each alone is far within the allowance.
TEST(RunsPerNet, EachReadAndUnfoldingBesideAKeptGeneratorIsMeasuredAlone) {
  Steps const alone = readAndUnfold();
  ASSERT_GT(alone.unfolded, 0u);
  ASSERT_GT(alone.transitions, 0u);
  // Room for some three nets of work, earned by nothing made.
  work::setAllowance(3 * (alone.read + alone.unfolded), 0);

  quor::colexpr::environment env;
  quor::colexpr::col_expr_int_generator const kept(env);
  for (int net = 0; net < 50; ++net) {
    SCOPED_TRACE("net " + std::to_string(net));
    Steps s;
    try {
      s = readAndUnfold();
    } catch (quor::aux::WorkExc const& e) {
      ADD_FAILURE() << e.what();
      break;
    }
    EXPECT_EQ(s.read, alone.read);
    EXPECT_EQ(s.unfolded, alone.unfolded);
    EXPECT_EQ(s.transitions, alone.transitions);
  }
  work::resetAllowance();
}

}  // namespace
