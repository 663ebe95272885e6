// Fuzzes the ANDL reader, and the writer on what the reader accepts.
//
// Reading drops the blanks between the tokens of an expression, so the first
// text written may join tokens that stood apart ("x y" becomes "xy", "/ *"
// starts a comment) and read back differently. From the second round on the
// text must not change: write(read(t)) == t for every t the writer made and
// the reader accepts.
//
// A second oracle, on texts that start as a P/T net of the program's own
// form does ("pn" after blanks): the reader takes such a net without the
// grammar when the whole text is of that form, and a comment put before it
// leaves it to the grammar without changing what it says; both reads give
// the same net, or both refuse.
#include <quor/andl/andl_parser.h>
#include <quor/andl/andl_writer.h>
#include <quor/auxi/work_meter.h>

#include "read_write.h"

#include <cctype>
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

// Whether the text starts, after blanks, with the word "pn".
bool startsAsPlainNet(const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n')) ++i;
  if (size - i < 2 || data[i] != 'p' || data[i + 1] != 'n') return false;
  if (size - i == 2) return true;
  char const next = data[i + 2];
  return !(std::isalnum(static_cast<unsigned char>(next)) || next == '_');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  quor::fuzz::silenceStandardError();
  auto const* const text = reinterpret_cast<const char*>(data);
  std::string first = readAndWrite(text, size);
  if (startsAsPlainNet(text, size)) {
    std::string const commented = "/**/" + std::string(text, size);
    std::string const grammar = readAndWrite(commented.data(), commented.size());
    if (first != grammar) {
      std::fprintf(stderr, "the read differs from the grammar's:\n%s\n----\n%s\n", first.c_str(),
                   grammar.c_str());
      std::abort();
    }
  }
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
