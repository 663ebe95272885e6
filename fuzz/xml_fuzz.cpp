// Fuzzes the XML reader, and the XML writer on every tree the reader makes.
//
// Oracle: every document the writer writes must be read again (the writer
// escapes what would break it), and from the second round on the tree must
// not change. The first round may change it: two texts in a row come back
// as one, and white space other than the XML blanks at the ends of a text is
// trimmed away by the reader.
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_parser.h>
#include <quor/xml/xml_writer.h>

#include "fuzz_input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

namespace {

std::string dump(quor::xml::midi_xml const& e) {
  std::string s = "<" + e.name_;
  for (auto const& a : e.attributes_) s += " " + a.name_ + "='" + a.value_ + "'";
  s += ">";
  for (auto const& n : e.children_) {
    if (n.element_) s += dump(*n.element_);
    if (n.text_) s += "[" + *n.text_ + "]";
  }
  return s + "</" + e.name_ + ">";
}

// Reads `text`; null when the reader refuses it.
std::shared_ptr<quor::xml::midi_xml> read(std::string const& text) {
  std::string const& file = quor::fuzz::inputFile("quor_xml_fuzz");
  quor::fuzz::store(file, text.data(), text.size());
  quor::xml::xml_parser parser;
  try {
    parser.parse(file);
  } catch (quor::exc::Exc const&) {
    return nullptr;
  }
  return parser.root_;
}

std::string write(std::shared_ptr<quor::xml::midi_xml> const& root) {
  std::ostringstream os;
  if (!quor::xml::writer(root)(os)) std::abort();
  return os.str();
}

// A written document that the reader refuses is a fault of the writer.
std::shared_ptr<quor::xml::midi_xml> reread(std::string const& document) {
  auto root = read(document);
  if (!root) {
    std::fprintf(stderr, "the reader refuses what the writer wrote:\n%s\n", document.c_str());
    std::abort();
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  auto first = read(std::string(reinterpret_cast<const char*>(data), size));
  if (!first) return 0;
  auto second = reread(write(first));
  std::string const written = write(second);
  auto third = reread(written);
  if (dump(*second) != dump(*third)) {
    std::fprintf(stderr, "not a fixed point:\n%s\n----\n%s\n", dump(*second).c_str(),
                 dump(*third).c_str());
    std::abort();
  }
  return 0;
}
