// quor: loads one net file, optionally adds mass-action scaling, and writes
// the net to a file or to standard output, reporting each stage.

#include <quor/andl/net.h>
#include <quor/auxi/log.h>
#include <quor/auxi/timer.h>
#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/function_registry.h>
#include <quor/auxi/auxi.h>
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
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

// The entry after the first one equal to `option`; null when there is none
// or the match is the last entry. A value is not withdrawn from the search,
// so "-f -u" names the file "-u" and sets the flag "-u" as well.
char* getCmdOption(char** begin, char** end, std::string const& option) {
  char** it = std::find(begin, end, option);
  if (it != end && ++it != end) return *it;
  return nullptr;
}

bool cmdOptionExists(char** begin, char** end, std::string const& option) {
  return std::find(begin, end, option) != end;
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
    for (auto const& c : *t.conditions_)
      if (c && (c->type_ == CondType::EQUAL || c->type_ == CondType::GREATER_EQUAL))
        out.push_back(c->value_);
  if (t.updates_)
    for (auto const& u : *t.updates_)
      if (u && u->type_ == UpdateType::DECREASE) out.push_back(u->value_);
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

// Binds "oo" (positive infinity) and then the constants of a "-c" text
// ("c1=v1,c2=v2,...") in `registry`, printing one line per constant. Empty
// items are dropped; an item that is not exactly one name and one value is
// refused, the items before it stay bound.
void registerConstants(char* text, quor::functions::FunctionRegistry& registry) {
  quor::functions::SIMFunctionBuilder builder(registry);
  quor::functions::BisonFunctionParser parser(builder);
  registry.registerFunction(
      "oo", builder.createConstantFunction(std::numeric_limits<double>::infinity()));
  if (text == nullptr) return;

  std::vector<std::string> items;
  quor::aux::tokenize(text, items, ",");
  for (std::string const& item : items) {
    std::vector<std::string> parts;
    quor::aux::tokenize(item, parts, "=");
    if (parts.size() != 2) throw quor::exc::ParseExc(QUOR_ORIGIN, "wrong constant definition " + item);
    std::cout << "constant name " << parts[0] << " value " << parts[1] << ";\n";
    registry.registerFunction(parts[0], quor::functions::parseFunctionString(parser, parts[1]));
  }
}

// Adds the scaling functions sf_1 .. sf_N (N the most arcs any transition
// consumes over), the constant V and, for every transition that consumes more
// than a single token, a constant sf_<transition> with its factor, which goes
// into the transition's MassAction rate. The elements are appended to the
// net's lists directly, without name checks.
void addScalingFactors(std::shared_ptr<quor::andl::Net> net) {
  assert(net && net->functions_ && net->constants_);
  std::size_t n = 0;
  if (net->transitions_)
    for (auto const& t : *net->transitions_)
      if (t) n = std::max(n, consumedMultiplicities(*t).size());

  for (std::size_t k = 1; k <= n; ++k) {
    auto f = std::make_shared<quor::andl::Function>();
    f->name_ = "sf_" + std::to_string(k);
    f->params_ = "v," + parameterNames(k);
    f->body_ = scalingBody(k);
    net->functions_->push_back(f);
  }

  net->constants_->push_back(scalingConstant("V"));

  if (!net->transitions_) return;
  static std::string const kMassAction = "MassAction(";
  for (auto const& t : *net->transitions_) {
    if (!t) continue;
    std::vector<std::string> const e = consumedMultiplicities(*t);
    if (e.empty() || (e.size() == 1 && e[0] == "1")) continue;
    std::string const factor = "sf_" + t->name_;
    std::string::size_type const at = t->function_.find(kMassAction);
    if (at != std::string::npos) t->function_.insert(at + kMassAction.size(), factor + "*");
    std::string value = "sf_" + std::to_string(e.size()) + "(V";
    for (auto const& v : e) value += "," + v;
    value += ")";
    auto c = scalingConstant(factor);
    c->values_.push_back(value);
    net->constants_->push_back(c);
  }
}

// The run itself; left out where a test compiles this file for the functions
// above.
#ifndef QUOR_CLI_NO_ENTRY
namespace {

// Why the reader dispatch could not read `fileName`; empty when a reader
// read the file and refused it, since it has said why on standard error.
std::string readFailure(std::string const& fileName) {
  std::string const head = "cannot read '" + fileName + "': ";
  if (!quor::net::reader::hasReaderFor(fileName)) return head + "unknown file type";
  errno = 0;
  if (std::FILE* f = std::fopen(fileName.c_str(), "r")) {
    std::fclose(f);
    return "";
  }
  std::string reason = "cannot open the file";
  if (errno != 0) reason += std::string(" (") + std::strerror(errno) + ")";
  return head + reason;
}

bool isColoured(quor::andl::NetType type) {
  auto const t = static_cast<std::int32_t>(type);
  return t >= 8 && t <= 15;
}

struct Options {
  char* inFile = nullptr;
  char* outFile = nullptr;
  char* constants = nullptr;
  bool unfold = false;
  bool evaluate = false;
  bool scale = false;
};

void reportError(std::string const& text) {
  std::cerr << "error while parsing\n";
  if (!text.empty()) std::cerr << text << "\n";
}

// Reads, transforms and writes the net; returns the exit status.
int run(Options const& opt) {
  quor::net::reader reader;
  std::cout << "Trying to parse " << opt.inFile << "\n";
  try {
    if (!reader(opt.inFile)) {
      reportError(readFailure(opt.inFile));
      return 1;
    }
    std::cout << "Successfully parsed \n";
    std::shared_ptr<quor::andl::Net> net = reader.get();

    if (opt.unfold && isColoured(net->type_)) {
      // Unfolding goes here: print the ruler ("\n", 41 slashes, "\n"), the
      // coloured net as CANDL and the ruler again; bind the "-c" constants in
      // a registry of its own (registerConstants); run
      // quor::unfolding::net_unfolder with opt.evaluate for both switches;
      // replace `net` by its result; report |P|, |T|, |A|, the time and the
      // ruler. The unfolder and the CANDL writer are not in the library yet.
      throw quor::exc::Exc(QUOR_ORIGIN, "unfolding coloured nets is not supported by this build");
    }

    if (opt.scale) addScalingFactors(net);

    std::cout << "Trying to write previously parsed file\n";
    quor::functions::FunctionRegistry registry;
    registerConstants(opt.constants, registry);
    quor::net::writer writer(net, registry);
    bool written;
    if (opt.outFile) {
      std::cout << "\nWriting to " << opt.outFile << "\n";
      written = writer(std::string(opt.outFile));
    } else {
      written = writer(std::cout);
    }
    std::cout << (written ? "\nSuccessfully written" : "\nError while writing") << "\n";
    return written ? 0 : 1;
  } catch (std::exception const& e) {
    reportError(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  char** const first = argv;
  char** const last = argv + argc;
  if (argc <= 1 || cmdOptionExists(first, last, "-h")) {
    help();
    return 0;
  }

  int status = 0;
  quor::aux::AutoTimer total(std::cout, "", "\nTotal processing time: ", "\n\n");
  Options opt;
  opt.inFile = getCmdOption(first, last, "-f");
  opt.outFile = getCmdOption(first, last, "-o");
  opt.constants = getCmdOption(first, last, "-c");
  opt.unfold = cmdOptionExists(first, last, "-u");
  opt.evaluate = cmdOptionExists(first, last, "-e");
  opt.scale = cmdOptionExists(first, last, "-a");
  if (cmdOptionExists(first, last, "-v")) quor::aux::loglevel() = 3;

  if (opt.inFile) status = run(opt);
  return status;
}
#endif
