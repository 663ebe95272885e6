#pragma once
// Guards as interval decision diagrams: the translation of a guard (a
// truth-valued colour-expression tree) into the diagram of the variable
// assignments under which it holds, and the diagrams of variable domains.
//
// Variables are numbered by the environment's variable-number map
// (environment::variableIds_); those numbers must be the diagram store's
// variable numbers and its dictionary's numbers for the same names. Whoever
// sets up the store for an unfolding sets up all three.
//
// The translation runs col_expr_idd_constraint_generator through the
// complete-tree traversal; translateGuard does that and reads the result:
//
//     quor::idd::Idd g = translateGuard(env, domain, guardTree);
//
// Arithmetic sub-terms become text of the function language; at each
// comparison ("==", "!=", "<=", ">=", "<", ">") the texts of its two sides
// are parsed as functions, bound to the environment and compared over the
// domain of their variables (quor::idd::Idd::abstract); "!", "&&", "||" and
// "->" combine the diagrams. The diagram of a comparison holds values within the
// colour sets of its variables only; a negation (and the negated premise of
// an implication) is complemented against all values, so the caller
// intersects the result with its domain.
//
// Errors: every failure inside put (an operator the translation does not
// support, a side that does not parse, a name that is neither a constant nor
// a variable, evaluation errors, interrupt and time limit) is written to
// standard error with a line end where it arises and passed on unchanged.
// A leaf standing where a truth value is needed (a lone variable or number
// as the guard, or as an operand of "!", "&&", "||") is refused as an
// "unsupported guard" instead of reading as the empty set.
//
// idd_guard_representation (at the end of this file) builds one store for a
// list of guards, translates each of them this way and hands out the
// bindings of the result one by one through idd_path_iterator.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/colexpr/analysis/variable_ordering.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/dd/dddict.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/idd/idd.h>
#include <quor/longint/longint.h>
#include <quor/misc/expression.h>
#include <quor/misc/tree_operations.h>
#include <quor/misc/tree_traversal.h>
#include <quor/ulist/ulist.h>

namespace quor::unfolding {

// The diagram of variable var taking exactly the members of set: the union
// of its intervals; the empty set gives the empty diagram. The evaluators
// read values as int, so a set whose bounds are not ascending pairs within
// 0 .. IntSet::kMaxMember (a negative member, one of 2^31 - 1 or more) is
// refused with quor::exc::Exc naming `colorset` (the set's name, or its
// bounds when no name is given).
inline quor::idd::Idd makeIdd(unsigned int var, quor::ds::IntSet const& set,
                              std::string const& colorset = {}) {
  using quor::idd::Idd;
  quor::ulist::UList const& bounds = set.bounds();
  std::uint32_t const kMax = static_cast<std::uint32_t>(quor::ds::IntSet::kMaxMember);
  bool ok = bounds.length() % 2 == 0;
  std::uint32_t previous = 0;
  bool first = true;
  for (quor::ulist::Node const* b = bounds.first(); ok && b != nullptr; b = b->next) {
    ok = b->value <= kMax && (first || b->value >= previous);
    previous = b->value;
    first = false;
  }
  if (!ok) {
    std::string name = colorset;
    if (name.empty()) {
      name = "{";
      for (quor::ulist::Node const* b = bounds.first(); b != nullptr; b = b->next)
        name += (b == bounds.first() ? "" : ",") + quor::aux::toString(static_cast<int>(b->value));
      name += "}";
    }
    throw quor::exc::Exc(QUOR_ORIGIN, "colour set " + name + " has members outside 0.." +
                                          quor::aux::toString(quor::ds::IntSet::kMaxMember) +
                                          ", which decision diagrams cannot hold\n");
  }
  if (bounds.empty()) return Idd(Idd::EMPTY);
  Idd result(Idd::ALL);
  for (quor::ulist::Node const* b = bounds.first(); b != nullptr; b = b->next->next) {
    Idd const upTo(Idd::LESS_EQUAL, var, b->next->value);
    Idd const piece = quor::idd::intsec(Idd(Idd::GREATER_EQUAL, var, b->value), upTo);
    result =
        b == bounds.first() ? quor::idd::intsec(result, piece) : quor::idd::unio(result, piece);
  }
  return result;
}

// The domain of the variable `name`, numbered var: its integer colour set
// (makeIdd), or for a string colour set the positions 0 .. size - 1 of its
// strings. A name that is no variable of either kind throws the
// environment's "wrong set type" error.
inline quor::idd::Idd variableDomain(quor::colexpr::environment const& env, std::string const& name,
                                     unsigned int var) {
  using quor::idd::Idd;
  if (env.isIntVariable(name))
    return makeIdd(var, env.getIntVarColorset(name), env.getVarColorsetName(name));
  std::size_t const size = env.getStringVarColorset(name).size();
  if (size > static_cast<std::size_t>(quor::ds::IntSet::kMaxMember) + 1)
    throw quor::exc::Exc(QUOR_ORIGIN, "colour set " + env.getVarColorsetName(name) +
                                          " has more strings than decision diagrams can number\n");
  return Idd(Idd::LESS, var, static_cast<unsigned int>(size));
}

// The values a binding can give the variable `name`, ascending: the members
// of its integer colour set, or the positions 0 .. size - 1 of its string
// colour set's strings.
inline std::vector<std::uint32_t> variableValues(quor::colexpr::environment const& env,
                                                 std::string const& name) {
  std::vector<std::uint32_t> values;
  if (env.isIntVariable(name)) {
    quor::ulist::UList const& bounds = env.getIntVarColorset(name).bounds();
    for (quor::ulist::Node const* lo = bounds.first(); lo != nullptr && lo->next != nullptr;
         lo = lo->next->next)
      for (std::uint64_t v = lo->value; v <= lo->next->value; ++v)
        values.push_back(static_cast<std::uint32_t>(v));
  } else {
    std::size_t const n = env.getStringVarColorset(name).size();
    for (std::size_t v = 0; v < n; ++v) values.push_back(static_cast<std::uint32_t>(v));
  }
  return values;
}

// The number of values a binding can give the variable `name`: the size of
// its integer or string colour set.
inline std::uint64_t variableDomainSize(quor::colexpr::environment const& env,
                                        std::string const& name) {
  if (env.isIntVariable(name)) return env.getIntVarColorset(name).size();
  return env.getStringVarColorset(name).size();
}

// A comparison in a guard whose test would walk more candidate bindings
// (combinations of values of its variables) than kMaxCandidates, as many as
// the unfolder's default limit of unfolded transitions: testing each costs
// about 0.1 microseconds, so one comparison takes seconds at most (x != y
// over 10^4 colours), where listing that many bindings would take minutes.
// The unfolder adds the element and the guard it belongs to.
class candidate_limit_exc : public quor::exc::Exc {
 public:
  static constexpr std::uint64_t kMaxCandidates = 100000000;

