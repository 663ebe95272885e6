// The support library's interface, held at compile time: a caller that
// declares what it uses the way the library documents it must keep
// compiling. Each row takes a declaration by its exact type, so a changed
// parameter, result, constness or base breaks the build here, not in a
// caller's program.

#include "interface/declared.h"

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
#include <cstddef>
#include <exception>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using quor_interface::declared_as;
using std::declval;
using std::is_base_of_v;
using std::is_constructible_v;
using std::is_invocable_v;
using std::is_same_v;
using std::string;

// --- exceptions -------------------------------------------------------------

using quor::exc::Exc;

// The origin is an aggregate of a C string and an int, which is why callers build it with braces
// as {"B", 120}. decltype of the member names its declared type, so changing it to std::string or
// long fails here.
static_assert(is_same_v<decltype(Exc::FileLine::file), const char*>);
static_assert(is_same_v<decltype(Exc::FileLine::line), int>);
// is_base_of_v also holds for a private or ambiguous base; the convertibility row below adds that
// the base is public and unambiguous, so a handler of std::exception& still catches it.
static_assert(is_base_of_v<std::exception, Exc>);
static_assert(std::is_convertible_v<Exc*, std::exception*>, "public base");
// Lets a subclass be deleted through a pointer to Exc.
static_assert(std::has_virtual_destructor_v<Exc>);
// Construction from an origin and a message text, the form every throw in the meaning tests uses.
static_assert(is_constructible_v<Exc, Exc::FileLine const&, string const&>);
static_assert(std::is_copy_constructible_v<Exc>);
// Since C++17 noexcept is part of the pointer-to-member type, so this row fails both if what drops
// noexcept and if it loses its const.
static_assert(declared_as<const char* (Exc::*)() const noexcept>(&Exc::what));
// getExcName supplies the display name placed between origin and message, e.g. "Parse exception"
// in "B:120: Parse exception: M".
static_assert(declared_as<string (Exc::*)() const>(&Exc::getExcName));
static_assert(declared_as<string (Exc::*)() const>(&Exc::getMsg));
// Output is a free operator in quor::exc taking the exception by const reference; the address
// picks exactly this overload among any others of that name.
static_assert(declared_as<std::ostream& (*)(std::ostream&, Exc const&)>(&quor::exc::operator<<));
// Beside the origin, which keeps its two fields: the file a throw stands
// in, where the origin's name stands for several files.
static_assert(declared_as<const char* (*)(Exc::FileLine const&) noexcept>(&quor::exc::throwSite));

// Each virtual operation of the base, redeclared with `override`: the build
// fails when one stops being virtual or changes its signature.
class OverridingExc : public Exc {
 public:
  using Exc::Exc;
  // The destructor must stay virtual too, or `override` here fails to compile.
  ~OverridingExc() override = default;
  // Delegates to the base, so the dispatch test below sees the base's composition of the text with
  // this class's name.
  const char* what() const noexcept override { return Exc::what(); }
  // A distinct name, so a call through an Exc reference shows whether the override is reached.
  string getExcName() const override { return "overriding"; }
  string getMsg() const override { return Exc::getMsg(); }
  // output is const and takes the stream by non-const reference; the slot test below also reads
  // its position.
  void output(std::ostream& os) const override { Exc::output(os); }
};

// The library-wide subclasses: their public base and constructor.
template <class E, class Base>
constexpr bool excOfMessage = is_base_of_v<Base, E>&& std::is_convertible_v<E*, Base*>&&
    is_constructible_v<E, Exc::FileLine const&, string const&>;
