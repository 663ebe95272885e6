// The rule of each element name: what the walk (pnml_walk.cpp) makes of an
// element of that name, which of its children it visits, and what it checks
// of them. The walk looks a rule up for every element it enters; the reads
// ask which children of an element the walk visits (visits).

#include "quor/pnml/pnml_walk_steps.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace quor::pnml::detail {

namespace {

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

}  // namespace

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

}  // namespace quor::pnml::detail
