#pragma once
// The private implementation of net_unfolder: its steps, in the order the
// driver takes them, and the tables they share. The bodies are in
// net_unfolding.cpp and the unfold_*.cpp files of the steps, which alone
// include this header (through unfold_steps.h).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/colexpr/colexpr_builder.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/unfolding/name_index.h>
#include <quor/unfolding/net_unfolding.h>

#include "quor/unfolding/binding_memo.h"
#include "quor/unfolding/colour_plan.h"
#include "quor/unfolding/place_grid.h"
#include "quor/unfolding/rate_program.h"
#include "quor/unfolding/size_count.h"
#include "quor/unfolding/unfolded_places.h"
#include "quor/unfolding/unfolding_work.h"

namespace quor::unfolding {

namespace detail {
struct own_name {
  std::string const& operator()(std::string const& name) const { return name; }
};
}  // namespace detail

template <class GuardRep>
struct net_unfolder<GuardRep>::impl {
  explicit impl(quor::functions::FunctionRegistry& registry);

  // The tree of a colour-expression text (net_unfolder::parseExpr).
  expression parseExpr(std::string const& text);

  // The steps of operator(), in their order.
  // The value sets and constants: the net's, or the caller's where it binds
  // them; then copies of all to the colour expressions' registry.
  void registerConstants(quor::andl::Net& net);
  // The colour sets, each after the sets its definition names.
  void registerColorsets(quor::andl::Net const& net);
  // One colour set: a set of integers or of strings, or a composite one.
  void registerColorset(quor::andl::Colorset const& cs, quor::colexpr::colexpr_node const& tree);
  // The elements of an enumeration, each registered as the constant of its
  // index; by index.
  std::map<int, std::string> registerElements(quor::andl::Colorset const& cs);
  // A colour set of no single values (a product, a subset such as
  // Num[x<3]), registered by its descriptor `d`, which a subset's base
  // set retypes.
  void registerComposite(quor::andl::Colorset const& cs, quor::colexpr::colexpr_node const& tree,
                         quor::colexpr::element_descriptor& d);
  // The variables and colour functions; refuses an undefined colour set of
  // a variable or a place.
  void registerVariables(quor::andl::Net const& net);
  // The net's functions: copied into the unfolded net, whose markings,
  // weights and rates may name them as the coloured ones do, and
  // registered for the colour expressions (with evaluation, a function
  // without parameters named in a marking or weight is its value). A name
  // that a constant, a bound value or an enumeration element holds keeps
  // its meaning there.
  void registerFunctions(quor::andl::Net const& net);
  // Every coloured place's unfolded places.
  void unfoldPlaces(quor::andl::Net const& net, bool evalPlaces);
  // Names and types the unfolded net and gives the sink its head: the
  // unfolded places in the net's order, which it returns.
  std::vector<UnfoldedPlace*> beginTransitions(quor::andl::Net const& net);
  // Frees the look-up tables and makes the result with the places of
  // `order` that some arc touches.
  void assemble(std::vector<UnfoldedPlace*> const& order);

  // The rewrites of parsed expressions (net_unfolder's operations of the
  // same names).
  // Where `keepsLarge`, a large call whose arguments name variables stays
  // a call, evaluated per binding (col_expr_function_instantiator::
  // keepLargeCalls): only where the expression's colours are all that is
  // read of it.
  void substituteColorFunctions(expression& expr, std::string const& element,
                                bool keepsLarge = false);
  void flatExpression(expression& expr, std::string colorset);

