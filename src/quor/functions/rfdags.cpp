#include <quor/functions/rfdags.h>

#include <quor/functions/node_kinds.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quor::functions {

// ---------------------------------------------------------------------------
// Construction, copy and destruction without recursion.

RFDAGS::RFDAGS() : type_(static_cast<Symbol::TType>(-1)), value_(0.0), varId_(kUnsetVarId) {}

RFDAGS::RFDAGS(Symbol::TType type, unsigned id) : type_(type), value_(0.0), varId_(id) {}

RFDAGS::RFDAGS(ShallowTag, RFDAGS const& other)
    : type_(other.type_), value_(other.value_), name_(other.name_), varId_(other.varId_) {}

RFDAGS::RFDAGS(RFDAGS const& other)
    : type_(other.type_), value_(other.value_), name_(other.name_), varId_(other.varId_) {
  if (other.children_.empty()) return;
  // Pairs of (source, copy) whose children are still to be copied. Each
  // copy's child vector is filled completely before any pointer into it is
  // taken, so the pointers stay valid.
  std::vector<std::pair<RFDAGS const*, RFDAGS*>> work;
  work.emplace_back(&other, this);
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    dst->children_.reserve(src->children_.size());
    for (RFDAGS const& c : src->children_) dst->children_.push_back(RFDAGS(ShallowTag{}, c));
    for (std::size_t i = 0; i < src->children_.size(); ++i)
      if (!src->children_[i].children_.empty())
        work.emplace_back(&src->children_[i], &dst->children_[i]);
  }
}

RFDAGS::RFDAGS(RFDAGS&& other) noexcept
    : children_(std::move(other.children_)),
      type_(other.type_),
      value_(other.value_),
      name_(std::move(other.name_)),
      varId_(other.varId_) {
  other.children_.clear();
}

RFDAGS& RFDAGS::operator=(RFDAGS const& other) {
  if (this != &other) {
    RFDAGS tmp(other);
    swap(tmp);
  }
  return *this;
}

RFDAGS& RFDAGS::operator=(RFDAGS&& other) noexcept {
  if (this != &other) {
    // Move out first: `other` may live inside this node's subtree, which the
    // old value (destroyed with tmp) still owns.
    RFDAGS tmp(std::move(other));
    swap(tmp);
  }
  return *this;
}

RFDAGS::~RFDAGS() {
  bool deep = false;
  for (RFDAGS const& c : children_)
    if (!c.children_.empty()) {
      deep = true;
      break;
    }
  if (!deep) return;
  // Detach the subtree level by level so that no destructor below this one
  // has children of its own to destroy.
  std::vector<RFDAGS> work = std::move(children_);
  children_.clear();
  while (!work.empty()) {
    RFDAGS node = std::move(work.back());
    work.pop_back();
    for (RFDAGS& c : node.children_) work.push_back(std::move(c));
    node.children_.clear();
  }
}

void RFDAGS::swap(RFDAGS& other) noexcept {
  children_.swap(other.children_);
  std::swap(type_, other.type_);
  std::swap(value_, other.value_);
  name_.swap(other.name_);
  std::swap(varId_, other.varId_);
}

// ---------------------------------------------------------------------------
// Text forms; each kind's layout is in the node-kind table.

