// Fuzzes the CANDL reader, and the writer on what the reader accepts.
//
// Whatever the reader accepts, the writer writes in a form that reads back
// to the same net: the text written from a net read back from the written
// text is the text written first, byte for byte (write(read(w)) == w for
// w = write(read(t))). Expression texts keep a blank wherever gluing their
// tokens would read differently, so this holds from the first round on.
#include <quor/auxi/work_meter.h>
#include <quor/candl/candl_parser.h>
#include <quor/candl/candl_writer.h>

#include "read_write.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string readAndWrite(const char* data, std::size_t size) {
  return quor::fuzz::readAndWrite<quor::candl::candl_parser, quor::candl::writer>("quor_candl_fuzz",
                                                                                  data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  quor::fuzz::silenceStandardError();
  std::string const first = readAndWrite(reinterpret_cast<const char*>(data), size);
  if (first.empty()) return 0;
  std::string const second = readAndWrite(first.data(), first.size());
  if (second != first) {
    std::fprintf(stderr, "not a fixed point:\n%s\n----\n%s\n", first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
