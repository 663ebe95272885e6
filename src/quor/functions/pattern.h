#pragma once
// The regular expressions of the function language (@{...}@ over variable
// names), compiled in one place.

#include <string>

#include <boost/regex.hpp>

namespace quor::functions {

// `text` compiled as a Perl-syntax pattern with Boost.Regex's default
// options; an invalid pattern raises boost::regex_error. What matches
// nothing is left out first (see withoutComments): Boost.Regex 1.74 never
// ends compiling a comment group "(?#...)" that follows a possessive repeat
// ("b++(?#)c") and precedes more of the pattern.
boost::regex compilePattern(std::string const& text);

// `text` as compilePattern compiles it: its comment groups left out, and
// under free spacing the text of its line comments ("#" to the line end;
// the "#" and the line end stay), where they are comments as the compiler
// reads the pattern: not escaped, quoted (\Q...\E) or in a character
// class, free spacing followed as the flag groups "(?x)", "(?-x)",
// "(?x:...)" turn it on and off for the group they stand in. A comment
// group stays where leaving it out would join what stands around it into
// something else ("b*(?#)?" is not "b*?"). Raises boost::regex_error,
// naming the group, when a "(?#" would still follow a "+" and blanks: a
// comment group there that could not be left out.
std::string withoutComments(std::string const& text);

}  // namespace quor::functions
