/* The continuous-time subset of the PRISM modelling language, read into a
 * stochastic net: constants become net constants, module variables places,
 * commands transitions (prism_model.h says how). Every expression is kept as
 * text (the texts of its tokens with nothing between them) and never
 * evaluated.
 *
 * The grammar decides every choice on the next token alone:
 *   - an expression takes every expression token that follows;
 *   - a comparison's expression stops before "->", so "->" ends a guard;
 *     inside a parenthesised part of a guard it also stops before the ")"
 *     that closes that part;
 *   - the first ".." after the first token of a range's low bound separates
 *     the bounds, and any later one belongs to the high bound;
 *   - an update's value is balanced: the ")" that closes the update is the
 *     first one that no "(" of the value opened;
 *   - after "->" and after "+" between alternatives, "(" with a name and a
 *     prime after it starts an update (rate 1), any other expression token
 *     a rate, "true" an alternative without updates.
 *
 * Constructs outside the subset are refused where they are met, with a
 * reason that names them; a reward structure describes measures, not the
 * chain, and is skipped whole.
 *
 * Errors never leave prism_parse as exceptions: the first one is recorded
 * and the parse aborted, so that the parser frees its stacks; the reader
 * throws the recorded exception. */

%require "3.6"

%code requires {
#include <cstddef>

#include "quor/prism/prism_state.h"
}

%code {
#include <quor/auxi/memory.h>
#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/exc/exc.h>

#include <exception>
#include <string>

#include "quor/prism/prism_model.h"

namespace {

using namespace quor::andl;
using namespace quor::prism::detail;

prism_span one(std::size_t index) { return prism_span{index, index + 1}; }

prism_span none() { return prism_span{0, 0}; }

bool present(prism_span s) { return s.b != s.e; }

quor::exc::ParseExc parseError(int line, int column, std::string const& near,
                               std::string const& reason) {
  return quor::exc::ParseExc(QUOR_ORIGIN, "PRISM: Parse error on the line " + std::to_string(line) +
                                              " column " + std::to_string(column) + " near \"" +
                                              near + "\"\n" + reason + "\n");
}

/* A construct refused at the token `at`, which may lie before the one read
 * last. */
void refuseAt(std::size_t at, std::string const& reason) {
  prism_first_error.record(std::make_exception_ptr(errorAt(at, reason)));
}

/* The tokens whose texts run together into one name or number when nothing
 * separates them: names (and the keywords spelled as names that an
 * expression holds), numbers, and the single "." that is part of a number
 * written around it ("1. 5", "1 .5"). An operator such as ".." is no part
 * of a name or number: "M .. 9" joins as "M..9", which reads back as the
 * same three tokens. */
bool formsWords(int code) {
  return code == PRISM_T_NAME || code == PRISM_T_NUMBER || code == PRISM_T_MIN ||
         code == PRISM_T_MAX || code == '.';
}

/* Whether the token `next` continues an expression that ends with the token
 * `last` across something its text leaves out (blanks, a line end, a
 * comment) where the two texts would run together into one name or number:
 * "1 0" is not 10, "r 2" not the constant r2. */
bool splitWord(std::size_t last, std::size_t next) {
  prism_token const& a = prism_tokens[last];
  prism_token const& b = prism_tokens[next];
  return b.gap && formsWords(a.code) && formsWords(b.code);
}

}  // namespace

quor::exc::ParseExc quor::prism::detail::errorAt(std::size_t token, std::string const& reason) {
  prism_token const& t = prism_tokens[token];
  return parseError(t.line, t.column, t.text, reason);
}

quor::exc::ParseExc quor::prism::detail::errorAt(int line, int column, std::string const& text,
                                                 std::string const& reason) {
  return parseError(line, column, text, reason);
}

/* Forgets the tokens read so far but the look-ahead, if one has been read:
 * called where the model has recorded what it needs of them and no value
 * on the parser's stack is used again. */
#define TOKENS_DONE() prism_tokens.keepLast(yychar == PRISM_T_PRISM_EMPTY ? 0 : 1)

/* Runs builder work; an exception it raises becomes the parse's error. */
#define BUILD(stmt)                                                          \
  do {                                                                       \
    try {                                                                    \
      stmt;                                                                  \
    } catch (...) {                                                          \
      prism_first_error.record(std::current_exception());                    \
      YYABORT;                                                               \
    }                                                                        \
  } while (0)

/* A construct this reader does not support: reported at the token just read. */
#define UNSUPPORTED(what)                                                    \
  do {                                                                       \
    prism_error(what " not supported");                                     \
    YYABORT;                                                                 \
  } while (0)

/* Joining the token `next` to an expression that ends with the token
 * `last`: two names or numbers that blanks alone separate are refused at
 * the second one. */
#define JOIN(last, next)                                                     \
  do {                                                                       \
    if (splitWord(last, next))                                               \
      REFUSE_AT(next, "a name or number must not follow another one with "   \
                      "only blanks or a comment between them");              \
  } while (0)

/* Reported at the token `at`. Building the reason may fail too. */
#define REFUSE_AT(at, reason)                                                \
  do {                                                                       \
    BUILD(refuseAt(at, reason));                                             \
    YYABORT;                                                                 \
  } while (0)

/* Room for kMaxNesting parentheses in updates and guards, three states
 * each, with the states around them (openNesting refuses deeper ones). */
#define YYINITDEPTH 200
#define YYMAXDEPTH (3 * quor::prism::detail::kMaxNesting + 200)
// The parser's stack, counted against the memory cap: past it the stack
// does not grow and the parse ends as "memory exhausted", which
// parse_session::run turns into the memory error.
#define YYMALLOC quor::aux::allocate
#define YYFREE quor::aux::release
}

