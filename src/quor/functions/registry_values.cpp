#include <quor/functions/registry_values.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/node_kinds.h>

namespace quor::functions {

namespace {

// `f` as a graph; `name` names it in the refusal, or where it is null, its
// text does (printed only then: a graph may be large).
SimulatorFunction const& graphOf(Function const& f, std::string const* name) {
  auto const* sim = dynamic_cast<SimulatorFunction const*>(&f);
  if (sim == nullptr)
    throw quor::exc::Exc(
        QUOR_ORIGIN,
        "cannot evaluate '" + (name != nullptr ? *name : f.toString()) + "': not a function graph");
  return *sim;
}

// The value as its bits, so that every double (NaN included) is a key.
std::vector<std::uint64_t> bitsOf(double const* values, std::size_t count) {
  std::vector<std::uint64_t> bits(count);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(&bits[i], &values[i], sizeof(double));
  return bits;
}

}  // namespace

// The names of one graph under evaluation: the parameters of the template
// whose body it is, then the registry. Keeps the first step that makes the
// value inexact in `out`.
class RegistryValues::Scope : public NamedEvaluation {
 public:
  // `where` is the registered definition whose graph this is (null for a
  // graph evaluated by itself); `params` and `args` bind a template's
  // parameters (null for none).
  Scope(RegistryValues& values, std::string const* where, ParamIndex const* params,
        double const* args, CheckedValue& out)
      : values_(values), where_(where), params_(params), args_(args), out_(out) {}

  bool name(RFDAGS const& node, double& v) override {
    if (params_ != nullptr)
      if (auto const it = params_->find(node.name_); it != params_->end()) {
        // A parameter takes no arguments of its own.
        if (!node.children_.empty())
          throw InvalidArgumentNumberException(QUOR_ORIGIN, Symbol::FUNCTION,
                                               static_cast<std::int32_t>(node.children_.size()), 0);
        v = args_[it->second];
        return true;
      }
    FunctionRegistryEntry const* entry = values_.registry_.lookUpFunction(node.name_);
    if (entry == nullptr || entry->function() == nullptr)
      throw quor::exc::Exc(QUOR_ORIGIN, "'" + node.name_ + "' has no value");
    std::vector<std::string> const& params = entry->params();
    auto const given = static_cast<std::int32_t>(node.children_.size());
    if (params.empty()) {
      // Only a lone number may be called with arguments, which it ignores.
      if (given != 0 && !entry->function()->isValue())
        throw InvalidArgumentNumberException(QUOR_ORIGIN, node.type_, given, 0);
      CheckedValue const& c = values_.constant(node.name_);
      adopt(c);
      v = c.value;
      return true;
    }
    if (params.size() != node.children_.size())
      throw InvalidArgumentNumberException(QUOR_ORIGIN, node.type_, given,
                                           static_cast<std::int32_t>(params.size()));
    return false;
  }

  double call(RFDAGS const& node, double const* args, std::size_t count) override {
    FunctionRegistryEntry const* entry = values_.registry_.lookUpFunction(node.name_);
    CheckedValue const& c = values_.call(node.name_, *entry, args, count);
    adopt(c);
    return c.value;
  }

  void made(RFDAGS const& node, double v) override {
    if (params_ != nullptr) values_.callStep(node.type_ == Symbol::FUNCTION);
    // A name's value was checked where it was made.
    if (!out_.inexact.empty() || isNamedKind(node.type_)) return;
    std::string why = inexactStep(node, v);
    if (why.empty()) return;
    out_.inexact = std::move(why);
    out_.where = where_ != nullptr ? *where_ : std::string();
  }

 private:
  void adopt(CheckedValue const& c) {
    if (!out_.inexact.empty() || c.inexact.empty()) return;
    out_.inexact = c.inexact;
    out_.where = c.where;
  }

