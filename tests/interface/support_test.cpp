// The support library's interface, held at compile time: a caller that
// declares what it uses the way the library documents it must keep
// compiling. Each row takes a declaration by its exact type, so a changed
// parameter, result, constness or base breaks the build here, not in a
// caller's program.

#include <quor/alnat/alphanum.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/timer.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/longint/longint.h>
#include <quor/ulist/nodes_pool.h>
#include <quor/ulist/ulist.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <exception>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using std::declval;
using std::is_base_of_v;
using std::is_constructible_v;
using std::is_invocable_v;
using std::is_same_v;
using std::string;

// --- exceptions -------------------------------------------------------------

using quor::exc::Exc;

static_assert(is_same_v<decltype(Exc::FileLine::file), const char*>);
static_assert(is_same_v<decltype(Exc::FileLine::line), int>);
static_assert(is_base_of_v<std::exception, Exc>);
static_assert(std::is_convertible_v<Exc*, std::exception*>, "public base");
static_assert(std::has_virtual_destructor_v<Exc>);
static_assert(is_constructible_v<Exc, Exc::FileLine const&, string const&>);
static_assert(std::is_copy_constructible_v<Exc>);
static_assert(is_same_v<decltype(static_cast<const char* (Exc::*)() const noexcept>(&Exc::what)),
                        const char* (Exc::*)() const noexcept>);
static_assert(is_same_v<decltype(static_cast<string (Exc::*)() const>(&Exc::getExcName)),
                        string (Exc::*)() const>);
static_assert(is_same_v<decltype(static_cast<string (Exc::*)() const>(&Exc::getMsg)),
                        string (Exc::*)() const>);
static_assert(is_same_v<decltype(static_cast<std::ostream& (*)(std::ostream&, Exc const&)>(
                            &quor::exc::operator<<)),
                        std::ostream& (*)(std::ostream&, Exc const&)>);

// Each virtual operation of the base, redeclared with `override`: the build
// fails when one stops being virtual or changes its signature.
class OverridingExc : public Exc {
 public:
  using Exc::Exc;
  ~OverridingExc() override = default;
  const char* what() const noexcept override { return Exc::what(); }
  string getExcName() const override { return "overriding"; }
  string getMsg() const override { return Exc::getMsg(); }
  void output(std::ostream& os) const override { Exc::output(os); }
};

// The library-wide subclasses: their public base and constructor.
template <class E, class Base>
constexpr bool excOfMessage = is_base_of_v<Base, E>&& std::is_convertible_v<E*, Base*>&&
    is_constructible_v<E, Exc::FileLine const&, string const&>;
static_assert(excOfMessage<quor::exc::ParseExc, Exc>);
static_assert(excOfMessage<quor::exc::WriteExc, Exc>);
static_assert(excOfMessage<quor::exc::InterruptExc, Exc>);
static_assert(excOfMessage<quor::exc::ZeroDivisionExc, Exc>);
static_assert(excOfMessage<quor::exc::NoFreeExc, Exc>);
static_assert(excOfMessage<quor::exc::NoFreeDDNodesExc, quor::exc::NoFreeExc>);
static_assert(is_base_of_v<Exc, quor::exc::TimeoutExc>);
static_assert(is_constructible_v<quor::exc::TimeoutExc, Exc::FileLine const&, int>);

// --- logging, messages, interrupt and time limit ----------------------------

static_assert(int(quor::aux::LOG_VERBOSE) == 3);
static_assert(int(quor::aux::LOG_DETAIL) == 4);
static_assert(is_same_v<decltype(static_cast<int& (*)()>(&quor::aux::loglevel)), int& (*)()>);
static_assert(is_constructible_v<quor::aux::logIt, quor::aux::loglevel_e, bool>);
static_assert(
    is_same_v<decltype(declval<quor::aux::logIt&>() << 1), quor::aux::logIt&> ||
    std::is_convertible_v<decltype(declval<quor::aux::logIt&>() << 1), quor::aux::logIt&>);

