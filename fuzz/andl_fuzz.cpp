// Fuzzes the ANDL reader, and the writer on what the reader accepts.
//
// Reading drops the blanks between the tokens of an expression, so the first
// text written may join tokens that stood apart ("x y" becomes "xy", "/ *"
// starts a comment) and read back differently. From the second round on the
// text must not change: write(read(t)) == t for every t the writer made and
// the reader accepts.
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>
#include <quor/auxi/work_meter.h>

#include "read_write.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The net's ANDL text, or "" when the reader or the writer refuses it.
std::string readAndWrite(const char* data, std::size_t size) {
  return quor::fuzz::readAndWrite<quor::andl::andl_parser, quor::andl::writer>("quor_andl_fuzz",
                                                                               data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  quor::fuzz::silenceStandardError();
  std::string first = readAndWrite(reinterpret_cast<const char*>(data), size);
  if (first.empty()) return 0;
  std::string second = readAndWrite(first.data(), first.size());
  if (second.empty()) return 0;
  std::string third = readAndWrite(second.data(), second.size());
  if (third != second) {
    std::fprintf(stderr, "not a fixed point:\n%s\n----\n%s\n", second.c_str(), third.c_str());
    std::abort();
  }
  return 0;
}
