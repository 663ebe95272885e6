/*
 * Infers the kind and component types of a colour expression's nodes as element_descriptor values.
 * col_expr_descriptor_generator::pre_order seeds a descriptor_generator for a node from its
 * literal, a function constant or a name in the environment. put then folds a child generator into
 * its parent according to the parent's kind, by adopting, checking or combining the child's
 * descriptor. finish settles the parent once its children are in. A descriptor that becomes
 * INVALID stays so, and the nesting of parts is tracked so it can be capped at kMaxPartsNesting.
 */
#include <quor/colexpr/eval.h>

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include <quor/auxi/log.h>
#include <quor/exc/exc.h>
#include <quor/functions/eval/colexpr_evaluator.h>

namespace quor::colexpr {

namespace {

using D = element_descriptor;

// Plain and guarded sets both count as sets wherever an operand must be a set.
bool isSet(D const& d) { return d.type_ == D::GUARDED_SET || d.type_ == D::SET; }

// Detail logging is on only above log level 3; callers check it first so descriptors are not
// turned into text otherwise.
bool logsDetail() { return quor::aux::loglevel() > 3; }

// How deeply the parts of a descriptor nest; a descriptor without parts is 0.
std::size_t nestingOf(D const& d) {
  if (d.parts_.empty()) return 0;
  std::size_t deepest = 0;
  // Walks with an explicit work list instead of recursion, so a deeply nested descriptor does not
  // deepen the call stack. Example: d has a part p, and p has one part q with no parts; d gives 1,
  // p gives 2, and q adds nothing, so the result is 2.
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

// A null node gives an empty text, so error messages can be built without a node.
std::string textOf(colexpr_node const* node) { return node != nullptr ? node->toString() : ""; }

}  // namespace

descriptor_generator::descriptor_generator(Symbol::TType kind, environment const& env)
    : type_(kind), env_(&env) {}

bool descriptor_generator::isCompatible(element_descriptor const& a, element_descriptor const& b) {
  // Compatible means the same descriptor kind and equal component types; text and guard are not
  // compared.
  return a.type_ == b.type_ && a.types_ == b.types_;
}

void descriptor_generator::setInvalid() {
  // Only kind, types and text are cleared; parts and guard stay. put returns at once on an INVALID
  // descriptor, so this state is final.
  descriptor_.type_ = D::INVALID;
  descriptor_.types_.clear();
  descriptor_.text_.clear();
}

void descriptor_generator::appendPart(descriptor_generator&& child) {
  // Checked before anything is moved, so a throw leaves this descriptor unchanged. A child whose
  // parts nest 2 deep makes this one 3 deep.
  if (child.partsNesting_ + 1 > kMaxPartsNesting)
    throw quor::exc::Exc(QUOR_ORIGIN, "colour expression nested deeper than " +
                                          std::to_string(kMaxPartsNesting) +
                                          " sums for type inference\n");
  descriptor_.parts_.push_back(std::move(child.descriptor_));
  // Kept so finish can restore the nesting when a term collapses to its last part.
  lastPartNesting_ = child.partsNesting_;
  partsNesting_ = std::max(partsNesting_, lastPartNesting_ + 1);
}

void descriptor_generator::put(descriptor_generator const& child) {
  // Copies so the caller's generator keeps its descriptor; the moving overload spends its
  // argument.
  descriptor_generator copy(child);
  put(std::move(copy));
}

void descriptor_generator::put(descriptor_generator&& child) {
  D& d = descriptor_;
  D& c = child.descriptor_;
  if (logsDetail())
    quor::aux::logIt(quor::aux::LOG_DETAIL, true)
        << "descriptor_generator::put: " << type_ << "(" << d.toString() << ")"
        << " ?= " << child.type_ << "(" << c.toString() << ")";
  if (d.type_ == D::INVALID) return;
  // The kind before this child arrived; the lambdas and cases test this value, not d.type_, which
  // becomeChild may already have changed.
  D::TType const was = d.type_;

  // Takes the child's descriptor over; `c` is spent afterwards.
  auto becomeChild = [&] {
    d = std::move(c);
    partsNesting_ = child.partsNesting_;
  };
  // The first operand of the wanted kind gives the type; once there is one,
  // every further operand must pass `fits`.
  auto firstOrCheck = [&](D::TType wanted, bool fits) {
    if (was == D::UNSPECIFIED) {
      // A first operand of another kind is ignored and leaves the descriptor UNSPECIFIED for the
      // next one.
      if (c.type_ == wanted) becomeChild();
    } else if (!fits) {
      setInvalid();
    }
  };
  // Adds the child's types as one component. A component without types has
  // nothing to add; it is reported with the expression rather than read.
  auto addComponent = [&] {
    if (c.types_.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, "component <" + textOf(child.node_) + "> has no type in <" +
                                            textOf(node_) + ">\n");
    d.types_.add(c.types_);
  };

  switch (type_) {
    case Symbol::MSUM:
    case Symbol::MDIFF:
    case Symbol::EXPRESSION:
      if (logsDetail())
        quor::aux::logIt(quor::aux::LOG_DETAIL, true) << "add expression" << c.toString();
      appendPart(std::move(child));
      return;

    case Symbol::GUARD_EXPRESSION: {
      // Read before becomeChild, which moves the child's descriptor away.
      bool const guard = c.type_ == D::GUARD;
      becomeChild();
      if (!guard) setInvalid();
      return;
    }

    case Symbol::VALUE_EXPRESSION: {
      // A multiplicity must be a single element with exactly one component type.
      bool const multiplicity = c.type_ == D::ELEMENT && c.types_.size() == 1;
      becomeChild();
      if (!multiplicity) setInvalid();
      return;
    }

    case Symbol::COLORSET_DEFINITION:
      if (isSet(c)) {
        // The set being restricted; a guard may follow.
        d.text_ = c.text_;
        d.type_ = D::GUARD;
      } else if (was == D::GUARD && c.type_ == D::GUARD) {
        // A guard is accepted only after a set child has put this descriptor into GUARD. The named
        // set is looked up again, so its own guard and parts come with it, and guards join with
        // "&": "a" then "b" gives "a&b".
        std::string const guard = textOf(child.node_);
        d = env_->lookUpName(d.text_);
        partsNesting_ = nestingOf(d);
        d.type_ = D::GUARDED_SET;
        if (!d.guard_.empty()) d.guard_ += "&";
        d.guard_ += guard;
        d.text_ = guard;
      } else if (c.type_ != D::ELEMENT) {
        setInvalid();
      } else if (d.types_.empty()) {
        // The first element fixes the types; every later element must match them.
        d.types_ = c.types_;
      } else if (d.types_ != c.types_) {
        setInvalid();
      }
      return;

    case Symbol::TUPLE:
      // Each element child becomes one component of the tuple's types.
      if (c.type_ != D::ELEMENT) {
        setInvalid();
        return;
      }
      addComponent();
      return;

    case Symbol::SUBRANGE:
    case Symbol::ADD:
    case Symbol::MUL:
    case Symbol::DIV:
    case Symbol::MOD:
    case Symbol::POW:
    case Symbol::MINUS:
    case Symbol::UNION:
    case Symbol::INTERSECTION:
    case Symbol::DIFFERENCE:
    case Symbol::SUBSTR:
    case Symbol::CONCAT:
    case Symbol::LENGTH:
      // The first operand gives the type; every later one must be compatible with it.
      if (was == D::UNSPECIFIED)
        becomeChild();
      else if (!isCompatible(d, c))
        setInvalid();
      return;

    case Symbol::PROD:
      // A product is a set from its first factor on; a guarded factor makes the whole product
      // guarded, with its guard joined by "&".
      if (was == D::UNSPECIFIED) d.type_ = D::SET;
      if (!isSet(c)) {
        setInvalid();
        return;
      }
      if (c.type_ == D::GUARDED_SET) {
        d.type_ = D::GUARDED_SET;
        if (!d.guard_.empty()) d.guard_ += "&";
        d.guard_ += c.guard_;
      }
      addComponent();
      return;

    case Symbol::PRED:
    case Symbol::SUCC:
    case Symbol::ALL:
    case Symbol::AUTO:
      // fits is computed against d before any change, so an operand set must have the same types
      // as the element already taken.
      firstOrCheck(D::ELEMENT, isSet(c) && c.types_ == d.types_);
      return;

    case Symbol::EQ:
    case Symbol::NEQ:
    case Symbol::LEQ:
    case Symbol::GEQ:
    case Symbol::LESS:
    case Symbol::GREAT:
      firstOrCheck(D::ELEMENT, isCompatible(d, c));
      return;

    case Symbol::NOT:
    case Symbol::AND:
    case Symbol::OR:
    case Symbol::XOR:
    case Symbol::IMPLIES:
    case Symbol::IMPLIED_BY:
    case Symbol::EQUIVALENT:
      firstOrCheck(D::GUARD, isCompatible(d, c));
      return;

    case Symbol::ELEM:
      // The element's types are not compared with the set's.
      firstOrCheck(D::ELEMENT, isSet(c));
      return;

    default:
      break;
  }
  // Any other kind has no type rule here and is refused.
  std::ostringstream kind;
  kind << type_;
  throw quor::exc::Exc(QUOR_ORIGIN,
                       "illegal operator in descriptor_result::put <" + kind.str() + ">\n");
}

void descriptor_generator::finish(descriptor_generator const&) {
  D& d = descriptor_;
  // For MSUM and MDIFF the text is taken from the whole node only now, after all parts are in.
  if (textPending_) {
    d.text_ = textOf(node_);
    textPending_ = false;
  }
  if (type_ == Symbol::EXPRESSION) {
    // A term has the type of its last piece, the colour.
    if (d.parts_.empty()) return;
    // Moved out first, because assigning to d destroys the parts vector that holds it.
    D last = std::move(d.parts_.back());
    d = std::move(last);
    partsNesting_ = lastPartNesting_;
    return;
  }
  // Relies on the kind enum's order: every kind numbered from EQ to ELEM yields a truth value, so
  // a valid result becomes a GUARD with no types or text.
  if (type_ >= Symbol::EQ && type_ <= Symbol::ELEM && d.type_ != D::INVALID) {
    d.type_ = D::GUARD;
    d.types_.clear();
    d.text_.clear();
  }
}

col_expr_descriptor_generator::~col_expr_descriptor_generator() = default;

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
        // Only to report a constant that has no integer value.
        quor::functions::Evaluator<int>(entry->function())();
        d = D(D::ELEMENT, "n");
      } else if (env.isIntColorset(node.text_) || env.isStringColorset(node.text_)) {
        d = D(D::SET, node.text_);
      } else {
        // Any other name takes its descriptor from the environment, and its nesting is recomputed
        // because it may carry parts.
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
      // Returns before the text is set; finish fills it from the node.
      d.type_ = D::PARTS;
      r.textPending_ = true;
      return r;
    case Symbol::COLORSET_DEFINITION:
      // The component types arrive later through put.
      d.type_ = D::SET;
      break;
    case Symbol::TUPLE:
      d.type_ = D::ELEMENT;
      break;
    default:
      // Other kinds keep a default descriptor and get no text.
      return r;
  }
  d.text_ = node.toString();
  return r;
}

descriptor_generator col_expr_descriptor_generator::post_order(colexpr_node const& node) {
  // A fresh generator of the node's kind, with no node and no descriptor set.
  return descriptor_generator(node.type_, parameter_);
}

descriptor_generator col_expr_descriptor_generator::in_order(colexpr_node const& node) {
  return descriptor_generator(node.type_, parameter_);
}

}  // namespace quor::colexpr
