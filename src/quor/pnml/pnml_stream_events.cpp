// What a read of the stream (PtStream, pnml_stream.h) does as the XML reader
// opens, closes and skips the elements of a document: the check of where
// each stands, the role it takes (a container, a net element walked at its
// end, content its walk reads, or skipped), and the walk of each net
// element once it is complete.

#include "quor/pnml/pnml_stream.h"

#include <quor/auxi/work_meter.h>

#include <cassert>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

namespace quor::pnml::detail {

bool PtStream::opened(midi_xml& e, std::size_t depth) {
  return guarded([&] {
    // The elements opened are those whose holders are: each holder is on
    // the path.
    path_.resize(depth);
    midi_xml const* holder = depth > 0 ? path_.back() : nullptr;
    path_.push_back(&e);
    place(e.name_, e.line_, depth, holder ? &holder->name_ : nullptr, holder ? holder->line_ : 0);
    return open(e, depth);
  });
}

bool PtStream::closed(std::shared_ptr<midi_xml> const& e, std::size_t depth) {
  return guarded([&] { return close(*e, depth); });
}

void PtStream::skipped(std::string const& name, int line, std::string const& holder, int holderLine,
                       std::size_t depth) {
  place(name, line, depth, &holder, holderLine);
}

template <class F>
bool PtStream::guarded(F&& f) {
  try {
    return f();
  } catch (GiveUp const&) {
    gaveUp_ = true;
    throw;
  }
}

[[noreturn]] void PtStream::giveUp() {
  gaveUp_ = true;
  throw GiveUp();
}

// The check of where an element stands, one of the document's own, made
// of every element, read or skipped, until the first error of the
// document.
void PtStream::place(std::string const& name, int line, std::size_t depth,
                     std::string const* holder, int holderLine) {
  if (documentError_) return;
  documentError_ = errorOf([&] { placement_.see(name, line, depth, holder, holderLine); });
}

void PtStream::print(midi_xml const& e) {
  if (mode_ != Mode::Fast) return;
  std::string const name = normalized(attribute(e, "id"));
  if (!name.empty()) prints_.push_back(fingerprint(name));
}

// Whether the content of `e` is read.
bool PtStream::open(midi_xml& e, std::size_t depth) {
  assert(depth == roles_.size());
  if (depth == 0) {
    roles_.push_back(Open{Role::Root, nullptr});
    if (e.name_ == "pnml") return true;
    documentError_ = errorOf([&] { notPnml(e); });
    return false;  // read on for the errors of the XML
  }
  switch (roles_.back().role) {
    case Role::Root:
      if (e.name_ != kNet) giveUp();
      return openNet(e);
    case Role::Container:
      return openInContainer(e);
    case Role::Element: {
      // The walk of an element visits only the children its passes name
      // (the texts directly in it always count): the others need not be
      // built.
      std::string const* reads = roles_.back().reads;
      bool const read = reads && (reads == &kAll || *reads == e.name_);
      roles_.push_back(Open{read ? Role::Inside : Role::Ignored, nullptr});
      return read;
    }
    case Role::Inside:
      roles_.push_back(Open{Role::Inside, nullptr});
      return true;
    case Role::Ignored:
      break;
  }
  assert(false && "the content of an ignored element is skipped");
  giveUp();
}

bool PtStream::openNet(midi_xml const& e) {
  roles_.push_back(Open{Role::Ignored, nullptr});
  if (documentError_) return false;
  documentError_ = errorOf([&] { nets_.see(e); });
  if (documentError_) return false;
  print(e);
  enterNet(&catcher_, e);
  if (colored) giveUp();
  name_ = std::move(catcher_.name_);
  type_ = catcher_.type_;
  named_ = true;
  openContainer();
  roles_.back().role = Role::Container;
  return true;
}

bool PtStream::openInContainer(midi_xml const& e) {
  if (e.name_ == kToolspecific) {
    // Only the units of nupn are read: the content of any other is
    // skipped, so that none of it is kept.
    bool const nupn = attribute(e, "tool") == "nupn";
    roles_.push_back(Open{stopped() ? Role::Ignored : Role::Element, nupn ? &kAll : nullptr});
    return !stopped() && nupn;
  }
  if (e.name_ == kName && containers_.size() == 1) {
    // The net's name label, kept in the net for netName.
    roles_.push_back(Open{Role::Inside, nullptr});
    return true;
  }
  std::string const* kind = netKind(e.name_);
  if (!kind || kind == &kNet) {
    roles_.push_back(Open{Role::Ignored, nullptr});
    return false;
  }
  print(e);
  if (kind == &kPage) {
    // The walk reads a page before the arcs of its container: those
    // made at once already came too early.
    if (mode_ == Mode::Fast && containers_.back().madeArcs) askForExact();
    openContainer();
    roles_.push_back(Open{Role::Container, nullptr});
    return true;
  }
  if (stopped()) {
    roles_.push_back(Open{Role::Ignored, nullptr});
    return false;
  }
  roles_.push_back(Open{Role::Element, kind == &kPlace ? &kInitialMarking
                                       : kind == &kArc ? &kInscription
                                                       : nullptr});
  return true;
}

bool PtStream::close(midi_xml const& e, [[maybe_unused]] std::size_t depth) {
  assert(depth + 1 == roles_.size());
  Role const role = roles_.back().role;
  roles_.pop_back();
  switch (role) {
    case Role::Container:
      if (containers_.size() == 1) label_ = netLabel(e);
      closeContainer();
      break;
    case Role::Element:
      readElement(e);
      break;
    case Role::Inside:
      return true;
    case Role::Root:
    case Role::Ignored:
      break;
  }
  return false;
}

void PtStream::readElement(midi_xml const& e) {
  Container& c = containers_.back();
  Pass const pass = e.name_ == kPlace        ? kPlacePass
                    : e.name_ == kTransition ? kTransitionPass
                    : e.name_ == kArc        ? kArcPass
                                             : kToolPass;
  std::size_t const ordinal = c.seen[pass]++;
  try {
    walkFrom(&catcher_, e);
  } catch (GiveUp const&) {
    throw;
  } catch (...) {
    // Exhausted memory, the work allowance, an interrupt or the time
    // limit ends the read; only a fault of the element is its error.
    quor::aux::passRunLimits();
    catcher_.units_.clear();
    elementError(c, pass, ordinal, std::current_exception());
    return;
  }
  switch (pass) {
    case kPlacePass:
      c.places.push_back(std::move(catcher_.place_));
      break;
    case kTransitionPass:
      addTransition(c, std::move(catcher_.transition_));
      break;
    case kToolPass:
      for (auto& u : catcher_.units_) c.units.push_back(std::move(u));
      catcher_.units_.clear();
      break;
    case kArcPass:  // the walk handed it to arc()
    case kPasses:
      break;
  }
}

}  // namespace quor::pnml::detail
