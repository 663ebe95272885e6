// The walk of one PNML element (pnml_walk.h), which both reads share. Its
// errors, and those of the files of its steps, are made there and thrown by
// failAt (pnml_parser.cpp), so that every error of the reading has one
// origin.
//
// The steps went to files of their own: the rules of the element names
// (pnml_rules.cpp), the checks of a document's net elements
// (pnml_document.cpp), places, transitions and arcs
// (pnml_place_transition_arc.cpp), the declarations (pnml_declarations.cpp)
// and terms (pnml_terms.cpp) of a symmetric net, and the set of place names
// (pnml_name_set.cpp); what they share is in pnml_walk_steps.h. This file
// drives them: it walks the elements and holds the checks made on the way.

#include "quor/pnml/pnml_walk_steps.h"

#include <quor/pnml/pnml_parser.h>

#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quor::pnml {

using quor::andl::builder;
using quor::xml::midi_xml;
using quor::xml::midi_xml_node;
using namespace detail;

namespace detail {

bool colored = false;
Walk walk;

std::string trimmed(std::string const& text) {
  auto const blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  std::size_t e = text.size();
  while (e > 0 && blank(text[e - 1])) --e;
  std::size_t b = 0;
  while (b < e && blank(text[b])) ++b;
  return text.substr(b, e - b);
}

std::string normalized(std::string text) {
  quor::aux::normalizeString(text);
  return text;
}

std::string attribute(midi_xml const& e, std::string const& name) {
  return getAttrValue(e.attributes_, name);
}

}  // namespace detail

