#include <quor/auxi/replace_file.h>
#include <quor/pnml/pnml_writer.h>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/xml/xml_writer.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::pnml {

namespace {

using quor::andl::Net;
using quor::andl::UpdateType;
using quor::exc::WriteExc;

char const* const kPnmlNamespace = "http://www.pnml.org/version-2009/grammar/pnml";
char const* const kPtNetType = "http://www.pnml.org/version-2009/grammar/ptnet";
char const* const kArcPrefix = "_a_";
std::string const kPageId = "page0";

// Letters, digits and "_" in the C locale the program runs in, by table:
// checked for every character of every name.
struct IdChars {
  bool of[256] = {};
  constexpr IdChars() {
    for (int c = 0; c < 256; ++c)
      of[c] =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
};
constexpr IdChars kIdChars;

// Whether the name is its own id: letters, digits and "_" only, and no
// leading digit.
bool isId(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!kIdChars.of[static_cast<unsigned char>(c)]) return false;
  return true;
}

std::string idOf(std::string const& name) {
  std::string id = name;
  if (!isId(name)) quor::aux::normalizeString(id);
  return id;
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
    if (id.size() > 3 && id.compare(0, 3, kArcPrefix) == 0) arcLike_.emplace_back(id, kind);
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
      std::string_view const digits = a.first.substr(3);
      if (digits[0] == '0' || digits.size() > 9) continue;
      std::size_t n = 0;
      bool number = true;
      for (char c : digits) {
        if (c < '0' || c > '9') number = false;
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (number && n >= 1 && n <= arcs) return &a;
    }
    return nullptr;
  }

