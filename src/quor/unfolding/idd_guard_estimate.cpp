// The bytes a net's guards may take as one diagram, foreseen from their
// shape before any is built: each guard's atoms (comparisons, memberships)
// by the levels of their variables, and the levels' nodes and intervals
// they bound. Only guards of atoms joined by conjunctions are foreseen.

#include <quor/unfolding/idd_representation.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quor/unfolding/idd_guard.h"
#include "quor/unfolding/size_count.h"

namespace quor::unfolding {

namespace {

// A comparison or membership of a guard, by the places of its variables in
// the diagram order.
struct guard_atom {
  std::size_t low = 0, high = 0;  // one variable: both the same
  bool twoVariables = false;
  bool equality = false;  // a value of `high` at most per value of `low`
  // The more intervals it can cut a node of `high` into, given the
  // variables above.
  std::uint64_t cuts = 2;
  // One variable kept within an interval or a set (a comparison other
  // than `!=`, a membership): a conjunction of such atoms keeps it within
  // the narrowest, so their cuts do not add up.
  bool narrows = false;
};

// A guard's atoms, and whether they are all joined by conjunctions;
// nothing for a guard of another shape.
std::optional<std::vector<guard_atom>> guardAtoms(quor::colexpr::colexpr_node const& guard,
                                                  quor::colexpr::environment const& env,
                                                  std::map<std::string, std::size_t> const& level,
                                                  bool& conjunction) {
  using Symbol = quor::colexpr::Symbol;
  using quor::colexpr::colexpr_node;
  std::vector<guard_atom> atoms;
  std::vector<colexpr_node const*> open{&guard};
  auto levelOf = [&](std::string const& name) -> std::optional<std::size_t> {
    auto const at = level.find(name);
    if (at == level.end() || !env.isIntVariable(name)) return std::nullopt;
    return at->second;
  };
  while (!open.empty()) {
    colexpr_node const& n = *open.back();
    open.pop_back();
    switch (n.type_) {
      case Symbol::TRUE:
      case Symbol::FALSE:
        break;
      case Symbol::NONE:
      case Symbol::EXPRESSION:
      case Symbol::GUARD_EXPRESSION:
        if (n.children_.size() > 1) return std::nullopt;
        for (colexpr_node const& c : n.children_) open.push_back(&c);
        break;
      case Symbol::OR:
      case Symbol::NOT:
      case Symbol::IMPLIES:
        conjunction = false;
        [[fallthrough]];
      case Symbol::AND:
        for (colexpr_node const& c : n.children_) open.push_back(&c);
        break;
      case Symbol::EQ:
      case Symbol::NEQ:
      case Symbol::LEQ:
      case Symbol::GEQ:
      case Symbol::LESS:
      case Symbol::GREAT: {
        linear_form left, right;
        if (n.children_.size() != 2 || !addLinear(n.children_[0], env, 1, left) ||
            !addLinear(n.children_[1], env, 1, right))
          return std::nullopt;
        for (auto const& [name, c] : right.coefficients) left.coefficients[name] -= c;
        std::vector<std::size_t> at;
        for (auto const& [name, c] : left.coefficients) {
          if (c == 0) continue;
          std::optional<std::size_t> const l = levelOf(name);
          if (!l) return std::nullopt;
          at.push_back(*l);
        }
        if (at.size() > 2) return std::nullopt;
        if (at.empty()) break;
        guard_atom a;
        a.low = *std::min_element(at.begin(), at.end());
        a.high = *std::max_element(at.begin(), at.end());
        a.twoVariables = at.size() == 2;
        a.equality = n.type_ == Symbol::EQ;
        a.narrows = !a.twoVariables && n.type_ != Symbol::NEQ;
        atoms.push_back(a);
        break;
      }
      case Symbol::ELEM: {
        // A set written out: each of its nodes adds at most one interval.
        if (n.children_.size() != 2 || n.children_[0].type_ != Symbol::IDENT) return std::nullopt;
        std::optional<std::size_t> const l = levelOf(n.children_[0].text_);
        if (!l) return std::nullopt;
        guard_atom a;
        a.low = a.high = *l;
        a.cuts = 0;
        a.narrows = true;
        std::vector<colexpr_node const*> set{&n.children_[1]};
        while (!set.empty()) {
          colexpr_node const& m = *set.back();
          set.pop_back();
          if (m.type_ == Symbol::IDENT) return std::nullopt;
          a.cuts += 2;
          for (colexpr_node const& c : m.children_) set.push_back(&c);
        }
        atoms.push_back(a);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return atoms;
}

}  // namespace

namespace {

// The levels of a diagram of atoms joined by conjunctions, atom by atom:
// what bounds the nodes and intervals of each level, and the bytes of all
// levels as bounded so far.
class level_bound {
 public:
  level_bound(std::vector<std::uint64_t> const& values, std::vector<std::uint64_t> const& pieces)
      : values_(values),
        pieces_(pieces),
        carried_(values.size()),
        thresholds_(values.size(), 1),
        ending_(values.size(), 0),
        narrowest_(values.size(), kUnnarrowed),
        reaches_(values.size(), false),
        fixed_(values.size(), false),
        bytes_(values.size(), 0) {
    for (std::size_t i = 0; i < values.size(); ++i) update(i);
  }

  // False where the atom carries a second variable past a level.
  bool add(guard_atom const& a) {
    if (a.narrows)
      narrowest_[a.high] = std::min(narrowest_[a.high], a.cuts);
    else
      ending_[a.high] = detail::plusSaturated(ending_[a.high], a.cuts);
    if (a.equality) fixed_[a.high] = true;
    if (a.twoVariables) {
      reaches_[a.low] = true;
      update(a.low);
      for (std::size_t i = a.low + 1; i <= a.high; ++i) {
        if (carried_[i] && *carried_[i] != a.low) return false;
        carried_[i] = a.low;
        thresholds_[i] = detail::timesSaturated(thresholds_[i], values_[a.high] + 2);
        update(i);
      }
    }
    update(a.high);
    return true;
  }

  std::uint64_t bytes() const { return total_; }

 private:
  // A node's children and bounds are list nodes; every node is a record.
  void update(std::size_t i) {
    constexpr std::uint64_t kRecord = sizeof(quor::idd::Node);
    constexpr std::uint64_t kListNode = sizeof(quor::ulist::Node);
    // A level's nodes differ by the value of the variable carried past it,
    // as far as the thresholds it sets below tell them apart.
    std::uint64_t const nodes =
        carried_[i] ? std::min(values_[*carried_[i]], thresholds_[i]) : std::uint64_t{1};
    // A value per interval where the level's variable reaches below; else
    // its colour set's intervals cut by the atoms it ends, one value where
    // an equality fixes it.
    std::uint64_t const every = values_[i] + pieces_[i] + 1;
    std::uint64_t const intervals =
        fixed_[i]     ? std::min<std::uint64_t>(every, 3)
        : reaches_[i] ? every
                      : std::min(every, detail::plusSaturated(2 * pieces_[i] + 1, ends(i)));
    std::uint64_t const level = detail::timesSaturated(
        nodes, kRecord + detail::timesSaturated(2 * intervals - 1, kListNode));
    total_ = detail::plusSaturated(total_ - bytes_[i], level);
    bytes_[i] = level;
  }

  std::vector<std::uint64_t> const& values_;
  std::vector<std::uint64_t> const& pieces_;
  std::vector<std::optional<std::size_t>> carried_;
  // The cuts the atoms that end at a level make: those that narrow it
  // count as the narrowest of them, the others add up.
  std::uint64_t ends(std::size_t i) const {
    return detail::plusSaturated(ending_[i], narrowest_[i] == kUnnarrowed ? 0 : narrowest_[i]);
  }
  static constexpr std::uint64_t kUnnarrowed = ~std::uint64_t{0};

  std::vector<std::uint64_t> thresholds_, ending_, narrowest_;
  std::vector<bool> reaches_, fixed_;
  std::vector<std::uint64_t> bytes_;
  std::uint64_t total_ = 0;
};

}  // namespace

std::optional<std::uint64_t> foreseenGuardBytes(
    std::vector<quor::misc::expression<quor::colexpr::colexpr_node>> const& guards,
    quor::colexpr::environment const& env, std::vector<std::string> const& vars) {
  using detail::plusSaturated;
  using detail::timesSaturated;
  std::map<std::string, std::size_t> level;
  for (std::size_t i = 0; i < vars.size(); ++i) level.emplace(vars[i], i);
  std::size_t const m = vars.size();
  std::vector<std::uint64_t> values(m), pieces(m, 1);
  for (std::size_t i = 0; i < m; ++i) {
    values[i] = std::max<std::uint64_t>(1, variableDomainSize(env, vars[i]));
    if (env.isIntVariable(vars[i]))
      pieces[i] = std::max<std::uint64_t>(1, env.getIntVarColorset(vars[i]).bounds().length() / 2);
  }
  constexpr std::uint64_t kRecord = sizeof(quor::idd::Node);
  constexpr std::uint64_t kListNode = sizeof(quor::ulist::Node);
  // The unique table, and the diagram of the variables' colour sets.
  std::uint64_t bytes =
      (std::uint64_t{1} << idd_guard_representation::kStore.uniqueHBitNr) * sizeof(std::uint32_t);
  for (std::size_t i = 0; i < m; ++i)
    bytes = plusSaturated(bytes, kRecord + timesSaturated(4 * pieces[i] + 1, kListNode));
  // Each guard's conjunction is met part by part, single variables first,
  // and the guards one by one: every result on the way is held in the
  // store beside the parts, each bounded as the diagram of the atoms it
  // holds.
  level_bound all(values, pieces);
  bool compared = false;
  for (auto const& guard : guards) {
    bool conjunction = true;
    std::optional<std::vector<guard_atom>> atoms = guardAtoms(guard, env, level, conjunction);
    if (!atoms || !conjunction) return std::nullopt;
    std::stable_partition(atoms->begin(), atoms->end(),
                          [](guard_atom const& a) { return !a.twoVariables; });
    level_bound own(values, pieces);
    compared = compared || !atoms->empty();
    for (guard_atom const& a : *atoms) {
      if (!own.add(a) || !all.add(a)) return std::nullopt;
      bytes = plusSaturated(bytes, own.bytes());
      // The atom's own diagram: of two variables a node per value of the
      // upper one and the node that tells them; of one, a node of its
      // colour set's intervals as the atom cuts them.
      std::uint64_t const every = values[a.low] + pieces[a.low] + 1;
      std::uint64_t const own =
          a.twoVariables
              ? plusSaturated(
                    timesSaturated(values[a.low],
                                   kRecord + timesSaturated(4 * pieces[a.high] + 5, kListNode)),
                    kRecord + timesSaturated(2 * every, kListNode))
              : kRecord + timesSaturated(
                              2 * std::min(every, plusSaturated(2 * pieces[a.low] + 1, a.cuts)),
                              kListNode);
      bytes = plusSaturated(bytes, own);
    }
    bytes = plusSaturated(bytes, all.bytes());
  }
  // Guards that compare nothing build no diagram beyond the domains'.
  if (!compared) return std::nullopt;
  return bytes;
}

}  // namespace quor::unfolding