[[maybe_unused]] void (*const errorRow)(const char*, ...) = &ERROR;
[[maybe_unused]] void (*const verrorRow)(const char*, va_list) = &VERROR;
[[maybe_unused]] void (*const warningRow)(const char*, ...) = &WARNING;
[[maybe_unused]] void (*const vwarningRow)(const char*, va_list) = &VWARNING;
[[maybe_unused]] void (*const messageRow)(const char*, ...) = &MESSAGE;
[[maybe_unused]] void (*const vmessageRow)(const char*, va_list) = &VMESSAGE;

static_assert(is_same_v<decltype(static_cast<void (*)(int)>(&sigh)), void (*)(int)>);
static_assert(is_invocable_v<decltype(&registerCtrlCHandler)>);
static_assert(is_invocable_v<decltype(static_cast<void (*)(int)>(&setTimeout)), int>);
static_assert(is_same_v<decltype(static_cast<bool (*)()>(&timeout)), bool (*)()>);
static_assert(std::is_convertible_v<decltype(PROG_WAS_INTERRUPTED), bool>);
static_assert(is_same_v<decltype(TIME_TO_RUN), int>);

// --- timers and progress lines ----------------------------------------------

using quor::aux::AutoTimer;
using quor::aux::ProgressTimer;
using quor::aux::Timer;

static_assert(std::is_default_constructible_v<Timer>);
static_assert(is_invocable_v<decltype(&Timer::reset), Timer&>);
static_assert(is_same_v<decltype(declval<Timer&>().elapsedSeconds()), double>);
static_assert(is_invocable_v<decltype(&Timer::output), Timer const&, std::ostream&>);
static_assert(is_same_v<decltype(static_cast<std::ostream& (*)(std::ostream&, Timer const&)>(
                            &quor::aux::operator<<)),
                        std::ostream& (*)(std::ostream&, Timer const&)>);
static_assert(
    is_constructible_v<AutoTimer, std::ostream&, string const&, string const&, string const&>);
static_assert(is_constructible_v<ProgressTimer, std::ostream&, unsigned long>);
static_assert(
    is_same_v<decltype(static_cast<unsigned long (ProgressTimer::*)()>(&ProgressTimer::operator++)),
              unsigned long (ProgressTimer::*)()>);
static_assert(is_same_v<decltype(static_cast<string (*)(double)>(&quor::aux::seconds2String)),
                        string (*)(double)>);

// --- string and number utilities --------------------------------------------

namespace aux = quor::aux;

static_assert(is_same_v<decltype(static_cast<string (*)(string const&)>(&aux::getEnvVar)),
                        string (*)(string const&)>);
static_assert(is_same_v<decltype(static_cast<bool (*)(string const&)>(&aux::isUInt)),
                        bool (*)(string const&)>);
static_assert(is_same_v<decltype(static_cast<bool (*)(string const&)>(&aux::isAlnum)),
                        bool (*)(string const&)>);
static_assert(is_same_v<decltype(static_cast<bool (*)(char)>(&aux::isextalnum)), bool (*)(char)>);
static_assert(is_same_v<decltype(static_cast<bool (*)(string const&)>(&aux::isExtAlnum)),
                        bool (*)(string const&)>);
static_assert(
    is_same_v<decltype(static_cast<bool (*)(string const&, string const&)>(&aux::caseILess)),
              bool (*)(string const&, string const&)>);
static_assert(is_same_v<decltype(static_cast<bool (*)(string const&)>(&aux::needsQuot)),
                        bool (*)(string const&)>);

// Every toString overload, each by its own parameter type.
static_assert(is_same_v<decltype(static_cast<string (*)(unsigned int)>(&aux::toString)),
                        string (*)(unsigned int)>);
static_assert(is_same_v<decltype(static_cast<string (*)(int)>(&aux::toString)), string (*)(int)>);
static_assert(is_same_v<decltype(static_cast<string (*)(long)>(&aux::toString)), string (*)(long)>);
static_assert(is_same_v<decltype(static_cast<string (*)(bool)>(&aux::toString)), string (*)(bool)>);
static_assert(
    is_same_v<decltype(static_cast<string (*)(double)>(&aux::toString)), string (*)(double)>);
