#pragma once
// Exception texts as tests compare them.

#include <cctype>
#include <cstddef>
#include <exception>
#include <string>

namespace quor::test {

// The text of `e` (its what()) with the line of the origin head masked:
// "stem:<n>: display name: message". The stem says which source threw and is
// compared; the line number moves with every edit of that source.
inline std::string textOf(std::exception const& e) {
  std::string text = e.what();
  std::size_t const colon = text.find(':');
  if (colon == std::string::npos) return text;
  std::size_t end = colon + 1;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
  if (end == colon + 1 || text.compare(end, 2, ": ") != 0) return text;
  return text.replace(colon + 1, end - colon - 1, "<n>");
}

}  // namespace quor::test
