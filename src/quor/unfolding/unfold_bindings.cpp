// The transitions step of the unfolder: a coloured transition's guards and
// arcs prepared, its bindings walked on the diagram of its guards, each
// binding named and its terms evaluated into the arc tables, which
// unfold_arcs.cpp turns into the unfolded transition.

#include <quor/unfolding/net_unfolding.h>

#include "quor/unfolding/unfold_steps.h"

// Errors raised here carry the origin of the unfolder, whichever of its files raises them.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "net_unfolding"

namespace quor::unfolding {

// --- transitions -------------------------------------------------------------------

template <class GuardRep>
void net_unfolder<GuardRep>::impl::prepareTransition(qa::Transition const& coloured,
                                                     transition_plan& plan) {
  std::string const& base = coloured.name_;
  std::string const guardText = coloured.guard_;
  if (logging()) logLine("guard <", guardText, ">");
  inlinedNodes_ = 0;

  std::vector<expression>& guards = plan.guards;
  std::set<std::string> colorsets, members, variables;
  if (!guardText.empty() && guardText != "[]") {
    expression g = parseExpr(guardText);
    std::set<std::string> const written = qc::collectVarNames(g, env_);
    substituteColorFunctions(g, "transition " + base);
    try {
      flatExpression(g, "");
    } catch (quor::exc::Exc const& e) {
      quor::aux::passRunLimits();
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "transition " + base + ": guard <" + guardText + ">: " + e.getMsg());
    }
    // A name the guard compares must be a variable (or a constant or
    // colour): otherwise the comparison has nothing to range over.
    if (std::string const unknown = unknownName(g, env_, true); !unknown.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, "transition " + base + ": guard <" + guardText +
                                            "> names " + unknown +
                                            ", which is no variable, constant or colour");
    // The guard's variables are part of the binding, also those no arc
    // names: each value the guard admits is a binding of its own.
    qc::addVarNames(g, env_, variables);
    keepWrittenVariables(written, variables);
    guards.push_back(g);
    if (logging()) logLine("after flat guard <", g, ">");
  }

  std::vector<conditionInfo>& conditionRecords = plan.conditions;
  std::vector<updateInfo>& updateRecords = plan.updates;
  unfoldArcs(base, coloured.conditions_, conditionRecords, colorsets, members, variables);
  unfoldArcs(base, coloured.updates_, updateRecords, colorsets, members, variables);
  if (logging())
    for (std::string const& cs : colorsets) logLine("colorset :", cs);
  // Each variable is a level of the guard's diagram. A transition of more
  // than a diagram may have is refused now, before its variables are
  // ordered and its store set up, which take time in their number.
  if (variables.size() > quor::idd::Idd::kMaxVarNr)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         std::to_string(variables.size()) + " variables are more than the " +
                             std::to_string(quor::idd::Idd::kMaxVarNr) + " a diagram may have");

  // The colours of the arcs' terms lie in their places' guarded colour
  // sets: a binding outside one of them has no place on that arc. Where a
  // term ranges over "all", its own guard keeps it to the set's colours.
  std::string taken;
  for (std::string const& member : members) {
    expression const m = parseExpr(member);
    std::set<std::string> const vars = qc::collectVarNames(m, env_);
    if (std::any_of(vars.begin(), vars.end(), isAllVariable)) continue;
    taken += (taken.empty() ? "(" : "&(") + member + ")";
  }
  if (!taken.empty()) {
    if (logging()) logLine("implicitGaurd: ", taken);
    guards.push_back(parseExpr(taken));
  }
  for (std::string const& g : variableGuards(variables)) guards.push_back(parseExpr(g));
  for (expression const& g : guards)
    for (std::string const& v : qc::collectVarNames(g, env_))
      if (isAllVariable(v))
        throw quor::exc::Exc(QUOR_ORIGIN, "transition " + base + ": variable " + v +
                                              " stands for an \"all\" and cannot be guarded\n");

  plan.variables = quor::aux::toVector(variables);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::keepWrittenVariables(std::set<std::string> const& written,
                                                        std::set<std::string>& variables) {
  for (std::string const& v : written) {
    if (variables.count(v) != 0) continue;
    if (env_.lookUpName(v).types_.size() <= 1) {
      variables.insert(v);
      continue;
    }
    // A product variable stands for its components, named as flattening
    // names them; the log shows the expressions, not this look-up.
    detail::quiet_log const quiet;
    expression value = parseExpr(v);
    flatExpression(value, "");
    std::set<std::string> const components = variablesOf(value, env_);
    variables.insert(components.begin(), components.end());
  }
}

