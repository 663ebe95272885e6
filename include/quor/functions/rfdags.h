#pragma once
// One node of a function graph and the enumeration of node kinds.
//
// Children are held by value: every node has exactly one parent, so a
// "graph" is really a tree and a subexpression used twice is stored twice.
// Copying a node copies its whole subtree; destroying it destroys the
// subtree. Copy, destruction and printing use explicit work stacks, so a
// graph of any depth (a chain of 10^5 nodes, say) is safe to handle.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quor::functions {

// Scope of the node kinds. Values 0 to 74 are used; a node may hold any
// other 32-bit value, which prints as an unknown kind and never evaluates.
struct Symbol {
  enum TType : std::int32_t {
    FUNCTION = 0,
    VALUE = 1,
    IDENT = 2,
    KIND_3 = 3,
    LOOKUP = 4,
    KIND_5 = 5,
    KIND_6 = 6,
    ADD = 7,
    MUL = 8,
    PROD = 9,
    SUM = 10,
    MASSACTION = 11,
    KIND_12 = 12,
    DIV = 13,
    MOD = 14,
    MINUS = 15,
    UMINUS = 16,
    BIOMASS = 17,
    BIOLEVEL = 18,
    LINLOG = 19,
    NLINLOG = 20,
    BINOMIAL = 21,
    POW = 22,
    SQR = 23,
    SQRT = 24,
    SIN = 25,
    ASIN = 26,
    ABS = 27,
    CEIL = 28,
    FLOOR = 29,
    EXP = 30,
    COS = 31,
    ACOS = 32,
    TAN = 33,
    ATAN = 34,
    LOG = 35,
    LOG10 = 36,
    EQ = 37,
    NEQ = 38,
    LEQ = 39,
    GEQ = 40,
    LESS = 41,
    GREAT = 42,
    NOT = 43,
    AND = 44,
    OR = 45,
    // Exclusive or of two truth values; it has no text form (prints nothing).
    KIND_46 = 46,
    IMPLIES = 47,
    IMPLIED_BY = 48,
    EQUIVALENT = 49,
    MIN = 50,
    MAX = 51,
    PRED = 52,
    SUCC = 53,
    QSTRING = 54,
    SUBSTR = 55,
    CONCAT = 56,
    LENGTH = 57,
    HASH = 58,
    ENUM = 59,
    MOVE2DGRID = 60,
    COUNTXY = 61,
    PARAM = 62,
    TIME = 63,
    DERIVATIVE = 64,
    DERIVATIVE2 = 65,
    IMMEDIATE = 66,
    DETERMISTIC = 67,
    SCHEDULED = 68,
    REGEX = 69,
    VARDEF = 70,
    COUNT = 71,
    KIND_72 = 72,
    EQUAL_SUFFIX = 73,
    SUFFIX = 74,
  };
};

// The variable id of an identifier that is not bound yet. Never a position
// of a function argument.
inline constexpr unsigned kUnsetVarId = 0xFFFFFFFFu;

class RFDAGS {
 public:
  // Kind -1 (no kind), no children, value 0, empty name, unset id.
  RFDAGS();
  RFDAGS(Symbol::TType type, unsigned id);
  RFDAGS(RFDAGS const& other);
  RFDAGS(RFDAGS&& other) noexcept;
  // Safe also when `other` lies inside this node's subtree.
  RFDAGS& operator=(RFDAGS const& other);
  RFDAGS& operator=(RFDAGS&& other) noexcept;
  ~RFDAGS();

  void swap(RFDAGS& other) noexcept;

  // The function-language text of the node and its subtree. Throws
  // std::out_of_range when a kind's text names a child the node lacks.
  std::string toString() const;

  std::vector<RFDAGS> children_;
  Symbol::TType type_;
  double value_;
  // Identifier, template, variable name, literal or pattern text.
  std::string name_;
  unsigned varId_;

 private:
  struct ShallowTag {};
  // Copies every field but the children.
  RFDAGS(ShallowTag, RFDAGS const& other);
};

// The text of a VALUE node's number: "oo" for positive infinity, else the
// fewest significant digits that read back as the same double, subnormal
// or not (0.1, 1234567, 3.3e-320, 5e-324), in the layout of "%g" (fixed
// from 1e-4 up to six digits or the digits shown: 0.0001, 123456, 1e+06).
// Every real quor writes for a reader is this text.
std::string numberText(double v);

// Writes the short diagnostic name of a kind (no line end); any value is
// accepted.
std::ostream& printSymbol(Symbol::TType type, std::ostream& os);

}  // namespace quor::functions
