#include <quor/lola/lola_writer.h>

#include <quor/andl/net_text.h>
#include <quor/auxi/byte_classes.h>
#include <quor/auxi/out_buffer.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>

#include <cstdint>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::lola {

namespace {

using namespace quor::andl;
using quor::exc::WriteExc;

// The value of a marking or arc text; LoLA holds natural numbers only.
// `what` names the element and field for an error; it is called only then.
template <class What>
net_values::value const& evaluate(net_values& values, std::string const& text, What const& what) {
  net_values::value const& v = values.named(text, what);
  if (!v.ok) throw WriteExc(QUOR_ORIGIN, net_values::failure(what(), text, v));
  if (v.number < 0)
    throw WriteExc(QUOR_ORIGIN, what() + " is " + v.text + "; LoLA values are not negative!");
  return v;
}

// LoLA's keywords, each between blanks (see quor::andl::isWordOf).
constexpr std::string_view kKeywords =
    " PLACE MARKING TRANSITION CONSUME PRODUCE SAFE STRONG WEAK FAIR ";

// What LoLA takes each byte of a name for: kCut for a blank, a control
// character and , ; : ( ) { } (separators, comments, markings), else
// whether it is a digit or a capital letter. One look a byte: a large net
// checks millions of names.
constexpr unsigned char kCut = 1;
constexpr unsigned char kDigit = 2;
constexpr unsigned char kUpper = 4;

constexpr auto kClasses = quor::aux::byte_classes()
                              .range(0, ' ', kCut)
                              .range(0x7F, 0x7F, kCut)
                              .set(",;:(){}", kCut)
                              .range('0', '9', kDigit)
                              .range('A', 'Z', kUpper);

// Whether LoLA reads `name` back as this one name: a run of printable
// characters other than the blank and , ; : ( ) { }, which LoLA takes for
// separators, comments or markings, that is neither a number (digits only)
// nor a keyword.
bool isLolaName(std::string_view name) {
  if (name.empty()) return false;
  // The classes of all bytes and of each byte: a digit-only or
  // capital-only name has that class in every byte.
  unsigned char any = 0;
  unsigned char all = kDigit | kUpper;
  for (char c : name) {
    unsigned char const k = kClasses[c];
    any |= k;
    all &= k;
  }
  if ((any & kCut) != 0 || (all & kDigit) != 0) return false;
  return (all & kUpper) == 0 || !quor::andl::isWordOf(name, kKeywords);
}

// Refuses a name that LoLA would not read back: a file written with it
// would be refused by LoLA or read as another net.
void checkName(char const* element, std::string const& name) {
  if (isLolaName(name)) return;
  throw WriteExc(QUOR_ORIGIN, std::string(element) + "::output - name " + name +
                                  " is no LoLA name (it holds a blank, a control character "
                                  "or one of , ; : ( ) { }, or only digits, or is a keyword)!");
}

std::string arcBetween(std::string const& place, std::string const& transition) {
  return "the arc between " + place + " and " + transition;
}

// The transition blocks, one at a time; the values of consecutive arcs
// are looked up once where they repeat.
class transition_writer {
 public:
  // `places`, when given, holds the names of the net's places, which every
  // arc must name.
  void write(quor::aux::OutBuffer& out, quor::andl::Transition const& t, net_values& values,
             name_table<bool> const* places) {
    if (t.name_.empty()) throw WriteExc(QUOR_ORIGIN, "Transition::output - name is empty!");
    checkName("Transition", t.name_);
    out.put("TRANSITION ");
    out.put(t.name_);
    out.put('\n');
    if (t.conditions_ && !t.conditions_->empty())
      throw WriteExc(QUOR_ORIGIN, "lola doesn't support special arcs!");
    arcs_.clear();
    if (t.updates_) {
      bool const each = !quor::aux::work::ahead(t.updates_->size());
      for (auto const& u : *t.updates_) {
        if (each) quor::aux::work::tick(quor::aux::work::kElementPass);
        if (!u) continue;
        if (u->place_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - place_ is empty!");
        if (u->value_.empty()) throw WriteExc(QUOR_ORIGIN, "Update::output - value_ is empty!");
        if (u->type_ != UpdateType::INCREASE && u->type_ != UpdateType::DECREASE)
          throw WriteExc(QUOR_ORIGIN, "Update::output - type is not supported!");
        if (places != nullptr && places->find(u->place_) == nullptr)
          throw WriteExc(QUOR_ORIGIN, "Update::output - place_ of " +
                                          arcBetween(u->place_, t.name_) +
                                          " is no place of the net!");
        if (lastText_ == nullptr || *lastText_ != u->value_) {
          last_ = &evaluate(values, u->value_, [&] {
            return "Update::output - value_ of " + arcBetween(u->place_, t.name_);
          });
          // A copy: the transition may go before the next one comes.
          lastCopy_ = u->value_;
          lastText_ = &lastCopy_;
        }
        arcs_.emplace_back(u.get(), last_);
      }
    }
    out.put("  CONSUME ");
    list(out, UpdateType::DECREASE);
    out.put(";\n  PRODUCE ");
    list(out, UpdateType::INCREASE);
    out.put(";\n\n");
  }

 private:
  void list(quor::aux::OutBuffer& out, UpdateType type) const {
    bool first = true;
    for (auto const& [u, v] : arcs_) {
      if (u->type_ != type) continue;
      if (!first) out.put(", ");
      first = false;
      out.put(u->place_);
      out.put(':');
      out.put(v->text);
    }
  }

  // The arcs of one transition with their values, checked before its lists
  // are written; one vector for all transitions.
  std::vector<std::pair<quor::andl::Update const*, net_values::value const*>> arcs_;
  // Most arcs of a big net have the value of the arc before them.
  std::string lastCopy_;
  std::string const* lastText_ = nullptr;
  net_values::value const* last_ = nullptr;
};

void checkType(Net const& net) {
  auto const type = static_cast<std::int32_t>(net.type_);
  if (type < 0 || type > 4) throw WriteExc(QUOR_ORIGIN, "Net::output - type is not supported!");
}

// The place and marking lists of the places (shared or plain pointers,
// nulls skipped); with `names`, enters each name there.
template <class Places>
void writePlaces(quor::aux::OutBuffer& out, Places const& places, net_values& values,
                 name_table<bool>* names) {
  if (places.empty()) return;
  out.put("PLACE ");
  bool first = true;
  quor::aux::work::Passes namePasses(places.size());
  for (auto const& p : places) {
    namePasses.pass();
    if (!p) continue;
    if (p->name_.empty()) throw WriteExc(QUOR_ORIGIN, "Place::output - name is empty!");
    checkName("Place", p->name_);
    if (!first) out.put(", ");
    first = false;
    out.put(p->name_);
    if (names != nullptr) names->insert(p->name_, true);
  }
  out.put(";\nMARKING ");
  first = true;
  quor::aux::work::Passes markingPasses(places.size());
  for (auto const& p : places) {
    markingPasses.pass();
    if (!p || p->marking_.empty() || p->marking_ == "0") continue;
    net_values::value const& v =
        evaluate(values, p->marking_, [&] { return "Place::output - marking of " + p->name_; });
    if (!first) out.put(", ");
    first = false;
    out.put(p->name_);
    out.put(':');
    out.put(v.text);
  }
  out.put(";\n");
}

void write(std::ostream& os, Net const& net, net_values& values) {
  checkType(net);
  // Drained also when an exception ends the writing: what was written
  // before it stays in the stream.
  quor::aux::OutBuffer out(os);
  name_table<bool> places(net.places_ ? net.places_->size() : 0);
  if (net.places_) writePlaces(out, *net.places_, values, &places);
  if (!net.transitions_) return;
  transition_writer transitions;
  quor::aux::work::Passes passes(net.transitions_->size());
  for (auto const& t : *net.transitions_) {
    passes.pass();
    if (t) transitions.write(out, *t, values, &places);
  }
}

// The writer in pieces. The arcs are not checked against the places, which
// come last: a net written while it is made names only its own places.
class sections : public quor::andl::net_sections {
 public:
  explicit sections(quor::functions::FunctionRegistry& registry) : registry_(registry) {}

  void head(quor::aux::OutBuffer&, Net const& net) override {
    values_ = std::make_unique<net_values>(net, registry_);
    checkType(net);
  }
  void places(quor::aux::OutBuffer& out, Net const&,
              std::vector<quor::andl::Place const*> const& places) override {
    writePlaces(out, places, *values_, nullptr);
  }
  void transition(quor::aux::OutBuffer& out, quor::andl::Transition const& t) override {
    transitions_.write(out, t, *values_, nullptr);
  }
  void tail(quor::aux::OutBuffer&, Net const&) override {}

 private:
  quor::functions::FunctionRegistry& registry_;
  std::unique_ptr<net_values> values_;
  transition_writer transitions_;
};

}  // namespace

writer::writer(std::shared_ptr<Net> net, quor::functions::FunctionRegistry& registry)
    : shell_(std::move(net), registry,
             [](std::ostream& os, Net const& n, net_values* values) { write(os, n, *values); }) {}

std::unique_ptr<quor::andl::net_sections> writer::sections(
    quor::functions::FunctionRegistry& registry) {
  return std::make_unique<class sections>(registry);
}

}  // namespace quor::lola
