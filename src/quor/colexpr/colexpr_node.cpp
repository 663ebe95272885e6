#include <quor/colexpr/colexpr_node.h>

#include <cstdint>
#include <ostream>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/string_builder.h>
#include <quor/colexpr/tree/tree_traversal.h>

namespace quor::colexpr {

namespace {

// Printed names, indexed by kind + 2.
constexpr const char* kKindNames[] = {
    "Symbol::NONE",
    "Symbol::DEFAULT",
    "Symbol::IDENT",
    "Symbol::INTEGER",
    "Symbol::DOUBLE",
    "++",
    "--",
    "Symbol::SEPARATOR",
    "Symbol::EXPRESSION",
    "Symbol::GUARD_EXPRESSION",
    "Symbol::VALUE_EXPRESSION",
    "Symbol::COLORSET_DEFINITION",
    "Symbol::TUPLE",
    "Symbol::FUNCTION_CALL",
    "Symbol::SUBRANGE",
    "+",
    "*",
    "PROD",
    "SUM",
    "/",
    "%",
    "^",
    "-",
    "PRED",
    "SUCC",
    "UMINUS",
    "UNION",
    "INTERSECTION",
    "DIFFERENCE",
    "==",
    "!=",
    "<=",
    ">=",
    "<",
    ">",
    "!",
    "&&",
    "||",
    "^",
    "->",
    "<-",
    "<->",
    "Symbol::ELEM",
    "all",
    "auto",
    "Symbol::STRING",
    "SUBSTR",
    "CONCAT",
    "LENGTH",
    "DOT",
    "dot",
    "true",
    "false",
};

static_assert(sizeof kKindNames / sizeof kKindNames[0] == Symbol::FALSE - Symbol::NONE + 1,
              "one printed name per kind");

}  // namespace

std::string kindName(Symbol::TType kind) {
  int const k = static_cast<int>(kind);
  return k >= Symbol::NONE && k <= Symbol::FALSE ? kKindNames[k - Symbol::NONE] : "";
}

std::ostream& operator<<(std::ostream& os, Symbol::TType const& kind) {
  return os << kindName(kind);
}

colexpr_node::colexpr_node() : type_(Symbol::NONE), value_(0) {}

colexpr_node::colexpr_node(std::string const& literal) : type_(Symbol::STRING), value_(literal) {}

colexpr_node::colexpr_node(Symbol::TType kind, std::string text, value_type value,
                           std::vector<colexpr_node> children)
    : type_(kind),
      text_(std::move(text)),
      value_(std::move(value)),
      children_(std::move(children)) {}

namespace {
// The nodes copied, over all copies: an inlined tree of 10^6 nodes is
// copied for seconds, piece by piece, so that a poll every 65536 nodes
// sees a signal within milliseconds.
std::uint32_t nodesCopied = 0;

colexpr_node::value_type copiedValue(colexpr_node::value_type const& value, bool metered) {
  if (!metered) return value;
  if (std::string const* text = boost::get<std::string>(&value))
    return quor::aux::work::copy(*text);
  return value;
}
}  // namespace

colexpr_node::colexpr_node(ShallowTag, colexpr_node const& other, bool metered)
    : type_(other.type_), text_(other.text_), value_(copiedValue(other.value_, metered)) {}

colexpr_node::colexpr_node(colexpr_node const& other)
    : type_(other.type_), text_(other.text_), value_(other.value_) {
  copyChildren(other, false);
}

colexpr_node colexpr_node::meteredCopy(colexpr_node const& other) {
  colexpr_node copy(ShallowTag{}, other, true);
  copy.copyChildren(other, true);
  return copy;
}

void colexpr_node::copyChildren(colexpr_node const& other, bool metered) {
  if (other.children_.empty()) return;
  // Pairs of (source, copy) whose children are still to be copied. A copy's
  // child vector is filled completely before any pointer into it is taken.
  std::vector<std::pair<colexpr_node const*, colexpr_node*>> work;
  work.emplace_back(&other, this);
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    dst->children_.reserve(src->children_.size());
    for (colexpr_node const& c : src->children_) {
      if ((++nodesCopied & 0xFFFF) == 0) quor::aux::pollStop(QUOR_ORIGIN);
      dst->children_.push_back(colexpr_node(ShallowTag{}, c, metered));
    }
    for (std::size_t i = 0; i < src->children_.size(); ++i)
      if (!src->children_[i].children_.empty())
        work.emplace_back(&src->children_[i], &dst->children_[i]);
  }
}

colexpr_node::colexpr_node(colexpr_node&& other) noexcept
    : type_(other.type_),
      text_(std::move(other.text_)),
      value_(std::move(other.value_)),
      children_(std::move(other.children_)) {
  other.children_.clear();
}

colexpr_node& colexpr_node::operator=(colexpr_node const& other) {
  if (this != &other) {
    colexpr_node copy(other);
    swap(copy);
  }
  return *this;
}

colexpr_node& colexpr_node::operator=(colexpr_node&& other) noexcept {
  if (this != &other) {
    // Moved out first: `other` may lie inside this node's subtree, which the
    // old value (destroyed with `old`) still owns.
    colexpr_node old(std::move(other));
    swap(old);
  }
  return *this;
}

colexpr_node::~colexpr_node() {
  bool deep = false;
  for (colexpr_node const& c : children_)
    if (!c.children_.empty()) {
      deep = true;
      break;
    }
  if (!deep) return;
  // Take the child vectors apart level by level, so that no destructor below
  // this one has children of its own to destroy. Only vectors move; the
  // nodes stay where they are until their vector goes.
  std::vector<std::vector<colexpr_node>> work;
  work.push_back(std::move(children_));
  children_.clear();
  while (!work.empty()) {
    std::vector<colexpr_node> level = std::move(work.back());
    work.pop_back();
    for (colexpr_node& c : level)
      if (!c.children_.empty()) {
        work.push_back(std::move(c.children_));
        c.children_.clear();
      }
  }
}

void colexpr_node::swap(colexpr_node& other) noexcept {
  std::swap(type_, other.type_);
  text_.swap(other.text_);
  value_.swap(other.value_);
  children_.swap(other.children_);
}

std::string colexpr_node::toString() const {
  stringBuilder printer;
  quor::misc::visitor_complete_tree<stringBuilder>(printer).visit_(*this);
  return printer.stream().take();
}

std::string colexpr_node::linearise() const {
  linearisingStringBuilder printer;
  quor::misc::visitor_complete_tree<stringBuilder>(printer).visit_(*this);
  return printer.stream().take();
}

std::string colexpr_node::symbolize() const {
  symbolStringBuilder printer;
  quor::misc::visitor_complete_tree<symbolStringBuilder>(printer).visit_(*this);
  return printer.stream().take();
}

}  // namespace quor::colexpr
