// The net model's and the ANDL reader's and writer's interface, held at
// compile time: readers, writers and the unfolder of other modules, and
// callers outside the library, fill and read nets through exactly these
// declarations.

#include "interface/declared.h"

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>
#include <quor/andl/net.h>
#include <quor/colexpr/env/environment.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace quor::andl;
using quor_interface::declared_as;
using quor_interface::takes;
using std::is_constructible_v;
using std::is_same_v;
using std::shared_ptr;
using std::string;

// --- the kinds: their numbers are written to files and compared as ranges ---

template <class E>
constexpr bool storedAsInt = std::is_enum_v<E>&& is_same_v<std::underlying_type_t<E>, int>;
// Each kind must be an enum whose underlying type is exactly int, so a value cast to int for a
// file, or read back and cast, keeps its number; changing the underlying type fails here.
static_assert(storedAsInt<NetType> && storedAsInt<PlType> && storedAsInt<TrType> &&
              storedAsInt<CondType> && storedAsInt<UpdateType> && storedAsInt<ObserverType> &&
              storedAsInt<CoarseType> && storedAsInt<ConstantType> && storedAsInt<ColorsetType>);

// The uncoloured net classes hold 0 through 7; inserting or reordering an enumerator renumbers
// those after it and fails this assertion.
static_assert(int(NetType::PN) == 0 && int(NetType::XPN) == 1 && int(NetType::SPN) == 2 &&
              int(NetType::GSPN) == 3 && int(NetType::XSPN) == 4 && int(NetType::CPN) == 5 &&
              int(NetType::HPN) == 6 && int(NetType::TPN) == 7);
// The coloured classes follow at 8 through 15 in the same order, so each is its uncoloured class
// plus 8, for example GSPN 3 and COLGSPN 11.
static_assert(int(NetType::COLPN) == 8 && int(NetType::COLXPN) == 9 && int(NetType::COLSPN) == 10 &&
              int(NetType::COLGSPN) == 11 && int(NetType::COLXSPN) == 12 &&
              int(NetType::COLCPN) == 13 && int(NetType::COLHPN) == 14 &&
              int(NetType::COLTPN) == 15);
// A place kind of NONE is 0, the value ahead of the two real kinds.
static_assert(int(PlType::NONE) == 0 && int(PlType::DISCRETE) == 1 && int(PlType::CONTINUOUS) == 2);
static_assert(int(TrType::NONE) == 0 && int(TrType::STOCHASTIC) == 1 &&
              int(TrType::IMMEDIATE) == 2 && int(TrType::SCHEDULED) == 3 &&
              int(TrType::DETERMINISTIC) == 4 && int(TrType::CONTINUOUS) == 5);
// Only these four condition kinds are pinned; value 3 and any kind after GREATER_EQUAL are left
// free by this check.
static_assert(int(CondType::NONE) == 0 && int(CondType::EQUAL) == 1 && int(CondType::LESS) == 2 &&
              int(CondType::GREATER_EQUAL) == 4);
// ASSIGN is 0, and UNSET comes after the three operations at 3.
static_assert(int(UpdateType::ASSIGN) == 0 && int(UpdateType::INCREASE) == 1 &&
              int(UpdateType::DECREASE) == 2 && int(UpdateType::UNSET) == 3);
// UNSET sits last, after the place and transition kinds, as it does for the coarse kinds below.
static_assert(int(ObserverType::PLACE) == 0 && int(ObserverType::TRANSITION) == 1 &&
              int(ObserverType::UNSET) == 2);
static_assert(int(CoarseType::PLACE) == 0 && int(CoarseType::TRANSITION) == 1 &&
              int(CoarseType::UNSET) == 2);
static_assert(int(ConstantType::INT) == 0 && int(ConstantType::DOUBLE) == 1);
static_assert(int(ColorsetType::DOT) == 0 && int(ColorsetType::INT) == 1 &&
              int(ColorsetType::ENUM) == 2 && int(ColorsetType::STRING) == 3);

