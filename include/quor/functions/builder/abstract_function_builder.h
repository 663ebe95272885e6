#pragma once
// The interface the function grammar and the parser front end talk to.
//
// A builder receives the calls the grammar makes while it reduces a text
// (operands always before their operation) and assembles one function from
// them. Operations with a variable number of operands read their count from
// the parameter counter, which the grammar raises once per list item and
// every such operation sets back to 0.

#include <string>
#include <vector>

#include <quor/functions/rfdags.h>

namespace quor::functions {

class Function;
class FunctionRegistry;

class AbstractFunctionBuilder {
 public:
  // `registry` is not owned and must outlive the builder.
  explicit AbstractFunctionBuilder(FunctionRegistry* registry)
      : registry_(registry), parseMode_(false), substituteConstants_(true), paramCount_(0) {}
  AbstractFunctionBuilder(AbstractFunctionBuilder const&) = delete;
  AbstractFunctionBuilder& operator=(AbstractFunctionBuilder const&) = delete;
  virtual ~AbstractFunctionBuilder() = default;

  // The finished function; the caller owns it.
  virtual Function* getFunction() = 0;
  virtual void processFunctionTemplate(std::string const& name) = 0;
  // Registers `body` under the name of `head` with the head's argument names
  // as parameters. The registry owns `body` once it is registered; `head`
  // stays the caller's.
  virtual void registerFunctionTemplate(Function* head, Function* body, bool overwrite) = 0;
  virtual Symbol::TType lastSymbol() = 0;

  virtual unsigned nrParam() { return paramCount_; }
  virtual void resetParam() { paramCount_ = 0; }
  virtual void incParam() { ++paramCount_; }
  virtual void setParam(unsigned n) { paramCount_ = n; }

  // The results belong to the caller.
  virtual Function* createConstantFunction(double x) = 0;
  virtual Function* createImmediateFunction(double x) = 0;
  virtual Function* createVariable(std::string const& name, bool) = 0;
  virtual void composeFunctions(std::vector<Function*>& functions, Symbol::TType kind) = 0;

  virtual void processVariable(std::string const& name) = 0;
  virtual void processReal(double x) = 0;
  virtual void processInteger(int i) = 0;
  virtual void processUnsigned(unsigned u) = 0;
  virtual void processString(std::string const& text) = 0;
  virtual void processRegex(std::string const& pattern) = 0;
  virtual void createOperation(Symbol::TType kind) = 0;
  // Drops every node made so far.
  virtual void reset() = 0;

  // True while a parser runs on this builder; the parser sets and restores it.
  bool parseMode() const { return parseMode_; }
  void setParseMode(bool on) { parseMode_ = on; }
  bool substituteConstants() const { return substituteConstants_; }
  void setSubstituteConstants(bool on) { substituteConstants_ = on; }
  FunctionRegistry* registry() const { return registry_; }

 protected:
  FunctionRegistry* registry_;
  bool parseMode_;
  bool substituteConstants_;
  unsigned paramCount_;
};

}  // namespace quor::functions
