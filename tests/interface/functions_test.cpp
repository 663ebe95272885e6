// The function language's interface, held at compile time: the colour
// expressions, the unfolder, the writers and the program parse, build,
// register, rewrite and evaluate functions through exactly these
// declarations, and derive their own builders and arguments from the
// abstract ones.

#include "interface/declared.h"

#include <quor/functions/builder/abstract_function_builder.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/empty_function_builder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/reduce.h>
#include <quor/functions/repr/rewrites.h>
#include <quor/functions/repr/rfdags_util.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/repr/visitor.h>
#include <quor/functions/rfdags.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace quor::functions;
using quor::exc::Exc;
using quor_interface::declared_as;
using quor_interface::takes;
using std::declval;
using std::is_base_of_v;
using std::is_constructible_v;
using std::is_same_v;
using std::string;
using std::vector;
using FileLine = Exc::FileLine;
using TType = Symbol::TType;

// --- the exception family: bases, constructors and accessors -----------------

template <class E, class Base>
constexpr bool derivesPublicly = is_base_of_v<Base, E>&& std::is_convertible_v<E*, Base*>;
// Both conditions are needed together. is_base_of also holds for a private or ambiguous base, but
// the pointer conversion fails for those, so derivesPublicly requires a public, unambiguous base.
// The chain sets up two families: the parameter-list and function-name errors sit under
// InvalidSignatureException, and the variable and value errors sit under NoTerminalException. A
// handler catching either base therefore also receives its derived kinds.
static_assert(derivesPublicly<ParseException, Exc> &&
              derivesPublicly<InstantiationException, Exc> &&
              derivesPublicly<InvalidSignatureException, Exc> &&
              derivesPublicly<InvalidParameterListException, InvalidSignatureException> &&
              derivesPublicly<InvalidFunctionNameException, InvalidSignatureException> &&
              derivesPublicly<InvalidArgumentNumberException, Exc> &&
              derivesPublicly<ForbiddenOperationException, Exc> &&
              derivesPublicly<UnresolvedVariableException, Exc> &&
              derivesPublicly<CyclicTemplateException, Exc> &&
              derivesPublicly<NoTerminalException, Exc> &&
              derivesPublicly<NoVariableException, NoTerminalException> &&
              derivesPublicly<NoValueException, NoTerminalException> &&
              derivesPublicly<DivisionByZeroException, Exc> &&
              derivesPublicly<DomainErrorException, Exc> &&
              derivesPublicly<InvalidPointerException, Exc>);
// NoTerminalException cannot be created directly. A caller must derive from it and define what is
// left pure, as OwnTerminalException does with getMsg.
static_assert(std::is_abstract_v<NoTerminalException>);

// A parse error carries the source location, the text being parsed and an unsigned position into
// that text; toBeParsed and position read them back.
static_assert(is_constructible_v<ParseException, FileLine const&, string const&, unsigned>);
// The explicit type given to declared_as spells out the accessor's full signature, including the
// by-value string result and the const qualifier.
static_assert(declared_as<string (ParseException::*)() const>(&ParseException::toBeParsed));
static_assert(declared_as<unsigned (ParseException::*)() const>(&ParseException::position));

// An instantiation error also keeps a registry entry alongside the name and the unsigned count.
static_assert(is_constructible_v<InstantiationException, FileLine const&, string const&, unsigned,
                                 FunctionRegistryEntry const&>);
static_assert(
    declared_as<string (InstantiationException::*)() const>(&InstantiationException::name));
static_assert(declared_as<unsigned (InstantiationException::*)() const>(
    &InstantiationException::availableParam));
// Only the reference category and the stripped type are fixed here, so registryEntry may return
// either a const or a non-const reference. Returning by value fails this assertion.
static_assert(
    std::is_lvalue_reference_v<decltype(declval<InstantiationException const&>().registryEntry())>);
static_assert(is_same_v<std::remove_cv_t<std::remove_reference_t<
                            decltype(declval<InstantiationException const&>().registryEntry())>>,
                        FunctionRegistryEntry>);

// The base of the signature errors needs only a location. Of its two derived kinds, one adds the
// offending parameter list and an index, and the other adds the rejected name.
static_assert(is_constructible_v<InvalidSignatureException, FileLine const&>);
static_assert(is_constructible_v<InvalidParameterListException, FileLine const&,
                                 vector<string> const&, unsigned>);
static_assert(declared_as<vector<string> (InvalidParameterListException::*)() const>(
    &InvalidParameterListException::parameter));
static_assert(declared_as<unsigned (InvalidParameterListException::*)() const>(
    &InvalidParameterListException::position));
static_assert(is_constructible_v<InvalidFunctionNameException, FileLine const&, string const&>);

