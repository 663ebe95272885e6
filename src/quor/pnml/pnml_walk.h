#pragma once
// What the two reads of a PNML document share (pnml_walk.cpp, which names
// the files of its steps): the walk that the whole-tree read
// (pnml_parser.cpp) runs over the document and the streamed
// place/transition read (pnml_stream.cpp) over each place, transition, arc
// and tool-specific element it meets, and the checks of a document and of
// its arcs, which both reads run. Every error of the PNML
// reading is thrown in pnml_parser.cpp, by failAt, which the functions
// declared here call; the XML reader's and the builder's own pass through.
// The streamed read passes them on and makes none of its own, so that both
// reads give one message, from one origin, for one fault.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/auxi/name_hash.h>
#include <quor/xml/xml_tree.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quor::pnml::detail {

// The names of the elements both reads tell apart. They are compared by
// address as well as by text: netKind answers one of these objects, and a
// filter of kAll lets every element through.
inline std::string const kAll;  // the empty filter
inline std::string const kNet = "net";
inline std::string const kPage = "page";
inline std::string const kPlace = "place";
inline std::string const kTransition = "transition";
inline std::string const kArc = "arc";
inline std::string const kToolspecific = "toolspecific";
inline std::string const kInitialMarking = "initialMarking";
inline std::string const kInscription = "inscription";

// True while the net being read is a symmetric net; set by every net element
// and kept after the parse.
extern bool colored;

// One arc as its element gives it: its id, its ends (normalised) and its
// weight (checked), and the line it stands on.
struct ArcText {
  std::string id;
  std::string source;
  std::string target;
  std::string weight;
  int line;
};

// Takes the arcs of a streamed read instead of the walk, which then makes
// none itself.
class ArcSink {
 public:
  virtual void arc(ArcText&& a) = 0;

 protected:
  ~ArcSink() = default;
};

// A set of names looked up by view. The names are copied one after another
// into blocks the set owns and found by open addressing, so that the million
// places of a large net cost no allocation each, and a reader holding a
// name as a view of its input looks it up without making a string.
class NameSet {
 public:
  NameSet() = default;
  NameSet(NameSet const&) = delete;
  NameSet& operator=(NameSet const&) = delete;

  // False when the set holds `name` already.
  bool insert(std::string_view name);
  std::size_t count(std::string_view name) const { return find(name, hash(name)) ? 1 : 0; }
  void clear();

 private:
  struct Slot {
    char const* data = nullptr;  // null: a free slot
    std::size_t size = 0;
    std::uint64_t hash = 0;
  };
  static std::uint64_t hash(std::string_view name) { return quor::aux::nameHash(name); }
  Slot const* find(std::string_view name, std::uint64_t hash) const;
  Slot& freeSlot(std::uint64_t hash);
  void grow();
  char const* keep(std::string_view name);

  std::vector<Slot> slots_;  // empty or a power of two
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;  // the free bytes of the block being filled
  std::size_t free_ = 0;
};

// What one document's walk needs besides the process-wide tables of
// pnml_parser.h.
struct Walk {
  std::string file;  // quoted by error messages; empty outside parse()
  // Normalised identifiers of the places read so far in this document.
  NameSet places;
  // Arc ends that named no place read so far when their arc was read; they
  // are checked once the whole document is read.
  struct PlaceEnd {
    std::string arc;
    std::string place;
    int line;
  };
  std::vector<PlaceEnd> unresolved;
  // Each partition element read so far: its identifier and the multiset sum
  // of the constants it groups, which a term naming it stands for.
  std::unordered_map<std::string, std::string, quor::aux::NameHash> partitionElements;
  // Set by a streamed read: takes the arcs, and the transitions are not
  // entered in lookupTrans.
  ArcSink* arcs = nullptr;

  void reset(std::string const& f) {
    file = f;
    arcs = nullptr;
    places.clear();
    unresolved.clear();
    partitionElements.clear();
  }
};

extern Walk walk;

// The text without white space at either end.
std::string trimmed(std::string const& text);

// An identifier as the name it becomes (quor::aux::normalizeString).
std::string normalized(std::string text);

// The value of the attribute `name` of `e`, trimmed; empty when there is none.
std::string attribute(quor::xml::midi_xml const& e, std::string const& name);

// A place of a net as a place element gives it (a discrete place), and a
// transition as a transition element gives it (with its lists, empty),
// made in `memory`: each on its own by default, in bulk in an arena.
std::shared_ptr<quor::andl::Place> newPlace(std::string name, std::string marking,
                                            quor::andl::net_allocator<char> const& memory = {});
