// The colour-expression tree: kinds and their names, node values, copies of
// deep trees, and the call orders of the three traversals.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <quor/auxi/interrupt.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>
#include <quor/colexpr/tree/tree_traversal.h>

#include "tree_text.h"

namespace {

using namespace colexpr_test;
using qc::colexpr_node;

// Streams the int as the kind's enum type, so the text is the kind's printed name; values outside
// the enum print the empty string, as checked below.
std::string kindName(int k) {
  std::ostringstream os;
  os << static_cast<S::TType>(k);
  return os.str();
}

TEST(ColexprKinds, PrintedNamesOfEveryKind) {
  std::string all;
  // Tracing the names from NONE at -2 to false at 50 puts ELEM at 40, which the last check pins.
  // The name ^ appears twice, at 19 and 36, so a printed name does not identify its kind.
  for (int k = -2; k <= 50; ++k) all += kindName(k) + " ";
  EXPECT_EQ(all,
            "Symbol::NONE Symbol::DEFAULT Symbol::IDENT Symbol::INTEGER Symbol::DOUBLE ++ -- "
            "Symbol::SEPARATOR Symbol::EXPRESSION Symbol::GUARD_EXPRESSION "
            "Symbol::VALUE_EXPRESSION Symbol::COLORSET_DEFINITION Symbol::TUPLE "
            "Symbol::FUNCTION_CALL Symbol::SUBRANGE + * PROD SUM / % ^ - PRED SUCC UMINUS UNION "
            "INTERSECTION DIFFERENCE == != <= >= < > ! && || ^ -> <- <-> Symbol::ELEM all auto "
            "Symbol::STRING SUBSTR CONCAT LENGTH DOT dot true false ");
  EXPECT_EQ(kindName(-3), "");
  EXPECT_EQ(kindName(51), "");
  EXPECT_EQ(static_cast<int>(S::ELEM), 40);
}

TEST(ColexprNode, ConstructionAndValues) {
  colexpr_node d;
  // A default node is NONE holding the int 0; the shape hides only -1, so "=i:0" shows.
  EXPECT_EQ(shape(d), "NONE=i:0");
  colexpr_node s(std::string("ab"));
  EXPECT_EQ(shape(s), "STRING=s:ab");
  EXPECT_EQ(s.value<std::string>(), "ab");
  // The value is a boost variant of int, double and string; asking for an alternative other than
  // the stored one throws boost::bad_get rather than converting.
  EXPECT_THROW(s.value<int>(), boost::bad_get);
  colexpr_node id = Id("x");
  // Identifiers carry the int -1, like operators and keywords.
  EXPECT_EQ(id.value<int>(), -1);
  EXPECT_THROW(id.value<std::string>(), boost::bad_get);
  EXPECT_THROW(id.value<double>(), boost::bad_get);
  EXPECT_EQ(Dbl(2.5).value<double>(), 2.5);

  // The expression wrapper converts to a const reference to the node it wraps.
  quor::misc::expression<colexpr_node> e(N(S::TUPLE, {Id("a"), Int(1)}));
  colexpr_node const& root = e;
  EXPECT_EQ(shape(root), "TUPLE(IDENT'a',INTEGER=i:1)");
}

TEST(ColexprNode, CopiesAreIndependent) {
  colexpr_node source = N(S::ADD, {Id("x"), N(S::MUL, {Int(2), Id("y")})});
  colexpr_node copy = source;
  // Changing a grandchild and appending a child of the copy leaves the source's shape as it was,
  // so the copy shares no children with the source.
  copy.children_[1].children_[0] = Int(3);
  copy.children_.push_back(Id("z"));
  EXPECT_EQ(shape(source), "+(IDENT'x',*(INTEGER=i:2,IDENT'y'))");
  EXPECT_EQ(shape(copy), "+(IDENT'x',*(INTEGER=i:3,IDENT'y'),IDENT'z')");

  colexpr_node assigned;
  assigned = source;
  EXPECT_EQ(shape(assigned), shape(source));
  // Moving a subtree of a node into the node itself.
  assigned = std::move(assigned.children_[1]);
  // The node now holds its former second child with that child's own children, although the child
  // was owned by the node being overwritten.
  EXPECT_EQ(shape(assigned), "*(INTEGER=i:2,IDENT'y')");
  colexpr_node moved(std::move(assigned));
  EXPECT_EQ(shape(moved), "*(INTEGER=i:2,IDENT'y')");
}

// A left-deep chain as the grammar builds it for a long sum of terms.
colexpr_node chain(int terms) {
  // Each round makes the chain so far the left child of a new MSUM node with a fresh leaf on the
  // right, so n terms give n leaves and n - 1 operators; 3 terms print as ((a++a)++a).
  colexpr_node t = Id("a");
  for (int i = 1; i < terms; ++i) {
    // Not through an initializer list, which would copy the chain so far.
    std::vector<colexpr_node> children;
    // Moving t into the vector and then assigning the new node to t costs one node per round, not
    // a copy of the chain.
    children.push_back(std::move(t));
    children.push_back(Id("a"));
    t = colexpr_node(S::MSUM, "", -1, std::move(children));
  }
  return t;
}

// Returning false never stops descent, so every node of the tree is counted.
struct node_counter : quor::misc::const_check<quor::misc::expression<colexpr_node>> {
  bool check(colexpr_node const&) override {
    ++count;
    return false;
  }
  std::size_t count = 0;
};

TEST(ColexprNode, DeepTreesCopyWalkAndDestroyWithoutRecursion) {
  int const terms = 200000;
  auto tree = std::make_unique<colexpr_node>(chain(terms));
  colexpr_node copy = *tree;
  // Destroying the 200000-level original shows that the deep chain can be destroyed and that the
  // copy lives on without it.
  tree.reset();
  node_counter counter;
  quor::misc::visitor_incomplete_tree<node_counter>(counter).visit_(copy);
  // 200000 leaves plus 199999 operators: 399999 nodes.
  EXPECT_EQ(counter.count, static_cast<std::size_t>(2 * terms - 1));
  std::string const text = copy.toString();
  // Each of the 199999 operators adds "(", "++" and ")", four characters, to the 200000 letters:
  // 999996 in all.
  EXPECT_EQ(text.size(), static_cast<std::size_t>(terms + 4 * (terms - 1)));
  EXPECT_EQ(text.substr(text.size() - 8), "++a)++a)");
  EXPECT_EQ(text.substr(0, 4), "((((");
}

// A copy of a big tree (an inlined expression of 10^6 nodes takes seconds
// to copy) polls for a signal as it goes, and so does the metered copy,
// whose long strings are copied in pieces that poll.
TEST(ColexprNode, CopiesOfBigTreesPollForASignal) {
  colexpr_node const tree = chain(200000);
  // One string node of 3 << 20 = 3145728 characters, to be copied in pieces.
  colexpr_node const text(std::string(std::size_t{3} << 20, 'a'));
  struct Case {
    char const* what;
    colexpr_node const* source;
    bool metered;
  };
  Case const cases[] = {{"copy", &tree, false},
                        {"metered copy", &tree, true},
                        {"metered copy of a long string", &text, true}};
  for (Case const& c : cases) {
    // The flag is raised before the copy starts; a copy that polls throws InterruptExc, while one
    // that completes leaves stopped false and fails the case.
    PROG_WAS_INTERRUPTED = 1;
    bool stopped = false;
    try {
      colexpr_node const copy = c.metered ? colexpr_node::meteredCopy(*c.source) : *c.source;
    } catch (quor::exc::InterruptExc const&) {
      stopped = true;
    }
    // Lowering the flag lets the checks after the loop run without interruption.
    PROG_WAS_INTERRUPTED = 0;
    EXPECT_TRUE(stopped) << c.what;
  }
  // With no signal pending, the metered copy reassembles the long string in full.
  colexpr_node const copy = colexpr_node::meteredCopy(text);
  EXPECT_EQ(copy.value<std::string>(), text.value<std::string>());
}

// Records every call of the complete-tree traversal, nodes named by their
// text.
struct recorded {
  std::string label;
  std::vector<std::string>* log;
  // put hands a parent's record each finished child record; finish hands a node's record its
  // post_order record.
  void put(recorded const& child) { log->push_back("put " + label + "<" + child.label); }
  void finish(recorded const& post) { log->push_back("finish " + label + "<" + post.label); }
};

struct recording_operation : quor::misc::const_operation<recorded> {
  recorded pre_order(colexpr_node const& n) override { return note("pre", n); }
  recorded in_order(colexpr_node const& n) override { return note("in", n); }
  recorded post_order(colexpr_node const& n) override { return note("post", n); }
  recorded note(std::string const& what, colexpr_node const& n) {
    log.push_back(what + " " + n.text_);
    // Post_order records are labelled "post-" so the log tells which record finish received.
    return recorded{what == "post" ? "post-" + n.text_ : n.text_, &log};
  }
  std::vector<std::string> log;
};

colexpr_node L(std::string const& label, std::vector<colexpr_node> children = {}) {
  return colexpr_node(S::IDENT, label, -1, std::move(children));
}

std::string joined(std::vector<std::string> const& v) {
  std::string s;
  for (auto const& x : v) s += x + "; ";
  return s;
}

TEST(ColexprTraversal, CompleteTreeCallOrder) {
  // r has three children: a leaf, one with one child, one with three.
  colexpr_node tree = L("r", {L("a"), L("b", {L("c")}), L("d", {L("e"), L("f"), L("g")})});
  recording_operation op;
  // The root's result is its pre_order record, after its children were put and its post_order was
  // finished into it.
  recorded result = quor::misc::visitor_complete_tree<recording_operation>(op).visit_(tree);
  EXPECT_EQ(result.label, "r");
  // In_order falls only between two children, none for b's single child and two for d's three. Put
  // receives the child's pre_order record, not the post one.
  EXPECT_EQ(joined(op.log),
            "pre r; pre a; post a; finish a<post-a; put r<a; in r; "
            "pre b; pre c; post c; finish c<post-c; put b<c; post b; finish b<post-b; put r<b; "
            "in r; pre d; pre e; post e; finish e<post-e; put d<e; in d; pre f; post f; "
            "finish f<post-f; put d<f; in d; pre g; post g; finish g<post-g; put d<g; post d; "
            "finish d<post-d; put r<d; post r; finish r<post-r; ");

  recording_operation leafOp;
  recorded leaf = quor::misc::visitor_complete_tree<recording_operation>(leafOp).visit_(L("x"));
  EXPECT_EQ(leaf.label, "x");
  // A leaf gets no in_order and no put.
  EXPECT_EQ(joined(leafOp.log), "pre x; post x; finish x<post-x; ");
}

struct stopping_check : quor::misc::const_check<quor::misc::expression<colexpr_node>> {
  explicit stopping_check(std::set<std::string> stops) : stops(std::move(stops)) {}
  bool check(colexpr_node const& n) override {
    seen += n.text_ + " ";
    // Returning true stops descent below that node; the node itself is still recorded.
    return stops.count(n.text_) > 0;
  }
  std::set<std::string> stops;
  std::string seen;
};

TEST(ColexprTraversal, IncompleteTreeStopsDescent) {
  colexpr_node tree = L("r", {L("a", {L("x")}), L("b"), L("c", {L("y", {L("z")})})});
  struct {
    std::set<std::string> stops;
    std::string seen;
  } const cases[] = {
      {{}, "r a x b c y z "},
      {{"r"}, "r "},
      {{"a"}, "r a b c y z "},
      {{"a", "y"}, "r a b c y "},
  };
  for (auto const& c : cases) {
    stopping_check check(c.stops);
    quor::misc::visitor_incomplete_tree<stopping_check>(check).visit_(tree);
    EXPECT_EQ(check.seen, c.seen);
  }
}

// Records every call of the rewriting traversal as what(node,parent). At b
// it replaces the children; at d its in_order rewrites the next child.
struct recording_modifier : quor::misc::modifier<quor::misc::expression<colexpr_node>> {
  void pre_order(colexpr_node& n, colexpr_node const& p) override {
    note("pre", n, p);
    // The log then walks p, q and s, so children are read after pre_order returns.
    if (n.text_ == "b") n.children_ = {L("p"), L("q", {L("s")})};
  }
  void in_order(colexpr_node& n, colexpr_node const& p) override {
    note("in", n, p);
    if (n.text_ == "d" && n.children_.size() == 2 && n.children_[1].text_ == "f")
      n.children_[1].text_ = "F";
  }
  void post_order(colexpr_node& n, colexpr_node const& p) override {
    note("post", n, p);
    // Every node ends with one apostrophe, yet a child's log line still shows its parent unmarked,
    // since the parent's post_order comes later.
    n.text_ += "'";
  }
  void note(std::string const& what, colexpr_node const& n, colexpr_node const& p) {
    std::ostringstream parent;
    // The root's parent is a default node, whose kind is NONE.
    parent << (p.type_ == S::NONE ? "NONE" : p.text_);
    log.push_back(what + " " + n.text_ + "/" + parent.str());
  }
  std::vector<std::string> log;
};

TEST(ColexprTraversal, RewritingCallOrder) {
  colexpr_node tree = L("r", {L("a"), L("b", {L("old")}), L("d", {L("e"), L("f")})});
  recording_modifier mod;
  colexpr_node const top;
  quor::misc::modifier_complete_tree<recording_modifier>(mod).visit_(tree, top);
  // in_order before every child; the children b got in pre_order are
  // walked; post_order sees the parent as it stands then.
  EXPECT_EQ(joined(mod.log),
            "pre r/NONE; in r/NONE; pre a/r; post a/r; in r/NONE; pre b/r; in b/r; pre p/b; "
            "post p/b; in b/r; pre q/b; in q/b; pre s/q; post s/q; post q/b; post b/r; "
            "in r/NONE; pre d/r; in d/r; pre e/d; post e/d; in d/r; pre F/d; post F/d; "
            "post d/r; post r/NONE; ");
  EXPECT_EQ(shape(tree),
            "IDENT'r''(IDENT'a'',IDENT'b''(IDENT'p'',IDENT'q''(IDENT's'')),"
            "IDENT'd''(IDENT'e'',IDENT'F''))");
}

struct throwing_operation : recording_operation {
  recorded pre_order(colexpr_node const& n) override {
    // Throws at c, b's only child.
    if (n.text_ == "c") throw std::runtime_error("stop");
    return recording_operation::pre_order(n);
  }
};

TEST(ColexprTraversal, ExceptionsLeaveTheWalk) {
  colexpr_node tree = L("r", {L("a"), L("b", {L("c")}), L("d")});
  throwing_operation op;
  EXPECT_THROW(quor::misc::visitor_complete_tree<throwing_operation>(op).visit_(tree),
               std::runtime_error);
  // The exception leaves visit_ at once: after pre b, no post_order, put or finish of any node is
  // logged.
  EXPECT_EQ(joined(op.log), "pre r; pre a; post a; finish a<post-a; put r<a; in r; pre b; ");
}

}  // namespace
