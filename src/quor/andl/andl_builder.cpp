/*
 * Collects the elements of a net as a reader hands them over. The base builder keeps value sets,
 * groups and environment values, from which a constant's value is picked, and makes each arc anew.
 * The simple net builder adds every element to one shared Net and refuses a second definition of a
 * name. It also pools arcs, so that equal conditions or updates become one shared object. Name
 * tables and pools live only while reading: readDone drops them, and elements appended unchecked
 * are entered by name lazily, at the next checked add.
 */
#include <quor/andl/andl_builder.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace quor::andl {

// The group "all" exists from the start; groupIndex also falls back to it for a constant with an
// empty group.
builder::builder() { registerGroup("all"); }

builder::~builder() = default;

void builder::registerValueSet(std::string name) {
  // Positions count every registration, repeats included: after "a", "b", "a" the name list has
  // three entries, while the map holds a at 0 and b at 1.
  auto position = static_cast<std::int32_t>(valueSetNames_.size());
  valueSetPositions_.emplace(name, position);  // a repeated name keeps its first position
  valueSetNames_.push_back(std::move(name));
}

int builder::getValueSetPosition(std::string name) {
  auto it = valueSetPositions_.find(name);
  // An unknown name gets 0, the same position as the first value set.
  return it == valueSetPositions_.end() ? 0 : it->second;
}

void builder::registerGroup(std::string name) {
  groups_.insert(name);
  lastGroup_ = std::move(name);
}

std::string builder::lastRegisteredGroup() const { return lastGroup_; }

void builder::registerEnvironmentValue(std::string name, std::string value) {
  environment_[std::move(name)] = std::move(value);
}

void builder::setEnvironment(quor::misc::environment const& env) {
  if (&env != &environment_) environment_ = env;
}

std::shared_ptr<Update> builder::makeUpdate(std::string place, std::string value, UpdateType type) {
  return quor::andl::makeUpdate(std::move(place), std::move(value), type);
}

// Every call makes a new Condition; equal arcs are shared only where simple_net_builder interns
// them.
std::shared_ptr<Condition> builder::makeCondition(std::string place, std::string value,
                                                  CondType type) {
  auto c = std::make_shared<Condition>();
  c->type_ = type;
  c->place_ = std::move(place);
  c->value_ = std::move(value);
  return c;
}

std::shared_ptr<Update> builder::internUpdate(std::string_view place, std::string_view value,
                                              UpdateType type) {
  return makeUpdate(std::string(place), std::string(value), type);
}

void builder::internUpdates(std::vector<UpdateText> const& arcs, UpdateList& list) {
  for (UpdateText const& a : arcs) list.push_back(internUpdate(a.place, a.value, a.type));
}

std::shared_ptr<Condition> builder::internCondition(std::string_view place, std::string_view value,
                                                    CondType type) {
  return makeCondition(std::string(place), std::string(value), type);
}

net_allocator<char> builder::memory() const { return {}; }

// The count hint and the end of the read need no action in the base builder.
void builder::expect(std::size_t, std::size_t) {}

void builder::readDone() {}

// With value sets a, b, c registered and environment "all" = "c", group "" gives 2. A group
// missing from the environment, an empty setting, or an unregistered value set each give 0.
int builder::groupIndex(std::string group) const {
  if (group.empty()) group = "all";
  auto entry = environment_.find(group);
  if (entry == environment_.end() || entry->second.empty()) return 0;
  auto position = valueSetPositions_.find(entry->second);
  return position == valueSetPositions_.end() ? 0 : position->second;
}

// Values {"1", "", "3"} give "3" at position 2 and "1" at position 1, where the entry is empty; no
// values give an empty string.
std::string builder::constantValue(std::shared_ptr<Constant> c) const {
  int i = groupIndex(c->group_);
  std::string result;
  if (!c->values_.empty()) result = c->values_.front();
  if (i >= 0 && static_cast<std::size_t>(i) < c->values_.size() && !c->values_[i].empty())
    result = c->values_[i];
  return result;
}

