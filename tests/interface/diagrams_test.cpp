// The interval decision diagrams' interface, held at compile time: the
// store and its handle, the set operations and their caches, the variable
// dictionary, the state queries, the comparison restriction, action lists
// and firing. Each row takes a declaration by its exact type, so a caller
// that writes against the library's interface keeps compiling.

#include <quor/dd/al.h>
#include <quor/dd/dddict.h>
#include <quor/dd/opcache.h>
#include <quor/functions/comp.h>
#include <quor/functions/eval/colexpr_evaluator.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/idd/idd.h>
#include <quor/longint/longint.h>
#include <quor/ulist/ulist.h>

#include <gtest/gtest.h>

#include <boost/variant.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "interface/declared.h"

namespace {

using quor::aux::LongInt;
using quor::dd::AL;
using quor::dd::DDDictionary;
using quor::idd::ALEl;
using quor::idd::Idd;
using quor::ulist::UList;
using quor_interface::declared_as;
using quor_interface::takes;
using std::declval;
using std::is_same_v;
using std::uint32_t;

// --- the node record --------------------------------------------------------

using quor::idd::Node;
static_assert(is_same_v<decltype(Node::children), UList>);
static_assert(is_same_v<decltype(Node::bounds), UList>);
static_assert(is_same_v<decltype(Node::var), uint32_t>);
static_assert(std::is_default_constructible_v<Node>);

// --- the store's configuration ----------------------------------------------

using quor::idd::IDDInit;
static_assert(is_same_v<decltype(IDDInit::maxNodeNr), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::uniqueHBitNr), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::fireOpCacheBitNr), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::basicOpCacheBitNr), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::unaryOpCacheBitNr), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::statesOpCacheBitNr), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::maxstateOpCacheBitNr), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::listChunkSize), uint32_t>);
static_assert(is_same_v<decltype(IDDInit::listLimit), uint32_t>);
static_assert(declared_as<uint32_t (IDDInit::*)() const>(&IDDInit::calcApproxSize));

// --- the handle ---------------------------------------------------------------

static_assert(int(Idd::EMPTY) == 0 && int(Idd::ALL) == 1);
static_assert(int(Idd::EQUAL) == 0);
static_assert(int(Idd::NOT_EQUAL) == 1);
static_assert(int(Idd::LESS) == 2);
static_assert(int(Idd::GREATER) == 3);
static_assert(int(Idd::GREATER_EQUAL) == 4);
static_assert(int(Idd::LESS_EQUAL) == 5);

static_assert(std::is_constructible_v<Idd, Idd::Const>);
static_assert(std::is_constructible_v<Idd, unsigned int>);
static_assert(std::is_constructible_v<Idd, Idd const&>);
static_assert(std::is_constructible_v<Idd, Idd::EqType, unsigned int, unsigned int>);
static_assert(std::is_destructible_v<Idd>);
static_assert(declared_as<Idd& (Idd::*)(Idd const&)>(&Idd::operator=));
static_assert(declared_as<unsigned int (Idd::*)() const>(&Idd::getRoot));
static_assert(takes<>::member(&Idd::incRef));
static_assert(takes<>::member(&Idd::decRef));
static_assert(is_same_v<decltype(declval<Idd const&>() < declval<Idd const&>()), bool>);

// --- the store (static members of the handle) -------------------------------

static_assert(takes<DDDictionary const*, IDDInit const&>::fn(&Idd::init));
static_assert(takes<>::fn(&Idd::done));
static_assert(takes<>::fn(&Idd::gc));
// The record for reading; how it is handed out is the library's choice.
static_assert(takes<unsigned int>::fn(&Idd::getNode));
static_assert(std::is_convertible_v<decltype(Idd::getNode(0u)), Node const&>);
static_assert(declared_as<uint32_t (*)()>(&Idd::getVarNr));
static_assert(declared_as<DDDictionary const* (*)()>(&Idd::getDDDicitonary));
static_assert(takes<std::ostream&>::fn(&Idd::printStatistics));
static_assert(takes<std::ostream&>::fn(&Idd::analyseUniqueHash));

