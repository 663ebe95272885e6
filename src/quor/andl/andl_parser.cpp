#include <quor/andl/andl_parser.h>
#include <quor/auxi/activity.h>
#include <quor/auxi/parse_session.h>
#include <quor/auxi/work_meter.h>

#include "quor/andl/andl_state.h"

namespace quor::andl {

namespace {

// A failed parse that recorded nothing fails at the token read last.
quor::aux::grammar const grammar{andl_parse, andl_first_error, [] { andl_error("syntax error"); }};

}  // namespace

andl_parser::~andl_parser() = default;

bool andl_parser::parse(std::string file) {
  quor::aux::work::Run const workRun;
  quor::aux::activity const doing("reading ", file, &andl_LineNr);
  return quor::aux::readWithSession(
      file, grammar, [&](std::FILE* in) { andl_begin_parse(builder_, in, file); }, andl_end_parse);
}

}  // namespace quor::andl
