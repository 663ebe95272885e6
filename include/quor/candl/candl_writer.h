#pragma once
// The writer of coloured nets as CANDL text.

#include <quor/andl/net.h>
#include <quor/andl/net_sections.h>
#include <quor/andl/writer_shell.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace quor::candl {

// Writes a net of a coloured class (COLPN to COLTPN) in the layout the CANDL
// reader reads back to the same net. A missing field or a wrong kind is a
// quor::exc::WriteExc naming the element class and the field, thrown when
// the element is reached; the text written before it stays in the stream.
class writer {
 public:
  explicit writer(std::shared_ptr<quor::andl::Net> net);

  // The stream and file entries (quor::andl::writer_shell).
  bool operator()(std::ostream& out) const { return shell_(out); }
  bool operator()(std::string const& file) const { return shell_(file); }

  // The writer in pieces, for a net written while it is made.
  static std::unique_ptr<quor::andl::net_sections> sections();

 private:
  quor::andl::writer_shell shell_;
};

}  // namespace quor::candl
