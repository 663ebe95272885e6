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

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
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
  | ID_BIOMASS '(' expression ')' { OP(BIOMASS); }
  | ID_BIOLEVEL '(' expression ')' { OP(BIOLEVEL); }
  | ID_SCHEDULED '(' expression ',' expression ',' expression ')' { OP(SCHEDULED); }
  | ID_LINLOG '(' expression ')' { OP(LINLOG); }
  | ID_NLINLOG '(' expression ')' { OP(NLINLOG); }
  | expression
  ;

expression
  : expression ID_ADD expression { OP(ADD); }
  | expression ID_MINUS expression { OP(MINUS); }
  | expression ID_MUL expression { OP(MUL); }
  | expression ID_DIV expression { OP(DIV); }
  | expression ID_MOD expression { OP(MOD); }
  | expression ID_POW_CH expression { OP(POW); }
  | '(' expression ')'
  | ID_MINUS expression %prec UMINUS { OP(UMINUS); }
  | function_or_value
  ;

function_or_value
  : ID_SQR '(' expression ')' { OP(SQR); }
  | ID_FLOOR '(' expression ')' { OP(FLOOR); }
  | ID_CEIL '(' expression ')' { OP(CEIL); }
  | ID_SQRT '(' expression ')' { OP(SQRT); }
  | ID_TAN '(' expression ')' { OP(TAN); }
  | ID_ATAN '(' expression ')' { OP(ATAN); }
  | ID_ASIN '(' expression ')' { OP(ASIN); }
  | ID_SIN '(' expression ')' { OP(SIN); }
  | ID_ABS '(' expression ')' { OP(ABS); }
  | ID_COS '(' expression ')' { OP(COS); }
  | ID_ACOS '(' expression ')' { OP(ACOS); }
  | ID_LOG '(' expression ')' { OP(LOG); }
  | ID_LOG10 '(' expression ')' { OP(LOG10); }
  | ID_EXP '(' expression ')' { OP(EXP); }
  | ID_PRED '(' expression ')' { OP(PRED); }
  | ID_SUCC '(' expression ')' { OP(SUCC); }
  | ID_DERIVATIVE '(' expression ')' { OP(DERIVATIVE); }
  | ID_DERIVATIVE_TWO '(' expression ')' { OP(DERIVATIVE2); }
  | ID_LENGTH '(' expression ')' { OP(LENGTH); }
  | ID_MIN '(' param_list ')' { OP(MIN); }
  | ID_MAX '(' param_list ')' { OP(MAX); }
  | ID_SUM '(' param_list ')' { OP(SUM); }
  | ID_PROD '(' param_list ')' { OP(PROD); }
  | ID_HASH '(' param_list ')' { OP(HASH); }
  | ID_COUNTXY '(' param_list ')' { OP(COUNTXY); }
  | ID_MOVE2DGRID '(' param_list ')' { OP(MOVE2DGRID); }
  | ID_STRING '(' param_list ')' { BUILD(builder().processFunctionTemplate(*$1)); }
  | ID_COUNT '(' variable_list ')' { OP(COUNT); }
  | ID_BINOMIAL '(' expression ',' expression ')' { OP(BINOMIAL); }
  | ID_POW '(' expression ',' expression ')' { OP(POW); }
  | ID_CONCAT '(' expression ',' expression ')' { OP(CONCAT); }
  | ID_SUBSTR '(' expression ',' expression ',' expression ')' { OP(SUBSTR); }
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
  | '(' bool_expression ')'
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

%%

/* Every error names the whole text and the position. A plain syntax error
 * says nothing more; any other message (a builder's reason, or the parser's
 * stack limit, which only deep nesting reaches) follows the position. */
void function_error(const char* message, ...) {
  std::string reason = message ? message : "";
  if (reason == "syntax error") reason.clear();
  if (reason == "memory exhausted") reason = "nesting too deep";
  try {
    function_first_error.record(std::make_exception_ptr(
        quor::functions::ParseException(QUOR_ORIGIN, quor::functions::function,
                                        static_cast<unsigned>(quor::functions::function_CharNr),
                                        reason)));
  } catch (...) {
    function_first_error.record(std::current_exception());
  }
}
