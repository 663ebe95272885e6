// Reading and writing CANDL nets of n coloured places and n transitions, each
// transition with a guard, three arcs of tuple inscriptions and a rate; every
// guard and arc value goes through the colour-expression check once while
// reading. Throughput is reported as bytes per second; CandlScaling reads
// and writes 10^5 and 10^6 in the same run and reports the time ratios
// (linear scaling gives about 10).

#include <quor/andl/andl_builder.h>
#include <quor/candl/candl_parser.h>
#include <quor/candl/candl_writer.h>

#include "text_format_bench.h"

#include <cstddef>
#include <string>

namespace {

std::string generate(std::size_t n) {
  std::string s;
  s.reserve(n * 200);
  s += "colspn [bench]\n{\nconstants:\n  int N = 5;\n  double k = 0.01;\n\ncolorsets:\n"
       "  Num = {1..N};\n  enum Col = {a, b, c};\n  Pair = PROD(Num, Col);\n\n"
       "variables:\n  Num : x;\n  Col : c;\n\nplaces:\n";
  for (std::size_t i = 0; i < n; ++i)
    s += "  Pair p" + std::to_string(i) + " = " + std::to_string(i % 7) + "`(1, a) ++ 1`(" +
         std::to_string(i % 5 + 1) + ", b);\n";
  s += "\ntransitions:\n";
  for (std::size_t i = 0; i < n; ++i) {
    std::string const a = "p" + std::to_string(i);
    std::string const b = "p" + std::to_string((i + 1) % n);
    std::string const c = "p" + std::to_string((i + 2) % n);
    s += "  t" + std::to_string(i) + " {[x < N && c != a]}\n    : [" + a +
         " >= {(x, c)}]\n    : [" + b + " - {(x, c)}] & [" + c +
         " + {2`(x + 1, c) ++ (1, a)}]\n    : MassAction(k)\n    ;\n";
  }
  s += "}";
  return s;
}

int const registered =
    quor::bench::registerTextFormat<quor::candl::candl_parser, quor::candl::writer>("Candl",
                                                                                    generate);

}  // namespace
