// The program's own operations: help, option look-up, constant binding and
// mass-action scaling. The run that uses them is in quor.cpp; these live
// apart so that the program and its tests link the one compiled copy.

#include "main/main.h"

#include <quor/auxi/activity.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/name_hash.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/registry_values.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

void help() {
  std::cout << "Test program:\n"
            << "options:\n"
            << "\t-h\tshow help\n"
            << "\t-f\tload file (andl, candl, pnml, prism)\n"
            << "\t-o\tsave file (andl, candl, lola)\n"
            << "\t-c\tspecify constant values: c1=value_1,c2=value_2,...\n"
            << "\t-u\tunfold coloured net\n"
            << "\t-e\tevaluate value expressions (tokens, multiplicity) while unfolding\n"
            << "\t-a\tadd scaling factors for massaction kinetics\n"
            << "\t-v\tverbose output\n"
            << "\n";
}

char* getCmdOption(char** begin, char** end, std::string const& option) {
  char** it = std::find(begin, end, option);
  if (it != end && ++it != end) return *it;
  return nullptr;
}

bool cmdOptionExists(char** begin, char** end, std::string const& option) {
  return std::find(begin, end, option) != end;
}

std::string optionError(char** begin, char** end) {
  struct ValueOption {
    char const* option;
    char const* value;
  };
  static ValueOption const valueOptions[] = {
      {"-f", "the file to read"},
      {"-o", "the file to write"},
      {"-c", "the constants, c1=value_1,c2=value_2,..."},
  };
  for (auto const& v : valueOptions)
    if (cmdOptionExists(begin, end, v.option) && getCmdOption(begin, end, v.option) == nullptr)
      return std::string("option ") + v.option + " needs a value: " + v.value;
  if (!cmdOptionExists(begin, end, "-f"))
    return "no net to read: name its file with -f (-h shows the options)";
  return "";
}

bool readFigure(char const* text, std::uint64_t& value) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  char const* at = text;
  for (; *at >= '0' && *at <= '9'; ++at) {
    auto const digit = static_cast<std::uint64_t>(*at - '0');
    n = n > (top - digit) / 10 ? top : n * 10 + digit;
  }
  if (at == text) return false;
  std::uint64_t scale = 1;
  if (*at == 'K' || *at == 'M' || *at == 'G') {
    scale = *at == 'K'   ? std::uint64_t{1} << 10
            : *at == 'M' ? std::uint64_t{1} << 20
                         : std::uint64_t{1} << 30;
    ++at;
  }
  if (*at != '\0' || n == 0) return false;
  value = n > top / scale ? top : n * scale;
  return true;
}

std::string shownFigure(char const* text) {
  static char const hex[] = "0123456789ABCDEF";
  std::string shown;
  for (char const* at = text; *at != '\0'; ++at) {
    auto const c = static_cast<unsigned char>(*at);
    if (c >= 0x20 && c < 0x7f)
      shown += static_cast<char>(c);
    else
      shown += std::string("\\x") + hex[c >> 4] + hex[c & 0xf];
  }
  return shown;
}

