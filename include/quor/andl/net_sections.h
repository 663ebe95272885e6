#pragma once
// A net writer cut at the places where a net that is still being made can
// be written: the text before the places, the places (with whatever lies
// between them and the transitions), one transition at a time, and the rest.
//
// An unfolded net's transitions are known long before its places are (which
// places no arc touches shows only at the end), so a writer of such a net
// writes the transitions first, after room for the places, and the places
// last (quor::net::unfolding_writer). Called in the order head, places,
// transitions, tail on one stream, the pieces give the text the writer's
// own stream entry gives for the whole net.
//
// Each piece checks what it writes and throws the writer's own
// quor::exc::WriteExc (or a function-language error) as the whole-net
// writer would at that element. A piece that throws leaves part of its text
// in the output.

#include <quor/andl/net.h>
#include <quor/auxi/out_buffer.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <vector>

namespace quor::andl {

class net_sections {
 public:
  virtual ~net_sections() = default;

  // Checks the net's own fields (name, class, functions, constants) and
  // writes what comes before the places.
  virtual void head(aux::OutBuffer& out, Net const& net) = 0;
  // Writes the places, in this order, and the text between them and the
  // transitions (the observers of `net`).
  virtual void places(aux::OutBuffer& out, Net const& net,
                      std::vector<Place const*> const& places) = 0;
  // Checks and writes the next transition with its arcs. Its arcs are not
  // checked against the places: a net written while it is made names only
  // its own places.
  virtual void transition(aux::OutBuffer& out, Transition const& transition) = 0;
  // Writes what follows the last transition.
  virtual void tail(aux::OutBuffer& out, Net const& net) = 0;

  // For a net whose transitions come before its places: every place that
  // may be written, before the first transition. The vector must stay
  // until places() has run.
  virtual void expect(std::vector<Place const*> const&) {}
  // For such a net: whether `text` is part of what its transitions wrote
  // so far, for a check that a fingerprint cannot settle on its own.
  virtual void lookBack(std::function<bool(std::string_view)>) {}
  // After places(), for such a net: the number (from 0) of the first
  // transition that fails a check that needed the places, with its error;
  // kNone when none does.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  virtual std::size_t lateFailure(std::exception_ptr&) { return kNone; }
};

}  // namespace quor::andl
