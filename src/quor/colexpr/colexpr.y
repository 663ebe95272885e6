/* The colour-expression language.
 *
 * The grammar builds nothing itself: each reduction hands one step to the
 * builder in colexpr_builder, children before their parent, left to right.
 * The builder folds the most recent nodes into operator nodes; the values of
 * the nonterminals count the subtrees an action gathers.
 *
 * An implication binds more loosely than the comparisons it joins
 * (x==1 -> y==2 is (x==1) -> (y==2)), more tightly than "!", "&&" and "||".
 *
 * Conflicts, all resolved by bison's defaults and counted in %expect: a
 * parenthesised operand can be a term sum, a condition or an arithmetic
 * expression, and a lone condition is an input directly or through a term
 * sum. A closing parenthesis is shifted rather than reducing first (so
 * "(a) + 1" is valid), and between two reductions the earlier rule wins. No
 * choice shows in the tree: parentheses make no nodes, and a count of 1
 * makes no EXPRESSION, MSUM or MDIFF node.
 *
 * Errors never leave colexpr_parse as exceptions: the first one is recorded
 * and the parse aborted, so that the parser frees its stacks; the front end
 * (colexpr_parser.cpp) throws it after colexpr_parse has returned. */

%require "3.6"

%code top {
#include <cstring>
#include <exception>
#include <string>
}

%code requires {
#include <string>
}

%code {
#include <quor/auxi/memory.h>
#include <quor/auxi/auxi.h>
#include <quor/colexpr/colexpr_builder.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/exc/exc.h>

#include "quor/colexpr/colexpr_state.h"

namespace {

using quor::colexpr::Symbol;

quor::colexpr::builder& builder() { return *colexpr_builder; }

}  // namespace

/* Runs one builder step; an exception it raises becomes the parse's error. */
#define BUILD(stmt)                                                       \
  do {                                                                    \
    try {                                                                 \
      stmt;                                                               \
    } catch (...) {                                                       \
      colexpr_first_error.record(std::current_exception());               \
      YYABORT;                                                            \
    }                                                                     \
  } while (0)

#define OP(kind, n) BUILD(builder().createOperation(kind, n))

/* Opens one level of nesting (see deeper); false, with the error recorded,
   past the limit. */
#define DEEPER()                                                           \
  do {                                                                     \
    if (++quor::colexpr::parse_detail::nesting > quor::aux::kMaxNesting) { \
      quor::colexpr::parse_detail::recordNestingTooDeep();                  \
      YYABORT;                                                             \
    }                                                                      \
  } while (0)
#define SHALLOWER() (--quor::colexpr::parse_detail::nesting)

/* The stacks live on the heap (no alloca). A level of nesting holds a few
   entries, a few more for operators of every precedence waiting beside it;
   the stack holds the deepest nesting allowed, and running out of it is
   reported as nesting too deep all the same. */
#define YYINITDEPTH 200
#define YYMAXDEPTH (16 * quor::aux::kMaxNesting + 200)
// The parser's stack, counted against the memory cap: past it the stack
// does not grow and the parse ends as "memory exhausted", which
// parse_session::run turns into the memory error.
#define YYMALLOC quor::aux::allocate
#define YYFREE quor::aux::release
}

%define api.prefix {colexpr_}
%define api.token.prefix {COLEXPR_T_}
%define parse.error simple
%expect 2

%union {
  int kind;
  const std::string* text;
  int count;
}

%token ENUM_KW NUMBER_KW STRING_KW
%token MSUM_OP MDIFF_OP
%token DOT_LOWER_KW DOT_KW ALL_KW AUTO_KW TRUE_KW FALSE_KW
%token <text> IDENTIFIER INTEGER_LITERAL DECIMAL_LITERAL STRING_LITERAL
%token EMPTY_ARGS
%token <kind> IMPLICATION_OP AND_OP NOT_OP OR_OP IN_OP COMPARE_OP RANGE_OP
%token PREFIX_PREC

