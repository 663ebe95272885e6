#pragma once
// A builder that builds nothing, for parses that only check the syntax:
// syntax errors are reported as usual and no function is handed out.

#include <string>
#include <vector>

#include <quor/functions/builder/abstract_function_builder.h>

namespace quor::functions {

class EmptyFunctionBuilder : public AbstractFunctionBuilder {
 public:
  explicit EmptyFunctionBuilder(FunctionRegistry* registry = nullptr)
      : AbstractFunctionBuilder(registry) {}

  Function* getFunction() override { return nullptr; }
  void processFunctionTemplate(std::string const&) override {}
  void registerFunctionTemplate(Function*, Function*, bool) override {}
  Symbol::TType lastSymbol() override { return static_cast<Symbol::TType>(-2); }
  Function* createConstantFunction(double) override { return nullptr; }
  Function* createImmediateFunction(double) override { return nullptr; }
  Function* createVariable(std::string const&, bool) override { return nullptr; }
  void composeFunctions(std::vector<Function*>&, Symbol::TType) override {}
  void processVariable(std::string const&) override {}
  void processReal(double) override {}
  void processInteger(int) override {}
  void processUnsigned(unsigned) override {}
  void processString(std::string const&) override {}
  void processRegex(std::string const&) override {}
  void createOperation(Symbol::TType) override {}
  void reset() override {}
};

}  // namespace quor::functions
