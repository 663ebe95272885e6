#include <quor/colexpr/eval/eval.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/colexpr/eval/shared_subtrees.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/colexpr/rewrite/kept_calls.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>

namespace quor::colexpr {

namespace {

using D = element_descriptor;

bool isSet(D const& d) { return d.type_ == D::GUARDED_SET || d.type_ == D::SET; }

bool logsDetail() { return quor::aux::loglevel() > 3; }

// How deeply the parts of a descriptor nest; a descriptor without parts is 0.
std::size_t nestingOf(D const& d) {
  if (d.parts_.empty()) return 0;
  std::size_t deepest = 0;
  std::vector<std::pair<D const*, std::size_t>> work{{&d, 0}};
  while (!work.empty()) {
    auto [e, depth] = work.back();
    work.pop_back();
    if (e->parts_.empty()) continue;
    deepest = std::max(deepest, depth + 1);
    for (D const& p : e->parts_) work.emplace_back(&p, depth + 1);
  }
  return deepest;
}

std::string textOf(colexpr_node const* node) { return node != nullptr ? node->toString() : ""; }

// Adds a guard to a descriptor's guard text, joined by "&".
void addGuard(D& d, std::string const& guard) {
  if (!d.guard_.empty()) d.guard_ += "&";
  d.guard_ += guard;
}

}  // namespace

descriptor_generator::descriptor_generator(Symbol::TType kind, environment const& env)
    : type_(kind), env_(&env) {}

bool descriptor_generator::isCompatible(element_descriptor const& a, element_descriptor const& b) {
  return a.type_ == b.type_ && a.types_ == b.types_;
}

void descriptor_generator::setInvalid() {
  descriptor_.type_ = D::INVALID;
  descriptor_.types_.clear();
  descriptor_.text_.clear();
}

// Each rule merges the operand `child` into `self` and may spend it; `self`
// is not invalid when a rule starts.
struct descriptor_generator::rules {
  using rule = void (*)(descriptor_generator& self, descriptor_generator&& child);

  static rule ruleOf(Symbol::TType kind) {
    using S = Symbol;
    static constexpr auto kRules = [] {
      std::array<rule, S::FALSE + 1> r{};
      for (rule& each : r) each = refused;  // no operands in typing
      auto set = [&r](std::initializer_list<S::TType> kinds, rule of) {
        for (S::TType k : kinds) r[static_cast<std::size_t>(k)] = of;
      };
      set({S::MSUM, S::MDIFF, S::EXPRESSION}, part);
      set({S::GUARD_EXPRESSION}, guard);
      set({S::VALUE_EXPRESSION}, multiplicity);
      set({S::COLORSET_DEFINITION}, restriction);
      set({S::PROD}, factor);
      set({S::TUPLE}, component);
      set({S::SUBRANGE, S::ADD, S::MUL, S::DIV, S::MOD, S::POW, S::MINUS, S::UNION, S::INTERSECTION,
           S::DIFFERENCE},
          sameType);
      set({S::SUBSTR}, substring);
      set({S::CONCAT}, concatenation);
      set({S::LENGTH}, length);
      set({S::PRED, S::SUCC, S::ALL, S::AUTO}, neighbour);
      set({S::EQ, S::NEQ, S::LEQ, S::GEQ, S::LESS, S::GREAT}, comparison);
      set({S::NOT, S::AND, S::OR, S::XOR, S::IMPLIES, S::IMPLIED_BY, S::EQUIVALENT}, logic);
      set({S::ELEM}, membership);
      set({S::FUNCTION_CALL}, call);
      return r;
    }();
    // One unsigned comparison also sends NONE and DEFAULT to the refusal.
    auto const index = static_cast<std::size_t>(static_cast<unsigned>(kind));
    return index < kRules.size() ? kRules[index] : refused;
  }

  static void refused(descriptor_generator& self, descriptor_generator&&) {
    std::ostringstream kind;
    kind << self.type_;
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "illegal operator in descriptor_result::put <" + kind.str() + ">\n");
  }

  // A call: the arguments of a colour function's call are typed, to stand
  // for its parameters in its body (finish); any other call takes no
  // operands in typing.
  static void call(descriptor_generator& self, descriptor_generator&& child) {
    if (!self.colourCall_) refused(self, std::move(child));
    self.descriptor_.parts_.push_back(std::move(child.descriptor_));
  }

  // A sum or a term: the operand becomes one more part.
  static void part(descriptor_generator& self, descriptor_generator&& child) {
    if (logsDetail())
      quor::aux::logIt(quor::aux::LOG_DETAIL, true)
          << "add expression" << child.descriptor_.toString();
    if (child.partsNesting_ + 1 > kMaxPartsNesting)
      throw quor::exc::Exc(QUOR_ORIGIN, "colour expression nested deeper than " +
                                            std::to_string(kMaxPartsNesting) +
                                            " sums for type inference\n");
    self.descriptor_.parts_.push_back(std::move(child.descriptor_));
    self.lastPartNesting_ = child.partsNesting_;
    self.partsNesting_ = std::max(self.partsNesting_, self.lastPartNesting_ + 1);
  }

  // A guard in brackets: the operand, which must be a guard.
  static void guard(descriptor_generator& self, descriptor_generator&& child) {
    becomeIf(self, child.descriptor_.type_ == D::GUARD, std::move(child));
  }

  // A multiplicity: the operand, which must be an element of one type.
  static void multiplicity(descriptor_generator& self, descriptor_generator&& child) {
    D const& c = child.descriptor_;
    becomeIf(self, c.type_ == D::ELEMENT && c.types_.size() == 1, std::move(child));
  }

  // A colour-set definition: elements of one type, or a set and a guard
  // that restricts it.
  static void restriction(descriptor_generator& self, descriptor_generator&& child) {
    D& d = self.descriptor_;
    D const& c = child.descriptor_;
    if (isSet(c)) {
      // The set being restricted; a guard may follow.
      d.text_ = c.text_;
      d.type_ = D::GUARD;
    } else if (d.type_ == D::GUARD && c.type_ == D::GUARD) {
      std::string const guard = textOf(child.node_);
      d = self.env_->lookUpName(d.text_);
      self.partsNesting_ = nestingOf(d);
      d.type_ = D::GUARDED_SET;
      addGuard(d, guard);
      d.text_ = guard;
    } else if (c.type_ != D::ELEMENT) {
      self.setInvalid();
    } else if (d.types_.empty()) {
      d.types_ = c.types_;
    } else if (d.types_ != c.types_) {
      self.setInvalid();
    }
  }

  // A product: each operand, a set, adds its types; a guarded set adds its
  // guard too.
  static void factor(descriptor_generator& self, descriptor_generator&& child) {
    D& d = self.descriptor_;
    D const& c = child.descriptor_;
    if (d.type_ == D::UNSPECIFIED) d.type_ = D::SET;
    if (!isSet(c)) {
      self.setInvalid();
      return;
    }
    if (c.type_ == D::GUARDED_SET) {
      d.type_ = D::GUARDED_SET;
      addGuard(d, c.guard_);
    }
    addTypes(self, child);
  }

  // A tuple: each operand, an element, adds its types.
  static void component(descriptor_generator& self, descriptor_generator&& child) {
    if (child.descriptor_.type_ == D::ELEMENT)
      addTypes(self, child);
    else
      self.setInvalid();
  }

  // Arithmetic, ranges and set operators: the first operand's
  // descriptor, which every later one must be compatible with.
  static void sameType(descriptor_generator& self, descriptor_generator&& child) {
    if (self.descriptor_.type_ == D::UNSPECIFIED)
      become(self, std::move(child));
    else if (!isCompatible(self.descriptor_, child.descriptor_))
      self.setInvalid();
  }

