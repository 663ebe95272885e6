#include <quor/andl/net_values.h>

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/repr/sim_function.h>

#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quor::andl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool blankOnly(std::string const& text) {
  for (char c : text)
    if (!isBlank(c)) return false;
  return true;
}

// A function without parameters has the lone name as its head; "f()" is no
// text of the function language.
std::string headText(Function const& f) {
  return blankOnly(f.params_) ? f.name_ : f.name_ + "(" + f.params_ + ")";
}

}  // namespace

net_values::net_values(Net const& net, quor::functions::FunctionRegistry& registry)
    : registry_(registry),
      builder_(registry),
      plainBuilder_(noNames_),
      plainParser_(plainBuilder_),
      values_(registry) {
  // Definitions are parsed as written, with no name put in: the values
  // name them and compute each one once (RegistryValues), so no
  // definition's graph is copied into another.
  if (net.functions_) {
    for (auto const& f : *net.functions_) {
      if (!f) continue;
      // A name the registry holds keeps its entry; of two functions of one
      // name the first counts.
      if (registry_.lookUpFunction(f->name_) != nullptr || pending_.count(f->name_) != 0) continue;
      quor::aux::work::tick(quor::aux::work::kSetUpStep * (headText(*f).size() + f->body_.size()));
      std::unique_ptr<quor::functions::Function> head;
      std::unique_ptr<quor::functions::Function> body;
      parse(*f, head, body);
      std::vector<std::string> params;
      quor::functions::SIMFunctionBuilder::templateHead(head.get(), params);
      pending_.emplace(f->name_, f);
    }
  }
  if (net.constants_) {
    for (auto const& c : *net.constants_) {
      if (!c || c->values_.empty() || c->values_.front().empty()) continue;
      quor::aux::work::tick(quor::aux::work::kSetUpStep * c->values_.front().size());
      // Parsed before the look-up: a constant shadowed by a registered name
      // must still have a value that parses.
      std::unique_ptr<quor::functions::Function> value(
          quor::functions::parseFunctionString(plainParser_, c->values_.front()));
      if (registry_.lookUpFunction(c->name_) == nullptr && pending_.count(c->name_) == 0) {
        registry_.registerFunction(c->name_, value.release());
        registry_.lookUpFunction(c->name_)->setText(c->values_.front());
        definitions_[c->name_] = "constant " + c->name_ + " = " + c->values_.front();
      }
    }
  }
}

void net_values::parse(Function const& f, std::unique_ptr<quor::functions::Function>& head,
                       std::unique_ptr<quor::functions::Function>& body) {
  head.reset(quor::functions::parseFunctionString(plainParser_, headText(f)));
  body.reset(quor::functions::parseFunctionString(plainParser_, f.body_));
}

void net_values::setUp(quor::functions::Function const& f) {
  std::set<std::string> names;
  f.getVariables(names);
  std::vector<std::string> work(names.begin(), names.end());
  while (!work.empty()) {
    std::string const name = std::move(work.back());
    work.pop_back();
    if (!walked_.insert(name).second) continue;
    if (auto const p = pending_.find(name); p != pending_.end()) {
      std::shared_ptr<Function const> const def = std::move(p->second);
      pending_.erase(p);
      // Checked at construction: parsing it again fails no more.
      if (registry_.lookUpFunction(name) == nullptr) {
        std::unique_ptr<quor::functions::Function> head;
        std::unique_ptr<quor::functions::Function> body;
        parse(*def, head, body);
        builder_.registerFunctionTemplate(head.get(), body.get(), true);
        body.release();  // the registry's now
        registry_.lookUpFunction(name)->setText(def->body_);
        definitions_[name] = "function " + name + "(" + def->params_ + ") = " + def->body_;
      }
    }
    quor::functions::FunctionRegistryEntry const* entry = registry_.lookUpFunction(name);
    if (entry == nullptr || entry->function() == nullptr) continue;
    values_.poll();
    names.clear();
    entry->function()->getVariables(names);
    // A template's parameters are its own names, no definitions.
    for (std::string const& param : entry->params()) names.erase(param);
    work.insert(work.end(), names.begin(), names.end());
  }
}

