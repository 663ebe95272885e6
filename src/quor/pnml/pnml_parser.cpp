#include <quor/pnml/pnml_parser.h>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>
#include <quor/xml/xml_parser.h>

#include <exception>
#include <iostream>
#include <string>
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
  unsigned depth = 0;

  void reset(std::string const& f) {
    file = f;
    places.clear();
    unresolved.clear();
    depth = 0;
  }
};

Walk walk;

std::string const kAll;  // the empty filter
std::string const kText = "text";
std::string const kStructure = "structure";
std::string const kSubterm = "subterm";
std::string const kDeclaration = "declaration";
std::string const kPage = "page";
std::string const kPlace = "place";
std::string const kTransition = "transition";
std::string const kArc = "arc";
std::string const kToolspecific = "toolspecific";
std::string const kUsersort = "usersort";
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

[[noreturn]] void fail(std::string const& message, midi_xml const& e) {
  throw quor::exc::ParseExc(QUOR_ORIGIN, message + where(e.line_));
}

// --- going over children --------------------------------------------------
//
// The walk recurses once per level of the document. The functions on its
// path are kept apart (not inlined) and build their texts in frames of their
// own, so that each level costs little stack.

#define QUOR_PNML_OWN_FRAME __attribute__((noinline))

QUOR_PNML_OWN_FRAME std::string nodeText(builder* b, midi_xml_node const& node,
                                         std::string const& filter) {
  return midi_xml_node_visitor(b, &filter)(node);
}

// The children's texts under the filter, concatenated.
QUOR_PNML_OWN_FRAME std::string childrenText(builder* b, midi_xml const& e,
                                             std::string const& filter) {
  std::string text;
  for (auto const& node : e.children_) text += nodeText(b, node, filter);
  return text;
}

// Applies the filter to every child for its effects alone.
QUOR_PNML_OWN_FRAME void visitChildren(builder* b, midi_xml const& e, std::string const& filter) {
  for (auto const& node : e.children_) nodeText(b, node, filter);
}

// open, then one piece per child node with `separator` between consecutive
// pieces, then close.
QUOR_PNML_OWN_FRAME std::string join(builder* b, midi_xml const& e, char const* open,
                                     std::string const& filter, char const* separator,
                                     char const* close) {
  std::string text = open;
  for (std::size_t i = 0; i < e.children_.size(); ++i) {
    if (i > 0) text += separator;
    text += nodeText(b, e.children_[i], filter);
  }
  return text + close;
}

// The text of an element with exactly one child node, else nothing.
QUOR_PNML_OWN_FRAME std::string onlyChildText(builder* b, midi_xml const& e) {
  return e.children_.size() == 1 ? nodeText(b, e.children_.front(), kAll) : std::string();
}

// An operator's operands are its child nodes, each read under "subterm".
// An operator without the operands it takes is an error, never a read of a
// missing child.
[[noreturn]] void wrongOperands(midi_xml const& e, char const* takes) {
  fail("the operator " + e.name_ + " takes " + takes + ", it has " +
           std::to_string(e.children_.size()),
       e);
}

QUOR_PNML_OWN_FRAME std::string unary(builder* b, midi_xml const& e, char const* open,
                                      char const* close) {
  if (e.children_.size() != 1) wrongOperands(e, "one operand");
  return open + nodeText(b, e.children_.front(), kSubterm) + close;
}

QUOR_PNML_OWN_FRAME std::string binary(builder* b, midi_xml const& e, char const* op) {
  if (e.children_.size() != 2) wrongOperands(e, "two operands");
  return nodeText(b, e.children_.front(), kSubterm) + op +
         nodeText(b, e.children_.back(), kSubterm);
}

// Conjunction and disjunction are associative: any number of operands from
// two on joins them all.
QUOR_PNML_OWN_FRAME std::string associative(builder* b, midi_xml const& e, char const* op) {
  if (e.children_.size() < 2) wrongOperands(e, "at least two operands");
  return join(b, e, "", kSubterm, op, "");
}

// An attribute's value, normalised when it is an identifier or a reference.
QUOR_PNML_OWN_FRAME std::string attributeText(midi_xml const& e, char const* name,
                                              bool identifier) {
  std::string value = attribute(e, name);
  if (identifier) quor::aux::normalizeString(value);
  return value;
}

