// The estimate of the unfolder: before anything is made, what the unfolding
// will make (places, bindings, transitions, arcs, memory) counted and
// refused past the limits. The driver runs it after the colour sets are
// registered; the transitions step reads the guards' diagrams it keeps.

#include <quor/unfolding/net_unfolding.h>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/resources.h>

#include "quor/unfolding/unfold_steps.h"

// Errors raised here carry the origin of the unfolder, whichever of its files raises them.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "net_unfolding"

namespace quor::unfolding {

namespace {

// Refuses the guards of the transitions up to `transition` when they do
// more than `most` of their work in all: they `verb` `done` `units`, more
// than the guards of a net may `may`.
void checkNetGuards(std::string const& transition, char const* verb, std::uint64_t done,
                    char const* units, std::uint64_t most, char const* may) {
  if (done <= most) return;
  throw quor::exc::Exc(QUOR_ORIGIN, "the guards up to transition " + transition + " " + verb + " " +
                                        std::to_string(done) + " " + units +
                                        " in all, more than the " + std::to_string(most) +
                                        " the guards of a net may " + may + "\n");
}

}  // namespace

// --- size --------------------------------------------------------------------------

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkSize(qa::Net const& net, bool evalPlaces,
                                             bool evalTransitions) {
  // As unfoldPlaces frees them, which the quiet log below would not tell.
  auto const unheld = unheldPlaces(net, meetingPlaceNames(net));
  keepsGuards_ = !logging();
  // The counting repeats work that the unfolding logs; the log shows it once.
  detail::quiet_log const quiet;
  // ... and that the unfolding is charged for.
  quor::aux::work::Rehearsal const rehearsal;
  detail::size_tally tally;
  quor::idd::Idd::restartMost();
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    namingElement("place " + p->name_,
                  [&] { countPlace(*p, evalPlaces, unheld.count(p->name_) == 0, tally); });
  });
  // Places freed once made are held one coloured place at a time.
  tally.bytes = detail::plusSaturated(tally.bytes, tally.unheldPlaces);
  // The coloured net's own texts stay while it is unfolded, and so do the
  // strings of its string colour sets.
  tally.bytes += detail::netTextBytes(net);
  tally.bytes = detail::plusSaturated(tally.bytes, detail::stringSetBytes(net, env_));
  // Only transitions whose unfolded names could meet have them checked,
  // here for their memory and when they are made.
  std::vector<std::string> bases;
  forEach(net.transitions_,
          [&](std::shared_ptr<qa::Transition> const& t) { bases.push_back(t->name_); });
  nameCheckedBases_ = meetingNames(std::move(bases));
  forEach(net.transitions_, [&](std::shared_ptr<qa::Transition> const& t) {
    namingElement("transition " + t->name_, [&] {
      countTransition(*t, nameCheckedBases_.count(t->name_) != 0, evalTransitions, tally);
    });
  });
  if (sink_ != nullptr)
    detail::tallyStream(tally, sink_->heldBytes(tally.heldPlaces, tally.transitions),
                        computesValues_);
  // One unfolded transition's tables at a time, on top of what is held.
  tally.bytes = detail::plusSaturated(tally.bytes, tally.tables);
  // Counting built every guard's diagrams, as the unfolding will again: the
  // diagram store at its most while counting comes on top of the unfolded
  // net.
  tally.bytes += quor::idd::Idd::mostBytes();
  // The expressions of one element with its colour functions inlined are
  // held at a time, in the counting as in the unfolding.
  tally.bytes += detail::inlinedBytes(tally.inlined);
  // The scaling functions the caller adds, and a writer that computes the
  // values of the whole net it then writes.
  if (scaling_)
    tally.bytes = detail::plusSaturated(
        tally.bytes, detail::scalingFunctionBytes(tally.consumed, computesValues_));
  if (computesValues_ && sink_ == nullptr)
    tally.bytes = detail::plusSaturated(
        tally.bytes, detail::computedNetBytes(tally.heldPlaces, tally.transitions, tally.arcs));
  checkMemory(tally);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::countPlace(qa::Place const& place, bool evalPlaces, bool held,
                                              detail::size_tally& tally) {
  quor::aux::activity const doing("unfolding place ", place.name_);
  placeColorsets_.emplace(place.name_, place.colorset_);
  auto shape = detail::colourShape(place.colorset_, env_);
  if (!shape) return;
  tally.suffixes[place.name_] = shape->second;
  // A guarded set has the colours its guard admits, counted on its
  // diagram; every colour becomes a place.
  qc::element_descriptor const d = env_.lookUpName(place.colorset_);
  if (d.type_ == qc::element_descriptor::GUARDED_SET && !d.guard_.empty())
    shape->first = guardedColours(place.colorset_);
  checkRoom(shape->first, tally.places, limit_, "place " + place.name_, "colours", "places");
  tally.colours[place.name_] = shape->first;
  tally.places =
      std::min(tally.places + shape->first, std::numeric_limits<std::uint64_t>::max() / 2);
  // Each unfolded place with its name and its marking's text, which keeps
  // the names of constants unless they are evaluated.
  std::uint64_t bytes = detail::placeBytes(place.name_, shape->first, shape->second);
  std::vector<term_repr> const terms = markingTerms(place);
  tally.inlined = std::max(tally.inlined, inlinedNodes_);
  bytes = detail::plusSaturated(bytes, detail::markingBytes(terms, shape->first, evalPlaces, env_));
  if (held) {
    tally.heldPlaces = detail::plusSaturated(tally.heldPlaces, shape->first);
    tally.bytes = detail::plusSaturated(tally.bytes, bytes);
    if (computesValues_ && sink_ != nullptr)
      tally.texts = detail::plusSaturated(
          tally.texts, detail::markingTexts(terms, shape->first, evalPlaces, env_));
  } else {
    tally.unheldPlaces = std::max(tally.unheldPlaces, bytes);
  }
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::impl::guardedColours(std::string const& colorset) {
  // As completePlaces walks them.
  std::uint64_t count = 0;
  everyColour(colorset, [&](GuardRep& all, expression const&) { count = all.count(); });
  return count;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::countTransition(qa::Transition const& coloured, bool nameChecked,
                                                   bool evalTransitions,
                                                   detail::size_tally& tally) {
  quor::aux::activity const doing("unfolding transition ", coloured.name_);
  quor::aux::pollStop(QUOR_ORIGIN);
  transition_plan plan;
  prepareTransition(coloured, plan);
  tally.inlined = std::max(tally.inlined, inlinedNodes_);
  std::uint64_t const bindings = countBindings(coloured, plan, tally);
  auto const [allValues, suffix] = detail::bindingShape(plan.variables, env_);
  std::uint64_t const made = bindings / allValues;
  checkRoom(made, tally.transitions, limit_, "transition " + coloured.name_, "bindings",
            "transitions");
  tally.transitions += made;
  bool const held = sink_ == nullptr;
  detail::tallyTransitions(tally, coloured, plan, made, suffix, nameChecked, held);
  if (!held && made != 0) {
    tally.work = std::max(tally.work,
                          detail::bindingTableBytes(coloured, plan, made, evalTransitions, env_));
    if (computesValues_)
      tally.texts = detail::plusSaturated(
          tally.texts, detail::weightTexts(plan, bindings, made, evalTransitions, env_));
  }
  detail::tallyArcs(tally, plan, bindings, made, held, evalTransitions, env_);
  if (made != 0) detail::tallyTables(tally, plan, tally.colours, env_);
  if (scaling_)
    detail::tallyScaling(tally, coloured, made, suffix,
                         detail::consumedBy(plan, evalTransitions, tally.colours, env_),
                         computesValues_);
  checkSureArcs(coloured, plan, made, tally);
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::impl::countBindings(qa::Transition const& coloured,
                                                          transition_plan& plan,
                                                          detail::size_tally& tally) {
  std::uint64_t bindings = 0;
  withinGuardBounds(
      [&] {
        // A transition without a guard is named alone: its variables'
        // sets are what the diagram of its bindings reads.
        bool const guarded = !coloured.guard_.empty() && coloured.guard_ != "[]";
        return "transition " + coloured.name_ +
               (guarded ? ": guard <" + coloured.guard_ + ">: " : std::string(": "));
      },
      [&] {
        std::vector<std::string> given = plan.variables;
        std::uint64_t const before = quor::aux::work::steps();
        // A guard whose diagrams can be bounded before they are built is
        // refused before, where they would take the memory past what is
        // available: they are built first of all the transition makes.
        // Where what is counted already passes it, the count goes on and
        // refuses the net with the whole of its figure.
        std::vector<std::string> ordered = plan.variables;
        qc::variable_ordering(plan.guards, env_, ordered);
        if (std::optional<std::uint64_t> const building =
                foreseenGuardBytes(plan.guards, env_, ordered);
            building && !passesMemory(tally.bytes))
          checkMemory(tally, *building);
        GuardRep rep(plan.guards, env_, plan.variables, false);
        bindings = rep.count();
        tally.guardWork =
            std::min(tally.guardWork + rep.work_, std::numeric_limits<std::uint64_t>::max() / 2);
        // The unfolding takes the diagram of the same variables, less
        // those of "all"s: kept only where there are none.
        bool const keeps = keepsGuards_ && !plan.guards.empty() &&
                           std::none_of(given.begin(), given.end(),
                                        [](auto const& v) { return isAllVariable(v); });
        if (!keeps) return;
        auto diagram = rep.keep(std::move(given), quor::aux::work::steps() - before);
        std::uint64_t const bytes = diagram.bytes();
        if (keptGuardBytes_ + bytes > kKeptGuardBytes) return;
        keptGuardBytes_ += bytes;
        tally.bytes = detail::plusSaturated(tally.bytes, bytes);
        keptGuards_.insert_or_assign(&coloured, std::move(diagram));
      });
  // Each guard's candidates are bounded before any is tested; so are
  // those of all of them, which the unfolding tests again.
  checkNetGuards(coloured.name_, "have", tally.guardWork, "candidate bindings",
                 candidate_limit_exc::kMaxCandidates, "test");
  return bindings;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkSureArcs(qa::Transition const& coloured,
                                                 transition_plan const& plan, std::uint64_t made,
                                                 detail::size_tally& tally) {
  // The limit of arcs, which is checked as they are made, is refused now
  // when the arcs every binding surely makes pass it.
  std::uint64_t const sure =
      detail::sureArcs(plan, env_, placeColorsets_, productComponents_, tally.colours);
  if (sure != 0 && timesSaturated(made, sure) > limit_ - std::min(limit_, tally.sureArcs)) {
    std::string text = "transition " + coloured.name_ + " makes at least " +
                       std::to_string(timesSaturated(made, sure)) + " arcs (" +
                       std::to_string(made) + " transitions of " + std::to_string(sure) +
                       (sure == 1 ? " arc" : " arcs") + "), more than the limit of " +
                       std::to_string(limit_) + " arcs";
    if (tally.sureArcs > 0)
      text += " with the " + std::to_string(tally.sureArcs) + " arcs before it";
    throw quor::exc::Exc(QUOR_ORIGIN, text);
  }
  tally.sureArcs += timesSaturated(made, sure);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkMemory(detail::size_tally const& tally,
                                               std::uint64_t building) const {
  // The limits of places and arcs apply as they are made: the counts here
  // are upper bounds, and a place is refused before its colours are listed.
  std::uint64_t const memory = memory_ != 0 ? memory_ : quor::aux::availableMemory();
  std::uint64_t const bytes = detail::plusSaturated(tally.bytes, building);
  if (passesMemory(bytes))
    throw quor::exc::Exc(
        QUOR_ORIGIN,
        "the unfolded net needs about " + quor::aux::byteFigure(bytes) + " (" +
            std::to_string(tally.places) + " places, " + std::to_string(tally.transitions) +
            " transitions, up to " + std::to_string(tally.arcs) + " arcs" +
            (building == 0
                 ? std::string()
                 : " before this transition, and about " + quor::aux::byteFigure(building) +
                       " to build its guards' diagrams") +
            "), more than the " + quor::aux::byteFigure(memory) + " of memory available");
}

template <class GuardRep>
bool net_unfolder<GuardRep>::impl::passesMemory(std::uint64_t bytes) const {
  std::uint64_t const memory = memory_ != 0 ? memory_ : quor::aux::availableMemory();
  // A figure given is the memory cap's, which leaves out what the estimate
  // counts and no allocation holds.
  std::uint64_t const room =
      memory_ != 0 ? detail::plusSaturated(memory, detail::kUnallocatedBytes) : memory;
  return memory != 0 && bytes > room;
}

// The members this step defines, for the one guard representation the
// unfolder is used with; the class itself is instantiated by the driver.
template void net_unfolder<idd_guard_representation>::impl::checkSize(qa::Net const& net,
                                                                      bool evalPlaces,
                                                                      bool evalTransitions);
template void net_unfolder<idd_guard_representation>::impl::countPlace(qa::Place const& place,
                                                                       bool evalPlaces, bool held,
                                                                       detail::size_tally& tally);
template std::uint64_t net_unfolder<idd_guard_representation>::impl::guardedColours(
    std::string const& colorset);
template void net_unfolder<idd_guard_representation>::impl::countTransition(
    qa::Transition const& coloured, bool nameChecked, bool evalTransitions,
    detail::size_tally& tally);
template std::uint64_t net_unfolder<idd_guard_representation>::impl::countBindings(
    qa::Transition const& coloured, transition_plan& plan, detail::size_tally& tally);
template void net_unfolder<idd_guard_representation>::impl::checkSureArcs(
    qa::Transition const& coloured, transition_plan const& plan, std::uint64_t made,
    detail::size_tally& tally);
template void net_unfolder<idd_guard_representation>::impl::checkMemory(
    detail::size_tally const& tally, std::uint64_t building) const;
template bool net_unfolder<idd_guard_representation>::impl::passesMemory(std::uint64_t bytes) const;

}  // namespace quor::unfolding
