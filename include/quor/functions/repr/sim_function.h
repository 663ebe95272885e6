#pragma once
// Function objects: a function graph (a tree of RFDAGS nodes) behind the
// abstract interface Function, evaluated to a double over a function
// argument.
//
// Ownership: a function answered by a builder, a parser or a factory
// operation (createSimulatorFunction, copy, setConstants, ...) belongs to the
// caller and is deleted through the virtual destructor; a function handed to
// a registry belongs to the registry entry from then on.
//
// Typical use: build, substituteFunctions, setVariableIds, then
// createFunctionArgument, fill it with set/add and compute as often as
// wanted. Evaluation leaves the graph unchanged; its only lasting effect is
// the first filling of the grid table by a grid lookup. One function object
// must not be evaluated from two threads at the same time.
//
// The graph rewrites (setVariableIds, substituteFunctions,
// processRegularExpressions, setConstants, getVariables and the substituter)
// are defined beside the traversal templates (substitution.cpp,
// rfdags_util.cpp); everything else in sim_function.cpp.

#include <cstddef>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quor/functions/repr/function_argument.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

class FunctionRegistry;

// Conversions that setVariableIds may apply.
struct convertOptions {
  // A count node of the right shape may become an agent count (COUNTXY);
  // otherwise every count becomes a sum.
  bool useCountXY_ = false;
  // Lookup nodes are submitted to the grid rewrite (MOVE2DGRID).
  bool useMove2Grid_ = false;
};

// What an evaluation by names (SimulatorFunction::computeNamed) asks of
// its caller: the values of the graph's identifiers and calls, which it
// reads by name instead of from an argument, and a look at every value it
// makes. Errors it raises leave the evaluation unchanged.
class NamedEvaluation {
 public:
  virtual ~NamedEvaluation() = default;
  // The value of the identifier or call `node` (IDENT, KIND_6 or FUNCTION)
  // when it needs no argument values: true with the value in `v`. False for
  // a call whose children are to be evaluated first and handed to call().
  virtual bool name(RFDAGS const& node, double& v) = 0;
  // The value of the call `node`; `args` holds the values of its
  // `count` children in order, and is only valid during the call.
  virtual double call(RFDAGS const& node, double const* args, std::size_t count) = 0;
  // Every value the evaluation reads or makes, with its node, in the order
  // they are made: a number's, a name's, each operation's result.
  virtual void made(RFDAGS const& node, double v) = 0;
};

class Function {
 public:
  virtual ~Function();
  // The unsigned (a time) is not used by graph functions.
  virtual double compute(FunctionArgument* argument, unsigned time) const = 0;
  // Number of nodes of the graph, the root included.
  virtual unsigned size() const = 0;
  virtual bool operator==(Function const* g) const = 0;
  virtual Function& operator/=(double x) = 0;
  virtual Function& operator*=(double x) = 0;
  virtual Function& operator-=(double x) = 0;
  virtual Function& operator*=(Function const& g) = 0;
  virtual Function& operator/=(Function const& g) = 0;
  virtual Function& operator+=(Function const& g) = 0;
  virtual Function& operator-=(Function const& g) = 0;
  virtual bool equals(Function const* g) const = 0;
  virtual bool less(Function const* g) const = 0;
  // Writes toString on standard output, no line end.
  virtual void print() const = 0;
  // A new function with every identifier the argument holds replaced by its
  // value; the caller owns it.
  virtual Function* setConstants(FunctionArgument* argument) const = 0;
  // A new empty argument sized for this function; the caller owns it.
  virtual FunctionArgument* createFunctionArgument() const = 0;
  virtual void getVariables(std::set<std::string>& names) const = 0;
  virtual void setVariableIds(std::map<std::string, unsigned> const& ids,
                              convertOptions options) = 0;
  virtual void substituteFunctions(FunctionRegistry const& registry) = 0;
  virtual void processRegularExpressions(std::vector<std::string> const& varNames) = 0;
  virtual void print(std::ostream& os) const = 0;
  virtual std::string toString() const = 0;
  // A new function equal to this one; the caller owns it. The default goes
  // through setConstants with a fresh argument.
  virtual Function* copy() const;
  virtual bool immediate() const { return false; }
  virtual bool isValue() const = 0;
  virtual bool isVariable() const = 0;
  virtual std::string getVarName() const = 0;
  virtual double getValue() const = 0;
  virtual Symbol::TType getType() const = 0;
  virtual bool considersVarId(unsigned id) = 0;
  virtual unsigned maximalVarId() const = 0;
};

// The layer between the interface and its implementation T. T overrides
// every operation itself, so this layer carries nothing of its own.
template <typename T>
class FunctionImpl : public Function {};

class SimulatorFunction : public FunctionImpl<SimulatorFunction> {
 public:
  // A VALUE root holding x.
  explicit SimulatorFunction(double x);
  // A deep copy of `node` as root.
  explicit SimulatorFunction(RFDAGS const& node);
  SimulatorFunction(SimulatorFunction const& other);
  SimulatorFunction& operator=(SimulatorFunction const& other);
  ~SimulatorFunction() override;