  // SUBSTR: the type of its text, the first operand; the start and the
  // length are integers. A text's type is not an integer's, so one rule
  // for all three operands would refuse every substring.
  static void substring(descriptor_generator& self, descriptor_generator&& child) {
    if (self.descriptor_.type_ != D::UNSPECIFIED) {
      if (!isValue(child.descriptor_, 'n', *self.env_)) self.setInvalid();
    } else {
      becomeIf(self, isValue(child.descriptor_, 's', *self.env_), std::move(child));
    }
  }

  // CONCAT: texts, each compatible with the first.
  static void concatenation(descriptor_generator& self, descriptor_generator&& child) {
    if (self.descriptor_.type_ == D::UNSPECIFIED && !isValue(child.descriptor_, 's', *self.env_))
      self.setInvalid();
    else
      sameType(self, std::move(child));
  }

  // LENGTH: an integer, whatever string set its one operand, a text, is of.
  static void length(descriptor_generator& self, descriptor_generator&& child) {
    if (self.descriptor_.type_ == D::UNSPECIFIED && isValue(child.descriptor_, 's', *self.env_))
      self.descriptor_ = D(D::ELEMENT, "n");
    else
      self.setInvalid();
  }

  // Whether `d` is one value of the kind `letter` names: 'n' an integer,
  // 's' a text, by its letter or by its value colour set's name.
  static bool isValue(D const& d, char letter, environment const& env) {
    if (d.type_ != D::ELEMENT || d.types_.size() != 1) return false;
    std::string const& name = d.types_.front();
    if (name.size() == 1 && name[0] == letter) return true;
    return letter == 'n' ? env.isIntColorset(name) : env.isStringColorset(name);
  }

  // PRED, SUCC, all and auto: an element, then sets of its types.
  static void neighbour(descriptor_generator& self, descriptor_generator&& child) {
    D const& c = child.descriptor_;
    bool const fits = isSet(c) && c.types_ == self.descriptor_.types_;
    firstOrCheck(self, D::ELEMENT, fits, std::move(child));
  }

  // Comparisons: the first element, then compatible operands.
  static void comparison(descriptor_generator& self, descriptor_generator&& child) {
    bool const fits = isCompatible(self.descriptor_, child.descriptor_);
    firstOrCheck(self, D::ELEMENT, fits, std::move(child));
  }

  // Boolean operators: the first guard, then compatible operands.
  static void logic(descriptor_generator& self, descriptor_generator&& child) {
    bool const fits = isCompatible(self.descriptor_, child.descriptor_);
    firstOrCheck(self, D::GUARD, fits, std::move(child));
  }

  // Membership: an element, then a set, whose types are not compared with
  // the element's.
  static void membership(descriptor_generator& self, descriptor_generator&& child) {
    bool const fits = isSet(child.descriptor_);
    firstOrCheck(self, D::ELEMENT, fits, std::move(child));
  }

  // Takes the operand's descriptor over.
  static void become(descriptor_generator& self, descriptor_generator&& child) {
    self.descriptor_ = std::move(child.descriptor_);
    self.partsNesting_ = child.partsNesting_;
  }

  static void becomeIf(descriptor_generator& self, bool fits, descriptor_generator&& child) {
    become(self, std::move(child));
    if (!fits) self.setInvalid();
  }

  // The first operand of the kind `wanted` gives the type; once there is
  // one, every later operand must fit.
  static void firstOrCheck(descriptor_generator& self, D::TType wanted, bool fits,
                           descriptor_generator&& child) {
    if (self.descriptor_.type_ == D::UNSPECIFIED) {
      if (child.descriptor_.type_ == wanted) become(self, std::move(child));
    } else if (!fits) {
      self.setInvalid();
    }
  }

  // Adds the operand's types as one component. A component without types
  // has nothing to add; it is reported with the expression rather than
  // read.
  static void addTypes(descriptor_generator& self, descriptor_generator const& child) {
    if (child.descriptor_.types_.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, "component <" + textOf(child.node_) + "> has no type in <" +
                                            textOf(self.node_) + ">\n");
    self.descriptor_.types_.add(child.descriptor_.types_);
  }
};

void descriptor_generator::put(descriptor_generator const& child) {
  descriptor_generator copy(child);
  put(std::move(copy));
}

void descriptor_generator::put(descriptor_generator&& child) {
  if (logsDetail())
    quor::aux::logIt(quor::aux::LOG_DETAIL, true)
        << "descriptor_generator::put: " << type_ << "(" << descriptor_.toString() << ")"
        << " ?= " << child.type_ << "(" << child.descriptor_.toString() << ")";
  if (descriptor_.type_ == D::INVALID) return;
  rules::ruleOf(type_)(*this, std::move(child));
}

void descriptor_generator::finish(descriptor_generator const&) {
  D& d = descriptor_;
  if (textPending_) {
    d.text_ = textOf(node_);
    textPending_ = false;
  }
  if (colourCall_) {
    std::string text = std::move(d.text_);
    call_typing::type(*this, *env_);
    d.text_ = std::move(text);
    return;
  }
  if (type_ == Symbol::EXPRESSION) {
    // A term has the type of its last piece, the colour.
    if (d.parts_.empty()) return;
    D last = std::move(d.parts_.back());
    d = std::move(last);
    partsNesting_ = lastPartNesting_;
    return;
  }
  if (type_ >= Symbol::EQ && type_ <= Symbol::ELEM && d.type_ != D::INVALID) {
    d.type_ = D::GUARD;
    d.types_.clear();
    d.text_.clear();
  }
}

namespace {

// Sets `text` to node.toString(), without a stream for the leaves that
// type most often (an inlined colour function makes millions of them),
// and copying a leaf's text straight into `text` rather than through a
// temporary.
void print(std::string& text, colexpr_node const& node) {
  if (node.children_.empty()) {
    if (node.type_ == Symbol::IDENT) {
      text.assign(node.text_);
      return;
    }
    if (int const* v = boost::get<int>(&node.value_);
        v != nullptr && node.type_ == Symbol::INTEGER) {
      if (node.text_.empty())
        text = std::to_string(*v);
      else
        text.assign(node.text_);
      return;
    }
  }
  text = node.toString();
}

}  // namespace

namespace {

// The entry of `params` named as the name `node` is, or null.
template <class Params>
auto const* paramOf(Params const& params, colexpr_node const& node) {
  if (node.type_ != Symbol::IDENT) return static_cast<typename Params::value_type const*>(nullptr);
  auto const it = std::find_if(params.begin(), params.end(),
                               [&](auto const& p) { return p.first == node.text_; });
  return it != params.end() ? &*it : nullptr;
}

}  // namespace

descriptor_generator body_descriptor_generator::pre_order(colexpr_node const& node) {
  auto const* param = paramOf(params_, node);
  if (param == nullptr) return col_expr_descriptor_generator::pre_order(node);
  descriptor_generator r(node.type_, parameter_);
  r.node_ = &node;
  r.descriptor_ = param->second;
  r.partsNesting_ = nestingOf(r.descriptor_);
  return r;
}

colexpr_node_result body_node_generator::pre_order(colexpr_node const& node) {
  auto const* param = paramOf(params_, node);
  if (param == nullptr) return colexpr_node_generator::pre_order(node);
  colexpr_node_result r(node.type_, parameter_);
  r.node_ = *param->second;
  return r;
}

