#include "quor/prism/prism_model.h"

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "quor/prism/prism.hpp"

namespace quor::prism::detail {

namespace {

using namespace quor::andl;

// The records keep token positions into prism_tokens, which lives as long
// as the parse; texts are made from them when the transitions are made.
struct ComparisonRec {
  std::size_t name;
  int op;
  prism_span value;
};

struct UpdateRec {
  std::size_t target;
  prism_span value;
};

struct AlternativeRec {
  prism_span rate;  // empty: the rate 1
  std::vector<UpdateRec> updates;
};

struct CommandRec {
  prism_span label;  // empty: unlabelled
  std::vector<ComparisonRec> guard;
  std::vector<AlternativeRec> alternatives;
};

struct VariableRec {
  std::size_t name;
  prism_span marking;  // empty: "0"
};

// Names replaced all at once; empty for a module with a body of its own.
using Renaming = std::map<std::string, std::string>;

struct ModuleRec {
  std::size_t name;
  std::vector<VariableRec> variables;
  std::vector<CommandRec> commands;
  Renaming renaming;
  // The names in the text of the module with a body that a renamed module
  // copies, shared by all its copies; null until it is first copied. A
  // renaming keeps only replacements of these names, so that a chain of
  // renamings stays as small as the copied text.
  std::shared_ptr<std::set<std::string> const> names;
  // Where errors in the module's commands are shown: a renamed module's
  // commands stand in another module's text, so its own declaration is
  // shown instead. npos for a module with a body of its own.
  std::size_t declaration;
};

// A command in text order: module and position within it.
struct Occurrence {
  std::size_t module;
  std::size_t command;
};

struct State {
  std::vector<ModuleRec> modules;
  std::vector<Occurrence> occurrences;
  CommandRec command;                                        // being read
  std::vector<UpdateRec> updates;                            // of the alternative being read
  std::vector<std::pair<std::size_t, std::size_t>> renames;  // of the declaration being read
  // Transitions handed to a builder that is not the net builder, which
  // cannot be asked for its net.
  std::size_t transitionsAdded = 0;
  // Variables and commands copied by renaming.
  std::size_t copied = 0;
  // Parentheses open in the value or guard being read.
  std::size_t nesting = 0;
  // Per module name, the modules declared with it so far.
  std::map<std::string, std::vector<std::size_t>> byName;
};

State state;

constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

bool present(prism_span s) { return s.b != s.e; }

std::string const& renamed(std::size_t token, Renaming const& r) {
  std::string const& t = prism_tokens[token].text;
  if (r.empty() || prism_tokens[token].code != PRISM_T_NAME) return t;
  auto const it = r.find(t);
  return it == r.end() ? t : it->second;
}

std::string text(std::size_t b, std::size_t e, Renaming const& r) {
  std::string out;
  for (std::size_t i = b; i < e; ++i) out += renamed(i, r);
  return out;
}

std::string text(prism_span s, Renaming const& r) { return text(s.b, s.e, r); }

void addPlace(std::string name, std::string marking) {
  auto p = std::make_shared<Place>();
  p->type_ = PlType::NONE;
  p->name_ = std::move(name);
  p->marking_ = std::move(marking);
  prism_builder->addPlace(std::move(p));
}

std::shared_ptr<Condition> makeCondition(ComparisonRec const& c, Renaming const& r) {
  auto out = std::make_shared<Condition>();
  out->place_ = renamed(c.name, r);
  std::string const v = text(c.value, r);
  // "<=" and ">" raise the bound by one, so that integer comparisons keep
  // their meaning with the net's "<" and ">=".
  switch (c.op) {
    case CMP_EQ:
      out->type_ = CondType::EQUAL;
      out->value_ = v;
      break;
    case CMP_LT:
      out->type_ = CondType::LESS;
      out->value_ = v;
      break;
    case CMP_LE:
      out->type_ = CondType::LESS;
      out->value_ = "(" + v + ")+1";
      break;
    case CMP_GE:
      out->type_ = CondType::GREATER_EQUAL;
      out->value_ = v;
      break;
    default:  // CMP_GT; the grammar refuses "!="
      out->type_ = CondType::GREATER_EQUAL;
      out->value_ = "(" + v + ")+1";
      break;
  }
  return out;
}

// Whether a "+" or "-" stands in [b, e) outside every parenthesis opened
// there: then "x - e" is not "x - (e)".
bool hasTopLevelSign(std::size_t b, std::size_t e) {
  long depth = 0;
  for (std::size_t i = b; i < e; ++i) {
    int const code = prism_tokens[i].code;
    if (code == '(') ++depth;
    if (code == ')') --depth;
    if (depth <= 0 && (code == '+' || code == '-')) return true;
  }
  return false;
}

// Only the variable's own name followed by "+" e, or by "-" e where e has no
// sign of its own at the top, is a change by e; everything else assigns the
// whole right-hand side, which is what the variable's new value is.
std::shared_ptr<Update> makeUpdate(UpdateRec const& u, Renaming const& r) {
  auto out = std::make_shared<Update>();
  out->place_ = renamed(u.target, r);
  out->type_ = UpdateType::ASSIGN;
  out->op_ = '=';
  out->value_ = text(u.value, r);
  std::size_t const b = u.value.b;
  std::size_t const e = u.value.e;
  bool const ownName =
      e - b >= 3 && prism_tokens[b].code == PRISM_T_NAME && renamed(b, r) == out->place_;
  if (ownName) {
    int const op = prism_tokens[b + 1].code;
    if (op == '+') {
      out->type_ = UpdateType::INCREASE;
      out->op_ = '+';
      out->value_ = text(b + 2, e, r);
    } else if (op == '-' && !hasTopLevelSign(b + 2, e)) {
      out->type_ = UpdateType::DECREASE;
      out->op_ = '-';
      out->value_ = text(b + 2, e, r);
    }
  }
  return out;
}

std::size_t transitionCount() {
  if (auto* nb = dynamic_cast<simple_net_builder*>(prism_builder)) {
    auto const net = nb->get();
    return net && net->transitions_ ? net->transitions_->size() : 0;
  }
  return state.transitionsAdded;
}

void addTransition(std::string name, ConditionList const& conditions,
                   std::vector<std::shared_ptr<Update>> const& updates, std::string const& rate) {
  // The lists stay owned until the transition holds them: making it may fail.
  auto t = std::make_shared<Transition>(TrType::NONE, name, "", nullptr, nullptr, rate);
  t->conditions_ = std::make_unique<ConditionList>(conditions);
  t->updates_ = std::make_unique<UpdateList>(updates.begin(), updates.end());
  prism_builder->addTransition(std::move(t));
  ++state.transitionsAdded;
}

// The guard of a command; every transition made from the command shares its
// Condition objects.
ConditionList conditionsOf(CommandRec const& c, Renaming const& r) {
  ConditionList out;
  for (ComparisonRec const& cmp : c.guard) out.push_back(makeCondition(cmp, r));
  return out;
}

std::vector<std::shared_ptr<Update>> updatesOf(AlternativeRec const& a, Renaming const& r) {
  std::vector<std::shared_ptr<Update>> out;
  for (UpdateRec const& u : a.updates) out.push_back(makeUpdate(u, r));
  return out;
}

std::string labelOf(CommandRec const& c, Renaming const& r) {
  return present(c.label) ? text(c.label, r) : std::string();
}

// The first number of the next transitions named after `label`, which then
// advances by `count`.
unsigned takeNumbers(std::string const& label, std::size_t count) {
  unsigned& next = unique_names[label];
  unsigned const first = next;
  next = first + static_cast<unsigned>(count);
  return first;
}

// One transition per alternative of a command that fires on its own.
void makeTransitions(ModuleRec const& m, CommandRec const& c) {
  std::string const label = labelOf(c, m.renaming);
  std::string const base = label.empty() ? std::string("T") : label;
  unsigned const first = label.empty() ? static_cast<unsigned>(transitionCount())
                                       : takeNumbers(label, c.alternatives.size());
  ConditionList const conditions = conditionsOf(c, m.renaming);
  unsigned i = 0;
  for (AlternativeRec const& a : c.alternatives) {
    std::string const rate = present(a.rate) ? text(a.rate, m.renaming) : std::string("1");
    addTransition(base + "_" + std::to_string(first + i), conditions, updatesOf(a, m.renaming),
                  rate);
    ++i;
  }
}

// What one module can contribute to a synchronised transition: one
// alternative of one of its commands with the label.
struct Choice {
  ModuleRec const* module;
  CommandRec const* command;
  AlternativeRec const* alternative;
  std::size_t conditions;  // index into the shared guards
};

std::size_t shownAt(ModuleRec const& m, CommandRec const& c) {
  return m.declaration != npos ? m.declaration : c.label.b;
}

// Whether the tokens of `s` are one bracketed whole, as in "(a+b)" but not
// "(a)+(b)".
bool bracketed(prism_span s) {
  if (s.e - s.b < 2 || prism_tokens[s.b].code != '(' || prism_tokens[s.e - 1].code != ')')
    return false;
  long depth = 0;
  for (std::size_t i = s.b; i < s.e; ++i) {
    int const code = prism_tokens[i].code;
    if (code == '(') ++depth;
    if (code == ')' && --depth == 0) return i == s.e - 1;
  }
  return false;
}

// The product of the rates: factors that are the number 1 (or no rate at
// all) leave it unchanged; a factor of more than one token is bracketed
// when it meets another, unless it is bracketed already.
std::string rateProduct(std::vector<Choice const*> const& combination) {
  std::vector<std::pair<std::string, bool>> factors;  // text, needs brackets
  for (Choice const* c : combination) {
    prism_span const rate = c->alternative->rate;
    if (!present(rate)) continue;
    std::string t = text(rate, c->module->renaming);
    if (t != "1") factors.emplace_back(std::move(t), rate.e - rate.b > 1 && !bracketed(rate));
  }
  if (factors.empty()) return "1";
  if (factors.size() == 1) return factors.front().first;
  std::string out;
  for (auto const& [f, brackets] : factors)
    out += (out.empty() ? "" : "*") + (brackets ? "(" + f + ")" : f);
  return out;
}

// Per module, the positions of its commands with each label.
using LabelIndex = std::map<std::string, std::vector<std::size_t>>;

// Whether two lists of variable names, each sorted, share a name; the
// shared one in `common`.
bool shareName(std::vector<std::string> const& a, std::vector<std::string> const& b,
               std::string& common) {
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      common = *i;
      return true;
    }
  }
  return false;
}

