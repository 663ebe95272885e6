#include <quor/andl/andl_parser.h>
#include <quor/auxi/activity.h>
#include <quor/auxi/parse_session.h>
#include <quor/auxi/work_meter.h>

#include "quor/andl/andl_plain.h"
#include "quor/andl/andl_state.h"

namespace quor::andl {

namespace {

// The name of the file under way, for the plain read's messages.
std::string const* reading = nullptr;

// A plain net is read without the grammar (andl_plain.h); anything else by
// it. The plain read's refusals are the parse's error as the grammar's are.
int parse() {
  try {
    if (andl_builder && detail::readPlain(*andl_builder, andl_in, *reading)) return 0;
  } catch (...) {
    andl_first_error.record(std::current_exception());
    return 1;
  }
  return andl_parse();
}

// A failed parse that recorded nothing fails at the token read last.
quor::aux::grammar const grammar{parse, andl_first_error, [] { andl_error("syntax error"); }};

}  // namespace

andl_parser::~andl_parser() = default;

bool andl_parser::parse(std::string file) {
  quor::aux::work::Run const workRun;
  quor::aux::activity const doing("reading ", file, &andl_LineNr);
  bool const read = quor::aux::readWithSession(
      file, grammar,
      [&](std::FILE* in) {
        reading = &file;
        andl_begin_parse(builder_, in, file);
      },
      andl_end_parse);
  // The writer that comes next needs the memory more than the builder.
  if (read && builder_) builder_->readDone();
  return read;
}

}  // namespace quor::andl
