#pragma once
// The linearised colour of an expression under a binding, as pieces: the
// colour of a tuple (or of an expanded "all") is the colours of its
// components one after the other, so each component is evaluated, and
// cached, by the variables it names alone.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/eval/shared_subtrees.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>

#include "quor/unfolding/binding_memo.h"
#include "quor/unfolding/colour_eval.h"

namespace quor::unfolding::detail {

// Calls part(node) for each part of the colour `root` as the plan splits
// it, in order: the components of its tuples, and of an "all" or "auto" of
// one operand, one by one.
template <class Part>
void forEachColourPart(quor::colexpr::colexpr_node const& root, Part&& part) {
  using quor::colexpr::Symbol;
  std::vector<quor::colexpr::colexpr_node const*> work{&root};
  while (!work.empty()) {
    quor::colexpr::colexpr_node const* n = work.back();
    work.pop_back();
    bool const wrapper =
        n->type_ == Symbol::TUPLE ||
        ((n->type_ == Symbol::ALL || n->type_ == Symbol::AUTO) && n->children_.size() == 1);
    if (wrapper && !n->children_.empty()) {
      for (std::size_t i = n->children_.size(); i-- > 0;) work.push_back(&n->children_[i]);
      continue;
    }
    part(*n);
  }
}

struct colour_plan {
  std::vector<quor::colexpr::colexpr_node const*> parts;
  std::vector<binding_memo<std::string>> memos;
  // Per part: the colour set of the variable the part is, or null (a part
  // of any other form goes through the evaluation).
  std::vector<quor::ds::IntSet const*> intSets;
  std::vector<quor::ds::StringSet const*> stringSets;
  // Per part: its repeated subtrees, evaluated once per binding.
  std::vector<quor::colexpr::shared_subtrees> shared;

  // Splits `root` into its parts against the walk's variables; the tree
  // must outlive the plan.
  void compile(quor::colexpr::colexpr_node const& root, binding_context const& ctx);

  // Whether every part is a variable of an integer or string colour set;
  // then `sets` gets each part's set and `slots` its variable's slot.
  bool byVariables(std::vector<void const*>& sets, std::vector<std::size_t>& slots) const;

  // Whether no part of a variable names a colour with "_" (an enumeration
  // element or a string): then the rendered names of two different
  // colours differ.
  bool namesApart() const;

  // The value of the first part that lies outside its integer colour set
  // (`sets` has one per part, null where nothing is checked); empty when
  // each lies inside or the parts do not match the sets.
  std::string outside(binding_context& ctx, std::vector<quor::ds::IntSet const*> const& sets);
  // The parts without variables that outside() found inside their sets.
  std::set<std::size_t> checkedParts;

  // Appends the colour's text to out; ticks the work meter by the length.
  void render(binding_context& ctx, std::string& out) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (intSets[i] != nullptr || stringSets[i] != nullptr) {
        out += memos[i].getCombined(ctx, [&] {
          int const v = static_cast<int>(ctx.value(static_cast<std::size_t>(memos[i].slot())));
          if (stringSets[i] != nullptr)
            return "_" + (*stringSets[i])[static_cast<unsigned long>(v)];
          std::string const name = (*intSets[i])[v];
          return "_" + (name.empty() ? std::to_string(v) : name);
        });
        continue;
      }
      quor::colexpr::colexpr_node const& part = *parts[i];
      out += memos[i].get(
          ctx, [&] { return quor::colexpr::simplify(part, ctx.env(), shared[i]).linearise(); });
    }
    // The text is copied and then looked up by its hash: work by its length.
    quor::aux::work::chars(out.size());
  }
};

}  // namespace quor::unfolding::detail