std::shared_ptr<quor::andl::Transition> newTransition(
    std::string name, quor::andl::net_allocator<char> const& memory = {});

// Whether a marking or an arc weight is a number of decimal digits, which
// is read without the function language.
bool isCount(std::string const& text);

// Throws the reader's error: `message`, then where `line` stands in the
// document being read (nothing for a line of 0 or less).
[[noreturn]] void failAt(std::string const& message, int line);

// The text of `root` with the effects of the walk below it on `b`: the net
// elements it reads, the checks of their labels and terms.
std::string walkFrom(quor::andl::builder* b, quor::xml::midi_xml const& root);

// Whether a net element is of a symmetric net: its type does not end in
// "/ptnet".
bool coloredNet(quor::xml::midi_xml const& net);

// What a net element gives before its children: its name, and its class
// (PN for a place/transition net, COLPN otherwise), which sets `colored`.
void enterNet(quor::andl::builder* b, quor::xml::midi_xml const& e);

// The text of the name label of `net`, a net element; empty when it has
// none. The walk does not read it: both reads keep the label (kName) in
// the net element for netName.
inline std::string const kName = "name";
std::string netLabel(quor::xml::midi_xml const& net);

// The name of a place/transition net whose id reads `name` (normalised)
// and whose name label reads `label`. The writer gives a net whose name's
// id a place or transition has the least of "net", "net0", "net1", ...
// that none has, and keeps the name in the label alone: a net so written
// is named by its label, so that its name comes back. Every other net
// keeps the name of its id, as the PNML net's id is what names it.
// `isElement` tells the ids of the net's places and transitions.
bool writersNetId(std::string const& name);
template <class IsElement>
std::string netName(std::string name, std::string const& label, IsElement&& isElement) {
  if (!writersNetId(name)) return name;
  std::string labelId = normalized(label);
  if (labelId.empty() || labelId == name || !isElement(labelId)) return name;
  // The id must be the least free one: each before it names an element.
  std::string before = "net";
  for (std::size_t n = 0; before != name; ++n) {
    if (!isElement(before)) return name;
    before = "net" + std::to_string(n);
  }
  return labelId;
}

// Whether the walk visits a child named `child` of an element named
// `holder`, in a symmetric net or not (`coloredNet`): the net and its pages
// visit their declarations (in a symmetric net), pages, places,
// transitions, arcs and tool-specific elements; a place, transition or arc
// the labels the net's class reads; a label its text or its structure.
// Every other element visits all of its children. What the walk does not
// visit nothing reads: not the walk, nor a check of a label, nor anything
// that counts an element's children; only where its elements stand is
// checked (Placement). Its content may be passed over, and the element
// dropped.
bool visits(std::string const& holder, std::string const& child, bool coloredNet);

// What visits() looks up of an element named `holder`: one look-up serves
// all the children of one element.
struct ChildFilter {
  enum class Of : unsigned char { All, Structure, Place, Transition, Arc, One };
  Of of = Of::All;
  std::string const* only = nullptr;  // One: the name of the child visited
};
ChildFilter childFilter(std::string const& holder);
bool visits(ChildFilter const& filter, std::string const& child, bool coloredNet);

// Whether the streamed read first reads a document as plain XML
// (quor/xml/xml_plain.h), which makes a place/transition net without the
// walk; Never reads as if there were no such read, so that tests compare
// the two. plainDocuments counts the documents read so.
enum class PlainReads : unsigned char { Try, Never };
extern PlainReads plainReads;
extern std::size_t plainDocuments;

// --- the net elements of a document ----------------------------------------

// The kind of a net element by its element's name (the name's own
// constant); null for other names.
std::string const* netKind(std::string const& name);

// What the checks of a document make of an element named `name` below a
// net or a page (`inNet`), or below an element of no rule (the root is
// one): the net element it is (kind, null for none), and whether its
// children are searched for more (those of a net or a page, which is
// where they then stand, and those of an element of no rule outside one).
struct NetChild {
  std::string const* kind;
  bool descend;
};
NetChild netChild(std::string const& name, bool inNet);

