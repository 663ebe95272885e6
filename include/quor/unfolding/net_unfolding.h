#pragma once
// The unfolder of coloured nets: a coloured net (classes colpn .. coltpn) in,
// the equivalent uncoloured net (pn .. tpn) out.
//
//     quor::functions::FunctionRegistry registry;   // may hold "-c" constants
//     quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>
//         unfold(net, registry);
//     unfold(evaluate, evaluate);
//     std::shared_ptr<quor::andl::Net> plain = unfold.result();
//
// What it makes:
// - places: one per colour of a coloured place, named by the coloured name
//   and the linearised colour (p with colour (a,1) is p_a_1, with the black
//   token p_dot), marked with the token count its marking gives the colour
//   (terms of one colour add up, "--" terms subtract); colours that no term
//   names get "0". Places that no arc touches are left out; the rest are
//   listed in natural name order (p2 before p10).
// - transitions: one per binding of a coloured transition's variables that
//   satisfies its guard and the guards of the guarded colour sets its arcs
//   touch, named by the coloured name and "_" and each value ("_constant"
//   when there is none), in the order of the bindings. The colours of an
//   "all" are arcs of one transition, not transitions of their own.
// - arcs: the terms of each coloured arc, evaluated under the binding, on
//   the places of their colours; a "--" term subtracts its multiplicity from
//   that arc's weight on the place, and an arc whose weight reaches 0 goes.
// - rates: the coloured rate with the alternative whose guard holds, its
//   bracketed colour expressions evaluated and each coloured place name
//   replaced by the unfolded places of that name the transition reads.
//
// Failures are exceptions (quor::exc::Exc or derived) with the element they
// concern; an unfolding that fails leaves result() empty. Two coloured
// transitions (or two bindings) that would make transitions of one name, and
// two coloured places that would make places of one name, are refused with
// "non unique identifier: <name>" instead of merging them.
//
// Log lines at level 3 (when quor::aux::loglevel() is above 2) on standard
// error report every step: the definitions checked, each place, term,
// transition and arc, and the isolated places removed.
//
// Size: before it lists the bindings of a coloured transition or the
// colours of a coloured place, the unfolder counts them on their diagram;
// when they would take the unfolded transitions (or places) past the limit,
// or when the arcs made pass it, it stops with quor::exc::Exc naming the
// element and the count, instead of running out of memory. The limit is
// kDefaultLimit unless setLimit changes it. Long enumerations poll the
// interrupt flag and the time limit (quor::aux::pollStop).
//
// Memory: before it makes any unfolded element, the unfolder counts the
// colours of every place and the bindings of every transition and estimates
// the memory the unfolded net will take, as the net model stores its places,
// transitions and arcs (an upper estimate, calibrated on the peak memory of
// real runs). When the estimate is more than the memory it may use
// (setMemory; quor::aux::availableMemory unless set), it stops with
// quor::exc::Exc giving the estimate, the counts and that memory. A guard
// comparison that would test more than candidate_limit_exc::kMaxCandidates
// combinations of values is refused with the element and the guard named.
//
// Costs: every guard, arc term and rate is parsed once per coloured
// transition. Per binding the unfolder evaluates each term once; texts that
// depend on no variable or on one are computed once per value and reused,
// so a binding usually costs a few table look-ups and one hash look-up per
// arc.
//
// Streaming: with a sink (setSink), every unfolded transition goes to the
// sink as it is made instead of into the result, so that a caller can write
// a net far larger than memory. The places stay in the result (they are
// known before the first transition, but which of them no arc touches only
// after the last one), and the size check counts only what the unfolder
// then holds.
//
// One unfolding at a time in the process: the parsers and the decision
// diagram store are process-wide. An unfolder serves one run.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/colexpr/analysis/collector.h>
#include <quor/colexpr/colexpr_builder.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/name_index.h>