descriptor_generator col_expr_descriptor_generator::pre_order(colexpr_node const& node) {
  descriptor_generator r(node.type_, parameter_);
  r.node_ = &node;
  if (logsDetail())
    quor::aux::logIt(quor::aux::LOG_DETAIL, true)
        << "col_expr_descriptor_generator::pre_order: " << node.toString();
  D& d = r.descriptor_;
  environment const& env = parameter_;
  switch (node.type_) {
    case Symbol::IDENT:
      if (quor::functions::FunctionRegistryEntry const* entry =
              env.functionRegistry_.lookUpFunction(node.text_)) {
        // Only to report a constant that has no value; a real one is a
        // number where the constant stays a name (a weight without -e) or
        // where reals are taken (a continuous place), and is refused
        // where an integer is needed.
        quor::functions::registeredReal(node.text_, *entry);
        d = D(D::ELEMENT, "n");
      } else if (env.isIntColorset(node.text_) || env.isStringColorset(node.text_)) {
        d = D(D::SET, node.text_);
      } else {
        d = env.lookUpName(node.text_);
        r.partsNesting_ = nestingOf(d);
      }
      break;
    case Symbol::INTEGER:
    case Symbol::TRUE:
    case Symbol::FALSE:
      d = D(D::ELEMENT, "n");
      break;
    case Symbol::STRING:
      d = D(D::ELEMENT, "s");
      break;
    case Symbol::DOT_LOWERCASE:
      d = D(D::ELEMENT, "d");
      break;
    case Symbol::DOT:
      d = D(D::SET, "d");
      break;
    case Symbol::MSUM:
    case Symbol::MDIFF:
      d.type_ = D::PARTS;
      r.textPending_ = true;
      return r;
    case Symbol::COLORSET_DEFINITION:
      d.type_ = D::SET;
      break;
    case Symbol::TUPLE:
      d.type_ = D::ELEMENT;
      break;
    case Symbol::FUNCTION_CALL: {
      // A colour function's call that inlining kept: typed in finish as
      // its body with its arguments' types.
      quor::andl::ColorFunction const* f = env.findColorFunction(node.text_);
      if (f == nullptr || f->params_.size() != node.children_.size()) return r;
      r.colourCall_ = true;
      break;
    }
    default:
      return r;
  }
  print(d.text_, node);
  return r;
}

// --- integer, set and string evaluation ----------------------------------------

namespace {

// The text of a node for a message, cut (quor::aux::excerpt); one that
// cannot be printed gives none rather than a second error, unless a limit
// of the run stopped the printing.
std::string shown(colexpr_node const* node) {
  if (node == nullptr) return std::string();
  try {
    return quor::aux::excerpt(node->toString());
  } catch (std::exception const&) {
    quor::aux::passRunLimits();
    return std::string();
  }
}

bool isRegistered(environment const& env, std::string const& name) {
  return env.functionRegistry_.lookUpFunction(name) != nullptr;
}

int registeredValue(std::string const& name, quor::functions::FunctionRegistryEntry const& entry) {
  return quor::functions::registeredInt(name, entry);
}

// The operators whose operands int_result::put combines; an operand without
// an integer value is an error under them.
bool combinesIntegers(Symbol::TType kind) {
  return isIntegerArithmetic(kind) || kind == Symbol::PRED || kind == Symbol::SUCC;
}

[[noreturn]] void noInteger(colexpr_node const* operand, colexpr_node const* in) {
  throw quor::exc::Exc(QUOR_ORIGIN,
                       "<" + shown(operand) + "> has no integer value in <" + shown(in) + ">\n");
}

// A result outside int: its own kind, so that the simplifying evaluation
// tells a failing step from an operand that has no integer value.
class outside_int_exc : public quor::exc::Exc {
 public:
  using Exc::Exc;
};

[[noreturn]] void outsideInt(colexpr_node const* node) {
  throw outside_int_exc(QUOR_ORIGIN,
                        "the value does not fit a 32-bit integer in <" + shown(node) + ">\n");
}

char const* neighbourName(Symbol::TType kind) {
  return kind == Symbol::PRED ? "predecessor" : "successor";
}

// PRED and SUCC look their operand up in its colour set: one it does not
// carry (a literal, a constant) or an empty one has no neighbours to give.
template <class Set>
void requireNeighbours(Set const* set, Symbol::TType kind, colexpr_node const* operand,
                       colexpr_node const* in) {
  if (set == nullptr)
    throw neighbour_exc(QUOR_ORIGIN,
                        std::string("<") + shown(operand) + "> carries no colour set to take the " +
                            neighbourName(kind) + " in <" + shown(in) + ">\n",
                        shown(operand), neighbourName(kind));
  if (set->empty())
    throw quor::exc::Exc(QUOR_ORIGIN, std::string("the colour set of <") + shown(operand) +
                                          "> is empty: no " + neighbourName(kind) + " in <" +
                                          shown(in) + ">\n");
}

// The one-value set {v}; a value no integer colour set can hold is refused
// instead of making a set of bounds out of order.
quor::ds::IntSet oneValue(int v, colexpr_node const& node) {
  if (v < 0 || v > quor::ds::IntSet::kMaxMember)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "the value " + quor::aux::toString(v) + " of <" + shown(&node) +
                             "> can not be a member of an integer set (0 ... " +
                             quor::aux::toString(quor::ds::IntSet::kMaxMember) + ")\n");
  return quor::ds::IntSet(v, v);
}

// The operators of chains of set operations (set_chain).
bool linksSets(Symbol::TType kind) {
  switch (kind) {
    case Symbol::COLORSET_DEFINITION:
    case Symbol::ADD:
    case Symbol::UNION:
    case Symbol::MUL:
    case Symbol::INTERSECTION:
    case Symbol::MINUS:
    case Symbol::DIFFERENCE:
      return true;
    default:
      return false;
  }
}

quor::ds::SetOp setOperation(Symbol::TType kind) {
  switch (kind) {
    case Symbol::MUL:
    case Symbol::INTERSECTION:
      return quor::ds::SetOp::intersect;
    case Symbol::MINUS:
    case Symbol::DIFFERENCE:
      return quor::ds::SetOp::subtract;
    default:
      return quor::ds::SetOp::unite;
  }
}

bool hasNames(quor::ds::IntSet const& set) { return set.names() != nullptr; }
bool hasNames(quor::ds::StringSet const&) { return false; }

std::size_t weightOf(quor::ds::IntSet const& set) { return set.bounds().length() / 2; }
std::size_t weightOf(quor::ds::StringSet const& set) { return set.size(); }

}  // namespace

void int_result::put(int_result const& child) {
  if (!hasValue_) {
    if (!child.isSet_ && combinesIntegers(type_)) noInteger(child.node_, node_);
    value_ = child.value_;
    isSet_ = child.isSet_;
    colorset_ = child.colorset_;
    hasValue_ = true;
    return;
  }
  int const c = child.value_;
  int r = 0;
  switch (type_) {
    case Symbol::ADD:
    case Symbol::MUL:
    case Symbol::MINUS: {
      if (!child.isSet_) noInteger(child.node_, node_);
      bool const over = type_ == Symbol::ADD   ? __builtin_add_overflow(value_, c, &r)
                        : type_ == Symbol::MUL ? __builtin_mul_overflow(value_, c, &r)
                                               : __builtin_sub_overflow(value_, c, &r);
      if (over) outsideInt(node_);
      value_ = r;
      return;
    }
    case Symbol::DIV:
      if (!child.isSet_) noInteger(child.node_, node_);
      if (c == 0) throw quor::exc::ZeroDivisionExc(QUOR_ORIGIN, "");
      // The one quotient that does not fit (and traps on most machines).
      if (c == -1 && value_ == std::numeric_limits<int>::min()) outsideInt(node_);
      value_ /= c;
      return;
    case Symbol::MOD:
      if (!child.isSet_) noInteger(child.node_, node_);
      if (c == 0) throw quor::exc::ZeroDivisionExc(QUOR_ORIGIN, "");
      // Any remainder over -1 is 0; the smallest int would trap.
      value_ = c == -1 ? 0 : value_ % c;
      return;
    case Symbol::POW: {
      if (!child.isSet_) noInteger(child.node_, node_);
      double const p = std::pow(static_cast<double>(value_), static_cast<double>(c));
      if (!quor::functions::truncatesToInt(p)) outsideInt(node_);
      value_ = static_cast<int>(p);
      return;
    }
    case Symbol::PRED:
    case Symbol::SUCC:
      if (!child.isSet_) noInteger(child.node_, node_);
      requireNeighbours(child.colorset_, type_, child.node_, node_);
      colorset_ = child.colorset_;
      value_ = type_ == Symbol::PRED ? colorset_->pred(c) : colorset_->succ(c);
      isSet_ = true;
      return;
    default:
      throw quor::exc::Exc(QUOR_ORIGIN, "illegal operator in int_result::put");
  }
}

