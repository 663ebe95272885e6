// The walk over a guard's tree that makes its diagram: each node of the
// tree an idd_constraint, combined with its operands by the rule of its
// kind (connectives, negation, implication; a comparison's sides as text
// for idd_guard_comparison.cpp), and translateGuard, which runs the walk.

#include <quor/unfolding/idd_representation.h>

#include <quor/exc/printed_on_error.h>
#include <quor/functions/exact_int.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

// Errors raised here carry the origin of the guards' diagrams, whichever of
// their files raises them.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd_representation"

namespace quor::unfolding {

void idd_constraint::put(idd_constraint child) {
  if (inert_) return;
  quor::exc::printedOnError([&] {
    if (!takesParts(child)) child.settle();
    quor::idd::Idd::collectAndRerun([&] { rule(child); }, QUOR_ORIGIN);
  });
}

bool idd_constraint::takesParts(idd_constraint const& child) const {
  if (child.parts_.empty()) return true;
  switch (ruleOf(kind_)) {
    case Rule::disjunction:
      return child.partsKind_ == Symbol::OR;
    case Rule::conjunction:
      return child.partsKind_ == Symbol::AND;
    case Rule::other:  // a wrapper passes its operand on as it is
      return true;
    default:
      return false;
  }
}

void idd_constraint::settle() {
  if (parts_.empty()) return;
  // The parts are held until they are combined, so that a rerun after a
  // collection starts again from them.
  std::vector<quor::idd::Idd> const parts = parts_.take();
  diagram_ = quor::idd::Idd::collectAndRerun(
      [&] {
        return partsKind_ == Symbol::OR ? quor::idd::unioAll(parts) : quor::idd::intsecAll(parts);
      },
      QUOR_ORIGIN);
  settleNoValue(partsKind_);
  partsKind_ = Symbol::NONE;
}

void idd_constraint::gatherParts(idd_constraint& child, Symbol::TType kind) {
  if (child.parts_.empty())
    parts_.push_back(child.noValue_ && kind == Symbol::AND
                         ? quor::idd::unio(child.diagram_, *child.noValue_)
                         : child.diagram_);
  else
    parts_.join(child.parts_);
  gatherNoValue(child, kind);
  takeFailures(child);
  child.partsKind_ = Symbol::NONE;
  partsKind_ = kind;
}

// A conjunction holds its parts where they are not false, as gatherParts
// put them: where none is false and none lacks a value it holds, where
// none is false but one lacks a value it has none. A disjunction has none
// where one part lacks a value and none holds.
void idd_constraint::settleNoValue(Symbol::TType kind) {
  if (!noValue_) return;
  if (kind == Symbol::AND) {
    noValue_ = quor::idd::intsec(*noValue_, diagram_);
    diagram_ = quor::idd::diff(diagram_, *noValue_);
  } else {
    noValue_ = quor::idd::diff(*noValue_, diagram_);
  }
  if (quor::idd::empty(*noValue_)) {
    noValue_.reset();
    failures_.clear();
  }
}

void idd_constraint::gatherNoValue(idd_constraint const& child, Symbol::TType) {
  if (!child.noValue_) return;
  noValue_ = noValue_ ? quor::idd::unio(*noValue_, *child.noValue_) : *child.noValue_;
}

void idd_constraint::takeFailures(idd_constraint& child) {
  if (child.failures_.empty()) return;
  if (failures_.empty())
    failures_ = std::move(child.failures_);
  else
    failures_.insert(failures_.end(), std::make_move_iterator(child.failures_.begin()),
                     std::make_move_iterator(child.failures_.end()));
  child.failures_.clear();
}

void idd_constraint::passNoValue() const {
  for (failure const& f : failures_)
    if (f.error != nullptr && !quor::idd::empty(quor::idd::intsec(f.where, *noValue_)))
      std::rethrow_exception(f.error);
  // Every missing value comes from a failure kept with it.
  throw quor::exc::Exc(QUOR_ORIGIN, "the guard has no value for some binding\n");
}

void idd_constraint::finish(idd_constraint closing) {
  if (kind_ == Symbol::FUNCTION_CALL) term().append(firstTaken_ ? ")" : "()");
  if (closing.withinWalk_) return;
  // Combining the parts is the work the puts left over, and reports its
  // errors as they would; so is a missing value the root is left with.
  quor::exc::printedOnError([&] {
    settle();
    if (noValue_ && passesNoValue_) passNoValue();
  });
  if (!term_.empty()) {
    text_ = term_.str();
    term_ = term_text();
  }
}

term_text& idd_constraint::term() {
  if (term_.empty() && !text_.empty()) {
    term_ = term_text(std::move(text_));
    text_.clear();
  }
  return term_;
}

term_text idd_constraint::takeTerm() {
  term_text taken = term_.empty() ? term_text(std::move(text_)) : std::move(term_);
  text_.clear();
  term_ = term_text();
  return taken;
}

void idd_constraint::takeTextOf(idd_constraint& child) {
  text_ = std::move(child.text_);
  term_ = std::move(child.term_);
}

idd_constraint::Rule idd_constraint::ruleOf(Symbol::TType kind) {
  if (quor::colexpr::isIntegerArithmetic(kind)) return Rule::arithmetic;
  // Every kind not listed passes its one operand on.
  static constexpr std::pair<Symbol::TType, Rule> kRules[] = {
      {Symbol::FUNCTION_CALL, Rule::call}, {Symbol::PRED, Rule::unary},
      {Symbol::SUCC, Rule::unary},         {Symbol::SUBSTR, Rule::unary},
      {Symbol::CONCAT, Rule::unary},       {Symbol::LENGTH, Rule::unary},
      {Symbol::EQ, Rule::comparison},      {Symbol::NEQ, Rule::comparison},
      {Symbol::LEQ, Rule::comparison},     {Symbol::GEQ, Rule::comparison},
      {Symbol::LESS, Rule::comparison},    {Symbol::GREAT, Rule::comparison},
      {Symbol::NOT, Rule::negation},       {Symbol::AND, Rule::conjunction},
      {Symbol::OR, Rule::disjunction},     {Symbol::IMPLIES, Rule::implication},
      {Symbol::ELEM, Rule::membership}};
  for (auto const& [k, r] : kRules)
    if (k == kind) return r;
  return Rule::other;
}

void idd_constraint::rule(idd_constraint& child) {
  Rule const r = ruleOf(kind_);
  if (!firstTaken_) {
    firstOperand(r, child);
    firstTaken_ = true;
    return;
  }
  switch (r) {
    case Rule::call: {
      term_text operand = child.takeTerm();
      term().append(",");
      term_.join(operand);
      break;
    }
    case Rule::arithmetic: {
      term_text operand = child.takeTerm();
      term().prepend("(");
      term_.append(kindName());
      term_.join(operand);
      term_.append(")");
      break;
    }
    case Rule::comparison:
    case Rule::membership: {  // a membership's set (child) is inert: the node's own is read
      std::optional<quor::idd::Idd> none;
      std::exception_ptr error;
      quor::idd::Idd const holds = r == Rule::comparison
                                       ? compare(textStr(), child.textStr(), &none, &error)
                                       : membership(textStr(), &none, &error);
      diagram_ = holds;
      if (none) failures_.push_back(failure{*none, error});
      noValue_ = std::move(none);
      truth_ = true;
      break;
    }
    case Rule::conjunction:
      requireTruth(child);
      gatherParts(child, Symbol::AND);
      break;
    case Rule::disjunction:
      requireTruth(child);
      gatherParts(child, Symbol::OR);
      break;
    case Rule::implication:  // a -> b is !a || b
      requireTruth(child);
      if (noValue_ || child.noValue_) {
        // Where a is false or b holds it holds, whatever the other side.
        quor::idd::Idd const none = noValue_ ? *noValue_ : quor::idd::Idd(quor::idd::Idd::EMPTY);
        diagram_ = quor::idd::unio(
            quor::idd::diff(quor::idd::Idd(quor::idd::Idd::ALL), quor::idd::unio(diagram_, none)),
            child.diagram_);
        noValue_ = none;
        gatherNoValue(child, Symbol::OR);
        takeFailures(child);
        settleNoValue(Symbol::OR);
        break;
      }
      diagram_ = quor::idd::unio(quor::idd::diff(quor::idd::Idd(quor::idd::Idd::ALL), diagram_),
                                 child.diagram_);
      break;
    default:
      illegalOperator();
  }
}

void idd_constraint::firstOperand(Rule r, idd_constraint& child) {
  switch (r) {
    case Rule::call: {
      term_text operand = child.takeTerm();
      term().append("(");
      term_.join(operand);
      diagram_ = child.diagram_;
      break;
    }
    case Rule::unary: {
      term_text operand = child.takeTerm();
      operand.prepend("(");
      operand.prepend(kindName());
      operand.append(")");
      term().join(operand);
      diagram_ = child.diagram_;
      break;
    }
    case Rule::negation:
      requireTruth(child);
      // Where the operand has no value, neither has its negation.
      diagram_ = quor::idd::diff(
          quor::idd::Idd(quor::idd::Idd::ALL),
          child.noValue_ ? quor::idd::unio(child.diagram_, *child.noValue_) : child.diagram_);
      noValue_ = child.noValue_;
      takeFailures(child);
      truth_ = true;
      break;
    case Rule::disjunction:
    case Rule::conjunction:
      requireTruth(child);
      takeTextOf(child);
      gatherParts(child, r == Rule::disjunction ? Symbol::OR : Symbol::AND);
      truth_ = true;
      break;
    case Rule::implication:
      requireTruth(child);
      takeTextOf(child);
      diagram_ = child.diagram_;
      noValue_ = child.noValue_;
      takeFailures(child);
      truth_ = true;
      break;
    case Rule::arithmetic:
    case Rule::comparison:
    case Rule::membership:
      takeTextOf(child);
      diagram_ = child.diagram_;
      break;
    case Rule::other:  // wrappers such as a guard in brackets pass their operand on
      takeTextOf(child);
      diagram_ = child.diagram_;
      truth_ = child.truth_;
      parts_.join(child.parts_);
      partsKind_ = child.partsKind_;
      noValue_ = child.noValue_;
      takeFailures(child);
      break;
  }
}

idd_constraint col_expr_idd_constraint_generator::pre_order(
    quor::colexpr::colexpr_node const& node) {
  idd_constraint c(node.type_, domain_, parameter_, &node, &variables_);
  c.passesNoValue_ = passesNoValue_;
  // A membership's set is evaluated whole by the membership: its nodes
  // stay inert, also names that are no variable or constant of a guard.
  if (inertRoot_ == nullptr && !pendingSets_.empty() && &node == pendingSets_.back()) {
    inertRoot_ = &node;
    pendingSets_.pop_back();
  }
  if (inertRoot_ != nullptr) {
    c.inert_ = true;
    return c;
  }
  if (node.type_ == Symbol::ELEM && node.children_.size() == 2)
    pendingSets_.push_back(&node.children_[1]);
  switch (node.type_) {
    case Symbol::INTEGER:
    case Symbol::DOUBLE:
    case Symbol::STRING:
      c.text_ = node.toString();
      break;
    case Symbol::TRUE:
    case Symbol::FALSE:
    case Symbol::NONE:
      if (node.type_ != Symbol::NONE) c.text_ = node.toString();
      c.diagram_ =
          quor::idd::Idd(node.type_ == Symbol::FALSE ? quor::idd::Idd::EMPTY : quor::idd::Idd::ALL);
      c.truth_ = true;
      break;
    case Symbol::FUNCTION_CALL:
      c.text_ = node.text_;
      break;
    case Symbol::IDENT:
      // A constant's value must be a whole number within int: a fraction or
      // a value beyond 32 bits is refused naming the constant, not cut to
      // another comparison.
      if (quor::functions::FunctionRegistryEntry const* entry =
              parameter_.functionRegistry_.lookUpFunction(node.text_))
        c.text_ = quor::aux::toString(quor::functions::registeredInt(node.text_, *entry));
      else
        c.text_ = node.toString();
      break;
    default:
      break;
  }
  return c;
}

idd_constraint col_expr_idd_constraint_generator::post_order(
    quor::colexpr::colexpr_node const& node) {
  if (&node == inertRoot_) inertRoot_ = nullptr;
  idd_constraint closing(node.type_, domain_, parameter_, &node, &variables_);
  closing.withinWalk_ = walkRoot_ != nullptr && &node != walkRoot_;
  return closing;
}

idd_constraint col_expr_idd_constraint_generator::in_order(
    quor::colexpr::colexpr_node const& node) {
  return idd_constraint(node.type_, domain_, parameter_, &node, &variables_);
}

col_expr_idd_constraint_generator::walk::walk(col_expr_idd_constraint_generator& generator,
                                              quor::colexpr::colexpr_node const& root)
    : generator_(generator),
      root_(generator.walkRoot_),
      pendingSets_(std::move(generator.pendingSets_)),
      inertRoot_(generator.inertRoot_) {
  generator.walkRoot_ = &root;
  generator.pendingSets_.clear();
  generator.inertRoot_ = nullptr;
}

col_expr_idd_constraint_generator::walk::~walk() {
  generator_.walkRoot_ = root_;
  generator_.pendingSets_ = std::move(pendingSets_);
  generator_.inertRoot_ = inertRoot_;
}

quor::idd::Idd translateGuard(quor::colexpr::environment const& env, quor::idd::Idd const& domain,
                              quor::colexpr::colexpr_node const& guard) {
  col_expr_idd_truth_generator generator(env, domain);
  idd_constraint result =
      quor::misc::visitor_complete_tree<col_expr_idd_constraint_generator>(generator).visit_(guard);
  if (!result.truth_)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "unsupported guard <" + guard.toString() + ">: not a truth value\n");
  result.settle();
  if (result.noValue_) {
    quor::idd::Idd const failing = quor::idd::intsec(*result.noValue_, domain);
    if (!quor::idd::empty(failing)) {
      idd_path_iterator first;
      first.start(failing.getRoot());
      first.makeStep();
      std::vector<std::uint32_t> values;
      for (auto const& level : first.stack_) values.push_back(level->current_);
      throw guard_without_value_exc(QUOR_ORIGIN, std::move(values));
    }
  }
  return result.diagram_;
}

}  // namespace quor::unfolding