// excOfMessage joins three checks: a base (possibly private), a public unambiguous conversion, and
// a constructor from origin and message text.
static_assert(excOfMessage<quor::exc::ParseExc, Exc>);
static_assert(excOfMessage<quor::exc::WriteExc, Exc>);
static_assert(excOfMessage<quor::exc::InterruptExc, Exc>);
static_assert(excOfMessage<quor::exc::ZeroDivisionExc, Exc>);
static_assert(excOfMessage<quor::exc::NoFreeExc, Exc>);
// NoFreeDDNodesExc derives from NoFreeExc rather than directly from Exc, which is what lets a
// handler of NoFreeExc catch the store's error, as the meaning test checks.
static_assert(excOfMessage<quor::exc::NoFreeDDNodesExc, quor::exc::NoFreeExc>);
// TimeoutExc takes seconds as an int instead of a message, so excOfMessage does not fit it; e.g.
// 30 reads "after 30 sec", and -5 is accepted and printed as it is.
static_assert(is_base_of_v<Exc, quor::exc::TimeoutExc>);
static_assert(is_constructible_v<quor::exc::TimeoutExc, Exc::FileLine const&, int>);

// --- logging, messages, interrupt and time limit ----------------------------

static_assert(int(quor::aux::LOG_VERBOSE) == 3);
// The levels are held by value because callers compare them as ints; LOG_DETAIL sits one above
// LOG_VERBOSE.
static_assert(int(quor::aux::LOG_DETAIL) == 4);
// loglevel returns a reference, so a caller sets the level by assigning to the call's result.
static_assert(declared_as<int& (*)()>(&quor::aux::loglevel));
static_assert(is_constructible_v<quor::aux::logIt, quor::aux::loglevel_e, bool>);
// Streaming must give back something usable as logIt& so that output chains; the exact type or one
// convertible to it both pass.
static_assert(
    is_same_v<decltype(declval<quor::aux::logIt&>() << 1), quor::aux::logIt&> ||
    std::is_convertible_v<decltype(declval<quor::aux::logIt&>() << 1), quor::aux::logIt&>);

// Each message function has a variadic form and a va_list twin; the names are found at global
// scope.
static_assert(declared_as<void (*)(const char*, ...)>(&ERROR));
static_assert(declared_as<void (*)(const char*, va_list)>(&VERROR));
static_assert(declared_as<void (*)(const char*, ...)>(&WARNING));
static_assert(declared_as<void (*)(const char*, va_list)>(&VWARNING));
static_assert(declared_as<void (*)(const char*, ...)>(&MESSAGE));
static_assert(declared_as<void (*)(const char*, va_list)>(&VMESSAGE));

// sigh has the shape of a signal handler, void(int), so it can be passed to std::signal.
static_assert(declared_as<void (*)(int)>(&sigh));
// Only callability without arguments is required; the result type is left open.
static_assert(is_invocable_v<decltype(&registerCtrlCHandler)>);
static_assert(declared_as<void (*)(int)>(&setTimeout));
static_assert(declared_as<bool (*)()>(&timeout));
// Only convertibility to bool is required, so the flag may stay a volatile std::sig_atomic_t, as
// the block at the end explains.
static_assert(std::is_convertible_v<decltype(PROG_WAS_INTERRUPTED), bool>);
// decltype of an unparenthesised name gives its declared type, so a const or reference form would
// fail.
static_assert(is_same_v<decltype(TIME_TO_RUN), int>);

// --- timers and progress lines ----------------------------------------------

using quor::aux::AutoTimer;
using quor::aux::ProgressTimer;
using quor::aux::Timer;

static_assert(std::is_default_constructible_v<Timer>);
static_assert(is_invocable_v<decltype(&Timer::reset), Timer&>);
// The result must be exactly double; the call on a non-const lvalue leaves the method's constness
// open.
static_assert(is_same_v<decltype(declval<Timer&>().elapsedSeconds()), double>);
static_assert(is_invocable_v<decltype(&Timer::output), Timer const&, std::ostream&>);
// Timer's operator<< shares quor::aux with those of LongInt and Sci; the target type selects this
// one by its second parameter.
static_assert(declared_as<std::ostream& (*)(std::ostream&, Timer const&)>(&quor::aux::operator<<));
static_assert(
    is_constructible_v<AutoTimer, std::ostream&, string const&, string const&, string const&>);
static_assert(is_constructible_v<ProgressTimer, std::ostream&, unsigned long>);
// Prefix increment returns the count by value as unsigned long, not a reference to the timer.
static_assert(declared_as<unsigned long (ProgressTimer::*)()>(&ProgressTimer::operator++));
static_assert(declared_as<string (*)(double)>(&quor::aux::seconds2String));

