#pragma once
// Writing a net with the writer that its class or a file-name ending selects.

#include <quor/andl/net.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace quor::functions {
class FunctionRegistry;
}

namespace quor::net {

// Holds the net (shared) and the caller's function registry, which must
// outlive the writer; writers that evaluate the net's functions and constants
// register them there.
class writer {
 public:
  writer(std::shared_ptr<quor::andl::Net> net, quor::functions::FunctionRegistry& registry);

  // Writes the net by its class: an uncoloured class as ANDL, a coloured one
  // as CANDL. False, with nothing written, for a missing net or a class
  // outside both.
  // The chosen writer's exceptions pass through.
  bool operator()(std::ostream& out);

  // Writes the net with the writer of the first known ending that the whole
  // name ends with (case-sensitive), whatever the net's class; the writer
  // checks the class itself. The net goes to a new file that replaces the
  // named one only when it was written completely: on any failure the old
  // file stays as it was (quor::aux::writeReplacing). False when the file
  // cannot be made ("Error opening file <name>" on standard output), when
  // writing it failed ("Error writing file <name> (<reason>)") or when the
  // writer refused; the writer's exceptions pass through. A name without a
  // known ending throws quor::exc::WriteExc "File type not supported!". A
  // net whose text would not fit in the free space of the file system of a
  // regular (or new) target is refused before anything is written
  // (quor::exc::WriteExc giving the least size and the free space).
  bool operator()(std::string const& fileName);

 private:
  std::shared_ptr<quor::andl::Net> net_;
  quor::functions::FunctionRegistry& registry_;
};

}  // namespace quor::net
