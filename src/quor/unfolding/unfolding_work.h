#pragma once
// The working state of the unfolder: a coloured transition made ready for
// its bindings (its plan), the compiled terms of its arcs and what one
// binding makes of them, and the places one coloured place makes. Nothing
// here throws but what allocation and the colour-expression walks throw.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <quor/andl/net.h>
#include <quor/auxi/name_hash.h>
#include <quor/colexpr/analysis/collector.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/shared_subtrees.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/ds/intset.h>

#include "quor/unfolding/arc_table.h"
#include "quor/unfolding/binding_memo.h"
#include "quor/unfolding/colour_plan.h"
#include "quor/unfolding/place_grid.h"
#include "quor/unfolding/polled_tables.h"
#include "quor/unfolding/rate_program.h"
#include "quor/unfolding/unfolded_places.h"

namespace quor::unfolding {

// One coloured arc of a transition, parsed and split into its terms.
template <class Kind>
struct arc_info {
  std::string place_;
  Kind type_;
  std::vector<quor::colexpr::col_expr_expression_collector::expression_repr> terms_;
  std::string value_;  // the arc's expression as written
  // The first decimal written in the arc that its double does not hold
  // (quor::functions::unheldDecimal), or "".
  std::string unheld_;
};
using conditionInfo = arc_info<quor::andl::CondType>;
using updateInfo = arc_info<quor::andl::UpdateType>;

namespace detail {

using expression = quor::misc::expression<quor::colexpr::colexpr_node>;
// One term of a colour-expression multiset: its guard, multiplicity and colour.
using term_repr = quor::colexpr::col_expr_expression_collector::expression_repr;

// The auxiliary variables that stand for the colours of an "all".
inline bool isAllVariable(std::string const& name) {
  return name.find("_ALL_VAR_") != std::string::npos;
}

// A coloured transition made ready for its bindings: its guards (the
// transition's and those of the guarded colour sets its arcs touch), its
// arcs split into terms and the variables of both.
struct transition_plan {
  std::vector<expression> guards;
  std::vector<conditionInfo> conditions;
  std::vector<updateInfo> updates;
  std::vector<std::string> variables;
};

// The places one coloured place makes and how their markings grow.
struct marking_work {
  std::string const* colouredName = nullptr;
  // The place's colour set is a subset its guard restricts.
  bool guarded = false;
  // The places made, in order.
  std::vector<UnfoldedPlace*> made;
  // The term being unfolded is subtracted ("--").
  bool subtract = false;
  // Only colours without a place yet get one (the remaining places).
  bool onlyMissing = false;
  // Some term subtracted: markings are checked against 0 at the end.
  bool anySubtracted = false;
  // The integer colour set of each component of the place's colours (null
  // for others); the colours of the marking's terms must lie in them.
  std::vector<quor::ds::IntSet const*> members;
  // The first decimal of the marking that its double does not hold
  // (quor::functions::unheldDecimal), or "": found once per place, since a
  // marking of many terms is as long as its terms are many.
  std::string unheld;
  // The guards of the marking's terms and the variables of all its terms,
  // over which the remaining places are the complement.
  std::vector<expression> termGuards;
  std::set<std::string> termVariables;
};

// No position (of an "all" among transition_work::allSlots).
inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// One term of a coloured arc, ready to be evaluated per binding.
struct term_plan {
  term_repr const* term = nullptr;
  bool subtracted = false;
  bool hasAll = false;
  // The "all" variables the term names, by position in
  // transition_work::allSlots, ascending; and those of them that have more
  // than one colour.
  std::vector<std::size_t> allsNamed;
  std::vector<std::size_t> allsStepping;
  colour_plan colour;
  // The unfolded place of the colour (null: none of the arc's place).
  binding_memo<UnfoldedPlace*> place;
  // The grid of the arc's place when the colour has its shape, and the
  // slots of the colour's variables.
  place_grid* grid = nullptr;
  std::vector<std::size_t> gridSlots;
  bool hasWeight = false;
  std::string fixedWeight;
  binding_memo<std::string> weight;
  bool hasGuard = false;
  binding_memo<char> guard;
  // The repeated subtrees of the multiplicity and the guard.
  quor::colexpr::shared_subtrees weightShared;
  quor::colexpr::shared_subtrees guardShared;
  // " op " multiplicity "`" colour, for the log.
  std::string logTail;
};

// One coloured arc.
struct record_plan {
  std::string const* place = nullptr;  // the coloured place
  place_grid* grid = nullptr;          // its grid, if it has one
  int kind = 0;
  bool condition = true;
  std::vector<term_plan> terms;
  std::string unheld;                 // the arc_info's unheld_
  std::string const* text = nullptr;  // the arc_info's value_
};

// Compiles the terms of a record, whose place and grid are set, against
// the walk's variables; `placeCells` bounds a table of the unfolded places
// by the values of several variables.
void compileTerms(record_plan& plan, std::vector<term_repr> const& terms, binding_context& ctx,
                  bool condition, int kind, bool logs, std::uint64_t placeCells);

// The working state of one coloured transition.
struct transition_work {
  explicit transition_work(quor::colexpr::environment& env) : ctx(env) {}

  binding_context ctx;
  std::vector<record_plan> records;
  // Slots of the variables that name unfolded transitions, and of the
  // variables of expanded "all"s, with the first value of each domain and
  // all its values.
  std::vector<std::size_t> nameSlots;
  std::vector<std::size_t> allSlots;
  std::vector<std::uint32_t> allFirst;
  std::vector<std::vector<std::uint32_t>> allValues;
  // The terms that hold an "all", in the order of the terms: their record,
  // their index in it and their number among all the terms. Per "all"
  // variable, the ones of them that name it (ascending); and the "all"
  // variables of more than one colour that one of them names, ascending.
  struct all_term {
    std::size_t record;
    std::size_t term;
    std::size_t id;
  };
  std::vector<all_term> allTerms;
  std::vector<std::vector<std::size_t>> allNamers;
  std::vector<std::size_t> allSteppable;
  // The "all"s off their first colour in the walk over their colours.
  std::vector<std::size_t> allsOff;
  // Per slot: "_" and the string of each value of a string variable.
  std::vector<std::vector<std::string>> stringNames;
  arc_table conditions;
  arc_table updates;
  std::vector<pending_subtraction> subtractions;
  // (term, place) pairs an "all" term has already given an arc.
  flat_map<std::pair<std::size_t, UnfoldedPlace const*>, char> seen;
  rate_program rate;
  // The unfolded places a rate's place name stands for (appendReadPlaces).
  std::vector<UnfoldedPlace const*> readPlaces;
  // A term has given a weight that is no plain count
  // (arc_table::plainCount): the binding's arcs are checked for their range
  // from then on.
  bool unplainWeights = false;
  // The values of the weight texts that are no numbers, as checked (an
  // empty value: none, the text names a place); a few thousand at most.
  std::unordered_map<std::string, std::optional<double>, quor::aux::NameHash> weightValues;
  // The name of the binding's unfolded transition, and of the place a term
  // looked up last.
  std::string name;
  std::string placeName;
  // The log is on: every term is evaluated the long way and logged.
  bool logs = false;
};

}  // namespace detail
}  // namespace quor::unfolding
