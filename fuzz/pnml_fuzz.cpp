// Fuzzes the PNML reader (the XML reader beneath it included) and, on the
// place/transition nets it reads, the PNML and LoLA writers.
//
// Oracles: the program's streamed read and the whole-tree read of any input
// give the same net or the same error; and a PNML document the writer wrote
// must be read again, and writing what was read back must give the same
// document: write(read(d)) == d for every d the writer made. A symmetric
// net is only read; nothing writes it yet.
#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_writer.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/pnml/pnml_writer.h>

#include "fuzz_input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The net of `text`, read whole or streamed; null when the reader refuses
// it, `error` then its text.
std::shared_ptr<quor::andl::Net> read(std::string const& text, bool streamed = false,
                                      std::string* error = nullptr) {
  std::string const& file = quor::fuzz::inputFile("quor_pnml_fuzz");
  quor::fuzz::store(file, text.data(), text.size());
  quor::andl::simple_net_builder builder;
  quor::pnml::parser parser(&builder);
  try {
    bool const read = streamed ? parser.parseStreaming(file) : parser.parse(file);
    if (!read) std::abort();  // every failure is an exception
  } catch (std::exception const& e) {
    if (error != nullptr) *error = e.what();
    return nullptr;
  }
  return builder.get();
}

// The net as ANDL text, or the writer's refusal: enough to tell two nets
// apart.
std::string andlText(std::shared_ptr<quor::andl::Net> const& net) {
  std::ostringstream os;
  try {
    quor::andl::writer const writer(net);
    writer(os);
  } catch (std::exception const& e) {
    return os.str() + "\nrefused: " + e.what();
  }
  return os.str();
}

// The PNML document of the net, or "" when the writer refuses it.
std::string writePnml(std::shared_ptr<quor::andl::Net> const& net) {
  quor::functions::FunctionRegistry registry;
  std::ostringstream os;
  try {
    quor::pnml::writer writer(net, registry);
    if (!writer(os)) std::abort();
  } catch (std::exception const&) {
    if (!os.str().empty()) std::abort();  // a refused document writes nothing
    return "";
  }
  return os.str();
}

void writeLola(std::shared_ptr<quor::andl::Net> const& net) {
  quor::functions::FunctionRegistry registry;
  std::ostringstream os;
  try {
    quor::lola::writer writer(net, registry);
    writer(os);
  } catch (std::exception const&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  static bool quiet = [] {
    // The reader reports on both streams, the writers on standard error.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    return true;
  }();
  (void)quiet;
  std::string const text(reinterpret_cast<const char*>(data), size);
  std::string error, streamedError;
  auto net = read(text, false, &error);
  auto streamed = read(text, true, &streamedError);
  if (error != streamedError || (net == nullptr) != (streamed == nullptr) ||
      (net && andlText(net) != andlText(streamed))) {
    std::fprintf(stderr, "the streamed read differs: %s | %s\n", error.c_str(),
                 streamedError.c_str());
    std::abort();
  }
  if (!net || net->type_ != quor::andl::NetType::PN) return 0;
  writeLola(net);
  std::string const first = writePnml(net);
  if (first.empty()) return 0;
  auto back = read(first);
  if (!back) {
    std::fprintf(stderr, "the reader refuses what the writer wrote:\n%s\n", first.c_str());
    std::abort();
  }
  std::string const second = writePnml(back);
  if (second != first) {
    std::fprintf(stderr, "not a fixed point:\n%s\n----\n%s\n", first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