  candidate_limit_exc(FileLine const& origin, std::string comparison, std::uint64_t candidates)
      : Exc(origin, "the comparison " + comparison + " has " + std::to_string(candidates) +
                        " candidate bindings, more than the " + std::to_string(kMaxCandidates) +
                        " a guard may test\n"),
        comparison_(std::move(comparison)),
        candidates_(candidates) {}

  std::string const& comparison() const { return comparison_; }
  std::uint64_t candidates() const { return candidates_; }

 private:
  std::string comparison_;
  std::uint64_t candidates_;
};

// The translation of one sub-tree of a guard. Made empty by the generator's
// pre_order (with its leaf text), fed its operands through put in child
// order, closed by finish, and consumed by its parent's put or read at the
// root. A plain value: copies and moves are safe (the function parser a
// comparison needs is made for that comparison only).
class idd_constraint {
 public:
  using Symbol = quor::colexpr::Symbol;

  idd_constraint(Symbol::TType kind, quor::idd::Idd const& domain,
                 quor::colexpr::environment const& env, quor::colexpr::colexpr_node const* node)
      : kind_(kind), domain_(&domain), env_(&env), node_(node) {}

  // Combines the translation of the next operand (see the rules in put's
  // body). When nodes run out, collects and repeats the rule; any error is
  // written to standard error and passed on.
  void put(idd_constraint child) {
    try {
      quor::idd::Idd::collectAndRerun([&] { rule(child); }, QUOR_ORIGIN);
    } catch (std::exception const& e) {
      std::cerr << e.what() << "\n";
      throw;
    }
  }

  // Closes a call's argument list; a call without arguments gets "()".
  void finish(idd_constraint const&) {
    if (kind_ == Symbol::FUNCTION_CALL) text_ += firstTaken_ ? ")" : "()";
  }

  // The kind of the node translated.
  Symbol::TType kind_;
  // The generator's diagram (its domain); not consulted.
  quor::idd::Idd const* domain_;
  quor::colexpr::environment const* env_;
  bool firstTaken_ = false;
  // The assignments under which the sub-tree holds; meaningful as such only
  // when truth_ is set.
  quor::idd::Idd diagram_{quor::idd::Idd::EMPTY};
  // The sub-term in function-language syntax.
  std::string text_;
  // Whether the sub-tree is a truth value (a comparison, a boolean operator
  // or constant, or a wrapper around one), so that diagram_ is its meaning.
  bool truth_ = false;
  // The node translated; points into the tree, so valid during the walk.
  quor::colexpr::colexpr_node const* node_;

