#pragma once
// Numbering and naming of decision-diagram variables.
//
// The diagram store takes the variable count from its dictionary when it is
// set up and asks it for names when it prints; the dictionary must outlive
// every store that points to it. A dictionary knows nothing of the store.

#include <cstdint>
#include <map>
#include <string>

namespace quor::dd {

class DDDictionary {
 public:
  // The name of variable `id`.
  virtual std::string getName(unsigned int id) const = 0;
  // The number of the variable called `name`.
  virtual unsigned int getVar(std::string const& name) const = 0;
  // Whether some variable is called `name`.
  virtual bool checkName(std::string const& name) const = 0;
  // Variables are numbered 0 .. getVarNr() - 1.
  virtual unsigned int getVarNr() const = 0;
  virtual ~DDDictionary();
};

// A dictionary of a fixed variable count whose names are given one by one.
// The two maps are written together by setName and never cleaned: a renamed
// variable's old name still leads to its number, and a name moved to another
// number leaves the first number's entry in place. Numbers are not checked
// against the count.
class BasicDictionary : public DDDictionary {
 public:
  explicit BasicDictionary(unsigned int varNr);
  ~BasicDictionary() override;

  void setName(unsigned int id, std::string const& name);

  // Unknown numbers and names throw quor::exc::Exc.
  std::string getName(unsigned int id) const override;
  unsigned int getVar(std::string const& name) const override;
  bool checkName(std::string const& name) const override;
  unsigned int getVarNr() const override;

 private:
  std::uint32_t nrVars_;
  std::map<std::uint32_t, std::string> names_;
  std::map<std::string, std::uint32_t> numbers_;
};

// The dictionary that names variables when diagrams and action lists are
// printed; null while none is set, and then variables print as numbers. The
// diagram store sets its own at set-up and clears it at tear-down, so that
// printing code below the store need not know the store. The dictionary must
// outlive its setting. One per process, like the store; not thread-safe.
DDDictionary const* printDictionary();
void setPrintDictionary(DDDictionary const* dict);

}  // namespace quor::dd
