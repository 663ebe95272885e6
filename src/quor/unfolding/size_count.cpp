#include "quor/unfolding/size_count.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <tuple>

#include <quor/auxi/auxi.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/ds/stringset.h>
#include <quor/unfolding/idd_representation.h>

#include "quor/unfolding/colour_eval.h"
#include "quor/unfolding/colour_plan.h"

namespace quor::unfolding::detail {

namespace qa = quor::andl;
namespace qc = quor::colexpr;
using qc::colexpr_node;
using qc::Symbol;

namespace {

// What one unfolded element costs in memory, besides its names, as the net
// model and the unfolder's tables hold it (measured on the contest models:
// peak resident memory of reading, unfolding and writing): a place with
// its entry in the unfolder's table and index, a transition with its arc
// lists and rate, an arc (a condition or update); kBaseBytes is the process
// before the unfolding.
constexpr std::uint64_t kPlaceBytes = 280;
constexpr std::uint64_t kTransitionBytes = 400;
constexpr std::uint64_t kArcBytes = 215;
// While the unfolded transitions go to a sink, what the unfolder keeps of
// each place it handed on (its order, the list the sink was given).
constexpr std::uint64_t kStreamedPlaceBytes = 32;
// A writer that computes the net's values, given the net as it is made:
// per distinct marking or weight text, its entry in the table of values
// (node, key, value and its texts, bucket; 139 bytes measured on 3.4 * 10^6
// distinct weights), its text on top where it is long.
constexpr std::uint64_t kComputedTextBytes = 160;
// Per arc of one unfolded transition, in the tables that make it: measured
// on one transition of an "all" over 10^6 and 2 * 10^6 colours (276 and
// 334 bytes per arc above the places, as the tables double).
constexpr std::uint64_t kTableArcBytes = 384;
// A name kept for the check of names that may meet: its string, and its
// slots in the index by name (16 bytes each, up to 8/3 of them per name,
// and the old table beside the new while the index grows).
constexpr std::uint64_t kStringBytes = 32;
constexpr std::uint64_t kNameSlotBytes = 64;
// Bytes per byte of the coloured net's texts: the net itself, the text
// printed between the rulers, parsed trees and descriptors.
constexpr std::uint64_t kTextFactor = 16;
// With the scaling factors of mass-action rates: a constant and a function
// (the object, its strings' headers, its slot in the net's list, which
// doubles as it grows), and what a writer that computes the net's values
// makes of each definition (its registry entry, its text twice, the tables
// by name) and per node of a constant's graph and of a function's, which
// becomes a template, and holds of a whole net per place, transition and
// arc (ids, tables by name, values). Measured on nets of 10^5 transitions
// consuming over 2 to 8 places each and of one transition consuming over
// 400 to 2000 places, written as PNML and LoLA: some 860 to 1060 bytes
// per constant with its object, 35 per node of a constant and 90 of a
// function, 170 per place and arc.
constexpr std::uint64_t kScalingConstantBytes = 224;
constexpr std::uint64_t kScalingFunctionBytes = 192;
constexpr std::uint64_t kComputedDefinitionBytes = 640;
constexpr std::uint64_t kComputedValueNodeBytes = 64;
constexpr std::uint64_t kComputedNodeBytes = 112;
constexpr std::uint64_t kComputedPlaceBytes = 128;
constexpr std::uint64_t kComputedTransitionBytes = 224;
constexpr std::uint64_t kComputedArcBytes = 64;
// Bytes per node that inlining colour functions makes (measured on arcs and
// guards of inlined functions of up to 2 * 10^6 nodes: 70 to 150).
constexpr std::uint64_t kInlinedNodeBytes = 160;

// The heap bytes of a string of `length` characters: none within the short
// string buffer, else the allocation with its header, in 16-byte steps.
std::uint64_t stringBytes(std::uint64_t length) {
  if (length <= 15) return 0;
  return std::max<std::uint64_t>(32, (length + 1 + 8 + 15) / 16 * 16);
}

// The characters of a string set's members.
std::uint64_t setCharacters(quor::ds::StringSet const& set) {
  if (set.size() == 0) return 0;
  // The members lie end to end: the last one ends where they all do.
  std::string_view const first = set.view(0), last = set.view(set.size() - 1);
  return static_cast<std::uint64_t>(last.data() + last.size() - first.data());
}

// The longest text a value of a leaf colour set takes in a name ("_" and
// the value); 0 for a set the names cannot tell. Places name an
// enumeration's colours by their names, transitions by their numbers.
std::uint64_t leafSuffix(std::string const& name, qc::environment const& env, bool byName = false) {
  if (name == "d") return 4;  // "_dot"
  if (env.isIntColorset(name)) {
    quor::ds::IntSet const& set = env.getIntColorset(name);
    std::uint64_t longest = set.size() == 0 ? 0 : 1 + std::to_string(set.max()).size();
    if (byName && set.names())
      for (auto const& entry : *set.names())
        longest = std::max<std::uint64_t>(longest, 1 + entry.second.size());
    return longest;
  }
  if (env.isStringColorset(name)) {
    std::uint64_t longest = 0;
    for (std::string_view s : env.getStringColorset(name).strings())
      longest = std::max<std::uint64_t>(longest, s.size());
    return 1 + longest;
  }
  return 0;
}

// The longest text a term's multiplicity can print as in an unfolded
// marking or weight (weightText): a variable as its longest value, a
// constant as its name or, evaluated, its value, an enumeration element as
// its number, and each operator with its brackets.
std::uint64_t textBound(colexpr_node const& node, qc::environment const& env, bool eval) {
  std::uint64_t bound = 0;
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == Symbol::NONE) continue;
    if (n->type_ == Symbol::IDENT) {
      std::uint64_t value = 11;  // an int
      if (env.isVariable(n->text_) && env.isStringVariable(n->text_))
        value = 2 + leafSuffix(env.getVarColorsetName(n->text_), env);
      else if (!env.isVariable(n->text_))
        value = eval ? 24 : std::max<std::uint64_t>(11, n->text_.size());
      bound += value;
    } else if (n->type_ == Symbol::STRING || n->type_ == Symbol::DOUBLE) {
      bound += n->toString().size() + 24;
    } else if (n->children_.empty()) {
      bound += 11 + n->text_.size();  // a number, a truth value
    } else {
      bound += 4 + n->text_.size();  // an operator and its brackets, a call
    }
    for (auto const& c : n->children_) work.push_back(&c);
  }
  return bound;
}

