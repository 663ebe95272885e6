#pragma once
// The generic half of the tree builder that the colour-expression grammar
// drives: each grammar action adds a leaf or folds the most recent nodes into
// an operator node. The partial trees wait on a list used as a stack; with
// the push-front flag set (the default, and what every builder of the
// library uses) its top is the front.
//
// The list holds what parses left behind: quor::colexpr::parser takes a
// failed parse's nodes away again, and the parser objects take the root of
// each successful parse, so their builders stay empty between texts. A
// builder kept for many parses by other code must be emptied with reset().

#include <cassert>
#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <quor/colexpr/colexpr_node.h>

namespace quor::misc {

template <class T>
class expression_builder {
 public:
  using Symbol = quor::colexpr::Symbol;

  expression_builder() = default;
  expression_builder(expression_builder const&) = default;
  expression_builder& operator=(expression_builder const&) = default;
  virtual ~expression_builder() = default;

  // Leaves: an IDENT (name as text, the int -1), an INTEGER, a DOUBLE.
  virtual void processVariable(std::string const& name) { addNode(T(Symbol::IDENT, name, -1)); }
  virtual void processInteger(int value) { addNode(T(Symbol::INTEGER, std::string(), value)); }
  virtual void processDouble(double value) { addNode(T(Symbol::DOUBLE, std::string(), value)); }
  virtual void createOperation(Symbol::TType kind, int n) = 0;

  // The top of the list: after a successful parse, the root of its text.
  // The list must not be empty.
  virtual T& node() {
    assert(!nodes_.empty());
    return nodes_.front();
  }
  virtual int nrParam() const { return nrParam_; }
  virtual void resetParam() { nrParam_ = 0; }
  virtual void incParam() { ++nrParam_; }
  virtual Symbol::TType lastSymbol() const { return lastSymbol_; }

  void addNode(T const& node) { addNode(T(node)); }
  void addNode(T&& node) {
    if (pushFront_)
      nodes_.push_front(std::move(node));
    else
      nodes_.push_back(std::move(node));
  }

  // Folds the n front nodes into a new node of the kind, the front one as
  // the last child, and adds it. 0 <= n <= nodeCount().
  void createNaryOperation(Symbol::TType kind, int n) {
    assert(n >= 0 && static_cast<std::size_t>(n) <= nodes_.size());
    // The n front nodes, the front one last: walk back from the n-th one.
    // Moved, not copied, so a chain of k operations costs O(k), not O(k^2).
    auto const end = std::next(nodes_.begin(), n);
    std::vector<T> children;
    children.reserve(static_cast<std::size_t>(n));
    for (auto it = end; it != nodes_.begin();) children.push_back(std::move(*--it));
    nodes_.erase(nodes_.begin(), end);
    int const value = kind == Symbol::TRUE ? 1 : kind == Symbol::FALSE ? 0 : -1;
    T folded(kind, std::string(), value, std::move(children));
    resetParam();
    addNode(std::move(folded));
  }

  std::size_t nodeCount() const { return nodes_.size(); }
  bool pushFront() const { return pushFront_; }
  void setPushFront(bool front) { pushFront_ = front; }

  // Drops the nodes added after the list held `count` nodes (the newest
  // end of the list); nothing when it holds no more.
  void dropNewest(std::size_t count) {
    while (nodes_.size() > count) {
      if (pushFront_)
        nodes_.pop_front();
      else
        nodes_.pop_back();
    }
  }

  // Empties the list and sets the parameter counter to 0.
  void reset() {
    nodes_.clear();
    nrParam_ = 0;
  }

 protected:
  std::list<T> nodes_;
  Symbol::TType lastSymbol_ = Symbol::NONE;
  bool pushFront_ = true;
  int nrParam_ = 0;
};

}  // namespace quor::misc
