/*
 * Writes the text of a pattern of variables that fits the structure of a colour set. The
 * descriptor's entries become a parenthesised tuple when there are two or more. Each entry is
 * split on "<,>" into leaves, and two or more leaves form a parenthesised group. Leaves take names
 * from names_ in order; after that, each gets a generated name that is registered as an auxiliary
 * variable, and generated_ counts these.
 */
#include <quor/colexpr/rewrite/default_expression.h>

#include <cstddef>
#include <string>
#include <utility>

#include <quor/auxi/auxi.h>
#include <quor/auxi/log.h>

namespace quor::colexpr {

DefaultExpressionCreator::DefaultExpressionCreator(environment& env,
                                                   std::vector<std::string>& names,
                                                   std::string prefix, std::string colorset)
    : env_(env), names_(names), colorset_(std::move(colorset)), prefix_(std::move(prefix)) {}

std::string DefaultExpressionCreator::operator()(std::string const& colorset) {
  return (*this)(colorset, 0);
}

std::string DefaultExpressionCreator::operator()(std::string const& colorset, int first) {
  // generated_ counts only this call; the "dot" return leaves it at 0.
  generated_ = 0;
  element_descriptor descriptor = env_.lookUpColorset(colorset);
  if (quor::aux::loglevel() > 3)
    quor::aux::logIt(quor::aux::LOG_DETAIL, true)
        << "colorset: '" << colorset << "' descriptor: " << descriptor.toString();
  if (descriptor.type_ == element_descriptor::SET && descriptor.types_.size() == 1 &&
      descriptor.types_.front() == "d")
    return "dot";
  // A value colour set is described by "n" or "s"; its variables range over
  // the set itself.
  if (env_.isIntColorset(colorset) || env_.isStringColorset(colorset))
    descriptor = element_descriptor(element_descriptor::SET, colorset);
  // The default is stored in the member, so it stays for later calls.
  if (prefix_.empty()) prefix_ = "_AUX_VAR_";
  // Example: colorset "C" with an empty prefix gives the base "_C__AUX_VAR_". With two single-leaf
  // entries, no names and first 0, the result is "(_C__AUX_VAR_0,_C__AUX_VAR_1)".
  std::string const base = "_" + colorset + "_" + prefix_;

  std::size_t listIndex = 0;
  int number = first;
  auto leafName = [&](std::string const& leaf) {
    // listIndex restarts with each call, so every call takes names_ again from its front.
    if (listIndex < names_.size()) return names_[listIndex++];
    ++generated_;
    std::string name = base + quor::aux::toString(number++);
    // Calls that share a first number produce the same names again, and this check keeps them from
    // being registered twice.
    if (!env_.isVariable(name)) env_.registerAuxilaryVariable(name, leaf);
    return name;
  };

  std::string text;
  bool const tuple = descriptor.types_.size() >= 2;
  if (tuple) text += '(';
  bool firstEntry = true;
  for (std::string const& entry : descriptor.types_) {
    if (!firstEntry) text += ',';
    firstEntry = false;
    std::vector<std::string> leaves;
    quor::aux::tokenize(entry, leaves, "<,>");
    bool const group = leaves.size() >= 2;
    if (group) text += '(';
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      if (i > 0) text += ',';
      text += leafName(leaves[i]);
    }
    if (group) text += ')';
  }
  if (tuple) text += ')';
  return text;
}

}  // namespace quor::colexpr
