#include <quor/functions/repr/sim_function.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>
#include <quor/functions/eval/frame_stack.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/node_kinds.h>
#include <quor/functions/repr/visitor.h>

namespace quor::functions {

Function::~Function() = default;

namespace {

using T = Symbol;

// The node's own text for an error report; a node too malformed to print
// reports no text rather than a range error.
std::string nodeText(RFDAGS const& node) {
  try {
    return node.toString();
  } catch (std::out_of_range const&) {
    return std::string();
  }
}

[[noreturn]] void refuse(RFDAGS const& node) {
  throw ForbiddenOperationException(QUOR_ORIGIN, node.type_, nodeText(node));
}

[[noreturn]] void tooFewOperands(RFDAGS const& node, std::size_t required) {
  throw InvalidArgumentNumberException(QUOR_ORIGIN, node.type_,
                                       static_cast<std::int32_t>(node.children_.size()),
                                       static_cast<std::int32_t>(required));
}

inline bool truth(double v) { return v != 0.0; }
inline double boolValue(bool b) { return b ? 1.0 : 0.0; }

// Truncation toward zero to 64 bits, low 32 bits as unsigned. A value
// without such a truncation (NaN, infinite, beyond 64 bits) becomes
// 0xFFFFFFFF, which no grid or coordinate of a sane model uses.
unsigned toIndex(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0xFFFFFFFFu;
  return static_cast<unsigned>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

// The integer remainder of the truncated operands, its sign that of a.
double remainder32(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  double ta = std::trunc(a);
  double tb = std::trunc(b);
  if (tb == 0.0) throw DivisionByZeroException(QUOR_ORIGIN);
  if (truncatesToInt(a) && truncatesToInt(b)) {
    auto ia = static_cast<std::int32_t>(ta);
    auto ib = static_cast<std::int32_t>(tb);
    if (ib == -1) return 0.0;  // also INT_MIN % -1, whose quotient does not fit
    return static_cast<double>(ia % ib);
  }
  // Beyond 32 bits: the exact remainder of the whole numbers (fmod is
  // exact); an infinite dividend has none and gives NaN.
  return std::fmod(ta, tb) + 0.0;
}

// Reads variable values, straight from the vector when the argument is the
// plain vector-based one (the common case), through the interface otherwise.
class VarReader {
 public:
  explicit VarReader(FunctionArgument* argument) : argument_(argument) {
    if (argument && typeid(*argument) == typeid(VectorBasedFunctionArgument))
      fast_ = &static_cast<VectorBasedFunctionArgument*>(argument)->values();
  }
  double operator()(unsigned id) const {
    if (fast_ && id < fast_->size()) return static_cast<double>((*fast_)[id]);
    if (!argument_)
      throw quor::exc::Exc(
          QUOR_ORIGIN, "no function argument to read variable id " + std::to_string(id) + " from");
    return static_cast<double>(argument_->get(id));
  }

 private:
  FunctionArgument* argument_;
  std::vector<unsigned> const* fast_ = nullptr;
};

// One node under evaluation.
using Frame = eval_frame<double, double>;

// How an evaluation values names. Plain: identifiers read the argument at
// their variable ids, and a call cannot be evaluated (the rate path, per
// binding). Named: every identifier and call is valued by a NamedEvaluation,
// which also sees every value made; a call's argument values wait on `args`
// until the call takes them.
struct Plain {
  static constexpr bool named = false;
};
struct Named {
  static constexpr bool named = true;
  NamedEvaluation* names = nullptr;
  std::vector<double> args;
};

template <class Policy>
class Evaluator {
 public:
  Evaluator(SimulatorFunction const& f, FunctionArgument* argument)
      : f_(f), argument_(argument), read_(argument) {}
  Evaluator(SimulatorFunction const& f, NamedEvaluation& names)
      : f_(f), argument_(nullptr), read_(nullptr) {
    policy_.names = &names;
  }

  double run(RFDAGS const& root) {
    double v = 0;
    if (RFDAGS const* first = enter(root, v)) stack_.walk(*this, first, v);
    return v;
  }

  // The first of the two steps of frame_stack::walk: either computes a
  // node that needs no child value (answers null with the value in v) or
  // pushes a frame for it and answers the child to evaluate first.
  RFDAGS const* enter(RFDAGS const& n, double& v) {
    if constexpr (Policy::named) {
      if (isNamedKind(n.type_)) {
        if (policy_.names->name(n, v)) {
          policy_.names->made(n, v);
          return nullptr;
        }
        if (n.children_.empty()) {
          v = policy_.names->call(n, nullptr, 0);
          policy_.names->made(n, v);
          return nullptr;
        }
        stack_.push().node = &n;
        return &n.children_[0];
      }
    }
    NodeKind const& k = nodeKind(n.type_);
    auto const& c = n.children_;
    switch (k.eval) {
      case EvalClass::Constant:
        v = n.value_;
        if constexpr (Policy::named) policy_.names->made(n, v);
        return nullptr;
      case EvalClass::Variable:
        v = read_(n.varId_);
        return nullptr;
      case EvalClass::ChildCount:
        v = static_cast<double>(c.size());
        return nullptr;
      case EvalClass::Operator:
        if (c.size() < k.evalOperands) tooFewOperands(n, k.evalOperands);
        stack_.push().node = &n;
        switch (k.first) {
          case FirstChild::C1:
            return &c[1];
          case FirstChild::Last:
            return &c.back();
          case FirstChild::C0:
            break;
        }
        return &c[0];
      case EvalClass::Lookup:
        // A lookup that variable binding rewrote into a grid lookup carries
        // it as KIND_5 last child; any other lookup cannot be evaluated.
        if (c.empty() || c.back().type_ != T::KIND_5 || c.back().children_.empty()) refuse(n);
        stack_.push().node = &n;
        return &c.back().children_.back();
      case EvalClass::Refused:
        break;
    }
    refuse(n);
  }

  // The two-operand logic: when c0 has the truth `decidesOn` the result is
  // `decided` and c1 is never evaluated; otherwise it is the truth of c1,
  // negated for the reverse implication.
  static RFDAGS const* shortCircuit(std::vector<RFDAGS> const& c, std::size_t step, double& v,
                                    bool decidesOn, double decided, bool negate) {
    if (step == 0) {
      if (truth(v) == decidesOn) {
        v = decided;
        return nullptr;
      }
      return &c[1];
    }
    v = boolValue(truth(v) != negate);
    return nullptr;
  }

  // The second step: consumes the value of the child just evaluated.
  // Answers the next child to evaluate, or null when the node is done; its
  // value is then in v.
  RFDAGS const* deliver(Frame& f, double& v) {
    RFDAGS const* next = combine(f, v);
    if constexpr (Policy::named)
      if (next == nullptr) policy_.names->made(*f.node, v);
    return next;
  }

  RFDAGS const* combine(Frame& f, double& v) {
    auto const& c = f.node->children_;
    std::uint32_t step = f.step++;
    if constexpr (Policy::named) {
      if (isNamedKind(f.node->type_)) {
        // A call's arguments, evaluated in order; then the call.
        policy_.args.push_back(v);
        if (f.step < c.size()) return &c[f.step];
        std::size_t const first = policy_.args.size() - c.size();
        v = policy_.names->call(*f.node, policy_.args.data() + first, c.size());
        policy_.args.resize(first);
        return nullptr;
      }
    }
    switch (f.node->type_) {
      case T::ADD:
      case T::SUM:
        f.acc = step == 0 ? v : f.acc + v;
        if (f.step < c.size()) return &c[f.step];
        v = f.acc;
        return nullptr;
      case T::MUL:
      case T::PROD:
        f.acc = step == 0 ? v : f.acc * v;
        if (f.step < c.size()) return &c[f.step];
        v = f.acc;
        return nullptr;
      case T::MIN:
        // A NaN never replaces the current value, and a NaN c0 stays.
        if (step == 0 || v < f.acc) f.acc = v;
        if (f.step < c.size()) return &c[f.step];
        v = f.acc;
        return nullptr;
      case T::MAX:
        if (step == 0 || v > f.acc) f.acc = v;
        if (f.step < c.size()) return &c[f.step];
        v = f.acc;
        return nullptr;
      case T::AND:
        return shortCircuit(c, step, v, false, 0.0, false);
      case T::OR:
        return shortCircuit(c, step, v, true, 1.0, false);
      case T::IMPLIES:
        return shortCircuit(c, step, v, false, 1.0, false);
      case T::IMPLIED_BY:
        return shortCircuit(c, step, v, true, 1.0, true);
      case T::DIV:
      case T::MOD:
      case T::MINUS:
      case T::EQ:
      case T::NEQ:
      case T::LEQ:
      case T::GEQ:
      case T::LESS:
      case T::GREAT:
      case T::KIND_46:
      case T::EQUIVALENT:
        if (step == 0) {
          f.acc = v;
          return &c[1];
        }
        v = binary(f.node->type_, f.acc, v);
        return nullptr;
      case T::POW:
      case T::BINOMIAL:
        // c1 came first; now c0.
        if (step == 0) {
          f.aux = v;
          return &c[0];
        }
        v = f.node->type_ == T::POW ? std::pow(v, f.aux) : f_.BinomialCoefficient(v, f.aux);
        return nullptr;
      case T::MOVE2DGRID:
        if (step == 0) {
          f.aux = static_cast<double>(toIndex(v));  // y, exact as a double
          return &c[0];
        }
        if (step == 1) {
          unsigned y = static_cast<unsigned>(f.aux);
          f.acc = static_cast<double>(f_.Move2DGrid(toIndex(v), y, c[2], c[3]));
          return &c[4];
        }
        v = v * read_(static_cast<unsigned>(f.acc));
        return nullptr;
      case T::COUNTXY:
        if (step == 0) {
          f.aux = static_cast<double>(toIndex(v));
          return &c[0];
        }
        v = f_.CountXY(toIndex(v), static_cast<unsigned>(f.aux), c[2], c[3], c[4], c[5], argument_);
        return nullptr;
      case T::COUNT:
      case T::KIND_72:
      case T::LOOKUP:
        return nullptr;
      default:
        v = unary(f.node->type_, v);
        return nullptr;
    }
  }

  double binary(std::int32_t t, double a, double b) const {
    switch (t) {
      case T::DIV:
        return a / b;
      case T::MOD:
        return remainder32(a, b);
      case T::MINUS:
        return a - b;
      case T::EQ:
        return boolValue(a == b);
      case T::NEQ:
        return boolValue(!(a == b));
      case T::LEQ:
        return boolValue(a <= b);
      case T::GEQ:
        return boolValue(a >= b);
      case T::LESS:
        return boolValue(a < b);
      case T::GREAT:
        return boolValue(a > b);
      case T::KIND_46:
        return boolValue(truth(a) != truth(b));
      default:
        return boolValue(truth(a) == truth(b));  // EQUIVALENT
    }
  }

  double unary(std::int32_t t, double v) const {
    switch (t) {
      case T::UMINUS:
        return -v;
      case T::LINLOG:
        return f_.LinLog(v, argument_);
      case T::NLINLOG:
        return f_.NLinLog(v, argument_);
      case T::SQR:
        return v * v;
      case T::SQRT:
        return std::sqrt(v);
      case T::SIN:
        return std::sin(v);
      case T::ASIN:
        return std::asin(v);
      case T::ABS:
        return std::fabs(v);
      case T::CEIL:
        return std::ceil(v);
      case T::FLOOR:
        return std::floor(v);
      case T::EXP:
        return std::exp(v);
      case T::COS:
        return std::cos(v);
      case T::ACOS:
        return std::acos(v);
      case T::TAN:
        return std::tan(v);
      case T::ATAN:
        return std::atan(v);
      case T::LOG:
        return std::log(v);
      case T::LOG10:
        return std::log10(v);
      default:
        return boolValue(!truth(v));  // NOT
    }
  }

  SimulatorFunction const& f_;
  FunctionArgument* argument_;
  VarReader read_;
  Policy policy_;
  frame_stack<Frame> stack_;
};

// Reads the first pair "_digits_digits" out of a grid cell's name.
bool readGridIndices(std::string const& name, unsigned& first, unsigned& second) {
  enum State { Seeking, AfterFirst, FirstNumber, AfterSecond, SecondNumber };
  State st = Seeking;
  std::size_t s1 = 0, e1 = 0, s2 = 0, e2 = name.size();
  bool ended = false;
  for (std::size_t i = 0; i < name.size() && !ended; ++i) {
    char ch = name[i];
    bool digit = ch >= '0' && ch <= '9';
    switch (st) {
      case Seeking:
        if (ch == '_') st = AfterFirst;
        break;
      case AfterFirst:
        if (digit) {
          st = FirstNumber;
          s1 = i;
        } else if (ch != '_') {
          st = Seeking;
        }
        break;
      case FirstNumber:
        if (ch == '_') {
          e1 = i;
          st = AfterSecond;
        } else if (!digit) {
          st = Seeking;
        }
        break;
      case AfterSecond:
        if (digit) {
          st = SecondNumber;
          s2 = i;
        } else if (ch != '_') {
          st = Seeking;
        }
        break;
      case SecondNumber:
        if (!digit) {
          e2 = i;
          ended = true;
        }
        break;
    }
  }
  if (st != SecondNumber) return false;
  // Values are kept modulo 2^32; beyond 64 bits stoul throws out_of_range.
  first = static_cast<unsigned>(std::stoul(name.substr(s1, e1 - s1)));
  second = static_cast<unsigned>(std::stoul(name.substr(s2, e2 - s2)));
  return true;
}

SimulatorFunction const& asSimulatorFunction(Function const& g) {
  auto const* sf = dynamic_cast<SimulatorFunction const*>(&g);
  if (!sf)
    throw quor::exc::Exc(QUOR_ORIGIN, "function arithmetic needs a graph function as operand");
  return *sf;
}

RFDAGS valueNode(double x) {
  RFDAGS n(T::VALUE, kUnsetVarId);
  n.value_ = x;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

SimulatorFunction::SimulatorFunction(double x) : root_(valueNode(x)) {}

SimulatorFunction::SimulatorFunction(RFDAGS const& node) : root_(node) {}

SimulatorFunction::SimulatorFunction(SimulatorFunction const& other)
    : FunctionImpl<SimulatorFunction>(other), root_(other.root_), auxValues_(other.auxValues_) {}

SimulatorFunction& SimulatorFunction::operator=(SimulatorFunction const& other) {
  if (this != &other) {
    root_ = other.root_;
    auxValues_ = other.auxValues_;
  }
  return *this;
}

SimulatorFunction::~SimulatorFunction() = default;

SimulatorFunction* createSimulatorFunction(RFDAGS const& node) {
  return new SimulatorFunction(node);
}

// ---------------------------------------------------------------------------
// Evaluation.

double SimulatorFunction::compute(FunctionArgument* argument, unsigned) const {
  return compute_(root_, argument);
}

double SimulatorFunction::compute_(RFDAGS const& node, FunctionArgument* argument) const {
  Evaluator<Plain> ev(*this, argument);
  return ev.run(node);
}

double SimulatorFunction::computeNamed(RFDAGS const& node, NamedEvaluation& names) const {
  Evaluator<Named> ev(*this, names);
  return ev.run(node);
}

void SimulatorFunction::SetValues(std::vector<unsigned> const& values) const {
  auxValues_ = values;
}

double SimulatorFunction::MassAction(double, FunctionArgument*) const {
  throw ForbiddenOperationException(QUOR_ORIGIN, T::MASSACTION, toString());
}

double SimulatorFunction::LevelInterpretation(double, double, FunctionArgument*) const {
  throw ForbiddenOperationException(QUOR_ORIGIN, T::BIOLEVEL, toString());
}

double SimulatorFunction::BinomialCoefficient(double n, double k) const {
  return quor::aux::binomialCoefficient(n, k);
}

double SimulatorFunction::GetConstantValue(FunctionArgument* argument) const {
  if (root_.type_ != T::MASSACTION && root_.type_ != T::BIOMASS) return 0.0;
  if (root_.children_.empty()) tooFewOperands(root_, 1);
  return compute_(root_.children_[0], argument);
}

// ---------------------------------------------------------------------------
// Grid lookup, agent count, lin-log.

void SimulatorFunction::InitMove2DGrid(RFDAGS const& first, RFDAGS const& last) const {
  auxValues_.assign(5, 0u);
  auxValues_[0] = first.varId_;
  unsigned a = 0, b = 0;
  // A failed scan empties the table again, so that a later lookup retries
  // instead of using half-filled bounds.
  try {
    if (!readGridIndices(first.name_, a, b))
      throw quor::exc::Exc(QUOR_ORIGIN, "wrong formula Move2DGrid\n");
    auxValues_[1] = a;
    auxValues_[2] = b;
    if (!readGridIndices(last.name_, a, b))
      throw quor::exc::Exc(QUOR_ORIGIN, "wrong formula Move2DGrid\n");
    auxValues_[3] = a;
    auxValues_[4] = b;
  } catch (...) {
    auxValues_.clear();
    throw;
  }
}

unsigned SimulatorFunction::Move2DGrid(unsigned x, unsigned y, RFDAGS const& first,
                                       RFDAGS const& last) const {
  if (auxValues_.empty()) InitMove2DGrid(first, last);
  if (auxValues_.size() < 5)
    throw quor::exc::Exc(QUOR_ORIGIN, "Move2DGrid: grid table not initialized correctly\n");
  unsigned base = auxValues_[0], xmin = auxValues_[1], ymin = auxValues_[2], xmax = auxValues_[3],
           ymax = auxValues_[4];
  if (xmin <= x && x <= xmax && ymin <= y && y <= ymax)
    return base + (x - xmin) * (ymax - ymin + 1u) + (y - ymin);
  throw quor::exc::Exc(QUOR_ORIGIN, "Move2DGrid: index out of bounds\n");
}

double SimulatorFunction::CountXY(unsigned x, unsigned y, RFDAGS const& xFirst, RFDAGS const& xLast,
                                  RFDAGS const& yFirst, RFDAGS const&,
                                  FunctionArgument const* argument) const {
  unsigned f = xFirst.varId_, l = xLast.varId_, g = yFirst.varId_;
  // An unbound coordinate family has no agents.
  if (f == kUnsetVarId || l == kUnsetVarId || g == kUnsetVarId) return 0.0;
  if (l < f) return 0.0;
  if (!argument)
    throw quor::exc::Exc(QUOR_ORIGIN, "CountXY: no function argument to read agents from");
  unsigned count = 0;
  for (std::uint64_t i = f; i <= l; ++i) {
    auto id = static_cast<unsigned>(i);
    if (argument->get(id) == x && argument->get(g + (id - f)) == y) ++count;
  }
  return static_cast<double>(count);
}

double SimulatorFunction::LinLog(double x, FunctionArgument const* argument) const {
  std::size_t n = auxValues_.size();
  if (n == 0 || n % 3 != 0) throw quor::exc::Exc(QUOR_ORIGIN, "linlog not initialized correctly!");
  if (!argument)
    throw quor::exc::Exc(QUOR_ORIGIN, "linlog: no function argument to read variables from");
  double factor = 1.0;
  for (std::size_t i = 0; i < n; i += 3) {
    double v = static_cast<double>(argument->get(auxValues_[i]));
    double r = static_cast<double>(auxValues_[i + 1]);
    double e = static_cast<double>(auxValues_[i + 2]);
    factor = factor + e * std::log(v / r);
  }
  return x * factor;
}

double SimulatorFunction::NLinLog(double x, FunctionArgument const* argument) const {
  double r = LinLog(x, argument);
  return r < 0.0 ? 0.0 : r;
}

// ---------------------------------------------------------------------------
// Arithmetic, comparison and copying.

namespace {

void growRoot(RFDAGS& root, Symbol::TType kind, RFDAGS&& right) {
  RFDAGS op(kind, kUnsetVarId);
  op.children_.reserve(2);
  op.children_.push_back(std::move(root));
  op.children_.push_back(std::move(right));
  root = std::move(op);
}

bool equalTrees(RFDAGS const& a, RFDAGS const& b) {
  std::vector<std::pair<RFDAGS const*, RFDAGS const*>> work;
  work.emplace_back(&a, &b);
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->type_ != y->type_) return false;
    if (!(x->value_ == y->value_)) return false;
    if (x->varId_ != y->varId_) return false;
    if (x->name_ != y->name_) return false;
    if (x->children_.size() != y->children_.size()) return false;
    // Pushed in reverse so that pairs are compared in order.
    for (std::size_t i = x->children_.size(); i-- > 0;)
      work.emplace_back(&x->children_[i], &y->children_[i]);
  }
  return true;
}

}  // namespace

SimulatorFunction& SimulatorFunction::operator*=(double x) {
  growRoot(root_, T::MUL, valueNode(x));
  return *this;
}

SimulatorFunction& SimulatorFunction::operator/=(double x) {
  growRoot(root_, T::DIV, valueNode(x));
  return *this;
}

SimulatorFunction& SimulatorFunction::operator-=(double x) {
  growRoot(root_, T::MINUS, valueNode(x));
  return *this;
}

SimulatorFunction& SimulatorFunction::operator+=(double x) {
  growRoot(root_, T::ADD, valueNode(x));
  return *this;
}

// The operand's graph is copied before root_ changes, so f *= f works.
SimulatorFunction& SimulatorFunction::operator*=(Function const& g) {
  growRoot(root_, T::MUL, RFDAGS(asSimulatorFunction(g).root_));
  return *this;
}

SimulatorFunction& SimulatorFunction::operator/=(Function const& g) {
  growRoot(root_, T::DIV, RFDAGS(asSimulatorFunction(g).root_));
  return *this;
}

SimulatorFunction& SimulatorFunction::operator+=(Function const& g) {
  growRoot(root_, T::ADD, RFDAGS(asSimulatorFunction(g).root_));
  return *this;
}

SimulatorFunction& SimulatorFunction::operator-=(Function const& g) {
  growRoot(root_, T::MINUS, RFDAGS(asSimulatorFunction(g).root_));
  return *this;
}

bool SimulatorFunction::equals(Function const* g) const {
  auto const* sf = dynamic_cast<SimulatorFunction const*>(g);
  if (!sf) return false;
  return equalTrees(root_, sf->root_);
}

bool SimulatorFunction::operator==(Function const* g) const { return equals(g); }

bool SimulatorFunction::less(Function const* g) const {
  if (!g) return false;
  if (size() < g->size()) return true;
  if (isValue() && g->isValue()) return getValue() < g->getValue();
  return false;
}

unsigned SimulatorFunction::size() const {
  unsigned count = 0;
  std::vector<RFDAGS const*> work{&root_};
  while (!work.empty()) {
    RFDAGS const* n = work.back();
    work.pop_back();
    ++count;
    for (RFDAGS const& c : n->children_) work.push_back(&c);
  }
  return count;
}

Function* SimulatorFunction::copy() const { return new SimulatorFunction(*this); }

// ---------------------------------------------------------------------------
// Inspection.

void SimulatorFunction::print() const { std::cout << toString(); }

void SimulatorFunction::print(std::ostream& os) const { os << toString(); }

std::string SimulatorFunction::toString() const { return root_.toString(); }

FunctionArgument* SimulatorFunction::createFunctionArgument() const {
  return new VectorBasedFunctionArgument(maximalVarId());
}

bool SimulatorFunction::isValue() const {
  return root_.type_ == T::VALUE || root_.type_ == T::ENUM;
}

bool SimulatorFunction::isVariable() const {
  return root_.type_ == T::IDENT || root_.type_ == T::KIND_6;
}

std::string SimulatorFunction::getVarName() const {
  if (!isVariable()) throw NoVariableException(QUOR_ORIGIN, toString());
  return root_.name_;
}

double SimulatorFunction::getValue() const {
  if (!isValue()) throw NoValueException(QUOR_ORIGIN, toString());
  return root_.value_;
}

Symbol::TType SimulatorFunction::getType() const { return root_.type_; }

bool SimulatorFunction::considersVarId(unsigned id) {
  std::vector<RFDAGS const*> work{&root_};
  while (!work.empty()) {
    RFDAGS const* n = work.back();
    work.pop_back();
    if ((n->type_ == T::IDENT || n->type_ == T::KIND_6) && n->varId_ == id) return true;
    for (RFDAGS const& c : n->children_) work.push_back(&c);
  }
  return false;
}

unsigned SimulatorFunction::maximalVarId() const {
  if (root_.type_ == T::IDENT || root_.type_ == T::KIND_6) return root_.varId_;
  // The topmost identifiers below the root compete as signed ids, so the
  // unset id counts as -1 and never wins over the starting 0.
  std::int32_t best = 0;
  std::vector<RFDAGS const*> work{&root_};
  while (!work.empty()) {
    RFDAGS const* n = work.back();
    work.pop_back();
    if (n != &root_ && (n->type_ == T::IDENT || n->type_ == T::KIND_6)) {
      auto id = static_cast<std::int32_t>(n->varId_);
      if (id > best) best = id;
      continue;
    }
    for (RFDAGS const& c : n->children_) work.push_back(&c);
  }
  return static_cast<unsigned>(best);
}

// ---- Substitution of registered names and binding of parameters.

namespace {

// Parameter name -> argument, sorted by name for look-ups in logarithmic time.
class ParameterTable {
 public:
  // Entries in binding order; for a name bound twice the later one wins.
  void build(std::vector<std::pair<std::string const*, RFDAGS const*>> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](auto const& a, auto const& b) { return *a.first < *b.first; });
    table_.clear();
    for (auto const& e : entries) {
      if (!table_.empty() && *table_.back().first == *e.first)
        table_.back() = e;
      else
        table_.push_back(e);
    }
    // An argument that is more than a number or a name is instantiated like
    // a template without parameters: it goes through two folding walks of
    // its own before it takes a parameter's place.
    prepared_.clear();
    prepared_.reserve(table_.size());
    for (auto& e : table_) {
      if (!needsFolding(*e.second)) continue;
      prepared_.push_back(*e.second);
      foldWalk(prepared_.back());
      foldWalk(prepared_.back());
      e.second = &prepared_.back();
    }
  }

