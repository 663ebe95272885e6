#pragma once
// What the files of the walk (pnml_walk.cpp) share: the names of the
// elements it tells apart, the rule of each element name (pnml_rules.cpp),
// the frame the walk keeps of an element it is inside, and the steps that
// make a part of the net from what a frame collected: places, transitions
// and arcs (pnml_place_transition_arc.cpp), the declarations of a symmetric
// net (pnml_declarations.cpp) and its terms (pnml_terms.cpp).

#include <quor/andl/andl_builder.h>
#include <quor/auxi/auxi.h>
#include <quor/xml/xml_tree.h>

#include "quor/pnml/pnml_walk.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quor::pnml::detail {

using quor::andl::builder;
using quor::xml::midi_xml;
using quor::xml::midi_xml_node;

// The names of the elements only the walk tells apart (those both reads do
// are in pnml_walk.h).
inline std::string const kText = "text";
inline std::string const kStructure = "structure";
inline std::string const kSubterm = "subterm";
inline std::string const kDeclaration = "declaration";
inline std::string const kUsersort = "usersort";
inline std::string const kUseroperator = "useroperator";
inline std::string const kFeconstant = "feconstant";
inline std::string const kType = "type";
inline std::string const kHlInitialMarking = "hlinitialMarking";
inline std::string const kHlInscription = "hlinscription";
inline std::string const kCondition = "condition";
inline std::string const kPlaces = "places";
inline std::string const kSubunits = "subunits";

inline std::string id(midi_xml const& e) { return normalized(attribute(e, "id")); }

[[noreturn]] inline void fail(std::string const& message, midi_xml const& e) {
  failAt(message, e.line_);
}

// A name with a namespace prefix (x:a). Other tools write elements of their
// own namespaces in their tool-specific content, which nothing reads; where
// the net is read a prefixed element may be one of its parts under another
// spelling (pnml:place), which passing over would drop.
inline bool prefixed(std::string const& name) { return name.find(':') != std::string::npos; }

// Refuses an element with a namespace prefix where the net is read
// (pnml_document.cpp).
[[noreturn]] void refusePrefixed(std::string const& name, int line, std::string const* holder,
                                 int holderLine);

// An attribute's value, normalised when it is an identifier or a reference.
inline std::string attributeText(midi_xml const& e, char const* name, bool identifier) {
  std::string value = attribute(e, name);
  if (identifier) quor::aux::normalizeString(value);
  return value;
}

// The trimmed text of a text node; empty for a text node without a text.
inline std::string textOf(midi_xml_node const& node) {
  return node.text_ ? trimmed(*node.text_) : "";
}

// The element of an element node that the filter lets through (an empty
// filter lets every element through); null otherwise.
inline midi_xml const* accepted(midi_xml_node const& node, std::string const& filter) {
  if (node.kind_ != midi_xml_node::NODE_ELEMENT || !node.element_) return nullptr;
  return filter.empty() || filter == node.element_->name_ ? node.element_.get() : nullptr;
}

// --- what each element name yields ------------------------------------------

enum class Kind {
  Place,
  Transition,
  Arc,
  SingleChild,  // the text of its only child node; empty with more or fewer
  Join,         // open, the children's texts under a filter with a separator between, close
  NamedSort,
  VariableDecl,
  Constant,     // a fixed text
  Attribute,    // the value of one attribute
  Number,       // the value of one attribute, a 32-bit integer
  Range,        // an integer range sort
  Unsupported,  // an error
  NumberOf,
  Tuple,             // a tuple; with multiset sums for components, the sum of their products
  UserOperator,      // a named constant, or the sum of a partition element's constants
  PartitionElement,  // records the constants it groups
  NamedOperator,     // a declaration that is not read: an error naming it
  ToolSpecific,
  Unit,
  Net,
  Page,
  PassedOver,  // a net element in tool-specific content: not read, an empty text
  Other        // its children are visited for their effects; an empty text
};

inline constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// How the element visitor treats the elements of one name.
struct Rule {
  Kind kind = Kind::Other;
  // Join: the filter its children are taken under and the texts around and
  // between them. Operators name the number of operands they take: fewer
  // than `least` or more than `most` is an error saying `takes`.
  std::string const* filter = &kAll;
  char const* open = "";
  char const* separator = "";
  char const* close = "";
  std::size_t least = 0;
  std::size_t most = kAnyNumber;
  char const* takes = "";
  // Constant: the text; Attribute: the attribute's name, and whether its
  // value is an identifier to normalise; Unsupported: the message.
  char const* text = "";
  bool identifier = false;
  // Its children are terms (or declarations): an element among them that
  // no rule knows is refused, not read as an empty text.
  bool terms = false;
  // An operator or sort constructor: every element among its children must
  // be one its filter lets through (an operand in a subterm, a usersort of
  // a product, ...), since any other would be passed over.
  bool strict = false;
  // No rule of this name: the element is only searched for net elements.
  bool unknown = false;
  // It holds one term: a second one would be joined to the first.
  bool single = false;
};

// The rule of the elements named `name`; one of no rule (unknown) for
// other names.
Rule const& ruleOf(std::string const& name);

// The rule of a net element in tool-specific content.
Rule const& passedOver();