// The argument-count error takes the operation's kind and two signed ints, which number and
// required read back.
static_assert(is_constructible_v<InvalidArgumentNumberException, FileLine const&, TType, int, int>);
static_assert(declared_as<TType (InvalidArgumentNumberException::*)() const>(
    &InvalidArgumentNumberException::operation));
static_assert(declared_as<int (InvalidArgumentNumberException::*)() const>(
    &InvalidArgumentNumberException::number));
static_assert(declared_as<int (InvalidArgumentNumberException::*)() const>(
    &InvalidArgumentNumberException::required));

// A forbidden operation reports the operation's kind and a function name, returned by symbol and
// function.
static_assert(
    is_constructible_v<ForbiddenOperationException, FileLine const&, TType, string const&>);
static_assert(declared_as<TType (ForbiddenOperationException::*)() const>(
    &ForbiddenOperationException::symbol));
static_assert(declared_as<string (ForbiddenOperationException::*)() const>(
    &ForbiddenOperationException::function));

// An unresolved variable carries two strings, read back as name and function.
static_assert(
    is_constructible_v<UnresolvedVariableException, FileLine const&, string const&, string const&>);
static_assert(declared_as<string (UnresolvedVariableException::*)() const>(
    &UnresolvedVariableException::name));
static_assert(declared_as<string (UnresolvedVariableException::*)() const>(
    &UnresolvedVariableException::function));

// A cyclic-template error takes a list of names. The function accessor is declared once on
// NoTerminalException, so both terminal kinds report the function through the base.
static_assert(is_constructible_v<CyclicTemplateException, FileLine const&, vector<string> const&>);
static_assert(declared_as<string (NoTerminalException::*)() const>(&NoTerminalException::function));
static_assert(is_constructible_v<NoVariableException, FileLine const&, string const&>);
static_assert(is_constructible_v<NoValueException, FileLine const&, string const&>);
// Division by zero, domain errors and invalid pointers carry only the location.
static_assert(is_constructible_v<DivisionByZeroException, FileLine const&>);
static_assert(is_constructible_v<DomainErrorException, FileLine const&>);
static_assert(is_constructible_v<InvalidPointerException, FileLine const&>);

// A terminal exception of a caller's own: the abstract message is the one
// operation left to define.
class OwnTerminalException : public NoTerminalException {
 public:
  using NoTerminalException::NoTerminalException;
  // Built with "x" as its string, this exception's function() returns "x", so the message is "own
  // x", as the test below checks.
  string getMsg() const override { return "own " + function(); }
};

// --- node kinds and the function graph ---------------------------------------

// The kinds in the order of their numbers, which are stored and compared.
constexpr std::array<TType, 75> kindsInOrder{
    Symbol::FUNCTION,   Symbol::VALUE,        Symbol::IDENT,     Symbol::KIND_3,
    Symbol::LOOKUP,     Symbol::KIND_5,       Symbol::KIND_6,    Symbol::ADD,
    Symbol::MUL,        Symbol::PROD,         Symbol::SUM,       Symbol::MASSACTION,
    Symbol::KIND_12,    Symbol::DIV,          Symbol::MOD,       Symbol::MINUS,
    Symbol::UMINUS,     Symbol::BIOMASS,      Symbol::BIOLEVEL,  Symbol::LINLOG,
    Symbol::NLINLOG,    Symbol::BINOMIAL,     Symbol::POW,       Symbol::SQR,
    Symbol::SQRT,       Symbol::SIN,          Symbol::ASIN,      Symbol::ABS,
    Symbol::CEIL,       Symbol::FLOOR,        Symbol::EXP,       Symbol::COS,
    Symbol::ACOS,       Symbol::TAN,          Symbol::ATAN,      Symbol::LOG,
    Symbol::LOG10,      Symbol::EQ,           Symbol::NEQ,       Symbol::LEQ,
    Symbol::GEQ,        Symbol::LESS,         Symbol::GREAT,     Symbol::NOT,
    Symbol::AND,        Symbol::OR,           Symbol::KIND_46,   Symbol::IMPLIES,
    Symbol::IMPLIED_BY, Symbol::EQUIVALENT,   Symbol::MIN,       Symbol::MAX,
    Symbol::PRED,       Symbol::SUCC,         Symbol::QSTRING,   Symbol::SUBSTR,
    Symbol::CONCAT,     Symbol::LENGTH,       Symbol::HASH,      Symbol::ENUM,
    Symbol::MOVE2DGRID, Symbol::COUNTXY,      Symbol::PARAM,     Symbol::TIME,
    Symbol::DERIVATIVE, Symbol::DERIVATIVE2,  Symbol::IMMEDIATE, Symbol::DETERMISTIC,
    Symbol::SCHEDULED,  Symbol::REGEX,        Symbol::VARDEF,    Symbol::COUNT,
    Symbol::KIND_72,    Symbol::EQUAL_SUFFIX, Symbol::SUFFIX,
};
// Walks the array and compares each kind's numeric value with its index. Symbol::FUNCTION must be
// 0 and Symbol::VALUE 1, continuing through Symbol::SUFFIX at 74. Inserting a kind anywhere but
// the end shifts every later number and makes this fail.
constexpr bool numberedInOrder() {
  for (std::size_t i = 0; i < kindsInOrder.size(); ++i)
    if (static_cast<std::size_t>(kindsInOrder[i]) != i) return false;
  // Reached only when no index differed from its kind's value.
  return true;
}
// Evaluated during compilation, so reordering the enumeration stops the build rather than
// surfacing at run time.
static_assert(numberedInOrder());
// The kind is a four-byte signed integer type. The exceptions above take and return it by value.
static_assert(sizeof(TType) == 4 && std::is_signed_v<std::underlying_type_t<TType>>);