  double compute(FunctionArgument* argument, unsigned time) const override;
  unsigned size() const override;
  bool operator==(Function const* g) const override;
  SimulatorFunction& operator/=(double x) override;
  SimulatorFunction& operator*=(double x) override;
  SimulatorFunction& operator-=(double x) override;
  SimulatorFunction& operator+=(double x);
  SimulatorFunction& operator*=(Function const& g) override;
  SimulatorFunction& operator/=(Function const& g) override;
  SimulatorFunction& operator+=(Function const& g) override;
  SimulatorFunction& operator-=(Function const& g) override;
  bool equals(Function const* g) const override;
  bool less(Function const* g) const override;
  void print() const override;
  Function* setConstants(FunctionArgument* argument) const override;
  FunctionArgument* createFunctionArgument() const override;
  void getVariables(std::set<std::string>& names) const override;
  void setVariableIds(std::map<std::string, unsigned> const& ids, convertOptions options) override;
  void substituteFunctions(FunctionRegistry const& registry) override;
  void processRegularExpressions(std::vector<std::string> const& varNames) override;
  void print(std::ostream& os) const override;
  std::string toString() const override;
  Function* copy() const override;
  bool isValue() const override;
  bool isVariable() const override;
  std::string getVarName() const override;
  double getValue() const override;
  Symbol::TType getType() const override;
  bool considersVarId(unsigned id) override;
  unsigned maximalVarId() const override;

  // substituteFunctions and setVariableIds without folding this graph's
  // own nodes, for the graph of a colour term: its steps are 32-bit integer
  // steps, which the fold's double arithmetic would change ((7 / 2) * 2
  // folds to 7, where the term is 6; 1 / (1 / 0) to 0, where it has no
  // value). The body a call is replaced by is instantiated as
  // substituteFunctions does it.
  void substituteFunctionsUnfolded(FunctionRegistry const& registry);
  void setVariableIdsUnfolded(std::map<std::string, unsigned> const& ids, convertOptions options);

  // Working forms of the rewrites; `node` is always root_.
  void setVariableIds(std::map<std::string, unsigned> const& ids, RFDAGS& node,
                      convertOptions options);
  void processRegularExpressions(std::vector<std::string> const& varNames, RFDAGS& node);

  // Substitution of registered names (defined below the class).
  struct substituter;

  // Evaluates one node of this function's graph.
  double compute_(RFDAGS const& node, FunctionArgument* argument) const;
  // Evaluates `node` of this function's graph with its identifiers and
  // calls valued by `names` instead of an argument. Nested calls of
  // computeNamed (from `names`) are allowed; each nests one C++ call on the
  // stack, so the caller bounds their depth.
  double computeNamed(RFDAGS const& node, NamedEvaluation& names) const;
  // Replaces the auxiliary table (the lin-log triples).
  void SetValues(std::vector<unsigned> const& values) const;
  // Never compute: both throw ForbiddenOperationException.
  double MassAction(double x, FunctionArgument* argument) const;
  double LevelInterpretation(double x, double y, FunctionArgument* argument) const;
  double BinomialCoefficient(double n, double k) const;
  double GetConstantValue(FunctionArgument* argument) const;

  // Variable id of grid cell (x, y); fills the grid table on first use.
  unsigned Move2DGrid(unsigned x, unsigned y, RFDAGS const& first, RFDAGS const& last) const;
  void InitMove2DGrid(RFDAGS const& first, RFDAGS const& last) const;
  // Number of agents standing on cell (x, y).
  double CountXY(unsigned x, unsigned y, RFDAGS const& xFirst, RFDAGS const& xLast,
                 RFDAGS const& yFirst, RFDAGS const& yLast, FunctionArgument const* argument) const;
  double LinLog(double x, FunctionArgument const* argument) const;
  double NLinLog(double x, FunctionArgument const* argument) const;

  RFDAGS& root() { return root_; }
  RFDAGS const& root() const { return root_; }
  std::vector<unsigned> const& auxValues() const { return auxValues_; }

 private:
  RFDAGS root_;
  // Grid bounds (five entries) filled by the first grid lookup, or lin-log
  // triples set through SetValues.
  mutable std::vector<unsigned> auxValues_;
};

// A new SimulatorFunction over a copy of `node`; the caller owns it.
SimulatorFunction* createSimulatorFunction(RFDAGS const& node);

std::ostream& operator<<(std::ostream& os, Function& f);

// Templates may call templates; the chain of instantiations in progress is
// bounded so that a long chain of distinct templates cannot exhaust the
// machine stack. Deeper nesting throws quor::exc::Exc.
inline constexpr std::size_t kMaxInstantiationDepth = 512;

// Replaces, applied to a FUNCTION, IDENT or KIND_6 node, a registered name:
// a constant by its value (name and children stay), an alias by its target,
// a template call by the template's body with its parameters bound to the
// call's arguments. The body is then substituted further against the same
// registry, with the instantiation stack (`stack_`, outermost first)
// guarding against cycles (CyclicTemplateException) and the parameter count
// checked against the arguments (InvalidArgumentNumberException).
//
// Parameters are bound all at once: each parameter occurrence of the body
// becomes a copy of its argument, and inserted arguments are not looked at
// again for this instantiation's parameters. So f(x, y) = x - y called as
// f(y, 1) gives (y-1), and h(a, b) called as h(b, a) swaps cleanly.
struct SimulatorFunction::substituter {
  substituter(FunctionRegistry const* registry, std::vector<std::string>* stack)
      : registry_(registry), stack_(stack) {}

  void operator()(RFDAGS& node);

  FunctionRegistry const* registry_;
  std::vector<std::string>* stack_;
};

// One parameter bound to its argument.
using ParameterBinding = std::pair<std::string, RFDAGS>;

// Binds parameters in `body` in one pass: every FUNCTION, IDENT or KIND_6
// node named like a bound parameter takes its argument (a constant argument
// sets kind and value only; any other argument replaces kind, children, value
// and name; the node's variable id stays). When a name is bound twice, the
// later binding wins. An argument that is neither a number nor a name is
// folded completely before it is inserted; inserted arguments are not
// substituted again, and other names are left alone. A parameter used as a
// call with arguments throws InvalidArgumentNumberException. Folds every node
// it passes.
void bindParameters(RFDAGS& body, std::vector<ParameterBinding> const& bindings);

}  // namespace quor::functions
