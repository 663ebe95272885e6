#include "quor/prism/prism_model.h"

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/auxi/memory.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/prism/prism.hpp"

namespace quor::prism::detail {

namespace {

using namespace quor::andl;

// The records own what they keep: the tokens of a declaration or a command
// are forgotten once it has been read, and the records of the commands wait
// for the end of the text.
//
// An expression is recorded as the texts of its tokens, each name between
// two kMark characters, so that a renaming replaces the names and nothing
// else. No token of an expression holds the mark: a control character is a
// token of its own, which no expression takes.
constexpr char kMark = '\x01';

struct ComparisonRec {
  std::string name;
  int op;
  std::string value;  // recorded
};

// An update "target'=value". Where the value is a name, a sign and an
// operand, the update changes the variable by the operand if the name is
// the variable's own: then `change` is the sign ('+', or '-' for an operand
// without a sign outside its brackets, as "x-(a-b)") and `operand` where
// the operand starts in `value`; otherwise `change` is 0.
struct UpdateRec {
  std::string target;
  std::string value;  // recorded
  char change;
  std::size_t operand;
};

struct AlternativeRec {
  std::string rate;  // recorded; empty: the rate 1
  // More than one token, and not one bracketed whole: as a factor of a
  // product the rate needs brackets.
  bool compound;
  std::vector<UpdateRec> updates;
};

// Where an error is shown: a token's line and column, and its text.
struct Spot {
  int line;
  int column;
  std::string near;
};

struct CommandRec {
  std::string label;  // as written; empty: unlabelled
  int labelLine = 0;
  int labelColumn = 0;
  std::vector<ComparisonRec> guard;
  std::vector<AlternativeRec> alternatives;
};

struct VariableRec {
  std::string name;
  std::string marking;  // recorded; empty: "0"
};

// Names replaced all at once; empty for a module with a body of its own.
using Renaming = std::map<std::string, std::string>;

// A command waits for the end of the text packed into one string (pack,
// unpack): as structures of strings, the records of a long text of short
// commands held several times the net they describe.
using PackedCommand = std::string;

struct ModuleRec {
  std::string name;
  std::vector<VariableRec> variables;
  // Emptied once their transitions have been made.
  std::vector<PackedCommand> commands;
  Renaming renaming;
  // The names in the text of the module with a body that a renamed module
  // copies, shared by all its copies; null until it is first copied. A
  // renaming keeps only replacements of these names, so that a chain of
  // renamings stays as small as the copied text.
  std::shared_ptr<std::set<std::string> const> names;
  // Where errors in the module's commands are shown: a renamed module's
  // commands stand in another module's text, so its own declaration is
  // shown instead. None for a module with a body of its own.
  std::optional<Spot> declaration;
};

class Packer {
 public:
  void number(std::size_t n) {
    do {
      auto const low = static_cast<unsigned char>(n & 0x7f);
      n >>= 7;
      out_ += static_cast<char>(n != 0 ? low | 0x80 : low);
    } while (n != 0);
  }
  void text(std::string const& s) {
    number(s.size());
    out_ += s;
  }
  PackedCommand take() {
    quor::aux::shrinkToFit(out_);
    return std::move(out_);
  }

 private:
  std::string out_;
};

class Unpacker {
 public:
  explicit Unpacker(PackedCommand const& in) : in_(in) {}
  std::size_t number() {
    std::size_t n = 0;
    unsigned shift = 0;
    unsigned char byte = 0;
    do {
      byte = static_cast<unsigned char>(in_[at_++]);
      n |= static_cast<std::size_t>(byte & 0x7f) << shift;
      shift += 7;
    } while ((byte & 0x80) != 0);
    return n;
  }
  std::string text() {
    std::size_t const n = number();
    std::string out = in_.substr(at_, n);
    at_ += n;
    return out;
  }

