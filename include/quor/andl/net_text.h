#pragma once
// What the ANDL and CANDL writers write alike: the kind headers above
// elements, sections of elements under those headers, the entries of
// functions, constants, observers and coarse nodes, and the arc lists of a
// transition.
//
// The entry writers take the origin of the writer that calls them: a
// missing field is a quor::exc::WriteExc from that writer.

#include <quor/andl/net.h>
#include <quor/andl/net_sections.h>
#include <quor/auxi/out_buffer.h>
#include <quor/exc/exc.h>

#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quor::andl {

// The templates below write to a stream or to an output block
// (quor::aux::OutBuffer) alike; these put a piece of text on either.
inline void putText(std::ostream& os, std::string_view text) { os << text; }
inline void putText(aux::OutBuffer& out, std::string_view text) { out.put(text); }
inline void putText(std::ostream& os, char c) { os << c; }
inline void putText(aux::OutBuffer& out, char c) { out.put(c); }

// The header a text writes above an element; "" for an element without one
// (a kind NONE or UNSET or outside the enumeration, or an element class
// without kinds).
std::string_view sectionLabel(Function const& f);
std::string_view sectionLabel(Constant const& c);  // the group text
std::string_view sectionLabel(Colorset const& c);
std::string_view sectionLabel(Variable const& v);
std::string_view sectionLabel(ColorFunction const& f);
std::string_view sectionLabel(Place const& p);
std::string_view sectionLabel(Observer const& o);
std::string_view sectionLabel(Transition const& t);
std::string_view sectionLabel(Coarse const& c);

// The kind the ANDL and CANDL readers give a place or transition that no
// kind header precedes in a net of class `net` (or of its coloured class):
// places of a CPN CONTINUOUS and of an HPN DISCRETE, transitions of a CPN
// CONTINUOUS and of an SPN, GSPN, XSPN or HPN STOCHASTIC; NONE otherwise.
PlType headerlessKind(NetType net, PlType);
TrType headerlessKind(NetType net, TrType);

// The header written above a place or transition of a net of class `net`:
// that of its kind, and for kind NONE that of the kind the readers give an
// element without a header (headerlessKind). Such an element is read back
// with that kind, and its text written again would gain the header: with
// it written at once, a file the writer wrote reads back to the same text.
// Other elements have the header of sectionLabel.
std::string_view sectionLabel(Place const& p, NetType net);
std::string_view sectionLabel(Transition const& t, NetType net);
template <class T>
std::string_view sectionLabel(T const& element, NetType) {
  return sectionLabel(element);
}

// Whether the constant's values, written as " = " and the value (one value)
// or " = [" and the values joined by ":" and "]" (two or more), read back as
// these values. They do not when the text starts like the named list
// "[name = ...": a single value "[k=1]+x", or a first value "k=1" of
// several. A single empty value is written "[]", which reads back.
bool valuesReadBack(Constant const& c);

// Whether `word` is one of `words`: words separated by blanks, with a blank
// at both ends.
bool isWordOf(std::string_view word, std::string_view words);

// Whether the ANDL and CANDL readers read `name` back as this one name: a
// letter or "_", then letters, digits and "_", and none of `keywords` (the
// scanner's keywords, as isWordOf takes them).
bool readsAsName(std::string_view name, std::string_view keywords);

// Refuses a place or transition name that the reader of `format` ("ANDL",
// "CANDL") would not read back (readsAsName): a quor::exc::WriteExc from
// `origin` that names the element, `element` being its class ("Place").
// Written as it is, such a name would make a file that its own reader
// refuses, or reads as another net.
void checkName(char const* element, std::string const& name, std::string_view keywords,
               char const* format, exc::Exc::FileLine const& origin);