// --- the elements: plain aggregates with public fields ----------------------

template <class T>
constexpr bool plainModel = !std::is_polymorphic_v<T>;
// No element type may gain a virtual function, so each stays without a vtable pointer; adding one
// anywhere fails here.
static_assert(plainModel<Net> && plainModel<Place> && plainModel<Transition> &&
              plainModel<Condition> && plainModel<Update> && plainModel<Constant> &&
              plainModel<Function> && plainModel<Observer> && plainModel<Coarse> &&
              plainModel<Colorset> && plainModel<Variable> && plainModel<ColorFunction>);

// Each field's type is checked through decltype of the member, so renaming, retyping or removing a
// field fails compilation of this file.
static_assert(is_same_v<decltype(Net::type_), NetType>);
static_assert(is_same_v<decltype(Net::name_), string>);

static_assert(is_same_v<decltype(Place::type_), PlType>);
static_assert(is_same_v<decltype(Place::fixed_), bool>);
static_assert(is_same_v<decltype(Place::name_), string>);
static_assert(is_same_v<decltype(Place::marking_), string>);
static_assert(is_same_v<decltype(Place::colorset_), string>);

static_assert(is_same_v<decltype(Transition::type_), TrType>);
static_assert(is_same_v<decltype(Transition::reversible_), bool>);
static_assert(is_same_v<decltype(Transition::name_), string>);
static_assert(is_same_v<decltype(Transition::guard_), string>);
static_assert(is_same_v<decltype(Transition::function_), string>);
// addUpdate takes place, value and kind in that order; the meaning test shows it appends an Update
// whose op_ is '-' for DECREASE and '+' for INCREASE.
static_assert(takes<string, string, UpdateType>::member(&Transition::addUpdate));

static_assert(is_same_v<decltype(Condition::type_), CondType>);
static_assert(is_same_v<decltype(Condition::place_), string>);
static_assert(is_same_v<decltype(Condition::value_), string>);

static_assert(is_same_v<decltype(Update::type_), UpdateType>);
static_assert(is_same_v<decltype(Update::place_), string>);
static_assert(is_same_v<decltype(Update::value_), string>);
// The single-character sign of the update, the '-' or '+' the meaning test reads.
static_assert(is_same_v<decltype(Update::op_), char>);

static_assert(is_same_v<decltype(Constant::type_), ConstantType>);
static_assert(is_same_v<decltype(Constant::name_), string>);
static_assert(is_same_v<decltype(Constant::group_), string>);
// One text per value-set position; the reader test gives {"", "4"} for "valuesets [main:alt]" with
// only alt set.
static_assert(is_same_v<decltype(Constant::values_), std::vector<string>>);

static_assert(is_same_v<decltype(Function::name_), string>);
static_assert(is_same_v<decltype(Function::params_), string>);
static_assert(is_same_v<decltype(Function::body_), string>);

static_assert(is_same_v<decltype(Observer::type_), ObserverType>);
static_assert(is_same_v<decltype(Observer::name_), string>);
static_assert(is_same_v<decltype(Observer::function_), string>);

static_assert(is_same_v<decltype(Coarse::type_), CoarseType>);
static_assert(is_same_v<decltype(Coarse::name_), string>);
static_assert(is_same_v<decltype(Coarse::members_), std::vector<string>>);
// A coarse element can be built directly from its kind, name and member names.
static_assert(is_constructible_v<Coarse, CoarseType, string, std::vector<string>>);

static_assert(is_same_v<decltype(Colorset::name_), string>);
static_assert(is_same_v<decltype(Colorset::definition_), string>);
static_assert(is_same_v<decltype(Colorset::type_), ColorsetType>);
static_assert(is_same_v<decltype(Colorset::cyclic_), bool>);
// The check uses lvalue arguments, the form the meaning test uses when it passes named variables.
static_assert(is_constructible_v<Colorset, string&, string&, ColorsetType&>);

