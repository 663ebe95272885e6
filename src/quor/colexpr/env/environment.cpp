/*
 * Keeps the names a colour expression can refer to and the values bound to its variables. Every
 * name is registered once with one kind in nameKinds_, and each register call throws when the name
 * is already taken. Colour sets keep their values, printed text and descriptor, and variables keep
 * the name of their colour set. Each bound value keeps a pointer to the set it was checked
 * against. Colour functions are kept by name outside nameKinds_. Auxiliary variables can be
 * dropped together, names included, so that they can be registered again.
 */
#include <quor/colexpr/env/environment.h>

#include <iostream>
#include <iterator>
#include <string_view>
#include <utility>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>

namespace quor::colexpr {

environment::environment() = default;
environment::~environment() = default;

// --- registration -----------------------------------------------------------

bool environment::registerName(std::string const& name, TType kind) {
  // emplace leaves an existing entry alone and returns false, whatever kind that entry was
  // registered with.
  return nameKinds_.emplace(name, kind).second;
}

namespace {

// Enters a colour set of values (integer or string) under a name already
// taken for it: the set, its text and the descriptor SET <letter>.
template <class Set>
void storeValueSet(std::map<std::string, Set>& sets, std::map<std::string, std::string>& texts,
                   std::map<std::string, element_descriptor>& descriptors, std::string const& name,
                   Set const& set, char const* letter) {
  sets.emplace(name, set);
  texts[name] = set.toString();
  // The letter, n or s, is what componentFits matches against any integer or string set.
  descriptors[name] = element_descriptor(element_descriptor::SET, letter);
}

}  // namespace

// Returns true or throws; a name already taken as anything else, even as a variable, is refused.
bool environment::registerIntColorset(std::string const& name, quor::ds::IntSet const& set) {
  if (!registerName(name, INT_COLORSET))
    throw quor::exc::Exc(QUOR_ORIGIN, "unable to register Int colorset " + name + "\n");
  storeValueSet(intColorsets_, colorsetExpressions_, colorsetDescriptors_, name, set, "n");
  return true;
}

bool environment::registerStringColorset(std::string const& name, quor::ds::StringSet const& set) {
  if (!registerName(name, STRING_COLORSET))
    throw quor::exc::Exc(QUOR_ORIGIN, "unable to register String colorset " + name + "\n");
  storeValueSet(stringColorsets_, colorsetExpressions_, colorsetDescriptors_, name, set, "s");
  return true;
}

bool environment::registerColorsetDescriptor(std::string const& name,
                                             element_descriptor const& descriptor) {
  if (!registerName(name, COLORSET))
    throw quor::exc::Exc(QUOR_ORIGIN, "unable to register colorset " + name + "\n");
  colorsetDescriptors_[name] = descriptor;
  return true;
}

// The duplicate check is done by the descriptor registration, and the text is stored only once
// that check has passed.
bool environment::registerColorset(std::string const& name, element_descriptor const& descriptor,
                                   std::string const& text) {
  registerColorsetDescriptor(name, descriptor);
  colorsetExpressions_[name] = text;
  return true;
}

bool environment::registerVariable(std::string const& name, std::string const& colorset) {
  if (!registerName(name, VARIABLE))
    throw quor::exc::Exc(QUOR_ORIGIN, "unable to register variable " + name + "\n");
  varColorsetNames_[name] = colorset;
  return true;
}

// Registered like any variable, and remembered for removeAuxilaryVariables.
bool environment::registerAuxilaryVariable(std::string const& name, std::string const& colorset) {
  registerVariable(name, colorset);
  auxilaryVariables_.insert(name);
  return true;
}

void environment::registerColorFunction(std::shared_ptr<quor::andl::ColorFunction> function) {
  if (!function) return;
  // The name is copied first because in colorFunctions_[function->name_] = std::move(function) the
  // right side is evaluated before the subscript, which would leave function empty when its name
  // is read.
  std::string const name = function->name_;
  // A function of the same name is replaced, not refused, and every registration raises
  // colorFunctionGeneration_.
  colorFunctions_[name] = std::move(function);
  ++colorFunctionGeneration_;
}

// --- colour sets --------------------------------------------------------------

bool environment::isIntColorset(std::string const& name) const {
  return intColorsets_.find(name) != intColorsets_.end();
}

bool environment::isStringColorset(std::string const& name) const {
  return stringColorsets_.find(name) != stringColorsets_.end();
}

quor::ds::IntSet const& environment::getIntColorset(std::string const& name) const {
  auto it = intColorsets_.find(name);
  if (it == intColorsets_.end())
    throw quor::exc::Exc(QUOR_ORIGIN, "accessing undefined colorset: " + name + "\n");
  return it->second;
}

quor::ds::StringSet const& environment::getStringColorset(std::string const& name) const {
  auto it = stringColorsets_.find(name);
  if (it == stringColorsets_.end())
    throw quor::exc::Exc(QUOR_ORIGIN, "accessing undefined colorset: " + name + "\n");
  return it->second;
}

element_descriptor environment::lookUpColorset(std::string const& name) const {
  auto it = colorsetDescriptors_.find(name);
  // An unknown name gives a default descriptor rather than throwing.
  return it == colorsetDescriptors_.end() ? element_descriptor() : it->second;
}

std::string environment::lookUpColorsetExpression(std::string const& name) const {
  auto it = colorsetExpressions_.find(name);
  return it == colorsetExpressions_.end() ? std::string() : it->second;
}

// --- variables ----------------------------------------------------------------

std::string const* environment::varColorset(std::string const& name) const {
  auto it = varColorsetNames_.find(name);
  // The pointer points into the map entry and stays valid until that variable is removed.
  return it == varColorsetNames_.end() ? nullptr : &it->second;
}

bool environment::isVariable(std::string const& name) const { return varColorset(name) != nullptr; }

// A variable over a descriptor-only colour set is neither an integer nor a string variable.
bool environment::isIntVariable(std::string const& name) const {
  std::string const* colorset = varColorset(name);
  return colorset != nullptr && isIntColorset(*colorset);
}

bool environment::isStringVariable(std::string const& name) const {
  std::string const* colorset = varColorset(name);
  return colorset != nullptr && isStringColorset(*colorset);
}

std::string environment::getVarColorsetName(std::string const& name) const {
  std::string const* colorset = varColorset(name);
  return colorset != nullptr ? *colorset : std::string();
}

void environment::wrongSetType(std::string const& name) const {
  throw quor::exc::Exc(QUOR_ORIGIN, "wrong set type '" + getVarColorsetName(name) +
                                        "' for variable '" + name + "'\n");
}

void environment::domainError(std::string const& value, std::string const& name) const {
  throw quor::exc::Exc(QUOR_ORIGIN, "value: " + value +
                                        "violates domain contraint of given colorset " +
                                        getVarColorsetName(name) + "\n");
}

quor::ds::IntSet const& environment::getIntVarColorset(std::string const& name) const {
  if (std::string const* colorset = varColorset(name)) {
    auto it = intColorsets_.find(*colorset);
    if (it != intColorsets_.end()) return it->second;
  }
  // wrongSetType always throws, so control never leaves without a set. It is reached both for an
  // unknown variable and for one whose set is not an integer set.
  wrongSetType(name);
}

quor::ds::StringSet const& environment::getStringVarColorset(std::string const& name) const {
  if (std::string const* colorset = varColorset(name)) {
    auto it = stringColorsets_.find(*colorset);
    if (it != stringColorsets_.end()) return it->second;
  }
  // As for integers, an unknown variable or a set that is not a string set throws.
  wrongSetType(name);
}

std::vector<std::string> environment::varNames() const {
  std::vector<std::string> names;
  names.reserve(varColorsetNames_.size());
  for (auto const& entry : varColorsetNames_) names.push_back(entry.first);
  return names;
}

// --- names of any kind ----------------------------------------------------------

element_descriptor environment::lookUpName(std::string const& name) const {
  auto it = nameKinds_.find(name);
  if (it == nameKinds_.end()) return element_descriptor();
  // Colour-set names of all three kinds answer with their own descriptor.
  if (it->second != VARIABLE) return lookUpColorset(name);
  element_descriptor d = lookUpColorset(getVarColorsetName(name));
  // A variable is an element of its set. For x over an integer set registered with
  // registerIntColorset, SET n becomes ELEMENT n, which componentFits then matches against a
  // component naming an integer colour set.
  if (d.type_ == element_descriptor::GUARDED_SET || d.type_ == element_descriptor::SET)
    d.type_ = element_descriptor::ELEMENT;
  return d;
}

// --- values ---------------------------------------------------------------------

void environment::setIntVarValue(std::string const& name, int value) {
  // Throws unless the name is an integer variable and the value lies in its set. The binding
  // points at the set inside intColorsets_, a std::map whose entries do not move, so the pointer
  // stays valid.
  quor::ds::IntSet const& set = getIntVarColorset(name);
  if (!set.member(value)) domainError(quor::aux::toString(value), name);
  auto it = intVarValues_.find(name);
  if (it != intVarValues_.end())
    it->second = int_binding{value, &set};
  else
    intVarValues_.emplace(name, int_binding{value, &set});
}

namespace {

// Stores `value` under `name`, reusing the old value's storage.
void store(std::map<std::string, environment::string_binding>& values, std::string const& name,
           std::string_view value, quor::ds::StringSet const& set) {
  auto it = values.find(name);
  if (it != values.end()) {
    it->second.value.assign(value);
    it->second.colorset = &set;
  } else {
    values.emplace(name, environment::string_binding{std::string(value), &set});
  }
}

}  // namespace

void environment::setStringVarValue(std::string const& name, int index) {
  quor::ds::StringSet const& set = getStringVarColorset(name);
  // An index picks a member by position: for a set of three strings, 0 to 2 are accepted, while 3
  // or -1 raise domainError.
  if (index < 0 || static_cast<std::size_t>(index) >= set.size())
    domainError(quor::aux::toString(index), name);
  // The characters behind the view are copied into the stored string, so the binding does not
  // depend on the view.
  store(stringVarValues_, name, set.view(static_cast<std::size_t>(index)), set);
}

void environment::setStringVarValue(std::string const& name, std::string const& value) {
  quor::ds::StringSet const& set = getStringVarColorset(name);
  // Checks membership by value instead of by position.
  if (!set.member(value)) domainError(value, name);
  store(stringVarValues_, name, value, set);
}

int environment::getIntVarValue(std::string const& name) const {
  auto it = intVarValues_.find(name);
  // Reading a variable with no value bound throws rather than returning a default.
  if (it == intVarValues_.end())
    throw quor::exc::Exc(QUOR_ORIGIN, "accessing unspecified value for variable: " + name + "\n");
  return it->second.value;
}

std::string environment::getStringVarValue(std::string const& name) const {
  // Returns a copy. stringVarValue returns a reference instead, valid while the binding exists.
  return stringVarValue(name);
}

std::string const& environment::stringVarValue(std::string const& name) const {
  auto it = stringVarValues_.find(name);
  if (it == stringVarValues_.end())
    throw quor::exc::Exc(QUOR_ORIGIN, "accessing unspecified value for variable: " + name + "\n");
  return it->second.value;
}

environment::int_binding const* environment::findIntBinding(std::string const& name) const {
  auto it = intVarValues_.find(name);
  // Null when no value is bound, where getIntVarValue would throw.
  return it == intVarValues_.end() ? nullptr : &it->second;
}

environment::string_binding const* environment::findStringBinding(std::string const& name) const {
  auto it = stringVarValues_.find(name);
  return it == stringVarValues_.end() ? nullptr : &it->second;
}

void environment::unsetIntVarValue(std::string const& name) {
  if (!isIntVariable(name))
    std::cout << "error :no Int colorset defined for variable " << name << " \n";
  // Erasing a name with no value changes nothing.
  intVarValues_.erase(name);
}

void environment::unsetStringVarValue(std::string const& name) {
  if (!isStringVariable(name))
    std::cout << "error :no String colorset defined for variable " << name << " \n";
  stringVarValues_.erase(name);
}

// --- colour functions -------------------------------------------------------------

std::shared_ptr<quor::andl::ColorFunction> environment::lookUpColorFunction(
    std::string const& name) const {
  auto it = colorFunctions_.find(name);
  if (it == colorFunctions_.end() || !it->second) return nullptr;
  // Hands out a fresh copy, so changing it leaves the registered function as it was; absent names
  // give null.
  return std::make_shared<quor::andl::ColorFunction>(*it->second);
}

quor::andl::ColorFunction const* environment::findColorFunction(std::string const& name) const {
  auto it = colorFunctions_.find(name);
  // No copy is made; the pointer is good until a function of that name is registered again.
  return it == colorFunctions_.end() ? nullptr : it->second.get();
}

// --- auxiliary variables ----------------------------------------------------------

void environment::removeAuxilaryVariables() {
  // Erases the values, the colour-set link and the name's kind, so the name can be registered
  // again. Colour sets themselves are left untouched.
  for (std::string const& name : auxilaryVariables_) {
    intVarValues_.erase(name);
    stringVarValues_.erase(name);
    varColorsetNames_.erase(name);
    nameKinds_.erase(name);
  }
  auxilaryVariables_.clear();
}

}  // namespace quor::colexpr
