/*
 * Builds the messages of the function subsystem's exceptions, each deriving from Exc or from
 * another exception here. Most hand Exc an empty text, keep their details in fields and compose
 * the message in getMsg when it is asked for. ParseException, the signature family and the
 * division and pointer errors instead give Exc a finished text. The signature subclasses read that
 * stored text back through Exc::getMsg() and append their own line to it.
 */
#include <quor/functions/exceptions.h>

#include <sstream>
#include <utility>

#include <quor/auxi/auxi.h>
#include <quor/functions/function_registry.h>

namespace quor::functions {

namespace {

// The message carries an excerpt of the text made by quor::aux::excerpt and the position, with the
// reason after a colon only when one is given: a reason "operand expected" at position 2 makes the
// message end in "at position 2: operand expected".
std::string parseMessage(std::string const& text, std::uint32_t position,
                         std::string const& reason) {
  std::ostringstream os;
  os << "\nError when parsing function: '" << quor::aux::excerpt(text) << "' at position "
     << position;
  if (!reason.empty()) os << ": " << reason;
  os << "\n";
  return os.str();
}

// Every InvalidSignatureException hands this text to Exc, so the getMsg of each subclass starts
// with it.
const char* const kSignatureMessage = "\nInvalid function signature! \n";

}  // namespace

// The message is built once, at construction; text, position and reason are also kept as separate
// fields.
ParseException::ParseException(FileLine const& origin, std::string const& text,
                               std::uint32_t position, std::string const& reason)
    : Exc(origin, parseMessage(text, position, reason)),
      text_(text),
      position_(position),
      reason_(reason) {}
ParseException::~ParseException() = default;
std::string ParseException::getExcName() const { return "ParseException"; }

// The entry is copied into a shared pointer. The entry's copy constructor copies its function
// through Function::copy, so the message still prints this entry if the registry later changes,
// and copies of the exception share that single copy.
InstantiationException::InstantiationException(FileLine const& origin, std::string const& name,
                                               std::uint32_t availableParam,
                                               FunctionRegistryEntry const& entry)
    : Exc(origin, ""),
      name_(name),
      available_(availableParam),
      entry_(std::make_shared<FunctionRegistryEntry const>(entry)) {}
InstantiationException::~InstantiationException() = default;
std::string InstantiationException::getExcName() const { return "ParseException"; }
// The entry prints through its operator<< as "(x, y) = body", and the available count is set
// against the number of parameters the template declares.
std::string InstantiationException::getMsg() const {
  std::ostringstream os;
  os << "\nError when instantiating function template '" << name_ << "' with " << *entry_ << "\n"
     << "avaibale paramater: " << available_ << ", expecting " << entry_->params().size() << "\n";
  return os.str();
}

InvalidSignatureException::InvalidSignatureException(FileLine const& origin)
    : Exc(origin, kSignatureMessage) {}
InvalidSignatureException::~InvalidSignatureException() = default;
std::string InvalidSignatureException::getExcName() const { return "InvaliedSignaturException"; }

InvalidParameterListException::InvalidParameterListException(FileLine const& origin,
                                                             std::vector<std::string> const& params,
                                                             std::uint32_t position)
    : InvalidSignatureException(origin), params_(params), position_(position) {}
InvalidParameterListException::~InvalidParameterListException() = default;
std::string InvalidParameterListException::getExcName() const { return "InvalidParameterList"; }
// Starts from the signature text held by Exc, then lists the parameters with a space after each:
// {"x", "y"} at position 4 gives "(x y ) at position 4".
std::string InvalidParameterListException::getMsg() const {
  std::ostringstream os;
  os << Exc::getMsg() << "\n invalid parameter list (";
  for (auto const& p : params_) os << p << " ";
  os << ")"
     << " at position " << position_ << "\n";
  return os.str();
}

InvalidFunctionNameException::InvalidFunctionNameException(FileLine const& origin,
                                                           std::string const& name)
    : InvalidSignatureException(origin), name_(name) {}
InvalidFunctionNameException::~InvalidFunctionNameException() = default;
std::string InvalidFunctionNameException::getExcName() const {
  return "InvalidFunctionNameException";
}
// Like the parameter-list message, this appends to the signature text that Exc holds.
std::string InvalidFunctionNameException::getMsg() const {
  return Exc::getMsg() + "\n invalid function name '" + name_ + "'\n";
}

InvalidArgumentNumberException::InvalidArgumentNumberException(FileLine const& origin,
                                                               Symbol::TType operation,
                                                               std::int32_t number,
                                                               std::int32_t required)
    : Exc(origin, ""), operation_(operation), number_(number), required_(required) {}
InvalidArgumentNumberException::~InvalidArgumentNumberException() = default;
std::string InvalidArgumentNumberException::getExcName() const {
  return "InvalidArgumentNumberException";
}
// printSymbol writes the operation's symbol code between the quotes. number is how many arguments
// were available, and required is how many the operation takes.
std::string InvalidArgumentNumberException::getMsg() const {
  std::ostringstream os;
  os << "\n Wrong number of arguments to create operation with symbol code '";
  printSymbol(operation_, os);
  os << "', number of available arguments " << number_ << ", but " << required_
     << " arguments are required!\n";
  return os.str();
}

ForbiddenOperationException::ForbiddenOperationException(FileLine const& origin,
                                                         Symbol::TType symbol,
                                                         std::string const& function)
    : Exc(origin, ""), symbol_(symbol), function_(function) {}
ForbiddenOperationException::~ForbiddenOperationException() = default;
std::string ForbiddenOperationException::getExcName() const {
  return "UnsupportedOperationException";
}
// Uses the same printSymbol layout and names the function text it was given.
std::string ForbiddenOperationException::getMsg() const {
  std::ostringstream os;
  os << "\nForbidden operation in  function '" << function_ << "'!"
     << " symbol code: '";
  printSymbol(symbol_, os);
  os << "' wrong use in the current context!\n";
  return os.str();
}

UnresolvedVariableException::UnresolvedVariableException(FileLine const& origin,
                                                         std::string const& name,
                                                         std::string const& function)
    : Exc(origin, ""), name_(name), function_(function) {}
UnresolvedVariableException::~UnresolvedVariableException() = default;
std::string UnresolvedVariableException::getExcName() const {
  return "UnresolvedVariableException";
}
// Built by plain concatenation from the function text and the variable name.
std::string UnresolvedVariableException::getMsg() const {
  return "\nError when computing function  '" + function_ + "'!\n" + "variable: " + name_ +
         " cannot be resolved\n";
}

CyclicTemplateException::CyclicTemplateException(FileLine const& origin,
                                                 std::vector<std::string> const& chain,
                                                 std::string note)
    : Exc(origin, ""), chain_(chain), note_(std::move(note)) {}
CyclicTemplateException::~CyclicTemplateException() = default;
std::string CyclicTemplateException::getExcName() const { return "CyclicTemplateException"; }
// Joins the chain in order with "-->", so {"f", "g", "f"} reads "f-->g-->f". The note follows
// after one space only when it is not empty. Unlike the other messages here, this one has no
// trailing newline.
std::string CyclicTemplateException::getMsg() const {
  std::string msg = "Cycle in template instantiation process:\n";
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (i > 0) msg += "-->";
    msg += chain_[i];
  }
  if (!note_.empty()) msg += " " + note_;
  return msg;
}

