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
#include <quor/andl/net_values.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace quor::functions {
class FunctionRegistry;
}

namespace quor::lola {

class writer {
 public:
  // Registers the net's functions and constants in `registry`, which must
  // outlive the writer (see quor::andl::net_values). A null net makes a
  // writer that writes nothing.
  writer(std::shared_ptr<quor::andl::Net> net, quor::functions::FunctionRegistry& registry);
  ~writer();
  writer(writer const&) = delete;
  writer& operator=(writer const&) = delete;

  // False, with nothing written, without a net; false when the stream
  // failed. The classes PN, XPN, SPN, GSPN and XSPN are written; any other,
  // coloured ones included, and a net element LoLA cannot hold are a
  // quor::exc::WriteExc naming the element and the field; errors of the
  // function language pass through. Either is reported (what() and a line
  // feed on standard error) and passed on.
  bool operator()(std::ostream& os);
  // Truncates and writes the named file. False without a net (no file is
  // opened), when the file cannot be opened ("Error opening file <name>" on
  // standard output), or when writing or closing it failed.
  bool operator()(std::string const& fileName);

  // The writer in pieces, for a net written while it is made. Its head
  // registers the net's functions and constants in `registry` as the
  // constructor does.
  static std::unique_ptr<quor::andl::net_sections> sections(
      quor::functions::FunctionRegistry& registry);

 private:
  std::shared_ptr<quor::andl::Net> net_;
  quor::functions::FunctionRegistry& registry_;
  std::unique_ptr<quor::andl::net_values> values_;
};

}  // namespace quor::lola
