#pragma once
// The frame every net writer has around its format's own text code: the
// stream entry and the file entry, and for the formats whose text holds
// computed values (PNML, LoLA) the values of the net's marking and arc
// texts. A format's writer holds a writer_shell made with the function that
// writes the whole net, passes its entries on to it, and adds its pieces for
// a net written while it is made (net_sections).

#include <quor/andl/net.h>
#include <quor/andl/net_values.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace quor::functions {
class FunctionRegistry;
}

namespace quor::andl {

class writer_shell {
 public:
  // Writes the whole net to the stream. `values` is null for a shell made
  // without a registry, else the net's values, forgotten before each write
  // so that it sees the registry as it is.
  using text_writer = void (*)(std::ostream& os, Net const& net, net_values* values);

  writer_shell(std::shared_ptr<Net> net, text_writer text);
  // Also registers the net's constants in `registry`, which must outlive
  // the shell, and checks its functions, which are registered there when
  // a value written needs them (see net_values); errors of the function
  // language pass through.
  writer_shell(std::shared_ptr<Net> net, functions::FunctionRegistry& registry, text_writer text);
  ~writer_shell();
  writer_shell(writer_shell const&) = delete;
  writer_shell& operator=(writer_shell const&) = delete;

  // False, with nothing written, without a net. Otherwise writes the net;
  // an exception on the way (a quor::exc::WriteExc naming the element and
  // the field, an error of the function language, a ":"-joined list met
  // with an already failed stream) is reported (what() and a line feed on
  // standard error) and passed on. Else flushes the stream and answers
  // whether everything went into it.
  bool operator()(std::ostream& os) const;
  // Writes the named file, replacing it only once the whole net was written
  // (quor::aux::writeReplacing): on any failure the old file stays as it
  // was. False without a net (the file is not touched), when the file
  // cannot be made ("Error opening file <name>" on standard output), or
  // when writing it failed; exceptions as for a stream.
  bool operator()(std::string const& file) const;

 private:
  std::shared_ptr<Net> net_;
  std::unique_ptr<net_values> values_;
  text_writer text_;
};

}  // namespace quor::andl
