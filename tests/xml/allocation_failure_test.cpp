// XML reads and trees that run out of memory: in the scanner, a grammar
// action, a refused reference, the error routine, or releasing a tree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/failing_allocation.h"
#include "xml_test_util.h"

namespace quor::xml::test {
namespace {

// Releasing a tree allocates its work list; when that fails, the release
// goes on (a destructor that threw would end the process) and frees every
// element.
TEST(XmlTree, ReleasingATreeGoesOnWhenMemoryIsShort) {
  for (std::size_t n = 1;; ++n) {
    // Twenty chains of a hundred elements under one root; the innermost
    // element of each is watched.
    auto root = element("r");
    std::vector<std::weak_ptr<midi_xml>> leaves;
    for (int c = 0; c < 20; ++c) {
      std::shared_ptr<midi_xml> inner = element("e");
      root->children_.emplace_back(inner);
      for (int i = 1; i < 100; ++i) {
        auto child = element("e");
        inner->children_.emplace_back(child);
        inner = std::move(child);
      }
      leaves.push_back(inner);
    }
    if (!quor::test::withFailingAllocation(n, [&] { root.reset(); })) break;
    for (auto const& leaf : leaves) EXPECT_TRUE(leaf.expired()) << "allocation " << n;
  }
}

}  // namespace
}  // namespace quor::xml::test
