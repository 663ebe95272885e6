/*
 * Passes over an RFDAGS graph, each a functor that visitor, unfolded_visitor, const_visitor or
 * creator applies to the nodes, plus the SimulatorFunction operations that run them. varIdSetter
 * gives identifiers their ids from a name map. It tracks count-bound names in bound_ between enter
 * and operator(), and appends rewritten forms of lookups and counts as their last child.
 * regexProcessor replaces pattern children with identifiers drawn from a name list. argumentSetter
 * builds a copy in which known variables become values, and the collector and replacer gather or
 * rename names.
 */
#include <quor/functions/repr/rfdags_util.h>

#include <memory>
#include <utility>

#include <boost/regex.hpp>

#include <quor/exc/exc.h>

#include <quor/functions/exceptions.h>
#include <quor/functions/node_kinds.h>
#include <quor/functions/repr/reduce.h>
#include <quor/functions/repr/rewrites.h>
#include <quor/functions/repr/visitor.h>
#include "quor/functions/pattern.h"

namespace quor::functions {

// ---------------------------------------------------------------------------
// varIdSetter

varIdSetter::varIdSetter(std::map<std::string, unsigned> const* ids, convertOptions options)
    : ids_(ids), options_(options) {}

// Opens the scope of a count's variables. A name defined by nested counts is counted once per
// count, so the inner count's closing leaves it bound for the outer one.
void varIdSetter::enter(RFDAGS const& node) {
  if (node.type_ != Symbol::COUNT) return;
  for (RFDAGS const& c : node.children_)
    if (c.type_ == Symbol::VARDEF) ++bound_[c.name_];
}

void varIdSetter::operator()(RFDAGS& node) {
  // A name in the map takes its id. A name bound by an enclosing count keeps its unset id. Any
  // other name stops the binding with an exception.
  if (nodeKind(node.type_).variable) {
    auto it = ids_->find(node.name_);
    if (it != ids_->end()) {
      node.varId_ = it->second;
      return;
    }
    if (bound_.count(node.name_) != 0) return;  // a count variable; its rewrite replaces it
    throw UnresolvedVariableException(QUOR_ORIGIN, node.name_, "");
  }
  switch (node.type_) {
    case Symbol::PRED:
    case Symbol::SUCC:
      if (!node.children_.empty()) node.varId_ = node.children_.front().varId_;
      return;
    case Symbol::LOOKUP:
      // The KIND_5 check keeps a lookup that already carries its grid form, for example on a
      // second binding pass, from getting a second one.
      if (options_.useMove2Grid_ &&
          (node.children_.empty() || node.children_.back().type_ != Symbol::KIND_5)) {
        RFDAGS grid = lookUpToMove2Grid(&node, this)();
        node.children_.push_back(std::move(grid));
      }
      return;
    case Symbol::COUNT:
      // Leave the scope of the count's variables before its rewrite: the
      // rewritten form names the candidates, not the variables.
      for (RFDAGS const& c : node.children_) {
        if (c.type_ != Symbol::VARDEF) continue;
        auto it = bound_.find(c.name_);
        // Erasing at zero keeps bound_ holding only the names still in scope.
        if (it != bound_.end() && --it->second == 0) bound_.erase(it);
      }
      // A count without children has no condition to rewrite; evaluation
      // refuses it.
      if (!node.children_.empty() && node.children_.back().type_ != Symbol::KIND_72)
        rewriteCount(node);
      return;
    default:
      return;
  }
}

void varIdSetter::rewriteCount(RFDAGS& count) {
  std::size_t const n = count.children_.size();
  // The matcher comes from the second-to-last child; a count with a single child gets a
  // default-constructed one.
  std::unique_ptr<patternMatcher> matcher =
      n >= 2 ? makeMatcher(count.children_[n - 2]) : std::make_unique<patternMatcher>();
  if (options_.useCountXY_) {
    countToCountXY agents(&count, matcher.get(), this);
    // When the countXY rewrite does not apply, the sum form is appended instead. Only that form is
    // walked again.
    if (agents.isApplicable()) {
      RFDAGS rewritten = agents();
      count.children_.push_back(std::move(rewritten));
      return;
    }
  }
  RFDAGS rewritten = countToSum(&count, matcher.get())();
  count.children_.push_back(std::move(rewritten));
  // The sum names the candidates: give them their ids, and rewrite the
  // counts and lookups inside it.
  visitor<varIdSetter>{this}(count.children_.back());
}

// ---------------------------------------------------------------------------
// regexProcessor

void regexProcessor::operator()(RFDAGS& node) {
  if (!nodeKind(node.type_).expandsPatterns) return;
  bool hasPattern = false;
  for (RFDAGS const& c : node.children_)
    if (c.type_ == Symbol::REGEX) {
      hasPattern = true;
      break;
    }
  if (hasPattern) {
    std::vector<RFDAGS> expanded;
    for (RFDAGS& c : node.children_) {
      if (c.type_ != Symbol::REGEX) {
        expanded.push_back(std::move(c));
        continue;
      }
      // Each pattern is compiled once and must match a whole name. Its matches take its slot in
      // varNames_ order, so the other children keep their positions. A pattern matching two of
      // three names yields two identifiers there.
      boost::regex const pattern = compilePattern(c.name_);
      for (std::string const& name : *varNames_) {
        if (!boost::regex_match(name, pattern)) continue;
        RFDAGS ident(Symbol::IDENT, kUnsetVarId);
        ident.name_ = name;
        expanded.push_back(std::move(ident));
      }
    }
    node.children_ = std::move(expanded);
  }
  // This is also raised for a pattern-expanding node that had no children, or whose only patterns
  // matched no name.
  if (node.children_.empty())
    throw InvalidParameterListException(QUOR_ORIGIN, std::vector<std::string>(), 0);
}

// ---------------------------------------------------------------------------
// argumentSetter, varNameCollector, varNameReplacer

void argumentSetter::operator()(RFDAGS& node, RFDAGS child) {
  NodeKind const& k = nodeKind(node.type_);
  // Inner nodes receive their already converted children here. Only leaves change: a variable the
  // argument holds a value for becomes a constant.
  if (!k.leaf) {
    node.children_.push_back(std::move(child));
  } else if (k.variable && argument_->contains(node.varId_)) {
    node.type_ = Symbol::VALUE;
    node.value_ = static_cast<double>(argument_->get(node.varId_));
  }
}

void varNameCollector::operator()(RFDAGS const& node) {
  if (isNamedKind(node.type_)) {
    names_->insert(node.name_);
  } else if (node.type_ == Symbol::COUNT) {
    // A count drops the names of all its children but the last, so its own variables are not
    // reported among the function's.
    for (std::size_t i = 0; i + 1 < node.children_.size(); ++i)
      names_->erase(node.children_[i].name_);
  }
}

void varNameReplacer::operator()(RFDAGS& node) {
  if (!nodeKind(node.type_).variable) return;
  auto it = replacements_.find(node.name_);
  if (it != replacements_.end()) node.name_ = it->second;
}

bool varNameReplacer::registerReplacement(std::string name, std::string replacement) {
  // A new pair must be accepted by the matcher against every registered pair; on refusal nothing
  // is stored. Registering a name again replaces its earlier replacement.
  if (matcher_ != nullptr)
    for (auto const& [k, v] : replacements_)
      if (!matcher_->match(k, v, name, replacement)) return false;
  replacements_[name] = std::move(replacement);
  return true;
}

// ---------------------------------------------------------------------------
// The operations of SimulatorFunction built on the traversals.

void SimulatorFunction::setVariableIds(std::map<std::string, unsigned> const& ids,
                                       convertOptions options) {
  setVariableIds(ids, root_, options);
}

void SimulatorFunction::setVariableIds(std::map<std::string, unsigned> const& ids, RFDAGS& node,
                                       convertOptions options) {
  varIdSetter setter(&ids, options);
  visitor<varIdSetter>{&setter}(node);
  // reduce runs only after every id is set, including those inside the appended rewrites.
  reduce(node);
}

void SimulatorFunction::setVariableIdsUnfolded(std::map<std::string, unsigned> const& ids,
                                               convertOptions options) {
  varIdSetter setter(&ids, options);
  // Unlike setVariableIds, this leaves the tree unreduced.
  unfolded_visitor<varIdSetter>{&setter}(root_);
}

void SimulatorFunction::processRegularExpressions(std::vector<std::string> const& varNames) {
  processRegularExpressions(varNames, root_);
}

void SimulatorFunction::processRegularExpressions(std::vector<std::string> const& varNames,
                                                  RFDAGS& node) {
  regexProcessor processor(&varNames);
  visitor<regexProcessor>{&processor}(node);
}

Function* SimulatorFunction::setConstants(FunctionArgument* argument) const {
  argumentSetter setter(argument);
  // root_ is only read. The new function takes the converted copy in place of its 0.0 root, and
  // the caller owns the returned pointer.
  RFDAGS converted = creator<argumentSetter>{&setter}(root_);
  auto result = std::make_unique<SimulatorFunction>(0.0);
  result->root() = std::move(converted);
  return result.release();
}

void SimulatorFunction::getVariables(std::set<std::string>& names) const {
  varNameCollector collector(&names);
  const_visitor<varNameCollector>{&collector}(root_);
}

}  // namespace quor::functions