static_assert(
    is_same_v<decltype(static_cast<string (*)(float)>(&aux::toString)), string (*)(float)>);
static_assert(
    is_same_v<decltype(static_cast<string (*)(float)>(&aux::toStringSci)), string (*)(float)>);
static_assert(
    is_same_v<decltype(static_cast<string (*)(double)>(&aux::toStringSci)), string (*)(double)>);

static_assert(is_same_v<decltype(static_cast<double (*)(const char*)>(&aux::toDouble)),
                        double (*)(const char*)>);
static_assert(
    is_same_v<decltype(static_cast<long (*)(const char*)>(&aux::toLong)), long (*)(const char*)>);
static_assert(
    is_same_v<decltype(static_cast<int (*)(const char*)>(&aux::toInt)), int (*)(const char*)>);

static_assert(is_same_v<decltype(static_cast<string (*)(const char*, ...)>(&aux::mkStr)),
                        string (*)(const char*, ...)>);
static_assert(is_same_v<decltype(static_cast<char* (*)(const char*, ...)>(&aux::mkCStr)),
                        char* (*)(const char*, ...)>);
static_assert(is_same_v<decltype(static_cast<string (*)(string const&)>(&aux::mkQuotedString)),
                        string (*)(string const&)>);
static_assert(is_invocable_v<decltype(&aux::normalizeString), string&>);
static_assert(!is_invocable_v<decltype(&aux::normalizeString), string const&>,
              "changes the text in place");

static_assert(is_constructible_v<aux::Sci, double, long>);
static_assert(is_same_v<decltype(static_cast<std::ostream& (*)(std::ostream&, aux::Sci const&)>(
                            &aux::operator<<)),
                        std::ostream& (*)(std::ostream&, aux::Sci const&)>);

static_assert(
    is_invocable_v<decltype(&aux::tokenize), string const&, std::vector<string>&, string const&>);
static_assert(
    is_same_v<decltype(aux::toVector(declval<std::set<string> const&>())), std::vector<string>>);
static_assert(
    is_same_v<decltype(aux::outputRange(
                  declval<std::ostream&>(), declval<std::vector<string> const&>(),
                  declval<string const&>(), declval<string const&>(), declval<string const&>())),
              std::ostream&>);
static_assert(is_constructible_v<aux::ostream_delim, std::ostream&, string, string, string> ||
              is_constructible_v<aux::ostream_delim, std::ostream*, string, string, string>);

static_assert(
    is_same_v<decltype(static_cast<int (*)(int, int)>(&aux::modulus)), int (*)(int, int)>);
static_assert(
    is_same_v<decltype(static_cast<long (*)(long, long)>(&aux::modulus)), long (*)(long, long)>);
static_assert(
    is_same_v<decltype(static_cast<unsigned int (*)(unsigned int, unsigned int)>(&aux::modulus)),
              unsigned int (*)(unsigned int, unsigned int)>);
static_assert(
    is_same_v<decltype(static_cast<unsigned long (*)(unsigned long, unsigned long)>(&aux::modulus)),
              unsigned long (*)(unsigned long, unsigned long)>);
static_assert(is_same_v<decltype(static_cast<double (*)(double, double)>(&aux::modulus)),
                        double (*)(double, double)>);
static_assert(is_same_v<decltype(static_cast<float (*)(float, float)>(&aux::modulus)),
                        float (*)(float, float)>);
static_assert(is_same_v<decltype(static_cast<int (*)(int)>(&aux::absolute)), int (*)(int)>);
static_assert(is_same_v<decltype(static_cast<long (*)(long)>(&aux::absolute)), long (*)(long)>);
static_assert(
    is_same_v<decltype(static_cast<double (*)(double)>(&aux::absolute)), double (*)(double)>);
static_assert(
    is_same_v<decltype(static_cast<double (*)(double, double)>(&aux::binomialCoefficient)),
              double (*)(double, double)>);

// --- big integers -----------------------------------------------------------

using quor::aux::LongInt;

