/*
 * Rewrites count and lookup nodes of the RFDAGS tree into other node shapes. countToSum and
 * countToCountXY both walk the bindings of a count's VARDEF children through enumerateBindings.
 * The replacer's registerReplacement decides whether each candidate may bind, and its matcher is
 * either the accept-all base or equalSuffix, which compares name tails from per-name offsets.
 * countToSum turns each binding into one term of a SUM. countToCountXY first checks in
 * isApplicable that the condition ties two id families together, collecting their ids, and only
 * then builds a COUNTXY. lookUpToMove2Grid turns a lookup over consecutively numbered names into a
 * MOVE2DGRID, and COUNTXYBookKeepingEvaluator gathers statistics over COUNTXY nodes.
 */
#include <quor/functions/repr/rewrites.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

#include <boost/regex.hpp>

#include <quor/functions/exact_int.h>
#include <quor/functions/repr/visitor.h>

namespace quor::functions {

namespace {

RFDAGS identNode(std::string name, unsigned id) {
  RFDAGS n(Symbol::IDENT, id);
  n.name_ = std::move(name);
  return n;
}

RFDAGS wrap(Symbol::TType kind, RFDAGS child) {
  RFDAGS n(kind, kUnsetVarId);
  n.children_.push_back(std::move(child));
  return n;
}

// A double truncated toward zero to a 32-bit integer, as an unsigned offset.
// Values outside the 32-bit range (and NaN) give an offset beyond any name.
unsigned toOffset(double v) {
  // For example, 3.9 gives offset 3, and -1.2 truncates to -1 and wraps to 0xFFFFFFFF, which is
  // also past any name.
  if (!truncatesToInt(v)) return 0x80000000u;
  return static_cast<unsigned>(static_cast<std::int32_t>(v));
}

// Depth-first enumeration of the bindings of a count's variables, from
// child `index` on: the first variable's candidates outermost, each
// variable's candidates in order. A candidate is bound only when the
// replacer's matcher agrees with the bindings of the variables before it.
// `complete` runs once per complete binding. Uses a work stack: counts with
// many variables are safe.
template <class Complete>
void enumerateBindings(RFDAGS const& count, unsigned index, varNameReplacer& replacer,
                       Complete&& complete) {
  // Only the unbroken run of VARDEF children from index onward is enumerated; the first non-VARDEF
  // child ends the run.
  std::vector<RFDAGS const*> vars;
  for (std::size_t i = index; i < count.children_.size(); ++i) {
    if (count.children_[i].type_ != Symbol::VARDEF) break;
    vars.push_back(&count.children_[i]);
  }
  if (vars.empty()) {
    complete();
    return;
  }
  // next[level] holds the index of the next candidate to try at that level; it is reset to 0 each
  // time the level is entered from above.
  std::vector<std::size_t> next(vars.size(), 0);
  std::size_t level = 0;
  while (true) {
    RFDAGS const& var = *vars[level];
    bool descended = false;
    while (next[level] < var.children_.size()) {
      std::string const& candidate = var.children_[next[level]++].name_;
      // The variable's previous candidate is dropped before the next one is tried, and a candidate
      // that registerReplacement refuses is skipped.
      replacer.removeReplacement(var.name_);
      if (!replacer.registerReplacement(var.name_, candidate)) continue;
      // At the last variable, each accepted candidate completes a binding. For example, candidates
      // {a,b} and {c,d}, all accepted, give complete for (a,c), (a,d), (b,c), (b,d).
      if (level + 1 == vars.size()) {
        complete();
      } else {
        ++level;
        next[level] = 0;
        descended = true;
        break;
      }
    }
    if (descended) continue;
    // Unbind, so that this variable does not constrain the candidates of
    // the variables before it.
    replacer.removeReplacement(var.name_);
    // Exhausting level 0 ends the enumeration, with every variable unbound.
    if (level == 0) return;
    --level;
  }
}

void collectNames(RFDAGS& node, std::set<std::string>& names) {
  varNameCollector collector(&names);
  visitor<varNameCollector>{&collector}(node);
}

// Any of these characters means the piece cannot serve as a literal name prefix.
bool hasRegexSyntax(std::string const& s) {
  return s.find_first_of(".^$|()[]{}*+?\\") != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Matchers

patternMatcher::~patternMatcher() = default;

bool patternMatcher::match(std::string, std::string, std::string, std::string) { return true; }

equalSuffix::~equalSuffix() = default;

bool equalSuffix::match(std::string k1, std::string s1, std::string k2, std::string s2) {
  auto const o1 = offsets_.find(k1);
  auto const o2 = offsets_.find(k2);
  // A name that has no registered offset, on either side, puts no constraint on the pair.
  if (o1 == offsets_.end() || o2 == offsets_.end()) return true;
  // compare throws std::out_of_range for an offset beyond the name.
  return s1.compare(o1->second, std::string::npos, s2, o2->second, std::string::npos) == 0;
}

// Ownership passes to the caller, who must delete the returned matcher.
patternMatcher* createMatcher(RFDAGS& node) { return makeMatcher(node).release(); }

std::unique_ptr<patternMatcher> makeMatcher(RFDAGS& node) {
  // Every node kind other than EQUAL_SUFFIX gets the base matcher, which accepts everything.
  if (node.type_ != Symbol::EQUAL_SUFFIX) return std::make_unique<patternMatcher>();
  auto matcher = std::make_unique<equalSuffix>();
  for (RFDAGS const& suffix : node.children_) {
    // Each suffix child pairs a name (its first child) with an offset value (its second). Entries
    // with fewer than two children are skipped, and a repeated name keeps only the last offset.
    if (suffix.children_.size() < 2) continue;
    matcher->offsets_[suffix.children_[0].name_] = toOffset(suffix.children_[1].value_);
  }
  return matcher;
}

// ---------------------------------------------------------------------------
// countToSum

countToSum::countToSum(RFDAGS* count, patternMatcher* matcher)
    : varNameReplacer(matcher), count_(count), sum_(Symbol::SUM, kUnsetVarId) {}

void countToSum::process(unsigned index) {
  // Each complete binding copies the count's last child and renames its variables through this
  // replacer, giving one instance of the counted expression per binding.
  enumerateBindings(*count_, index, *this, [this] {
    RFDAGS term = count_->children_.back();
    visitor<varNameReplacer>{this}(term);
    sum_.children_.push_back(std::move(term));
  });
}

RFDAGS countToSum::operator()() {
  process(0);
  // No complete binding: nothing is counted.
  if (sum_.children_.empty()) {
    RFDAGS zero(Symbol::VALUE, kUnsetVarId);
    sum_.children_.push_back(std::move(zero));
  }
  return wrap(Symbol::KIND_72, sum_);
}

// ---------------------------------------------------------------------------
// countToCountXY

countToCountXY::countToCountXY(RFDAGS* count, patternMatcher* matcher, varIdSetter const* setter)
    : count_(count),
      replacer_(matcher),
      setter_(setter),
      minId_(kUnsetVarId),
      maxId_(kUnsetVarId),
      result_(Symbol::COUNTXY, kUnsetVarId) {}

// The order is required: checkVariableRange runs the enumeration and sets minId_, maxId_ and the
// id sets that operator() reads, so operator() needs a true result from here first.
bool countToCountXY::isApplicable() {
  return checkNrVar() && checkBooleanExpression() && checkVariableRange();
}

bool countToCountXY::checkNrVar() {
  unsigned vars = 0;
  for (RFDAGS const& c : count_->children_)
    if (c.type_ == Symbol::VARDEF) ++vars;
  // Counts VARDEF children anywhere in the list, not only the leading run that enumerateBindings
  // walks.
  return vars == 2;
}

bool countToCountXY::checkBooleanExpression() {
  if (count_->children_.empty()) return false;
  RFDAGS const& cond = count_->children_.back();
  return cond.type_ == Symbol::AND && cond.children_.size() == 2 &&
         cond.children_[0].type_ == Symbol::EQ && cond.children_[1].type_ == Symbol::EQ;
}

bool countToCountXY::checkVariableRange() {
  std::map<std::string, unsigned> const& ids = setter_->ids();
  std::set<std::string> names;
  // The set is sorted by name, so the first two names that have ids become minId_ and maxId_,
  // ordered by id. For example, ids 9 then 4 give minId_ 4 and maxId_ 9. A third name with an id
  // rejects the rewrite.
  collectNames(count_->children_.back(), names);
  unsigned taken = 0;
  for (std::string const& name : names) {
    auto it = ids.find(name);
    if (it == ids.end()) continue;
    unsigned const id = it->second;
    if (taken == 0) {
      minId_ = id;
    } else if (taken == 1) {
      if (id >= minId_) {
        maxId_ = id;
      } else {
        maxId_ = minId_;
        minId_ = id;
      }
    } else {
      return false;
    }
    ++taken;
  }
  // The agent count compares two values: a condition with fewer free
  // variables stays a sum.
  if (taken < 2) return false;

  process(0);
  // No complete binding leaves no range to walk.
  if (xIds_.empty() || yIds_.empty()) return false;

  // The lambda accepts steps of 1 and a step of 2 over gapAt. With gapAt 5, {3,4,6,7} passes,
  // since 4 + 1 is 5 and 6 is 4 + 2, while {3,5} fails.
  auto consecutive = [](std::set<unsigned> const& ids, unsigned gapAt) {
    for (auto a = ids.begin(), b = std::next(a); b != ids.end(); ++a, ++b)
      if (!(*b == *a + 1 || (*a + 1 == gapAt && *b == *a + 2))) return false;
    return true;
  };
  // A count over every combination of the two families (no pattern tying
  // x_k to y_k) has more pairs than either family has members; walking the
  // families in step would count something else, so it stays a sum.
  if (pairs_.size() != xIds_.size() || pairs_.size() != yIds_.size()) return false;
  // The x ids may skip minId_ and the y ids may skip maxId_.
  return consecutive(xIds_, minId_) && consecutive(yIds_, maxId_);
}

void countToCountXY::process(unsigned index) {
  enumerateBindings(*count_, index, replacer_, [this] { recordBinding(); });
}

// For one binding, renames a copy of the condition and takes the known ids other than minId_ and
// maxId_. Exactly two such ids, ordered, form an (x, y) pair, so 12 and 7 give (7, 12). Any other
// count falls back to (minId_, maxId_).
void countToCountXY::recordBinding() {
  std::map<std::string, unsigned> const& ids = setter_->ids();
  RFDAGS cond = count_->children_.back();
  visitor<varNameReplacer>{&replacer_}(cond);
  std::set<std::string> names;
  collectNames(cond, names);
  unsigned taken = 0;
  unsigned first = kUnsetVarId;
  std::pair<unsigned, unsigned> pair(kUnsetVarId, kUnsetVarId);
  for (std::string const& name : names) {
    auto it = ids.find(name);
    if (it == ids.end()) continue;
    unsigned const id = it->second;
    if (id == minId_ || id == maxId_) continue;
    if (taken == 0)
      first = id;
    else if (taken == 1)
      pair = id < first ? std::make_pair(id, first) : std::make_pair(first, id);
    ++taken;
  }
  if (taken != 2) pair = std::make_pair(minId_, maxId_);
  xIds_.insert(pair.first);
  yIds_.insert(pair.second);
  pairs_.insert(pair);
}

RFDAGS countToCountXY::operator()() {
  // The children are, in order, minId_, maxId_, the lowest and highest x id, and the lowest and
  // highest y id, each as an unnamed IDENT node.
  assert(!xIds_.empty() && !yIds_.empty());
  for (unsigned id :
       {minId_, maxId_, *xIds_.begin(), *xIds_.rbegin(), *yIds_.begin(), *yIds_.rbegin()})
    result_.children_.push_back(identNode(std::string(), id));
  return wrap(Symbol::KIND_72, result_);
}

// ---------------------------------------------------------------------------
// lookUpToMove2Grid

lookUpToMove2Grid::lookUpToMove2Grid(RFDAGS* lookUp, varIdSetter const* setter)
    : lookUp_(lookUp), setter_(setter), firstId_(kUnsetVarId) {}

RFDAGS lookUpToMove2Grid::operator()() {
  RFDAGS const& lookUp = *lookUp_;
  std::map<std::string, unsigned> const& ids = setter_->ids();

  std::string pattern;
  unsigned index[2] = {kUnsetVarId, kUnsetVarId};
  unsigned taken = 0;
  for (std::size_t i = 0; i < lookUp.children_.size(); ++i) {
    RFDAGS const& c = lookUp.children_[i];
    // Even positions hold literal pieces and odd positions hold index variables. Children "cell",
    // i, "_", j give the pattern cell\d+_\d+.
    if (i % 2 == 0) {
      pattern += c.name_;
      continue;
    }
    // A third index variable, or one without an id, leaves the lookup unchanged.
    if (taken == 2) return lookUp;
    auto it = ids.find(c.name_);
    if (it == ids.end()) return lookUp;
    index[taken++] = it->second;
    pattern += "\\d+";
  }
  // The pieces are used as regex text without escaping.
  boost::regex const re(pattern, boost::regex::perl);

  // Only names that start with a literal first piece can match; walk just
  // those when the piece has no pattern syntax.
  std::string const prefix = !lookUp.children_.empty() && !hasRegexSyntax(lookUp.children_[0].name_)
                                 ? lookUp.children_[0].name_
                                 : std::string();
  std::string first, last;
  bool any = false;
  unsigned previous = 0;
  // lower_bound starts at the first name that could carry the prefix, and the compare stops at the
  // first name that lacks it. An empty prefix scans every name.
  for (auto it = ids.lower_bound(prefix); it != ids.end(); ++it) {
    std::string const& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    if (!boost::regex_match(name, re)) continue;
    if (!any) {
      firstId_ = it->second;
      first = name;
      any = true;
    } else if (it->second != previous + 1) {
      return lookUp;
    }
    previous = it->second;
    last = name;
  }

  RFDAGS grid(Symbol::MOVE2DGRID, kUnsetVarId);
  grid.children_.push_back(identNode(std::string(), index[0]));
  grid.children_.push_back(identNode(std::string(), index[1]));
  // If no name matched, the first entry has an empty name and the unset id.
  grid.children_.push_back(identNode(first, any ? firstId_ : kUnsetVarId));
  grid.children_.push_back(identNode(last, kUnsetVarId));
  RFDAGS factor(Symbol::VALUE, kUnsetVarId);
  factor.value_ = 1.0;
  grid.children_.push_back(std::move(factor));

  // Every rewrite is logged to standard output.
  std::cout << "transform " << lookUp.toString() << " to " << grid.toString() << "\n";
  return wrap(Symbol::KIND_5, std::move(grid));
}

// ---------------------------------------------------------------------------
// COUNTXYBookKeepingEvaluator

void COUNTXYBookKeepingEvaluator::operator()(RFDAGS const& node) {
  // The six children follow the order that countToCountXY builds.
  if (node.type_ != Symbol::COUNTXY || node.children_.size() < 6) return;
  unsigned i[6];
  for (int k = 0; k < 6; ++k) i[k] = node.children_[k].varId_;

  auto v0 = idValues_.find(i[0]);
  auto v1 = idValues_.find(i[1]);
  // Both compared ids need a value in idValues_ before the maxima are updated; a missing value
  // marks the bookkeeping inconsistent.
  if (v0 != idValues_.end() && v1 != idValues_.end()) {
    maxFirstValue_ = std::max(maxFirstValue_, v0->second);
    maxSecondValue_ = std::max(maxSecondValue_, v1->second);
  } else {
    consistent_ = false;
  }
  ++firstUses_[i[0]];
  ++secondUses_[i[1]];

  // The subtraction wraps and is read as signed, so ids 3 and 10 give diff -7 and dist 7.
  auto const diff = static_cast<std::int32_t>(i[0] - i[1]);
  unsigned const dist = diff < 0 ? 0u - static_cast<unsigned>(diff) : static_cast<unsigned>(diff);
  auto d = distances_.find(i[0]);
  // The first node seen fixes the distance for both of its ids. A later node whose first id has a
  // different stored distance marks inconsistency.
  if (d != distances_.end()) {
    if (d->second != dist) consistent_ = false;
  } else {
    distances_[i[0]] = dist;
    distances_[i[1]] = dist;
  }

  // For each compared id, keeps the smallest first and last family id seen across all nodes.
  auto keepMin = [](std::map<unsigned, unsigned>& m, unsigned key, unsigned value) {
    auto it = m.find(key);
    if (it == m.end())
      m.emplace(key, value);
    else if (value < it->second)
      it->second = value;
  };
  keepMin(xFirstMin_, i[0], i[2]);
  keepMin(xLastMin_, i[0], i[3]);
  keepMin(yFirstMin_, i[1], i[4]);
  keepMin(yLastMin_, i[1], i[5]);
}

}  // namespace quor::functions