namespace {

// The number of recently interned arcs a builder remembers by address:
// more than a transition has arcs, as a rule.
constexpr std::size_t kRecentArcs = 256;

// Address 0x1230 shifts to 0x123 = 291, which is slot 291 % 256 = 35. Two arcs may share a slot,
// and the later one replaces the earlier.
std::size_t recentSlot(void const* arc) {
  return (reinterpret_cast<std::uintptr_t>(arc) >> 4) % kRecentArcs;
}

}  // namespace

simple_net_builder::simple_net_builder()
    : net_(std::make_shared<Net>()),
      recentUpdates_(kRecentArcs, nullptr),
      recentConditions_(kRecentArcs, nullptr) {}

simple_net_builder::~simple_net_builder() = default;

void simple_net_builder::reset() {}

void simple_net_builder::setName(std::string name) { net_->name_ = std::move(name); }

void simple_net_builder::setType(NetType type) { net_->type_ = type; }

namespace {

// Enters `name` in `names`; a name there already is refused: two
// definitions of one name would leave it to the reader of the net which
// one counts, and each user took another one.
void enterDefinition(std::unordered_set<std::string, quor::aux::NameHash>& names,
                     std::string const& name) {
  // insert reports false for a name already present; the first definition keeps its entry, and the
  // new element never reaches the net.
  if (!names.insert(name).second)
    throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + name);
}

}  // namespace

void simple_net_builder::addFunction(std::shared_ptr<Function> f) {
  enterDefinition(functionNames_, f->name_);
  net_->functions_->push_back(std::move(f));
}

void simple_net_builder::addConstant(std::shared_ptr<Constant> c) {
  enterDefinition(constantNames_, c->name_);
  net_->constants_->push_back(std::move(c));
}

// Observers, and variables below, are added without a name check.
void simple_net_builder::addObserver(std::shared_ptr<Observer> o) {
  net_->observers_->push_back(std::move(o));
}

void simple_net_builder::addPlace(std::shared_ptr<Place> p) {
  // Appended places and transitions are entered first, so a name one of them holds is refused here
  // too.
  indexAppended();
  if (!enterNamed(placesByName_, p))
    throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + p->name_);
  net_->places_->push_back(std::move(p));
  // A net read is work made: its writer's set-up may take its time.
  quor::aux::work::made(1);
}

void simple_net_builder::addTransition(std::shared_ptr<Transition> t) {
  indexAppended();
  if (!enterNamed(transitionsByName_, t))
    throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + t->name_);
  // Arcs are pooled before the transition is stored, so each arc pointer may be replaced by an
  // equal one already held.
  internArcs(*t);
  // The work counted is one per transition plus one per arc: 2 conditions and 3 updates add 6.
  quor::aux::work::made(1 + (t->conditions_ ? t->conditions_->size() : 0) +
                        (t->updates_ ? t->updates_->size() : 0));
  net_->transitions_->push_back(std::move(t));
}

// No name check here; the name enters the table at the next checked add or addCoarse, where a
// duplicate is silently left out.
void simple_net_builder::appendPlace(std::shared_ptr<Place> p) {
  net_->places_->push_back(std::move(p));
  ++unindexedPlaces_;
}

void simple_net_builder::appendTransition(std::shared_ptr<Transition> t) {
  internArcs(*t);
  net_->transitions_->push_back(std::move(t));
  ++unindexedTransitions_;
}

template <class T>
std::shared_ptr<T> const* simple_net_builder::findNamed(element_set<T> const& set,
                                                        std::string_view name) {
  // The hash narrows the search, and comparing names settles collisions; the result is null when
  // no element has the name.
  return set.find(quor::aux::nameHash(name), [&](T const& e) { return e.name_ == name; });
}

