#include <quor/auxi/replace_file.h>
#include <quor/lola/lola_writer.h>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_writer.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <ostream>
#include <string_view>
#include <utility>

namespace quor::lola {

namespace {

using quor::andl::Net;
using quor::andl::UpdateType;
using quor::exc::WriteExc;
using quor::pnml::net_values;

// The value of a marking or arc text; LoLA holds natural numbers only.
// `what` names the element and field for an error; it is called only then.
template <class What>
net_values::value const& evaluate(net_values& values, std::string const& text, What const& what) {
  net_values::value const& v = values(text);
  if (!v.ok) throw WriteExc(QUOR_ORIGIN, net_values::failure(what(), text, v));
  if (v.number < 0)
    throw WriteExc(QUOR_ORIGIN, what() + " is " + v.text + "; LoLA values are not negative!");
  return v;
}

std::string arcBetween(std::string const& place, std::string const& transition) {
  return "the arc between " + place + " and " + transition;
}

// Unformatted: the text is written as it is, without a sentry per piece.
void put(std::ostream& os, std::string_view text) {
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The transition blocks. Places holds the names of the net's places.
void writeTransitions(std::ostream& os, Net const& net, net_values& values,
                      quor::pnml::name_table<bool> const& places) {
  if (!net.transitions_) return;
  for (auto const& t : *net.transitions_) {
    if (!t) continue;
    if (t->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Transition::output - name is empty!");
    put(os, "TRANSITION ");
    put(os, t->name_);
    put(os, "\n");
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
        if (places.find(u->place_) == nullptr)
          throw WriteExc(QUOR_ORIGIN, "Update::output - place_ of " +
                                          arcBetween(u->place_, t->name_) +
                                          " is no place of the net!");
        net_values::value const& v = evaluate(values, u->value_, [&] {
          return "Update::output - value_ of " + arcBetween(u->place_, t->name_);
        });
        std::string& list = u->type_ == UpdateType::DECREASE ? consume : produce;
        if (!list.empty()) list += ", ";
        list += u->place_;
        list += ':';
        list += v.text;
      }
    }
    consume.insert(0, "  CONSUME ");
    consume += ";\n  PRODUCE ";
    consume += produce;
    consume += ";\n\n";
    put(os, consume);
  }
}

void write(std::ostream& os, Net const& net, net_values& values) {
  auto const type = static_cast<std::int32_t>(net.type_);
  if (type < 0 || type > 4) throw WriteExc(QUOR_ORIGIN, "Net::output - type is not supported!");

  quor::pnml::name_table<bool> places(net.places_ ? net.places_->size() : 0);
  if (net.places_ && !net.places_->empty()) {
    os << "PLACE ";
    {
      quor::aux::ostream_delim list(os, ", ", "", "");
      for (auto const& p : *net.places_) {
        if (!p) continue;
        if (p->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Place::output - name is empty!");
        list << p->name_;
        places.insert(p->name_, true);
      }
    }
    os << ";\nMARKING ";
    {
      quor::aux::ostream_delim list(os, ", ", "", "");
      for (auto const& p : *net.places_) {
        if (!p || p->marking_.empty() || p->marking_ == "0") continue;
        net_values::value const& v =
            evaluate(values, p->marking_, [&] { return "Place::output - marking of " + p->name_; });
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
  return quor::aux::writeReplacing(fileName, [this](std::ostream& os) { return (*this)(os); });
}

}  // namespace quor::lola
