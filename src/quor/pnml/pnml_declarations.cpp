// The declarations of a symmetric net: its named sorts (colour sets), its
// variables and the elements of its partitions, each made once the walk
// (pnml_walk.cpp) has the text of its sort or constants (pnml_terms.cpp).

#include "quor/pnml/pnml_walk_steps.h"

#include <memory>
#include <string>
#include <utility>

namespace quor::pnml::detail {

namespace {

// A sort element that the reader does not translate (integer, natural,
// string, list, ...) yields no text: say so rather than declare a colour set
// or variable without one. `what` names the declaring element.
void checkSort(midi_xml const& e, std::string const& sort, char const* what) {
  if (!sort.empty()) return;
  for (auto const& child : e.children_)
    if (child.kind_ == midi_xml_node::NODE_ELEMENT && child.element_)
      fail(std::string(what) + " " + id(e) + " has the sort " + child.element_->name_ +
               ", which is not read",
           e);
  fail(std::string(what) + " " + id(e) + " has no sort", e);
}

}  // namespace

void readNamedSort(builder* b, midi_xml const& e, std::string definition) {
  checkSort(e, definition, "the named sort");
  struct Prefix {
    char const* text;
    quor::andl::ColorsetType type;
    bool cyclic;
  };
  static Prefix const prefixes[] = {
      {"DOT_T", quor::andl::ColorsetType::DOT, false},
      {"INT_T", quor::andl::ColorsetType::INT, false},
      {"CYCLIC_ENUM_T", quor::andl::ColorsetType::ENUM, true},
      {"FINITE_ENUM_T", quor::andl::ColorsetType::ENUM, false},
      {"STRING_T", quor::andl::ColorsetType::STRING, false},
      {"BOOL_T", quor::andl::ColorsetType::ENUM, false},
  };
  quor::andl::ColorsetType type = quor::andl::ColorsetType::INT;
  bool cyclic = false;
  for (auto const& p : prefixes) {
    std::string const prefix = p.text;
    if (definition.compare(0, prefix.size(), prefix) == 0) {
      definition.erase(0, prefix.size());
      type = p.type;
      cyclic = p.cyclic;
      break;
    }
  }
  auto set = std::make_shared<quor::andl::Colorset>(id(e), definition, type);
  set->cyclic_ = cyclic;
  b->addColorset(std::move(set));
}

void readVariableDecl(builder* b, midi_xml const& e, std::string sort) {
  checkSort(e, sort, "the variable");
  auto v = std::make_shared<quor::andl::Variable>();
  v->name_ = id(e);
  v->colorset_ = std::move(sort);
  b->addVariable(std::move(v));
}

void readPartitionElement(Frame const& f) {
  std::string sum;
  for (std::string const& constant : f.texts) {
    if (constant.empty()) continue;
    if (!sum.empty()) sum += "++";
    sum += constant;
  }
  if (sum.empty()) fail("partition element " + id(*f.e) + " groups no constant", *f.e);
  walk.partitionElements[id(*f.e)] = "(" + sum + ")";
}

}  // namespace quor::pnml::detail
