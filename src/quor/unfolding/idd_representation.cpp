// A net's guards as one decision diagram over the transition's variables
// (idd_guard_representation): the diagrams of the variables' colour sets,
// the store set up per representation, and the build that meets the
// guards. The steps of the translation are files of their own:
//   idd_guard_walk.cpp        the walk over a guard's tree (idd_constraint's
//                             rules, the generator, translateGuard)
//   idd_guard_comparison.cpp  one comparison or membership as a diagram
//   idd_guard_linear.cpp      comparisons linear in one or two variables
//   idd_guard_estimate.cpp    the bytes a guard's diagram may take, foreseen
//   idd_guard.h               what they share

#include <quor/unfolding/idd_representation.h>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/ulist/nodes_pool.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quor/unfolding/idd_guard.h"
#include "quor/unfolding/size_count.h"

namespace quor::unfolding {

// Passes an empty colour set name, so a refused set is named by its own bounds instead.
quor::idd::Idd makeIdd(unsigned int var, quor::ds::IntSet const& set) {
  return makeIdd(var, set, std::string());
}

// Checks that the bounds come in pairs, stay within 0..kMaxMember and never descend. A refused set
// is named by `colorset`, or else by its bounds written as "{lo,hi,...}". Otherwise the pairs
// become intervals for fromIntervals.
quor::idd::Idd makeIdd(unsigned int var, quor::ds::IntSet const& set, std::string const& colorset) {
  using quor::idd::Idd;
  quor::ulist::UList const& bounds = set.bounds();
  std::uint32_t const kMax = static_cast<std::uint32_t>(quor::ds::IntSet::kMaxMember);
  // The bounds are read as lower/upper pairs. An odd count leaves a lower bound without its upper
  // one, so the set is refused.
  bool ok = bounds.length() % 2 == 0;
  std::uint32_t previous = 0;
  bool first = true;
  for (quor::ulist::Node const* b = bounds.first(); ok && b != nullptr; b = b->next) {
    // Equal neighbours pass: bounds 2,5,5,9 are accepted, while 5,3 is refused because 3 < 5.
    ok = b->value <= kMax && (first || b->value >= previous);
    previous = b->value;
    first = false;
  }
  if (!ok) {
    std::string name = colorset;
    if (name.empty()) {
      name = "{";
      for (quor::ulist::Node const* b = bounds.first(); b != nullptr; b = b->next)
        name += (b == bounds.first() ? "" : ",") + quor::aux::toString(static_cast<int>(b->value));
      name += "}";
    }
    throw quor::exc::Exc(QUOR_ORIGIN, "colour set " + name + " has members outside 0.." +
                                          quor::aux::toString(quor::ds::IntSet::kMaxMember) +
                                          ", which decision diagrams cannot hold\n");
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
  intervals.reserve(bounds.length() / 2);
  // One pass is counted per lower/upper pair, matching the bounds.length() / 2 given here.
  quor::aux::work::Passes passes(bounds.length() / 2);
  // Pairs that touch or overlap merge. Example: bounds 0,3,4,7 give 4 <= 3 + 1, so one interval
  // [0,7]. Bounds 0,3,5,7 stay as [0,3] and [5,7].
  for (quor::ulist::Node const* b = bounds.first(); b != nullptr; b = b->next->next) {
    passes.pass();
    // Bounds that ascend but meet (a set built outside IntSet's own
    // operations) make one interval, as a union would.
    if (!intervals.empty() && b->value <= intervals.back().second + 1)
      intervals.back().second = std::max(intervals.back().second, b->next->value);
    else
      intervals.emplace_back(b->value, b->next->value);
  }
  return quor::idd::fromIntervals(var, intervals);
}

// An int variable's domain is its colour set, checked and named by its colour set name. A string
// variable's strings are numbered from 0, so its domain is given by the count of strings alone.
// That count may be at most kMaxMember + 1, so that every number fits.
quor::idd::Idd variableDomain(quor::colexpr::environment const& env, std::string const& name,
                              unsigned int var) {
  using quor::idd::Idd;
  if (env.isIntVariable(name))
    return makeIdd(var, env.getIntVarColorset(name), env.getVarColorsetName(name));
  std::size_t const size = env.getStringVarColorset(name).size();
  if (size > static_cast<std::size_t>(quor::ds::IntSet::kMaxMember) + 1)
    throw quor::exc::Exc(QUOR_ORIGIN, "colour set " + env.getVarColorsetName(name) +
                                          " has more strings than decision diagrams can number\n");
  // Idd::LESS with the count as its bound, over this variable's level.
  return Idd(Idd::LESS, var, static_cast<unsigned int>(size));
}

// Lists every value of the variable in ascending order. An int variable yields each member of each
// interval, both ends included. A string variable yields 0 up to one below its count.
std::vector<std::uint32_t> variableValues(quor::colexpr::environment const& env,
                                          std::string const& name) {
  std::vector<std::uint32_t> values;
  // Tens of millions of values for the colours of a big "all": the list
  // polls as it grows.
  auto const add = [&values](std::uint64_t v) {
    // Checks for a stop request once per 65536 values, when the size's low 16 bits are all ones
    // (65535, 131071, ...).
    if ((values.size() & 0xffff) == 0xffff) quor::aux::pollStop(QUOR_ORIGIN);
    values.push_back(static_cast<std::uint32_t>(v));
  };
  if (env.isIntVariable(name)) {
    quor::ulist::UList const& bounds = env.getIntVarColorset(name).bounds();
    // The walk stops at a lower bound with no upper one after it, so only complete pairs are
    // listed.
    for (quor::ulist::Node const* lo = bounds.first(); lo != nullptr && lo->next != nullptr;
         lo = lo->next->next)
      for (std::uint64_t v = lo->value; v <= lo->next->value; ++v) add(v);
  } else {
    std::size_t const n = env.getStringVarColorset(name).size();
    for (std::size_t v = 0; v < n; ++v) add(v);
  }
  return values;
}

// The number of values variableValues would list for the same variable.
std::uint64_t variableDomainSize(quor::colexpr::environment const& env, std::string const& name) {
  if (env.isIntVariable(name)) return env.getIntVarColorset(name).size();
  return env.getStringVarColorset(name).size();
}

// Raised for one comparison whose candidate bindings exceed kMaxCandidates. The message carries
// the comparison's text and its count.
candidate_limit_exc::candidate_limit_exc(FileLine const& origin, std::string comparison,
                                         std::uint64_t candidates)
    : Exc(origin, "the comparison " + comparison + " has " + std::to_string(candidates) +
                      " candidate bindings, more than the " + std::to_string(kMaxCandidates) +
                      " a guard may test\n"),
      comparison_(std::move(comparison)),
      candidates_(candidates) {}

// Raised for the sum over all comparisons of the guards, as counted by build. No single comparison
// is named, so comparison_ stays empty.
candidate_limit_exc::candidate_limit_exc(FileLine const& origin, std::uint64_t candidates)
    : Exc(origin, "its comparisons have " + std::to_string(candidates) +
                      " candidate bindings in all, more than the " +
                      std::to_string(kMaxCandidates) + " a guard may test\n"),
      candidates_(candidates) {}

// Carries one value per variable, in the order of the diagram's levels, along a binding where the
// guard has no value. translateOrName reads them back.
guard_without_value_exc::guard_without_value_exc(FileLine const& origin,
                                                 std::vector<std::uint32_t> values)
    : Exc(origin, "the guard has no value for some binding\n"), values_(std::move(values)) {}

// A side longer than kShown keeps only its first and last kShown / 2 characters, joined by " ...
// ". Its full length is still stated. An empty reason is reported as "no function".
comparison_text_exc::comparison_text_exc(FileLine const& origin,
                                         quor::functions::ParseException const& refused)
    : Exc(origin, [&] {
        std::string const& text = refused.toBeParsed();
        std::string const shown = text.size() <= kShown ? text
                                                        : text.substr(0, kShown / 2) + " ... " +
                                                              text.substr(text.size() - kShown / 2);
        return "a comparison's side <" + shown + "> (" + std::to_string(text.size()) +
               " characters) is refused by the function parser: " +
               (refused.reason().empty() ? std::string("no function") : refused.reason()) +
               " at position " + std::to_string(refused.position()) + "\n";
      }()) {}

// Clears any earlier path first. An empty diagram leaves the stack empty, so no step has a level
// to read.
void idd_path_iterator::start(std::uint32_t root) {
  while (!stack_.empty()) pop();
  depth_ = 0;
  if (root != quor::idd::Idd::EMPTY) push(root);
}

// variable_ordering runs on guards, env and vars before the store is set up. build then numbers
// vars_ in whatever order that call leaves it. solution_ starts as ALL, the neutral element of the
// intersections in build.
idd_guard_representation::idd_guard_representation(guard_list& guards,
                                                   quor::colexpr::environment& env,
                                                   std::vector<std::string>& vars, bool complement)
    : guards_(guards),
      env_(env),
      vars_(vars),
      solution_(quor::idd::Idd::ALL),
      complement_(complement) {
  quor::colexpr::variable_ordering(guards_, env_, vars_);
  setUp([this] { build(); });
}

// Restores a diagram from keep instead of translating the guards. The given variables must match
// exactly.
idd_guard_representation::idd_guard_representation(guard_list& guards,
                                                   quor::colexpr::environment& env,
                                                   std::vector<std::string>& vars,
                                                   kept_diagram const& kept)
    : guards_(guards), env_(env), vars_(vars), solution_(quor::idd::Idd::ALL), complement_(false) {
  if (vars_ != kept.given)
    throw quor::exc::Exc(QUOR_ORIGIN, "a kept diagram is of other variables\n");
  // vars_ takes the stored order, so the ids numberVariables hands out match the levels of the
  // exported diagram.
  vars_ = kept.ordered;
  setUp([&] {
    numberVariables();
    solution_ = quor::idd::importDiagram(kept.diagram);
    // The guards count as processed although none is translated here.
    guardCount_ = static_cast<int>(guards_.size());
    nonEmpty_ = !quor::idd::empty(solution_);
  });
}

// Sets up a fresh dictionary and list store for this representation, and initialises the diagram
// store over that dictionary. generation_ takes a new value of the shared counter. `fill` then
// builds or imports the solution.
template <class Fill>
void idd_guard_representation::setUp(Fill&& fill) {
  dictionary_ = std::make_shared<quor::dd::BasicDictionary>(static_cast<unsigned>(vars_.size()));
  quor::ulist::UList::setChunkSize(kStore.listChunkSize);
  quor::ulist::UList::setLimit(kStore.listLimit);
  listAnchor_ = std::make_shared<quor::ulist::UList>(1);
  quor::idd::Idd::init(dictionary_.get(), kStore);
  generation_ = ++storeGeneration();
  // A throwing constructor runs no destructor, so the store must be released here before the
  // exception leaves.
  try {
    fill();
  } catch (...) {
    // The dictionary the store points to dies with this object.
    quor::idd::Idd::done();
    throw;
  }
}

// A size estimate. Each name costs 32 bytes plus its length, doubled because both `given` and
// `ordered` are held. The exported words are added at their capacity. Example: names "x" and "yy"
// give 2 * (33 + 34) = 134 bytes, plus 4 per word.
std::uint64_t idd_guard_representation::kept_diagram::bytes() const {
  std::uint64_t names = 0;
  for (std::string const& v : given) names += 32 + v.size();
  return 2 * names + diagram.words.capacity() * sizeof(std::uint32_t);
}

// Bundles the caller's variable list, the current order of vars_, the exported solution and
// `steps`, for the second constructor.
idd_guard_representation::kept_diagram idd_guard_representation::keep(
    std::vector<std::string> given, std::uint64_t steps) const {
  return kept_diagram{std::move(given), vars_, quor::idd::exportDiagram(solution_), steps};
}

namespace {
// One counter shared by all representations. Each call of build adds one, and translations() reads
// it.
std::uint64_t& translationCount() {
  static std::uint64_t count = 0;
  return count;
}
}  // namespace

std::uint64_t idd_guard_representation::translations() { return translationCount(); }

idd_guard_representation::~idd_guard_representation() {
  // The store is released only by the representation that owns it.
  if (ownsStore()) quor::idd::Idd::done();
}

// With no variables a complement admits nothing, so it counts 0. The state number is read through
// its decimal text. A count of 20 or more digits is reported as the largest uint64_t, so stoull
// never sees one beyond 64 bits.
std::uint64_t idd_guard_representation::count() const {
  if (complement_ && vars_.empty()) return 0;
  if (solution_.getRoot() == quor::idd::Idd::EMPTY) return 0;
  std::string const digits = quor::idd::getStateNr(solution_).toString();
  if (digits.size() > 19) return std::numeric_limits<std::uint64_t>::max();
  return std::stoull(digits);
}

void idd_guard_representation::log(char const* text, bool withCount) const {
  // Logs only above level 2, so the state number is computed only then.
  if (quor::aux::loglevel() <= 2) return;
  quor::aux::logIt line(quor::aux::LOG_VERBOSE, true);
  line << text;
  if (withCount) line << quor::idd::getStateNr(solution_);
}

void idd_guard_representation::logRuler() const {
  log("----------------------------------------", false);
}

// Each variable's id is its position in vars_. env_.variableIds_ is rebuilt from scratch.
// linearPlan reads these ids, so the variable with the smaller id becomes a plan's upper one.
void idd_guard_representation::numberVariables() {
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    std::string const& name = vars_[i];
    unsigned const id = static_cast<unsigned>(i);
    if (quor::aux::loglevel() > 2)
      quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "set id " << name << " = " << id;
    dictionary_->setName(id, name);
    varIds_[name] = static_cast<int>(id);
  }
  env_.variableIds_.clear();
  for (std::size_t i = 0; i < vars_.size(); ++i)
    env_.variableIds_[vars_[i]] = static_cast<unsigned>(i);
}

// When a guard has no value for some binding, this re-evaluates the guard on the first such
// binding. That way the failing step can name itself.
quor::idd::Idd idd_guard_representation::translateOrName(quor::colexpr::colexpr_node const& guard) {
  try {
    return translateGuard(env_, solution_, guard);
  } catch (guard_without_value_exc const& e) {
    // The guard decided for that binding names the step that fails there.
    std::set<std::string> named;
    // The guard's names are gathered with an explicit stack, so deep guards do not deepen the C
    // stack.
    std::vector<quor::colexpr::colexpr_node const*> open{&guard};
    while (!open.empty()) {
      quor::colexpr::colexpr_node const* n = open.back();
      open.pop_back();
      if (n->type_ == quor::colexpr::Symbol::IDENT) named.insert(n->text_);
      for (auto const& c : n->children_) open.push_back(&c);
    }
    std::map<std::string, std::string> shown;
    // Every variable is set to the binding's value in env_, and those values stay set afterwards.
    // Only names that occur in the guard are shown, sorted by name through the map.
    for (std::size_t i = 0; i < vars_.size() && i < e.values().size(); ++i) {
      std::string const& name = vars_[i];
      auto const v = e.values()[i];
      std::string value;
      if (env_.isIntVariable(name)) {
        env_.setIntVarValue(name, static_cast<int>(v));
        value = env_.getIntVarColorset(name)[static_cast<int>(v)];
        // An int colour set without text for the value shows the number itself.
        if (value.empty()) value = std::to_string(v);
      } else {
        env_.setStringVarValue(name, static_cast<int>(v));
        value = env_.getStringVarColorset(name)[v];
      }
      if (named.count(name) != 0) shown[name] = value;
    }
    std::string binding;
    for (auto const& [name, value] : shown)
      binding += (binding.empty() ? "" : ", ") + name + " = " + value;
    try {
      // The plain evaluator runs under that binding. An arithmetic failure there is reported with
      // the binding.
      quor::colexpr::col_expr_guard_result_generator op(env_);
      quor::misc::visitor_complete_tree<quor::colexpr::col_expr_guard_result_generator>(op)
          .visit_(guard)
          .truth();
    } catch (quor::colexpr::arithmetic_exc const& failed) {
      throw quor::exc::Exc(QUOR_ORIGIN, failed.fault(binding));
    }
    throw quor::exc::Exc(QUOR_ORIGIN, "it has no value for " + binding);
  }
}

// Numbers the variables and intersects their domains. It then counts the comparisons' candidates
// and refuses the guards if the sum is too large. Only after that does it intersect the translated
// guards.
void idd_guard_representation::build() {
  using quor::idd::Idd;
  ++translationCount();
  log("solutions ", true);
  numberVariables();
  // Each variable's domain tests its own variable only: intsecAll lays
  // them out from the last variable up, one new node each.
  std::vector<Idd> domains;
  domains.reserve(vars_.size());
  for (std::size_t i = 0; i < vars_.size(); ++i)
    domains.push_back(variableDomain(env_, vars_[i], static_cast<unsigned>(i)));
  solution_ = quor::idd::intsecAll(std::move(domains));
  log("solution after processing variables  ", true);
  logRuler();

  // First only count what the comparisons would test, so that guards
  // that test too much in all are refused before any of them is tested.
  {
    // In counting mode each translation only adds to m.work and its diagram is discarded.
    // `restore` turns counting off even when a translation throws.
    guard_meter& m = meter();
    struct reset {
      guard_meter& m;
      ~reset() { m.counting = false; }
    } const restore{m};
    m.counting = true;
    m.work = 0;
    for (auto const& guard : guards_) translateGuard(env_, solution_, guard);
    work_ = m.work;
    m.counting = false;
    // The limit applies to the sum over all guards, not per guard.
    if (work_ > candidate_limit_exc::kMaxCandidates) throw candidate_limit_exc(QUOR_ORIGIN, work_);
  }
  // The guards hold together (in complement mode none of them holds): one
  // intersection of them all, so that guards of one variable each narrow
  // it at once, as the comparisons of one guard's conjunction do.
  std::vector<Idd> parts{solution_};
  for (auto const& guard : guards_) {
    if (quor::aux::loglevel() > 2)
      quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "process guard: " << guard.toString();
    Idd const g = translateOrName(guard);
    // In complement mode each guard enters as its complement, so the intersection holds only where
    // no guard holds.
    parts.push_back(complement_ ? quor::idd::diff(Idd(Idd::ALL), g) : g);
    ++guardCount_;
  }
  solution_ = quor::idd::intsecAll(std::move(parts));
  log("solution after processing guards ", true);
  logRuler();
  // A complement of no guard at all admits nothing.
  if (complement_ && guards_.empty()) solution_ = Idd(Idd::EMPTY);
  // Reduced diagrams are empty exactly at terminal 0.
  nonEmpty_ = !quor::idd::empty(solution_);
}

}  // namespace quor::unfolding
