#pragma once
// Printers of colour-expression trees: read-only operations for
// quor::misc::visitor_complete_tree that append text to their stream as the
// walk meets each node. The text of every tree a printer is run over
// accumulates in its stream.
//
// stringBuilder: colour-expression syntax, fully parenthesised, no blanks
//   but around " \in ". The text is read again by the unfolder and handed
//   to the function-language parser. For the trees the parser builds,
//   parsing the text gives the same tree back, except that a decimal
//   without fraction within the integers' range reads back as an integer,
//   and that a text nested deeper than the parser's stack allows (each
//   operand of a long sum adds a level) is refused. A decimal is written in
//   the shortest text that reads back as the same double
//   (quor::functions::numberText), a whole one past the integers' range
//   with ".0", so that it reads back as a decimal.
// linearisingStringBuilder: only the leaves, each behind "_", nothing
//   between them: the suffix of the names of unfolded places.
// symbolStringBuilder: the kinds of the nodes instead of their contents.
//
// A kind a printer cannot write throws quor::exc::Exc
// "illegal operator in <printer>::<operation> <kind>...".

#include <charconv>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>

namespace quor::colexpr {

using printer_result = quor::misc::result_dummy<quor::misc::expression<colexpr_node>>;

// The text a printer writes: a string and the inserts the printers use.
// Not an ostream: the unfolder prints a tree for nearly every weight and
// place, and an ostream's construction (a locale and its facets) costs
// more than most of the texts printed. Integers are written as the C
// locale writes them.
class printer_text {
 public:
  printer_text& operator<<(char c) {
    text_ += c;
    return *this;
  }
  printer_text& operator<<(std::string_view text) {
    text_ += text;
    return *this;
  }
  printer_text& operator<<(char const* text) { return *this << std::string_view(text); }
  printer_text& operator<<(std::string const& text) { return *this << std::string_view(text); }
  printer_text& operator<<(Symbol::TType kind) { return *this << kindName(kind); }
  template <class Integer, class = std::enable_if_t<std::is_integral_v<Integer> &&
                                                    !std::is_same_v<Integer, char> &&
                                                    !std::is_same_v<Integer, bool>>>
  printer_text& operator<<(Integer value) {
    char digits[24];
    char const* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

  // The text written so far.
  std::string const& str() const { return text_; }
  // The text, taken out: the printer is done with it.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

class stringBuilder : public quor::misc::const_operation<printer_result> {
 public:
  ~stringBuilder() override;

  printer_result pre_order(colexpr_node const& node) override;
  printer_result post_order(colexpr_node const& node) override;
  printer_result in_order(colexpr_node const& node) override;

  // The text written so far.
  printer_text& stream() { return stream_; }

 protected:
  printer_text stream_;

 private:
  // A negative number inside an operator is printed "(-3)", so that its
  // sign joins no operator before it ("x<-1" would read as an
  // implication); alone and as a range's bound, whose grammar reads "-3" as
  // a number, it is "-3". depth_ counts the operators the walk is inside.
  bool inRange_ = false;
  unsigned depth_ = 0;
};

class linearisingStringBuilder : public stringBuilder {
 public:
  ~linearisingStringBuilder() override;

  printer_result pre_order(colexpr_node const& node) override;
  printer_result post_order(colexpr_node const& node) override;
  printer_result in_order(colexpr_node const& node) override;
};

class symbolStringBuilder : public stringBuilder {
 public:
  ~symbolStringBuilder() override;

  printer_result pre_order(colexpr_node const& node) override;
  printer_result post_order(colexpr_node const& node) override;
  printer_result in_order(colexpr_node const& node) override;
};

// Writes toString() of the expression; nothing when printing fails.
std::ostream& operator<<(std::ostream& os, quor::misc::expression<colexpr_node> const& e);

}  // namespace quor::colexpr