namespace {

// The multiplicities a transition consumes, in the order the scaling factor
// lists them: values of EQUAL and GREATER_EQUAL conditions, then values of
// DECREASE updates. Null lists and null entries contribute nothing.
std::vector<std::string> consumedMultiplicities(quor::andl::Transition const& t) {
  using quor::andl::CondType;
  using quor::andl::UpdateType;
  std::vector<std::string> out;
  if (t.conditions_)
    for (auto const& c : *t.conditions_) {
      quor::aux::work::tick(quor::aux::work::kElementPass);
      if (c && (c->type_ == CondType::EQUAL || c->type_ == CondType::GREATER_EQUAL))
        out.push_back(c->value_);
    }
  if (t.updates_)
    for (auto const& u : *t.updates_) {
      quor::aux::work::tick(quor::aux::work::kElementPass);
      if (u && u->type_ == UpdateType::DECREASE) out.push_back(u->value_);
    }
  return out;
}

// "e1,e2,...,ej".
std::string parameterNames(std::size_t j) {
  std::string s = "e1";
  for (std::size_t i = 2; i <= j; ++i) s += ",e" + std::to_string(i);
  return s;
}

// The body of sf_k: sf_k scales a mass-action rate for k consumed arcs, built
// on sf_(k-1).
std::string scalingBody(std::size_t k) {
  if (k == 1) return "v/(e1*binomial(v,e1))";
  std::string middle =
      k == 2 ? "e1)*e1" : parameterNames(k - 1) + ")*max(" + parameterNames(k - 1) + ")";
  std::string const ks = std::to_string(k);
  return "sf_" + std::to_string(k - 1) + "(v," + middle + "/(max(" + parameterNames(k) +
         ")*binomial(v,e" + ks + "))";
}

std::shared_ptr<quor::andl::Constant> scalingConstant(std::string const& name) {
  auto c = std::make_shared<quor::andl::Constant>();
  c->type_ = quor::andl::ConstantType::DOUBLE;
  c->name_ = name;
  c->group_ = "scaling";
  return c;
}

}  // namespace

void registerConstants(char* text, quor::functions::FunctionRegistry& registry) {
  quor::functions::SIMFunctionBuilder builder(registry);
  // Values are kept as written, naming the constants they use, which are
  // computed once where a value is needed (quor::functions::RegistryValues):
  // a value put in at every mention costs as much as its uses.
  builder.setSubstituteConstants(false);
  quor::functions::BisonFunctionParser parser(builder);
  registry.registerFunction(
      "oo", builder.createConstantFunction(std::numeric_limits<double>::infinity()));
  if (text == nullptr) return;

  std::vector<std::string> items;
  quor::aux::tokenize(text, items, ",");
  std::vector<std::string> names;
  for (std::string const& item : items) {
    std::vector<std::string> parts;
    quor::aux::tokenize(item, parts, "=");
    if (parts.size() != 2)
      throw quor::exc::ParseExc(QUOR_ORIGIN, "wrong constant definition " + item);
    std::cout << "constant name " << parts[0] << " value " << parts[1] << ";\n";
    quor::aux::activity const doing("reading the constant ", parts[0]);
    registry.registerFunction(parts[0], quor::functions::parseFunctionString(parser, parts[1]));
    // Kept as given: a net written with the binding shows this text, and a
    // refused value is reported with it.
    quor::functions::FunctionRegistryEntry* entry = registry.lookUpFunction(parts[0]);
    entry->setText(parts[1]);
    entry->setOrigin("given with -c");
    names.push_back(parts[0]);
  }
  // Bindings that name each other in a circle have no value.
  quor::functions::RegistryValues values(registry);
  for (std::string const& name : names) values.checkCycles(name);
}

namespace {

// " at line N" where the definition's line is known.
std::string atLine(int line) { return line > 0 ? " at line " + std::to_string(line) : ""; }

// The name `name`, which -a adds as a `what`, is the net's `kind` already,
// and not as -a makes it: writing both would give a net that reads back
// as neither.
[[noreturn]] void scalingNameTaken(char const* what, std::string const& name, char const* kind,
                                   int line) {
  throw quor::exc::Exc(QUOR_ORIGIN,
                       std::string("-a adds the ") + what + " " + name + ", which the net defines" +
                           (kind != nullptr ? std::string(" as a ") + kind : "") + atLine(line));
}

}  // namespace