// --- string and number utilities --------------------------------------------

namespace aux = quor::aux;

static_assert(declared_as<string (*)(string const&)>(&aux::getEnvVar));
static_assert(declared_as<bool (*)(string const&)>(&aux::isUInt));
static_assert(declared_as<bool (*)(string const&)>(&aux::isAlnum));
// The lower-case name tests one char; isExtAlnum below is the string form under a different name.
static_assert(declared_as<bool (*)(char)>(&aux::isextalnum));
static_assert(declared_as<bool (*)(string const&)>(&aux::isExtAlnum));
static_assert(declared_as<bool (*)(string const&, string const&)>(&aux::caseILess));
static_assert(declared_as<bool (*)(string const&)>(&aux::needsQuot));

// Every toString overload, each by its own parameter type.
static_assert(declared_as<string (*)(unsigned int)>(&aux::toString));
// A call toString(5) would still compile by conversion if only the long form existed; taking the
// address demands this exact overload, so each row fails on its own.
static_assert(declared_as<string (*)(int)>(&aux::toString));
static_assert(declared_as<string (*)(long)>(&aux::toString));
static_assert(declared_as<string (*)(bool)>(&aux::toString));
static_assert(declared_as<string (*)(double)>(&aux::toString));
static_assert(declared_as<string (*)(float)>(&aux::toString));
// Only the float and double forms of the scientific text are held.
static_assert(declared_as<string (*)(float)>(&aux::toStringSci));
static_assert(declared_as<string (*)(double)>(&aux::toStringSci));

// The conversions take C strings; a std::string argument needs c_str().
static_assert(declared_as<double (*)(const char*)>(&aux::toDouble));
static_assert(declared_as<long (*)(const char*)>(&aux::toLong));
static_assert(declared_as<int (*)(const char*)>(&aux::toInt));

// Both take a printf-style format; mkCStr returns a non-const char*.
static_assert(declared_as<string (*)(const char*, ...)>(&aux::mkStr));
static_assert(declared_as<char* (*)(const char*, ...)>(&aux::mkCStr));
static_assert(declared_as<string (*)(string const&)>(&aux::mkQuotedString));
// Callable on a string lvalue but, per the next row, not on a const one, so the parameter is a
// non-const reference and the text is changed in place.
static_assert(is_invocable_v<decltype(&aux::normalizeString), string&>);
static_assert(!is_invocable_v<decltype(&aux::normalizeString), string const&>,
              "changes the text in place");

// Built from a double and a long, then printed through its own operator<<.
static_assert(is_constructible_v<aux::Sci, double, long>);
static_assert(declared_as<std::ostream& (*)(std::ostream&, aux::Sci const&)>(&aux::operator<<));

// tokenize writes its pieces into the caller's vector, taken by non-const reference.
static_assert(
    is_invocable_v<decltype(&aux::tokenize), string const&, std::vector<string>&, string const&>);
// The ordered set comes back as a vector<string>.
static_assert(
    is_same_v<decltype(aux::toVector(declval<std::set<string> const&>())), std::vector<string>>);
// outputRange returns the stream, so a caller can keep writing to it.
static_assert(
    is_same_v<decltype(aux::outputRange(
                  declval<std::ostream&>(), declval<std::vector<string> const&>(),
                  declval<string const&>(), declval<string const&>(), declval<string const&>())),
              std::ostream&>);
// The delimiting stream may hold its stream by reference or by pointer; either constructor passes.
static_assert(is_constructible_v<aux::ostream_delim, std::ostream&, string, string, string> ||
              is_constructible_v<aux::ostream_delim, std::ostream*, string, string, string>);

