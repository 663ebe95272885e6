/*
 * Rewrites comparisons between tuples into comparisons between their components.
 * splitTupleComparisons walks the tree with an explicit stack and sends each comparison with a
 * tuple operand to split. An operand counts as a tuple even when wrapped in single-child
 * parentheses. split checks that both sides are tuples of the same nonzero size and that the
 * operator is == or !=. It then replaces the node in place with a left-chained AND or OR of
 * per-component comparisons. Every error throws with the comparison's text.
 */
#include <quor/colexpr/rewrite/tuple_comparison.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <quor/exc/exc.h>

namespace quor::colexpr {

namespace {

// Relies on the comparison kinds EQ through GREAT lying contiguously in the enumeration.
bool isComparison(Symbol::TType kind) { return kind >= Symbol::EQ && kind <= Symbol::GREAT; }

// The tuple an operand stands for through parentheses, or null.
colexpr_node* tupleOf(colexpr_node& operand) {
  colexpr_node* node = &operand;
  // Only single-child EXPRESSION nodes are unwrapped, so ((a,b)) reaches the tuple but an
  // expression with several children yields null.
  while (node->type_ == Symbol::EXPRESSION && node->children_.size() == 1)
    node = &node->children_.front();
  return node->type_ == Symbol::TUPLE ? node : nullptr;
}

std::string components(std::size_t n) {
  return "a tuple of " + std::to_string(n) + (n == 1 ? " component" : " components");
}

// Makes the comparison `node` of two tuples the conjunction (==) or
// disjunction (!=) of its components' comparisons, chained to the left.
void split(colexpr_node& node) {
  std::vector<colexpr_node>& operands = node.children_;
  colexpr_node* const left = operands.size() == 2 ? tupleOf(operands[0]) : nullptr;
  colexpr_node* const right = operands.size() == 2 ? tupleOf(operands[1]) : nullptr;
  if (left == nullptr && right == nullptr) return;
  // The text is taken before any component is moved out, so every message shows the comparison
  // intact.
  std::string const text = node.toString();
  if (left == nullptr || right == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "the comparison <" + text + "> compares " +
                             components((left != nullptr ? left : right)->children_.size()) +
                             " with a value that is no tuple\n");
  if (node.type_ != Symbol::EQ && node.type_ != Symbol::NEQ)
    throw quor::exc::Exc(QUOR_ORIGIN, "the comparison <" + text +
                                          "> orders tuples: colours of a product are only "
                                          "equal (==) or not (!=)\n");
  std::size_t const n = left->children_.size();
  if (n != right->children_.size() || n == 0)
    throw quor::exc::Exc(QUOR_ORIGIN, "the comparison <" + text + "> compares " + components(n) +
                                          " with " + components(right->children_.size()) + "\n");
  Symbol::TType const kind = node.type_;
  Symbol::TType const join = kind == Symbol::EQ ? Symbol::AND : Symbol::OR;
  colexpr_node joined;
  for (std::size_t i = 0; i < n; ++i) {
    colexpr_node pair(kind, std::string(), -1,
                      {std::move(left->children_[i]), std::move(right->children_[i])});
    // Example: (a,b,c)==(x,y,z) becomes ((a==x)&&(b==y))&&(c==z); with != the joins are ||
    // instead.
    joined = i == 0 ? std::move(pair)
                    : colexpr_node(join, std::string(), -1, {std::move(joined), std::move(pair)});
  }
  node = std::move(joined);
}

}  // namespace

void splitTupleComparisons(colexpr_node& root) {
  std::vector<colexpr_node*> work{&root};
  while (!work.empty()) {
    colexpr_node* node = work.back();
    work.pop_back();
    // A split comparison is walked again: its components' comparisons may
    // compare tuples.
    if (isComparison(node->type_) && node->children_.size() == 2 &&
        (tupleOf(node->children_[0]) != nullptr || tupleOf(node->children_[1]) != nullptr)) {
      split(*node);
      work.push_back(node);
      continue;
    }
    for (colexpr_node& child : node->children_) work.push_back(&child);
  }
}

}  // namespace quor::colexpr