// --- the walk ---------------------------------------------------------------
//
// The walk keeps the elements it is inside on a stack of its own, so that the
// C stack it uses does not grow with the depth of the document. An element's
// frame says which of its children it still visits, under which filter, and
// what it keeps of their texts; once they are visited, the frame's texts make
// the element's own text, which goes to the frame below.

// What a pass over children keeps of their texts.
enum class Collect : unsigned char {
  Drop,    // nothing: the children are visited for their effects
  Concat,  // one text: the pass's opening, then theirs with its separator between them
  Each,    // one text per child
};

struct Pass {
  std::string const* filter;
  std::size_t first;  // the children [first, end) in document order
  std::size_t end;
  Collect collect;
  char const* open;       // Concat: the text starts with it
  char const* separator;  // Concat: between consecutive children
};

struct Frame {
  midi_xml const* e = nullptr;
  Rule const* rule = nullptr;
  bool colored = false;  // the class of the net when the element was entered
  std::array<Pass, 6> passes{};
  unsigned passCount = 0;
  unsigned pass = 0;               // the pass under way; passCount once all are done
  std::size_t next = 0;            // the next child of the pass under way
  std::vector<std::string> texts;  // one per Concat pass, one per child of an Each pass
  std::shared_ptr<quor::andl::Transition> transition;  // read, not yet given to the builder

  void reset(midi_xml const& element) {
    e = &element;
    rule = &ruleOf(element.name_);
    colored = false;
    passCount = 0;
    pass = 0;
    next = 0;
    texts.clear();
    transition.reset();
  }

  // Adds a pass over the children [first, end) under `filter`.
  void over(std::string const& filter, Collect collect, std::size_t first = 0,
            std::size_t end = kAnyNumber) {
    assert(passCount < passes.size());
    std::size_t const n = e->children_.size();
    passes[passCount++] = Pass{&filter, std::min(first, n), std::min(end, n), collect, "", ""};
  }

  // Adds a pass whose text is `open`, then the children's texts under
  // `filter` with `separator` between them.
  void join(std::string const& filter, char const* open, char const* separator) {
    over(filter, Collect::Concat);
    passes[passCount - 1].open = open;
    passes[passCount - 1].separator = separator;
  }

  // Starts the pass `pass`, if there is one.
  void beginPass() {
    if (pass == passCount) return;
    next = passes[pass].first;
    if (passes[pass].collect != Collect::Concat) return;
    if (*passes[pass].open)
      texts.emplace_back(passes[pass].open);
    else
      texts.emplace_back();
  }

  // The next child element to enter; null once every pass is done. Text
  // nodes and the elements the filter turns away are taken on the way.
  midi_xml const* nextChild() {
    while (pass < passCount) {
      Pass const& p = passes[pass];
      if (next == p.end) {
        ++pass;
        beginPass();
        continue;
      }
      std::size_t const i = next++;
      if (p.collect == Collect::Drop) {
        if (midi_xml const* child = accepted(e->children_[i], *p.filter)) return child;
        continue;
      }
      if (i > p.first && *p.separator) texts.back() += p.separator;
      midi_xml_node const& node = e->children_[i];
      if (node.kind_ == midi_xml_node::NODE_TEXT)
        take(textOf(node));
      else if (midi_xml const* child = accepted(node, *p.filter))
        return child;
      else if (p.collect == Collect::Each)
        texts.emplace_back();
    }
    return nullptr;
  }

  // Keeps, as the pass under way says, the text of the child visited last.
  void take(std::string&& text) {
    switch (passes[pass].collect) {
      case Collect::Drop:
        break;
      case Collect::Concat:
        if (texts.back().empty())
          texts.back() = std::move(text);
        else
          texts.back() += text;
        break;
      case Collect::Each:
        texts.push_back(std::move(text));
        break;
    }
  }
};

// The net and each page: declarations first in a symmetric net, then one
// pass per kind of element. Pages nested in a page are read before the
// page's own nodes, as the pages of a net are, so that no part of the net is
// lost.
inline constexpr std::array<std::string const*, 5> kStructureParts{&kPage, &kPlace, &kTransition,
                                                                   &kArc, &kToolspecific};

// --- the steps: what an element makes once its children are visited -------

// A place, a transition, an arc, and a unit of nupn
// (pnml_place_transition_arc.cpp).
void readPlace(quor::andl::builder* b, Frame& f);
void readTransition(quor::andl::builder* b, Frame& f);
void readArc(quor::andl::builder* b, midi_xml const& e, std::string weight);
void readUnit(quor::andl::builder* b, Frame& f);

// The declarations of a symmetric net (pnml_declarations.cpp).
void readNamedSort(quor::andl::builder* b, midi_xml const& e, std::string definition);
void readVariableDecl(quor::andl::builder* b, midi_xml const& e, std::string sort);
void readPartitionElement(Frame const& f);

// The texts of terms and of the sorts built in place (pnml_terms.cpp).
int numberAttribute(midi_xml const& e, char const* name);
std::string numberText(int value);
std::string rangeText(midi_xml const& e);
std::string tupleText(std::vector<std::string> const& components, midi_xml const& e);
std::string numberOf(std::vector<std::string> const& texts);
std::string userOperatorText(midi_xml const& e);

}  // namespace quor::pnml::detail
