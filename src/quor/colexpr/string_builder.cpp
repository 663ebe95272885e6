#include <quor/colexpr/string_builder.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>

#include <quor/auxi/work_meter.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/exc/exc.h>
#include <quor/functions/rfdags.h>

namespace quor::colexpr {

namespace {

// What stringBuilder writes for a kind: before the first child, between two
// children and after the last one. A null `before` refuses pre_order, a null
// `between` refuses in_order. Leaves write themselves in pre_order.
struct Layout {
  const char* before;
  const char* between;
  const char* after;
};

constexpr const char* kRefused = nullptr;

// Indexed by kind + 2.
constexpr Layout kLayouts[] = {
    {"", "NONE", ""},          // NONE
    {kRefused, kRefused, ""},  // DEFAULT
    {"", kRefused, ""},        // IDENT
    {"", kRefused, ""},        // INTEGER
    {"", kRefused, ""},        // DOUBLE
    {"(", "++", ")"},          // MSUM
    {"(", "--", ")"},          // MDIFF
    {kRefused, kRefused, ""},  // SEPARATOR
    {"(", "", ")"},            // EXPRESSION
    {"[", "", "]"},            // GUARD_EXPRESSION
    {"", "", "`"},             // VALUE_EXPRESSION
    {"{", ",", "}"},           // COLORSET_DEFINITION
    {"(", ",", ")"},           // TUPLE
    {"(", ",", ")"},           // FUNCTION_CALL, after its name
    {"", "..", ""},            // SUBRANGE
    {"(", "+", ")"},           // ADD
    {"(", "*", ")"},           // MUL
    {"PROD(", ",", ")"},       // PROD
    {kRefused, kRefused, ""},  // SUM
    {"(", "/", ")"},           // DIV
    {"(", "%", ")"},           // MOD
    {"(", "^", ")"},           // POW
    {"(", "-", ")"},           // MINUS
    {"(-", kRefused, ")"},     // PRED
    {"(+", kRefused, ")"},     // SUCC
    {kRefused, kRefused, ""},  // UMINUS
    {kRefused, kRefused, ""},  // UNION
    {"(", "*", ")"},           // INTERSECTION
    {"(", "-", ")"},           // DIFFERENCE
    {"(", "==", ")"},          // EQ
    {"(", "!=", ")"},          // NEQ
    {"(", "<=", ")"},          // LEQ
    {"(", ">=", ")"},          // GEQ
    {"(", "<", ")"},           // LESS
    {"(", ">", ")"},           // GREAT
    {"!", kRefused, ""},       // NOT
    {"(", "&&", ")"},          // AND
    {"(", "||", ")"},          // OR
    {kRefused, kRefused, ""},  // XOR
    {"(", "->", ")"},          // IMPLIES
    {"(", "<-", ")"},          // IMPLIED_BY
    {"(", "<->", ")"},         // EQUIVALENT
    {"(", " \\in ", ")"},      // ELEM
    {"", kRefused, ""},        // ALL
    {"", kRefused, ""},        // AUTO
    {"", kRefused, ""},        // STRING
    {"SUBSTR(", ",", ")"},     // SUBSTR
    {"CONCAT(", ",", ")"},     // CONCAT
    // Arguments separated like those of every other call: written together
    // they would read back as one argument (LENGTH(a,b) as LENGTH(ab)).
    {"LENGTH(", ",", ")"},  // LENGTH
    {"", kRefused, ""},     // DOT
    {"", kRefused, ""},     // DOT_LOWERCASE
    {"", kRefused, ""},     // TRUE
    {"", kRefused, ""},     // FALSE
};

static_assert(sizeof kLayouts / sizeof kLayouts[0] == Symbol::FALSE - Symbol::NONE + 1,
              "one layout per kind");

// The layout of a kind; the all-refusing one for values outside the
// enumeration.
Layout const& layoutOf(Symbol::TType kind) {
  static constexpr Layout unknown = {kRefused, kRefused, ""};
  int const k = static_cast<int>(kind);
  return k >= Symbol::NONE && k <= Symbol::FALSE ? kLayouts[k - Symbol::NONE] : unknown;
}

// The operators that bind tighter than a prefix "!". Their first operand
// written as "!a" would take the operator into the negation ("!a==b" reads
// as !(a==b)), so a negated first operand gets parentheses of its own.
bool bindsTighterThanNot(Symbol::TType kind) {
  return (kind >= Symbol::EQ && kind <= Symbol::GREAT) ||
         (kind >= Symbol::IMPLIES && kind <= Symbol::ELEM);
}

bool wrapsNegatedOperand(colexpr_node const& node) {
  return bindsTighterThanNot(node.type_) && node.children_.size() == 2 &&
         node.children_[0].type_ == Symbol::NOT;
}

// The predecessor of a number: "-3" would read back as the number minus
// three (and a decimal may print as "3" too), so the number gets
// parentheses of its own ("(-(3))").
bool stepsFromNumber(colexpr_node const& node) {
  return node.type_ == Symbol::PRED && node.children_.size() == 1 &&
         (node.children_[0].type_ == Symbol::INTEGER || node.children_[0].type_ == Symbol::DOUBLE);
}

struct ValueWriter : boost::static_visitor<void> {
  explicit ValueWriter(printer_text& os) : os_(os) {}
  template <class T>
  void operator()(T const& v) const {
    os_ << v;
  }
  // A real in the shortest text that reads back as the same double: the
  // stream's six digits would write another number (0.7654321 as 0.765432).
  // Digits alone read back as an integer, which is refused past the
  // integers' range: a whole real there (22222222222222224) gets ".0", so
  // that it reads back as the same real. Within the range the digits stay,
  // as the nets written from them have them.
  void operator()(double v) const {
    std::string text = quor::functions::numberText(v);
    if (std::fabs(v) > INT_MAX && text.find_first_not_of("-0123456789") == std::string::npos)
      text += ".0";
    os_ << text;
  }
  printer_text& os_;
};

void writeValue(printer_text& os, colexpr_node::value_type const& value) {
  boost::apply_visitor(ValueWriter(os), value);
}

// An INTEGER or DOUBLE: its text when it has one, else its value.
void writeNumber(printer_text& os, colexpr_node const& node) {
  if (!node.text_.empty())
    os << node.text_;
  else
    writeValue(os, node.value_);
}

void put(printer_text& os, const char* text) { os << text; }
void put(printer_text& os, std::string const& text) { os << text; }

[[noreturn]] void refuse(const char* where, Symbol::TType kind, const char* end) {
  std::ostringstream message;
  message << "illegal operator in " << where << " <" << kind << end;
  throw quor::exc::Exc(QUOR_ORIGIN, message.str());
}

}  // namespace

stringBuilder::~stringBuilder() = default;

printer_result stringBuilder::pre_order(colexpr_node const& node) {
  Layout const& layout = layoutOf(node.type_);
  if (layout.before == kRefused) refuse("stringBuilder::pre_order", node.type_, ">\n");
  if (!node.children_.empty()) ++depth_;
  quor::aux::work::tick(quor::aux::work::kPrintedNode);
  switch (node.type_) {
    case Symbol::IDENT:
      put(stream_, node.text_);
      break;
    case Symbol::INTEGER:
      if (int const* v = boost::get<int>(&node.value_);
          v != nullptr && *v < 0 && node.text_.empty() && depth_ > 0 && !inRange_) {
        stream_ << "(-" << -static_cast<long long>(*v) << ')';
        break;
      }
      writeNumber(stream_, node);
      break;
    case Symbol::DOUBLE:
      writeNumber(stream_, node);
      break;
    case Symbol::STRING:
      if (std::string const* text = boost::get<std::string>(&node.value_))
        quor::aux::work::chars(text->size());
      stream_ << '"';
      writeValue(stream_, node.value_);
      stream_ << '"';
      break;
    case Symbol::ALL:
    case Symbol::AUTO:
    case Symbol::DOT:
    case Symbol::DOT_LOWERCASE:
    case Symbol::TRUE:
    case Symbol::FALSE:
      stream_ << node.type_;
      break;
    case Symbol::FUNCTION_CALL:
      put(stream_, node.text_);
      put(stream_, layout.before);
      break;
    default:
      put(stream_, layout.before);
      if (wrapsNegatedOperand(node) || stepsFromNumber(node)) put(stream_, "(");
      if (node.type_ == Symbol::SUBRANGE) inRange_ = true;
      break;
  }
  return printer_result(node.type_);
}

printer_result stringBuilder::in_order(colexpr_node const& node) {
  Layout const& layout = layoutOf(node.type_);
  if (layout.between == kRefused) refuse("stringBuilder::in_order", node.type_, ">\n");
  if (wrapsNegatedOperand(node)) put(stream_, ")");
  put(stream_, layout.between);
  return printer_result(node.type_);
}

printer_result stringBuilder::post_order(colexpr_node const& node) {
  if (node.type_ == Symbol::SUBRANGE) inRange_ = false;
  if (!node.children_.empty()) --depth_;
  if (stepsFromNumber(node)) put(stream_, ")");
  put(stream_, layoutOf(node.type_).after);
  return printer_result(node.type_);
}

linearisingStringBuilder::~linearisingStringBuilder() = default;

printer_result linearisingStringBuilder::pre_order(colexpr_node const& node) {
  switch (node.type_) {
    case Symbol::IDENT:
      put(stream_, "_");
      put(stream_, node.text_);
      break;
    case Symbol::INTEGER:
      stream_ << '_';
      writeNumber(stream_, node);
      break;
    case Symbol::STRING:
      stream_ << '_';
      writeValue(stream_, node.value_);
      break;
    case Symbol::DOT_LOWERCASE:
      stream_ << "_dot";
      break;
    case Symbol::TRUE:
      stream_ << "_true";
      break;
    case Symbol::FALSE:
      stream_ << "_false";
      break;
    default:
      if (node.type_ == Symbol::DOT || node.type_ < Symbol::NONE || node.type_ > Symbol::FALSE)
        refuse("linearisingStringBuilder::pre_order", node.type_, "\n");
      break;
  }
  return printer_result(node.type_);
}

printer_result linearisingStringBuilder::post_order(colexpr_node const& node) {
  return printer_result(node.type_);
}

printer_result linearisingStringBuilder::in_order(colexpr_node const& node) {
  return printer_result(node.type_);
}

symbolStringBuilder::~symbolStringBuilder() = default;

printer_result symbolStringBuilder::pre_order(colexpr_node const& node) {
  stream_ << '{' << node.type_;
  return printer_result(node.type_);
}

printer_result symbolStringBuilder::in_order(colexpr_node const& node) {
  stream_ << node.type_ << '}';
  return printer_result(node.type_);
}

printer_result symbolStringBuilder::post_order(colexpr_node const& node) {
  stream_ << '(' << node.type_ << ')';
  return printer_result(node.type_);
}

std::ostream& operator<<(std::ostream& os, quor::misc::expression<colexpr_node> const& e) {
  return os << e.toString();
}

}  // namespace quor::colexpr