std::string int_result::toString() const { return quor::aux::toString(value_); }

int_result col_expr_int_generator::pre_order(colexpr_node const& node) {
  int_result r(node.type_);
  r.node_ = &node;
  switch (node.type_) {
    case Symbol::INTEGER:
      if (int const* v = boost::get<int>(&node.value_)) {
        r.value_ = *v;
        r.isSet_ = true;
      }
      break;
    case Symbol::TRUE:
    case Symbol::FALSE:
      r.value_ = node.type_ == Symbol::TRUE ? 1 : 0;
      r.isSet_ = true;
      break;
    case Symbol::PRED:
    case Symbol::SUCC:
      r.hasValue_ = true;
      break;
    case Symbol::IDENT: {
      environment const& env = parameter_;
      if (auto const* entry = env.functionRegistry_.lookUpFunction(node.text_)) {
        r.value_ = registeredValue(node.text_, *entry);
      } else if (auto const* bound = env.findIntBinding(node.text_)) {
        r.value_ = bound->value;
        r.colorset_ = bound->colorset;
      } else {
        r.value_ = env.getIntVarValue(node.text_);  // throws the environment's error
        r.colorset_ = &env.getIntVarColorset(node.text_);
      }
      r.isSet_ = true;
      break;
    }
    default:
      break;
  }
  return r;
}

int_result col_expr_int_generator::evaluate(colexpr_node const& root) {
  int_result r = quor::misc::visitor_complete_tree<col_expr_int_generator>(*this).visit_(root);
  if (!r.isSet_) throw quor::exc::Exc(QUOR_ORIGIN, "<" + shown(&root) + "> has no integer value\n");
  return r;
}

template <class Set>
bool set_chain<Set>::take(Symbol::TType kind, bool later, Set&& value, set_chain&& chain) {
  if (!linksSets(kind)) return false;
  if (later)
    next(setOperation(kind), std::move(value), std::move(chain));
  else
    first(std::move(value), std::move(chain));
  return true;
}

template <class Set>
void set_chain<Set>::first(Set&& value, set_chain&& chain) {
  if (chain.pending())
    *this = std::move(chain);
  else
    add(quor::ds::SetOp::unite, std::move(value));
}

template <class Set>
void set_chain<Set>::next(quor::ds::SetOp op, Set&& value, set_chain&& chain) {
  using quor::ds::SetOp;
  if (!chain.pending()) {
    add(op, std::move(value));
    return;
  }
  // A chain in a bracket: the lighter of the two chains is applied, and
  // becomes one step of the other. Only the other way round when neither
  // has names, as it changes the order of the operands.
  if (named_ || chain.named_ || chain.weight_ <= weight_) {
    add(op, chain.apply());
    return;
  }
  Set held = apply();
  *this = std::move(chain);
  add(op == SetOp::subtract ? SetOp::subtractFrom : op, std::move(held));
}

template <class Set>
void set_chain<Set>::add(quor::ds::SetOp op, Set&& value) {
  weight_ += weightOf(value);
  named_ = named_ || hasNames(value);
  steps_.push_back({op, std::move(value)});
}

template <class Set>
Set set_chain<Set>::apply() {
  Set out;
  if (steps_.size() == 1)
    out = std::move(steps_.front().set);
  else
    out = Set::chainOf(steps_);
  steps_.clear();
  weight_ = 0;
  named_ = false;
  return out;
}

template class set_chain<quor::ds::IntSet>;
template class set_chain<quor::ds::StringSet>;

colexpr_node const* walk_path::enter(colexpr_node const& node) {
  std::less<colexpr_node const*> const before;
  auto const holds = [&](colexpr_node const* parent) {
    std::vector<colexpr_node> const& c = parent->children_;
    return !c.empty() && !before(&node, c.data()) && before(&node, c.data() + c.size());
  };
  while (!path_.empty() && !holds(path_.back())) path_.pop_back();
  colexpr_node const* const parent = path_.empty() ? nullptr : path_.back();
  path_.push_back(&node);
  return parent;
}

bool walk_path::leave(colexpr_node const& node) {
  if (!path_.empty() && path_.back() == &node) path_.pop_back();
  return path_.empty();
}

bool chain_links::leftToParent(colexpr_node const& node) {
  colexpr_node const* const parent = path_.enter(node);
  return parent != nullptr && linksSets(parent->type_) && linksSets(node.type_);
}

void intset_result::put(intset_result const& child) {
  intset_result copy(child);
  put(std::move(copy));
}

void intset_result::put(intset_result&& child) {
  if (chain_.take(type_, hasValue_, std::move(child.set_), std::move(child.chain_))) {
    hasValue_ = true;
    return;
  }
  if (!hasValue_) {
    set_ = child.set_;
    hasValue_ = true;
    return;
  }
  if (type_ != Symbol::SUBRANGE)
    throw quor::exc::Exc(QUOR_ORIGIN, "illegal operator in intset_result::put");
  if (!set_.empty() && !child.set_.empty() && set_.min() > child.set_.max())
    throw quor::exc::Exc(QUOR_ORIGIN, "the range <" + shown(node_) +
                                          "> runs backwards: its start " +
                                          quor::aux::toString(set_.min()) + " is above its end " +
                                          quor::aux::toString(child.set_.max()) + "\n");
  set_ += child.set_;
}

void intset_result::finish(intset_result const&) {
  // Both ends were united, the start first: the range runs between them.
  if (type_ == Symbol::SUBRANGE && !set_.empty()) set_ = quor::ds::IntSet(set_.min(), set_.max());
  if (chain_.pending() && !chained_) set_ = chain_.apply();
}

intset_result col_expr_intset_generator::pre_order(colexpr_node const& node) {
  intset_result r(node.type_);
  r.node_ = &node;
  r.chained_ = links_.leftToParent(node);
  environment const& env = parameter_;
  switch (node.type_) {
    case Symbol::IDENT:
      if (auto const* entry = env.functionRegistry_.lookUpFunction(node.text_))
        r.set_ = oneValue(registeredValue(node.text_, *entry), node);
      else if (auto const* bound = env.findIntBinding(node.text_))
        r.set_ = oneValue(bound->value, node);
      else if (env.isIntVariable(node.text_))
        r.set_ = oneValue(env.getIntVarValue(node.text_), node);
      else
        r.set_ = env.getIntColorset(node.text_);
      break;
    case Symbol::INTEGER:
      r.set_ = oneValue(node.value<int>(), node);
      break;
    case Symbol::TRUE:
    case Symbol::FALSE: {
      bool const yes = node.type_ == Symbol::TRUE;
      r.set_ = quor::ds::IntSet(yes ? 1 : 0, yes ? 1 : 0);
      r.set_.setNames(std::make_shared<quor::ds::IntSet::NameTable>(
          quor::ds::IntSet::NameTable{{yes ? 1 : 0, yes ? "true" : "false"}}));
      break;
    }
    default:
      break;
  }
  return r;
}

void stringset_result::put(stringset_result const& child) {
  stringset_result copy(child);
  put(std::move(copy));
}

