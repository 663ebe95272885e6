#include <quor/pnml/pnml_parser.h>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>
#include <quor/functions/parser/empty_function_builder.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/xml/xml_parser.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quor::pnml {

std::map<std::string, std::shared_ptr<quor::andl::Transition>> lookupTrans;

namespace {

using quor::andl::builder;
using quor::xml::midi_xml;
using quor::xml::midi_xml_node;

// True while the net being read is a symmetric net; set by every net element
// and kept after the parse.
bool colored = false;

// One arc as its element gives it: its id, its ends (normalised) and its
// weight (checked), and the line it stands on.
struct ArcText {
  std::string id;
  std::string source;
  std::string target;
  std::string weight;
  int line;
};

// Takes the arcs of a streamed read instead of the walk, which then makes
// none itself.
class ArcSink {
 public:
  virtual void arc(ArcText&& a) = 0;

 protected:
  ~ArcSink() = default;
};

// What one document's walk needs besides the process-wide tables above.
struct Walk {
  std::string file;  // quoted by error messages; empty outside parse()
  // Normalised identifiers of the places read so far in this document.
  std::unordered_set<std::string> places;
  // Arc ends that named no place read so far when their arc was read; they
  // are checked once the whole document is read.
  struct PlaceEnd {
    std::string arc;
    std::string place;
    int line;
  };
  std::vector<PlaceEnd> unresolved;
  // Each partition element read so far: its identifier and the multiset sum
  // of the constants it groups, which a term naming it stands for.
  std::unordered_map<std::string, std::string> partitionElements;
  // Set by a streamed read: takes the arcs, and the transitions are not
  // entered in lookupTrans.
  ArcSink* arcs = nullptr;

  void reset(std::string const& f) {
    file = f;
    arcs = nullptr;
    places.clear();
    unresolved.clear();
    partitionElements.clear();
  }
};

Walk walk;

std::string const kAll;  // the empty filter
std::string const kText = "text";
std::string const kStructure = "structure";
std::string const kSubterm = "subterm";
std::string const kDeclaration = "declaration";
std::string const kNet = "net";
std::string const kPage = "page";
std::string const kPlace = "place";
std::string const kTransition = "transition";
std::string const kArc = "arc";
std::string const kToolspecific = "toolspecific";
std::string const kUsersort = "usersort";
std::string const kUseroperator = "useroperator";
std::string const kFeconstant = "feconstant";
std::string const kType = "type";
std::string const kInitialMarking = "initialMarking";
std::string const kHlInitialMarking = "hlinitialMarking";
std::string const kInscription = "inscription";
std::string const kHlInscription = "hlinscription";
std::string const kCondition = "condition";
std::string const kPlaces = "places";
std::string const kSubunits = "subunits";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trim(std::string const& text) {
  std::size_t e = text.size();
  while (e > 0 && isBlank(text[e - 1])) --e;
  std::size_t b = 0;
  while (b < e && isBlank(text[b])) ++b;
  return text.substr(b, e - b);
}

std::string normalized(std::string text) {
  quor::aux::normalizeString(text);
  return text;
}

std::string attribute(midi_xml const& e, std::string const& name) {
  return getAttrValue(e.attributes_, name);
}

std::string id(midi_xml const& e) { return normalized(attribute(e, "id")); }

// " (file:line)" for an element read from a file, so that errors point into
// the document.
std::string where(int line) {
  if (line <= 0) return "";
  return " (" + (walk.file.empty() ? std::string("line ") : walk.file + ":") +
         std::to_string(line) + ")";
}

[[noreturn]] void failAt(std::string const& message, int line) {
  throw quor::exc::ParseExc(QUOR_ORIGIN, message + where(line));
}

[[noreturn]] void fail(std::string const& message, midi_xml const& e) { failAt(message, e.line_); }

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
std::string textOf(midi_xml_node const& node) { return node.text_ ? trim(*node.text_) : ""; }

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
  Other  // its children are visited for their effects; an empty text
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
    std::string what;
    switch (frames[i].rule->kind) {
      case Kind::Place:
        what = "place " + id(e);
        break;
      case Kind::Transition:
        what = "transition " + id(e);
        break;
      case Kind::Arc:
        what = "arc " + attribute(e, "id");
        break;
      case Kind::Net:
        what = "net " + id(e);
        break;
      case Kind::Page:
        what = "page " + id(e);
        break;
      case Kind::NamedSort:
        return "the named sort " + id(e);
      case Kind::VariableDecl:
        return "the variable " + id(e);
      default:
        continue;
    }
    return "the " + frames[i + 1].e->name_ + " of " + what;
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
void overStructure(Frame& f) {
  if (colored) f.over(kDeclaration, Collect::Drop);
  for (std::string const* filter : {&kPage, &kPlace, &kTransition, &kArc, &kToolspecific})
    f.over(*filter, Collect::Drop);
}

void enterNet(builder* b, midi_xml const& e) {
  b->setName(id(e));
  std::string const type = attribute(e, "type");
  std::string const pt = "/ptnet";
  bool const isPt =
      type.size() >= pt.size() && type.compare(type.size() - pt.size(), pt.size(), pt) == 0;
  colored = !isPt;
  b->setType(colored ? quor::andl::NetType::COLPN : quor::andl::NetType::PN);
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
      f.transition = std::make_shared<quor::andl::Transition>();
      f.transition->type_ = quor::andl::TrType::NONE;
      f.transition->name_ = id(e);
      f.transition->conditions_ = std::make_unique<quor::andl::ConditionList>();
      f.transition->updates_ = std::make_unique<quor::andl::UpdateList>();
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
    case Kind::Other:
      f.over(kAll, Collect::Drop);
      return;
  }
}

