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
// as it is: it throws none of its own (GiveUp never leaves this file), so
// that both reads report a fault alike.

#include <quor/pnml/pnml_parser.h>

#include <quor/auxi/activity.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/name_hash.h>
#include <quor/auxi/read_file.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_parser.h>
#include <quor/xml/xml_plain.h>

#include "quor/pnml/pnml_walk.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quor::pnml {

using quor::andl::builder;
using quor::xml::midi_xml;
using namespace detail;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Thrown to give up the streamed read for the whole-tree one.
struct GiveUp {};

// The builder of one element's walk in a streamed read: keeps what the walk
// makes, for the stream to place. The arcs' updates come from the caller's
// builder, which shares equal ones.
class Catcher : public builder {
 public:
  explicit Catcher(builder* arcs) : arcs_(arcs) {}

  void reset() override { throw GiveUp(); }
  std::shared_ptr<quor::andl::Update> makeUpdate(std::string place, std::string value,
                                                 quor::andl::UpdateType type) override {
    return arcs_->makeUpdate(std::move(place), std::move(value), type);
  }
  void setName(std::string name) override { name_ = std::move(name); }
  void setType(quor::andl::NetType type) override { type_ = type; }
  void addPlace(std::shared_ptr<quor::andl::Place> p) override { place_ = std::move(p); }
  void addTransition(std::shared_ptr<quor::andl::Transition> t) override {
    transition_ = std::move(t);
  }
  void addCoarse(std::shared_ptr<quor::andl::Coarse> c) override { units_.push_back(std::move(c)); }
  // A place/transition net has none of these.
  void addFunction(std::shared_ptr<quor::andl::Function>) override { throw GiveUp(); }
  void addConstant(std::shared_ptr<quor::andl::Constant>) override { throw GiveUp(); }
  void addObserver(std::shared_ptr<quor::andl::Observer>) override { throw GiveUp(); }
  void addColorset(std::shared_ptr<quor::andl::Colorset>) override { throw GiveUp(); }
  void addVariable(std::shared_ptr<quor::andl::Variable>) override { throw GiveUp(); }
  void addColorFunction(std::shared_ptr<quor::andl::ColorFunction>) override { throw GiveUp(); }

  std::string name_;
  quor::andl::NetType type_ = quor::andl::NetType::PN;
  std::shared_ptr<quor::andl::Place> place_;
  std::shared_ptr<quor::andl::Transition> transition_;
  std::vector<std::shared_ptr<quor::andl::Coarse>> units_;

 private:
  builder* arcs_;
};

// The transitions read so far by name, and the container of each; the
// first of a name is kept. Open addressing in one array of 16 bytes an
// entry, which views the name in its transition (which must outlive the
// table), so that the millions of transitions of a large net cost no
// allocation each.
class TransitionTable {
 public:
  struct Known {
    quor::andl::Transition* transition;
    std::uint32_t container;
  };

  // The transition of `name`, or null.
  Known const* find(std::string_view name) const { return find(name, quor::aux::nameHash(name)); }
  std::size_t count(std::string_view name) const { return find(name) ? 1 : 0; }
  // Enters `known` under its transition's name unless the table holds the
  // name already.
  void emplace(Known const& known) {
    std::string_view const name = known.transition->name_;
    std::uint64_t const hash = quor::aux::nameHash(name);
    if (find(name, hash)) return;
    if (4 * (size_ + 1) > 3 * slots_.size()) grow();
    Slot& s = freeSlot(hash);
    s.known = known;
    s.check = check(hash);
    ++size_;
  }