namespace quor::unfolding {

// One unfolded place and how many arcs name it.
struct UnfoldedPlace {
  // Conditions and updates of the unfolded net on the place; 0 leaves the
  // place out of the net.
  std::uint32_t connected = 0;
  std::shared_ptr<quor::andl::Place> place;
  // The name of the coloured place that made it (a key of the unfolder's
  // placeColorsets_, which outlives it).
  std::string const* colouredName = nullptr;
};

// Takes the unfolded net piece by piece while it is made (see the head of
// this file). Its exceptions end the unfolding.
class unfolded_net_sink {
 public:
  virtual ~unfolded_net_sink() = default;
  // Once, after the places are unfolded and before the first transition:
  // the unfolded net so far (name, class, constants and value sets; no
  // places and no transitions), and every unfolded place in the order the
  // net will list them, the ones no arc will touch included. Both stay
  // valid until the unfolder is destroyed.
  virtual void begin(quor::andl::Net const& head,
                     std::vector<quor::andl::Place const*> const& places) = 0;
  // Each unfolded transition with its arcs, in the order of the net; valid
  // during the call only.
  virtual void transition(quor::andl::Transition const& transition) = 0;
};

// The interface of unfolders. Destroyed through the concrete type only: the
// destructor is protected, and the concrete unfolder is final, so that
// deleting it cannot miss a derived part.
class net_unfolder_base {
 public:
  explicit net_unfolder_base(std::shared_ptr<quor::andl::Net> input) : input_(std::move(input)) {}

  // Unfolds input_; evalPlaces writes constants in markings as their
  // values, evalTransitions those in arc weights.
  virtual void operator()(bool evalPlaces, bool evalTransitions) = 0;
  // The unfolded net; empty until operator() has run to its end.
  virtual std::shared_ptr<quor::andl::Net> result() = 0;

 protected:
  ~net_unfolder_base() = default;

  std::shared_ptr<quor::andl::Net> input_;
};

namespace detail {
struct place_name {
  std::string const& operator()(UnfoldedPlace const& p) const { return p.place->name_; }
};
struct own_name {
  std::string const& operator()(std::string const& name) const { return name; }
};
}  // namespace detail

// The unfolded places: made in any order, looked up by name in constant
// time, listed in natural order. Entries never move.
class unfolded_place_table {
 public:
  UnfoldedPlace* find(std::string_view name) const { return byName_.find(name); }
  // Adds the place without entering it in the index: the caller knows its
  // name is new and finds it by other means until it calls enter.
  UnfoldedPlace* append(std::shared_ptr<quor::andl::Place> place, std::string const* colouredName);
  // Enters a place that append added.
  void enter(UnfoldedPlace* place) { byName_.insert(place); }
  // Enters the place under its name; null, entering nothing, when the name
  // is taken.
  UnfoldedPlace* insert(std::shared_ptr<quor::andl::Place> place, std::string const* colouredName);
  std::size_t size() const { return places_.size(); }
  // Room for n places without growing the index.
  void reserve(std::size_t n) { byName_.reserve(n); }
  // Frees the index by name; find and insert must not be called after.
  void dropIndex() { byName_ = detail::name_index<UnfoldedPlace, detail::place_name>(); }
  // Every entry, by natural order of the names (alnat::alphanum_comp); names
  // that order as equal ("p01", "p1") by byte order.
  std::vector<UnfoldedPlace*> naturalOrder();

 private:
  std::deque<UnfoldedPlace> places_;
  detail::name_index<UnfoldedPlace, detail::place_name> byName_;
};

namespace detail {
struct transition_plan;
struct transition_work;
struct term_plan;
struct marking_work;
struct place_grid;
struct colour_plan;
struct rate_op;
struct rate_program;
struct size_tally;
class binding_context;
}  // namespace detail

template <class GuardRep>
class net_unfolder final : public net_unfolder_base {
 public:
  using expression = quor::misc::expression<quor::colexpr::colexpr_node>;

  // `registry` is the caller's: it receives the net's constants that it
  // lacks, and the constants it holds win over the net's values. Both must
  // outlive the unfolder.
  net_unfolder(std::shared_ptr<quor::andl::Net> input, quor::functions::FunctionRegistry& registry);
  ~net_unfolder();
  net_unfolder(net_unfolder const&) = delete;
  net_unfolder& operator=(net_unfolder const&) = delete;