void stringset_result::put(stringset_result&& child) {
  if (chain_.take(type_, hasValue_, std::move(child.set_), std::move(child.chain_))) {
    hasValue_ = true;
    return;
  }
  if (!hasValue_) {
    set_ = std::move(child.set_);
    hasValue_ = true;
    return;
  }
  // There are no string ranges.
  throw quor::exc::Exc(QUOR_ORIGIN, "illegal operator in stringset_result::put");
}

void stringset_result::finish(stringset_result const&) {
  if (chain_.pending() && !chained_) set_ = chain_.apply();
}

namespace {

// Charges every operand the string-set walk over `root` reads or copies.
void chargeOperands(colexpr_node const& root, environment const& env) {
  quor::ds::StringSet::Limits limits;
  std::vector<colexpr_node const*> work{&root};
  while (!work.empty()) {
    colexpr_node const& node = *work.back();
    work.pop_back();
    if (node.type_ == Symbol::STRING) {
      limits.charge(node.value<std::string>());
    } else if (node.type_ == Symbol::IDENT) {
      if (env.isStringVariable(node.text_))
        limits.charge(env.getStringVarValue(node.text_));
      else if (env.isStringColorset(node.text_))
        limits.charge(env.getStringColorset(node.text_), node.text_);
    }
    // Reversed, so that operands are charged in the order written.
    for (auto it = node.children_.rbegin(); it != node.children_.rend(); ++it) work.push_back(&*it);
  }
}

}  // namespace

stringset_result col_expr_stringset_generator::pre_order(colexpr_node const& node) {
  stringset_result r(node.type_);
  r.chained_ = links_.leftToParent(node);
  environment const& env = parameter_;
  if (!charged_) {
    chargeOperands(node, env);
    charged_ = true;
  }
  switch (node.type_) {
    case Symbol::IDENT:
      if (isRegistered(env, node.text_))
        throw quor::exc::Exc(QUOR_ORIGIN,
                             "string function not supported in "
                             "col_expr_stringset_generator::pre_order");
      if (env.isStringVariable(node.text_))
        r.set_ = quor::ds::StringSet(env.getStringVarValue(node.text_));
      else
        r.set_ = env.getStringColorset(node.text_);
      break;
    case Symbol::STRING:
      r.set_ = quor::ds::StringSet(node.value<std::string>());
      break;
    default:
      break;
  }
  return r;
}

void string_result::put(string_result const& child) { put(metered_copy(child)); }

void string_result::put(string_result&& child) {
  if (!hasValue_) {
    value_ = std::move(child.value_);
    colorset_ = child.colorset_;
    hasValue_ = true;
    return;
  }
  switch (type_) {
    case Symbol::PRED:
    case Symbol::SUCC:
      requireNeighbours(child.colorset_, type_, child.node_, node_);
      colorset_ = child.colorset_;
      value_ =
          type_ == Symbol::PRED ? colorset_->pred(child.value_) : colorset_->succ(child.value_);
      return;
    case Symbol::CONCAT:
      // Charged by the whole length made, before it is made.
      quor::aux::work::chars(value_.size() + child.value_.size());
      quor::aux::work::appendPolling(value_, child.value_);
      return;
    default:
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "illegal operator in string_result::put <" + kindName(type_) + ">\n");
  }
}

string_result col_expr_string_generator::pre_order(colexpr_node const& node) {
  string_result r(node.type_);
  r.node_ = &node;
  environment const& env = parameter_;
  switch (node.type_) {
    case Symbol::IDENT:
      if (isRegistered(env, node.text_))
        throw quor::exc::Exc(QUOR_ORIGIN,
                             "string function not supported in "
                             "col_expr_string_generator::pre_order");
      if (auto const* bound = env.findStringBinding(node.text_)) {
        r.value_ = quor::aux::work::copy(bound->value);
        r.colorset_ = bound->colorset;
      } else {
        // getStringVarValue throws the environment's error.
        r.value_ = quor::aux::work::copy(env.getStringVarValue(node.text_));
        r.colorset_ = &env.getStringVarColorset(node.text_);
      }
      break;
    case Symbol::PRED:
    case Symbol::SUCC:
      r.hasValue_ = true;
      break;
    case Symbol::STRING:
      r.value_ = quor::aux::work::copy(boost::get<std::string>(node.value_));
      break;
    default:
      break;
  }
  return r;
}

// --- simplifying evaluation ------------------------------------------------------

