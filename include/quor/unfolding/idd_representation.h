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
// a variable) is written to standard error with a line end by the put in
// which it arises, and passed on unchanged; a limit of the run (interrupt,
// time limit, work allowance, memory) passes on unwritten and is reported
// once, where the run ends.
//
// Arithmetic in a side is the colour terms': 32-bit integer steps, division
// and remainder truncated toward zero, constants and all ((7 / 2) * 2 is
// 6). A step that fails for some assignments (a division by zero, a result
// outside int) leaves the comparison or membership over it without a truth
// value there, and the operators decide in three values: false && a is
// false and true || a is true whatever a is; !, -> and the others keep the
// missing value. A walk whose root is left without a value for some
// assignment passes the evaluation's error on (quor::functions::
// DivisionByZeroException, IntRangeException), written to standard error
// once, by the finish that completes the root: x / y > 1 throws where y
// may be 0, y != 0 && x / y > 1 does not. translateGuard, the unfolder's
// translation, keeps those assignments apart instead
// (col_expr_idd_truth_generator) and refuses the guard naming one.
// A leaf standing where a truth value is needed (a lone variable or number
// as the guard, or as an operand of "!", "&&", "||") is refused as an
// "unsupported guard" instead of reading as the empty set.
//
// idd_guard_representation (at the end of this file) builds one store for a
// list of guards, translates each of them this way and hands out the
// bindings of the result one by one through idd_path_iterator.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/colexpr/analysis/variable_ordering.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/dd/dddict.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/idd/idd.h>
#include <quor/longint/longint.h>
#include <quor/ulist/ulist.h>

namespace quor::unfolding {

// The diagram of variable var taking exactly the members of set: the union
// of its intervals; the empty set gives the empty diagram. The evaluators
// read values as int, so a set whose bounds are not ascending pairs within
// 0 .. IntSet::kMaxMember (a negative member, one of 2^31 - 1 or more) is
// refused with quor::exc::Exc naming `colorset` (the set's name, or its
// bounds when no name is given).
quor::idd::Idd makeIdd(unsigned int var, quor::ds::IntSet const& set, std::string const& colorset);
quor::idd::Idd makeIdd(unsigned int var, quor::ds::IntSet const& set);

// The domain of the variable `name`, numbered var: its integer colour set
// (makeIdd), or for a string colour set the positions 0 .. size - 1 of its
// strings. A name that is no variable of either kind throws the
// environment's "wrong set type" error.
quor::idd::Idd variableDomain(quor::colexpr::environment const& env, std::string const& name,
                              unsigned int var);

// The values a binding can give the variable `name`, ascending: the members
// of its integer colour set, or the positions 0 .. size - 1 of its string
// colour set's strings.
std::vector<std::uint32_t> variableValues(quor::colexpr::environment const& env,
                                          std::string const& name);

// The number of values a binding can give the variable `name`: the size of
// its integer or string colour set.
std::uint64_t variableDomainSize(quor::colexpr::environment const& env, std::string const& name);

// A comparison in a guard whose test would walk more candidate bindings
// (combinations of values of its variables) than kMaxCandidates, as many as
// the unfolder's default limit of unfolded transitions: testing each costs
// about 0.1 microseconds, so one comparison takes seconds at most (x != y
// over 10^4 colours), where listing that many bindings would take minutes.
// The unfolder adds the element and the guard it belongs to.
class candidate_limit_exc : public quor::exc::Exc {
 public:
  static constexpr std::uint64_t kMaxCandidates = 100000000;

  candidate_limit_exc(FileLine const& origin, std::string comparison, std::uint64_t candidates);
  // The comparisons of one guard list that test more in all; comparison()
  // is empty.
  candidate_limit_exc(FileLine const& origin, std::uint64_t candidates);

  std::string const& comparison() const { return comparison_; }
  std::uint64_t candidates() const { return candidates_; }

 private:
  std::string comparison_;
  std::uint64_t candidates_;
};

// A guard that has no truth value for a binding of its domain: a
// comparison whose side fails there (a division by zero, a result outside
// int) and that the operators around it do not decide. values() is the
// first such binding, one value per variable number as bindingValueAt
// gives them. The unfolder names the step and the binding.
class guard_without_value_exc : public quor::exc::Exc {
 public:
  guard_without_value_exc(FileLine const& origin, std::vector<std::uint32_t> values);