  // The most unfolded transitions, places and arcs one unfolding makes
  // unless setLimit says otherwise: about 30 GB of unfolded net.
  static constexpr std::uint64_t kDefaultLimit = 100000000;
  // The most unfolded transitions, the most unfolded places and the most
  // arcs (each counted on its own) that operator() may make.
  void setLimit(std::uint64_t limit) { limit_ = limit; }
  std::uint64_t limit() const { return limit_; }

  // The bytes of memory the unfolded net may take; 0 (the default) stands
  // for quor::aux::availableMemory() at the time of the run.
  void setMemory(std::uint64_t bytes) { memory_ = bytes; }

  // Hands the transitions to `sink` (not owned; null for none) instead of
  // adding them to the result. Set before operator().
  void setSink(unfolded_net_sink* sink) { sink_ = sink; }

  void operator()(bool evalPlaces, bool evalTransitions) override;
  std::shared_ptr<quor::andl::Net> result() override { return result_; }
  // The arcs and transitions made, counted as they were made: those of
  // result() (its Net::nrArcs without walking the net), or those handed to
  // the sink.
  std::uint64_t arcCount() const { return arcsMade_; }
  std::uint64_t transitionCount() const { return transitionsMade_; }

  // The tree of a colour-expression text; quor::exc::ParseExc when it does
  // not parse.
  expression parseExpr(std::string const& text);

  // Makes the unfolded places of one coloured place; the number made (0
  // for a null place).
  std::uint32_t unfoldPlace(std::shared_ptr<quor::andl::Place> place, bool eval);
  // Inlines the net's colour functions in expr; a call with another number
  // of arguments than its function has parameters is an error that names
  // `element` ("place p", "transition t").
  void substituteColorFunctions(expression& expr, std::string const& element);
  // Expands all, auto and variables of product colour sets in expr, where
  // colorset is expected (empty for a guard).
  void flatExpression(expression& expr, std::string colorset);

  // Unfolds one coloured transition: the number of unfolded transitions
  // added to the net and of their arcs.
  std::pair<int, int> unfoldTransition(std::shared_ptr<quor::andl::Transition> transition,
                                       bool evalTransitions);

 private:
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
  // Every coloured place's unfolded places.
  void unfoldPlaces(quor::andl::Net const& net, bool evalPlaces);
  // Names and types the unfolded net and gives the sink its head: the
  // unfolded places in the net's order, which it returns.
  std::vector<UnfoldedPlace*> beginTransitions(quor::andl::Net const& net);
  // Frees the look-up tables and makes the result with the places of
  // `order` that some arc touches.
  void assemble(std::vector<UnfoldedPlace*> const& order);

  // The steps of unfoldPlace.
  // The terms of the place's marking, its colour functions inlined and its
  // "all"s expanded; none for a place without a marking.
  std::vector<quor::colexpr::col_expr_expression_collector::expression_repr> markingTerms(
      quor::andl::Place const& place);
  // Refuses a term whose colour is not one of the colour set `d` of the
  // place, naming an unknown name where the colour has one.
  void checkMarkingColours(
      std::vector<quor::colexpr::col_expr_expression_collector::expression_repr> const& terms,
      quor::colexpr::element_descriptor const& d, quor::andl::Place const& place);
  // The places of the marking's terms, each for the bindings of its
  // variables that its guard (and a guarded colour set's guard on its
  // colour) admits; gathers the terms' guards and variables in `work`. The
  // number of places made.
  std::uint32_t unfoldTerms(
      quor::andl::Place const& place,
      std::vector<quor::colexpr::col_expr_expression_collector::expression_repr> const& terms,
      bool eval, detail::marking_work& work);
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
  // of the index by name.
  bool placeColour(quor::andl::Place const& place, std::string const& placeName,
                   std::string const& text, UnfoldedPlace** cell, detail::place_grid* unentered,
                   detail::marking_work& work);
  // Makes the unfolded place `placeName` of the coloured place with the
  // marking `text` (subtracted from 0 for a "--" term), added to the table
  // without its index where `byValue`; null, making nothing, when the name
  // is taken.
  UnfoldedPlace* newPlace(quor::andl::Place const& place, std::string const& placeName,
                          std::string const& text, bool byValue, detail::marking_work& work);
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