 private:
  // How put combines operands, by the kind of the node.
  enum class Rule {
    call,
    arithmetic,
    unary,
    comparison,
    negation,
    conjunction,
    disjunction,
    implication,
    other
  };

  static Rule ruleOf(Symbol::TType kind) {
    if (quor::colexpr::isIntegerArithmetic(kind)) return Rule::arithmetic;
    switch (kind) {
      case Symbol::FUNCTION_CALL:
        return Rule::call;
      case Symbol::PRED:
      case Symbol::SUCC:
      case Symbol::SUBSTR:
      case Symbol::CONCAT:
      case Symbol::LENGTH:
        return Rule::unary;
      case Symbol::EQ:
      case Symbol::NEQ:
      case Symbol::LEQ:
      case Symbol::GEQ:
      case Symbol::LESS:
      case Symbol::GREAT:
        return Rule::comparison;
      case Symbol::NOT:
        return Rule::negation;
      case Symbol::AND:
        return Rule::conjunction;
      case Symbol::OR:
        return Rule::disjunction;
      case Symbol::IMPLIES:
        return Rule::implication;
      default:
        return Rule::other;
    }
  }

  // The body of put. Each rule assigns to the constraint only at its end,
  // so a rerun after a collection repeats it from the start.
  void rule(idd_constraint const& child) {
    Rule const r = ruleOf(kind_);
    if (!firstTaken_) {
      firstOperand(r, child);
      firstTaken_ = true;
      return;
    }
    switch (r) {
      case Rule::call:
        text_ += "," + child.text_;
        break;
      case Rule::arithmetic:
        text_ = "(" + text_ + kindName() + child.text_ + ")";
        break;
      case Rule::comparison:
        diagram_ = compare(text_, child.text_);
        truth_ = true;
        break;
      case Rule::conjunction:
        requireTruth(child);
        diagram_ = quor::idd::intsec(diagram_, child.diagram_);
        break;
      case Rule::disjunction:
        requireTruth(child);
        diagram_ = quor::idd::unio(diagram_, child.diagram_);
        break;
      case Rule::implication:  // a -> b is !a || b
        requireTruth(child);
        diagram_ = quor::idd::unio(quor::idd::diff(quor::idd::Idd(quor::idd::Idd::ALL), diagram_),
                                   child.diagram_);
        break;
      default:
        illegalOperator();
    }
  }

  void firstOperand(Rule r, idd_constraint const& child) {
    switch (r) {
      case Rule::call:
        text_ += "(" + child.text_;
        diagram_ = child.diagram_;
        break;
      case Rule::unary:
        text_ += kindName() + "(" + child.text_ + ")";
        diagram_ = child.diagram_;
        break;
      case Rule::negation:
        requireTruth(child);
        diagram_ = quor::idd::diff(quor::idd::Idd(quor::idd::Idd::ALL), child.diagram_);
        truth_ = true;
        break;
      case Rule::conjunction:
      case Rule::disjunction:
      case Rule::implication:
        requireTruth(child);
        text_ = child.text_;
        diagram_ = child.diagram_;
        truth_ = true;
        break;
      case Rule::arithmetic:
      case Rule::comparison:
        text_ = child.text_;
        diagram_ = child.diagram_;
        break;
      case Rule::other:  // wrappers such as a guard in brackets pass their operand on
        text_ = child.text_;
        diagram_ = child.diagram_;
        truth_ = child.truth_;
        break;
    }
  }