 private:
  Known const* find(std::string_view name, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot const& s = slots_[i];
      if (!s.known.transition) return nullptr;
      if (s.check == check(hash) && s.known.transition->name_ == name) return &s.known;
    }
  }
  struct Slot {
    Known known{nullptr, 0};  // a null transition: a free slot
    std::uint32_t check = 0;  // the high half of the name's hash
  };
  static std::uint32_t check(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  Slot& freeSlot(std::uint64_t hash) {
    std::size_t const mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].known.transition) i = (i + 1) & mask;
    return slots_[i];
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    for (Slot const& s : old)
      if (s.known.transition) freeSlot(quor::aux::nameHash(s.known.transition->name_)) = s;
  }
  std::vector<Slot> slots_;  // empty or a power of two
  std::size_t size_ = 0;
};

// The fingerprint of an element's id, as the names it becomes are compared.
std::uint64_t fingerprint(std::string_view name) { return quor::aux::nameHash(name); }

// The exception `f` throws; a limit of the run goes on.
template <class F>
std::exception_ptr errorOf(F&& f) {
  try {
    f();
  } catch (quor::exc::Exc const&) {
    quor::aux::passRunLimits();
    return std::current_exception();
  }
  return nullptr;
}

// One read of the stream: takes the elements the XML reader hands on, walks
// each net element as it ends, and keeps what the walk makes until build.
class PtStream : public quor::xml::element_consumer, private ArcSink {
 public:
  enum class Mode : unsigned char {
    Fast,   // arcs made at once where they can be; what needs more asks for an exact read
    Exact,  // every arc waits for the end of its container
  };

  PtStream(builder* b, Mode mode) : arcs_(b), catcher_(b), mode_(mode) {}

