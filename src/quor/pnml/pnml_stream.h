#pragma once
// What the files of the streamed read share (pnml_stream.cpp): a read of
// the stream (PtStream), which keeps the containers open, the transitions
// and the arcs made at once or waiting until it hands the net on, and the
// pieces it is made of. The reader's answers to the XML events are in
// pnml_stream_events.cpp, the read of a plain document that feeds it in
// pnml_plain_read.cpp, and the naming of a repeated id in
// pnml_stream_ids.cpp.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/auxi/name_hash.h>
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
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quor::pnml::detail {

using quor::andl::builder;
using quor::xml::midi_xml;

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
inline std::uint64_t fingerprint(std::string_view name) { return quor::aux::nameHash(name); }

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

  // The XML reader's events; they and the members that answer them
  // (guarded to readElement below) are in pnml_stream_events.cpp.
  bool opened(midi_xml& e, std::size_t depth) override;
  bool closed(std::shared_ptr<midi_xml> const& e, std::size_t depth) override;
  void skipped(std::string const& name, int line, std::string const& holder, int holderLine,
               std::size_t depth) override;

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
  bool guarded(F&& f);

  [[noreturn]] void giveUp();

  // Nothing more of the net is read: the document's own checks go on.
  bool stopped() const { return documentError_ || again_ || walkError_; }

  void place(std::string const& name, int line, std::size_t depth, std::string const* holder,
             int holderLine);

  void askForExact() {
    assert(mode_ == Mode::Fast);
    again_ = true;
  }

  void print(midi_xml const& e);

  bool open(midi_xml& e, std::size_t depth);

  bool openNet(midi_xml const& e);

  bool openInContainer(midi_xml const& e);

  bool close(midi_xml const& e, [[maybe_unused]] std::size_t depth);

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

  void readElement(midi_xml const& e);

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

// The fingerprints that `prints` holds more than once; `prints` is
// released (pnml_stream_ids.cpp).
std::unordered_set<std::uint64_t> repeatedPrints(std::vector<std::uint64_t>& prints);

// The error of an id given twice in the document a fast read read, or null
// (pnml_stream_ids.cpp).
std::exception_ptr repeatedId(std::string const& file, std::vector<std::uint64_t>& prints);

// Reads a plain document from `r` into the fast stream `s`, making its
// places and transitions in `memory`: false where the read gives up
// (pnml_plain_read.cpp).
bool readPlainDocument(quor::xml::plain_reader& r, PtStream& s,
                       quor::andl::net_allocator<char> memory);

}  // namespace quor::pnml::detail