  // The diagram of `left op right` over the domain of their variables.
  quor::idd::Idd compare(std::string const& left, std::string const& right) const {
    namespace qf = quor::functions;
    using quor::idd::Idd;
    if (quor::aux::loglevel() > 2) {
      quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "left: " << left;
      quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "op: " << kind_;
      quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "right: " << right;
    }
    Idd domain(Idd::ALL);
    qf::FunctionRegistry registry;
    qf::SIMFunctionBuilder builder(registry);
    qf::BisonFunctionParser parser(builder);
    std::unique_ptr<qf::Function> const lf(qf::parseFunctionString(parser, left));
    std::unique_ptr<qf::Function> const rf(qf::parseFunctionString(parser, right));
    lf->substituteFunctions(env_->functionRegistry_);
    rf->substituteFunctions(env_->functionRegistry_);
    std::set<std::string> names;
    lf->getVariables(names);
    rf->getVariables(names);
    lf->setVariableIds(env_->variableIds_, qf::convertOptions{});
    rf->setVariableIds(env_->variableIds_, qf::convertOptions{});
    qf::ColExprEvaluator const le(*lf, *env_);
    qf::ColExprEvaluator const re(*rf, *env_);
    std::unique_ptr<qf::FunctionArgument> const la(lf->createFunctionArgument());
    std::unique_ptr<qf::FunctionArgument> const ra(rf->createFunctionArgument());
    for (std::string const& name : names) {
      auto const id = env_->variableIds_.find(name);
      if (id == env_->variableIds_.end())
        throw quor::exc::Exc(QUOR_ORIGIN, "variable '" + name + "' has no number\n");
      domain = quor::idd::intsec(domain, variableDomain(*env_, name, id->second));
    }
    using V = qf::ColExprValue;
    if (kind_ == Symbol::EQ)
      if (std::optional<Idd> direct = equalityByValues(left, right, *lf, *rf, le, re, *la, *ra))
        return *direct;
    // The walk below evaluates both sides once per combination of values
    // of their variables.
    std::uint64_t candidates = 1;
    for (std::string const& name : names) {
      std::uint64_t const size = variableDomainSize(*env_, name);
      candidates = size != 0 && candidates > std::numeric_limits<std::uint64_t>::max() / size
                       ? std::numeric_limits<std::uint64_t>::max()
                       : candidates * size;
    }
    if (candidates > candidate_limit_exc::kMaxCandidates)
      throw candidate_limit_exc(QUOR_ORIGIN, left + " " + kindName() + " " + right, candidates);
    switch (kind_) {
      case Symbol::EQ:
        return Idd::abstract<qf::EQ<V>>(domain, le, *la, re, *ra);
      case Symbol::NEQ:
        return Idd::abstract<qf::NE<V>>(domain, le, *la, re, *ra);
      case Symbol::LEQ:
        return Idd::abstract<qf::LE<V>>(domain, le, *la, re, *ra);
      case Symbol::GEQ:
        return Idd::abstract<qf::GE<V>>(domain, le, *la, re, *ra);
      case Symbol::LESS:
        return Idd::abstract<qf::L<V>>(domain, le, *la, re, *ra);
      default:
        return Idd::abstract<qf::G<V>>(domain, le, *la, re, *ra);
    }
  }

  // `left == right` where one side is an integer variable b alone and the
  // other a term of one other variable a: the term is evaluated once per
  // value of a and names the one value of b that matches, so a guard such
  // as x == +y costs the size of a's colour set, where the general walk
  // evaluates both sides for every pair of values. The diagram is the one
  // the general walk makes (same pairs, same domains, reduced). Nothing
  // when the guard has another shape or the term gives something other than
  // an integer; the caller then takes the general walk.
  template <class Eval>
  std::optional<quor::idd::Idd> equalityByValues(std::string const& left, std::string const& right,
                                                 quor::functions::Function const& lf,
                                                 quor::functions::Function const& rf,
                                                 Eval const& le, Eval const& re,
                                                 quor::functions::FunctionArgument& la,
                                                 quor::functions::FunctionArgument& ra) const {
    using quor::idd::Idd;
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
    std::string const& a = *termNames.begin();
    auto const ia = env_->variableIds_.find(a);
    auto const ib = env_->variableIds_.find(b);
    if (ia == env_->variableIds_.end() || ib == env_->variableIds_.end()) return std::nullopt;
    Eval const& term = leftLone ? re : le;
    quor::functions::FunctionArgument& arg = leftLone ? ra : la;
    quor::functions::RFDAGS const& root = Idd::termRoot_(leftLone ? rf : lf);
    arg.add(0, Idd::getVarNr());

    // The values of a, ascending: an integer set's members or a string
    // set's positions.
    (void)variableDomain(*env_, a, ia->second);  // refuses what the walk refuses
    std::vector<std::uint32_t> const values = variableValues(*env_, a);
    quor::ds::IntSet const& bSet = env_->getIntVarColorset(b);
    (void)makeIdd(ib->second, bSet, env_->getVarColorsetName(b));

    // The pairs (value of a, value of b) that hold, a ascending.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if ((i & 1023) == 1023) quor::aux::pollStop(QUOR_ORIGIN);
      arg.set(values[i], ia->second);
      quor::functions::ColExprValue const w = term.compute_(root, &arg);
      int const* const value = boost::get<int>(&w);
      if (value == nullptr) return std::nullopt;
      if (*value >= 0 && bSet.member(*value))
        pairs.emplace_back(values[i], static_cast<std::uint32_t>(*value));
    }

