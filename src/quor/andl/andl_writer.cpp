/*
 * Writes an uncoloured net as ANDL text. write runs writeHead for the class keyword, name,
 * functions, value sets and constants, then hands writePlace and writeTransition to writeNetEnd
 * for the places and transitions. sections() gives the same three writers to makeTextSections, so
 * both paths produce the same text. The element writers throw a WriteExc when a required field is
 * empty, a kind is unknown, or a name would not read back as an ANDL name because of kKeywords.
 */
#include <quor/andl/andl_writer.h>
#include <quor/andl/net_sections.h>
#include <quor/andl/net_text.h>
#include <quor/auxi/out_buffer.h>
#include <quor/exc/exc.h>

#include <ostream>
#include <string_view>
#include <utility>

namespace quor::andl {

namespace {

// The reader's keywords, each between blanks (see isWordOf).
constexpr std::string_view kKeywords =
    " pn xpn spn gspn xspn cpn hpn tpn int double functions constants valuesets places"
    " observers transitions coarse group discrete continuous stochastic immediate scheduled"
    " deterministic place transition fix rev ";

// Writes two blanks, the name, then `{fix}` when fixed_, then ` = marking` only for a non-empty
// marking, then `;`. A fixed place p marked 3 gives `  p{fix} = 3;`.
void writePlace(aux::OutBuffer& out, Place const& p) {
  if (p.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Place::output - name_ is empty!");
  checkName("Place", p.name_, kKeywords, "ANDL", QUOR_ORIGIN);
  out.put("  ");
  out.put(p.name_);
  if (p.fixed_) out.put("{fix}");
  if (!p.marking_.empty()) {
    out.put(" = ");
    out.put(p.marking_);
  }
  out.put(";\n");
}

// NONE writes only the bracketed place, `[p]`. The three compared kinds write value_ as it stands,
// e.g. `[p >= 2]`. An unknown kind throws before the bracket is put.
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

// Unlike a condition, an update always writes a value: `[p + 1]`, `[p - 1]` or `[p = 1]`. The
// empty-value check comes after the kind check and before any output.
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

// The name line, then every condition before every update, then an optional `    : function` line,
// then the closing `    ;`.
void writeTransition(aux::OutBuffer& out, Transition const& t) {
  if (t.name_.empty()) throw exc::WriteExc(QUOR_ORIGIN, "Transition::output - name_ is empty!");
  checkName("Transition", t.name_, kKeywords, "ANDL", QUOR_ORIGIN);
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

// What comes before the places.
void writeHead(std::ostream& os, Net const& net) {
  // An empty name is written as "[]", the form the reader accepts, so that
  // whatever the reader accepts is written back.
  if (!isUncoloured(net.type_)) throw exc::WriteExc(QUOR_ORIGIN, "Net::output - type_ is wrong!");
  // Only uncoloured classes pass the check above. The name goes in brackets, two blanks after the
  // keyword.
  os << classKeyword(net.type_) << "  [" << net.name_ << "]\n"
     << "{\n";
  writeSection(os, net.functions_, "functions",
               [](std::ostream& o, Function const& f) { writeFunction(o, f, QUOR_ORIGIN); });
  // `constants:` is written even when there are no value sets or constants. The value sets, on one
  // line, come before the constants.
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
}

void write(std::ostream& os, Net const& net) {
  writeHead(os, net);
  // Places and transitions go through an output block (their writers take
  // one, see writeSection).
  writeNetEnd(os, net, writePlace, writeTransition, QUOR_ORIGIN);
}

}  // namespace

// The shell keeps the net and writes it through write. The net_values pointer it passes goes
// unused.
writer::writer(std::shared_ptr<Net> net)
    : shell_(std::move(net), [](std::ostream& os, Net const& n, net_values*) { write(os, n); }) {}

// Uses the same head, place and transition writers as write, so section output matches the text of
// the whole file.
std::unique_ptr<net_sections> writer::sections() {
  return makeTextSections(writeHead, writePlace, writeTransition, QUOR_ORIGIN);
}

}  // namespace quor::andl
