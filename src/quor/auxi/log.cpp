#include <quor/auxi/log.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace quor::aux {

int& loglevel() {
  static int _loglevel = 0;
  return _loglevel;
}

logIt::logIt(loglevel_e level, bool header) : header_(header) {
  if (header_) {
    int const lvl = static_cast<int>(level);
    int const indent = lvl <= 3 ? 1 : 4 * lvl - 12;
    os_ << lvl << " :" << std::string(static_cast<std::size_t>(indent), ' ');
  }
}

logIt::~logIt() {
  try {
    if (header_) os_ << '\n';
    std::cerr << os_.str();
  } catch (...) {
    // A log line must never end the process from a destructor.
    // limits: a destructor cannot pass one on; an interrupt or the time
    // limit is thrown again by the next poll.
  }
}

}  // namespace quor::aux

void VERROR(const char* format, va_list args) {
  std::vfprintf(stderr, format, args);
  std::exit(1);
}

void ERROR(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VERROR(format, args);
}

void VWARNING(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

void WARNING(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWARNING(format, args);
  va_end(args);
}

void VMESSAGE(const char* format, va_list args) { std::vfprintf(stdout, format, args); }

void MESSAGE(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VMESSAGE(format, args);
  va_end(args);
}
