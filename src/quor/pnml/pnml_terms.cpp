// The terms of a symmetric net as colour-expression text: numbers, integer
// ranges, tuples (multiplied out over multiset sums), multisets and the
// constants or partition elements a term names. The walk (pnml_walk.cpp)
// joins the texts of the other operators by their rules (pnml_rules.cpp).

#include "quor/pnml/pnml_walk_steps.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quor::pnml::detail {

// The attribute `name` of `e`, a decimal integer of 32 bits; any other text
// is refused naming the element, so that no text but a number reaches the
// colour expression.
int numberAttribute(midi_xml const& e, char const* name) {
  std::string const text = attribute(e, name);
  int value = 0;
  char const* const end = text.data() + text.size();
  auto const [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end)
    fail(e.name_ + " " + name + "=\"" + text + "\" is not a 32-bit integer", e);
  return value;
}

// A number as colour-expression text. A leading "-" reads there as the
// predecessor, so a negative number is a difference from 0.
std::string numberText(int value) {
  if (value >= 0) return std::to_string(value);
  if (value == std::numeric_limits<int>::min()) return "(0-2147483647-1)";
  return "(0-" + std::to_string(-value) + ")";
}

// An integer range sort. A range that starts above its end holds no number
// and is refused, not read as the numbers between its ends.
std::string rangeText(midi_xml const& e) {
  int const start = numberAttribute(e, "start");
  int const end = numberAttribute(e, "end");
  if (start > end)
    fail(e.name_ + " from " + std::to_string(start) + " to " + std::to_string(end) +
             " runs backwards: its start is above its end",
         e);
  return "INT_T{" + std::to_string(start) + ".." + std::to_string(end) + "}";
}

namespace {

// One term of a multiset sum: a multiplicity (empty for 1) and an element.
struct Summand {
  std::string multiplicity;
  std::string element;
};

// The sums a term may unfold to are refused past this many terms rather than
// built: a few tuples of sums multiply out to more than memory holds.
constexpr std::size_t kMaxSummands = 1000000;

// The positions in `text` of the operator `op` outside every parenthesis.
// The texts come from this walk: "++" is only ever a multiset sum and "`"
// a multiplicity. Unbalanced parentheses (from text nodes of a broken
// document) leave the text whole.
std::vector<std::size_t> outermost(std::string const& text, char const* op) {
  std::vector<std::size_t> at;
  std::size_t const length = std::char_traits<char>::length(op);
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char const c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return {};
    } else if (depth == 0 && text.compare(i, length, op) == 0) {
      at.push_back(i);
      i += length - 1;
    }
  }
  return depth == 0 ? at : std::vector<std::size_t>{};
}

// Whether the parenthesis opening `text` closes at its end.
bool enclosed(std::string const& text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return false;
  }
  return true;
}

// The terms of the multiset sum `text` stands for, sums nested in it
// flattened; a text that is no sum is one term of multiplicity 1.
void summands(std::string const& text, std::vector<Summand>& out) {
  std::string inner = text;
  while (enclosed(inner) && outermost(inner, "++").empty() && outermost(inner, "`").empty())
    inner = inner.substr(1, inner.size() - 2);
  std::vector<std::size_t> const plus = outermost(inner, "++");
  if (!plus.empty()) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= plus.size(); ++i) {
      std::size_t const end = i < plus.size() ? plus[i] : inner.size();
      summands(inner.substr(begin, end - begin), out);
      begin = end + 2;
    }
    return;
  }
  std::vector<std::size_t> const times = outermost(inner, "`");
  if (times.size() != 1) {
    out.push_back(Summand{"", text});
    return;
  }
  std::size_t const first = out.size();
  summands(inner.substr(times[0] + 1), out);
  std::string const m = "(" + inner.substr(0, times[0]) + ")";
  for (std::size_t i = first; i < out.size(); ++i)
    out[i].multiplicity = out[i].multiplicity.empty() ? m : m + "*" + out[i].multiplicity;
}

std::string sumText(std::vector<Summand> const& terms) {
  std::string text;
  for (Summand const& t : terms) {
    if (!text.empty()) text += "++";
    text += t.multiplicity.empty() ? t.element : t.multiplicity + "`" + t.element;
  }
  return text;
}

}  // namespace

// A tuple. A component that is a multiset sum makes the tuple the sum of
// the tuples of each combination of the components' terms, the
// multiplicities multiplied: (a, b1++2`b2) is (a,b1) ++ 2`(a,b2).
std::string tupleText(std::vector<std::string> const& components, midi_xml const& e) {
  std::vector<std::vector<Summand>> terms(components.size());
  std::size_t count = 1;
  for (std::size_t i = 0; i < components.size(); ++i) {
    summands(components[i], terms[i]);
    count *= terms[i].size();
    if (count > kMaxSummands)
      fail("the tuple's components are multiset sums of more than " + std::to_string(kMaxSummands) +
               " tuples",
           e);
  }
  if (count == 1 && terms.end() == std::find_if(terms.begin(), terms.end(), [](auto const& t) {
                      return !t[0].multiplicity.empty();
                    })) {
    std::string text = "(";
    for (std::size_t i = 0; i < components.size(); ++i) text += (i > 0 ? "," : "") + components[i];
    return text + ")";
  }
  std::vector<Summand> product;
  std::vector<std::size_t> pick(components.size(), 0);
  for (std::size_t n = 0; n < count; ++n) {
    Summand s{"", "("};
    for (std::size_t i = 0; i < components.size(); ++i) {
      Summand const& t = terms[i][pick[i]];
      s.element += (i > 0 ? "," : "") + t.element;
      if (t.multiplicity.empty()) continue;
      s.multiplicity += (s.multiplicity.empty() ? "" : "*") + t.multiplicity;
    }
    s.element += ")";
    product.push_back(std::move(s));
    for (std::size_t i = components.size(); i-- > 0;) {
      if (++pick[i] < terms[i].size()) break;
      pick[i] = 0;
    }
  }
  return "(" + sumText(product) + ")";
}

// A multiset of a sort's elements: the multiplicity (1 when there is only
// one child) shared by every element that follows it. An element that is a
// multiset sum shares it with each of its terms.
std::string numberOf(std::vector<std::string> const& texts) {
  if (texts.size() == 1) return "1`" + texts[0];
  std::string const& m = texts[0];
  std::string text;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    if (i > 1) text += "++";
    std::vector<Summand> terms;
    summands(texts[i], terms);
    if (terms.size() == 1 && terms[0].multiplicity.empty()) {
      text += m + "`" + texts[i];
      continue;
    }
    for (Summand& t : terms) t.multiplicity = t.multiplicity.empty() ? m : m + "*" + t.multiplicity;
    text += sumText(terms);
  }
  return text;
}

// A term naming a declared constant, or a partition element: that stands
// for the sum of the constants it groups.
std::string userOperatorText(midi_xml const& e) {
  std::string const name = attributeText(e, "declaration", true);
  auto const it = walk.partitionElements.find(name);
  return it == walk.partitionElements.end() ? name : it->second;
}

}  // namespace quor::pnml::detail
