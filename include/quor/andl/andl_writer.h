#pragma once
// The writer of uncoloured nets as ANDL text.

#include <quor/andl/net.h>
#include <quor/andl/net_sections.h>
#include <quor/andl/writer_shell.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace quor::andl {

// Writes what ANDL can express (no colour sets, variables, colour functions,
// place colour sets or guards). A missing or wrong field is a
// quor::exc::WriteExc naming the element class and the field; the text
// written before it stays in the stream.
class writer {
 public:
  explicit writer(std::shared_ptr<Net> net);

  // The stream and file entries (writer_shell).
  bool operator()(std::ostream& out) const { return shell_(out); }
  bool operator()(std::string const& file) const { return shell_(file); }

  // The writer in pieces, for a net written while it is made.
  static std::unique_ptr<net_sections> sections();

 private:
  writer_shell shell_;
};

}  // namespace quor::andl
