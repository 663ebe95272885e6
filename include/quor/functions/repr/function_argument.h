#pragma once
// The values of a function's variables: one unsigned value per variable id.
//
// An argument belongs to whoever created it (the caller of
// createFunctionArgument or clone); a function never keeps the argument it is
// evaluated with.

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quor::functions {

class FunctionArgument {
 public:
  virtual ~FunctionArgument();
  // A new argument equal to this one; the caller owns it.
  virtual FunctionArgument* clone() const = 0;
  // Raises the largest known id to `id` if larger, then stores as set does.
  virtual void add(unsigned value, unsigned id) = 0;
  virtual void init() = 0;
  // Stores `value` at `id`, growing the storage as needed. The unset id
  // 0xFFFFFFFF is never a position: it is refused with quor::exc::Exc.
  virtual void set(unsigned value, unsigned id) = 0;
  // The value at `id`. An id beyond the stored values prints one line on
  // standard output and answers 0.
  virtual unsigned get(unsigned id) const = 0;
  virtual void clear() = 0;
  virtual unsigned translate(std::string name) = 0;
  virtual void print(std::ostream& os) const = 0;
  virtual bool contains(unsigned id) const;
};

// Forwards the interface to the operations of the implementation T.
template <typename T>
class FunctionArgumentImpl : public FunctionArgument {
 public:
  FunctionArgument* clone() const override { return nullptr; }
  void add(unsigned value, unsigned id) override { self().addImpl(value, id); }
  void init() override { self().initImpl(); }
  void set(unsigned value, unsigned id) override { self().setImpl(value, id); }
  unsigned get(unsigned id) const override { return self().getImpl(id); }
  void clear() override { self().clearImpl(); }
  unsigned translate(std::string name) override { return self().translateImpl(std::move(name)); }
  void print(std::ostream& os) const override { self().printImpl(os); }

 private:
  T& self() { return static_cast<T&>(*this); }
  T const& self() const { return static_cast<T const&>(*this); }
};

// Supplies clone as a copy of the derived object.
template <typename Base, typename Derived>
class Cloneable : public Base {
 public:
  FunctionArgument* clone() const override {
    return new Derived(static_cast<Derived const&>(*this));
  }
};

class VectorBasedFunctionArgument
    : public Cloneable<FunctionArgumentImpl<VectorBasedFunctionArgument>,
                       VectorBasedFunctionArgument> {
 public:
  explicit VectorBasedFunctionArgument(unsigned maxVarId = 0);
  ~VectorBasedFunctionArgument() override;

  virtual void setImpl(unsigned value, unsigned id);
  virtual unsigned getImpl(unsigned id) const;
  virtual void initImpl();
  virtual unsigned translateImpl(std::string name);

  void addImpl(unsigned value, unsigned id);
  void printImpl(std::ostream& os) const;
  void clearImpl();

  unsigned maxVarId() const { return maxVarId_; }
  std::vector<unsigned> const& values() const { return values_; }

 private:
  unsigned maxVarId_;
  std::vector<unsigned> values_;
  std::map<std::string, unsigned> varIds_;
};

std::ostream& operator<<(std::ostream& os, FunctionArgument& argument);

}  // namespace quor::functions