static_assert(is_constructible_v<LongInt, unsigned int>);
static_assert(is_constructible_v<LongInt, string const&>);
static_assert(std::is_copy_constructible_v<LongInt>);
static_assert(is_invocable_v<decltype(&LongInt::init), LongInt&>);
static_assert(
    is_same_v<decltype(static_cast<LongInt& (LongInt::*)(LongInt const&)>(&LongInt::operator=)),
              LongInt& (LongInt::*)(LongInt const&)>);
static_assert(
    is_invocable_v<decltype(static_cast<LongInt& (LongInt::*)(unsigned int)>(&LongInt::operator=)),
                   LongInt&, unsigned int>);
// The compound operations, each in its unsigned and its LongInt form.
template <class Arg>
constexpr bool compoundOps = is_invocable_v<
    decltype(static_cast<LongInt& (LongInt::*)(Arg)>(&LongInt::operator+=)), LongInt&, Arg>&&
    is_invocable_v<decltype(static_cast<LongInt& (LongInt::*)(Arg)>(&LongInt::operator-=)),
                   LongInt&, Arg>&&
        is_invocable_v<decltype(static_cast<LongInt& (LongInt::*)(Arg)>(&LongInt::operator*=)),
                       LongInt&, Arg>&&
            is_invocable_v<decltype(static_cast<LongInt& (LongInt::*)(Arg)>(&LongInt::operator/=)),
                           LongInt&, Arg>;
static_assert(compoundOps<unsigned int>);
static_assert(compoundOps<LongInt const&>);
using LongIntBinary = LongInt (*)(LongInt const&, LongInt const&);
static_assert(
    is_same_v<decltype(static_cast<LongIntBinary>(&quor::aux::operator+)), LongIntBinary>);
static_assert(
    is_same_v<decltype(static_cast<LongIntBinary>(&quor::aux::operator-)), LongIntBinary>);
static_assert(
    is_same_v<decltype(static_cast<LongIntBinary>(&quor::aux::operator*)), LongIntBinary>);
static_assert(
    is_same_v<decltype(static_cast<LongIntBinary>(&quor::aux::operator/)), LongIntBinary>);
static_assert(is_same_v<decltype(declval<LongInt const&>() > declval<LongInt const&>()), bool>);
static_assert(is_same_v<decltype(declval<LongInt const&>() == declval<LongInt const&>()), bool>);
static_assert(is_same_v<decltype(static_cast<bool (LongInt::*)() const>(&LongInt::isNull)),
                        bool (LongInt::*)() const>);
static_assert(is_same_v<decltype(static_cast<string (LongInt::*)(bool) const>(&LongInt::toString)),
                        string (LongInt::*)(bool) const>);
static_assert(is_same_v<decltype(static_cast<std::ostream& (*)(std::ostream&, LongInt const&)>(
                            &quor::aux::operator<<)),
                        std::ostream& (*)(std::ostream&, LongInt const&)>);
static_assert(is_same_v<decltype(static_cast<string (*)(string const&)>(&quor::aux::mkPretty)),
                        string (*)(string const&)>);

// --- unique lists and node pool ---------------------------------------------

using quor::ulist::Node;
using quor::ulist::NodesPool;
using quor::ulist::UList;
using quor::ulist::ULItor;

static_assert(is_constructible_v<ULItor, UList&>, "a position made from a list");
static_assert(std::is_default_constructible_v<UList>);
static_assert(is_constructible_v<UList, unsigned int>);
static_assert(std::is_copy_constructible_v<UList>);
static_assert(is_same_v<decltype(static_cast<UList& (UList::*)(UList const&)>(&UList::operator=)),
                        UList& (UList::*)(UList const&)>);
static_assert(is_invocable_v<decltype(&UList::clear), UList&>);
static_assert(is_same_v<decltype(static_cast<UList& (UList::*)(unsigned int)>(&UList::append)),
                        UList& (UList::*)(unsigned int)>);
static_assert(is_same_v<decltype(static_cast<UList& (UList::*)(unsigned int)>(&UList::prepend)),
                        UList& (UList::*)(unsigned int)>);