namespace {

// An arc as refusals of its terms name it: "transition t: the arc q -->
// {x/(x-2)}: ".
std::string arcWhere(detail::transition_work const& work, detail::record_plan const& r) {
  return "transition " + work.name + ": the arc " + *r.place + " --> " + *r.text + ": ";
}

// Whether the "all" term names every "all" variable of `off` (positions
// in work.allSlots).
bool namesAll(term_plan const& t, std::vector<std::size_t> const& off) {
  return std::all_of(off.begin(), off.end(), [&](std::size_t k) {
    return std::binary_search(t.allsNamed.begin(), t.allsNamed.end(), k);
  });
}

// The greatest of the ascending `positions` below `upper` and above
// `floor` (kNoPosition: any), or kNoPosition.
std::size_t greatestBetween(std::vector<std::size_t> const& positions, std::size_t floor,
                            std::size_t upper) {
  auto const at = std::lower_bound(positions.begin(), positions.end(), upper);
  if (at == positions.begin()) return kNoPosition;
  std::size_t const k = *std::prev(at);
  return floor == kNoPosition || k > floor ? k : kNoPosition;
}

// The "all" that the walk over the "all"s' colours takes off its first
// colour next: the greatest position below `upper`, and above those of
// `off` (the "all"s off their first colour, ascending), that has another
// colour and that one "all" term names together with all of `off`;
// kNoPosition where there is none. The terms that name all of `off` are
// among the namers of each of its positions: those of the one of fewest
// are looked at, so that a step costs what the terms of those "all"s name.
std::size_t nextOff(transition_work const& work, std::vector<std::size_t> const& off,
                    std::size_t upper) {
  if (off.empty()) return greatestBetween(work.allSteppable, kNoPosition, upper);
  std::size_t fewest = off.front();
  for (std::size_t k : off)
    if (work.allNamers[k].size() < work.allNamers[fewest].size()) fewest = k;
  std::size_t best = kNoPosition;
  for (std::size_t i : work.allNamers[fewest]) {
    transition_work::all_term const& a = work.allTerms[i];
    term_plan const& t = work.records[a.record].terms[a.term];
    if (!namesAll(t, off)) continue;
    std::size_t const k = greatestBetween(t.allsStepping, off.back(), upper);
    if (k != kNoPosition && (best == kNoPosition || k > best)) best = k;
  }
  return best;
}

// Puts the unfolded transition's name in work.name: the coloured name and
// "_" and each value of the variables that name it ("_constant" when there
// are none).
inline void nameBinding(std::string const& base, transition_work& work) {
  binding_context const& ctx = work.ctx;
  std::string& name = work.name;
  name = base;
  for (std::size_t slot : work.nameSlots) {
    std::uint32_t const v = ctx.value(slot);
    if (ctx.isInt(slot)) {
      char digits[16];
      auto const r = std::to_chars(digits, digits + sizeof digits, static_cast<int>(v));
      name += '_';
      name.append(digits, r.ptr);
    } else {
      std::vector<std::string>& cache = work.stringNames[slot];
      if (cache.empty())
        for (std::string_view member : ctx.env().getStringVarColorset(ctx.name(slot)).strings())
          cache.push_back(std::string("_").append(member));
      name += cache.at(v);
    }
  }
  if (name == base) name += "_constant";
}

// Takes the weights of the binding's "--" terms off the arcs on their
// places; an arc that reaches 0 goes. Refuses a difference below zero and
// one from a place the arc does not name.
void applySubtractions(transition_work& work) {
  qf::FunctionRegistry const& registry = work.ctx.env().functionRegistry_;
  std::string const& name = work.name;
  // An "all" subtracted over millions of colours: the loop polls.
  quor::aux::work::Passes passes(work.subtractions.size());
  for (auto const& s : work.subtractions) {
    passes.pass();
    record_plan const& r = work.records[static_cast<std::size_t>(s.record)];
    arc_table::arc* arc = (r.condition ? work.conditions : work.updates).find(s.place, r.kind);
    auto const amount = valueOf(s.value, registry);
    if (amount && *amount == 0) continue;
    auto const have =
        arc != nullptr && !arc->removed ? valueOf(arc->value, registry) : std::optional<double>(0);
    if (have && amount && *have < *amount)
      throw quor::exc::Exc(QUOR_ORIGIN, "transition " + name + ": subtracting " + s.value +
                                            " takes the weight of its arc on place " +
                                            s.place->place->name_ + " below zero\n");
    if (arc == nullptr || arc->removed)
      throw quor::exc::Exc(QUOR_ORIGIN, "transition " + name + ": subtracting " + s.value +
                                            " from place " + s.place->place->name_ +
                                            ", which the arc does not name\n");
    if (have && amount && *have == *amount) {
      arc->removed = true;
    } else {
      arc->value = combined(arc->value, s.value, true);
      (r.condition ? work.conditions : work.updates).changed(*arc);
    }
  }
}

// The value of a weight text with the net's constants put in. A number is
// read as it stands: a weight of ten digits may differ from binding to
// binding, and keeping each would hold a text per transition. Any other
// text is parsed once per text and transition, an "all" of a weight K
// giving a million arcs the one text; the table starts afresh where the
// bindings give more texts than it keeps, rather than grow with them.
std::optional<double> weightOf(transition_work& work, std::string const& text) {
  if (auto const integer = detail::plainInteger(text)) return static_cast<double>(*integer);
  auto const known = work.weightValues.find(text);
  if (known != work.weightValues.end()) return known->second;
  std::optional<double> const value = valueOf(text, work.ctx.env().functionRegistry_);
  constexpr std::size_t kKeptTexts = 4096;
  if (work.weightValues.size() >= kKeptTexts) work.weightValues.clear();
  work.weightValues.emplace(text, value);
  return value;
}

// Refuses an arc whose weight, what the terms of one colour on its place
// sum to, lies below zero, or past the 32-bit integers on a place that is
// not continuous: every writer, and the streamed path, then refuses the
// same net in the same words, before anything is written. A weight that
// names a place has no value here and is not checked. Out of line: most
// bindings need no check, and their loop stays as it was.
[[gnu::noinline]] void checkWeights(transition_work& work) {
  for (arc_table const* table : {&work.conditions, &work.updates}) {
    if (!work.unplainWeights && !table->unchecked()) continue;
    quor::aux::work::Passes passes(table->arcs().size());
    for (arc_table::arc const& a : table->arcs()) {
      passes.pass();
      if (a.removed || arc_table::plainCount(a.value)) continue;
      std::optional<double> const value = weightOf(work, a.value);
      if (!value) continue;
      bool const below = *value < 0;
      bool const continuous = a.place->place->type_ == qa::PlType::CONTINUOUS;
      if (!below && (continuous || *value <= std::numeric_limits<int>::max())) continue;
      std::string const& place = a.place->place->name_;
      std::string const& coloured = *a.place->colouredName;
      std::string const colour =
          place.size() > coloured.size() + 1 ? place.substr(coloured.size() + 1) : place;
      std::string const number = detail::realText(*value);
      std::set<std::string> named;
      for (std::size_t slot : work.nameSlots) named.insert(work.ctx.name(slot));
      std::string const binding = bindingText(work.ctx, named);
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "transition " + work.name + ": the weight of its arc on place " + place +
                               " (colour " + colour + " of " + coloured + ") is " + number +
                               (number == a.value ? "" : " (" + a.value + ")") +
                               (binding.empty() ? "" : " for " + binding) +
                               (below ? ", below zero" : ", outside the 32-bit integers"));
    }
  }
}

}  // namespace

