#include <quor/lola/lola_writer.h>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_writer.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <ostream>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quor::lola {

namespace {

using quor::andl::Net;
using quor::andl::UpdateType;
using quor::exc::WriteExc;
using quor::pnml::net_values;

// The value of a marking or arc text; LoLA holds natural numbers only.
net_values::value const& evaluate(net_values& values, std::string const& text,
                                  std::string const& what) {
  net_values::value const& v = values(text);
  if (!v.ok) throw WriteExc(QUOR_ORIGIN, net_values::failure(what, text, v));
  if (v.number < 0)
    throw WriteExc(QUOR_ORIGIN, what + " is " + v.text + "; LoLA values are not negative!");
  return v;
}

// The transition blocks. Places holds the names of the net's places.
void writeTransitions(std::ostream& os, Net const& net, net_values& values,
                      std::unordered_set<std::string_view> const& places) {
  if (!net.transitions_) return;
  for (auto const& t : *net.transitions_) {
    if (!t) continue;
    if (t->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Transition::output - name is empty!");
    os << "TRANSITION " << t->name_ << "\n";
    if (t->conditions_ && !t->conditions_->empty())
      throw WriteExc(QUOR_ORIGIN, "lola doesn't support special arcs!");
    std::string consume, produce;
    if (t->updates_) {
      for (auto const& u : *t->updates_) {
        if (!u) continue;
        if (u->place_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - place_ is empty!");
        if (u->value_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - value_ is empty!");
        if (u->type_ != UpdateType::INCREASE && u->type_ != UpdateType::DECREASE)
          throw WriteExc(QUOR_ORIGIN, "Update::output - type is not supported!");
        std::string const arc = "the arc between " + u->place_ + " and " + t->name_;
        if (places.count(u->place_) == 0)
          throw WriteExc(QUOR_ORIGIN, "Update::output - place_ of " + arc + " is no place of the net!");
        net_values::value const& v = evaluate(values, u->value_, "Update::output - value_ of " + arc);
        std::string& list = u->type_ == UpdateType::DECREASE ? consume : produce;
        if (!list.empty()) list += ", ";
        list += u->place_;
        list += ':';
        list += v.text;
      }
    }
    os << "  CONSUME " << consume << ";\n  PRODUCE " << produce << ";\n\n";
  }
}

void write(std::ostream& os, Net const& net, net_values& values) {
  auto const type = static_cast<std::int32_t>(net.type_);
  if (type < 0 || type > 4) throw WriteExc(QUOR_ORIGIN, "Net::output - type is not supported!");

  std::unordered_set<std::string_view> places;
  if (net.places_ && !net.places_->empty()) {
    places.reserve(net.places_->size());
    os << "PLACE ";
    {
      quor::aux::ostream_delim list(os, ", ", "", "");
      for (auto const& p : *net.places_) {
        if (!p) continue;
        if (p->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Place::output - name is empty!");
        list << p->name_;
        places.insert(p->name_);
      }
    }
    os << ";\nMARKING ";
    {
      quor::aux::ostream_delim list(os, ", ", "", "");
      for (auto const& p : *net.places_) {
        if (!p || p->marking_.empty() || p->marking_ == "0") continue;
        net_values::value const& v =
            evaluate(values, p->marking_, "Place::output - marking of " + p->name_);
        list << p->name_;
        os << ':' << v.text;
      }
    }
    os << ";\n";
  }
  writeTransitions(os, net, values, places);
}

}  // namespace

writer::writer(std::shared_ptr<Net> net, quor::functions::FunctionRegistry& registry)
    : net_(std::move(net)), registry_(registry) {
  if (net_) values_ = std::make_unique<net_values>(*net_, registry_);
}

writer::~writer() = default;

bool writer::operator()(std::ostream& os) {
  return quor::pnml::writeEvaluated(os, net_.get(), values_.get(), write);
}

bool writer::operator()(std::string const& fileName) {
  if (!net_) return false;
  return quor::xml::writeFile(fileName, [this](std::ostream& os) { return (*this)(os); });
}

}  // namespace quor::lola