// A P/T marking or inscription is a number or an expression of the function
// language (a constant, a sum): any other text would be written out as a net
// that no reader takes back. `label`, `kind` and `name` say where the text
// stands.
void checkValue(std::string const& text, std::string const& label, char const* kind,
                std::string const& name, midi_xml const& e) {
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return;
  quor::functions::EmptyFunctionBuilder syntaxOnly;
  quor::functions::BisonFunctionParser parser(syntaxOnly);
  try {
    parser.parse(text);
  } catch (quor::exc::Exc const&) {
    fail("the " + label + " \"" + text + "\" of " + kind + " " + name +
             " is neither a number nor an expression",
         e);
  }
}

void readPlace(builder* b, Frame& f) {
  auto place = std::make_shared<quor::andl::Place>();
  place->type_ = quor::andl::PlType::DISCRETE;
  place->name_ = id(*f.e);
  if (f.colored) {
    place->colorset_ = std::move(f.texts[0]);
    place->marking_ = std::move(f.texts[1]);
    if (place->marking_.empty()) place->marking_ = "0`all";
  } else {
    place->marking_ = std::move(f.texts[0]);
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

// An arc joins one place and one transition; it becomes an update of the
// transition, made by `b` (a net builder shares equal ones). `find` answers
// the transition of a name, among those the arc sees (those read before it),
// or null. Answers the place's name.
template <class Find>
std::string const& makeArc(builder* b, ArcText const& a, Find&& find) {
  quor::andl::Transition* const from = find(a.source);
  quor::andl::Transition* const to = find(a.target);
  if (from) {
    if (to)
      failAt("error creating arc " + a.id + ": both ends, " + a.source + " and " + a.target +
                 ", are transitions",
             a.line);
    from->updates_->push_back(b->makeUpdate(a.target, a.weight, quor::andl::UpdateType::INCREASE));
    return a.target;
  }
  if (!to) failAt("error creating arc from " + a.source + " to " + a.target, a.line);
  to->updates_->push_back(b->makeUpdate(a.source, a.weight, quor::andl::UpdateType::DECREASE));
  return a.source;
}

// The arc's place end must name a place of the document once the whole
// document is read, unless it names one read already.
void notePlaceEnd(ArcText const& a, std::string const& place) {
  if (walk.places.count(place) == 0) walk.unresolved.push_back(Walk::PlaceEnd{a.id, place, a.line});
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

// The place ends that were not known when their arcs were read must name a
// place of the document by now. `isTransition` tells the names of
// transitions.
template <class IsTransition>
void checkArcEnds(IsTransition&& isTransition) {
  for (auto const& end : walk.unresolved) {
    if (walk.places.count(end.place) != 0) continue;
    std::string const problem = isTransition(end.place)
                                    ? "both ends are transitions (" + end.place + ")"
                                    : end.place + " is no place or transition";
    failAt("error creating arc " + end.arc + ": " + problem, end.line);
  }
}

// --- the net elements of a document ----------------------------------------

// The kind of a net element by its element's name (the name's own
// constant); null for other names.
std::string const* netKind(std::string const& name) {
  for (std::string const* kind : {&kNet, &kPage, &kPlace, &kTransition, &kArc})
    if (name == *kind) return kind;
  return nullptr;
}

// The ids of a document's net, pages, places, transitions and arcs. Each
// names one element: two elements whose ids are one name once normalised
// (the names the net gets) are refused, naming both. An element without
// an id is passed over (the builder refuses two places or two transitions
// of the empty name).
class IdCheck {
 public:
  void see(std::string const& kind, midi_xml const& e) {
    std::string raw = attribute(e, "id");
    std::string key = normalized(raw);
    if (key.empty()) return;
    auto const [it, fresh] = seen_.try_emplace(std::move(key), Seen{kind, raw, e.line_});
    if (fresh) return;
    Seen const& first = it->second;
    bool const same = first.raw == raw;
    fail("two elements have the " + std::string(same ? "id " + raw : "name " + it->first) +
             ": the " + first.kind + " " + first.raw + " (line " + std::to_string(first.line) +
             ") and the " + kind + " " + raw,
         e);
  }

 private:
  struct Seen {
    std::string const& kind;
    std::string raw;
    int line;
  };
  std::unordered_map<std::string, Seen> seen_;
};

[[noreturn]] void notPnml(midi_xml const& root) {
  fail("the document's root element is " + root.name_ + ", not pnml", root);
}

// A document holds one net: the second is refused rather than merged into
// the first or passed over.
[[noreturn]] void secondNet(std::string const& first, int firstLine, midi_xml const& e) {
  fail("the document holds two nets, " + first + " (line " + std::to_string(firstLine) + ") and " +
           attribute(e, "id") + ": one net per document is read",
       e);
}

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
    std::string const* kind = netKind(c.name_);
    bool const structure = o.structure;
    if (kind && !(structure && kind == &kNet)) {
      found.emplace_back(kind, &c);
      if (kind == &kNet || kind == &kPage) open.push_back(Open{&c, 0, true});
    } else if (!structure && ruleOf(c.name_).unknown) {
      open.push_back(Open{&c, 0, false});
    }
  }
  return found;
}

// The checks of the whole document that come before its net is read: one
// net, and no id given twice.
void checkNetElements(midi_xml const& root) {
  auto const elements = netElements(root);
  midi_xml const* net = nullptr;
  for (auto const& [kind, e] : elements) {
    if (kind != &kNet) continue;
    if (net) secondNet(attribute(*net, "id"), net->line_, *e);
    net = e;
  }
  IdCheck ids;
  for (auto const& [kind, e] : elements) ids.see(*kind, *e);
}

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

// The text of `root` with the effects of the walk below it.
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
  auto enter = [&](midi_xml const& e) {
    if (depth == midi_xml_visitor::kMaxDepth)
      fail("elements nested deeper than " + std::to_string(midi_xml_visitor::kMaxDepth) + " levels",
           e);
    if (depth == frames.size()) frames.emplace_back();
    Frame& f = frames[depth++];
    f.reset(e);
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
    frames[depth - 1].take(std::move(text));
  }
}