namespace {

// A node's text for the trace, as the expression output writes it.
std::string traced(colexpr_node const& node) { return shown(&node); }

colexpr_node integerNode(int value, std::string text = std::string()) {
  return colexpr_node(Symbol::INTEGER, std::move(text), value);
}

colexpr_node stringNode(std::string&& value) {
  return colexpr_node(Symbol::STRING, std::string(), std::move(value));
}

// A variable without a current value: the environment's own error (the
// getters throw it). Any other name passes.
void refuseUnbound(environment const& env, std::string const& name) {
  if (env.isIntVariable(name)) env.getIntVarValue(name);
  if (env.isStringVariable(name)) env.getStringVarValue(name);
}

bool isEnumeration(quor::functions::FunctionRegistryEntry const& entry) {
  quor::functions::Function const* f = entry.function();
  return f != nullptr && f->getType() == quor::functions::Symbol::ENUM;
}

// Whether PRED and SUCC over `node` can only be string neighbours: the
// operand under them is a string literal or a string variable, whose
// integer evaluation is bound to fail. Saves that failure's exception on
// every binding.
bool neighbourOfString(environment const& env, colexpr_node const& node) {
  colexpr_node const* n = &node;
  while ((n->type_ == Symbol::PRED || n->type_ == Symbol::SUCC) && n->children_.size() == 1)
    n = &n->children_[0];
  if (n->type_ == Symbol::STRING) return true;
  return n->type_ == Symbol::IDENT && !isRegistered(env, n->text_) &&
         (env.findStringBinding(n->text_) != nullptr || env.isStringVariable(n->text_));
}

// PRED or SUCC of a bound integer variable, the common case, computed
// without a walk; false for anything else.
bool neighbourOfBoundInteger(environment const& env, colexpr_node const& node, colexpr_node& out) {
  if (node.children_.size() != 1) return false;
  colexpr_node const& operand = node.children_[0];
  if (operand.type_ != Symbol::IDENT || !operand.children_.empty() ||
      isRegistered(env, operand.text_))
    return false;
  environment::int_binding const* bound = env.findIntBinding(operand.text_);
  if (bound == nullptr) return false;
  requireNeighbours(bound->colorset, node.type_, &operand, &node);
  quor::ds::IntSet const& set = *bound->colorset;
  int const v = node.type_ == Symbol::PRED ? set.pred(bound->value) : set.succ(bound->value);
  out = integerNode(v, set[v]);
  return true;
}

// PRED and SUCC: the integer neighbour, named in its colour set when the
// set names its colours, else the string neighbour.
colexpr_node neighbour(environment const& env, colexpr_node const& node) {
  colexpr_node out;
  if (neighbourOfBoundInteger(env, node, out)) return out;
  if (!neighbourOfString(env, node)) {
    try {
      int_result const r = col_expr_int_generator(env).evaluate(node);
      return integerNode(r.value_, r.colorset_ != nullptr ? (*r.colorset_)[r.value_] : "");
    } catch (std::exception const&) {
      quor::aux::passRunLimits();
      // Not an integer: the string way below.
    }
  }
  col_expr_string_generator op(env);
  string_result r = quor::misc::visitor_complete_tree<col_expr_string_generator>(op).visit_(node);
  return stringNode(std::move(r.value_));
}

// A name: a registered constant's value (an enumeration value keeps its
// name), a variable's value, or the name itself.
colexpr_node nameValue(environment const& env, colexpr_node const& node) {
  std::string const& name = node.text_;
  if (auto const* entry = env.functionRegistry_.lookUpFunction(name)) {
    bool const enumeration = isEnumeration(*entry);
    if (env.evaluateConstants_ || enumeration)
      return integerNode(registeredValue(name, *entry), enumeration ? name : std::string());
  }
  if (auto const* bound = env.findIntBinding(name))
    return integerNode(bound->value, (*bound->colorset)[bound->value]);
  if (auto const* bound = env.findStringBinding(name))
    return colexpr_node(Symbol::STRING, std::string(), bound->value);
  refuseUnbound(env, name);
  return colexpr_node(Symbol::IDENT, name, node.value_);
}

// The kinds the simplifying evaluation leaves as they are (with their
// simplified children, if any): a childless one is its own value, which the
// guard evaluation reads in place instead of simplifying it.
bool keepsItsValue(Symbol::TType kind) {
  switch (kind) {
    case Symbol::INTEGER:
    case Symbol::DOUBLE:
    case Symbol::COLORSET_DEFINITION:
    case Symbol::ALL:
    case Symbol::AUTO:
    case Symbol::STRING:
    case Symbol::DOT_LOWERCASE:
    case Symbol::TRUE:
    case Symbol::FALSE:
      return true;
    default:
      return false;
  }
}

// ADD, MUL, PROD, SUM, DIV, MOD, POW and MINUS.
bool isArithmetic(Symbol::TType kind) { return kind >= Symbol::ADD && kind <= Symbol::MINUS; }

// The operators under which a later operand is kept as a further child.
bool keepsOperands(Symbol::TType kind) {
  switch (kind) {
    case Symbol::COLORSET_DEFINITION:
    case Symbol::TUPLE:
    case Symbol::FUNCTION_CALL:
    case Symbol::SUBSTR:
    case Symbol::CONCAT:
    case Symbol::LENGTH:
      return true;
    default:
      return isArithmetic(kind);
  }
}

// An operand that is still an arithmetic tree could not be folded, and the
// integer evaluation of the node over it would fail on it again. Not trying
// keeps a long chain (z + 1 + 1 + ...) linear instead of walking every
// operand's tree once more at each level.
bool hasUnfoldedOperand(colexpr_node const& node) {
  for (colexpr_node const& c : node.children_)
    if (isArithmetic(c.type_)) return true;
  return false;
}

// The integer operands of a step whose operands are all integer literals,
// or nothing: a name left standing (a constant not evaluated) keeps the
// step for the function language, which computes it exactly.
bool integerOperands(colexpr_node const& step, std::vector<std::int64_t>& values) {
  values.clear();
  for (colexpr_node const& c : step.children_) {
    int const* v = c.type_ == Symbol::INTEGER ? boost::get<int>(&c.value_) : nullptr;
    if (v == nullptr) return false;
    values.push_back(*v);
  }
  return !values.empty();
}

// The exact value of a step of + - * ^ over its operands in decimal, or
// empty where 64 bits do not hold it.
std::string exactValue(Symbol::TType kind, std::vector<std::int64_t> const& values) {
  std::int64_t r = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) {
    std::int64_t const c = values[i];
    bool over = false;
    switch (kind) {
      case Symbol::ADD:
        over = __builtin_add_overflow(r, c, &r);
        break;
      case Symbol::MINUS:
        over = __builtin_sub_overflow(r, c, &r);
        break;
      case Symbol::MUL:
        over = __builtin_mul_overflow(r, c, &r);
        break;
      case Symbol::DIV:
        r /= c;  // only the smallest int over -1 leaves int
        break;
      case Symbol::POW: {
        // A base of -1, 0 or 1 never leaves int; any other passes 64 bits
        // within 64 factors, so the loop is short whatever c is.
        if (c < 0 || (r >= -1 && r <= 1)) return std::string();
        std::int64_t p = 1;
        for (std::int64_t k = 0; k < c && !over; ++k) over = __builtin_mul_overflow(p, r, &p);
        r = p;
        break;
      }
      default:
        return std::string();
    }
    if (over) return std::string();
  }
  return quor::aux::toString(r);
}

// Refuses the step `step`, whose integer evaluation failed with `error`,
// where it is a fault of the arithmetic over literal operands; returns
// otherwise. `written` is the step as written.
void refuseFailingStep(colexpr_node const& step, colexpr_node const& written,
                       std::exception const& error) {
  bool const byZero = dynamic_cast<quor::exc::ZeroDivisionExc const*>(&error) != nullptr;
  if (!byZero && dynamic_cast<outside_int_exc const*>(&error) == nullptr) return;
  std::vector<std::int64_t> values;
  if (!integerOperands(step, values)) return;
  std::string text = shown(&written);
  // The step alone, without the brackets its operator prints around it.
  if (text.size() > 2 && text.front() == '(' && text.back() == ')') {
    int depth = 0;
    bool outer = true;
    for (std::size_t i = 0; i + 1 < text.size() && outer; ++i) {
      depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
      outer = depth > 0;
    }
    if (outer) text = text.substr(1, text.size() - 2);
  }
  if (byZero)
    throw arithmetic_exc(QUOR_ORIGIN,
                         step.type_ == Symbol::MOD ? arithmetic_exc::REMAINDER_BY_ZERO
                                                   : arithmetic_exc::DIVISION_BY_ZERO,
                         text, std::string());
  throw arithmetic_exc(QUOR_ORIGIN, arithmetic_exc::OUTSIDE_INT, text,
                       exactValue(step.type_, values));
}

}  // namespace

void colexpr_node_result::put(colexpr_node_result const& child) {
  colexpr_node_result copy(child);
  put(std::move(copy));
}

void colexpr_node_result::put(colexpr_node_result&& child) {
  if (!hasValue_) {
    // The node becomes the operator over its first operand; a function
    // call keeps its name.
    node_.type_ = type_;
    node_.value_ = type_ == Symbol::TRUE ? 1 : type_ == Symbol::FALSE ? 0 : -1;
    node_.children_.clear();
    node_.children_.push_back(std::move(child.node_));
    hasValue_ = true;
    return;
  }
  if (keepsOperands(type_)) {
    if (logsDetail())
      quor::aux::logIt(quor::aux::LOG_DETAIL, true) << "colexpr_node_result::put " << type_ << " : "
                                                    << child.type_ << " = " << traced(child.node_);
    node_.children_.push_back(std::move(child.node_));
    return;
  }
  // PRED and SUCC were computed whole in pre_order.
  if (type_ == Symbol::PRED || type_ == Symbol::SUCC) return;
  throw quor::exc::Exc(QUOR_ORIGIN,
                       "illegal operator in colexpr_node_result::put <" + kindName(type_) + ">\n");
}