%left OR_OP AND_OP
%precedence NOT_OP
%left IMPLICATION_OP
%left IN_OP COMPARE_OP
%left '+' '-'
%left '*' '/' '%'
%precedence PREFIX_PREC
%right '^'

%type <count> term_sum term_sum_long term term_body weighted guard item_list
%type <text> arith atom

%start input

%%

input
  : term_sum_long
  | top_term
  | guard
  | condition
  ;

/* A whole text that is one term other than a bare condition. Written apart
   from term so that a bare condition is an input directly: that makes no
   EXPRESSION step, and leaves the grammar free of reduce/reduce conflicts.
   Each alternative makes the steps that term would make for it. */
top_term
  : guard term_body             { OP(Symbol::EXPRESSION, 1 + $2); }
  | '(' deeper term_sum ')'     { SHALLOWER(); OP(Symbol::EXPRESSION, 1); }
  | multiplicity '`' condition  { OP(Symbol::EXPRESSION, 2); }
  ;

term_sum
  : term_sum_long  { $$ = 1; }
  | term           { $$ = 1; }
  ;

term_sum_long
  : term_sum MSUM_OP term   { OP(Symbol::MSUM, $1 + $3); $$ = 1; }
  | term_sum MDIFF_OP term  { OP(Symbol::MDIFF, $1 + $3); $$ = 1; }
  ;

term
  : guard term_body  { OP(Symbol::EXPRESSION, 1 + $2); $$ = 1; }
  | term_body        { OP(Symbol::EXPRESSION, $1); $$ = 1; }
  ;

term_body
  : '(' deeper term_sum ')'  { SHALLOWER(); $$ = 1; }
  | weighted          { $$ = $1; }
  ;

weighted
  : multiplicity '`' condition  { $$ = 2; }
  | condition                   { $$ = 1; }
  ;

multiplicity
  : condition  { OP(Symbol::VALUE_EXPRESSION, 1); }
  ;

guard
  : '[' deeper condition ']'  { SHALLOWER(); OP(Symbol::GUARD_EXPRESSION, 1); $$ = 1; }
  ;

condition
  : condition OR_OP condition           { OP(Symbol::OR, 2); }
  | condition AND_OP condition          { OP(Symbol::AND, 2); }
  | condition IMPLICATION_OP condition  { OP(static_cast<Symbol::TType>($2), 2); }
  | condition IN_OP condition           { OP(static_cast<Symbol::TType>($2), 2); }
  | condition COMPARE_OP condition      { OP(static_cast<Symbol::TType>($2), 2); }
  | '(' deeper condition ')'            { SHALLOWER(); }
  | NOT_OP deeper condition             { SHALLOWER(); OP(Symbol::NOT, 1); }
  | arith
  ;

/* The value of an arith is its literal's text when it is a bare integer
   literal, else null: a "-" before a bare literal makes a negative number
   ("x - 3 == -1"), before anything else the predecessor ("-x"). */
arith
  : arith '+' arith                  { OP(Symbol::ADD, 2); $$ = nullptr; }
  | arith '-' arith                  { OP(Symbol::MINUS, 2); $$ = nullptr; }
  | arith '*' arith                  { OP(Symbol::MUL, 2); $$ = nullptr; }
  | arith '/' arith                  { OP(Symbol::DIV, 2); $$ = nullptr; }
  | arith '%' arith                  { OP(Symbol::MOD, 2); $$ = nullptr; }
  | arith '^' deeper arith           { SHALLOWER(); OP(Symbol::POW, 2); $$ = nullptr; }
  | '(' deeper arith ')'             { SHALLOWER(); $$ = nullptr; }
  | '+' deeper arith %prec PREFIX_PREC  { SHALLOWER(); OP(Symbol::SUCC, 1); $$ = nullptr; }
  | '-' deeper arith %prec PREFIX_PREC  {
      SHALLOWER();
      if ($3 != nullptr)
        BUILD(builder().negateInteger(-quor::aux::toInt($3->c_str())));
      else
        OP(Symbol::PRED, 1);
      $$ = nullptr;
    }
  | set                              { $$ = nullptr; }
  | tuple                            { $$ = nullptr; }
  | call                             { $$ = nullptr; }
  | atom                             { $$ = $1; }
  ;

