#include <quor/andl/net_text.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>

#include <algorithm>
#include <ostream>
#include <string_view>
#include <utility>

namespace quor::candl {

namespace {

using namespace quor::andl;

// --- the net's name ---------------------------------------------------------
//
// The reader joins the tokens of a name with nothing between them, so "pla
// ce" is read as the name "place", which the reader would take for a keyword
// if it were written as it is. Such a word is written with a blank after its
// first letter; every other name is written as it is.

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_';
}

// The scanner's keywords, each between blanks.
constexpr std::string_view kKeywords =
    " constants group valuesets functions places observers coarse place transition colorsets"
    " colorfunctions variables transitions stochastic immediate scheduled deterministic"
    " continuous discrete fix rev acyclic int double string enum colspn colgspn colxspn colpn"
    " colxpn colcpn colhpn coltpn ";

bool isKeyword(std::string_view word) { return isWordOf(word, kKeywords); }

std::size_t digitsAt(std::string const& s, std::size_t i) {
  std::size_t n = 0;
  while (i + n < s.size() && isDigit(s[i + n])) ++n;
  return n;
}

// The length of an exponent ("e", an optional sign, digits) at i; 0 if none.
std::size_t exponentAt(std::string const& s, std::size_t i) {
  if (i >= s.size() || (s[i] != 'e' && s[i] != 'E')) return 0;
  std::size_t k = i + 1;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  std::size_t const d = digitsAt(s, k);
  return d == 0 ? 0 : k + d - i;
}

// The length of the number the scanner reads at i (longest match of its
// number forms); 0 when none starts there.
std::size_t numberAt(std::string const& s, std::size_t i) {
  std::size_t const whole = digitsAt(s, i);
  std::size_t best = whole == 0 ? 0 : whole + exponentAt(s, i + whole);
  std::size_t const dot = i + whole;
  if (dot < s.size() && s[dot] == '.') {
    std::size_t const fraction = digitsAt(s, dot + 1);
    if (fraction > 0 || whole > 0) {
      std::size_t const end = dot + 1 + fraction;
      best = std::max(best, end + exponentAt(s, end) - i);
    }
  }
  return best;
}

std::string writtenName(std::string const& name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    char const c = name[i];
    std::size_t length = 1;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      while (i + length < name.size() && isWordChar(name[i + length])) ++length;
      std::string_view const word(name.data() + i, length);
      if (isKeyword(word)) {
        out += word.front();
        out += ' ';
        out.append(word.substr(1));
        i += length;
        continue;
      }
    } else if (isDigit(c) || c == '.') {
      length = std::max<std::size_t>(1, numberAt(name, i));
    }
    out.append(name, i, length);
    i += length;
  }
  return out;
}

// --- elements -----------------------------------------------------------------

