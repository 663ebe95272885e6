#include <quor/functions/eval/colexpr_evaluator.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include <quor/auxi/auxi.h>
#include <quor/auxi/name_hash.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/exc/exc.h>
#include <quor/functions/eval/frame_stack.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/node_kinds.h>

#include "quor/colexpr/eval/subtree_numbering.h"

namespace quor::functions {

namespace {

using T = Symbol;
// Ints go into a Value as Value(x), not by assigning the int: at -O3 GCC 12
// warns inside boost::variant's converting assignment that the string
// alternative of its temporary may be read uninitialised, which it never is.
using Value = ColExprValue;
using Argument = FunctionArgument const*;

// The text of a node or function for a message; one too malformed to print
// gives none rather than a second error.
template <class X>
std::string textOf(X const& x) {
  try {
    return x.toString();
  } catch (std::out_of_range const&) {
    return std::string();
  }
}

// How colour evaluation reads the operands of a kind it computes. How many
// operands a kind has and which it takes first are the kind table's
// (node_kinds.h); this adds only what colour evaluation does otherwise.
enum class Reads : unsigned char {
  None,     // no colour meaning: refused
  Table,    // the table's operands in the table's order
  All,      // every child from the left, at least the table's count
  Swapped,  // the table's two operands in the other order
};

// Swapped: a divisor is checked for zero before the dividend is evaluated,
// a comparison takes its right operand first, and a power its base first
// (rate evaluation takes the exponent first).
constexpr std::array<Reads, kNodeKindCount> kReads = [] {
  std::array<Reads, kNodeKindCount> r{};
  for (T::TType k : {T::ADD, T::SUM, T::MUL, T::PROD, T::MIN, T::MAX}) r[k] = Reads::All;
  for (T::TType k : {T::DIV, T::MOD, T::POW, T::EQ, T::NEQ, T::LEQ, T::GEQ, T::LESS, T::GREAT})
    r[k] = Reads::Swapped;
  for (T::TType k :
       {T::MINUS, T::AND, T::OR, T::KIND_46, T::IMPLIES, T::IMPLIED_BY, T::EQUIVALENT, T::UMINUS,
        T::SQRT, T::ABS, T::NOT, T::PRED, T::SUCC, T::SUBSTR, T::CONCAT, T::LENGTH})
    r[k] = Reads::Table;
  return r;
}();

// The operands an operator kind reads, and whether it reads child 1 before
// child 0.
struct Shape {
  bool nary;          // reads every child, at least `operands`
  unsigned operands;  // fixed arity, or the fewest for n-ary kinds
  bool secondFirst;   // child 1, then child 0
};

// False for a kind without a colour meaning (leaves are not asked).
bool shapeOf(T::TType kind, Shape& shape) {
  auto const index = static_cast<std::uint32_t>(kind);
  Reads const reads =
      index < static_cast<std::uint32_t>(kNodeKindCount) ? kReads[index] : Reads::None;
  if (reads == Reads::None) return false;
  NodeKind const& k = nodeKind(kind);
  // The string operators have no rate meaning; the builder's count is theirs.
  assert(k.eval == EvalClass::Operator || k.build == BuildArity::Fixed);
  unsigned const operands = k.eval == EvalClass::Operator ? k.evalOperands : k.buildOperands;
  assert(k.first != FirstChild::Last && operands >= 1 &&
         (reads != Reads::Swapped || operands == 2));
  shape = {reads == Reads::All, operands, (k.first == FirstChild::C1) != (reads == Reads::Swapped)};
  return true;
}

// The comparisons EQ ... GREAT of a left and a right value, by kind - EQ.
template <class Compare>
bool holds(Value const& l, Value const& r) {
  return Compare()(l, r);
}
constexpr bool (*kCompare[])(Value const&, Value const&) = {holds<EQ<Value>>, holds<NE<Value>>,
                                                            holds<LE<Value>>, holds<GE<Value>>,
                                                            holds<L<Value>>,  holds<G<Value>>};
static_assert(T::NEQ == T::EQ + 1 && T::LEQ == T::EQ + 2 && T::GEQ == T::EQ + 3 &&
              T::LESS == T::EQ + 4 && T::GREAT == T::EQ + 5);

// The two-operand logic AND ... EQUIVALENT, by kind - AND.
constexpr bool (*kLogic[])(bool, bool) = {
    [](bool a, bool x) { return a && x; },   // AND
    [](bool a, bool x) { return a || x; },   // OR
    [](bool a, bool x) { return a != x; },   // KIND_46: exclusive or
    [](bool a, bool x) { return !a || x; },  // IMPLIES
    [](bool a, bool x) { return a || !x; },  // IMPLIED_BY
    [](bool a, bool x) { return a == x; },   // EQUIVALENT
};
static_assert(T::OR == T::AND + 1 && T::KIND_46 == T::AND + 2 && T::IMPLIES == T::AND + 3 &&
              T::IMPLIED_BY == T::AND + 4 && T::EQUIVALENT == T::AND + 5);

using quor::colexpr::detail::sharing_plan;
constexpr std::uint32_t kNoSlot = sharing_plan::kNoSlot;

struct graph_traits {
  static std::vector<RFDAGS> const& children(RFDAGS const& n) { return n.children_; }
  static std::size_t hash(RFDAGS const& n) {
    return ((std::hash<int>()(static_cast<int>(n.type_)) * 31 + std::hash<double>()(n.value_)) *
                31 +
            quor::aux::NameHash()(n.name_)) *
               31 +
           n.varId_;
  }
  static bool same(RFDAGS const& a, RFDAGS const& b) {
    return a.type_ == b.type_ && a.value_ == b.value_ && a.varId_ == b.varId_ && a.name_ == b.name_;
  }
};

// One operator node whose operands are being evaluated; `aux` keeps a
// divisor or a substring start for later.
struct Frame : eval_frame<Value, int> {
  T::TType kind = T::FUNCTION;  // the kind it is evaluated as
  Shape shape{};
  std::uint32_t slot = kNoSlot;  // where its value is kept for its repeats
};

[[noreturn]] void tooFewOperands(RFDAGS const& node, T::TType kind, unsigned required) {
  throw InvalidArgumentNumberException(QUOR_ORIGIN, kind,
                                       static_cast<std::int32_t>(node.children_.size()),
                                       static_cast<std::int32_t>(required));
}

}  // namespace

// The evaluation of one node on a frame_stack: each operator frame takes
// its operands' values one by one in its kind's order (take) and yields its
// own value when it has them all.
class ColExprEvaluator::engine {
 public:
  // `plan` numbers the repeated subtrees of the graph evaluated, or is null.
  engine(ColExprEvaluator const& ev, FunctionArgument const* argument, sharing_plan const* plan)
      : ev_(ev), argument_(argument), plan_(plan) {
    if (argument != nullptr && typeid(*argument) == typeid(VectorBasedFunctionArgument))
      values_ = &static_cast<VectorBasedFunctionArgument const*>(argument)->values();
    if (plan_ != nullptr) memo_.resize(plan_->slotCount);
  }

