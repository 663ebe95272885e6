#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/auxi/memory.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace quor::andl {
namespace {

std::shared_ptr<Place> place(std::string name) {
  auto p = std::make_shared<Place>();
  p->name_ = std::move(name);
  return p;
}

std::shared_ptr<Transition> transition(std::string name) {
  return std::make_shared<Transition>(TrType::NONE, name, "", nullptr, new UpdateList(), "");
}

std::shared_ptr<Coarse> coarse(CoarseType type, std::string name,
                               std::vector<std::string> members) {
  return std::make_shared<Coarse>(type, name, members);
}

// The message of the ParseExc that `f` throws ("" when none).
template <class F>
std::string refusal(F&& f) {
  try {
    f();
  } catch (quor::exc::ParseExc const& e) {
    return e.getMsg();
  }
  return "";
}

TEST(AndlNet, ArcsCountNonNullConditionsAndUpdates) {
  Net net;
  EXPECT_EQ(net.nrArcs(), 0u);
  auto t = transition("t");
  t->addUpdate("p", "1", UpdateType::DECREASE);
  t->addUpdate("q", "2", UpdateType::INCREASE);
  t->updates_->push_back(nullptr);
  net.transitions_->push_back(t);
  net.transitions_->push_back(nullptr);
  EXPECT_EQ(net.nrArcs(), 2u);
  auto u = std::make_shared<Transition>(TrType::NONE, "u", "", new ConditionList(), nullptr, "");
  u->conditions_->push_back(std::make_shared<Condition>());
  u->conditions_->push_back(nullptr);
  net.transitions_->push_back(u);
  EXPECT_EQ(net.nrArcs(), 3u);
  net.transitions_.reset();
  EXPECT_EQ(net.nrArcs(), 0u);
}

// Whether a field is an owned std::list of shared T.
template <class Field, class T>
constexpr bool kOwnedListOf = std::is_same_v<Field, std::unique_ptr<std::list<std::shared_ptr<T>>>>;

// A caller's plain std::lists are the net's lists: a transition takes
// lists made with new, a reference binds to the net's places, and nodes
// move between the caller's lists and the net's by splice.
TEST(AndlNet, ListsArePlainStdListsOfSharedElements) {
  static_assert(kOwnedListOf<decltype(Net::functions_), Function>);
  static_assert(kOwnedListOf<decltype(Net::constants_), Constant>);
  static_assert(kOwnedListOf<decltype(Net::colorsets_), Colorset>);
  static_assert(kOwnedListOf<decltype(Net::variables_), Variable>);
  static_assert(kOwnedListOf<decltype(Net::colorFunctions_), ColorFunction>);
  static_assert(kOwnedListOf<decltype(Net::places_), Place>);
  static_assert(kOwnedListOf<decltype(Net::observers_), Observer>);
  static_assert(kOwnedListOf<decltype(Net::transitions_), Transition>);
  static_assert(kOwnedListOf<decltype(Net::coarse_), Coarse>);
  static_assert(kOwnedListOf<decltype(Transition::conditions_), Condition>);
  static_assert(kOwnedListOf<decltype(Transition::updates_), Update>);
  static_assert(std::is_constructible_v<Transition, TrType, std::string const&, std::string const&,
                                        std::list<std::shared_ptr<Condition>>*,
                                        std::list<std::shared_ptr<Update>>*, std::string const&>);

  simple_net_builder b;
  std::list<std::shared_ptr<Place>>& ps = *b.get()->places_;
  b.addPlace(place("p"));
  auto* conditions = new std::list<std::shared_ptr<Condition>>;
  conditions->push_back(std::make_shared<Condition>(Condition{CondType::LESS, "p", "3"}));
  auto t = std::make_shared<Transition>(TrType::STOCHASTIC, "t", "", conditions,
                                        new std::list<std::shared_ptr<Update>>, "1");
  t->addUpdate("p", "1", UpdateType::INCREASE);
  b.addTransition(t);
  EXPECT_EQ(t->conditions_.get(), conditions);
  EXPECT_EQ(b.get()->nrArcs(), 2u);

  std::list<std::shared_ptr<Place>> mine{place("q"), place("r")};
  ps.splice(ps.end(), mine);
  EXPECT_TRUE(mine.empty());
  std::string names;
  for (auto const& p : *b.get()->places_) names += p->name_;
  EXPECT_EQ(names, "pqr");
}

TEST(AndlNet, AddUpdateSetsKindAndOperatorInCallOrder) {
  auto t = transition("t");
  EXPECT_FALSE(t->reversible_);
  t->addUpdate("p", "1", UpdateType::DECREASE);
  t->addUpdate("q", "2", UpdateType::INCREASE);
  t->addUpdate("r", "3", UpdateType::ASSIGN);
  std::string ops, places;
  for (auto const& u : *t->updates_) {
    ops += u->op_;
    places += u->place_;
  }
  EXPECT_EQ(ops, "-+=");
  EXPECT_EQ(places, "pqr");
  EXPECT_EQ(t->updates_->front()->type_, UpdateType::DECREASE);
  EXPECT_TRUE(Colorset("c", "int with 1..3", ColorsetType::INT).cyclic_);
}

TEST(AndlBuilder, NamesAreUniquePerKind) {
  simple_net_builder b;
  b.addPlace(place("a"));
  EXPECT_EQ(refusal([&] { b.addPlace(place("a")); }), "non unique identifier: a");
  EXPECT_EQ(b.get()->places_->size(), 1u);
  // A transition and a coarse node may share a place's name.
  b.addTransition(transition("a"));
  EXPECT_EQ(refusal([&] { b.addTransition(transition("a")); }), "non unique identifier: a");
  b.addCoarse(coarse(CoarseType::PLACE, "a", {}));
  EXPECT_EQ(refusal([&] { b.addCoarse(coarse(CoarseType::TRANSITION, "a", {})); }),
            "non unique identifier: a");
  EXPECT_EQ(b.get()->transitions_->size(), 1u);
  EXPECT_EQ(b.get()->coarse_->size(), 1u);
  // A constant has a name space of its own, whatever its group.
  auto constant = [](std::string const& name, std::string const& group) {
    auto c = std::make_shared<Constant>();
    c->name_ = name;
    c->group_ = group;
    return c;
  };
  b.addConstant(constant("a", "all"));
  EXPECT_EQ(refusal([&] { b.addConstant(constant("a", "other")); }), "non unique identifier: a");
  EXPECT_EQ(b.get()->constants_->size(), 1u);
  EXPECT_EQ(refusal([&] { addConstantAt(b, constant("a", "all"), 7); }),
            "non unique identifier: a (constant on the line 7)");
  // Functions, colour sets and colour functions: a name space each, a
  // second definition refused with its line.
  auto named = [](auto element, std::string const& name) {
    element->name_ = name;
    return element;
  };
  b.addFunction(named(std::make_shared<Function>(), "a"));
  b.addColorset(named(std::make_shared<Colorset>(), "a"));
  b.addColorFunction(named(std::make_shared<ColorFunction>(), "a"));
  EXPECT_EQ(refusal([&] { addFunctionAt(b, named(std::make_shared<Function>(), "a"), 3); }),
            "non unique identifier: a (function on the line 3)");
  EXPECT_EQ(refusal([&] { addColorsetAt(b, named(std::make_shared<Colorset>(), "a"), 4); }),
            "non unique identifier: a (colour set on the line 4)");
  EXPECT_EQ(
      refusal([&] { addColorFunctionAt(b, named(std::make_shared<ColorFunction>(), "a"), 5); }),
      "non unique identifier: a (colour function on the line 5)");
  EXPECT_EQ(b.get()->functions_->size(), 1u);
  EXPECT_EQ(b.get()->colorsets_->size(), 1u);
  EXPECT_EQ(b.get()->colorFunctions_->size(), 1u);
  // The variables and observers are checked by the unfolder and the
  // writers.
  b.addVariable(named(std::make_shared<Variable>(), "a"));
  b.addVariable(named(std::make_shared<Variable>(), "a"));
  EXPECT_EQ(b.get()->variables_->size(), 2u);
}

TEST(AndlBuilder, CoarseMembersBelongToOneNode) {
  simple_net_builder b;
  b.addPlace(place("p"));
  b.addTransition(transition("t"));
  b.addCoarse(coarse(CoarseType::TRANSITION, "T0", {"t"}));
  EXPECT_EQ(refusal([&] { b.addCoarse(coarse(CoarseType::TRANSITION, "T1", {"t"})); }),
            "coarse 'T1': transition 't' is already assigned to coarse 'T0'");
  EXPECT_EQ(refusal([&] {
              b.addCoarse(coarse(CoarseType::PLACE, "P0", {"p", "p"}));
            }),
            "coarse 'P0': place 'p' is already assigned to coarse 'P0'");
  // The refused node is not added, but the member before the refusal stays
  // recorded.
  EXPECT_EQ(refusal([&] { b.addCoarse(coarse(CoarseType::PLACE, "P1", {"p"})); }),
            "coarse 'P1': place 'p' is already assigned to coarse 'P0'");
  // A place node listing a transition or an undeclared name records it like
  // a coarse member.
  b.addCoarse(coarse(CoarseType::PLACE, "P2", {"x"}));
  EXPECT_EQ(refusal([&] { b.addCoarse(coarse(CoarseType::PLACE, "P3", {"x"})); }),
            "coarse 'P3': coarse 'x' is already assigned to coarse 'P2'");
  b.addTransition(transition("u"));
  b.addCoarse(coarse(CoarseType::PLACE, "P4", {"u"}));
  EXPECT_EQ(refusal([&] { b.addCoarse(coarse(CoarseType::TRANSITION, "T2", {"u"})); }),
            "coarse 'T2': transition 'u' is already assigned to coarse 'P4'");
  std::vector<std::string> names;
  for (auto const& c : *b.get()->coarse_) names.push_back(c->name_);
  EXPECT_EQ(names, (std::vector<std::string>{"T0", "P2", "P4"}));
}

std::shared_ptr<Update> update(std::string place, std::string value, UpdateType type, char op) {
  auto u = std::make_shared<Update>();
  u->place_ = std::move(place);
  u->value_ = std::move(value);
  u->type_ = type;
  u->op_ = op;
  return u;
}

std::shared_ptr<Condition> condition(std::string place, std::string value, CondType type) {
  auto c = std::make_shared<Condition>();
  c->place_ = std::move(place);
  c->value_ = std::move(value);
  c->type_ = type;
  return c;
}

TEST(AndlBuilder, EqualArcsOfAddedTransitionsAreOneObject) {
  for (bool unchecked : {false, true}) {
    SCOPED_TRACE(unchecked ? "appendTransition" : "addTransition");
    simple_net_builder b;
    auto add = [&](std::string name, std::vector<std::shared_ptr<Update>> updates,
                   std::vector<std::shared_ptr<Condition>> conditions) {
      auto t = std::make_shared<Transition>(TrType::NONE, name, "",
                                            new ConditionList(conditions.begin(), conditions.end()),
                                            new UpdateList(updates.begin(), updates.end()), "");
      unchecked ? b.appendTransition(t) : b.addTransition(t);
      return t;
    };
    auto t1 = add("t1",
                  {update("p", "1", UpdateType::DECREASE, '-'),
                   update("p", "1", UpdateType::INCREASE, '+'), nullptr},
                  {condition("q", "2", CondType::GREATER_EQUAL)});
    // Equal to t1's arcs in kind, place and value: shared. Any difference
    // (place, value, kind, operator character) keeps an arc apart.
    auto t2 = add(
        "t2",
        {update("p", "1", UpdateType::DECREASE, '-'), update("p", "1", UpdateType::INCREASE, '+'),
         update("p", "2", UpdateType::DECREASE, '-'), update("pp", "1", UpdateType::DECREASE, '-'),
         update("p", "1", UpdateType::ASSIGN, '='), update("p", "1", UpdateType::INCREASE, '=')},
        {condition("q", "2", CondType::GREATER_EQUAL), condition("q", "2", CondType::LESS),
         condition("q", "", CondType::GREATER_EQUAL)});
    std::vector<Update*> u1, u2;
    for (auto const& u : *t1->updates_) u1.push_back(u.get());
    for (auto const& u : *t2->updates_) u2.push_back(u.get());
    EXPECT_EQ(u1[2], nullptr);
    EXPECT_EQ(u2[0], u1[0]);
    EXPECT_EQ(u2[1], u1[1]);
    EXPECT_NE(u1[0], u1[1]);
    for (std::size_t i = 2; i < u2.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(u2[i], u2[j]) << i << " " << j;
    EXPECT_EQ(t2->conditions_->front(), t1->conditions_->front());
    EXPECT_NE(*std::next(t2->conditions_->begin()), t1->conditions_->front());
    EXPECT_NE(t2->conditions_->back(), t1->conditions_->front());
    // Sharing changes no arc's content, order or count.
    EXPECT_EQ(t2->updates_->back()->op_, '=');
    EXPECT_EQ(t2->updates_->back()->type_, UpdateType::INCREASE);
    EXPECT_EQ(b.get()->nrArcs(), 2u + 1u + 6u + 3u);

    // The factories, for arcs appended after their transition was added,
    // hand out the arcs the net holds already, or new ones with their
    // operator character.
    EXPECT_EQ(b.makeUpdate("p", "1", UpdateType::DECREASE).get(), u1[0]);
    EXPECT_EQ(b.makeCondition("q", "2", CondType::GREATER_EQUAL), t1->conditions_->front());
    auto fresh = b.makeUpdate("r", "3", UpdateType::ASSIGN);
    EXPECT_EQ(fresh->op_, '=');
    EXPECT_EQ(b.makeUpdate("r", "3", UpdateType::ASSIGN), fresh);
    EXPECT_NE(b.makeUpdate("r", "3", UpdateType::INCREASE), fresh);
  }
}

// A reader that holds its texts as views takes its arcs from internUpdate
// and internCondition (or a transition's updates at once from
// internUpdates), one that holds strings from makeUpdate and
// makeCondition, and the transitions of either are interned when added:
// all four ways give the one arc of a kind, place and value, whatever the
// order in which they meet it.
TEST(AndlBuilder, ArcsFromViewsStringsAndTransitionsAreOneObject) {
  struct Case {
    std::string place;
    std::string value;
    UpdateType type;
  };
  std::vector<Case> const cases = {
      {"p", "1", UpdateType::DECREASE},
      {"p", "1", UpdateType::INCREASE},
      {"p", "1", UpdateType::ASSIGN},
      {"p", "12", UpdateType::DECREASE},
      {"p1", "2", UpdateType::DECREASE},
      {"a_long_place_name_past_any_short_string", "N*2", UpdateType::INCREASE},
      {"q", "", UpdateType::DECREASE}};
  for (int first = 0; first < 4; ++first) {
    SCOPED_TRACE(first);
    simple_net_builder b;
    std::vector<std::shared_ptr<Update>> made;
    int n = 0;
    for (Case const& c : cases) {
      auto viaTransition = [&] {
        auto t = std::make_shared<Transition>(TrType::NONE, "t" + std::to_string(n++), "", nullptr,
                                              new UpdateList(), "");
        t->updates_->push_back(update(c.place, c.value, c.type, updateOperator(c.type)));
        b.addTransition(t);
        return t->updates_->front();
      };
      // The views stand in longer texts, as a reader's record holds them.
      std::string const record = c.place + "|" + c.value + "|";
      auto viaView = [&] {
        std::string_view const all(record);
        return b.internUpdate(all.substr(0, c.place.size()),
                              all.substr(c.place.size() + 1, c.value.size()), c.type);
      };
      auto viaString = [&] { return b.makeUpdate(c.place, c.value, c.type); };
      // Past a group of the look-up, among the arcs of the other cases.
      auto viaGroup = [&] {
        std::vector<UpdateText> texts;
        for (std::size_t i = 0; i < 20; ++i) {
          Case const& other = cases[(i + static_cast<std::size_t>(n)) % cases.size()];
          texts.push_back({other.place, other.value, other.type});
        }
        std::string_view const all(record);
        texts.push_back({all.substr(0, c.place.size()),
                         all.substr(c.place.size() + 1, c.value.size()), c.type});
        UpdateList list;
        b.internUpdates(texts, list);
        EXPECT_EQ(list.size(), texts.size());
        auto it = list.begin();
        for (UpdateText const& text : texts) {
          EXPECT_EQ(*it, b.internUpdate(text.place, text.value, text.type));
          ++it;
        }
        return list.back();
      };
      std::shared_ptr<Update> const one = first == 0   ? viaTransition()
                                          : first == 1 ? viaView()
                                          : first == 2 ? viaString()
                                                       : viaGroup();
      EXPECT_EQ(viaView(), one) << c.place << " " << c.value;
      EXPECT_EQ(viaString(), one) << c.place << " " << c.value;
      EXPECT_EQ(viaTransition(), one) << c.place << " " << c.value;
      EXPECT_EQ(viaGroup(), one) << c.place << " " << c.value;
      EXPECT_EQ(one->place_, c.place);
      EXPECT_EQ(one->value_, c.value);
      EXPECT_EQ(one->type_, c.type);
      EXPECT_EQ(one->op_, updateOperator(c.type));
      made.push_back(one);
    }
    for (std::size_t i = 0; i < made.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]) << i << " " << j;

    std::string const record = "q>=2;";
    auto const c =
        b.internCondition(std::string_view(record).substr(0, 1),
                          std::string_view(record).substr(3, 1), CondType::GREATER_EQUAL);
    EXPECT_EQ(c->place_, "q");
    EXPECT_EQ(c->value_, "2");
    EXPECT_EQ(b.makeCondition("q", "2", CondType::GREATER_EQUAL), c);
    EXPECT_NE(b.internCondition("q", "2", CondType::LESS), c);
  }
}

// Elements made in a net's memory stay whole as long as anything holds
// them, also a caller's list after the net and its builder are gone (the
// sanitizers see a use of freed memory).
TEST(AndlNetMemory, ElementsOutliveTheirNet) {
  std::shared_ptr<Place> place;
  std::shared_ptr<Update> arc;
  std::unique_ptr<UpdateList> arcs;
  {
    simple_net_builder b;
    auto p = b.get()->make<Place>();
    p->name_ = "a_place_whose_name_is_not_short";
    b.addPlace(p);
    arcs = std::make_unique<UpdateList>();
    for (int i = 0; i < 1000; ++i)
      arcs->push_back(b.internUpdate(p->name_, std::to_string(i), UpdateType::INCREASE));
    place = b.get()->places_->front();
    arc = arcs->back();
  }
  EXPECT_EQ(place->name_, "a_place_whose_name_is_not_short");
  EXPECT_EQ(arc->value_, "999");
  ASSERT_EQ(arcs->size(), 1000u);
  EXPECT_EQ(arcs->front()->value_, "0");
  arcs->push_back(arc);
  EXPECT_EQ(arcs->size(), 1001u);
}

// The blocks of a net's memory are counted against the memory cap as they
// are taken, and given back when the net goes.
TEST(AndlNetMemory, BlocksCountAgainstTheCap) {
  std::uint64_t const before = quor::aux::memoryInUse();
  {
    Net net;
    auto list = std::make_unique<PlaceList>();
    for (int i = 0; i < 20000; ++i) list->push_back(net.make<Place>());
    std::uint64_t const held = quor::aux::memoryInUse() - before;
    // 20000 places with their control blocks and list nodes.
    EXPECT_GE(held, 20000u * (sizeof(Place) + 2 * sizeof(void*) + 32));
    EXPECT_LT(held, 20000u * (sizeof(Place) + 2 * sizeof(void*) + 32) + (std::uint64_t{2} << 20));
  }
  EXPECT_EQ(quor::aux::memoryInUse(), before);
}

TEST(AndlBuilder, UncheckedAppendsKeepOrderAndLaterChecksSeeThem) {
  simple_net_builder b;
  b.addPlace(place("a"));
  b.appendPlace(place("b"));
  b.appendPlace(place("c"));
  b.appendTransition(transition("t"));
  std::vector<std::string> names;
  for (auto const& p : *b.get()->places_) names.push_back(p->name_);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(b.get()->transitions_->size(), 1u);
  // A checked add after unchecked appends knows their names.
  EXPECT_EQ(refusal([&] { b.addPlace(place("c")); }), "non unique identifier: c");
  EXPECT_EQ(refusal([&] { b.addTransition(transition("t")); }), "non unique identifier: t");
  b.appendPlace(place("d"));
  b.appendTransition(transition("u"));
  // So does a coarse node: d and u are taken for a place and a transition.
  b.addCoarse(coarse(CoarseType::PLACE, "P", {"d"}));
  b.addCoarse(coarse(CoarseType::TRANSITION, "T", {"u"}));
  EXPECT_EQ(refusal([&] { b.addCoarse(coarse(CoarseType::PLACE, "P2", {"d"})); }),
            "coarse 'P2': place 'd' is already assigned to coarse 'P'");
  EXPECT_EQ(refusal([&] { b.addCoarse(coarse(CoarseType::TRANSITION, "T2", {"u"})); }),
            "coarse 'T2': transition 'u' is already assigned to coarse 'T'");
  EXPECT_EQ(b.get()->places_->size(), 4u);
  EXPECT_EQ(b.get()->transitions_->size(), 2u);
}

// Once a read is done the builder frees its tables, and the names of the
// net are still checked: a later add or coarse node sees every one of them.
TEST(AndlBuilder, ChecksAfterAReadDoneSeeTheWholeNet) {
  simple_net_builder b;
  b.addPlace(place("p"));
  b.addPlace(place("q"));
  b.addTransition(transition("t"));
  b.readDone();
  EXPECT_EQ(refusal([&] { b.addPlace(place("q")); }), "non unique identifier: q");
  EXPECT_EQ(refusal([&] { b.addTransition(transition("t")); }), "non unique identifier: t");
  b.addPlace(place("r"));
  b.readDone();
  b.addCoarse(coarse(CoarseType::PLACE, "P", {"r"}));
  EXPECT_EQ(refusal([&] { b.addPlace(place("r")); }), "non unique identifier: r");
  EXPECT_EQ(b.get()->places_->size(), 3u);
  EXPECT_EQ(b.get()->transitions_->size(), 1u);
  // Arcs made after it are still one object where they are equal.
  EXPECT_EQ(b.makeUpdate("p", "1", UpdateType::DECREASE),
            b.internUpdate("p", "1", UpdateType::DECREASE));
}

TEST(AndlBuilder, ValueSetsGroupsAndConstantValues) {
  simple_net_builder b;
  EXPECT_EQ(b.lastRegisteredGroup(), "all");
  b.registerValueSet("a");
  b.registerValueSet("b");
  b.registerValueSet("a");
  EXPECT_EQ(b.getValueSetPosition("a"), 0);
  EXPECT_EQ(b.getValueSetPosition("b"), 1);
  EXPECT_EQ(b.getValueSetPosition("zz"), 0);
  EXPECT_EQ(*b.get()->valueSets_, (std::vector<std::string>{"a", "b", "a"}));
  b.registerGroup("g");
  EXPECT_EQ(b.lastRegisteredGroup(), "g");

  auto constant = [](std::string group, std::vector<std::string> values) {
    auto c = std::make_shared<Constant>();
    c->group_ = std::move(group);
    c->values_ = std::move(values);
    return c;
  };
  EXPECT_EQ(b.constantValue(constant("", {"1", "2"})), "1");
  b.registerEnvironmentValue("all", "b");
  struct Case {
    std::string group;
    std::vector<std::string> values;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"", {"1", "2"}, "2"}, {"all", {"1", "2"}, "2"}, {"", {"1", ""}, "1"}, {"", {"1"}, "1"},
      {"", {}, ""},          {"g", {"1", "2"}, "1"},
  };
  for (auto const& c : cases) EXPECT_EQ(b.constantValue(constant(c.group, c.values)), c.expected);

  quor::misc::environment env{{"g", "b"}, {"h", "nosuch"}, {"i", ""}};
  b.setEnvironment(env);
  EXPECT_EQ(b.groupIndex("g"), 1);
  EXPECT_EQ(b.groupIndex(""), 0);
  EXPECT_EQ(b.groupIndex("h"), 0);
  EXPECT_EQ(b.groupIndex("i"), 0);
}

}  // namespace
}  // namespace quor::andl

// A request near the top of the address space is refused as memory, not
// wrapped into a small block that the caller would then overrun.
TEST(NetArena, AHugeRequestIsRefusedNotWrapped) {
  quor::andl::net_arena* arena = quor::andl::net_arena::make();
  EXPECT_NE(arena->allocate(64, 8), nullptr);
  for (std::size_t const size :
       {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - 1})
    EXPECT_THROW(arena->allocate(size, 8), std::bad_alloc) << size;
  arena->release();
}
