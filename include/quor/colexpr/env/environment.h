#pragma once
// The symbol table of colour expressions: the colour sets of a coloured net,
// its variables with their current values, the auxiliary variables of
// default expressions, its colour functions, and a function registry of the
// constants that expressions may name.
//
// Name spaces: colour sets and variables share one; a name is registered at
// most once, and its first registration fixes its kind. Colour-function
// names and registry entries lie outside it.
//
// Errors: every failing operation throws quor::exc::Exc before it changes
// anything, so the tables stay as they were. The look-ups (lookUpName,
// lookUpColorset, is..., varNames, ...) never fail.
//
// Stability: colour sets are never replaced or erased. References to the
// IntSet and StringSet objects that the getters hand out stay valid while
// the environment lives; evaluators keep pointers into them.
//
// Binding values does not allocate once a variable holds a value (integer
// values, and string values that fit the capacity of the old one), so the
// unfolder's per-binding path costs map look-ups only.
//
// The environment is never copied. One thread.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <quor/andl/net.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/functions/function_registry.h>

namespace quor::colexpr {

class function_instantiator;

class environment {
 public:
  // The kind of a registered name.
  enum TType { COLORSET = 0, INT_COLORSET = 1, STRING_COLORSET = 2, VARIABLE = 3 };

  environment();
  environment(environment const&) = delete;
  environment& operator=(environment const&) = delete;
  ~environment();

  // Variable name to variable id. Empty until the unfolder's guard
  // representation puts its numbering here; no operation of the
  // environment reads or writes it.
  std::map<std::string, unsigned> variableIds_;

  // --- registration ---------------------------------------------------------

  // Enters the name with its kind in the shared name space of colour sets
  // and variables; false, changing nothing, when it is taken. It stores
  // nothing else: a name entered so is reserved (every later registration
  // of it fails) but is no colour set or variable that a look-up finds.
  bool registerName(std::string const& name, TType kind);

  // Each of these returns true, or throws "unable to register ..." when the
  // name is already taken (by a colour set or a variable of any kind).
  // Stores the set, its text and the descriptor SET <n>.
  bool registerIntColorset(std::string const& name, quor::ds::IntSet const& set);
  // Stores the set, its text and the descriptor SET <s>.
  bool registerStringColorset(std::string const& name, quor::ds::StringSet const& set);
  // A structured colour set known by its type only.
  bool registerColorsetDescriptor(std::string const& name, element_descriptor const& descriptor);
  // The same, with its defining expression.
  bool registerColorset(std::string const& name, element_descriptor const& descriptor,
                        std::string const& text);
  // The colour set is not looked up: it need not be registered.
  bool registerVariable(std::string const& name, std::string const& colorset);
  // A variable that removeAuxilaryVariables forgets again.
  bool registerAuxilaryVariable(std::string const& name, std::string const& colorset);
  // Stored under the function's name, replacing one stored before. Never
  // fails; the name does not enter the shared name space.
  void registerColorFunction(std::shared_ptr<quor::andl::ColorFunction> function);
  // Counts the colour functions registered: what is worked out from the
  // stored functions (parsed bodies, folded calls, the pointers
  // findColorFunction answers) holds while the count stays the same, so
  // that it is checked once a registration, not once a use.
  std::uint64_t colorFunctionGeneration() const { return colorFunctionGeneration_; }

  // --- colour sets ----------------------------------------------------------

  bool isIntColorset(std::string const& name) const;
  bool isStringColorset(std::string const& name) const;
  // "accessing undefined colorset: " for a name that is no such set.
  quor::ds::IntSet const& getIntColorset(std::string const& name) const;
  quor::ds::StringSet const& getStringColorset(std::string const& name) const;
  // A copy of the set's descriptor; UNSPECIFIED for an unknown name.
  element_descriptor lookUpColorset(std::string const& name) const;
  // The set's text (its braced form, or its defining expression); "" when
  // there is none.
  std::string lookUpColorsetExpression(std::string const& name) const;

  // --- variables ------------------------------------------------------------

  // Regular and auxiliary variables alike.
  bool isVariable(std::string const& name) const;
  // A variable whose colour set is an integer (a string) colour set.
  bool isIntVariable(std::string const& name) const;
  bool isStringVariable(std::string const& name) const;
  // The variable's colour-set name; "" for a name that is no variable.
  std::string getVarColorsetName(std::string const& name) const;
  // The variable's colour set; "wrong set type" when it is none of that
  // kind (also for a name that is no variable).
  quor::ds::IntSet const& getIntVarColorset(std::string const& name) const;
  quor::ds::StringSet const& getStringVarColorset(std::string const& name) const;
  // All variable names in byte order.
  std::vector<std::string> varNames() const;
  std::size_t nrAuxilaryVariables() const { return auxilaryVariables_.size(); }