QUOR_PNML_OWN_FRAME std::string rangeText(midi_xml const& e) {
  return "INT_T{" + attribute(e, "start") + ".." + attribute(e, "end") + "}";
}

// --- dispatch -------------------------------------------------------------

enum class Kind {
  Place,
  Transition,
  Arc,
  TextOfText,
  SingleChild,
  TextOfStructure,
  AllChildren,
  NamedSort,
  UserSort,
  ProductSort,
  Dot,
  DotConstant,
  Bool,
  BooleanConstant,
  And,
  Or,
  Not,
  Imply,
  Equality,
  Inequality,
  FiniteEnumeration,
  CyclicEnumeration,
  FeConstant,
  Successor,
  Predecessor,
  FiniteIntRange,
  FiniteIntRangeConstant,
  NumberConstant,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Addition,
  Subtraction,
  Mult,
  Div,
  Mod,
  VariableDecl,
  Variable,
  UserOperator,
  Tuple,
  All,
  Empty,
  Add,
  Subtract,
  ScalarProduct,
  NumberOf,
  Cardinality,
  CardinalityOf,
  Contains,
  Subterm,
  ToolSpecific,
  Unit,
  Net,
  Page,
  Other
};

// Built once; apart from kindOf, whose frame is on the walk's path.
QUOR_PNML_OWN_FRAME std::unordered_map<std::string, Kind> kindTable() {
  return {
      {"place", Kind::Place},
      {"transition", Kind::Transition},
      {"arc", Kind::Arc},
      {"name", Kind::TextOfText},
      {"initialMarking", Kind::TextOfText},
      {"inscription", Kind::TextOfText},
      {"text", Kind::SingleChild},
      {"places", Kind::SingleChild},
      {"subunits", Kind::SingleChild},
      {"condition", Kind::TextOfStructure},
      {"declaration", Kind::TextOfStructure},
      {"type", Kind::TextOfStructure},
      {"hlinitialMarking", Kind::TextOfStructure},
      {"hlinscription", Kind::TextOfStructure},
      {"structure", Kind::AllChildren},
      {"declarations", Kind::AllChildren},
      {"namedsort", Kind::NamedSort},
      {"usersort", Kind::UserSort},
      {"productsort", Kind::ProductSort},
      {"dot", Kind::Dot},
      {"dotconstant", Kind::DotConstant},
      {"bool", Kind::Bool},
      {"booleanconstant", Kind::BooleanConstant},
      {"and", Kind::And},
      {"or", Kind::Or},
      {"not", Kind::Not},
      {"imply", Kind::Imply},
      {"equality", Kind::Equality},
      {"inequality", Kind::Inequality},
      {"finiteenumeration", Kind::FiniteEnumeration},
      {"cyclicenumeration", Kind::CyclicEnumeration},
      {"feconstant", Kind::FeConstant},
      {"successor", Kind::Successor},
      {"predecessor", Kind::Predecessor},
      {"finiteintrange", Kind::FiniteIntRange},
      {"finiteintrangeconstant", Kind::FiniteIntRangeConstant},
      {"numberconstant", Kind::NumberConstant},
      {"lt", Kind::Less},
      {"lessthan", Kind::Less},
      {"leq", Kind::LessEqual},
      {"lessthanorequal", Kind::LessEqual},
      {"gt", Kind::Greater},
      {"greaterthan", Kind::Greater},
      {"geq", Kind::GreaterEqual},
      {"greaterthanorequal", Kind::GreaterEqual},
      {"addition", Kind::Addition},
      {"subtraction", Kind::Subtraction},
      {"mult", Kind::Mult},
      {"div", Kind::Div},
      {"mod", Kind::Mod},
      {"variabledecl", Kind::VariableDecl},
      {"variable", Kind::Variable},
      {"useroperator", Kind::UserOperator},
      {"tuple", Kind::Tuple},
      {"all", Kind::All},
      {"empty", Kind::Empty},
      {"add", Kind::Add},
      {"subtract", Kind::Subtract},
      {"scalarproduct", Kind::ScalarProduct},
      {"numberof", Kind::NumberOf},
      {"cardinality", Kind::Cardinality},
      {"cardinalityof", Kind::CardinalityOf},
      {"contains", Kind::Contains},
      {"subterm", Kind::Subterm},
      {"toolspecific", Kind::ToolSpecific},
      {"unit", Kind::Unit},
      {"net", Kind::Net},
      {"page", Kind::Page},
  };
}

