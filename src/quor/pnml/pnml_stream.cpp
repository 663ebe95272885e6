// Reading a place/transition net from PNML without its whole tree
// (parser::parseStreaming).
//
// The document is read as a stream of elements (xml_parser with an
// element_consumer): each place, transition, arc and tool-specific element
// of a place/transition net is walked by the whole-tree read's walk
// (pnml_walk.h) once it is complete, and released; the document's tree is
// never held. The net comes out as the whole-tree walk makes it, whatever
// the order of a page's children:
//
// - The walk reads the pages of a net or a page (a "container") first, each
//   whole, then its places, transitions, arcs and tool-specific elements,
//   each kind in document order. Containers end in that order, so each one
//   keeps its own places, transitions and units until it ends, and hands
//   them on then.
// - The walk resolves an arc against the transitions it has read before
//   the arc: those of the containers that ended before the arc's own, and
//   all of its own container's. An arc whose transition is seen so already
//   is made at once; an arc that names none yet waits, as text, until its
//   container ends, and so does every later arc of a transition that one of
//   the waiting arcs may name, so that the arcs of each transition keep
//   their order.
// - The checks of the whole document come first, as in the whole-tree read:
//   a net element out of place and a second net are refused where they
//   start (of the elements whose content is skipped, the XML reader still
//   tells the names), and the ids of the net elements are kept as 64-bit
//   fingerprints, whose repeats a second read over the stream names (or
//   finds to be different ids).
//
// This first read keeps little. When it meets an error of the walk, a
// transition that an arc made at once took for a place, or a page after
// arcs made at once in its container, it reads on only for the document's
// own checks, and the stream is read again with every arc waiting for the
// end of its container: that read makes the net, and the error at its place
// in the walk, exactly. The whole tree is read only for what the stream does
// not read: a symmetric net, and a root that holds other elements than
// nets. Memory that runs out ends the read; it never starts another one.
//
// Every error of the document this read reports comes from the walk or the
// document's checks (pnml_walk.h), or from the XML reader, and is passed on
// as it is: it throws none of its own (GiveUp never leaves the read), so
// that both reads report a fault alike.
//
// The parts of the read are files of their own: the state of one read of
// the stream (pnml_stream.h), its answers to the XML events
// (pnml_stream_events.cpp), the read of a plain document
// (pnml_plain_read.cpp) and the naming of a repeated id
// (pnml_stream_ids.cpp). This file runs them in turn.

#include <quor/pnml/pnml_parser.h>

#include <quor/auxi/activity.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/read_file.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_parser.h>
#include <quor/xml/xml_plain.h>

#include "quor/pnml/pnml_stream.h"
#include "quor/pnml/pnml_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace quor::pnml {

using quor::andl::builder;
using quor::xml::midi_xml;
using namespace detail;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A read that fails, giving up included, leaves the class and the walk as
// they were. A destructor restores them rather than a handler that throws
// again: that would unwind every coloured document twice.
struct Undo {
  bool const wasColored;
  bool done = false;
  ~Undo() {
    if (done) return;
    colored = wasColored;
    walk.reset(std::string());
  }
};

}  // namespace

namespace detail {

PlainReads plainReads = PlainReads::Try;
std::size_t plainDocuments = 0;

}  // namespace detail

bool parser::parseStreaming(std::string const& file) {
  quor::aux::work::Run const workRun;
  bool const wasColored = colored;
  lookupTrans.clear();
  // Reads the stream into `s`; false when it gave up for the whole-tree
  // read. An error of the XML, or exhausted memory, ends the read as the
  // whole-tree read would end it.
  auto read = [&](PtStream& s) {
    walk.reset(file);
    walk.arcs = s.sink();
    try {
      Undo undo{wasColored};
      quor::xml::xml_parser xml;
      xml.parse(file, s);
      undo.done = true;
    } catch (...) {
      // A limit that came after the stream gave up still ends the run.
      quor::aux::passRunLimits();
      if (!s.gaveUp()) throw;
      return false;
    }
    walk.arcs = nullptr;
    return true;
  };
  // Reads a plain document into `s`; false, leaving the class and the walk
  // as they were, when the read gave up or could not start.
  auto readPlain = [&](PtStream& s) {
    if (plainReads != PlainReads::Try) return false;
    walk.reset(file);
    Undo undo{wasColored};
    std::unique_ptr<std::FILE, FileCloser> in(quor::aux::openInput(file));
    if (!in) return false;
    quor::xml::plain_reader r(in.get());
    quor::aux::activity const doing("reading ", file, r.line());
    try {
      // The places and transitions are made in an arena of their own: a
      // read that gives up hands its memory back with them, and one that
      // does not hands them to the net, which keeps the arena.
      quor::andl::net_arena* const arena = quor::andl::net_arena::make();
      quor::andl::net_allocator<char> memory(arena);
      arena->release();
      undo.done =
          readPlainDocument(r, s, std::move(memory)) && !s.again() &&
          repeatedPrints(s.prints()).empty() &&
          std::all_of(walk.unresolved.begin(), walk.unresolved.end(),
                      [](Walk::PlaceEnd const& end) { return walk.places.count(end.place); });
    } catch (quor::aux::memory_exhausted const&) {
      // limits: thrown on as it is: the read ends.
      throw;
    } catch (std::bad_alloc const&) {
      // limits: thrown on as out_of_memory, as the XML reader throws it.
      throw quor::xml::out_of_memory(QUOR_ORIGIN, "out of memory while reading " + file +
                                                      " at line " + std::to_string(*r.line()));
    }
    if (undo.done) ++plainDocuments;
    return undo.done;
  };
  auto report = [&](PtStream& s, std::exception_ptr error) {
    std::cout << "parse successfull\n";
    // The net is handed to the builder once the document is read: memory
    // that runs out then runs out while reading the file.
    quor::aux::activity const doing("reading ", file);
    reportBuilding([&] {
      if (error) std::rethrow_exception(error);
      s.build(builder_);
    });
    return true;
  };

  // A stream is made for a read from the document's first line: memory
  // that runs out while it is made runs out while reading the file there.
  auto stream = [&](PtStream::Mode mode) {
    int const firstLine = 1;
    quor::aux::activity const doing("reading ", file, &firstLine);
    return PtStream(builder_, mode);
  };

  {
    PtStream plain = stream(PtStream::Mode::Fast);
    if (readPlain(plain)) return report(plain, nullptr);
  }
  {
    PtStream fast = stream(PtStream::Mode::Fast);
    if (!read(fast)) return parse(file);
    if (fast.documentError()) return report(fast, fast.documentError());
    if (std::exception_ptr error = repeatedId(file, fast.prints())) return report(fast, error);
    if (!fast.again()) return report(fast, nullptr);
  }
  PtStream exact = stream(PtStream::Mode::Exact);
  if (!read(exact)) return parse(file);
  return report(exact, nullptr);
}

}  // namespace quor::pnml
