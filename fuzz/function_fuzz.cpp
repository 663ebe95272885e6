// Fuzzes the function language's front end: scanner, grammar, builder and
// name resolution against a registry with constants, aliases (one pair
// forming a cycle) and templates. The builder and parser are kept across
// inputs, so state left behind by a failed parse shows up in the next one.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <quor/auxi/work_meter.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/repr/sim_function.h>

namespace qf = quor::functions;

namespace {

struct Front {
  qf::FunctionRegistry registry;
  qf::SIMFunctionBuilder builder{registry};
  qf::BisonFunctionParser parser{builder};

  Front() {
    registry.registerFunction("k", builder.createConstantFunction(2.5));
    registry.registerFunction("al", builder.createVariable("k", false));
    registry.registerFunction("cx", builder.createVariable("cy", false));
    registry.registerFunction("cy", builder.createVariable("cx", false));
    define("hill(s, v, c)", "v * s / (c + s)");
    define("lin(a)", "a + 1");
    define("twice", "2 * k");
  }

  void define(std::string const& head, std::string const& body) {
    std::unique_ptr<qf::Function> h(qf::parseFunctionString(parser, head));
    std::unique_ptr<qf::Function> b(qf::parseFunctionString(parser, body));
    builder.registerFunctionTemplate(h.get(), b.release(), true);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  static Front front;
  std::string const text(reinterpret_cast<const char*>(data), size);
  try {
    std::unique_ptr<qf::Function> f(qf::parseFunctionString(front.parser, text));
    if (f) {
      std::string printed = f->toString();
      (void)printed;
    }
  } catch (std::exception const&) {
    // Every refusal is an exception; only crashes, hangs and leaks matter here.
  }
  return 0;
}
