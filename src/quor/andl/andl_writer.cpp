#include <quor/andl/andl_writer.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/replace_file.h>
#include <quor/exc/exc.h>

#include <cctype>
#include <exception>
#include <iostream>
#include <ostream>

namespace quor::andl {

namespace {

// The ":"-joined lists go through outputRange, which refuses a stream that
// has already failed; everything else is checked once, at the end.
template <class C>
void writeJoined(std::ostream& os, C const& items) {
  quor::aux::outputRange(os, items, ":", "", "");
}

char const* label(Function const&) { return ""; }

std::string const& label(Constant const& c) { return c.group_; }

char const* label(Place const& p) {
  switch (p.type_) {
    case PlType::DISCRETE:
      return "discrete";
    case PlType::CONTINUOUS:
      return "continuous";
    default:
      return "";
  }
}

char const* label(Observer const& o) {
  switch (o.type_) {
    case ObserverType::PLACE:
      return "place";
    case ObserverType::TRANSITION:
      return "transition";
    default:
      return "";
  }
}

char const* label(Transition const& t) {
  switch (t.type_) {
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

char const* label(Coarse const& c) {
  switch (c.type_) {
    case CoarseType::PLACE:
      return "place";
    case CoarseType::TRANSITION:
      return "transition";
    default:
      return "";
  }
}

void writeEntry(std::ostream& os, Function const& f) {
  if (f.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Function::output - name_ is empty!");
  if (f.body_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Function::output - body_ is empty!");
  os << "  " << f.name_ << "(" << f.params_ << ")"
     << " = " << f.body_ << ";\n";
}

// Whether `text` starts with "name =" (a single "=", not "=="): at the head
// of a bracketed list the reader takes that for a named list.
bool startsLikeNamedValue(std::string const& text, std::size_t at) {
  auto const isStart = [](char ch) {
    return std::isalpha(static_cast<unsigned char>(ch)) != 0 || ch == '_';
  };
  if (at >= text.size() || !isStart(text[at])) return false;
  std::size_t i = at + 1;
  while (i < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_'))
    ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i < text.size() && text[i] == '=' && (i + 1 == text.size() || text[i + 1] != '=');
}

// Named lists give their values texts that no written form reproduces (a
// single value "[k=1]+x", or a first value "k=1" of several): such a net is
// refused rather than written as a file that reads back differently or not
// at all.
void checkWritable(Constant const& c) {
  std::string const& first = c.values_.front();
  bool const unwritable = c.values_.size() == 1
                              ? !first.empty() && first[0] == '[' && startsLikeNamedValue(first, 1)
                              : startsLikeNamedValue(first, 0);
  if (unwritable)
    throw exc::WriteExc(QUOR_ORIGIN, "Constant::output - value '" + first + "' of " + c.name_ +
                                         " cannot be written!");
}

void writeEntry(std::ostream& os, Constant const& c) {
  if (c.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Constant::output - name_ is empty!");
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
      throw exc::WriteExc(QUOR_ORIGIN, "Constant::output - type_ is wrong!");
  }
  if (!c.values_.empty()) checkWritable(c);
  os << type << " " << c.name_;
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

void writeEntry(std::ostream& os, Place const& p) {
  if (p.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
  os << "  " << p.name_;
  if (p.fixed_) os << "{fix}";
  if (!p.marking_.empty()) os << " = " << p.marking_;
  os << ";\n";
}

void writeEntry(std::ostream& os, Observer const& o) {
  if (o.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Observer::output - name_ is empty!");
  if (o.function_.empty())
    throw exc::WriteExc(QUOR_ORIGIN, "Observer::output - function_ is empty!");
  os << "  " << o.name_ << " = " << o.function_ << ";\n";
}

void writeCondition(std::ostream& os, Condition const& c) {
  if (c.place_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Condition::output - place_ is empty!");
  char const* op;
  switch (c.type_) {
    case CondType::EQUAL:
      op = " = ";
      break;
    case CondType::LESS:
      op = " < ";
      break;
    case CondType::GREATER_EQUAL:
      op = " >= ";
      break;
    case CondType::NONE:
      op = nullptr;
      break;
    default:
      throw exc::WriteExc(QUOR_ORIGIN, "Condition::output - type_ is wrong!");
  }
  os << "[" << c.place_;
  if (op != nullptr) os << op << c.value_;
  os << "]";
}

void writeUpdate(std::ostream& os, Update const& u) {
  if (u.place_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Update::output - place_ is empty!");
  char op;
  switch (u.type_) {
    case UpdateType::INCREASE:
      op = '+';
      break;
    case UpdateType::DECREASE:
      op = '-';
      break;
    case UpdateType::ASSIGN:
      op = '=';
      break;
    default:
      throw exc::WriteExc(QUOR_ORIGIN, "Update::output - type_ is wrong!");
  }
  if (u.value_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Update::output - value_ is empty!");
  os << "[" << u.place_ << " " << op << " " << u.value_ << "]";
}

// Null entries are skipped without a separator.
template <class T, class Write>
void writeArcs(std::ostream& os, std::list<std::shared_ptr<T>> const* arcs, Write write) {
  os << "    : ";
  if (arcs != nullptr) {
    bool first = true;
    for (auto const& a : *arcs) {
      if (!a) continue;
      if (!first) os << " & ";
      first = false;
      write(os, *a);
    }
  }
  os << "\n";
}

void writeEntry(std::ostream& os, Transition const& t) {
  if (t.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
  os << "  " << t.name_;
  if (t.reversible_) os << "{rev}";
  os << "\n";
  writeArcs(os, t.conditions_.get(), writeCondition);
  writeArcs(os, t.updates_.get(), writeUpdate);
  if (!t.function_.empty()) os << "    : " << t.function_ << "\n";
  os << "    ;\n";
}

void writeEntry(std::ostream& os, Coarse const& c) {
  if (c.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Coarse::output - name_ is empty!");
  os << "  " << c.name_;
  if (c.members_.size() == 1) {
    os << " = " << c.members_.front();
  } else if (c.members_.size() > 1) {
    os << " = [";
    writeJoined(os, c.members_);
    os << "]";
  }
  os << ";\n";
}

// The entries of a list under their labels; a label is written whenever it
// changes, an element without a label goes under the last one written.
template <class T>
void writeEntries(std::ostream& os, std::list<std::shared_ptr<T>> const& list) {
  std::string last;
  for (auto const& element : list) {
    if (!element) continue;
    char const* l = label(*element);
    if (*l != '\0' && last != l) {
      last = l;
      os << last << ":\n";
    }
    writeEntry(os, *element);
  }
}

// Constants are labelled with their group text (a std::string).
void writeConstants(std::ostream& os, ConstantList const& list) {
  std::string last;
  for (auto const& element : list) {
    if (!element) continue;
    std::string const& l = label(*element);
    if (!l.empty() && last != l) {
      last = l;
      os << last << ":\n";
    }
    writeEntry(os, *element);
  }
}

template <class T>
void writeElements(std::ostream& os, std::unique_ptr<std::list<std::shared_ptr<T>>> const& list,
                   char const* section) {
  if (!list || list->empty()) return;
  os << section << ":\n";
  writeEntries(os, *list);
  os << "\n";
}

void write(std::ostream& os, Net const& net) {
  // An empty name is written as "[]", the form the reader accepts, so that
  // whatever the reader accepts is written back.
  char const* keyword;
  switch (net.type_) {
    case NetType::PN:
      keyword = "pn";
      break;
    case NetType::XPN:
      keyword = "xpn";
      break;
    case NetType::SPN:
      keyword = "spn";
      break;
    case NetType::GSPN:
      keyword = "gspn";
      break;
    case NetType::XSPN:
      keyword = "xspn";
      break;
    case NetType::CPN:
      keyword = "cpn";
      break;
    case NetType::HPN:
      keyword = "hpn";
      break;
    case NetType::TPN:
      keyword = "tpn";
      break;
    default:
      throw exc::WriteExc(QUOR_ORIGIN, "Net::output - type_ is wrong!");
  }
  os << keyword << "  [" << net.name_ << "]\n"
     << "{\n";
  writeElements(os, net.functions_, "functions");
  os << "constants:\n";
  if (net.valueSets_ && !net.valueSets_->empty()) {
    os << "  valuesets[";
    writeJoined(os, *net.valueSets_);
    os << "]\n";
  }
  if (net.constants_ && !net.constants_->empty()) {
    writeConstants(os, *net.constants_);
    os << "\n";
  }
  writeElements(os, net.places_, "places");
  writeElements(os, net.observers_, "observers");
  writeElements(os, net.transitions_, "transitions");
  writeElements(os, net.coarse_, "coarse");
  os << "}";
}

}  // namespace

bool writer::operator()(std::ostream& out) const {
  if (!net_) return false;
  try {
    write(out, *net_);
  } catch (std::exception const& e) {
    std::cerr << e.what() << "\n";
    throw;
  }
  // A failure anywhere while writing (a full disk, a closed pipe) is kept
  // in the stream's state; flushing brings out what is still buffered.
  out.flush();
  return !out.fail();
}

bool writer::operator()(std::string const& file) const {
  if (!net_) return false;
  return quor::aux::writeReplacing(file, [this](std::ostream& out) { return (*this)(out); });
}

}  // namespace quor::andl
