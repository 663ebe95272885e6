// The unfolder's driver: the public operations, the construction and
// operator(), which runs the steps in their order, and what all steps use
// (parsing, inlining colour functions, flattening). The steps are in files
// of their own:
//   unfold_colour_sets.cpp  constants, colour sets, variables, functions
//   unfold_places.cpp       the unfolded places of each coloured place
//   unfold_bindings.cpp     a transition's guards, bindings and terms
//   unfold_arcs.cpp         the arcs and rates of an unfolded transition
//   unfold_estimate.cpp     the estimate of the size and its limits
// and share unfold_steps.h.

#include <quor/unfolding/net_unfolding.h>

#include <quor/colexpr/rewrite/tuple_comparison.h>
#include <quor/colexpr/rewrite/variable_substitution.h>

#include "quor/unfolding/unfold_steps.h"

namespace quor::unfolding {

// --- construction and driver -------------------------------------------------------

template <class GuardRep>
net_unfolder<GuardRep>::net_unfolder(std::shared_ptr<qa::Net> input, qf::FunctionRegistry& registry)
    : net_unfolder_base(std::move(input)), impl_(std::make_unique<impl>(registry)) {}

template <class GuardRep>
net_unfolder<GuardRep>::impl::impl(qf::FunctionRegistry& registry)
    : exprParser_(exprBuilder_),
      registry_(registry),
      functionBuilder_(registry),
      functionParser_(functionBuilder_) {
  // Constants are registered as written; registerValues computes each once.
  functionBuilder_.setSubstituteConstants(false);
  // Calls kept in expressions fold per binding through the net's calls.
  env_.foldedCalls_ = &calls_;
}

template <class GuardRep>
net_unfolder<GuardRep>::~net_unfolder() = default;

// The public operations, each the step of the implementation of its name.

template <class GuardRep>
void net_unfolder<GuardRep>::setLimit(std::uint64_t limit) {
  impl_->limit_ = limit;
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::limit() const {
  return impl_->limit_;
}

template <class GuardRep>
void net_unfolder<GuardRep>::setMemory(std::uint64_t bytes) {
  impl_->memory_ = bytes;
}

template <class GuardRep>
void net_unfolder<GuardRep>::setWriting(bool addsScaling, bool computesValues) {
  impl_->scaling_ = addsScaling;
  impl_->computesValues_ = computesValues;
}

template <class GuardRep>
void net_unfolder<GuardRep>::setSink(unfolded_net_sink* sink) {
  impl_->sink_ = sink;
}

template <class GuardRep>
std::shared_ptr<qa::Net> net_unfolder<GuardRep>::result() {
  return impl_->result_;
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::arcCount() const {
  return impl_->arcsMade_;
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::transitionCount() const {
  return impl_->transitionsMade_;
}

template <class GuardRep>
auto net_unfolder<GuardRep>::parseExpr(std::string const& text) -> expression {
  return impl_->parseExpr(text);
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::unfoldPlace(std::shared_ptr<qa::Place> place, bool eval) {
  return impl_->unfoldPlace(std::move(place), eval);
}

template <class GuardRep>
void net_unfolder<GuardRep>::substituteColorFunctions(expression& expr,
                                                      std::string const& element) {
  impl_->substituteColorFunctions(expr, element);
}

template <class GuardRep>
void net_unfolder<GuardRep>::substituteColorFunctions(expression& expr) {
  impl_->substituteColorFunctions(expr, "the expression <" + expr.toString() + ">");
}

template <class GuardRep>
void net_unfolder<GuardRep>::flatExpression(expression& expr, std::string colorset) {
  impl_->flatExpression(expr, std::move(colorset));
}

template <class GuardRep>
std::pair<int, int> net_unfolder<GuardRep>::unfoldTransition(
    std::shared_ptr<qa::Transition> transition, bool evalTransitions) {
  return impl_->unfoldTransition(std::move(transition), evalTransitions);
}

template <class GuardRep>
auto net_unfolder<GuardRep>::impl::parseExpr(std::string const& text) -> expression {
  exprParser_.parse(text);
  colexpr_node root = std::move(exprBuilder_.node());
  exprBuilder_.reset();
  return expression(std::move(root));
}

// The unfolding in its steps: definitions first (each may use the ones
// before it), then the places, whose names the transitions' arcs look up,
// then the transitions, and last the places some arc touches.
template <class GuardRep>
void net_unfolder<GuardRep>::operator()(bool evalPlaces, bool evalTransitions) {
  impl& u = *impl_;
  qa::Net& net = *input_;
  quor::aux::work::Run const workRun;
  u.registerConstants(net);
  u.registerColorsets(net);
  u.registerVariables(net);
  u.registerFunctions(net);
  u.checkSize(net, evalPlaces, evalTransitions);
  // The check's steps were handed back: the unfolding pays for the calls
  // it folded where it takes them.
  u.calls_.oweAgain();
  {
    // A place made earns its share while the places are made, so that
    // their own work is paid; after them the share is withdrawn and the
    // steps handed back, and a place earns again when its first arc is
    // made. Places that no arc touches are left out of the net: they pay
    // for no work that follows them.
    quor::aux::work::Rehearsal const placesEarnWhenConnected;
    u.unfoldPlaces(net, evalPlaces);
  }
  std::vector<UnfoldedPlace*> const order = u.beginTransitions(net);
  if (logging()) logSection("unfolding the transitions  \n");
  forEach(net.transitions_, [&](std::shared_ptr<qa::Transition> const& t) {
    namingElement("transition " + t->name_, [&] { u.unfoldTransition(t, evalTransitions); });
  });
  u.assemble(order);
}

template <class GuardRep>
std::vector<UnfoldedPlace*> net_unfolder<GuardRep>::impl::beginTransitions(qa::Net const& net) {
  netBuilder_.setName(net.name_);
  netBuilder_.setType(qa::uncolouredOf(net.type_));
  // The places are all made now; their order is that of the net.
  std::vector<UnfoldedPlace*> order = unfoldedPlaces_.naturalOrder();
  if (sink_ != nullptr) {
    sinkPlaces_.reserve(order.size());
    for (UnfoldedPlace const* p : order) sinkPlaces_.push_back(p->place.get());
    sink_->begin(*netBuilder_.get(), sinkPlaces_);
  }
  return order;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::assemble(std::vector<UnfoldedPlace*> const& order) {
  // The places' names are unique already (the table refuses a second
  // place of a name), so they are appended unchecked, sparing the
  // builder's name table of its own.
  // The look-up tables are done with: their memory goes before the place
  // list grows.
  grids_.clear();
  unfoldedPlaces_.dropIndex();
  std::uint64_t isolated = droppedPlaces_;
  for (UnfoldedPlace* p : order) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    if (p->connected == 0) {
      ++isolated;
      if (logging()) logLine("ilosated place ", p->place->name_);
    } else {
      netBuilder_.appendPlace(p->place);
    }
  }
  if (logging()) logLine(isolated, " ilosated places removed");
  result_ = netBuilder_.get();
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::substituteColorFunctions(expression& expr,
                                                            std::string const& element,
                                                            bool keepsLarge) {
  if (logging()) logLine("expression before function substitution: ", expr);
  // A net without colour functions, as most are, has nothing to inline
  // and no call to check: its expressions are not walked.
  if (env_.hasColorFunctions()) {
    qc::col_expr_function_instantiator instantiator(env_, calls_);
    if (keepsLarge) instantiator.keepLargeCalls();
    quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(instantiator)
        .visit_(expr, colexpr_node());
    inlinedNodes_ += instantiator.nodesMade();
  }
  if (logging()) logLine("expression after function substitution: ", expr);
  // Every call of a colour function was inlined but the large ones kept
  // and those with another number of arguments than the function has
  // parameters. Calls of other names are the function language's (abs,
  // min, ...).
  if (env_.hasColorFunctions()) qc::refuseWrongArities(expr, env_, element);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::flatExpression(expression& expr, std::string colorset) {
  if (logging()) logLine("expression before flattening: ", expr);
  std::vector<std::string> names;
  qc::DefaultExpressionCreator creator(env_, names, "", colorset);
  qc::col_expr_variable_substituter substituter(creator);
  quor::misc::modifier_complete_tree<qc::col_expr_variable_substituter>(substituter)
      .visit_(expr, colexpr_node());
  qc::splitTupleComparisons(expr);
  if (logging()) logLine("expression after flattening: ", expr);
}

template class net_unfolder<idd_guard_representation>;

}  // namespace quor::unfolding
