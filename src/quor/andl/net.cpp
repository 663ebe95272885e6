/*
 * Constructors and small helpers for the net's elements. A new Net gets its own arena allocator
 * and an empty list of every element kind, so none of its lists starts null. makeUpdate fills in
 * an update's operator character from its kind, and nrArcs counts the arcs of all transitions.
 */
#include <quor/andl/net.h>

#include <cassert>
#include <iostream>

namespace quor::andl {

// A new transition is never reversible. Its two lists are taken as passed, and addUpdate asserts
// that the update list is non-null.
Transition::Transition(TrType type, std::string const& name, std::string const& guard,
                       ConditionList* conditions, UpdateList* updates, std::string const& function)
    : type_(type),
      reversible_(false),
      name_(name),
      guard_(guard),
      conditions_(conditions),
      updates_(updates),
      function_(function) {}

// op_ comes from updateOperator. The assert stops a kind that maps to '\0', but only in builds
// where assert is active.
std::shared_ptr<Update> makeUpdate(std::string place, std::string value, UpdateType type) {
  auto u = std::make_shared<Update>();
  u->type_ = type;
  u->place_ = std::move(place);
  u->value_ = std::move(value);
  u->op_ = updateOperator(type);
  assert(u->op_ != '\0' && "an update needs a known kind");
  return u;
}

void Transition::addUpdate(std::string place, std::string value, UpdateType type) {
  assert(updates_ != nullptr);
  updates_->push_back(makeUpdate(std::move(place), std::move(value), type));
}

Coarse::Coarse(CoarseType type, std::string const& name, std::vector<std::string> const& members)
    : type_(type), name_(name), members_(members) {}

Colorset::Colorset(std::string const& name, std::string const& definition, ColorsetType const& type)
    : name_(name), definition_(definition), type_(type), cyclic_(true) {}

namespace {

// A new net's arena, held by the allocator alone.
net_allocator<char> newMemory() {
  net_arena* arena = net_arena::make();
  net_allocator<char> memory(arena);
  arena->release();
  return memory;
}

}  // namespace

Net::Net()
    : memory_(newMemory()),
      functions_(std::make_unique<FunctionList>()),
      constants_(std::make_unique<ConstantList>()),
      colorsets_(std::make_unique<ColorsetList>()),
      variables_(std::make_unique<VariableList>()),
      colorFunctions_(std::make_unique<ColorFunctionList>()),
      places_(std::make_unique<PlaceList>()),
      observers_(std::make_unique<ObserverList>()),
      transitions_(std::make_unique<TransitionList>()),
      coarse_(std::make_unique<CoarseList>()),
      valueSets_(std::make_unique<ValueSetList>()) {}

// Each non-null condition and update is one arc. Null transitions, lists and entries count
// nothing, so a transition with 2 conditions and 1 update adds 3, and a null transition list gives
// 0.
unsigned Net::nrArcs() const {
  unsigned arcs = 0;
  if (!transitions_) return 0;
  for (auto const& t : *transitions_) {
    if (!t) continue;
    if (t->conditions_)
      for (auto const& c : *t->conditions_)
        if (c) ++arcs;
    if (t->updates_)
      for (auto const& u : *t->updates_)
        if (u) ++arcs;
  }
  return arcs;
}

net_evaluator::~net_evaluator() = default;

net_checker::~net_checker() = default;

// Prints a fixed line to standard output.
void net_checker::operator()() { std::cout << "checking the net!\n"; }

}  // namespace quor::andl
