#pragma once
// What the harnesses of the net text formats share: reading an input with a
// format's reader and writing the net with its writer, as the oracle of a
// fixed point.

#include <quor/andl/andl_builder.h>

#include "fuzz_input_file.h"

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace quor::fuzz {

// The readers report every error on standard error; a harness silences it
// once.
inline void silenceStandardError() {
  static bool const silenced = [] {
    std::cerr.rdbuf(nullptr);
    return true;
  }();
  (void)silenced;
}

// The text `Writer` makes of the net that `Reader` reads from the bytes, or
// "" when the reader or the writer refuses them. A writer that answers false
// on a string stream is a fault.
template <class Reader, class Writer>
std::string readAndWrite(char const* prefix, const char* data, std::size_t size) {
  std::string const& file = inputFile(prefix);
  store(file, data, size);
  quor::andl::simple_net_builder builder;
  Reader reader(&builder);
  try {
    if (!reader.parse(file)) return "";
    std::ostringstream out;
    if (!Writer(builder.get())(out)) std::abort();
    return out.str();
  } catch (std::exception const&) {
  }
  return "";
}

}  // namespace quor::fuzz
