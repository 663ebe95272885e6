#pragma once
// What the size check counts before the unfolding makes anything: the
// colours of the coloured places, and the memory the unfolded places,
// transitions and arcs will take as the net model and the unfolder's
// tables hold them (an upper estimate, calibrated on the peak memory of
// real runs). The unfolder counts the bindings and refuses what passes its
// limits; these only count. Nothing here throws but what allocation and the
// colour-expression environment's look-ups throw.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quor/andl/net.h>
#include <quor/auxi/log.h>
#include <quor/auxi/saturated.h>
#include <quor/colexpr/env/environment.h>

#include "quor/unfolding/unfolding_work.h"

namespace quor::unfolding::detail {

using quor::aux::plusSaturated;
using quor::aux::timesSaturated;

// The number of colours of a colour set that is a product of integer and
// string colour sets and the black token; nothing for any other.
std::optional<std::uint64_t> colourCount(std::string const& colorset,
                                         quor::colexpr::environment const& env);

// The number of colours of a colour set (the product of its leaf sets; for
// a guarded set the colours of the set it restricts) and the longest name
// suffix a colour takes in a place's name; nothing for a colour set of
// another shape.
std::optional<std::pair<std::uint64_t, std::uint64_t>> colourShape(
    std::string const& colorset, quor::colexpr::environment const& env);

// The process before the unfolding: the resident memory of a run that
// reads nothing (4 to 5 MB measured: code, libraries, stacks and the
// allocator's first pages), what the read net holds being counted with
// its texts. A larger base refused small nets under small caps (five
// philosophers, whose whole run peaks at 6 MB, under QUOR_MEMORY=10M).
constexpr std::uint64_t kBaseBytes = std::uint64_t(5) << 20;
// Of kBaseBytes, what no allocation holds: the program's code, libraries
// and stacks (the resident memory of a run that reads nothing). A figure
// given to the unfolder (QUOR_MEMORY) is the memory cap's, which counts
// allocations only: the estimate is held against it with these added.
constexpr std::uint64_t kUnallocatedBytes = std::uint64_t(4) << 20;

// What the count has found so far, in the order of the net.
struct size_tally {
  // Unfolded places and transitions, and arcs at most.
  std::uint64_t places = 0;
  // Of `places`, those held to the end: not freed as soon as they are made.
  std::uint64_t heldPlaces = 0;
  std::uint64_t transitions = 0;
  std::uint64_t arcs = 0;
  // The memory the unfolded net takes at its peak.
  std::uint64_t bytes = kBaseBytes;
  // With a sink: the largest tables of one coloured transition while its
  // bindings are walked (bindingTableBytes).
  std::uint64_t work = 0;
  // With a sink whose writer computes the net's values: what it holds of
  // the distinct marking and weight texts it is given (markingTexts,
  // weightTexts).
  std::uint64_t texts = 0;
  // The most bytes the unfolded places of one coloured place take that
  // are freed as soon as they are made (no arc names the place).
  std::uint64_t unheldPlaces = 0;
  // The largest tables of one unfolded transition, held while its arcs
  // are made, whether a sink takes them or the net holds them.
  std::uint64_t tables = 0;
  // The candidate bindings the guards test, in all.
  std::uint64_t guardWork = 0;
  // The most nodes the inlining of colour functions made in the expressions
  // of one element (a marking; a transition's guard and arcs).
  std::uint64_t inlined = 0;
  // The arcs that the transitions surely make.
  std::uint64_t sureArcs = 0;
  // With scaling factors: the most arcs one unfolded transition consumes
  // over (the last scaling function's number).
  std::uint64_t consumed = 0;
  // Per coloured place with a known shape: the longest name suffix of its
  // colours, and their number.
  std::map<std::string, std::uint64_t> suffixes;
  std::map<std::string, std::uint64_t> colours;
};

// The bytes of `colours` unfolded places of the coloured place `name`,
// each with its name (a suffix of at most `suffix` characters after the
// coloured name) and its entry in the unfolder's tables.
std::uint64_t placeBytes(std::string const& name, std::uint64_t colours, std::uint64_t suffix);

// The heap bytes the markings of one coloured place's unfolded places take
// at most, `colours` places in all, given the terms of its marking; `eval`
// evaluates constants in the markings.
std::uint64_t markingBytes(std::vector<term_repr> const& terms, std::uint64_t colours, bool eval,
                           quor::colexpr::environment const& env);

// The bytes the coloured net's own texts take while it is unfolded, and the
// colour sets' values with them.
std::uint64_t netTextBytes(quor::andl::Net const& net);

// The bytes the strings of the net's string colour sets take as the
// environment holds them (a set written as a pattern of a few characters
// may hold millions).
std::uint64_t stringSetBytes(quor::andl::Net const& net, quor::colexpr::environment const& env);

// For the bindings of `variables`: the number of colours the "all"s among
// them range over together (a transition is made for the first of them
// only), and the longest suffix the others give an unfolded transition's
// name.
std::pair<std::uint64_t, std::uint64_t> bindingShape(std::vector<std::string> const& variables,
                                                     quor::colexpr::environment const& env);

// Counts `made` unfolded transitions of `coloured`, the longest name suffix
// of a binding `suffix`: where `held` (no sink takes them), their memory,
// and where `nameChecked` their names kept for the check.
void tallyTransitions(size_tally& tally, quor::andl::Transition const& coloured,
                      transition_plan const& plan, std::uint64_t made, std::uint64_t suffix,
                      bool nameChecked, bool held);

// The bytes the tables of one coloured transition of the plan take while
// the walk makes its `made` transitions: the memos of its terms (the
// colour's parts, the unfolded place, the weight, the guard) and of its
// rate's brackets, each a table by the values of the one variable it
// names (a table of places by several variables has a few cells per
// binding), and the names of the values of its string variables. `eval`
// evaluates constants in the weights.
std::uint64_t bindingTableBytes(quor::andl::Transition const& coloured, transition_plan const& plan,
                                std::uint64_t made, bool eval,
                                quor::colexpr::environment const& env);

// The bytes a writer that computes the net's values holds of the markings
// of `colours` unfolded places of one coloured place, given the terms of
// its marking: an entry per distinct marking text, at most one per colour
// where a term's multiplicity names a variable, else one per set of terms
// that meet on a colour.
std::uint64_t markingTexts(std::vector<term_repr> const& terms, std::uint64_t colours, bool eval,
                           quor::colexpr::environment const& env);

// The bytes a writer that computes the net's values holds of the weights of
// `made` unfolded transitions of the plan (`bindings` with those of its
// "all"s): an entry per distinct weight text, at most one per combination
// of the values the weight depends on and one per arc.
std::uint64_t weightTexts(transition_plan const& plan, std::uint64_t bindings, std::uint64_t made,
                          bool eval, quor::colexpr::environment const& env);

// Counts the arcs of the transition's terms, at most one per term and
// evaluation: a term of an "all" is evaluated for each colour of its own
// "all"s in each of the `made` transitions (at most the `bindings`), any
// other for each of the `made` transitions; where `held`, with their
// memory. `eval` evaluates constants in the weights.
void tallyArcs(size_tally& tally, transition_plan const& plan, std::uint64_t bindings,
               std::uint64_t made, bool held, bool eval, quor::colexpr::environment const& env);

// Counts the tables one unfolded transition of the plan fills while its
// arcs are made, at most one entry per term and colour of the "all"s it
// names (at most the colours of its place, `colours`): the places already
// given an arc, the arc table and its index, the memos by colour, the arcs
// handed on; each as it doubles.
void tallyTables(size_tally& tally, transition_plan const& plan,
                 std::map<std::string, std::uint64_t> const& colours,
                 quor::colexpr::environment const& env);

// The bytes the expressions of one element take while they are prepared and
// unfolded, `nodes` nodes made by inlining its colour functions: the trees
// (an arc's expression and its terms), their numbering, and for a guard its
// text and function graphs.
std::uint64_t inlinedBytes(std::uint64_t nodes);

// Counts what a run that hands the unfolded net to a sink holds besides
// the places: one coloured transition's tables, what the sink keeps
// (`sinkBytes`, its own figure), the list of places it is given; where
// `values`, what a writer that computes the net's values holds of each
// place's marking and of the weights.
void tallyStream(size_tally& tally, std::uint64_t sinkBytes, bool values);

// What one unfolded transition of a plan consumes over, for the scaling
// factor of its mass-action rate: the arcs at most (those of the
// transition's EQUAL and GREATER_EQUAL conditions and DECREASE updates, at
// most one per term and colour of an "all" it names, at most one per
// colour of the place), and the text and nodes of the factor's value
// sf_k(V,e1,...,ek), its weights printed as weightText would (`eval`: as
// numbers).
struct consumption {
  std::uint64_t arcs = 0;
  std::uint64_t text = 0;
  std::uint64_t nodes = 0;
};
consumption consumedBy(transition_plan const& plan, bool eval,
                       std::map<std::string, std::uint64_t> const& colours,
                       quor::colexpr::environment const& env);

// Counts the scaling factors of `made` unfolded transitions of `coloured`
// (the longest name suffix of a binding `suffix`): each a constant named
// sf_ and the transition's name, valued by `consumed`, and a rate grown by
// that name; where `values`, with what a writer that computes the net's
// values holds of each (its graph, its entry and texts).
void tallyScaling(size_tally& tally, quor::andl::Transition const& coloured, std::uint64_t made,
                  std::uint64_t suffix, consumption const& consumed, bool values);

// The bytes of the scaling functions sf_1 .. sf_n (sf_k takes k + 1
// parameters and names 3k of them; their texts grow as n^2), as texts;
// where `values`, with the graphs, entries and texts a writer that computes
// the net's values makes of them.
std::uint64_t scalingFunctionBytes(std::uint64_t n, bool values);

// What a writer that computes the net's values holds of a whole net of
// `places`, `transitions` and `arcs`: ids and tables by name, and the
// values of markings and weights.
std::uint64_t computedNetBytes(std::uint64_t places, std::uint64_t transitions, std::uint64_t arcs);

// The arcs each unfolded transition surely makes (a lower bound), an
// unguarded `all` on an arc without `--` one per colour (`colours` gives the
// places' counted colours): `placeColorsets` gives each coloured
// place's colour set, and `productComponents` each product colour set's components.
std::uint64_t sureArcs(transition_plan const& plan, quor::colexpr::environment const& env,
                       std::map<std::string, std::string> const& placeColorsets,
                       std::map<std::string, std::vector<std::string>> const& productComponents,
                       std::map<std::string, std::uint64_t> const& colours);

// Scales the log level down to quiet while it lives, and back when it ends.
class quiet_log {
 public:
  quiet_log() : saved_(quor::aux::loglevel()) { quor::aux::loglevel() = 0; }
  ~quiet_log() { quor::aux::loglevel() = saved_; }
  quiet_log(quiet_log const&) = delete;
  quiet_log& operator=(quiet_log const&) = delete;

 private:
  int saved_;
};

}  // namespace quor::unfolding::detail
