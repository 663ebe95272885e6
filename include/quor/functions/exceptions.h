#pragma once
// The exceptions of the function language. Each class keeps the facts of its
// error in fields and composes its message from them, so a caller can print
// the text form (what()) or react to the fields.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <quor/ds/stringset.h>  // DomainErrorException, which comes with the string sets
#include <quor/exc/exc.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

class FunctionRegistryEntry;

class ParseException : public quor::exc::Exc {
 public:
  // `reason`, when given, says why a text that is well-formed was refused
  // (a graph nested too deeply); it follows the position in the message.
  ParseException(FileLine const& origin, std::string const& text, std::uint32_t position,
                 std::string const& reason = "");
  ~ParseException() override;
  std::string getExcName() const override;

  std::string toBeParsed() const { return text_; }
  std::uint32_t position() const { return position_; }
  std::string const& reason() const { return reason_; }

 private:
  std::string text_;
  std::uint32_t position_;
  std::string reason_;
};

// A template called with a number of arguments its parameters do not fit.
class InstantiationException : public quor::exc::Exc {
 public:
  InstantiationException(FileLine const& origin, std::string const& name,
                         std::uint32_t availableParam, FunctionRegistryEntry const& entry);
  ~InstantiationException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;

  std::string name() const { return name_; }
  std::uint32_t availableParam() const { return available_; }
  // The exception's own copy of the entry it reports.
  FunctionRegistryEntry const& registryEntry() const { return *entry_; }

 private:
  std::string name_;
  std::uint32_t available_;
  // Immutable once made, so copies of the exception may share it.
  std::shared_ptr<FunctionRegistryEntry const> entry_;
};

class InvalidSignatureException : public quor::exc::Exc {
 public:
  explicit InvalidSignatureException(FileLine const& origin);
  ~InvalidSignatureException() override;
  std::string getExcName() const override;
};

class InvalidParameterListException : public InvalidSignatureException {
 public:
  InvalidParameterListException(FileLine const& origin, std::vector<std::string> const& params,
                                std::uint32_t position);
  ~InvalidParameterListException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;

  std::vector<std::string> parameter() const { return params_; }
  std::uint32_t position() const { return position_; }

 private:
  std::vector<std::string> params_;
  std::uint32_t position_;
};

class InvalidFunctionNameException : public InvalidSignatureException {
 public:
  InvalidFunctionNameException(FileLine const& origin, std::string const& name);
  ~InvalidFunctionNameException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;

 private:
  std::string name_;
};

class InvalidArgumentNumberException : public quor::exc::Exc {
 public:
  InvalidArgumentNumberException(FileLine const& origin, Symbol::TType operation,
                                 std::int32_t number, std::int32_t required);
  ~InvalidArgumentNumberException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;

  Symbol::TType operation() const { return operation_; }
  std::int32_t number() const { return number_; }
  std::int32_t required() const { return required_; }

 private:
  Symbol::TType operation_;
  std::int32_t number_;
  std::int32_t required_;
};

class ForbiddenOperationException : public quor::exc::Exc {
 public:
  ForbiddenOperationException(FileLine const& origin, Symbol::TType symbol,
                              std::string const& function);
  ~ForbiddenOperationException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;

  Symbol::TType symbol() const { return symbol_; }
  std::string function() const { return function_; }

 private:
  Symbol::TType symbol_;
  std::string function_;
};

class UnresolvedVariableException : public quor::exc::Exc {
 public:
  UnresolvedVariableException(FileLine const& origin, std::string const& name,
                              std::string const& function);
  ~UnresolvedVariableException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;

  std::string name() const { return name_; }
  std::string function() const { return function_; }

 private:
  std::string name_;
  std::string function_;
};

// The chain of names, joined by "-->", and then, when there is one, a
// note on the chain after a blank ("(M=N given with -c)").
class CyclicTemplateException : public quor::exc::Exc {
 public:
  CyclicTemplateException(FileLine const& origin, std::vector<std::string> const& chain,
                          std::string note = std::string());
  ~CyclicTemplateException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;

 private:
  std::vector<std::string> chain_;
  std::string note_;
};

// Base of the errors of asking a function for a terminal it does not have.
class NoTerminalException : public quor::exc::Exc {
 public:
  NoTerminalException(FileLine const& origin, std::string const& function);
  ~NoTerminalException() override;
  std::string getExcName() const override;
  std::string getMsg() const override = 0;

  std::string function() const { return function_; }

 private:
  std::string function_;
};

class NoVariableException : public NoTerminalException {
 public:
  NoVariableException(FileLine const& origin, std::string const& function);
  ~NoVariableException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;
};

class NoValueException : public NoTerminalException {
 public:
  NoValueException(FileLine const& origin, std::string const& function);
  ~NoValueException() override;
  std::string getExcName() const override;
  std::string getMsg() const override;
};

class DivisionByZeroException : public quor::exc::Exc {
 public:
  explicit DivisionByZeroException(FileLine const& origin);
  ~DivisionByZeroException() override;
  std::string getExcName() const override;
};

class InvalidPointerException : public quor::exc::Exc {
 public:
  explicit InvalidPointerException(FileLine const& origin);
  ~InvalidPointerException() override;
  std::string getExcName() const override;
};

}  // namespace quor::functions