// The transitions of a label that the modules `modules` (in text order)
// share: one per choice of one alternative in every module. `made` counts
// the synchronised transitions of the whole text.
void makeSynchronised(std::string const& label, std::vector<std::size_t> const& modules,
                      std::vector<LabelIndex> const& index, std::size_t& made) {
  std::vector<ConditionList> guards;
  std::vector<std::vector<Choice>> options(modules.size());
  std::vector<std::vector<std::vector<std::string>>> targets(modules.size());
  std::size_t total = 1;
  for (std::size_t k = 0; k < modules.size(); ++k) {
    ModuleRec const& m = state.modules[modules[k]];
    for (std::size_t c : index[modules[k]].at(label)) {
      CommandRec const& command = m.commands[c];
      guards.push_back(conditionsOf(command, m.renaming));
      for (AlternativeRec const& a : command.alternatives) {
        options[k].push_back(Choice{&m, &command, &a, guards.size() - 1});
        std::vector<std::string> t;
        for (UpdateRec const& u : a.updates) t.push_back(renamed(u.target, m.renaming));
        std::sort(t.begin(), t.end());
        targets[k].push_back(std::move(t));
      }
    }
    std::size_t const n = options[k].size();
    total = n != 0 && total > kMaxSynchronised / n ? kMaxSynchronised + 1 : total * n;
  }
  Choice const& last = options.back().back();
  if (total > kMaxSynchronised - made)
    throw errorAt(shownAt(*last.module, *last.command),
                  "synchronisation on " + label + " makes more than " +
                      std::to_string(kMaxSynchronised) + " synchronised transitions in all");
  made += total;

  // Each module updates its own variables: two modules that update the
  // same one in one step have no single meaning.
  std::string common;
  for (std::size_t k = 1; k < modules.size(); ++k)
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t a = 0; a < options[k].size(); ++a)
        for (std::size_t b = 0; b < options[j].size(); ++b)
          if (shareName(targets[k][a], targets[j][b], common)) {
            Choice const& c = options[k][a];
            throw errorAt(shownAt(*c.module, *c.command),
                          "commands labelled " + label + " in modules " +
                              prism_tokens[options[j][b].module->name].text + " and " +
                              prism_tokens[c.module->name].text + " both update " + common);
          }

  unsigned const first = takeNumbers(label, total);
  std::vector<std::size_t> at(modules.size(), 0);
  std::vector<Choice const*> combination(modules.size());
  for (std::size_t n = 0; n < total; ++n) {
    ConditionList conditions;
    std::vector<std::shared_ptr<Update>> updates;
    for (std::size_t k = 0; k < modules.size(); ++k) {
      Choice const& c = options[k][at[k]];
      combination[k] = &c;
      ConditionList const& g = guards[c.conditions];
      conditions.insert(conditions.end(), g.begin(), g.end());
      for (auto& u : updatesOf(*c.alternative, c.module->renaming)) updates.push_back(std::move(u));
    }
    addTransition(label + "_" + std::to_string(first + n), conditions, updates,
                  rateProduct(combination));
    // The last module's choice turns fastest.
    for (std::size_t k = modules.size(); k-- > 0;) {
      if (++at[k] < options[k].size()) break;
      at[k] = 0;
    }
  }
}

