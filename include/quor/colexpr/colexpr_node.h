#pragma once
// The syntax tree of colour expressions.
//
// A tree is a plain value: copying copies every node, and no two trees share
// a node. Trees come from user text and may be as deep as the text is long
// (a marking of 10^5 terms is a left-deep chain of "++" nodes), so copying,
// moving and destroying never recurse; every walk over a tree goes through
// the traversal templates of quor/colexpr/tree/tree_traversal.h, which keep their
// own work stack, or keeps a work stack of its own.

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

namespace quor::colexpr {

class Symbol {
 public:
  // The kinds of nodes. The numeric values are part of the interface: other
  // parts of the library index by them and compare their ranges.
  enum TType {
    NONE = -2,
    DEFAULT = -1,
    IDENT = 0,
    INTEGER = 1,
    DOUBLE = 2,
    MSUM = 3,
    MDIFF = 4,
    SEPARATOR = 5,
    EXPRESSION = 6,
    GUARD_EXPRESSION = 7,
    VALUE_EXPRESSION = 8,
    COLORSET_DEFINITION = 9,
    TUPLE = 10,
    FUNCTION_CALL = 11,
    SUBRANGE = 12,
    ADD = 13,
    MUL = 14,
    PROD = 15,
    SUM = 16,
    DIV = 17,
    MOD = 18,
    POW = 19,
    MINUS = 20,
    PRED = 21,
    SUCC = 22,
    UMINUS = 23,
    UNION = 24,
    INTERSECTION = 25,
    DIFFERENCE = 26,
    EQ = 27,
    NEQ = 28,
    LEQ = 29,
    GEQ = 30,
    LESS = 31,
    GREAT = 32,
    NOT = 33,
    AND = 34,
    OR = 35,
    XOR = 36,
    IMPLIES = 37,
    IMPLIED_BY = 38,
    EQUIVALENT = 39,
    ELEM = 40,
    ALL = 41,
    AUTO = 42,
    STRING = 43,
    SUBSTR = 44,
    CONCAT = 45,
    LENGTH = 46,
    DOT = 47,
    DOT_LOWERCASE = 48,
    TRUE = 49,
    FALSE = 50
  };
};

// The printed name of a kind ("++", "Symbol::IDENT", ...); nothing for a
// value outside the enumeration.
std::ostream& operator<<(std::ostream& os, Symbol::TType const& kind);
std::string kindName(Symbol::TType kind);

// The binary operators of integer arithmetic: + * / % ^ and -.
inline bool isIntegerArithmetic(Symbol::TType kind) {
  switch (kind) {
    case Symbol::ADD:
    case Symbol::MUL:
    case Symbol::DIV:
    case Symbol::MOD:
    case Symbol::POW:
    case Symbol::MINUS:
      return true;
    default:
      return false;
  }
}

class colexpr_node {
 public:
  using value_type = boost::variant<int, double, std::string>;

  // Kind NONE, empty text, the int 0, no children.
  colexpr_node();
  // A string literal: kind STRING, empty text, `literal` as the value.
  explicit colexpr_node(std::string const& literal);
  colexpr_node(Symbol::TType kind, std::string text, value_type value,
               std::vector<colexpr_node> children = {});

  // Deep copies and moves without recursion (see the file comment).
  colexpr_node(colexpr_node const& other);
  colexpr_node(colexpr_node&& other) noexcept;
  colexpr_node& operator=(colexpr_node const& other);
  colexpr_node& operator=(colexpr_node&& other) noexcept;
  ~colexpr_node();
  // A deep copy whose string values are copied as quor::aux::work::copy
  // copies them: charged to the work meter by their characters, and a long
  // one in pieces with polls between, so that copying a tree that holds a
  // long string is refused past the allowance and stops for a signal.
  static colexpr_node meteredCopy(colexpr_node const& other);

  void swap(colexpr_node& other) noexcept;

  // The value as T (int, double or std::string); boost::bad_get when the
  // value holds another alternative.
  template <class T>
  T value() const {
    return boost::get<T>(value_);
  }

  // Fully parenthesised colour-expression text (see string_builder.h for
  // what reads back).
  std::string toString() const;
  // The leaves in pre-order, each behind "_": the suffix of unfolded places.
  std::string linearise() const;
  // The kinds of the nodes instead of their contents (diagnostics).
  std::string symbolize() const;

  Symbol::TType type_;
  // The name of an IDENT and of a FUNCTION_CALL; empty otherwise.
  std::string text_;
  value_type value_;
  // Owned, in the order of the source text.
  std::vector<colexpr_node> children_;

 private:
  struct ShallowTag {};
  // The node without its children; `metered` copies a string value as
  // meteredCopy does.
  colexpr_node(ShallowTag, colexpr_node const& other, bool metered = false);
  // Copies the children of `other`, which this node copies, all the way
  // down.
  void copyChildren(colexpr_node const& other, bool metered);
};

inline void swap(colexpr_node& a, colexpr_node& b) noexcept { a.swap(b); }

}  // namespace quor::colexpr
