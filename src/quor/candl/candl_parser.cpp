#include <quor/auxi/activity.h>
#include <quor/auxi/parse_session.h>
#include <quor/auxi/work_meter.h>
#include <quor/candl/candl_parser.h>

#include "quor/candl/candl_state.h"

namespace quor::candl {

namespace {

// A failed parse that recorded nothing fails at the token read last.
quor::aux::grammar const grammar{candl_parse, candl_first_error,
                                 [] { candl_error("syntax error"); }};

}  // namespace

candl_parser::~candl_parser() = default;

bool candl_parser::parse(std::string file) {
  quor::aux::work::Run const workRun;
  quor::aux::activity const doing("reading ", file, &candl_LineNr);
  return quor::aux::readWithSession(
      file, grammar, [&](std::FILE* in) { candl_begin_parse(builder_, in, file); },
      candl_end_parse);
}

}  // namespace quor::candl