  bool opened(midi_xml& e, std::size_t depth) override {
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
  bool closed(std::shared_ptr<midi_xml> const& e, std::size_t depth) override {
    return guarded([&] { return close(*e, depth); });
  }
  void skipped(std::string const& name, int line, std::string const& holder, int holderLine,
               std::size_t depth) override {
    place(name, line, depth, &holder, holderLine);
  }

  // Set while the stream is read: the walk hands it the arcs.
  ArcSink* sink() { return this; }
  // The read gave up for the whole-tree read.
  bool gaveUp() const { return gaveUp_; }
  // A fast read met what only an exact read makes as the walk does.
  bool again() const { return again_; }
  // An error of the whole document (its root, a second net), which comes
  // before anything of its net.
  std::exception_ptr const& documentError() const { return documentError_; }
  // Fast read: the fingerprints of the ids of the net elements read.
  std::vector<std::uint64_t>& prints() { return prints_; }

  // The elements of a plain document, read without the walk (PlainRead),
  // as the walk makes them. A false answer asks for an exact read: the
  // plain read then gives up.
  void netOpened(std::string name) {
    colored = false;
    name_ = std::move(name);
    type_ = quor::andl::NetType::PN;
    named_ = true;
    openContainer();
  }
  bool pageOpened() {
    if (containers_.back().madeArcs) return false;
    openContainer();
    return true;
  }
  bool containerClosed() {
    closeContainer();
    return !again_;
  }
  void placeRead(std::shared_ptr<quor::andl::Place> p) {
    Container& c = containers_.back();
    ++c.seen[kPlacePass];
    walk.places.insert(p->name_);
    c.places.push_back(std::move(p));
  }
  bool transitionRead(std::shared_ptr<quor::andl::Transition> t) {
    Container& c = containers_.back();
    ++c.seen[kTransitionPass];
    addTransition(c, std::move(t));
    return !again_;
  }
  bool arcRead(ArcView const& a) {
    ++containers_.back().seen[kArcPass];
    take(a);
    return !again_;
  }
  void toolRead() { ++containers_.back().seen[kToolPass]; }

  // Hands the net to `b` as the walk makes it, up to the walk's first error,
  // which it then throws; then checks the arcs' place ends.
  void build(builder* b) {
    if (named_) {
      b->setName(name_);
      b->setType(type_);
    }
    for (Segment& s : segments_) {
      for (auto& p : s.places) b->addPlace(std::move(p));
      for (auto& t : s.transitions) b->addTransition(std::move(t));
      for (auto& u : s.units) b->addCoarse(std::move(u));
      s = Segment();
    }
    if (walkError_) std::rethrow_exception(walkError_);
    checkArcEnds([this](std::string const& name) { return transitions_.count(name) != 0; });
    // Once the net is read, as the whole-tree read names it.
    if (named_) {
      std::string name = netName(name_, label_, [this](std::string const& id) {
        return walk.places.count(id) != 0 || transitions_.count(id) != 0;
      });
      if (name != name_) b->setName(std::move(name));
    }
  }

 private:
  enum class Role : unsigned char {
    Root,       // the pnml element
    Container,  // a place/transition net, or a page of one
    Element,    // a place, transition, arc or tool-specific element: walked at its end
    Inside,     // below such an element, where its walk reads: kept for the walk
    Ignored,    // not read, nor anything below it: skipped
  };
  struct Open {
    Role role;
    // Element: the name of the children its walk reads (kAll: every
    // child); null when it reads none.
    std::string const* reads;
  };

  // The passes of a container's walk, in their order.
  enum Pass : unsigned char { kPlacePass, kTransitionPass, kArcPass, kToolPass, kPasses };

  struct WaitingArc {
    std::size_t ordinal;  // among the arcs of its container
    ArcText text;
  };

  // A net or a page that is open.
  struct Container {
    std::uint32_t id;  // containers are numbered in the order they open
    std::vector<std::shared_ptr<quor::andl::Place>> places;
    std::vector<std::shared_ptr<quor::andl::Transition>> transitions;
    std::vector<std::shared_ptr<quor::andl::Coarse>> units;
    std::array<std::size_t, kPasses> seen{};  // elements of each pass read so far
    std::vector<WaitingArc> waiting;
    // The ends of its waiting arcs: each may turn out to be the transition
    // of its arc, so a later arc of a transition of such a name waits too,
    // after it, and the arcs of each transition keep their order.
    std::unordered_set<std::string, quor::aux::NameHash> waitingEnds;
    // Fast read: arcs made at once; those of them whose place end named no
    // place read so far, and those place ends (views of their updates'
    // place names).
    bool madeArcs = false;
    std::unordered_set<std::string_view, quor::aux::NameHash> placeEnds;
    std::vector<std::pair<std::size_t, Walk::PlaceEnd>> unknownPlaces;  // by ordinal
    // Exact read: the first error of the walk among its elements.
    Pass errorPass = kPasses;
    std::size_t errorOrdinal = 0;
    std::exception_ptr error;
  };

  // What a container gives the net when it ends, in the walk's order.
  struct Segment {
    std::vector<std::shared_ptr<quor::andl::Place>> places;
    std::vector<std::shared_ptr<quor::andl::Transition>> transitions;
    std::vector<std::shared_ptr<quor::andl::Coarse>> units;
  };

  // A transition read so far, and the container it stands in.
  using Known = TransitionTable::Known;

  template <class F>
  bool guarded(F&& f) {
    try {
      return f();
    } catch (GiveUp const&) {
      gaveUp_ = true;
      throw;
    }
  }

  [[noreturn]] void giveUp() {
    gaveUp_ = true;
    throw GiveUp();
  }

  // Nothing more of the net is read: the document's own checks go on.
  bool stopped() const { return documentError_ || again_ || walkError_; }

  // The check of where an element stands, one of the document's own, made
  // of every element, read or skipped, until the first error of the
  // document.
  void place(std::string const& name, int line, std::size_t depth, std::string const* holder,
             int holderLine) {
    if (documentError_) return;
    documentError_ = errorOf([&] { placement_.see(name, line, depth, holder, holderLine); });
  }

  void askForExact() {
    assert(mode_ == Mode::Fast);
    again_ = true;
  }

  void print(midi_xml const& e) {
    if (mode_ != Mode::Fast) return;
    std::string const name = normalized(attribute(e, "id"));
    if (!name.empty()) prints_.push_back(fingerprint(name));
  }

  // Whether the content of `e` is read.
  bool open(midi_xml& e, std::size_t depth) {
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

  bool openNet(midi_xml const& e) {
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

  bool openInContainer(midi_xml const& e) {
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

  bool close(midi_xml const& e, [[maybe_unused]] std::size_t depth) {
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

  void openContainer() {
    std::uint32_t const id = static_cast<std::uint32_t>(isOpen_.size());
    isOpen_.push_back(true);
    containers_.emplace_back();
    containers_.back().id = id;
  }

  void closeContainer() {
    Container& c = containers_.back();
    if (!stopped()) emit(c);
    isOpen_[c.id] = false;
    if (!withArcs_.empty() && withArcs_.back() == containers_.size() - 1) withArcs_.pop_back();
    containers_.pop_back();
  }

  // The transition of `name` that an arc of `c` sees: one of `c` itself, or
  // of a container that has ended (the walk reads the transitions of the
  // containers that are still open after the arc).
  quor::andl::Transition* visible(std::string_view name, Container const& c) const {
    Known const* const found = transitions_.find(name);
    if (!found) return nullptr;
    Known const& k = *found;
    return k.container == c.id || !isOpen_[k.container] ? k.transition : nullptr;
  }

  // The transition read last, when an arc of `c` sees it.
  quor::andl::Transition* lastVisible(Container const& c) const {
    if (!last_.transition) return nullptr;
    return last_.container == c.id || !isOpen_[last_.container] ? last_.transition : nullptr;
  }

  void readElement(midi_xml const& e) {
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

  void elementError(Container& c, Pass pass, std::size_t ordinal, std::exception_ptr error) {
    if (mode_ == Mode::Fast) {
      askForExact();
      return;
    }
    if (c.error && (c.errorPass < pass || (c.errorPass == pass && c.errorOrdinal < ordinal)))
      return;
    c.errorPass = pass;
    c.errorOrdinal = ordinal;
    c.error = std::move(error);
  }

  void addTransition(Container& c, std::shared_ptr<quor::andl::Transition> t) {
    // An arc made at once that took this name for its place end is an arc
    // between two transitions in the walk.
    for (std::size_t at : withArcs_)
      if (containers_[at].placeEnds.count(t->name_) != 0) askForExact();
    last_ = Known{t.get(), c.id};
    transitions_.emplace(last_);
    c.transitions.push_back(std::move(t));
  }

  void arc(ArcText&& a) override { take(std::move(a)); }

  static ArcText owned(ArcText&& a) { return std::move(a); }
  static ArcText owned(ArcView const& a) {
    return ArcText{std::string(a.id), std::string(a.source), std::string(a.target),
                   std::string(a.weight), a.line};
  }

  // An arc of the container open last, as its text (ArcText) or as views
  // of the document (ArcView), which are copied only when it waits.
  template <class Arc>
  void take(Arc&& a) {
    Container& c = containers_.back();
    std::size_t const ordinal = c.seen[kArcPass] - 1;
    if (mode_ == Mode::Exact) {
      c.waiting.push_back(WaitingArc{ordinal, owned(std::forward<Arc>(a))});
      return;
    }
    quor::andl::Transition* from = nullptr;
    quor::andl::Transition* to = nullptr;
    bool placeKnown = false;  // its place end names a place read before it
    if (quor::andl::Transition* const t = lastVisible(c);
        t && (a.target == t->name_ || a.source == t->name_)) {
      // An arc mostly follows its transition; its other end, when it names
      // a place read already, names no transition: ids are unique across
      // kinds, or the document's checks refuse the document first.
      bool const into = a.target == t->name_;
      std::string_view const other = into ? a.source : a.target;
      placeKnown = !other.empty() && walk.places.count(other) != 0;
      (into ? to : from) = t;
      (into ? from : to) = placeKnown ? nullptr : visible(other, c);
    } else {
      from = visible(a.source, c);
      to = visible(a.target, c);
    }
    if (from && to) {
      askForExact();
      return;
    }
    if ((!from && !to) ||
        (!c.waitingEnds.empty() && c.waitingEnds.count((from ? from : to)->name_) != 0)) {
      c.waitingEnds.insert(std::string(a.source));
      c.waitingEnds.insert(std::string(a.target));
      c.waiting.push_back(WaitingArc{ordinal, owned(std::forward<Arc>(a))});
      return;
    }
    std::string_view const place =
        makeArc(arcs_, a, [&](auto const& name) { return &name == &a.source ? from : to; });
    if (!c.madeArcs) {
      c.madeArcs = true;
      withArcs_.push_back(containers_.size() - 1);
    }
    // A transition that comes later under the name of a place read already
    // shares its id (the document's checks refuse that first); only the
    // names of no place yet are watched.
    if (placeKnown || (walk.places.count(place) != 0 && !place.empty())) return;
    c.placeEnds.insert((from ? from : to)->updates_->back()->place_);
    c.unknownPlaces.emplace_back(c.seen[kArcPass] - 1,
                                 Walk::PlaceEnd{std::string(a.id), std::string(place), a.line});
  }

  // Hands what `c` gives the net on, in the walk's order: its places,
  // transitions, arcs and units, each up to the first error of the walk
  // among them.
  void emit(Container& c) {
    auto count = [&c](Pass pass, std::size_t n) {
      if (!c.error || pass < c.errorPass) return n;
      return pass == c.errorPass ? std::min(n, c.errorOrdinal) : 0;
    };
    Segment s;
    s.places = std::move(c.places);
    s.places.resize(count(kPlacePass, s.places.size()));
    s.transitions = std::move(c.transitions);
    s.transitions.resize(count(kTransitionPass, s.transitions.size()));
    if (!c.error || c.errorPass >= kArcPass) {
      // The place ends to check at the end go in the order of their arcs,
      // those made at once and those that waited alike.
      auto next = c.unknownPlaces.begin();
      auto placeEndsBefore = [&](std::size_t ordinal) {
        for (; next != c.unknownPlaces.end() && next->first < ordinal; ++next)
          walk.unresolved.push_back(std::move(next->second));
      };
      std::size_t const arcs = count(kArcPass, c.seen[kArcPass]);
      for (WaitingArc& w : c.waiting) {
        if (w.ordinal >= arcs) break;
        placeEndsBefore(w.ordinal);
        std::exception_ptr const error = errorOf([&] {
          notePlaceEnd(w.text, makeArc(arcs_, w.text,
                                       [&](std::string_view name) { return visible(name, c); }));
        });
        if (!error) continue;
        if (mode_ == Mode::Fast) {
          askForExact();
          return;
        }
        elementError(c, kArcPass, w.ordinal, error);
        break;
      }
      placeEndsBefore(count(kArcPass, c.seen[kArcPass]));
      c.waiting.clear();
      if (!c.error || c.errorPass >= kToolPass) {
        s.units = std::move(c.units);
        s.units.resize(count(kToolPass, s.units.size()));
      }
    }
    segments_.push_back(std::move(s));
    if (c.error) walkError_ = c.error;
  }

  builder* arcs_;
  Catcher catcher_;
  Mode mode_;
  std::vector<Open> roles_;            // the roles of the elements the reader is inside
  std::vector<midi_xml const*> path_;  // the elements opened that the reader is inside
  Placement placement_;
  std::vector<Container> containers_;
  std::vector<char> isOpen_;  // by container id
  // Positions in containers_ of the open containers that made arcs at once.
  std::vector<std::size_t> withArcs_;
  // Views of the transitions' names.
  TransitionTable transitions_;
  Known last_{nullptr, 0};  // the transition read last
  std::vector<Segment> segments_;
  std::string name_;
  std::string label_;  // the net's name label
  quor::andl::NetType type_ = quor::andl::NetType::PN;
  bool named_ = false;
  OneNet nets_;
  std::vector<std::uint64_t> prints_;
  std::exception_ptr documentError_;
  std::exception_ptr walkError_;
  bool again_ = false;
  bool gaveUp_ = false;
};

// Names the first repeated id of a document, in document order, among the
// net elements (found as the whole-tree read finds them) whose ids have one
// of the given fingerprints: the error the whole-tree read reports, or none
// when the fingerprints of different ids met.
class IdNamer : public quor::xml::element_consumer {
 public:
  explicit IdNamer(std::unordered_set<std::uint64_t> const& prints) : prints_(prints) {}

  bool opened(midi_xml& e, std::size_t depth) override {
    inNet_.resize(depth);
    if (depth == 0) {
      inNet_.push_back(false);
      return true;
    }
    if (error_) return false;
    NetChild const n = netChild(e.name_, inNet_.back());
    if (n.kind && prints_.count(fingerprint(normalized(attribute(e, "id")))) != 0)
      error_ = errorOf([&] { ids_.see(*n.kind, e); });
    if (n.descend) inNet_.push_back(n.kind != nullptr);
    return n.descend;
  }
  bool closed(std::shared_ptr<midi_xml> const&, std::size_t) override { return false; }

  std::exception_ptr error_;

 private:
  std::unordered_set<std::uint64_t> const& prints_;
  IdCheck ids_;
  std::vector<bool> inNet_;  // by depth: whether the open element is a net or a page
};

// The fingerprints that `prints` holds more than once; `prints` is
// released.
std::unordered_set<std::uint64_t> repeatedPrints(std::vector<std::uint64_t>& prints) {
  std::sort(prints.begin(), prints.end());
  std::unordered_set<std::uint64_t> repeated;
  for (std::size_t i = 1; i < prints.size(); ++i)
    if (prints[i] == prints[i - 1]) repeated.insert(prints[i]);
  std::vector<std::uint64_t>().swap(prints);
  return repeated;
}

// The error of an id given twice in the document a fast read read, or null.
std::exception_ptr repeatedId(std::string const& file, std::vector<std::uint64_t>& prints) {
  std::unordered_set<std::uint64_t> const repeated = repeatedPrints(prints);
  if (repeated.empty()) return nullptr;
  IdNamer namer(repeated);
  quor::xml::xml_parser xml;
  xml.parse(file, namer);
  return namer.error_;
}

// The read of a plain document (quor/xml/xml_plain.h) that holds a
// place/transition net whose elements the stream takes as they come: each
// place, transition and arc is made from its tags and its one text, with
// neither a tree nor the walk, and handed to a fast stream. It reads the
// document only as far as it is sure to make what the walk makes, and
// gives up at anything else (answering false): what is not plain, a
// document whose net the stream does not read (a symmetric net, a root
// holding other elements), a document the reads refuse (an element out of
// place, two nets, a label given twice, a text where the walk would join
// it to a value), a marking or weight that is not a count, the units of
// nupn, and whatever asks the stream for an exact read. The reads above
// then read the document and report what they report.
class PlainRead {
 public:
  // The places and transitions are made in `memory`.
  PlainRead(quor::xml::plain_reader& r, PtStream& s, quor::andl::net_allocator<char> memory)
      : r_(r), s_(s), memory_(std::move(memory)) {}

  bool document() {
    if (r_.next() != Token::Start || r_.name() != "pnml") return false;
    bool net = false;
    for (;;) {
      switch (r_.next()) {
        case Token::Text:
          continue;
        case Token::Start:
          if (net || r_.name() != kNet) return false;
          net = true;
          if (!readNet()) return false;
          continue;
        case Token::End:
          return r_.next() == Token::Done;
        default:
          return false;
      }
    }
  }

 private:
  using Token = quor::xml::plain_reader::Token;

  // Whether `name` is `k`: its length and first byte are looked at
  // before its bytes are compared, as most names read are other names.
  static bool is(std::string_view name, std::string_view k) {
    return name.size() == k.size() && (k.empty() || name[0] == k[0]) && name == k;
  }

  static std::string_view trim(std::string_view text) {
    auto const blank = [](char c) {
      return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.substr(b, e - b);
  }

  // The attribute `name` of the last start tag, trimmed.
  std::string value(char const* name) const { return std::string(trim(r_.attribute(name))); }
  // The same normalised as an identifier is.
  std::string identifier(char const* name) const {
    std::string id(trim(r_.attribute(name)));
    return isNormal(id) ? id : normalized(std::move(id));
  }

  // Whether normalising `id` leaves it as it is, as with the names most
  // documents give: letters, digits and "_", not starting with a digit.
  static bool isNormal(std::string_view id) {
    static constexpr std::array<bool, 256> kKept = [] {
      std::array<bool, 256> k{};
      for (int c = 0; c < 256; ++c)
        k[static_cast<std::size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      return k;
    }();
    if (!id.empty() && id[0] >= '0' && id[0] <= '9') return false;
    bool kept = true;
    for (char const c : id) kept &= kKept[static_cast<unsigned char>(c)];
    return kept;
  }

  void print(std::string_view id) {
    if (!id.empty()) s_.prints().push_back(fingerprint(id));
  }

  // A net element, or a name with a namespace prefix: nothing that is
  // passed over may be one, outside tool-specific content.
  static bool placed(std::string_view name) {
    return is(name, kNet) || is(name, kPage) || is(name, kPlace) || is(name, kTransition) ||
           is(name, kArc) || name.find(':') != std::string_view::npos;
  }

  // Passes over the content of the element just started, up to its end.
  // In content that is not `free` (tool-specific), no element may be
  // placed.
  bool skip(bool free) {
    std::size_t depth = 1;
    std::size_t freeFrom = free ? 1 : 0;  // the depth of the tool-specific element
    while (depth > 0) {
      switch (r_.next()) {
        case Token::Text:
          break;
        case Token::End:
          if (freeFrom == depth) freeFrom = 0;
          --depth;
          break;
        case Token::Start:
          ++depth;
          if (freeFrom != 0) break;
          if (is(r_.name(), kToolspecific))
            freeFrom = depth;
          else if (placed(r_.name()))
            return false;
          break;
        default:
          return false;
      }
    }
    return true;
  }

  // The element just started, which nothing reads.
  bool passOver() {
    if (is(r_.name(), kToolspecific)) return skip(true);
    return !placed(r_.name()) && skip(false);
  }

  // The children of an element: one named `child` at most, which `read`
  // reads, elements passed over beside it, and no text, which the walk
  // would join to what is read (of a place or an arc) or refuse (of a
  // label).
  template <class Read>
  bool readOne(std::string_view child, Read&& read) {
    bool seen = false;
    for (;;) {
      switch (r_.next()) {
        case Token::End:
          return true;
        case Token::Start:
          if (!is(r_.name(), child)) {
            if (!passOver()) return false;
          } else if (seen || !read()) {
            return false;
          } else {
            seen = true;
          }
          break;
        default:
          return false;
      }
    }
  }

  // The one text of a text element, if any; nothing else.
  bool readText(std::string& out) {
    bool seen = false;
    for (;;) {
      switch (r_.next()) {
        case Token::Text:
          if (seen) return false;
          seen = true;
          out.assign(r_.text());
          break;
        case Token::End:
          return true;
        default:
          return false;
      }
    }
  }

  // The label `label` of a place or an arc (initialMarking, inscription),
  // given once at most, and its text element.
  bool readLabel(std::string const& label, std::string& out) {
    return readOne(label, [&] { return readOne("text", [&] { return readText(out); }); });
  }

  // A marking or weight given as a count: `none` when the label or its
  // text is missing. Any other value is left to the walk's check.
  bool readCount(std::string const& label, char const* none, std::string& out) {
    out.clear();
    if (!readLabel(label, out)) return false;
    if (out.empty()) out = none;
    return isCount(out);
  }

  bool readPlace() {
    std::string name = identifier("id");
    if (name.empty()) return false;
    print(name);
    if (!readCount(kInitialMarking, "0", text_)) return false;
    s_.placeRead(newPlace(std::move(name), text_, memory_));
    return true;
  }

  bool readTransition() {
    std::string name = identifier("id");
    if (name.empty()) return false;
    print(name);
    for (;;) {
      switch (r_.next()) {
        case Token::Text:  // a transition of a place/transition net reads none
          break;
        case Token::End:
          return s_.transitionRead(newTransition(std::move(name), memory_));
        case Token::Start:
          if (!passOver()) return false;
          break;
        default:
          return false;
      }
    }
  }

  bool readArc() {
    int const line = *r_.line();
    std::string_view id = trim(r_.attribute("id"));
    std::string_view source = trim(r_.attribute("source"));
    std::string_view target = trim(r_.attribute("target"));
    print(isNormal(id) ? id : std::string_view(normalized(std::string(id))));
    // Copied, as the reader's views end with the tag: one after the other
    // into room kept from arc to arc, an end that normalising changes
    // normalised into a string of its own.
    std::size_t const size = id.size() + source.size() + target.size();
    if (tag_.size() < size) tag_.resize(std::max(size, 2 * tag_.size()));
    char* at = tag_.data();
    auto const keep = [&at](std::string_view v) {
      if (v.empty()) return std::string_view();
      std::memcpy(at, v.data(), v.size());
      at += v.size();
      return std::string_view(at - v.size(), v.size());
    };
    auto const end = [&keep](std::string_view v, std::string& normal) {
      if (isNormal(v)) return keep(v);
      normal = normalized(std::string(v));
      return std::string_view(normal);
    };
    id = keep(id);
    source = end(source, source_);
    target = end(target, target_);
    if (source.empty() || target.empty()) return false;
    if (!readCount(kInscription, "1", text_)) return false;
    return s_.arcRead(ArcView{id, source, target, text_, line});
  }

  bool readNet() {
    std::string_view const type = trim(r_.attribute("type"));
    std::string_view const pt = "/ptnet";
    if (type.size() < pt.size() || type.substr(type.size() - pt.size()) != pt) return false;
    std::string name = identifier("id");
    print(name);
    // A net of an id the writer gives when its name is an element's id
    // may be named by its label (netName): the other reads name it.
    bool const labelMayName = writersNetId(name);
    s_.netOpened(std::move(name));
    for (std::size_t open = 1; open > 0;) {
      switch (r_.next()) {
        case Token::Text:
          break;
        case Token::End:
          if (!s_.containerClosed()) return false;
          --open;
          break;
        case Token::Start: {
          std::string_view const n = r_.name();
          bool read = true;
          if (is(n, kPage)) {
            print(identifier("id"));
            read = s_.pageOpened();
            ++open;
          } else if (is(n, kPlace)) {
            read = readPlace();
          } else if (is(n, kTransition)) {
            read = readTransition();
          } else if (is(n, kArc)) {
            read = readArc();
          } else if (is(n, kName) && open == 1 && labelMayName) {
            return false;
          } else if (is(n, kToolspecific)) {
            read = value("tool") != "nupn" && skip(true);
            s_.toolRead();
          } else {
            read = passOver();
          }
          if (!read) return false;
          break;
        }
        default:
          return false;
      }
    }
    return true;
  }

  quor::xml::plain_reader& r_;
  PtStream& s_;
  quor::andl::net_allocator<char> memory_;
  // The texts of the element being read, kept for their room.
  std::vector<char> tag_;
  std::string source_;
  std::string target_;
  std::string text_;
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
          PlainRead(r, s, std::move(memory)).document() && !s.again() &&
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