// --- set operations on handles ------------------------------------------------

static_assert(declared_as<Idd (*)(Idd const&, Idd const&)>(&quor::idd::unio));
static_assert(declared_as<Idd (*)(Idd const&, Idd const&)>(&quor::idd::intsec));
static_assert(declared_as<Idd (*)(Idd const&, Idd const&)>(&quor::idd::diff));
static_assert(declared_as<Idd (*)(Idd const&)>(&quor::idd::neg));
static_assert(declared_as<bool (*)(Idd const&, Idd const&)>(&quor::idd::isSubset));
static_assert(declared_as<bool (*)(Idd const&, Idd const&)>(&quor::idd::equal));
static_assert(declared_as<bool (*)(Idd const&)>(&quor::idd::empty));

// --- set operations on node indices -------------------------------------------

static_assert(declared_as<unsigned int (*)(Idd::EqType, unsigned int, unsigned int)>(&Idd::mkIdd_));
static_assert(declared_as<unsigned int (*)(unsigned int, unsigned int)>(&Idd::unio_));
static_assert(declared_as<unsigned int (*)(unsigned int, unsigned int)>(&Idd::intsec_));
static_assert(declared_as<unsigned int (*)(unsigned int, unsigned int)>(&Idd::diff_));
static_assert(declared_as<unsigned int (*)(unsigned int)>(&Idd::neg_));

// --- operation caches ---------------------------------------------------------

using quor::dd::AbstractOpCache;
using quor::dd::AbstractOpEntry;
using quor::dd::BasicOpCache;
using quor::dd::BasicOpEntry;
using quor::dd::FireOpCache;
using quor::dd::FireOpEntry;
using quor::dd::OpCache;
using quor::dd::StatesOpCache;
using quor::dd::StatesOpEntry;
using quor::dd::UnaryOpCache;
using quor::dd::UnaryOpEntry;

// The template's counters and its virtual destructor, for every entry kind,
// and each concrete cache a public heir of its instance, made from a bit
// number.
template <class Cache, class E>
constexpr bool cacheOf = std::is_base_of_v<OpCache<E>, Cache>&&
    std::is_convertible_v<Cache*, OpCache<E>*>&& std::has_virtual_destructor_v<OpCache<E>>&&
        std::is_constructible_v<OpCache<E>, uint32_t>&& std::is_constructible_v<Cache, uint32_t>&&
            is_same_v<decltype(OpCache<E>::bitNr), uint32_t>&&
                is_same_v<decltype(OpCache<E>::hits), uint32_t>&&
                    is_same_v<decltype(OpCache<E>::misses), uint32_t>&&
                        takes<std::ostream&>::const_member(&OpCache<E>::analyze);
static_assert(cacheOf<BasicOpCache, BasicOpEntry>);
static_assert(cacheOf<UnaryOpCache, UnaryOpEntry>);
static_assert(cacheOf<FireOpCache, FireOpEntry>);
static_assert(cacheOf<AbstractOpCache, AbstractOpEntry>);
static_assert(cacheOf<StatesOpCache, StatesOpEntry>);

static_assert(declared_as<uint32_t (AbstractOpCache::*)(quor::functions::comp::type, unsigned int)
                              const>(&AbstractOpCache::get));
static_assert(
    takes<quor::functions::comp::type, unsigned int, unsigned int>::member(&AbstractOpCache::save));