Kind kindOf(std::string const& name) {
  static std::unordered_map<std::string, Kind> const table = kindTable();
  auto it = table.find(name);
  return it == table.end() ? Kind::Other : it->second;
}

// --- structure ------------------------------------------------------------

QUOR_PNML_OWN_FRAME void readPlace(builder* b, midi_xml const& e) {
  auto place = std::make_shared<quor::andl::Place>();
  place->type_ = quor::andl::PlType::DISCRETE;
  place->name_ = id(e);
  if (colored) {
    place->colorset_ = childrenText(b, e, kType);
    place->marking_ = childrenText(b, e, kHlInitialMarking);
    if (place->marking_.empty()) place->marking_ = "0`all";
  } else {
    place->marking_ = childrenText(b, e, kInitialMarking);
    if (place->marking_.empty()) place->marking_ = "0";
  }
  walk.places.insert(place->name_);
  b->addPlace(std::move(place));
}

QUOR_PNML_OWN_FRAME void readTransition(builder* b, midi_xml const& e) {
  auto t = std::make_shared<quor::andl::Transition>();
  t->type_ = quor::andl::TrType::NONE;
  t->name_ = id(e);
  t->conditions_ = std::make_unique<quor::andl::ConditionList>();
  t->updates_ = std::make_unique<quor::andl::UpdateList>();
  lookupTrans.emplace(t->name_, t);
  if (colored) {
    std::string const condition = childrenText(b, e, kCondition);
    if (!condition.empty()) t->guard_ = "[" + condition + "]";
  }
  b->addTransition(std::move(t));
}

// An arc joins one place and one transition; it becomes an update of the
// transition, which must have been read before the arc.
QUOR_PNML_OWN_FRAME void readArc(builder* b, midi_xml const& e) {
  std::string const source = normalized(attribute(e, "source"));
  std::string const target = normalized(attribute(e, "target"));
  std::string weight = childrenText(b, e, colored ? kHlInscription : kInscription);
  if (weight.empty()) weight = "1";

  auto const from = lookupTrans.find(source);
  auto const to = lookupTrans.find(target);
  std::string const* place;
  if (from != lookupTrans.end()) {
    if (to != lookupTrans.end())
      fail("error creating arc " + attribute(e, "id") + ": both ends, " + source + " and " +
               target + ", are transitions",
           e);
    from->second->addUpdate(target, weight, quor::andl::UpdateType::INCREASE);
    place = &target;
  } else if (to != lookupTrans.end()) {
    to->second->addUpdate(source, weight, quor::andl::UpdateType::DECREASE);
    place = &source;
  } else {
    fail("error creating arc from " + source + " to " + target, e);
  }
  if (walk.places.count(*place) == 0)
    walk.unresolved.push_back(Walk::PlaceEnd{attribute(e, "id"), *place, e.line_});
}

// The place ends that were not known when their arcs were read must name a
// place of the document by now.
void checkArcEnds() {
  for (auto const& end : walk.unresolved) {
    if (walk.places.count(end.place) != 0) continue;
    std::string const problem = lookupTrans.count(end.place) != 0
                                    ? "both ends are transitions (" + end.place + ")"
                                    : end.place + " is no place or transition";
    throw quor::exc::ParseExc(QUOR_ORIGIN,
                              "error creating arc " + end.arc + ": " + problem + where(end.line));
  }
}

QUOR_PNML_OWN_FRAME void readToolSpecific(builder* b, midi_xml const& e) {
  if (attribute(e, "tool") == "nupn") visitChildren(b, e, kAll);
}

QUOR_PNML_OWN_FRAME void readUnit(builder* b, midi_xml const& e) {
  std::vector<std::string> members;
  for (std::string const* filter : {&kPlaces, &kSubunits}) {
    for (auto const& node : e.children_) {
      std::vector<std::string> pieces;
      quor::aux::tokenize(nodeText(b, node, *filter), pieces, " ");
      for (auto& piece : pieces) members.push_back(normalized(std::move(piece)));
    }
  }
  b->addCoarse(std::make_shared<quor::andl::Coarse>(quor::andl::CoarseType::PLACE, id(e), members));
}

