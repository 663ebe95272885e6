// The coloured net unfolder's interface, held at compile time: the unfolder
// and its base, the guard representation with its path walk, and the
// translation of guards into diagrams. Each row takes a declaration by its
// exact type, so a caller that writes against the library's interface keeps
// compiling.

#include <quor/andl/net.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/functions/function_registry.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "interface/declared.h"

namespace {

using quor::andl::Net;
using quor::andl::Place;
using quor::andl::Transition;
using quor::colexpr::colexpr_node;
using quor::colexpr::environment;
using quor::idd::Idd;
using quor::unfolding::col_expr_idd_constraint_generator;
using quor::unfolding::idd_constraint;
using quor::unfolding::idd_guard_representation;
using quor::unfolding::idd_path_iterator;
using quor::unfolding::net_unfolder_base;
using quor_interface::declared_as;
using quor_interface::takes;
using std::declval;
using std::is_same_v;
using std::uint32_t;

using expression = quor::misc::expression<colexpr_node>;
using unfolder = quor::unfolding::net_unfolder<idd_guard_representation>;

// --- the unfolder's base ------------------------------------------------------

// Each virtual operation of the base, redeclared with `override`: the build
// fails when one stops being virtual or changes its signature.
class OverridingUnfolder final : public net_unfolder_base {
 public:
  void operator()(bool, bool) override {}
  std::shared_ptr<Net> result() override { return input_; }

