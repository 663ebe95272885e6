#pragma once
// Evaluations of colour expressions against an environment. Each is a
// read-only tree operation for quor::misc::visitor_complete_tree whose
// result merges its children's results (put) and completes itself
// (finish); none changes the environment. Errors are quor::exc::Exc, trace
// lines go to the log at level 4.
//
// Type inference: col_expr_descriptor_generator yields, per node, a
// descriptor_generator holding the node's element_descriptor:
//
//     col_expr_descriptor_generator op(env);
//     element_descriptor d =
//         quor::misc::visitor_complete_tree<col_expr_descriptor_generator>(op)
//             .visit_(tree).descriptor_;
//
// An ill-typed expression is not an error: its descriptor is INVALID. A
// child under a node that takes no operands in typing (a function call with
// arguments, a literal, ...) throws "illegal operator in
// descriptor_result::put <kind>". Errors of the environment and of
// evaluating registered constants pass through.
//
// Limits: a sum of terms is typed as nested parts, one level per "++" or
// "--"; more than kMaxPartsNesting levels throw quor::exc::Exc instead of
// building a structure too deep to copy and destroy.
//
// Values under the current bindings: col_expr_int_generator (an integer and
// its colour set), col_expr_intset_generator and col_expr_stringset_generator
// (the members of a colour-set definition), col_expr_string_generator (a
// string and its colour set), col_expr_guard_result_generator (the truth of a
// guard) and colexpr_node_generator (the simplified tree whose texts name
// unfolded places and arc weights). Each reads the variables' values at the
// time it runs and may be reused for any number of bindings. The unfolder
// runs them once per binding, so none copies the tree it walks or builds a
// string that is not part of its result.
//
// Integer arithmetic is 32-bit and checked: a result outside int is an
// error naming the expression, never a wrapped value. Division and
// remainder by zero throw quor::exc::ZeroDivisionExc with an empty message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/tree_operations.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>

namespace quor::colexpr {

class shared_subtrees;

// A predecessor or successor of a value that carries no colour set to step
// in (a number, a constant: -(3)), refused with its operand and the
// expression as evaluated; the operand and which neighbour let a caller
// name the expression as its user wrote it instead.
class neighbour_exc : public quor::exc::Exc {
 public:
  neighbour_exc(quor::exc::Exc::FileLine const& origin, std::string const& message,
                std::string operand, char const* neighbour)
      : Exc(origin, message), operand_(std::move(operand)), neighbour_(neighbour) {}

  std::string const& operand() const { return operand_; }
  char const* neighbour() const { return neighbour_; }  // "predecessor" or "successor"

 private:
  std::string operand_;
  char const* neighbour_;
};

// A step of integer arithmetic that fails for the values it was given: a
// division or a remainder by zero, or a result outside the 32-bit integers.
// Such a step makes no colour and no count: going on with the tree left
// over would drop an arc or a token without a word. step() is the step as
// written (its operands before they were valued), value() its exact result
// in decimal (empty for a division by zero, or where not even 64 bits hold
// it), call() the innermost call of a colour function it was met in, and
// fault() the sentence a caller puts after the element it was
// evaluating, with the binding the values came from ("x = 2"), if any:
// "division by zero in x/(x-2) for x = 2", "x+2147483647 is 2147483650 for
// x = 3, outside the 32-bit integers".
class arithmetic_exc : public quor::exc::Exc {
 public:
  enum Fault { DIVISION_BY_ZERO, REMAINDER_BY_ZERO, OUTSIDE_INT };

  // `call` is the call of a colour function, with its arguments' values,
  // whose body holds the step, or empty.
  arithmetic_exc(quor::exc::Exc::FileLine const& origin, Fault fault, std::string step,
                 std::string value, std::string call = std::string())
      : Exc(origin, sentence(fault, step, value, call, std::string())),
        fault_(fault),
        step_(std::move(step)),
        value_(std::move(value)),
        call_(std::move(call)) {}

  Fault kind() const { return fault_; }
  std::string const& step() const { return step_; }
  std::string const& value() const { return value_; }
  std::string const& call() const { return call_; }
  std::string fault(std::string const& binding) const {
    return sentence(fault_, step_, value_, call_, binding);
  }

