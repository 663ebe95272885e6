#pragma once
// Calls of colour functions that inlining leaves in an expression
// (col_expr_function_instantiator::keepLargeCalls) mean what the inlined
// call means: they are typed as the inlined body is typed (call_typing)
// and valued per binding as the inlined body is valued (kept_calls::value).
//
// Typing: the body is typed once per function and argument types, its
// parameters standing for elements of their arguments' types, so that a
// chain whose levels call the one below twice is typed in its depth.
//
// Values: a call whose arguments were simplified to values is looked up by
// its function and those values (hashed with quor::aux::nameHash's key,
// compared node by node, so that a collision costs a comparison, never a
// result). A call met first is valued by simplifying its function's parsed
// body with the parameters bound to the argument values: no copy of the
// body is made, and the calls in the body are valued the same way, each
// distinct one once while it is kept.
//
// Errors: quor::exc::Exc for a call nested in calls deeper than kMaxDepth
// (a walk of either kind recurses once per level), for a call in a body
// whose number of arguments its colour function does not take, and for a
// colour function whose inlining would never end; what simplifying the
// body throws passes through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <quor/auxi/name_hash.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>

namespace quor::colexpr {

class descriptor_generator;
class function_instantiator;

// Refuses (quor::exc::Exc, its message after `where` and ": ") a call in
// `tree` of a colour function with another number of arguments than the
// function has parameters: such a call is neither inlined nor kept.
void refuseWrongArities(colexpr_node const& tree, environment const& env, std::string const& where);

// The deepest nesting of colour-function calls that typing or valuing a
// kept call walks; a kept call's chain is never deeper.
inline constexpr std::size_t kMaxCallDepth = 200;

class call_typing {
 public:
  // Gives `call`, a call of a colour function with as many arguments as
  // it has parameters, whose arguments' descriptors are its parts, the
  // descriptor of its body with those descriptors for the parameters.
  // The calls met while typing the body share one memo.
  static void type(descriptor_generator& call, environment const& env);

 private:
  explicit call_typing(environment const& env);
  ~call_typing();
  call_typing(call_typing const&) = delete;
  call_typing& operator=(call_typing const&) = delete;

  void typeHere(descriptor_generator& call);

  environment const& env_;
  std::unique_ptr<function_instantiator> own_;
  struct Typed {
    element_descriptor descriptor;
    std::size_t nesting;
  };
  std::unordered_map<std::string, Typed, quor::aux::NameHash, std::equal_to<>> typed_;
  std::size_t depth_ = 0;
};

class kept_calls {
 public:
  // `bodies` holds the parsed bodies; it owns this object.
  kept_calls(environment const& env, function_instantiator& bodies);
  kept_calls(kept_calls const&) = delete;
  kept_calls& operator=(kept_calls const&) = delete;

  // The value of `call`, a call of a colour function with as many
  // arguments as it has parameters, each simplified under the current
  // binding: its body simplified with the parameters bound to them.
  colexpr_node value(colexpr_node const& call);

  environment const& env() const { return env_; }

  // Forgets every call kept (a body was registered anew).
  void clear();
  // Work whose steps were handed back (quor::aux::work::Rehearsal) valued
  // the calls kept so far: the next value() that takes each pays what it
  // cost, not counting the calls it took in turn, which pay their own.
  void oweAgain();

  // The nodes of the calls and values kept past which all are forgotten.
  static constexpr std::uint64_t kKeptNodes = std::uint64_t{1} << 16;

 private:
  struct Entry {
    colexpr_node call;
    colexpr_node value;
    std::uint64_t cost;  // its own steps, those of the calls it took not counted
    std::uint64_t owed;
    std::size_t next;  // the next entry of the same hash, or kNone
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  Entry* find(std::uint64_t hash, colexpr_node const& call);

  environment const& env_;
  function_instantiator& bodies_;
  // The entries in the order kept, and the last of each hash.
  std::vector<Entry> entries_;
  std::unordered_map<std::uint64_t, std::size_t> last_;
  std::uint64_t nodes_ = 0;
  // The functions whose bodies' calls were checked (refuseWrongArities).
  std::unordered_set<std::string, quor::aux::NameHash, std::equal_to<>> checked_;
  std::size_t depth_ = 0;
  // The steps the calls taken inside the one being valued cost, per level.
  std::vector<std::uint64_t> nested_;
};

// The value of `call`, a call of a colour function whose arguments were
// simplified to values under the current binding (colexpr_node_generator
// meets a call kept by keepLargeCalls so): kept_calls::value through
// env.foldedCalls_ (through a function_instantiator of its own when that is
// null).
colexpr_node evaluatedCall(colexpr_node const& call, environment const& env);

}  // namespace quor::colexpr
