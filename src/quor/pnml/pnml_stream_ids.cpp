// Naming a repeated id after a fast read (pnml_stream.cpp), which keeps the
// ids of the net elements as fingerprints only: a second read over the
// stream names the first id given twice, as the whole-tree read does, or
// finds that different ids met.

#include "quor/pnml/pnml_stream.h"

#include <quor/xml/xml_parser.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace quor::pnml {

using quor::xml::midi_xml;
using namespace detail;

namespace {

// Names the first repeated id of a document, in document order, among the
// net elements (found as the whole-tree read finds them) whose ids have one
// of the given fingerprints: the error the whole-tree read reports, or none
// when the fingerprints of different ids met.
class IdNamer : public quor::xml::element_consumer {
 public:
  explicit IdNamer(std::unordered_set<std::uint64_t> const& prints) : prints_(prints) {}

  bool opened(midi_xml& e, std::size_t depth) override {
    inNet_.resize(depth);
    if (depth == 0) {
      inNet_.push_back(false);
      return true;
    }
    if (error_) return false;
    NetChild const n = netChild(e.name_, inNet_.back());
    if (n.kind && prints_.count(fingerprint(normalized(attribute(e, "id")))) != 0)
      error_ = errorOf([&] { ids_.see(*n.kind, e); });
    if (n.descend) inNet_.push_back(n.kind != nullptr);
    return n.descend;
  }
  bool closed(std::shared_ptr<midi_xml> const&, std::size_t) override { return false; }

  std::exception_ptr error_;

 private:
  std::unordered_set<std::uint64_t> const& prints_;
  IdCheck ids_;
  std::vector<bool> inNet_;  // by depth: whether the open element is a net or a page
};

}  // namespace

namespace detail {

// The fingerprints that `prints` holds more than once; `prints` is
// released.
std::unordered_set<std::uint64_t> repeatedPrints(std::vector<std::uint64_t>& prints) {
  std::sort(prints.begin(), prints.end());
  std::unordered_set<std::uint64_t> repeated;
  for (std::size_t i = 1; i < prints.size(); ++i)
    if (prints[i] == prints[i - 1]) repeated.insert(prints[i]);
  std::vector<std::uint64_t>().swap(prints);
  return repeated;
}

// The error of an id given twice in the document a fast read read, or null.
std::exception_ptr repeatedId(std::string const& file, std::vector<std::uint64_t>& prints) {
  std::unordered_set<std::uint64_t> const repeated = repeatedPrints(prints);
  if (repeated.empty()) return nullptr;
  IdNamer namer(repeated);
  quor::xml::xml_parser xml;
  xml.parse(file, namer);
  return namer.error_;
}

}  // namespace detail

}  // namespace quor::pnml
