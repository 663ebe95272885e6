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
// Errors: a body that does not parse (the parser's quor::exc::ParseExc); a
// colour function whose inlining would never end because it calls itself,
// directly or through others (quor::exc::Exc naming the chain, such as
// "f -> g -> f"); more calls inlined by one instantiator than its limit
// (kMaxInstantiations unless given), which functions that double their calls
// reach with a short text. Parts of the tree rewritten before an error stay rewritten.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quor/andl/net.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>

namespace quor::colexpr {

class function_instantiator {
 public:
  static constexpr std::size_t kMaxInstantiations = std::size_t{1} << 20;

  // `env` is not owned and must outlive the instantiator. At most
  // `maxInstantiations` calls are inlined over its lifetime.
  explicit function_instantiator(environment const& env,
                                 std::size_t maxInstantiations = kMaxInstantiations);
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

 private:
  // A colour function's body, parsed once per definition: the tree, the
  // number of parameters, and the calls in it (name, number of arguments).
  struct Body {
    std::string text;
    std::size_t params;
    colexpr_node tree;
    std::vector<std::pair<std::string, std::size_t>> calls;
  };

  // The body of the colour function `name`, parsed on first use.
  Body const& parsedBody(std::string const& name, quor::andl::ColorFunction const& function);
  // The parsed body of the colour function `name`, or null when `name` is
  // none.
  Body const* bodyOf(std::string const& name);
  // Throws when inlining `name` would not end.
  void checkEnds(std::string const& name);

  environment const& env_;
  colexpr_node_parser parser_;
  colexpr_node result_;
  std::map<std::string, Body> bodies_;
  // Colour functions whose inlining is known to end.
  std::set<std::string> ending_;
  std::size_t instantiations_ = 0;
  std::size_t maxInstantiations_;
};

class col_expr_function_instantiator
    : public quor::misc::parameterized_modifier<quor::misc::expression<colexpr_node>,
                                                environment const> {
 public:
  explicit col_expr_function_instantiator(
      environment const& env,
      std::size_t maxInstantiations = function_instantiator::kMaxInstantiations);
  ~col_expr_function_instantiator() override;

  // Replaces a call of a colour function by its instantiation, again while
  // the node is such a call.
  void pre_order(colexpr_node& node, colexpr_node const& parent) override;
  void post_order(colexpr_node& node, colexpr_node const& parent) override;
  void in_order(colexpr_node& node, colexpr_node const& parent) override;

 private:
  function_instantiator instantiator_;
};

}  // namespace quor::colexpr