  std::vector<std::uint32_t> const& values() const { return values_; }

 private:
  std::vector<std::uint32_t> values_;
};

// A side of a comparison whose function-language text the function parser
// refuses (more nodes or deeper nesting than a function graph may have, as
// an inlined colour function can make): the message quotes the text cut to
// its first and last kShown / 2 characters, with its length, the parser's
// reason and position. The unfolder adds the element and the guard it
// belongs to.
class comparison_text_exc : public quor::exc::Exc {
 public:
  static constexpr std::size_t kShown = 200;

  comparison_text_exc(FileLine const& origin, quor::functions::ParseException const& refused);
};

// A sequence that grows at either end, and of two joined the shorter
// moves, so that each element moves O(log n) times however a chain of n
// joins nests (to the left or to the right). The elements are front_ read
// backwards, then back_. Most sequences never grow at the front: held
// apart, its absence costs one pointer.
template <class Seq>
class two_ended {
 public:
  two_ended() = default;
  explicit two_ended(Seq back) : back_(std::move(back)) {}

  bool empty() const { return back_.empty() && (front_ == nullptr || front_->empty()); }
  std::size_t size() const { return back_.size() + (front_ == nullptr ? 0 : front_->size()); }
  // The elements of [first, last), in order, before this sequence.
  template <class It>
  void prepend(It first, It last) {
    if (front_ == nullptr) front_ = std::make_unique<Seq>();
    front_->insert(front_->end(), std::make_reverse_iterator(last),
                   std::make_reverse_iterator(first));
  }
  // This sequence followed by `later`, which is left empty.
  void join(two_ended& later) {
    if (size() >= later.size()) {
      if (later.front_ != nullptr) moveReversed(*later.front_, back_);
      moveAll(later.back_, back_);
    } else {
      if (later.front_ == nullptr) later.front_ = std::make_unique<Seq>();
      moveReversed(back_, *later.front_);
      if (front_ != nullptr) moveAll(*front_, *later.front_);
      front_ = std::move(later.front_);
      back_ = std::move(later.back_);
    }
    later.front_.reset();
    later.back_.clear();
  }
  // The elements in order, the sequence left as it is.
  Seq whole() const {
    Seq all;
    all.reserve(size());
    if (front_ != nullptr) all.insert(all.end(), front_->rbegin(), front_->rend());
    all.insert(all.end(), back_.begin(), back_.end());
    return all;
  }
  // The elements in order; the sequence is left empty.
  Seq take() {
    Seq all;
    all.reserve(size());
    if (front_ != nullptr) moveReversed(*front_, all);
    moveAll(back_, all);
    front_.reset();
    back_.clear();
    return all;
  }

 protected:
  Seq back_;

 private:
  static void moveAll(Seq& from, Seq& to) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }
  static void moveReversed(Seq& from, Seq& to) {
    to.insert(to.end(), std::make_move_iterator(from.rbegin()),
              std::make_move_iterator(from.rend()));
  }

  std::unique_ptr<Seq> front_;
};

// The function-language text of a sub-term, built from the leaves up.
// A sum of n terms nests n deep; rebuilt at each level as
// "(" + left + op + right + ")", the text so far was copied once per level
// and a side of n terms took time quadratic in n.
class term_text : public two_ended<std::string> {
 public:
  using two_ended::two_ended;
  void append(std::string_view s) { back_.append(s); }
  void prepend(std::string_view s) { two_ended::prepend(s.begin(), s.end()); }
  // The text as one string.
  std::string str() const { return whole(); }
};

// The translation of one sub-tree of a guard. Made empty by the generator's
// pre_order (with its leaf text), fed its operands through put in child
// order, closed by finish, and consumed by its parent's put or read at the
// root. A constraint a caller can read, the root of a walk (the walk of
// any node on its own included) or one closed by finish outside a walk,
// holds its whole diagram and text once finish has run. A plain value:
// copies and moves are safe (the function parser a comparison needs is
// made for that comparison only).
class idd_constraint {
 public:
  using Symbol = quor::colexpr::Symbol;