// A node holds its children by value in a vector, so copying a node copies its whole subtree. Next
// to the children it keeps a kind, a double, a string and an unsigned id.
static_assert(is_same_v<decltype(RFDAGS::children_), vector<RFDAGS>>);
static_assert(is_same_v<decltype(RFDAGS::type_), TType>);
static_assert(is_same_v<decltype(RFDAGS::value_), double>);
static_assert(is_same_v<decltype(RFDAGS::name_), string>);
static_assert(is_same_v<decltype(RFDAGS::varId_), unsigned>);
static_assert(std::is_default_constructible_v<RFDAGS>);
// Besides the default node, a node can be made from a kind and an unsigned.
static_assert(is_constructible_v<RFDAGS, TType, unsigned>);
static_assert(std::is_copy_constructible_v<RFDAGS> && std::is_copy_assignable_v<RFDAGS>);
static_assert(declared_as<string (RFDAGS::*)() const>(&RFDAGS::toString));
// printSymbol takes the kind first and the stream second, the reverse of operator<<, and returns
// the stream so output can be chained.
static_assert(declared_as<std::ostream& (*)(TType, std::ostream&)>(&printSymbol));

// --- the registry -------------------------------------------------------------

static_assert(std::is_copy_constructible_v<FunctionRegistryEntry>);
static_assert(takes<std::ostream&>::const_member(&FunctionRegistryEntry::print));
// Three stream operators exist, for registry entries, functions and arguments. The last two take
// non-const references, so a const Function or FunctionArgument cannot be streamed through them.
static_assert(declared_as<std::ostream& (*)(std::ostream&, FunctionRegistryEntry const&)>(
    &quor::functions::operator<<));
static_assert(
    declared_as<std::ostream& (*)(std::ostream&, Function&)>(&quor::functions::operator<<));
static_assert(
    declared_as<std::ostream& (*)(std::ostream&, FunctionArgument&)>(&quor::functions::operator<<));

// registerFunction exists both with and without a list of parameter names. Both overloads are
// checked, so callers of either form keep compiling.
static_assert(takes<string const&, Function*, vector<string> const&>::any_member(
    &FunctionRegistry::registerFunction));
static_assert(takes<string const&, Function*>::any_member(&FunctionRegistry::registerFunction));
// lookUpFunction is const and answers with a pointer to the entry.
static_assert(declared_as<FunctionRegistryEntry* (FunctionRegistry::*)(string const&) const>(
    &FunctionRegistry::lookUpFunction));
static_assert(takes<string const&>::any_member(&FunctionRegistry::removeFunction));
static_assert(takes<>::any_member(&FunctionRegistry::clear));
// fReg and getFunctionList return references, so callers work on the returned registry and list
// directly, not on copies.
static_assert(declared_as<FunctionRegistry& (*)()>(&fReg));
static_assert(declared_as<vector<Function*>& (*)()>(&getFunctionList));
// binominal_coefficient takes two unsigned values and returns a 64-bit unsigned result.
static_assert(declared_as<std::uint64_t (*)(unsigned, unsigned)>(&binominal_coefficient));

// --- the function builders ------------------------------------------------------

static_assert(!std::is_polymorphic_v<FunctionRegistry>);
// The destructor is virtual, so deleting a builder through an AbstractFunctionBuilder pointer runs
// the derived destructor.
static_assert(std::has_virtual_destructor_v<AbstractFunctionBuilder>);
static_assert(derivesPublicly<SIMFunctionBuilder, AbstractFunctionBuilder>);
static_assert(derivesPublicly<EmptyFunctionBuilder, AbstractFunctionBuilder>);
// nrParam is non-const in the base, so any override must also be non-const, as OverridingBuilder's
// is.
static_assert(
    declared_as<unsigned (AbstractFunctionBuilder::*)()>(&AbstractFunctionBuilder::nrParam));