  // The steps of unfoldPlace (net_unfolder::unfoldPlace).
  std::uint32_t unfoldPlace(std::shared_ptr<quor::andl::Place> place, bool eval);
  // The terms of the place's marking, its colour functions inlined and its
  // "all"s expanded; none for a place without a marking.
  std::vector<detail::term_repr> markingTerms(quor::andl::Place const& place);
  // Refuses a term whose colour is not one of the colour set `d` of the
  // place, naming an unknown name where the colour has one.
  void checkMarkingColours(std::vector<detail::term_repr> const& terms,
                           quor::colexpr::element_descriptor const& d,
                           quor::andl::Place const& place);
  // The places of the marking's terms, each for the bindings of its
  // variables that its guard (and a guarded colour set's guard on its
  // colour) admits; gathers the terms' guards and variables in `work`. The
  // number of places made.
  std::uint32_t unfoldTerms(quor::andl::Place const& place,
                            std::vector<detail::term_repr> const& terms, bool eval,
                            detail::marking_work& work);
  // The places with 0 tokens of the colours that no term gave a place; the
  // number made.
  std::uint32_t remainingPlaces(quor::andl::Place const& place, detail::marking_work& work);
  // The places of the colours that the terms' guards leave out, from the
  // colour set's default expression over the terms' variables `names`
  // (which the walk puts in its order); none when the expression needs
  // other variables (the completion then gives those colours their places).
  std::uint32_t complementPlaces(quor::andl::Place const& place, std::vector<std::string>& names,
                                 detail::marking_work& work);
  // The places of every colour of the place's colour set that has none yet.
  std::uint32_t completePlaces(quor::andl::Place const& place, detail::marking_work& work);
  // Calls use(rep, colour) with the colour set's default expression over
  // fresh auxiliary variables and a representation of its colours (those
  // its guards admit, for a guarded set); nothing for a colour set without
  // a default expression. The auxiliary variables are removed before and
  // after.
  template <class Use>
  void everyColour(std::string const& colorset, Use&& use);
  // One place per binding of rep, named by the coloured name and the
  // colour, marked with the multiplicity (from a "--" term subtracted); a
  // colour already made adds to its marking, or, for the remaining places,
  // is passed over. The number of places made.
  int createPlaces(GuardRep& rep, quor::andl::Place const& place, expression const& colour,
                   expression const& multiplicity, bool eval, detail::marking_work& work);
  // The grid of the coloured place that the places of `plan`'s colours
  // enter, made by the first term of that shape when it is not much larger
  // than the `colours` places the term makes, with the colour's variables'
  // slots in `gridSlots`; null where the colours have another shape.
  detail::place_grid* placeGrid(detail::colour_plan const& plan, detail::binding_context const& ctx,
                                std::uint64_t colours, detail::marking_work const& work,
                                std::vector<std::size_t>& gridSlots);
  // Makes the unfolded place of a colour, `placeName`, marked with `text`,
  // or adds `text` to the marking of the one made before; true when it
  // made one. `cell`, where not null, is the place's cell in the grid;
  // `unentered`, where not null, is that grid, whose new places stay out
  // of the index by name. It and newPlace run once per colour, where a
  // call costs a tenth of their work: both are inlined into createPlaces.
  [[gnu::always_inline]] inline bool placeColour(quor::andl::Place const& place,
                                                 std::string const& placeName,
                                                 std::string const& text, UnfoldedPlace** cell,
                                                 detail::place_grid* unentered,
                                                 detail::marking_work& work);
  // Makes the unfolded place `placeName` of the coloured place with the
  // marking `text` (subtracted from 0 for a "--" term), added to the table
  // without its index where `byValue`; null, making nothing, when the name
  // is taken.
  [[gnu::always_inline]] inline UnfoldedPlace* newPlace(quor::andl::Place const& place,
                                                        std::string const& placeName,
                                                        std::string const& text, bool byValue,
                                                        detail::marking_work& work);
  // Adds `text` to the marking of the place made before, unless only the
  // remaining places are made; refuses a place of that name that another
  // coloured place made.
  void addToPlace(UnfoldedPlace& existing, std::string const& placeName, std::string const& text,
                  detail::marking_work const& work);
  // Enters the places of the coloured place's grid that are not yet in the
  // index by name.
  void enterGrid(detail::place_grid* grid);
  // Refuses a place that the marking's "--" terms left below zero tokens.
  void checkNonNegative(detail::marking_work const& work, std::string const& place) const;
  // The condition that `colour` lies in `colorset` where guards restrict
  // it: the guard of a subset of a set of single values (Num[x<3]) with its
  // variable replaced by the colour, or by the colour's component where the
  // subset is a component of a product. Empty where nothing restricts it.
  std::string memberGuard(std::string const& colorset, quor::colexpr::colexpr_node const& colour);
  // Keeps the guard that holds `variable`, declared over the guarded colour
  // set `colorset`, to the colours the set's guard admits (s<3 for s of
  // Small = Num[x<3]). Refuses a set whose guard restricts neither a set of
  // single values nor the components of a product: no variable can range
  // over it.
  void registerGuardedVariable(std::string const& variable, std::string const& colorset);
  // The guards of the variables among `names` (a product's by its
  // components) that are declared over guarded colour sets.
  std::vector<std::string> variableGuards(std::set<std::string> const& names) const;

