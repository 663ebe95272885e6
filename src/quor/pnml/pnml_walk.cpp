// The walk of one PNML element (pnml_walk.h), which both reads share, and
// the checks of a document's net elements. Its errors are made here and
// thrown by failAt (pnml_parser.cpp), so that every error of the reading
// has one origin.

#include "quor/pnml/pnml_walk.h"

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>
#include <quor/functions/parser/empty_function_builder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/pnml/pnml_parser.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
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

}  // namespace detail

namespace {

// The names of the elements only the walk tells apart (those both reads do
// are in pnml_walk.h).
std::string const kText = "text";
std::string const kStructure = "structure";
std::string const kSubterm = "subterm";
std::string const kDeclaration = "declaration";
std::string const kUsersort = "usersort";
std::string const kUseroperator = "useroperator";
std::string const kFeconstant = "feconstant";
std::string const kType = "type";
std::string const kHlInitialMarking = "hlinitialMarking";
std::string const kHlInscription = "hlinscription";
std::string const kCondition = "condition";
std::string const kPlaces = "places";
std::string const kSubunits = "subunits";

}  // namespace

namespace detail {

namespace {

// The bytes of a block of names; a longer name gets a block of its own.
constexpr std::size_t kNameBlock = std::size_t{64} << 10;

}  // namespace

NameSet::Slot const* NameSet::find(std::string_view name, std::uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  std::size_t const mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot const& s = slots_[i];
    if (!s.data) return nullptr;
    if (s.hash == hash && std::string_view(s.data, s.size) == name) return &s;
  }
}

NameSet::Slot& NameSet::freeSlot(std::uint64_t hash) {
  std::size_t const mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].data) i = (i + 1) & mask;
  return slots_[i];
}

void NameSet::grow() {
  std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
  old.swap(slots_);
  for (Slot const& s : old)
    if (s.data) freeSlot(s.hash) = s;
}

char const* NameSet::keep(std::string_view name) {
  // Room for a block first: a block made is never lost to a list that
  // cannot grow.
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);
  if (name.size() > kNameBlock / 4) {
    // A long name gets a block of its own; the block being filled stays.
    blocks_.emplace_back(new char[name.size()]);
    return static_cast<char const*>(std::memcpy(blocks_.back().get(), name.data(), name.size()));
  }
  if (!next_ || name.size() > free_) {
    blocks_.emplace_back(new char[kNameBlock]);
    next_ = blocks_.back().get();
    free_ = kNameBlock;
  }
  char* const at = next_;
  if (!name.empty()) std::memcpy(at, name.data(), name.size());
  next_ += name.size();
  free_ -= name.size();
  return at;
}

bool NameSet::insert(std::string_view name) {
  std::uint64_t const h = hash(name);
  if (find(name, h)) return false;
  if (4 * (size_ + 1) > 3 * slots_.size()) grow();
  char const* const data = keep(name);
  Slot& s = freeSlot(h);
  // An empty name is kept as the others, at a byte of a block: never null.
  s.data = data;
  s.size = name.size();
  s.hash = h;
  ++size_;
  return true;
}

void NameSet::clear() {
  std::vector<Slot>().swap(slots_);
  size_ = 0;
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  next_ = nullptr;
  free_ = 0;
}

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

std::shared_ptr<quor::andl::Place> newPlace(std::string name, std::string marking,
                                            quor::andl::net_allocator<char> const& memory) {
  auto place = std::allocate_shared<quor::andl::Place>(memory);
  place->type_ = quor::andl::PlType::DISCRETE;
  place->name_ = std::move(name);
  place->marking_ = std::move(marking);
  return place;
}

std::shared_ptr<quor::andl::Transition> newTransition(
    std::string name, quor::andl::net_allocator<char> const& memory) {
  auto t = std::allocate_shared<quor::andl::Transition>(memory);
  t->type_ = quor::andl::TrType::NONE;
  t->name_ = std::move(name);
  t->conditions_ = std::make_unique<quor::andl::ConditionList>();
  t->updates_ = std::make_unique<quor::andl::UpdateList>();
  return t;
}