// Every virtual operation of the builder interface redeclared with
// `override`, on top of the working builder; its state is reachable from a
// derived builder.
class OverridingBuilder : public SIMFunctionBuilder {
 public:
  using SIMFunctionBuilder::SIMFunctionBuilder;
  // Every override forwards to the working builder, so behaviour is unchanged except in
  // createConstantFunction. The override keyword makes each line fail to compile if the base
  // operation's signature changes.
  ~OverridingBuilder() override = default;
  Function* getFunction() override { return SIMFunctionBuilder::getFunction(); }
  void processFunctionTemplate(std::string const& name) override {
    SIMFunctionBuilder::processFunctionTemplate(name);
  }
  void registerFunctionTemplate(Function* head, Function* body, bool overwrite) override {
    SIMFunctionBuilder::registerFunctionTemplate(head, body, overwrite);
  }
  TType lastSymbol() override { return SIMFunctionBuilder::lastSymbol(); }
  unsigned nrParam() override { return SIMFunctionBuilder::nrParam(); }
  void resetParam() override { SIMFunctionBuilder::resetParam(); }
  void incParam() override { SIMFunctionBuilder::incParam(); }
  void setParam(unsigned n) override { SIMFunctionBuilder::setParam(n); }
  Function* createConstantFunction(double x) override {
    // Doubling the value makes any route into this override visible in the result: a requested
    // constant of 2.5 comes out as 5.
    return SIMFunctionBuilder::createConstantFunction(2 * x);
  }
  Function* createImmediateFunction(double x) override {
    return SIMFunctionBuilder::createImmediateFunction(x);
  }
  Function* createVariable(std::string const& name, bool b) override {
    return SIMFunctionBuilder::createVariable(name, b);
  }
  void composeFunctions(std::vector<Function*>& functions, TType kind) override {
    SIMFunctionBuilder::composeFunctions(functions, kind);
  }
  void processVariable(std::string const& name) override {
    SIMFunctionBuilder::processVariable(name);
  }
  void processReal(double x) override { SIMFunctionBuilder::processReal(x); }
  void processInteger(int i) override { SIMFunctionBuilder::processInteger(i); }
  void processUnsigned(unsigned u) override { SIMFunctionBuilder::processUnsigned(u); }
  void processString(std::string const& text) override { SIMFunctionBuilder::processString(text); }
  void processRegex(std::string const& pattern) override {
    SIMFunctionBuilder::processRegex(pattern);
  }
  void createOperation(TType kind) override { SIMFunctionBuilder::createOperation(kind); }
  void reset() override { SIMFunctionBuilder::reset(); }

  // The builder keeps the registry as a raw pointer. paramCount_ has the same unsigned type that
  // nrParam returns and setParam takes.
  static_assert(is_same_v<decltype(registry_), FunctionRegistry*>);
  static_assert(is_same_v<decltype(parseMode_), bool>);
  static_assert(is_same_v<decltype(substituteConstants_), bool>);
  static_assert(is_same_v<decltype(paramCount_), unsigned>);
};

// These helpers of the working builder are not among the interface's overridden operations, so
// only code holding a SIMFunctionBuilder names them.
static_assert(takes<int>::any_member(&SIMFunctionBuilder::processEnum));
static_assert(takes<RFDAGS const&>::any_member(&SIMFunctionBuilder::addNode));
static_assert(takes<TType, unsigned>::any_member(&SIMFunctionBuilder::createNaryOperation));
static_assert(takes<unsigned>::any_member(&SIMFunctionBuilder::createLookupOperator));
static_assert(takes<TType, unsigned>::any_member(&SIMFunctionBuilder::checkArgumentNumber));
static_assert(takes<string const&>::any_member(&SIMFunctionBuilder::evaluateRegex));

// --- the function parser --------------------------------------------------------

static_assert(std::is_abstract_v<FunctionParser>);
static_assert(std::has_virtual_destructor_v<FunctionParser>);
static_assert(derivesPublicly<BisonFunctionParser, FunctionParser>);
// The Bison parser is constructed over the abstract builder pointer, so it can be driven by
// SIMFunctionBuilder, EmptyFunctionBuilder or a derived builder such as OverridingBuilder.
static_assert(is_constructible_v<BisonFunctionParser, AbstractFunctionBuilder*>);
static_assert(takes<string const&>::any_member(&FunctionParser::parse));
// parseFunctionString takes a parser and the text and hands back a Function pointer.
static_assert(declared_as<Function* (*)(FunctionParser&, string const&)>(&parseFunctionString));
// prepareStringParse takes a C string and finishStringParse takes nothing. Both are free
// functions, not parser members.
static_assert(takes<const char*>::fn(&prepareStringParse));
static_assert(takes<>::fn(&finishStringParse));