  // What the evaluators of every comparison in one translation read of the
  // environment's variables: made at the first comparison, so that a
  // guard without one reads none.
  using evaluator_variables =
      std::shared_ptr<quor::functions::ColExprEvaluator::VariableTable const>;

  // `variables` is the translation's slot for that table, filled by the
  // first comparison that needs it; it must outlive the constraint's use.
  idd_constraint(Symbol::TType kind, quor::idd::Idd const& domain,
                 quor::colexpr::environment const& env, quor::colexpr::colexpr_node const* node,
                 evaluator_variables* variables)
      : kind_(kind), domain_(&domain), env_(&env), node_(node), variables_(variables) {}

  // Combines the translation of the next operand (see the rules in put's
  // body). When nodes run out, collects and repeats the rule; any error is
  // written to standard error with a line end and passed on (a limit of
  // the run passes on unwritten).
  void put(idd_constraint child);

  // Combines the operands of a disjunction or conjunction held apart
  // (parts_) into diagram_; nothing when none are held. put does it for
  // every operand but one whose parts the node takes over (a disjunction's
  // in a disjunction, a conjunction's in a conjunction, any in a wrapper),
  // and finish for a constraint no parent of the walk takes.
  void settle();

  // Closes a call's argument list (a call without arguments gets "()").
  // Unless `closing` comes from the generator's post_order for a node whose
  // parent in the walk takes this constraint, also settles it and gives
  // text_ the whole text, so that the root of a walk is complete; there,
  // unless passesNoValue_ is cleared, assignments left without a truth
  // value throw the error of the step that failed for them (written to
  // standard error once).
  void finish(idd_constraint closing);

