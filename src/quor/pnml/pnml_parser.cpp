// The whole-tree read of a PNML document (parser::parse), and the one
// place where the reader's errors are thrown (failAt).

#include <quor/pnml/pnml_parser.h>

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

// The net elements the walk reads below `root`, in document order: the
// nets, pages, places, transitions and arcs that an element of no rule
// holds (the root is one), and the pages, places, transitions and arcs of
// each net and page.
std::vector<std::pair<std::string const*, midi_xml const*>> netElements(midi_xml const& root) {
  std::vector<std::pair<std::string const*, midi_xml const*>> found;
  struct Open {
    midi_xml const* e;
    std::size_t next;
    bool structure;  // a net or a page: only its net elements are read
  };
  std::vector<Open> open{{&root, 0, false}};
  while (!open.empty()) {
    Open& o = open.back();
    if (o.next == o.e->children_.size()) {
      open.pop_back();
      continue;
    }
    midi_xml_node const& node = o.e->children_[o.next++];
    if (node.kind_ != midi_xml_node::NODE_ELEMENT || !node.element_) continue;
    midi_xml const& c = *node.element_;
    NetChild const n = netChild(c.name_, o.structure);
    if (n.kind) found.emplace_back(n.kind, &c);
    if (n.descend) open.push_back(Open{&c, 0, n.kind != nullptr});
  }
  return found;
}

// The checks of the whole document that come before its net is read: one
// net, and no id given twice.
void checkNetElements(midi_xml const& root) {
  auto const elements = netElements(root);
  OneNet nets;
  for (auto const& [kind, e] : elements)
    if (kind == &kNet) nets.see(*e);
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

std::string midi_xml_node_visitor::operator()(midi_xml_node const& node) const {
  if (node.kind_ == midi_xml_node::NODE_TEXT) return node.text_ ? trimmed(*node.text_) : "";
  midi_xml const* e = node.element_.get();
  if (!e || (filter_ && !filter_->empty() && *filter_ != e->name_)) return "";
  return midi_xml_visitor(builder_, filter_)(*e);
}

std::string midi_xml_visitor::operator()(midi_xml const& e) const { return walkFrom(builder_, e); }

parser::~parser() = default;

bool parser::parse(std::string const& file) {
  quor::xml::xml_parser xml;
  xml.parse(file);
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