bool isCount(std::string const& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace detail

namespace {

std::string id(midi_xml const& e) { return normalized(attribute(e, "id")); }

[[noreturn]] void fail(std::string const& message, midi_xml const& e) { failAt(message, e.line_); }

// A name with a namespace prefix (x:a). Other tools write elements of their
// own namespaces in their tool-specific content, which nothing reads; where
// the net is read a prefixed element may be one of its parts under another
// spelling (pnml:place), which passing over would drop.
bool prefixed(std::string const& name) { return name.find(':') != std::string::npos; }

[[noreturn]] void refusePrefixed(std::string const& name, int line, std::string const* holder,
                                 int holderLine) {
  failAt("<" + name + ">" +
             (holder ? " in <" + *holder + "> (line " + std::to_string(holderLine) + ")" : "") +
             " has a namespace prefix, which is not read: a prefixed element may stand only in "
             "the content of a toolspecific element of a tool other than nupn",
         line);
}

// An operator's operands are its child nodes, each read under "subterm".
// An operator without the operands it takes is an error, never a read of a
// missing child.
[[noreturn]] void wrongOperands(midi_xml const& e, char const* takes) {
  fail("the operator " + e.name_ + " takes " + takes + ", it has " +
           std::to_string(e.children_.size()),
       e);
}

// An attribute's value, normalised when it is an identifier or a reference.
std::string attributeText(midi_xml const& e, char const* name, bool identifier) {
  std::string value = attribute(e, name);
  if (identifier) quor::aux::normalizeString(value);
  return value;
}

// The trimmed text of a text node; empty for a text node without a text.
std::string textOf(midi_xml_node const& node) { return node.text_ ? trimmed(*node.text_) : ""; }

// The element of an element node that the filter lets through (an empty
// filter lets every element through); null otherwise.
midi_xml const* accepted(midi_xml_node const& node, std::string const& filter) {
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

constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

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

Rule rule(Kind kind) {
  Rule r;
  r.kind = kind;
  return r;
}

Rule join(std::string const& filter, char const* open, char const* separator, char const* close) {
  Rule r = rule(Kind::Join);
  r.filter = &filter;
  r.open = open;
  r.separator = separator;
  r.close = close;
  return r;
}

// The children's texts under `filter`, concatenated.
Rule children(std::string const& filter) { return join(filter, "", "", ""); }

// A join whose children are all of the filter's name.
Rule strictJoin(std::string const& filter, char const* open, char const* separator,
                char const* close) {
  Rule r = join(filter, open, separator, close);
  r.strict = true;
  return r;
}

// A rule whose children are terms.
Rule ofTerms(Rule r) {
  r.terms = true;
  return r;
}

// A rule of a kind that reads its children under `filter` alone.
Rule strictRule(Kind kind, std::string const& filter) {
  Rule r = rule(kind);
  r.filter = &filter;
  r.strict = true;
  return r;
}

Rule operands(char const* open, char const* separator, char const* close, std::size_t least,
              std::size_t most, char const* takes) {
  Rule r = strictJoin(kSubterm, open, separator, close);
  r.least = least;
  r.most = most;
  r.takes = takes;
  return r;
}

Rule unary(char const* open, char const* close) {
  return operands(open, "", close, 1, 1, "one operand");
}

Rule binary(char const* op) { return operands("", op, "", 2, 2, "two operands"); }

// Conjunction and disjunction are associative: any number of operands joins
// them all, and one operand is that operand.
Rule associative(char const* op) {
  return operands("", op, "", 1, kAnyNumber, "at least one operand");
}

Rule constant(char const* text) {
  Rule r = rule(Kind::Constant);
  r.text = text;
  return r;
}

Rule attributeRule(char const* name, bool identifier) {
  Rule r = rule(Kind::Attribute);
  r.text = name;
  r.identifier = identifier;
  return r;
}

Rule number(char const* name) {
  Rule r = rule(Kind::Number);
  r.text = name;
  return r;
}

Rule unsupported(char const* message) {
  Rule r = rule(Kind::Unsupported);
  r.text = message;
  return r;
}

std::unordered_map<std::string, Rule> ruleTable() {
  return {
      {"place", rule(Kind::Place)},
      {"transition", rule(Kind::Transition)},
      {"arc", rule(Kind::Arc)},
      {"name", children(kText)},
      {"initialMarking", children(kText)},
      {"inscription", children(kText)},
      {"text", rule(Kind::SingleChild)},
      {"places", rule(Kind::SingleChild)},
      {"subunits", rule(Kind::SingleChild)},
      {"condition", children(kStructure)},
      {"declaration", children(kStructure)},
      {"type", children(kStructure)},
      {"hlinitialMarking", children(kStructure)},
      {"hlinscription", children(kStructure)},
      {"structure", ofTerms(children(kAll))},
      {"declarations", ofTerms(children(kAll))},
      {"namedsort", rule(Kind::NamedSort)},
      {"usersort", attributeRule("declaration", true)},
      {"productsort", strictJoin(kUsersort, "PROD(", ",", ")")},
      {"dot", constant("DOT_T{dot}")},
      {"dotconstant", constant("dot")},
      {"bool", constant("BOOL_T{false, true}")},
      {"booleanconstant", attributeRule("value", false)},
      {"and", associative("&&")},
      {"or", associative("||")},
      {"not", unary("!", "")},
      {"imply", binary("->")},
      {"equality", binary("==")},
      {"inequality", binary("!=")},
      {"finiteenumeration", strictJoin(kFeconstant, "FINITE_ENUM_T{", ",", "}")},
      {"cyclicenumeration", strictJoin(kFeconstant, "CYCLIC_ENUM_T{", ",", "}")},
      {"feconstant", attributeRule("id", true)},
      {"successor", unary("(+", ")")},
      {"predecessor", unary("(-", ")")},
      {"finiteintrange", rule(Kind::Range)},
      {"finiteintrangeconstant", number("value")},
      {"numberconstant", number("value")},
      {"lt", binary("<")},
      {"lessthan", binary("<")},
      {"leq", binary("<=")},
      {"lessthanorequal", binary("<=")},
      {"gt", binary(">")},
      {"greaterthan", binary(">")},
      {"geq", binary(">=")},
      {"greaterthanorequal", binary(">=")},
      {"addition", binary("+")},
      {"subtraction", binary("-")},
      {"mult", binary("*")},
      {"div", binary("/")},
      {"mod", binary("%")},
      {"variabledecl", rule(Kind::VariableDecl)},
      {"variable", attributeRule("refvariable", true)},
      {"useroperator", rule(Kind::UserOperator)},
      {"partitionelement", strictRule(Kind::PartitionElement, kUseroperator)},
      {"tuple", strictRule(Kind::Tuple, kSubterm)},
      {"all", constant("all")},
      {"empty", unsupported("multiset empty !?")},
      {"add", strictJoin(kSubterm, "", "++", "")},
      {"subtract", strictJoin(kSubterm, "", "--", "")},
      {"scalarproduct", unsupported("multiset scalarproduct !?")},
      {"numberof", strictRule(Kind::NumberOf, kSubterm)},
      {"cardinality", unsupported("multiset cardinality !?")},
      {"cardinalityof", unsupported("multiset cardinalityof !?")},
      {"contains", unsupported("multiset contains !?")},
      // A partition names subsets of a sort and changes no colour set; its
      // elements stand for the sums of their constants where a term names
      // them, but the operators over partitions are not translated.
      {"partition", ofTerms(rule(Kind::Other))},
      {"namedoperator", rule(Kind::NamedOperator)},
      {"partitionelementof", unsupported("the partition operator partitionelementof is not read")},
      {"ltp", unsupported("the partition operator ltp is not read")},
      {"gtp", unsupported("the partition operator gtp is not read")},
      {"subterm",
       [] {
         Rule r = ofTerms(join(kAll, "(", "", ")"));
         r.single = true;
         return r;
       }()},
      {"toolspecific", rule(Kind::ToolSpecific)},
      {"unit", rule(Kind::Unit)},
      {"net", rule(Kind::Net)},
      {"page", rule(Kind::Page)},
  };
}

Rule const& ruleOf(std::string const& name) {
  static std::unordered_map<std::string, Rule> const table = ruleTable();
  static Rule const other = [] {
    Rule r;
    r.unknown = true;
    return r;
  }();
  auto it = table.find(name);
  return it == table.end() ? other : it->second;
}

// The rule of a net element in tool-specific content.
Rule const& passedOver() {
  static Rule const r = rule(Kind::PassedOver);
  return r;
}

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

// The net and each page: declarations first in a symmetric net, then one
// pass per kind of element. Pages nested in a page are read before the
// page's own nodes, as the pages of a net are, so that no part of the net is
// lost.
constexpr std::array<std::string const*, 5> kStructureParts{&kPage, &kPlace, &kTransition, &kArc,
                                                            &kToolspecific};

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

}  // namespace

namespace detail {

ChildFilter childFilter(std::string const& holder) {
  Rule const& r = ruleOf(holder);
  switch (r.kind) {
    case Kind::Net:
    case Kind::Page:
      return {ChildFilter::Of::Structure, nullptr};
    case Kind::Place:
      return {ChildFilter::Of::Place, nullptr};
    case Kind::Transition:
      return {ChildFilter::Of::Transition, nullptr};
    case Kind::Arc:
      return {ChildFilter::Of::Arc, nullptr};
    case Kind::Join:
      // A label: its text or its structure is read, and nothing counts or
      // names its other children. The children of an operator, a sort or
      // a list of terms are all looked at.
      if (r.strict || r.terms || r.single || r.filter->empty() || r.least > 0 ||
          r.most != kAnyNumber)
        return {};
      return {ChildFilter::Of::One, r.filter};
    default:
      return {};
  }
}

bool visits(ChildFilter const& filter, std::string const& child, bool coloredNet) {
  switch (filter.of) {
    case ChildFilter::Of::Structure:
      return (coloredNet && child == kDeclaration) ||
             std::any_of(kStructureParts.begin(), kStructureParts.end(),
                         [&child](std::string const* part) { return child == *part; });
    case ChildFilter::Of::Place:
      return coloredNet ? child == kType || child == kHlInitialMarking : child == kInitialMarking;
    case ChildFilter::Of::Transition:
      return coloredNet && child == kCondition;
    case ChildFilter::Of::Arc:
      return child == (coloredNet ? kHlInscription : kInscription);
    case ChildFilter::Of::One:
      return child == *filter.only;
    case ChildFilter::Of::All:
      break;
  }
  return true;
}

bool visits(std::string const& holder, std::string const& child, bool coloredNet) {
  return visits(childFilter(holder), child, coloredNet);
}

}  // namespace detail

namespace {

// A P/T marking or inscription is a number or an expression of the function
// language (a constant, a sum): any other text would be written out as a net
// that no reader takes back. `label`, `kind` and `name` say where the text
// stands.
void checkValue(std::string const& text, std::string const& label, char const* kind,
                std::string const& name, midi_xml const& e) {
  if (isCount(text)) return;
  quor::functions::EmptyFunctionBuilder syntaxOnly;
  quor::functions::BisonFunctionParser parser(syntaxOnly);
  try {
    parser.parse(text);
  } catch (quor::exc::Exc const&) {
    quor::aux::passRunLimits();
    fail("the " + label + " \"" + quor::aux::excerpt(text) + "\" of " + kind + " " + name +
             " is neither a number nor an expression",
         e);
  }
}

void readPlace(builder* b, Frame& f) {
  std::shared_ptr<quor::andl::Place> place;
  if (f.colored) {
    place = newPlace(id(*f.e), std::move(f.texts[1]));
    place->colorset_ = std::move(f.texts[0]);
    if (place->marking_.empty()) place->marking_ = "0`all";
  } else {
    place = newPlace(id(*f.e), std::move(f.texts[0]));
    if (place->marking_.empty()) place->marking_ = "0";
    checkValue(place->marking_, kInitialMarking, "place", place->name_, *f.e);
  }
  walk.places.insert(place->name_);
  b->addPlace(std::move(place));
}

void readTransition(builder* b, Frame& f) {
  if (!f.texts.empty() && !f.texts[0].empty()) f.transition->guard_ = "[" + f.texts[0] + "]";
  b->addTransition(std::move(f.transition));
}

// What an arc element gives: its ends, and its weight ("1" when it has
// none; checked in a place/transition net).
ArcText arcText(midi_xml const& e, std::string weight) {
  ArcText a{attribute(e, "id"), normalized(attribute(e, "source")),
            normalized(attribute(e, "target")), std::move(weight), e.line_};
  if (a.weight.empty()) a.weight = "1";
  if (!colored) checkValue(a.weight, kInscription, "arc", a.id, e);
  return a;
}

// The transition must have been read before the arc. A streamed read takes
// the arc instead.
void readArc(builder* b, midi_xml const& e, std::string weight) {
  ArcText a = arcText(e, std::move(weight));
  if (walk.arcs) {
    walk.arcs->arc(std::move(a));
    return;
  }
  notePlaceEnd(a, makeArc(b, a, [](std::string const& name) -> quor::andl::Transition* {
                 auto const it = lookupTrans.find(name);
                 return it == lookupTrans.end() ? nullptr : it->second.get();
               }));
}

}  // namespace

// --- the net elements of a document ----------------------------------------

namespace detail {

std::string const* netKind(std::string const& name) {
  // Asked of every element of a document: the length tells most names apart.
  switch (name.size()) {
    case 3:
      return name == kNet ? &kNet : name == kArc ? &kArc : nullptr;
    case 4:
      return name == kPage ? &kPage : nullptr;
    case 5:
      return name == kPlace ? &kPlace : nullptr;
    case 10:
      return name == kTransition ? &kTransition : nullptr;
    default:
      return nullptr;
  }
}

NetChild netChild(std::string const& name, bool inNet) {
  std::string const* kind = netKind(name);
  if (kind && !(inNet && kind == &kNet)) return NetChild{kind, kind == &kNet || kind == &kPage};
  return NetChild{nullptr, !inNet && ruleOf(name).unknown};
}

void Placement::see(std::string const& name, int line, std::size_t depth, std::string const* holder,
                    int holderLine) {
  if (freeFrom_ != kNone) {
    if (depth > freeFrom_) return;
    freeFrom_ = kNone;
  }
  if (searched_ > depth) searched_ = depth;
  bool const holderSearched = searched_ == depth;
  if (name == kToolspecific) {
    freeFrom_ = depth;
    return;
  }
  if (prefixed(name)) refusePrefixed(name, line, holder, holderLine);
  std::string const* kind = netKind(name);
  if (kind && holder) {
    bool const inPlace = kind == &kNet ? holderSearched : *holder == kPage || *holder == kNet;
    if (!inPlace)
      failAt("<" + name + "> stands in <" + *holder + "> (line " + std::to_string(holderLine) +
                 "), where PNML allows no " + name + ": " +
                 (kind == &kNet    ? "a net belongs in the pnml root"
                  : kind == &kPage ? "a page belongs in a net or a page"
                  : kind == &kArc  ? "an arc belongs in a page"
                                   : "a " + name + " belongs in a page"),
             line);
  }
  if (holderSearched && !kind && (depth == 0 || ruleOf(name).unknown)) searched_ = depth + 1;
}

void IdCheck::see(std::string const& kind, midi_xml const& e) {
  std::string raw = attribute(e, "id");
  std::string key = normalized(raw);
  if (key.empty()) return;
  auto const [it, fresh] = seen_.try_emplace(std::move(key), Seen{kind, raw, e.line_});
  if (fresh) return;
  Seen const& first = it->second;
  bool const same = first.raw == raw;
  fail("two elements have the " + std::string(same ? "id " + raw : "name " + it->first) + ": the " +
           first.kind + " " + first.raw + " (line " + std::to_string(first.line) + ") and the " +
           kind + " " + raw,
       e);
}

[[noreturn]] void notPnml(midi_xml const& root) {
  fail("the document's root element is " + root.name_ + ", not pnml", root);
}

void OneNet::see(midi_xml const& net) {
  if (seen_)
    fail("the document holds two nets, " + first_ + " (line " + std::to_string(line_) + ") and " +
             attribute(net, "id") + ": one net per document is read",
         net);
  seen_ = true;
  first_ = attribute(net, "id");
  line_ = net.line_;
}

bool coloredNet(midi_xml const& net) {
  std::string const type = attribute(net, "type");
  std::string const pt = "/ptnet";
  return type.size() < pt.size() || type.compare(type.size() - pt.size(), pt.size(), pt) != 0;
}

std::string netLabel(midi_xml const& net) {
  auto const child = [](midi_xml const& e, std::string const& name) -> midi_xml const* {
    for (auto const& c : e.children_)
      if (c.kind_ == midi_xml_node::NODE_ELEMENT && c.element_ && c.element_->name_ == name)
        return c.element_.get();
    return nullptr;
  };
  midi_xml const* const label = child(net, kName);
  midi_xml const* const text = label ? child(*label, kText) : nullptr;
  if (!text) return "";
  std::string value;
  for (auto const& t : text->children_)
    if (t.kind_ == midi_xml_node::NODE_TEXT && t.text_) value += *t.text_;
  return trimmed(value);
}

bool writersNetId(std::string const& name) {
  if (name.compare(0, 3, "net") != 0) return false;
  std::size_t const digits = name.size() - 3;
  if (digits == 0) return true;
  // As std::to_string writes a number: no sign, no leading zero.
  if (name[3] == '0' && digits > 1) return false;
  return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

void enterNet(builder* b, midi_xml const& e) {
  b->setName(id(e));
  colored = coloredNet(e);
  b->setType(colored ? quor::andl::NetType::COLPN : quor::andl::NetType::PN);
}

}  // namespace detail

namespace {

// The members of a unit: the pieces of its children's "places" texts, then
// those of their "subunits" texts.
void readUnit(builder* b, Frame& f) {
  std::vector<std::string> members;
  for (std::string const& text : f.texts) {
    std::vector<std::string> pieces;
    quor::aux::tokenize(text, pieces, " ");
    for (auto& piece : pieces) members.push_back(normalized(std::move(piece)));
  }
  b->addCoarse(
      std::make_shared<quor::andl::Coarse>(quor::andl::CoarseType::PLACE, id(*f.e), members));
}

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

// The attribute `name` of `e`, a decimal integer of 32 bits; any other text
// is refused naming the element, so that no text but a number reaches the
// colour expression.
int numberAttribute(midi_xml const& e, char const* name) {
  std::string const text = attribute(e, name);
  int value = 0;
  char const* const end = text.data() + text.size();
  auto const [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end)
    fail(e.name_ + " " + name + "=\"" + text + "\" is not a 32-bit integer", e);
  return value;
}

// A number as colour-expression text. A leading "-" reads there as the
// predecessor, so a negative number is a difference from 0.
std::string numberText(int value) {
  if (value >= 0) return std::to_string(value);
  if (value == std::numeric_limits<int>::min()) return "(0-2147483647-1)";
  return "(0-" + std::to_string(-value) + ")";
}

// An integer range sort. A range that starts above its end holds no number
// and is refused, not read as the numbers between its ends.
std::string rangeText(midi_xml const& e) {
  int const start = numberAttribute(e, "start");
  int const end = numberAttribute(e, "end");
  if (start > end)
    fail(e.name_ + " from " + std::to_string(start) + " to " + std::to_string(end) +
             " runs backwards: its start is above its end",
         e);
  return "INT_T{" + std::to_string(start) + ".." + std::to_string(end) + "}";
}

// One term of a multiset sum: a multiplicity (empty for 1) and an element.
struct Summand {
  std::string multiplicity;
  std::string element;
};

// The sums a term may unfold to are refused past this many terms rather than
// built: a few tuples of sums multiply out to more than memory holds.
constexpr std::size_t kMaxSummands = 1000000;

// The positions in `text` of the operator `op` outside every parenthesis.
// The texts come from this walk: "++" is only ever a multiset sum and "`"
// a multiplicity. Unbalanced parentheses (from text nodes of a broken
// document) leave the text whole.
std::vector<std::size_t> outermost(std::string const& text, char const* op) {
  std::vector<std::size_t> at;
  std::size_t const length = std::char_traits<char>::length(op);
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char const c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return {};
    } else if (depth == 0 && text.compare(i, length, op) == 0) {
      at.push_back(i);
      i += length - 1;
    }
  }
  return depth == 0 ? at : std::vector<std::size_t>{};
}

// Whether the parenthesis opening `text` closes at its end.
bool enclosed(std::string const& text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return false;
  }
  return true;
}

// The terms of the multiset sum `text` stands for, sums nested in it
// flattened; a text that is no sum is one term of multiplicity 1.
void summands(std::string const& text, std::vector<Summand>& out) {
  std::string inner = text;
  while (enclosed(inner) && outermost(inner, "++").empty() && outermost(inner, "`").empty())
    inner = inner.substr(1, inner.size() - 2);
  std::vector<std::size_t> const plus = outermost(inner, "++");
  if (!plus.empty()) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= plus.size(); ++i) {
      std::size_t const end = i < plus.size() ? plus[i] : inner.size();
      summands(inner.substr(begin, end - begin), out);
      begin = end + 2;
    }
    return;
  }
  std::vector<std::size_t> const times = outermost(inner, "`");
  if (times.size() != 1) {
    out.push_back(Summand{"", text});
    return;
  }
  std::size_t const first = out.size();
  summands(inner.substr(times[0] + 1), out);
  std::string const m = "(" + inner.substr(0, times[0]) + ")";
  for (std::size_t i = first; i < out.size(); ++i)
    out[i].multiplicity = out[i].multiplicity.empty() ? m : m + "*" + out[i].multiplicity;
}