  // The kind of the node translated.
  Symbol::TType kind_;
  // The generator's diagram (its domain); not consulted.
  quor::idd::Idd const* domain_;
  quor::colexpr::environment const* env_;
  bool firstTaken_ = false;
  // The assignments under which the sub-tree holds; meaningful as such only
  // when truth_ is set, and complete once finish has run (see the class).
  quor::idd::Idd diagram_{quor::idd::Idd::EMPTY};
  // The assignments under which the sub-tree has no truth value (a
  // comparison whose side fails for them: a division by zero, a result
  // outside int), disjoint from diagram_; none where it has one for every
  // assignment. While parts are held apart: the union of theirs, and a
  // conjunction's parts are where they are not false (settle).
  std::optional<quor::idd::Idd> noValue_;
  // The sub-term in function-language syntax, complete once finish has run;
  // inside a walk, text grows in term_ (see textStr).
  std::string text_;
  // Whether the sub-tree is a truth value (a comparison, a boolean operator
  // or constant, or a wrapper around one), so that diagram_ is its meaning.
  bool truth_ = false;
  // The node translated; points into the tree, so valid during the walk.
  quor::colexpr::colexpr_node const* node_;
  // A node of the set of a membership: the membership evaluates the set
  // itself, so the set's nodes translate nothing and take no operands.
  bool inert_ = false;
  // The translation's slot (see the constructor); valid during the walk.
  evaluator_variables* variables_;
  // Set by the generator on what its post_order gives for a node whose
  // parent in the walk takes the finished constraint (see finish).
  bool withinWalk_ = false;
  // Whether finish passes the error on where the completed constraint has
  // no truth value for some assignment; cleared by the three-valued
  // translation (col_expr_idd_truth_generator), which keeps noValue_.
  bool passesNoValue_ = true;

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
    membership,
    other
  };

  static Rule ruleOf(Symbol::TType kind);

  // The error of a step that failed (an evaluator's division by zero or
  // result outside int) and the assignments of a comparison or membership
  // it left without a value, in the order of the walk; so that the error
  // passed on is one that fails where the root has no value.
  struct failure {
    quor::idd::Idd where;
    std::exception_ptr error;
  };
  std::vector<failure> failures_;
  // Takes the child's failures after this constraint's own.
  void takeFailures(idd_constraint& child);
  // Where the completed constraint has no value: the error of the step
  // that fails there first, thrown.
  [[noreturn]] void passNoValue() const;

  // The body of put. Each rule assigns to the constraint only at its end,
  // so a rerun after a collection repeats it from the start; a disjunction
  // or conjunction takes its operand's parts over, and a term its
  // operand's text, which runs no diagram operation and so is never rerun.
  void rule(idd_constraint& child);
  void firstOperand(Rule r, idd_constraint& child);
  // Whether this node takes the parts the operand holds apart as they are
  // (or it holds none), so that put need not settle it.
  bool takesParts(idd_constraint const& child) const;
  // Takes the next operand of a disjunction (`kind` OR) or conjunction
  // (AND): its own parts when it holds them, else its diagram.
  void gatherParts(idd_constraint& child, Symbol::TType kind);

  // The operands of a chain of "||" or of "&&" (a || b || c nests as
  // (a || b) || c), held apart and combined once when the diagram is read
  // (settle): united in a balanced tree of unions (quor::idd::unioAll), or
  // intersected with the operands of one variable narrowed at once
  // (quor::idd::intsecAll). Combined one at a time, every operand copied
  // the result so far: n comparisons of one variable took time and store
  // nodes quadratic in n.
  //
  // The parts join at either end (see two_ended), so that a chain nested
  // to the right (a && (b && (c && ...))) moves each part once rather than
  // once per level.
  class part_list : public two_ended<std::vector<quor::idd::Idd>> {
   public:
    void push_back(quor::idd::Idd const& part) { back_.push_back(part); }
  };
  part_list parts_;
  // OR or AND while parts_ holds any.
  Symbol::TType partsKind_ = Symbol::NONE;

  // The text while operands are joined to it: a sum of n terms nests n
  // deep, and a std::string rebuilt at each level would copy the text so
  // far once per level. Holds the text when not empty, text_ otherwise;
  // finish moves it into text_ where a caller may read it.
  term_text term_;
  // The text, in whichever of text_ and term_ holds it.
  std::string textStr() const { return term_.empty() ? text_ : term_.str(); }
  // The text as term_, to join to (text_ left empty).
  term_text& term();
  // The text, taken out as a term_text (this constraint left without one).
  term_text takeTerm();
  // The operand's text as this constraint's, in the form it is in.
  void takeTextOf(idd_constraint& child);

  // The diagram of `left op right` over the domain of their variables.
  // Where a side fails for some assignments, those go to *noValue (and
  // none is in the result) and the evaluator's error to *error; without
  // noValue the failure is thrown.
  quor::idd::Idd compare(std::string const& left, std::string const& right,
                         std::optional<quor::idd::Idd>* noValue = nullptr,
                         std::exception_ptr* error = nullptr) const;
  // The comparison of kind_ between the two sides over `domain`.
  template <class Eval, class Arg>
  quor::idd::Idd abstractAll(quor::idd::Idd const& domain, Eval const& le, Arg& la, Eval const& re,
                             Arg& ra) const;
  // Completes noValue_ of a settled list of parts of kind `kind`.
  void settleNoValue(Symbol::TType kind);
  // Takes the child's noValue_ into the held parts of kind `kind`.
  void gatherNoValue(idd_constraint const& child, Symbol::TType kind);

  // One side of a comparison an integer variable alone, the other a term
  // of one other variable: the shape equalityByValues builds.
  struct lone_term {
    bool leftLone = false;  // the lone variable is the left side
    std::string termVariable;
  };
  // The shape of `left op right` when it is a lone_term; nothing otherwise.
  std::optional<lone_term> loneTerm(std::string const& left, std::string const& right,
                                    quor::functions::Function const& lf,
                                    quor::functions::Function const& rf) const;

  // `left == right` of the shape `lone` (loneTerm), the lone variable b and
  // the term's variable a: the term is evaluated once per value of a and
  // names the one value of b that matches, so a guard such as x == +y costs
  // the size of a's colour set, where the general walk evaluates both sides
  // for every pair of values. The diagram is the one the general walk makes
  // (same pairs, same domains, reduced). Nothing when a variable has no
  // number or the term gives something other than an integer; the caller
  // then takes the general walk.
  std::optional<quor::idd::Idd> equalityByValues(
      lone_term const& lone, std::string const& left, std::string const& right,
      quor::functions::Function const& lf, quor::functions::Function const& rf,
      quor::functions::ColExprEvaluator const& le, quor::functions::ColExprEvaluator const& re,
      quor::functions::FunctionArgument& la, quor::functions::FunctionArgument& ra) const;

  // A comparison of the form c_u * u + c_l * l + k  op  0 over two integer
  // variables u above l (a + b == k, x == y + 1, x < y, 2*x - y >= 3):
  // built row by row, one row of l's values per value of u, with `work`
  // the values looked at. Without u (upper empty: x < 3), l's values that
  // hold, by the intervals of its set.
  struct linear_plan {
    std::string upper, lower;
    std::int64_t upperCoefficient = 0, lowerCoefficient = 0, constant = 0;
    std::uint64_t work = 0;
  };
  // The plan when both sides of the node are linear in integer variables,
  // `names` (the variables of the two sides) are one or two, each with a
  // non-zero coefficient, and neither side can leave int over the colour
  // sets.
  std::optional<linear_plan> linearPlan(std::set<std::string> const& names) const;
  // The diagram the general walk makes for the plan's comparison (the same
  // pairs over the same colour sets, reduced).
  quor::idd::Idd buildLinear(linear_plan const& plan) const;

  // The diagram of `element \in set`, the set being the node's second
  // child: a variable's values in the set, or for a term the union of its
  // equalities with the set's members. Where the term fails, as compare.
  quor::idd::Idd membership(std::string const& element, std::optional<quor::idd::Idd>* noValue,
                            std::exception_ptr* error) const;

  void requireTruth(idd_constraint const& child) const;
  [[noreturn]] void illegalOperator() const;
  std::string kindName() const;
};

