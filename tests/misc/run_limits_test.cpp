// The limits of a run (memory refused, the work allowance spent, an
// interrupt) pass every catch site that wraps a failure, retries after it
// or gives up on a value: each site driven to a limit lets the limit out as
// it is, not as an error of the input, and not as a value.
#include <gtest/gtest.h>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/xml/xml_parser.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace qf = quor::functions;

// The exception that came out of `f`; null when none did.
std::exception_ptr thrown(std::function<void()> const& f) {
  try {
    f();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// "memory" for the memory error, the text of any other exception, "" for
// none. Read outside the failing allocations: an exception's text is made
// when it is first asked for.
std::string text(std::exception_ptr const& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (std::bad_alloc const&) {
    return "memory";
  } catch (std::exception const& e) {
    return e.what();
  }
  return "";
}

// What came out of `f`, as text() says it.
std::string outcome(std::function<void()> const& f) { return text(thrown(f)); }

// Runs `f` with its `n`th allocation failing: what came out of it, and
// whether the failure struck.
std::pair<std::string, bool> failingAt(std::size_t n, std::function<void()> const& f) {
  namespace m = quor::aux::memory_test;
  m::failAllocation(n);
  std::exception_ptr const error = thrown(f);
  bool const struck = m::allocationFailed();
  m::failAllocation(0);
  return {text(error), struck};
}

// A constant whose value is computed through a number past 2^53: its
// refusal names the step that lost the exactness.
struct InexactConstant {
  InexactConstant() {
    qf::SIMFunctionBuilder builder(registry);
    qf::BisonFunctionParser parser(builder);
    registry.registerFunction("P", qf::parseFunctionString(parser, "2^53 + 3 - 2^53"));
  }
  void operator()() const { (void)qf::registeredInt("P", *registry.lookUpFunction("P")); }
  qf::FunctionRegistry registry;
};

// Every allocation of the work failing in turn: whenever the failure
// struck, the memory error ends the work, or the work ends as it does
// without the failure (an allocation whose failure its caller takes, as a
// nothrow one, took it). A site that wrapped the memory error would let
// another error out; one that gave up on a value, another result.
TEST(RunLimits, AFailedAllocationEndsTheWorkAtEveryCatchSite) {
  // A tree's destructor walks it on a work stack of its own, which a failed
  // allocation ends the process in: the trees made stay until the failure
  // is disarmed, and the constant's refusal, whose computation makes and
  // drops trees of its own, is tried up to the allocations that print its
  // step (0: every allocation).
  struct Site {
    char const* name;
    std::function<void()> work;
    std::size_t most;
  };
  quor::colexpr::col_expr_parser parse;
  std::vector<quor::misc::expression<quor::colexpr::colexpr_node>> trees;
  trees.reserve(1000);
  InexactConstant const inexact;
  Site const sites[] = {
      {"a colour-expression parse",
       [&] { trees.push_back(parse("f(x, 1.5, \"s\", 7) ++ 2`(a, b) ++ [x < 3] (x + 1)`y")); }, 0},
      {"the step a refused constant names", [&] { inexact(); }, 8},
  };
  for (Site const& site : sites) {
    SCOPED_TRACE(site.name);
    std::string const normal = outcome(site.work);
    for (std::size_t n = 1; site.most == 0 || n <= site.most; ++n) {
      auto const [out, struck] = failingAt(n, site.work);
      ASSERT_LT(trees.size(), trees.capacity());
      if (!struck) break;
      if (out == normal) continue;
      EXPECT_EQ(out, "memory") << "allocation " << n << " failed";
      if (out != "memory") break;
    }
  }
}

// A document whose reading spends work on each element it is told of.
class TickingConsumer : public quor::xml::element_consumer {
 public:
  bool opened(quor::xml::midi_xml&, std::size_t) override {
    quor::aux::work::tick(quor::aux::work::kCheckEvery);
    return true;
  }
  bool closed(std::shared_ptr<quor::xml::midi_xml> const&, std::size_t) override { return true; }
};

// The work allowance spent and the interrupt flag, met while a document is
// read: each ends the read as itself, not as an error of the document.
TEST(RunLimits, WorkAndInterruptLeaveTheXmlReaderAsTheyAre) {
  quor::test::TempDir dir("quor-run-limits");
  std::string const file = dir.path() + "/net.xml";
  std::ofstream(file) << "<pnml><net id=\"n\"><page id=\"g\"/></net></pnml>\n";
  struct Limit {
    char const* name;
    std::function<void()> set;
    std::function<bool(std::exception const&)> is;
  } const limits[] = {
      {"the work allowance", [] { quor::aux::work::setAllowance(0, 0); },
       [](std::exception const& e) { return dynamic_cast<quor::aux::WorkExc const*>(&e); }},
      {"an interrupt", [] { PROG_WAS_INTERRUPTED = 1; },
       [](std::exception const& e) { return dynamic_cast<quor::exc::InterruptExc const*>(&e); }},
  };
  for (Limit const& limit : limits) {
    SCOPED_TRACE(limit.name);
    quor::aux::work::Run const run;
    limit.set();
    try {
      TickingConsumer consumer;
      quor::xml::xml_parser().parse(file, consumer);
      ADD_FAILURE() << "the read ended normally";
    } catch (std::exception const& e) {
      EXPECT_TRUE(limit.is(e)) << e.what();
    }
    PROG_WAS_INTERRUPTED = 0;
    quor::aux::work::resetAllowance();
  }
}

// operator new's nothrow forms answer a refusal of the cap with null and
// report nothing: the cap's headroom for a report stays closed, so the
// next allocation past the cap is refused as before.
TEST(RunLimits, ANothrowAllocationPastTheCapLeavesTheCapAsItWas) {
  std::size_t const mb = std::size_t{1} << 20;
  quor::aux::setMemoryCap(quor::aux::memoryInUse() + mb);
  char* refused = new (std::nothrow) char[4 * mb];
  std::string out = outcome([&] {
    // Kept where the optimiser must assume it is read, so that a release
    // build does not leave the block, made and freed unused, out.
    static char* volatile kept;
    kept = new char[mb + mb / 2];
    delete[] kept;
  });
  quor::aux::setMemoryCap(0);
  EXPECT_EQ(refused, nullptr);
  delete[] refused;
  EXPECT_EQ(out, "memory");
}

}  // namespace