// A parser of a caller's own: parse is the operation to define, and the
// state is reachable from it.
class OwnParser : public FunctionParser {
 public:
  using FunctionParser::FunctionParser;
  // This parse produces no function and sets result_ to null.
  void parse(std::string const&) override { result_ = nullptr; }

  // builder_ has the same abstract pointer type that BisonFunctionParser's constructor takes.
  static_assert(is_same_v<decltype(builder_), AbstractFunctionBuilder*>);
  static_assert(is_same_v<decltype(result_), Function*>);
  static_assert(is_same_v<decltype(lastSymbol_), TType>);
};

// --- function arguments ---------------------------------------------------------

using VectorArgument = VectorBasedFunctionArgument;
using ArgumentImpl = FunctionArgumentImpl<VectorArgument>;
static_assert(std::is_abstract_v<FunctionArgument>);
static_assert(std::has_virtual_destructor_v<FunctionArgument>);
static_assert(derivesPublicly<ArgumentImpl, FunctionArgument>);
// The implementation has three levels: FunctionImpl over the vector argument, then Cloneable
// parameterised by both, then the vector argument itself, which derives from a template
// instantiated with its own type.
static_assert(derivesPublicly<Cloneable<ArgumentImpl, VectorArgument>, ArgumentImpl>);
static_assert(derivesPublicly<VectorArgument, Cloneable<ArgumentImpl, VectorArgument>>);

// Every virtual operation of the argument interface redeclared with
// `override`.
class OwnArgument : public FunctionArgument {
 public:
  ~OwnArgument() override = default;
  // clone returns a new heap object, which the caller must delete.
  FunctionArgument* clone() const override { return new OwnArgument(*this); }
  // add ignores the id and forwards to set, so add(7, 0) leaves 7 readable by get for any id.
  void add(unsigned value, unsigned id) override { set(value, id); }
  void init() override {}
  void set(unsigned value, unsigned) override { value_ = value; }
  unsigned get(unsigned) const override { return value_; }
  void clear() override {}
  unsigned translate(std::string) override { return 0; }
  void print(std::ostream& os) const override { os << value_; }
  // Every id is reported as contained.
  bool contains(unsigned) const override { return true; }

 private:
  // The single value that set writes and get reads, starting at 0.
  unsigned value_ = 0;
};

// The vector-based argument's own virtual operations.
class OverridingVectorArgument : public VectorArgument {
 public:
  // The vector-based argument declares four virtual hooks of its own. Forwarding to them keeps
  // behaviour unchanged, while override checks their signatures.
  void setImpl(unsigned value, unsigned id) override { VectorArgument::setImpl(value, id); }
  unsigned getImpl(unsigned id) const override { return VectorArgument::getImpl(id); }
  void initImpl() override { VectorArgument::initImpl(); }
  unsigned translateImpl(std::string name) override { return VectorArgument::translateImpl(name); }
};

// --- the function interface and the simulator function ------------------------

static_assert(std::is_abstract_v<Function>);
// SimulatorFunction derives from FunctionImpl<SimulatorFunction>, so the implementation layer is
// instantiated with the final type.
static_assert(derivesPublicly<FunctionImpl<SimulatorFunction>, Function>);
static_assert(derivesPublicly<SimulatorFunction, FunctionImpl<SimulatorFunction>>);

// Every virtual operation of the function interface redeclared with
// `override` (copy and immediate have bodies of their own in the interface).
class OwnFunction : public Function {
 public:
  ~OwnFunction() override = default;
  double compute(FunctionArgument*, unsigned) const override { return 1; }
  unsigned size() const override { return 1; }
  // operator== forwards to equals, which holds only when g is this very object.
  bool operator==(Function const* g) const override { return equals(g); }
  Function& operator/=(double) override { return *this; }
  Function& operator*=(double) override { return *this; }
  Function& operator-=(double) override { return *this; }
  Function& operator*=(Function const&) override { return *this; }
  Function& operator/=(Function const&) override { return *this; }
  Function& operator+=(Function const&) override { return *this; }
  Function& operator-=(Function const&) override { return *this; }
  bool equals(Function const* g) const override { return g == this; }
  bool less(Function const*) const override { return false; }
  void print() const override {}
  // setConstants and createFunctionArgument hand back new heap objects. The argument created is
  // the vector-based one, which is concrete.
  Function* setConstants(FunctionArgument*) const override { return new OwnFunction; }
  FunctionArgument* createFunctionArgument() const override { return new VectorArgument; }
  void getVariables(std::set<std::string>&) const override {}
  void setVariableIds(std::map<std::string, unsigned> const&, convertOptions) override {}
  void substituteFunctions(FunctionRegistry const&) override {}
  void processRegularExpressions(std::vector<std::string> const&) override {}
  void print(std::ostream& os) const override { os << toString(); }
  std::string toString() const override { return "own"; }
  // copy and immediate forward to the bodies the interface itself provides for these virtual
  // operations.
  Function* copy() const override { return Function::copy(); }
  bool immediate() const override { return Function::immediate(); }
  bool isValue() const override { return false; }
  bool isVariable() const override { return false; }
  std::string getVarName() const override { return {}; }
  double getValue() const override { return 0; }
  TType getType() const override { return Symbol::VALUE; }
  bool considersVarId(unsigned) override { return false; }
  unsigned maximalVarId() const override { return 0; }
};

