/* The function language: arithmetic and rate functions.
 *
 * The grammar builds nothing itself: each reduction calls the builder in
 * externBuilder_, operands always before their operation. List items are
 * counted with incParam; every list is right-recursive, so a list's counts
 * follow all of its items and its operation reads exactly its own items.
 *
 * Errors never leave function_parse as exceptions: the first one is recorded
 * and the parse is aborted, so that the parser frees its stacks; the front
 * end throws the recorded exception. */

%code top {
#include <string>
#include <exception>
}

%code requires {
#include <string>
}

%code {
#include <quor/auxi/memory.h>
#include <quor/functions/builder/abstract_function_builder.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/rfdags.h>

#include "quor/functions/parser/function_state.h"

namespace {

using quor::functions::Symbol;

quor::functions::AbstractFunctionBuilder& builder() {
  return *quor::functions::externBuilder_;
}

}  // namespace

/* Runs one builder call; an exception it raises becomes the parse's error.
 * A ParseException from the builder (a graph nested too deeply or too
 * large) is reported like a syntax error, for the whole text at the current
 * position, with the builder's reason. */
#define BUILD(stmt)                                                        \
  do {                                                                     \
    try {                                                                  \
      stmt;                                                                \
    } catch (quor::functions::ParseException const& e) {                   \
      function_error(e.reason().c_str());                                  \
      YYABORT;                                                             \
    } catch (...) {                                                        \
      function_first_error.record(std::current_exception());               \
      YYABORT;                                                             \
    }                                                                      \
  } while (0)

#define OP(kind) BUILD(builder().createOperation(Symbol::kind))
#define INC() BUILD(builder().incParam())

/* Opens one level of nesting (see open and deeper); past the limit the
   parse fails with the reason, at the token read last. */
#define DEEPER()                                                                  \
  do {                                                                            \
    if (++quor::functions::parse_detail::nesting > quor::aux::kMaxNesting) {      \
      function_error(quor::aux::nestingTooDeep().c_str());                        \
      YYABORT;                                                                    \
    }                                                                             \
  } while (0)
#define SHALLOWER() (--quor::functions::parse_detail::nesting)

/* A level of nesting holds a few entries of the parser's stack, a few more
   for operators of every precedence waiting beside it; the stack holds the
   deepest nesting allowed, and running out of it is reported as nesting
   too deep all the same. */
#define YYINITDEPTH 200
#define YYMAXDEPTH (16 * quor::aux::kMaxNesting + 200)
// The parser's stack, counted against the memory cap: past it the stack
// does not grow and the parse ends as "memory exhausted", which
// parse_session::run turns into the memory error.
#define YYMALLOC quor::aux::allocate
#define YYFREE quor::aux::release
}

%require "3.6"
%define api.prefix {function_}
%define parse.error simple
%expect 0

%union {
  int ival;
  double dval;
  const std::string* sval;
}

%token <ival> ID_INTEGER
%token <dval> ID_DOUBLE
%token <sval> ID_STRING ID_QSTRING ID_REGEX
%token ID_ADD ID_MINUS ID_MUL ID_DIV ID_MOD ID_POW_CH ID_OR ID_AND ID_EQ ID_COLON
%token ID_BRACE_OPEN ID_BRACE_CLOSE ID_HASH
%token ID_SUM ID_PROD ID_EQUAL_SUFFIX ID_COUNT ID_COUNTXY ID_MOVE2DGRID
%token ID_BIOMASS ID_BIOLEVEL ID_LINLOG ID_NLINLOG ID_BINOMIAL ID_SCHEDULED ID_POW
%token ID_DERIVATIVE ID_DERIVATIVE_TWO ID_MIN ID_MAX
%token ID_SIN ID_ASIN ID_COS ID_ACOS ID_TAN ID_ATAN
%token ID_ABS ID_SQR ID_SQRT ID_FLOOR ID_CEIL ID_LOG ID_LOG10 ID_EXP
%token ID_PRED ID_SUCC ID_SUBSTR ID_CONCAT ID_LENGTH
/* Declared for the token set; the scanner never returns them. */
%token ID_NOT ID_NEQ ID_LEQ ID_GEQ ID_LESS ID_GREAT

%left ID_OR ID_AND
%left ID_ADD ID_MINUS
%left ID_MUL ID_DIV ID_MOD
%precedence UMINUS
%right ID_POW_CH

%start FUNCTION_start

%%

FUNCTION_start
  : function
  ;

function
  : %empty { quor::functions::parse_detail::emptyText = true; }
  | ID_BIOMASS open expression close { OP(BIOMASS); }
  | ID_BIOLEVEL open expression close { OP(BIOLEVEL); }
  | ID_SCHEDULED open expression ',' expression ',' expression close { OP(SCHEDULED); }
  | ID_LINLOG open expression close { OP(LINLOG); }
  | ID_NLINLOG open expression close { OP(NLINLOG); }
  | expression
  ;

expression
  : expression ID_ADD expression { OP(ADD); }
  | expression ID_MINUS expression { OP(MINUS); }
  | expression ID_MUL expression { OP(MUL); }
  | expression ID_DIV expression { OP(DIV); }
  | expression ID_MOD expression { OP(MOD); }
  | expression ID_POW_CH deeper expression { SHALLOWER(); OP(POW); }
  | open expression close
  | ID_MINUS deeper expression %prec UMINUS { SHALLOWER(); OP(UMINUS); }
  | function_or_value
  ;

