/*
 * Text helpers shared by the net writers. They give the kind label that heads each section, and
 * the kind an uncoloured class gives an element that has none. They also check names against a
 * blank-delimited keyword list, and write functions, constants, observers and coarse nodes to a
 * stream. checkName rests on readsAsName and isWordOf, and writeConstant refuses values that
 * valuesReadBack finds would not read back. Every writer throws a WriteExc carrying the caller's
 * origin.
 */
#include <quor/andl/net_text.h>
#include <quor/auxi/auxi.h>

#include <cctype>

namespace quor::andl {

namespace {

// Any other place kind, NONE included, gets the empty label; sectionLabel(Place, NetType) replaces
// NONE before asking.
char const* kindLabel(PlType type) {
  switch (type) {
    case PlType::DISCRETE:
      return "discrete";
    case PlType::CONTINUOUS:
      return "continuous";
    default:
      return "";
  }
}

char const* kindLabel(TrType type) {
  switch (type) {
    case TrType::STOCHASTIC:
      return "stochastic";
    case TrType::IMMEDIATE:
      return "immediate";
    case TrType::SCHEDULED:
      return "scheduled";
    case TrType::DETERMINISTIC:
      return "deterministic";
    case TrType::CONTINUOUS:
      return "continuous";
    default:
      return "";
  }
}

// Observers and coarse nodes have the same two kinds.
template <class Kind>
char const* placeOrTransition(Kind type) {
  switch (type) {
    case Kind::PLACE:
      return "place";
    case Kind::TRANSITION:
      return "transition";
    default:
      return "";
  }
}

// Whether `text` starts with "name =" at `at` (a single "=", not "=="): at
// the head of a bracketed list the readers take that for a named list.
bool startsLikeNamedValue(std::string const& text, std::size_t at) {
  auto const isStart = [](char ch) {
    return std::isalpha(static_cast<unsigned char>(ch)) != 0 || ch == '_';
  };
  // The name starts with a letter or _, runs on over letters, digits and _, and may have blanks or
  // tabs before `=`. At 0, `n = 3` gives true, `n == 3` false and `3 = n` false.
  if (at >= text.size() || !isStart(text[at])) return false;
  std::size_t i = at + 1;
  while (i < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_'))
    ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // A `name =` that ends the text also counts as named.
  return i < text.size() && text[i] == '=' && (i + 1 == text.size() || text[i + 1] != '=');
}

}  // namespace

// Only constants (their group) and the kinded elements carry a label; the others' sections have
// none.
std::string_view sectionLabel(Function const&) { return {}; }
std::string_view sectionLabel(Constant const& c) { return c.group_; }
std::string_view sectionLabel(Colorset const&) { return {}; }
std::string_view sectionLabel(Variable const&) { return {}; }
std::string_view sectionLabel(ColorFunction const&) { return {}; }
std::string_view sectionLabel(Place const& p) { return kindLabel(p.type_); }
std::string_view sectionLabel(Observer const& o) { return placeOrTransition(o.type_); }
std::string_view sectionLabel(Transition const& t) { return kindLabel(t.type_); }
std::string_view sectionLabel(Coarse const& c) { return placeOrTransition(c.type_); }

// The kind of a place written without one, taken from the uncoloured form of the class: continuous
// in CPN, discrete in HPN, NONE otherwise. The PlType argument only picks the overload.
PlType headerlessKind(NetType net, PlType) {
  switch (uncolouredOf(net)) {
    case NetType::CPN:
      return PlType::CONTINUOUS;
    case NetType::HPN:
      return PlType::DISCRETE;
    default:
      return PlType::NONE;
  }
}

// Stochastic for SPN, GSPN, XSPN and HPN, continuous for CPN, NONE for the rest.
TrType headerlessKind(NetType net, TrType) {
  switch (uncolouredOf(net)) {
    case NetType::CPN:
      return TrType::CONTINUOUS;
    case NetType::SPN:
    case NetType::GSPN:
    case NetType::XSPN:
    case NetType::HPN:
      return TrType::STOCHASTIC;
    default:
      return TrType::NONE;
  }
}

// A place with no kind takes its class's headerless one, so a NONE place in an HPN net is labelled
// discrete.
std::string_view sectionLabel(Place const& p, NetType net) {
  return kindLabel(p.type_ == PlType::NONE ? headerlessKind(net, p.type_) : p.type_);
}

std::string_view sectionLabel(Transition const& t, NetType net) {
  return kindLabel(t.type_ == TrType::NONE ? headerlessKind(net, t.type_) : t.type_);
}

// An empty list reads back. A single value is written bare, so it fails only when bracketed with a
// `name =` inside, e.g. `[a = 1]`. Several values are written in brackets, so they fail when the
// first starts like `name =`.
bool valuesReadBack(Constant const& c) {
  if (c.values_.empty()) return true;
  std::string const& first = c.values_.front();
  if (c.values_.size() == 1)
    return first.empty() || first[0] != '[' || !startsLikeNamedValue(first, 1);
  return !startsLikeNamedValue(first, 0);
}

// A hit counts only as a whole word with a blank on each side. In ` pn xpn `, `pn` matches but `p`
// and `xp` do not, and the list needs a blank at each end.
bool isWordOf(std::string_view word, std::string_view words) {
  if (word.empty()) return false;
  for (std::size_t i = words.find(word); i != std::string_view::npos; i = words.find(word, i + 1))
    if (i > 0 && words[i - 1] == ' ' && i + word.size() < words.size() &&
        words[i + word.size()] == ' ')
      return true;
  return false;
}

bool readsAsName(std::string_view name, std::string_view keywords) {
  // Empty names and names starting with a digit fail at once.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  // The keywords are lower-case words: only such a name needs the look-up,
  // which spares it for nearly every name of a big unfolded net.
  bool lower = true;
  for (char c : name) {
    bool const small = c >= 'a' && c <= 'z';
    if (!small && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '_') return false;
    // A digit or _ also clears lower, since no keyword holds one; `place1` skips the look-up while
    // `places` fails on it.
    lower = lower && small;
  }
  return !lower || !isWordOf(name, keywords);
}

void checkName(char const* element, std::string const& name, std::string_view keywords,
               char const* format, exc::Exc::FileLine const& origin) {
  if (readsAsName(name, keywords)) return;
  throw exc::WriteExc(origin, std::string(element) + "::output - name_ " + name + " is no " +
                                  format +
                                  " name (a letter or _, then letters, digits and _; no "
                                  "keyword)!");
}

void writeJoined(std::ostream& os, std::vector<std::string> const& items) {
  quor::aux::outputRange(os, items, ":", "", "");
}

// The parentheses are written even for empty parameters, e.g. `  f() = 1;`; only the name and body
// are required.
void writeFunction(std::ostream& os, Function const& f, exc::Exc::FileLine const& origin) {
  if (f.name_.empty()) throw exc::WriteExc(origin, "Function::output - name_ is empty!");
  if (f.body_.empty()) throw exc::WriteExc(origin, "Function::output - body_ is empty!");
  os << "  " << f.name_ << "(" << f.params_ << ")"
     << " = " << f.body_ << ";\n";
}

void writeConstant(std::ostream& os, Constant const& c, exc::Exc::FileLine const& origin) {
  if (c.name_.empty()) throw exc::WriteExc(origin, "Constant::output - name_ is empty!");
  os << "  ";
  char const* type;
  switch (c.type_) {
    case ConstantType::INT:
      type = "int";
      break;
    case ConstantType::DOUBLE:
      type = "double";
      break;
    default:
      throw exc::WriteExc(origin, "Constant::output - type_ is wrong!");
  }
  // Named lists give their values texts that no written form reproduces:
  // such a net is refused rather than written as a file that reads back
  // differently or not at all.
  if (!valuesReadBack(c))
    throw exc::WriteExc(origin, "Constant::output - value '" + c.values_.front() + "' of " +
                                    c.name_ + " cannot be written!");
  os << type << " " << c.name_;
  // One value follows `=` bare, several are bracketed and joined, and no values leave `int c;`.
  if (c.values_.size() == 1) {
    // "= []" is the form of a single empty value that reads back as one.
    if (c.values_.front().empty())
      os << " = []";
    else
      os << " = " << c.values_.front();
  } else if (c.values_.size() > 1) {
    os << " = [";
    writeJoined(os, c.values_);
    os << "]";
  }
  os << ";\n";
}

void writeObserver(std::ostream& os, Observer const& o, exc::Exc::FileLine const& origin) {
  if (o.name_.empty()) throw exc::WriteExc(origin, "Observer::output - name_ is empty!");
  if (o.function_.empty()) throw exc::WriteExc(origin, "Observer::output - function_ is empty!");
  os << "  " << o.name_ << " = " << o.function_ << ";\n";
}

void writeCoarse(std::ostream& os, Coarse const& c, exc::Exc::FileLine const& origin) {
  if (c.name_.empty()) throw exc::WriteExc(origin, "Coarse::output - name_ is empty!");
  os << "  " << c.name_;
  // Members are written like constant values: one bare, several bracketed, none leaves just the
  // name.
  if (c.members_.size() == 1) {
    os << " = " << c.members_.front();
  } else if (c.members_.size() > 1) {
    os << " = [";
    writeJoined(os, c.members_);
    os << "]";
  }
  os << ";\n";
}

}  // namespace quor::andl