  Value run(RFDAGS const& root, T::TType kind) {
    Value v;
    if (RFDAGS const* first = enter(root, kind, v, kNoSlot)) stack_.walk(*this, first, v);
    return v;
  }

  // The two steps of frame_stack::walk. A child is evaluated as its own
  // kind; only the root may be read as another (run). A repeated subtree
  // evaluated before in this run gives its value at once.
  RFDAGS const* enter(RFDAGS const& node, Value& out) {
    std::uint32_t slot = kNoSlot;
    if (plan_ != nullptr) {
      slot = plan_->slotOf(&node);
      if (slot != kNoSlot && memo_[slot]) {
        out = meteredCopy(*memo_[slot]);
        return nullptr;
      }
    }
    return enter(node, node.type_, out, slot);
  }

  RFDAGS const* deliver(Frame& f, Value& v) {
    take(f, v);
    int const child = nextChild(f);
    if (child >= 0) return &f.node->children_[static_cast<std::size_t>(child)];
    v = std::move(f.acc);
    if (f.slot != kNoSlot) {
      memo_[f.slot] = meteredCopy(v);
    }
    return nullptr;
  }

 private:
  // A leaf's value into `out` (null), or a frame pushed for an operator and
  // the operand it reads first; the frame keeps its value in `slot`.
  RFDAGS const* enter(RFDAGS const& node, T::TType kind, Value& out, std::uint32_t slot) {
    quor::aux::work::entered();
    switch (kind) {
      case T::FUNCTION:
        out = Value(static_cast<int>(variable(node)));
        return nullptr;
      case T::VALUE:
      case T::ENUM:
        out = Value(toInt(node.value_, node));
        return nullptr;
      case T::IDENT:
      case T::KIND_6:
        out = identifier(node);
        return nullptr;
      case T::QSTRING:
        quor::aux::work::chars(node.name_.size());
        out = node.name_;
        return nullptr;
      case T::HASH:
        out = Value(static_cast<int>(node.children_.size()));
        return nullptr;
      default:
        break;
    }
    Shape shape;
    if (!shapeOf(kind, shape)) throw ForbiddenOperationException(QUOR_ORIGIN, kind, textOf(node));
    if (node.children_.size() < shape.operands) tooFewOperands(node, kind, shape.operands);
    Frame& f = stack_.push();
    f.node = &node;
    f.kind = kind;
    f.shape = shape;
    f.slot = slot;
    return &node.children_[static_cast<std::size_t>(nextChild(f))];
  }