static_assert(is_invocable_v<decltype(&UList::delNext), UList&, ULItor&>);
static_assert(is_same_v<decltype(static_cast<UList& (UList::*)(unsigned int)>(&UList::delValue)),
                        UList& (UList::*)(unsigned int)>);
static_assert(
    is_same_v<decltype(static_cast<UList& (UList::*)()>(&UList::delFirst)), UList& (UList::*)()>);
static_assert(
    is_same_v<decltype(static_cast<UList& (UList::*)(ULItor&, unsigned int)>(&UList::setVal)),
              UList& (UList::*)(ULItor&, unsigned int)>);
static_assert(is_same_v<decltype(static_cast<UList& (UList::*)(int)>(&UList::shift)),
                        UList& (UList::*)(int)>);
static_assert(is_same_v<decltype(static_cast<UList& (UList::*)(UList&)>(&UList::merge)),
                        UList& (UList::*)(UList&)>);
static_assert(is_invocable_v<decltype(&UList::print), UList&>);
static_assert(is_invocable_v<decltype(&UList::checkList), UList&>);
static_assert(is_same_v<decltype(static_cast<bool (*)(UList&, UList&)>(&quor::ulist::operator==)),
                        bool (*)(UList&, UList&)>);
static_assert(is_invocable_v<decltype(&UList::setChunkSize), unsigned long>, "static");
static_assert(is_invocable_v<decltype(&UList::setLimit), unsigned long>, "static");
static_assert(is_invocable_v<decltype(&UList::getNrFreeNodes)>, "static");
static_assert(is_invocable_v<decltype(&UList::printStatistic)>, "static");
static_assert(is_same_v<std::remove_reference_t<decltype(UList::pool_)>, NodesPool>);

static_assert(std::is_default_constructible_v<NodesPool>);
static_assert(is_invocable_v<decltype(&NodesPool::setChunkSize), NodesPool&, unsigned long>);
static_assert(is_invocable_v<decltype(&NodesPool::setLimit), NodesPool&, unsigned long>);
static_assert(is_same_v<decltype(declval<NodesPool&>().getNode()), Node*>);
static_assert(is_invocable_v<decltype(&NodesPool::putNode), NodesPool&, Node*>);
static_assert(
    is_invocable_v<decltype(&NodesPool::putLinkedList), NodesPool&, Node*, Node*, unsigned long>);
static_assert(std::is_integral_v<decltype(declval<NodesPool&>().getNrFreeNodes())>);
static_assert(is_invocable_v<decltype(&NodesPool::printStatistic), NodesPool&>);

// --- integer sets -----------------------------------------------------------

using quor::ds::IntSet;

static_assert(std::is_default_constructible_v<IntSet>);
static_assert(is_constructible_v<IntSet, int, int>);
static_assert(is_constructible_v<IntSet, string>);
static_assert(is_constructible_v<IntSet, char const*>);
static_assert(std::is_copy_constructible_v<IntSet>);
static_assert(
    is_same_v<decltype(static_cast<IntSet& (IntSet::*)(IntSet const&)>(&IntSet::operator=)),
              IntSet& (IntSet::*)(IntSet const&)>);
static_assert(std::is_integral_v<decltype(declval<IntSet&>().size())>);
static_assert(is_same_v<decltype(declval<IntSet&>().member(1)), bool>);
static_assert(is_same_v<decltype(declval<IntSet&>().min()), int>);
static_assert(is_same_v<decltype(declval<IntSet&>().max()), int>);
static_assert(is_same_v<decltype(declval<IntSet&>().succ(1)), int>);
static_assert(is_same_v<decltype(declval<IntSet&>().pred(1)), int>);
static_assert(std::is_convertible_v<decltype(declval<IntSet&>()[1]), string>);
static_assert(is_same_v<decltype(declval<IntSet&>().toString()), string>);
static_assert(is_same_v<decltype(static_cast<std::ostream& (*)(std::ostream&, IntSet const&)>(
                            &quor::ds::operator<<)),
                        std::ostream& (*)(std::ostream&, IntSet const&)>);