// --- reading a place/transition net without its whole tree -------------------
//
// The document is read as a stream of elements (xml_parser with an
// element_consumer): each place, transition, arc and tool-specific element
// of a place/transition net is walked as above once it is complete, and
// released; the document's tree is never held. The net comes out as the
// whole-tree walk makes it, whatever the order of a page's children:
//
// - The walk reads the pages of a net or a page (a "container") first, each
//   whole, then its places, transitions, arcs and tool-specific elements,
//   each kind in document order. Containers end in that order, so each one
//   keeps its own places, transitions and units until it ends, and hands
//   them on then.
// - The walk resolves an arc against the transitions it has read before
//   the arc: those of the containers that ended before the arc's own, and
//   all of its own container's. An arc whose transition is seen so already
//   is made at once; an arc that names none yet waits, as text, until its
//   container ends, and so does every later arc of a transition that one of
//   the waiting arcs may name, so that the arcs of each transition keep
//   their order.
// - The checks of the whole document come first, as in the whole-tree read:
//   a second net is refused when it opens, and the ids of the net elements
//   are kept as 64-bit fingerprints, whose repeats a second read over the
//   stream names (or finds to be different ids).
//
// This first read keeps little. When it meets an error of the walk, a
// transition that an arc made at once took for a place, or a page after
// arcs made at once in its container, it reads on only for the document's
// own checks, and the stream is read again with every arc waiting for the
// end of its container: that read makes the net, and the error at its place
// in the walk, exactly. The whole tree is read only for what the stream does
// not read: a symmetric net, and a root that holds other elements than
// nets. Memory that runs out ends the read; it never starts another one.

