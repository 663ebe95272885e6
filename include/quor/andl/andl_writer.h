#pragma once
// The writer of uncoloured nets as ANDL text.

#include <quor/andl/net.h>
#include <quor/andl/net_sections.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

namespace quor::andl {

// Writes what ANDL can express (no colour sets, variables, colour functions,
// place colour sets or guards). A missing or wrong field is a
// quor::exc::WriteExc naming the element class and the field; the text
// written before it stays in the stream.
class writer {
 public:
  explicit writer(std::shared_ptr<Net> net) : net_(std::move(net)) {}

  // False when there is no net or the stream failed while writing. An
  // exception (a missing field, or a ":"-joined list met with an already
  // failed stream) is reported (what() and a line feed on standard error)
  // and thrown on.
  bool operator()(std::ostream& out) const;
  // Writes the named file, replacing it only once the whole net was written
  // (quor::aux::writeReplacing): on any failure the old file stays as it
  // was. False when there is no net, when the file cannot be made ("Error
  // opening file <name>" on standard output), or when writing it failed.
  bool operator()(std::string const& file) const;

  // The writer in pieces, for a net written while it is made.
  static std::unique_ptr<net_sections> sections();

 private:
  std::shared_ptr<Net> net_;
};

}  // namespace quor::andl
