#pragma once
// Helpers of the XML, PNML and LoLA tests: documents from text through a
// temporary file, and a compact text of a tree to compare trees with.

#include "../andl/andl_test_util.h"

#include <quor/exc/exc.h>
#include <quor/xml/xml_parser.h>
#include <quor/xml/xml_tree.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quor::xml::test {

using quor::andl::test::TempFile;

// The tree in one line: name, then [attr=value,...] when there are
// attributes, then {children,...} when there are children; a text child in
// double quotes. Nodes that a writer skips show as "?".
inline std::string dump(midi_xml const& e) {
  std::string s = e.name_;
  if (!e.attributes_.empty()) {
    s += "[";
    for (std::size_t i = 0; i < e.attributes_.size(); ++i)
      s += (i ? "," : "") + e.attributes_[i].name_ + "=" + e.attributes_[i].value_;
    s += "]";
  }
  if (!e.children_.empty()) {
    s += "{";
    for (std::size_t i = 0; i < e.children_.size(); ++i) {
      auto const& n = e.children_[i];
      if (i) s += ",";
      if (n.kind_ == midi_xml_node::NODE_TEXT && n.text_)
        s += "\"" + *n.text_ + "\"";
      else if (n.kind_ == midi_xml_node::NODE_ELEMENT && n.element_)
        s += dump(*n.element_);
      else
        s += "?";
    }
    s += "}";
  }
  return s;
}

inline std::shared_ptr<midi_xml> readXml(std::string const& text) {
  TempFile f(text);
  xml_parser p;
  p.parse(f.path());
  return p.root_;
}

// The text of the exception that reading `text` throws, from the display
// name on (the origin's line number is left out); "" when it reads.
inline std::string readError(std::string const& text) {
  TempFile f(text);
  xml_parser p;
  try {
    p.parse(f.path());
  } catch (quor::exc::Exc const& e) {
    std::string const what = e.what();
    auto const at = what.find(": ");
    return what.substr(at + 2);
  }
  return "";
}

inline std::shared_ptr<midi_xml> element(std::string const& name,
                                         std::vector<midi_xml_attribute> const& attributes = {},
                                         std::vector<midi_xml_node> const& children = {}) {
  return std::make_shared<midi_xml>(name, attributes, children);
}

}  // namespace quor::xml::test