void addScalingFactors(std::shared_ptr<quor::andl::Net> net) {
  using quor::andl::Constant;
  using quor::andl::Function;
  assert(net && net->functions_ && net->constants_);
  static std::string const whole;
  quor::aux::activity const doing("adding scaling factors", whole);
  // The definitions the net has, by name: the first of a name counts.
  std::unordered_map<std::string, Function const*, quor::aux::NameHash> functions;
  for (auto const& f : *net->functions_) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    if (f) functions.emplace(f->name_, f.get());
  }
  std::unordered_map<std::string, Constant const*, quor::aux::NameHash> constants;
  for (auto const& c : *net->constants_) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    if (c) constants.emplace(c->name_, c.get());
  }
  auto const functionOf = [&functions](std::string const& name) -> Function const* {
    auto const it = functions.find(name);
    return it == functions.end() ? nullptr : it->second;
  };
  auto const constantOf = [&constants](std::string const& name) -> Constant const* {
    auto const it = constants.find(name);
    return it == constants.end() ? nullptr : it->second;
  };

  // Everything is checked before the net changes: a refused net is left
  // as it was. A definition the net has exactly as -a makes it (a net
  // scaled before) is kept, not made twice; the net's V is the volume
  // its user gave, whatever its value.
  std::size_t n = 0;
  if (net->transitions_)
    for (auto const& t : *net->transitions_) {
      quor::aux::work::tick(quor::aux::work::kElementPass);
      if (t) n = std::max(n, consumedMultiplicities(*t).size());
    }

  std::vector<std::shared_ptr<Function>> added;
  for (std::size_t k = 1; k <= n; ++k) {
    auto f = std::make_shared<Function>();
    f->name_ = "sf_" + std::to_string(k);
    f->params_ = "v," + parameterNames(k);
    f->body_ = scalingBody(k);
    quor::aux::work::chars(f->params_.size() + f->body_.size());
    if (Constant const* c = constantOf(f->name_))
      scalingNameTaken("function", f->name_, "constant", c->line_);
    if (Function const* own = functionOf(f->name_)) {
      if (quor::aux::withoutSpace(own->params_) != f->params_ ||
          quor::aux::withoutSpace(own->body_) != f->body_)
        scalingNameTaken("function", f->name_, nullptr, own->line_);
      continue;
    }
    added.push_back(std::move(f));
  }

  if (Function const* f = functionOf("V")) scalingNameTaken("constant", "V", "function", f->line_);
  bool const addVolume = constantOf("V") == nullptr;

  struct Factor {
    quor::andl::Transition* transition;
    std::shared_ptr<Constant> constant;  // null where the net has it
  };
  std::vector<Factor> factors;
  if (net->transitions_)
    for (auto const& t : *net->transitions_) {
      quor::aux::work::tick(quor::aux::work::kElementPass);
      if (!t) continue;
      std::vector<std::string> const e = consumedMultiplicities(*t);
      if (e.empty() || (e.size() == 1 && e[0] == "1")) continue;
      std::string const name = "sf_" + t->name_;
      std::string value = "sf_" + std::to_string(e.size()) + "(V";
      for (auto const& v : e) value += "," + v;
      value += ")";
      quor::aux::work::chars(value.size());
      if (Function const* f = functionOf(name))
        scalingNameTaken("constant", name, "function", f->line_);
      std::shared_ptr<Constant> c;
      if (Constant const* own = constantOf(name)) {
        bool same = own->type_ == quor::andl::ConstantType::DOUBLE && !own->values_.empty();
        for (std::string const& v : own->values_) {
          quor::aux::work::chars(v.size() + value.size());
          same = same && quor::aux::withoutSpace(v) == quor::aux::withoutSpace(value);
        }
        if (!same) scalingNameTaken("constant", name, nullptr, own->line_);
      } else {
        c = scalingConstant(name);
        c->values_.push_back(value);
      }
      factors.push_back(Factor{t.get(), std::move(c)});
    }

  for (auto& f : added) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    net->functions_->push_back(std::move(f));
  }
  if (addVolume) net->constants_->push_back(scalingConstant("V"));
  static std::string const kMassAction = "MassAction(";
  for (Factor& f : factors) {
    std::string const factor = "sf_" + f.transition->name_ + "*";
    quor::aux::work::chars(factor.size() + f.transition->function_.size());
    std::string& rate = f.transition->function_;
    std::string::size_type const at = rate.find(kMassAction);
    // A rate scaled before holds the factor already.
    if (at != std::string::npos &&
        rate.compare(at + kMassAction.size(), factor.size(), factor) != 0)
      rate.insert(at + kMassAction.size(), factor);
    if (f.constant) net->constants_->push_back(std::move(f.constant));
  }
}
