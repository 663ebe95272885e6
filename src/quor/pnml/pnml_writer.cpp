#include <quor/auxi/replace_file.h>
#include <quor/pnml/pnml_writer.h>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/xml/xml_writer.h>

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

// The number of the next arc of the document being written.
unsigned arcId = 1;

char const* const kPnmlNamespace = "http://www.pnml.org/version-2009/grammar/pnml";
char const* const kPtNetType = "http://www.pnml.org/version-2009/grammar/ptnet";
char const* const kArcPrefix = "_a_";
std::string const kPageId = "page0";

// Whether the name is its own id: letters, digits and "_" only, and no
// leading digit.
bool isId(std::string const& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!quor::aux::isextalnum(c)) return false;
  return true;
}

std::string idOf(std::string const& name) {
  if (isId(name)) return name;
  std::string id = name;
  quor::aux::normalizeString(id);
  return id;
}

// The ids of one document. PNML ids are unique across the whole document;
// arcs refer to places and transitions by them.
class Ids {
 public:
  enum Kind { NET, PAGE, PLACE, TRANSITION };

  explicit Ids(std::size_t expected) : kinds_(expected) {}

  // Adds the id of `name`; false when another element has it already.
  bool add(std::string const& name, Kind kind) {
    std::string_view id = name;
    if (!isId(name)) {
      changed_.push_back(idOf(name));
      id = changed_.back();
    }
    if (id.size() > 3 && id.compare(0, 3, kArcPrefix) == 0) arcLike_.emplace_back(id, kind);
    return kinds_.insert(id, kind);
  }

  bool isPlace(std::string const& name) const {
    Kind const* kind = isId(name) ? kinds_.find(name) : kinds_.find(idOf(name));
    return kind != nullptr && *kind == PLACE;
  }

  // An id that the arcs of a document with `arcs` arcs take as well, or null.
  std::pair<std::string_view, Kind> const* arcClash(unsigned arcs) const {
    for (auto const& a : arcLike_) {
      std::string_view const digits = a.first.substr(3);
      if (digits[0] == '0' || digits.size() > 9) continue;
      unsigned n = 0;
      bool number = true;
      for (char c : digits) {
        if (c < '0' || c > '9') number = false;
        n = n * 10 + static_cast<unsigned>(c - '0');
      }
      if (number && n >= 1 && n <= arcs) return &a;
    }
    return nullptr;
  }

