#pragma once
// A store over named variables for each test, and an oracle that reads a
// diagram point by point, so that operations can be checked against sets
// computed by hand or by enumeration.

#include <quor/dd/dddict.h>
#include <quor/idd/detail/store.h>
#include <quor/idd/idd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace idd_test {

using quor::idd::Idd;
using quor::idd::IDDInit;
using quor::idd::Node;
namespace detail = quor::idd::detail;

// A roomy store; tests that need node exhaustion pass their own size.
inline IDDInit config(std::uint32_t maxNodeNr = 100000) {
  return IDDInit{maxNodeNr, 9, 9, 7, 7, 6, 6, 1024, 32};
}

// The exception text from the display name on, without "file:line: ".
inline std::string afterPosition(char const* what) {
  char const* colon = std::strchr(what, ':');
  if (colon == nullptr) return what;
  char const* second = std::strstr(colon + 1, ": ");
  return second == nullptr ? std::string(what) : std::string(second + 2);
}

// Variables x, y, z (numbers 0, 1, 2) unless a test asks for others.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override { open({"x", "y", "z"}); }
  void TearDown() override { Idd::done(); }

  void open(std::vector<std::string> const& names, IDDInit const& cfg = config()) {
    Idd::done();
    dict_ = std::make_unique<quor::dd::BasicDictionary>(static_cast<unsigned>(names.size()));
    for (unsigned i = 0; i < names.size(); ++i) dict_->setName(i, names[i]);
    Idd::init(dict_.get(), cfg);
  }

  // A collection with its two report lines swallowed.
  static unsigned quietGc() {
    testing::internal::CaptureStdout();
    unsigned const freeNodes = Idd::gc();
    testing::internal::GetCapturedStdout();
    return freeNodes;
  }

  std::unique_ptr<quor::dd::BasicDictionary> dict_;
};

// Whether the assignment lies in the diagram.
inline bool contains(std::uint32_t root, std::vector<std::uint32_t> const& a) {
  std::uint32_t n = root;
  while (n > 1) {
    Node const& node = Idd::getNode(n);
    std::uint32_t const v = a.at(node.var);
    quor::ulist::Node const* c = node.children.first();
    for (quor::ulist::Node const* b = node.bounds.first(); b != nullptr && v >= b->value;
         b = b->next)
      c = c->next;
    n = c->value;
  }
  return n == 1;
}
inline bool contains(Idd const& d, std::vector<std::uint32_t> const& a) {
  return contains(d.getRoot(), a);
}

// Every assignment of `vars` variables with values below `limit`.
inline std::vector<std::vector<std::uint32_t>> grid(unsigned vars, std::uint32_t limit) {
  std::vector<std::vector<std::uint32_t>> out;
  std::vector<std::uint32_t> a(vars, 0);
  for (;;) {
    out.push_back(a);
    unsigned i = 0;
    while (i < vars && ++a[i] == limit) a[i++] = 0;
    if (i == vars) return out;
  }
}

// The assignments of the grid that lie in the diagram.
inline std::set<std::vector<std::uint32_t>> members(Idd const& d, unsigned vars,
                                                    std::uint32_t limit) {
  std::set<std::vector<std::uint32_t>> out;
  for (auto const& a : grid(vars, limit))
    if (contains(d, a)) out.insert(a);
  return out;
}

inline std::vector<std::uint32_t> values(quor::ulist::UList const& l) {
  std::vector<std::uint32_t> out;
  for (quor::ulist::ULItor it = l.begin(); it; ++it) out.push_back(*it);
  return out;
}

inline quor::ulist::UList list(std::vector<std::uint32_t> const& v) {
  quor::ulist::UList l;
  for (std::uint32_t x : v) l.append(x);
  return l;
}

// Checks the invariants of every node reachable from root: at least two
// children, no equal neighbours, bounds strictly ascending from above 0, and
// children of larger variables.
inline void expectReduced(std::uint32_t root) {
  std::vector<std::uint32_t> todo{root};
  std::set<std::uint32_t> seen;
  while (!todo.empty()) {
    std::uint32_t const n = todo.back();
    todo.pop_back();
    if (n <= 1 || !seen.insert(n).second) continue;
    Node const& node = Idd::getNode(n);
    std::vector<std::uint32_t> const kids = values(node.children), cuts = values(node.bounds);
    ASSERT_GE(kids.size(), 2u) << "node " << n;
    ASSERT_EQ(kids.size(), cuts.size() + 1) << "node " << n;
    EXPECT_NE(cuts.front(), 0u) << "node " << n;
    for (std::size_t i = 1; i < cuts.size(); ++i) EXPECT_LT(cuts[i - 1], cuts[i]) << "node " << n;
    for (std::size_t i = 1; i < kids.size(); ++i) EXPECT_NE(kids[i - 1], kids[i]) << "node " << n;
    for (std::uint32_t k : kids) {
      if (k > 1) {
        EXPECT_GT(Idd::getNode(k).var, node.var) << "node " << n;
      }
      todo.push_back(k);
    }
  }
}

// var in [lo, hi); hi 0 stands for no upper end.
inline Idd range(unsigned var, std::uint32_t lo, std::uint32_t hi = 0) {
  Idd d(Idd::GREATER_EQUAL, var, lo);
  if (hi != 0) d = quor::idd::intsec(d, Idd(Idd::LESS, var, hi));
  return d;
}

// A product of one interval per variable.
inline Idd box(std::vector<std::pair<std::uint32_t, std::uint32_t>> const& sides) {
  Idd d(Idd::ALL);
  for (unsigned v = 0; v < sides.size(); ++v)
    d = quor::idd::intsec(d, range(v, sides[v].first, sides[v].second));
  return d;
}

}  // namespace idd_test
