#pragma once
// Reading PNML documents (ISO/IEC 15909-2): place/transition nets and
// symmetric nets.
//
// The file is first read into an XML tree (quor/xml/xml_parser.h); two
// visitors then walk the tree. The element visitor decides by an element's
// name what it yields: structural elements (net, page, place, transition,
// arc, NUPN unit) create net elements through the builder and yield an empty
// text; labels yield the text of their content; the sorts and terms of
// symmetric nets yield colour-expression text. Markings, arc weights and
// guards are stored as texts; nothing is evaluated here. Identifiers are
// normalised (quor::aux::normalizeString) before they are used as names.
//
// A place/transition net (a type ending in "/ptnet") becomes a net of class
// PN; every other net becomes a COLPN with its named sorts as colour sets,
// its variables, the sorts of its places, and its markings, guards and
// inscriptions as colour expressions.
//
// The reader's tables are process-wide: one document is read at a time.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/auxi/parse_session.h>
#include <quor/xml/xml_tree.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quor::pnml {

// Every transition read so far in the current document, by normalised
// identifier; arcs are resolved through it. Cleared at the start and at the
// end of every document whose root is "pnml"; left filled when reading ends
// with an error, until the next document.
extern std::map<std::string, std::shared_ptr<quor::andl::Transition>> lookupTrans;

// The value of the first attribute named exactly `name`, without white space
// at either end; empty when there is none.
std::string getAttrValue(std::vector<quor::xml::midi_xml_attribute> const& attributes,
                         std::string const& name);

// The text of one child node: a text node gives its text, trimmed; an element
// whose name is the filter (or any element, for an empty filter) gives what
// the element visitor yields for it; anything else gives an empty text.
class midi_xml_node_visitor {
 public:
  // `filter` is not owned and must outlive the visitor.
  midi_xml_node_visitor(quor::andl::builder* builder, std::string const* filter)
      : builder_(builder), filter_(filter) {}
  std::string operator()(quor::xml::midi_xml_node const& node) const;

  quor::andl::builder* builder_;
  std::string const* filter_;
};

// The text of one element, with the element's effects on the builder.
// Errors are quor::exc::ParseExc; the builder's own errors (a name used
// twice) pass through. Elements nested deeper than kMaxDepth, the nesting
// the XML reader holds to, are refused.
// The walk keeps the elements it is inside on a stack of its own: the C
// stack it takes does not grow with the depth of the document.
class midi_xml_visitor {
 public:
  static constexpr unsigned kMaxDepth = quor::aux::kMaxNesting;

  midi_xml_visitor(quor::andl::builder* builder, std::string const* filter)
      : builder_(builder), filter_(filter) {}
  std::string operator()(quor::xml::midi_xml const& element) const;

  quor::andl::builder* builder_;
  std::string const* filter_;
};

class parser {
 public:
  // `builder` is not owned and must outlive the reader.
  explicit parser(quor::andl::builder* builder) : builder_(builder) {}
  virtual ~parser();

  // Reads the file into the builder. Prints "parse successfull" once the
  // file is read as XML and "net created successfully" once the net is
  // built (standard output). Returns true whenever it returns; every failure
  // is an exception: the XML reader's pass through unchanged; errors of the
  // walk are printed on standard error after "An error accoured: " and then
  // passed on. Before anything of the net is read, the document must hold
  // one net, its net elements must stand where the PNML grammar has them
  // (the content of tool-specific elements is free, and not read as part
  // of the net), and no two of its net, pages, places, transitions and arcs
  // may share an id (compared as the names they become). A root other than
  // "pnml", an arc whose ends are not one place and one transition, a label
  // or a label's text given twice, an operator without its operands, a sort
  // or operator that is not read and an unsupported multiset term are
  // errors, naming the element and its line.
  bool parse(std::string const& file);

  // Reads the file into the builder as parse does, to the same net, with
  // the same messages and errors. A place/transition net is read without
  // ever holding the document's whole XML tree, whatever the order of the
  // children of its net and pages: each place, transition, arc and
  // tool-specific element is released once read, an arc that comes before
  // its transition is kept, as text, until the end of its page. A symmetric
  // net, and a root that holds other elements than nets, are read by parse;
  // the builder sees only that read. Exhausted memory ends the read
  // (quor::xml::out_of_memory) and never starts another one.
  bool parseStreaming(std::string const& file);

  quor::andl::builder* builder_;
};

}  // namespace quor::pnml
