#pragma once
// Function graphs evaluated over colours, for coloured nets.
//
// ColExprEvaluator evaluates a graph of the function language to a colour
// value (a truth value, a 32-bit integer or a string) with each variable
// bound to a colour of its colour set. Integer variables take the
// argument's value itself; string variables take the value as a 0-based
// position in their string colour set. The decision diagrams' comparison
// restriction binds one evaluator to each side of a guard comparison and
// compares the two values with one of the functors G, L, EQ, NE, LE, GE.
//
// Colour values are ordered as boost::variant orders them: every truth
// value before every integer, every integer before every string; within an
// alternative by value (strings byte by byte). Comparisons, MIN and MAX all
// use this order.
//
// Errors pass to the caller unchanged, and the evaluator stays usable:
//   - an operand of the wrong alternative: boost::bad_get;
//   - a variable id without a colour set of the kind needed, a substring
//     start beyond the string: std::out_of_range;
//   - a string position beyond its colour set: DomainErrorException;
//   - division or remainder by zero: DivisionByZeroException, raised before
//     the dividend is evaluated;
//   - a node kind that has no colour meaning (sin, floor, ...):
//     ForbiddenOperationException;
//   - a node with fewer operands than its kind reads:
//     InvalidArgumentNumberException;
//   - an integer result outside 32 bits (overflow, the smallest integer
//     over -1, pow or sqrt without an integer value, a number node beyond
//     the range): IntRangeException naming the expression; a variable id
//     beyond the environment's ids or beyond the argument's values:
//     quor::exc::Exc naming the expression.
// Nothing wraps around silently.
//
// Lifetime: the evaluator keeps pointers into the environment's colour
// sets, which stay put while the environment lives; the environment and
// the bound function must outlive the evaluator, and a graph it evaluated
// must not change while it lives. Evaluation works on a frame_stack
// (frame_stack.h): no recursion at any depth, and nothing allocated for
// graphs up to 16 levels deep unless a string value needs memory.
//
// Repeated subtrees: a graph of a colour expression with inlined colour
// functions repeats subtrees (h1(x) = (h0(x) + h0(x)) / 2 inlined over
// eighteen levels has 2^20 nodes and fewer than a hundred distinct
// subtrees). compute_ numbers the subtrees of the graph it is given once
// (that of the last graph given is kept) and, where that pays, evaluates
// each repeated subtree once per evaluation: the same value, and the same
// first error, as walking it every time. Every node evaluated counts one
// step of quor::colexpr::evaluation_tick, which polls the interrupt flag.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/variant.hpp>

#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/comp.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

namespace quor::colexpr {
class environment;
}

namespace quor::functions {

// An integer result outside 32 bits: a step that has no value for the
// values it was given, as a division by zero has none.
class IntRangeException : public quor::exc::Exc {
 public:
  using Exc::Exc;
};

// A colour value: alternative 0 truth value, 1 integer, 2 string.
using ColExprValue = boost::variant<bool, int, std::string>;

// One comparison of a left value l with a right value r, with the code under
// which the decision diagrams cache its results. Only the value type's own
// < and == are used.
template <comp::type Code, class T>
struct comparison {
  static constexpr comp::type code = Code;
  bool operator()(T const& l, T const& r) const {
    static_assert(Code >= comp::GE && Code <= comp::NE, "one of the six codes");
    if constexpr (Code == comp::GE)
      return !(l < r);
    else if constexpr (Code == comp::G)
      return r < l;
    else if constexpr (Code == comp::LE)
      return !(r < l);
    else if constexpr (Code == comp::L)
      return l < r;
    else if constexpr (Code == comp::EQ)
      return l == r;
    else
      return !(l == r);
  }
};

template <class T, class = void>
struct GE : comparison<comp::GE, T> {};
template <class T, class = void>
struct G : comparison<comp::G, T> {};
template <class T, class = void>
struct LE : comparison<comp::LE, T> {};
template <class T, class = void>
struct L : comparison<comp::L, T> {};
template <class T, class = void>
struct EQ : comparison<comp::EQ, T> {};
template <class T, class = void>
struct NE : comparison<comp::NE, T> {};

class ColExprEvaluator {
 public:
  using value_type = ColExprValue;
  using IntColorsets = std::map<unsigned, quor::ds::IntSet const*>;
  using StringColorsets = std::map<unsigned, quor::ds::StringSet const*>;