  // Appends `text` to `acc`, charged by the whole length made before it is
  // made, and copied in pieces with polls between when long.
  static void appendCharged(std::string& acc, std::string const& text) {
    quor::aux::work::chars(acc.size() + text.size());
    quor::aux::work::appendPolling(acc, text);
  }

  // A copy of `v`; a string is copied as quor::aux::work::copy copies it:
  // charged by its characters, and a long one in pieces with polls between.
  static Value meteredCopy(Value const& v) {
    if (std::string const* text = boost::get<std::string>(&v))
      return Value(quor::aux::work::copy(*text));
    return v;
  }

  // The next operand to evaluate, or -1 when the frame has all it reads.
  static int nextChild(Frame const& f) {
    if (f.shape.secondFirst) return f.step == 0 ? 1 : f.step == 1 ? 0 : -1;
    std::size_t const count = f.shape.nary ? f.node->children_.size() : f.shape.operands;
    return f.step < count ? static_cast<int>(f.step) : -1;
  }

  // Keeps the first operand of an operator that combines the later ones
  // into it; false for a later operand.
  template <class X>
  static bool takesFirst(Frame& f, std::uint32_t step, X x) {
    if (step != 0) return false;
    f.acc = Value(x);
    return true;
  }

  // Takes the value of the operand just evaluated into the frame.
  void take(Frame& f, Value& v) {
    std::uint32_t const s = f.step++;
    RFDAGS const& node = *f.node;
    switch (f.kind) {
      case T::ADD:
      case T::SUM:
      case T::MUL:
      case T::PROD: {
        int const x = boost::get<int>(v);
        if (takesFirst(f, s, x)) return;
        int const a = boost::get<int>(f.acc);
        int r;
        bool const over = (f.kind == T::ADD || f.kind == T::SUM) ? __builtin_add_overflow(a, x, &r)
                                                                 : __builtin_mul_overflow(a, x, &r);
        if (over) overflow(node);
        f.acc = Value(r);
        return;
      }
      case T::DIV:
      case T::MOD: {
        int const x = boost::get<int>(v);
        if (s == 0) {
          if (x == 0) throw DivisionByZeroException(QUOR_ORIGIN);
          f.aux = x;
          return;
        }
        int const d = f.aux;
        if (f.kind == T::MOD) {
          // The remainder over -1 is 0, also for the smallest int, whose
          // quotient does not fit.
          f.acc = Value(d == -1 ? 0 : quor::aux::modulus(x, d));
        } else {
          if (d == -1 && x == std::numeric_limits<int>::min()) overflow(node);
          f.acc = Value(x / d);
        }
        return;
      }
      case T::MINUS: {
        int const x = boost::get<int>(v);
        if (takesFirst(f, s, x)) return;
        int r;
        if (__builtin_sub_overflow(boost::get<int>(f.acc), x, &r)) overflow(node);
        f.acc = Value(r);
        return;
      }
      case T::UMINUS:
      case T::ABS: {
        int const x = boost::get<int>(v);
        if (x == std::numeric_limits<int>::min()) overflow(node);
        f.acc = f.kind == T::UMINUS ? -x : quor::aux::absolute(x);
        return;
      }
      case T::POW: {
        int const x = boost::get<int>(v);
        if (takesFirst(f, s, x)) return;
        double const r = std::pow(static_cast<double>(boost::get<int>(f.acc)), x);
        f.acc = Value(toInt(r, node));
        return;
      }
      case T::SQRT:
        f.acc = Value(toInt(std::sqrt(static_cast<double>(boost::get<int>(v))), node));
        return;
      case T::EQ:
      case T::NEQ:
      case T::LEQ:
      case T::GEQ:
      case T::LESS:
      case T::GREAT: {
        if (s == 0) {  // the right operand comes first
          f.acc = std::move(v);
          return;
        }
        f.acc = kCompare[f.kind - T::EQ](v, f.acc);
        return;
      }
      case T::NOT:
        f.acc = !boost::get<bool>(v);
        return;
      case T::AND:
      case T::OR:
      case T::KIND_46:
      case T::IMPLIES:
      case T::IMPLIED_BY:
      case T::EQUIVALENT:
        if (!takesFirst(f, s, boost::get<bool>(v)))
          f.acc = kLogic[f.kind - T::AND](boost::get<bool>(f.acc), boost::get<bool>(v));
        return;
      case T::MIN:
        if (s == 0 || v < f.acc) f.acc = std::move(v);
        return;
      case T::MAX:
        if (s == 0 || f.acc < v) f.acc = std::move(v);
        return;
      case T::PRED:
        f.acc = boost::apply_visitor(
            op_PRED_visitor(&ev_.variables_->ints, &ev_.variables_->strings, node.varId_), v);
        return;
      case T::SUCC:
        f.acc = boost::apply_visitor(
            op_SUCC_visitor(&ev_.variables_->ints, &ev_.variables_->strings, node.varId_), v);
        return;
      case T::SUBSTR:
        if (s == 0) {
          f.acc = std::move(boost::get<std::string>(v));
        } else if (s == 1) {
          f.aux = boost::get<int>(v);
        } else {
          // A negative start is a huge position, out of range; a negative
          // count takes the rest of the string.
          std::string& text = boost::get<std::string>(f.acc);
          std::string_view const part = std::string_view(text).substr(
              static_cast<std::size_t>(f.aux), static_cast<std::size_t>(boost::get<int>(v)));
          text = quor::aux::work::copy(part);
        }
        return;
      case T::CONCAT:
        if (s == 0)
          f.acc = std::move(boost::get<std::string>(v));
        else
          appendCharged(boost::get<std::string>(f.acc), boost::get<std::string>(v));
        return;
      case T::LENGTH: {
        std::size_t const n = boost::get<std::string>(v).size();
        if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) overflow(node);
        f.acc = Value(static_cast<int>(n));
        return;
      }
      default:
        // enter pushes frames only for the kinds above.
        throw ForbiddenOperationException(QUOR_ORIGIN, f.kind, textOf(node));
    }
  }

