#pragma once
// The writer of coloured nets as CANDL text.

#include <quor/andl/net.h>
#include <quor/andl/net_sections.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

namespace quor::candl {

// Writes a net of a coloured class (COLPN to COLTPN) in the layout the CANDL
// reader reads back to the same net. A missing field or a wrong kind is a
// quor::exc::WriteExc naming the element class and the field, thrown when
// the element is reached; the text written before it stays in the stream.
class writer {
 public:
  explicit writer(std::shared_ptr<quor::andl::Net> net) : net_(std::move(net)) {}

  // False when there is no net (nothing is written) or the stream failed
  // while writing. An exception is reported (what() and a line feed on
  // standard error) and thrown on.
  bool operator()(std::ostream& out) const;
  // Writes the named file, replacing it only once the whole net was written
  // (quor::aux::writeReplacing): on any failure the old file stays as it
  // was. False when there is no net (the file is not touched), when the file
  // cannot be made ("Error opening file <name>" on standard output), or when
  // writing it failed.
  bool operator()(std::string const& file) const;

  // The writer in pieces, for a net written while it is made.
  static std::unique_ptr<quor::andl::net_sections> sections();

 private:
  std::shared_ptr<quor::andl::Net> net_;
};

}  // namespace quor::candl