// "  name(params) = body;" and a line feed.
void writeFunction(std::ostream& os, Function const& f, exc::Exc::FileLine const& origin);
// "  int name", the values (see valuesReadBack; none: nothing), ";" and a
// line feed. Values that would not read back are refused.
void writeConstant(std::ostream& os, Constant const& c, exc::Exc::FileLine const& origin);
// "  name = function;" and a line feed.
void writeObserver(std::ostream& os, Observer const& o, exc::Exc::FileLine const& origin);
// "  name", " = member" or " = [m1:m2:...]" (none: nothing), ";" and a line
// feed.
void writeCoarse(std::ostream& os, Coarse const& c, exc::Exc::FileLine const& origin);

// The items joined by ":" through quor::aux::outputRange, which refuses a
// stream that has already failed.
void writeJoined(std::ostream& os, std::vector<std::string> const& items);

// Writes the non-null elements of `list` in order with `write`. Before an
// element whose label (sectionLabel for the net's class `net`) is not
// empty and differs from the last label written, the label, ":" and a line
// feed are written; an element with an empty label stays under the last
// one. `Out` is a stream or an output block. The class matters to places
// and transitions only.
template <class Out, class T, class Write>
void writeLabelled(Out& out, ElementList<T> const& list, Write write, NetType net = NetType::PN) {
  std::string last;
  for (auto const& element : list) {
    if (!element) continue;
    std::string_view const l = sectionLabel(*element, net);
    if (!l.empty() && l != last) {
      last = l;
      putText(out, last);
      putText(out, ":\n");
    }
    write(out, *element);
  }
}

// A section: the header, ":" and a line feed, the elements (writeLabelled)
// and an empty line; nothing at all for an absent or empty list.
//
// When `write` takes an output block, the section goes through one
// (quor::aux::OutBuffer) instead of an ostream call per piece: for the
// sections that hold millions of elements in an unfolded net. The text
// reaches the stream at the section's end, or when an exception ends it, so
// that what was written before the exception stays in the stream.
template <class T, class Write>
void writeSection(std::ostream& os, std::unique_ptr<ElementList<T>> const& list, char const* header,
                  Write write, NetType net = NetType::PN) {
  if (!list || list->empty()) return;
  auto const body = [&](auto& out) {
    putText(out, header);
    putText(out, ":\n");
    writeLabelled(out, *list, write, net);
    putText(out, '\n');
  };
  if constexpr (std::is_invocable_v<Write, aux::OutBuffer&, T const&>) {
    aux::OutBuffer out(os);
    body(out);
  } else {
    body(os);
  }
}

// A section written one element at a time, as writeSection writes a list:
// the header before the first element, the labels where they change, and
// the empty line at the close; nothing at all without an element.
template <class T>
class piecewise_section {
 public:
  explicit piecewise_section(char const* header, NetType net = NetType::PN)
      : header_(header), net_(net) {}

  // The class of the net whose elements follow (see sectionLabel).
  void setClass(NetType net) { net_ = net; }

  // `write` takes an output block and the element.
  template <class Write>
  void add(aux::OutBuffer& out, T const& element, Write write) {
    if (!open_) {
      out.put(header_);
      out.put(":\n");
      open_ = true;
    }
    std::string_view const label = sectionLabel(element, net_);
    if (!label.empty() && label != last_) {
      last_ = label;
      out.put(last_);
      out.put(":\n");
    }
    write(out, element);
  }
  void close(aux::OutBuffer& out) {
    if (open_) out.put('\n');
  }

 private:
  char const* header_;
  NetType net_;
  bool open_ = false;
  std::string last_;
};

// The elements of a net of class `net` as a section (piecewise_section);
// null entries are skipped.
template <class T, class Write>
void writePiecewise(aux::OutBuffer& out, std::vector<T const*> const& elements, char const* header,
                    Write write, NetType net) {
  piecewise_section<T> section(header, net);
  for (T const* e : elements)
    if (e != nullptr) section.add(out, *e, write);
  section.close(out);
}