static_assert(is_same_v<decltype(Variable::name_), string>);
static_assert(is_same_v<decltype(Variable::colorset_), string>);

static_assert(is_same_v<decltype(ColorFunction::name_), string>);
static_assert(is_same_v<decltype(ColorFunction::ret_), string>);
// Only the element type is pinned: each parameter is a pair of texts, while the container holding
// them may change.
static_assert(
    is_same_v<typename decltype(ColorFunction::params_)::value_type, std::pair<string, string>>);
static_assert(is_same_v<decltype(ColorFunction::body_), string>);

// nrArcs answers an unsigned count; the meaning test compares it with 0u, 2u and 4u.
static_assert(std::is_unsigned_v<decltype(std::declval<Net&>().nrArcs())>);

// --- the net evaluator and checker ------------------------------------------

static_assert(std::has_virtual_destructor_v<net_evaluator>);
// The evaluator cannot be made on its own; only a class that defines its call can be.
static_assert(std::is_abstract_v<net_evaluator>);
static_assert(std::is_base_of_v<net_evaluator, net_checker>);
// A checker is built from a shared net and a colour-expression environment passed by non-const
// reference.
static_assert(is_constructible_v<net_checker, shared_ptr<Net>, quor::colexpr::environment&>);

// Its one operation redeclared with `override`; the fields are reachable
// from a derived evaluator.
struct CountingEvaluator : net_evaluator {
  using net_evaluator::net_evaluator;
  // This compiles only while the evaluator's call stays a virtual void member with no parameters.
  void operator()() override { ++calls; }
  int calls = 0;
  // net_ must stay reachable from a derived class and hold a shared_ptr<Net>.
  static_assert(is_same_v<decltype(net_), shared_ptr<Net>>);
};
struct DerivedChecker : net_checker {
  // environment_ is a reference, so the checker holds no copy of the environment it was given.
  static_assert(std::is_reference_v<decltype(environment_)>);
  static_assert(is_same_v<std::remove_cv_t<std::remove_reference_t<decltype(environment_)>>,
                          quor::colexpr::environment>);
};
// The inherited constructor lets the counting evaluator be built from a net alone.
static_assert(is_constructible_v<CountingEvaluator, shared_ptr<Net>>);

// --- the builder interface and the net builder ------------------------------

static_assert(is_same_v<quor::misc::environment::key_type, string>);
// The builder's environment maps text names to text values and can be copied.
static_assert(is_same_v<quor::misc::environment::mapped_type, string>);
static_assert(std::is_copy_constructible_v<quor::misc::environment>);

static_assert(std::has_virtual_destructor_v<builder>);
// The builder interface cannot be made on its own; simple_net_builder is its default-constructible
// public descendant.
static_assert(std::is_abstract_v<builder>);
static_assert(std::is_base_of_v<builder, simple_net_builder>);
static_assert(std::is_convertible_v<simple_net_builder*, builder*>, "public base");
static_assert(std::is_default_constructible_v<simple_net_builder>);

// Every virtual operation of the builder redeclared with `override`; the
// base state is reachable from a derived builder.
class OverridingBuilder : public builder {
 public:
  // Each override fails to compile if the base operation is removed, renamed, loses virtual or
  // changes its parameters.
  ~OverridingBuilder() override = default;
  void reset() override {}
  void setName(std::string) override {}
  void setType(NetType) override {}
  void addFunction(shared_ptr<Function>) override {}
  void addConstant(shared_ptr<Constant>) override {}
  void addObserver(shared_ptr<Observer>) override {}
  void addPlace(shared_ptr<Place>) override {}
  void addTransition(shared_ptr<Transition>) override {}
  void addCoarse(shared_ptr<Coarse>) override {}
  // These operations forward to the base implementation, so the test below checks the base
  // bookkeeping through a derived builder.
  void registerValueSet(std::string name) override { builder::registerValueSet(name); }
  int getValueSetPosition(std::string name) override { return builder::getValueSetPosition(name); }
  void registerGroup(std::string name) override { builder::registerGroup(name); }
  // lastRegisteredGroup is const, so it reads the last group without changing the builder.
  std::string lastRegisteredGroup() const override { return builder::lastRegisteredGroup(); }
  void addColorset(shared_ptr<Colorset>) override {}
  void addVariable(shared_ptr<Variable>) override {}
  void addColorFunction(shared_ptr<ColorFunction>) override {}
  void registerEnvironmentValue(std::string name, std::string value) override {
    builder::registerEnvironmentValue(name, value);
  }
  void setEnvironment(quor::misc::environment const& env) override { builder::setEnvironment(env); }

