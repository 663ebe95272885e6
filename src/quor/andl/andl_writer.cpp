#include <quor/andl/andl_writer.h>
#include <quor/andl/net_text.h>
#include <quor/auxi/out_buffer.h>
#include <quor/auxi/replace_file.h>
#include <quor/exc/exc.h>

#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace quor::andl {

namespace {

void writePlace(aux::OutBuffer& out, Place const& p) {
  if (p.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
  out.put("  ");
  out.put(p.name_);
  if (p.fixed_) out.put("{fix}");
  if (!p.marking_.empty()) {
    out.put(" = ");
    out.put(p.marking_);
  }
  out.put(";\n");
}

void writeCondition(aux::OutBuffer& out, Condition const& c) {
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
  out.put('[');
  out.put(c.place_);
  if (op != nullptr) {
    out.put(op);
    out.put(c.value_);
  }
  out.put(']');
}

void writeUpdate(aux::OutBuffer& out, Update const& u) {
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
  out.put('[');
  out.put(u.place_);
  out.put(' ');
  out.put(op);
  out.put(' ');
  out.put(u.value_);
  out.put(']');
}

// "    : ", the non-null entries of `arcs` (may be null) with " & " between
// them, and a line feed.
template <class T, class Write>
void writeArcs(aux::OutBuffer& out, std::list<std::shared_ptr<T>> const* arcs, Write write) {
  out.put("    : ");
  if (arcs != nullptr) {
    bool first = true;
    for (auto const& a : *arcs) {
      if (!a) continue;
      if (!first) out.put(" & ");
      first = false;
      write(out, *a);
    }
  }
  out.put('\n');
}

void writeTransition(aux::OutBuffer& out, Transition const& t) {
  if (t.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
  out.put("  ");
  out.put(t.name_);
  if (t.reversible_) out.put("{rev}");
  out.put('\n');
  writeArcs(out, t.conditions_.get(), writeCondition);
  writeArcs(out, t.updates_.get(), writeUpdate);
  if (!t.function_.empty()) {
    out.put("    : ");
    out.put(t.function_);
    out.put('\n');
  }
  out.put("    ;\n");
}

// writeSection of net_text.h for the sections that hold millions of
// elements in an unfolded net: the text goes through one large block
// instead of an ostream call per piece, and reaches the stream at the
// section's end, or when an exception ends it, so that what was written
// before the exception stays in the stream.
template <class T, class Write>
void writeLargeSection(std::ostream& os, std::unique_ptr<std::list<std::shared_ptr<T>>> const& list,
                       char const* header, Write write) {
  if (!list || list->empty()) return;
  aux::OutBuffer out(os);
  out.put(header);
  out.put(":\n");
  std::string last;
  for (auto const& element : *list) {
    if (!element) continue;
    std::string_view const l = sectionLabel(*element);
    if (!l.empty() && l != last) {
      last = l;
      out.put(last);
      out.put(":\n");
    }
    write(out, *element);
  }
  out.put('\n');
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
  writeSection(os, net.functions_, "functions",
               [](std::ostream& o, Function const& f) { writeFunction(o, f, QUOR_ORIGIN); });
  os << "constants:\n";
  if (net.valueSets_ && !net.valueSets_->empty()) {
    os << "  valuesets[";
    writeJoined(os, *net.valueSets_);
    os << "]\n";
  }
  if (net.constants_ && !net.constants_->empty()) {
    writeLabelled(os, *net.constants_,
                  [](std::ostream& o, Constant const& c) { writeConstant(o, c, QUOR_ORIGIN); });
    os << "\n";
  }
  // The closing sections of writeNetEnd (net_text.h) in its order, the
  // places and transitions through writeLargeSection.
  writeLargeSection(os, net.places_, "places", writePlace);
  writeSection(os, net.observers_, "observers",
               [](std::ostream& o, Observer const& e) { writeObserver(o, e, QUOR_ORIGIN); });
  writeLargeSection(os, net.transitions_, "transitions", writeTransition);
  writeSection(os, net.coarse_, "coarse",
               [](std::ostream& o, Coarse const& c) { writeCoarse(o, c, QUOR_ORIGIN); });
  os << "}";
}

}  // namespace

bool writer::operator()(std::ostream& out) const {
  if (!net_) return false;
  return writeChecked(out, [this](std::ostream& o) { write(o, *net_); });
}

bool writer::operator()(std::string const& file) const {
  if (!net_) return false;
  return quor::aux::writeReplacing(file, [this](std::ostream& out) { return (*this)(out); });
}

}  // namespace quor::andl