// A simulator function is built either from a double or from a graph node.
static_assert(is_constructible_v<SimulatorFunction, double>);
static_assert(is_constructible_v<SimulatorFunction, RFDAGS const&>);
// createSimulatorFunction's result converts to Function*, so a caller can hold the returned
// function through the interface.
static_assert(
    std::is_convertible_v<decltype(createSimulatorFunction(declval<RFDAGS const&>())), Function*>);
static_assert(takes<RFDAGS const&>::fn(&createSimulatorFunction));
// compute_ takes a node explicitly as well as the argument, unlike the interface's compute, which
// takes an argument and an unsigned.
static_assert(declared_as<double (SimulatorFunction::*)(RFDAGS const&, FunctionArgument*) const>(
    &SimulatorFunction::compute_));
static_assert(takes<vector<unsigned> const&>::const_member(&SimulatorFunction::SetValues));
static_assert(declared_as<double (SimulatorFunction::*)(double, double) const>(
    &SimulatorFunction::BinomialCoefficient));
static_assert(takes<double, FunctionArgument*>::const_member(&SimulatorFunction::MassAction));
static_assert(takes<double, double, FunctionArgument*>::const_member(
    &SimulatorFunction::LevelInterpretation));
static_assert(declared_as<double (SimulatorFunction::*)(FunctionArgument*) const>(
    &SimulatorFunction::GetConstantValue));
// Adding a double returns an lvalue reference, so (f += 1.0) += 2.0 applies both additions to the
// same object.
static_assert(std::is_lvalue_reference_v<decltype(declval<SimulatorFunction&>() += 1.0)>);
// Move2DGrid takes two unsigned values and two nodes and yields an unsigned. InitMove2DGrid takes
// only the two nodes.
static_assert(
    declared_as<unsigned (SimulatorFunction::*)(unsigned, unsigned, RFDAGS const&, RFDAGS const&)
                    const>(&SimulatorFunction::Move2DGrid));
static_assert(
    takes<RFDAGS const&, RFDAGS const&>::const_member(&SimulatorFunction::InitMove2DGrid));
using CountXYType = double (SimulatorFunction::*)(unsigned, unsigned, RFDAGS const&, RFDAGS const&,
                                                  RFDAGS const&, RFDAGS const&,
                                                  FunctionArgument const*) const;
// CountXY extends that shape with two more nodes and a const argument, and yields a double.
static_assert(declared_as<CountXYType>(&SimulatorFunction::CountXY));
using LinLogType = double (SimulatorFunction::*)(double, FunctionArgument const*) const;
// LinLog and NLinLog share one signature, a double and a const argument, checked through the same
// alias.
static_assert(declared_as<LinLogType>(&SimulatorFunction::LinLog));
static_assert(declared_as<LinLogType>(&SimulatorFunction::NLinLog));

// --- traversals, rewrites and folding -------------------------------------------

static_assert(is_same_v<decltype(convertOptions::useCountXY_), bool>);
// Both conversion switches are plain bools. setVariableIds receives them as a convertOptions
// value.
static_assert(is_same_v<decltype(convertOptions::useMove2Grid_), bool>);
// The traversals are made over an operation and applied to a node.
static_assert(is_constructible_v<visitor<varIdSetter>, varIdSetter*>);
// visitor is invoked on a mutable node and const_visitor on a const one, matching the call
// operators of varIdSetter and varNameCollector below.
static_assert(std::is_invocable_v<visitor<varIdSetter>&, RFDAGS&>);
static_assert(is_constructible_v<const_visitor<varNameCollector>, varNameCollector*>);
static_assert(std::is_invocable_v<const_visitor<varNameCollector>&, RFDAGS const&>);
static_assert(is_constructible_v<creator<argumentSetter>, argumentSetter*>);
// Invoking creator on a const node yields a new RFDAGS by value.
static_assert(is_same_v<std::invoke_result_t<creator<argumentSetter>&, RFDAGS const&>, RFDAGS>);
static_assert(takes<RFDAGS&>::any_member(&varIdSetter::operator()));
static_assert(takes<RFDAGS&>::any_member(&regexProcessor::operator()));
static_assert(takes<RFDAGS&>::any_member(&varNameReplacer::operator()));
static_assert(takes<RFDAGS const&>::any_member(&varNameCollector::operator()));
// argumentSetter's call takes the node by reference and a second node by value.
static_assert(takes<RFDAGS&, RFDAGS>::any_member(&argumentSetter::operator()));
// registerReplacement takes both names by value and reports a bool.
static_assert(is_same_v<decltype(declval<varNameReplacer&>().registerReplacement(
                            declval<string>(), declval<string>())),
                        bool>);