// Six modulus overloads, one per arithmetic type; a call with mixed types would be ambiguous, but
// each exact form must exist.
static_assert(declared_as<int (*)(int, int)>(&aux::modulus));
static_assert(declared_as<long (*)(long, long)>(&aux::modulus));
static_assert(declared_as<unsigned int (*)(unsigned int, unsigned int)>(&aux::modulus));
static_assert(declared_as<unsigned long (*)(unsigned long, unsigned long)>(&aux::modulus));
static_assert(declared_as<double (*)(double, double)>(&aux::modulus));
static_assert(declared_as<float (*)(float, float)>(&aux::modulus));
static_assert(declared_as<int (*)(int)>(&aux::absolute));
static_assert(declared_as<long (*)(long)>(&aux::absolute));
static_assert(declared_as<double (*)(double)>(&aux::absolute));
static_assert(declared_as<double (*)(double, double)>(&aux::binomialCoefficient));

// --- big integers -----------------------------------------------------------

using quor::aux::LongInt;

// In the meaning test, LongInt(1000000) prints "1000000".
static_assert(is_constructible_v<LongInt, unsigned int>);
static_assert(is_constructible_v<LongInt, string const&>);
static_assert(std::is_copy_constructible_v<LongInt>);
// init only needs to be callable on a non-const LongInt; its result is left open.
static_assert(is_invocable_v<decltype(&LongInt::init), LongInt&>);
// Both assignments return the object, so assignments chain.
static_assert(declared_as<LongInt& (LongInt::*)(LongInt const&)>(&LongInt::operator=));
static_assert(declared_as<LongInt& (LongInt::*)(unsigned int)>(&LongInt::operator=));
// The compound operations, each in its unsigned and its LongInt form.
template <class Arg>
constexpr bool compoundOps = declared_as<LongInt& (LongInt::*)(Arg)>(&LongInt::operator+=) &&
                             declared_as<LongInt& (LongInt::*)(Arg)>(&LongInt::operator-=) &&
                             declared_as<LongInt& (LongInt::*)(Arg)>(&LongInt::operator*=) &&
                             declared_as<LongInt& (LongInt::*)(Arg)>(&LongInt::operator/=);
// The unsigned forms are what `zero /= 0U` and `five *= 0U` call: zero divided by 0 stays "0",
// while a non-zero value divided by 0 throws ZeroDivisionExc.
static_assert(compoundOps<unsigned int>);
static_assert(compoundOps<LongInt const&>);
using LongIntBinary = LongInt (*)(LongInt const&, LongInt const&);
// Binary arithmetic is free, takes two const references and returns a new LongInt by value; e.g.
// LongInt(7) / LongInt(2) prints "4".
static_assert(declared_as<LongIntBinary>(&quor::aux::operator+));
static_assert(declared_as<LongIntBinary>(&quor::aux::operator-));
static_assert(declared_as<LongIntBinary>(&quor::aux::operator*));
static_assert(declared_as<LongIntBinary>(&quor::aux::operator/));
// Comparisons need only a bool result; they may be members or free functions.
static_assert(is_same_v<decltype(declval<LongInt const&>() > declval<LongInt const&>()), bool>);
static_assert(is_same_v<decltype(declval<LongInt const&>() == declval<LongInt const&>()), bool>);
static_assert(declared_as<bool (LongInt::*)() const>(&LongInt::isNull));
// The flag selects the grouped form: true turns 1000 into "1,000 (3)", while 999 needs no
// separator.
static_assert(declared_as<string (LongInt::*)(bool) const>(&LongInt::toString));
static_assert(
    declared_as<std::ostream& (*)(std::ostream&, LongInt const&)>(&quor::aux::operator<<));
static_assert(declared_as<string (*)(string const&)>(&quor::aux::mkPretty));

// --- unique lists and node pool ---------------------------------------------

using quor::ulist::Node;
using quor::ulist::NodesPool;
using quor::ulist::UList;
using quor::ulist::ULItor;