QUOR_PNML_OWN_FRAME void readNet(builder* b, midi_xml const& e) {
  b->setName(id(e));
  std::string const type = attribute(e, "type");
  std::string const pt = "/ptnet";
  bool const isPt =
      type.size() >= pt.size() && type.compare(type.size() - pt.size(), pt.size(), pt) == 0;
  colored = !isPt;
  b->setType(colored ? quor::andl::NetType::COLPN : quor::andl::NetType::PN);
  if (colored) visitChildren(b, e, kDeclaration);
  for (std::string const* filter : {&kPage, &kPlace, &kTransition, &kArc, &kToolspecific})
    visitChildren(b, e, *filter);
}

// Pages nested in a page are read before the page's own nodes, as the
// pages of a net are, so that no part of the net is lost.
QUOR_PNML_OWN_FRAME void readPage(builder* b, midi_xml const& e) {
  if (colored) visitChildren(b, e, kDeclaration);
  for (std::string const* filter : {&kPage, &kPlace, &kTransition, &kArc, &kToolspecific})
    visitChildren(b, e, *filter);
}

// --- declarations -----------------------------------------------------------

QUOR_PNML_OWN_FRAME void readNamedSort(builder* b, midi_xml const& e) {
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
  std::string definition = childrenText(b, e, kAll);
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

QUOR_PNML_OWN_FRAME void readVariableDecl(builder* b, midi_xml const& e) {
  auto v = std::make_shared<quor::andl::Variable>();
  v->name_ = id(e);
  v->colorset_ = childrenText(b, e, kAll);
  b->addVariable(std::move(v));
}

// A multiset of a sort's elements: one multiplicity, then the elements.
QUOR_PNML_OWN_FRAME std::string numberOf(builder* b, midi_xml const& e) {
  auto const& c = e.children_;
  if (c.empty()) fail("multiset numberof has no children !?", e);
  if (c.size() == 1) return "1`" + nodeText(b, c.front(), kSubterm);
  if (c.size() == 2)
    return nodeText(b, c.front(), kSubterm) + "`" + nodeText(b, c.back(), kSubterm);
  std::string const m = nodeText(b, c.front(), kSubterm);
  std::string text;
  for (std::size_t i = 1; i < c.size(); ++i) {
    if (i > 1) text += "++";
    text += m + "`" + nodeText(b, c[i], kSubterm);
  }
  return text;
}

class DepthGuard {
 public:
  explicit DepthGuard(midi_xml const& e) {
    if (++walk.depth > midi_xml_visitor::kMaxDepth) {
      --walk.depth;
      fail("elements nested deeper than " + std::to_string(midi_xml_visitor::kMaxDepth) + " levels",
           e);
    }
  }
  ~DepthGuard() { --walk.depth; }
  DepthGuard(DepthGuard const&) = delete;
  DepthGuard& operator=(DepthGuard const&) = delete;
};

}  // namespace

std::string getAttrValue(std::vector<quor::xml::midi_xml_attribute> const& attributes,
                         std::string const& name) {
  for (auto const& a : attributes)
    if (a.name_ == name) return trim(a.value_);
  return "";
}

std::string midi_xml_node_visitor::operator()(midi_xml_node const& node) const {
  if (node.kind_ == midi_xml_node::NODE_TEXT) return node.text_ ? trim(*node.text_) : "";
  if (node.kind_ == midi_xml_node::NODE_ELEMENT && node.element_ &&
      (filter_ == nullptr || filter_->empty() || *filter_ == node.element_->name_))
    return midi_xml_visitor(builder_, filter_)(*node.element_);
  return "";
}

