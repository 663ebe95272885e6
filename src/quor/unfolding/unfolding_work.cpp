#include "quor/unfolding/unfolding_work.h"

#include "quor/unfolding/colour_eval.h"

namespace quor::unfolding::detail {

using quor::colexpr::Symbol;

namespace {

// Whether the subtree names an identifier that the printer with colour
// resolution gives the place suffix: one that is neither a variable nor a
// registered constant or function (a place name in an arc weight).
bool takesSuffix(quor::colexpr::colexpr_node const& node, quor::colexpr::environment const& env) {
  return !unknownName(node, env).empty();
}

}  // namespace

void compileTerms(record_plan& plan, std::vector<term_repr> const& terms, binding_context& ctx,
                  bool condition, int kind, bool logs, std::uint64_t placeCells) {
  quor::colexpr::environment& env = ctx.env();
  place_grid* const grid = plan.grid;
  plan.condition = condition;
  plan.kind = kind;
  plan.terms.resize(terms.size());
  for (std::size_t i = 0; i < terms.size(); ++i) {
    auto const& t = terms[i];
    term_plan& p = plan.terms[i];
    p.term = &t;
    p.subtracted = t.subtracted;
    p.hasAll = containsKind(t.color, Symbol::ALL);
    p.colour.compile(t.color, ctx);
    std::set<std::string> const colourVariables = variablesOf(t.color, env);
    p.place = binding_memo<UnfoldedPlace*>(memoSlot(colourVariables, ctx));
    std::vector<void const*> sets;
    if (grid != nullptr && p.colour.byVariables(sets, p.gridSlots) && sets == grid->sets)
      p.grid = grid;
    else if (p.place.slot() == binding_memo<UnfoldedPlace*>::kMany) {
      // A tuple of variables: a table by all their values spares rendering
      // and looking up the place's name for every binding.
      std::vector<std::size_t> slots;
      for (std::string const& v : colourVariables)
        if (int const slot = ctx.slotOf(v); slot >= 0)
          slots.push_back(static_cast<std::size_t>(slot));
      if (slots.size() == colourVariables.size())
        p.place = binding_memo<UnfoldedPlace*>(slots, ctx, placeCells);
    }
    p.hasWeight = t.multiplicity.type_ != Symbol::NONE;
    if (!p.hasWeight) {
      bool const zero = condition ? kind == static_cast<int>(quor::andl::CondType::NONE)
                                  : kind == static_cast<int>(quor::andl::UpdateType::ASSIGN);
      p.fixedWeight = zero ? "0" : "1";
    } else {
      // A weight that names a place (a place name gets the colour as
      // suffix) depends on the colour as well.
      p.weight = binding_memo<std::string>(takesSuffix(t.multiplicity, env)
                                               ? binding_memo<std::string>::kMany
                                               : memoSlot(variablesOf(t.multiplicity, env), ctx));
    }
    if (p.hasWeight) p.weightShared = quor::colexpr::shared_subtrees(t.multiplicity);
    p.hasGuard = t.guard.type_ != Symbol::NONE;
    if (p.hasGuard) {
      p.guard = binding_memo<char>(memoSlot(variablesOf(t.guard, env), ctx));
      p.guardShared = quor::colexpr::shared_subtrees(t.guard);
    }
    if (logs) p.logTail = " op " + t.multiplicity.toString() + "`" + t.color.toString();
  }
}

}  // namespace quor::unfolding::detail