// The longest rate text an unfolded transition of `coloured` gets: its
// coloured rate with every coloured place's name replaced by the bracketed
// sum of the unfolded places the transition reads (at most one per term
// of its arcs on that place, or every colour for a term of an "all"), and
// every bracketed expression by a colour or a number.
std::uint64_t rateBound(qa::Transition const& coloured, transition_plan const& plan,
                        std::map<std::string, std::uint64_t> const& colours,
                        std::map<std::string, std::uint64_t> const& suffixes) {
  std::map<std::string, std::uint64_t> reads;
  auto count = [&](auto const& records) {
    for (auto const& r : records) {
      auto const c = colours.find(r.place_);
      std::uint64_t const all = c == colours.end() ? 1 : c->second;
      for (auto const& term : r.terms_)
        reads[r.place_] += containsKind(term.color, Symbol::ALL) ? all : 1;
    }
  };
  count(plan.conditions);
  count(plan.updates);
  std::uint64_t bound = coloured.function_.size();
  std::string const& text = coloured.function_;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '[') {
      bound += 24;
      ++i;
      continue;
    }
    if (!quor::aux::isextalnum(text[i]) || std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && quor::aux::isextalnum(text[j])) ++j;
    std::string const name = text.substr(i, j - i);
    i = j;
    auto const s = suffixes.find(name);
    std::uint64_t const suffix = s == suffixes.end() ? 0 : s->second;
    // p[x]: the colour after the name.
    bound += suffix;
    auto const r = reads.find(name);
    if (r != reads.end())
      bound = std::min(bound + timesSaturated(r->second, name.size() + suffix + 1) + 2,
                       std::numeric_limits<std::uint64_t>::max() / 2);
  }
  return bound;
}

}  // namespace

