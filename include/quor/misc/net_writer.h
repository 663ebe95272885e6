#pragma once
// Writing a net with the writer that its class or a file-name ending selects.

#include <quor/andl/net.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace quor::functions {
class FunctionRegistry;
}

namespace quor::net {

// Holds the net (shared) and the caller's function registry, which must
// outlive the writer; writers that evaluate the net's values register there
// its constants and the functions those values need.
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

// Whether writer(fileName) chooses a writer that computes the net's
// functions and constants (LoLA, PNML: it registers them and holds a graph
// of each); false for a name without a known ending.
bool computesValues(std::string const& fileName);

// Whether writer(fileName) writes the transitions' rates and the net's
// functions (ANDL, CANDL); LoLA and PNML write neither. True for a name
// without a known ending.
bool writesRates(std::string const& fileName);

// Refuses (quor::exc::WriteExc) a net of class `type` that the writer
// writer(fileName) chooses cannot hold (ANDL holds pn .. tpn, CANDL colpn ..
// coltpn, LoLA pn .. xspn, PNML pn), so
// that a run can refuse it before the work of unfolding it. A name without
// a known ending passes: the writer refuses it itself.
void checkClass(std::string const& fileName, quor::andl::NetType type);

// Writes an unfolded net to a file while the unfolder makes it, so that the
// net never has to be held whole: the transitions go to the new file as they
// come, after room for the text before them, and the places (known only at
// the end) into that room when the net is done. The file written, the
// messages, the exceptions and their order are those of writer(fileName) on
// the whole net: a failure of the writer is kept until finish(), where the
// whole-net writer would have met it, so that the unfolding itself still
// reports its own errors first.
//
//     unfolding_writer out(fileName, registry);
//     if (out.ready() && out.streams(coloured)) {
//       unfolder.setSink(...out.begin / out.transition...);
//       unfold(...); out.finish(*unfolder.result()); }
//
// One thread; the registry must outlive the object.
class unfolding_writer {
 public:
  // Chooses the writer by the name's ending, as writer does, and makes the
  // new file beside the target.
  unfolding_writer(std::string const& fileName, quor::functions::FunctionRegistry& registry);
  ~unfolding_writer();
  unfolding_writer(unfolding_writer const&) = delete;
  unfolding_writer& operator=(unfolding_writer const&) = delete;

  // False when the name has no known ending, when the target is no regular
  // file (a device, a pipe; told by stat, without opening it, so that it is
  // opened once, by writer) or when the new file cannot be made: the caller
  // then writes the whole net with writer, which reports each case.
  bool ready() const;
  // False when the writer cannot write every net unfolded from `coloured`
  // as it is made (PNML: an unfolded element may take the id of the net's
  // name or of an arc, and the writer then chooses other ids, which only
  // the whole net tells): the caller then writes the whole net with writer.
  bool streams(quor::andl::Net const& coloured) const;

  // The most bytes the writer holds at once while it writes an unfolded
  // net of `places` places and `transitions` transitions, besides the
  // transition it is given: its blocks of output and what the format
  // keeps of the places and transitions written (PNML: fingerprints of
  // their ids), for the unfolder's memory estimate.
  std::uint64_t heldBytes(std::uint64_t places, std::uint64_t transitions) const;

  // Before the first transition: the net without places and transitions
  // (name, class, constants) and every place that may be written, in
  // order. Both must stay until finish() has returned.
  void begin(quor::andl::Net const& head, std::vector<quor::andl::Place const*> const& places);
  // The next transition with its arcs.
  void transition(quor::andl::Transition const& transition);
  // Completes the file with the places of `net` (the unfolded net without
  // its transitions) and replaces the target with it: as writer(fileName)
  // on the whole net, the same result, messages and exceptions. Call once.
  bool finish(quor::andl::Net const& net);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quor::net