  // The base fields must stay visible to a derived builder with exactly these types.
  static_assert(is_same_v<decltype(valueSetPositions_), std::map<string, int>>);
  static_assert(is_same_v<decltype(valueSetNames_), std::vector<string>>);
  static_assert(is_same_v<decltype(environment_), quor::misc::environment>);
  // A set, so a group name registered twice is held once.
  static_assert(is_same_v<decltype(groups_), std::set<string>>);
  static_assert(is_same_v<decltype(lastGroup_), string>);
};

// groupIndex answers an int for a group name given as one string.
static_assert(
    is_same_v<decltype(std::declval<builder&>().groupIndex(std::declval<string>())), int>);
static_assert(takes<string>::any_member(&builder::groupIndex));
// constantValue takes a shared constant and answers the text of its value.
static_assert(is_same_v<decltype(std::declval<builder&>().constantValue(
                            std::declval<shared_ptr<Constant>>())),
                        string>);
static_assert(takes<shared_ptr<Constant>>::any_member(&builder::constantValue));
// get is const and answers the built net as a shared pointer; the meaning test reads a net from it
// after a refused place.
static_assert(
    declared_as<shared_ptr<Net> (simple_net_builder::*)() const>(&simple_net_builder::get));

// --- the ANDL reader and writer ---------------------------------------------

static_assert(is_constructible_v<andl_parser, builder*>);
// The virtual destructor lets a derived reader be deleted through an andl_parser pointer.
static_assert(std::has_virtual_destructor_v<andl_parser>);
// parse takes the file name by value and answers whether the text was accepted.
static_assert(declared_as<bool (andl_parser::*)(string)>(&andl_parser::parse));

static_assert(is_constructible_v<writer, shared_ptr<Net>>);
// The writer has no virtual functions; it is called through its two call forms.
static_assert(!std::is_polymorphic_v<writer>);
static_assert(takes<std::ostream&>::any_member(&writer::operator()));
static_assert(takes<string const&>::any_member(&writer::operator()));
// Both call forms, to a stream and to a file name, answer bool.
static_assert(is_same_v<decltype(std::declval<writer&>()(std::declval<std::ostream&>())), bool>);
static_assert(is_same_v<decltype(std::declval<writer&>()(std::declval<string const&>())), bool>);

TEST(NetModelInterface, DerivedBuilderKeepsTheBaseBookkeeping) {
  OverridingBuilder b;
  // A new builder already reports "all" as its last group, before any group is registered.
  EXPECT_EQ("all", b.lastRegisteredGroup());
  b.registerValueSet("a");
  b.registerValueSet("b");
  // With "a" at position 0 and "b" at 1, binding "all" to "b" makes constantValue answer the
  // second entry of the constant's values, "2".
  b.registerEnvironmentValue("all", "b");
  auto c = std::make_shared<Constant>();
  c->values_ = {"1", "2"};
  EXPECT_EQ("2", b.constantValue(c));
}

TEST(NetModelInterface, EvaluatorIsCalledThroughTheBase) {
  CountingEvaluator e(std::make_shared<Net>());
  net_evaluator& base = e;
  // Calling through the base reference reaches the override exactly once.
  base();
  EXPECT_EQ(1, e.calls);
}