  // The steps of unfoldTransition (net_unfolder::unfoldTransition).
  std::pair<int, int> unfoldTransition(std::shared_ptr<quor::andl::Transition> transition,
                                       bool evalTransitions);
  // Gathers the coloured transition's guards and parses its arcs. Its
  // variables are those its guard and arcs name as written: a variable
  // that inlining a colour function drops (y in first(x, y)) still ranges
  // over its values, one binding each, as one only the guard names does.
  void prepareTransition(quor::andl::Transition const& coloured, detail::transition_plan& plan);
  // Adds to `variables` those of `written`, an expression's variables
  // before its colour functions were inlined, that it lacks (a product
  // variable as its components).
  void keepWrittenVariables(std::set<std::string> const& written, std::set<std::string>& variables);
  template <class Arc, class Records>
  void unfoldArcs(std::string const& transition,
                  std::unique_ptr<quor::andl::ElementList<Arc>> const& arcs, Records& records,
                  std::set<std::string>& colorsets, std::set<std::string>& members,
                  std::set<std::string>& variables);
  // The unfolded transitions of the `bindings` of `rep`, the coloured
  // transition's variables but those of its "all"s (`alls`), made with
  // the tables of `work`.
  std::pair<int, int> unfoldBindings(quor::andl::Transition const& coloured, bool evalTransitions,
                                     detail::transition_plan const& prepared,
                                     std::vector<std::string> const& alls, GuardRep& rep,
                                     std::uint64_t bindings, detail::transition_work& work);
  // Makes `walkVariables` the slots of work.ctx and compiles the arcs of
  // `prepared`, which must outlive `work`, into its records; sorts the
  // slots into those that name the unfolded transitions and those of
  // "all"s.
  void planRecords(detail::transition_plan const& prepared,
                   std::vector<std::string> const& walkVariables, std::uint64_t bindings,
                   detail::transition_work& work);
  // Whether two bindings could make transitions of one name, so that each
  // name made is checked against the ones before it.
  bool namesMayRepeat(std::string const& base, detail::transition_work const& work) const;
  // Evaluates every term under the binding into work's arc tables and
  // pending subtractions, an "all"'s terms for each of its colours.
  void evaluateTerms(detail::transition_work& work, bool evalTransitions);
  // One term: its place, guard and weight, added to the arc on the place or
  // kept to be subtracted. A term of an "all" (told apart by `termId`)
  // gives each place one arc.
  void evaluateTerm(detail::transition_work& work, std::size_t recordIndex, detail::term_plan& t,
                    std::size_t termId, bool evalTransitions);
  // The unfolded transition of the binding, work.name, with its `count`
  // live arcs, to the net or the sink; refuses it past the limit of arcs
  // or, where `checkNames`, when its name is taken.
  void emitTransition(quor::andl::Transition const& coloured, detail::transition_work& work,
                      std::string const& function, std::size_t count, bool checkNames);
  // Gives `transition` the live arcs of work's tables and counts them on
  // their places.
  void addArcs(detail::transition_work const& work, quor::andl::Transition& transition);
  // The unfolded transition's rate from the coloured rate text: the
  // alternative whose guard holds (an alternative without a guard is the
  // one taken when no guard holds), its bracketed colour expressions
  // evaluated under the binding (p[x] names the unfolded place of x's
  // colour), and each coloured place name replaced by the unfolded places
  // of that name that the transition reads.
  void createTransitionRate(detail::transition_work& work, std::string const& name,
                            std::string& function);
  // Whether a rate alternative's guard holds under the binding; refuses a
  // bracket at the start that is no guard.
  bool rateGuardHolds(detail::rate_op& op, detail::binding_context& ctx);
  // Appends a bracketed colour expression's value under the binding (its
  // linearised colour after the place name it indexes).
  void appendRateBracket(detail::rate_op& op, detail::binding_context& ctx, std::string& out);

  // The steps of the size check.
  // Counts what the unfolding of `net` will make and refuses it when it
  // passes the limit or the memory (see the head of net_unfolding.h); the
  // flags are operator()'s, which decide how long markings and weights
  // print. Sets nameCheckedBases_, which the transitions' steps read.
  void checkSize(quor::andl::Net const& net, bool evalPlaces, bool evalTransitions);
  // Counts the place's colours and their memory; refuses them past the
  // limit of places, or a guard of its colour set past its work. Unless
  // `held`, its places are freed once made: their memory counts while they
  // are made, not to the end.
  void countPlace(quor::andl::Place const& place, bool evalPlaces, bool held,
                  detail::size_tally& tally);
  // The number of colours of the guarded colour set, counted on the
  // diagram of its guard as its places are made.
  std::uint64_t guardedColours(std::string const& colorset);
  // Counts the transition's bindings, the transitions, arcs and memory they
  // make; refuses them past the limits. `nameChecked`: their names are kept
  // for the check of names that may meet.
  void countTransition(quor::andl::Transition const& coloured, bool nameChecked,
                       bool evalTransitions, detail::size_tally& tally);
  // The bindings of the transition, counted on the diagram of its guards;
  // refuses a guard past its candidates and the guards of the net past
  // theirs in all (the unfolding repeats that work).
  std::uint64_t countBindings(quor::andl::Transition const& coloured, detail::transition_plan& plan,
                              detail::size_tally& tally);
  // Refuses the arcs that the `made` transitions surely make when they
  // take the arcs past the limit.
  void checkSureArcs(quor::andl::Transition const& coloured, detail::transition_plan const& plan,
                     std::uint64_t made, detail::size_tally& tally);
  // Refuses the unfolding when the memory counted passes what it may use.
  // Refuses the net when the estimate passes the memory available: the
  // tally's bytes, or with `building` the bytes the diagrams of one
  // transition's guards may take while they are built, added before they
  // are (the counts then those of the transitions before it).
  void checkMemory(detail::size_tally const& tally, std::uint64_t building = 0) const;
  // Whether an estimate of `bytes` passes the memory available.
  bool passesMemory(std::uint64_t bytes) const;