// Thrown to give up the streamed read for the whole-tree one.
struct GiveUp {};

// The builder of one element's walk in a streamed read: keeps what the walk
// makes, for the stream to place. The arcs' updates come from the caller's
// builder, which shares equal ones.
class Catcher : public builder {
 public:
  explicit Catcher(builder* arcs) : arcs_(arcs) {}

  void reset() override { throw GiveUp(); }
  std::shared_ptr<quor::andl::Update> makeUpdate(std::string place, std::string value,
                                                 quor::andl::UpdateType type) override {
    return arcs_->makeUpdate(std::move(place), std::move(value), type);
  }
  void setName(std::string name) override { name_ = std::move(name); }
  void setType(quor::andl::NetType type) override { type_ = type; }
  void addPlace(std::shared_ptr<quor::andl::Place> p) override { place_ = std::move(p); }
  void addTransition(std::shared_ptr<quor::andl::Transition> t) override {
    transition_ = std::move(t);
  }
  void addCoarse(std::shared_ptr<quor::andl::Coarse> c) override { units_.push_back(std::move(c)); }
  // A place/transition net has none of these.
  void addFunction(std::shared_ptr<quor::andl::Function>) override { throw GiveUp(); }
  void addConstant(std::shared_ptr<quor::andl::Constant>) override { throw GiveUp(); }
  void addObserver(std::shared_ptr<quor::andl::Observer>) override { throw GiveUp(); }
  void addColorset(std::shared_ptr<quor::andl::Colorset>) override { throw GiveUp(); }
  void addVariable(std::shared_ptr<quor::andl::Variable>) override { throw GiveUp(); }
  void addColorFunction(std::shared_ptr<quor::andl::ColorFunction>) override { throw GiveUp(); }

  std::string name_;
  quor::andl::NetType type_ = quor::andl::NetType::PN;
  std::shared_ptr<quor::andl::Place> place_;
  std::shared_ptr<quor::andl::Transition> transition_;
  std::vector<std::shared_ptr<quor::andl::Coarse>> units_;

 private:
  builder* arcs_;
};

// The fingerprint of an element's id, as the names it becomes are compared.
std::uint64_t fingerprint(std::string const& name) { return std::hash<std::string>()(name); }

// The exception `f` throws.
template <class F>
std::exception_ptr errorOf(F&& f) {
  try {
    f();
  } catch (quor::exc::Exc const&) {
    return std::current_exception();
  }
  return nullptr;
}

class PtStream : public quor::xml::element_consumer, private ArcSink {
 public:
  enum class Mode : unsigned char {
    Fast,   // arcs made at once where they can be; what needs more asks for an exact read
    Exact,  // every arc waits for the end of its container
  };

  PtStream(builder* b, Mode mode) : arcs_(b), catcher_(b), mode_(mode) {}

  bool opened(midi_xml& e, std::size_t depth) override {
    return guarded([&] { return open(e, depth); });
  }
  bool closed(std::shared_ptr<midi_xml> const& e, std::size_t depth) override {
    return guarded([&] { return close(*e, depth); });
  }

  // Set while the stream is read: the walk hands it the arcs.
  ArcSink* sink() { return this; }
  // The read gave up for the whole-tree read.
  bool gaveUp() const { return gaveUp_; }
  // A fast read met what only an exact read makes as the walk does.
  bool again() const { return again_; }
  // An error of the whole document (its root, a second net), which comes
  // before anything of its net.
  std::exception_ptr const& documentError() const { return documentError_; }
  // Fast read: the fingerprints of the ids of the net elements read.
  std::vector<std::uint64_t>& prints() { return prints_; }

  // Hands the net to `b` as the walk makes it, up to the walk's first error,
  // which it then throws; then checks the arcs' place ends.
  void build(builder* b) {
    if (named_) {
      b->setName(std::move(name_));
      b->setType(type_);
    }
    for (Segment& s : segments_) {
      for (auto& p : s.places) b->addPlace(std::move(p));
      for (auto& t : s.transitions) b->addTransition(std::move(t));
      for (auto& u : s.units) b->addCoarse(std::move(u));
      s = Segment();
    }
    if (walkError_) std::rethrow_exception(walkError_);
    checkArcEnds([this](std::string const& name) { return transitions_.count(name) != 0; });
  }