template <class T>
bool simple_net_builder::enterNamed(element_set<T>& set, std::shared_ptr<T> const& element) {
  // One hash serves both the lookup and the insert; a name already present leaves the set
  // unchanged.
  std::uint64_t const hash = quor::aux::nameHash(element->name_);
  if (set.find(hash, [&](T const& e) { return e.name_ == element->name_; })) return false;
  set.insertNew(element, hash);
  return true;
}

namespace {

// Enters the last `count` elements of `list` through `enter`, oldest first;
// an element whose name is taken already stays out (the first keeps the
// name).
template <class List, class Enter>
void indexTail(List const& list, std::size_t& count, Enter const& enter) {
  if (count == 0) return;
  auto it = list.end();
  // Steps back at most count elements, stopping at the start when count exceeds the list's size.
  for (std::size_t n = 0; n < count && it != list.begin(); ++n) --it;
  for (; it != list.end(); ++it)
    if (*it) enter(*it);
  // A zero count marks the tail entered, so the next call does nothing until more elements are
  // appended.
  count = 0;
}

// Place and value hashed in one pass; the few kinds are mixed in after.
std::uint64_t arcHash(int kind, std::string_view place, std::string_view value) {
  std::uint64_t const h = quor::aux::nameHash(place, value);
  // Multiplying the kind before the XOR gives arcs with the same place and value but another kind
  // another hash.
  return h ^ (static_cast<std::uint64_t>(kind) * 0x9e3779b97f4a7c15ULL);
}

int updateKind(UpdateType type, char op) {
  // A type of value 1 with operator '+' (43) gives 1 | 43 << 8 = 11009.
  return static_cast<int>(type) | (static_cast<unsigned char>(op) << 8);
}

// The pooled arc equal to the arc of kind `kind`, place and value, or the
// one `make` makes, entered in the pool. `recent` remembers it.
template <class Arc, class Pool, class Equal, class Make>
std::shared_ptr<Arc> const& pooled(Pool& pool, std::vector<void const*>& recent, std::uint64_t hash,
                                   Equal const& equal, Make const& make) {
  std::shared_ptr<Arc> const* held = pool.find(hash, equal);
  // On a miss, make's result is inserted, so the caller's object becomes the shared one.
  std::shared_ptr<Arc> const& arc = held ? *held : pool.insertNew(make(), hash);
  // Remembering the pooled arc's address lets a later intern of that same object skip hashing.
  recent[recentSlot(arc.get())] = arc.get();
  return arc;
}

}  // namespace

void simple_net_builder::indexAppended() {
  indexTail(*net_->places_, unindexedPlaces_,
            [&](std::shared_ptr<Place> const& p) { enterNamed(placesByName_, p); });
  indexTail(*net_->transitions_, unindexedTransitions_,
            [&](std::shared_ptr<Transition> const& t) { enterNamed(transitionsByName_, t); });
}

std::shared_ptr<Update> const& simple_net_builder::intern(std::shared_ptr<Update> const& arc) {
  // An arc whose address sits in its slot is itself pooled and is returned unchanged; an
  // overwritten slot only costs a full lookup.
  if (recentUpdates_[recentSlot(arc.get())] == arc.get()) return arc;
  Update const& a = *arc;
  return pooled<Update>(
      updatePool_, recentUpdates_, arcHash(updateKind(a.type_, a.op_), a.place_, a.value_),
      [&](Update const& u) {
        return u.type_ == a.type_ && u.op_ == a.op_ && u.place_ == a.place_ && u.value_ == a.value_;
      },
      [&] { return arc; });
}

std::shared_ptr<Condition> const& simple_net_builder::intern(
    std::shared_ptr<Condition> const& arc) {
  if (recentConditions_[recentSlot(arc.get())] == arc.get()) return arc;
  Condition const& a = *arc;
  return pooled<Condition>(
      conditionPool_, recentConditions_, arcHash(static_cast<int>(a.type_), a.place_, a.value_),
      [&](Condition const& c) {
        return c.type_ == a.type_ && c.place_ == a.place_ && c.value_ == a.value_;
      },
      [&] { return arc; });
}