function_or_value
  : ID_SQR open expression close { OP(SQR); }
  | ID_FLOOR open expression close { OP(FLOOR); }
  | ID_CEIL open expression close { OP(CEIL); }
  | ID_SQRT open expression close { OP(SQRT); }
  | ID_TAN open expression close { OP(TAN); }
  | ID_ATAN open expression close { OP(ATAN); }
  | ID_ASIN open expression close { OP(ASIN); }
  | ID_SIN open expression close { OP(SIN); }
  | ID_ABS open expression close { OP(ABS); }
  | ID_COS open expression close { OP(COS); }
  | ID_ACOS open expression close { OP(ACOS); }
  | ID_LOG open expression close { OP(LOG); }
  | ID_LOG10 open expression close { OP(LOG10); }
  | ID_EXP open expression close { OP(EXP); }
  | ID_PRED open expression close { OP(PRED); }
  | ID_SUCC open expression close { OP(SUCC); }
  | ID_DERIVATIVE open expression close { OP(DERIVATIVE); }
  | ID_DERIVATIVE_TWO open expression close { OP(DERIVATIVE2); }
  | ID_LENGTH open expression close { OP(LENGTH); }
  | ID_MIN open param_list close { OP(MIN); }
  | ID_MAX open param_list close { OP(MAX); }
  | ID_SUM open param_list close { OP(SUM); }
  | ID_PROD open param_list close { OP(PROD); }
  | ID_HASH open param_list close { OP(HASH); }
  | ID_COUNTXY open param_list close { OP(COUNTXY); }
  | ID_MOVE2DGRID open param_list close { OP(MOVE2DGRID); }
  | ID_STRING open param_list close { BUILD(builder().processFunctionTemplate(*$1)); }
  | ID_COUNT open variable_list close { OP(COUNT); }
  | ID_BINOMIAL open expression ',' expression close { OP(BINOMIAL); }
  | ID_POW open expression ',' expression close { OP(POW); }
  | ID_CONCAT open expression ',' expression close { OP(CONCAT); }
  | ID_SUBSTR open expression ',' expression ',' expression close { OP(SUBSTR); }
  | name ID_BRACE_OPEN lookup_expression ID_BRACE_CLOSE lookup { INC(); INC(); OP(LOOKUP); }
  | value
  ;

lookup
  : %empty
  | name ID_BRACE_OPEN lookup_expression ID_BRACE_CLOSE lookup { INC(); INC(); }
  | name { INC(); }
  ;

lookup_expression
  : expression
  ;

name
  : ID_STRING { BUILD(builder().processVariable(*$1)); }
  ;

variable_list
  : variable extension { INC(); }
  ;

variable
  : ID_STRING ID_EQ vardef { BUILD(builder().processVariable(*$1)); OP(VARDEF); }
  ;

vardef
  : regex { INC(); }
  | ID_BRACE_OPEN param_list ID_BRACE_CLOSE
  ;

extension
  : ',' variable_list
  | ID_COLON bool_expression { INC(); }
  | ID_COLON pattern ID_COLON bool_expression { INC(); INC(); }
  ;

pattern
  : ID_EQUAL_SUFFIX ID_BRACE_OPEN suffix_definitions ID_BRACE_CLOSE { OP(EQUAL_SUFFIX); }
  ;

suffix_definitions
  : suffix ',' suffix_definitions { INC(); }
  | suffix { INC(); }
  ;

suffix
  : ID_STRING ID_COLON ID_INTEGER {
      BUILD(builder().processVariable(*$1));
      BUILD(builder().processInteger($3));
      OP(SUFFIX);
    }
  ;

bool_expression
  : bool_expression ID_OR bool_expression { OP(OR); }
  | bool_expression ID_AND bool_expression { OP(AND); }
  | open bool_expression close
  | proposition
  ;

proposition
  : value ID_EQ value { OP(EQ); }
  ;

param_list
  : param_expression ',' param_list { INC(); }
  | param_expression { INC(); }
  ;

param_expression
  : expression
  | regex
  ;

regex
  : ID_REGEX { BUILD(builder().processRegex($1->substr(2, $1->size() - 4))); }
  ;

value
  : ID_STRING { BUILD(builder().processVariable(*$1)); }
  | ID_DOUBLE { BUILD(builder().processReal($1)); }
  | ID_INTEGER { BUILD(builder().processInteger($1)); }
  | ID_QSTRING { BUILD(builder().processString(*$1)); }
  | ID_DERIVATIVE { BUILD(builder().processVariable("d")); }
  | ID_DERIVATIVE_TWO { BUILD(builder().processVariable("d2")); }
  ;

/* A bracket or an operator whose operand follows it opens one level of
   nesting, the token read last: the state after it reduces this at once. */
open
  : '(' { DEEPER(); }
  ;

close
  : ')' { SHALLOWER(); }
  ;

deeper
  : %empty { DEEPER(); }
  ;

%%

/* Every error names the whole text and the position. A plain syntax error
 * says nothing more; any other message (a builder's reason, or the parser's
 * stack limit, which only deep nesting reaches) follows the position. */
void function_error(const char* message, ...) {
  std::string reason = message ? message : "";
  if (reason == "syntax error") reason.clear();
  if (reason == "memory exhausted") reason = quor::aux::nestingTooDeep();
  try {
    function_first_error.record(std::make_exception_ptr(
        quor::functions::ParseException(QUOR_ORIGIN, quor::functions::function,
                                        static_cast<unsigned>(quor::functions::function_CharNr),
                                        reason)));
  } catch (...) {
    function_first_error.record(std::current_exception());
  }
}
