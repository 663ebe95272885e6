// The places, transitions and arcs of a net, and the units of nupn: what the
// walk (pnml_walk.cpp) makes of each once its labels are read, and the
// check of a place/transition net's markings and weights. An arc of a
// streamed read goes to its sink (pnml_stream.cpp) instead.

#include "quor/pnml/pnml_walk_steps.h"

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/parser/empty_function_builder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/pnml/pnml_parser.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quor::pnml::detail {

std::shared_ptr<quor::andl::Place> newPlace(std::string name, std::string marking,
                                            quor::andl::net_allocator<char> const& memory) {
  auto place = std::allocate_shared<quor::andl::Place>(memory);
  place->type_ = quor::andl::PlType::DISCRETE;
  place->name_ = std::move(name);
  place->marking_ = std::move(marking);
  return place;
}

std::shared_ptr<quor::andl::Transition> newTransition(
    std::string name, quor::andl::net_allocator<char> const& memory) {
  auto t = std::allocate_shared<quor::andl::Transition>(memory);
  t->type_ = quor::andl::TrType::NONE;
  t->name_ = std::move(name);
  t->conditions_ = std::make_unique<quor::andl::ConditionList>();
  t->updates_ = std::make_unique<quor::andl::UpdateList>();
  return t;
}

bool isCount(std::string const& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

namespace {

// A P/T marking or inscription is a number or an expression of the function
// language (a constant, a sum): any other text would be written out as a net
// that no reader takes back. `label`, `kind` and `name` say where the text
// stands.
void checkValue(std::string const& text, std::string const& label, char const* kind,
                std::string const& name, midi_xml const& e) {
  if (isCount(text)) return;
  quor::functions::EmptyFunctionBuilder syntaxOnly;
  quor::functions::BisonFunctionParser parser(syntaxOnly);
  try {
    parser.parse(text);
  } catch (quor::exc::Exc const&) {
    quor::aux::passRunLimits();
    fail("the " + label + " \"" + quor::aux::excerpt(text) + "\" of " + kind + " " + name +
             " is neither a number nor an expression",
         e);
  }
}

// What an arc element gives: its ends, and its weight ("1" when it has
// none; checked in a place/transition net).
ArcText arcText(midi_xml const& e, std::string weight) {
  ArcText a{attribute(e, "id"), normalized(attribute(e, "source")),
            normalized(attribute(e, "target")), std::move(weight), e.line_};
  if (a.weight.empty()) a.weight = "1";
  if (!colored) checkValue(a.weight, kInscription, "arc", a.id, e);
  return a;
}

}  // namespace

void readPlace(builder* b, Frame& f) {
  std::shared_ptr<quor::andl::Place> place;
  if (f.colored) {
    place = newPlace(id(*f.e), std::move(f.texts[1]));
    place->colorset_ = std::move(f.texts[0]);
    if (place->marking_.empty()) place->marking_ = "0`all";
  } else {
    place = newPlace(id(*f.e), std::move(f.texts[0]));
    if (place->marking_.empty()) place->marking_ = "0";
    checkValue(place->marking_, kInitialMarking, "place", place->name_, *f.e);
  }
  walk.places.insert(place->name_);
  b->addPlace(std::move(place));
}

void readTransition(builder* b, Frame& f) {
  if (!f.texts.empty() && !f.texts[0].empty()) f.transition->guard_ = "[" + f.texts[0] + "]";
  b->addTransition(std::move(f.transition));
}

// The transition must have been read before the arc. A streamed read takes
// the arc instead.
void readArc(builder* b, midi_xml const& e, std::string weight) {
  ArcText a = arcText(e, std::move(weight));
  if (walk.arcs) {
    walk.arcs->arc(std::move(a));
    return;
  }
  notePlaceEnd(a, makeArc(b, a, [](std::string const& name) -> quor::andl::Transition* {
                 auto const it = lookupTrans.find(name);
                 return it == lookupTrans.end() ? nullptr : it->second.get();
               }));
}

// The members of a unit: the pieces of its children's "places" texts, then
// those of their "subunits" texts.
void readUnit(builder* b, Frame& f) {
  std::vector<std::string> members;
  for (std::string const& text : f.texts) {
    std::vector<std::string> pieces;
    quor::aux::tokenize(text, pieces, " ");
    for (auto& piece : pieces) members.push_back(normalized(std::move(piece)));
  }
  b->addCoarse(
      std::make_shared<quor::andl::Coarse>(quor::andl::CoarseType::PLACE, id(*f.e), members));
}

// A sort element that the reader does not translate (integer, natural,

}  // namespace quor::pnml::detail