// The names that stand in a module's text: its variables, guards, updates,
// rates and labels.
std::shared_ptr<std::set<std::string> const> namesOf(ModuleRec const& m) {
  auto names = std::make_shared<std::set<std::string>>();
  auto addToken = [&](std::size_t t) {
    if (prism_tokens[t].code == PRISM_T_NAME) names->insert(prism_tokens[t].text);
  };
  auto addSpan = [&](prism_span s) {
    for (std::size_t t = s.b; t < s.e; ++t) addToken(t);
  };
  for (VariableRec const& v : m.variables) {
    addToken(v.name);
    addSpan(v.marking);
  }
  for (CommandRec const& c : m.commands) {
    addSpan(c.label);
    for (ComparisonRec const& cmp : c.guard) {
      addToken(cmp.name);
      addSpan(cmp.value);
    }
    for (AlternativeRec const& a : c.alternatives) {
      addSpan(a.rate);
      for (UpdateRec const& u : a.updates) {
        addToken(u.target);
        addSpan(u.value);
      }
    }
  }
  return names;
}

// Refuses an expression nested deeper than kMaxNesting.
void checkNesting(prism_span s) {
  std::size_t depth = 0;
  for (std::size_t t = s.b; t < s.e; ++t) {
    int const code = prism_tokens[t].code;
    if (code == '(' || code == '[' || code == '{') {
      if (++depth > kMaxNesting) throw errorAt(t, kNestingTooDeep);
    } else if ((code == ')' || code == ']' || code == '}') && depth > 0) {
      --depth;
    }
  }
}

}  // namespace