 private:
  enum class Role : unsigned char {
    Root,       // the pnml element
    Container,  // a place/transition net, or a page of one
    Element,    // a place, transition, arc or tool-specific element: walked at its end
    Inside,     // below such an element, where its walk reads: kept for the walk
    Ignored,    // not read, nor anything below it: skipped
  };
  struct Open {
    Role role;
    // Element: the name of the children its walk reads (kAll: every
    // child); null when it reads none.
    std::string const* reads;
  };

  // The passes of a container's walk, in their order.
  enum Pass : unsigned char { kPlacePass, kTransitionPass, kArcPass, kToolPass, kPasses };

  struct WaitingArc {
    std::size_t ordinal;  // among the arcs of its container
    ArcText text;
  };

  // A net or a page that is open.
  struct Container {
    std::uint32_t id;  // containers are numbered in the order they open
    std::vector<std::shared_ptr<quor::andl::Place>> places;
    std::vector<std::shared_ptr<quor::andl::Transition>> transitions;
    std::vector<std::shared_ptr<quor::andl::Coarse>> units;
    std::array<std::size_t, kPasses> seen{};  // elements of each pass read so far
    std::vector<WaitingArc> waiting;
    // The ends of its waiting arcs: each may turn out to be the transition
    // of its arc, so a later arc of a transition of such a name waits too,
    // after it, and the arcs of each transition keep their order.
    std::unordered_set<std::string> waitingEnds;
    // Fast read: arcs made at once; those of them whose place end named no
    // place read so far, and those place ends (views of their updates'
    // place names).
    bool madeArcs = false;
    std::unordered_set<std::string_view> placeEnds;
    std::vector<std::pair<std::size_t, Walk::PlaceEnd>> unknownPlaces;  // by ordinal
    // Exact read: the first error of the walk among its elements.
    Pass errorPass = kPasses;
    std::size_t errorOrdinal = 0;
    std::exception_ptr error;
  };

  // What a container gives the net when it ends, in the walk's order.
  struct Segment {
    std::vector<std::shared_ptr<quor::andl::Place>> places;
    std::vector<std::shared_ptr<quor::andl::Transition>> transitions;
    std::vector<std::shared_ptr<quor::andl::Coarse>> units;
  };

  // A transition read so far, and the container it stands in.
  struct Known {
    quor::andl::Transition* transition;
    std::uint32_t container;
  };

  template <class F>
  bool guarded(F&& f) {
    try {
      return f();
    } catch (GiveUp const&) {
      gaveUp_ = true;
      throw;
    }
  }

  [[noreturn]] void giveUp() {
    gaveUp_ = true;
    throw GiveUp();
  }

  // Nothing more of the net is read: the document's own checks go on.
  bool stopped() const { return documentError_ || again_ || walkError_; }

  void askForExact() {
    assert(mode_ == Mode::Fast);
    again_ = true;
  }

  void print(midi_xml const& e) {
    if (mode_ != Mode::Fast) return;
    std::string const name = normalized(attribute(e, "id"));
    if (!name.empty()) prints_.push_back(fingerprint(name));
  }

  // Whether the content of `e` is read.
  bool open(midi_xml& e, std::size_t depth) {
    assert(depth == roles_.size());
    if (depth == 0) {
      roles_.push_back(Open{Role::Root, nullptr});
      if (e.name_ == "pnml") return true;
      documentError_ = errorOf([&] { notPnml(e); });
      return false;  // read on for the errors of the XML
    }
    switch (roles_.back().role) {
      case Role::Root:
        if (e.name_ != kNet) giveUp();
        return openNet(e);
      case Role::Container:
        return openInContainer(e);
      case Role::Element: {
        // The walk of an element visits only the children its passes name
        // (the texts directly in it always count): the others need not be
        // built.
        std::string const* reads = roles_.back().reads;
        bool const read = reads && (reads == &kAll || *reads == e.name_);
        roles_.push_back(Open{read ? Role::Inside : Role::Ignored, nullptr});
        return read;
      }
      case Role::Inside:
        roles_.push_back(Open{Role::Inside, nullptr});
        return true;
      case Role::Ignored:
        break;
    }
    assert(false && "the content of an ignored element is skipped");
    giveUp();
  }

  bool openNet(midi_xml const& e) {
    roles_.push_back(Open{Role::Ignored, nullptr});
    if (documentError_) return false;
    if (sawNet_) {
      documentError_ = errorOf([&] { secondNet(netId_, netLine_, e); });
      return false;
    }
    sawNet_ = true;
    netId_ = attribute(e, "id");
    netLine_ = e.line_;
    print(e);
    enterNet(&catcher_, e);
    if (colored) giveUp();
    name_ = std::move(catcher_.name_);
    type_ = catcher_.type_;
    named_ = true;
    openContainer();
    roles_.back().role = Role::Container;
    return true;
  }

