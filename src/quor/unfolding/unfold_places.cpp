// The places step of the unfolder: the table of unfolded places and the
// places of each coloured place, from the terms of its marking and then
// the colours no term names. It runs after the colour sets are registered
// (unfold_colour_sets.cpp); the transitions' arcs (unfold_bindings.cpp)
// look the places up.

#include <quor/unfolding/net_unfolding.h>

#include <quor/alnat/alphanum.h>

#include "quor/unfolding/unfold_steps.h"

// Errors raised here carry the origin of the unfolder, whichever of its files raises them.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "net_unfolding"

namespace quor::unfolding {

// --- unfolded places ---------------------------------------------------------------

UnfoldedPlace* unfolded_place_table::append(std::shared_ptr<qa::Place> place,
                                            std::string const* colouredName) {
  UnfoldedPlace& added = places_.emplace_back();
  added.place = std::move(place);
  added.colouredName = colouredName;
  return &added;
}

UnfoldedPlace* unfolded_place_table::insert(std::shared_ptr<qa::Place> place,
                                            std::string const* colouredName) {
  UnfoldedPlace* const added = append(std::move(place), colouredName);
  if (byName_.insert(added)) return added;
  places_.pop_back();
  return nullptr;
}

std::size_t unfolded_place_table::dropFrom(std::size_t first) {
  std::size_t dropped = 0;
  while (places_.size() > first) {
    quor::aux::work::tick(quor::aux::work::kDroppedPlace);
    // A place the index never held (one found by value) is not in it.
    byName_.erase(&places_.back());
    places_.pop_back();
    ++dropped;
  }
  return dropped;
}

std::vector<UnfoldedPlace*> unfolded_place_table::naturalOrder() {
  std::vector<UnfoldedPlace*> out;
  out.reserve(places_.size());
  for (UnfoldedPlace& p : places_) out.push_back(&p);
  auto const less = [](UnfoldedPlace const* a, UnfoldedPlace const* b) {
    int const c = alnat::alphanum_comp(a->place->name_, b->place->name_);
    return c != 0 ? c < 0 : a->place->name_ < b->place->name_;
  };
  // Places are mostly made in order already (colours ascend within a
  // coloured place): merge the sorted runs rather than sorting afresh.
  // A merge pass over millions of places takes a while: it ticks the
  // work meter, which polls the interrupt flag.
  std::vector<std::size_t> runs{0};
  for (std::size_t i = 1; i < out.size(); ++i) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    if (less(out[i], out[i - 1])) runs.push_back(i);
  }
  runs.push_back(out.size());
  while (runs.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
      std::size_t const end = k + 2 < runs.size() ? runs[k + 2] : runs[k + 1];
      quor::aux::work::tick((end - runs[k]) * quor::aux::work::kElementPass);
      if (k + 2 < runs.size())
        std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(runs[k]),
                           out.begin() + static_cast<std::ptrdiff_t>(runs[k + 1]),
                           out.begin() + static_cast<std::ptrdiff_t>(end), less);
      merged.push_back(end);
    }
    runs.swap(merged);
  }
  return out;
}

// --- places ------------------------------------------------------------------------

template <class GuardRep>
void net_unfolder<GuardRep>::impl::unfoldPlaces(qa::Net const& net, bool evalPlaces) {
  if (logging()) logSection("unfolding the places  \n");
  // Places whose unfolded names cannot meet another's may be made without
  // a look-up by name.
  meetingPlaces_ = meetingPlaceNames(net);
  // The unfolded places of a coloured place that no arc names are left out
  // of the net: they are freed as soon as they are made and checked, so
  // that the memory follows the places written, not those made.
  auto const unheld = unheldPlaces(net, meetingPlaces_);
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    std::size_t const before = unfoldedPlaces_.size();
    withinGuardBounds([&] { return "place " + p->name_ + ": marking <" + p->marking_ + ">: "; },
                      [&] { unfoldPlace(p, evalPlaces); });
    if (unheld.count(p->name_) == 0) return;
    grids_.erase(&placeColorsets_.find(p->name_)->first);
    droppedPlaces_ += unfoldedPlaces_.dropFrom(before);
  });
}