void colexpr_node_result::finish(colexpr_node_result const& post) {
  if (logsDetail())
    quor::aux::logIt(quor::aux::LOG_DETAIL, true) << "colexpr_node_result::finish: " << type_
                                                  << " : " << node_.type_ << " = " << traced(node_);
  environment const& env = *env_;
  switch (type_) {
    case Symbol::FUNCTION_CALL: {
      // A colour function's call that inlining kept: its value under the
      // arguments' values.
      if (quor::andl::ColorFunction const* f = env.findColorFunction(node_.text_);
          f != nullptr && f->params_.size() == node_.children_.size()) {
        node_ = evaluatedCall(std::move(node_), env);
        return;
      }
      // The function language evaluates the call with its simplified
      // arguments; it knows its own functions, not the net's.
      quor::functions::FunctionRegistry registry;
      quor::functions::SIMFunctionBuilder builder(registry);
      quor::functions::BisonFunctionParser parser(builder);
      std::unique_ptr<quor::functions::Function> f(
          quor::functions::parseFunctionString(parser, node_.toString()));
      node_ = integerNode(quor::functions::Evaluator<int>(f.get())());
      return;
    }
    case Symbol::ADD:
    case Symbol::MUL:
    case Symbol::PROD:
    case Symbol::SUM:
    case Symbol::DIV:
    case Symbol::MOD:
    case Symbol::POW:
    case Symbol::MINUS: {
      if (hasUnfoldedOperand(node_)) return;
      int value = 0;
      try {
        value = col_expr_int_generator(env).evaluate(node_).value_;
      } catch (std::exception const& e) {
        quor::aux::passRunLimits();
        // Only the refusing evaluation sets the node as written.
        if (post.written_ != nullptr) refuseFailingStep(node_, *post.written_, e);
        return;  // not computable: the tree over the simplified operands stays
      }
      node_ = integerNode(value);
      return;
    }
    case Symbol::SUBSTR: {
      if (node_.children_.size() < 3)
        throw quor::exc::Exc(
            QUOR_ORIGIN, "SUBSTR takes a text, a start and a length in <" + operatorText() + ">\n");
      col_expr_string_generator texts(env);
      std::string const text = quor::misc::visitor_complete_tree<col_expr_string_generator>(texts)
                                   .visit_(node_.children_[0])
                                   .value_;
      col_expr_int_generator ints(env);
      int const start = ints.evaluate(node_.children_[1]).value_;
      int const length = ints.evaluate(node_.children_[2]).value_;
      if (start < 0 || static_cast<std::size_t>(start) > text.size())
        throw std::out_of_range("SUBSTR start " + quor::aux::toString(start) +
                                " lies outside the text \"" + text + "\" in <" + traced(node_) +
                                ">");
      // A negative length, like one past the end, takes the rest.
      std::size_t const count = length < 0 ? std::string::npos : static_cast<std::size_t>(length);
      quor::aux::work::chars(text.size());
      std::string part;
      quor::aux::work::appendPolling(
          part, std::string_view(text).substr(static_cast<std::size_t>(start), count));
      node_ = stringNode(std::move(part));
      return;
    }
    case Symbol::CONCAT: {
      // Operands simplified to texts are joined in one buffer, charged
      // before it is made: each character is copied once. A doubling
      // chain of calls makes each level's text from the one below.
      std::size_t total = 0;
      bool texts = !node_.children_.empty();
      for (colexpr_node const& c : node_.children_) {
        std::string const* text = boost::get<std::string>(&c.value_);
        if (c.type_ != Symbol::STRING || text == nullptr) {
          texts = false;
          break;
        }
        total += text->size();
      }
      if (texts) {
        quor::aux::work::chars(total);
        std::string joined;
        joined.reserve(total);
        for (colexpr_node const& c : node_.children_)
          quor::aux::work::appendPolling(joined, boost::get<std::string>(c.value_));
        node_ = stringNode(std::move(joined));
        return;
      }
      col_expr_string_generator op(env);
      string_result r =
          quor::misc::visitor_complete_tree<col_expr_string_generator>(op).visit_(node_);
      node_ = stringNode(std::move(r.value_));
      return;
    }
    case Symbol::LENGTH: {
      if (node_.children_.empty())
        throw quor::exc::Exc(QUOR_ORIGIN, "LENGTH takes a text in <" + operatorText() + ">\n");
      col_expr_string_generator op(env);
      std::size_t const length = quor::misc::visitor_complete_tree<col_expr_string_generator>(op)
                                     .visit_(node_.children_[0])
                                     .value_.size();
      if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) outsideInt(&node_);
      node_ = integerNode(static_cast<int>(length));
      return;
    }
    default:
      return;
  }
}

std::string colexpr_node_result::operatorText() const {
  // An operator that got no operand still holds the empty node.
  if (node_.type_ == type_) return traced(node_);
  return kindName(type_) + "()";
}

colexpr_node_result colexpr_node_generator::pre_order(colexpr_node const& node) {
  environment const& env = parameter_;
  colexpr_node_result r(node.type_, env);
  switch (node.type_) {
    case Symbol::PRED:
    case Symbol::SUCC:
      r.node_ = neighbour(env, node);
      r.hasValue_ = true;
      r.whole_ = true;
      return r;
    case Symbol::IDENT:
      r.node_ = nameValue(env, node);
      break;
    default:
      // The node without its children, set in place rather than moved in
      // from a temporary (this runs per binding): a node that has children
      // gets their simplified trees in their place (put), so copying them
      // would only be thrown away.
      if (node.type_ == Symbol::FUNCTION_CALL || keepsItsValue(node.type_)) {
        r.node_.type_ = node.type_;
        r.node_.text_ = node.text_;
        r.node_.value_ = node.value_;
      }
      break;
  }
  r.node_.children_.reserve(node.children_.size());
  return r;
}

// --- guard evaluation -------------------------------------------------------------

namespace {

// The value the simplifying evaluation gives an operand, ordered and
// compared as boost::variant<int, double, std::string> orders and compares
// it. A name or a literal is read in place, without building the simplified
// node (the unfolder decides guards once per binding); anything else is
// simplified. While the trace is on, every operand is simplified, so that
// the trace shows the same lines as simplifying it directly.
class operand_value {
 public:
  enum Kind { INT = 0, DOUBLE = 1, STRING = 2 };

  // `shared`, if not null, numbers the operand's tree or one holding it.
  operand_value(environment const& env, colexpr_node const& operand,
                shared_subtrees const* shared = nullptr) {
    if (!logsDetail() && operand.children_.empty()) {
      if (operand.type_ == Symbol::IDENT) {
        readName(env, operand);
        return;
      }
      if (keepsItsValue(operand.type_)) {
        read(operand.value_);
        return;
      }
    }
    colexpr_node_refusing_generator op(env);
    simplified_ = shared != nullptr
                      ? visit_shared(op, operand, *shared).node_
                      : quor::misc::visitor_complete_tree<colexpr_node_refusing_generator>(op)
                            .visit_(operand)
                            .node_;
    read(simplified_.value_);
  }

  // The value may point into the simplified node held here.
  operand_value(operand_value const&) = delete;
  operand_value& operator=(operand_value const&) = delete;

  Kind kind() const { return kind_; }
  // The value of its kind; boost::bad_get for another kind, as reading the
  // simplified node's value would give.
  int integer() const {
    if (kind_ != INT) throw boost::bad_get();
    return int_;
  }
  std::string const& string() const {
    if (kind_ != STRING) throw boost::bad_get();
    return *string_;
  }

  friend bool operator==(operand_value const& a, operand_value const& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case INT:
        return a.int_ == b.int_;
      case DOUBLE:
        return a.double_ == b.double_;
      default:
        return *a.string_ == *b.string_;
    }
  }
  friend bool operator<(operand_value const& a, operand_value const& b) {
    if (a.kind_ != b.kind_) return a.kind_ < b.kind_;
    switch (a.kind_) {
      case INT:
        return a.int_ < b.int_;
      case DOUBLE:
        return a.double_ < b.double_;
      default:
        return *a.string_ < *b.string_;
    }
  }

 private:
  // What nameValue makes of the name, without making it.
  void readName(environment const& env, colexpr_node const& node) {
    std::string const& name = node.text_;
    if (auto const* entry = env.functionRegistry_.lookUpFunction(name)) {
      if (env.evaluateConstants_ || isEnumeration(*entry)) {
        setInt(registeredValue(name, *entry));
        return;
      }
    }
    if (auto const* bound = env.findIntBinding(name)) {
      setInt(bound->value);
    } else if (auto const* bound = env.findStringBinding(name)) {
      kind_ = STRING;
      string_ = &bound->value;
    } else {
      refuseUnbound(env, name);
      read(node.value_);
    }
  }

  void setInt(int v) {
    kind_ = INT;
    int_ = v;
  }

  // Points into `value`, which outlives this object.
  void read(colexpr_node::value_type const& value) {
    if (int const* i = boost::get<int>(&value)) {
      setInt(*i);
    } else if (double const* d = boost::get<double>(&value)) {
      kind_ = DOUBLE;
      double_ = *d;
    } else {
      kind_ = STRING;
      string_ = &boost::get<std::string>(value);
    }
  }