// The packed entries: their fields in 32-bit words, and the words they take.
static_assert(is_same_v<decltype(BasicOpEntry::op), uint32_t>);
static_assert(is_same_v<decltype(BasicOpEntry::first), uint32_t>);
static_assert(is_same_v<decltype(BasicOpEntry::second), uint32_t>);
static_assert(is_same_v<decltype(BasicOpEntry::result), uint32_t>);
static_assert(sizeof(BasicOpEntry) == 3 * sizeof(uint32_t));
static_assert(is_same_v<decltype(UnaryOpEntry::op), uint32_t>);
static_assert(is_same_v<decltype(UnaryOpEntry::node), uint32_t>);
static_assert(is_same_v<decltype(UnaryOpEntry::result), uint32_t>);
static_assert(sizeof(UnaryOpEntry) == 2 * sizeof(uint32_t));
static_assert(is_same_v<decltype(FireOpEntry::op), uint32_t>);
static_assert(is_same_v<decltype(FireOpEntry::node), uint32_t>);
static_assert(is_same_v<decltype(FireOpEntry::second), uint32_t>);
static_assert(is_same_v<decltype(FireOpEntry::elemId), uint32_t>);
static_assert(is_same_v<decltype(FireOpEntry::result), uint32_t>);
static_assert(sizeof(FireOpEntry) == 4 * sizeof(uint32_t));
static_assert(is_same_v<decltype(AbstractOpEntry::cmp), uint32_t>);
static_assert(is_same_v<decltype(AbstractOpEntry::node), uint32_t>);
static_assert(is_same_v<decltype(AbstractOpEntry::result), uint32_t>);
static_assert(sizeof(AbstractOpEntry) == 3 * sizeof(uint32_t));
static_assert(is_same_v<decltype(StatesOpEntry::node), uint32_t>);
static_assert(is_same_v<decltype(StatesOpEntry::value), LongInt>);

// --- the variable dictionary --------------------------------------------------

using quor::dd::BasicDictionary;

// Each virtual operation of the dictionary interface, redeclared with
// `override`: the build fails when one stops being virtual or changes.
class OverridingDictionary final : public DDDictionary {
 public:
  std::string getName(unsigned int) const override { return {}; }
  unsigned int getVar(std::string const&) const override { return 0; }
  bool checkName(std::string const&) const override { return false; }
  unsigned int getVarNr() const override { return 0; }
};

static_assert(std::is_abstract_v<DDDictionary>);
static_assert(std::has_virtual_destructor_v<DDDictionary>);
static_assert(std::is_base_of_v<DDDictionary, BasicDictionary>);
static_assert(std::is_convertible_v<BasicDictionary*, DDDictionary*>);
static_assert(std::is_constructible_v<BasicDictionary, unsigned int>);
static_assert(takes<unsigned int, std::string const&>::member(&BasicDictionary::setName));
static_assert(
    declared_as<std::string (DDDictionary::*)(unsigned int) const>(&DDDictionary::getName));
static_assert(
    declared_as<unsigned int (DDDictionary::*)(std::string const&) const>(&DDDictionary::getVar));
static_assert(
    declared_as<bool (DDDictionary::*)(std::string const&) const>(&DDDictionary::checkName));
static_assert(declared_as<unsigned int (DDDictionary::*)() const>(&DDDictionary::getVarNr));

// --- state queries and printing -----------------------------------------------

static_assert(declared_as<LongInt (*)(Idd const&)>(&quor::idd::getStateNr));
static_assert(
    declared_as<LongInt (*)(Idd const&, std::vector<bool> const&)>(&quor::idd::getMaxState));
static_assert(declared_as<LongInt (*)(Idd const&)>(&quor::idd::getMaxState));
static_assert(declared_as<Idd (*)(Idd const&)>(&quor::idd::pickState));
static_assert(declared_as<bool (*)(Idd const&)>(&quor::idd::isSingleState));
static_assert(takes<Idd const&, std::ostream&, unsigned int>::fn(&quor::idd::printStates));
static_assert(takes<Idd const&, std::ostream&>::fn(&quor::idd::printFormula));
static_assert(declared_as<std::ostream& (*)(std::ostream&, Idd const&)>(&quor::idd::operator<<));

static_assert(declared_as<LongInt (*)(unsigned int)>(&Idd::getStateNr_));
static_assert(declared_as<LongInt (*)(unsigned int, LongInt const&, std::vector<bool> const&)>(
    &Idd::getMaxState_));
