#pragma once
// Running a reader's grammar over a file.

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace quor::aux {

// Opens `file` for reading and runs `parse` on it, which answers the error
// the grammar recorded (null when the text was accepted). False, with
// nothing printed, when the file cannot be opened; true when `parse`
// answered null. An error it answers or throws is written (what() and a line
// feed) on standard error once the file is closed, and thrown on.
bool readWithGrammar(std::string const& file,
                     std::function<std::exception_ptr(std::FILE*)> const& parse);

}  // namespace quor::aux