// The tree operation of the translation; run it with
// quor::misc::visitor_complete_tree (or call pre_order and post_order in
// pairs as it does). The environment must outlive it. The traversal tells
// it the root of each walk (begin_walk), so that post_order knows the node
// that completes it; pre_order and post_order called outside a walk treat
// each node as a root of its own. Nothing of one walk reaches the next:
// the generator may be reused however a walk ended (an error, a lone
// pre_order, a walk closed by hand).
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
  idd_constraint pre_order(quor::colexpr::colexpr_node const& node) override;
  idd_constraint post_order(quor::colexpr::colexpr_node const& node) override;
  idd_constraint in_order(quor::colexpr::colexpr_node const& node) override;

  // One walk over the tree of `root`, from the traversal's start to its
  // end (also an end by an exception): the walk's root and memberships,
  // apart from those of any walk around it.
  class walk {
   public:
    walk(col_expr_idd_constraint_generator& generator, quor::colexpr::colexpr_node const& root);
    walk(walk const&) = delete;
    walk& operator=(walk const&) = delete;
    ~walk();

   private:
    col_expr_idd_constraint_generator& generator_;
    quor::colexpr::colexpr_node const* root_;
    std::vector<quor::colexpr::colexpr_node const*> pendingSets_;
    quor::colexpr::colexpr_node const* inertRoot_;
  };
  // Called by quor::misc::visitor_complete_tree before the walk of `root`;
  // the walk lasts as long as what it returns.
  walk begin_walk(quor::colexpr::colexpr_node const& root) { return walk(*this, root); }

 protected:
  // `passesNoValue` false: the constraints keep the assignments without a
  // truth value (idd_constraint::noValue_) rather than throw at the root.
  col_expr_idd_constraint_generator(quor::colexpr::environment const& env,
                                    quor::idd::Idd const& domain, bool passesNoValue)
      : const_parameterized_operation(env), domain_(domain), passesNoValue_(passesNoValue) {}

 private:
  quor::idd::Idd domain_;
  bool passesNoValue_ = true;
  // The root of the walk in progress; null outside one.
  quor::colexpr::colexpr_node const* walkRoot_ = nullptr;
  // The sets of the memberships met whose sets are not reached yet, and
  // the root of the set being walked (its nodes are inert).
  std::vector<quor::colexpr::colexpr_node const*> pendingSets_;
  quor::colexpr::colexpr_node const* inertRoot_ = nullptr;
  idd_constraint::evaluator_variables variables_;
};

// The translation in three values, as the unfolder reads it: a walk's root
// keeps the assignments for which it has no truth value in noValue_ (and
// its diagram holds none of them) instead of passing an error on.
class col_expr_idd_truth_generator final : public col_expr_idd_constraint_generator {
 public:
  col_expr_idd_truth_generator(quor::colexpr::environment const& env, quor::idd::Idd const& domain)
      : col_expr_idd_constraint_generator(env, domain, false) {}
};

