#pragma once
// Rewrites of count and lookup nodes, applied by the variable-id binding
// (varIdSetter, rfdags_util.h), and the name matchers of count suffix
// patterns.
//
// A count node has the children: one or more VARDEF nodes (a count variable
// in name_, its candidates as identifier children), optionally an
// EQUAL_SUFFIX node (SUFFIX children: identifier naming a count variable,
// VALUE offset), and last the condition. A lookup node alternates name
// pieces (even positions) and index expressions (odd positions).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <quor/functions/repr/rfdags_util.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

// Decides which bindings of count variables belong together. The base
// agrees with every binding.
class patternMatcher {
 public:
  virtual ~patternMatcher();
  // May count variable k2 be bound to s2, given that k1 is bound to s1?
  virtual bool match(std::string k1, std::string s1, std::string k2, std::string s2);
};

// Bindings agree when the names' suffixes from each variable's offset on are
// equal; a variable without an offset agrees with anything. An offset beyond
// its name's length throws std::out_of_range.
class equalSuffix : public patternMatcher {
 public:
  ~equalSuffix() override;
  bool match(std::string k1, std::string s1, std::string k2, std::string s2) override;

  std::map<std::string, unsigned> offsets_;
};

// The matcher of a count whose second-to-last child is `node`: an
// equalSuffix for an EQUAL_SUFFIX node, otherwise the base matcher.
std::unique_ptr<patternMatcher> makeMatcher(RFDAGS& node);
// The same, owned by the caller, who deletes it.
patternMatcher* createMatcher(RFDAGS& node);

// The sum rewrite: one copy of the condition per complete binding of the
// count's variables, with the bound names put in; the answer is a KIND_72
// node over the SUM of these copies (over the value 0 when no binding is
// complete).
class countToSum : public varNameReplacer {
 public:
  countToSum(RFDAGS* count, patternMatcher* matcher);
  RFDAGS operator()();
  // Enumerates the bindings of the variables from child `index` on.
  void process(unsigned index);

 private:
  RFDAGS* count_;
  RFDAGS sum_;
};

// The agent-count rewrite of count(x = {...}, y = {...} : x = a & y = b)
// whose bindings pair variables of two parallel families with consecutive
// ids; answers a KIND_72 node over COUNTXY(a, b, first x, last x, first y,
// last y). Use only when isApplicable() answered true.
class countToCountXY {
 public:
  countToCountXY(RFDAGS* count, patternMatcher* matcher, varIdSetter const* setter);

  bool isApplicable();
  bool checkNrVar();
  bool checkBooleanExpression();
  bool checkVariableRange();
  void process(unsigned index);
  RFDAGS operator()();

 private:
  void recordBinding();

  RFDAGS* count_;
  varNameReplacer replacer_;
  varIdSetter const* setter_;
  unsigned minId_;
  unsigned maxId_;
  std::set<unsigned> xIds_;
  std::set<unsigned> yIds_;
  // Every (x, y) pair the bindings produced: the agent count walks the two
  // families in step, so it is only exact when the pairing is one-to-one.
  std::set<std::pair<unsigned, unsigned>> pairs_;
  RFDAGS result_;
};

// The grid rewrite of a lookup P_{x}_{y} whose cells are variables with
// consecutive ids in name order: answers a KIND_5 node over
// MOVE2DGRID(x, y, first cell, last cell, 1) and writes "transform <lookup>
// to <grid>" on standard output; answers a copy of the lookup when it does
// not describe a grid. A pattern that Boost.Regex rejects raises its error.
class lookUpToMove2Grid {
 public:
  lookUpToMove2Grid(RFDAGS* lookUp, varIdSetter const* setter);
  RFDAGS operator()();

 private:
  RFDAGS* lookUp_;
  varIdSetter const* setter_;
  unsigned firstId_;
};

// Statistics over agent-count nodes. The user makes it with consistent_
// true, fills idValues_, applies it to nodes (for example through
// const_visitor) and reads the fields; nothing resets them.
class COUNTXYBookKeepingEvaluator {
 public:
  void operator()(RFDAGS const& node);

  std::map<unsigned, unsigned> idValues_;
  bool consistent_ = true;
  unsigned maxFirstValue_ = 0;
  unsigned maxSecondValue_ = 0;
  std::map<unsigned, unsigned> firstUses_;
  std::map<unsigned, unsigned> secondUses_;
  std::map<unsigned, unsigned> distances_;
  std::map<unsigned, unsigned> xFirstMin_;
  std::map<unsigned, unsigned> xLastMin_;
  std::map<unsigned, unsigned> yFirstMin_;
  std::map<unsigned, unsigned> yLastMin_;
};

}  // namespace quor::functions
