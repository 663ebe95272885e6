// XML reads and trees that run out of memory: in the scanner, a grammar
// action, a refused reference, the error routine, or releasing a tree.
#include <quor/auxi/memory.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/failing_allocation.h"
#include "xml_test_util.h"

namespace quor::xml::test {
namespace {

std::string tree(std::string const& path) {
  xml_parser p;
  p.parse(path);
  return dump(*p.get());
}

TEST(XmlReader, FailedAllocationEndsTheReadAndTheNextOneWorks) {
  // Elements nested deeper than the parser's first stack of 200 entries (six
  // per element), so that failures after it has grown onto the heap are
  // among those tried; each with attributes, a reference and a comment.
  // Then the end of the document: read whole, refused for a reference to a
  // character XML does not allow, or for a syntax error.
  std::string head = "<?xml version='1.0' encoding='UTF-8'?>\n<!-- c -->\n";
  std::string tail;
  for (int i = 0; i < 50; ++i) {
    head += "<e a='1&amp;2' b=\"x\">t&#65;<!-- c -->";
    tail += "</e>\n";
  }
  TempFile good(head + "<leaf/>" + tail);
  std::string const expected = tree(good.path());
  for (std::string const& end :
       {"<leaf/>" + tail, std::string("<leaf>&#0;"), std::string("<leaf =")}) {
    SCOPED_TRACE(end);
    TempFile f(head + end);
    // The tree read is released outside the failing run: releasing it must
    // and does go on when memory is short, which would pass for a read that
    // ignored the failure. A failed allocation is reported as exhausted
    // memory, with the file and the line, never as a fault of the document;
    // the broken documents may meet their fault first.
    bool const broken = end != "<leaf/>" + tail;
    std::shared_ptr<midi_xml> read;
    quor::test::failEachAllocation(
        [&] {
          try {
            xml_parser p;
            p.parse(f.path());
            read = p.root_;
            return false;
          } catch (quor::aux::memory_exhausted const& e) {
            std::string const text = e.what();
            EXPECT_EQ(text.rfind("out of memory: the system refused ", 0), 0u) << text;
            EXPECT_NE(text.find(" while reading " + f.path() + " at line "), std::string::npos)
                << text;
            return true;
          } catch (out_of_memory const& e) {
            std::string const head = "out of memory while reading " + f.path() + " at line ";
            EXPECT_EQ(e.getMsg().substr(0, head.size()), head);
            return true;
          } catch (quor::exc::ParseExc const& e) {
            EXPECT_TRUE(broken) << e.getMsg();
            return true;
          } catch (std::bad_alloc const&) {
            return true;
          }
        },
        [&] {
          read.reset();
          EXPECT_EQ(tree(good.path()), expected);
        });
  }
}

// Releasing a tree allocates its work list; when that fails, the release
// goes on (a destructor that threw would end the process) and frees every
// element, and the memory error is kept for raiseKept, not lost.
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
    EXPECT_TRUE(quor::aux::takeKept()) << "allocation " << n << ": the memory error was lost";
  }
}

}  // namespace
}  // namespace quor::xml::test