static_assert(takes<string, string>::any_member(&varNameReplacer::registerReplacement));

// The destructor is virtual, so a matcher from createMatcher can be deleted through its
// patternMatcher pointer.
static_assert(std::has_virtual_destructor_v<patternMatcher>);
static_assert(derivesPublicly<equalSuffix, patternMatcher>);
// reduce takes the node by non-const reference.
static_assert(takes<RFDAGS&>::fn(&reduce));

// The count and lookup rewrites.
static_assert(derivesPublicly<countToSum, varNameReplacer>);
// countToSum's call takes nothing and returns a node by value.
static_assert(declared_as<RFDAGS (countToSum::*)()>(&countToSum::operator()));
static_assert(takes<unsigned>::any_member(&countToSum::process));
using CountCheck = bool (countToCountXY::*)();
// The four checks share one no-argument, bool-returning, non-const shape, named once as
// CountCheck.
static_assert(declared_as<CountCheck>(&countToCountXY::isApplicable));
static_assert(declared_as<CountCheck>(&countToCountXY::checkNrVar));
static_assert(declared_as<CountCheck>(&countToCountXY::checkBooleanExpression));
static_assert(declared_as<CountCheck>(&countToCountXY::checkVariableRange));
static_assert(takes<unsigned>::any_member(&countToCountXY::process));
static_assert(declared_as<RFDAGS (countToCountXY::*)()>(&countToCountXY::operator()));
static_assert(declared_as<RFDAGS (lookUpToMove2Grid::*)()>(&lookUpToMove2Grid::operator()));
static_assert(takes<RFDAGS const&>::any_member(&COUNTXYBookKeepingEvaluator::operator()));
// These operation types are empty, so they hold no state.
static_assert(std::is_empty_v<sum> && std::is_empty_v<prod> &&
              std::is_empty_v<quor::functions::max> && std::is_empty_v<quor::functions::min> &&
              std::is_empty_v<minus> && std::is_empty_v<divide>);

// A matcher of a caller's own.
class OwnMatcher : public patternMatcher {
 public:
  ~OwnMatcher() override = default;
  // Answers true only when the first and third keys differ, so match("k", "a", "k", "b") gives
  // false.
  bool match(std::string k1, std::string, std::string k2, std::string) override { return k1 != k2; }
};

// createImmediateFunction(2.5) runs through the base reference. The base reaches the override of
// createConstantFunction, which passes 2 * 2.5 = 5 on to the working builder, so getValue reads
// 5.0.
TEST(FunctionsInterface, OverriddenBuilderOperationIsReachedThroughTheInterface) {
  FunctionRegistry registry;
  OverridingBuilder builder(registry);
  AbstractFunctionBuilder& base = builder;
  // createImmediateFunction reaches createConstantFunction through the
  // interface, so the override doubles both.
  std::unique_ptr<Function> f(base.createImmediateFunction(2.5));
  EXPECT_EQ(5.0, f->getValue());
}

TEST(FunctionsInterface, OwnImplementationsRunThroughTheirInterfaces) {
  OwnArgument argument;
  FunctionArgument& a = argument;
  // add forwards to set, so get(0) then returns 7.
  a.add(7, 0);
  EXPECT_EQ(7U, a.get(0));
  // Built from a location pair and "x". getMsg prefixes "own ", giving "own x".
  OwnTerminalException const e({"origin", 1}, "x");
  EXPECT_EQ("own x", e.getMsg());
  OwnMatcher matcher;
  patternMatcher& m = matcher;
  EXPECT_FALSE(m.match("k", "a", "k", "b"));
}

