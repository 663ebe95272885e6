#include <quor/functions/rfdags.h>

#include <cstdio>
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
// Diagnostic names.

namespace {

constexpr const char* kUnknownOp = "unkown op";

const char* symbolName(std::int32_t t) {
  switch (t) {
    case Symbol::FUNCTION:
      return "FUNCTION";
    case Symbol::VALUE:
      return " VALUE ";
    case Symbol::IDENT:
      return "IDENT ";
    case Symbol::ADD:
      return "+";
    case Symbol::MUL:
      return "*";
    case Symbol::PROD:
      return "PROD";
    case Symbol::SUM:
      return "SUM";
    case Symbol::MASSACTION:
      return "MassAction";
    case Symbol::DIV:
      return "/";
    case Symbol::MOD:
      return "%";
    case Symbol::MINUS:
      return "-";
    case Symbol::BIOLEVEL:
      return "BIOLEVEL";
    case Symbol::LINLOG:
      return "linlog";
    case Symbol::NLINLOG:
      return "nlinlog";
    case Symbol::BINOMIAL:
      return "BINOMIAL";
    case Symbol::POW:
      return "POW";
    case Symbol::SQR:
      return "SQR";
    case Symbol::SQRT:
      return "SQRT";
    case Symbol::SIN:
      return "SIN";
    case Symbol::ASIN:
      return "ASIN";
    case Symbol::ABS:
      return "ABS";
    case Symbol::CEIL:
      return "CEIL";
    case Symbol::FLOOR:
      return "FLOOR";
    case Symbol::EXP:
      return "EXP";
    case Symbol::COS:
      return "COS";
    case Symbol::ACOS:
      return "ACOS";
    case Symbol::TAN:
      return "TAN";
    case Symbol::ATAN:
      return "ATAN";
    case Symbol::LOG:
      return "LOG";
    case Symbol::LOG10:
      return "LOG10";
    case Symbol::MIN:
      return "MIN";
    case Symbol::MAX:
      return "MAX";
    case Symbol::PRED:
      return "PRED";
    case Symbol::SUCC:
      return "SUCC";
    case Symbol::HASH:
      return "#";
    case Symbol::ENUM:
      return " ENUM ";
    case Symbol::MOVE2DGRID:
      return "MOVE2DGRID";
    case Symbol::COUNTXY:
      return "COUNTXY";
    case Symbol::PARAM:
      return "PARAM";
    case Symbol::TIME:
      return "TIME";
    case Symbol::DERIVATIVE:
      return "DERIVATIVE";
    case Symbol::DERIVATIVE2:
      return "DERIVATIVE2";
    case Symbol::DETERMISTIC:
      return "DETERMISTIC";
    case Symbol::SCHEDULED:
      return "SCHEDULED";
    default:
      return kUnknownOp;
  }
}

// ---------------------------------------------------------------------------
// Text forms.

enum class Form : unsigned char {
  Fixed,   // open c0 sep c1 ... sep c(n-1) close, exactly n children printed
  Joined,  // open children-joined-by-sep close, at least one child
  Error,   // "error" and every child, nothing between
  Nothing,
  Ident,
  Value,
  Literal,  // open only
  Lookup,
  Count,
};

struct Layout {
  Form form;
  const char* open;
  const char* sep;
  const char* close;
  unsigned n;
  // open is preceded by the node's name (FUNCTION, VARDEF).
  bool named;
};

constexpr Layout kError{Form::Error, "error", "", "", 0, false};

constexpr Layout fixed(const char* open, const char* sep, const char* close, unsigned n) {
  return Layout{Form::Fixed, open, sep, close, n, false};
}
constexpr Layout unary(const char* open) { return fixed(open, "", ")", 1); }
constexpr Layout infix(const char* op) { return fixed("(", op, ")", 2); }
constexpr Layout joined(const char* open, const char* sep, const char* close) {
  return Layout{Form::Joined, open, sep, close, 0, false};
}

Layout layoutOf(std::int32_t t) {
  switch (t) {
    case Symbol::FUNCTION:
      return Layout{Form::Joined, "(", ", ", ")", 0, true};
    case Symbol::VALUE:
      return Layout{Form::Value, "", "", "", 0, false};
    case Symbol::IDENT:
    case Symbol::KIND_3:
    case Symbol::KIND_6:
      return Layout{Form::Ident, "", "", "", 0, false};
    case Symbol::LOOKUP:
      return Layout{Form::Lookup, "", "", "", 0, false};
    case Symbol::ADD:
      return joined("(", " + ", ")");
    case Symbol::MUL:
      return joined("(", " * ", ")");
    case Symbol::PROD:
      return joined("prod(", ", ", ")");
    case Symbol::SUM:
      return joined("sum(", ", ", ")");
    case Symbol::MASSACTION:
      return unary("MassAction(");
    case Symbol::DIV:
      return infix("/");
    case Symbol::MOD:
      return infix("%");
    case Symbol::MINUS:
      return infix("-");
    case Symbol::UMINUS:
      return unary("(-");
    case Symbol::BIOMASS:
      return unary("MassAction(");
    case Symbol::BIOLEVEL:
      return fixed("LevelInterpretation(", ",", ")", 2);
    case Symbol::LINLOG:
      return unary("linlog(");
    case Symbol::NLINLOG:
      return unary("nlinlog(");
    case Symbol::BINOMIAL:
      return fixed("binomial(", ",", ")", 2);
    case Symbol::POW:
      return fixed("pow(", ",", ")", 2);
    case Symbol::SQR:
      return unary("sqr(");
    case Symbol::SQRT:
      return unary("sqrt(");
    case Symbol::SIN:
      return unary("sin(");
    case Symbol::ASIN:
      return unary("asin(");
    case Symbol::ABS:
      return unary("abs(");
    case Symbol::CEIL:
      return unary("ceil(");
    case Symbol::FLOOR:
      return unary("floor(");
    case Symbol::EXP:
      return unary("exp(");
    case Symbol::COS:
      return unary("cos(");
    case Symbol::ACOS:
      return unary("acos(");
    case Symbol::TAN:
      return unary("tan(");
    case Symbol::ATAN:
      return unary("atan(");
    case Symbol::LOG:
      return unary("log(");
    case Symbol::LOG10:
      return unary("log10(");
    case Symbol::EQ:
      return infix("=");
    case Symbol::NEQ:
      return infix("!=");
    case Symbol::LEQ:
      return infix("<=");
    case Symbol::GEQ:
      return infix(">=");
    case Symbol::LESS:
      return infix("<");
    case Symbol::GREAT:
      return infix(">");
    case Symbol::NOT:
      return fixed("!", "", "", 1);
    case Symbol::AND:
      return infix("&");
    case Symbol::OR:
      return infix("|");
    case Symbol::KIND_46:
      return Layout{Form::Nothing, "", "", "", 0, false};
    case Symbol::IMPLIES:
      return infix("->");
    case Symbol::IMPLIED_BY:
      return infix("<-");
    case Symbol::EQUIVALENT:
      return infix("<->");
    case Symbol::MIN:
      return joined("min(", ", ", ")");
    case Symbol::MAX:
      return joined("max(", ", ", ")");
    case Symbol::HASH:
      return joined("#(", ", ", ")");
    case Symbol::MOVE2DGRID:
      return fixed("Move2DGrid(", ",", ")", 5);
    case Symbol::COUNTXY:
      return fixed("CountXY(", ",", ")", 6);
    case Symbol::TIME:
      return Layout{Form::Literal, "time", "", "", 0, false};
    case Symbol::DERIVATIVE:
      return unary("d(");
    case Symbol::DERIVATIVE2:
      return unary("d2(");
    case Symbol::IMMEDIATE:
      return unary("ImmediateFiring(");
    case Symbol::DETERMISTIC:
      return unary("DeterministicFiring(");
    case Symbol::SCHEDULED:
      return fixed("ScheduledFiring(", ",", ")", 3);
    case Symbol::REGEX:
      return Layout{Form::Literal, "@{", "", "}@", 0, true};
    case Symbol::VARDEF:
      return Layout{Form::Joined, " = { ", ", ", "}", 0, true};
    case Symbol::COUNT:
      return Layout{Form::Count, "count(", "", ")", 0, false};
    case Symbol::EQUAL_SUFFIX:
      return joined("EQS(", ",", ")");
    case Symbol::SUFFIX:
      return fixed("", ":", "", 2);
    default:
      return kError;
  }
}

void appendNumber(std::string& out, double v) {
  if (v > std::numeric_limits<double>::max()) {
    out += "oo";
    return;
  }
  // "%g" is the default floating-point formatting of a stream: six
  // significant digits, trailing zeros dropped, nan/-nan/-inf spelled alike.
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%g", v);
  out.append(buf, static_cast<std::size_t>(n));
}

// How many children a node of this layout prints, after checking that the
// children its text names exist.
std::size_t printedChildren(Layout const& l, RFDAGS const& node) {
  std::size_t have = node.children_.size();
  switch (l.form) {
    case Form::Fixed:
      if (have < l.n) (void)node.children_.at(l.n - 1);
      return l.n;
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

std::ostream& printSymbol(Symbol::TType type, std::ostream& os) { return os << symbolName(type); }

std::string RFDAGS::toString() const {
  std::string out;
  std::vector<PrintFrame> stack;
  auto enter = [&](RFDAGS const& node) {
    Layout l = layoutOf(node.type_);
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