  // The coloured input net, as every unfolder sees it.
  static_assert(is_same_v<decltype(input_), std::shared_ptr<Net>>);
};

static_assert(std::is_abstract_v<net_unfolder_base>);

// --- the unfolder -------------------------------------------------------------

static_assert(std::is_base_of_v<net_unfolder_base, unfolder>);
static_assert(std::is_convertible_v<unfolder*, net_unfolder_base*>);
static_assert(
    std::is_constructible_v<unfolder, std::shared_ptr<Net>, quor::functions::FunctionRegistry&>);
static_assert(std::is_destructible_v<unfolder>);
static_assert(declared_as<void (unfolder::*)(bool, bool)>(&unfolder::operator()));
static_assert(declared_as<std::shared_ptr<Net> (unfolder::*)()>(&unfolder::result));
static_assert(declared_as<expression (unfolder::*)(std::string const&)>(&unfolder::parseExpr));

// --- place unfolding ----------------------------------------------------------

static_assert(
    declared_as<uint32_t (unfolder::*)(std::shared_ptr<Place>, bool)>(&unfolder::unfoldPlace));
static_assert(takes<expression&, std::string>::member(&unfolder::flatExpression));

// --- transition unfolding -----------------------------------------------------

// Two ints, the transitions added and the arcs made, in this order.
using unfold_counts =
    decltype(declval<unfolder&>().unfoldTransition(declval<std::shared_ptr<Transition>>(), true));
static_assert(takes<std::shared_ptr<Transition>, bool>::member(&unfolder::unfoldTransition));
static_assert(std::tuple_size_v<unfold_counts> == 2);
static_assert(is_same_v<std::tuple_element_t<0, unfold_counts>, int>);
static_assert(is_same_v<std::tuple_element_t<1, unfold_counts>, int>);

// --- the guard representation -------------------------------------------------

static_assert(std::is_constructible_v<idd_guard_representation, std::vector<expression>&,
                                      environment&, std::vector<std::string>&, bool>);
static_assert(std::is_destructible_v<idd_guard_representation>);
static_assert(declared_as<idd_guard_representation* (idd_guard_representation::*)()>(
    &idd_guard_representation::next));
static_assert(is_same_v<decltype(declval<idd_guard_representation&>().bindingValue(
                            declval<std::string const&>())),
                        uint32_t>);
static_assert(is_same_v<decltype(idd_guard_representation::guards_), std::vector<expression>&>);
static_assert(is_same_v<decltype(idd_guard_representation::env_), environment&>);
static_assert(is_same_v<decltype(idd_guard_representation::vars_), std::vector<std::string>&>);
static_assert(is_same_v<decltype(idd_guard_representation::solution_), Idd>);
static_assert(is_same_v<decltype(idd_guard_representation::guardCount_), int>);
static_assert(is_same_v<decltype(idd_guard_representation::nonEmpty_), bool>);
// Place unfolding reads the mode; whether it may be written is left open.
static_assert(
    is_same_v<std::remove_const_t<decltype(idd_guard_representation::complement_)>, bool>);

// --- the walk over the paths of a diagram -------------------------------------

using path_state = idd_path_iterator::state;
static_assert(
    is_same_v<decltype(idd_path_iterator::stack_), std::vector<std::shared_ptr<path_state>>>);
static_assert(is_same_v<decltype(idd_path_iterator::depth_), int>);
static_assert(takes<>::member(&idd_path_iterator::makeStep));
// A level is made from a node index (std::make_shared).
static_assert(std::is_constructible_v<path_state, uint32_t>);
static_assert(is_same_v<decltype(path_state::node_), uint32_t>);
static_assert(is_same_v<decltype(path_state::current_), uint32_t>);
static_assert(is_same_v<decltype(path_state::expanded_), bool>);
// Positions in the node's lists; their kind is the library's choice.
static_assert(std::is_object_v<decltype(path_state::boundPos_)>);
static_assert(std::is_object_v<decltype(path_state::childPos_)>);

// --- the translation of guards --------------------------------------------------

static_assert(
    std::is_base_of_v<quor::misc::const_parameterized_operation<idd_constraint, environment>,
                      col_expr_idd_constraint_generator>);
static_assert(std::is_base_of_v<quor::misc::const_operation<idd_constraint>,
                                col_expr_idd_constraint_generator>);
static_assert(std::is_convertible_v<col_expr_idd_constraint_generator*,
                                    quor::misc::const_operation<idd_constraint>*>);
static_assert(std::is_constructible_v<col_expr_idd_constraint_generator, environment&, Idd const&>);
static_assert(std::has_virtual_destructor_v<col_expr_idd_constraint_generator>);

// The generator's virtual operations, redeclared with `override`.
class OverridingGenerator final : public col_expr_idd_constraint_generator {
 public:
  using col_expr_idd_constraint_generator::col_expr_idd_constraint_generator;
  ~OverridingGenerator() override = default;
  idd_constraint pre_order(colexpr_node const& node) override {
    return col_expr_idd_constraint_generator::pre_order(node);
  }
  idd_constraint post_order(colexpr_node const& node) override {
    return col_expr_idd_constraint_generator::post_order(node);
  }
  idd_constraint in_order(colexpr_node const& node) override {
    return col_expr_idd_constraint_generator::in_order(node);
  }
};

static_assert(
    is_same_v<
        decltype(declval<quor::misc::visitor_complete_tree<col_expr_idd_constraint_generator>&>()
                     .visit_(declval<colexpr_node const&>())),
        idd_constraint>);
// An operand is taken by value and consumed.
static_assert(takes<idd_constraint>::member(&idd_constraint::put));
static_assert(
    std::is_invocable_v<decltype(&idd_constraint::finish), idd_constraint&, idd_constraint>);
// The diagram of an integer colour set, called with the variable and the set.
static_assert(
    is_same_v<decltype(quor::unfolding::makeIdd(0u, declval<quor::ds::IntSet const&>())), Idd>);

// The slots callers compiled against the library call through: the
// unfolder base's two operations (it has no virtual destructor), and the
// generator's three after its two destructors.
TEST(UnfoldingInterface, OperationsKeepTheirVirtualSlots) {
  if (!quor_interface::kReadsVirtualSlots) GTEST_SKIP() << "slots read under the Itanium ABI only";
  using quor_interface::virtual_slot;
  EXPECT_EQ(virtual_slot(&net_unfolder_base::operator()), 0);
  EXPECT_EQ(virtual_slot(&net_unfolder_base::result), 1);
  EXPECT_EQ(virtual_slot(&col_expr_idd_constraint_generator::pre_order), 2);
  EXPECT_EQ(virtual_slot(&col_expr_idd_constraint_generator::post_order), 3);
  EXPECT_EQ(virtual_slot(&col_expr_idd_constraint_generator::in_order), 4);
}

}  // namespace

// A finished child is handed over by value.
static_assert(takes<idd_constraint>::member(&idd_constraint::finish));

// Colour functions inlined in an expression of no named element, and the
// diagram of a variable's set without a colour-set name.
static_assert(takes<expression&>::member(&unfolder::substituteColorFunctions));
static_assert(
    declared_as<Idd (*)(unsigned int, quor::ds::IntSet const&)>(&quor::unfolding::makeIdd));

// The complement mode, a plain bool like the representation's other fields.
static_assert(is_same_v<decltype(idd_guard_representation::complement_), bool>);

// The fields a caller reads after a walk: the node kind the constraint
// translates and its diagram.
static_assert(is_same_v<decltype(idd_constraint::kind_), quor::colexpr::Symbol::TType>);
static_assert(is_same_v<decltype(idd_constraint::diagram_), Idd>);