    // One node on the upper variable, an interval per value that has a
    // match; below it, per value, the matching values of the lower one.
    bool const aFirst = ia->second < ib->second;
    unsigned const upper = aFirst ? ia->second : ib->second;
    unsigned const lower = aFirst ? ib->second : ia->second;
    if (!aFirst)
      std::sort(pairs.begin(), pairs.end(), [](auto const& x, auto const& y) {
        return x.second != y.second ? x.second < y.second : x.first < y.first;
      });
    auto upperOf = [&](std::pair<std::uint32_t, std::uint32_t> const& p) {
      return aFirst ? p.first : p.second;
    };
    auto lowerOf = [&](std::pair<std::uint32_t, std::uint32_t> const& p) {
      return aFirst ? p.second : p.first;
    };
    // The diagram of `var` taking exactly the (ascending, distinct) values
    // given, each leading to its child.
    auto node = [](unsigned var, std::vector<std::uint32_t> const& at,
                   std::vector<Idd> const& below) {
      quor::ulist::UList children(static_cast<unsigned>(Idd::EMPTY)), bounds;
      for (std::size_t i = 0; i < at.size(); ++i) {
        bounds.append(at[i]);
        children.append(below[i].getRoot());
        if (i + 1 < at.size() && at[i + 1] == at[i] + 1) continue;
        bounds.append(at[i] + 1);
        children.append(static_cast<unsigned>(Idd::EMPTY));
      }
      if (at.empty()) return Idd(Idd::EMPTY);
      return Idd(Idd::insert(var, children, bounds));
    };
    std::vector<std::uint32_t> upperValues;
    std::vector<Idd> children;
    Idd const all(Idd::ALL);
    for (std::size_t i = 0; i < pairs.size();) {
      std::size_t j = i;
      std::vector<std::uint32_t> lowerValues;
      while (j < pairs.size() && upperOf(pairs[j]) == upperOf(pairs[i])) {
        if (lowerValues.empty() || lowerValues.back() != lowerOf(pairs[j]))
          lowerValues.push_back(lowerOf(pairs[j]));
        ++j;
      }
      upperValues.push_back(upperOf(pairs[i]));
      children.push_back(node(lower, lowerValues, std::vector<Idd>(lowerValues.size(), all)));
      i = j;
    }
    return node(upper, upperValues, children);
  }

  void requireTruth(idd_constraint const& child) const {
    if (child.truth_) return;
    std::string const text = child.node_ != nullptr ? child.node_->toString() : child.text_;
    throw quor::exc::Exc(QUOR_ORIGIN, "unsupported guard <" + text + ">: not a truth value\n");
  }

  [[noreturn]] void illegalOperator() const {
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "illegal operator in guard_result::put <" + kindName() + ">\n");
  }

  std::string kindName() const {
    std::ostringstream os;
    os << kind_;
    return os.str();
  }
};

// The tree operation of the translation; run it with
// quor::misc::visitor_complete_tree. The environment must outlive it.
class col_expr_idd_constraint_generator
    : public quor::misc::const_parameterized_operation<idd_constraint, quor::colexpr::environment> {
 public:
  using Symbol = quor::colexpr::Symbol;

  // `domain` is kept for the constraints to refer to; the translation does
  // not depend on it.
  col_expr_idd_constraint_generator(quor::colexpr::environment const& env,
                                    quor::idd::Idd const& domain)
      : const_parameterized_operation(env), domain_(domain) {}
  ~col_expr_idd_constraint_generator() override = default;

  // A leaf's text: numbers, strings and truth values as printed, a call's
  // name, a registered constant or enumeration element as its integer
  // value, any other identifier as its name. true and an absent guard
  // (kind NONE) hold everywhere, false nowhere.
  idd_constraint pre_order(quor::colexpr::colexpr_node const& node) override {
    idd_constraint c(node.type_, domain_, parameter_, &node);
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
        c.diagram_ = quor::idd::Idd(node.type_ == Symbol::FALSE ? quor::idd::Idd::EMPTY
                                                                : quor::idd::Idd::ALL);
        c.truth_ = true;
        break;
      case Symbol::FUNCTION_CALL:
        c.text_ = node.text_;
        break;
      case Symbol::IDENT:
        if (quor::functions::FunctionRegistryEntry const* entry =
                parameter_.functionRegistry_.lookUpFunction(node.text_))
          c.text_ = quor::aux::toString(quor::functions::Evaluator<int>(entry->function())());
        else
          c.text_ = node.toString();
        break;
      default:
        break;
    }
    return c;
  }
  idd_constraint post_order(quor::colexpr::colexpr_node const& node) override {
    return idd_constraint(node.type_, domain_, parameter_, &node);
  }
  idd_constraint in_order(quor::colexpr::colexpr_node const& node) override {
    return idd_constraint(node.type_, domain_, parameter_, &node);
  }

 private:
  quor::idd::Idd domain_;
};

