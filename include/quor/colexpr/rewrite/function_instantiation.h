#pragma once
// Inlining of the net's colour functions: a call of a colour function is
// replaced by the function's body, parsed, with the call's arguments in
// place of the parameter names.
//
// function_instantiator instantiates one call; col_expr_function_instantiator
// walks a tree (run with quor::misc::modifier_complete_tree, a default node
// of kind NONE as the root's parent) and inlines every call, also calls that
// the inlined bodies and the arguments bring in. Calls of names that are no
// colour function stay as they are (their arguments are still walked).
//
// Arguments are paired with parameters in order (of two parameters of one
// name the first counts). A call with more or fewer arguments than the
// function has parameters is left as it is: inlined, the body's parameter
// names would be free and could name the net's variables. Arguments are not
// checked against the parameters' colour sets.
//
// Once a call was inlined, col_expr_function_instantiator folds what holds
// no variable: integer arithmetic over two numbers (+ - * / % ^) becomes
// its value, bottom-up, where the colour evaluation and the guards'
// function language both compute it (no division by zero, no result
// outside int); anything else stays as it is. Repeated subtrees stay in the
// tree; evaluations take them once (quor/colexpr/eval/shared_subtrees.h).
//
// Each distinct call (the function and its argument trees) is inlined and
// folded once per function_instantiator: a call met again, in the same tree
// or in another walk that shares the instantiator, takes a copy of the
// folded tree. A doubling chain (g_k(x) = (g_(k-1)(x) + g_(k-1)(x)) / 2)
// then inlines each level once and copies the rest, and the same call in
// many elements of a net is folded once for all of them.
//
// A walk that keeps large calls (keepLargeCalls) leaves a call as it is
// when inlining it would be costly (see keepsCall) and its arguments
// name a variable, so that nothing folds: a doubling chain called with a
// variable would make a tree of 2^depth leaves. Such a call is typed and
// valued per binding as its inlined body (kept_calls.h): with the
// arguments' values each distinct call folds once. Only calls whose value
// is all that their context reads are kept: outside multiplicities,
// guards and operators other than sums, tuples and arithmetic, of
// functions whose bodies (and those of the functions they call) read
// their parameters' values alone (no predecessor, successor, "all" or
// membership, no variable of the net by name), nested fewer than
// kMaxCallDepth deep.
//
// Errors: a body that does not parse (the parser's quor::exc::ParseExc); a
// colour function whose inlining would never end because it calls itself,
// directly or through others (quor::exc::Exc naming the chain, such as
// "f -> g -> f"). Each call inlined charges the run's work meter for the
// nodes it makes (its body's nodes, and a copy of the argument for each use
// of a parameter) before it makes them, so that functions that double their
// calls or their arguments at every level are refused (quor::aux::WorkExc)
// before they have made more than the allowance. Parts of the tree
// rewritten before an error stay rewritten.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <quor/andl/net.h>
#include <quor/auxi/name_hash.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/rewrite/kept_calls.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>

namespace quor::colexpr {

// The nodes of `tree`, as the instantiator counts the nodes it makes; one
// evaluation_tick per node counted. The count stops at `most` + 1, so that
// a bound on a large tree costs the bound, not the tree.
std::uint64_t nodesOf(colexpr_node const& tree,
                      std::uint64_t most = std::numeric_limits<std::uint64_t>::max() - 1);

class function_instantiator {
 public:
  // `env` is not owned and must outlive the instantiator.
  explicit function_instantiator(environment const& env);
  ~function_instantiator();
  function_instantiator(function_instantiator const&) = delete;
  function_instantiator& operator=(function_instantiator const&) = delete;

  // True when the call's name is a colour function and the call has as many
  // arguments as it has parameters: its instantiated body is then the
  // result. False (result unchanged) otherwise. Logs
  // "function_instantiator::look for function " and the name at level 3.
  bool operator()(colexpr_node const& call);

  colexpr_node const& result() const { return result_; }
  // Hands the result over; the result is a default node afterwards.
  colexpr_node takeResult();
  // The calls inlined so far, and the nodes they made.
  std::size_t inlined() const { return instantiations_; }
  std::uint64_t nodesMade() const { return nodesMade_; }

  // The shape of the colour function `name` (call_shape), or null when
  // `name` is none.
  using Shape = call_shape;
  Shape const* shapeOf(std::string const& name);
  // The nodes inlining `call` makes, its arguments counted as written.
  std::uint64_t expandedNodes(colexpr_node const& call);

  // The folded call of key `key` (callKey), or null when none is kept;
  // keeps one where it lies, settles and drops one (folded_calls).
  using Folded = folded_calls::Folded;
  Folded* folded(call_key const& key) { return folded_.find(key); }
  folded_calls& foldedCalls() { return folded_; }
  // Work whose steps were handed back (quor::aux::work::Rehearsal) folded
  // the calls kept so far: the next walk that takes each pays its cost,
  // not counting the calls folded inside it, which pay their own.
  void oweAgain();

