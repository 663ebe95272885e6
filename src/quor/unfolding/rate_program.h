#pragma once
// A coloured rate text compiled once into what the unfolder does with each
// piece of it per binding: alternatives split at "++", each a list of
// literal texts, guards ("[...]" at its start), bracketed colour expressions
// and names of coloured places. A scan that finds a "[" inside brackets
// ends its alternative with a syntax_error operation, which the evaluation
// reports; compiling itself refuses nothing.

#include <map>
#include <string>
#include <vector>

#include <quor/colexpr/colexpr_node.h>

#include "quor/unfolding/binding_memo.h"

namespace quor::unfolding::detail {

struct rate_op {
  enum kind_t { literal, guard, bracket, identifier, syntax_error } kind = literal;
  // literal: the text; guard and bracket: the text inside the brackets;
  // identifier: the name.
  std::string text;
  // bracket: the identifier right before it, which the value indexes.
  std::string indexed;
  // identifier: the coloured place of that name, if there is one.
  std::string const* place = nullptr;
  // guard and bracket: parsed on first use.
  bool parsed = false;
  bool isGuard = false;
  quor::colexpr::colexpr_node tree;
  binding_memo<std::string> value;
  binding_memo<char> holds;
};

struct rate_alternative {
  std::vector<rate_op> ops;
  bool guarded = false;
};

struct rate_program {
  // No alternatives, guards, brackets or place names: the text itself.
  bool constant = false;
  std::string text;
  std::vector<rate_alternative> alternatives;
};

// Compiles a rate text (white space removed) into `program`; `places` maps
// the coloured places' names (its keys, which must outlive the program, are
// what identifier operations point to).
void compileRate(std::string const& text, std::map<std::string, std::string> const& places,
                 rate_program& program);

}  // namespace quor::unfolding::detail
