// Fuzzes the PRISM reader, and the ANDL writer on what it accepts.
//
// The oracle is that a text reads the same however the process got there:
// each input is read after a text that was accepted, again right after
// itself, and once more after a text that ends inside a block comment and
// one that fails after numbering the label "a", with unread input behind the
// error. The three reads must agree on the outcome, the error message and
// the net written as ANDL.
#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_writer.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/prism/prism_parser.h>

#include "fuzz_input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string const& inputFile() { return quor::fuzz::inputFile("quor_prism_fuzz"); }

void store(const char* data, std::size_t size) { quor::fuzz::store(inputFile(), data, size); }

// The reader's error text, or the net as ANDL text (or the writer's refusal)
// when it accepted the text.
std::string readAndWrite(const char* data, std::size_t size) {
  store(data, size);
  std::ostringstream errors;
  std::streambuf* const saved = std::cerr.rdbuf(errors.rdbuf());
  quor::andl::simple_net_builder builder;
  quor::prism::parser parser(&builder);
  bool const ok = parser.parse(inputFile());
  std::cerr.rdbuf(saved);
  if (!ok) return "refused: " + errors.str();
  if (!errors.str().empty()) std::abort();  // accepted with a complaint
  std::ostringstream out;
  try {
    if (!quor::andl::writer(builder.get())(out)) return "not written";
  } catch (quor::exc::Exc const& e) {
    return std::string("not written: ") + e.getMsg();
  }
  return out.str();
}

void readText(std::string const& text) { readAndWrite(text.data(), text.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  const char* const text = reinterpret_cast<const char*>(data);
  readText("ctmc");
  std::string const first = readAndWrite(text, size);
  std::string const again = readAndWrite(text, size);
  readText("ctmc /* a comment that never ends");
  readText("ctmc module m [a] x>0 -> 1 : true + 1 : true; [] x=~\n" + std::string(100, ' ') +
           "const int leaked = 1;");
  std::string const afterFailures = readAndWrite(text, size);
  for (std::string const* other : {&again, &afterFailures}) {
    if (*other != first) {
      std::fprintf(stderr, "the same text read differently:\n%s\n----\n%s\n", first.c_str(),
                   other->c_str());
      std::abort();
    }
  }
  return 0;
}
