/*
 * Splits a colour expression into parts and records, per part, the node, a memo keyed by its
 * variables, the colour set of a part that is a bare variable, and shared simplification state.
 * Each part keeps one position across these parallel vectors. byVariables and namesApart read the
 * vectors, and outside checks a binding's part values against given sets. compile must run first,
 * and it also forgets which constant parts outside has checked.
 */
#include "quor/unfolding/colour_plan.h"

#include <charconv>
#include <system_error>

namespace quor::unfolding::detail {

namespace qc = quor::colexpr;
using qc::colexpr_node;
using qc::Symbol;

void colour_plan::compile(colexpr_node const& root, binding_context const& ctx) {
  // All vectors are cleared together, since every other method indexes them by the same part
  // position.
  parts.clear();
  memos.clear();
  intSets.clear();
  stringSets.clear();
  shared.clear();
  checkedParts.clear();
  qc::environment const& env = ctx.env();
  forEachColourPart(root, [&](colexpr_node const& part) {
    colexpr_node const* n = &part;
    parts.push_back(n);
    int const slot = memoSlot(variablesOf(*n, env), ctx);
    memos.emplace_back(slot);
    // A variable (that no constant of the same name hides) is its value,
    // named by its colour set where the set names its colours.
    bool const variable = n->type_ == Symbol::IDENT && n->children_.empty() && slot >= 0 &&
                          env.functionRegistry_.lookUpFunction(n->text_) == nullptr;
    intSets.push_back(variable && env.isIntVariable(n->text_) ? &env.getIntVarColorset(n->text_)
                                                              : nullptr);
    stringSets.push_back(
        variable && env.isStringVariable(n->text_) ? &env.getStringVarColorset(n->text_) : nullptr);
    shared.emplace_back(*n);
  });
}

bool colour_plan::byVariables(std::vector<void const*>& sets,
                              std::vector<std::size_t>& slots) const {
  sets.clear();
  slots.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // One part that is no variable refuses the plan, and sets and slots then hold only the parts
    // before it.
    if (intSets[i] == nullptr && stringSets[i] == nullptr) return false;
    sets.push_back(intSets[i] != nullptr ? static_cast<void const*>(intSets[i]) : stringSets[i]);
    slots.push_back(static_cast<std::size_t>(memos[i].slot()));
  }
  return !parts.empty();
}

bool colour_plan::namesApart() const {
  auto const apart = [](std::string_view text) { return text.find('_') == std::string::npos; };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (intSets[i] != nullptr && intSets[i]->names() != nullptr)
      for (auto const& entry : *intSets[i]->names())
        if (!apart(entry.second)) return false;
    if (stringSets[i] != nullptr)
      for (std::string_view member : stringSets[i]->strings())
        if (!apart(member)) return false;
  }
  return true;
}

std::string colour_plan::outside(binding_context& ctx,
                                 std::vector<quor::ds::IntSet const*> const& sets) {
  // Sets given for a different count of parts check nothing.
  if (sets.size() != parts.size()) return "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (sets[i] == nullptr || stringSets[i] != nullptr) continue;
    if (intSets[i] != nullptr) {
      // A variable part's value is read straight from the binding, without syncing or evaluating.
      int const v = static_cast<int>(ctx.value(static_cast<std::size_t>(memos[i].slot())));
      if (!sets[i]->member(v)) return std::to_string(v);
      continue;
    }
    // A part without variables has one value, checked once.
    bool const constant = memos[i].slot() == binding_memo<std::string>::kNone;
    if (constant && checkedParts.count(i) != 0) continue;
    // The binding's values reach the environment only when synced.
    ctx.sync();
    colexpr_node const value = qc::simplify(*parts[i], ctx.env(), shared[i]);
    // The part is marked before the comparison, so a constant part is evaluated at most once per
    // compile, whatever it yields.
    if (constant) checkedParts.insert(i);
    if (value.type_ != Symbol::INTEGER) continue;
    std::string const text = value.toString();
    int v = 0;
    // Only an integer result that parses whole into an int is compared. Anything else, such as a
    // value past the int range, passes.
    auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error == std::errc() && stop == text.data() + text.size() && !sets[i]->member(v))
      return text;
  }
  return "";
}

}  // namespace quor::unfolding::detail