std::string sumText(std::vector<Summand> const& terms) {
  std::string text;
  for (Summand const& t : terms) {
    if (!text.empty()) text += "++";
    text += t.multiplicity.empty() ? t.element : t.multiplicity + "`" + t.element;
  }
  return text;
}

// A tuple. A component that is a multiset sum makes the tuple the sum of
// the tuples of each combination of the components' terms, the
// multiplicities multiplied: (a, b1++2`b2) is (a,b1) ++ 2`(a,b2).
std::string tupleText(std::vector<std::string> const& components, midi_xml const& e) {
  std::vector<std::vector<Summand>> terms(components.size());
  std::size_t count = 1;
  for (std::size_t i = 0; i < components.size(); ++i) {
    summands(components[i], terms[i]);
    count *= terms[i].size();
    if (count > kMaxSummands)
      fail("the tuple's components are multiset sums of more than " + std::to_string(kMaxSummands) +
               " tuples",
           e);
  }
  if (count == 1 && terms.end() == std::find_if(terms.begin(), terms.end(), [](auto const& t) {
                      return !t[0].multiplicity.empty();
                    })) {
    std::string text = "(";
    for (std::size_t i = 0; i < components.size(); ++i) text += (i > 0 ? "," : "") + components[i];
    return text + ")";
  }
  std::vector<Summand> product;
  std::vector<std::size_t> pick(components.size(), 0);
  for (std::size_t n = 0; n < count; ++n) {
    Summand s{"", "("};
    for (std::size_t i = 0; i < components.size(); ++i) {
      Summand const& t = terms[i][pick[i]];
      s.element += (i > 0 ? "," : "") + t.element;
      if (t.multiplicity.empty()) continue;
      s.multiplicity += (s.multiplicity.empty() ? "" : "*") + t.multiplicity;
    }
    s.element += ")";
    product.push_back(std::move(s));
    for (std::size_t i = components.size(); i-- > 0;) {
      if (++pick[i] < terms[i].size()) break;
      pick[i] = 0;
    }
  }
  return "(" + sumText(product) + ")";
}

// A multiset of a sort's elements: the multiplicity (1 when there is only
// one child) shared by every element that follows it. An element that is a
// multiset sum shares it with each of its terms.
std::string numberOf(std::vector<std::string> const& texts) {
  if (texts.size() == 1) return "1`" + texts[0];
  std::string const& m = texts[0];
  std::string text;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    if (i > 1) text += "++";
    std::vector<Summand> terms;
    summands(texts[i], terms);
    if (terms.size() == 1 && terms[0].multiplicity.empty()) {
      text += m + "`" + texts[i];
      continue;
    }
    for (Summand& t : terms) t.multiplicity = t.multiplicity.empty() ? m : m + "*" + t.multiplicity;
    text += sumText(terms);
  }
  return text;
}

// A term naming a declared constant, or a partition element: that stands
// for the sum of the constants it groups.
std::string userOperatorText(midi_xml const& e) {
  std::string const name = attributeText(e, "declaration", true);
  auto const it = walk.partitionElements.find(name);
  return it == walk.partitionElements.end() ? name : it->second;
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