  std::shared_ptr<quor::andl::Net> result_;
  quor::colexpr::builder exprBuilder_;
  quor::colexpr::parser exprParser_;
  quor::functions::FunctionRegistry& registry_;
  quor::functions::SIMFunctionBuilder functionBuilder_;
  quor::functions::BisonFunctionParser functionParser_;
  quor::colexpr::environment env_;
  // The colour functions' parsed bodies and folded calls, shared by the
  // expressions of the whole net: a call met in many elements is inlined
  // once.
  quor::colexpr::function_instantiator calls_{env_};
  quor::andl::simple_net_builder netBuilder_;
  unfolded_place_table unfoldedPlaces_;
  std::map<std::string, std::string> placeColorsets_;
  // The guards of the subsets of sets of single values, by the subset's
  // name; their one variable stands for the colour.
  std::map<std::string, std::string> subsetGuards_;
  // The components of each product colour set, by the product's name.
  std::map<std::string, std::vector<std::string>> productComponents_;
  // The variables declared over guarded colour sets: the variables that
  // stand for each in the expressions (a product's components) and the
  // guard over them that its colour set's guard makes.
  struct guarded_variable {
    std::set<std::string> own;
    std::string guard;
  };
  std::vector<guarded_variable> guardedVariables_;
  // The names of the unfolded transitions whose names could meet others'
  // (the names of the transitions in the net, or of namedTransitions_),
  // and the coloured transitions they come from.
  detail::name_index<std::string const, detail::own_name> unfoldedTransitions_;
  std::set<std::string> nameCheckedBases_;
  // The nodes the inlining of colour functions made in the expressions of
  // the element (a place's marking, a transition's guard and arcs) being
  // prepared, against one limit for the element's expressions together.
  std::uint64_t inlinedNodes_ = 0;
  // Per coloured place (a key of placeColorsets_): its unfolded places by
  // the values of the colour's components, where a marking term names them
  // by variables alone.
  std::map<std::string const*, std::unique_ptr<detail::place_grid>> grids_;
  // Coloured places whose unfolded names could meet another's (p and p_1).
  std::set<std::string> meetingPlaces_;
  // The diagrams of transitions' guards that the size check made, by
  // coloured transition, for their unfolding, which would otherwise make
  // them again; each goes once taken. Not while logging, as the log shows
  // the translation of every guard the unfolding takes. At most
  // kKeptGuardBytes in all; the rest are made again.
  static constexpr std::uint64_t kKeptGuardBytes = std::uint64_t(32) << 20;
  std::map<quor::andl::Transition const*, typename GuardRep::kept_diagram> keptGuards_;
  std::uint64_t keptGuardBytes_ = 0;
  bool keepsGuards_ = false;
  // Unfolded places of coloured places that no arc names, freed once made
  // (unfoldPlaces); they count as made against the limit.
  std::uint64_t droppedPlaces_ = 0;
  unfolded_net_sink* sink_ = nullptr;
  std::vector<quor::andl::Place const*> sinkPlaces_;  // what the sink's begin was given
  // With a sink: the names of the unfolded transitions that must stay for
  // the check against later ones (see unfoldedTransitions_); only the
  // names, as the transitions themselves have gone to the sink.
  std::deque<std::string> namedTransitions_;
  // With a sink: the transition handed to it, made anew in place for each
  // binding, so that its lists' nodes and the arcs the sink let go of
  // (whose only owner it is) serve again.
  quor::andl::Transition sinkTransition_;
  // The tables of the coloured transition whose unfolding failed or was
  // interrupted: freeing them may take a second, which the end of the run
  // need not wait for; they go with the unfolder (which the program leaves
  // to the end of the process after a failure).
  std::unique_ptr<detail::transition_work> failedWork_;
  std::uint64_t limit_ = kDefaultLimit;
  std::uint64_t memory_ = 0;
  // What the caller does with the net held whole (setWriting).
  bool scaling_ = false;
  bool computesValues_ = false;
  // Unfolded transitions and arcs made so far.
  std::uint64_t transitionsMade_ = 0;
  std::uint64_t arcsMade_ = 0;
};

}  // namespace quor::unfolding
