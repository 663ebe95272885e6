#include <quor/unfolding/idd_representation.h>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/exc/printed_on_error.h>
#include <quor/functions/exact_int.h>
#include <quor/ulist/nodes_pool.h>

#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quor/unfolding/size_count.h"

namespace quor::unfolding {

namespace {

// Sets *failed when the scope is left by an exception (failed may be null).
class marked_on_throw {
 public:
  explicit marked_on_throw(bool* failed) : failed_(failed), uncaught_(std::uncaught_exceptions()) {}
  marked_on_throw(marked_on_throw const&) = delete;
  marked_on_throw& operator=(marked_on_throw const&) = delete;
  ~marked_on_throw() {
    if (failed_ != nullptr && std::uncaught_exceptions() > uncaught_) *failed_ = true;
  }

 private:
  bool* failed_;
  int uncaught_;
};

}  // namespace

quor::idd::Idd makeIdd(unsigned int var, quor::ds::IntSet const& set) {
  return makeIdd(var, set, std::string());
}

quor::idd::Idd makeIdd(unsigned int var, quor::ds::IntSet const& set, std::string const& colorset) {
  using quor::idd::Idd;
  quor::ulist::UList const& bounds = set.bounds();
  std::uint32_t const kMax = static_cast<std::uint32_t>(quor::ds::IntSet::kMaxMember);
  bool ok = bounds.length() % 2 == 0;
  std::uint32_t previous = 0;
  bool first = true;
  for (quor::ulist::Node const* b = bounds.first(); ok && b != nullptr; b = b->next) {
    ok = b->value <= kMax && (first || b->value >= previous);
    previous = b->value;
    first = false;
  }
  if (!ok) {
    std::string name = colorset;
    if (name.empty()) {
      name = "{";
      for (quor::ulist::Node const* b = bounds.first(); b != nullptr; b = b->next)
        name += (b == bounds.first() ? "" : ",") + quor::aux::toString(static_cast<int>(b->value));
      name += "}";
    }
    throw quor::exc::Exc(QUOR_ORIGIN, "colour set " + name + " has members outside 0.." +
                                          quor::aux::toString(quor::ds::IntSet::kMaxMember) +
                                          ", which decision diagrams cannot hold\n");
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
  intervals.reserve(bounds.length() / 2);
  quor::aux::work::Passes passes(bounds.length() / 2);
  for (quor::ulist::Node const* b = bounds.first(); b != nullptr; b = b->next->next) {
    passes.pass();
    // Bounds that ascend but meet (a set built outside IntSet's own
    // operations) make one interval, as a union would.
    if (!intervals.empty() && b->value <= intervals.back().second + 1)
      intervals.back().second = std::max(intervals.back().second, b->next->value);
    else
      intervals.emplace_back(b->value, b->next->value);
  }
  return quor::idd::fromIntervals(var, intervals);
}

quor::idd::Idd variableDomain(quor::colexpr::environment const& env, std::string const& name,
                              unsigned int var) {
  using quor::idd::Idd;
  if (env.isIntVariable(name))
    return makeIdd(var, env.getIntVarColorset(name), env.getVarColorsetName(name));
  std::size_t const size = env.getStringVarColorset(name).size();
  if (size > static_cast<std::size_t>(quor::ds::IntSet::kMaxMember) + 1)
    throw quor::exc::Exc(QUOR_ORIGIN, "colour set " + env.getVarColorsetName(name) +
                                          " has more strings than decision diagrams can number\n");
  return Idd(Idd::LESS, var, static_cast<unsigned int>(size));
}

std::vector<std::uint32_t> variableValues(quor::colexpr::environment const& env,
                                          std::string const& name) {
  std::vector<std::uint32_t> values;
  // Tens of millions of values for the colours of a big "all": the list
  // polls as it grows.
  auto const add = [&values](std::uint64_t v) {
    if ((values.size() & 0xffff) == 0xffff) quor::aux::pollStop(QUOR_ORIGIN);
    values.push_back(static_cast<std::uint32_t>(v));
  };
  if (env.isIntVariable(name)) {
    quor::ulist::UList const& bounds = env.getIntVarColorset(name).bounds();
    for (quor::ulist::Node const* lo = bounds.first(); lo != nullptr && lo->next != nullptr;
         lo = lo->next->next)
      for (std::uint64_t v = lo->value; v <= lo->next->value; ++v) add(v);
  } else {
    std::size_t const n = env.getStringVarColorset(name).size();
    for (std::size_t v = 0; v < n; ++v) add(v);
  }
  return values;
}

std::uint64_t variableDomainSize(quor::colexpr::environment const& env, std::string const& name) {
  if (env.isIntVariable(name)) return env.getIntVarColorset(name).size();
  return env.getStringVarColorset(name).size();
}

candidate_limit_exc::candidate_limit_exc(FileLine const& origin, std::string comparison,
                                         std::uint64_t candidates)
    : Exc(origin, "the comparison " + comparison + " has " + std::to_string(candidates) +
                      " candidate bindings, more than the " + std::to_string(kMaxCandidates) +
                      " a guard may test\n"),
      comparison_(std::move(comparison)),
      candidates_(candidates) {}

candidate_limit_exc::candidate_limit_exc(FileLine const& origin, std::uint64_t candidates)
    : Exc(origin, "its comparisons have " + std::to_string(candidates) +
                      " candidate bindings in all, more than the " +
                      std::to_string(kMaxCandidates) + " a guard may test\n"),
      candidates_(candidates) {}

guard_without_value_exc::guard_without_value_exc(FileLine const& origin,
                                                 std::vector<std::uint32_t> values)
    : Exc(origin, "the guard has no value for some binding\n"), values_(std::move(values)) {}

comparison_text_exc::comparison_text_exc(FileLine const& origin,
                                         quor::functions::ParseException const& refused)
    : Exc(origin, [&] {
        std::string const& text = refused.toBeParsed();
        std::string const shown = text.size() <= kShown ? text
                                                        : text.substr(0, kShown / 2) + " ... " +
                                                              text.substr(text.size() - kShown / 2);
        return "a comparison's side <" + shown + "> (" + std::to_string(text.size()) +
               " characters) is refused by the function parser: " +
               (refused.reason().empty() ? std::string("no function") : refused.reason()) +
               " at position " + std::to_string(refused.position()) + "\n";
      }()) {}

namespace {

// The work of the comparisons translated since the meter was set, and
// whether they are only counted (a first pass that refuses a guard whose
// comparisons would test too much in all, before any is tested).
struct guard_meter {
  bool counting = false;
  std::uint64_t work = 0;
};

guard_meter& meter() {
  static guard_meter m;
  return m;
}

// A side of a comparison as a sum of integer variables times whole numbers
// and a whole number.
struct linear_form {
  std::map<std::string, std::int64_t> coefficients;
  std::int64_t constant = 0;
};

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

// Adds `factor` (1 or -1) times the term `node` to `out`; false when the
// term is not linear in integer variables (a call, a string, a successor, a
// division, a product of two variables) or its numbers grow too large.
//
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

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// The largest absolute value a side takes over the variables' colour sets.
std::int64_t magnitude(linear_form const& f, quor::colexpr::environment const& env) {
  std::int64_t m = f.constant < 0 ? -f.constant : f.constant;
  for (auto const& [name, c] : f.coefficients) {
    quor::ds::IntSet const& set = env.getIntVarColorset(name);
    std::int64_t const top = set.size() == 0 ? 0 : static_cast<std::int64_t>(set.max());
    m += (c < 0 ? -c : c) * top;
  }
  return m;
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
  // Each side as the evaluator computes it must stay within int.
  std::int64_t const intMax = std::numeric_limits<int>::max();
  if (magnitude(left, *env_) > intMax || magnitude(right, *env_) > intMax) return std::nullopt;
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

void idd_constraint::put(idd_constraint child) {
  if (inert_) return;
  marked_on_throw const mark(walkFailed_);
  quor::exc::printedOnError([&] {
    if (!takesParts(child)) child.settle();
    quor::idd::Idd::collectAndRerun([&] { rule(child); }, QUOR_ORIGIN);
  });
}

bool idd_constraint::takesParts(idd_constraint const& child) const {
  if (child.parts_.empty()) return true;
  switch (ruleOf(kind_)) {
    case Rule::disjunction:
      return child.partsKind_ == Symbol::OR;
    case Rule::conjunction:
      return child.partsKind_ == Symbol::AND;
    case Rule::other:  // a wrapper passes its operand on as it is
      return true;
    default:
      return false;
  }
}

void idd_constraint::settle() {
  if (parts_.empty()) return;
  // The parts are held until they are combined, so that a rerun after a
  // collection starts again from them.
  std::vector<quor::idd::Idd> const parts = parts_.take();
  diagram_ = quor::idd::Idd::collectAndRerun(
      [&] {
        return partsKind_ == Symbol::OR ? quor::idd::unioAll(parts) : quor::idd::intsecAll(parts);
      },
      QUOR_ORIGIN);
  settleNoValue(partsKind_);
  partsKind_ = Symbol::NONE;
}

void idd_constraint::gatherParts(idd_constraint& child, Symbol::TType kind) {
  if (child.parts_.empty())
    parts_.push_back(child.noValue_ && kind == Symbol::AND
                         ? quor::idd::unio(child.diagram_, *child.noValue_)
                         : child.diagram_);
  else
    parts_.join(child.parts_);
  gatherNoValue(child, kind);
  child.partsKind_ = Symbol::NONE;
  partsKind_ = kind;
}

// A conjunction holds its parts where they are not false, as gatherParts
// put them: where none is false and none lacks a value it holds, where
// none is false but one lacks a value it has none. A disjunction has none
// where one part lacks a value and none holds.
void idd_constraint::settleNoValue(Symbol::TType kind) {
  if (!noValue_) return;
  if (kind == Symbol::AND) {
    noValue_ = quor::idd::intsec(*noValue_, diagram_);
    diagram_ = quor::idd::diff(diagram_, *noValue_);
  } else {
    noValue_ = quor::idd::diff(*noValue_, diagram_);
  }
  if (quor::idd::empty(*noValue_)) noValue_.reset();
}

void idd_constraint::gatherNoValue(idd_constraint const& child, Symbol::TType) {
  if (!child.noValue_) return;
  noValue_ = noValue_ ? quor::idd::unio(*noValue_, *child.noValue_) : *child.noValue_;
}

void idd_constraint::finish(idd_constraint closing) {
  if (kind_ == Symbol::FUNCTION_CALL) term().append(firstTaken_ ? ")" : "()");
  if (closing.withinWalk_) return;
  // Combining the parts is the work the puts left over, and reports its
  // errors as they would.
  marked_on_throw const mark(walkFailed_);
  quor::exc::printedOnError([&] { settle(); });
  if (!term_.empty()) {
    text_ = term_.str();
    term_ = term_text();
  }
}

term_text& idd_constraint::term() {
  if (term_.empty() && !text_.empty()) {
    term_ = term_text(std::move(text_));
    text_.clear();
  }
  return term_;
}

term_text idd_constraint::takeTerm() {
  term_text taken = term_.empty() ? term_text(std::move(text_)) : std::move(term_);
  text_.clear();
  term_ = term_text();
  return taken;
}

void idd_constraint::takeTextOf(idd_constraint& child) {
  text_ = std::move(child.text_);
  term_ = std::move(child.term_);
}

idd_constraint::Rule idd_constraint::ruleOf(Symbol::TType kind) {
  if (quor::colexpr::isIntegerArithmetic(kind)) return Rule::arithmetic;
  // Every kind not listed passes its one operand on.
  static constexpr std::pair<Symbol::TType, Rule> kRules[] = {
      {Symbol::FUNCTION_CALL, Rule::call}, {Symbol::PRED, Rule::unary},
      {Symbol::SUCC, Rule::unary},         {Symbol::SUBSTR, Rule::unary},
      {Symbol::CONCAT, Rule::unary},       {Symbol::LENGTH, Rule::unary},
      {Symbol::EQ, Rule::comparison},      {Symbol::NEQ, Rule::comparison},
      {Symbol::LEQ, Rule::comparison},     {Symbol::GEQ, Rule::comparison},
      {Symbol::LESS, Rule::comparison},    {Symbol::GREAT, Rule::comparison},
      {Symbol::NOT, Rule::negation},       {Symbol::AND, Rule::conjunction},
      {Symbol::OR, Rule::disjunction},     {Symbol::IMPLIES, Rule::implication},
      {Symbol::ELEM, Rule::membership}};
  for (auto const& [k, r] : kRules)
    if (k == kind) return r;
  return Rule::other;
}

void idd_constraint::rule(idd_constraint& child) {
  Rule const r = ruleOf(kind_);
  if (!firstTaken_) {
    firstOperand(r, child);
    firstTaken_ = true;
    return;
  }
  switch (r) {
    case Rule::call: {
      term_text operand = child.takeTerm();
      term().append(",");
      term_.join(operand);
      break;
    }
    case Rule::arithmetic: {
      term_text operand = child.takeTerm();
      term().prepend("(");
      term_.append(kindName());
      term_.join(operand);
      term_.append(")");
      break;
    }
    case Rule::comparison:
      diagram_ = compare(textStr(), child.textStr(), &noValue_);
      truth_ = true;
      break;
    case Rule::conjunction:
      requireTruth(child);
      gatherParts(child, Symbol::AND);
      break;
    case Rule::disjunction:
      requireTruth(child);
      gatherParts(child, Symbol::OR);
      break;
    case Rule::membership:  // the set (child) is inert: the node's own child is read
      diagram_ = membership(textStr());
      truth_ = true;
      break;
    case Rule::implication:  // a -> b is !a || b
      requireTruth(child);
      if (noValue_ || child.noValue_) {
        // Where a is false or b holds it holds, whatever the other side.
        quor::idd::Idd const none = noValue_ ? *noValue_ : quor::idd::Idd(quor::idd::Idd::EMPTY);
        diagram_ = quor::idd::unio(
            quor::idd::diff(quor::idd::Idd(quor::idd::Idd::ALL), quor::idd::unio(diagram_, none)),
            child.diagram_);
        noValue_ = none;
        gatherNoValue(child, Symbol::OR);
        settleNoValue(Symbol::OR);
        break;
      }
      diagram_ = quor::idd::unio(quor::idd::diff(quor::idd::Idd(quor::idd::Idd::ALL), diagram_),
                                 child.diagram_);
      break;
    default:
      illegalOperator();
  }
}

void idd_constraint::firstOperand(Rule r, idd_constraint& child) {
  switch (r) {
    case Rule::call: {
      term_text operand = child.takeTerm();
      term().append("(");
      term_.join(operand);
      diagram_ = child.diagram_;
      break;
    }
    case Rule::unary: {
      term_text operand = child.takeTerm();
      operand.prepend("(");
      operand.prepend(kindName());
      operand.append(")");
      term().join(operand);
      diagram_ = child.diagram_;
      break;
    }
    case Rule::negation:
      requireTruth(child);
      // Where the operand has no value, neither has its negation.
      diagram_ = quor::idd::diff(
          quor::idd::Idd(quor::idd::Idd::ALL),
          child.noValue_ ? quor::idd::unio(child.diagram_, *child.noValue_) : child.diagram_);
      noValue_ = child.noValue_;
      truth_ = true;
      break;
    case Rule::disjunction:
    case Rule::conjunction:
      requireTruth(child);
      takeTextOf(child);
      gatherParts(child, r == Rule::disjunction ? Symbol::OR : Symbol::AND);
      truth_ = true;
      break;
    case Rule::implication:
      requireTruth(child);
      takeTextOf(child);
      diagram_ = child.diagram_;
      noValue_ = child.noValue_;
      truth_ = true;
      break;
    case Rule::arithmetic:
    case Rule::comparison:
    case Rule::membership:
      takeTextOf(child);
      diagram_ = child.diagram_;
      break;
    case Rule::other:  // wrappers such as a guard in brackets pass their operand on
      takeTextOf(child);
      diagram_ = child.diagram_;
      truth_ = child.truth_;
      parts_.join(child.parts_);
      partsKind_ = child.partsKind_;
      noValue_ = child.noValue_;
      break;
  }
}

namespace {

// A side of a comparison that has no value where its evaluation fails for
// the values it is given (a division by zero, a result outside int), for
// Idd::abstract: the comparison's assignments are then split three ways.
struct failing_side {
  quor::functions::ColExprEvaluator const& side;
  quor::functions::Function const& function_;

  std::optional<quor::functions::ColExprValue> compute_(
      quor::functions::RFDAGS const& node, quor::functions::FunctionArgument const* a) const {
    try {
      return side.compute_(node, a);
    } catch (quor::functions::DivisionByZeroException const&) {
      return std::nullopt;
    } catch (quor::functions::IntRangeException const&) {
      return std::nullopt;
    }
  }
};

using side_value = std::optional<quor::functions::ColExprValue>;

// Where both sides have values and Cmp holds between them.
template <class Cmp>
struct holds_with_values {
  static constexpr quor::functions::comp::type code = Cmp::code;
  bool operator()(side_value const& l, side_value const& r) const {
    return l && r && Cmp()(*l, *r);
  }
};

// Where a side has no value.
struct lacks_value {
  static constexpr quor::functions::comp::type code = quor::functions::comp::NE;
  bool operator()(side_value const& l, side_value const& r) const { return !l || !r; }
};

}  // namespace

quor::idd::Idd idd_constraint::compare(std::string const& left, std::string const& right,
                                       std::optional<quor::idd::Idd>* noValue) const {
  namespace qf = quor::functions;
  using quor::idd::Idd;
  guard_meter& m = meter();
  if (quor::aux::loglevel() > 2 && !m.counting) {
    quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "left: " << left;
    quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "op: " << kind_;
    quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "right: " << right;
  }
  Idd domain(Idd::ALL);
  qf::FunctionRegistry registry;
  qf::SIMFunctionBuilder builder(registry);
  qf::BisonFunctionParser parser(builder);
  // A side the parser refuses is quoted cut: an inlined colour function
  // can make a text of megabytes.
  auto parsed = [&](std::string const& text) {
    try {
      return std::unique_ptr<qf::Function>(qf::parseFunctionString(parser, text));
    } catch (qf::ParseException const& e) {
      throw comparison_text_exc(QUOR_ORIGIN, e);
    }
  };
  std::unique_ptr<qf::Function> const lf = parsed(left);
  std::unique_ptr<qf::Function> const rf = parsed(right);
  lf->substituteFunctions(env_->functionRegistry_);
  rf->substituteFunctions(env_->functionRegistry_);
  std::set<std::string> names;
  lf->getVariables(names);
  rf->getVariables(names);
  lf->setVariableIds(env_->variableIds_, qf::convertOptions{});
  rf->setVariableIds(env_->variableIds_, qf::convertOptions{});
  if (*variables_ == nullptr) *variables_ = qf::ColExprEvaluator::variables(*env_);
  qf::ColExprEvaluator const le(*lf, *variables_);
  qf::ColExprEvaluator const re(*rf, *variables_);
  std::unique_ptr<qf::FunctionArgument> const la(lf->createFunctionArgument());
  std::unique_ptr<qf::FunctionArgument> const ra(rf->createFunctionArgument());
  for (std::string const& name : names) {
    auto const id = env_->variableIds_.find(name);
    if (id == env_->variableIds_.end())
      throw quor::exc::Exc(QUOR_ORIGIN, "variable '" + name + "' has no number\n");
    domain = quor::idd::intsec(domain, variableDomain(*env_, name, id->second));
  }
  using V = qf::ColExprValue;
  // A comparison linear in two integer variables is solved for one of them
  // per value of the other: the work of the set, not of the pairs.
  std::optional<linear_plan> const linear = linearPlan(names);
  if (linear) {
    m.work = detail::plusSaturated(m.work, linear->work);
    if (m.counting) return Idd(Idd::ALL);
    return buildLinear(*linear);
  }
  // The walk below evaluates both sides once per combination of values
  // of their variables.
  std::uint64_t candidates = 1;
  for (std::string const& name : names) {
    std::uint64_t const size = variableDomainSize(*env_, name);
    candidates = size != 0 && candidates > std::numeric_limits<std::uint64_t>::max() / size
                     ? std::numeric_limits<std::uint64_t>::max()
                     : candidates * size;
  }
  if (kind_ == Symbol::EQ) {
    // A lone variable equal to a term of one other is built value by value
    // (when the term gives integers): the work of the other's set.
    if (std::optional<lone_term> const lone = loneTerm(left, right, *lf, *rf)) {
      std::uint64_t const values = variableDomainSize(*env_, lone->termVariable);
      m.work = detail::plusSaturated(m.work, values);
      if (m.counting) return Idd(Idd::ALL);
      try {
        if (std::optional<Idd> direct =
                equalityByValues(*lone, left, right, *lf, *rf, le, re, *la, *ra))
          return *direct;
      } catch (qf::DivisionByZeroException const&) {
        // A term that fails for some values: the walk below says where.
        if (noValue == nullptr) throw;
      } catch (qf::IntRangeException const&) {
        if (noValue == nullptr) throw;
      }
    }
  }
  if (candidates > candidate_limit_exc::kMaxCandidates)
    throw candidate_limit_exc(QUOR_ORIGIN, left + " " + kindName() + " " + right, candidates);
  m.work = detail::plusSaturated(m.work, candidates);
  if (m.counting) return Idd(Idd::ALL);
  try {
    return abstractAll(domain, le, *la, re, *ra);
  } catch (qf::DivisionByZeroException const&) {
    if (noValue == nullptr) throw;
  } catch (qf::IntRangeException const&) {
    if (noValue == nullptr) throw;
  }
  // A side fails for some assignments: the comparison holds where both
  // have values and they compare, and has no value where one has none.
  failing_side const lw{le, *lf};
  failing_side const rw{re, *rf};
  Idd const without = Idd::abstract<lacks_value>(domain, lw, *la, rw, *ra);
  if (!quor::idd::empty(without)) *noValue = without;
  switch (kind_) {
    case Symbol::EQ:
      return Idd::abstract<holds_with_values<qf::EQ<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::NEQ:
      return Idd::abstract<holds_with_values<qf::NE<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::LEQ:
      return Idd::abstract<holds_with_values<qf::LE<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::GEQ:
      return Idd::abstract<holds_with_values<qf::GE<V>>>(domain, lw, *la, rw, *ra);
    case Symbol::LESS:
      return Idd::abstract<holds_with_values<qf::L<V>>>(domain, lw, *la, rw, *ra);
    default:
      return Idd::abstract<holds_with_values<qf::G<V>>>(domain, lw, *la, rw, *ra);
  }
}

template <class Eval, class Arg>
quor::idd::Idd idd_constraint::abstractAll(quor::idd::Idd const& domain, Eval const& le, Arg& la,
                                           Eval const& re, Arg& ra) const {
  namespace qf = quor::functions;
  using quor::idd::Idd;
  using V = qf::ColExprValue;
  switch (kind_) {
    case Symbol::EQ:
      return Idd::abstract<qf::EQ<V>>(domain, le, la, re, ra);
    case Symbol::NEQ:
      return Idd::abstract<qf::NE<V>>(domain, le, la, re, ra);
    case Symbol::LEQ:
      return Idd::abstract<qf::LE<V>>(domain, le, la, re, ra);
    case Symbol::GEQ:
      return Idd::abstract<qf::GE<V>>(domain, le, la, re, ra);
    case Symbol::LESS:
      return Idd::abstract<qf::L<V>>(domain, le, la, re, ra);
    default:
      return Idd::abstract<qf::G<V>>(domain, le, la, re, ra);
  }
}

std::optional<quor::idd::Idd> idd_constraint::equalityByValues(
    lone_term const& lone, std::string const& left, std::string const& right,
    quor::functions::Function const& lf, quor::functions::Function const& rf,
    quor::functions::ColExprEvaluator const& le, quor::functions::ColExprEvaluator const& re,
    quor::functions::FunctionArgument& la, quor::functions::FunctionArgument& ra) const {
  using quor::idd::Idd;
  bool const leftLone = lone.leftLone;
  std::string const& b = leftLone ? left : right;
  std::string const& a = lone.termVariable;
  auto const ia = env_->variableIds_.find(a);
  auto const ib = env_->variableIds_.find(b);
  if (ia == env_->variableIds_.end() || ib == env_->variableIds_.end()) return std::nullopt;
  quor::functions::ColExprEvaluator const& term = leftLone ? re : le;
  quor::functions::FunctionArgument& arg = leftLone ? ra : la;
  quor::functions::RFDAGS const& root = Idd::termRoot_(leftLone ? rf : lf);
  arg.add(0, Idd::getVarNr());

  // The values of a, ascending: an integer set's members or a string
  // set's positions.
  (void)variableDomain(*env_, a, ia->second);  // refuses what the walk refuses
  std::vector<std::uint32_t> const values = variableValues(*env_, a);
  quor::ds::IntSet const& bSet = env_->getIntVarColorset(b);
  (void)makeIdd(ib->second, bSet, env_->getVarColorsetName(b));

  // The pairs (value of a, value of b) that hold.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::size_t i = 0; i < values.size(); ++i) {
    quor::aux::work::tick(quor::aux::work::kGuardCandidate);
    arg.set(values[i], ia->second);
    quor::functions::ColExprValue const w = term.compute_(root, &arg);
    int const* const value = boost::get<int>(&w);
    if (value == nullptr) return std::nullopt;
    if (*value >= 0 && bSet.member(*value))
      pairs.emplace_back(values[i], static_cast<std::uint32_t>(*value));
  }
  return quor::idd::fromPairs(ia->second, ib->second, std::move(pairs));
}

std::optional<idd_constraint::lone_term> idd_constraint::loneTerm(
    std::string const& left, std::string const& right, quor::functions::Function const& lf,
    quor::functions::Function const& rf) const {
  std::set<std::string> leftNames, rightNames;
  lf.getVariables(leftNames);
  rf.getVariables(rightNames);
  auto lone = [](std::string const& text, std::set<std::string> const& names) {
    return names.size() == 1 && *names.begin() == text;
  };
  bool const leftLone = lone(left, leftNames);
  if (!leftLone && !lone(right, rightNames)) return std::nullopt;
  std::string const& b = leftLone ? left : right;
  std::set<std::string> const& termNames = leftLone ? rightNames : leftNames;
  if (termNames.size() != 1 || *termNames.begin() == b || !env_->isIntVariable(b))
    return std::nullopt;
  return lone_term{leftLone, *termNames.begin()};
}

quor::idd::Idd idd_constraint::membership(std::string const& element) const {
  using quor::idd::Idd;
  quor::colexpr::colexpr_node const& set = node_->children_.at(1);
  // The set is evaluated once, for all bindings: a variable in it has no
  // value then.
  std::vector<quor::colexpr::colexpr_node const*> open{&set};
  while (!open.empty()) {
    quor::colexpr::colexpr_node const& n = *open.back();
    open.pop_back();
    if (n.type_ == Symbol::IDENT && env_->isVariable(n.text_))
      throw quor::exc::Exc(QUOR_ORIGIN, "membership in a set that holds the variable " + n.text_ +
                                            " is not read in a guard: write it as comparisons\n");
    for (quor::colexpr::colexpr_node const& child : n.children_) open.push_back(&child);
  }
  guard_meter& m = meter();
  auto const id = env_->variableIds_.find(element);
  bool const variable = id != env_->variableIds_.end() && env_->isVariable(element);
  if (variable && env_->isStringVariable(element)) {
    // A string variable's values are the positions of its colours.
    quor::colexpr::col_expr_stringset_generator op(*env_);
    quor::ds::StringSet const members =
        quor::misc::visitor_complete_tree<quor::colexpr::col_expr_stringset_generator>(op)
            .visit_(set)
            .set_;
    quor::ds::StringSet const& own = env_->getStringVarColorset(element);
    m.work = detail::plusSaturated(m.work, own.size());
    if (m.counting) return Idd(Idd::ALL);
    quor::ds::IntSet positions;
    for (std::size_t i = 0; i < own.size(); ++i)
      if (members.member(own.view(i))) positions.insert(static_cast<int>(i));
    return quor::idd::intsec(makeIdd(id->second, positions, ""),
                             variableDomain(*env_, element, id->second));
  }
  quor::colexpr::col_expr_intset_generator op(*env_);
  quor::ds::IntSet const members =
      quor::misc::visitor_complete_tree<quor::colexpr::col_expr_intset_generator>(op)
          .visit_(set)
          .set_;
  if (variable && env_->isIntVariable(element)) {
    m.work = detail::plusSaturated(m.work, members.size());
    if (m.counting) return Idd(Idd::ALL);
    return quor::idd::intsec(makeIdd(id->second, members, ""),
                             variableDomain(*env_, element, id->second));
  }
  // Any other element: the union of its equalities with the members, each
  // built and metered as the comparison written out would be.
  idd_constraint const equal(Symbol::EQ, *domain_, *env_, node_, variables_);
  std::vector<Idd> parts;
  quor::ulist::UList const& bounds = members.bounds();
  for (quor::ulist::Node const* lo = bounds.first(); lo != nullptr && lo->next != nullptr;
       lo = lo->next->next)
    for (std::uint64_t v = lo->value; v <= lo->next->value; ++v) {
      quor::aux::pollStop(QUOR_ORIGIN);
      parts.push_back(equal.compare(element, quor::aux::toString(v)));
    }
  if (m.counting) return Idd(Idd::ALL);
  return quor::idd::unioAll(std::move(parts));
}

void idd_constraint::requireTruth(idd_constraint const& child) const {
  if (child.truth_) return;
  std::string const text = child.node_ != nullptr ? child.node_->toString() : child.textStr();
  throw quor::exc::Exc(QUOR_ORIGIN, "unsupported guard <" + text + ">: not a truth value\n");
}

void idd_constraint::illegalOperator() const {
  // The guard's diagram reads texts and integers through comparisons of
  // terms of one operand per operator (or arithmetic): say what it can not
  // hold, and where.
  std::string const where = node_ != nullptr ? quor::aux::excerpt(node_->toString()) : kindName();
  throw quor::exc::Exc(QUOR_ORIGIN, "a guard can not hold the operator " + kindName() +
                                        " over several operands, as in <" + where + ">\n");
}

std::string idd_constraint::kindName() const { return quor::colexpr::kindName(kind_); }

idd_constraint col_expr_idd_constraint_generator::pre_order(
    quor::colexpr::colexpr_node const& node) {
  if (walkFailed_) {
    open_ = 0;
    pendingSets_.clear();
    inertRoot_ = nullptr;
    walkFailed_ = false;
  }
  marked_on_throw const mark(&walkFailed_);
  ++open_;
  idd_constraint c(node.type_, domain_, parameter_, &node, &variables_, &walkFailed_);
  // A membership's set is evaluated whole by the membership: its nodes
  // stay inert, also names that are no variable or constant of a guard.
  if (inertRoot_ == nullptr && !pendingSets_.empty() && &node == pendingSets_.back()) {
    inertRoot_ = &node;
    pendingSets_.pop_back();
  }
  if (inertRoot_ != nullptr) {
    c.inert_ = true;
    return c;
  }
  if (node.type_ == Symbol::ELEM && node.children_.size() == 2)
    pendingSets_.push_back(&node.children_[1]);
  switch (node.type_) {
    case Symbol::INTEGER:
    case Symbol::DOUBLE:
    case Symbol::STRING:
      c.text_ = node.toString();
      break;
    case Symbol::TRUE:
    case Symbol::FALSE:
    case Symbol::NONE:
      if (node.type_ != Symbol::NONE) c.text_ = node.toString();
      c.diagram_ =
          quor::idd::Idd(node.type_ == Symbol::FALSE ? quor::idd::Idd::EMPTY : quor::idd::Idd::ALL);
      c.truth_ = true;
      break;
    case Symbol::FUNCTION_CALL:
      c.text_ = node.text_;
      break;
    case Symbol::IDENT:
      // A constant's value must be a whole number within int: a fraction or
      // a value beyond 32 bits is refused naming the constant, not cut to
      // another comparison.
      if (quor::functions::FunctionRegistryEntry const* entry =
              parameter_.functionRegistry_.lookUpFunction(node.text_))
        c.text_ = quor::aux::toString(quor::functions::registeredInt(node.text_, *entry));
      else
        c.text_ = node.toString();
      break;
    default:
      break;
  }
  return c;
}

idd_constraint col_expr_idd_constraint_generator::post_order(
    quor::colexpr::colexpr_node const& node) {
  if (&node == inertRoot_) inertRoot_ = nullptr;
  if (open_ > 0) --open_;
  idd_constraint closing(node.type_, domain_, parameter_, &node, &variables_);
  closing.withinWalk_ = open_ > 0;
  return closing;
}

idd_constraint col_expr_idd_constraint_generator::in_order(
    quor::colexpr::colexpr_node const& node) {
  return idd_constraint(node.type_, domain_, parameter_, &node, &variables_, &walkFailed_);
}

quor::idd::Idd translateGuard(quor::colexpr::environment const& env, quor::idd::Idd const& domain,
                              quor::colexpr::colexpr_node const& guard) {
  col_expr_idd_constraint_generator generator(env, domain);
  idd_constraint result =
      quor::misc::visitor_complete_tree<col_expr_idd_constraint_generator>(generator).visit_(guard);
  if (!result.truth_)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "unsupported guard <" + guard.toString() + ">: not a truth value\n");
  result.settle();
  if (result.noValue_) {
    quor::idd::Idd const failing = quor::idd::intsec(*result.noValue_, domain);
    if (!quor::idd::empty(failing)) {
      idd_path_iterator first;
      first.start(failing.getRoot());
      first.makeStep();
      std::vector<std::uint32_t> values;
      for (auto const& level : first.stack_) values.push_back(level->current_);
      throw guard_without_value_exc(QUOR_ORIGIN, std::move(values));
    }
  }
  return result.diagram_;
}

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

void idd_path_iterator::start(std::uint32_t root) {
  while (!stack_.empty()) pop();
  depth_ = 0;
  if (root != quor::idd::Idd::EMPTY) push(root);
}

idd_guard_representation::idd_guard_representation(guard_list& guards,
                                                   quor::colexpr::environment& env,
                                                   std::vector<std::string>& vars, bool complement)
    : guards_(guards),
      env_(env),
      vars_(vars),
      solution_(quor::idd::Idd::ALL),
      complement_(complement) {
  quor::colexpr::variable_ordering(guards_, env_, vars_);
  setUp([this] { build(); });
}

idd_guard_representation::idd_guard_representation(guard_list& guards,
                                                   quor::colexpr::environment& env,
                                                   std::vector<std::string>& vars,
                                                   kept_diagram const& kept)
    : guards_(guards), env_(env), vars_(vars), solution_(quor::idd::Idd::ALL), complement_(false) {
  if (vars_ != kept.given)
    throw quor::exc::Exc(QUOR_ORIGIN, "a kept diagram is of other variables\n");
  vars_ = kept.ordered;
  setUp([&] {
    numberVariables();
    solution_ = quor::idd::importDiagram(kept.diagram);
    guardCount_ = static_cast<int>(guards_.size());
    nonEmpty_ = !quor::idd::empty(solution_);
  });
}

template <class Fill>
void idd_guard_representation::setUp(Fill&& fill) {
  dictionary_ = std::make_shared<quor::dd::BasicDictionary>(static_cast<unsigned>(vars_.size()));
  quor::ulist::UList::setChunkSize(kStore.listChunkSize);
  quor::ulist::UList::setLimit(kStore.listLimit);
  listAnchor_ = std::make_shared<quor::ulist::UList>(1);
  quor::idd::Idd::init(dictionary_.get(), kStore);
  generation_ = ++storeGeneration();
  try {
    fill();
  } catch (...) {
    // The dictionary the store points to dies with this object.
    quor::idd::Idd::done();
    throw;
  }
}

std::uint64_t idd_guard_representation::kept_diagram::bytes() const {
  std::uint64_t names = 0;
  for (std::string const& v : given) names += 32 + v.size();
  return 2 * names + diagram.words.capacity() * sizeof(std::uint32_t);
}

idd_guard_representation::kept_diagram idd_guard_representation::keep(
    std::vector<std::string> given, std::uint64_t steps) const {
  return kept_diagram{std::move(given), vars_, quor::idd::exportDiagram(solution_), steps};
}

namespace {
std::uint64_t& translationCount() {
  static std::uint64_t count = 0;
  return count;
}
}  // namespace

std::uint64_t idd_guard_representation::translations() { return translationCount(); }

idd_guard_representation::~idd_guard_representation() {
  if (ownsStore()) quor::idd::Idd::done();
}

std::uint64_t idd_guard_representation::count() const {
  if (complement_ && vars_.empty()) return 0;
  if (solution_.getRoot() == quor::idd::Idd::EMPTY) return 0;
  std::string const digits = quor::idd::getStateNr(solution_).toString();
  if (digits.size() > 19) return std::numeric_limits<std::uint64_t>::max();
  return std::stoull(digits);
}

void idd_guard_representation::log(char const* text, bool withCount) const {
  if (quor::aux::loglevel() <= 2) return;
  quor::aux::logIt line(quor::aux::LOG_VERBOSE, true);
  line << text;
  if (withCount) line << quor::idd::getStateNr(solution_);
}

void idd_guard_representation::logRuler() const {
  log("----------------------------------------", false);
}

void idd_guard_representation::numberVariables() {
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    std::string const& name = vars_[i];
    unsigned const id = static_cast<unsigned>(i);
    if (quor::aux::loglevel() > 2)
      quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "set id " << name << " = " << id;
    dictionary_->setName(id, name);
    varIds_[name] = static_cast<int>(id);
  }
  env_.variableIds_.clear();
  for (std::size_t i = 0; i < vars_.size(); ++i)
    env_.variableIds_[vars_[i]] = static_cast<unsigned>(i);
}

quor::idd::Idd idd_guard_representation::translateOrName(quor::colexpr::colexpr_node const& guard) {
  try {
    return translateGuard(env_, solution_, guard);
  } catch (guard_without_value_exc const& e) {
    // The guard decided for that binding names the step that fails there.
    std::set<std::string> named;
    std::vector<quor::colexpr::colexpr_node const*> open{&guard};
    while (!open.empty()) {
      quor::colexpr::colexpr_node const* n = open.back();
      open.pop_back();
      if (n->type_ == quor::colexpr::Symbol::IDENT) named.insert(n->text_);
      for (auto const& c : n->children_) open.push_back(&c);
    }
    std::map<std::string, std::string> shown;
    for (std::size_t i = 0; i < vars_.size() && i < e.values().size(); ++i) {
      std::string const& name = vars_[i];
      auto const v = e.values()[i];
      std::string value;
      if (env_.isIntVariable(name)) {
        env_.setIntVarValue(name, static_cast<int>(v));
        value = env_.getIntVarColorset(name)[static_cast<int>(v)];
        if (value.empty()) value = std::to_string(v);
      } else {
        env_.setStringVarValue(name, static_cast<int>(v));
        value = env_.getStringVarColorset(name)[v];
      }
      if (named.count(name) != 0) shown[name] = value;
    }
    std::string binding;
    for (auto const& [name, value] : shown)
      binding += (binding.empty() ? "" : ", ") + name + " = " + value;
    try {
      quor::colexpr::col_expr_guard_result_generator op(env_);
      quor::misc::visitor_complete_tree<quor::colexpr::col_expr_guard_result_generator>(op)
          .visit_(guard)
          .truth();
    } catch (quor::colexpr::arithmetic_exc const& failed) {
      throw quor::exc::Exc(QUOR_ORIGIN, failed.fault(binding));
    }
    throw quor::exc::Exc(QUOR_ORIGIN, "it has no value for " + binding);
  }
}

void idd_guard_representation::build() {
  using quor::idd::Idd;
  ++translationCount();
  log("solutions ", true);
  numberVariables();
  // Each variable's domain tests its own variable only: intsecAll lays
  // them out from the last variable up, one new node each.
  std::vector<Idd> domains;
  domains.reserve(vars_.size());
  for (std::size_t i = 0; i < vars_.size(); ++i)
    domains.push_back(variableDomain(env_, vars_[i], static_cast<unsigned>(i)));
  solution_ = quor::idd::intsecAll(std::move(domains));
  log("solution after processing variables  ", true);
  logRuler();

  // First only count what the comparisons would test, so that guards
  // that test too much in all are refused before any of them is tested.
  {
    guard_meter& m = meter();
    struct reset {
      guard_meter& m;
      ~reset() { m.counting = false; }
    } const restore{m};
    m.counting = true;
    m.work = 0;
    for (auto const& guard : guards_) translateGuard(env_, solution_, guard);
    work_ = m.work;
    m.counting = false;
    if (work_ > candidate_limit_exc::kMaxCandidates) throw candidate_limit_exc(QUOR_ORIGIN, work_);
  }
  // The guards hold together (in complement mode none of them holds): one
  // intersection of them all, so that guards of one variable each narrow
  // it at once, as the comparisons of one guard's conjunction do.
  std::vector<Idd> parts{solution_};
  for (auto const& guard : guards_) {
    if (quor::aux::loglevel() > 2)
      quor::aux::logIt(quor::aux::LOG_VERBOSE, true) << "process guard: " << guard.toString();
    Idd const g = translateOrName(guard);
    parts.push_back(complement_ ? quor::idd::diff(Idd(Idd::ALL), g) : g);
    ++guardCount_;
  }
  solution_ = quor::idd::intsecAll(std::move(parts));
  log("solution after processing guards ", true);
  logRuler();
  // A complement of no guard at all admits nothing.
  if (complement_ && guards_.empty()) solution_ = Idd(Idd::EMPTY);
  // Reduced diagrams are empty exactly at terminal 0.
  nonEmpty_ = !quor::idd::empty(solution_);
}

}  // namespace quor::unfolding
