#include <quor/pnml/pnml_writer.h>

#include <quor/auxi/auxi.h>
#include <quor/auxi/byte_classes.h>
#include <quor/auxi/name_hash.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/xml/xml_writer.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::pnml {

namespace {

using quor::andl::Net;
using quor::andl::net_values;
using quor::andl::UpdateType;
using quor::exc::WriteExc;

char const* const kPnmlNamespace = "http://www.pnml.org/version-2009/grammar/pnml";
char const* const kPtNetType = "http://www.pnml.org/version-2009/grammar/ptnet";
constexpr std::string_view kArcPrefix = "_a_";

// Letters, digits and "_" in the C locale the program runs in, by table:
// checked for every character of every name.
constexpr auto kIdChars =
    quor::aux::byte_classes().range('a', 'z', 1).range('A', 'Z', 1).range('0', '9', 1).set("_", 1);

// Whether the name is its own id: letters, digits and "_" only, and no
// leading digit. Asked of every arc's place, so four characters are looked
// up per test: names fail rarely, and the test of each costs more than the
// lookup.
bool isId(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  char const* const c = name.data();
  std::size_t const n = name.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    if (!(kIdChars[c[i]] & kIdChars[c[i + 1]] & kIdChars[c[i + 2]] & kIdChars[c[i + 3]]))
      return false;
  for (; i < n; ++i)
    if (!kIdChars[c[i]]) return false;
  return true;
}

std::string idOf(std::string const& name) {
  std::string id = name;
  if (!isId(name)) quor::aux::normalizeString(id);
  return id;
}

// The id of `name`: the name itself where it is its own id, else its
// normalised form, kept in `changed`.
std::string_view idOf(std::string const& name, std::string& changed) {
  if (isId(name)) return name;
  changed = idOf(name);
  return changed;
}

// The page's id is "page" and a number, the least that gives no element's
// id: "page0" unless an element has that id. pageNumber answers the number
// of an id of that form (decimal, no leading zero), kNoPage for any other.
constexpr std::size_t kNoPage = static_cast<std::size_t>(-1);

std::size_t pageNumber(std::string_view id) {
  if (id.size() < 5 || id.size() > 22 || id.compare(0, 4, "page") != 0) return kNoPage;
  std::string_view const digits = id.substr(4);
  if (digits.size() > 1 && digits[0] == '0') return kNoPage;
  std::size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kNoPage;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// The page number an element's name takes (kNoPage for none). A name
// whose id starts with "page" starts so itself: only those are
// normalised.
std::size_t pageNumberOf(std::string const& name) {
  if (std::string_view(name).substr(0, 4) != "page") return kNoPage;
  std::string changed;
  return pageNumber(idOf(name, changed));
}

// The least number that `taken` (sorted on the way) does not hold.
std::size_t leastFree(std::vector<std::size_t>& taken) {
  std::sort(taken.begin(), taken.end());
  std::size_t n = 0;
  for (std::size_t t : taken) {
    if (t > n) break;
    if (t == n) ++n;
  }
  return n;
}

std::string pageId(std::size_t number) { return "page" + std::to_string(number); }

// Whether an id has the form of the arcs' ids (kArcPrefix and more).
bool arcLike(std::string_view id) { return id.size() > 3 && id.compare(0, 3, kArcPrefix) == 0; }

// Whether `id` (which starts with kArcPrefix) is the id of one of `arcs`
// arcs.
bool arcNumber(std::string_view id, std::size_t arcs) {
  std::string_view const digits = id.substr(3);
  if (digits[0] == '0' || digits.size() > 9) return false;
  std::size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n >= 1 && n <= arcs;
}

// The number K of an id that starts with "_aK_" (K decimal, no leading
// zero), kNoPage for any other.
std::size_t arcPrefixNumber(std::string_view id) {
  if (id.size() < 4 || id.compare(0, 2, "_a") != 0) return kNoPage;
  std::size_t const end = id.find('_', 2);
  if (end == std::string_view::npos || end == 2 || end > 11) return kNoPage;
  if (id[2] == '0' && end > 3) return kNoPage;
  std::size_t n = 0;
  for (char c : id.substr(2, end - 2)) {
    if (c < '0' || c > '9') return kNoPage;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// The ids of one document. PNML ids are unique across the whole document;
// arcs refer to places and transitions by them. The ids are views of the
// names where a name is its own id, so that the net's names must outlive
// the object.
class Ids {
 public:
  enum Kind { NET, PAGE, PLACE, TRANSITION };

  Ids(std::size_t expected, std::size_t places) : kinds_(expected), places_(places) {
    ids_.reserve(expected);
  }

  // Adds the id of `name`; false when another element has it already.
  bool add(std::string const& name, Kind kind) {
    std::string_view id = name;
    if (!isId(name)) {
      changed_.push_back(idOf(name));
      id = changed_.back();
    }
    if (arcLike(id)) arcLike_.emplace_back(id, kind);
    if (!kinds_.insert(id, kind)) return false;
    ids_.push_back(id);
    return true;
  }

  // Adds a place, which arcs then find by its name; false when another
  // element has its id.
  bool addPlace(std::string const& name) {
    if (!add(name, PLACE)) return false;
    places_.insert(name, static_cast<std::uint32_t>(ids_.size() - 1));
    return true;
  }

  // The number of the place named `name` (see id()), or null when the net
  // has no place of that name.
  std::uint32_t const* place(std::string const& name) const { return places_.find(name); }

  // The id of the element added as number `n` (from 0).
  std::string_view id(std::size_t n) const { return ids_[n]; }

  // An id that the arcs of a document with `arcs` arcs take as well, or null.
  std::pair<std::string_view, Kind> const* arcClash(std::size_t arcs) const {
    for (auto const& a : arcLike_) {
      quor::aux::work::tick(quor::aux::work::kElementPass);
      if (arcNumber(a.first, arcs)) return &a;
    }
    return nullptr;
  }

  // Keeps the first slot, the net's, until every other id is known
  // (settleNet).
  void reserveNet() { ids_.emplace_back(); }

  // Settles the net's id, once every other element is added: the id of
  // its name unless an element has that, else the least of "net", "net0",
  // "net1", ... that none has. The net's name is only a label: no element
  // is refused for its id.
  void settleNet(std::string const& name) {
    std::string id = idOf(name);
    if (kinds_.find(id) != nullptr) {
      id = "net";
      for (std::size_t n = 0; kinds_.find(id) != nullptr; ++n) {
        quor::aux::work::tick(quor::aux::work::kElementPass);
        id = "net" + std::to_string(n);
      }
    }
    changed_.push_back(std::move(id));
    ids_[0] = changed_.back();
    kinds_.insert(ids_[0], NET);
    if (arcLike(ids_[0])) arcLike_.emplace_back(ids_[0], NET);
  }

  // The start of the arcs' ids in a document with `arcs` arcs: kArcPrefix
  // unless an element's id is that of an arc, else the least of "_a0_",
  // "_a1_", ... that no element's id starts with.
  std::string arcPrefix(std::size_t arcs) const {
    if (arcClash(arcs) == nullptr) return std::string(kArcPrefix);
    std::vector<std::size_t> taken;
    for (std::string_view id : ids_) {
      quor::aux::work::tick(quor::aux::work::kElementPass);
      if (std::size_t const n = arcPrefixNumber(id); n != kNoPage) taken.push_back(n);
    }
    return "_a" + std::to_string(leastFree(taken)) + "_";
  }

 private:
  std::deque<std::string> changed_;    // ids that differ from their names
  std::vector<std::string_view> ids_;  // in the order they were added
  quor::andl::name_table<Kind> kinds_;
  quor::andl::name_table<std::uint32_t> places_;  // by name, the number of the id
  std::vector<std::pair<std::string_view, Kind>> arcLike_;
};

char const* className(Ids::Kind kind) {
  switch (kind) {
    case Ids::NET:
      return "Net";
    case Ids::PAGE:
      return "Page";
    case Ids::PLACE:
      return "Place";
    default:
      return "Transition";
  }
}

[[noreturn]] void idTaken(Ids::Kind kind, std::string const& name) {
  throw WriteExc(QUOR_ORIGIN, std::string(className(kind)) + "::output - name_ " + name +
                                  " gives the id " + idOf(name) +
                                  ", which another element of the document has!");
}

[[noreturn]] void arcTaken(Ids::Kind kind, std::string_view id) {
  throw WriteExc(QUOR_ORIGIN, std::string(className(kind)) + "::output - the id " +
                                  std::string(id) + " is also the id of an arc!");
}

// One arc of the document: its weight, the number of its place's id, and
// whether it goes from the place to the transition. Writing the arcs from
// these spares a second walk over the net's updates, which are scattered
// through memory.
struct Arc {
  net_values::value const* weight;
  std::uint32_t place;
  bool in;
};

// What the document needs besides the net, in document order: the ids (the
// net's, the page's, the places', the transitions'), the values of the
// markings (null for an empty marking text, written as 0), the arcs, and
// for each transition the end of its arcs among them. The page's id is
// held here (ids has a view of it): the plan is never moved.
struct Plan {
  explicit Plan(std::size_t places, std::size_t transitions)
      : ids(places + transitions + 2, places) {}
  std::string page;
  std::string arcPrefix;
  Ids ids;
  std::vector<net_values::value const*> markings;
  std::vector<Arc> arcs;
  std::vector<std::size_t> arcsEnd;
};

// The value of a place's marking, checked: null for an empty marking text,
// written as 0.
net_values::value const* markingValue(quor::andl::Place const& p, net_values& values) {
  if (p.marking_.empty()) return nullptr;
  net_values::value const& v =
      values.named(p.marking_, [&] { return "Place::output - marking_ of " + p.name_; });
  if (!v.ok)
    throw WriteExc(QUOR_ORIGIN,
                   net_values::failure("Place::output - marking_ of " + p.name_, p.marking_, v));
  if (v.number < 0)
    throw WriteExc(QUOR_ORIGIN, "Place::output - marking_ of " + p.name_ + " is " + v.text +
                                    "; PNML markings are not negative!");
  return &v;
}

// Checks a place's name and id (entering the id) and evaluates its
// marking (markingValue).
net_values::value const* checkPlace(Ids& ids, quor::andl::Place const& p, net_values& values) {
  if (p.name_.empty()) throw WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
  if (!ids.addPlace(p.name_)) idTaken(Ids::PLACE, p.name_);
  return markingValue(p, values);
}

// Checks an arc of `transition` and evaluates its weight, unless its text is
// `lastText`, whose value `last` is. With `ids`, the arc's place must be one
// of them (`place` its number). `lastText` and `last` then describe this
// arc.
void checkUpdate(quor::andl::Update const& u, std::string const& transition, net_values& values,
                 Ids const* ids, std::uint32_t& place, std::string const*& lastText,
                 net_values::value const*& last) {
  if (u.place_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - place_ is empty!");
  if (u.type_ != UpdateType::INCREASE && u.type_ != UpdateType::DECREASE)
    throw WriteExc(QUOR_ORIGIN, "Update::output - type_ is wrong!");
  if (u.value_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - value_ is empty!");
  auto const arc = [&] { return "the arc between " + u.place_ + " and " + transition; };
  if (ids != nullptr) {
    std::uint32_t const* number = ids->place(u.place_);
    if (number == nullptr)
      throw WriteExc(QUOR_ORIGIN,
                     "Update::output - place_ of " + arc() + " is no place of the net!");
    place = *number;
  }
  if (lastText != nullptr && *lastText == u.value_) return;
  net_values::value const& v =
      values.named(u.value_, [&] { return "Update::output - value_ of " + arc(); });
  if (!v.ok)
    throw WriteExc(QUOR_ORIGIN,
                   net_values::failure("Update::output - value_ of " + arc(), u.value_, v));
  if (v.number < 1)
    throw WriteExc(QUOR_ORIGIN, "Update::output - value_ of " + arc() + " is " + v.text +
                                    "; PNML arc weights are positive!");
  lastText = &u.value_;
  last = &v;
}

// Checks the net's own fields.
void checkNet(Net const& net) {
  if (net.name_.empty()) throw WriteExc(QUOR_ORIGIN, "Net::output - name_ is empty!");
  if (net.type_ != quor::andl::NetType::PN)
    throw WriteExc(QUOR_ORIGIN, "Net::output - type_ is not supported!");
}

// Checks the whole net and evaluates its texts, in document order, so that
// nothing is written unless all of it can be. The plan refers to the net's
// names and to `values`.
std::unique_ptr<Plan> check(Net const& net, net_values& values) {
  checkNet(net);

  std::size_t const places = net.places_ ? net.places_->size() : 0;
  std::size_t const transitions = net.transitions_ ? net.transitions_->size() : 0;
  auto plan = std::make_unique<Plan>(places, transitions);
  Ids& ids = plan->ids;
  ids.reserveNet();
  std::vector<std::size_t> pages;
  auto const notePage = [&pages](std::string const& name) {
    if (std::size_t const n = pageNumberOf(name); n != kNoPage) pages.push_back(n);
  };
  notePage(net.name_);
  if (net.places_) {
    quor::aux::work::Passes passes(places);
    for (auto const& p : *net.places_) {
      passes.pass();
      if (p) notePage(p->name_);
    }
  }
  if (net.transitions_) {
    quor::aux::work::Passes passes(transitions);
    for (auto const& t : *net.transitions_) {
      passes.pass();
      if (t) notePage(t->name_);
    }
  }
  plan->page = pageId(leastFree(pages));
  ids.add(plan->page, Ids::PAGE);

  // The check of millions of elements takes a second: it ticks the work
  // meter, which polls the interrupt flag.
  plan->markings.reserve(places);
  if (net.places_) {
    quor::aux::work::Passes passes(places);
    for (auto const& p : *net.places_) {
      passes.pass();
      if (p) plan->markings.push_back(checkPlace(ids, *p, values));
    }
  }

  if (net.transitions_) {
    // Most arcs of a big net have the weight of the arc before them.
    std::string const* lastText = nullptr;
    net_values::value const* last = nullptr;
    quor::aux::work::Passes passes(transitions);
    for (auto const& t : *net.transitions_) {
      passes.pass();
      if (!t) continue;
      if (t->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
      if (!ids.add(t->name_, Ids::TRANSITION)) idTaken(Ids::TRANSITION, t->name_);
      if (t->conditions_ && !t->conditions_->empty())
        throw WriteExc(QUOR_ORIGIN, "pnml doesn't support special arcs!");
      if (!t->updates_) {
        plan->arcsEnd.push_back(plan->arcs.size());
        continue;
      }
      bool const each = !quor::aux::work::ahead(t->updates_->size());
      for (auto const& u : *t->updates_) {
        if (each) quor::aux::work::tick(quor::aux::work::kElementPass);
        if (!u) continue;
        std::uint32_t place = 0;
        checkUpdate(*u, t->name_, values, &ids, place, lastText, last);
        plan->arcs.push_back(Arc{last, place, u->type_ == UpdateType::DECREASE});
      }
      plan->arcsEnd.push_back(plan->arcs.size());
    }
  }

  ids.settleNet(net.name_);
  plan->arcPrefix = ids.arcPrefix(plan->arcs.size());
  return plan;
}

// The document up to its page.
void emitHead(std::ostream& os, std::string const& name, std::string_view netId) {
  quor::xml::stream_writer out(os);
  out.declaration();
  out.start("pnml");
  out.attribute("xmlns", kPnmlNamespace);
  out.endOpen();
  out.start("net");
  out.attribute("id", netId);
  out.attribute("type", kPtNetType);
  out.endOpen();
  out.label("name", name);
}

// The page's start, and its name. The page, its places, transitions and
// arcs, millions of them in an unfolded net, are written as whole pieces
// of the layout of emitHead: their ids and numbers need no escaping, only
// the names do.
void emitPage(quor::aux::OutBuffer& b, std::string_view id) {
  b.put("    <page id=\"");
  b.put(id);
  b.put(
      "\">\n"
      "      <name>\n"
      "        <text>\n"
      "          DefaultPage\n"
      "        </text>\n"
      "      </name>\n");
}

void emitName(quor::aux::OutBuffer& b, std::string_view name) {
  b.put(
      "        <name>\n"
      "          <text>\n"
      "            ");
  quor::xml::writeEscaped(b, name, false);
  b.put(
      "\n"
      "          </text>\n"
      "        </name>\n");
}

void emitPlace(quor::aux::OutBuffer& b, std::string_view id, std::string_view name,
               std::string_view marking) {
  b.put("      <place id=\"");
  b.put(id);
  b.put("\">\n");
  emitName(b, name);
  b.put(
      "        <initialMarking>\n"
      "          <text>\n"
      "            ");
  b.put(marking);
  b.put(
      "\n"
      "          </text>\n"
      "        </initialMarking>\n"
      "      </place>\n");
}

void emitTransition(quor::aux::OutBuffer& b, std::string_view id, std::string_view name) {
  b.put("      <transition id=\"");
  b.put(id);
  b.put("\">\n");
  emitName(b, name);
  b.put("      </transition>\n");
}

// Arc number `number` (from 1) between a place and a transition, its id
// `prefix` and the number.
void emitArc(quor::aux::OutBuffer& b, std::string_view prefix, std::size_t number,
             std::string_view place, std::string_view transition, bool in,
             std::string_view weight) {
  // The usual prefix joins the tag's text, a piece of known length.
  if (prefix == kArcPrefix) {
    b.put("      <arc id=\"_a_");
  } else {
    b.put("      <arc id=\"");
    b.put(prefix);
  }
  b.putNumber(number);
  b.put("\" source=\"");
  b.put(in ? place : transition);
  b.put("\" target=\"");
  b.put(in ? transition : place);
  b.put(
      "\">\n"
      "        <inscription>\n"
      "          <text>\n"
      "            ");
  b.put(weight);
  b.put(
      "\n"
      "          </text>\n"
      "        </inscription>\n"
      "      </arc>\n");
}

// The end tags of the page, the net and the document.
void emitTail(quor::aux::OutBuffer& b) { b.put("    </page>\n  </net>\n</pnml>\n"); }

void emit(std::ostream& os, Net const& net, Plan const& plan) {
  emitHead(os, net.name_, plan.ids.id(0));
  quor::aux::OutBuffer b(os);
  emitPage(b, plan.ids.id(1));
  std::size_t id = 2;  // the number of the next element's id
  std::size_t next = 0;
  if (net.places_) {
    for (auto const& p : *net.places_) {
      if (!p) continue;
      net_values::value const* marking = plan.markings[next++];
      emitPlace(b, plan.ids.id(id++), p->name_,
                marking ? std::string_view(marking->text) : std::string_view("0"));
    }
  }

  std::size_t arcId = 0;
  std::size_t transition = 0;
  if (net.transitions_) {
    for (auto const& t : *net.transitions_) {
      if (!t) continue;
      std::string_view const tid = plan.ids.id(id++);
      emitTransition(b, tid, t->name_);
      for (std::size_t end = plan.arcsEnd[transition++]; arcId < end;) {
        Arc const& arc = plan.arcs[arcId++];
        emitArc(b, plan.arcPrefix, arcId, plan.ids.id(arc.place), tid, arc.in, arc.weight->text);
      }
    }
  }
  emitTail(b);
}

// A set of 64-bit fingerprints of ids, in one array. An id whose
// fingerprint is there may still be new: the caller decides exactly.
class print_set {
 public:
  // The print of the id whose quor::aux::nameHash is `hash`.
  static std::uint64_t printOf(std::uint64_t hash) {
    return hash | 1;  // 0 marks a free slot
  }

  // Adds the print; false, changing nothing, when it is there.
  bool insert(std::uint64_t print) {
    if (4 * (size_ + 1) > 3 * slots_.size()) grow();
    std::uint64_t& slot = probe(print);
    if (slot != 0) return false;
    slot = print;
    ++size_;
    return true;
  }

 private:
  std::uint64_t& probe(std::uint64_t print) {
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(print >> 7) & mask;; i = (i + 1) & mask)
      if (slots_[i] == 0 || slots_[i] == print) return slots_[i];
  }
  void grow() {
    std::vector<std::uint64_t> old(std::max<std::size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    for (std::uint64_t p : old)
      if (p != 0) probe(p) = p;
  }

  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

// The places of a net by id, exactly: each slot holds part of the id's
// hash and the place's number, and a probe compares the ids themselves.
class place_ids {
 public:
  place_ids() = default;
  // Enters every place; `places` must outlive the object. Places that share
  // an id with an earlier one are listed by duplicates().
  explicit place_ids(std::vector<quor::andl::Place const*> const& places) : places_(&places) {
    std::size_t capacity = 16;
    while (capacity < 2 * places.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    quor::aux::work::Passes passes(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      passes.pass();
      if (places[i] == nullptr) continue;
      std::string const id = idOf(places[i]->name_);
      std::uint32_t const hash = hashOf(quor::aux::nameHash(id));
      Slot& slot = probe(id, hash);
      if (slot.number == 0)
        slot = Slot{hash, static_cast<std::uint32_t>(i + 1)};
      else
        duplicates_.emplace_back(slot.number - 1, i);
    }
  }

  // The number of the first place with this id, or null. `hash` is the
  // id's quor::aux::nameHash.
  std::uint32_t const* find(std::string_view id, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    Slot const& slot = const_cast<place_ids*>(this)->probe(id, hashOf(hash));
    if (slot.number == 0) return nullptr;
    found_ = slot.number - 1;
    return &found_;
  }
  // Pairs (first, later) of places with one id.
  std::vector<std::pair<std::size_t, std::size_t>> const& duplicates() const { return duplicates_; }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t number = 0;  // the place's number plus 1; 0: free
  };
  static std::uint32_t hashOf(std::uint64_t nameHash) {
    return static_cast<std::uint32_t>(nameHash);
  }
  Slot& probe(std::string_view id, std::uint32_t hash) {
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.number == 0) return s;
      if (s.hash != hash) continue;
      std::string const& name = (*places_)[s.number - 1]->name_;
      if (isId(name) ? name == id : idOf(name) == id) return s;
    }
  }

  std::vector<quor::andl::Place const*> const* places_ = nullptr;
  std::vector<Slot> slots_;
  std::vector<std::pair<std::size_t, std::size_t>> duplicates_;
  mutable std::uint32_t found_ = 0;
};

// The writer in pieces, for a net written while it is made: the
// transitions come before the places. Every check of the whole-net writer
// is made, and fails with its message: those that need the places (an id
// that a transition shares with a place) when the places are known. The
// pieces give the net its name's id and the arcs _a_1, _a_2, ...: a net
// whose elements may take those ids, where the whole-net writer chooses
// others, is not written in pieces (writer::streams), and is refused here
// should one come.
class sections : public quor::andl::net_sections {
 public:
  explicit sections(quor::functions::FunctionRegistry& registry) : registry_(registry) {}

  void head(quor::aux::OutBuffer& out, Net const& net) override {
    if (!values_) values_ = std::make_unique<net_values>(net, registry_);
    checkNet(net);
    netId_ = idOf(net.name_);
    out.drain();
    emitHead(out.target(), net.name_, netId_);
  }

  void expect(std::vector<quor::andl::Place const*> const& places) override {
    expected_ = &places;
    placeIds_ = place_ids(places);
  }

  void lookBack(std::function<bool(std::string_view)> written) override {
    written_ = std::move(written);
  }

  void transition(quor::aux::OutBuffer& b, quor::andl::Transition const& t) override {
    std::size_t const index = transitions_++;
    if (t.name_.empty()) throw WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
    std::string_view const id = idOf(t.name_, changedId_);
    if (id == netId_ || id == page_) idTaken(Ids::TRANSITION, t.name_);
    if (std::size_t const n = pageNumber(id); n != kNoPage)
      transitionPages_.push_back(PageTaken{n, index, t.name_});
    // A print seen before is a clash only if an earlier transition has
    // the id itself, which its text in the output tells.
    std::uint64_t const hash = quor::aux::nameHash(id);
    if (!transitionPrints_.insert(print_set::printOf(hash)) && written_ &&
        written_("      <transition id=\"" + std::string(id) + "\">\n"))
      idTaken(Ids::TRANSITION, t.name_);
    if (expected_ != nullptr)
      if (std::uint32_t const* p = placeIds_.find(id, hash))
        candidates_.push_back(Candidate{index, (*expected_)[*p], t.name_});
    if (arcLike(id)) arcLike_.emplace_back(std::string(id), Ids::TRANSITION);
    if (t.conditions_ && !t.conditions_->empty())
      throw WriteExc(QUOR_ORIGIN, "pnml doesn't support special arcs!");
    arcs_.clear();
    if (t.updates_) {
      bool const each = !quor::aux::work::ahead(t.updates_->size());
      for (auto const& u : *t.updates_) {
        if (each) quor::aux::work::tick(quor::aux::work::kElementPass);
        if (!u) continue;
        std::uint32_t unused = 0;
        checkUpdate(*u, t.name_, *values_, nullptr, unused, lastText_, last_);
        // A copy: the transition goes before the next one comes.
        if (lastText_ != &lastCopy_) {
          lastCopy_ = *lastText_;
          lastText_ = &lastCopy_;
        }
        arcs_.emplace_back(u.get(), last_);
      }
    }
    emitTransition(b, id, t.name_);
    for (auto const& [u, weight] : arcs_)
      emitArc(b, kArcPrefix, ++arcCount_, idOf(u->place_, changedPlace_), id,
              u->type_ == UpdateType::DECREASE, weight->text);
  }

  void places(quor::aux::OutBuffer& out, Net const&,
              std::vector<quor::andl::Place const*> const& places) override {
    // The transitions' ids are done with.
    transitionPrints_ = print_set();
    // Whether a place is written, for the rare places that share an id
    // with another element.
    std::vector<quor::andl::Place const*> sorted;
    if (!candidates_.empty() || !placeIds_.duplicates().empty()) {
      sorted = places;
      std::sort(sorted.begin(), sorted.end());
    }
    auto const isWritten = [&sorted](quor::andl::Place const* p) {
      return std::binary_search(sorted.begin(), sorted.end(), p);
    };
    // Of the places that share an id, each written one but the first has
    // its id taken. The places are the expected ones or some of them, in
    // the same order, so a group's members come in that order.
    std::vector<quor::andl::Place const*> taken;
    if (expected_ != nullptr) {
      std::map<std::size_t, std::vector<std::size_t>> groups;
      for (auto const& [first, later] : placeIds_.duplicates()) {
        quor::aux::work::tick(quor::aux::work::kElementPass);
        auto& members = groups[first];
        if (members.empty()) members.push_back(first);
        members.push_back(later);
      }
      for (auto const& group : groups) {
        bool seen = false;
        for (std::size_t i : group.second) {
          quor::aux::work::tick(quor::aux::work::kElementPass);
          quor::andl::Place const* p = (*expected_)[i];
          if (!isWritten(p)) continue;
          if (seen) taken.push_back(p);
          seen = true;
        }
      }
    }
    std::sort(taken.begin(), taken.end());

    // The page's id, the least free of the net's, the places' and the
    // transitions' ids. The room for this text was measured without the
    // transitions, so they must not make the id longer: a net whose
    // transitions take every id of its length that is left (never an
    // unfolded one, whose names hold "_") is refused at the first of them.
    std::vector<std::size_t> pages;
    if (std::size_t const n = pageNumber(netId_); n != kNoPage) pages.push_back(n);
    quor::aux::work::Passes pagePasses(places.size());
    for (quor::andl::Place const* p : places) {
      pagePasses.pass();
      if (p != nullptr)
        if (std::size_t const n = pageNumberOf(p->name_); n != kNoPage) pages.push_back(n);
    }
    std::size_t const measured = leastFree(pages);
    for (PageTaken const& t : transitionPages_) pages.push_back(t.number);
    std::size_t page = leastFree(pages);
    std::size_t const length = pageId(measured).size();
    if (pageId(page).size() != length) {
      page = measured;
      for (PageTaken const& t : transitionPages_)
        if (t.number >= measured && pageId(t.number).size() == length) {
          if (t.transition < lateIndex_) {
            lateIndex_ = t.transition;
            lateName_ = t.name;
          }
          break;
        }
    }
    page_ = pageId(page);
    emitPage(out, page_);

    quor::aux::work::Passes passes(places.size());
    for (quor::andl::Place const* p : places) {
      passes.pass();
      if (p == nullptr) continue;
      if (p->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
      std::string changed;
      std::string_view const id = idOf(p->name_, changed);
      if (id == netId_ || std::binary_search(taken.begin(), taken.end(), p))
        idTaken(Ids::PLACE, p->name_);
      if (arcLike(id)) placeArcLike_.emplace_back(std::string(id), Ids::PLACE);
      net_values::value const* marking = markingValue(*p, *values_);
      emitPlace(out, id, p->name_, marking ? std::string_view(marking->text) : "0");
    }
    quor::aux::work::Passes candidatePasses(candidates_.size());
    for (Candidate const& c : candidates_) {
      candidatePasses.pass();
      if (isWritten(c.place) && c.transition < lateIndex_) {
        lateIndex_ = c.transition;
        lateName_ = c.name;
      }
    }
  }

  std::size_t lateFailure(std::exception_ptr& error) override {
    if (lateIndex_ == kNone) return kNone;
    try {
      idTaken(Ids::TRANSITION, lateName_);
    } catch (...) {
      quor::aux::passRunLimits();
      error = std::current_exception();
    }
    return lateIndex_;
  }

  void tail(quor::aux::OutBuffer& out, Net const&) override {
    // In document order, as the whole-net writer looks: the net's id, the
    // places', the transitions'.
    if (arcLike(netId_) && arcNumber(netId_, arcCount_)) arcTaken(Ids::NET, netId_);
    for (auto const* list : {&placeArcLike_, &arcLike_})
      for (auto const& [id, kind] : *list) {
        quor::aux::work::tick(quor::aux::work::kElementPass);
        if (arcNumber(id, arcCount_)) arcTaken(kind, id);
      }
    emitTail(out);
  }

 private:
  struct Candidate {
    std::size_t transition;
    quor::andl::Place const* place;
    std::string name;
  };
  // A transition whose id is that of a page (pageNumber).
  struct PageTaken {
    std::size_t number;
    std::size_t transition;
    std::string name;
  };

  quor::functions::FunctionRegistry& registry_;
  std::unique_ptr<net_values> values_;
  std::string netId_;
  // The page's id once places() has written it: a transition written after
  // it may not take it.
  std::string page_;
  std::vector<quor::andl::Place const*> const* expected_ = nullptr;
  place_ids placeIds_;
  print_set transitionPrints_;
  std::function<bool(std::string_view)> written_;
  // Transitions whose id a place has: an error if the place is written.
  std::vector<Candidate> candidates_;
  // In the order they were written.
  std::vector<PageTaken> transitionPages_;
  std::size_t lateIndex_ = kNone;
  std::string lateName_;
  std::vector<std::pair<std::string, Ids::Kind>> arcLike_, placeArcLike_;
  std::size_t transitions_ = 0;
  std::size_t arcCount_ = 0;
  std::string changedId_;
  std::string changedPlace_;
  // The arcs of the transition being written, with their weights.
  std::vector<std::pair<quor::andl::Update const*, net_values::value const*>> arcs_;
  std::string lastCopy_;
  std::string const* lastText_ = nullptr;
  net_values::value const* last_ = nullptr;
};

}  // namespace

writer::writer(std::shared_ptr<Net> net, quor::functions::FunctionRegistry& registry)
    : shell_(std::move(net), registry, [](std::ostream& os, Net const& n, net_values* values) {
        std::unique_ptr<Plan const> const plan = check(n, *values);
        emit(os, n, *plan);
      }) {}

bool writer::streams(Net const& coloured) {
  // An unfolded element's name is its coloured element's name, alone or
  // followed by "_" and more; its id starts so as well.
  std::string const net = idOf(coloured.name_);
  if (net.compare(0, 3, kArcPrefix) == 0) return false;
  auto const mayClash = [&net](std::string const& name) {
    std::string const id = idOf(name);
    if (id == "_a" || id.compare(0, 3, kArcPrefix) == 0) return true;
    return net.compare(0, id.size(), id) == 0 && (net.size() == id.size() || net[id.size()] == '_');
  };
  if (coloured.places_)
    for (auto const& p : *coloured.places_)
      if (p && mayClash(p->name_)) return false;
  if (coloured.transitions_)
    for (auto const& t : *coloured.transitions_)
      if (t && mayClash(t->name_)) return false;
  return true;
}

std::unique_ptr<quor::andl::net_sections> writer::sections(
    quor::functions::FunctionRegistry& registry) {
  return std::make_unique<class sections>(registry);
}

std::uint64_t writer::sectionBytes(std::uint64_t places, std::uint64_t transitions) {
  // The fingerprints' slots double when three quarters are taken: at the
  // last doubling the old slots and the new, half as many again as those
  // held at the end, 8 bytes each.
  std::uint64_t slots = 16;
  while (4 * transitions > 3 * slots) slots *= 2;
  // The places by id: a slot of 8 bytes per place twice over at least.
  std::uint64_t placeSlots = 16;
  while (placeSlots < 2 * places) placeSlots *= 2;
  // The look-back reads the output in blocks of 1 MB; and the heap keeps
  // 2 MB more of what the run frees once the tables' doublings have
  // raised glibc's threshold for giving memory back (measured: PNML
  // written while unfolded peaks that much above ANDL beside the
  // fingerprints).
  return 12 * slots + 8 * placeSlots + (std::uint64_t(3) << 20);
}

}  // namespace quor::pnml