static_assert(declared_as<unsigned int (*)(unsigned int, unsigned int)>(&Idd::pickState_));
static_assert(declared_as<bool (*)(unsigned int)>(&Idd::isSingleState_));
static_assert(takes<unsigned int, std::ostream&, std::string const&>::fn(&Idd::printStates_));
static_assert(takes<unsigned int, std::ostream&, std::string const&>::fn(&Idd::printFormula_));

// --- the comparison restriction -----------------------------------------------

using quor::functions::ColExprEvaluator;
using quor::functions::FunctionArgument;
using colour_value = boost::variant<bool, int, std::string>;

// One instance per comparison functor, each over the evaluator's value type.
template <template <class, class> class Cmp>
constexpr bool restricts = std::is_invocable_r_v<bool, Cmp<colour_value, void> const&,
                                                 colour_value const&, colour_value const&>&&
    declared_as<Idd (*)(Idd const&, ColExprEvaluator const&, FunctionArgument&,
                        ColExprEvaluator const&, FunctionArgument&)>(
        &Idd::abstract<Cmp<colour_value, void>, ColExprEvaluator, FunctionArgument>);
static_assert(restricts<quor::functions::G>);
static_assert(restricts<quor::functions::L>);
static_assert(restricts<quor::functions::NE>);
static_assert(restricts<quor::functions::EQ>);
static_assert(restricts<quor::functions::LE>);
static_assert(restricts<quor::functions::GE>);

// --- action lists -------------------------------------------------------------

using quor::idd::ActionType;
static_assert(int(ActionType::NOP) == 0);
static_assert(int(ActionType::SHIFT) == 1);
static_assert(int(ActionType::ASSIGN) == 2);

static_assert(std::is_default_constructible_v<ALEl>);
static_assert(is_same_v<decltype(ALEl::var), uint32_t>);
static_assert(is_same_v<decltype(ALEl::lo), uint32_t>);
static_assert(is_same_v<decltype(ALEl::hi), uint32_t>);
static_assert(is_same_v<decltype(ALEl::type), ActionType>);
static_assert(is_same_v<decltype(ALEl::shift), std::int32_t>);
static_assert(is_same_v<decltype(ALEl::assignLo), uint32_t>);
static_assert(is_same_v<decltype(ALEl::assignHi), uint32_t>);
static_assert(is_same_v<decltype(ALEl::marker), bool>);
static_assert(is_same_v<decltype(ALEl::id), uint32_t>);
static_assert(takes<unsigned int>::member(&ALEl::setId));
static_assert(takes<ALEl&>::member(&ALEl::swap));
static_assert(declared_as<bool (ALEl::*)() const>(&ALEl::checkIntegrity));
static_assert(takes<ALEl&>::const_member(&ALEl::initAL));
static_assert(takes<ALEl&>::const_member(&ALEl::initRevAL));
// Whether hash is const is left open: a caller calls it on its element.
static_assert(std::is_invocable_v<decltype(&ALEl::hash), ALEl&, unsigned long&>);
static_assert(takes<std::ostream&>::const_member(&ALEl::output));

using action_list = AL<ALEl>;
static_assert(std::is_constructible_v<action_list, unsigned int>);
static_assert(std::is_destructible_v<action_list>);
static_assert(declared_as<unsigned int (action_list::*)() const>(&action_list::size));
static_assert(declared_as<ALEl& (action_list::*)(unsigned int)>(&action_list::operator[]));
static_assert(takes<unsigned int>::const_member(&action_list::operator[]));
static_assert(std::is_convertible_v<decltype(declval<action_list const&>()[0u]), ALEl const&>);
// The array for the firing operations, which take it as ALEl const*.
static_assert(takes<>::const_member(&action_list::getRep));
static_assert(std::is_convertible_v<decltype(declval<action_list const&>().getRep()), ALEl const*>);
static_assert(declared_as<unsigned int (*)()>(&action_list::genId));
static_assert(declared_as<bool (action_list::*)() const>(&action_list::checkIntegrity));
static_assert(declared_as<unsigned long (action_list::*)() const>(&action_list::hash));
static_assert(takes<std::ostream&>::const_member(&action_list::output));