// The diagram of the assignments under which `guard` holds (see the top of
// this file). A guard that is no truth value (a lone variable, number or
// arithmetic term) throws quor::exc::Exc "unsupported guard <text>".
inline quor::idd::Idd translateGuard(quor::colexpr::environment const& env,
                                     quor::idd::Idd const& domain,
                                     quor::colexpr::colexpr_node const& guard) {
  col_expr_idd_constraint_generator generator(env, domain);
  idd_constraint const result =
      quor::misc::visitor_complete_tree<col_expr_idd_constraint_generator>(generator).visit_(guard);
  if (!result.truth_)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "unsupported guard <" + guard.toString() + ">: not a truth value\n");
  return result.diagram_;
}

// A depth-first walk over the paths of a diagram to terminal 1, value by
// value: each path stands for a box of assignments, and the walk visits the
// box's points with the values ascending and the deepest variable varying
// fastest.
//
// Contract on the diagram: every path to terminal 1 tests every variable
// once, in number order, and every node leads its last interval (no upper
// end) to the empty set; then, after a step that found an assignment, the
// stack holds one state per variable and the state at position i holds
// variable i. Diagrams built over bounded variable domains, as the guard
// representation builds them, are of that kind. A last interval that is not
// empty throws quor::exc::Exc instead of walking forever.
//
// States point into the node lists of the store and hold no reference: the
// diagram must stay referenced and no diagram operation may run while a walk
// is in progress. Each step costs O(1) amortised per assignment; finished
// levels are kept for reuse, so a walk allocates only as deep as the diagram.
class idd_path_iterator {
 public:
  // One level of the current path.
  struct state {
    explicit state(std::uint32_t n) { reset(n); }

    // Back to the first interval of node n, not yet worked on.
    void reset(std::uint32_t n) {
      quor::idd::Node const& node = quor::idd::Idd::getNode(n);
      node_ = n;
      boundPos_ = n > 1 ? node.bounds.first() : nullptr;
      childPos_ = n > 1 ? node.children.first() : nullptr;
      current_ = 0;
      expanded_ = false;
    }

    std::uint32_t node_;
    // The upper end of the current interval; null for the last interval
    // and for a terminal.
    quor::ulist::Node const* boundPos_;
    // The child of the current interval.
    quor::ulist::Node const* childPos_;
    // The current value of the node's variable.
    std::uint32_t current_;
    bool expanded_;
  };

  // Sets the walk up on root; the first makeStep finds the first
  // assignment. The empty set gives an empty stack at once.
  void start(std::uint32_t root) {
    while (!stack_.empty()) pop();
    depth_ = 0;
    if (root != quor::idd::Idd::EMPTY) push(root);
  }

  // Moves to the next assignment; afterwards the stack is empty when there
  // is none. Nothing happens on an empty stack.
  void makeStep() {
    while (!stack_.empty()) {
      state& s = *stack_.back();
      Outcome outcome;
      if (!s.expanded_) {
        s.expanded_ = true;
        if (s.node_ == quor::idd::Idd::ALL) {  // the one empty assignment
          s.current_ = 0;
          return;
        }
        outcome = scan(s);
      } else if (s.node_ == quor::idd::Idd::ALL) {
        outcome = Outcome::exhausted;
      } else if (++s.current_ < s.boundPos_->value) {
        outcome = enter(s.childPos_->value);
      } else {
        s.boundPos_ = s.boundPos_->next;
        s.childPos_ = s.childPos_->next;
        outcome = scan(s);
      }
      if (outcome == Outcome::found) return;
      if (outcome == Outcome::exhausted) {
        pop();
        depth_ = static_cast<int>(stack_.size()) - 1;
      }
    }
  }

  // The levels of the current path from the root.
  std::vector<std::shared_ptr<state>> stack_;
  // 0 when set up; then the stack size minus one whenever a level is done.
  int depth_ = 0;

 private:
  enum class Outcome { found, pushed, exhausted };

  // From s's current interval on, the first interval with a non-empty child
  // (whose lower end becomes s's value), entered.
  Outcome scan(state& s) {
    for (;;) {
      if (s.boundPos_ == nullptr) {
        if (s.childPos_->value != quor::idd::Idd::EMPTY)
          throw quor::exc::Exc(
              QUOR_ORIGIN,
              "diagram node " + quor::aux::toString(static_cast<int>(s.node_)) +
                  " leaves its variable without an upper bound: its bindings cannot be listed\n");
        return Outcome::exhausted;
      }
      if (s.childPos_->value != quor::idd::Idd::EMPTY) return enter(s.childPos_->value);
      s.current_ = s.boundPos_->value;
      s.boundPos_ = s.boundPos_->next;
      s.childPos_ = s.childPos_->next;
    }
  }

