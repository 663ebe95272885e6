// Comparisons linear in one or two integer variables, solved for one of
// them per value of the other: the plan that tells whether a comparison is
// one and what it costs, and the diagram built from it. The walk over a
// guard asks for it first (idd_guard_comparison.cpp).

#include <quor/unfolding/idd_representation.h>

#include <quor/auxi/work_meter.h>
#include <quor/functions/exact_int.h>

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quor/unfolding/idd_guard.h"

namespace quor::unfolding {

namespace {

// Bounds that keep every product and sum below far within 64 bits.
constexpr std::int64_t kLinearBound = std::int64_t(1) << 31;

bool boundedAdd(std::int64_t& to, std::int64_t value) {
  to += value;
  return to > -kLinearBound * 4 && to < kLinearBound * 4;
}

// Adds `factor` times the product of the forms `left` and `right` to `out`;
// false when both have variables or the numbers grow too large.
bool addProduct(linear_form const& left, linear_form const& right, std::int64_t factor,
                linear_form& out) {
  if (!left.coefficients.empty() && !right.coefficients.empty()) return false;
  linear_form const& scaled = left.coefficients.empty() ? right : left;
  std::int64_t const by = left.coefficients.empty() ? left.constant : right.constant;
  if (by <= -kLinearBound || by >= kLinearBound) return false;
  for (auto const& [name, c] : scaled.coefficients)
    if (!boundedAdd(out.coefficients[name], factor * by * c)) return false;
  return boundedAdd(out.constant, factor * by * scaled.constant);
}

}  // namespace

// A sum of n terms is a tree n deep, so the walk keeps what is still to add
// on a work stack of its own: the C stack it takes does not grow with the
// guard. Terms are added left to right, as written.
bool addLinear(quor::colexpr::colexpr_node const& node, quor::colexpr::environment const& env,
               std::int64_t factor, linear_form& out) {
  using Symbol = quor::colexpr::Symbol;
  // A term to add to `out` times `factor`; or, with no term, a product
  // whose factors have been gathered in `left` and `right`.
  struct step {
    quor::colexpr::colexpr_node const* term;
    std::int64_t factor;
    linear_form* out;
    std::unique_ptr<linear_form> left, right;
  };
  std::vector<step> work;
  work.push_back(step{&node, factor, &out, nullptr, nullptr});
  while (!work.empty()) {
    step s = std::move(work.back());
    work.pop_back();
    if (s.term == nullptr) {
      if (!addProduct(*s.left, *s.right, s.factor, *s.out)) return false;
      continue;
    }
    quor::colexpr::colexpr_node const& t = *s.term;
    switch (t.type_) {
      case Symbol::INTEGER: {
        int const* const v = boost::get<int>(&t.value_);
        if (v == nullptr || !boundedAdd(s.out->constant, s.factor * *v)) return false;
        break;
      }
      case Symbol::IDENT: {
        // A registered name is its value, as the translation's text has it.
        if (quor::functions::FunctionRegistryEntry const* entry =
                env.functionRegistry_.lookUpFunction(t.text_)) {
          std::int64_t const v = quor::functions::registeredInt(t.text_, *entry);
          if (!boundedAdd(s.out->constant, s.factor * v)) return false;
          break;
        }
        if (!env.isIntVariable(t.text_) || !boundedAdd(s.out->coefficients[t.text_], s.factor))
          return false;
        break;
      }
      case Symbol::ADD:
      case Symbol::MINUS: {
        if (t.children_.size() != 2) return false;
        std::int64_t const second = t.type_ == Symbol::MINUS ? -s.factor : s.factor;
        work.push_back(step{&t.children_[1], second, s.out, nullptr, nullptr});
        work.push_back(step{&t.children_[0], s.factor, s.out, nullptr, nullptr});
        break;
      }
      case Symbol::MUL: {
        if (t.children_.size() != 2) return false;
        auto left = std::make_unique<linear_form>();
        auto right = std::make_unique<linear_form>();
        linear_form* const l = left.get();
        linear_form* const r = right.get();
        work.push_back(step{nullptr, s.factor, s.out, std::move(left), std::move(right)});
        work.push_back(step{&t.children_[1], 1, r, nullptr, nullptr});
        work.push_back(step{&t.children_[0], 1, l, nullptr, nullptr});
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// A bound of the magnitude of every step of `term` (a tree addLinear
// takes) over the variables' colour sets: a sum or product bounded by the
// sum or product of its operands' bounds, with no cancellation between
// them, saturating. The evaluator computes each step in int, so x + 2147483647
// - 2147483647, x itself as a linear form, fails where x is 1; within int by
// this bound, no step can.
std::uint64_t stepBound(quor::colexpr::colexpr_node const& term,
                        quor::colexpr::environment const& env) {
  using Symbol = quor::colexpr::Symbol;
  constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
  auto add = [](std::uint64_t a, std::uint64_t b) {
    return a > kUnbounded - b ? kUnbounded : a + b;
  };
  auto mul = [](std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > kUnbounded / a ? kUnbounded : a * b;
  };
  // The nodes, each before its children, which follow one another from
  // firstChild on: read backwards, children come before their parent.
  std::vector<quor::colexpr::colexpr_node const*> order{&term};
  std::vector<std::size_t> firstChild;
  for (std::size_t i = 0; i < order.size(); ++i) {
    firstChild.push_back(order.size());
    for (quor::colexpr::colexpr_node const& c : order[i]->children_) order.push_back(&c);
  }
  std::vector<std::uint64_t> bound(order.size(), kUnbounded);
  for (std::size_t i = order.size(); i-- > 0;) {
    quor::colexpr::colexpr_node const& t = *order[i];
    std::uint64_t const* const children = bound.data() + firstChild[i];
    switch (t.type_) {
      case Symbol::INTEGER:
        if (int const* const v = boost::get<int>(&t.value_))
          bound[i] = static_cast<std::uint64_t>(*v < 0 ? -static_cast<std::int64_t>(*v) : *v);
        break;
      case Symbol::IDENT:
        if (quor::functions::FunctionRegistryEntry const* entry =
                env.functionRegistry_.lookUpFunction(t.text_)) {
          std::int64_t const v = quor::functions::registeredInt(t.text_, *entry);
          bound[i] = static_cast<std::uint64_t>(v < 0 ? -v : v);
        } else if (env.isIntVariable(t.text_)) {
          quor::ds::IntSet const& set = env.getIntVarColorset(t.text_);
          bound[i] = set.size() == 0 ? 0 : static_cast<std::uint64_t>(set.max());
        }
        break;
      case Symbol::ADD:
      case Symbol::MINUS:
        if (t.children_.size() == 2) bound[i] = add(children[0], children[1]);
        break;
      case Symbol::MUL:
        if (t.children_.size() == 2) bound[i] = mul(children[0], children[1]);
        break;
      default:
        break;
    }
  }
  return bound.front();
}

}  // namespace

std::optional<idd_constraint::linear_plan> idd_constraint::linearPlan(
    std::set<std::string> const& names) const {
  if (node_ == nullptr || node_->children_.size() != 2 || names.empty() || names.size() > 2)
    return std::nullopt;
  linear_form left, right;
  if (!addLinear(node_->children_[0], *env_, 1, left) ||
      !addLinear(node_->children_[1], *env_, 1, right))
    return std::nullopt;
  // Each step of each side, as the evaluator computes it, must stay within
  // int: a step that can fail is left to the general walk, which says where.
  std::uint64_t const intMax = std::numeric_limits<int>::max();
  if (stepBound(node_->children_[0], *env_) > intMax ||
      stepBound(node_->children_[1], *env_) > intMax)
    return std::nullopt;
  linear_form diff = left;
  diff.constant -= right.constant;
  for (auto const& [name, c] : right.coefficients) diff.coefficients[name] -= c;
  std::vector<std::pair<std::string, std::int64_t>> terms;
  for (auto const& [name, c] : diff.coefficients)
    if (c != 0) terms.emplace_back(name, c);
  if (terms.size() != names.size()) return std::nullopt;
  for (auto const& term : terms)
    if (names.count(term.first) == 0 || env_->variableIds_.count(term.first) == 0)
      return std::nullopt;
  if (terms.size() == 1) {
    // One variable: the values of its set that hold, interval by interval.
    linear_plan plan;
    plan.lower = terms[0].first;
    plan.lowerCoefficient = terms[0].second;
    plan.constant = diff.constant;
    plan.work = env_->getIntVarColorset(plan.lower).bounds().length() / 2 + 1;
    return plan;
  }
  auto const i0 = env_->variableIds_.find(terms[0].first);
  auto const i1 = env_->variableIds_.find(terms[1].first);
  if (i0 == env_->variableIds_.end() || i1 == env_->variableIds_.end()) return std::nullopt;
  bool const firstUpper = i0->second < i1->second;
  linear_plan plan;
  plan.upper = firstUpper ? terms[0].first : terms[1].first;
  plan.lower = firstUpper ? terms[1].first : terms[0].first;
  plan.upperCoefficient = firstUpper ? terms[0].second : terms[1].second;
  plan.lowerCoefficient = firstUpper ? terms[1].second : terms[0].second;
  plan.constant = diff.constant;
  std::uint64_t const rows = env_->getIntVarColorset(plan.upper).size();
  std::uint64_t const pieces = env_->getIntVarColorset(plan.lower).bounds().length() / 2;
  // An equality tests one value per row; an order or "!=" clips the lower
  // set's intervals.
  plan.work = kind_ == Symbol::EQ
                  ? rows
                  : (rows != 0 && pieces + 1 > std::numeric_limits<std::uint64_t>::max() / rows
                         ? std::numeric_limits<std::uint64_t>::max()
                         : rows * (pieces + 1));
  return plan;
}

quor::idd::Idd idd_constraint::buildLinear(linear_plan const& plan) const {
  using quor::idd::Idd;
  // c_u * u + c_l * l + k  op  0, solved for l per value of u:
  // c_l * l  op  r  with r = -(c_u * u + k). Without u, one row.
  bool const single = plan.upper.empty();
  std::vector<std::uint32_t> const upperValues =
      single ? std::vector<std::uint32_t>{0} : variableValues(*env_, plan.upper);
  quor::ds::IntSet const& lowerSet = env_->getIntVarColorset(plan.lower);
  std::vector<std::pair<std::int64_t, std::int64_t>> lowerPieces;
  quor::ulist::UList const& bounds = lowerSet.bounds();
  for (quor::ulist::Node const* b = bounds.first(); b != nullptr && b->next != nullptr;
       b = b->next->next)
    lowerPieces.emplace_back(b->value, b->next->value);
  std::int64_t const c = plan.lowerCoefficient;
  std::int64_t constexpr kLow = std::numeric_limits<std::int64_t>::min() / 4;
  std::int64_t constexpr kHigh = std::numeric_limits<std::int64_t>::max() / 4;
  std::vector<quor::idd::value_row> rows;
  rows.reserve(upperValues.size());
  // Within [lo, hi], optionally without the value `hole`.
  auto clip = [&](std::int64_t lo, std::int64_t hi, std::optional<std::int64_t> hole,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    for (auto const& [a, b] : lowerPieces) {
      std::int64_t const from = std::max(lo, a), to = std::min(hi, b);
      if (from > to) continue;
      if (hole && *hole >= from && *hole <= to) {
        if (*hole > from)
          out.emplace_back(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(*hole - 1));
        if (*hole < to)
          out.emplace_back(static_cast<std::uint32_t>(*hole + 1), static_cast<std::uint32_t>(to));
      } else {
        out.emplace_back(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
      }
    }
  };
  for (std::size_t i = 0; i < upperValues.size(); ++i) {
    quor::aux::work::tick(quor::aux::work::kGuardCandidate);
    std::int64_t const r =
        -(plan.upperCoefficient * static_cast<std::int64_t>(upperValues[i]) + plan.constant);
    quor::idd::value_row row{upperValues[i], {}};
    switch (kind_) {
      case Symbol::EQ:
        if (r % c == 0 && r / c >= 0 &&
            lowerSet.member(
                static_cast<int>(std::min<std::int64_t>(r / c, std::numeric_limits<int>::max()))))
          row.lower.emplace_back(static_cast<std::uint32_t>(r / c),
                                 static_cast<std::uint32_t>(r / c));
        break;
      case Symbol::NEQ:
        clip(kLow, kHigh, r % c == 0 ? std::optional<std::int64_t>(r / c) : std::nullopt,
             row.lower);
        break;
      case Symbol::LESS:  // c * l < r
        if (c > 0)
          clip(kLow, ceilDiv(r, c) - 1, std::nullopt, row.lower);
        else
          clip(floorDiv(r, c) + 1, kHigh, std::nullopt, row.lower);
        break;
      case Symbol::LEQ:  // c * l <= r
        if (c > 0)
          clip(kLow, floorDiv(r, c), std::nullopt, row.lower);
        else
          clip(ceilDiv(r, c), kHigh, std::nullopt, row.lower);
        break;
      case Symbol::GREAT:  // c * l > r
        if (c > 0)
          clip(floorDiv(r, c) + 1, kHigh, std::nullopt, row.lower);
        else
          clip(kLow, ceilDiv(r, c) - 1, std::nullopt, row.lower);
        break;
      default:  // GEQ: c * l >= r
        if (c > 0)
          clip(ceilDiv(r, c), kHigh, std::nullopt, row.lower);
        else
          clip(kLow, floorDiv(r, c), std::nullopt, row.lower);
        break;
    }
    if (!row.lower.empty()) rows.push_back(std::move(row));
  }
  if (single) {
    quor::ds::IntSet values;
    if (!rows.empty())
      for (auto const& [lo, hi] : rows.front().lower)
        values.insert(static_cast<int>(lo), static_cast<int>(hi));
    return makeIdd(env_->variableIds_.at(plan.lower), values);
  }
  return quor::idd::fromRows(env_->variableIds_.at(plan.upper), env_->variableIds_.at(plan.lower),
                             rows);
}

}  // namespace quor::unfolding