namespace {

// The integer colour set of each component of the colours of `colorset`
// (null for a component of another kind); empty for a colour set whose
// components are not known.
std::vector<quor::ds::IntSet const*> integerComponents(std::string const& colorset,
                                                       qc::environment const& env) {
  if (env.isIntColorset(colorset)) return {&env.getIntColorset(colorset)};
  if (env.isStringColorset(colorset)) return {nullptr};
  qc::element_descriptor const d = env.lookUpColorset(colorset);
  if (d.types_.empty()) return {};
  std::vector<quor::ds::IntSet const*> sets;
  for (std::string const& entry : d.types_) {
    std::vector<std::string> leaves;
    quor::aux::tokenize(entry, leaves, "<,>");
    for (std::string const& leaf : leaves)
      sets.push_back(env.isIntColorset(leaf) ? &env.getIntColorset(leaf) : nullptr);
  }
  return sets;
}

}  // namespace

// The places of the marking's terms first, then those of the colours no
// term names (the remaining places, with 0 tokens).
template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::unfoldPlace(std::shared_ptr<qa::Place> place,
                                                        bool eval) {
  if (!place) return 0;
  quor::aux::activity const doing("unfolding place ", place->name_);
  quor::aux::work::tick(quor::aux::work::kColouredElement);
  std::string const& name = place->name_;
  std::string const& colorset = place->colorset_;
  auto const owner = placeColorsets_.emplace(name, colorset).first;
  if (logging()) logLine("place ", name, " with colorset ", colorset, " marking ", place->marking_);
  std::vector<term_repr> const terms = markingTerms(*place);
  qc::element_descriptor const d = env_.lookUpName(colorset);
  checkMarkingColours(terms, d, *place);

  marking_work work;
  work.colouredName = &owner->first;
  work.guarded = d.type_ == qc::element_descriptor::GUARDED_SET && !d.guard_.empty();
  work.members = integerComponents(colorset, env_);
  if (place->type_ != qa::PlType::CONTINUOUS) work.unheld = qf::unheldDecimal(place->marking_);
  std::uint32_t count = unfoldTerms(*place, terms, eval, work);
  if (count == 0 && logging()) logLine("the marking expression does not define any valid places !");
  count += remainingPlaces(*place, work);
  if (work.anySubtracted) checkNonNegative(work, name);

  if (logging()) logLine(name, " unfolded to ", count, " places\n");
  return count;
}