char const* const kNestingTooDeep = "nesting deeper than 10000 levels";
static_assert(kMaxNesting == 10000, "kNestingTooDeep names the limit");

void openNesting(std::size_t at) {
  if (++state.nesting > kMaxNesting) throw errorAt(at, kNestingTooDeep);
}

void closeNesting() { --state.nesting; }

void addConstant(int type, std::size_t name, prism_span value) {
  auto c = std::make_shared<Constant>();
  c->type_ = static_cast<ConstantType>(type);
  c->name_ = prism_tokens[name].text;
  c->group_ = prism_builder->lastRegisteredGroup();
  checkNesting(value);
  if (present(value)) c->values_.push_back(text(value, Renaming()));
  addConstantAt(*prism_builder, std::move(c), prism_tokens[name].line);
}

void beginModule(std::size_t name) {
  state.modules.push_back(ModuleRec{name, {}, {}, {}, nullptr, npos});
  state.byName[prism_tokens[name].text].push_back(state.modules.size() - 1);
}

void addVariable(std::size_t name, prism_span marking) {
  checkNesting(marking);
  state.modules.back().variables.push_back(VariableRec{name, marking});
  addPlace(prism_tokens[name].text,
           present(marking) ? text(marking, Renaming()) : std::string("0"));
}

void addComparison(std::size_t name, int op, prism_span value) {
  checkNesting(value);
  state.command.guard.push_back(ComparisonRec{name, op, value});
}