// The observers section; `origin` is the writer's.
inline void writeObservers(std::ostream& os, Net const& net, exc::Exc::FileLine const& origin) {
  writeSection(os, net.observers_, "observers",
               [&](std::ostream& o, Observer const& e) { writeObserver(o, e, origin); });
}
inline void writeObservers(aux::OutBuffer& out, Net const& net, exc::Exc::FileLine const& origin) {
  out.drain();
  writeObservers(out.target(), net, origin);
}

// What follows the transitions: the coarse nodes and the closing "}".
inline void writeTail(std::ostream& os, Net const& net, exc::Exc::FileLine const& origin) {
  writeSection(os, net.coarse_, "coarse",
               [&](std::ostream& o, Coarse const& c) { writeCoarse(o, c, origin); });
  os << "}";
}
inline void writeTail(aux::OutBuffer& out, Net const& net, exc::Exc::FileLine const& origin) {
  out.drain();
  writeTail(out.target(), net, origin);
}

// The ANDL and CANDL writers in pieces (net_sections): `writeHead` writes
// the text before the places to a stream, `writePlace` and
// `writeTransition` one element to an output block; `origin` is the
// writer's.
template <class WriteHead, class WritePlace, class WriteTransition>
class text_sections : public net_sections {
 public:
  text_sections(WriteHead writeHead, WritePlace writePlace, WriteTransition writeTransition,
                exc::Exc::FileLine origin)
      : writeHead_(writeHead),
        writePlace_(writePlace),
        writeTransition_(writeTransition),
        origin_(origin) {}

  void head(aux::OutBuffer& out, Net const& net) override {
    transitions_.setClass(net.type_);
    out.drain();
    writeHead_(out.target(), net);
  }
  void places(aux::OutBuffer& out, Net const& net,
              std::vector<Place const*> const& places) override {
    writePiecewise(out, places, "places", writePlace_, net.type_);
    writeObservers(out, net, origin_);
  }
  void transition(aux::OutBuffer& out, Transition const& t) override {
    transitions_.add(out, t, writeTransition_);
  }
  void tail(aux::OutBuffer& out, Net const& net) override {
    transitions_.close(out);
    writeTail(out, net, origin_);
  }

 private:
  WriteHead writeHead_;
  WritePlace writePlace_;
  WriteTransition writeTransition_;
  exc::Exc::FileLine origin_;
  piecewise_section<Transition> transitions_{"transitions"};
};

template <class WriteHead, class WritePlace, class WriteTransition>
std::unique_ptr<net_sections> makeTextSections(WriteHead writeHead, WritePlace writePlace,
                                               WriteTransition writeTransition,
                                               exc::Exc::FileLine origin) {
  return std::make_unique<text_sections<WriteHead, WritePlace, WriteTransition>>(
      writeHead, writePlace, writeTransition, origin);
}

// The sections both formats end with: places (written with `writePlace`),
// observers, transitions (written with `writeTransition`) and coarse nodes,
// then the closing "}". `origin` is the writer's.
template <class WritePlace, class WriteTransition>
void writeNetEnd(std::ostream& os, Net const& net, WritePlace writePlace,
                 WriteTransition writeTransition, exc::Exc::FileLine const& origin) {
  writeSection(os, net.places_, "places", writePlace, net.type_);
  writeObservers(os, net, origin);
  writeSection(os, net.transitions_, "transitions", writeTransition, net.type_);
  writeTail(os, net, origin);
}

// Writes "    : ", the non-null entries of `arcs` (may be null) with " & "
// between them, and a line feed. `Out` is a stream or an output block.
template <class Out, class T, class Write>
void writeArcs(Out& out, ElementList<T> const* arcs, Write write) {
  putText(out, "    : ");
  if (arcs != nullptr) {
    bool first = true;
    for (auto const& a : *arcs) {
      if (!a) continue;
      if (!first) putText(out, " & ");
      first = false;
      write(out, *a);
    }
  }
  putText(out, '\n');
}

}  // namespace quor::andl