std::string numberText(double v) {
  if (v > std::numeric_limits<double>::max()) return "oo";
  if (!std::isfinite(v)) {
    // nan, -nan and -inf spelled as a stream spells them.
    char buf[8];
    int const n = std::snprintf(buf, sizeof buf, "%g", v);
    return std::string(buf, static_cast<std::size_t>(n));
  }
  // The fewest significant digits that read back as v (also for a
  // subnormal, where six digits may hold more than the double does:
  // 3.3e-320, not 3.29986e-320), laid out as "%g" lays out a number: fixed
  // while the exponent is from -4 to below the digits shown, at least six.
  char sci[32];
  auto const end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  char const* const e = std::find(sci, end, 'e');
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
  std::string digits;
  for (char const* c = sci; c != e; ++c)
    if (*c >= '0' && *c <= '9') digits += *c;
  int const count = static_cast<int>(digits.size());
  if (exponent < -4 || exponent >= std::max(6, count)) return std::string(sci, end);
  std::string text = std::signbit(v) ? "-" : "";
  if (exponent < 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
  } else if (exponent + 1 >= count) {
    text += digits;
    text.append(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    text.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    text += '.';
    text.append(digits, static_cast<std::size_t>(exponent + 1), std::string::npos);
  }
  return text;
}

namespace {

using Form = TextForm;
using Layout = TextLayout;

void appendNumber(std::string& out, double v) { out += numberText(v); }

// How many children a node of this layout prints, after checking that the
// children its text names exist.
std::size_t printedChildren(Layout const& l, RFDAGS const& node) {
  std::size_t have = node.children_.size();
  switch (l.form) {
    case Form::Fixed:
      if (have < l.count) (void)node.children_.at(l.count - 1);
      return l.count;
    case Form::Joined:
    case Form::Lookup:
    case Form::Count:
      (void)node.children_.at(0);
      return have;
    case Form::Error:
      return have;
    default:
      return 0;
  }
}

void appendOpen(std::string& out, Layout const& l, RFDAGS const& node) {
  switch (l.form) {
    case Form::Ident:
      if (node.name_.empty()) {
        out += "p_";
        out += std::to_string(node.varId_);
      } else {
        out += node.name_;
      }
      return;
    case Form::Value:
      appendNumber(out, node.value_);
      return;
    case Form::Nothing:
      return;
    case Form::Literal:
      out += l.open;
      if (l.named) {
        out += node.name_;
        out += l.close;
      }
      return;
    default:
      if (l.named) out += node.name_;
      out += l.open;
  }
}

// Text before child i of a node (i counts every child, printed or not).
// Answers false when the child is left out of the text.
bool appendBefore(std::string& out, Layout const& l, RFDAGS const& node, std::size_t i) {
  switch (l.form) {
    case Form::Lookup:
      if (i % 2 == 1) out += "{";
      return true;
    case Form::Count:
      if (i == 0) return true;
      if (node.children_[i].type_ == Symbol::KIND_72) return false;
      out += node.children_[i].type_ == Symbol::VARDEF ? ", " : ": ";
      return true;
    default:
      if (i > 0) out += l.sep;
      return true;
  }
}

void appendAfter(std::string& out, Layout const& l, std::size_t i) {
  if (l.form == Form::Lookup && i % 2 == 1) out += "}";
}

struct PrintFrame {
  RFDAGS const* node;
  Layout layout;
  std::size_t count;  // children printed
  std::size_t next;   // next child index
};

}  // namespace

std::ostream& printSymbol(Symbol::TType type, std::ostream& os) {
  return os << nodeKind(type).symbol;
}

std::string RFDAGS::toString() const {
  std::string out;
  std::vector<PrintFrame> stack;
  auto enter = [&](RFDAGS const& node) {
    Layout const& l = nodeKind(node.type_).text;
    std::size_t count = printedChildren(l, node);
    appendOpen(out, l, node);
    stack.push_back(PrintFrame{&node, l, count, 0});
  };
  enter(*this);
  while (!stack.empty()) {
    PrintFrame& f = stack.back();
    if (f.next < f.count) {
      std::size_t i = f.next++;
      if (!appendBefore(out, f.layout, *f.node, i)) continue;
      enter(f.node->children_[i]);
      continue;
    }
    // All children done: close this node, then the parent's text after it.
    Layout done = f.layout;
    switch (done.form) {
      case Form::Fixed:
      case Form::Joined:
      case Form::Count:
        out += done.close;
        break;
      default:
        break;
    }
    stack.pop_back();
    if (!stack.empty()) appendAfter(out, stack.back().layout, stack.back().next - 1);
  }
  return out;
}

}  // namespace quor::functions
