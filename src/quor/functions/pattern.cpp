#include "quor/functions/pattern.h"

#include <cctype>
#include <cstddef>

namespace quor::functions {

std::string withoutCommentGroups(std::string const& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t const n = text.size();
  bool freeSpacing = false;  // a "(?...x" seen: "#" may start a line comment
  std::size_t i = 0;
  while (i < n) {
    char const c = text[i];
    if (c == '\\' && i + 1 < n && text[i + 1] == 'Q') {
      // Quoted up to \E or the end: copied as it stands.
      std::size_t const end = text.find("\\E", i + 2);
      std::size_t const stop = end == std::string::npos ? n : end + 2;
      out.append(text, i, stop - i);
      i = stop;
    } else if (c == '\\') {
      out.append(text, i, i + 1 < n ? 2 : 1);
      i += 2;
    } else if (c == '[') {
      // A class up to its closing "]": a "]" first (after "^") is a member,
      // escapes and POSIX classes "[:alpha:]" are skipped whole.
      std::size_t j = i + 1;
      if (j < n && text[j] == '^') ++j;
      if (j < n && text[j] == ']') ++j;
      while (j < n && text[j] != ']') {
        if (text[j] == '\\')
          j += 2;
        else if (text[j] == '[' && j + 1 < n &&
                 (text[j + 1] == ':' || text[j + 1] == '.' || text[j + 1] == '=')) {
          std::size_t const close = text.find(std::string{text[j + 1], ']'}, j + 2);
          j = close == std::string::npos ? n : close + 2;
        } else {
          ++j;
        }
      }
      std::size_t const stop = j < n ? j + 1 : n;
      out.append(text, i, stop - i);
      i = stop;
    } else if (c == '#' && freeSpacing) {
      std::size_t const end = text.find('\n', i);
      std::size_t const stop = end == std::string::npos ? n : end + 1;
      out.append(text, i, stop - i);
      i = stop;
    } else if (c == '(' && i + 2 < n && text[i + 1] == '?' && text[i + 2] == '#') {
      std::size_t const close = text.find(')', i + 3);
      if (close == std::string::npos) {
        // Unclosed: left to the compiler as it stands.
        out.append(text, i, n - i);
        i = n;
      } else {
        i = close + 1;
      }
    } else {
      if (c == '(' && i + 1 < n && text[i + 1] == '?') {
        std::size_t j = i + 2;
        while (j < n && (std::isalpha(static_cast<unsigned char>(text[j])) || text[j] == '-')) {
          if (text[j] == 'x') freeSpacing = true;
          ++j;
        }
      }
      out += c;
      ++i;
    }
  }
  return out;
}

boost::regex compilePattern(std::string const& text) {
  return boost::regex(withoutCommentGroups(text), boost::regex::perl);
}

}  // namespace quor::functions
