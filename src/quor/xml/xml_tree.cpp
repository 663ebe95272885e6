#include <quor/xml/xml_tree.h>

#include <quor/auxi/memory.h>

#include <exception>
#include <new>
#include <utility>

namespace quor::xml {

midi_xml_attribute::midi_xml_attribute(std::string const& name, std::string const& value)
    : name_(name), value_(value) {}

midi_xml_attribute::midi_xml_attribute(std::string&& name, std::string&& value)
    : name_(std::move(name)), value_(std::move(value)) {}

midi_xml_element::midi_xml_element(std::string const& name,
                                   std::vector<midi_xml_attribute> const& attributes)
    : name_(name), attributes_(attributes) {}

midi_xml_element::midi_xml_element(std::string&& name, std::vector<midi_xml_attribute>&& attributes)
    : name_(std::move(name)), attributes_(std::move(attributes)) {}

midi_xml_node::midi_xml_node(midi_xml* element) : kind_(NODE_ELEMENT), element_(element) {}

midi_xml_node::midi_xml_node(std::shared_ptr<midi_xml> element)
    : kind_(NODE_ELEMENT), element_(std::move(element)) {}

midi_xml_node::midi_xml_node(char const* text)
    : kind_(NODE_TEXT), text_(std::make_shared<std::string>(text)) {}

midi_xml_node::midi_xml_node(std::string text)
    : kind_(NODE_TEXT), text_(std::make_shared<std::string>(std::move(text))) {}

midi_xml::midi_xml(std::string const& name, std::vector<midi_xml_attribute> const& attributes,
                   std::vector<midi_xml_node> const& children)
    : midi_xml_element(name, attributes), children_(children) {}

midi_xml::midi_xml(std::string&& name, std::vector<midi_xml_attribute>&& attributes,
                   std::vector<midi_xml_node>&& children)
    : midi_xml_element(std::move(name), std::move(attributes)), children_(std::move(children)) {}

midi_xml::~midi_xml() {
  // Children this element alone owns are detached onto a work list and
  // released from there one level at a time, so that no destructor call
  // nests more than one level deep. A destructor must not throw: when the
  // list cannot grow (no memory), a child stays where it is and its own
  // destructor releases it, one level deeper, and the memory error is kept
  // for the next quor::aux::raiseKept, as a C frame keeps one, rather than
  // lost: the run has met its memory limit.
  std::vector<std::shared_ptr<midi_xml>> pending;
  auto detach = [&pending](std::vector<midi_xml_node>& children) {
    for (auto& node : children) {
      if (!node.element_ || node.element_.use_count() != 1) continue;
      // A child without children of its own is released in place: that
      // nests one level only, and needs no room on the list.
      if (node.element_->children_.empty()) {
        node.element_.reset();
        continue;
      }
      try {
        pending.push_back(std::move(node.element_));
      } catch (std::bad_alloc const&) {
        // push_back left the child in place.
        // limits: kept for quor::aux::raiseKept, which throws it once the
        // reader is back where it may throw.
        quor::aux::keepMemoryError(std::current_exception());
      }
    }
  };
  detach(children_);
  while (!pending.empty()) {
    std::shared_ptr<midi_xml> e = std::move(pending.back());
    pending.pop_back();
    detach(e->children_);
  }
}

}  // namespace quor::xml