  // The current interval leads to child: the path is complete at terminal
  // 1, otherwise it goes on below.
  Outcome enter(std::uint32_t child) {
    if (child == quor::idd::Idd::ALL) return Outcome::found;
    push(child);
    return Outcome::pushed;
  }

  void push(std::uint32_t n) {
    if (spare_.empty()) {
      stack_.push_back(std::make_shared<state>(n));
    } else {
      spare_.back()->reset(n);
      stack_.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
  }

  void pop() {
    spare_.push_back(std::move(stack_.back()));
    stack_.pop_back();
  }

  // Finished levels, reused by later pushes.
  std::vector<std::shared_ptr<state>> spare_;
};

// The bindings of typed colour variables that satisfy a list of guards (or,
// in complement mode, that lie in the variables' colour sets and satisfy
// none of them), as one diagram, handed out one by one:
//
//     idd_guard_representation rep(guards, env, vars, false);
//     while (rep.next() != nullptr)
//       for (std::string const& v : vars) use(v, rep.bindingValue(v));
//
// A binding gives an integer variable its value and a string variable the
// position (from 0, in the set's order) of its string. Bindings come depth
// first, values ascending, variable 0 slowest and the last variable fastest;
// each once.
//
// The store: constructing a representation rebuilds the process-wide diagram
// store for its variables (with the fixed configuration kStore) and
// destroying it tears the store down, so at most one representation may be
// in use at a time. A representation whose store a later one rebuilt refuses
// next() with quor::exc::Exc, and its destruction leaves the later store
// alone. Construction costs what the diagrams of the domains and guards use,
// not the size of the store.
//
// The caller owns guards, env and vars, which must outlive the
// representation. Construction rearranges vars into the diagram order
// (quor::colexpr::variable_ordering, which also adds variables the guards
// compare but vars did not name) and replaces env.variableIds_ by that
// numbering. Not copyable, not movable: the store belongs to this object.
//
// Errors, all quor::exc::Exc or derived: an unregistered variable or one of
// the wrong kind ("wrong set type", from the environment), a colour set the
// diagrams cannot hold (from makeIdd), a guard that cannot be translated, a
// store that runs out of nodes after collection. A failed construction tears
// down the store it set up.
class idd_guard_representation {
 public:
  using guard_list = std::vector<quor::misc::expression<quor::colexpr::colexpr_node>>;

  // The store of every representation. The unique table has about a bucket
  // per node: with 2^9 buckets a guard whose diagram has a node per value
  // (x == +y over 10^5 colours) spent most of its time walking chains. The
  // table is allocated once per process and emptied by what was used, so
  // its size costs nothing per representation.
  static constexpr quor::idd::IDDInit kStore{500000, 19, 9, 7, 7, 6, 6, 524288, 32};

  // Log lines at level 3 when loglevel() is above 2: the counts of the
  // domain and of the solution, the variable numbering and every guard.
  idd_guard_representation(guard_list& guards, quor::colexpr::environment& env,
                           std::vector<std::string>& vars, bool complement)
      : guards_(guards),
        env_(env),
        vars_(vars),
        solution_(quor::idd::Idd::ALL),
        complement_(complement) {
    quor::colexpr::variable_ordering(guards_, env_, vars_);
    dictionary_ = std::make_shared<quor::dd::BasicDictionary>(static_cast<unsigned>(vars_.size()));
    quor::ulist::UList::setChunkSize(kStore.listChunkSize);
    quor::ulist::UList::setLimit(kStore.listLimit);
    listAnchor_ = std::make_shared<quor::ulist::UList>(1);
    quor::idd::Idd::init(dictionary_.get(), kStore);
    generation_ = ++storeGeneration();
    try {
      build();
    } catch (...) {
      // The dictionary the store points to dies with this object.
      quor::idd::Idd::done();
      throw;
    }
  }

  idd_guard_representation(idd_guard_representation const&) = delete;
  idd_guard_representation& operator=(idd_guard_representation const&) = delete;

  ~idd_guard_representation() {
    if (ownsStore()) quor::idd::Idd::done();
  }

  // The next binding: this representation while there is one, null when
  // they are exhausted (and from then on).
  idd_guard_representation* next() {
    if (!ownsStore())
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "guard representation used after a later one rebuilt the diagram "
                           "store\n");
    if (complement_ && vars_.empty()) return nullptr;
    if (solution_.getRoot() == quor::idd::Idd::EMPTY) return nullptr;
    if (!started_) {
      paths_.start(solution_.getRoot());
      started_ = true;
    }
    paths_.makeStep();
    return paths_.stack_.empty() ? nullptr : this;
  }