  // The steps of unfoldTransition.
  // Gathers the coloured transition's guards and parses its arcs.
  void prepareTransition(quor::andl::Transition const& coloured, detail::transition_plan& plan);
  template <class Arc, class Records>
  void unfoldArcs(std::string const& transition,
                  std::unique_ptr<std::list<std::shared_ptr<Arc>>> const& arcs, Records& records,
                  std::set<std::string>& colorsets, std::set<std::string>& members,
                  std::set<std::string>& variables);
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
  // passes the limit or the memory (see the head of this file); the
  // flags are operator()'s, which decide how long markings and weights
  // print.
  void checkSize(quor::andl::Net const& net, bool evalPlaces, bool evalTransitions);
  // Counts the place's colours and their memory; refuses them past the
  // limit of places, or a guard of its colour set past its work.
  void countPlace(quor::andl::Place const& place, bool evalPlaces, detail::size_tally& tally);
  // The number of colours of the guarded colour set, counted on the
  // diagram of its guard as its places are made.
  std::uint64_t guardedColours(std::string const& colorset);
  // Counts the transition's bindings, the transitions, arcs and memory they
  // make; refuses them past the limits. `nameChecked`: their names are kept
  // for the check of names that may meet.
  void countTransition(quor::andl::Transition const& coloured, bool nameChecked,
                       bool evalTransitions, detail::size_tally& tally);
  // The bindings of the transition, counted on the diagram of its guards;
  // refuses a guard past its work and the guards of the net past theirs in
  // all (the unfolding repeats that work).
  std::uint64_t countBindings(quor::andl::Transition const& coloured, detail::transition_plan& plan,
                              detail::size_tally& tally);
  // Refuses the arcs that the `made` transitions surely make when they
  // take the arcs past the limit.
  void checkSureArcs(quor::andl::Transition const& coloured, detail::transition_plan const& plan,
                     std::uint64_t made, detail::size_tally& tally);
  // Refuses the unfolding when the memory counted passes what it may use.
  void checkMemory(detail::size_tally const& tally) const;

  std::shared_ptr<quor::andl::Net> result_;
  quor::colexpr::builder exprBuilder_;
  quor::colexpr::parser exprParser_;
  quor::functions::FunctionRegistry& registry_;
  quor::functions::SIMFunctionBuilder functionBuilder_;
  quor::functions::BisonFunctionParser functionParser_;
  quor::colexpr::environment env_;
  quor::andl::simple_net_builder netBuilder_;
  unfolded_place_table unfoldedPlaces_;
  std::map<std::string, std::string> placeColorsets_;
  // The guards of the subsets of sets of single values, by the subset's
  // name; their one variable stands for the colour.
  std::map<std::string, std::string> subsetGuards_;
  // The components of each product colour set, by the product's name.
  std::map<std::string, std::vector<std::string>> productComponents_;
  // The names of the unfolded transitions whose names could meet others'
  // (the names of the transitions in the net, or of namedTransitions_),
  // and the coloured transitions they come from.
  detail::name_index<std::string const, detail::own_name> unfoldedTransitions_;
  std::set<std::string> nameCheckedBases_;
  // Per coloured place (a key of placeColorsets_): its unfolded places by
  // the values of the colour's components, where a marking term names them
  // by variables alone.
  std::map<std::string const*, std::unique_ptr<detail::place_grid>> grids_;
  // Coloured places whose unfolded names could meet another's (p and p_1).
  std::set<std::string> meetingPlaces_;
  unfolded_net_sink* sink_ = nullptr;
  std::vector<quor::andl::Place const*> sinkPlaces_;  // what the sink's begin was given
  // With a sink: the names of the unfolded transitions that must stay for
  // the check against later ones (see unfoldedTransitions_); only the
  // names, as the transitions themselves have gone to the sink.
  std::deque<std::string> namedTransitions_;
  std::uint64_t limit_ = kDefaultLimit;
  std::uint64_t memory_ = 0;
  // Unfolded transitions and arcs made so far.
  std::uint64_t transitionsMade_ = 0;
  std::uint64_t arcsMade_ = 0;
};

}  // namespace quor::unfolding