 private:
  std::deque<std::string> changed_;    // ids that differ from their names
  std::vector<std::string_view> ids_;  // in the order they were added
  name_table<Kind> kinds_;
  name_table<std::uint32_t> places_;  // by name, the number of the id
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
// for each transition the end of its arcs among them.
struct Plan {
  explicit Plan(std::size_t places, std::size_t transitions)
      : ids(places + transitions + 2, places) {}
  Ids ids;
  std::vector<net_values::value const*> markings;
  std::vector<Arc> arcs;
  std::vector<std::size_t> arcsEnd;
};

// Checks the whole net and evaluates its texts, in document order, so that
// nothing is written unless all of it can be. The plan refers to the net's
// names and to `values`.
std::unique_ptr<Plan> check(Net const& net, net_values& values) {
  if (net.name_.empty()) throw WriteExc(QUOR_ORIGIN, "Net::output - name_ is empty!");
  if (net.type_ != quor::andl::NetType::PN)
    throw WriteExc(QUOR_ORIGIN, "Net::output - type_ is not supported!");

  std::size_t const places = net.places_ ? net.places_->size() : 0;
  std::size_t const transitions = net.transitions_ ? net.transitions_->size() : 0;
  auto plan = std::make_unique<Plan>(places, transitions);
  Ids& ids = plan->ids;
  ids.add(net.name_, Ids::NET);
  if (!ids.add(kPageId, Ids::PAGE)) idTaken(Ids::NET, net.name_);

  plan->markings.reserve(places);
  if (net.places_) {
    for (auto const& p : *net.places_) {
      if (!p) continue;
      if (p->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
      if (!ids.addPlace(p->name_)) idTaken(Ids::PLACE, p->name_);
      if (p->marking_.empty()) {
        plan->markings.push_back(nullptr);
        continue;
      }
      net_values::value const& v = values(p->marking_);
      if (!v.ok)
        throw WriteExc(QUOR_ORIGIN, net_values::failure("Place::output - marking_ of " + p->name_,
                                                        p->marking_, v));
      if (v.number < 0)
        throw WriteExc(QUOR_ORIGIN, "Place::output - marking_ of " + p->name_ + " is " + v.text +
                                        "; PNML markings are not negative!");
      plan->markings.push_back(&v);
    }
  }

  if (net.transitions_) {
    // Most arcs of a big net have the weight of the arc before them.
    std::string const* lastText = nullptr;
    net_values::value const* last = nullptr;
    for (auto const& t : *net.transitions_) {
      if (!t) continue;
      if (t->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
      if (!ids.add(t->name_, Ids::TRANSITION)) idTaken(Ids::TRANSITION, t->name_);
      if (t->conditions_ && !t->conditions_->empty())
        throw WriteExc(QUOR_ORIGIN, "pnml doesn't support special arcs!");
      if (!t->updates_) {
        plan->arcsEnd.push_back(plan->arcs.size());
        continue;
      }
      for (auto const& u : *t->updates_) {
        if (!u) continue;
        if (u->place_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - place_ is empty!");
        if (u->type_ != UpdateType::INCREASE && u->type_ != UpdateType::DECREASE)
          throw WriteExc(QUOR_ORIGIN, "Update::output - type_ is wrong!");
        if (u->value_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - value_ is empty!");
        auto const arc = [&] { return "the arc between " + u->place_ + " and " + t->name_; };
        std::uint32_t const* place = ids.place(u->place_);
        if (place == nullptr)
          throw WriteExc(QUOR_ORIGIN,
                         "Update::output - place_ of " + arc() + " is no place of the net!");
        if (lastText == nullptr || *lastText != u->value_) {
          net_values::value const& v = values(u->value_);
          if (!v.ok)
            throw WriteExc(QUOR_ORIGIN, net_values::failure("Update::output - value_ of " + arc(),
                                                            u->value_, v));
          if (v.number < 1)
            throw WriteExc(QUOR_ORIGIN, "Update::output - value_ of " + arc() + " is " + v.text +
                                            "; PNML arc weights are positive!");
          lastText = &u->value_;
          last = &v;
        }
        plan->arcs.push_back(Arc{last, *place, u->type_ == UpdateType::DECREASE});
      }
      plan->arcsEnd.push_back(plan->arcs.size());
    }
  }

  if (auto const* clash = ids.arcClash(plan->arcs.size()))
    throw WriteExc(QUOR_ORIGIN, std::string(className(clash->second)) + "::output - the id " +
                                    std::string(clash->first) + " is also the id of an arc!");
  return plan;
}

void emit(std::ostream& os, Net const& net, Plan const& plan) {
  quor::xml::stream_writer out(os);
  out.declaration();
  out.start("pnml");
  out.attribute("xmlns", kPnmlNamespace);
  out.endOpen();
  out.start("net");
  out.attribute("id", plan.ids.id(0));
  out.attribute("type", kPtNetType);
  out.endOpen();
  out.label("name", net.name_);
  out.start("page");
  out.attribute("id", plan.ids.id(1));
  out.endOpen();
  out.label("name", "DefaultPage");

  // The places, transitions and arcs, millions of them in an unfolded net,
  // are written as whole pieces of the layout above at the page's level:
  // their ids and numbers need no escaping, only the names do.
  quor::aux::OutBuffer& b = out.buffer();
  auto name = [&b](std::string_view name) {
    b.put(
        "        <name>\n"
        "          <text>\n"
        "            ");
    quor::xml::writeEscaped(b, name, false);
    b.put(
        "\n"
        "          </text>\n"
        "        </name>\n");
  };
  std::size_t id = 2;  // the number of the next element's id
  std::size_t next = 0;
  if (net.places_) {
    for (auto const& p : *net.places_) {
      if (!p) continue;
      net_values::value const* marking = plan.markings[next++];
      b.put("      <place id=\"");
      b.put(plan.ids.id(id++));
      b.put("\">\n");
      name(p->name_);
      b.put(
          "        <initialMarking>\n"
          "          <text>\n"
          "            ");
      b.put(marking ? std::string_view(marking->text) : "0");
      b.put(
          "\n"
          "          </text>\n"
          "        </initialMarking>\n"
          "      </place>\n");
    }
  }

  std::size_t arcId = 0;
  std::size_t transition = 0;
  if (net.transitions_) {
    for (auto const& t : *net.transitions_) {
      if (!t) continue;
      std::string_view const tid = plan.ids.id(id++);
      b.put("      <transition id=\"");
      b.put(tid);
      b.put("\">\n");
      name(t->name_);
      b.put("      </transition>\n");
      for (std::size_t end = plan.arcsEnd[transition++]; arcId < end;) {
        Arc const& arc = plan.arcs[arcId++];
        std::string_view const place = plan.ids.id(arc.place);
        b.put("      <arc id=\"");
        b.put(kArcPrefix);
        b.putNumber(arcId);
        b.put("\" source=\"");
        b.put(arc.in ? place : tid);
        b.put("\" target=\"");
        b.put(arc.in ? tid : place);
        b.put(
            "\">\n"
            "        <inscription>\n"
            "          <text>\n"
            "            ");
        b.put(arc.weight->text);
        b.put(
            "\n"
            "          </text>\n"
            "        </inscription>\n"
            "      </arc>\n");
      }
    }
  }

  out.close("page");
  out.close("net");
  out.close("pnml");
}

}  // namespace

writer::writer(std::shared_ptr<Net> net, quor::functions::FunctionRegistry& registry)
    : net_(std::move(net)), registry_(registry) {
  if (net_) values_ = std::make_unique<net_values>(*net_, registry_);
}

writer::~writer() = default;

bool writer::operator()(std::ostream& os) {
  return writeEvaluated(os, net_.get(), values_.get(),
                        [](std::ostream& out, Net const& net, net_values& values) {
                          std::unique_ptr<Plan const> const plan = check(net, values);
                          emit(out, net, *plan);
                        });
}

bool writer::operator()(std::string const& fileName) {
  if (!net_) return false;
  return quor::aux::writeReplacing(fileName, [this](std::ostream& os) { return (*this)(os); });
}

}  // namespace quor::pnml