  static std::string sentence(Fault fault, std::string const& step, std::string const& value,
                              std::string const& call, std::string const& binding) {
    std::string const where = call.empty() ? std::string() : " in the call " + call;
    std::string const under = binding.empty() ? std::string() : " for " + binding;
    if (fault == DIVISION_BY_ZERO) return "division by zero in " + step + where + under;
    if (fault == REMAINDER_BY_ZERO) return "remainder by zero in " + step + where + under;
    return step + where + (value.empty() ? " leaves 64 bits" : " is " + value) + under +
           ", outside the 32-bit integers";
  }

 private:
  Fault fault_;
  std::string step_;
  std::string value_;
  std::string call_;
};

// Counts one step of work on a colour expression (a node evaluated, a call
// inlined, a node numbered) on the run's work meter, which polls the
// interrupt flag, so that a long evaluation ends within a fraction of a
// second of a signal (quor::exc::InterruptExc, TimeoutExc), and refuses
// work past its allowance (quor::aux::WorkExc).
inline void evaluation_tick() { quor::aux::work::tick(quor::aux::work::kEvaluatedNode); }

// The walk every evaluation below shares: each holds the environment, and
// in_order (whose result the walk discards) and post_order (where most
// compute nothing) give a result of the node's kind that holds nothing yet.
// A generator defines pre_order and whatever else it does differently. A
// generator is no run of the work meter: it is a helper that a caller may
// keep across many runs, and its nodes count in the run open when it walks
// (the unfolder's, say), or outside any run, where they poll but are never
// refused.
template <class R>
class eval_generator : public quor::misc::const_parameterized_operation<R, environment> {
 public:
  explicit eval_generator(environment const& env)
      : quor::misc::const_parameterized_operation<R, environment>(env) {}

  // Counts the node evaluated on the work meter.
  R post_order(colexpr_node const& node) override {
    quor::aux::work::tick(quor::aux::work::kGeneratedNode);
    return blank(node);
  }
  R in_order(colexpr_node const& node) override { return blank(node); }

 protected:
  R blank(colexpr_node const& node) const {
    if constexpr (std::is_constructible_v<R, Symbol::TType, environment const&>)
      return R(node.type_, this->parameter_);
    else
      return R(node.type_);
  }
};

// The types of the colour-function calls one typing walk met
// (kept_calls.h).
class call_typing;

class descriptor_generator {
 public:
  static constexpr std::size_t kMaxPartsNesting = 1000;

  descriptor_generator(Symbol::TType kind, environment const& env);

  // Merges the result of the next child; the traversal hands it over as an
  // rvalue, whose descriptor is then moved rather than copied.
  void put(descriptor_generator const& child);
  void put(descriptor_generator&& child);
  // Completes the descriptor after the last child; `post` is ignored.
  void finish(descriptor_generator const& post);

  // Same kind and equal type lists.
  static bool isCompatible(element_descriptor const& a, element_descriptor const& b);
  bool isGuard() const { return descriptor_.type_ == element_descriptor::GUARD; }
  bool isInvalid() const { return descriptor_.type_ == element_descriptor::INVALID; }
  bool isUnspecified() const { return descriptor_.type_ == element_descriptor::UNSPECIFIED; }
  // INVALID with no types and no text; parts and guard text stay.
  void setInvalid();
  std::string toString() const { return descriptor_.toString(); }

  Symbol::TType type_;
  element_descriptor descriptor_;
  // The node this result was made for by pre_order, or null. It points into
  // the tree being walked, so it is valid only during the walk: enough for
  // put and finish, which read its text.
  colexpr_node const* node_ = nullptr;

 private:
  friend class col_expr_descriptor_generator;
  friend class call_typing;
  friend class body_descriptor_generator;

  // How put merges an operand into the descriptor: a rule per group of
  // node kinds, found by the kind (eval.cpp).
  struct rules;

  environment const* env_;
  // How deeply descriptor_.parts_ nests, and how deeply the part appended
  // last does (what a term's descriptor becomes in finish).
  std::size_t partsNesting_ = 0;
  std::size_t lastPartNesting_ = 0;
  // A sum's text is taken when the sum is complete rather than on entry, so
  // that a chain of sums is not printed again at every level on the way
  // down.
  bool textPending_ = false;
  // A call of a colour function that inlining kept, typed as its inlined
  // body would be: its arguments' descriptors, gathered in
  // descriptor_.parts_, stand for its parameters (call_typing), so that
  // keeping a call never changes what a net means.
  bool colourCall_ = false;
};

class col_expr_descriptor_generator : public eval_generator<descriptor_generator> {
 public:
  using eval_generator::eval_generator;

