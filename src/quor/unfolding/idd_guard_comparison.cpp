// One comparison of a guard, or one membership, as a diagram: by the
// linear plan where it applies (idd_guard_linear.cpp), value by value for a
// variable equal to a term of one other, else by the store's comparison
// restriction over the sides' variables. Each first counts its work on the
// guard meter, which refuses guards that would test too much.

#include <quor/unfolding/idd_representation.h>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/eval/eval.h>

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quor/unfolding/idd_guard.h"
#include "quor/unfolding/size_count.h"

// Errors raised here carry the origin of the guards' diagrams, whichever of
// their files raises them.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd_representation"

namespace quor::unfolding {

guard_meter& meter() {
  static guard_meter m;
  return m;
}

namespace {

// A side of a comparison that has no value where its evaluation fails for
// the values it is given (a division by zero, a result outside int), for
// Idd::abstract: the comparison's assignments are then split three ways.
struct failing_side {
  quor::functions::ColExprEvaluator const& side;
  quor::functions::Function const& function_;

  std::optional<quor::functions::ColExprValue> compute_(
      quor::functions::RFDAGS const& node, quor::functions::FunctionArgument const* a) const {
    try {
      return side.compute_(node, a);
    } catch (quor::functions::DivisionByZeroException const&) {
      return std::nullopt;
    } catch (quor::functions::IntRangeException const&) {
      return std::nullopt;
    }
  }
};

using side_value = std::optional<quor::functions::ColExprValue>;

// The graph of a side as the function parser builds it.
quor::functions::SimulatorFunction& asGraph(quor::functions::Function& f) {
  auto* const graph = dynamic_cast<quor::functions::SimulatorFunction*>(&f);
  if (graph == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN, "a comparison's side is no function graph\n");
  return *graph;
}

// Where both sides have values and Cmp holds between them.
template <class Cmp>
struct holds_with_values {
  static constexpr quor::functions::comp::type code = Cmp::code;
  bool operator()(side_value const& l, side_value const& r) const {
    return l && r && Cmp()(*l, *r);
  }
};

// Where a side has no value.
struct lacks_value {
  static constexpr quor::functions::comp::type code = quor::functions::comp::NE;
  bool operator()(side_value const& l, side_value const& r) const { return !l || !r; }
};

}  // namespace

quor::idd::Idd idd_constraint::compare(std::string const& left, std::string const& right,
                                       std::optional<quor::idd::Idd>* noValue,
                                       std::exception_ptr* error) const {
  namespace qf = quor::functions;
  using quor::idd::Idd;
  guard_meter& m = meter();
  if (quor::aux::loglevel() > 2 && !m.counting) {
    quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "left: " << left;
    quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "op: " << kind_;
    quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "right: " << right;
  }
  Idd domain(Idd::ALL);
  qf::FunctionRegistry registry;
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  // A side the parser refuses is quoted cut: an inlined colour function
  // can make a text of megabytes.
  auto parsed = [&](std::string const& text) {
    try {
      return std::unique_ptr<qf::Function>(qf::parseFunctionString(parser, text));
    } catch (qf::ParseException const& e) {
      throw comparison_text_exc(QUOR_ORIGIN, e);
    }
  };
  std::unique_ptr<qf::Function> const lf = parsed(left);
  std::unique_ptr<qf::Function> const rf = parsed(right);
  // The sides are colour terms: their constants are not folded in the
  // function language's double arithmetic, so that every step is the
  // evaluator's 32-bit integer step, as on arcs and per binding.
  qf::SimulatorFunction& ls = asGraph(*lf);
  qf::SimulatorFunction& rs = asGraph(*rf);
  ls.substituteFunctionsUnfolded(env_->functionRegistry_);
  rs.substituteFunctionsUnfolded(env_->functionRegistry_);
  std::set<std::string> names;
  lf->getVariables(names);
  rf->getVariables(names);
  ls.setVariableIdsUnfolded(env_->variableIds_, qf::convertOptions{});
  rs.setVariableIdsUnfolded(env_->variableIds_, qf::convertOptions{});
  if (*variables_ == nullptr) *variables_ = qf::ColExprEvaluator::variables(*env_);
  qf::ColExprEvaluator const le(*lf, *variables_);
  qf::ColExprEvaluator const re(*rf, *variables_);
  std::unique_ptr<qf::FunctionArgument> const la(lf->createFunctionArgument());
  std::unique_ptr<qf::FunctionArgument> const ra(rf->createFunctionArgument());
  for (std::string const& name : names) {
    auto const id = env_->variableIds_.find(name);
    if (id == env_->variableIds_.end())
      throw quor::exc::Exc(QUOR_ORIGIN, "variable '" + name + "' has no number\n");
    domain = quor::idd::intsec(domain, variableDomain(*env_, name, id->second));
  }
  using V = qf::ColExprValue;
  // A comparison linear in two integer variables is solved for one of them
  // per value of the other: the work of the set, not of the pairs.
  std::optional<linear_plan> const linear = linearPlan(names);
  if (linear) {
    m.work = detail::plusSaturated(m.work, linear->work);
    if (m.counting) return Idd(Idd::ALL);
    return buildLinear(*linear);
  }
  // The walk below evaluates both sides once per combination of values
  // of their variables.
  std::uint64_t candidates = 1;
  for (std::string const& name : names) {
    std::uint64_t const size = variableDomainSize(*env_, name);
    candidates = size != 0 && candidates > std::numeric_limits<std::uint64_t>::max() / size
                     ? std::numeric_limits<std::uint64_t>::max()
                     : candidates * size;
  }
  if (kind_ == Symbol::EQ) {
    // A lone variable equal to a term of one other is built value by value
    // (when the term gives integers): the work of the other's set.
    if (std::optional<lone_term> const lone = loneTerm(left, right, *lf, *rf)) {
      std::uint64_t const values = variableDomainSize(*env_, lone->termVariable);
      m.work = detail::plusSaturated(m.work, values);
      if (m.counting) return Idd(Idd::ALL);
      try {
        if (std::optional<Idd> direct =
                equalityByValues(*lone, left, right, *lf, *rf, le, re, *la, *ra))
          return *direct;
      } catch (qf::DivisionByZeroException const&) {
        // A term that fails for some values: the walk below says where.
        if (noValue == nullptr) throw;
        if (error != nullptr && *error == nullptr) *error = std::current_exception();
      } catch (qf::IntRangeException const&) {
        if (noValue == nullptr) throw;
        if (error != nullptr && *error == nullptr) *error = std::current_exception();
      }
    }
  }
  if (candidates > candidate_limit_exc::kMaxCandidates)
    throw candidate_limit_exc(QUOR_ORIGIN, left + " " + kindName() + " " + right, candidates);
  m.work = detail::plusSaturated(m.work, candidates);
  if (m.counting) return Idd(Idd::ALL);
  try {
    return abstractAll(domain, le, *la, re, *ra);
  } catch (qf::DivisionByZeroException const&) {
    if (noValue == nullptr) throw;
    if (error != nullptr && *error == nullptr) *error = std::current_exception();
  } catch (qf::IntRangeException const&) {
    if (noValue == nullptr) throw;
    if (error != nullptr && *error == nullptr) *error = std::current_exception();
  }
  // A side fails for some assignments: the comparison holds where both
  // have values and they compare, and has no value where one has none.
  failing_side const lw{le, *lf};
  failing_side const rw{re, *rf};
  Idd const without = Idd::abstract<lacks_value>(domain, lw, *la, rw, *ra);
  if (!quor::idd::empty(without)) *noValue = without;
  switch (kind_) {
    case Symbol::EQ:
      return Idd::abstract<holds_with_values<qf::EQ<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::NEQ:
      return Idd::abstract<holds_with_values<qf::NE<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::LEQ:
      return Idd::abstract<holds_with_values<qf::LE<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::GEQ:
      return Idd::abstract<holds_with_values<qf::GE<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::LESS:
      return Idd::abstract<holds_with_values<qf::L<V>>>(domain, lw, *la, rw, *ra);
    default:
      return Idd::abstract<holds_with_values<qf::G<V>>>(domain, lw, *la, rw, *ra);
  }
}

template <class Eval, class Arg>
quor::idd::Idd idd_constraint::abstractAll(quor::idd::Idd const& domain, Eval const& le, Arg& la,
                                           Eval const& re, Arg& ra) const {
  namespace qf = quor::functions;
  using quor::idd::Idd;
  using V = qf::ColExprValue;
  switch (kind_) {
    case Symbol::EQ:
      return Idd::abstract<qf::EQ<V>>(domain, le, la, re, ra);
    case Symbol::NEQ:
      return Idd::abstract<qf::NE<V>>(domain, le, la, re, ra);
    case Symbol::LEQ:
      return Idd::abstract<qf::LE<V>>(domain, le, la, re, ra);
    case Symbol::GEQ:
      return Idd::abstract<qf::GE<V>>(domain, le, la, re, ra);
    case Symbol::LESS:
      return Idd::abstract<qf::L<V>>(domain, le, la, re, ra);
    default:
      return Idd::abstract<qf::G<V>>(domain, le, la, re, ra);
  }
}

std::optional<quor::idd::Idd> idd_constraint::equalityByValues(
    lone_term const& lone, std::string const& left, std::string const& right,
    quor::functions::Function const& lf, quor::functions::Function const& rf,
    quor::functions::ColExprEvaluator const& le, quor::functions::ColExprEvaluator const& re,
    quor::functions::FunctionArgument& la, quor::functions::FunctionArgument& ra) const {
  using quor::idd::Idd;
  bool const leftLone = lone.leftLone;
  std::string const& b = leftLone ? left : right;
  std::string const& a = lone.termVariable;
  auto const ia = env_->variableIds_.find(a);
  auto const ib = env_->variableIds_.find(b);
  if (ia == env_->variableIds_.end() || ib == env_->variableIds_.end()) return std::nullopt;
  quor::functions::ColExprEvaluator const& term = leftLone ? re : le;
  quor::functions::FunctionArgument& arg = leftLone ? ra : la;
  quor::functions::RFDAGS const& root = Idd::termRoot_(leftLone ? rf : lf);
  arg.add(0, Idd::getVarNr());

  // The values of a, ascending: an integer set's members or a string
  // set's positions.
  (void)variableDomain(*env_, a, ia->second);  // refuses what the walk refuses
  std::vector<std::uint32_t> const values = variableValues(*env_, a);
  quor::ds::IntSet const& bSet = env_->getIntVarColorset(b);
  (void)makeIdd(ib->second, bSet, env_->getVarColorsetName(b));

  // The pairs (value of a, value of b) that hold.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::size_t i = 0; i < values.size(); ++i) {
    quor::aux::work::tick(quor::aux::work::kGuardCandidate);
    arg.set(values[i], ia->second);
    quor::functions::ColExprValue const w = term.compute_(root, &arg);
    int const* const value = boost::get<int>(&w);
    if (value == nullptr) return std::nullopt;
    if (*value >= 0 && bSet.member(*value))
      pairs.emplace_back(values[i], static_cast<std::uint32_t>(*value));
  }
  return quor::idd::fromPairs(ia->second, ib->second, std::move(pairs));
}

