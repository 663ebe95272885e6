#pragma once
// A whole parsed expression: its root node. It adds no members, so an
// expression and its root convert into each other by copying (or moving).

#include <utility>

namespace quor::misc {

template <class T>
class expression : public T {
 public:
  expression() = default;
  expression(T const& root) : T(root) {}
  expression(T&& root) : T(std::move(root)) {}
};

}  // namespace quor::misc
