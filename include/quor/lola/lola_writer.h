#pragma once
// Writing an uncoloured net as LoLA low-level net text:
//
//     PLACE p, q;
//     MARKING p:3;
//     TRANSITION t
//       CONSUME p:1;
//       PRODUCE q:2;
//
// (each transition block ends with an empty line). Markings and arc values
// are evaluated to integers as the PNML writer does (net_values); places
// whose marking text is empty or "0" are left out of the marking. The text
// is written while the net is walked, so a failure leaves what was written
// before it in the stream.

#include <quor/andl/net.h>
#include <quor/andl/net_sections.h>
#include <quor/andl/writer_shell.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace quor::lola {

// The classes PN, XPN, SPN, GSPN and XSPN are written; any other, coloured
// ones included, and a net element LoLA cannot hold are a
// quor::exc::WriteExc naming the element and the field, thrown when the
// element is reached; errors of the function language pass through.
class writer {
 public:
  // Registers the net's constants, and the functions its values need, in
  // `registry` (see quor::andl::writer_shell).
  writer(std::shared_ptr<quor::andl::Net> net, quor::functions::FunctionRegistry& registry);

  // The writer in pieces, for a net written while it is made; its head
  // registers as the constructor does.
  static std::unique_ptr<quor::andl::net_sections> sections(
      quor::functions::FunctionRegistry& registry);

  // The stream and file entries (quor::andl::writer_shell). A refused net
  // leaves the text before the refused element in the stream.
  bool operator()(std::ostream& os) const { return shell_(os); }
  bool operator()(std::string const& fileName) const { return shell_(fileName); }

 private:
  quor::andl::writer_shell shell_;
};

}  // namespace quor::lola
