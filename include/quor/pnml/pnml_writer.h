#pragma once
// Writing a place/transition net as a PNML document of the standard's 2009
// grammar: one page holding the places with their initial markings, then
// each transition followed by its arcs (ids _a_1, _a_2, ... in transition and
// update order), every marking and arc weight evaluated to an integer.
//
// The ids the writer makes never clash with a place's or a transition's:
// the page's is page0, or where an element has that id the least of page1,
// page2, ... that none has; the net's is its name's, or where a place or
// transition has that id the least of net, net0, net1, ... that none has;
// the arcs' start with _a_, or where an element's id is an arc's, with the
// least of _a0_, _a1_, ... that no element's id starts with.
//
// Element ids are the names of the net, its places and its transitions,
// with every character other than a letter, a digit or "_" replaced by "_"
// and a "_" put before a leading digit (as the PNML reader reads ids), so
// that the document is valid; the name labels keep the names as they are.
//
// The document is checked and its values evaluated before the first byte
// is written, and then written piece by piece, never held in memory: a net
// that cannot be written leaves the stream untouched.

#include <quor/andl/net.h>
#include <quor/andl/net_sections.h>
#include <quor/andl/writer_shell.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace quor::pnml {

// A net that PNML cannot hold is a quor::exc::WriteExc naming the element
// and the field ("Net::output - type_ is not supported!", ...); errors of
// the function language pass through.
class writer {
 public:
  // Registers the net's constants, and the functions its values need, in
  // `registry`, which must outlive the writer; a null net makes a writer
  // that writes nothing (quor::andl::writer_shell).
  writer(std::shared_ptr<quor::andl::Net> net, quor::functions::FunctionRegistry& registry);

  // The stream entry (quor::andl::writer_shell). A refused net leaves the
  // stream untouched: the document is checked before its first byte.
  bool operator()(std::ostream& os) const { return shell_(os); }
  // The file entry (quor::andl::writer_shell).
  bool operator()(std::string const& fileName) const { return shell_(fileName); }

  // The writer in pieces, for a net written while it is made. Its head
  // registers the net's constants and functions as the constructor does;
  // unlike the stream entry, the pieces write as they check (net_sections).
  static std::unique_ptr<quor::andl::net_sections> sections(
      quor::functions::FunctionRegistry& registry);
  // The most bytes the pieces hold at once besides their output while they
  // write a net of `places` places and `transitions` transitions: the
  // fingerprints of the transitions' ids, the places by id, and a block of
  // the output read back where a fingerprint was seen before.
  static std::uint64_t sectionBytes(std::uint64_t places, std::uint64_t transitions);

  // Whether the pieces give every net unfolded from `coloured` the ids the
  // whole net would have: false where an unfolded element may take the id
  // of the net's name or of an arc, which only the whole net tells, so that
  // the whole writer must choose the net's or the arcs' ids.
  static bool streams(quor::andl::Net const& coloured);

 private:
  quor::andl::writer_shell shell_;
};

}  // namespace quor::pnml
