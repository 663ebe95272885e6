#include <quor/xml/xml_parser.h>

#include <quor/auxi/activity.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/read_file.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/exc.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/xml/xml_state.h"

quor::aux::first_error xml_first_error;

namespace quor::xml {

namespace parse_detail {

std::vector<std::shared_ptr<midi_xml>> openElements;
std::vector<OpenName> openNames;
std::vector<std::string> attributeNames;
std::unordered_set<std::string, quor::aux::NameHash> attributeIndex;
std::vector<midi_xml_attribute> pendingAttributes;
std::vector<std::vector<midi_xml_node>> pendingChildren;
std::size_t skipFrom = kNotSkipping;
std::shared_ptr<midi_xml> root;
element_consumer* consumer = nullptr;

namespace {

std::vector<std::string> slots;
std::vector<int> freeSlots;

}  // namespace

int storeText(char const* text, std::size_t length) {
  if (freeSlots.empty()) {
    slots.emplace_back(text, length);
    return static_cast<int>(slots.size() - 1);
  }
  int const slot = freeSlots.back();
  freeSlots.pop_back();
  slots[static_cast<std::size_t>(slot)].assign(text, length);
  return slot;
}

std::string takeText(int slot) {
  std::string text = std::move(slots[static_cast<std::size_t>(slot)]);
  dropText(slot);
  return text;
}

void dropText(int slot) {
  slots[static_cast<std::size_t>(slot)].clear();
  freeSlots.push_back(slot);
}

namespace {

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A character that XML 1.0 allows in a document.
bool isXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

bool decodeReference(std::string_view ref, std::string* out) {
  char c = 0;
  if (ref == "amp") {
    c = '&';
  } else if (ref == "lt") {
    c = '<';
  } else if (ref == "gt") {
    c = '>';
  } else if (ref == "quot") {
    c = '"';
  } else if (ref == "apos") {
    c = '\'';
  }
  if (c != 0) {
    if (out) *out += c;
    return true;
  }
  bool const hex = ref.size() > 1 && ref[1] == 'x';
  std::uint32_t code = 0;
  for (std::size_t k = hex ? 2 : 1; k < ref.size() && code <= 0x10FFFF; ++k) {
    char const d = ref[k];
    std::uint32_t const v = d >= '0' && d <= '9'   ? static_cast<std::uint32_t>(d - '0')
                            : d >= 'a' && d <= 'f' ? static_cast<std::uint32_t>(d - 'a' + 10)
                                                   : static_cast<std::uint32_t>(d - 'A' + 10);
    code = code * (hex ? 16 : 10) + v;
  }
  if (!isXmlChar(code)) return false;
  if (out) appendUtf8(*out, code);
  return true;
}

void resetState() {
  openElements.clear();
  openNames.clear();
  openNames.shrink_to_fit();
  attributeNames.clear();
  attributeNames.shrink_to_fit();
  attributeIndex.clear();
  pendingAttributes.clear();
  pendingAttributes.shrink_to_fit();
  pendingChildren.clear();
  pendingChildren.shrink_to_fit();
  skipFrom = kNotSkipping;
  root.reset();
  consumer = nullptr;
  slots.clear();
  slots.shrink_to_fit();
  freeSlots.clear();
  freeSlots.shrink_to_fit();
}

}  // namespace parse_detail

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A parse that ends without a document element fails as a syntax error.
quor::aux::grammar const grammar{[] { return xml_parse() != 0 || !parse_detail::root ? 1 : 0; },
                                 xml_first_error, [] { xml_error("syntax error"); }};

}  // namespace

element_consumer::~element_consumer() = default;

void element_consumer::skipped(std::string const&, int, std::string const&, int, std::size_t) {}

out_of_memory::~out_of_memory() = default;

void xml_parser::parse(std::string const& file) { read(file, nullptr); }

void xml_parser::parse(std::string const& file, element_consumer& consumer) {
  read(file, &consumer);
}

void xml_parser::read(std::string const& file, element_consumer* consumer) {
  // From the open on: memory that runs out while the file is opened is
  // reported as running out while reading it.
  quor::aux::activity const doing("reading ", file, &xml_LineNr);
  std::unique_ptr<std::FILE, FileCloser> in(quor::aux::openInput(file));
  if (!in) throw exc::Exc(QUOR_ORIGIN, "Could not open file " + file);

  std::shared_ptr<midi_xml> root;
  std::string failure;  // the message of a recorded or unexpected error
  bool failed = false;
  bool memory = false;           // the failure was exhausted memory
  std::exception_ptr exhausted;  // the memory error that says so itself
  int line = 1;
  try {
    quor::aux::parse_session session(
        grammar,
        [&] {
          parse_detail::resetState();
          parse_detail::consumer = consumer;
          parse_detail::scannerBegin(in.get());
        },
        [] {
          parse_detail::scannerEnd();
          parse_detail::resetState();
        });
    session.run();
    root = std::move(parse_detail::root);
  } catch (quor::aux::memory_exhausted const&) {
    // limits: kept, and thrown again below once the file is closed.
    exhausted = std::current_exception();
  } catch (std::bad_alloc const&) {
    // limits: thrown on below as out_of_memory, a limit of the run too.
    line = xml_LineNr;
    failed = memory = true;
  } catch (exc::Exc const& e) {
    // The work allowance, an interrupt or the time limit ends the run as
    // it is, not as a fault of the document.
    quor::aux::passRunLimits();
    line = xml_LineNr;
    failure = e.getMsg() + "\n";
    failed = true;
  } catch (...) {
    quor::aux::passRunLimits();
    line = xml_LineNr;
    failed = true;
  }
  in.reset();
  // The memory error says what ran out and where ("out of memory: more
  // than 200.0 MB while reading net.pnml at line 2"); a bare one is named
  // here.
  if (exhausted) std::rethrow_exception(exhausted);
  if (memory)
    throw out_of_memory(QUOR_ORIGIN,
                        "out of memory while reading " + file + " at line " + std::to_string(line));
  if (failed)
    throw exc::ParseExc(QUOR_ORIGIN,
                        "In file " + file + " in line " + std::to_string(line) + " ! " + failure);
  root_ = std::move(root);
}

}  // namespace quor::xml
