#include <quor/functions/repr/reduce.h>

#include <quor/functions/node_kinds.h>

#include <iterator>
#include <utility>

namespace quor::functions {

namespace {

RFDAGS valueNode(double c) {
  RFDAGS v(Symbol::VALUE, kUnsetVarId);
  v.value_ = c;
  return v;
}

// The scan shared by every rule. With kMove the operands are moved into
// `out` (the caller replaces the operand list afterwards); otherwise copied.
// Merged operands push their own operand range on a work stack.
template <class Op, bool kMove>
void scanOperands(std::vector<RFDAGS>& out, int& position, OperandIterator begin,
                  OperandIterator end) {
  using Rule = fold_rule<Op>;
  struct Range {
    OperandIterator cur, end;
  };
  std::vector<Range> ranges;
  ranges.push_back({begin, end});
  while (!ranges.empty()) {
    Range& r = ranges.back();
    if (r.cur == r.end) {
      ranges.pop_back();
      continue;
    }
    RFDAGS& o = *r.cur;
    ++r.cur;
    if (isConstantKind(o.type_)) {
      double const c = o.value_;
      if (c != Rule::neutral) {  // a NaN always differs
        if (position < 0) {
          out.push_back(valueNode(c));
          position = static_cast<int>(out.size() - 1);
        } else {
          out[position].value_ = Rule::combine(out[position].value_, c);
        }
      } else if (out.empty()) {
        out.push_back(valueNode(c));
        position = 0;
      }
    } else if (Rule::merges && o.type_ == Rule::merged) {
      ranges.push_back({o.children_.begin(), o.children_.end()});  // r is stale from here
    } else if constexpr (kMove) {
      out.push_back(std::move(o));
    } else {
      out.push_back(o);
    }
  }
}

template <class Op>
detail::FoldHint foldNode(RFDAGS& node, detail::FoldHint const* first) {
  using Rule = fold_rule<Op>;
  std::vector<RFDAGS> out;
  int position = -1;
  OperandIterator begin = node.children_.begin();
  OperandIterator const end = node.children_.end();
  if (Rule::merges && first != nullptr && first->valid && begin != end &&
      begin->type_ == Rule::merged && first->type == begin->type_ &&
      first->data == begin->children_.data() && first->size == begin->children_.size()) {
    // The first operand was folded just before and nothing changed it since:
    // its list is already what scanning it would give.
    out = std::move(begin->children_);
    position = first->position;
    ++begin;
  }
  scanOperands<Op, true>(out, position, begin, end);

  detail::FoldHint hint;
  if (out.size() == 1) {
    RFDAGS only = std::move(out.front());
    node.type_ = only.type_;
    node.varId_ = only.varId_;
    node.name_ = std::move(only.name_);
    node.value_ = only.value_;
    node.children_ = std::move(only.children_);
    return hint;
  }
  node.children_ = std::move(out);
  // A collected constant that came out neutral after the first place would
  // be dropped by a second scan: such a list is not in final form.
  bool const settled = position <= 0 || !(node.children_[position].value_ == Rule::neutral);
  if (Rule::merges && settled) {
    hint.valid = true;
    hint.type = node.type_;
    hint.data = node.children_.data();
    hint.size = node.children_.size();
    hint.position = position;
  }
  return hint;
}

}  // namespace

template <class Op>
void reduceCommutativeOP_<Op>::operator()(std::vector<RFDAGS>& out, int& position,
                                          OperandIterator begin, OperandIterator end) const {
  scanOperands<Op, false>(out, position, begin, end);
}

template <class Op>
void reduceNonCommutativeOP_<Op>::operator()(std::vector<RFDAGS>& out, int& position,
                                             OperandIterator begin, OperandIterator end) const {
  scanOperands<Op, false>(out, position, begin, end);
}

template struct reduceCommutativeOP_<sum>;
template struct reduceCommutativeOP_<prod>;
template struct reduceCommutativeOP_<max>;
template struct reduceCommutativeOP_<min>;
template struct reduceNonCommutativeOP_<minus>;
template struct reduceNonCommutativeOP_<divide>;

namespace detail {

FoldHint reduce(RFDAGS& node, FoldHint const* first) {
  switch (nodeKind(node.type_).fold) {
    case FoldRule::Sum:
      return foldNode<sum>(node, first);
    case FoldRule::Prod:
      return foldNode<prod>(node, first);
    case FoldRule::Max:
      return foldNode<max>(node, first);
    case FoldRule::Min:
      return foldNode<min>(node, first);
    case FoldRule::Minus:
      return foldNode<minus>(node, first);
    case FoldRule::Divide:
      return foldNode<divide>(node, first);
    case FoldRule::None:
      break;
  }
  return FoldHint{};
}

}  // namespace detail

void reduce(RFDAGS& node) { detail::reduce(node, nullptr); }

}  // namespace quor::functions
