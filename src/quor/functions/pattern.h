#pragma once
// The regular expressions of the function language (@{...}@ over variable
// names), compiled in one place.

#include <string>

#include <boost/regex.hpp>

namespace quor::functions {

// `text` compiled as a Perl-syntax pattern with Boost.Regex's default
// options; an invalid pattern raises boost::regex_error. Its comment groups
// "(?#...)" are left out first: they match nothing, and Boost.Regex 1.74
// never ends compiling one that follows a possessive repeat and precedes
// more of the pattern ("b++(?#)c"). A group is left out only where it is
// one for sure: not escaped, not in a character class or \Q...\E, and not
// after a "#" once the pattern may have turned on free spacing.
boost::regex compilePattern(std::string const& text);

// `text` without its comment groups, as compilePattern compiles it.
std::string withoutCommentGroups(std::string const& text);

}  // namespace quor::functions