  // What an evaluator reads of the environment: for every variable of
  // env.variableIds_, by its id, whether it is an integer variable and its
  // colour set. The guard translation binds two evaluators to every
  // comparison; each reading every variable again cost the number of
  // comparisons times the number of variables, so evaluators over one
  // numbering share one table.
  struct VariableTable {
    std::vector<bool> isInt;
    IntColorsets ints;
    StringColorsets strings;
  };

  // The table of env's numbering. A variable whose colour set is neither an
  // integer nor a string colour set throws quor::exc::Exc "unknown set
  // type for variable '...'". It points into env's colour sets.
  static std::shared_ptr<VariableTable const> variables(quor::colexpr::environment const& env);

  // Binds `f` and reads env's variables as variables(env) does.
  ColExprEvaluator(Function& f, quor::colexpr::environment const& env);
  // Binds `f` to a table variables() made (not null), shared as it is.
  ColExprEvaluator(Function& f, std::shared_ptr<VariableTable const> variables);

  // Replaces the table by variables(env).
  void init(quor::colexpr::environment const& env);

  // The value of `node` with the variable values of `argument` (one value
  // per variable id). The bound function is evaluated through its root.
  value_type compute_(RFDAGS const& node, FunctionArgument const* argument) const;

  // The nodes one evaluation of `node` by compute_ walks (each repeated
  // subtree once, where that pays).
  std::uint64_t nodesEvaluated(RFDAGS const& node) const;

  // `node` evaluated as a division, remainder, product, sum, substring or
  // concatenation, whatever its own kind.
  value_type op_DIV(RFDAGS const& node, FunctionArgument const* argument) const;
  value_type op_MOD(RFDAGS const& node, FunctionArgument const* argument) const;
  value_type op_PROD(RFDAGS const& node, FunctionArgument const* argument) const;
  value_type op_SUM(RFDAGS const& node, FunctionArgument const* argument) const;
  value_type op_SUBSTR(RFDAGS const& node, FunctionArgument const* argument) const;
  value_type op_CONCAT(RFDAGS const& node, FunctionArgument const* argument) const;

  // The predecessor (Succ false) or successor (Succ true) of a colour in
  // the colour set of variable `id_`: truth values and integers in its
  // integer set, strings in its string set, wrapping around at the ends of
  // a cyclic set. A missing set (a value of no variable) is an error
  // saying so.
  template <bool Succ>
  struct neighbour_visitor : boost::static_visitor<value_type> {
    neighbour_visitor(IntColorsets const* ints, StringColorsets const* strings, unsigned id)
        : ints_(ints), strings_(strings), id_(id) {}
    value_type operator()(bool v) const { return (*this)(v ? 1 : 0); }
    value_type operator()(int v) const;
    value_type operator()(std::string const& v) const;
    IntColorsets const* ints_;
    StringColorsets const* strings_;
    unsigned id_;
  };
  using op_PRED_visitor = neighbour_visitor<false>;
  using op_SUCC_visitor = neighbour_visitor<true>;

  // The bound function, not owned. Users take its variables and the root
  // of its graph from here.
  Function& function_;

 private:
  class engine;

  value_type run(RFDAGS const& node, Symbol::TType kind, FunctionArgument const* argument) const;

  // The numbering of the repeated subtrees of the graph last given to
  // compute_ or nodesEvaluated (immutable once made, so copies share it).
  struct sharing;
  sharing const& sharingOf(RFDAGS const& node) const;
  mutable std::shared_ptr<sharing const> sharing_;

  // Never null.
  std::shared_ptr<VariableTable const> variables_;
};

template <class T>
class Evaluator;

// A function evaluated in the function language's own double arithmetic and
// truncated toward zero: how registered constants named in colour
// expressions become integers. A value outside the int range (or not a
// number) throws quor::exc::Exc naming the function.
template <>
class Evaluator<int> {
 public:
  // `f` is not owned.
  explicit Evaluator(Function* f) : f_(f) {}

  // With a fresh, empty argument.
  virtual int operator()() const;
  virtual int operator()(FunctionArgument const& argument) const;

 protected:
  Function* f_;
};

}  // namespace quor::functions