  // The number of bindings next() hands out in all, counted on the diagram
  // without listing them; a count of 20 digits or more (10^19 and up) reads
  // as the largest std::uint64_t.
  std::uint64_t count() const {
    if (complement_ && vars_.empty()) return 0;
    if (solution_.getRoot() == quor::idd::Idd::EMPTY) return 0;
    std::string const digits = quor::idd::getStateNr(solution_).toString();
    if (digits.size() > 19) return std::numeric_limits<std::uint64_t>::max();
    return std::stoull(digits);
  }

  // The value the current binding gives the variable `name`. Between a
  // next() that returned this and the following next(); a name that is no
  // variable of the representation, or a call without a current binding,
  // throws quor::exc::Exc.
  std::uint32_t bindingValue(std::string const& name) const {
    auto const id = varIds_.find(name);
    if (id == varIds_.end())
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "'" + name + "' is not a variable of the guard representation\n");
    std::size_t const level = static_cast<std::size_t>(id->second);
    if (!started_ || level >= paths_.stack_.size())
      throw quor::exc::Exc(QUOR_ORIGIN, "no current binding for variable '" + name + "'\n");
    return paths_.stack_[level]->current_;
  }

  // The value the current binding gives vars_[i]: bindingValue(vars_[i])
  // without the look-up by name, for callers that walk many bindings.
  std::uint32_t bindingValueAt(std::size_t i) const {
    if (!started_ || i >= paths_.stack_.size() || i >= vars_.size())
      throw quor::exc::Exc(QUOR_ORIGIN, "no current binding for variable number " +
                                            quor::aux::toString(static_cast<int>(i)) + "\n");
    return paths_.stack_[i]->current_;
  }

 private:
  // A list holding 1, made right after the list pool is configured.
  std::shared_ptr<quor::ulist::UList> listAnchor_;
  // Names the diagram variables; outlives the store, which points to it.
  std::shared_ptr<quor::dd::BasicDictionary> dictionary_;

 public:
  // Read-only for callers.
  guard_list& guards_;
  quor::colexpr::environment& env_;
  std::vector<std::string>& vars_;
  quor::idd::Idd solution_;
  int guardCount_ = 0;
  bool const complement_;
  bool nonEmpty_ = false;

 private:
  bool started_ = false;
  idd_path_iterator paths_;
  std::map<std::string, int> varIds_;
  // The store's generation this representation set up.
  std::uint64_t generation_ = 0;

  // Counts the stores that representations set up in this process.
  static std::uint64_t& storeGeneration() {
    static std::uint64_t generation = 0;
    return generation;
  }
  bool ownsStore() const { return generation_ == storeGeneration(); }

  void log(char const* text, bool withCount) const {
    if (quor::aux::loglevel() <= 2) return;
    quor::aux::logIt line(quor::aux::LOG_VERBOSE, true);
    line << text;
    if (withCount) line << quor::idd::getStateNr(solution_);
  }
  void logRuler() const { log("----------------------------------------", false); }

  // The domain, then the guards, into solution_.
  void build() {
    using quor::idd::Idd;
    log("solutions ", true);
    // Each variable's domain tests its own variable only; intersecting them
    // from the last variable up keeps every step at one new node, where
    // from the first down each step would rebuild the chain above.
    std::vector<Idd> domains;
    domains.reserve(vars_.size());
    for (std::size_t i = 0; i < vars_.size(); ++i) {
      std::string const& name = vars_[i];
      unsigned const id = static_cast<unsigned>(i);
      if (quor::aux::loglevel() > 2)
        quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "set id " << name << " = " << id;
      dictionary_->setName(id, name);
      domains.push_back(variableDomain(env_, name, id));
      varIds_[name] = static_cast<int>(id);
    }
    while (!domains.empty()) {
      solution_ = quor::idd::intsec(domains.back(), solution_);
      domains.pop_back();
    }
    env_.variableIds_.clear();
    for (std::size_t i = 0; i < vars_.size(); ++i)
      env_.variableIds_[vars_[i]] = static_cast<unsigned>(i);
    log("solution after processing variables  ", true);
    logRuler();

    Idd accumulated = solution_;
    for (auto const& guard : guards_) {
      if (quor::aux::loglevel() > 2)
        quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "process guard: " << guard.toString();
      Idd const g = translateGuard(env_, solution_, guard);
      accumulated =
          complement_ ? quor::idd::diff(accumulated, g) : quor::idd::intsec(accumulated, g);
      ++guardCount_;
    }
    solution_ = accumulated;
    log("solution after processing guards ", true);
    logRuler();
    // A complement of no guard at all admits nothing.
    if (complement_ && guards_.empty()) solution_ = Idd(Idd::EMPTY);
    // Reduced diagrams are empty exactly at terminal 0.
    nonEmpty_ = !quor::idd::empty(solution_);
  }
};

}  // namespace quor::unfolding