  // The argument's value of the node's variable.
  unsigned variable(RFDAGS const& node) const {
    unsigned const id = node.varId_;
    if (argument_ == nullptr) fail(node, "no function argument holds variable " + named(node));
    if (values_ != nullptr) {
      if (id < values_->size()) return (*values_)[id];
      fail(node, "variable " + named(node) + " has no value in the function argument (" +
                     std::to_string(values_->size()) + " values)");
    }
    if (!argument_->contains(id))
      fail(node, "variable " + named(node) + " has no value in the function argument");
    return argument_->get(id);
  }

  // An identifier: the integer itself, or the string at that position of
  // the variable's string colour set.
  Value identifier(RFDAGS const& node) const {
    unsigned const id = node.varId_;
    VariableTable const& table = *ev_.variables_;
    if (id >= table.isInt.size())
      fail(node, "variable " + named(node) + " is not one of the " +
                     std::to_string(table.isInt.size()) + " variables of the environment");
    if (table.isInt[id]) return static_cast<int>(variable(node));
    quor::ds::StringSet const* set = table.strings.at(id);
    return (*set)[variable(node)];
  }

  int toInt(double v, RFDAGS const& node) const {
    if (!truncatesToInt(v)) overflow(node);
    return static_cast<int>(v);
  }

  static std::string named(RFDAGS const& node) {
    std::string id = node.varId_ == kUnsetVarId ? "unset" : std::to_string(node.varId_);
    return "'" + node.name_ + "' (id " + id + ")";
  }