std::shared_ptr<Update> simple_net_builder::internUpdate(std::string_view place,
                                                         std::string_view value, UpdateType type) {
  // The hash must match the one intern computes for a stored update, the operator derived from the
  // type included, or an equal arc would be pooled twice.
  return internHashedUpdate(place, value, type,
                            arcHash(updateKind(type, updateOperator(type)), place, value));
}

void simple_net_builder::internUpdates(std::vector<UpdateText> const& arcs, UpdateList& list) {
  // In groups whose hashes fit the stack: the slots of a group are asked
  // for first, then the arcs they hold, then each is looked up.
  constexpr std::size_t kGroup = 16;
  std::uint64_t hashes[kGroup];
  for (std::size_t at = 0; at < arcs.size(); at += kGroup) {
    // The last group may be short: 20 arcs run as one group of 16 and one of 4, and an empty list
    // adds nothing.
    std::size_t const n = std::min(kGroup, arcs.size() - at);
    UpdateText const* const group = arcs.data() + at;
    for (std::size_t i = 0; i < n; ++i) {
      UpdateText const& a = group[i];
      hashes[i] = arcHash(updateKind(a.type, updateOperator(a.type)), a.place, a.value);
      updatePool_.prefetchSlot(hashes[i]);
    }
    for (std::size_t i = 0; i < n; ++i) updatePool_.prefetchMatch(hashes[i]);
    // Results are appended in the arcs' order, whether new or pooled before.
    for (std::size_t i = 0; i < n; ++i)
      list.push_back(internHashedUpdate(group[i].place, group[i].value, group[i].type, hashes[i]));
  }
}

std::shared_ptr<Update> simple_net_builder::internHashedUpdate(std::string_view place,
                                                               std::string_view value,
                                                               UpdateType type,
                                                               std::uint64_t hash) {
  char const op = updateOperator(type);
  return pooled<Update>(
      updatePool_, recentUpdates_, hash,
      [&](Update const& u) {
        return u.type_ == type && u.op_ == op && u.place_ == place && u.value_ == value;
      },
      [&] {
        auto u = net_->make<Update>();
        u->type_ = type;
        u->place_ = place;
        u->value_ = value;
        u->op_ = op;
        return u;
      });
}

std::shared_ptr<Condition> simple_net_builder::internCondition(std::string_view place,
                                                               std::string_view value,
                                                               CondType type) {
  // Conditions hash by type, place and value only, as intern does for a stored condition.
  return pooled<Condition>(
      conditionPool_, recentConditions_, arcHash(static_cast<int>(type), place, value),
      [&](Condition const& c) { return c.type_ == type && c.place_ == place && c.value_ == value; },
      [&] {
        auto c = net_->make<Condition>();
        c->type_ = type;
        c->place_ = place;
        c->value_ = value;
        return c;
      });
}

std::shared_ptr<Update> simple_net_builder::makeUpdate(std::string place, std::string value,
                                                       UpdateType type) {
  // Arcs made through this builder are interned at once, so the result may be an older equal arc.
  return intern(builder::makeUpdate(std::move(place), std::move(value), type));
}

std::shared_ptr<Condition> simple_net_builder::makeCondition(std::string place, std::string value,
                                                             CondType type) {
  return intern(builder::makeCondition(std::move(place), std::move(value), type));
}

void simple_net_builder::expect(std::size_t places, std::size_t transitions) {
  placesByName_.reserve(places);
  transitionsByName_.reserve(transitions);
}

net_allocator<char> simple_net_builder::memory() const { return net_->memory(); }

void simple_net_builder::readDone() {
  placesByName_ = element_set<Place>();
  transitionsByName_ = element_set<Transition>();
  // Every element now counts as unindexed, so a checked add after the read enters all names again
  // before its own check.
  unindexedPlaces_ = net_->places_->size();
  unindexedTransitions_ = net_->transitions_->size();
  conditionPool_ = element_set<Condition>();
  updatePool_ = element_set<Update>();
  // An address remembered is one of a pool's arcs, which only the pool
  // kept alive.
  std::fill(recentUpdates_.begin(), recentUpdates_.end(), nullptr);
  std::fill(recentConditions_.begin(), recentConditions_.end(), nullptr);
}