static_assert(declared_as<UList* (*)(action_list const&)>(&quor::dd::genVarList));
static_assert(declared_as<action_list* (*)(action_list const&)>(&quor::dd::genRevAL));
static_assert(declared_as<action_list* (*)(action_list const&, UList&)>(&quor::dd::genExtAL));

// --- firing operations --------------------------------------------------------

static_assert(declared_as<Idd (*)(Idd const&, action_list const*)>(&quor::idd::fireAL));
static_assert(declared_as<Idd (*)(Idd const&, action_list const*)>(&quor::idd::unbFireAL));
static_assert(
    declared_as<Idd (*)(Idd const&, Idd const&, action_list const*)>(&quor::idd::fireUnioAL));
static_assert(declared_as<Idd (*)(Idd const&, action_list const*)>(&quor::idd::fireFixpAL));
static_assert(
    declared_as<Idd (*)(Idd const&, Idd const&, action_list const*)>(&quor::idd::fireStatesLim));

static_assert(declared_as<unsigned int (*)(unsigned int, ALEl const*)>(&Idd::fireAL_));
static_assert(declared_as<unsigned int (*)(unsigned int, ALEl const*)>(&Idd::unbFireAL_));
static_assert(
    declared_as<unsigned int (*)(unsigned int, unsigned int, ALEl const*)>(&Idd::fireUnioAL_));
static_assert(declared_as<unsigned int (*)(unsigned int, ALEl const*)>(&Idd::fireFixpAL_));

// The dictionary's operations in the slots the library gives them; its two
// destructors follow them.
TEST(DiagramsInterface, DictionaryKeepsItsVirtualSlots) {
  if (!quor_interface::kReadsVirtualSlots) GTEST_SKIP() << "slots read under the Itanium ABI only";
  using quor_interface::virtual_slot;
  EXPECT_EQ(virtual_slot(&DDDictionary::getName), 0);
  EXPECT_EQ(virtual_slot(&DDDictionary::getVar), 1);
  EXPECT_EQ(virtual_slot(&DDDictionary::checkName), 2);
  EXPECT_EQ(virtual_slot(&DDDictionary::getVarNr), 3);
}

}  // namespace

// DEVIATION
// Kept in quor::idd::detail (quor/idd/detail/store.h), because they take
// node indices on trust: mark or unMark of an index that names no live node
// (a freed one, one past the table, or with no store set up) reads and
// writes outside the node table or puts a free node back into the unique
// table at the next collection, and insert makes a node over whatever
// children it is given and hands it out with no reference, so that the next
// collection frees it under the caller. Their forms as static members:
#if 0
static_assert(quor_interface::declared_as<unsigned int (*)(unsigned int, quor::ulist::UList const&,
                                                           quor::ulist::UList const&)>(
    &quor::idd::Idd::insert));
static_assert(quor_interface::takes<unsigned int>::fn(&quor::idd::Idd::mark));
static_assert(quor_interface::takes<unsigned int>::fn(&quor::idd::Idd::unMark));
#endif

// DEVIATION
// Kept private, because it skips what abstract does first: it walks from a
// node index and a list of relevant variables taken on trust (an index that
// names no live node, or a list shorter than the variable count, reads
// outside the node table or the list), without the argument vectors sized
// for every variable, without the collection and rerun when nodes run out,
// and returns a node no handle holds. Its form as a public member:
#if 0
static_assert(quor_interface::declared_as<unsigned int (*)(
                  unsigned int, quor::functions::ColExprEvaluator const&,
                  quor::functions::FunctionArgument&, quor::functions::ColExprEvaluator const&,
                  quor::functions::FunctionArgument&, std::vector<bool> const&, unsigned int,
                  unsigned int)>(
    &quor::idd::Idd::abstract_<quor::functions::EQ<boost::variant<bool, int, std::string>, void>,
                               quor::functions::ColExprEvaluator,
                               quor::functions::FunctionArgument>));
#endif