  [[noreturn]] void overflow(RFDAGS const& node) const {
    throw IntRangeException(QUOR_ORIGIN, failure(node, "the value does not fit a 32-bit integer"));
  }

  // An error naming the failing node and the whole bound function.
  [[noreturn]] void fail(RFDAGS const& node, std::string const& what) const {
    throw quor::exc::Exc(QUOR_ORIGIN, failure(node, what));
  }

  std::string failure(RFDAGS const& node, std::string const& what) const {
    std::string const here = textOf(node);
    std::string const whole = textOf(ev_.function_);
    std::string message = what + " in <" + here + ">";
    if (whole != here) message += " of <" + whole + ">";
    return message + "\n";
  }

  ColExprEvaluator const& ev_;
  FunctionArgument const* argument_;
  std::vector<unsigned> const* values_ = nullptr;
  sharing_plan const* plan_;
  std::vector<std::optional<Value>> memo_;
  frame_stack<Frame> stack_;
};

struct ColExprEvaluator::sharing {
  RFDAGS const* root = nullptr;
  sharing_plan plan;
};

ColExprEvaluator::sharing const& ColExprEvaluator::sharingOf(RFDAGS const& node) const {
  if (!sharing_ || sharing_->root != &node) {
    auto made = std::make_shared<sharing>();
    made->root = &node;
    made->plan = quor::colexpr::detail::numberSubtrees<RFDAGS, graph_traits>(
        node, [] { quor::colexpr::evaluation_tick(); });
    sharing_ = std::move(made);
  }
  return *sharing_;
}

std::uint64_t ColExprEvaluator::nodesEvaluated(RFDAGS const& node) const {
  return sharingOf(node).plan.reached;
}

ColExprEvaluator::ColExprEvaluator(Function& f, quor::colexpr::environment const& env)
    : function_(f), variables_(variables(env)) {}

ColExprEvaluator::ColExprEvaluator(Function& f, std::shared_ptr<VariableTable const> variables)
    : function_(f), variables_(std::move(variables)) {
  assert(variables_ != nullptr);
}

void ColExprEvaluator::init(quor::colexpr::environment const& env) { variables_ = variables(env); }

std::shared_ptr<ColExprEvaluator::VariableTable const> ColExprEvaluator::variables(
    quor::colexpr::environment const& env) {
  auto table = std::make_shared<VariableTable>();
  // The ids of the environment's numbering are 0 ... n - 1; a numbering
  // with gaps still gets a flag for its largest id instead of a write past
  // the end.
  std::size_t size = env.variableIds_.size();
  for (auto const& entry : env.variableIds_)
    size = std::max(size, static_cast<std::size_t>(entry.second) + 1);
  table->isInt.assign(size, true);
  for (auto const& [name, id] : env.variableIds_) {
    if (env.isIntVariable(name)) {
      table->ints[id] = &env.getIntVarColorset(name);
      table->isInt[id] = true;
    } else if (env.isStringVariable(name)) {
      table->strings[id] = &env.getStringVarColorset(name);
      table->isInt[id] = false;
    } else {
      throw quor::exc::Exc(QUOR_ORIGIN, "unknown set type for variable '" + name + "'\n");
    }
  }
  return table;
}

ColExprEvaluator::value_type ColExprEvaluator::run(RFDAGS const& node, Symbol::TType kind,
                                                   FunctionArgument const* argument) const {
  quor::aux::work::Run const workRun;
  engine e(*this, argument, nullptr);
  return e.run(node, kind);
}