std::optional<std::uint64_t> colourCount(std::string const& colorset, qc::environment const& env) {
  auto leafCount = [&](std::string const& name) -> std::optional<std::uint64_t> {
    if (name == "d") return 1;
    if (env.isIntColorset(name)) return env.getIntColorset(name).size();
    if (env.isStringColorset(name)) return env.getStringColorset(name).size();
    return std::nullopt;
  };
  if (env.isIntColorset(colorset) || env.isStringColorset(colorset)) return leafCount(colorset);
  qc::element_descriptor const d = env.lookUpColorset(colorset);
  if (d.type_ != qc::element_descriptor::SET || d.types_.empty()) return std::nullopt;
  std::uint64_t count = 1;
  for (std::string const& entry : d.types_) {
    std::vector<std::string> leaves;
    quor::aux::tokenize(entry, leaves, "<,>");
    for (std::string const& leaf : leaves) {
      auto const n = leafCount(leaf);
      if (!n) return std::nullopt;
      if (*n != 0 && count > std::numeric_limits<std::uint64_t>::max() / *n) return std::nullopt;
      count *= *n;
    }
  }
  return count;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> colourShape(std::string const& colorset,
                                                                   qc::environment const& env) {
  if (env.isIntColorset(colorset) || env.isStringColorset(colorset))
    return std::make_pair(*colourCount(colorset, env), leafSuffix(colorset, env, true));
  if (std::optional<std::uint64_t> const n = colourCount(colorset, env)) {
    std::uint64_t suffix = 0;
    qc::element_descriptor const d = env.lookUpColorset(colorset);
    for (std::string const& entry : d.types_) {
      std::vector<std::string> leaves;
      quor::aux::tokenize(entry, leaves, "<,>");
      for (std::string const& leaf : leaves) suffix += leafSuffix(leaf, env, true);
    }
    return std::make_pair(*n, suffix);
  }
  qc::element_descriptor const d = env.lookUpName(colorset);
  if (d.type_ != qc::element_descriptor::GUARDED_SET || d.types_.size() != 1) return std::nullopt;
  return colourShape(d.types_.front(), env);
}

std::uint64_t placeBytes(std::string const& name, std::uint64_t colours, std::uint64_t suffix) {
  return timesSaturated(colours, kPlaceBytes + stringBytes(name.size() + suffix));
}

std::uint64_t markingBytes(std::vector<term_repr> const& terms, std::uint64_t colours, bool eval,
                           qc::environment const& env) {
  // A place's marking is its terms' weights joined by "+" or "-" (each in
  // brackets): a term with variables may add to every place, one without
  // adds to one place only.
  std::uint64_t everyPlace = 0, onePlace = 0, single = 0;
  for (auto const& t : terms) {
    std::uint64_t const text = 3 + textBound(t.multiplicity, env, eval);
    if (qc::collectVarNames(t, env).empty() && !containsKind(t.color, Symbol::ALL)) {
      onePlace += text;
      ++single;
    } else {
      everyPlace += text;
    }
  }
  // stringBytes(a + b) <= stringBytes(a) + b + 40. A marking that grows
  // term by term leaves the shorter texts it replaced behind in the heap:
  // three times the final text bounds what that takes at its peak.
  std::uint64_t const growth = terms.size() > 1 ? 3 : 1;
  return timesSaturated(colours, growth * stringBytes(everyPlace)) + growth * onePlace +
         40 * single;
}

std::uint64_t netTextBytes(qa::Net const& net) {
  // Every text is counted a few times over; a string set holds each string,
  // its tree and descriptor copies.
  std::uint64_t texts = 0;
  auto each = [](auto const& list, auto&& f) {
    if (list)
      for (auto const& element : *list)
        if (element) f(*element);
  };
  each(net.colorsets_,
       [&](qa::Colorset const& c) { texts += 4 * (c.definition_.size() + c.name_.size()); });
  each(net.constants_, [&](qa::Constant const& c) {
    texts += c.name_.size();
    for (std::string const& v : c.values_) texts += v.size();
  });
  each(net.places_, [&](qa::Place const& p) { texts += p.name_.size() + p.marking_.size(); });
  each(net.transitions_, [&](qa::Transition const& t) {
    texts += t.name_.size() + t.guard_.size() + t.function_.size();
    auto arcs = [&](auto const& list) {
      if (list)
        for (auto const& a : *list)
          if (a) texts += a->place_.size() + a->value_.size();
    };
    arcs(t.conditions_);
    arcs(t.updates_);
  });
  return timesSaturated(texts, kTextFactor);
}

std::uint64_t stringSetBytes(qa::Net const& net, qc::environment const& env) {
  // A set holds its members end to end and an end offset each; a copy
  // beside it (the descriptor's, the colour expressions') doubles that.
  std::uint64_t bytes = 0;
  if (net.colorsets_)
    for (auto const& c : *net.colorsets_)
      if (c && env.isStringColorset(c->name_)) {
        quor::ds::StringSet const& set = env.getStringColorset(c->name_);
        if (set.size() == 0) continue;
        bytes = plusSaturated(
            bytes, timesSaturated(2, setCharacters(set) + sizeof(std::size_t) * set.size()));
      }
  return bytes;
}

std::pair<std::uint64_t, std::uint64_t> bindingShape(std::vector<std::string> const& variables,
                                                     qc::environment const& env) {
  std::uint64_t allValues = 1, suffix = 0;
  for (std::string const& v : variables) {
    std::uint64_t const size = variableDomainSize(env, v);
    if (isAllVariable(v))
      allValues = timesSaturated(allValues, std::max<std::uint64_t>(size, 1));
    else
      suffix += leafSuffix(env.getVarColorsetName(v), env);
  }
  return {allValues, suffix};
}

namespace {

// The evaluations of an "all" term in `made` transitions: one per colour of
// the "all"s it names itself, whatever other "all"s the transition has.
std::uint64_t allArcs(term_repr const& term, std::uint64_t made, qc::environment const& env) {
  std::uint64_t n = made;
  for (std::string const& v : qc::collectVarNames(term, env))
    if (isAllVariable(v))
      n = timesSaturated(n, std::max<std::uint64_t>(variableDomainSize(env, v), 1));
  return n;
}

// A bound above every value of a variable, as binding_context takes it
// (its largest value and 1; a string's number), and its number of values.
std::pair<std::uint64_t, std::uint64_t> extentOf(std::string const& variable,
                                                 qc::environment const& env) {
  if (env.isIntVariable(variable)) {
    quor::ds::IntSet const& set = env.getIntVarColorset(variable);
    std::uint64_t const values = set.size();
    return {values == 0 ? 0 : std::uint64_t(set.max()) + 1, values};
  }
  if (env.isStringVariable(variable)) {
    std::uint64_t const values = env.getStringVarColorset(variable).size();
    return {values, values};
  }
  return {0, 0};
}

// The cells a table of the values of one variable reaches (binding_memo by
// one slot): by value up to its dense limit, twice that as the table
// doubles, and a hash table's four slots at most per value past the limit.
std::uint64_t memoCells(std::string const& variable, qc::environment const& env) {
  auto const [extent, values] = extentOf(variable, env);
  std::uint64_t const dense =
      std::min(extent, std::max(binding_context::kDenseValues,
                                std::min(extent, binding_context::kDenseSpread * values)));
  return plusSaturated(timesSaturated(2, dense),
                       timesSaturated(4, std::min(values, extent - dense)));
}

// The bytes of a memo of an expression of `variables`, a table by the
// values of one variable (none for no variable or several, evaluated on
// every use): `cell` bytes a cell, and `heap` more for each value met, of
// which there are at most `met`. The table grows to the largest value met:
// of an "all" every value; of a variable of the bindings counted as a few
// cells per binding, as a table of places by several variables is
// (`reach`). Only a guard that admits a few values far out in a large set
// takes it further (9 bindings near 5 * 10^7 of {1..99999999} grow it to
// 2.6 GB), which nothing tells before the bindings are walked.
std::uint64_t memoBytes(std::set<std::string> const& variables, std::uint64_t cell,
                        std::uint64_t heap, std::uint64_t met, std::uint64_t reach,
                        qc::environment const& env) {
  if (variables.size() != 1) return 0;
  std::string const& v = *variables.begin();
  std::uint64_t cells = memoCells(v, env);
  if (!isAllVariable(v)) cells = std::min(cells, timesSaturated(2, reach));
  std::uint64_t const values = std::max<std::uint64_t>(variableDomainSize(env, v), 1);
  return plusSaturated(timesSaturated(cells, cell), timesSaturated(std::min(values, met), heap));
}

// A memo cell of a text: the string and its flag; its heap text on top.
constexpr std::uint64_t kTextCell = 33;

}  // namespace

std::uint64_t bindingTableBytes(qa::Transition const& coloured, transition_plan const& plan,
                                std::uint64_t made, bool eval, qc::environment const& env) {
  // A table of places by the values of several variables has a few cells
  // per binding at most (planRecords).
  std::uint64_t const placeCells = std::max<std::uint64_t>(65536, timesSaturated(4, made));
  std::uint64_t bytes = 0;
  auto add = [&](auto const& records) {
    for (auto const& r : records)
      for (term_repr const& t : r.terms_) {
        // The evaluations of the term: one per binding, an "all"'s one per
        // colour of its own "all"s.
        std::uint64_t const met = containsKind(t.color, Symbol::ALL) ? allArcs(t, made, env) : made;
        // Each part of the colour by its variable, as its name's suffix.
        forEachColourPart(t.color, [&](colexpr_node const& part) {
          std::set<std::string> const names = variablesOf(part, env);
          std::uint64_t const suffix =
              names.size() == 1 ? leafSuffix(env.getVarColorsetName(*names.begin()), env, true) : 0;
          bytes = plusSaturated(
              bytes, memoBytes(names, kTextCell, stringBytes(suffix), met, placeCells, env));
        });
        // The unfolded place by the colour's variables: one or several.
        std::set<std::string> const colour = variablesOf(t.color, env);
        if (colour.size() > 1) {
          std::uint64_t cells = 1;
          for (std::string const& v : colour) cells = timesSaturated(cells, extentOf(v, env).first);
          bytes = plusSaturated(bytes, timesSaturated(std::min(cells, placeCells), 9));
        } else {
          bytes = plusSaturated(bytes, memoBytes(colour, 9, 0, met, placeCells, env));
        }
        if (t.multiplicity.type_ != Symbol::NONE)
          bytes = plusSaturated(bytes, memoBytes(variablesOf(t.multiplicity, env), kTextCell,
                                                 stringBytes(textBound(t.multiplicity, env, eval)),
                                                 met, placeCells, env));
        if (t.guard.type_ != Symbol::NONE)
          bytes = plusSaturated(bytes,
                                memoBytes(variablesOf(t.guard, env), 2, 0, met, placeCells, env));
      }
  };
  add(plan.conditions);
  add(plan.updates);
  // A bracket of the rate, by the one variable it may name, and whether
  // its guard holds.
  std::uint64_t const brackets = static_cast<std::uint64_t>(
      std::count(coloured.function_.begin(), coloured.function_.end(), '['));
  std::uint64_t widest = 0;
  for (std::string const& v : plan.variables) widest = std::max(widest, memoCells(v, env));
  widest = std::min(widest, timesSaturated(2, placeCells));
  bytes = plusSaturated(
      bytes, timesSaturated(timesSaturated(brackets, widest), kTextCell + stringBytes(64) + 2));
  // The names of the values of string variables, which name the
  // transitions: "_" and the string, each with its heap block.
  for (std::string const& v : plan.variables)
    if (!isAllVariable(v) && env.isStringVariable(v)) {
      quor::ds::StringSet const& set = env.getStringVarColorset(v);
      bytes = plusSaturated(bytes,
                            plusSaturated(timesSaturated(set.size(), 32 + 40), setCharacters(set)));
    }
  return bytes;
}

void tallyTransitions(size_tally& tally, qa::Transition const& coloured,
                      transition_plan const& plan, std::uint64_t made, std::uint64_t suffix,
                      bool nameChecked, bool held) {
  // A sink takes the transitions and their arcs as they are made: the
  // unfolder holds the names of those whose names may meet others'; one
  // coloured transition's tables are counted by bindingTableBytes, what
  // the sink keeps by the sink.
  std::uint64_t const name = stringBytes(coloured.name_.size() + suffix);
  if (nameChecked)
    tally.bytes += timesSaturated(made, kNameSlotBytes + (held ? 0 : kStringBytes + name));
  if (held)
    tally.bytes += timesSaturated(
        made, kTransitionBytes + name +
                  stringBytes(rateBound(coloured, plan, tally.colours, tally.suffixes)));
}

std::uint64_t markingTexts(std::vector<term_repr> const& terms, std::uint64_t colours, bool eval,
                           qc::environment const& env) {
  // "0" for the colours no term gives, and each set of terms that meet on
  // a colour; one per colour where a multiplicity names a variable. The
  // texts are copies of the places' own, which markingBytes bounds.
  std::uint64_t texts = 1;
  bool perColour = terms.size() >= 63;
  for (term_repr const& t : terms) {
    texts = timesSaturated(texts, 2);
    perColour = perColour || !variablesOf(t.multiplicity, env).empty();
  }
  if (perColour) texts = colours;
  return plusSaturated(
      timesSaturated(std::min(texts, std::max<std::uint64_t>(colours, 1)), kComputedTextBytes),
      markingBytes(terms, colours, eval, env));
}

std::uint64_t weightTexts(transition_plan const& plan, std::uint64_t bindings, std::uint64_t made,
                          bool eval, qc::environment const& env) {
  // A weight takes one text per combination of the values it depends on,
  // at most one per arc its term makes.
  std::uint64_t bytes = 0;
  auto add = [&](auto const& records) {
    for (auto const& r : records)
      for (term_repr const& t : r.terms_) {
        if (t.multiplicity.type_ == Symbol::NONE) continue;
        std::set<std::string> names = variablesOf(t.multiplicity, env);
        // A place name in the weight takes the colour's suffix.
        if (!unknownName(t.multiplicity, env).empty())
          for (std::string const& v : variablesOf(t.color, env)) names.insert(v);
        std::uint64_t texts = 1;
        for (std::string const& v : names)
          texts = timesSaturated(texts, std::max<std::uint64_t>(variableDomainSize(env, v), 1));
        std::uint64_t const arcs =
            containsKind(t.color, Symbol::ALL) ? std::min(bindings, allArcs(t, made, env)) : made;
        bytes = plusSaturated(
            bytes,
            timesSaturated(std::min(texts, arcs),
                           kComputedTextBytes + stringBytes(textBound(t.multiplicity, env, eval))));
      }
  };
  add(plan.conditions);
  add(plan.updates);
  return bytes;
}

void tallyArcs(size_tally& tally, transition_plan const& plan, std::uint64_t bindings,
               std::uint64_t made, bool held, bool eval, qc::environment const& env) {
  auto add = [&](auto const& records) {
    for (auto const& r : records)
      for (auto const& term : r.terms_) {
        std::uint64_t const n = containsKind(term.color, Symbol::ALL)
                                    ? std::min(bindings, allArcs(term, made, env))
                                    : made;
        auto const s = tally.suffixes.find(r.place_);
        std::uint64_t const name = r.place_.size() + (s == tally.suffixes.end() ? 0 : s->second);
        tally.arcs = std::min(tally.arcs + n, std::numeric_limits<std::uint64_t>::max() / 2);
        if (held)
          tally.bytes +=
              timesSaturated(n, kArcBytes + stringBytes(name) +
                                    stringBytes(term.multiplicity.type_ == Symbol::NONE
                                                    ? 1
                                                    : textBound(term.multiplicity, env, eval)));
      }
  };
  add(plan.conditions);
  add(plan.updates);
}

void tallyTables(size_tally& tally, transition_plan const& plan,
                 std::map<std::string, std::uint64_t> const& colours, qc::environment const& env) {
  std::uint64_t arcs = 0;
  auto add = [&](auto const& records) {
    for (auto const& r : records)
      for (auto const& term : r.terms_) {
        std::uint64_t n = 1;
        if (containsKind(term.color, Symbol::ALL)) {
          n = allArcs(term, 1, env);
          auto const place = colours.find(r.place_);
          if (place != colours.end()) n = std::min(n, place->second);
        }
        arcs = plusSaturated(arcs, n);
      }
  };
  add(plan.conditions);
  add(plan.updates);
  tally.tables = std::max(tally.tables, timesSaturated(arcs, kTableArcBytes));
}

std::uint64_t inlinedBytes(std::uint64_t nodes) { return timesSaturated(nodes, kInlinedNodeBytes); }

void tallyStream(size_tally& tally, std::uint64_t sinkBytes, bool values) {
  tally.bytes = plusSaturated(tally.bytes, plusSaturated(tally.work, sinkBytes));
  tally.bytes = plusSaturated(tally.bytes, timesSaturated(tally.heldPlaces, kStreamedPlaceBytes));
  if (values) tally.bytes = plusSaturated(tally.bytes, tally.texts);
}

consumption consumedBy(transition_plan const& plan, bool eval,
                       std::map<std::string, std::uint64_t> const& colours,
                       qc::environment const& env) {
  consumption c;
  // An arc's weight adds up the terms that meet on its place, each in
  // brackets and after a sign.
  auto add = [&](auto const& record) {
    std::uint64_t arcs = 0, text = 0, nodes = 0;
    for (auto const& t : record.terms_) {
      arcs = plusSaturated(arcs, containsKind(t.color, Symbol::ALL) ? allArcs(t, 1, env) : 1);
      bool const one = t.multiplicity.type_ == Symbol::NONE;
      text = plusSaturated(text, 3 + (one ? 1 : textBound(t.multiplicity, env, eval)));
      nodes = plusSaturated(nodes, one || eval ? 1 : qc::nodesOf(t.multiplicity));
    }
    auto const place = colours.find(record.place_);
    if (place != colours.end()) arcs = std::min(arcs, place->second);
    c.arcs = plusSaturated(c.arcs, arcs);
    c.text = plusSaturated(c.text, timesSaturated(arcs, 1 + text));  // a comma before each
    c.nodes = plusSaturated(c.nodes, timesSaturated(arcs, nodes));
  };
  for (auto const& r : plan.conditions)
    if (r.type_ == qa::CondType::EQUAL || r.type_ == qa::CondType::GREATER_EQUAL) add(r);
  for (auto const& r : plan.updates)
    if (r.type_ == qa::UpdateType::DECREASE) add(r);
  // "sf_k(V" and ")"; the call and V.
  c.text = plusSaturated(c.text, 6 + std::to_string(c.arcs).size());
  c.nodes = plusSaturated(c.nodes, 2);
  return c;
}

void tallyScaling(size_tally& tally, qa::Transition const& coloured, std::uint64_t made,
                  std::uint64_t suffix, consumption const& consumed, bool values) {
  if (made == 0 || consumed.arcs == 0) return;
  tally.consumed = std::max(tally.consumed, consumed.arcs);
  std::uint64_t const name = 3 + coloured.name_.size() + suffix;  // sf_ and the name
  std::uint64_t each = kScalingConstantBytes + stringBytes(name) + stringBytes(consumed.text);
  // "sf_<t>*" put into a mass-action rate, which may move to a larger
  // allocation.
  if (coloured.function_.find("MassAction") != std::string::npos) each += name + 1 + 16;
  if (values)
    each = plusSaturated(each,
                         plusSaturated(kComputedDefinitionBytes +
                                           2 * stringBytes(plusSaturated(name, consumed.text) + 12),
                                       timesSaturated(consumed.nodes, kComputedValueNodeBytes)));
  tally.bytes = plusSaturated(tally.bytes, timesSaturated(made, each));
}

std::uint64_t scalingFunctionBytes(std::uint64_t n, bool values) {
  if (n == 0) return 0;
  // sf_k lists its parameters v,e1,...,ek and names e1 .. e(k-1) twice and
  // e1 .. ek once in its body, each name with its comma at most 2 + d
  // characters (d the digits of n), besides some 40 characters and its
  // own name and number; its graphs (head and body) have at most 4k + 16
  // nodes.
  std::uint64_t const d = std::to_string(n).size();
  std::uint64_t const sum = timesSaturated(n, n + 1) / 2;  // of k over 1 .. n
  std::uint64_t const text =
      plusSaturated(timesSaturated(sum, 4 * (2 + d)), timesSaturated(n, 3 * d + 40));
  // The texts as the net holds them, and a copy of one at a time with the
  // heap's slack where they grew.
  std::uint64_t bytes =
      plusSaturated(timesSaturated(text, 2), timesSaturated(n, kScalingFunctionBytes));
  if (values) {
    // The head parsed, the text kept with the entry and the definition.
    std::uint64_t const nodes = plusSaturated(timesSaturated(sum, 4), timesSaturated(n, 16));
    bytes = plusSaturated(bytes, timesSaturated(text, 3));
    bytes = plusSaturated(bytes, timesSaturated(nodes, kComputedNodeBytes));
    bytes = plusSaturated(bytes, timesSaturated(n, kComputedDefinitionBytes));
  }
  return bytes;
}

std::uint64_t computedNetBytes(std::uint64_t places, std::uint64_t transitions,
                               std::uint64_t arcs) {
  return plusSaturated(plusSaturated(timesSaturated(places, kComputedPlaceBytes),
                                     timesSaturated(transitions, kComputedTransitionBytes)),
                       timesSaturated(arcs, kComputedArcBytes));
}

std::uint64_t sureArcs(transition_plan const& plan, qc::environment const& env,
                       std::map<std::string, std::string> const& placeColorsets,
                       std::map<std::string, std::vector<std::string>> const& productComponents,
                       std::map<std::string, std::uint64_t> const& colours) {
  // A term gives an arc for every binding when it has no guard and its
  // colour is a variable of the place's colour set (or a tuple of
  // variables of its components): its place always exists. An unguarded
  // `all` of such a set gives an arc for each of its colours, in every
  // binding. Terms on one place and kind share their arcs (the most of
  // them count), and a difference may take them away.
  auto ofSet = [&](colexpr_node const& c, std::string const& set) {
    return c.type_ == Symbol::IDENT && env.isVariable(c.text_) &&
           env.getVarColorsetName(c.text_) == set;
  };
  // A guarded set's `all` has the colours its guard admits, which only its
  // diagram counts.
  auto guarded = [&](std::string const& set) {
    return env.lookUpName(set).type_ == qc::element_descriptor::GUARDED_SET;
  };
  std::map<std::tuple<std::string, bool, int>, std::uint64_t> arcs;
  auto take = [&](auto const& records, bool condition) {
    for (auto const& r : records) {
      if (std::any_of(r.terms_.begin(), r.terms_.end(), [](auto const& t) { return t.subtracted; }))
        continue;
      auto const set = placeColorsets.find(r.place_);
      if (set == placeColorsets.end()) continue;
      auto const components = productComponents.find(set->second);
      for (auto const& t : r.terms_) {
        if (t.guard.type_ != Symbol::NONE) continue;
        colexpr_node const* colour = &t.color;
        while (colour->type_ == Symbol::EXPRESSION && colour->children_.size() == 1)
          colour = &colour->children_.front();
        bool const all = colour->type_ == Symbol::ALL && colour->children_.size() == 1;
        if (all) colour = &colour->children_.front();
        std::vector<std::pair<colexpr_node const*, std::string const*>> parts;
        if (ofSet(*colour, set->second)) {
          parts.emplace_back(colour, &set->second);
        } else if (colour->type_ == Symbol::TUPLE && components != productComponents.end() &&
                   components->second.size() == colour->children_.size()) {
          for (std::size_t i = 0; i < colour->children_.size(); ++i)
            parts.emplace_back(&colour->children_[i], &components->second[i]);
        } else {
          continue;
        }
        bool sure = true;
        bool guardedAll = false;
        std::uint64_t count = 1;
        std::size_t alls = 0;
        for (auto const& [part, partSet] : parts) {
          sure = sure && ofSet(*part, *partSet);
          if (!sure || !isAllVariable(part->text_)) continue;
          ++alls;
          guardedAll = guardedAll || guarded(*partSet);
          count = timesSaturated(count,
                                 std::max<std::uint64_t>(variableDomainSize(env, part->text_), 1));
        }
        if (!sure || (alls != 0 && !all)) continue;
        if (alls != 0 && alls == parts.size()) {
          // An `all` of the whole colour set has the place's colours, as
          // counted (none known when they could not be).
          auto const counted = colours.find(r.place_);
          if (counted == colours.end()) continue;
          count = counted->second;
        } else if (guardedAll) {
          continue;
        }
        std::uint64_t& most = arcs[{r.place_, condition, static_cast<int>(r.type_)}];
        most = std::max(most, count);
      }
    }
  };
  take(plan.conditions, true);
  take(plan.updates, false);
  std::uint64_t total = 0;
  for (auto const& entry : arcs) total = plusSaturated(total, entry.second);
  return total;
}

}  // namespace quor::unfolding::detail