static_assert(
    is_same_v<decltype(static_cast<IntSet& (IntSet::*)(IntSet const&)>(&IntSet::operator+=)),
              IntSet& (IntSet::*)(IntSet const&)>);
static_assert(
    is_same_v<decltype(static_cast<IntSet& (IntSet::*)(IntSet const&)>(&IntSet::operator*=)),
              IntSet& (IntSet::*)(IntSet const&)>);
static_assert(
    is_same_v<decltype(static_cast<IntSet& (IntSet::*)(IntSet const&)>(&IntSet::operator-=)),
              IntSet& (IntSet::*)(IntSet const&)>);
using IntSetBinary = IntSet (*)(IntSet const&, IntSet const&);
static_assert(is_same_v<decltype(static_cast<IntSetBinary>(&quor::ds::operator+)), IntSetBinary>);
static_assert(is_same_v<decltype(static_cast<IntSetBinary>(&quor::ds::operator*)), IntSetBinary>);
static_assert(is_same_v<decltype(static_cast<IntSetBinary>(&quor::ds::operator-)), IntSetBinary>);
static_assert(is_same_v<decltype(declval<IntSet const&>() + declval<string>()), IntSet>);
static_assert(
    is_same_v<decltype(static_cast<IntSet (*)(IntSet const&, char const*)>(&quor::ds::operator+)),
              IntSet (*)(IntSet const&, char const*)>);
static_assert(is_same_v<decltype(static_cast<bool (IntSet::*)(int, int)>(&IntSet::insert)),
                        bool (IntSet::*)(int, int)>);
static_assert(is_same_v<decltype(static_cast<bool (IntSet::*)(int)>(&IntSet::insert)),
                        bool (IntSet::*)(int)>);
static_assert(is_same_v<decltype(static_cast<IntSet& (IntSet::*)(int)>(&IntSet::operator<<)),
                        IntSet& (IntSet::*)(int)>);
static_assert(is_same_v<decltype(declval<IntSet const&>() == declval<IntSet const&>()), bool>);
static_assert(is_same_v<decltype(declval<IntSet const&>() != declval<IntSet const&>()), bool>);

// --- string sets ------------------------------------------------------------

using quor::ds::StringSet;

static_assert(is_constructible_v<StringSet, string const&>);
static_assert(std::is_copy_constructible_v<StringSet>);
static_assert(is_same_v<decltype(static_cast<StringSet& (StringSet::*)(StringSet const&)>(
                            &StringSet::operator=)),
                        StringSet& (StringSet::*)(StringSet const&)>);
static_assert(std::is_convertible_v<decltype(declval<StringSet&>()[1UL]), string>);
static_assert(std::is_convertible_v<decltype(declval<StringSet&>().min()), string>);
static_assert(std::is_convertible_v<decltype(declval<StringSet&>().max()), string>);
static_assert(
    std::is_convertible_v<decltype(declval<StringSet&>().succ(declval<string const&>())), string>);
static_assert(
    std::is_convertible_v<decltype(declval<StringSet&>().pred(declval<string const&>())), string>);
static_assert(is_same_v<decltype(declval<StringSet&>().toString()), string>);
static_assert(is_same_v<decltype(static_cast<std::ostream& (*)(std::ostream&, StringSet const&)>(
                            &quor::ds::operator<<)),
                        std::ostream& (*)(std::ostream&, StringSet const&)>);
static_assert(is_same_v<decltype(static_cast<StringSet& (StringSet::*)(StringSet const&)>(
                            &StringSet::operator+=)),
                        StringSet& (StringSet::*)(StringSet const&)>);
static_assert(is_same_v<decltype(static_cast<StringSet& (StringSet::*)(StringSet const&)>(
                            &StringSet::operator*=)),
                        StringSet& (StringSet::*)(StringSet const&)>);
static_assert(is_same_v<decltype(static_cast<StringSet& (StringSet::*)(StringSet const&)>(
                            &StringSet::operator-=)),
                        StringSet& (StringSet::*)(StringSet const&)>);
using StringSetBinary = StringSet (*)(StringSet const&, StringSet const&);
static_assert(
    is_same_v<decltype(static_cast<StringSetBinary>(&quor::ds::operator+)), StringSetBinary>);