void simple_net_builder::internArcs(Transition& t) {
  // A null arc is left as it is; any other is swapped for the pooled equal arc, which may be
  // itself.
  if (t.conditions_)
    for (auto& arc : *t.conditions_)
      if (arc) arc = intern(arc);
  if (t.updates_)
    for (auto& arc : *t.updates_)
      if (arc) arc = intern(arc);
}

void simple_net_builder::addCoarse(std::shared_ptr<Coarse> c) {
  // Appended elements are indexed first, so findNamed can see them when the message's kind is
  // chosen.
  indexAppended();
  if (coarseByName_.count(c->name_) != 0)
    throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + c->name_);
  for (auto const& m : c->members_) {
    // The membership table is keyed by the member's name alone, whatever it
    // names; the message only tells which kind the member was taken for.
    char const* kind;
    if (c->type_ == CoarseType::PLACE && findNamed(placesByName_, m))
      kind = "': place '";
    else if (c->type_ == CoarseType::TRANSITION && findNamed(transitionsByName_, m))
      kind = "': transition '";
    else
      kind = "': coarse '";
    // Members are recorded as they are checked, so a member listed twice in one coarse is refused
    // with that coarse named as owner.
    auto recorded = coarseOfMember_.find(m);
    if (recorded != coarseOfMember_.end())
      throw quor::exc::ParseExc(QUOR_ORIGIN, "coarse '" + c->name_ + kind + m +
                                                 "' is already assigned to coarse '" +
                                                 recorded->second + "'");
    coarseOfMember_.emplace(m, c->name_);
  }
  coarseByName_.emplace(c->name_, c);
  net_->coarse_->push_back(std::move(c));
}

void simple_net_builder::registerValueSet(std::string name) {
  // The base takes its argument by value, so it gets a copy before the name is moved into the
  // net's list; a repeated name appears twice there.
  builder::registerValueSet(name);
  net_->valueSets_->push_back(std::move(name));
}

void simple_net_builder::addColorset(std::shared_ptr<Colorset> c) {
  enterDefinition(colorsetNames_, c->name_);
  net_->colorsets_->push_back(std::move(c));
}

void simple_net_builder::addVariable(std::shared_ptr<Variable> v) {
  net_->variables_->push_back(std::move(v));
}

void simple_net_builder::addColorFunction(std::shared_ptr<ColorFunction> f) {
  enterDefinition(colorFunctionNames_, f->name_);
  net_->colorFunctions_->push_back(std::move(f));
}

std::shared_ptr<Net> simple_net_builder::get() const { return net_; }

namespace {

// Runs `add`, a refusal thrown on with the kind of definition and its line.
template <class Add>
void addAt(Add const& add, char const* kind, int line) {
  try {
    add();
  } catch (quor::exc::ParseExc const& e) {
    throw quor::exc::ParseExc(
        e.origin(), e.getMsg() + " (" + kind + " on the line " + std::to_string(line) + ")");
  }
}

}  // namespace

void addConstantAt(builder& b, std::shared_ptr<Constant> c, int line) {
  // The line is stored on the constant before the add, so it is set even when the add is refused.
  c->line_ = line;
  addAt([&] { b.addConstant(std::move(c)); }, "constant", line);
}

void addFunctionAt(builder& b, std::shared_ptr<Function> f, int line) {
  f->line_ = line;
  addAt([&] { b.addFunction(std::move(f)); }, "function", line);
}

void addColorsetAt(builder& b, std::shared_ptr<Colorset> c, int line) {
  addAt([&] { b.addColorset(std::move(c)); }, "colour set", line);
}

void addColorFunctionAt(builder& b, std::shared_ptr<ColorFunction> f, int line) {
  addAt([&] { b.addColorFunction(std::move(f)); }, "colour function", line);
}

}  // namespace quor::andl
