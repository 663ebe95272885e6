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
// quor::exc::Exc giving the estimate, the counts and that memory; what the
// caller adds before writing is counted as setWriting says. A guard
// comparison that would test more than candidate_limit_exc::kMaxCandidates
// combinations of values is refused with the element and the guard named.
//
// Work: inlined colour functions are folded (arithmetic over numbers
// computed, repeated subtrees evaluated once per binding). Inlining,
// evaluating, building the guards' diagrams and the registry's calls tick
// the run's work meter (quor/auxi/work_meter.h), which the unfolder starts
// anew for each run and to whose allowance it adds every place, transition
// and arc it makes: work that makes the net goes on, work that makes
// nothing is refused (quor::aux::WorkExc) naming the place or transition
// being unfolded. The meter polls the interrupt flag.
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
// then holds. The unfolded places of a coloured place that no arc names
// are not held: they are checked and freed as soon as they are made (but
// where their names could meet another place's, or while the log is to
// list them), so that the memory follows the places written.
//
// One unfolding at a time in the process: the parsers and the decision
// diagram store are process-wide. An unfolder serves one run.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quor/andl/net.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/tree/expression.h>

namespace quor::functions {
class FunctionRegistry;
}

namespace quor::unfolding {

// The guard representation of the one unfolder there is
// (quor/unfolding/idd_representation.h).
class idd_guard_representation;

// Takes the unfolded net piece by piece while it is made (see the head of
// this file). Its exceptions end the unfolding.
class unfolded_net_sink {
 public:
  virtual ~unfolded_net_sink() = default;
  // Once, after the places are unfolded and before the first transition:
  // the unfolded net so far (name, class, constants and value sets; no
  // places and no transitions), and every unfolded place in the order the
  // net will list them, the ones no arc will touch included, but for those
  // the unfolder did not hold (see above). Both stay valid until the
  // unfolder is destroyed.
  virtual void begin(quor::andl::Net const& head,
                     std::vector<quor::andl::Place const*> const& places) = 0;
  // Each unfolded transition with its arcs, in the order of the net; valid
  // during the call only.
  virtual void transition(quor::andl::Transition const& transition) = 0;
  // The most bytes the sink holds at once while it takes an unfolded net of
  // `places` places (those begin gives it) and `transitions` transitions,
  // besides the transition it is being given: the unfolder's memory
  // estimate counts them before anything is made. By default a writer's:
  // two output blocks of 1 MB, 32 bytes a place and 16 a transition.
  virtual std::uint64_t heldBytes(std::uint64_t places, std::uint64_t transitions) const {
    return (std::uint64_t(2) << 20) + 32 * places + 16 * transitions;
  }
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

// Instantiated for idd_guard_representation only (in net_unfolding.cpp and
// the files of its steps beside it).
// Its steps, tables and settings are a private implementation beside its
// source.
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
  void setLimit(std::uint64_t limit);
  std::uint64_t limit() const;

  // The bytes of memory the unfolded net may take; 0 (the default) stands
  // for quor::aux::availableMemory() at the time of the run.
  void setMemory(std::uint64_t bytes);

  // What the caller does with the unfolded net, for the memory estimate
  // (neither by default). `addsScaling`: it adds the
  // scaling factors of mass-action rates, as the program's -a does (a
  // constant per unfolded transition that consumes tokens, the functions
  // sf_1 .. sf_n for the most arcs one consumes over, and the rates grown
  // by the constant's name). `computesValues`: a writer that computes the
  // net's values writes it (LoLA, PNML), holding a graph of every
  // definition and tables of the whole net; handed to a sink, which holds
  // no net whole, the value of each distinct marking and weight text.
  void setWriting(bool addsScaling, bool computesValues);

  // Hands the transitions to `sink` (not owned; null for none) instead of
  // adding them to the result. Set before operator().
  void setSink(unfolded_net_sink* sink);

  void operator()(bool evalPlaces, bool evalTransitions) override;
  std::shared_ptr<quor::andl::Net> result() override;
  // The arcs and transitions made, counted as they were made: those of
  // result() (its Net::nrArcs without walking the net), or those handed to
  // the sink.
  std::uint64_t arcCount() const;
  std::uint64_t transitionCount() const;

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
  // The same for an expression of no named element: the error names the
  // expression itself.
  void substituteColorFunctions(expression& expr);
  // Expands all, auto and variables of product colour sets in expr, where
  // colorset is expected (empty for a guard), and splits the comparisons of
  // tuples into their components' (quor/colexpr/rewrite/tuple_comparison.h).
  void flatExpression(expression& expr, std::string colorset);

  // Unfolds one coloured transition: the number of unfolded transitions
  // added to the net and of their arcs.
  std::pair<int, int> unfoldTransition(std::shared_ptr<quor::andl::Transition> transition,
                                       bool evalTransitions);

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace quor::unfolding