set
  : '{' deeper item_list '}'             { SHALLOWER(); OP(Symbol::COLORSET_DEFINITION, $3); }
  | identifier '[' deeper condition ']'  { SHALLOWER(); OP(Symbol::COLORSET_DEFINITION, 2); }
  ;

call
  : identifier '(' deeper item_list ')'  { SHALLOWER(); OP(Symbol::FUNCTION_CALL, $4 + 1); }
  | identifier EMPTY_ARGS         { OP(Symbol::FUNCTION_CALL, 1); }
  ;

tuple
  : '(' deeper item_list ',' item ')'  { SHALLOWER(); OP(Symbol::TUPLE, $3 + 1); }
  ;

item_list
  : item_list ',' item  { $$ = $1 + 1; }
  | item                { $$ = 1; }
  ;

item
  : bound RANGE_OP bound  { OP(Symbol::SUBRANGE, 2); }
  | condition
  ;

/* A range's ends are numbers, so "-3..1" starts at minus three; elsewhere a
   leading "-" is the predecessor. */
bound
  : atom  {}
  | '-' deeper INTEGER_LITERAL  {
      SHALLOWER();
      BUILD(builder().processInteger(-quor::aux::toInt($3->c_str())));
    }
  ;

/* One level more: a bracket, a prefix operator or a power, the token read
   last (the state after it reduces this at once, before the next token is
   read). */
deeper
  : %empty  { DEEPER(); }
  ;

atom
  : ALL_KW        { OP(Symbol::ALL, 0); $$ = nullptr; }
  | AUTO_KW       { OP(Symbol::AUTO, 0); $$ = nullptr; }
  | DOT_LOWER_KW  { OP(Symbol::DOT_LOWERCASE, 0); $$ = nullptr; }
  | DOT_KW        { OP(Symbol::DOT, 0); $$ = nullptr; }
  | TRUE_KW       { OP(Symbol::TRUE, 0); $$ = nullptr; }
  | FALSE_KW      { OP(Symbol::FALSE, 0); $$ = nullptr; }
  | identifier    { $$ = nullptr; }
  | INTEGER_LITERAL  { BUILD(builder().processInteger(quor::aux::toInt($1->c_str()))); $$ = $1; }
  | decimal       { $$ = nullptr; }
  | string_literal  { $$ = nullptr; }
  ;

identifier
  : IDENTIFIER  { BUILD(builder().processVariable(*$1)); }
  ;

decimal
  : DECIMAL_LITERAL  { BUILD(builder().processDouble(quor::aux::toDouble($1->c_str()))); }
  ;

string_literal
  : STRING_LITERAL  { BUILD(builder().processString(*$1)); }
  ;

%%

/* Bison's own texts are not shown. "memory exhausted" is the stack's end,
   which only nesting deeper than allowed reaches: parse_session::run reports
   a memory cap's refusal instead when that was the cause. */
void colexpr_error(const char* message, ...) {
  if (message != nullptr && std::strcmp(message, "memory exhausted") == 0) {
    quor::colexpr::parse_detail::recordNestingTooDeep();
    return;
  }
  // By its terminating NUL: at the end of the text the scanner's token is
  // the empty text (its length there counts the buffer's end mark). A NUL
  // inside the text never reaches the parser; the scanner refuses it. Should
  // building the message fail, that failure is the parse's error: nothing
  // may be thrown through the parser.
  try {
    quor::colexpr::parse_detail::recordParseError(QUOR_ORIGIN, colexpr_text,
                                                   std::strlen(colexpr_text));
  } catch (...) {
    colexpr_first_error.record(std::current_exception());
  }
}