void writeColorset(std::ostream& os, Colorset const& c) {
  if (c.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Colorset::output - name_ is empty!");
  if (c.definition_.empty())
    throw exc::WriteExc(QUOR_ORIGIN, "Colorset::output - definition_ is empty!");
  os << "  ";
  if (!c.cyclic_) os << "acyclic ";
  if (c.type_ == ColorsetType::ENUM) os << "enum ";
  if (c.type_ == ColorsetType::STRING) os << "string ";
  os << c.name_ << " = " << c.definition_ << ";\n";
}

void writeVariable(std::ostream& os, Variable const& v) {
  if (v.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Variable::output - name_ is empty!");
  if (v.colorset_.empty())
    throw exc::WriteExc(QUOR_ORIGIN, "Variable::output - colorset_ is empty!");
  os << "  " << v.colorset_ << " : " << v.name_ << ";\n";
}

void writeColorFunction(std::ostream& os, ColorFunction const& f) {
  if (f.ret_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "ColorFunction::output - ret_ is empty!");
  if (f.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "ColorFunction::output - name_ is empty!");
  if (f.body_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "ColorFunction::output - body_ is empty!");
  os << f.ret_ << "  " << f.name_ << "(";
  bool first = true;
  for (auto const& p : f.params_) {
    if (!first) os << ",";
    first = false;
    os << p.first << " " << p.second;
  }
  os << ")"
     << " { " << f.body_ << " };\n";
}

void writePlace(std::ostream& os, Place const& p) {
  if (p.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
  checkName("Place", p.name_, kKeywords, "CANDL", QUOR_ORIGIN);
  os << "  " << p.colorset_ << " " << p.name_;
  if (p.fixed_) os << "{fix}";
  os << " = " << (p.marking_.empty() ? "0`all" : p.marking_) << ";\n";
}

// An empty value is written "{}", which the reader takes for the empty
// value of a condition.
void writeCondition(std::ostream& os, Condition const& c) {
  if (c.place_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Condition::output - place_ is empty!");
  os << "[" << c.place_;
  switch (c.type_) {
    case CondType::EQUAL:
      os << " = {";
      break;
    case CondType::LESS:
      os << " < {";
      break;
    case CondType::GREATER_EQUAL:
      os << " >= {";
      break;
    case CondType::NONE:
      os << " {";
      break;
    default:
      throw exc::WriteExc(QUOR_ORIGIN, "Condition::output - type_ is wrong!");
  }
  os << c.value_ << "}]";
}

void writeUpdate(std::ostream& os, Update const& u) {
  if (u.place_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Update::output - place_ is empty!");
  os << "[" << u.place_ << " ";
  switch (u.type_) {
    case UpdateType::ASSIGN:
      os << "=";
      break;
    case UpdateType::INCREASE:
      os << "+";
      break;
    case UpdateType::DECREASE:
      os << "-";
      break;
    default:
      throw exc::WriteExc(QUOR_ORIGIN, "Update::output - type_ is wrong!");
  }
  if (u.value_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Update::output - value_ is empty!");
  os << " {" << u.value_ << "}]";
}

void writeTransition(std::ostream& os, Transition const& t) {
  if (t.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
  checkName("Transition", t.name_, kKeywords, "CANDL", QUOR_ORIGIN);
  os << "  " << t.name_;
  if (t.reversible_) os << "{rev}";
  os << "\n";
  if (!t.guard_.empty()) os << " {" << t.guard_ << "}\n";
  writeArcs(os, t.conditions_.get(), writeCondition);
  writeArcs(os, t.updates_.get(), writeUpdate);
  if (!t.function_.empty()) os << "    : " << t.function_ << "\n";
  os << "    ;\n";
}

char const* keyword(NetType type) {
  if (!quor::andl::isColoured(type))
    throw exc::WriteExc(QUOR_ORIGIN, "Net::output - type_ is wrong!");
  return quor::andl::classKeyword(type);
}

// What comes before the places.
void writeHead(std::ostream& os, Net const& net) {
  // An empty name is written as "[]", which the reader reads as the empty
  // name.
  char const* const kind = keyword(net.type_);
  os << kind << "  [" << writtenName(net.name_) << "]\n"
     << "{\n";
  writeSection(os, net.functions_, "functions",
               [](std::ostream& o, Function const& f) { writeFunction(o, f, QUOR_ORIGIN); });
  // Value sets are declared in the constants section; they are written also
  // when there is no constant, so that they are not lost.
  bool const constants = net.constants_ && !net.constants_->empty();
  bool const valueSets = net.valueSets_ && !net.valueSets_->empty();
  if (constants || valueSets) {
    os << "constants:\n";
    if (valueSets) {
      os << "  valuesets[";
      writeJoined(os, *net.valueSets_);
      os << "]\n";
    }
    if (constants)
      writeLabelled(os, *net.constants_,
                    [](std::ostream& o, Constant const& c) { writeConstant(o, c, QUOR_ORIGIN); });
    os << "\n";
  }
  writeSection(os, net.colorsets_, "colorsets", writeColorset);
  writeSection(os, net.variables_, "variables", writeVariable);
  writeSection(os, net.colorFunctions_, "colorfunctions", writeColorFunction);
}

void write(std::ostream& os, Net const& net) {
  writeHead(os, net);
  writeNetEnd(os, net, writePlace, writeTransition, QUOR_ORIGIN);
}

// The element writers take a stream: the block is passed on before each.
template <class T>
void viaStream(aux::OutBuffer& out, T const& element, void (*write)(std::ostream&, T const&)) {
  out.drain();
  write(out.target(), element);
}

}  // namespace

writer::writer(std::shared_ptr<Net> net)
    : shell_(std::move(net), [](std::ostream& os, Net const& n, net_values*) { write(os, n); }) {}

std::unique_ptr<andl::net_sections> writer::sections() {
  return makeTextSections(
      writeHead, [](aux::OutBuffer& o, Place const& p) { viaStream(o, p, writePlace); },
      [](aux::OutBuffer& o, Transition const& t) { viaStream(o, t, writeTransition); },
      QUOR_ORIGIN);
}

}  // namespace quor::candl