  Kind kind_ = INT;
  int int_ = 0;
  double double_ = 0;
  std::string const* string_ = nullptr;
  colexpr_node simplified_;
};

// Out of requireOperands, so that the check alone is inlined where guards
// are decided once per binding.
[[noreturn]] void lacksOperands(colexpr_node const& node) {
  throw quor::exc::Exc(QUOR_ORIGIN, "<" + shown(&node) + "> needs two operands\n");
}

// The two operands of a comparison or membership; a node built without
// them is refused rather than read past its children.
void requireOperands(colexpr_node const& node) {
  if (node.children_.size() < 2) lacksOperands(node);
}

// A set given by a plain name that is neither a registered constant nor a
// variable of the kind: a colour set, looked up in place instead of copied.
bool namesColourSet(environment const& env, colexpr_node const& set, bool integer) {
  if (set.type_ != Symbol::IDENT || !set.children_.empty() || isRegistered(env, set.text_))
    return false;
  return integer ? !env.isIntVariable(set.text_) : !env.isStringVariable(set.text_);
}

}  // namespace

namespace {

// A truth value in three: false, true, or none (a failing operand).
enum class Truth { no, yes, none };

Truth truthOf(bool value, std::shared_ptr<arithmetic_exc const> const& failure) {
  if (failure != nullptr) return Truth::none;
  return value ? Truth::yes : Truth::no;
}

// `kind` over a and b: a side without a value decides nothing, unless the
// other side decides the whole.
Truth combined(Symbol::TType kind, Truth a, Truth b) {
  auto const negated = [](Truth t) {
    return t == Truth::none ? t : t == Truth::yes ? Truth::no : Truth::yes;
  };
  switch (kind) {
    case Symbol::AND:
      if (a == Truth::no || b == Truth::no) return Truth::no;
      return a == Truth::none || b == Truth::none ? Truth::none : Truth::yes;
    case Symbol::OR:
      if (a == Truth::yes || b == Truth::yes) return Truth::yes;
      return a == Truth::none || b == Truth::none ? Truth::none : Truth::no;
    case Symbol::IMPLIES:
      return combined(Symbol::OR, negated(a), b);
    case Symbol::IMPLIED_BY:
      return combined(Symbol::OR, a, negated(b));
    default:  // XOR, EQUIVALENT
      if (a == Truth::none || b == Truth::none) return Truth::none;
      return (a == b) == (kind == Symbol::EQUIVALENT) ? Truth::yes : Truth::no;
  }
}

}  // namespace

void guard_result::put(guard_result const& child) {
  if (!hasValue_) {
    value_ = child.value_;
    failure_ = child.failure_;
    hasValue_ = true;
    return;
  }
  bool const c = child.value_;
  if (failure_ != nullptr || child.failure_ != nullptr) {
    if (type_ == Symbol::NOT) {
      failure_ = child.failure_;
      value_ = !c;
      return;
    }
    if (type_ < Symbol::NOT || type_ > Symbol::EQUIVALENT) return;
    Truth const t = combined(type_, truthOf(value_, failure_), truthOf(c, child.failure_));
    if (t == Truth::none) {
      if (failure_ == nullptr) failure_ = child.failure_;
      return;
    }
    failure_.reset();
    value_ = t == Truth::yes;
    return;
  }
  switch (type_) {
    case Symbol::NOT:
      value_ = !c;
      return;
    case Symbol::AND:
      value_ = value_ && c;
      return;
    case Symbol::OR:
      value_ = value_ || c;
      return;
    case Symbol::XOR:
      value_ = value_ != c;
      return;
    case Symbol::IMPLIES:
      value_ = !value_ || c;
      return;
    case Symbol::IMPLIED_BY:
      value_ = value_ || !c;
      return;
    case Symbol::EQUIVALENT:
      value_ = value_ == c;
      return;
    default:
      // Operands of comparisons and membership: finish sets the value.
      return;
  }
}

void guard_result::finish(guard_result const& post) {
  if ((type_ >= Symbol::EQ && type_ <= Symbol::GREAT) || type_ == Symbol::ELEM) {
    value_ = post.value_;
    failure_ = post.failure_;
    hasValue_ = true;
  }
  // The guard as a whole has no value: nothing above can decide it now.
  if (post.passesFailure_ && failure_ != nullptr) throw *failure_;
}

guard_result col_expr_guard_result_generator::pre_order(colexpr_node const& node) {
  path_.enter(node);
  return opened(node);
}

guard_result col_expr_guard_result_generator::post_order(colexpr_node const& node) {
  bool const root = path_.leave(node);
  guard_result r(node.type_);
  try {
    r = decided(node);
  } catch (...) {
    // The walk ends here: the next one starts from an empty path.
    path_.clear();
    throw;
  }
  r.passesFailure_ = root;
  return r;
}

guard_result col_expr_guard_result_generator::opened(colexpr_node const& node) const {
  guard_result r(node.type_);
  switch (node.type_) {
    case Symbol::TRUE:
    case Symbol::FALSE:
      r.value_ = node.type_ == Symbol::TRUE;
      r.hasValue_ = true;
      break;
    case Symbol::NOT:
      r.hasValue_ = true;
      break;
    default:
      break;
  }
  return r;
}

guard_result col_expr_guard_result_generator::decided(colexpr_node const& node) {
  evaluation_tick();
  guard_result r(node.type_);
  try {
    if (node.type_ >= Symbol::EQ && node.type_ <= Symbol::GREAT) {
      r.value_ = compare(node);
      r.hasValue_ = true;
    } else if (node.type_ == Symbol::ELEM) {
      r.value_ = isMember(node);
      r.hasValue_ = true;
    }
  } catch (arithmetic_exc const& e) {
    // No value for this binding; the operators above may still decide.
    r.failure_ = std::make_shared<arithmetic_exc const>(e);
    r.hasValue_ = true;
  }
  return r;
}

bool col_expr_guard_result_generator::compare(colexpr_node const& node) {
  requireOperands(node);
  operand_value const l(parameter_, node.children_[0], shared_);
  operand_value const r(parameter_, node.children_[1], shared_);
  switch (node.type_) {
    case Symbol::EQ:
      return l == r;
    case Symbol::NEQ:
      return !(l == r);
    case Symbol::LEQ:
      return !(r < l);
    case Symbol::GEQ:
      return !(l < r);
    case Symbol::LESS:
      return l < r;
    default:
      return r < l;
  }
}

bool col_expr_guard_result_generator::isMember(colexpr_node const& node) {
  requireOperands(node);
  environment const& env = parameter_;
  operand_value const element(env, node.children_[0], shared_);
  colexpr_node const& set = node.children_[1];
  // First as an integer in an integer set; whatever fails on that way, as a
  // string in a string set.
  if (namesColourSet(env, set, true)) {
    if (env.isIntColorset(set.text_) && element.kind() == operand_value::INT)
      return env.getIntColorset(set.text_).member(element.integer());
  } else {
    try {
      col_expr_intset_generator op(env);
      intset_result const s =
          quor::misc::visitor_complete_tree<col_expr_intset_generator>(op).visit_(set);
      return s.set_.member(element.integer());
    } catch (...) {
      quor::aux::passRunLimits();
      // The string way below.
    }
  }
  if (namesColourSet(env, set, false)) {
    quor::ds::StringSet const& strings = env.getStringColorset(set.text_);
    return strings.member(element.string());
  }
  col_expr_stringset_generator op(env);
  stringset_result const t =
      quor::misc::visitor_complete_tree<col_expr_stringset_generator>(op).visit_(set);
  return t.set_.member(element.string());
}

}  // namespace quor::colexpr