namespace {

// An operator's operands are its child nodes, each read under "subterm".
// An operator without the operands it takes is an error, never a read of a
// missing child.
[[noreturn]] void wrongOperands(midi_xml const& e, char const* takes) {
  fail("the operator " + e.name_ + " takes " + takes + ", it has " +
           std::to_string(e.children_.size()),
       e);
}

// The frames of the walk under way, for messages that say where an
// element stands.
std::vector<Frame> const* walking = nullptr;

// Where the element of the frame `at` of the walk under way stands, for
// messages: "the hlinscription of arc a", "the condition of transition t",
// "the named sort S"; empty when no net element or declaration holds it.
std::string standsIn(std::size_t at) {
  std::vector<Frame> const& frames = *walking;
  for (std::size_t i = at; i-- > 0;) {
    midi_xml const& e = *frames[i].e;
    std::string const& label = frames[i + 1].e->name_;
    switch (frames[i].rule->kind) {
      // Each of these kinds is the rule of the element name it says.
      case Kind::Place:
      case Kind::Transition:
      case Kind::Net:
      case Kind::Page:
        return "the " + label + " of " + e.name_ + " " + id(e);
      case Kind::Arc:  // arcs are named by their ids as written
        return "the " + label + " of arc " + attribute(e, "id");
      case Kind::NamedSort:
        return "the named sort " + id(e);
      case Kind::VariableDecl:
        return "the variable " + id(e);
      default:
        continue;
    }
  }
  return "";
}

// What holds the element of the frame `at`, as the subject of a message,
// with a blank after it.
std::string subject(std::size_t at) {
  std::string const where = standsIn(at);
  return where.empty() ? "a term " : where + " ";
}

// The children of an element whose rule reads them as terms, or as the
// operands or parts of an operator or sort: each must be one that is read.
// An element that no rule knows, or one outside the operator's filter,
// would be read as an empty text and make another term of it.
void checkTermChildren(Frame const& f, std::size_t at) {
  midi_xml const& e = *f.e;
  Rule const& r = *f.rule;
  if (r.unknown && at > 0 && (*walking)[at - 1].rule->terms) {
    bool const declaration = (*walking)[at - 1].e->name_ == "declarations";
    fail(subject(at) + "holds <" + e.name_ + ">, " +
             (declaration ? "a declaration" : "a sort or operator") + " that is not read",
         e);
  }
  if (!r.strict && !r.single) return;
  midi_xml const* term = nullptr;
  for (auto const& child : e.children_) {
    if (child.kind_ != midi_xml_node::NODE_ELEMENT || !child.element_) continue;
    midi_xml const& c = *child.element_;
    if (r.strict && c.name_ != *r.filter)
      fail("<" + e.name_ + "> in " + subject(at) + "holds <" + c.name_ + "> where a " + *r.filter +
               " belongs",
           c);
    if (r.single && term)
      fail("a subterm in " + subject(at) + "holds two terms, <" + term->name_ + "> and <" +
               c.name_ + ">",
           c);
    term = &c;
  }
}

// The labels of a place, transition or arc that the walk reads: each given
// at most once, holding one `inner` element (a text, or a structure) and no
// text of its own beside it; a text element holds one text. Given twice,
// their texts would be joined into another value. `what` names the element
// (made only for a message).
template <class What>
void checkLabels(midi_xml const& e, What&& what, std::initializer_list<std::string const*> labels,
                 std::string const& inner) {
  for (std::string const* label : labels) {
    midi_xml const* first = nullptr;
    for (auto const& child : e.children_) {
      midi_xml const* l = accepted(child, *label);
      if (!l) continue;
      if (first) fail(what() + " has two " + *label + " labels", *l);
      first = l;
    }
    if (!first) continue;
    auto in = [&] { return "the " + *label + " of " + what(); };
    midi_xml const* content = nullptr;
    for (auto const& child : first->children_) {
      if (child.kind_ == midi_xml_node::NODE_TEXT && !textOf(child).empty())
        fail(in() + " holds text outside its " + inner + " element", *first);
      midi_xml const* c = accepted(child, inner);
      if (!c) continue;
      if (content) fail(in() + " has two " + inner + " elements", *c);
      content = c;
    }
    if (!content) continue;
    std::size_t texts = 0;
    midi_xml const* term = nullptr;
    for (auto const& child : content->children_) {
      if (child.kind_ == midi_xml_node::NODE_TEXT) {
        ++texts;
      } else if (child.element_) {
        if (&inner == &kText)
          fail("the text of " + in() + " holds the element <" + child.element_->name_ + ">",
               *child.element_);
        if (term)
          fail("the structure of " + in() + " holds two terms, <" + term->name_ + "> and <" +
                   child.element_->name_ + ">",
               *child.element_);
        term = child.element_.get();
      }
    }
    if (&inner == &kText && texts > 1)
      fail("the text of " + in() +
               " is split by a comment, a CDATA section or a processing instruction",
           *content);
  }
}

void overStructure(Frame& f) {
  if (colored) f.over(kDeclaration, Collect::Drop);
  for (std::string const* filter : kStructureParts) f.over(*filter, Collect::Drop);
}

// What an element does before its children are visited, and which of its
// children it visits: its checks, its effects that come before its
// children's, and its passes.
void start(builder* b, Frame& f, std::size_t at) {
  midi_xml const& e = *f.e;
  Rule const& r = *f.rule;
  std::size_t const n = e.children_.size();
  if (r.kind == Kind::Join && (n < r.least || n > r.most)) wrongOperands(e, r.takes);
  checkTermChildren(f, at);
  switch (r.kind) {
    case Kind::Place: {
      f.colored = colored;
      auto what = [&e] { return "place " + id(e); };
      if (colored) {
        checkLabels(e, what, {&kType, &kHlInitialMarking}, kStructure);
        f.over(kType, Collect::Concat);
        f.over(kHlInitialMarking, Collect::Concat);
      } else {
        checkLabels(e, what, {&kInitialMarking}, kText);
        f.over(kInitialMarking, Collect::Concat);
      }
      return;
    }
    case Kind::Transition:
      f.transition = newTransition(id(e));
      if (!walk.arcs) lookupTrans.emplace(f.transition->name_, f.transition);
      if (colored) {
        checkLabels(
            e, [&f] { return "transition " + f.transition->name_; }, {&kCondition}, kStructure);
        f.over(kCondition, Collect::Concat);
      }
      return;
    case Kind::Arc: {
      auto what = [&e] { return "arc " + attribute(e, "id"); };
      if (colored)
        checkLabels(e, what, {&kHlInscription}, kStructure);
      else
        checkLabels(e, what, {&kInscription}, kText);
      f.over(colored ? kHlInscription : kInscription, Collect::Concat);
      return;
    }
    case Kind::SingleChild:
      if (n == 1) f.over(kAll, Collect::Concat);
      return;
    case Kind::Join:
      f.join(*r.filter, r.open, r.separator);
      return;
    case Kind::NamedSort:
    case Kind::VariableDecl:
      f.over(kAll, Collect::Concat);
      return;
    case Kind::Constant:
    case Kind::Attribute:
    case Kind::Number:
    case Kind::Range:
      return;
    case Kind::Unsupported:
      fail(r.text, e);
    case Kind::NamedOperator:
      fail("the named operator " + attribute(e, "id") + " (namedoperator) is not read", e);
    case Kind::NumberOf:
      // One multiplicity, then the elements it multiplies.
      if (n == 0) fail("multiset numberof has no children !?", e);
      f.over(kSubterm, Collect::Concat, 0, 1);
      if (n > 1) f.over(kSubterm, Collect::Each, 1);
      return;
    case Kind::Tuple:
      f.over(kSubterm, Collect::Each);
      return;
    case Kind::PartitionElement:
      f.over(kUseroperator, Collect::Each);
      return;
    case Kind::UserOperator:
      return;
    case Kind::ToolSpecific:
      if (attribute(e, "tool") == "nupn") f.over(kAll, Collect::Drop);
      return;
    case Kind::Unit:
      f.over(kPlaces, Collect::Each);
      f.over(kSubunits, Collect::Each);
      return;
    case Kind::Net:
      enterNet(b, e);
      overStructure(f);
      return;
    case Kind::Page:
      overStructure(f);
      return;
    case Kind::PassedOver:
      return;
    case Kind::Other:
      f.over(kAll, Collect::Drop);
      return;
  }
}

// What an element does once its children are visited, and the text it
// yields.
std::string finish(builder* b, Frame& f) {
  midi_xml const& e = *f.e;
  Rule const& r = *f.rule;
  switch (r.kind) {
    case Kind::Place:
      readPlace(b, f);
      break;
    case Kind::Transition:
      readTransition(b, f);
      break;
    case Kind::Arc:
      readArc(b, e, std::move(f.texts[0]));
      break;
    case Kind::SingleChild:
      if (!f.texts.empty()) return std::move(f.texts[0]);
      break;
    case Kind::Join: {
      std::string text = std::move(f.texts[0]);
      if (*r.close) text += r.close;
      return text;
    }
    case Kind::NamedSort:
      readNamedSort(b, e, std::move(f.texts[0]));
      break;
    case Kind::VariableDecl:
      readVariableDecl(b, e, std::move(f.texts[0]));
      break;
    case Kind::Constant:
      return r.text;
    case Kind::Attribute:
      return attributeText(e, r.text, r.identifier);
    case Kind::Number:
      return numberText(numberAttribute(e, r.text));
    case Kind::Range:
      return rangeText(e);
    case Kind::NumberOf:
      return numberOf(f.texts);
    case Kind::Tuple:
      return tupleText(f.texts, e);
    case Kind::UserOperator:
      return userOperatorText(e);
    case Kind::PartitionElement:
      readPartitionElement(f);
      break;
    case Kind::Unit:
      readUnit(b, f);
      break;
    case Kind::Unsupported:
    case Kind::NamedOperator:
    case Kind::ToolSpecific:
    case Kind::Net:
    case Kind::Page:
    case Kind::PassedOver:
    case Kind::Other:
      break;
  }
  return "";
}

// The frames of the last walk, kept for the next one: a streamed read walks
// each place, transition and arc on its own, and would otherwise allocate
// them anew every time. A walk that starts while another runs finds none and
// makes its own.
std::vector<Frame> spareFrames;

}  // namespace

