// Reading and writing ANDL nets of n places and n transitions, each
// transition with three arcs and a mass-action rate. Throughput is reported
// as bytes per second; AndlScaling reads and writes 10^5 and 10^6 in the same
// run and reports the time ratios (linear scaling gives about 10).

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>

#include "text_format_bench.h"

#include <cstddef>
#include <string>

namespace {

std::string generate(std::size_t n) {
  std::string s;
  s.reserve(n * 110);
  s += "spn [bench]\n{\nconstants:\n  double k = 0.01;\n\nplaces:\n";
  for (std::size_t i = 0; i < n; ++i)
    s += "  p" + std::to_string(i) + " = " + std::to_string(i % 7) + ";\n";
  s += "\ntransitions:\n";
  for (std::size_t i = 0; i < n; ++i) {
    std::string a = "p" + std::to_string(i);
    std::string b = "p" + std::to_string((i + 1) % n);
    std::string c = "p" + std::to_string((i + 2) % n);
    s += "  t" + std::to_string(i) + "\n    : [" + a + " >= 1]\n    : [" + b + " - 1] & [" + c +
         " + 2]\n    : MassAction(k*" + a + ")\n    ;\n";
  }
  s += "}";
  return s;
}

int const registered =
    quor::bench::registerTextFormat<quor::andl::andl_parser, quor::andl::writer>("Andl", generate);

}  // namespace