%define api.prefix {prism_}
%define api.token.prefix {PRISM_T_}
%define parse.error simple
/* A reduction happens only on a token that may follow it (or without one
 * where nothing else is possible), so that a refusal in a rule's action
 * never stands in for the syntax error of the token after it. */
%define lr.default-reduction consistent
%expect 0

%union {
  std::size_t index;  // a token: its position in prism_tokens
  prism_span span;    // an expression: a run of tokens, empty when absent
  int code;           // a kind chosen by a rule
}

%token <index> A BOOL CLOCK CONST CTMC C DOUBLE DTMC E ENDINIT ENDINVARIANT ENDMODULE
%token <index> ENDREWARDS ENDSYSTEM FALSE FORMULA FILTER FUNC F GLOBAL G INIT INVARIANT I INT
%token <index> LABEL MAX MDP MIN MODULE X NONDETERMINISTIC PMAX PMIN P PROBABILISTIC PROB PTA
%token <index> RATE REWARDS RMAX RMIN R S STOCHASTIC SYSTEM TRUE U W
%token <index> NAME NUMBER DOTDOT ARROW ANDAND OROR LE GE EQEQ NE
/* A character outside the language: no rule takes it, except in the
 * skipped reward structures. */
%token <index> UNKNOWN
%token <index> ';' '{' '}' ',' ':' '=' '(' ')' '[' ']' '.' '&' '!' '~' '-' '+' '*' '/' '%'
%token <index> '<' '>' '^' '|' '?' '@' '#' '\''

%nterm <code> constant_type cmp_op
%nterm <span> expr cexpr low opt_init variable_type opt_label bal bal_item gbal gbal_item
%nterm <span> rate long_rate rate_head
%nterm <index> e_base e_tok e_no_arrow e_no_dotdot e_no_eq e_no_lparen e_no_name b_tok g_tok
%nterm <index> boolean

%start model

%%

model
  : model_type items
      {
        BUILD(finishModel());
        BUILD(prism_builder->setType(NetType::SPN));
        BUILD(prism_builder->setName("prism"));
        unique_names.clear();
      }
  ;

model_type
  : CTMC
  | DTMC { UNSUPPORTED("dtmc"); }
  | MDP { UNSUPPORTED("mdp"); }
  | PTA { UNSUPPORTED("pta"); }
  ;

items
  : %empty
  | items item { TOKENS_DONE(); }
  ;

item
  : constant
  | module
  | init_block
  | rewards_block
  | GLOBAL { UNSUPPORTED("global"); }
  | LABEL { UNSUPPORTED("label"); }
  | FORMULA { UNSUPPORTED("formula"); }
  ;

/* "true" and "false" as values: boolean variables are not supported. The
 * rules that end in a boolean are reduced as soon as it has been read. */
boolean
  : TRUE
  | FALSE
  ;

constant
  : CONST constant_type NAME ';' { BUILD(addConstant($2, $3, none())); }
  | CONST constant_type NAME '=' expr ';' { BUILD(addConstant($2, $3, $5)); }
  | CONST constant_type NAME '=' boolean
      { REFUSE_AT($5, "boolean value " + prism_tokens[$5].text + " not supported"); }
  ;

constant_type
  : INT { $$ = static_cast<int>(ConstantType::INT); }
  | DOUBLE { $$ = static_cast<int>(ConstantType::DOUBLE); }
  | BOOL { $$ = static_cast<int>(ConstantType::INT); }
  ;

module
  : MODULE NAME { BUILD(beginModule($2)); } module_body ENDMODULE
  | MODULE NAME '=' NAME '[' renamings ']' ENDMODULE { BUILD(addRenamedModule($2, $4, $8)); }
  ;

renamings
  : renaming
  | renamings ',' renaming
  ;

renaming
  : NAME '=' NAME { BUILD(addRenaming($1, $3)); }
  ;