// Where the net elements of a document stand, as the PNML grammar has them:
// a place, transition or arc in a page (or directly in a net, which the
// reads take too), a page in a net or a page, a net in the root, or in
// elements of no rule around it that no net holds (which the reads search
// for nets). One anywhere else would be passed over or read as part of
// what holds it: it is refused, naming it, what holds it and their lines.
// So is an element with a namespace prefix (pnml:place), which may be a
// net element spelled otherwise. The content of a tool-specific element is
// free: nothing in it is looked at (the walk refuses a prefixed element in
// the units of nupn, which it reads).
class Placement {
 public:
  // Told about every element of a document in document order, the content
  // of tool-specific elements included or not: its name, its line, its
  // depth (the root's is 0), and the name and line of the element that
  // holds it (none for the root). Throws the reader's error (failAt) for
  // an element out of place.
  void see(std::string const& name, int line, std::size_t depth, std::string const* holder,
           int holderLine);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t freeFrom_ = kNone;  // the depth of the tool-specific element whose content is free
  // The elements on the path to the current one from the root that are
  // searched for nets: this many, from the root on.
  std::size_t searched_ = 0;
};

// The ids of a document's net, pages, places, transitions and arcs. Each
// names one element: two elements whose ids are one name once normalised
// (the names the net gets) are refused, naming both. An element without
// an id is passed over (the builder refuses two places or two transitions
// of the empty name).
class IdCheck {
 public:
  // `kind` must outlive the check (one of the constants above).
  void see(std::string const& kind, quor::xml::midi_xml const& e);

 private:
  struct Seen {
    std::string const& kind;
    std::string raw;
    int line;
  };
  std::unordered_map<std::string, Seen, quor::aux::NameHash> seen_;
};

[[noreturn]] void notPnml(quor::xml::midi_xml const& root);

// A document holds one net: the second is refused rather than merged into
// the first or passed over, naming both.
class OneNet {
 public:
  void see(quor::xml::midi_xml const& net);

 private:
  bool seen_ = false;
  std::string first_;  // the id of the first net, and its line
  int line_ = 0;
};

// --- arcs ------------------------------------------------------------------

// An arc as a plain read holds it: views of its document, for an arc made
// at once; one that waits is kept as an ArcText.
struct ArcView {
  std::string_view id;
  std::string_view source;
  std::string_view target;
  std::string_view weight;
  int line;
};

// An arc joins one place and one transition; it becomes an update of the
// transition, made by `b` (a net builder shares equal ones). `a` is an
// ArcText or an ArcView. `find` answers the transition of an end of `a`
// (given as that member), among those the arc sees (those read before
// it), or null. Answers the place's name.
template <class Arc, class Find>
auto const& makeArc(quor::andl::builder* b, Arc const& a, Find&& find) {
  quor::andl::Transition* const from = find(a.source);
  quor::andl::Transition* const to = find(a.target);
  if (from) {
    if (to)
      failAt("error creating arc " + std::string(a.id) + ": both ends, " + std::string(a.source) +
                 " and " + std::string(a.target) + ", are transitions",
             a.line);
    from->updates_->push_back(
        b->internUpdate(a.target, a.weight, quor::andl::UpdateType::INCREASE));
    return a.target;
  }
  if (!to)
    failAt("error creating arc from " + std::string(a.source) + " to " + std::string(a.target),
           a.line);
  to->updates_->push_back(b->internUpdate(a.source, a.weight, quor::andl::UpdateType::DECREASE));
  return a.source;
}

// The arc's place end must name a place of the document once the whole
// document is read, unless it names one read already.
template <class Arc>
void notePlaceEnd(Arc const& a, std::string_view place) {
  if (walk.places.count(place) == 0)
    walk.unresolved.push_back(Walk::PlaceEnd{std::string(a.id), std::string(place), a.line});
}

// The place ends that were not known when their arcs were read must name a
// place of the document by now. `isTransition` tells the names of
// transitions.
template <class IsTransition>
void checkArcEnds(IsTransition&& isTransition) {
  for (auto const& end : walk.unresolved) {
    if (walk.places.count(end.place) != 0) continue;
    std::string const problem = isTransition(end.place)
                                    ? "both ends are transitions (" + end.place + ")"
                                    : end.place + " is no place or transition";
    failAt("error creating arc " + end.arc + ": " + problem, end.line);
  }
}

// Runs the reading of a net from a document that is read: prints "net
// created successfully" once `build` returns, and on standard error the
// message of any exception it throws, which is passed on. The walk's tables
// are cleared either way, lookupTrans only once the net is built.
// The ends of reportBuilding: a net built, or a build that failed with
// `what` (null when the exception says nothing).
void netBuilt();
void buildingFailed(char const* what);

// A template, so that the build's closure is not copied to the heap: the
// read reports memory that runs out while it builds, and nothing before.
template <class Build>
void reportBuilding(Build const& build) {
  try {
    build();
  } catch (std::exception const& e) {
    buildingFailed(e.what());
    throw;
  } catch (...) {
    buildingFailed(nullptr);
    throw;
  }
  netBuilt();
}

}  // namespace quor::pnml::detail