  RegistryValues& values_;
  std::string const* where_;
  ParamIndex const* params_;
  double const* args_;
  CheckedValue& out_;
};

RegistryValues::RegistryValues(FunctionRegistry const& registry) : registry_(registry) {}

void RegistryValues::clear() {
  definitions_.clear();
  calls_.clear();
  literalNotes_.clear();
  paramIndex_.clear();
}

RegistryValues::ParamIndex const& RegistryValues::paramIndexOf(FunctionRegistryEntry const& entry) {
  auto [it, added] = paramIndex_.try_emplace(&entry);
  if (added) {
    std::vector<std::string> const& params = entry.params();
    it->second.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) it->second.emplace(params[i], i);
  }
  return it->second;
}

std::string const& RegistryValues::literalNoteOf(FunctionRegistryEntry const& entry) {
  if (auto it = literalNotes_.find(&entry); it != literalNotes_.end()) return it->second;
  return literalNotes_.emplace(&entry, literalNote(entry.text())).first->second;
}

void RegistryValues::poll() { quor::aux::pollStop(QUOR_ORIGIN); }

std::size_t RegistryValues::CallHash::operator()(Call const& c) const {
  std::size_t h = std::hash<FunctionRegistryEntry const*>{}(c.entry);
  for (std::uint64_t a : c.args) h = h * 1000003u ^ std::hash<std::uint64_t>{}(a);
  return h;
}

void RegistryValues::callStep(bool call) {
  quor::aux::work::tick(call ? quor::aux::work::kRegistryStep : quor::aux::work::kRegistryNode);
}

std::set<std::string> RegistryValues::namesOf(Function const& f,
                                              std::vector<std::string> const& params) {
  std::set<std::string> names;
  f.getVariables(names);
  for (std::string const& p : params) names.erase(p);
  return names;
}

void RegistryValues::cycle(std::vector<std::string> const& open, std::string const& name) const {
  auto const from = std::find(open.begin(), open.end(), name);
  std::vector<std::string> chain(from, open.end());
  chain.push_back(name);
  // The definitions on the cycle that were not given with the net, by
  // where they were given.
  std::map<std::string, std::string> given;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    FunctionRegistryEntry const* e = registry_.lookUpFunction(chain[i]);
    if (e == nullptr || e->origin().empty()) continue;
    std::string& items = given[e->origin()];
    items += (items.empty() ? "" : ", ") + chain[i] + "=" + definitionBody(*e);
  }
  std::string note;
  for (auto const& [origin, items] : given)
    note += (note.empty() ? "" : "; ") + items + " " + origin;
  throw CyclicTemplateException(QUOR_ORIGIN, chain, note.empty() ? note : "(" + note + ")");
}