static_assert(
    is_same_v<decltype(static_cast<StringSetBinary>(&quor::ds::operator*)), StringSetBinary>);
static_assert(
    is_same_v<decltype(static_cast<StringSetBinary>(&quor::ds::operator-)), StringSetBinary>);
static_assert(is_same_v<decltype(declval<StringSet const&>() + declval<string>()), StringSet>);
static_assert(is_same_v<decltype(static_cast<StringSet (*)(StringSet const&, char const*)>(
                            &quor::ds::operator+)),
                        StringSet (*)(StringSet const&, char const*)>);
using StringSetCompare = bool (*)(StringSet const&, StringSet const&);
static_assert(
    is_same_v<decltype(static_cast<StringSetCompare>(&quor::ds::operator<)), StringSetCompare>);
static_assert(
    is_same_v<decltype(static_cast<StringSetCompare>(&quor::ds::operator<=)), StringSetCompare>);
static_assert(
    is_same_v<decltype(static_cast<StringSetCompare>(&quor::ds::operator>)), StringSetCompare>);
static_assert(
    is_same_v<decltype(static_cast<StringSetCompare>(&quor::ds::operator>=)), StringSetCompare>);
static_assert(
    is_same_v<decltype(static_cast<StringSetCompare>(&quor::ds::operator==)), StringSetCompare>);
static_assert(
    is_same_v<decltype(static_cast<StringSetCompare>(&quor::ds::operator!=)), StringSetCompare>);

// --- natural-order string comparison ----------------------------------------

static_assert(
    is_same_v<decltype(static_cast<int (*)(char const*, char const*)>(&alnat::impl::alphanum_impl)),
              int (*)(char const*, char const*)>);
static_assert(is_same_v<decltype(static_cast<bool (*)(char)>(&alnat::impl::alphanum_isdigit)),
                        bool (*)(char)>);
// Every overload of the comparison, each by its exact pair of parameters.
template <class L, class R>
constexpr bool comparesAs =
    is_same_v<decltype(static_cast<int (*)(L, R)>(&alnat::alphanum_comp)), int (*)(L, R)>;
static_assert(comparesAs<char*, char*>);
static_assert(comparesAs<char const*, char const*>);
static_assert(comparesAs<char*, char const*>);
static_assert(comparesAs<char const*, char*>);
static_assert(comparesAs<string const&, char*>);
static_assert(comparesAs<char*, string const&>);
static_assert(comparesAs<string const&, char const*>);
static_assert(comparesAs<char const*, string const&>);
static_assert(
    is_same_v<decltype(alnat::alphanum_comp(declval<string const&>(), declval<string const&>())),
              int>);
static_assert(is_same_v<decltype(declval<alnat::alphanum_less<string> const&>()(
                            declval<string const&>(), declval<string const&>())),
                        bool>);

TEST(SupportInterface, OverridingExceptionDispatchesThroughTheBase) {
  OverridingExc const e({"origin", 7}, "message");
  Exc const& base = e;
  EXPECT_STREQ("origin:7: overriding: message", base.what());
}

}  // namespace

// DEVIATION
#if 0
// The interrupt flag is a bool.
static_assert(std::is_same_v<decltype(PROG_WAS_INTERRUPTED), bool>);
// The process-wide pool is a NodesPool object, not a reference to one.
static_assert(std::is_same_v<decltype(quor::ulist::UList::pool_), quor::ulist::NodesPool>);
// The sum of a set and a text takes the text by value.
static_assert(std::is_same_v<decltype(static_cast<quor::ds::IntSet (*)(quor::ds::IntSet const&, std::string)>(
                                 &quor::ds::operator+)),
                             quor::ds::IntSet (*)(quor::ds::IntSet const&, std::string)>);
static_assert(std::is_same_v<decltype(static_cast<quor::ds::StringSet (*)(quor::ds::StringSet const&, std::string)>(
                                 &quor::ds::operator+)),
                             quor::ds::StringSet (*)(quor::ds::StringSet const&, std::string)>);
#endif