module_body
  : %empty
  | module_body variable { TOKENS_DONE(); }
  | module_body command { TOKENS_DONE(); }
  ;

variable
  : NAME ':' variable_type ';' { BUILD(addVariable($1, $3)); }
  ;

/* The initial marking; empty for "0". The high bound is dropped; any ".."
 * after the one that ends the low bound is part of it ("[0..N..2]"). */
variable_type
  : '[' low DOTDOT expr ']' opt_init { $$ = present($6) ? $6 : $2; }
  | INT opt_init { $$ = $2; }
  | BOOL opt_init { $$ = $2; }
  ;

opt_init
  : %empty { $$ = none(); }
  | INIT expr { $$ = $2; }
  | INIT boolean
      { REFUSE_AT($2, "boolean value " + prism_tokens[$2].text + " not supported"); }
  ;

low
  : e_tok { $$ = one($1); }
  | low e_no_dotdot { JOIN($1.e - 1, $2); $$ = prism_span{$1.b, $2 + 1}; }
  ;

init_block
  : INIT init_first '=' expr ENDINIT { UNSUPPORTED("multiple initial states"); }
  ;

init_first
  : e_tok
  | init_first e_no_eq
  ;

/* Skipped whole: "rewards", anything but "endrewards", "endrewards". */
rewards_block
  : REWARDS reward_body ENDREWARDS
  ;

reward_body
  : %empty
  | reward_body reward_tok { TOKENS_DONE(); }
  ;

reward_tok
  : A | BOOL | CLOCK | CONST | CTMC | C | DOUBLE | DTMC | E | ENDINIT | ENDINVARIANT
  | ENDMODULE | ENDSYSTEM | FALSE | FORMULA | FILTER | FUNC | F | GLOBAL | G | INIT
  | INVARIANT | I | INT | LABEL | MAX | MDP | MIN | MODULE | X | NONDETERMINISTIC | PMAX
  | PMIN | P | PROBABILISTIC | PROB | PTA | RATE | REWARDS | RMAX | RMIN | R | S | STOCHASTIC
  | SYSTEM | TRUE | U | W | NAME | NUMBER | DOTDOT | ARROW | ANDAND | OROR | LE | GE | EQEQ
  | NE | UNKNOWN | ';' | '{' | '}' | ',' | ':' | '=' | '(' | ')' | '[' | ']' | '.' | '&'
  | '!' | '~' | '-' | '+' | '*' | '/' | '%' | '<' | '>' | '^' | '|' | '?' | '@' | '#' | '\''
  ;

command
  : '[' opt_label ']' guard ARROW alternatives ';' { BUILD(addCommand($2)); }
  ;

opt_label
  : %empty { $$ = none(); }
  | NAME { $$ = one($1); }
  ;

/* A guard is a conjunction of comparisons of a variable with an
 * expression; parentheses may group them, "true" adds nothing. */
guard
  : g_atom
  | guard '&' g_atom
  | guard disjunction
  ;

g_atom
  : comparison
  | TRUE
  | '(' p_guard ')'
  | refused_atom
  ;

comparison
  : NAME cmp_op cexpr
      {
        if ($2 == CMP_NE) UNSUPPORTED("!=");
        BUILD(addComparison($1, $2, $3));
      }
  ;

/* Inside parentheses a comparison's expression ends at the ")" that closes
 * them. */
p_guard
  : p_atom
  | p_guard '&' p_atom
  | p_guard disjunction
  ;

p_atom
  : NAME cmp_op gbal
      {
        if ($2 == CMP_NE) UNSUPPORTED("!=");
        BUILD(addComparison($1, $2, $3));
      }
  | TRUE
  | '(' p_guard ')'
  | refused_atom
  ;

/* What a guard of this subset cannot hold: the net's conditions compare one
 * place with a value, and there is no "or" and no "not". */
refused_atom
  : negation
  | FALSE { UNSUPPORTED("false as a guard"); }
  | NAME { REFUSE_AT($1, "boolean variable as a guard not supported"); }
  | NAME arith_op { UNSUPPORTED("expression on the left of a comparison"); }
  | NUMBER { UNSUPPORTED("expression on the left of a comparison"); }
  ;

negation
  : '!' { UNSUPPORTED("negation (!)"); }
  ;

disjunction
  : '|' { UNSUPPORTED("disjunction (|)"); }
  ;

arith_op
  : '+' | '-' | '*' | '/' | '%' | '^'
  ;

cmp_op
  : '=' { $$ = CMP_EQ; }
  | '<' { $$ = CMP_LT; }
  | LE { $$ = CMP_LE; }
  | GE { $$ = CMP_GE; }
  | '>' { $$ = CMP_GT; }
  | NE { $$ = CMP_NE; }
  ;

cexpr
  : e_no_arrow { $$ = one($1); }
  | cexpr e_no_arrow { JOIN($1.e - 1, $2); $$ = prism_span{$1.b, $2 + 1}; }
  ;

