#pragma once
// Helpers of the PNML tests: documents around a few elements, read through
// a temporary file with the reader's console output captured.

#include "../xml/xml_test_util.h"

#include <quor/andl/andl_builder.h>
#include <quor/pnml/pnml_parser.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quor::pnml::test {

using quor::andl::test::TempFile;

std::string const kPtType = "http://www.pnml.org/version-2009/grammar/ptnet";
std::string const kSymmetricType = "http://www.pnml.org/version-2009/grammar/symmetricnet";

// A place/transition net named n whose one page holds `page`.
inline std::string ptNet(std::string const& page) {
  return "<?xml version=\"1.0\"?>\n<pnml xmlns=\"http://www.pnml.org/version-2009/grammar/pnml\">"
         "<net id=\"n\" type=\"" +
         kPtType + "\"><page id=\"g\">" + page + "</page></net></pnml>";
}

// A symmetric net with the declarations `declarations` and one page.
inline std::string symmetricNet(std::string const& declarations, std::string const& page) {
  return "<pnml><net id=\"s\" type=\"" + kSymmetricType + "\"><page id=\"g\">" + page +
         "</page><declaration><structure><declarations>" + declarations +
         "</declarations></structure></declaration></net></pnml>";
}

// What one read did: the net, or the error, and the console output.
struct Read {
  std::shared_ptr<quor::andl::simple_net_builder> builder;
  std::shared_ptr<quor::andl::Net> net;
  std::string error;  // the exception's text from the display name on; "" without one
  std::string out;
  std::string err;
};

// Asserts nothing itself, so that it may run on a thread of its own
// (quor::test::onSmallStack): a false return is an error text.
// With `streamed`, through the read that need not hold the whole tree.
inline Read readFile(std::string const& path, bool streamed = false) {
  Read r;
  r.builder = std::make_shared<quor::andl::simple_net_builder>();
  parser p(r.builder.get());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    if (!(streamed ? p.parseStreaming(path) : p.parse(path))) r.error = "parse returned false";
  } catch (quor::exc::Exc const& e) {
    std::string const what = e.what();
    r.error = what.substr(what.find(": ") + 2);
  }
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  r.net = r.builder->get();
  return r;
}

// The temporary file's name reads "doc.pnml" in the error texts.
inline Read readPnml(std::string const& document, bool streamed = false) {
  TempFile f(document);
  Read r = readFile(f.path(), streamed);
  for (std::string* text : {&r.error, &r.err})
    for (auto at = text->find(f.path()); at != std::string::npos; at = text->find(f.path()))
      text->replace(at, f.path().size(), "doc.pnml");
  return r;
}

}  // namespace quor::pnml::test