  RFDAGS const* find(std::string const& name) const {
    auto it = std::lower_bound(table_.begin(), table_.end(), name,
                               [](auto const& e, std::string const& n) { return *e.first < n; });
    return it != table_.end() && *it->first == name ? it->second : nullptr;
  }

  bool empty() const { return table_.empty(); }

 private:
  struct NoChange {
    void operator()(RFDAGS&) {}
  };

  static bool needsFolding(RFDAGS const& a) { return !nodeKind(a.type_).leaf; }

  static void foldWalk(RFDAGS& node) {
    NoChange op;
    visitor<NoChange>{&op}(node);
  }

  std::vector<std::pair<std::string const*, RFDAGS const*>> table_;
  // Folded copies of the arguments that table_ points to instead.
  std::vector<RFDAGS> prepared_;
};

// Puts an argument in place of a parameter occurrence.
void bindOne(RFDAGS& node, RFDAGS const& argument) {
  if (isConstantKind(argument.type_)) {
    node.type_ = argument.type_;
    node.value_ = argument.value_;
    return;
  }
  if (!node.children_.empty()) {
    // A parameter takes no arguments of its own.
    Symbol::TType const kind = nodeKind(argument.type_).variable ? Symbol::FUNCTION : node.type_;
    throw InvalidArgumentNumberException(QUOR_ORIGIN, kind,
                                         static_cast<std::int32_t>(node.children_.size()), 0);
  }
  node.type_ = argument.type_;
  node.children_ = argument.children_;
  node.value_ = argument.value_;
  node.name_ = argument.name_;
}

// The operation applied to a template body: parameters take their
// arguments; every other name is left alone.
struct BodyBinder {
  ParameterTable const* params;