  descriptor_generator pre_order(colexpr_node const& node) override;
};

// Types the body of a colour function: each name of `params` is an
// element of the descriptor beside it (the first of two of one name
// counts), which must outlive the walk.
class body_descriptor_generator : public col_expr_descriptor_generator {
 public:
  body_descriptor_generator(environment const& env,
                            std::vector<std::pair<std::string, element_descriptor>> const& params)
      : col_expr_descriptor_generator(env), params_(params) {}

  descriptor_generator pre_order(colexpr_node const& node) override;

 private:
  std::vector<std::pair<std::string, element_descriptor>> const& params_;
};

// --- integer, set and string evaluation -------------------------------------
//
// The results share one scheme: the first child's value is taken over (the
// has-value flag becomes true), every later child is combined with the held
// value by the operator kind. PRED and SUCC set the flag in pre_order, so
// that their one operand is combined. A leaf holds its value with the flag
// still false: read the value, not the flag.

// What the results of the evaluations below share: the kind of the node a
// result was made for, and whether it has taken over a first operand's value.
class eval_result {
 public:
  explicit eval_result(Symbol::TType kind) : type_(kind) {}

  Symbol::TType type_;
  bool hasValue_ = false;
};

// An integer with the integer colour set it belongs to. Run the walk through
// col_expr_int_generator::evaluate, which refuses an expression that gives
// no integer (a decimal, a string, a set) by name.
class int_result : public eval_result {
 public:
  using eval_result::eval_result;

  // Combines the next child's value; throws naming the expression for a
  // child without an integer value, for a result outside int, and for
  // PRED or SUCC of an operand that carries no (or an empty) colour set.
  void put(int_result const& child);
  void finish(int_result const&) {}
  // The value in decimal.
  std::string toString() const;

  // Whether value_ holds a computed value; reading one that does not is an
  // error, never a read of whatever value_ holds.
  bool isSet_ = false;
  int value_ = 0;
  // The variable's colour set in the environment (whose sets stay put), or
  // null: literals and constants carry none. An arithmetic result carries
  // its first operand's.
  quor::ds::IntSet const* colorset_ = nullptr;
  // The node this result was made for, for messages; valid during the walk.
  colexpr_node const* node_ = nullptr;
};

// The operands of a chain of set operations (a - b + c, the items of
// {a, b, c}: , + and UNION unite, * and INTERSECTION intersect, - and
// DIFFERENCE subtract), gathered by the results of its nodes and applied at
// once where the chain ends (quor::ds::IntSet::chainOf,
// quor::ds::StringSet::chainOf): applied one node at a time, each step
// rebuilt the whole set so far, quadratic in a long chain. The left
// operand of a chain's node is the chain so far, taken over as it stands.
// A right operand that is a chain of its own (a bracket) takes the left
// one in as one more step where that keeps the members (a + (b - c) is
// (b - c) + a, a - (b - c) is (b - c) taken from a), when it is the
// heavier of the two; so that brackets nested to the right, or both
// ways, cost no more than to the left. Steps with name tables (integer
// sets of enumerations, true and false) stay in their written order,
// where their names come from.
template <class Set>
class set_chain {
 public:
  // Takes an operand of a node of the kind `kind`, the first one unless
  // `later`: its chain when it left one, else its value. False, and
  // nothing taken, for a kind that is no operator of chains.
  bool take(Symbol::TType kind, bool later, Set&& value, set_chain&& chain);
  bool pending() const { return !steps_.empty(); }
  // The set the chain makes; the chain is left empty.
  Set apply();

 private:
  void first(Set&& value, set_chain&& chain);
  void next(quor::ds::SetOp op, Set&& value, set_chain&& chain);
  void add(quor::ds::SetOp op, Set&& value);

  quor::ds::SetChain<Set> steps_;
  // The intervals or strings of all operands: what applying them costs.
  std::size_t weight_ = 0;
  // Whether an operand carries names.
  bool named_ = false;
};

// The nodes from a walk's root to the one entered last, told by each
// node's place in its tree (a node's parent is the deepest one whose
// children hold it), not by a count: a node that no node of the path
// holds begins a walk of its own, so a walk that an error left half done
// misleads no later one. Held without an allocation for the shallow trees
// evaluated once per binding.
class walk_path {
 public:
  // Enters `node` (pre_order); its parent, or null where it is a root.
  colexpr_node const* enter(colexpr_node const& node);
  // Leaves `node` (post_order), the node entered last; whether it is the
  // root of its walk.
  bool leave(colexpr_node const& node);
  void clear() { path_.clear(); }

