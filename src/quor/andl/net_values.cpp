#include <quor/andl/net_values.h>

#include <quor/auxi/auxi.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/repr/function_argument.h>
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

bool isDigit(std::string const& text, std::size_t i) {
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The first integer literal of a function-language text above 2^53, or "".
// The function language computes in double precision, which holds every
// integer up to 2^53 exactly and rounds larger ones, so arithmetic that
// brings such a literal back into range ("99999999999999999999 % 7") would
// give a wrong count. Skips what the language's scanner does not read as a
// number: names, quoted strings, regular expressions, comments and the
// digits of real numbers.
std::string oversizedLiteral(std::string const& text) {
  std::size_t const n = text.size();
  std::size_t i = 0;
  while (i < n) {
    char const c = text[i];
    std::size_t skipTo = i + 1;
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      skipTo = text.find('\n', i);
    } else if (c == '@' && i + 1 < n && text[i + 1] == '{') {
      skipTo = text.find("}@", i + 2);
      if (skipTo != std::string::npos) skipTo += 2;
    } else if (c == '"') {
      skipTo = text.find('"', i + 1);
      if (skipTo != std::string::npos) ++skipTo;
    } else if (isNameChar(c) && !isDigit(text, i)) {
      while (skipTo < n && isNameChar(text[skipTo])) ++skipTo;
    } else if (isDigit(text, i) || (c == '.' && isDigit(text, i + 1))) {
      std::size_t const start = i;
      std::size_t k = i;
      while (isDigit(text, k)) ++k;
      bool real = false;
      if (k < n && text[k] == '.' && isDigit(text, k + 1)) {
        real = true;
        for (++k; isDigit(text, k);) ++k;
      }
      std::size_t e = k;
      if (e < n && (text[e] == 'e' || text[e] == 'E')) {
        ++e;
        if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
        if (isDigit(text, e)) {
          real = true;
          for (k = e; isDigit(text, k);) ++k;
        }
      }
      if (!real) {
        std::size_t first = start;
        while (first + 1 < k && text[first] == '0') ++first;
        std::string const digits = text.substr(first, k - first);
        if (digits.size() > 16 || (digits.size() == 16 && digits > "9007199254740992"))
          return digits;
      }
      skipTo = k;
    }
    if (skipTo == std::string::npos) break;
    i = skipTo;
  }
  return "";
}

}  // namespace

net_values::net_values(Net const& net, quor::functions::FunctionRegistry& registry)
    : registry_(registry),
      builder_(registry),
      parser_(builder_),
      plainBuilder_(noNames_),
      plainParser_(plainBuilder_) {
  using quor::functions::Function;
  using quor::functions::parseFunctionString;
  if (net.functions_) {
    for (auto const& f : *net.functions_) {
      if (!f) continue;
      // A name the registry holds keeps its entry. Parsing the head of such
      // a name would instantiate the registered entry instead of naming it.
      if (registry_.lookUpFunction(f->name_) != nullptr) continue;
      // A function without parameters has the lone name as its head; "f()"
      // is no text of the function language.
      std::string const head = blankOnly(f->params_) ? f->name_ : f->name_ + "(" + f->params_ + ")";
      std::unique_ptr<Function> h(parseFunctionString(parser_, head));
      std::unique_ptr<Function> body(parseFunctionString(parser_, f->body_));
      builder_.registerFunctionTemplate(h.get(), body.get(), true);
      body.release();  // the registry's now
      definitions_[f->name_] = "function " + f->name_ + "(" + f->params_ + ") = " + f->body_;
    }
  }
  if (net.constants_) {
    for (auto const& c : *net.constants_) {
      if (!c || c->values_.empty() || c->values_.front().empty()) continue;
      // Parsed before the look-up: a constant shadowed by a registered name
      // must still have a value that parses.
      std::unique_ptr<Function> value(parseFunctionString(parser_, c->values_.front()));
      if (registry_.lookUpFunction(c->name_) == nullptr) {
        registry_.registerFunction(c->name_, value.release());
        registry_.lookUpFunction(c->name_)->setText(c->values_.front());
        definitions_[c->name_] = "constant " + c->name_ + " = " + c->values_.front();
      }
    }
  }
}

net_values::value const& net_values::operator()(std::string const& text) {
  auto it = cache_.find(text);
  if (it == cache_.end()) it = cache_.emplace(text, evaluate(text)).first;
  return it->second;
}

net_values::value net_values::evaluate(std::string const& text) {
  using quor::functions::Function;
  using quor::functions::FunctionArgument;
  value v;
  std::unique_ptr<Function> f(quor::functions::parseFunctionString(parser_, text));
  std::string const oversized = oversizedLiteral(text);
  if (!oversized.empty()) {
    v.problem = "has the number " + oversized + ", more than double precision holds exactly";
    return v;
  }
  f->substituteFunctions(registry_);
  // An identifier left after the substitution has no value; computing it
  // would read a variable that the argument does not hold.
  std::set<std::string> names;
  f->getVariables(names);
  if (!names.empty()) {
    v.problem = "names ";
    std::string joined;
    for (auto const& n : names) joined += (joined.empty() ? "" : ", ") + n;
    v.problem += joined + ", which " + (names.size() == 1 ? "is" : "are") +
                 " neither a constant nor a function";
    return v;
  }
  std::unique_ptr<FunctionArgument> argument(f->createFunctionArgument());
  double const x = f->compute(argument.get(), 0);
  std::optional<int> const exact = quor::functions::exactInt(x);
  if (!exact) {
    v.problem = "has " + quor::functions::notAnInt(x) + culprits(text);
    return v;
  }
  v.ok = true;
  v.number = *exact;
  v.text = quor::aux::toString(v.number);
  return v;
}

std::string net_values::culprits(std::string const& text) {
  using quor::functions::Function;
  using quor::functions::RFDAGS;
  using quor::functions::Symbol;
  // The names as written: parsed without the registry, so that neither
  // constants nor functions are put in.
  std::set<std::string> names;
  try {
    std::unique_ptr<Function> f(quor::functions::parseFunctionString(plainParser_, text));
    f->getVariables(names);
    auto const* graph = dynamic_cast<quor::functions::SimulatorFunction const*>(f.get());
    std::vector<RFDAGS const*> work;
    if (graph != nullptr) work.push_back(&graph->root());
    while (!work.empty()) {
      RFDAGS const* node = work.back();
      work.pop_back();
      if (node->type_ == Symbol::FUNCTION) names.insert(node->name_);
      for (RFDAGS const& child : node->children_) work.push_back(&child);
    }
  } catch (std::exception const&) {
    return "";  // the text parsed with the registry; no names to show then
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
        bad = false;  // fails by itself where it is used on its own
      }
    }
    if (!bad) continue;
    auto const own = definitions_.find(name);
    shown +=
        (shown.empty() ? " (" : ", ") +
        (own != definitions_.end() ? own->second : quor::functions::definitionText(name, *entry));
  }
  return shown.empty() ? shown : shown + ")";
}

}  // namespace quor::andl