  void operator()(RFDAGS& node) {
    if (!isNamedKind(node.type_)) return;
    if (RFDAGS const* argument = params->find(node.name_)) bindOne(node, *argument);
  }
};

RFDAGS const& rootOf(Function const& f, std::string const& name) {
  auto const* sim = dynamic_cast<SimulatorFunction const*>(&f);
  if (sim == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN, "cannot instantiate '" + name + "': not a function graph");
  return sim->root();
}

}  // namespace

void SimulatorFunction::substituter::operator()(RFDAGS& node) {
  if (!isNamedKind(node.type_)) return;
  FunctionRegistryEntry const* entry = registry_->lookUpFunction(node.name_);
  if (entry == nullptr || entry->function() == nullptr) return;
  Function const& f = *entry->function();

  if (f.isValue()) {
    node.type_ = f.getType();
    node.value_ = f.getValue();
    return;
  }
  if (f.isVariable()) {
    node.name_ = f.getVarName();
    node.type_ = Symbol::FUNCTION;
  }
  if (std::find(stack_->begin(), stack_->end(), node.name_) != stack_->end()) {
    stack_->push_back(node.name_);
    throw CyclicTemplateException(QUOR_ORIGIN, *stack_);
  }
  std::vector<std::string> const& params = entry->params();
  if (params.size() != node.children_.size())
    throw InvalidArgumentNumberException(QUOR_ORIGIN, node.type_,
                                         static_cast<std::int32_t>(node.children_.size()),
                                         static_cast<std::int32_t>(params.size()));
  if (stack_->size() >= kMaxInstantiationDepth)
    throw quor::exc::Exc(QUOR_ORIGIN, "template instantiation nested more than " +
                                          std::to_string(kMaxInstantiationDepth) +
                                          " levels deep at '" + node.name_ + "'");

  RFDAGS body = rootOf(f, node.name_);

  // An argument that is the parameter's own name binds nothing: the name
  // stays and is substituted with the rest of the body.
  std::vector<std::pair<std::string const*, RFDAGS const*>> bound;
  bound.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    RFDAGS const& arg = node.children_[i];
    if (arg.type_ == Symbol::IDENT && arg.name_ == params[i]) continue;
    bound.emplace_back(&params[i], &arg);
  }
  ParameterTable table;
  table.build(std::move(bound));

  // Binding and the substitution of the body's other names are two walks:
  // each folds every node, and a constant that the binding walk leaves
  // neutral behind another operand (x + 1 + -1 gives x + 0) is dropped only
  // by the second fold.
  BodyBinder binder{&table};
  visitor<BodyBinder>{&binder}(body);
  stack_->push_back(node.name_);
  visitor<substituter>{this}(body);
  stack_->pop_back();

  node.type_ = body.type_;
  node.children_ = std::move(body.children_);
  node.value_ = body.value_;
  node.name_ = std::move(body.name_);
}

void bindParameters(RFDAGS& body, std::vector<ParameterBinding> const& bindings) {
  std::vector<std::pair<std::string const*, RFDAGS const*>> bound;
  bound.reserve(bindings.size());
  for (auto const& b : bindings) bound.emplace_back(&b.first, &b.second);
  ParameterTable table;
  table.build(std::move(bound));
  BodyBinder binder{&table};
  visitor<BodyBinder>{&binder}(body);
}

void SimulatorFunction::substituteFunctions(FunctionRegistry const& registry) {
  std::vector<std::string> stack;
  substituter s(&registry, &stack);
  visitor<substituter>{&s}(root_);
}

void SimulatorFunction::substituteFunctionsUnfolded(FunctionRegistry const& registry) {
  std::vector<std::string> stack;
  substituter s(&registry, &stack);
  unfolded_visitor<substituter>{&s}(root_);
}

}  // namespace quor::functions
