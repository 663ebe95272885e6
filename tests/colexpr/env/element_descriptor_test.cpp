// Element descriptors and type lists: their texts, how lists nest, and the
// structural domain test elementOf against an environment.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>

#include "colexpr/tree_text.h"

namespace {

namespace qc = quor::colexpr;
using D = qc::element_descriptor;
using List = qc::type_list_repr<std::string>;

List listOf(std::vector<std::string> const& names) {
  List l;
  for (auto const& n : names) l.add(n);
  return l;
}

D desc(D::TType kind, std::vector<std::string> const& names) {
  D d;
  d.type_ = kind;
  d.types_ = listOf(names);
  return d;
}

TEST(TypeList, TextsAndNesting) {
  EXPECT_EQ(List().toString(), "<>");
  EXPECT_EQ(listOf({"a", "b"}).toString(), "<a,b>");

  List l = listOf({"A"});
  l.add(listOf({"n", "s"}));  // a product component enters as one name
  l.add(listOf({"n"}));       // a single type enters as itself
  EXPECT_EQ(l.size(), 3u);
  EXPECT_EQ(l.toString(), "<A,<n,s>,n>");
  EXPECT_EQ(l.front(), "A");

  std::vector<std::string> names(l.begin(), l.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "<n,s>", "n"}));

  EXPECT_EQ(listOf({"a", "b"}), listOf({"a", "b"}));
  EXPECT_NE(listOf({"a", "b"}), listOf({"b", "a"}));
  EXPECT_NE(listOf({"a"}), listOf({"a", "a"}));
  l.clear();
  EXPECT_TRUE(l.empty());
}

// Reading the first name of an empty list was undefined behaviour.
TEST(TypeList, AddingAnEmptyListIsRefusedAndChangesNothing) {
  List l = listOf({"n"});
  try {
    l.add(List());
    FAIL() << "accepted";
  } catch (quor::exc::Exc const& e) {
    EXPECT_EQ(colexpr_test::withoutLines(e),
              "element_descriptor: Exception: a component without a type cannot be added to "
              "<n>\n");
  }
  EXPECT_EQ(l.toString(), "<n>");
}

TEST(ElementDescriptor, Texts) {
  D parts;
  parts.type_ = D::PARTS;
  parts.parts_ = {desc(D::ELEMENT, {"n", "n"}), desc(D::ELEMENT, {"A", "B"})};
  D emptyParts;
  emptyParts.type_ = D::PARTS;
  struct {
    D d;
    char const* text;
  } const cases[] = {
      {D(), "unspecified"},
      {desc(D::GUARDED_SET, {"n"}), "s<n>"},
      {desc(D::SET, {"A", "B"}), "s<A,B>"},
      {desc(D::ELEMENT, {"n", "n"}), "e<n,n>"},
      {D(D::ERROR, "n"), "error"},
      {desc(static_cast<D::TType>(8), {}), "error"},
      {desc(static_cast<D::TType>(-1), {}), "error"},
      {D(D::GUARD, "n"), "guard"},
      {D(D::INVALID, "n"), "invalid"},
      {parts, "e<n,n>++e<A,B>"},
      {emptyParts, ""},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.d.toString(), c.text);
    std::ostringstream os;
    os << c.d;
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(ElementOf, ComparesStructureAgainstTheEnvironment) {
  qc::environment env;
  env.registerIntColorset("A", quor::ds::IntSet(0, 3));
  env.registerIntColorset("A2", quor::ds::IntSet(5, 6));
  env.registerStringColorset("B", quor::ds::StringSet("{a,b}"));
  env.registerColorset("P", desc(D::SET, {"A", "B"}), "PROD(A,B)");

  D const n = desc(D::ELEMENT, {"n"});
  D const s = desc(D::ELEMENT, {"s"});
  D const dot = desc(D::ELEMENT, {"d"});
  struct {
    D element;
    D set;
    bool fits;
  } const cases[] = {
      // "n" fits every integer colour set, "s" every string colour set
      {n, desc(D::SET, {"A"}), true},
      {n, desc(D::GUARDED_SET, {"A2"}), true},
      {n, desc(D::SET, {"B"}), false},
      {s, desc(D::SET, {"B"}), true},
      {s, desc(D::SET, {"A"}), false},
      {n, desc(D::SET, {"unknown"}), false},
      // a name fits only the same name
      {desc(D::ELEMENT, {"A"}), desc(D::SET, {"A"}), true},
      {desc(D::ELEMENT, {"A"}), desc(D::SET, {"A2"}), false},
      {dot, desc(D::SET, {"d"}), true},
      {dot, desc(D::SET, {"A"}), false},
      // nested components compare their innermost names in order
      {desc(D::ELEMENT, {"<n,s>"}), desc(D::SET, {"<A,B>"}), true},
      {desc(D::ELEMENT, {"<n,s>"}), desc(D::SET, {"<B,A>"}), false},
      {desc(D::ELEMENT, {"<n,s>"}), desc(D::SET, {"A"}), false},
      {desc(D::ELEMENT, {"n", "s"}), desc(D::SET, {"A", "B"}), true},
      {desc(D::ELEMENT, {"n", "s"}), desc(D::SET, {"A"}), false},
      // a structured set's own name is not looked into
      {desc(D::ELEMENT, {"n", "s"}), desc(D::SET, {"P"}), false},
      {desc(D::ELEMENT, {}), desc(D::SET, {}), true},
      // only an element fits, and only into a set
      {desc(D::GUARD, {"n"}), desc(D::SET, {"A"}), false},
      {desc(D::INVALID, {"n"}), desc(D::SET, {"A"}), false},
      {desc(D::UNSPECIFIED, {"n"}), desc(D::SET, {"A"}), false},
      {n, desc(D::ELEMENT, {"A"}), false},
      {n, desc(D::PARTS, {"A"}), false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(qc::elementOf(c.element, c.set, env), c.fits)
        << c.element.toString() << " in " << c.set.toString();
}

}  // namespace