  bool openInContainer(midi_xml const& e) {
    if (e.name_ == kToolspecific) {
      roles_.push_back(Open{stopped() ? Role::Ignored : Role::Element,
                            attribute(e, "tool") == "nupn" ? &kAll : nullptr});
      return !stopped();
    }
    std::string const* kind = netKind(e.name_);
    if (!kind || kind == &kNet) {
      roles_.push_back(Open{Role::Ignored, nullptr});
      return false;
    }
    print(e);
    if (kind == &kPage) {
      // The walk reads a page before the arcs of its container: those
      // made at once already came too early.
      if (mode_ == Mode::Fast && containers_.back().madeArcs) askForExact();
      openContainer();
      roles_.push_back(Open{Role::Container, nullptr});
      return true;
    }
    if (stopped()) {
      roles_.push_back(Open{Role::Ignored, nullptr});
      return false;
    }
    roles_.push_back(Open{Role::Element, kind == &kPlace ? &kInitialMarking
                                         : kind == &kArc ? &kInscription
                                                         : nullptr});
    return true;
  }

  bool close(midi_xml const& e, [[maybe_unused]] std::size_t depth) {
    assert(depth + 1 == roles_.size());
    Role const role = roles_.back().role;
    roles_.pop_back();
    switch (role) {
      case Role::Container:
        closeContainer();
        break;
      case Role::Element:
        readElement(e);
        break;
      case Role::Inside:
        return true;
      case Role::Root:
      case Role::Ignored:
        break;
    }
    return false;
  }

  void openContainer() {
    std::uint32_t const id = static_cast<std::uint32_t>(isOpen_.size());
    isOpen_.push_back(true);
    containers_.emplace_back();
    containers_.back().id = id;
  }

  void closeContainer() {
    Container& c = containers_.back();
    if (!stopped()) emit(c);
    isOpen_[c.id] = false;
    if (!withArcs_.empty() && withArcs_.back() == containers_.size() - 1) withArcs_.pop_back();
    containers_.pop_back();
  }

  // The transition of `name` that an arc of `c` sees: one of `c` itself, or
  // of a container that has ended (the walk reads the transitions of the
  // containers that are still open after the arc).
  quor::andl::Transition* visible(std::string const& name, Container const& c) const {
    auto const it = transitions_.find(name);
    if (it == transitions_.end()) return nullptr;
    Known const& k = it->second;
    return k.container == c.id || !isOpen_[k.container] ? k.transition : nullptr;
  }

  void readElement(midi_xml const& e) {
    Container& c = containers_.back();
    Pass const pass = e.name_ == kPlace        ? kPlacePass
                      : e.name_ == kTransition ? kTransitionPass
                      : e.name_ == kArc        ? kArcPass
                                               : kToolPass;
    std::size_t const ordinal = c.seen[pass]++;
    try {
      walkFrom(&catcher_, e);
    } catch (GiveUp const&) {
      throw;
    } catch (std::bad_alloc const&) {
      throw;
    } catch (...) {
      catcher_.units_.clear();
      elementError(c, pass, ordinal, std::current_exception());
      return;
    }
    switch (pass) {
      case kPlacePass:
        c.places.push_back(std::move(catcher_.place_));
        break;
      case kTransitionPass:
        addTransition(c, std::move(catcher_.transition_));
        break;
      case kToolPass:
        for (auto& u : catcher_.units_) c.units.push_back(std::move(u));
        catcher_.units_.clear();
        break;
      case kArcPass:  // the walk handed it to arc()
      case kPasses:
        break;
    }
  }

  void elementError(Container& c, Pass pass, std::size_t ordinal, std::exception_ptr error) {
    if (mode_ == Mode::Fast) {
      askForExact();
      return;
    }
    if (c.error && (c.errorPass < pass || (c.errorPass == pass && c.errorOrdinal < ordinal)))
      return;
    c.errorPass = pass;
    c.errorOrdinal = ordinal;
    c.error = std::move(error);
  }

  void addTransition(Container& c, std::shared_ptr<quor::andl::Transition> t) {
    // An arc made at once that took this name for its place end is an arc
    // between two transitions in the walk.
    for (std::size_t at : withArcs_)
      if (containers_[at].placeEnds.count(t->name_) != 0) askForExact();
    transitions_.emplace(t->name_, Known{t.get(), c.id});
    c.transitions.push_back(std::move(t));
  }