  // --- names of any kind ----------------------------------------------------

  // The type of a name as an expression sees it: a colour set's own
  // descriptor; for a variable its colour set's descriptor, a SET or
  // GUARDED_SET turned into an ELEMENT; UNSPECIFIED for anything else.
  element_descriptor lookUpName(std::string const& name) const;

  // --- values ---------------------------------------------------------------
  // Binding checks the value against the variable's colour set ("value: ...
  // violates domain contraint ...") and replaces an earlier value.

  void setIntVarValue(std::string const& name, int value);
  // The colour at 0-based position `index` in the set's order: the form in
  // which decision-diagram solutions deliver string colours.
  void setStringVarValue(std::string const& name, int index);
  void setStringVarValue(std::string const& name, std::string const& value);
  // "accessing unspecified value for variable: " without a current value.
  int getIntVarValue(std::string const& name) const;
  std::string getStringVarValue(std::string const& name) const;
  // getStringVarValue without the copy, for the evaluations that run once
  // per binding: the string stays valid until the variable's value changes
  // or goes.
  std::string const& stringVarValue(std::string const& name) const;
  // Remove the current value, if any. A variable of the other kind gets a
  // warning line on standard output; nothing is thrown.
  void unsetIntVarValue(std::string const& name);
  void unsetStringVarValue(std::string const& name);

  // A variable's current value with its colour set, in one look-up among
  // the bound variables: what isIntVariable (isStringVariable) and
  // getIntVarValue (getStringVarValue) answer together, for the
  // evaluations that run once per binding. Null when the name holds no
  // value of that kind. Valid until the variable's value changes or goes.
  struct int_binding {
    int value;
    quor::ds::IntSet const* colorset;
  };
  struct string_binding {
    std::string value;
    quor::ds::StringSet const* colorset;
  };
  int_binding const* findIntBinding(std::string const& name) const;
  string_binding const* findStringBinding(std::string const& name) const;

  // --- colour functions -----------------------------------------------------

  // A fresh copy of the stored function, the caller's to change; empty
  // when none is stored under the name.
  std::shared_ptr<quor::andl::ColorFunction> lookUpColorFunction(std::string const& name) const;
  // The stored function itself, or null: no copy, for the look-ups that
  // run once per binding. Valid until a function of the name is registered
  // again.
  quor::andl::ColorFunction const* findColorFunction(std::string const& name) const;
  // Whether any colour function is stored: without one there is nothing
  // to inline and no call to check.
  bool hasColorFunctions() const { return !colorFunctions_.empty(); }

  // The folded calls that the evaluation of a colour-function call left in
  // an expression shares (quor/colexpr/rewrite/function_instantiation.h),
  // not owned; null: each such evaluation folds on its own.
  function_instantiator* foldedCalls_ = nullptr;

  // --- auxiliary variables --------------------------------------------------

  // Forgets every auxiliary variable: its value, its colour-set name and its
  // name, which may be registered again. variableIds_ is left alone.
  void removeAuxilaryVariables();

 private:
  // The stored colour-set name of a variable, or null.
  std::string const* varColorset(std::string const& name) const;
  [[noreturn]] void wrongSetType(std::string const& name) const;
  [[noreturn]] void domainError(std::string const& value, std::string const& name) const;

  std::map<std::string, element_descriptor> colorsetDescriptors_;
  std::map<std::string, quor::ds::IntSet> intColorsets_;
  std::map<std::string, quor::ds::StringSet> stringColorsets_;
  std::map<std::string, std::string> varColorsetNames_;
  std::map<std::string, std::string> colorsetExpressions_;
  std::map<std::string, TType> nameKinds_;
  std::map<std::string, int_binding> intVarValues_;
  std::map<std::string, string_binding> stringVarValues_;
  std::set<std::string> auxilaryVariables_;
  std::map<std::string, std::shared_ptr<quor::andl::ColorFunction>> colorFunctions_;
  std::uint64_t colorFunctionGeneration_ = 0;

 public:
  // The constants, functions and templates expressions may name. The
  // environment's own operations never consult it.
  quor::functions::FunctionRegistry functionRegistry_;
  // Read by the simplifying evaluation: true replaces every registered
  // name by its value, false only enumeration values.
  bool evaluateConstants_ = true;
};

}  // namespace quor::colexpr