// The diagram of the assignments under which `guard` holds (see the top of
// this file). A guard that is no truth value (a lone variable, number or
// arithmetic term) throws quor::exc::Exc "unsupported guard <text>"; one
// that has no truth value for an assignment of `domain` throws
// guard_without_value_exc naming the first.
quor::idd::Idd translateGuard(quor::colexpr::environment const& env, quor::idd::Idd const& domain,
                              quor::colexpr::colexpr_node const& guard);

// An upper bound of the bytes the diagram store takes while the diagram of
// `guards` over `vars` (in the order variable_ordering gives them) is built,
// found from the guards' shape without building anything, in time linear in
// the guards' text and the number of variables; nothing where the shape
// does not bound it closely, or where they compare nothing. Bounded are guards made of comparisons
// linear in at most two integer variables (`x < y`, `x + y == 7`, `x != y + 1`), memberships of an
// integer variable in a set written out, `!`, `&&`, `||` and `->`, whose variables, in diagram
// order, are linked across each level by at most one variable above it: chains such as `x1 < x2 &&
// x2 < x3`. There a level's nodes are told apart by the value of that one variable. Where two or
// more variables above a level reach below it (`x != y` for every pair of several variables), a
// level's nodes are told apart by combinations of their values, which the product of their colour
// sets bounds far too loosely to count.
std::optional<std::uint64_t> foreseenGuardBytes(
    std::vector<quor::misc::expression<quor::colexpr::colexpr_node>> const& guards,
    quor::colexpr::environment const& env, std::vector<std::string> const& vars);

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
    void reset(std::uint32_t n);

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
  void start(std::uint32_t root);

  // Moves to the next assignment; afterwards the stack is empty when there
  // is none. Nothing happens on an empty stack.
  void makeStep();

  // The levels of the current path from the root.
  std::vector<std::shared_ptr<state>> stack_;
  // 0 when set up; then the stack size minus one whenever a level is done.
  int depth_ = 0;

 private:
  enum class Outcome { found, pushed, exhausted };

  // From s's current interval on, the first interval with a non-empty child
  // (whose lower end becomes s's value), entered.
  Outcome scan(state& s);

  // The current interval leads to child: the path is complete at terminal
  // 1, otherwise it goes on below.
  Outcome enter(std::uint32_t child);

  void push(std::uint32_t n);
  void pop();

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
// store that runs out of nodes after collection, diagrams whose steps take
// the run's work meter past its allowance (quor::aux::WorkExc). A failed
// construction tears down the store it set up.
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
                           std::vector<std::string>& vars, bool complement);

  // What a representation keeps of its diagram for one made later of the
  // same guards and variables (the size check's for the unfolding's, each
  // in a store of its own): the diagram apart from the store, the variables
  // as given and in the order it chose, and the work steps it took.
  struct kept_diagram {
    std::vector<std::string> given;
    std::vector<std::string> ordered;
    quor::idd::portable_diagram diagram;
    std::uint64_t steps = 0;
    // The memory it holds.
    std::uint64_t bytes() const;
  };
  // The diagram kept, `given` the variables as the constructor was given
  // them and `steps` what it took; for a representation that is no
  // complement.
  kept_diagram keep(std::vector<std::string> given, std::uint64_t steps) const;
  // As the constructor above for the same guards and `vars` equal to
  // kept.given, without complement: the diagram is made from `kept` (its
  // nodes laid out again), not translated from the guards. The caller
  // charges kept.steps, the work this spares, where it must.
  idd_guard_representation(guard_list& guards, quor::colexpr::environment& env,
                           std::vector<std::string>& vars, kept_diagram const& kept);

  // The lists of guards translated into diagrams in this process, by
  // representations that made no diagram kept before.
  static std::uint64_t translations();

  idd_guard_representation(idd_guard_representation const&) = delete;
  idd_guard_representation& operator=(idd_guard_representation const&) = delete;

  ~idd_guard_representation();

  // The next binding: this representation while there is one, null when
  // they are exhausted (and from then on).
  idd_guard_representation* next();

  // The number of bindings next() hands out in all, counted on the diagram
  // without listing them; a count of 20 digits or more (10^19 and up) reads
  // as the largest std::uint64_t.
  std::uint64_t count() const;

  // The value the current binding gives the variable `name`. Between a
  // next() that returned this and the following next(); a name that is no
  // variable of the representation, or a call without a current binding,
  // throws quor::exc::Exc.
  std::uint32_t bindingValue(std::string const& name) const;

  // The value the current binding gives vars_[i]: bindingValue(vars_[i])
  // without the look-up by name, for callers that walk many bindings.
  std::uint32_t bindingValueAt(std::size_t i) const;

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
  // What the comparisons of the guards tested: values and pairs of values
  // looked at (see candidate_limit_exc).
  std::uint64_t work_ = 0;
  bool complement_;
  bool nonEmpty_ = false;

 private:
  bool started_ = false;
  idd_path_iterator paths_;
  std::map<std::string, int> varIds_;
  // The store's generation this representation set up.
  std::uint64_t generation_ = 0;

  // Counts the stores that representations set up in this process.
  static std::uint64_t& storeGeneration();
  bool ownsStore() const;

  void log(char const* text, bool withCount) const;
  void logRuler() const;
  // translateGuard over solution_; a guard without a value for a binding
  // is refused naming the failing step and the binding.
  quor::idd::Idd translateOrName(quor::colexpr::colexpr_node const& guard);

  // Sets up the store for vars_ and calls fill(), which makes solution_;
  // tears the store down again when fill() throws.
  template <class Fill>
  void setUp(Fill&& fill);
  // Names and numbers the variables of vars_ in the dictionary, varIds_ and
  // env_.variableIds_.
  void numberVariables();
  // The domain, then the guards, into solution_.
  void build();
};