// A position is made from a non-const list, so a const UList cannot be walked this way.
static_assert(is_constructible_v<ULItor, UList&>, "a position made from a list");
static_assert(std::is_default_constructible_v<UList>);
static_assert(is_constructible_v<UList, unsigned int>);
static_assert(std::is_copy_constructible_v<UList>);
static_assert(declared_as<UList& (UList::*)(UList const&)>(&UList::operator=));
static_assert(is_invocable_v<decltype(&UList::clear), UList&>);
// append and prepend return the list, so a caller can write l.append(1).append(2).
static_assert(declared_as<UList& (UList::*)(unsigned int)>(&UList::append));
static_assert(declared_as<UList& (UList::*)(unsigned int)>(&UList::prepend));
// delNext takes the position by non-const reference.
static_assert(is_invocable_v<decltype(&UList::delNext), UList&, ULItor&>);
static_assert(declared_as<UList& (UList::*)(unsigned int)>(&UList::delValue));
static_assert(declared_as<UList& (UList::*)()>(&UList::delFirst));
static_assert(declared_as<UList& (UList::*)(ULItor&, unsigned int)>(&UList::setVal));
// shift takes a signed count.
static_assert(declared_as<UList& (UList::*)(int)>(&UList::shift));
// merge takes the other list by non-const reference.
static_assert(declared_as<UList& (UList::*)(UList&)>(&UList::merge));
static_assert(is_invocable_v<decltype(&UList::print), UList&>);
static_assert(is_invocable_v<decltype(&UList::checkList), UList&>);
// Equality takes two non-const lists.
static_assert(declared_as<bool (*)(UList&, UList&)>(&quor::ulist::operator==));
// Invoked with no object argument, which holds only for a static member; the string says so.
static_assert(is_invocable_v<decltype(&UList::setChunkSize), unsigned long>, "static");
static_assert(is_invocable_v<decltype(&UList::setLimit), unsigned long>, "static");
static_assert(is_invocable_v<decltype(&UList::getNrFreeNodes)>, "static");
static_assert(is_invocable_v<decltype(&UList::printStatistic)>, "static");
// remove_reference_t admits both a NodesPool and a reference to one; the block at the end gives
// why the reference is kept.
static_assert(is_same_v<std::remove_reference_t<decltype(UList::pool_)>, NodesPool>);

static_assert(std::is_default_constructible_v<NodesPool>);
static_assert(is_invocable_v<decltype(&NodesPool::setChunkSize), NodesPool&, unsigned long>);
static_assert(is_invocable_v<decltype(&NodesPool::setLimit), NodesPool&, unsigned long>);
// getNode hands out a raw Node pointer.
static_assert(is_same_v<decltype(declval<NodesPool&>().getNode()), Node*>);
static_assert(is_invocable_v<decltype(&NodesPool::putNode), NodesPool&, Node*>);
// Takes two node pointers and an unsigned long count.
static_assert(
    is_invocable_v<decltype(&NodesPool::putLinkedList), NodesPool&, Node*, Node*, unsigned long>);
// Any integral type of any width passes.
static_assert(std::is_integral_v<decltype(declval<NodesPool&>().getNrFreeNodes())>);
static_assert(is_invocable_v<decltype(&NodesPool::printStatistic), NodesPool&>);

// --- integer sets -----------------------------------------------------------

using quor::ds::IntSet;

static_assert(std::is_default_constructible_v<IntSet>);
// A closed range: IntSet(0, 2) holds {0..2}, and IntSet(5, 5) holds only 5.
static_assert(is_constructible_v<IntSet, int, int>);
// Text as std::string or C string; "{5,1..3,2}" reads as {1..3,5} with size 4.
static_assert(is_constructible_v<IntSet, string>);
static_assert(is_constructible_v<IntSet, char const*>);
static_assert(std::is_copy_constructible_v<IntSet>);
static_assert(declared_as<IntSet& (IntSet::*)(IntSet const&)>(&IntSet::operator=));
// The meaning test casts the size to unsigned before comparing.
static_assert(std::is_integral_v<decltype(declval<IntSet&>().size())>);
static_assert(is_same_v<decltype(declval<IntSet&>().member(1)), bool>);
static_assert(is_same_v<decltype(declval<IntSet&>().min()), int>);
static_assert(is_same_v<decltype(declval<IntSet&>().max()), int>);
// succ and pred wrap around: in {1..3,7,8}, succ(8) is 1 and pred(1) is 8.
static_assert(is_same_v<decltype(declval<IntSet&>().succ(1)), int>);
static_assert(is_same_v<decltype(declval<IntSet&>().pred(1)), int>);
// Indexing only needs a result convertible to string.
static_assert(std::is_convertible_v<decltype(declval<IntSet&>()[1]), string>);
static_assert(is_same_v<decltype(declval<IntSet&>().toString()), string>);
static_assert(declared_as<std::ostream& (*)(std::ostream&, IntSet const&)>(&quor::ds::operator<<));
// Union, intersection and difference, in place and as new sets, and the
// sum with a member given by its text; the same for both kinds of set.
template <class Set>
constexpr bool setAlgebra =
    declared_as<Set& (Set::*)(Set const&)>(&Set::operator+=) &&
    declared_as<Set& (Set::*)(Set const&)>(&Set::operator*=) &&
    declared_as<Set& (Set::*)(Set const&)>(&Set::operator-=) &&
    declared_as<Set (*)(Set const&, Set const&)>(&quor::ds::operator+) &&
    declared_as<Set (*)(Set const&, Set const&)>(&quor::ds::operator*) &&
    declared_as<Set (*)(Set const&, Set const&)>(&quor::ds::operator-) &&
    is_same_v<decltype(declval<Set const&>() + declval<string>()),
              Set>&& declared_as<Set (*)(Set const&, char const*)>(&quor::ds::operator+);