net_values::value const& net_values::operator()(std::string const& text) {
  auto it = cache_.find(text);
  if (it == cache_.end()) it = cache_.emplace(text, evaluate(text)).first;
  return it->second;
}

net_values::value net_values::evaluate(std::string const& text) {
  using quor::functions::Function;
  value v;
  std::unique_ptr<Function> f(quor::functions::parseFunctionString(plainParser_, text));
  setUp(*f);
  std::string const oversized = quor::functions::oversizedLiteral(text);
  if (!oversized.empty()) {
    v.problem = "has " + quor::functions::oversizedNumber(oversized);
    return v;
  }
  quor::functions::CheckedValue const x = values_.evaluate(*f);
  // A name that nothing defines has no value; computing it would read a
  // variable that no argument holds.
  if (!x.unknown.empty()) {
    v.problem = "names ";
    std::string joined;
    for (auto const& n : x.unknown) joined += (joined.empty() ? "" : ", ") + n;
    v.problem += joined + ", which " + (x.unknown.size() == 1 ? "is" : "are") +
                 " neither a constant nor a function";
    return v;
  }
  std::optional<int> const exact = quor::functions::exactInt(x.value);
  if (!exact) {
    v.problem = "has " + quor::functions::notAnInt(x.value) + culprits(text, *f);
    return v;
  }
  // A decimal of the text itself that its double does not hold, then one
  // of the definitions it uses.
  if (std::string const unheld = quor::functions::unheldDecimal(text); !unheld.empty()) {
    v.problem = "has the value " + quor::aux::toString(*exact) + ", computed through " +
                quor::functions::unheldNumber(unheld);
    return v;
  }
  if (!x.inexact.empty()) {
    v.problem = "has the value " + quor::aux::toString(*exact) + ", computed through " + x.inexact;
    if (!x.where.empty()) v.problem += " (" + definition(x.where) + ")";
    return v;
  }
  v.ok = true;
  v.number = *exact;
  v.text = quor::aux::toString(v.number);
  return v;
}

std::string net_values::definition(std::string const& name) const {
  auto const own = definitions_.find(name);
  if (own != definitions_.end()) return own->second;
  quor::functions::FunctionRegistryEntry const* entry = registry_.lookUpFunction(name);
  return entry != nullptr ? quor::functions::definitionText(name, *entry) : name;
}

std::string net_values::culprits(std::string const& text, quor::functions::Function const& f) {
  using quor::functions::RFDAGS;
  using quor::functions::Symbol;
  std::set<std::string> names;
  f.getVariables(names);
  auto const* graph = dynamic_cast<quor::functions::SimulatorFunction const*>(&f);
  std::vector<RFDAGS const*> work;
  if (graph != nullptr) work.push_back(&graph->root());
  while (!work.empty()) {
    RFDAGS const* node = work.back();
    work.pop_back();
    if (node->type_ == Symbol::FUNCTION) names.insert(node->name_);
    for (RFDAGS const& child : node->children_) work.push_back(&child);
  }
  std::string shown;
  for (std::string const& name : names) {
    quor::functions::FunctionRegistryEntry const* entry = registry_.lookUpFunction(name);
    // A function with parameters has no value of its own to blame.
    if (entry == nullptr || !entry->params().empty()) continue;
    bool bad = name == text;
    if (!bad) {
      try {
        bad = !(*this)(name).ok;
      } catch (std::exception const&) {
        quor::aux::passRunLimits();
        bad = false;  // fails by itself where it is used on its own
      }
    }
    if (!bad) continue;
    shown += (shown.empty() ? " (" : ", ") + definition(name);
  }
  return shown.empty() ? shown : shown + ")";
}

}  // namespace quor::andl