  void arc(ArcText&& a) override {
    Container& c = containers_.back();
    std::size_t const ordinal = c.seen[kArcPass] - 1;
    if (mode_ == Mode::Exact) {
      c.waiting.push_back(WaitingArc{ordinal, std::move(a)});
      return;
    }
    quor::andl::Transition* const from = visible(a.source, c);
    quor::andl::Transition* const to = visible(a.target, c);
    if (from && to) {
      askForExact();
      return;
    }
    if ((!from && !to) ||
        (!c.waitingEnds.empty() && c.waitingEnds.count((from ? from : to)->name_) != 0)) {
      c.waitingEnds.insert(a.source);
      c.waitingEnds.insert(a.target);
      c.waiting.push_back(WaitingArc{ordinal, std::move(a)});
      return;
    }
    std::string const& place =
        makeArc(arcs_, a, [&](std::string const& name) { return &name == &a.source ? from : to; });
    if (!c.madeArcs) {
      c.madeArcs = true;
      withArcs_.push_back(containers_.size() - 1);
    }
    // A transition that comes later under the name of a place read already
    // shares its id (the document's checks refuse that first); only the
    // names of no place yet are watched.
    if (walk.places.count(place) != 0 && !place.empty()) return;
    c.placeEnds.insert((from ? from : to)->updates_->back()->place_);
    c.unknownPlaces.emplace_back(c.seen[kArcPass] - 1, Walk::PlaceEnd{a.id, place, a.line});
  }

  // Hands what `c` gives the net on, in the walk's order: its places,
  // transitions, arcs and units, each up to the first error of the walk
  // among them.
  void emit(Container& c) {
    auto count = [&c](Pass pass, std::size_t n) {
      if (!c.error || pass < c.errorPass) return n;
      return pass == c.errorPass ? std::min(n, c.errorOrdinal) : 0;
    };
    Segment s;
    s.places = std::move(c.places);
    s.places.resize(count(kPlacePass, s.places.size()));
    s.transitions = std::move(c.transitions);
    s.transitions.resize(count(kTransitionPass, s.transitions.size()));
    if (!c.error || c.errorPass >= kArcPass) {
      // The place ends to check at the end go in the order of their arcs,
      // those made at once and those that waited alike.
      auto next = c.unknownPlaces.begin();
      auto placeEndsBefore = [&](std::size_t ordinal) {
        for (; next != c.unknownPlaces.end() && next->first < ordinal; ++next)
          walk.unresolved.push_back(std::move(next->second));
      };
      std::size_t const arcs = count(kArcPass, c.seen[kArcPass]);
      for (WaitingArc& w : c.waiting) {
        if (w.ordinal >= arcs) break;
        placeEndsBefore(w.ordinal);
        std::exception_ptr const error = errorOf([&] {
          notePlaceEnd(w.text, makeArc(arcs_, w.text,
                                       [&](std::string const& name) { return visible(name, c); }));
        });
        if (!error) continue;
        if (mode_ == Mode::Fast) {
          askForExact();
          return;
        }
        elementError(c, kArcPass, w.ordinal, error);
        break;
      }
      placeEndsBefore(count(kArcPass, c.seen[kArcPass]));
      c.waiting.clear();
      if (!c.error || c.errorPass >= kToolPass) {
        s.units = std::move(c.units);
        s.units.resize(count(kToolPass, s.units.size()));
      }
    }
    segments_.push_back(std::move(s));
    if (c.error) walkError_ = c.error;
  }

  builder* arcs_;
  Catcher catcher_;
  Mode mode_;
  std::vector<Open> roles_;  // the roles of the elements the reader is inside
  std::vector<Container> containers_;
  std::vector<char> isOpen_;  // by container id
  // Positions in containers_ of the open containers that made arcs at once.
  std::vector<std::size_t> withArcs_;
  std::unordered_map<std::string_view, Known> transitions_;  // views of the transitions' names
  std::vector<Segment> segments_;
  std::string name_;
  quor::andl::NetType type_ = quor::andl::NetType::PN;
  bool named_ = false;
  bool sawNet_ = false;
  std::string netId_;  // the first net's
  int netLine_ = 0;
  std::vector<std::uint64_t> prints_;
  std::exception_ptr documentError_;
  std::exception_ptr walkError_;
  bool again_ = false;
  bool gaveUp_ = false;
};

