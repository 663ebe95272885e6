/*
 * Prints element descriptors and decides whether an element's descriptor fits a set's, one
 * component type at a time. The environment resolves the generic letters n and s.
 */
#include <quor/colexpr/env/element_descriptor.h>

#include <sstream>

#include <quor/auxi/auxi.h>
#include <quor/colexpr/env/environment.h>

namespace quor::colexpr {

std::string element_descriptor::toString() const {
  switch (type_) {
    case UNSPECIFIED:
      return "unspecified";
    case GUARDED_SET:
    case SET:
      // A guarded set prints the same as a plain one.
      return "s" + types_.toString();
    case ELEMENT:
      return "e" + types_.toString();
    case GUARD:
      return "guard";
    case INVALID:
      return "invalid";
    case PARTS: {
      std::ostringstream os;
      quor::aux::outputRange(os, parts_, "++", "", "");
      return os.str();
    }
    case ERROR:
      break;
  }
  // ERROR, and any value outside the listed cases, prints as error.
  return "error";
}

std::ostream& operator<<(std::ostream& os, element_descriptor const& d) {
  return os << d.toString();
}

namespace {

// One name of an element's component against the set's name at the same
// position: their innermost names, pairwise.
bool componentFits(std::string const& element, std::string const& set, environment const& env,
                   std::vector<std::string>& elementTokens, std::vector<std::string>& setTokens) {
  // Both names are split at angle brackets and commas, so nested names are compared leaf by leaf.
  // The vectors are cleared here so that one pair can serve every component.
  static std::string const kDelimiters = "<,>";
  elementTokens.clear();
  setTokens.clear();
  quor::aux::tokenize(element, elementTokens, kDelimiters);
  quor::aux::tokenize(set, setTokens, kDelimiters);
  if (elementTokens.size() != setTokens.size()) return false;
  for (std::size_t i = 0; i < elementTokens.size(); ++i) {
    std::string const& e = elementTokens[i];
    std::string const& s = setTokens[i];
    if (e == s) continue;
    // n matches any integer colour set and s any string one; for example, n against a name
    // registered with registerIntColorset fits.
    if (e == "n" && env.isIntColorset(s)) continue;
    if (e == "s" && env.isStringColorset(s)) continue;
    return false;
  }
  return true;
}

}  // namespace

bool elementOf(element_descriptor const& element, element_descriptor const& set,
               environment const& env) {
  if (element.type_ != element_descriptor::ELEMENT) return false;
  if (set.type_ != element_descriptor::GUARDED_SET && set.type_ != element_descriptor::SET)
    return false;
  // The component counts must match before any positions are compared.
  if (element.types_.size() != set.types_.size()) return false;
  std::vector<std::string> elementTokens, setTokens;
  auto s = set.types_.begin();
  for (auto e = element.types_.begin(); e != element.types_.end(); ++e, ++s)
    if (!componentFits(*e, *s, env, elementTokens, setTokens)) return false;
  return true;
}

}  // namespace quor::colexpr
