// The whole-tree read of a PNML document (parser::parse), and the one
// place where the reader's errors are thrown (failAt).

#include <quor/pnml/pnml_parser.h>

#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_parser.h>

#include "quor/pnml/pnml_walk.h"

#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quor::pnml {

std::map<std::string, std::shared_ptr<quor::andl::Transition>> lookupTrans;

using quor::xml::midi_xml;
using quor::xml::midi_xml_node;
using namespace detail;

namespace {

// " (file:line)" for an element read from a file, so that errors point into
// the document.
std::string where(int line) {
  if (line <= 0) return "";
  return " (" + (walk.file.empty() ? std::string("line ") : walk.file + ":") +
         std::to_string(line) + ")";
}

}  // namespace

namespace detail {

[[noreturn]] void failAt(std::string const& message, int line) {
  throw quor::exc::ParseExc(QUOR_ORIGIN, message + where(line));
}

}  // namespace detail

namespace {

// The checks of the whole document that come before its net is read: in
// document order, every net element in its place and one net; then no id
// given twice. The content of tool-specific elements is not looked at.
void checkNetElements(midi_xml const& root) {
  std::vector<std::pair<std::string const*, midi_xml const*>> elements;
  Placement placement;
  OneNet nets;
  struct Open {
    midi_xml const* e;
    std::size_t next;
  };
  std::vector<Open> open{{&root, 0}};
  placement.see(root.name_, root.line_, 0, nullptr, 0);
  while (!open.empty()) {
    Open& o = open.back();
    if (o.next == o.e->children_.size()) {
      open.pop_back();
      continue;
    }
    midi_xml const& holder = *o.e;
    midi_xml_node const& node = holder.children_[o.next++];
    if (node.kind_ != midi_xml_node::NODE_ELEMENT || !node.element_) continue;
    midi_xml const& c = *node.element_;
    placement.see(c.name_, c.line_, open.size(), &holder.name_, holder.line_);
    if (c.name_ == kToolspecific) continue;
    if (std::string const* kind = netKind(c.name_)) {
      if (kind == &kNet) nets.see(c);
      elements.emplace_back(kind, &c);
    }
    open.push_back(Open{&c, 0});
  }
  IdCheck ids;
  for (auto const& [kind, e] : elements) ids.see(*kind, *e);
}

}  // namespace

std::string getAttrValue(std::vector<quor::xml::midi_xml_attribute> const& attributes,
                         std::string const& name) {
  for (auto const& a : attributes)
    if (a.name_ == name) return trimmed(a.value_);
  return "";
}

std::string midi_xml_visitor::operator()(midi_xml const& e) const { return walkFrom(builder_, e); }

parser::~parser() = default;

namespace {

// The whole document but the content of the tool-specific elements of
// tools other than nupn, which nothing reads: it is checked as XML, not
// kept.
class AllButToolContent : public quor::xml::element_consumer {
 public:
  bool opened(midi_xml& e, std::size_t) override {
    return e.name_ != kToolspecific || attribute(e, "tool") == "nupn";
  }
  bool closed(std::shared_ptr<midi_xml> const&, std::size_t) override { return true; }
};

}  // namespace

bool parser::parse(std::string const& file) {
  quor::aux::work::Run const workRun;
  quor::xml::xml_parser xml;
  AllButToolContent reader;
  xml.parse(file, reader);
  std::cout << "parse successfull\n";
  reportBuilding([&] {
    midi_xml const& root = *xml.get();
    walk.reset(file);
    if (root.name_ != "pnml") notPnml(root);
    checkNetElements(root);
    lookupTrans.clear();
    midi_xml_visitor(builder_, &kAll)(root);
    checkArcEnds([](std::string const& name) { return lookupTrans.count(name) != 0; });
  });
  return true;
}

}  // namespace quor::pnml
