// The checks of a document's net elements, which both reads run: where
// each stands, their ids, one net per document, and what a net element
// gives before its children (its name, its class, its name label). The walk
// (pnml_walk.cpp) reads the elements these checks let through.

#include "quor/pnml/pnml_walk_steps.h"

#include <cstddef>
#include <string>

namespace quor::pnml::detail {

// Always throws: the message names the prefixed element and, when a holder is given, the holder's
// name and line too.
[[noreturn]] void refusePrefixed(std::string const& name, int line, std::string const* holder,
                                 int holderLine) {
  failAt("<" + name + ">" +
             (holder ? " in <" + *holder + "> (line " + std::to_string(holderLine) + ")" : "") +
             " has a namespace prefix, which is not read: a prefixed element may stand only in "
             "the content of a toolspecific element of a tool other than nupn",
         line);
}

// Returns the address of the matching name constant, not a copy, so callers can test the kind by
// pointer, as in kind == &kNet, instead of comparing text again.
std::string const* netKind(std::string const& name) {
  // Asked of every element of a document: the length tells most names apart.
  switch (name.size()) {
    case 3:
      return name == kNet ? &kNet : name == kArc ? &kArc : nullptr;
    case 4:
      return name == kPage ? &kPage : nullptr;
    case 5:
      return name == kPlace ? &kPlace : nullptr;
    case 10:
      return name == kTransition ? &kTransition : nullptr;
    default:
      return nullptr;
  }
}

NetChild netChild(std::string const& name, bool inNet) {
  std::string const* kind = netKind(name);
  // A net inside a net gets no kind. The flag is set for a net or a page, or, outside a net, for a
  // name whose rule is unknown.
  if (kind && !(inNet && kind == &kNet)) return NetChild{kind, kind == &kNet || kind == &kPage};
  return NetChild{nullptr, !inNet && ruleOf(name).unknown};
}

// freeFrom_ holds the depth of the last toolspecific element. Deeper elements are passed over
// unchecked, and the first element at that depth or above clears it and is checked.
void Placement::see(std::string const& name, int line, std::size_t depth, std::string const* holder,
                    int holderLine) {
  if (freeFrom_ != kNone) {
    if (depth > freeFrom_) return;
    freeFrom_ = kNone;
  }
  // searched_ is the depth at which a net may stand. Coming back up lowers it, so a sibling at the
  // same depth still counts as searched.
  if (searched_ > depth) searched_ = depth;
  bool const holderSearched = searched_ == depth;
  if (name == kToolspecific) {
    freeFrom_ = depth;
    return;
  }
  if (prefixed(name)) refusePrefixed(name, line, holder, holderLine);
  std::string const* kind = netKind(name);
  if (kind && holder) {
    // A net is in place only at a searched depth. A page, place, transition or arc is in place
    // only when its holder is a page or a net.
    bool const inPlace = kind == &kNet ? holderSearched : *holder == kPage || *holder == kNet;
    if (!inPlace)
      failAt("<" + name + "> stands in <" + *holder + "> (line " + std::to_string(holderLine) +
                 "), where PNML allows no " + name + ": " +
                 (kind == &kNet    ? "a net belongs in the pnml root"
                  : kind == &kPage ? "a page belongs in a net or a page"
                  : kind == &kArc  ? "an arc belongs in a page"
                                   : "a " + name + " belongs in a page"),
             line);
  }
  // With searched_ at 0, <pnml> at depth 0 sets it to 1, so a <net> at depth 1 has holderSearched
  // true and is accepted.
  if (holderSearched && !kind && (depth == 0 || ruleOf(name).unknown)) searched_ = depth + 1;
}

// Ids are compared after normalising. An id that normalises to empty is not recorded. A clash
// reports "id" when the raw texts match, and otherwise the shared normalised "name".
void IdCheck::see(std::string const& kind, midi_xml const& e) {
  std::string raw = attribute(e, "id");
  std::string key = normalized(raw);
  if (key.empty()) return;
  auto const [it, fresh] = seen_.try_emplace(std::move(key), Seen{kind, raw, e.line_});
  if (fresh) return;
  Seen const& first = it->second;
  bool const same = first.raw == raw;
  fail("two elements have the " + std::string(same ? "id " + raw : "name " + it->first) + ": the " +
           first.kind + " " + first.raw + " (line " + std::to_string(first.line) + ") and the " +
           kind + " " + raw,
       e);
}

[[noreturn]] void notPnml(midi_xml const& root) {
  fail("the document's root element is " + root.name_ + ", not pnml", root);
}

void OneNet::see(midi_xml const& net) {
  // Only the first net's id and line are kept, for the message about a second net.
  if (seen_)
    fail("the document holds two nets, " + first_ + " (line " + std::to_string(line_) + ") and " +
             attribute(net, "id") + ": one net per document is read",
         net);
  seen_ = true;
  first_ = attribute(net, "id");
  line_ = net.line_;
}

// Only a type ending in "/ptnet" is plain. A missing or empty type, being shorter than "/ptnet",
// counts as coloured.
bool coloredNet(midi_xml const& net) {
  std::string const type = attribute(net, "type");
  std::string const pt = "/ptnet";
  return type.size() < pt.size() || type.compare(type.size() - pt.size(), pt.size(), pt) != 0;
}

// Reads the first name child's first text child and joins all of its text nodes, then trims them.
// Returns "" when either child is absent.
std::string netLabel(midi_xml const& net) {
  auto const child = [](midi_xml const& e, std::string const& name) -> midi_xml const* {
    for (auto const& c : e.children_)
      if (c.kind_ == midi_xml_node::NODE_ELEMENT && c.element_ && c.element_->name_ == name)
        return c.element_.get();
    return nullptr;
  };
  midi_xml const* const label = child(net, kName);
  midi_xml const* const text = label ? child(*label, kText) : nullptr;
  if (!text) return "";
  std::string value;
  for (auto const& t : text->children_)
    if (t.kind_ == midi_xml_node::NODE_TEXT && t.text_) value += *t.text_;
  return trimmed(value);
}

// "net" alone and "net12" pass. "net07", "net-1" and "netx" fail. A name shorter than three
// characters fails at the prefix test, before digits could wrap.
bool writersNetId(std::string const& name) {
  if (name.compare(0, 3, "net") != 0) return false;
  std::size_t const digits = name.size() - 3;
  if (digits == 0) return true;
  // As std::to_string writes a number: no sign, no leading zero.
  if (name[3] == '0' && digits > 1) return false;
  return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

void enterNet(builder* b, midi_xml const& e) {
  b->setName(id(e));
  // The global colored is read again by parser::parse once the walk ends, and only a net that is
  // not coloured can be renamed from its label.
  colored = coloredNet(e);
  b->setType(colored ? quor::andl::NetType::COLPN : quor::andl::NetType::PN);
}

}  // namespace quor::pnml::detail