 private:
  boost::container::small_vector<colexpr_node const*, 8> path_;
};

// Whether a node's result leaves its chain of set operations to its
// parent: the node and its parent are both operators of chains. The
// generators of sets ask it in pre_order, which visits a node's parent
// just before the node or its earlier siblings' subtrees.
class chain_links {
 public:
  bool leftToParent(colexpr_node const& node);

 private:
  walk_path path_;
};

class intset_result : public eval_result {
 public:
  using eval_result::eval_result;

  // A range whose start lies above its end (5..1) is refused, never read
  // as the numbers between its ends. The rvalue overload takes the
  // child's chain over.
  void put(intset_result const& child);
  void put(intset_result&& child);
  // A range becomes every integer from its start to its end; a chain of
  // set operations is applied, unless the parent continues it.
  void finish(intset_result const& post);
  std::string toString() const { return set_.toString(); }

  quor::ds::IntSet set_;
  // The node evaluated; points into the tree, so valid during the walk.
  colexpr_node const* node_ = nullptr;
  // Set by the generator (chain_links): finish leaves the chain to the
  // parent, and set_ holds nothing.
  bool chained_ = false;

 private:
  set_chain<quor::ds::IntSet> chain_;
};

class stringset_result : public eval_result {
 public:
  using eval_result::eval_result;

  // The rvalue overload takes the child's set over instead of copying it.
  void put(stringset_result const& child);
  void put(stringset_result&& child);
  // Applies a chain of set operations, unless the parent continues it.
  void finish(stringset_result const&);
  std::string toString() const { return set_.toString(); }

  quor::ds::StringSet set_;
  // As intset_result's.
  bool chained_ = false;

 private:
  set_chain<quor::ds::StringSet> chain_;
};

// A string with the string colour set it belongs to.
class string_result : public eval_result {
 public:
  using eval_result::eval_result;

  // The rvalue overload takes the child's string over instead of copying it.
  void put(string_result const& child);
  void put(string_result&& child);
  void finish(string_result const&) {}
  // The value between double quotes.
  std::string toString() const { return "\"" + value_ + "\""; }

  std::string value_;
  // The variable's colour set in the environment, or null.
  quor::ds::StringSet const* colorset_ = nullptr;
  // The node this result was made for, for messages; valid during the walk.
  colexpr_node const* node_ = nullptr;
};

// An integer: literals, true and false, registered constants (evaluated
// as integers) and variables (their current value and colour set), combined
// by + - * / % ^ and PRED, SUCC. ^ is the double power truncated toward
// zero; / and % truncate toward zero.
class col_expr_int_generator : public eval_generator<int_result> {
 public:
  using eval_generator::eval_generator;

  int_result pre_order(colexpr_node const& node) override;

  // Runs the walk over `root`; an expression that gives no integer throws
  // naming it.
  int_result evaluate(colexpr_node const& root);
};

// A set of integers: colour-set names, integer variables and constants (one
// value each), literals; , .. + and UNION unite, * and INTERSECTION
// intersect, - and DIFFERENCE subtract. true and false are {1} and {0} with
// their names. A value outside 0 ... IntSet::kMaxMember throws.
class col_expr_intset_generator : public eval_generator<intset_result> {
 public:
  using eval_generator::eval_generator;

  intset_result pre_order(colexpr_node const& node) override;

 private:
  chain_links links_;
};

// A set of strings: colour-set names, string variables and literals (read
// as string-set text), combined as the integer sets; there are no ranges.
// Before it builds anything, the first pre_order sizes every operand of
// the tree against one quor::ds::StringSet::Limits, so that a set past the
// limits is refused at once; an object therefore serves one walk.
class col_expr_stringset_generator : public eval_generator<stringset_result> {
 public:
  using eval_generator::eval_generator;

  stringset_result pre_order(colexpr_node const& node) override;

 private:
  bool charged_ = false;
  chain_links links_;
};

// A string: literals and variables, combined by CONCAT, PRED and SUCC.
class col_expr_string_generator : public eval_generator<string_result> {
 public:
  using eval_generator::eval_generator;

