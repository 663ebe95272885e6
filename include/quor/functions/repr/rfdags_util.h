#pragma once
// Node operations of the function-graph traversals (visitor.h): variable-id
// binding, expansion of regular-expression parameter lists, replacement of
// identifiers by argument values, and collection and replacement of
// variable names. Each is a plain function object made on the stack by the
// operation that uses it; it holds pointers to data it does not own.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <quor/functions/repr/function_argument.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

class patternMatcher;

// Gives identifiers their variable ids from a name-to-id map and rewrites
// count nodes (into a sum, or an agent count) and, when asked, lookup nodes
// (into a grid lookup). A rewritten count or lookup keeps its own children
// and gets the rewritten form as an appended last child (KIND_72 for counts,
// KIND_5 or a copy of the lookup for lookups), which marks it as done.
//
// Identifiers named like a variable that an enclosing count binds need not
// be in the map: they keep the unset id (the rewritten form replaces them).
class varIdSetter {
 public:
  varIdSetter(std::map<std::string, unsigned> const* ids, convertOptions options);

  // Called by the traversal before a node's children: opens the scope of a
  // count's variables.
  void enter(RFDAGS const& node);
  void operator()(RFDAGS& node);

  std::map<std::string, unsigned> const& ids() const { return *ids_; }

 private:
  void rewriteCount(RFDAGS& count);

  std::map<std::string, unsigned> const* ids_;
  convertOptions options_;
  // Variables bound by the counts around the visited node, with how many
  // enclosing counts bind each.
  std::map<std::string, unsigned> bound_;
};

// Replaces each REGEX operand of a PROD, SUM, MIN, MAX, HASH or VARDEF node
// by identifiers of the names of `varNames_` (in that order) that the
// pattern matches as a whole. Throws InvalidParameterListException when the
// node is left without operands; a bad pattern raises boost::regex_error.
class regexProcessor {
 public:
  explicit regexProcessor(std::vector<std::string> const* varNames) : varNames_(varNames) {}
  void operator()(RFDAGS& node);

 private:
  std::vector<std::string> const* varNames_;
};

// The operation of creator<argumentSetter> behind setConstants: identifiers
// the argument holds become VALUE nodes with the argument's value (name and
// id stay); VALUE and ENUM nodes stay; any other node gets `child` appended.
class argumentSetter {
 public:
  explicit argumentSetter(FunctionArgument* argument) : argument_(argument) {}
  void operator()(RFDAGS& node, RFDAGS child);

 private:
  FunctionArgument* argument_;
};

// Collects the names of FUNCTION, IDENT and KIND_6 nodes; a COUNT node
// removes the names of all its children but the last (the variables it
// binds), whether they came from this graph or were in the set before.
class varNameCollector {
 public:
  explicit varNameCollector(std::set<std::string>* names) : names_(names) {}
  void operator()(RFDAGS const& node);

 private:
  std::set<std::string>* names_;
};

// Renames IDENT and KIND_6 nodes by a replacement map (ids are kept). A
// replacement is registered only when the matcher agrees with every
// replacement already in the map.
class varNameReplacer {
 public:
  // `matcher` is not owned and must outlive the replacer.
  explicit varNameReplacer(patternMatcher* matcher) : matcher_(matcher) {}

  void operator()(RFDAGS& node);
  // Asks the matcher with each entry (k, v), in ascending order of k, as
  // match(k, v, name, replacement); at the first refusal answers false and
  // changes nothing; otherwise sets name -> replacement and answers true.
  bool registerReplacement(std::string name, std::string replacement);
  void removeReplacement(std::string const& name) { replacements_.erase(name); }
  std::map<std::string, std::string> const& replacements() const { return replacements_; }

 private:
  patternMatcher* matcher_;
  std::map<std::string, std::string> replacements_;
};

}  // namespace quor::functions