void addUpdate(std::size_t target, prism_span value) {
  checkNesting(value);
  state.updates.push_back(UpdateRec{target, value});
}

void addAlternative(prism_span rate) {
  checkNesting(rate);
  state.command.alternatives.push_back(AlternativeRec{rate, std::move(state.updates)});
  state.updates.clear();
}

void addCommand(prism_span label) {
  state.command.label = label;
  ModuleRec& m = state.modules.back();
  m.commands.push_back(std::move(state.command));
  state.command = CommandRec();
  state.occurrences.push_back(Occurrence{state.modules.size() - 1, m.commands.size() - 1});
}

void addRenaming(std::size_t from, std::size_t to) { state.renames.emplace_back(from, to); }

void addRenamedModule(std::size_t name, std::size_t base, std::size_t end) {
  std::vector<std::pair<std::size_t, std::size_t>> renames = std::move(state.renames);
  state.renames.clear();

  std::string const& baseName = prism_tokens[base].text;
  auto const declared = state.byName.find(baseName);
  if (declared == state.byName.end())
    throw errorAt(base, "no module " + baseName + " is declared before this renaming");
  if (declared->second.size() > 1)
    throw errorAt(base, "module " + baseName + " is declared more than once");
  std::size_t const found = declared->second.front();

  Renaming replace;
  for (auto const& [from, to] : renames)
    if (!replace.emplace(prism_tokens[from].text, prism_tokens[to].text).second)
      throw errorAt(from, prism_tokens[from].text + " is renamed twice");

  ModuleRec& original = state.modules[found];
  if (!original.names) original.names = namesOf(original);
  std::size_t const size = original.variables.size() + original.commands.size();
  if (size > kMaxCopied - state.copied)
    throw errorAt(end, "module renaming copies more than " + std::to_string(kMaxCopied) +
                           " variables and commands in all");
  state.copied += size;

  // A copy of a copy: the base's replacements first, then these.
  ModuleRec m = original;
  Renaming composed;
  for (auto const& [from, to] : m.renaming) {
    auto const it = replace.find(to);
    composed[from] = it == replace.end() ? to : it->second;
  }
  for (auto const& [from, to] : replace)
    if (m.renaming.count(from) == 0 && m.names->count(from) != 0) composed[from] = to;
  m.renaming = std::move(composed);
  m.name = name;
  m.declaration = end;

  state.modules.push_back(std::move(m));
  state.byName[prism_tokens[name].text].push_back(state.modules.size() - 1);
  ModuleRec const& added = state.modules.back();
  for (VariableRec const& v : added.variables)
    addPlace(renamed(v.name, added.renaming),
             present(v.marking) ? text(v.marking, added.renaming) : std::string("0"));
  for (std::size_t c = 0; c < added.commands.size(); ++c)
    state.occurrences.push_back(Occurrence{state.modules.size() - 1, c});
}

void finishModel() {
  // Per label: the modules that use it, in text order, and its last command.
  struct Use {
    std::vector<std::size_t> modules;
    std::size_t last = 0;
  };
  std::map<std::string, Use> uses;
  std::vector<LabelIndex> index(state.modules.size());
  std::vector<std::string> labels;
  labels.reserve(state.occurrences.size());
  for (std::size_t i = 0; i < state.occurrences.size(); ++i) {
    Occurrence const& o = state.occurrences[i];
    ModuleRec const& m = state.modules[o.module];
    labels.push_back(labelOf(m.commands[o.command], m.renaming));
    if (labels.back().empty()) continue;
    index[o.module][labels.back()].push_back(o.command);
    Use& u = uses[labels.back()];
    if (u.modules.empty() || u.modules.back() != o.module) u.modules.push_back(o.module);
    u.last = i;
  }
  std::size_t synchronised = 0;
  for (std::size_t i = 0; i < state.occurrences.size(); ++i) {
    Occurrence const& o = state.occurrences[i];
    ModuleRec const& m = state.modules[o.module];
    if (labels[i].empty() || uses[labels[i]].modules.size() == 1) {
      makeTransitions(m, m.commands[o.command]);
    } else {
      Use const& u = uses[labels[i]];
      if (u.last == i) makeSynchronised(labels[i], u.modules, index, synchronised);
    }
  }
}

void resetModel() { state = State(); }

}  // namespace quor::prism::detail