// --- the walk, one binding at a time ---------------------------------------
//
// Defined here so that a caller's loop over the bindings compiles them
// inline: out of line, a walk over the bindings of x != y && y != z ran a
// tenth more instructions.

inline void idd_path_iterator::state::reset(std::uint32_t n) {
  quor::idd::Node const& node = quor::idd::Idd::getNode(n);
  node_ = n;
  boundPos_ = n > 1 ? node.bounds.first() : nullptr;
  childPos_ = n > 1 ? node.children.first() : nullptr;
  current_ = 0;
  expanded_ = false;
}

inline void idd_path_iterator::makeStep() {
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

inline idd_path_iterator::Outcome idd_path_iterator::scan(state& s) {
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

inline idd_path_iterator::Outcome idd_path_iterator::enter(std::uint32_t child) {
  if (child == quor::idd::Idd::ALL) return Outcome::found;
  push(child);
  return Outcome::pushed;
}

inline void idd_path_iterator::push(std::uint32_t n) {
  if (spare_.empty()) {
    stack_.push_back(std::make_shared<state>(n));
  } else {
    spare_.back()->reset(n);
    stack_.push_back(std::move(spare_.back()));
    spare_.pop_back();
  }
}

inline void idd_path_iterator::pop() {
  spare_.push_back(std::move(stack_.back()));
  stack_.pop_back();
}

inline idd_guard_representation* idd_guard_representation::next() {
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

inline std::uint32_t idd_guard_representation::bindingValue(std::string const& name) const {
  auto const id = varIds_.find(name);
  if (id == varIds_.end())
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "'" + name + "' is not a variable of the guard representation\n");
  std::size_t const level = static_cast<std::size_t>(id->second);
  if (!started_ || level >= paths_.stack_.size())
    throw quor::exc::Exc(QUOR_ORIGIN, "no current binding for variable '" + name + "'\n");
  return paths_.stack_[level]->current_;
}

inline std::uint32_t idd_guard_representation::bindingValueAt(std::size_t i) const {
  if (!started_ || i >= paths_.stack_.size() || i >= vars_.size())
    throw quor::exc::Exc(QUOR_ORIGIN, "no current binding for variable number " +
                                          quor::aux::toString(static_cast<int>(i)) + "\n");
  return paths_.stack_[i]->current_;
}

inline std::uint64_t& idd_guard_representation::storeGeneration() {
  static std::uint64_t generation = 0;
  return generation;
}

inline bool idd_guard_representation::ownsStore() const { return generation_ == storeGeneration(); }

}  // namespace quor::unfolding