// The slots of the builder, argument, function, matcher and parser
// interfaces, in the order the library gives them; a destructor takes two.
TEST(FunctionsInterface, InterfacesKeepTheirVirtualSlots) {
  // Slot positions are read only under the Itanium layout. Under other ABIs the test is skipped
  // rather than failed.
  if (!quor_interface::kReadsVirtualSlots) GTEST_SKIP() << "slots read under the Itanium ABI only";
  using quor_interface::slots_from;
  using quor_interface::virtual_slot;
  using B = AbstractFunctionBuilder;
  // The expected slots are listed in declaration order. Comparing them with slots_from(2, size)
  // requires these operations to fill consecutive entries starting at index 2, after the
  // destructor's two. Adding, removing or reordering a virtual operation in the header fails here.
  std::vector<std::ptrdiff_t> const builder{
      virtual_slot(&B::getFunction),
      virtual_slot(&B::processFunctionTemplate),
      virtual_slot(&B::registerFunctionTemplate),
      virtual_slot(&B::lastSymbol),
      virtual_slot(&B::nrParam),
      virtual_slot(&B::resetParam),
      virtual_slot(&B::incParam),
      virtual_slot(&B::setParam),
      virtual_slot(&B::createConstantFunction),
      virtual_slot(&B::createImmediateFunction),
      virtual_slot(&B::createVariable),
      virtual_slot(&B::composeFunctions),
      virtual_slot(&B::processVariable),
      virtual_slot(&B::processReal),
      virtual_slot(&B::processInteger),
      virtual_slot(&B::processUnsigned),
      virtual_slot(&B::processString),
      virtual_slot(&B::processRegex),
      virtual_slot(&B::createOperation),
      virtual_slot(&B::reset),
  };
  EXPECT_EQ(builder, slots_from(2, builder.size()));

  using A = FunctionArgument;
  // The nine interface operations and the vector-based argument's four hooks form one consecutive
  // run after the destructor.
  std::vector<std::ptrdiff_t> const argument{
      virtual_slot(&A::clone),
      virtual_slot(&A::add),
      virtual_slot(&A::init),
      virtual_slot(&A::set),
      virtual_slot(&A::get),
      virtual_slot(&A::clear),
      virtual_slot(&A::translate),
      virtual_slot(&A::print),
      virtual_slot(&A::contains),
      // The vector-based argument's own four follow.
      virtual_slot(&VectorArgument::setImpl),
      virtual_slot(&VectorArgument::getImpl),
      virtual_slot(&VectorArgument::initImpl),
      virtual_slot(&VectorArgument::translateImpl),
  };
  EXPECT_EQ(argument, slots_from(2, argument.size()));

  using F = Function;
  // The overloaded operators and print need an explicit member-pointer type to pick one overload,
  // because the address of an overloaded name alone is ambiguous.
  std::vector<std::ptrdiff_t> const function{
      virtual_slot(&F::compute),
      virtual_slot(&F::size),
      virtual_slot(&F::operator==),
      virtual_slot<F& (F::*)(double)>(&F::operator/=),
      virtual_slot<F& (F::*)(double)>(&F::operator*=),
      virtual_slot<F& (F::*)(double)>(&F::operator-=),
      virtual_slot<F& (F::*)(F const&)>(&F::operator*=),
      virtual_slot<F& (F::*)(F const&)>(&F::operator/=),
      virtual_slot<F& (F::*)(F const&)>(&F::operator+=),
      virtual_slot<F& (F::*)(F const&)>(&F::operator-=),
      virtual_slot(&F::equals),
      virtual_slot(&F::less),
      virtual_slot<void (F::*)() const>(&F::print),
      virtual_slot(&F::setConstants),
      virtual_slot(&F::createFunctionArgument),
      virtual_slot(&F::getVariables),
      virtual_slot(&F::setVariableIds),
      virtual_slot(&F::substituteFunctions),
      virtual_slot(&F::processRegularExpressions),
      virtual_slot<void (F::*)(std::ostream&) const>(&F::print),
      virtual_slot(&F::toString),
      virtual_slot(&F::copy),
      virtual_slot(&F::immediate),
      virtual_slot(&F::isValue),
      virtual_slot(&F::isVariable),
      virtual_slot(&F::getVarName),
      virtual_slot(&F::getValue),
      virtual_slot(&F::getType),
      virtual_slot(&F::considersVarId),
      virtual_slot(&F::maximalVarId),
  };
  EXPECT_EQ(function, slots_from(2, function.size()));

  // match sits at index 2, after the matcher's destructor entries at 0 and 1.
  EXPECT_EQ(virtual_slot(&patternMatcher::match), 2);
  // The parser's operation comes before its destructors.
  EXPECT_EQ(virtual_slot(&FunctionParser::parse), 0);
}

}  // namespace

namespace {
using namespace quor::functions;
// A registry entry's definition and parameter names are public fields.
static_assert(std::is_same_v<decltype(FunctionRegistryEntry::function_), Function*>);
// lookUpFunction's result exposes the stored Function pointer and the parameter names directly.
static_assert(std::is_same_v<decltype(FunctionRegistryEntry::params_), std::vector<std::string>>);
// A new matcher is handed out as a plain pointer the caller owns.
static_assert(declared_as<patternMatcher* (*)(RFDAGS&)>(&createMatcher));
}  // namespace
