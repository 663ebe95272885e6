#pragma once
// The name table of the function language: named constants, aliases and
// function templates, each an owned function with its parameter names.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <quor/functions/repr/sim_function.h>

namespace quor::functions {

// One registered name's definition. Owns its function: the function is
// deleted with the entry. A copy gets its own copy of the function, so two
// entries never share one.
class FunctionRegistryEntry {
 public:
  FunctionRegistryEntry(Function* function, std::vector<std::string> const& params);
  FunctionRegistryEntry(FunctionRegistryEntry const& other);
  FunctionRegistryEntry& operator=(FunctionRegistryEntry const& other);
  ~FunctionRegistryEntry();

  // "(" params joined by ", " ") = " and the function's text; no line end.
  void print(std::ostream& os) const;

  // The definition (owned: deleted with the entry) and a template's
  // parameter names, in order.
  Function* function_;
  std::vector<std::string> params_;

  Function* function() const { return function_; }
  std::vector<std::string> const& params() const { return params_; }

  // The text the definition was written as, for messages: a function
  // prints its numbers in its own form (5000000000 as 5e+09). Empty unless
  // the one who registered it set it; copies keep it.
  std::string const& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }

  // Where the definition was given when that is not the net, for messages
  // that name it ("given with -c"); empty otherwise. Copies keep it.
  std::string const& origin() const { return origin_; }
  void setOrigin(std::string origin) { origin_ = std::move(origin); }

  // Why the constant's value, a number computed from its definition, is not
  // exact, as a message goes on after "computed through " (see
  // RegistryValues); empty when it is exact or was not checked. A place
  // that needs an integer refuses the value with it. Copies keep it.
  std::string const& inexact() const { return inexact_; }
  void setInexact(std::string why) { inexact_ = std::move(why); }

 private:
  std::string text_;
  std::string origin_;
  std::string inexact_;
};

std::ostream& operator<<(std::ostream& os, FunctionRegistryEntry const& entry);

class FunctionRegistry {
 public:
  FunctionRegistry();
  FunctionRegistry(FunctionRegistry const&) = delete;
  FunctionRegistry& operator=(FunctionRegistry const&) = delete;
  ~FunctionRegistry();

  // Takes ownership of f and stores it under name, silently replacing an
  // entry already there. A function must not be registered twice, nor under
  // a name whose current entry owns that same function.
  void registerFunction(std::string const& name, Function* f,
                        std::vector<std::string> const& params);
  void registerFunction(std::string const& name, Function* f);
  // The entry stored under exactly that name, or null. The registry keeps
  // ownership; the pointer is valid until the name is registered again or
  // removed, or the registry is cleared or destroyed.
  FunctionRegistryEntry* lookUpFunction(std::string const& name) const;
  void removeFunction(std::string const& name);
  void clear();

  std::map<std::string, std::shared_ptr<FunctionRegistryEntry>> const& functions() const {
    return functions_;
  }

 private:
  std::map<std::string, std::shared_ptr<FunctionRegistryEntry>> functions_;
};

// A process-wide registry, created empty on first use.
FunctionRegistry& fReg();
// A process-wide list of functions it does not own, created empty on first use.
std::vector<Function*>& getFunctionList();

// n over k in unsigned 64-bit arithmetic; right while the intermediate
// products fit in 64 bits.
std::uint64_t binominal_coefficient(unsigned n, unsigned k);

}  // namespace quor::functions