// DEVIATION
// Kept private, because made outside the driver these steps would skip the
// size check and the memory estimate it runs before any of them, letting a
// caller make unfolded places and arcs past the limit the unfolder refuses
// (and they now run on the tables the driver builds once per coloured
// transition, which a caller has no way to make). The forms they would have:
#if 0
// UnfoldedPlace, conditionInfo and updateInfo are the unfolder's shared
// types; the tree keeps them in private headers (src/quor/unfolding/
// unfolded_places.h, unfolding_work.h) with other members.
using places_map = std::map<std::string, quor::unfolding::UnfoldedPlace,
                            alnat::alphanum_less<std::string>>;
static_assert(is_same_v<decltype(quor::unfolding::UnfoldedPlace::connected), uint32_t>);
static_assert(is_same_v<decltype(quor::unfolding::UnfoldedPlace::place), std::shared_ptr<Place>>);
static_assert(is_same_v<decltype(quor::unfolding::conditionInfo::place_), std::string>);
static_assert(is_same_v<decltype(quor::unfolding::conditionInfo::type_), quor::andl::CondType>);
static_assert(is_same_v<decltype(quor::unfolding::conditionInfo::terms_),
                        std::vector<quor::colexpr::col_expr_expression_collector::expression_repr>>);
static_assert(is_same_v<decltype(quor::unfolding::updateInfo::place_), std::string>);
static_assert(is_same_v<decltype(quor::unfolding::updateInfo::type_), quor::andl::UpdateType>);
static_assert(is_same_v<decltype(quor::unfolding::updateInfo::terms_),
                        std::vector<quor::colexpr::col_expr_expression_collector::expression_repr>>);
// The members of place, arc and rate unfolding; the tree has them in its
// private implementation, not in the unfolder's class.
static_assert(declared_as<int (unfolder::*)(idd_guard_representation&, std::string,
                                            quor::andl::PlType, bool, expression, environment&,
                                            expression, quor::andl::builder&, places_map&, bool)>(
    &unfolder::createPlaces));
static_assert(declared_as<void (unfolder::*)(
                  std::unique_ptr<std::list<std::shared_ptr<quor::andl::Condition>>>&,
                  std::vector<quor::unfolding::conditionInfo>&, std::set<std::string>&,
                  std::set<std::string>&)>(&unfolder::unfoldArcs));
static_assert(declared_as<void (unfolder::*)(
                  std::unique_ptr<std::list<std::shared_ptr<quor::andl::Update>>>&,
                  std::vector<quor::unfolding::updateInfo>&, std::set<std::string>&,
                  std::set<std::string>&)>(&unfolder::unfoldArcs));
static_assert(declared_as<int (unfolder::*)(std::shared_ptr<Transition>,
                                            quor::unfolding::conditionInfo&, environment&,
                                            places_map&, bool, bool)>(&unfolder::createCondition));
static_assert(declared_as<int (unfolder::*)(std::shared_ptr<Transition>,
                                            quor::unfolding::updateInfo&, environment&,
                                            places_map&, bool, bool)>(&unfolder::createUpdate));
static_assert(declared_as<void (unfolder::*)(std::shared_ptr<Transition>, std::string const&,
                                             environment&, places_map&)>(
    &unfolder::createTransitionRate));
#endif

// The translation's text is a std::string, however it is built inside.
static_assert(is_same_v<decltype(quor::unfolding::idd_constraint::text_), std::string>);

// DEVIATION
// Kept, because an unfolder deleted through the base, or a class derived
// from net_unfolder deleted through it, would be deleted with undefined
// behaviour (neither destructor is virtual): the base's destructor is
// protected and the unfolder final, so that an unfolder is destroyed
// through its own type. The documented forms:
#if 0
static_assert(std::is_destructible_v<net_unfolder_base>);
static_assert(!std::is_final_v<unfolder>);
#endif

// DEVIATION
// Kept, because the empty set of values as terminal 1 would admit every
// value of the variable, so that a variable of an empty colour set would
// open every binding instead of none: makeIdd of a set without intervals is
// the empty diagram, not terminal 1. Its row is in
// unfolding_meaning_test.cpp.
#if 0
TEST(UnfoldingInterface, DiagramOfAnEmptySetIsTerminalOne) {
  EXPECT_EQ(quor::unfolding::makeIdd(0u, quor::ds::IntSet()).getRoot(), Idd::ALL);
}
#endif