 private:
  std::deque<std::string> changed_;  // ids that differ from their names
  name_table<Kind> kinds_;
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

// What the document needs besides the net: the values of the markings (null
// for an empty marking text, written as 0) and of the arcs, in document
// order.
struct Plan {
  std::vector<net_values::value const*> markings;
  std::vector<net_values::value const*> weights;
};

// Checks the whole net and evaluates its texts, in document order, so that
// nothing is written unless all of it can be.
Plan check(Net const& net, net_values& values) {
  arcId = 1;
  if (net.name_.empty()) throw WriteExc(QUOR_ORIGIN, "Net::output - name_ is empty!");
  if (net.type_ != quor::andl::NetType::PN)
    throw WriteExc(QUOR_ORIGIN, "Net::output - type_ is not supported!");

  std::size_t const places = net.places_ ? net.places_->size() : 0;
  std::size_t const transitions = net.transitions_ ? net.transitions_->size() : 0;
  Ids ids(places + transitions + 2);
  ids.add(net.name_, Ids::NET);
  if (!ids.add(kPageId, Ids::PAGE)) idTaken(Ids::NET, net.name_);

  Plan plan;
  plan.markings.reserve(places);
  if (net.places_) {
    for (auto const& p : *net.places_) {
      if (!p) continue;
      if (p->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
      if (!ids.add(p->name_, Ids::PLACE)) idTaken(Ids::PLACE, p->name_);
      if (p->marking_.empty()) {
        plan.markings.push_back(nullptr);
        continue;
      }
      net_values::value const& v = values(p->marking_);
      if (!v.ok)
        throw WriteExc(QUOR_ORIGIN, net_values::failure("Place::output - marking_ of " + p->name_,
                                                        p->marking_, v));
      if (v.number < 0)
        throw WriteExc(QUOR_ORIGIN, "Place::output - marking_ of " + p->name_ + " is " + v.text +
                                        "; PNML markings are not negative!");
      plan.markings.push_back(&v);
    }
  }

  if (net.transitions_) {
    for (auto const& t : *net.transitions_) {
      if (!t) continue;
      if (t->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
      if (!ids.add(t->name_, Ids::TRANSITION)) idTaken(Ids::TRANSITION, t->name_);
      if (t->conditions_ && !t->conditions_->empty())
        throw WriteExc(QUOR_ORIGIN, "pnml doesn't support special arcs!");
      if (!t->updates_) continue;
      for (auto const& u : *t->updates_) {
        if (!u) continue;
        if (u->place_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - place_ is empty!");
        if (u->type_ != UpdateType::INCREASE && u->type_ != UpdateType::DECREASE)
          throw WriteExc(QUOR_ORIGIN, "Update::output - type_ is wrong!");
        if (u->value_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - value_ is empty!");
        auto const arc = [&] { return "the arc between " + u->place_ + " and " + t->name_; };
        if (!ids.isPlace(u->place_))
          throw WriteExc(QUOR_ORIGIN,
                         "Update::output - place_ of " + arc() + " is no place of the net!");
        net_values::value const& v = values(u->value_);
        if (!v.ok)
          throw WriteExc(QUOR_ORIGIN,
                         net_values::failure("Update::output - value_ of " + arc(), u->value_, v));
        if (v.number < 1)
          throw WriteExc(QUOR_ORIGIN, "Update::output - value_ of " + arc() + " is " + v.text +
                                          "; PNML arc weights are positive!");
        plan.weights.push_back(&v);
      }
    }
  }

  if (auto const* clash = ids.arcClash(static_cast<unsigned>(plan.weights.size())))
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
  out.attribute("id", idOf(net.name_));
  out.attribute("type", kPtNetType);
  out.endOpen();
  out.label("name", net.name_);
  out.start("page");
  out.attribute("id", kPageId);
  out.endOpen();
  out.label("name", "DefaultPage");

  std::size_t next = 0;
  if (net.places_) {
    for (auto const& p : *net.places_) {
      if (!p) continue;
      net_values::value const* marking = plan.markings[next++];
      out.start("place");
      out.attribute("id", idOf(p->name_));
      out.endOpen();
      out.label("name", p->name_);
      out.label("initialMarking", marking ? std::string_view(marking->text) : "0");
      out.close("place");
    }
  }

  next = 0;
  if (net.transitions_) {
    for (auto const& t : *net.transitions_) {
      if (!t) continue;
      std::string const transition = idOf(t->name_);
      out.start("transition");
      out.attribute("id", transition);
      out.endOpen();
      out.label("name", t->name_);
      out.close("transition");
      if (!t->updates_) continue;
      for (auto const& u : *t->updates_) {
        if (!u) continue;
        std::string const place = idOf(u->place_);
        bool const in = u->type_ == UpdateType::DECREASE;
        out.start("arc");
        out.attribute("id", kArcPrefix + quor::aux::toString(arcId++));
        out.attribute("source", in ? place : transition);
        out.attribute("target", in ? transition : place);
        out.endOpen();
        out.label("inscription", plan.weights[next++]->text);
        out.close("arc");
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
                          Plan const plan = check(net, values);
                          emit(out, net, plan);
                        });
}

bool writer::operator()(std::string const& fileName) {
  if (!net_) return false;
  return quor::aux::writeReplacing(fileName, [this](std::ostream& os) { return (*this)(os); });
}

}  // namespace quor::pnml
