// The memory estimate of a net is the net's alone: a caller that unfolded
// other nets in the same process before gets the figure a fresh process
// gets, though the diagram store and its list nodes kept what those runs
// grew them to.

#include <quor/auxi/work_meter.h>
#include <quor/ulist/ulist.h>
#include <quor/unfolding/idd_representation.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "unfolding/unfolding_failure.h"

namespace {

// A net of `count` variables over {1..9999} whose one transition's guard
// chains their sums (v0+v1==5000 & v1+v2==5000 & ...): its diagrams take
// the store's nodes and lists.
std::string chainedNet(int count) {
  std::string candl = "colpn [g]\n{\ncolorsets:\n  Num = {1..9999};\nvariables:\n";
  for (int i = 0; i < count; ++i) candl += "  Num : v" + std::to_string(i) + ";\n";
  candl += "places:\n  Num p = 0`all;\ntransitions:\n  t {";
  for (int i = 1; i < count; ++i)
    candl +=
        (i > 1 ? "&" : "") + ("v" + std::to_string(i - 1) + "+v" + std::to_string(i)) + "==5000";
  return candl + "} : : [p + {v0}] ;\n}\n";
}

// The text of the unfolding's failure, "" for none; with a memory of
// 1 byte it is the refusal that names the estimate.
std::string unfold(std::string const& candl, std::uint64_t memory) {
  return quor::unfolding::test::unfoldingFailure(candl, memory);
}

TEST(TheEstimate, IsTheNetsWhateverRanBefore) {
  std::string const small = chainedNet(3);
  // A fresh process has no list nodes to spare: every free one is taken
  // while the small net is counted, as if none had been made before.
  std::string fresh;
  {
    quor::ulist::UList held;
    for (std::uint64_t n = quor::ulist::UList::getNrFreeNodes(); n > 0; --n) held.append(0);
    fresh = unfold(small, 1);
  }
  ASSERT_NE(fresh.find("the unfolded net needs about "), std::string::npos) << fresh;

  // A bigger net unfolded, and one refused, leave the store and its pool
  // larger than the small net needs.
  std::string const big = chainedNet(8);
  EXPECT_EQ(unfold(big, 0), "");
  EXPECT_EQ(unfold(small, 1), fresh);
  EXPECT_NE(unfold(big, 1), "");
  EXPECT_EQ(unfold(small, 1), fresh);
}

}  // namespace