std::string midi_xml_visitor::operator()(midi_xml const& e) const {
  DepthGuard guard(e);
  builder* const b = builder_;
  switch (kindOf(e.name_)) {
    case Kind::Place:
      readPlace(b, e);
      return "";
    case Kind::Transition:
      readTransition(b, e);
      return "";
    case Kind::Arc:
      readArc(b, e);
      return "";
    case Kind::TextOfText:
      return childrenText(b, e, kText);
    case Kind::SingleChild:
      return onlyChildText(b, e);
    case Kind::TextOfStructure:
      return childrenText(b, e, kStructure);
    case Kind::AllChildren:
      return childrenText(b, e, kAll);
    case Kind::NamedSort:
      readNamedSort(b, e);
      return "";
    case Kind::UserSort:
      return attributeText(e, "declaration", true);
    case Kind::ProductSort:
      return join(b, e, "PROD(", kUsersort, ",", ")");
    case Kind::Dot:
      return "DOT_T{dot}";
    case Kind::DotConstant:
      return "dot";
    case Kind::Bool:
      return "BOOL_T{false, true}";
    case Kind::BooleanConstant:
      return attributeText(e, "value", false);
    case Kind::And:
      return associative(b, e, "&&");
    case Kind::Or:
      return associative(b, e, "||");
    case Kind::Not:
      return unary(b, e, "!", "");
    case Kind::Imply:
      return binary(b, e, "->");
    case Kind::Equality:
      return binary(b, e, "==");
    case Kind::Inequality:
      return binary(b, e, "!=");
    case Kind::FiniteEnumeration:
      return join(b, e, "FINITE_ENUM_T{", kFeconstant, ",", "}");
    case Kind::CyclicEnumeration:
      return join(b, e, "CYCLIC_ENUM_T{", kFeconstant, ",", "}");
    case Kind::FeConstant:
      return attributeText(e, "id", true);
    case Kind::Successor:
      return unary(b, e, "(+", ")");
    case Kind::Predecessor:
      return unary(b, e, "(-", ")");
    case Kind::FiniteIntRange:
      return rangeText(e);
    case Kind::FiniteIntRangeConstant:
    case Kind::NumberConstant:
      return attributeText(e, "value", false);
    case Kind::Less:
      return binary(b, e, "<");
    case Kind::LessEqual:
      return binary(b, e, "<=");
    case Kind::Greater:
      return binary(b, e, ">");
    case Kind::GreaterEqual:
      return binary(b, e, ">=");
    case Kind::Addition:
      return binary(b, e, "+");
    case Kind::Subtraction:
      return binary(b, e, "-");
    case Kind::Mult:
      return binary(b, e, "*");
    case Kind::Div:
      return binary(b, e, "/");
    case Kind::Mod:
      return binary(b, e, "%");
    case Kind::VariableDecl:
      readVariableDecl(b, e);
      return "";
    case Kind::Variable:
      return attributeText(e, "refvariable", true);
    case Kind::UserOperator:
      return attributeText(e, "declaration", true);
    case Kind::Tuple:
      return join(b, e, "(", kSubterm, ",", ")");
    case Kind::All:
      return "all";
    case Kind::Empty:
      fail("multiset empty !?", e);
    case Kind::Add:
      return join(b, e, "", kSubterm, "++", "");
    case Kind::Subtract:
      return join(b, e, "", kSubterm, "--", "");
    case Kind::ScalarProduct:
      fail("multiset scalarproduct !?", e);
    case Kind::NumberOf:
      return numberOf(b, e);
    case Kind::Cardinality:
      fail("multiset cardinality !?", e);
    case Kind::CardinalityOf:
      fail("multiset cardinalityof !?", e);
    case Kind::Contains:
      fail("multiset contains !?", e);
    case Kind::Subterm:
      return join(b, e, "(", kAll, "", ")");
    case Kind::ToolSpecific:
      readToolSpecific(b, e);
      return "";
    case Kind::Unit:
      readUnit(b, e);
      return "";
    case Kind::Net:
      readNet(b, e);
      return "";
    case Kind::Page:
      readPage(b, e);
      return "";
    case Kind::Other:
      break;
  }
  visitChildren(b, e, kAll);
  return "";
}

parser::~parser() = default;

bool parser::parse(std::string const& file) {
  quor::xml::xml_parser xml;
  xml.parse(file);
  std::cout << "parse successfull\n";
  try {
    midi_xml const& root = *xml.get();
    walk.reset(file);
    if (root.name_ != "pnml")
      throw quor::exc::ParseExc(QUOR_ORIGIN, "the document's root element is " + root.name_ +
                                                 ", not pnml" + where(root.line_));
    lookupTrans.clear();
    midi_xml_visitor(builder_, &kAll)(root);
    checkArcEnds();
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
  return true;
}

}  // namespace quor::pnml