template <class GuardRep>
std::pair<int, int> net_unfolder<GuardRep>::impl::unfoldTransition(
    std::shared_ptr<qa::Transition> transition, bool evalTransitions) {
  if (!transition) return {0, 0};
  quor::aux::activity const doing("unfolding transition ", transition->name_);
  quor::aux::work::tick(quor::aux::work::kColouredElement);
  qa::Transition const& coloured = *transition;
  std::string const& base = coloured.name_;
  if (logging()) logLine("trans: ", base);
  transition_plan prepared;
  prepareTransition(coloured, prepared);
  // The colours of an "all" are arcs of one transition: the walk takes the
  // other variables, and the terms their "all"s' colours (evaluateTerms).
  std::vector<std::string> walked, alls;
  for (std::string const& v : prepared.variables) (isAllVariable(v) ? alls : walked).push_back(v);
  std::optional<GuardRep> kept;
  if (auto const k = keptGuards_.find(&coloured); k != keptGuards_.end()) {
    if (!logging() && k->second.given == walked) {
      // Charged the work that made it, as if it were made again.
      std::uint64_t const before = quor::aux::work::steps();
      kept.emplace(prepared.guards, env_, walked, k->second);
      std::uint64_t const spent = quor::aux::work::steps() - before;
      if (k->second.steps > spent) quor::aux::work::tick(k->second.steps - spent);
    }
    keptGuardBytes_ -= k->second.bytes();
    keptGuards_.erase(k);
  }
  if (!kept) kept.emplace(prepared.guards, env_, walked, false);
  GuardRep& rep = *kept;
  std::uint64_t const bindings = rep.count();
  checkRoom(bindings, transitionsMade_, limit_, "transition " + base, "bindings", "transitions");
  auto const hasTerms = [](auto const& records) {
    return std::any_of(records.begin(), records.end(),
                       [](auto const& r) { return !r.terms_.empty(); });
  };
  if (!hasTerms(prepared.conditions) && !hasTerms(prepared.updates)) {
    // No binding can give it an arc, and a transition without arcs is no
    // transition of the unfolded net: say so, as the unfolded net may then
    // behave otherwise than the coloured one (it cannot fire at all).
    if (logging()) logLine("transition ", base, " has no arcs: left out of the unfolding");
    return {0, 0};
  }
  // Its tables hold millions of entries for an "all" over millions of
  // colours, whose freeing takes a second: a failure or an interrupt
  // leaves them to the unfolder (see failedWork_) rather than free them
  // on its way out.
  auto owned = std::make_unique<transition_work>(env_);
  try {
    return unfoldBindings(coloured, evalTransitions, prepared, alls, rep, bindings, *owned);
  } catch (...) {
    failedWork_ = std::move(owned);
    throw;
  }
}

