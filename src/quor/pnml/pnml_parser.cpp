// The whole-tree read of a PNML document (parser::parse), and the one
// place where the reader's errors are thrown (failAt).

#include <quor/pnml/pnml_parser.h>

#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_parser.h>

#include "quor/pnml/pnml_walk.h"

#include <cstddef>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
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

// The ids of a document's net elements, in document order, once every one
// stands in its place (its content kept, then): those of tool-specific
// content are not looked at.
void checkIds(midi_xml const& root) {
  IdCheck ids;
  struct Open {
    midi_xml const* e;
    std::size_t next;
  };
  std::vector<Open> open{{&root, 0}};
  while (!open.empty()) {
    Open& o = open.back();
    if (o.next == o.e->children_.size()) {
      open.pop_back();
      continue;
    }
    midi_xml_node const& node = o.e->children_[o.next++];
    if (node.kind_ != midi_xml_node::NODE_ELEMENT || !node.element_) continue;
    midi_xml const& c = *node.element_;
    if (c.name_ == kToolspecific) continue;
    if (std::string const* kind = netKind(c.name_)) ids.see(*kind, c);
    open.push_back(Open{&c, 0});
  }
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

// The document as the walk reads it (visits): the content of an element
// that nothing reads is checked as XML, not kept, and the element is
// dropped once it ends: the name or the graphics of a net element, an
// element of no rule in it, and the content of a tool-specific element of
// a tool other than nupn (which is kept, empty). Where every element
// stands (Placement) and that the document holds one net are checked here,
// as it is read, of the elements passed over too, in document order; the
// first error is kept for after the XML is read, and nothing more is kept
// once there is one.
class ReadContent : public quor::xml::element_consumer {
 public:
  bool opened(midi_xml& e, std::size_t depth) override {
    path_.resize(depth);
    midi_xml const* holder = depth > 0 ? path_.back().e : nullptr;
    see(e.name_, e.line_, depth, holder ? &holder->name_ : nullptr, holder ? holder->line_ : 0);
    bool const free = holder && (path_.back().free || holder->name_ == kToolspecific);
    bool read = true;
    if (holder) {
      Open& h = path_.back();
      if (!h.filtered) {
        h.filter = childFilter(holder->name_);
        h.filtered = true;
      }
      read = visits(h.filter, e.name_, colored_) ||
             (!free && holder->name_ == kNet && e.name_ == kName);  // kept for netName
    }
    path_.push_back(Open{&e, read, free, false, {}});
    if (!free && e.name_ == kNet && !error_) {
      check([&] { nets_.see(e); });
      colored_ = coloredNet(e);
      net_ = Net{normalized(attribute(e, "id")), depth, ""};
    }
    if (error_ && depth > 0) return false;
    return read && (e.name_ != kToolspecific || attribute(e, "tool") == "nupn");
  }
  bool closed(std::shared_ptr<midi_xml> const& e, std::size_t depth) override {
    if (net_ && depth == net_->depth && e->name_ == kNet && !path_[depth].free)
      net_->label = netLabel(*e);
    return path_[depth].read && !error_;
  }
  void skipped(std::string const& name, int line, std::string const& holder, int holderLine,
               std::size_t depth) override {
    see(name, line, depth, &holder, holderLine);
  }

  // The first error of where an element stands, or of a second net.
  std::exception_ptr const& error() const { return error_; }

  // The net read: its name (the normalised id), where it stands, and the
  // text of its name label.
  struct Net {
    std::string name;
    std::size_t depth;
    std::string label;
  };
  std::optional<Net> const& net() const { return net_; }

 private:
  struct Open {
    midi_xml const* e;
    bool read;  // the walk visits it
    bool free;  // it stands in tool-specific content
    // Which of its children the walk visits, looked up at the first.
    bool filtered;
    ChildFilter filter;
  };

  template <class F>
  void check(F&& f) {
    try {
      f();
    } catch (quor::exc::ParseExc const&) {
      error_ = std::current_exception();
    }
  }

  void see(std::string const& name, int line, std::size_t depth, std::string const* holder,
           int holderLine) {
    if (!error_) check([&] { placement_.see(name, line, depth, holder, holderLine); });
  }

  std::vector<Open> path_;  // the elements opened that the reader is inside
  Placement placement_;
  OneNet nets_;
  bool colored_ = false;  // the class of the last net opened
  std::optional<Net> net_;
  std::exception_ptr error_;
};

}  // namespace

bool parser::parse(std::string const& file) {
  quor::aux::work::Run const workRun;
  quor::xml::xml_parser xml;
  ReadContent reader;
  walk.reset(file);  // named by the errors of where an element stands
  try {
    xml.parse(file, reader);
  } catch (...) {
    walk.reset("");
    throw;
  }
  std::cout << "parse successfull\n";
  reportBuilding([&] {
    midi_xml const& root = *xml.get();
    walk.reset(file);
    if (root.name_ != "pnml") notPnml(root);
    if (reader.error()) std::rethrow_exception(reader.error());
    checkIds(root);
    lookupTrans.clear();
    midi_xml_visitor(builder_, &kAll)(root);
    checkArcEnds([](std::string const& name) { return lookupTrans.count(name) != 0; });
    if (auto const& net = reader.net(); net && !colored) {
      std::string name = netName(net->name, net->label, [](std::string const& id) {
        return walk.places.count(id) != 0 || lookupTrans.count(id) != 0;
      });
      if (name != net->name) builder_->setName(std::move(name));
    }
  });
  return true;
}

}  // namespace quor::pnml