  string_result pre_order(colexpr_node const& node) override;
};

// --- simplifying evaluation -------------------------------------------------
//
// colexpr_node_generator rewrites an expression into a new tree: registered
// constants (all of them while env.evaluateConstants_ is set, enumeration
// values always) and variables become their values, integers of an
// enumerated colour set carrying the colour's name as their text;
// arithmetic, PRED, SUCC, CONCAT, SUBSTR, LENGTH and calls of
// function-language functions are computed. Arithmetic that cannot be
// computed (an unknown name, a division by zero, a result outside int)
// stays a tree over the simplified operands: 7 / 0 is a DIV node over 7
// and 0. An operator that takes a second operand and is not simplified as
// a whole (a comparison, a boolean operator, a range, a sum of terms, a
// term) throws "illegal operator in colexpr_node_result::put <kind>".
//
//     colexpr_node_generator op(env);
//     colexpr_node simple =
//         quor::misc::visitor_complete_tree<colexpr_node_generator>(op).visit_(tree).node_;
//
// colexpr_node_refusing_generator is the same evaluation as the unfolder
// and the guards' comparisons run it: a step over numbers that fails for
// them (a division or remainder by zero, a result outside int) has no
// value, and throws arithmetic_exc naming it instead of leaving its tree,
// which is no colour and no count. A step that cannot be computed for
// another reason (a decimal, a name left standing) stays a tree there too.

class colexpr_node_result : public eval_result {
 public:
  colexpr_node_result(Symbol::TType kind, environment const& env) : eval_result(kind), env_(&env) {}
  colexpr_node_result(Symbol::TType kind, environment const& env, colexpr_node&& node)
      : eval_result(kind), node_(std::move(node)), env_(&env) {}

  // Adds the child's simplified tree; the rvalue overload moves it in.
  void put(colexpr_node_result const& child);
  void put(colexpr_node_result&& child);
  // Computes the node where its kind allows; `post` (from post_order) holds
  // the node as written.
  void finish(colexpr_node_result const& post);
  std::string toString() const { return node_.toString(); }
  // PRED and SUCC are computed whole in pre_order: the walk skips their
  // operand.
  bool whole() const { return whole_; }

  colexpr_node node_;
  environment const* env_;
  bool whole_ = false;
  // In the result post_order of colexpr_node_refusing_generator gives: the
  // node as written, which a failing step of arithmetic names
  // (arithmetic_exc); finish refuses such a step only where it is set.
  // Null in the library's simplifying evaluation, whose fold keeps the
  // step's tree.
  colexpr_node const* written_ = nullptr;

 private:
  // The operator with its operands so far, for a message.
  std::string operatorText() const;
};

// A copy of a result, as visit_shared takes those of repeated subtrees.
// The texts a result holds are copied as quor::aux::work::copy copies them:
// charged before they are copied, and a long one in pieces with polls
// between, so that a copy of a long string is refused past the allowance
// and stops for a signal. Other results are small.
template <class R>
R metered_copy(R const& r) {
  return r;
}
inline string_result metered_copy(string_result const& r) {
  string_result copy(r.type_);
  copy.hasValue_ = r.hasValue_;
  copy.value_ = quor::aux::work::copy(r.value_);
  copy.colorset_ = r.colorset_;
  copy.node_ = r.node_;
  return copy;
}
inline colexpr_node_result metered_copy(colexpr_node_result const& r) {
  // The node is made in place: a repeated subtree is copied for each
  // binding that meets it.
  colexpr_node_result copy(r.type_, *r.env_, colexpr_node::meteredCopy(r.node_));
  copy.hasValue_ = r.hasValue_;
  copy.whole_ = r.whole_;
  return copy;
}

class colexpr_node_generator : public eval_generator<colexpr_node_result> {
 public:
  using eval_generator::eval_generator;

  colexpr_node_result pre_order(colexpr_node const& node) override;
};

// The simplifying evaluation whose fold refuses a failing step of
// arithmetic over numbers (arithmetic_exc) rather than keep its tree: what
// the unfolder evaluates per binding, and the operands of the guards'
// comparisons and memberships.
class colexpr_node_refusing_generator : public colexpr_node_generator {
 public:
  using colexpr_node_generator::colexpr_node_generator;

