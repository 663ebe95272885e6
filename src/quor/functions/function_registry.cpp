/*
 * Keeps named functions and their parameter lists in a process-wide registry reached through
 * fReg(). Each entry owns its function and deletes it, so copying an entry copies the function
 * through Function::copy. The registry holds entries by shared pointer and hands out raw pointers
 * to them.
 */
#include <quor/functions/function_registry.h>

#include <utility>

namespace quor::functions {

FunctionRegistryEntry::FunctionRegistryEntry(Function* function,
                                             std::vector<std::string> const& params)
    : function_(function), params_(params) {}

FunctionRegistryEntry::FunctionRegistryEntry(FunctionRegistryEntry const& other)
    : function_(other.function_ ? other.function_->copy() : nullptr),
      params_(other.params_),
      text_(other.text_),
      origin_(other.origin_),
      inexact_(other.inexact_) {}

// Copy-and-swap: the copy is made before anything changes, so a copy that throws leaves this entry
// intact, and the old function is deleted together with tmp.
FunctionRegistryEntry& FunctionRegistryEntry::operator=(FunctionRegistryEntry const& other) {
  if (this != &other) {
    FunctionRegistryEntry tmp(other);
    std::swap(function_, tmp.function_);
    params_.swap(tmp.params_);
    text_.swap(tmp.text_);
    origin_.swap(tmp.origin_);
    inexact_.swap(tmp.inexact_);
  }
  return *this;
}

FunctionRegistryEntry::~FunctionRegistryEntry() { delete function_; }

void FunctionRegistryEntry::print(std::ostream& os) const {
  os << "(";
  for (std::size_t i = 0; i < params_.size(); ++i) {
    if (i > 0) os << ", ";
    os << params_[i];
  }
  os << ") = ";
  if (function_) function_->print(os);
}

std::ostream& operator<<(std::ostream& os, FunctionRegistryEntry const& entry) {
  entry.print(os);
  return os;
}

FunctionRegistry::FunctionRegistry() = default;
FunctionRegistry::~FunctionRegistry() { clear(); }

void FunctionRegistry::registerFunction(std::string const& name, Function* f,
                                        std::vector<std::string> const& params) {
  // The entry takes ownership of f. An existing entry under the same name is replaced, and the map
  // releases it.
  auto entry = std::make_shared<FunctionRegistryEntry>(f, params);
  functions_[name] = std::move(entry);
}

void FunctionRegistry::registerFunction(std::string const& name, Function* f) {
  registerFunction(name, f, {});
}

// Returns null for an unknown name. The pointer stays valid only while the map, or another shared
// owner, keeps the entry.
FunctionRegistryEntry* FunctionRegistry::lookUpFunction(std::string const& name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : it->second.get();
}

void FunctionRegistry::removeFunction(std::string const& name) { functions_.erase(name); }

void FunctionRegistry::clear() { functions_.clear(); }

FunctionRegistry& fReg() {
  static FunctionRegistry freg_;
  return freg_;
}

std::vector<Function*>& getFunctionList() {
  static std::vector<Function*> list;
  return list;
}

// Builds C(n,k) upward from C(n,2), multiplying by (n+1-i) before dividing by i so that each
// division is exact: n=6, k=3 gives 15, then 15*4/3 = 20. A k above n/2 is mirrored first, so n=5,
// k=3 becomes k=2 and returns 10.
std::uint64_t binominal_coefficient(unsigned n, unsigned k) {
  if (k > n) return 0;
  if (k == 0 || k == n) return 1;
  if (k == 1) return n;
  if (n < 2ull * k) k = n - k;
  if (k == 1) return n;
  std::uint64_t nn = n;
  std::uint64_t r = nn * (nn - 1) / 2;
  for (std::uint64_t i = 3; i <= k; ++i) r = r * (nn + 1 - i) / i;
  return r;
}

Function* Function::copy() const {
  // The argument is deleted whether setConstants returns or throws.
  FunctionArgument* argument = createFunctionArgument();
  Function* result = nullptr;
  try {
    result = setConstants(argument);
  } catch (...) {
    delete argument;
    throw;
  }
  delete argument;
  return result;
}

std::ostream& operator<<(std::ostream& os, Function& f) {
  f.print(os);
  return os;
}

}  // namespace quor::functions