// Includes the sum with a text, which must exist for both a std::string rvalue and a C string.
static_assert(setAlgebra<IntSet>);
// insert reports whether the set grew: on {1..3}, insert(4) gives true and insert(2) gives false.
static_assert(declared_as<bool (IntSet::*)(int, int)>(&IntSet::insert));
static_assert(declared_as<bool (IntSet::*)(int)>(&IntSet::insert));
// operator<< adds an element and returns the set, so insertions chain.
static_assert(declared_as<IntSet& (IntSet::*)(int)>(&IntSet::operator<<));
static_assert(is_same_v<decltype(declval<IntSet const&>() == declval<IntSet const&>()), bool>);
static_assert(is_same_v<decltype(declval<IntSet const&>() != declval<IntSet const&>()), bool>);

// --- string sets ------------------------------------------------------------

using quor::ds::StringSet;

// Only construction from a text is held; no default constructor is required of StringSet.
static_assert(is_constructible_v<StringSet, string const&>);
static_assert(std::is_copy_constructible_v<StringSet>);
static_assert(declared_as<StringSet& (StringSet::*)(StringSet const&)>(&StringSet::operator=));
// The string at a position, by value: it outlives the set it came from.
static_assert(declared_as<string (StringSet::*)(unsigned long) const>(&StringSet::operator[]));
// min and max need only yield something convertible to string.
static_assert(std::is_convertible_v<decltype(declval<StringSet&>().min()), string>);
static_assert(std::is_convertible_v<decltype(declval<StringSet&>().max()), string>);
// succ and pred take a string; in the meaning test, succ of a non-member gives "".
static_assert(
    std::is_convertible_v<decltype(declval<StringSet&>().succ(declval<string const&>())), string>);
static_assert(
    std::is_convertible_v<decltype(declval<StringSet&>().pred(declval<string const&>())), string>);
static_assert(is_same_v<decltype(declval<StringSet&>().toString()), string>);
static_assert(
    declared_as<std::ostream& (*)(std::ostream&, StringSet const&)>(&quor::ds::operator<<));
// The same algebra rows as for IntSet, with StringSet in every place.
static_assert(setAlgebra<StringSet>);
using StringSetCompare = bool (*)(StringSet const&, StringSet const&);
// Every comparison is free with this exact signature; {a,b} < {a,c} and {} < {a} both hold.
static_assert(declared_as<StringSetCompare>(&quor::ds::operator<));
static_assert(declared_as<StringSetCompare>(&quor::ds::operator<=));
static_assert(declared_as<StringSetCompare>(&quor::ds::operator>));
static_assert(declared_as<StringSetCompare>(&quor::ds::operator>=));
static_assert(declared_as<StringSetCompare>(&quor::ds::operator==));
static_assert(declared_as<StringSetCompare>(&quor::ds::operator!=));

// --- natural-order string comparison ----------------------------------------