  colexpr_node_result post_order(colexpr_node const& node) override {
    colexpr_node_result r = colexpr_node_generator::post_order(node);
    r.written_ = &node;
    return r;
  }
};

// Simplifies the body of a colour function, refusing a failing step as
// the unfolder's evaluation does: each name of `params` is the value
// beside it (the first of two of one name counts), which must outlive the
// walk.
class body_node_generator : public colexpr_node_refusing_generator {
 public:
  body_node_generator(environment const& env,
                      std::vector<std::pair<std::string_view, colexpr_node const*>> const& params)
      : colexpr_node_refusing_generator(env), params_(params) {}

  colexpr_node_result pre_order(colexpr_node const& node) override;

 private:
  std::vector<std::pair<std::string_view, colexpr_node const*>> const& params_;
};

// --- guard evaluation -------------------------------------------------------
//
// col_expr_guard_result_generator decides a guard: comparisons by the values
// of their simplified operands, ordered as boost::variant<int, double,
// std::string> orders them (every integer before every double before every
// string); membership first as an integer in an integer set, and when
// anything on that way fails, as a string in a string set (an element that
// holds no string then throws boost::bad_get); !, &&, ||, ->, <- and <->
// over truth values; true and false as themselves. Any other leaf where a
// truth value is expected (a lone name or number) counts as true.
//
//     col_expr_guard_result_generator op(env);
//     bool holds =
//         quor::misc::visitor_complete_tree<col_expr_guard_result_generator>(op)
//             .visit_(guard).value_;
//
// The operands are simplified as the refusing evaluation does: a
// comparison or membership whose operand fails for its values (x / 0 > 1,
// x / y \in {1, 2} with y = 0) has no value, and the operators over it
// decide in three values: false && a is false and true || a true whatever
// a is, ! and the other operators keep the missing value. A guard left
// without a value throws the failing step (arithmetic_exc) at the end of
// the walk, where the caller would read value_; a decided one keeps its
// value. col_expr_guard_truth_generator gives the three values instead.

class guard_result : public eval_result {
 public:
  using eval_result::eval_result;

  void put(guard_result const& child);
  // Takes over what post_order computed for a comparison or membership;
  // where `post` says the walk ends here, a missing value is thrown.
  void finish(guard_result const& post);
  std::string toString() const { return value_ ? "true" : "false"; }
  // The truth value; a guard that has none for the binding throws the
  // failing step that left it without one.
  bool truth() const {
    if (failure_ != nullptr) throw *failure_;
    return value_;
  }

  bool value_ = true;
  // Set where the result has no truth value: a comparison or membership
  // whose operands fail (arithmetic_exc), and the operators over it that
  // it leaves undecided (false & a is false, true | a true, whatever a is).
  std::shared_ptr<arithmetic_exc const> failure_;
  // Set by col_expr_guard_result_generator on the post_order result of its
  // walk's root: finish passes a missing value on to the caller there.
  bool passesFailure_ = false;
};

class col_expr_guard_result_generator : public eval_generator<guard_result> {
 public:
  using eval_generator::eval_generator;
  // `shared` numbers the guard's tree (or one holding it): the comparisons
  // simplify their operands taking repeated subtrees once (shared_subtrees.h).
  // It must outlive the generator.
  col_expr_guard_result_generator(environment const& env, shared_subtrees const& shared)
      : eval_generator(env), shared_(&shared) {}

  // Besides deciding, these tell the walk's root (walk_path), whose
  // result then passes a missing value on.
  guard_result pre_order(colexpr_node const& node) override;
  guard_result post_order(colexpr_node const& node) override;

 protected:
  // pre_order and post_order of the node as they decide it, the missing
  // value kept in failure_ wherever the node stands.
  guard_result opened(colexpr_node const& node) const;
  guard_result decided(colexpr_node const& node);

 private:
  bool compare(colexpr_node const& node);
  bool isMember(colexpr_node const& node);

  shared_subtrees const* shared_ = nullptr;
  walk_path path_;
};

// The guard evaluation in three values, as the unfolder reads it per
// binding: the root's result keeps a missing value in failure_ rather than
// throw it, so the caller decides what a binding without a value means;
// truth() throws it. Tells no root: no path is kept.
class col_expr_guard_truth_generator final : public col_expr_guard_result_generator {
 public:
  using col_expr_guard_result_generator::col_expr_guard_result_generator;

  guard_result pre_order(colexpr_node const& node) override { return opened(node); }
  guard_result post_order(colexpr_node const& node) override { return decided(node); }
};

}  // namespace quor::colexpr
