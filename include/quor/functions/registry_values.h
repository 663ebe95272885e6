#pragma once
// The values of a registry's constants, each computed once, and of graphs
// that name them, with whether each value is exact.
//
// A value is computed by names: an identifier takes the value of the
// registered constant of its name, a call evaluates the template's body
// with its parameters bound to the values of its arguments. No graph is
// copied into another, so a chain of constants that each name the next
// several times costs one computation per constant, and a chain of
// templates one evaluation per distinct call.
//
// Exactness: the function language computes in double precision, which
// holds every whole number below 2^53 exactly and rounds larger ones. A
// value counts as exact when every number written in a definition it uses
// is the value of its double (see literalNote: not past 2^53, no decimal
// such as 2.9999999999999999 that reads as another number) and no number
// it reads or makes on the way has a magnitude past 2^53: a number node
// beyond 2^53, an operation's result of 2^53 or more, or NaN. A whole value that is not exact is no
// integer a net may use; it is still the value a rate computes with.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <quor/auxi/name_hash.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/repr/sim_function.h>

namespace quor::functions {

// A value computed in the function language's double arithmetic.
struct CheckedValue {
  double value = 0;
  // Empty when the value is exact; otherwise the first step that makes it
  // inexact, as a message goes on after "computed through ": "pow(2,53) =
  // 9007199254740992, which is not below 2^53, beyond which double
  // precision rounds whole numbers", "the number 99999999999999999, more
  // than double precision holds exactly".
  std::string inexact;
  // The registered definition that step stands in; empty when it stands in
  // the graph that was evaluated itself.
  std::string where;
  // Names the value needs that the registry does not define, directly or
  // through the definitions it uses. When there are any, nothing was
  // computed: value is 0 and inexact empty.
  std::set<std::string> unknown;
};

class RegistryValues {
 public:
  // The registry is not owned and must outlive this object; while it
  // changes, call clear() before the next request.
  explicit RegistryValues(FunctionRegistry const& registry);
  RegistryValues(RegistryValues const&) = delete;
  RegistryValues& operator=(RegistryValues const&) = delete;

  // The value of the registered constant `name` (an entry without
  // parameters), computed once until clear(); the reference stays valid
  // until then. Throws quor::exc::Exc when `name` is no such constant.
  // A definition that comes back to itself through the constants,
  // aliases and templates it names throws CyclicTemplateException with
  // the names of the cycle, noting the definitions on it that were given
  // elsewhere (FunctionRegistryEntry::origin). Errors of the computation
  // (a call with the wrong number of arguments, a node that cannot be
  // evaluated, calls nested more than kMaxInstantiationDepth deep, calls
  // that take the run's work meter past its allowance: each distinct call
  // is evaluated once, but calls that double their arguments at every
  // level are distinct every time) pass through, and are thrown again on
  // every later request.
  CheckedValue const& constant(std::string const& name);

  // The value of `f`, its names valued as the registry's constants and
  // templates; errors as for constant().
  CheckedValue evaluate(Function const& f);

  // Walks the definitions `name` uses as constant() does and throws
  // CyclicTemplateException as it does for a cycle; the errors of
  // computations are kept for a later request, not thrown. A name the
  // registry does not hold is no cycle.
  void checkCycles(std::string const& name);

  // Forgets every value, so that the next request sees the registry as it
  // is then.
  void clear();

  // Polls the interrupt flag (quor::aux::pollStop): every step of a
  // computation whose length the input decides (a definition walked, a
  // template called) calls it.
  void poll();

 private:
  class Scope;
  friend class Scope;

  enum class Mark : unsigned char { New, Open, Done };

  // One registered definition, as the walk over the names and the
  // computation see it.
  struct Definition {
    Mark mark = Mark::New;
    // Names the definition needs that nothing defines, its own and those
    // of the definitions it names.
    std::set<std::string> unknown;
    bool computed = false;
    CheckedValue value;        // for a constant, once computed
    std::exception_ptr error;  // for a constant whose computation failed
  };

  // The registered definitions that `names` name, and the ones they name,
  // each walked once: unknown names collected, cycles refused, constants
  // computed in an order that computes every constant after the ones it
  // needs. Answers the names no definition has.
  std::set<std::string> prepare(std::set<std::string> const& names);
  void computeConstant(std::string const& name, Definition& d);
  // The names `f` uses, without those it binds itself (`params`).
  static std::set<std::string> namesOf(Function const& f, std::vector<std::string> const& params);
  [[noreturn]] void cycle(std::vector<std::string> const& open, std::string const& name) const;

  // The value of the template call `name`(args); each distinct call once.
  CheckedValue const& call(std::string const& name, FunctionRegistryEntry const& entry,
                           double const* args, std::size_t count);
  // Counts a node made in a template call's evaluation on the run's work
  // meter: a `call` of another function weighs as a call, any other node
  // as the node it is.
  void callStep(bool call);
  FunctionRegistry const& registry_;
  std::unordered_map<std::string, Definition, quor::aux::NameHash> definitions_;
  // A template call: its registry entry and its arguments' bits.
  struct Call {
    FunctionRegistryEntry const* entry;
    std::vector<std::uint64_t> args;
    bool operator==(Call const& o) const { return entry == o.entry && args == o.args; }
  };
  struct CallHash {
    std::size_t operator()(Call const& c) const;
  };
  std::unordered_map<Call, CheckedValue, CallHash> calls_;
  // The note on a template's literals (literalNote), made once per
  // template rather than once per distinct call.
  std::unordered_map<FunctionRegistryEntry const*, std::string> literalNotes_;
  std::string const& literalNoteOf(FunctionRegistryEntry const& entry);
  // A template's parameters by name, each at the first position that has
  // it, made once per template: a body names its parameters once per
  // mention, so a search of the list at each would take the product of
  // the two.
  using ParamIndex =
      std::unordered_map<std::string_view, std::size_t, quor::aux::NameHash, std::equal_to<>>;
  std::unordered_map<FunctionRegistryEntry const*, ParamIndex> paramIndex_;
  ParamIndex const& paramIndexOf(FunctionRegistryEntry const& entry);
  // The templates whose bodies are being evaluated, outermost first.
  std::vector<std::string> callStack_;
};

// Registers in `to` a copy of every entry of `from`, for a use that needs
// values and no names (colour evaluation). A constant whose value `from`
// can compute becomes a number holding that value, with the constant's
// text and, when the value is not exact, why (setInexact), each constant
// computed once. A constant whose value names what `from` does not
// define, or whose computation fails, is copied with `from`'s definitions
// put in (substituteFunctions), so that it fails where it is used. Every
// other entry (a template, a lone number) is copied as it is, a lone
// number with why it is not exact where its text writes a number that its
// double does not hold (literalNote). A cycle among the
// definitions throws as RegistryValues does.
void registerValues(FunctionRegistry const& from, FunctionRegistry& to);

// Replaces each of the named entries of `registry` that has no parameters
// and is no lone number by what registerValues would copy of it: its value
// computed once, or its graph with the registry's definitions put in; a
// named lone number gets the note registerValues gives it. Other names are
// passed over.
void registerValues(FunctionRegistry& registry, std::vector<std::string> const& names);

// "reason", followed by " (definition)" when the reason stands in another
// definition than `self` (FunctionRegistry's definitionText): how a
// message shows an inexact value's CheckedValue.
std::string inexactText(CheckedValue const& v, FunctionRegistry const& registry,
                        std::string const& self);

}  // namespace quor::functions