alternatives
  : alternative
  | alternatives '+' alternative
  ;

alternative
  : TRUE { BUILD(addAlternative(none())); }
  | rate ':' TRUE { BUILD(addAlternative($1)); }
  | rate ':' updates { BUILD(addAlternative($1)); }
  | updates { BUILD(addAlternative(none())); }
  ;

/* A rate is an expression, except that "(" followed by a name and a prime
 * starts an update instead; "(" alone is a rate only right before ":". */
rate
  : '(' { $$ = one($1); }
  | long_rate
  ;

long_rate
  : rate_head
  | long_rate e_tok { JOIN($1.e - 1, $2); $$ = prism_span{$1.b, $2 + 1}; }
  ;

rate_head
  : e_no_lparen { $$ = one($1); }
  | '(' NAME { $$ = prism_span{$1, $2 + 1}; }
  | '(' e_no_name { $$ = prism_span{$1, $2 + 1}; }
  ;

updates
  : update
  | updates '&' update
  ;

update
  : '(' NAME '\'' '=' bal ')' { BUILD(addUpdate($2, $5)); }
  ;

/* A non-empty expression whose parentheses are balanced. */
bal
  : bal_item
  | bal bal_item { if (present($2)) JOIN($1.e - 1, $2.b); $$ = prism_span{$1.b, $2.e}; }
  ;

bal_item
  : b_tok { $$ = one($1); }
  | '(' ')' { $$ = prism_span{$1, $2 + 1}; }
  | '(' { BUILD(openNesting($1)); } bal ')' { closeNesting(); $$ = prism_span{$1, $4 + 1}; }
  | negation { $$ = none(); }
  | boolean { REFUSE_AT($1, "boolean value " + prism_tokens[$1].text + " not supported"); }
  | disjunction { $$ = none(); }
  | '&' { UNSUPPORTED("conjunction (&) in a value"); }
  | '?' { UNSUPPORTED("conditional expression (?)"); }
  ;

/* The same inside a guard, where "->" can only mean that a ")" is missing. */
gbal
  : gbal_item
  | gbal gbal_item { if (present($2)) JOIN($1.e - 1, $2.b); $$ = prism_span{$1.b, $2.e}; }
  ;

gbal_item
  : g_tok { $$ = one($1); }
  | '(' ')' { $$ = prism_span{$1, $2 + 1}; }
  | '(' { BUILD(openNesting($1)); } gbal ')' { closeNesting(); $$ = prism_span{$1, $4 + 1}; }
  | negation { $$ = none(); }
  | boolean { REFUSE_AT($1, "boolean value " + prism_tokens[$1].text + " not supported"); }
  ;

expr
  : e_tok { $$ = one($1); }
  | expr e_tok { JOIN($1.e - 1, $2); $$ = prism_span{$1.b, $2 + 1}; }
  ;

/* Expression tokens, whole and without the ones each context keeps for
 * itself. */
e_base
  : NUMBER | '*' | '/' | '%' | '^' | ',' | '.' | '{' | '}' | '<' | '>'
  | ANDAND | OROR | LE | GE | EQEQ | NE | MIN | MAX
  ;

e_tok
  : e_base | NAME | '+' | '-' | '(' | ')' | '=' | ARROW | DOTDOT
  ;

e_no_arrow
  : e_base | NAME | '+' | '-' | '(' | ')' | '=' | DOTDOT
  ;

e_no_dotdot
  : e_base | NAME | '+' | '-' | '(' | ')' | '=' | ARROW
  ;

e_no_eq
  : e_base | NAME | '+' | '-' | '(' | ')' | ARROW | DOTDOT
  ;

e_no_lparen
  : e_base | NAME | '+' | '-' | ')' | '=' | ARROW | DOTDOT
  ;

e_no_name
  : e_base | '+' | '-' | '(' | ')' | '=' | ARROW | DOTDOT
  ;

b_tok
  : e_base | NAME | '+' | '-' | '=' | ARROW | DOTDOT
  ;

g_tok
  : e_base | NAME | '+' | '-' | '=' | DOTDOT
  ;

%%

/* The reason comes from the generated parser ("syntax error", "memory
 * exhausted") or from a rule; the position is that of the token read last.
 * Should building the message fail, that failure is the parse's error:
 * nothing may be thrown through the parser. */
void prism_error(const char* reason, ...) {
  try {
    std::string why = reason;
    // The stack holds every nesting allowed: running out means deeper.
    if (why == "memory exhausted") why = quor::prism::detail::kNestingTooDeep;
    prism_first_error.record(std::make_exception_ptr(
        parseError(prism_near_token().line, prism_near_token().column, prism_near_token().text,
                   why)));
  } catch (...) {
    prism_first_error.record(std::current_exception());
  }
}