static_assert(declared_as<int (*)(char const*, char const*)>(&alnat::impl::alphanum_impl));
// The digit test takes one char.
static_assert(declared_as<bool (*)(char)>(&alnat::impl::alphanum_isdigit));
// Every overload of the comparison, each by its exact pair of parameters.
template <class L, class R>
constexpr bool comparesAs = declared_as<int (*)(L, R)>(&alnat::alphanum_comp);
// Eight overloads for every pairing of char*, char const* and std::string; each must exist so that
// a call with any pair resolves without ambiguity.
static_assert(comparesAs<char*, char*>);
static_assert(comparesAs<char const*, char const*>);
static_assert(comparesAs<char*, char const*>);
static_assert(comparesAs<char const*, char*>);
static_assert(comparesAs<string const&, char*>);
static_assert(comparesAs<char*, string const&>);
static_assert(comparesAs<string const&, char const*>);
static_assert(comparesAs<char const*, string const&>);
// The string-string form is held only by its result, so it may be a template or take its arguments
// by value.
static_assert(
    is_same_v<decltype(alnat::alphanum_comp(declval<string const&>(), declval<string const&>())),
              int>);
// alphanum_less<string> is a function object whose const call returns bool, usable as the
// comparator of an ordered container.
static_assert(is_same_v<decltype(declval<alnat::alphanum_less<string> const&>()(
                            declval<string const&>(), declval<string const&>())),
                        bool>);

// what in the base composes "file:line: name: message" and takes the name through the virtual
// getExcName, so the subclass's name shows through a base reference.
TEST(SupportInterface, OverridingExceptionDispatchesThroughTheBase) {
  OverridingExc const e({"origin", 7}, "message");
  Exc const& base = e;
  EXPECT_STREQ("origin:7: overriding: message", base.what());
}

// The exception's operations in the slots callers compiled against the
// library call: after the two destructors, `what` in the slot of
// std::exception's, then the three of its own.
TEST(SupportInterface, ExceptionKeepsItsVirtualSlots) {
  // Reading slot numbers only works under the Itanium ABI, so other platforms skip instead of
  // failing.
  if (!quor_interface::kReadsVirtualSlots) GTEST_SKIP() << "slots read under the Itanium ABI only";
  using quor_interface::virtual_slot;
  // The slot of each of the four operations, in declaration order.
  std::vector<std::ptrdiff_t> const slots{virtual_slot(&Exc::what), virtual_slot(&Exc::getExcName),
                                          virtual_slot(&Exc::getMsg), virtual_slot(&Exc::output)};
  // Compared with consecutive slots starting at index 2, one per listed operation, so reordering
  // or inserting a virtual in Exc fails here.
  EXPECT_EQ(slots, quor_interface::slots_from(2, slots.size()));
}

}  // namespace

// DEVIATION
// Kept a volatile std::sig_atomic_t, because the signal handler sets it: a
// plain bool written from a signal handler is undefined behaviour, and a
// loop polling it may never see the write. The form as a bool:
#if 0
static_assert(std::is_same_v<decltype(PROG_WAS_INTERRUPTED), bool>);
#endif

// DEVIATION
// Kept a reference to a pool that outlives every static object, because as
// a static object of its own the pool would be used before its constructor
// or after its destructor by the lists that other translation units' static
// objects build and destroy (the order across units is unspecified): nodes
// taken from an unbuilt pool, or given back to freed chunks. The form as an
// object:
#if 0
static_assert(std::is_same_v<decltype(quor::ulist::UList::pool_), quor::ulist::NodesPool>);
#endif

// The sum of a set and a text takes the text by value.
static_assert(quor_interface::declared_as<quor::ds::IntSet (*)(quor::ds::IntSet const&,
                                                               std::string)>(&quor::ds::operator+));
// The string-set counterpart, also by value; in the meaning test, {b,a} + "{c,a}" gives {a,b,c}
// and leaves the set unchanged.
static_assert(
    quor_interface::declared_as<quor::ds::StringSet (*)(quor::ds::StringSet const&, std::string)>(
        &quor::ds::operator+));