namespace detail {

std::string walkFrom(builder* b, midi_xml const& root) {
  std::vector<Frame> frames;  // frames[0, depth): the elements the walk is inside
  frames.swap(spareFrames);
  struct KeepFrames {
    std::vector<Frame>& frames;
    ~KeepFrames() {
      if (spareFrames.empty()) frames.swap(spareFrames);
    }
  } keep{frames};
  std::size_t depth = 0;
  // The depth of the tool-specific element the walk is in, if any: the net
  // elements of its content are free, and passed over.
  constexpr std::size_t kNoTool = static_cast<std::size_t>(-1);
  std::size_t tool = kNoTool;
  auto enter = [&](midi_xml const& e) {
    if (depth == midi_xml_visitor::kMaxDepth)
      fail("elements nested deeper than " + std::to_string(midi_xml_visitor::kMaxDepth) + " levels",
           e);
    if (depth == frames.size()) frames.emplace_back();
    Frame& f = frames[depth++];
    f.reset(e);
    if (tool == kNoTool) {
      if (f.rule->kind == Kind::ToolSpecific) tool = depth - 1;
    } else if (prefixed(e.name_)) {
      // The walk enters tool-specific content only where it reads it: the
      // units of nupn.
      midi_xml const& holder = *frames[depth - 2].e;
      refusePrefixed(e.name_, e.line_, &holder.name_, holder.line_);
    } else if (netKind(e.name_)) {
      f.rule = &passedOver();
    }
    start(b, f, depth - 1);
    f.beginPass();
  };

  struct Walking {
    std::vector<Frame> const* saved = walking;
    ~Walking() { walking = saved; }
  } restore;
  walking = &frames;
  enter(root);
  for (;;) {
    if (midi_xml const* child = frames[depth - 1].nextChild()) {
      enter(*child);
      continue;
    }
    std::string text = finish(b, frames[depth - 1]);
    if (--depth == 0) return text;
    if (depth == tool) tool = kNoTool;
    frames[depth - 1].take(std::move(text));
  }
}

void netBuilt() {
  lookupTrans.clear();
  walk.reset("");
  std::cout << "net created successfully\n";
}

void buildingFailed(char const* what) {
  walk.reset("");
  if (what != nullptr)
    std::cerr << "An error accoured: " << what << "\n\n";
  else
    std::cerr << "An unexpected error occured\n\n";
}

}  // namespace detail

std::string midi_xml_node_visitor::operator()(midi_xml_node const& node) const {
  if (node.kind_ == midi_xml_node::NODE_TEXT) return textOf(node);
  if (midi_xml const* e = accepted(node, filter_ ? *filter_ : kAll))
    return midi_xml_visitor(builder_, filter_)(*e);
  return "";
}

}  // namespace quor::pnml