ColExprEvaluator::value_type ColExprEvaluator::compute_(RFDAGS const& node,
                                                        FunctionArgument const* argument) const {
  quor::aux::work::Run const workRun;
  sharing_plan const& plan = sharingOf(node).plan;
  engine e(*this, argument, plan.slotCount != 0 ? &plan : nullptr);
  return e.run(node, node.type_);
}

// The node read as the kind each entry names, whatever its own.
Value ColExprEvaluator::op_DIV(RFDAGS const& n, Argument a) const { return run(n, T::DIV, a); }
Value ColExprEvaluator::op_MOD(RFDAGS const& n, Argument a) const { return run(n, T::MOD, a); }
Value ColExprEvaluator::op_PROD(RFDAGS const& n, Argument a) const { return run(n, T::PROD, a); }
Value ColExprEvaluator::op_SUM(RFDAGS const& n, Argument a) const { return run(n, T::SUM, a); }
Value ColExprEvaluator::op_SUBSTR(RFDAGS const& n, Argument a) const {
  return run(n, T::SUBSTR, a);
}
Value ColExprEvaluator::op_CONCAT(RFDAGS const& n, Argument a) const {
  return run(n, T::CONCAT, a);
}

// --- predecessor and successor --------------------------------------------------

namespace {

// A predecessor or successor needs the colour set of the variable it
// steps from; a number or an expression over numbers has none.
[[noreturn]] void noColourSet(bool succ, std::string const& value) {
  throw quor::exc::Exc(QUOR_ORIGIN, std::string(succ ? "successor" : "predecessor") + " of " +
                                        value +
                                        ", which is no colour of a variable's colour set\n");
}

}  // namespace

template <bool Succ>
ColExprValue ColExprEvaluator::neighbour_visitor<Succ>::operator()(int v) const {
  auto const found = ints_->find(id_);
  if (found == ints_->end()) noColourSet(Succ, std::to_string(v));
  quor::ds::IntSet const* set = found->second;
  if (set->empty())
    throw quor::exc::Exc(QUOR_ORIGIN, "the integer colour set of variable id " +
                                          std::to_string(id_) +
                                          " is empty: no predecessor or successor\n");
  return Succ ? set->succ(v) : set->pred(v);
}

template <bool Succ>
ColExprValue ColExprEvaluator::neighbour_visitor<Succ>::operator()(std::string const& v) const {
  auto const found = strings_->find(id_);
  if (found == strings_->end()) noColourSet(Succ, "\"" + v + "\"");
  quor::ds::StringSet const* set = found->second;
  return Succ ? set->succ(v) : set->pred(v);
}

template struct ColExprEvaluator::neighbour_visitor<false>;
template struct ColExprEvaluator::neighbour_visitor<true>;

// --- Evaluator<int> ------------------------------------------------------------------

namespace {

int truncated(Function const& f, double v) {
  if (!truncatesToInt(v))
    throw quor::exc::Exc(QUOR_ORIGIN, "the value " + quor::aux::toString(v) + " of <" + textOf(f) +
                                          "> does not fit a 32-bit integer\n");
  return static_cast<int>(v);
}

void requireFunction(Function const* f) {
  if (f == nullptr) throw quor::exc::Exc(QUOR_ORIGIN, "no function to evaluate\n");
}

}  // namespace

int Evaluator<int>::operator()() const {
  requireFunction(f_);
  // A graph function reads an empty argument like the one it would create,
  // so it gets one on the stack; the per-binding path stays off the heap.
  if (typeid(*f_) == typeid(SimulatorFunction)) {
    VectorBasedFunctionArgument argument;
    return truncated(*f_, f_->compute(&argument, 0));
  }
  std::shared_ptr<FunctionArgument> argument(f_->createFunctionArgument());
  return truncated(*f_, f_->compute(argument.get(), 0));
}

int Evaluator<int>::operator()(FunctionArgument const& argument) const {
  requireFunction(f_);
  // compute only reads the argument.
  return truncated(*f_, f_->compute(const_cast<FunctionArgument*>(&argument), 0));
}

}  // namespace quor::functions