std::set<std::string> RegistryValues::prepare(std::set<std::string> const& names) {
  struct Open {
    std::string name;
    Definition* definition;
    bool constant;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Open> open;
  std::vector<std::string> openNames;
  std::set<std::string> unknown;

  // Walks into `name`, a name the definition on top of the walk (or the
  // graph itself) needs; its unknown names go to `into`.
  auto enter = [&](std::string const& name, std::set<std::string>& into) {
    FunctionRegistryEntry const* entry = registry_.lookUpFunction(name);
    if (entry == nullptr) {
      into.insert(name);
      return;
    }
    Definition& d = definitions_[name];
    if (d.mark == Mark::Done) {
      into.insert(d.unknown.begin(), d.unknown.end());
      return;
    }
    if (d.mark == Mark::Open) cycle(openNames, name);
    d.mark = Mark::Open;
    std::set<std::string> const used = entry->function() != nullptr
                                           ? namesOf(*entry->function(), entry->params())
                                           : std::set<std::string>();
    open.push_back(Open{name, &d, entry->params().empty(),
                        std::vector<std::string>(used.begin(), used.end())});
    openNames.push_back(name);
  };

  try {
    for (std::string const& name : names) {
      enter(name, unknown);
      while (!open.empty()) {
        poll();
        Open& top = open.back();
        if (top.next < top.names.size()) {
          std::string const next = top.names[top.next++];
          enter(next, top.definition->unknown);
          continue;
        }
        Definition& d = *top.definition;
        bool const constant = top.constant;
        std::string const done = std::move(top.name);
        open.pop_back();
        openNames.pop_back();
        d.mark = Mark::Done;
        std::set<std::string>& into = open.empty() ? unknown : open.back().definition->unknown;
        into.insert(d.unknown.begin(), d.unknown.end());
        if (constant) computeConstant(done, d);
      }
    }
  } catch (...) {
    // The definitions left open are walked afresh by the next request.
    for (Open& o : open) {
      o.definition->mark = Mark::New;
      o.definition->unknown.clear();
    }
    throw;
  }
  return unknown;
}

void RegistryValues::computeConstant(std::string const& name, Definition& d) {
  d.value = CheckedValue();
  d.error = nullptr;
  if (!d.unknown.empty()) {
    d.value.unknown = d.unknown;
    d.computed = true;
    return;
  }
  try {
    FunctionRegistryEntry const* entry = registry_.lookUpFunction(name);
    if (entry->function() == nullptr)
      throw quor::exc::Exc(QUOR_ORIGIN, "constant " + name + " has no value");
    CheckedValue v;
    if (std::string note = literalNote(entry->text()); !note.empty()) {
      v.inexact = std::move(note);
      v.where = name;
    }
    SimulatorFunction const& graph = graphOf(*entry->function(), &name);
    Scope scope(*this, &name, nullptr, nullptr, v);
    v.value = graph.computeNamed(graph.root(), scope);
    d.value = std::move(v);
  } catch (std::exception const&) {
    quor::aux::passRunLimits();
    // Thrown again where the value is asked for.
    d.error = std::current_exception();
  }
  d.computed = true;
}

CheckedValue const& RegistryValues::constant(std::string const& name) {
  quor::aux::work::Run const workRun;
  FunctionRegistryEntry const* entry = registry_.lookUpFunction(name);
  if (entry == nullptr || !entry->params().empty())
    throw quor::exc::Exc(QUOR_ORIGIN, "'" + name + "' is no registered constant");
  auto it = definitions_.find(name);
  if (it == definitions_.end() || it->second.mark != Mark::Done) {
    prepare({name});
    it = definitions_.find(name);
  }
  Definition& d = it->second;
  // Walked, but its computation was stopped.
  if (!d.computed) computeConstant(name, d);
  if (d.error) std::rethrow_exception(d.error);
  return d.value;
}

CheckedValue RegistryValues::evaluate(Function const& f) {
  quor::aux::work::Run const workRun;
  CheckedValue v;
  v.unknown = prepare(namesOf(f, {}));
  if (!v.unknown.empty()) return v;
  SimulatorFunction const& graph = graphOf(f, nullptr);
  Scope scope(*this, nullptr, nullptr, nullptr, v);
  v.value = graph.computeNamed(graph.root(), scope);
  return v;
}

void RegistryValues::checkCycles(std::string const& name) {
  if (registry_.lookUpFunction(name) == nullptr) return;
  // A walk computes the constants it closes; nothing else of theirs is
  // wanted here, and their errors stay for a request that asks.
  prepare({name});
}

CheckedValue const& RegistryValues::call(std::string const& name,
                                         FunctionRegistryEntry const& entry, double const* args,
                                         std::size_t count) {
  Call key{&entry, bitsOf(args, count)};
  if (auto it = calls_.find(key); it != calls_.end()) return it->second;
  poll();
  if (std::find(callStack_.begin(), callStack_.end(), name) != callStack_.end())
    cycle(callStack_, name);
  if (callStack_.size() >= kMaxInstantiationDepth)
    throw quor::exc::Exc(QUOR_ORIGIN, "template instantiation nested more than " +
                                          std::to_string(kMaxInstantiationDepth) +
                                          " levels deep at '" + name + "'");
  CheckedValue v;
  if (std::string const& note = literalNoteOf(entry); !note.empty()) {
    v.inexact = note;
    v.where = name;
  }
  SimulatorFunction const& graph = graphOf(*entry.function(), &name);
  callStack_.push_back(name);
  try {
    Scope scope(*this, &name, &paramIndexOf(entry), args, v);
    v.value = graph.computeNamed(graph.root(), scope);
  } catch (...) {
    callStack_.pop_back();
    throw;
  }
  callStack_.pop_back();
  return calls_.emplace(std::move(key), std::move(v)).first->second;
}

std::string inexactText(CheckedValue const& v, FunctionRegistry const& registry,
                        std::string const& self) {
  std::string text = v.inexact;
  if (!v.where.empty() && v.where != self)
    if (FunctionRegistryEntry const* e = registry.lookUpFunction(v.where))
      text += " (" + definitionText(v.where, *e) + ")";
  return text;
}

namespace {

// What an entry without parameters becomes where values and no names are
// needed: its value as a number, with why it is not exact, or, where
// `values` computes none, its graph with `from`'s definitions put in.
struct Valued {
  std::unique_ptr<Function> function;
  std::string inexact;
};

Valued valued(RegistryValues& values, FunctionRegistry const& from, std::string const& name,
              Function const& f) {
  CheckedValue const* v = nullptr;
  try {
    v = &values.constant(name);
  } catch (CyclicTemplateException const&) {
    throw;
  } catch (std::exception const&) {
    quor::aux::passRunLimits();
  }
  if (v != nullptr && v->unknown.empty())
    return {std::make_unique<SimulatorFunction>(v->value),
            v->inexact.empty() ? std::string() : inexactText(*v, from, name)};
  // Names what is not here, or fails: with `from`'s definitions put in, to
  // take the names the registry gets later, or to fail, where it is used.
  std::unique_ptr<Function> value(f.copy());
  value->substituteFunctions(from);
  return {std::move(value), std::string()};
}

// Registers `v` as `name` in `to`, with the text of the definition it
// stands for.
void registerValued(FunctionRegistry& to, std::string const& name, Valued v,
                    std::string const& text) {
  to.registerFunction(name, v.function.release());
  FunctionRegistryEntry* entry = to.lookUpFunction(name);
  entry->setText(text);
  if (!v.inexact.empty()) entry->setInexact(std::move(v.inexact));
}

// Notes on the entry of a lone number, which is copied as it is, why its
// value is not exact where its text writes a number that its double does
// not hold (a constant 2.9999999999999999 is the double 3).
void noteLiteral(FunctionRegistryEntry& entry) {
  if (std::string note = literalNote(entry.text()); !note.empty())
    entry.setInexact(std::move(note));
}

}  // namespace

void registerValues(FunctionRegistry const& from, FunctionRegistry& to) {
  RegistryValues values(from);
  for (auto const& [name, entry] : from.functions()) {
    if (!entry || entry->function() == nullptr) continue;
    Function const& f = *entry->function();
    if (entry->params().empty() && !f.isValue()) {
      registerValued(to, name, valued(values, from, name, f), entry->text());
    } else {
      to.registerFunction(name, f.copy(), entry->params());
      FunctionRegistryEntry* copied = to.lookUpFunction(name);
      copied->setText(entry->text());
      if (f.isValue()) noteLiteral(*copied);
    }
  }
}

void registerValues(FunctionRegistry& registry, std::vector<std::string> const& names) {
  // All are computed before any entry is replaced: the values of calls are
  // kept by their entries.
  std::vector<std::pair<Valued, std::string>> done;
  {
    RegistryValues values(registry);
    for (std::string const& name : names) {
      FunctionRegistryEntry const* entry = registry.lookUpFunction(name);
      if (entry == nullptr || entry->function() == nullptr || !entry->params().empty() ||
          entry->function()->isValue()) {
        if (entry != nullptr && entry->function() != nullptr && entry->params().empty())
          noteLiteral(*registry.lookUpFunction(name));
        done.emplace_back(Valued{}, std::string());
        continue;
      }
      done.emplace_back(valued(values, registry, name, *entry->function()), entry->text());
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (done[i].first.function)
      registerValued(registry, names[i], std::move(done[i].first), done[i].second);
}

}  // namespace quor::functions