 private:
  PackedCommand const& in_;
  std::size_t at_ = 0;
};

// The label comes first, so that labelOf reads it alone.
PackedCommand pack(CommandRec const& c) {
  Packer p;
  p.text(c.label);
  p.number(static_cast<std::size_t>(c.labelLine));
  p.number(static_cast<std::size_t>(c.labelColumn));
  p.number(c.guard.size());
  for (ComparisonRec const& cmp : c.guard) {
    p.text(cmp.name);
    p.number(static_cast<std::size_t>(cmp.op));
    p.text(cmp.value);
  }
  p.number(c.alternatives.size());
  for (AlternativeRec const& a : c.alternatives) {
    p.text(a.rate);
    p.number(a.compound ? 1 : 0);
    p.number(a.updates.size());
    for (UpdateRec const& u : a.updates) {
      p.text(u.target);
      p.text(u.value);
      p.number(static_cast<unsigned char>(u.change));
      p.number(u.operand);
    }
  }
  return p.take();
}

CommandRec unpack(PackedCommand const& packed) {
  Unpacker u(packed);
  CommandRec c;
  c.label = u.text();
  c.labelLine = static_cast<int>(u.number());
  c.labelColumn = static_cast<int>(u.number());
  c.guard.resize(u.number());
  for (ComparisonRec& cmp : c.guard) {
    cmp.name = u.text();
    cmp.op = static_cast<int>(u.number());
    cmp.value = u.text();
  }
  c.alternatives.resize(u.number());
  for (AlternativeRec& a : c.alternatives) {
    a.rate = u.text();
    a.compound = u.number() != 0;
    a.updates.resize(u.number());
    for (UpdateRec& up : a.updates) {
      up.target = u.text();
      up.value = u.text();
      up.change = static_cast<char>(u.number());
      up.operand = u.number();
    }
  }
  return c;
}

// A command in text order: module and position within it.
struct Occurrence {
  std::size_t module;
  std::size_t command;
};

struct State {
  std::vector<ModuleRec> modules;
  std::vector<Occurrence> occurrences;
  CommandRec command;              // being read
  std::vector<UpdateRec> updates;  // of the alternative being read
  // Of the declaration being read, whose tokens are held until it ends.
  std::vector<std::pair<std::size_t, std::size_t>> renames;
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

bool present(prism_span s) { return s.b != s.e; }

// The tokens [b, e) as recorded.
std::string record(std::size_t b, std::size_t e) {
  std::string out;
  for (std::size_t i = b; i < e; ++i) {
    prism_token const& t = prism_tokens[i];
    if (t.code == PRISM_T_NAME) {
      out += kMark;
      out += t.text;
      out += kMark;
    } else {
      out += t.text;
    }
  }
  return out;
}

std::string record(prism_span s) { return record(s.b, s.e); }

// The texts of the tokens of `s` with nothing between them.
std::string plainText(prism_span s) {
  std::string out;
  for (std::size_t i = s.b; i < s.e; ++i) out += prism_tokens[i].text;
  return out;
}

std::string const& renamed(std::string const& name, Renaming const& r) {
  if (r.empty()) return name;
  auto const it = r.find(name);
  return it == r.end() ? name : it->second;
}

// Calls `f` with each name of the recorded expression `rec`.
template <typename F>
void forEachName(std::string const& rec, F&& f) {
  std::size_t at = rec.find(kMark);
  while (at != std::string::npos) {
    std::size_t const end = rec.find(kMark, at + 1);
    f(rec.substr(at + 1, end - at - 1));
    at = rec.find(kMark, end + 1);
  }
}

// The text of the recorded expression `rec` from its byte `from` on, its
// names renamed.
std::string text(std::string const& rec, Renaming const& r, std::size_t from = 0) {
  std::string out;
  out.reserve(rec.size() - from);
  bool inName = false;
  std::size_t at = from;
  while (at < rec.size()) {
    std::size_t end = rec.find(kMark, at);
    if (end == std::string::npos) end = rec.size();
    if (inName && !r.empty())
      out += renamed(rec.substr(at, end - at), r);
    else
      out.append(rec, at, end - at);
    inName = !inName;
    at = end + 1;
  }
  return out;
}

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
  // The name stands between the marks before the sign.
  bool const ownName = u.change != 0 && renamed(u.value.substr(1, u.operand - 3), r) == out->place_;
  if (ownName) {
    out->type_ = u.change == '+' ? UpdateType::INCREASE : UpdateType::DECREASE;
    out->op_ = u.change;
    out->value_ = text(u.value, r, u.operand);
  } else {
    out->value_ = text(u.value, r);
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

std::string labelOf(PackedCommand const& c, Renaming const& r) {
  Unpacker u(c);
  return renamed(u.text(), r);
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
  std::string const label = renamed(c.label, m.renaming);
  std::string const base = label.empty() ? std::string("T") : label;
  unsigned const first = label.empty() ? static_cast<unsigned>(transitionCount())
                                       : takeNumbers(label, c.alternatives.size());
  ConditionList const conditions = conditionsOf(c, m.renaming);
  unsigned i = 0;
  for (AlternativeRec const& a : c.alternatives) {
    std::string const rate = a.rate.empty() ? std::string("1") : text(a.rate, m.renaming);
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

Spot shownAt(ModuleRec const& m, CommandRec const& c) {
  return m.declaration ? *m.declaration : Spot{c.labelLine, c.labelColumn, c.label};
}

quor::exc::ParseExc errorShownAt(Spot const& at, std::string const& reason) {
  return errorAt(at.line, at.column, at.near, reason);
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
    AlternativeRec const& a = *c->alternative;
    if (a.rate.empty()) continue;
    std::string t = text(a.rate, c->module->renaming);
    if (t != "1") factors.emplace_back(std::move(t), a.compound);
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

// Per module (in text order), per alternative, the variables it updates.
using Targets = std::vector<std::vector<std::vector<std::string>>>;

// The first module k that updates a variable an earlier module also
// updates, with the first such earlier module j: the pair (k, j) whose
// alternatives a refusal names. The updates sorted by variable and module
// show it at once, rather than a look at every pair of modules, which a
// label that many modules share makes quadratic: per variable, the second
// module to update it clashes with the first, and the least such pair is
// (k, j), since no module before k clashes.
std::optional<std::pair<std::size_t, std::size_t>> firstClash(Targets const& targets) {
  std::vector<std::pair<std::string_view, std::size_t>> updates;  // variable, module
  std::size_t count = 0;
  for (auto const& module : targets)
    for (auto const& names : module) count += names.size();
  updates.reserve(count);
  for (std::size_t k = 0; k < targets.size(); ++k)
    for (auto const& names : targets[k])
      for (std::string const& name : names) updates.emplace_back(name, k);
  std::sort(updates.begin(), updates.end());
  std::optional<std::pair<std::size_t, std::size_t>> first;
  for (std::size_t i = 0; i < updates.size();) {
    std::size_t end = i + 1;
    while (end < updates.size() && updates[end].first == updates[i].first) ++end;
    for (std::size_t n = i + 1; n < end; ++n)
      if (updates[n].second != updates[i].second) {
        std::pair<std::size_t, std::size_t> const clash{updates[n].second, updates[i].second};
        if (!first || clash < *first) first = clash;
        break;
      }
    i = end;
  }
  return first;
}

// The transitions of a label that the modules `modules` (in text order)
// share: one per choice of one alternative in every module. `made` counts
// the synchronised transitions of the whole text.
void makeSynchronised(std::string const& label, std::vector<std::size_t> const& modules,
                      std::vector<LabelIndex> const& index, std::size_t& made) {
  std::deque<CommandRec> commands;  // unpacked, where the choices point
  std::vector<ConditionList> guards;
  std::vector<std::vector<Choice>> options(modules.size());
  Targets targets(modules.size());
  std::size_t total = 1;
  for (std::size_t k = 0; k < modules.size(); ++k) {
    ModuleRec const& m = state.modules[modules[k]];
    for (std::size_t c : index[modules[k]].at(label)) {
      CommandRec const& command = commands.emplace_back(unpack(m.commands[c]));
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
    throw errorShownAt(shownAt(*last.module, *last.command),
                       "synchronisation on " + label + " makes more than " +
                           std::to_string(kMaxSynchronised) + " synchronised transitions in all");
  made += total;

  // Each module updates its own variables: two modules that update the
  // same one in one step have no single meaning.
  if (auto const clash = firstClash(targets)) {
    auto const [k, j] = *clash;
    std::string common;
    for (std::size_t a = 0; a < options[k].size(); ++a)
      for (std::size_t b = 0; b < options[j].size(); ++b)
        if (shareName(targets[k][a], targets[j][b], common)) {
          Choice const& c = options[k][a];
          throw errorShownAt(shownAt(*c.module, *c.command),
                             "commands labelled " + label + " in modules " +
                                 options[j][b].module->name + " and " + c.module->name +
                                 " both update " + common);
        }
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
  auto addName = [&](std::string const& name) { names->insert(name); };
  for (VariableRec const& v : m.variables) {
    addName(v.name);
    forEachName(v.marking, addName);
  }
  for (PackedCommand const& packed : m.commands) {
    CommandRec const c = unpack(packed);
    if (!c.label.empty()) addName(c.label);
    for (ComparisonRec const& cmp : c.guard) {
      addName(cmp.name);
      forEachName(cmp.value, addName);
    }
    for (AlternativeRec const& a : c.alternatives) {
      forEachName(a.rate, addName);
      for (UpdateRec const& u : a.updates) {
        addName(u.target);
        forEachName(u.value, addName);
      }
    }
  }
  return names;
}

// Refuses an expression nested deeper than kMaxNesting.
// Whether a token of the code ends an operand.
bool endsOperand(int code) {
  return code == PRISM_T_NAME || code == PRISM_T_NUMBER || code == PRISM_T_TRUE ||
         code == PRISM_T_FALSE || code == ')' || code == ']' || code == '}' || code == '\'';
}

// Refuses an expression nested deeper than the grammars that parse its text
// later allow, counted as they count it: a level is an open bracket, or an
// operator that takes what follows it (a prefix "-", "+" or "!", and "^"),
// whose levels end with the bracket they stand in or at the next other
// operator after an operand.
void checkNesting(prism_span s) {
  // Per open bracket, the operator levels open in it; the outermost is the
  // expression's own.
  std::vector<std::size_t> pending{0};
  std::size_t depth = 0;
  bool afterOperand = false;
  for (std::size_t t = s.b; t < s.e; ++t) {
    int const code = prism_tokens[t].code;
    if (code == '(' || code == '[' || code == '{') {
      if (++depth > kMaxNesting) throw errorAt(t, kNestingTooDeep);
      pending.push_back(0);
      afterOperand = false;
    } else if (code == ')' || code == ']' || code == '}') {
      if (pending.size() > 1) {
        depth -= 1 + pending.back();
        pending.pop_back();
      }
      afterOperand = true;
    } else if (endsOperand(code)) {
      afterOperand = true;
    } else {
      bool const opens =
          code == '^' || (!afterOperand && (code == '-' || code == '+' || code == '!'));
      if (opens) {
        ++pending.back();
        if (++depth > kMaxNesting) throw errorAt(t, kNestingTooDeep);
      } else if (afterOperand) {
        depth -= pending.back();
        pending.back() = 0;
      }
      afterOperand = false;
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
  if (present(value)) c->values_.push_back(plainText(value));
  addConstantAt(*prism_builder, std::move(c), prism_tokens[name].line);
}

void beginModule(std::size_t name) {
  state.modules.emplace_back();
  state.modules.back().name = prism_tokens[name].text;
  state.byName[prism_tokens[name].text].push_back(state.modules.size() - 1);
}

void addVariable(std::size_t name, prism_span marking) {
  checkNesting(marking);
  state.modules.back().variables.push_back(VariableRec{prism_tokens[name].text, record(marking)});
  addPlace(prism_tokens[name].text, present(marking) ? plainText(marking) : std::string("0"));
}

void addComparison(std::size_t name, int op, prism_span value) {
  checkNesting(value);
  state.command.guard.push_back(ComparisonRec{prism_tokens[name].text, op, record(value)});
}

void addUpdate(std::size_t target, prism_span value) {
  checkNesting(value);
  std::size_t const b = value.b;
  std::size_t const e = value.e;
  char change = 0;
  if (e - b >= 3 && prism_tokens[b].code == PRISM_T_NAME) {
    int const op = prism_tokens[b + 1].code;
    if (op == '+' || (op == '-' && !hasTopLevelSign(b + 2, e))) change = static_cast<char>(op);
  }
  state.updates.push_back(UpdateRec{prism_tokens[target].text, record(value), change,
                                    change != 0 ? record(b, b + 2).size() : 0});
}

void addAlternative(prism_span rate) {
  checkNesting(rate);
  bool const compound = rate.e - rate.b > 1 && !bracketed(rate);
  state.command.alternatives.push_back(
      AlternativeRec{record(rate), compound, std::move(state.updates)});
  state.updates.clear();
}

void addCommand(prism_span label) {
  if (present(label)) {
    prism_token const& t = prism_tokens[label.b];
    state.command.label = t.text;
    state.command.labelLine = t.line;
    state.command.labelColumn = t.column;
  }
  ModuleRec& m = state.modules.back();
  m.commands.push_back(pack(state.command));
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
  m.name = prism_tokens[name].text;
  m.declaration = Spot{prism_tokens[end].line, prism_tokens[end].column, prism_tokens[end].text};

  state.modules.push_back(std::move(m));
  state.byName[prism_tokens[name].text].push_back(state.modules.size() - 1);
  ModuleRec const& added = state.modules.back();
  for (VariableRec const& v : added.variables)
    addPlace(renamed(v.name, added.renaming),
             v.marking.empty() ? std::string("0") : text(v.marking, added.renaming));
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
  // Each command is dropped once its transitions are made, so that the
  // records shrink as the net grows.
  std::size_t synchronised = 0;
  for (std::size_t i = 0; i < state.occurrences.size(); ++i) {
    Occurrence const& o = state.occurrences[i];
    ModuleRec& m = state.modules[o.module];
    if (labels[i].empty() || uses[labels[i]].modules.size() == 1) {
      makeTransitions(m, unpack(m.commands[o.command]));
      PackedCommand().swap(m.commands[o.command]);
    } else {
      Use const& u = uses[labels[i]];
      if (u.last != i) continue;
      makeSynchronised(labels[i], u.modules, index, synchronised);
      for (std::size_t k : u.modules)
        for (std::size_t c : index[k].at(labels[i]))
          PackedCommand().swap(state.modules[k].commands[c]);
    }
  }
}

void resetModel() { state = State(); }

}  // namespace quor::prism::detail
