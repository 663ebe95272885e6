#pragma once
// The in-memory form of one XML document: elements with attributes and
// children, where a child is an element or a text. Comments, the declaration
// and everything else outside elements and text are not represented.
//
// Ownership: elements and texts are held through std::shared_ptr. Copying a
// node shares its element or text; copying an element copies its name, its
// attributes and its node list, so the copy shares every child with the
// original. There are no parent links, so a tree never holds a cycle unless a
// caller links an element below itself, which nothing in the library does.
//
// Destroying a tree does not recurse: an element releases the children it is
// the last owner of on a work list, so a tree of any depth can be released.

#include <memory>
#include <string>
#include <vector>

namespace quor::xml {

// The prefix midi_xml is the name the library's callers know these types
// by; it stands for nothing more than "XML tree".
struct midi_xml_attribute {
  midi_xml_attribute(std::string const& name, std::string const& value);
  midi_xml_attribute(std::string&& name, std::string&& value);

  std::string name_;
  std::string value_;  // without quotes; empty for an attribute given without a value
};

// The name-and-attributes part of an element.
struct midi_xml_element {
  midi_xml_element(std::string const& name, std::vector<midi_xml_attribute> const& attributes);
  midi_xml_element(std::string&& name, std::vector<midi_xml_attribute>&& attributes);

  std::string name_;
  // Document order; a repeated name occurs twice, nothing is indexed.
  std::vector<midi_xml_attribute> attributes_;
};

struct midi_xml;

// One child of an element: an element (kind_ NODE_ELEMENT) or a text
// (kind_ NODE_TEXT). A node whose kind is neither, or whose pointer for its
// kind is empty, is a valid object that writers skip.
struct midi_xml_node {
  static constexpr int NODE_ELEMENT = 0;
  static constexpr int NODE_TEXT = 1;

  // An element node owning `element` (a heap object the caller no longer
  // deletes); the element is deleted if the ownership cannot be set up.
  explicit midi_xml_node(midi_xml* element);
  explicit midi_xml_node(std::shared_ptr<midi_xml> element);
  // A text node holding a copy of `text`, which must not be null.
  explicit midi_xml_node(char const* text);
  // A text node holding `text`, NUL bytes included.
  explicit midi_xml_node(std::string text);

  int kind_;
  std::shared_ptr<midi_xml> element_;  // for NODE_ELEMENT
  // For NODE_TEXT. Declared after element_, so a node releases its text first.
  std::shared_ptr<std::string> text_;
};

// One element.
struct midi_xml : midi_xml_element {
  // Copies the node list, sharing the children.
  midi_xml(std::string const& name, std::vector<midi_xml_attribute> const& attributes,
           std::vector<midi_xml_node> const& children);
  midi_xml(std::string&& name, std::vector<midi_xml_attribute>&& attributes,
           std::vector<midi_xml_node>&& children);
  midi_xml(midi_xml const&) = default;
  midi_xml& operator=(midi_xml const&) = default;
  ~midi_xml();

  // Document order; texts and elements interleave as they occur.
  std::vector<midi_xml_node> children_;
  // The line of the start tag in the document it was read from; 0 for an
  // element built in memory. Readers of the tree quote it in their errors.
  int line_ = 0;
};

}  // namespace quor::xml