template <class GuardRep>
std::vector<term_repr> net_unfolder<GuardRep>::impl::markingTerms(qa::Place const& place) {
  // A place without a marking has no tokens (and no terms).
  std::vector<term_repr> terms;
  inlinedNodes_ = 0;
  if (isBlank(place.marking_)) return terms;
  expression m = parseExpr(place.marking_);
  substituteColorFunctions(m, "place " + place.name_);
  flatExpression(m, place.colorset_);
  refuseCallsInMultiplicities(m, "place " + place.name_ + ": its marking " + place.marking_);
  if (logging()) logLine("marking Expr: ", m);
  qc::col_expr_expression_collector collector(env_, terms);
  quor::misc::visitor_incomplete_tree<qc::col_expr_expression_collector>(collector).visit_(m);
  return terms;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkMarkingColours(std::vector<term_repr> const& terms,
                                                       qc::element_descriptor const& d,
                                                       qa::Place const& place) {
  // A colour outside the place's colour set would make a place of no colour
  // of it, which no arc reaches: its tokens would be lost without a word.
  for (auto const& t : terms) {
    if (qc::elementOf(descriptorOf(t.color, env_), d, env_)) continue;
    if (std::string const unknown = unknownName(t.color, env_); !unknown.empty())
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "unknown colour " + unknown + " in the marking of place " + place.name_);
    throw quor::exc::Exc(QUOR_ORIGIN, "miss matching type in the marking of place " + place.name_ +
                                          ": " + place.marking_);
  }
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::unfoldTerms(qa::Place const& place,
                                                        std::vector<term_repr> const& terms,
                                                        bool eval, marking_work& work) {
  std::uint32_t count = 0;
  for (auto const& term : terms) {
    std::set<std::string> vars = qc::collectVarNames(term, env_);
    // A variable of a guarded set takes the colours the set's guard admits.
    term_repr restricted;
    for (std::string const& g : variableGuards(vars)) {
      if (restricted.color.type_ == Symbol::NONE) restricted = term;
      restricted.guard =
          restricted.guard.type_ == Symbol::NONE
              ? colexpr_node(parseExpr(g))
              : colexpr_node(parseExpr("(" + g + ")&" + restricted.guard.toString()));
    }
    term_repr const& t = restricted.color.type_ == Symbol::NONE ? term : restricted;
    std::vector<expression> guards;
    if (std::string const member =
            work.guarded ? memberGuard(place.colorset_, t.color) : std::string();
        !member.empty()) {
      expression const implicit = parseExpr(member);
      if (logging()) logLine("adding implicit guard ", implicit);
      guards.push_back(implicit);
      std::set<std::string> const more = qc::collectVarNames(implicit, env_);
      vars.insert(more.begin(), more.end());
    }
    work.termVariables.insert(vars.begin(), vars.end());
    if (t.guard.type_ != Symbol::NONE) {
      work.termGuards.emplace_back(t.guard);
      guards.emplace_back(t.guard);
    }
    std::vector<std::string> names(vars.begin(), vars.end());
    GuardRep rep(guards, env_, names, false);
    work.subtract = t.subtracted;
    work.anySubtracted = work.anySubtracted || t.subtracted;
    count += static_cast<std::uint32_t>(
        createPlaces(rep, place, expression(t.color), expression(t.multiplicity), eval, work));
  }
  return count;
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::remainingPlaces(qa::Place const& place,
                                                            marking_work& work) {
  work.subtract = false;
  work.onlyMissing = true;
  if (logging()) logLine("check whether all guards define disjoint solutions sets!");
  // In the order of the diagrams' variables, which each representation
  // sets anew.
  std::vector<std::string> names(work.termVariables.begin(), work.termVariables.end());
  {
    GuardRep check(work.termGuards, env_, names, false);
    if (work.termGuards.size() > 1 && check.next() != nullptr && logging())
      logLine("throw exception, non disjoint guards");
  }

  if (logging()) logLine("create  the remaining places with 0 tokens");
  // The colours of a guarded set are those its guard admits, whatever
  // variables the marking's terms use.
  std::uint32_t count = work.guarded || names.empty() ? completePlaces(place, work)
                                                      : complementPlaces(place, names, work);
  // Every colour that neither a term nor the complement of the guards gave
  // a place: a marking whose terms put their variables in another order
  // than the colour set's components, or fix some components, leaves
  // colours that the complement does not reach.
  auto const colours = detail::colourCount(place.colorset_, env_);
  if (!work.guarded && colours && work.made.size() < *colours) count += completePlaces(place, work);
  return count;
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::complementPlaces(qa::Place const& place,
                                                             std::vector<std::string>& names,
                                                             marking_work& work) {
  expression const zero = parseExpr("0");
  GuardRep rest(work.termGuards, env_, names, true);
  if (!rest.nonEmpty_) return 0;
  // The default expression's components take the variables in the walk's
  // order.
  std::vector<std::string> creatorNames = names;
  qc::DefaultExpressionCreator creator(env_, creatorNames, "", "");
  expression const colour = parseExpr(creator(place.colorset_));
  // Components beyond the marking's variables have no values in this
  // walk; the completion gives them their places.
  std::set<std::string> const needed = variablesOf(colour, env_);
  bool const covered = std::all_of(needed.begin(), needed.end(), [&](std::string const& v) {
    return std::find(rest.vars_.begin(), rest.vars_.end(), v) != rest.vars_.end();
  });
  if (!covered) return 0;
  return static_cast<std::uint32_t>(createPlaces(rest, place, colour, zero, false, work));
}

// Gives every colour of the colour set that has no place yet one with 0
// tokens.
template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::completePlaces(qa::Place const& place,
                                                           marking_work& work) {
  std::uint32_t count = 0;
  everyColour(place.colorset_, [&](GuardRep& all, expression const& colour) {
    count =
        static_cast<std::uint32_t>(createPlaces(all, place, colour, parseExpr("0"), false, work));
  });
  return count;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::enterGrid(place_grid* grid) {
  // Millions of places for a big colour set: the loop polls.
  quor::aux::work::Passes passes(grid->unentered.size());
  for (UnfoldedPlace* p : grid->unentered) {
    passes.pass();
    unfoldedPlaces_.enter(p);
  }
  grid->unentered.clear();
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkNonNegative(marking_work const& work,
                                                    std::string const& place) const {
  for (UnfoldedPlace const* p : work.made) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    std::string const& text = p->place->marking_;
    auto const value = valueOf(text, env_.functionRegistry_);
    if (value && *value < 0)
      throw quor::exc::Exc(QUOR_ORIGIN, "the marking of place " + place + " gives " +
                                            p->place->name_ + " a token count below zero: " + text +
                                            "\n");
  }
}

template <class GuardRep>
int net_unfolder<GuardRep>::impl::createPlaces(GuardRep& rep, qa::Place const& place,
                                               expression const& colour,
                                               expression const& multiplicity, bool eval,
                                               marking_work& work) {
  std::string const& name = place.name_;
  if (logging()) logLine("place ", name, " --> ", colour);
  binding_context ctx(env_);
  ctx.setVariables(rep.vars_);
  colour_plan plan;
  plan.compile(colour, ctx);
  bool const hasWeight = multiplicity.type_ != Symbol::NONE;
  binding_memo<std::string> weight(hasWeight ? memoSlot(variablesOf(multiplicity, env_), ctx)
                                             : binding_memo<std::string>::kNone);
  qc::shared_subtrees const weightShared(multiplicity);
  std::uint64_t const colours = rep.count();
  checkRoom(colours, unfoldedPlaces_.size() + droppedPlaces_, limit_, "place " + name, "colours",
            "places");
  unfoldedPlaces_.reserve(unfoldedPlaces_.size() + colours);
  std::vector<std::size_t> gridSlots;
  place_grid* const grid = placeGrid(plan, ctx, colours, work, gridSlots);
  place_grid* const unentered = grid != nullptr && grid->complete && grid->apart ? grid : nullptr;
  std::string const one = "1";
  bool const continuous = place.type_ == qa::PlType::CONTINUOUS;
  std::string placeName;
  int made = 0;
  bool const checked = !work.onlyMissing && !work.members.empty();
  while (rep.next() != nullptr) {
    quor::aux::work::tick(quor::aux::work::kUnfoldedBinding);
    for (std::size_t i = 0; i < ctx.size(); ++i) ctx.set(i, rep.bindingValueAt(i));
    placeName = name;
    try {
      // A colour outside the place's colour set would make a place that no
      // arc reaches: its tokens would be lost without a word.
      if (std::string const value = checked ? plan.outside(ctx, work.members) : std::string();
          !value.empty())
        throw quor::exc::Exc(QUOR_ORIGIN, "colour value " + value + " in the marking of place " +
                                              name + " is not in its colour set " +
                                              placeColorsets_.at(name));
      plan.render(ctx, placeName);
    } catch (qc::neighbour_exc const& e) {
      refuseNeighbour("place " + name + ": its marking " + place.marking_, e);
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic("place " + name + ": its marking " + place.marking_ + ": ", e, ctx,
                       {&colour});
    }
    auto const subject = [&] {
      return "place " + name + ": marking of the " + (continuous ? "continuous" : "discrete") +
             " place " + placeName;
    };
    std::string const& text =
        hasWeight ? weight.get(ctx,
                               [&] {
                                 try {
                                   return weightValue(multiplicity, env_, eval, "", weightShared,
                                                      continuous, work.unheld, subject);
                                 } catch (qc::arithmetic_exc const& e) {
                                   refuseArithmetic(
                                       "place " + name + ": its marking " + place.marking_ + ": ",
                                       e, ctx, {&multiplicity});
                                 }
                               })
                  : one;
    UnfoldedPlace** const cell = grid != nullptr ? grid->cell(ctx, gridSlots) : nullptr;
    if (grid != nullptr && cell == nullptr) enterGrid(grid);
    if (placeColour(place, placeName, text, cell, unentered, work)) ++made;
  }
  return made;
}

template <class GuardRep>
place_grid* net_unfolder<GuardRep>::impl::placeGrid(colour_plan const& plan,
                                                    binding_context const& ctx,
                                                    std::uint64_t colours, marking_work const& work,
                                                    std::vector<std::size_t>& gridSlots) {
  // Places named by variables alone enter the coloured place's grid.
  std::vector<void const*> sets;
  if (plan.byVariables(sets, gridSlots)) {
    std::unique_ptr<place_grid>& g = grids_[work.colouredName];
    if (!g) {
      g = place_grid::make(sets, gridSlots, ctx, 4 * colours + 65536);
      if (g) {
        g->complete = work.made.empty();
        g->apart = plan.namesApart() && meetingPlaces_.count(*work.colouredName) == 0;
      }
    }
    if (g && g->sets == sets) return g.get();
  }
  // Places made by name: the grid no longer holds them all, and a look-up
  // by name must see the places only the grid holds.
  auto const g = grids_.find(work.colouredName);
  if (g != grids_.end() && g->second) {
    enterGrid(g->second.get());
    g->second->complete = false;
  }
  return nullptr;
}

template <class GuardRep>
bool net_unfolder<GuardRep>::impl::placeColour(qa::Place const& place, std::string const& placeName,
                                               std::string const& text, UnfoldedPlace** cell,
                                               place_grid* unentered, marking_work& work) {
  UnfoldedPlace* existing = cell != nullptr ? *cell : unfoldedPlaces_.find(placeName);
  if (existing == nullptr) {
    // New as far as the grid knows. A grid whose names stay apart knows
    // for sure; otherwise entering the place finds one of the name made
    // some other way.
    bool const byValue = cell != nullptr && unentered != nullptr;
    if (UnfoldedPlace* const entry = newPlace(place, placeName, text, byValue, work)) {
      if (byValue) pushPolling(unentered->unentered, entry);
      if (cell != nullptr) *cell = entry;
      return true;
    }
    existing = unfoldedPlaces_.find(placeName);
  }
  addToPlace(*existing, placeName, text, work);
  if (cell != nullptr) *cell = existing;
  return false;
}

template <class GuardRep>
UnfoldedPlace* net_unfolder<GuardRep>::impl::newPlace(qa::Place const& place,
                                                      std::string const& placeName,
                                                      std::string const& text, bool byValue,
                                                      marking_work& work) {
  auto p = std::make_shared<qa::Place>();
  p->type_ = place.type_;
  p->fixed_ = place.fixed_;
  p->name_ = placeName;
  p->marking_ = work.subtract ? combined("0", text, true) : text;
  UnfoldedPlace* const entry = byValue ? unfoldedPlaces_.append(std::move(p), work.colouredName)
                                       : unfoldedPlaces_.insert(std::move(p), work.colouredName);
  if (entry == nullptr) return nullptr;
  quor::aux::work::made(1);
  pushPolling(work.made, entry);
  if (logging()) logLine(placeName, " = ", entry->place->marking_);
  return entry;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::addToPlace(UnfoldedPlace& existing, std::string const& placeName,
                                              std::string const& text, marking_work const& work) {
  if (existing.colouredName != work.colouredName)
    throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + placeName);
  if (work.onlyMissing) return;
  std::string& marking = existing.place->marking_;
  marking = combined(marking, text, work.subtract);
  if (logging()) logLine(placeName, " = ", marking);
}

// The members this step defines, for the one guard representation the
// unfolder is used with; the class itself is instantiated by the driver.
template void net_unfolder<idd_guard_representation>::impl::unfoldPlaces(qa::Net const& net,
                                                                         bool evalPlaces);
template std::uint32_t net_unfolder<idd_guard_representation>::impl::unfoldPlace(
    std::shared_ptr<qa::Place> place, bool eval);
template std::vector<term_repr> net_unfolder<idd_guard_representation>::impl::markingTerms(
    qa::Place const& place);
template void net_unfolder<idd_guard_representation>::impl::checkMarkingColours(
    std::vector<term_repr> const& terms, qc::element_descriptor const& d, qa::Place const& place);
template std::uint32_t net_unfolder<idd_guard_representation>::impl::unfoldTerms(
    qa::Place const& place, std::vector<term_repr> const& terms, bool eval, marking_work& work);
template std::uint32_t net_unfolder<idd_guard_representation>::impl::remainingPlaces(
    qa::Place const& place, marking_work& work);
template std::uint32_t net_unfolder<idd_guard_representation>::impl::complementPlaces(
    qa::Place const& place, std::vector<std::string>& names, marking_work& work);
template std::uint32_t net_unfolder<idd_guard_representation>::impl::completePlaces(
    qa::Place const& place, marking_work& work);
template void net_unfolder<idd_guard_representation>::impl::enterGrid(place_grid* grid);
template void net_unfolder<idd_guard_representation>::impl::checkNonNegative(
    marking_work const& work, std::string const& place) const;
template int net_unfolder<idd_guard_representation>::impl::createPlaces(
    idd_guard_representation& rep, qa::Place const& place, expression const& colour,
    expression const& multiplicity, bool eval, marking_work& work);
template place_grid* net_unfolder<idd_guard_representation>::impl::placeGrid(
    colour_plan const& plan, binding_context const& ctx, std::uint64_t colours,
    marking_work const& work, std::vector<std::size_t>& gridSlots);
template bool net_unfolder<idd_guard_representation>::impl::placeColour(
    qa::Place const& place, std::string const& placeName, std::string const& text,
    UnfoldedPlace** cell, place_grid* unentered, marking_work& work);
template UnfoldedPlace* net_unfolder<idd_guard_representation>::impl::newPlace(
    qa::Place const& place, std::string const& placeName, std::string const& text, bool byValue,
    marking_work& work);
template void net_unfolder<idd_guard_representation>::impl::addToPlace(UnfoldedPlace& existing,
                                                                       std::string const& placeName,
                                                                       std::string const& text,
                                                                       marking_work const& work);

}  // namespace quor::unfolding
