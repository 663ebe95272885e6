/*
 * Reads one PRISM file into the reader's builder: parse opens the file, and a parse session runs
 * the grammar between prism_begin_parse and prism_end_parse, which bind the builder and clear the
 * label numbers and the model at both ends.
 */
#include <quor/prism/prism_parser.h>

#include <quor/auxi/activity.h>
#include <quor/auxi/read_file.h>
#include <quor/auxi/work_meter.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "quor/prism/prism_model.h"
#include "quor/prism/prism_state.h"

quor::andl::builder* prism_builder = nullptr;
std::map<std::string, unsigned> unique_names;

quor::aux::first_error prism_first_error;

void prism_begin_parse(quor::andl::builder* b, FILE* file) {
  prism_builder = b;
  unique_names.clear();
  // The model is reset before the scanner starts, so nothing recorded from an earlier text takes
  // part in this one.
  quor::prism::detail::resetModel();
  prism_scanner_begin(file);
}

void prism_end_parse() {
  prism_scanner_end();
  quor::prism::detail::resetModel();
  unique_names.clear();
  prism_builder = nullptr;
}

namespace quor::prism {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Every failed parse records its error, so there is nothing to add to one
// that recorded none: the reader answers false.
quor::aux::grammar const grammar{prism_parse, prism_first_error, [] {}};

}  // namespace

parser::~parser() = default;

bool parser::parse(std::string file) {
  quor::aux::work::Run const workRun;
  std::unique_ptr<std::FILE, FileCloser> in(quor::aux::openInput(file));
  if (!in) return false;
  quor::aux::activity const doing("reading ", file, &prism_LineNr);
  try {
    quor::aux::parse_session session(
        grammar, [&] { prism_begin_parse(builder_, in.get()); }, prism_end_parse);
    return session.run() == 0;
  } catch (std::exception const& e) {
    quor::aux::passRunLimits();
    std::cerr << e.what() << "\n";
    return false;
  }
}

}  // namespace quor::prism