template <class GuardRep>
std::pair<int, int> net_unfolder<GuardRep>::impl::unfoldBindings(
    qa::Transition const& coloured, bool evalTransitions, transition_plan const& prepared,
    std::vector<std::string> const& alls, GuardRep& rep, std::uint64_t bindings,
    transition_work& work) {
  std::string const& base = coloured.name_;
  std::vector<std::string> slots = rep.vars_;
  slots.insert(slots.end(), alls.begin(), alls.end());
  planRecords(prepared, slots, bindings, work);
  // An "all" over no colours leaves no binding.
  for (std::vector<std::uint32_t> const& values : work.allValues)
    if (values.empty()) return {0, 0};
  for (std::size_t k = 0; k < work.allSlots.size(); ++k)
    work.ctx.set(work.allSlots[k], work.allFirst[k]);
  compileRate(quor::aux::withoutSpace(coloured.function_), placeColorsets_, work.rate);
  bool const checkNames = namesMayRepeat(base, work);

  int transitions = 0, arcs = 0;
  std::size_t const bound = rep.vars_.size();
  while (rep.next() != nullptr) {
    quor::aux::work::tick(quor::aux::work::kUnfoldedBinding);
    for (std::size_t i = 0; i < bound; ++i) work.ctx.set(i, rep.bindingValueAt(i));
    nameBinding(base, work);
    evaluateTerms(work, evalTransitions);
    applySubtractions(work);
    if (work.unplainWeights || work.conditions.unchecked() || work.updates.unchecked())
      checkWeights(work);
    std::string function;
    createTransitionRate(work, work.name, function);
    std::size_t const count = work.conditions.live() + work.updates.live();
    if (count == 0) continue;
    emitTransition(coloured, work, function, count, checkNames);
    ++transitions;
    arcs += static_cast<int>(count);
  }
  if (logging()) logLine(base, " unfolded to ", transitions, " transitions and ", arcs, " arcs\n");
  return {transitions, arcs};
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::planRecords(transition_plan const& prepared,
                                               std::vector<std::string> const& walkVariables,
                                               std::uint64_t bindings, transition_work& work) {
  binding_context& ctx = work.ctx;
  ctx.setVariables(walkVariables);
  work.logs = logging();
  // Tables of unfolded places by the values of several variables may have
  // a few cells per binding.
  std::uint64_t const placeCells = std::max<std::uint64_t>(65536, 4 * bindings);
  std::vector<conditionInfo> const& conditionRecords = prepared.conditions;
  std::vector<updateInfo> const& updateRecords = prepared.updates;
  work.records.resize(conditionRecords.size() + updateRecords.size());
  auto compileRecord = [&](record_plan& r, auto const& record, bool condition) {
    r.place = &placeColorsets_.find(record.place_)->first;
    auto const g = grids_.find(r.place);
    r.grid = g == grids_.end() ? nullptr : g->second.get();
    r.unheld = record.unheld_;
    r.text = &record.value_;
    compileTerms(r, record.terms_, ctx, condition, static_cast<int>(record.type_), work.logs,
                 placeCells);
  };
  for (std::size_t i = 0; i < conditionRecords.size(); ++i)
    compileRecord(work.records[i], conditionRecords[i], true);
  for (std::size_t i = 0; i < updateRecords.size(); ++i)
    compileRecord(work.records[conditionRecords.size() + i], updateRecords[i], false);
  work.stringNames.resize(ctx.size());
  for (std::size_t i = 0; i < ctx.size(); ++i) {
    std::string const& v = ctx.name(i);
    if (!isAllVariable(v)) {
      work.nameSlots.push_back(i);
      continue;
    }
    work.allSlots.push_back(i);
    std::vector<std::uint32_t> values = variableValues(env_, v);
    work.allFirst.push_back(values.empty() ? 0 : values.front());
    work.allValues.push_back(std::move(values));
  }
  // Which "all" variables each term of an "all" names, in its colour,
  // weight or guard.
  if (work.allSlots.empty()) return;
  std::size_t const alls = work.allSlots.size();
  std::vector<std::size_t> position(ctx.size(), kNoPosition);
  for (std::size_t k = 0; k < alls; ++k) position[work.allSlots[k]] = k;
  work.allNamers.assign(alls, {});
  std::size_t id = 0;
  for (std::size_t r = 0; r < work.records.size(); ++r)
    for (std::size_t i = 0; i < work.records[r].terms.size(); ++i, ++id) {
      term_plan& t = work.records[r].terms[i];
      if (!t.hasAll) continue;
      for (std::string const& name : qc::collectVarNames(*t.term, env_))
        if (int const slot = ctx.slotOf(name); slot >= 0 && position[slot] != kNoPosition)
          t.allsNamed.push_back(position[slot]);
      std::sort(t.allsNamed.begin(), t.allsNamed.end());
      for (std::size_t k : t.allsNamed) {
        if (work.allValues[k].size() > 1) t.allsStepping.push_back(k);
        work.allNamers[k].push_back(work.allTerms.size());
      }
      work.allTerms.push_back({r, i, id});
    }
  for (std::size_t k = 0; k < alls; ++k)
    if (work.allValues[k].size() > 1 && !work.allNamers[k].empty()) work.allSteppable.push_back(k);
}

template <class GuardRep>
bool net_unfolder<GuardRep>::impl::namesMayRepeat(std::string const& base,
                                                  transition_work const& work) const {
  // Within one coloured transition, names repeat only when a string value
  // holds "_" ("a_b" then "c" against "a" then "b_c").
  bool checkNames = nameCheckedBases_.count(base) != 0;
  for (std::size_t slot : work.nameSlots) {
    if (work.ctx.isInt(slot)) continue;
    for (std::string_view member : env_.getStringVarColorset(work.ctx.name(slot)).strings())
      checkNames = checkNames || member.find('_') != std::string::npos;
  }
  return checkNames;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::evaluateTerms(transition_work& work, bool evalTransitions) {
  binding_context& ctx = work.ctx;
  work.conditions.clear();
  work.updates.clear();
  work.subtractions.clear();
  work.seen.clear();
  std::size_t termId = 0;
  for (std::size_t r = 0; r < work.records.size(); ++r)
    for (term_plan& t : work.records[r].terms) evaluateTerm(work, r, t, termId++, evalTransitions);
  if (work.allSlots.empty()) return;
  // The other colours of the "all"s, in the order of the walk: the last
  // variable fastest. A term's place, guard and weight depend on the "all"s
  // it names alone, and it gives each place one arc: a combination adds
  // arcs only where the "all"s off their first colour are named by one
  // term, and the walk takes only those. Terms of separate "all"s so cost
  // the sum of their colours, not the product.
  //
  // The walk is in the order of the combinations, the last "all" fastest,
  // and passes over those no one term takes wholly off their first
  // colours: a step takes the greatest "all" that can leave its first
  // colour with those off theirs already (every later combination with
  // that prefix leaves the same "all"s off their first colour, or more),
  // else the last of those to its next colour, else sets that one back and
  // looks below it. `off` holds the "all"s off their first colour,
  // ascending.
  std::size_t const alls = work.allSlots.size();
  std::vector<std::size_t> at(alls, 0);
  std::vector<std::size_t>& off = work.allsOff;
  off.clear();
  for (;;) {
    quor::aux::work::tick(quor::aux::work::kCombination);
    std::size_t upper = alls;
    std::size_t stepped = kNoPosition;
    while (stepped == kNoPosition) {
      if (std::size_t const k = nextOff(work, off, upper); k != kNoPosition) {
        at[k] = 1;
        off.push_back(k);
        stepped = k;
        break;
      }
      if (off.empty()) break;
      std::size_t const m = off.back();
      if (at[m] + 1 < work.allValues[m].size()) {
        ++at[m];
        stepped = m;
        break;
      }
      at[m] = 0;
      off.pop_back();
      ctx.set(work.allSlots[m], work.allValues[m][0]);
      upper = m;
    }
    if (stepped == kNoPosition) break;
    ctx.set(work.allSlots[stepped], work.allValues[stepped][at[stepped]]);
    // A term that leaves an "all" of `off` unnamed gives the place it gave
    // where that "all" had its first colour, an arc it has given: only the
    // terms that name all of `off` are evaluated. The log shows every term
    // evaluated, so it takes them all.
    if (work.logs) {
      for (transition_work::all_term const& a : work.allTerms)
        evaluateTerm(work, a.record, work.records[a.record].terms[a.term], a.id, evalTransitions);
      continue;
    }
    for (std::size_t i : work.allNamers[stepped]) {
      transition_work::all_term const& a = work.allTerms[i];
      term_plan& t = work.records[a.record].terms[a.term];
      if (namesAll(t, off)) evaluateTerm(work, a.record, t, a.id, evalTransitions);
    }
  }
  for (std::size_t j = 0; j < alls; ++j) ctx.set(work.allSlots[j], work.allFirst[j]);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::evaluateTerm(transition_work& work, std::size_t recordIndex,
                                                term_plan& t, std::size_t termId,
                                                bool evalTransitions) {
  binding_context& ctx = work.ctx;
  record_plan const& r = work.records[recordIndex];
  bool const logs = work.logs;
  auto placeOf = [&]() -> UnfoldedPlace* {
    if (t.grid != nullptr && !logs)
      if (UnfoldedPlace** const cell = t.grid->cell(ctx, t.gridSlots)) {
        if (*cell != nullptr || t.grid->complete) return *cell;
      }
    if (r.grid != nullptr && !r.grid->unentered.empty()) enterGrid(r.grid);
    std::string& placeName = work.placeName;
    placeName = *r.place;
    try {
      t.colour.render(ctx, placeName);
    } catch (qc::neighbour_exc const& e) {
      refuseNeighbour("transition " + work.name + ": the arc " + *r.place + " --> " + *r.text, e);
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic(arcWhere(work, r), e, ctx, {&t.term->color});
    } catch (std::exception const& e) {
      quor::aux::passRunLimits();
      std::string const element = "transition " + work.name;
      refuseUnlessNamed(e, element, element + ": the arc " + *r.place + " --> " + *r.text + ": ");
    }
    if (logs) logLine(r.condition ? "condition: " : "update: ", placeName, t.logTail);
    UnfoldedPlace* found = unfoldedPlaces_.find(placeName);
    return found != nullptr && found->colouredName == r.place ? found : nullptr;
  };
  // The term's guard is decided first: a term it leaves out is not
  // evaluated, whatever its colour would do there (x / (x - 2) under
  // x != 2).
  if (t.hasGuard && !t.guard.get(ctx, [&] {
        try {
          return static_cast<char>(qc::holds(t.term->guard, env_, t.guardShared));
        } catch (qc::arithmetic_exc const& e) {
          refuseArithmetic(arcWhere(work, r), e, ctx, {&t.term->guard});
        }
      }))
    return;
  // The log shows every term evaluated, so it takes the long way.
  UnfoldedPlace* const p = logs ? placeOf() : t.place.getCombined(ctx, placeOf);
  if (p == nullptr) return;
  // The weight is computed once per distinct binding of its variables:
  // what only its computation needs stays inside.
  auto const weight = [&] {
    bool const continuous = p->place->type_ == qa::PlType::CONTINUOUS;
    auto const subject = [&] {
      return "transition " + work.name + ": weight of the arc between the " +
             (continuous ? "continuous" : "discrete") + " place " + p->place->name_ + " and " +
             work.name;
    };
    try {
      std::string text = weightValue(t.term->multiplicity, env_, evalTransitions,
                                     p->place->name_.substr(r.place->size()), t.weightShared,
                                     continuous, r.unheld, subject);
      if (!arc_table::plainCount(text)) work.unplainWeights = true;
      return text;
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic(arcWhere(work, r), e, ctx, {&t.term->multiplicity});
    }
  };
  std::string const& w = t.hasWeight ? t.weight.get(ctx, weight) : t.fixedWeight;
  if (t.hasAll && !work.seen.insert({termId, p}, 1).second) return;
  int const record = static_cast<int>(recordIndex);
  if (t.subtracted)
    pushPolling(work.subtractions, pending_subtraction{p, w, record});
  else
    (r.condition ? work.conditions : work.updates).add(p, r.kind, w);
}

// The members this step defines, for the one guard representation the
// unfolder is used with; the class itself is instantiated by the driver.
template void net_unfolder<idd_guard_representation>::impl::prepareTransition(
    qa::Transition const& coloured, transition_plan& plan);
template void net_unfolder<idd_guard_representation>::impl::keepWrittenVariables(
    std::set<std::string> const& written, std::set<std::string>& variables);
template std::pair<int, int> net_unfolder<idd_guard_representation>::impl::unfoldTransition(
    std::shared_ptr<qa::Transition> transition, bool evalTransitions);
template std::pair<int, int> net_unfolder<idd_guard_representation>::impl::unfoldBindings(
    qa::Transition const& coloured, bool evalTransitions, transition_plan const& prepared,
    std::vector<std::string> const& alls, idd_guard_representation& rep, std::uint64_t bindings,
    transition_work& work);
template void net_unfolder<idd_guard_representation>::impl::planRecords(
    transition_plan const& prepared, std::vector<std::string> const& walkVariables,
    std::uint64_t bindings, transition_work& work);
template bool net_unfolder<idd_guard_representation>::impl::namesMayRepeat(
    std::string const& base, transition_work const& work) const;
template void net_unfolder<idd_guard_representation>::impl::evaluateTerms(transition_work& work,
                                                                          bool evalTransitions);
template void net_unfolder<idd_guard_representation>::impl::evaluateTerm(transition_work& work,
                                                                         std::size_t recordIndex,
                                                                         term_plan& t,
                                                                         std::size_t termId,
                                                                         bool evalTransitions);

}  // namespace quor::unfolding