// The slots readers of other modules and callers' own builders call
// through: the builder's operations after its two destructors, and the
// evaluator's call before its destructor.
TEST(NetModelInterface, BuilderAndEvaluatorKeepTheirVirtualSlots) {
  // Elsewhere the slot positions are not read and the test is skipped rather than failed.
  if (!quor_interface::kReadsVirtualSlots) GTEST_SKIP() << "slots read under the Itanium ABI only";
  using quor_interface::virtual_slot;
  // The list follows the order the builder declares its operations in.
  std::vector<std::ptrdiff_t> const slots{
      virtual_slot(&builder::reset),
      virtual_slot(&builder::setName),
      virtual_slot(&builder::setType),
      virtual_slot(&builder::addFunction),
      virtual_slot(&builder::addConstant),
      virtual_slot(&builder::addObserver),
      virtual_slot(&builder::addPlace),
      virtual_slot(&builder::addTransition),
      virtual_slot(&builder::addCoarse),
      virtual_slot(&builder::registerValueSet),
      virtual_slot(&builder::getValueSetPosition),
      virtual_slot(&builder::registerGroup),
      virtual_slot(&builder::lastRegisteredGroup),
      virtual_slot(&builder::addColorset),
      virtual_slot(&builder::addVariable),
      virtual_slot(&builder::addColorFunction),
      virtual_slot(&builder::registerEnvironmentValue),
      virtual_slot(&builder::setEnvironment),
  };
  // Any change to the order or number of the builder's virtual operations changes these slots and
  // fails the comparison.
  EXPECT_EQ(slots, quor_interface::slots_from(2, slots.size()));
  // The evaluator's call holds slot 0, ahead of its destructor.
  EXPECT_EQ(virtual_slot(&net_evaluator::operator()), 0);
}

}  // namespace

namespace {
using namespace quor::andl;
using std::is_same_v;
using std::list;
using std::shared_ptr;
using std::string;
using std::unique_ptr;

// The transition takes plain lists of shared elements and owns them.
static_assert(std::is_constructible_v<Transition, TrType, string const&, string const&,
                                      list<shared_ptr<Condition>>*, list<shared_ptr<Update>>*,
                                      string const&>);
// Dereferencing each owning pointer gives a plain std::list of shared elements, the same lists the
// transition's constructor takes.
static_assert(is_same_v<decltype(*Transition::conditions_), list<shared_ptr<Condition>>&>);
static_assert(is_same_v<decltype(*Transition::updates_), list<shared_ptr<Update>>&>);

// The net's lists are owned std::list objects of shared elements.
static_assert(is_same_v<decltype(Net::functions_), unique_ptr<list<shared_ptr<Function>>>>);
// Every list is held through unique_ptr, so the net alone owns it; the meaning test resets
// transitions_ and nrArcs still answers 0.
static_assert(is_same_v<decltype(Net::constants_), unique_ptr<list<shared_ptr<Constant>>>>);
static_assert(is_same_v<decltype(Net::colorsets_), unique_ptr<list<shared_ptr<Colorset>>>>);
static_assert(is_same_v<decltype(Net::variables_), unique_ptr<list<shared_ptr<Variable>>>>);
static_assert(
    is_same_v<decltype(Net::colorFunctions_), unique_ptr<list<shared_ptr<ColorFunction>>>>);
static_assert(is_same_v<decltype(Net::places_), unique_ptr<list<shared_ptr<Place>>>>);
static_assert(is_same_v<decltype(Net::observers_), unique_ptr<list<shared_ptr<Observer>>>>);
// The transitions are shared elements, so the net and a caller can hold the same transition, as
// the meaning test does.
static_assert(is_same_v<decltype(Net::transitions_), unique_ptr<list<shared_ptr<Transition>>>>);
static_assert(is_same_v<decltype(Net::coarse_), unique_ptr<list<shared_ptr<Coarse>>>>);
// The value-set names, an owned vector of texts.
static_assert(is_same_v<decltype(Net::valueSets_), unique_ptr<std::vector<string>>>);
}  // namespace
