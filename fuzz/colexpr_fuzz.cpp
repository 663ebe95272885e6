// Fuzzes the colour-expression front end: scanner, grammar, builders and the
// three printers. Oracles:
//   - the tree builder and the syntax checker accept the same texts and
//     refuse the others with the same message;
//   - the printed form of an accepted text reads back, and prints the same
//     again (the unfolder parses printed guards);
//   - nothing but a ParseExc leaves a parse, nothing but an Exc a printer.
// The parser object is kept across inputs, so state left behind by a
// failed parse shows up in the next one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_builder.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/exc/exc.h>

namespace qc = quor::colexpr;

namespace {

// Up to this size a printed text nests less deeply than the parser's stack
// allows, so it must read back.
constexpr std::size_t kReadBackLimit = 4096;

[[noreturn]] void fail(const char* what, std::string const& text, std::string const& detail) {
  std::fprintf(stderr, "colexpr fuzz: %s\ninput: <%s>\ndetail: %s\n", what, text.c_str(),
               detail.c_str());
  std::abort();
}

// The parse error's text, or "" when the text was accepted.
std::string checkSyntax(std::string const& text) {
  qc::syntax_checker checker;
  qc::parser p(checker);
  try {
    p.parse(text);
  } catch (quor::exc::ParseExc const& e) {
    return e.what();
  }
  return "";
}

void printAll(std::string const& text, qc::colexpr_node const& tree, qc::col_expr_parser& parse) {
  (void)tree.symbolize();
  try {
    (void)tree.linearise();
  } catch (quor::exc::Exc const&) {
  }
  std::string printed;
  try {
    printed = tree.toString();
  } catch (quor::exc::Exc const&) {
    return;
  }
  if (text.size() > kReadBackLimit) return;
  std::string again;
  try {
    again = parse(printed).toString();
  } catch (quor::exc::Exc const& e) {
    fail("printed text does not read back", text, printed + "\n" + e.what());
  }
  if (again != printed)
    fail("printed text reads back as another tree", text, printed + " / " + again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  static qc::col_expr_parser parse;
  std::string const text(reinterpret_cast<const char*>(data), size);
  std::string const checked = checkSyntax(text);
  try {
    qc::colexpr_node const tree = parse(text);
    if (!checked.empty()) fail("only the tree builder accepts", text, checked);
    printAll(text, tree, parse);
  } catch (quor::exc::ParseExc const& e) {
    if (checked != e.what()) fail("builder and checker refuse differently", text, e.what());
  }
  return 0;
}