// Names the first repeated id of a document, in document order, among the
// net elements whose ids have one of the given fingerprints: the error the
// whole-tree read reports, or none when the fingerprints of different ids
// met.
class IdNamer : public quor::xml::element_consumer {
 public:
  explicit IdNamer(std::unordered_set<std::uint64_t> const& prints) : prints_(prints) {}

  bool opened(midi_xml& e, std::size_t depth) override {
    bool container = depth == 0;
    if (depth > 0 && !error_ && containers_[depth - 1]) {
      std::string const* kind = netKind(e.name_);
      if (kind && (depth == 1) == (kind == &kNet)) {
        if (prints_.count(fingerprint(normalized(attribute(e, "id")))) != 0)
          error_ = errorOf([&] { ids_.see(*kind, e); });
        container = kind == &kNet || kind == &kPage;
      }
    }
    containers_.resize(depth);
    containers_.push_back(container);
    return container;
  }
  bool closed(std::shared_ptr<midi_xml> const&, std::size_t) override { return false; }

  std::exception_ptr error_;

 private:
  std::unordered_set<std::uint64_t> const& prints_;
  IdCheck ids_;
  std::vector<bool> containers_;  // by depth: whether the open element's net elements are read
};

// The error of an id given twice in the document a fast read read, or null.
std::exception_ptr repeatedId(std::string const& file, std::vector<std::uint64_t>& prints) {
  std::sort(prints.begin(), prints.end());
  std::unordered_set<std::uint64_t> repeated;
  for (std::size_t i = 1; i < prints.size(); ++i)
    if (prints[i] == prints[i - 1]) repeated.insert(prints[i]);
  std::vector<std::uint64_t>().swap(prints);
  if (repeated.empty()) return nullptr;
  IdNamer namer(repeated);
  quor::xml::xml_parser xml;
  xml.parse(file, namer);
  return namer.error_;
}

// Runs the reading of a net from a document that is read: the messages and
// the handling of every exception the reader passes on.
template <class F>
void reportBuilding(F&& build) {
  try {
    build();
    lookupTrans.clear();
    walk.reset("");
    std::cout << "net created successfully\n";
  } catch (std::exception const& e) {
    walk.reset("");
    std::cerr << "An error accoured: " << e.what() << "\n\n";
    throw;
  } catch (...) {
    walk.reset("");
    std::cerr << "An unexpected error occured\n\n";
    throw;
  }
}

}  // namespace

std::string getAttrValue(std::vector<quor::xml::midi_xml_attribute> const& attributes,
                         std::string const& name) {
  for (auto const& a : attributes)
    if (a.name_ == name) return trim(a.value_);
  return "";
}

std::string midi_xml_node_visitor::operator()(midi_xml_node const& node) const {
  if (node.kind_ == midi_xml_node::NODE_TEXT) return textOf(node);
  if (midi_xml const* e = accepted(node, filter_ ? *filter_ : kAll))
    return midi_xml_visitor(builder_, filter_)(*e);
  return "";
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

bool parser::parseStreaming(std::string const& file) {
  bool const wasColored = colored;
  lookupTrans.clear();
  // Reads the stream into `s`; false when it gave up for the whole-tree
  // read. An error of the XML, or exhausted memory, ends the read as the
  // whole-tree read would end it.
  auto read = [&](PtStream& s) {
    walk.reset(file);
    walk.arcs = s.sink();
    try {
      quor::xml::xml_parser xml;
      xml.parse(file, s);
    } catch (...) {
      colored = wasColored;
      walk.reset("");
      if (!s.gaveUp()) throw;
      return false;
    }
    walk.arcs = nullptr;
    return true;
  };
  auto report = [&](PtStream& s, std::exception_ptr error) {
    std::cout << "parse successfull\n";
    reportBuilding([&] {
      if (error) std::rethrow_exception(error);
      s.build(builder_);
    });
    return true;
  };

  {
    PtStream fast(builder_, PtStream::Mode::Fast);
    if (!read(fast)) return parse(file);
    if (fast.documentError()) return report(fast, fast.documentError());
    if (std::exception_ptr error = repeatedId(file, fast.prints())) return report(fast, error);
    if (!fast.again()) return report(fast, nullptr);
  }
  PtStream exact(builder_, PtStream::Mode::Exact);
  if (!read(exact)) return parse(file);
  return report(exact, nullptr);
}

}  // namespace quor::pnml