// The function text serves both as Exc's message and as the field that NoVariableException and
// NoValueException read back through function() to build their own messages.
NoTerminalException::NoTerminalException(FileLine const& origin, std::string const& function)
    : Exc(origin, function), function_(function) {}
NoTerminalException::~NoTerminalException() = default;
std::string NoTerminalException::getExcName() const { return "NoTerminalException"; }

NoVariableException::NoVariableException(FileLine const& origin, std::string const& function)
    : NoTerminalException(origin, function) {}
NoVariableException::~NoVariableException() = default;
std::string NoVariableException::getExcName() const { return "NoVariableException"; }
std::string NoVariableException::getMsg() const {
  return "'" + function() + "' is not an identifier \n";
}

NoValueException::NoValueException(FileLine const& origin, std::string const& function)
    : NoTerminalException(origin, function) {}
NoValueException::~NoValueException() = default;
std::string NoValueException::getExcName() const { return "NoValueException"; }
std::string NoValueException::getMsg() const { return "'" + function() + "' is not a Value \n"; }

DivisionByZeroException::DivisionByZeroException(FileLine const& origin)
    : Exc(origin, "Error: division by zero!") {}
DivisionByZeroException::~DivisionByZeroException() = default;
std::string DivisionByZeroException::getExcName() const { return "DivisionByZeroException"; }

InvalidPointerException::InvalidPointerException(FileLine const& origin)
    : Exc(origin, "Error: use of invalid pointer!") {}
InvalidPointerException::~InvalidPointerException() = default;
std::string InvalidPointerException::getExcName() const { return "InvalidPointerException"; }

}  // namespace quor::functions