std::optional<idd_constraint::lone_term> idd_constraint::loneTerm(
    std::string const& left, std::string const& right, quor::functions::Function const& lf,
    quor::functions::Function const& rf) const {
  std::set<std::string> leftNames, rightNames;
  lf.getVariables(leftNames);
  rf.getVariables(rightNames);
  auto lone = [](std::string const& text, std::set<std::string> const& names) {
    return names.size() == 1 && *names.begin() == text;
  };
  bool const leftLone = lone(left, leftNames);
  if (!leftLone && !lone(right, rightNames)) return std::nullopt;
  std::string const& b = leftLone ? left : right;
  std::set<std::string> const& termNames = leftLone ? rightNames : leftNames;
  if (termNames.size() != 1 || *termNames.begin() == b || !env_->isIntVariable(b))
    return std::nullopt;
  return lone_term{leftLone, *termNames.begin()};
}

quor::idd::Idd idd_constraint::membership(std::string const& element,
                                          std::optional<quor::idd::Idd>* noValue,
                                          std::exception_ptr* error) const {
  using quor::idd::Idd;
  quor::colexpr::colexpr_node const& set = node_->children_.at(1);
  // The set is evaluated once, for all bindings: a variable in it has no
  // value then.
  std::vector<quor::colexpr::colexpr_node const*> open{&set};
  while (!open.empty()) {
    quor::colexpr::colexpr_node const& n = *open.back();
    open.pop_back();
    if (n.type_ == Symbol::IDENT && env_->isVariable(n.text_))
      throw quor::exc::Exc(QUOR_ORIGIN, "membership in a set that holds the variable " + n.text_ +
                                            " is not read in a guard: write it as comparisons\n");
    for (quor::colexpr::colexpr_node const& child : n.children_) open.push_back(&child);
  }
  guard_meter& m = meter();
  auto const id = env_->variableIds_.find(element);
  bool const variable = id != env_->variableIds_.end() && env_->isVariable(element);
  if (variable && env_->isStringVariable(element)) {
    // A string variable's values are the positions of its colours.
    quor::colexpr::col_expr_stringset_generator op(*env_);
    quor::ds::StringSet const members =
        quor::misc::visitor_complete_tree<quor::colexpr::col_expr_stringset_generator>(op)
            .visit_(set)
            .set_;
    quor::ds::StringSet const& own = env_->getStringVarColorset(element);
    m.work = detail::plusSaturated(m.work, own.size());
    if (m.counting) return Idd(Idd::ALL);
    quor::ds::IntSet positions;
    for (std::size_t i = 0; i < own.size(); ++i)
      if (members.member(own.view(i))) positions.insert(static_cast<int>(i));
    return quor::idd::intsec(makeIdd(id->second, positions, ""),
                             variableDomain(*env_, element, id->second));
  }
  quor::colexpr::col_expr_intset_generator op(*env_);
  quor::ds::IntSet const members =
      quor::misc::visitor_complete_tree<quor::colexpr::col_expr_intset_generator>(op)
          .visit_(set)
          .set_;
  if (variable && env_->isIntVariable(element)) {
    m.work = detail::plusSaturated(m.work, members.size());
    if (m.counting) return Idd(Idd::ALL);
    return quor::idd::intsec(makeIdd(id->second, members, ""),
                             variableDomain(*env_, element, id->second));
  }
  // Any other element: the union of its equalities with the members, each
  // built and metered as the comparison written out would be. Where the
  // element fails (x / y with y = 0) every equality has no value, and so
  // has the membership: the same bindings for each member.
  idd_constraint const equal(Symbol::EQ, *domain_, *env_, node_, variables_);
  std::vector<Idd> parts;
  std::optional<Idd> none;
  std::exception_ptr failed;
  quor::ulist::UList const& bounds = members.bounds();
  for (quor::ulist::Node const* lo = bounds.first(); lo != nullptr && lo->next != nullptr;
       lo = lo->next->next)
    for (std::uint64_t v = lo->value; v <= lo->next->value; ++v) {
      quor::aux::pollStop(QUOR_ORIGIN);
      std::optional<Idd> fails;
      parts.push_back(equal.compare(element, quor::aux::toString(v), &fails, &failed));
      if (fails && !none) none = std::move(fails);
    }
  if (m.counting) return Idd(Idd::ALL);
  if (none) {
    if (noValue == nullptr) std::rethrow_exception(failed);
    *noValue = std::move(none);
    if (error != nullptr) *error = failed;
  }
  return quor::idd::unioAll(std::move(parts));
}

void idd_constraint::requireTruth(idd_constraint const& child) const {
  if (child.truth_) return;
  std::string const text = child.node_ != nullptr ? child.node_->toString() : child.textStr();
  throw quor::exc::Exc(QUOR_ORIGIN, "unsupported guard <" + text + ">: not a truth value\n");
}

void idd_constraint::illegalOperator() const {
  // The guard's diagram reads texts and integers through comparisons of
  // terms of one operand per operator (or arithmetic): say what it can not
  // hold, and where.
  std::string const where = node_ != nullptr ? quor::aux::excerpt(node_->toString()) : kindName();
  throw quor::exc::Exc(QUOR_ORIGIN, "a guard can not hold the operator " + kindName() +
                                        " over several operands, as in <" + where + ">\n");
}

std::string idd_constraint::kindName() const { return quor::colexpr::kindName(kind_); }

}  // namespace quor::unfolding
