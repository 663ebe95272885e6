/*
 * Keeps a process-wide pointer to the dictionary used for printing, plus a BasicDictionary mapping
 * variable numbers to names in both directions. setName fills both maps together, so getName and
 * getVar answer from matching entries.
 */
#include <quor/dd/dddict.h>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>

namespace quor::dd {

namespace {
// Starts as nullptr; setPrintDictionary stores the caller's pointer as given, without taking
// ownership.
DDDictionary const* gPrintDictionary = nullptr;
}  // namespace

DDDictionary const* printDictionary() { return gPrintDictionary; }
void setPrintDictionary(DDDictionary const* dict) { gPrintDictionary = dict; }

DDDictionary::~DDDictionary() = default;

BasicDictionary::BasicDictionary(unsigned int varNr) : nrVars_(varNr) {}

BasicDictionary::~BasicDictionary() = default;

void BasicDictionary::setName(unsigned int id, std::string const& name) {
  names_[id] = name;
  numbers_[name] = id;
}

std::string BasicDictionary::getName(unsigned int id) const {
  auto it = names_.find(id);
  // An id with no name throws instead of returning an empty string.
  if (it == names_.end())
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "No name was set for the variable " + quor::aux::toString(id));
  return it->second;
}

unsigned int BasicDictionary::getVar(std::string const& name) const {
  auto it = numbers_.find(name);
  if (it == numbers_.end())
    throw quor::exc::Exc(QUOR_ORIGIN, "There exist no variable with the name '" + name + "'");
  return it->second;
}

// Unlike getVar, this answers false for an unknown name instead of throwing.
bool BasicDictionary::checkName(std::string const& name) const { return numbers_.count(name) != 0; }

unsigned int BasicDictionary::getVarNr() const { return nrVars_; }

}  // namespace quor::dd