  // The parsed body of the colour function `name`, or null when `name` is
  // none. A body registered anew since the last look-up is parsed again,
  // and what was kept of the old one is forgotten. Throws as inlining
  // `name` does when inlining it would not end.
  colexpr_node const* bodyTree(std::string const& name);
  // Parses the body of `name` again when it was registered anew (see
  // bodyTree), without checking that inlining it ends; true when it was.
  bool refresh(std::string const& name);
  // Refreshes (see refresh) every colour function that inlining `name`
  // reaches (the functions its body calls, theirs, and so on), on which a
  // fold or a value of a call of `name` depends; true when one was
  // registered anew, which forgets every call folded or kept. Checked
  // once per registration (environment::colorFunctionGeneration): every
  // body parsed is compared with the one registered then, so that a call
  // taken between registrations costs a comparison of two counts.
  bool refreshReach(std::string const& name);
  // The calls kept whole and valued per binding (kept_calls.h), sharing
  // the parsed bodies.
  kept_calls& kept();

 private:
  // A colour function's body, parsed once per definition: the tree, the
  // number of parameters, the calls in it (name, number of arguments), and
  // its nodes other than uses of parameters, and the uses of each parameter
  // (a parameter whose name an earlier one has is used nowhere).
  struct Body {
    std::string text;
    std::size_t params;
    colexpr_node tree;
    std::vector<std::pair<std::string, std::size_t>> calls;
    std::uint64_t ownNodes = 0;
    std::vector<std::uint64_t> uses;
  };

  // The body of the colour function `name`, parsed on first use.
  Body const& parsedBody(std::string const& name, quor::andl::ColorFunction const& function);
  // The parsed body of the colour function `name`, or null when `name` is
  // none.
  Body const* bodyOf(std::string const& name);
  // Throws when inlining `name` would not end.
  void checkEnds(std::string const& name);
  // The shape of `body`, whose callees' shapes are known.
  Shape shapeOfBody(std::string const& name, Body const& body);

  environment const& env_;
  colexpr_node_parser parser_;
  colexpr_node result_;
  template <class V>
  using by_name = std::unordered_map<std::string, V, quor::aux::NameHash, std::equal_to<>>;
  // Node-based: a body stays where it is while others are parsed.
  by_name<Body> bodies_;
  // Colour functions whose inlining is known to end, and their shapes.
  std::unordered_set<std::string, quor::aux::NameHash, std::equal_to<>> ending_;
  by_name<Shape> shapes_;
  // The environment's count of registrations when the bodies parsed were
  // last compared with the functions registered.
  std::uint64_t registered_ = 0;
  std::size_t instantiations_ = 0;
  std::uint64_t nodesMade_ = 0;
  // The folded trees of the calls inlined.
  folded_calls folded_;
  std::unique_ptr<kept_calls> kept_;
};

class col_expr_function_instantiator
    : public quor::misc::parameterized_modifier<quor::misc::expression<colexpr_node>, environment> {
 public:
  explicit col_expr_function_instantiator(environment const& env);
  // Walks with `calls`, whose parsed bodies and folded calls it shares with
  // other walks over `env`; `calls` must outlive the walk.
  col_expr_function_instantiator(environment const& env, function_instantiator& calls);
  ~col_expr_function_instantiator() override;

  // The nodes the calls inlined in this walk made, copies of folded calls
  // with them.
  std::uint64_t nodesMade() const { return nodesMade_; }

  // Keeps the large calls whose arguments name variables (see above).
  void keepLargeCalls() { keepsLarge_ = true; }
  // The calls kept so far.
  std::size_t kept() const { return kept_; }
  // Replaces a call of a colour function by its instantiation, again while
  // the node is such a call.
  void pre_order(colexpr_node& node, colexpr_node const& parent) override;
  // Folds the node's integer arithmetic once a call was inlined.
  void post_order(colexpr_node& node, colexpr_node const& parent) override;
  void in_order(colexpr_node& node, colexpr_node const& parent) override;

 private:
  // Folds the node's integer arithmetic once a call was inlined.
  void fold(colexpr_node& node) const;

  std::unique_ptr<function_instantiator> own_;
  function_instantiator& instantiator_;
  // The calls inlined in this walk (the folding waits for the first), the
  // nodes made, and the calls whose folded trees are kept when the walk
  // leaves the node that holds them.
  std::size_t inlinedHere_ = 0;
  std::uint64_t nodesMade_ = 0;
  struct Pending {
    colexpr_node const* node;
    call_key key;
    std::uint64_t steps;   // the meter's steps when the call was met
    std::size_t kept;      // the calls kept by then
    std::uint64_t nested;  // the steps of the calls folded or taken inside it
  };
  std::vector<Pending> pending_;
  // The nodes of each subtree the walk left whose parent it has not left
  // yet, in the order it left them: a node's are the last of its children.
  std::vector<std::uint64_t> sizes_;
  // The calls kept where they lie in the tree (folded_calls::keep), each
  // inside the outermost call pending; settled into copies, one for the
  // calls nested in one, when the walk leaves that call, and dropped where
  // the walk ends early.
  struct Lying {
    call_key key;
    colexpr_node const* node;
  };
  std::vector<Lying> lying_;
  void settle(colexpr_node const& outermost);
  // Whether large calls are kept, the calls kept, and the nodes above the
  // current one under which none is (multiplicities, guards, ...).
  bool keepsLarge_ = false;
  std::size_t kept_ = 0;
  std::vector<colexpr_node const*> sealers_;
};

}  // namespace quor::colexpr
