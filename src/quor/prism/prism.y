/* The continuous-time subset of the PRISM modelling language, read into a
 * stochastic net: constants become net constants, module variables places,
 * each alternative of a command one transition with the command's guard as
 * conditions and the alternative's updates as update arcs. Every expression
 * is kept as text (the texts of its tokens with nothing between them) and
 * never evaluated.
 *
 * The grammar decides every choice on the next token alone:
 *   - an expression takes every expression token that follows;
 *   - a comparison's expression stops before "->", so "->" ends a guard;
 *   - the first ".." after the first token of a range's low bound separates
 *     the bounds;
 *   - in an update, a name right after "=" is read as a name and a "+" or
 *     "-" after it (or right after "=") as the operator; the value takes at
 *     least one token, even a ")"; a ")" ends the update only when ";", "&"
 *     or "+" follows it, which the update_open/update_close pair expresses
 *     without a second token of lookahead;
 *   - after "->" and after "+" between alternatives an expression token
 *     starts a rate, anything else an alternative without rate ("true").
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
#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/exc/exc.h>

#include <exception>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quor::andl;

// One alternative of the command being read.
struct Alternative {
  std::string rate;
  std::vector<std::shared_ptr<Update>> updates;
};

// The command being read. Commands do not nest: it is cleared after every
// command and at the start of every parse.
struct CommandState {
  std::vector<std::shared_ptr<Condition>> guard;
  std::vector<std::shared_ptr<Update>> updates;  // of the alternative being read
  std::vector<Alternative> alternatives;

  void clear() {
    guard.clear();
    updates.clear();
    alternatives.clear();
  }
};

CommandState command;

// The transitions this parse handed to a builder that is not the net
// builder, which cannot be asked for its net.
std::size_t transitionsAdded = 0;

prism_span one(std::size_t index) { return prism_span{index, index + 1}; }

std::string text(std::size_t b, std::size_t e) {
  std::string out;
  for (std::size_t i = b; i < e; ++i) out += prism_tokens[i].text;
  return out;
}

std::string text(prism_span s) { return text(s.b, s.e); }

bool present(prism_span s) { return s.b != s.e; }

void addConstant(int type, std::size_t name, prism_span value) {
  auto c = std::make_shared<Constant>();
  c->type_ = static_cast<ConstantType>(type);
  c->name_ = prism_tokens[name].text;
  c->group_ = prism_builder->lastRegisteredGroup();
  if (present(value)) c->values_.push_back(text(value));
  prism_builder->addConstant(std::move(c));
}

void addPlace(std::size_t name, prism_span marking) {
  auto p = std::make_shared<Place>();
  p->type_ = PlType::NONE;
  p->name_ = prism_tokens[name].text;
  p->marking_ = present(marking) ? text(marking) : std::string("0");
  prism_builder->addPlace(std::move(p));
}

// Comparison codes of cmp_op: the condition kind, and whether the bound is
// raised by one so that an integer comparison keeps its meaning.
enum Comparison { CMP_EQ, CMP_LT, CMP_LE, CMP_GE, CMP_GT, CMP_NE };

void addCondition(std::size_t name, int op, prism_span value) {
  auto c = std::make_shared<Condition>();
  c->place_ = prism_tokens[name].text;
  std::string const v = text(value);
  switch (op) {
    case CMP_EQ:
      c->type_ = CondType::EQUAL;
      c->value_ = v;
      break;
    case CMP_LT:
      c->type_ = CondType::LESS;
      c->value_ = v;
      break;
    case CMP_LE:
      c->type_ = CondType::LESS;
      c->value_ = "(" + v + ")+1";
      break;
    case CMP_GE:
      c->type_ = CondType::GREATER_EQUAL;
      c->value_ = v;
      break;
    default:  // CMP_GT; "!=" never gets here
      c->type_ = CondType::GREATER_EQUAL;
      c->value_ = "(" + v + ")+1";
      break;
  }
  command.guard.push_back(std::move(c));
}

// Whether a "+" or "-" stands in [b, e) outside every parenthesis opened
// there: then "x - e" is not "x - (e)".
bool hasTopLevelSign(std::size_t b, std::size_t e) {
  long depth = 0;
  for (std::size_t i = b; i < e; ++i) {
    int const code = prism_tokens[i].code;
    if (code == '(') ++depth;
    if (code == ')') --depth;
    if (depth <= 0 && (code == '+' || code == '-')) return true;
  }
  return false;
}

// The update of `target` whose right-hand side is the tokens [b, e). Only
// the variable's own name followed by "+" e, or by "-" e where e has no sign
// of its own at the top, is a change by e; everything else assigns the whole
// right-hand side, which is what the variable's new value is.
void addUpdate(std::size_t target, std::size_t b, std::size_t e) {
  auto u = std::make_shared<Update>();
  u->place_ = prism_tokens[target].text;
  u->type_ = UpdateType::ASSIGN;
  u->op_ = '=';
  u->value_ = text(b, e);
  bool const ownName = e - b >= 3 && prism_tokens[b].code == PRISM_T_NAME &&
                       prism_tokens[b].text == u->place_;
  if (ownName) {
    int const op = prism_tokens[b + 1].code;
    if (op == '+') {
      u->type_ = UpdateType::INCREASE;
      u->op_ = '+';
      u->value_ = text(b + 2, e);
    } else if (op == '-' && !hasTopLevelSign(b + 2, e)) {
      u->type_ = UpdateType::DECREASE;
      u->op_ = '-';
      u->value_ = text(b + 2, e);
    }
  }
  command.updates.push_back(std::move(u));
}

void addAlternative(std::string rate) {
  command.alternatives.push_back(Alternative{std::move(rate), std::move(command.updates)});
  command.updates.clear();
}

std::size_t transitionCount() {
  if (auto* nb = dynamic_cast<simple_net_builder*>(prism_builder)) {
    auto const net = nb->get();
    return net && net->transitions_ ? net->transitions_->size() : 0;
  }
  return transitionsAdded;
}

// One transition per alternative, named after the label (or "T") and a
// running number: the net's transition count for "T", the label's own count
// otherwise.
void addTransitions(prism_span label) {
  std::string const base = present(label) ? text(label) : std::string("T");
  unsigned first;
  if (present(label)) {
    unsigned& next = unique_names[base];
    first = next;
    next = first + static_cast<unsigned>(command.alternatives.size());
  } else {
    first = static_cast<unsigned>(transitionCount());
  }
  unsigned i = 0;
  for (Alternative& alt : command.alternatives) {
    auto conditions = std::make_unique<ConditionList>(command.guard.begin(), command.guard.end());
    auto updates = std::make_unique<UpdateList>(alt.updates.begin(), alt.updates.end());
    auto t = std::make_shared<Transition>(TrType::NONE, base + "_" + std::to_string(first + i), "",
                                          conditions.release(), updates.release(), alt.rate);
    prism_builder->addTransition(std::move(t));
    ++transitionsAdded;
    ++i;
  }
  command.clear();
}

}  // namespace

void prism_grammar_reset() {
  command.clear();
  transitionsAdded = 0;
}

/* Runs builder work; an exception it raises becomes the parse's error. */
#define BUILD(stmt)                                                          \
  do {                                                                       \
    try {                                                                    \
      stmt;                                                                  \
    } catch (...) {                                                          \
      quor::prism::detail::recordError(std::current_exception());           \
      YYABORT;                                                               \
    }                                                                        \
  } while (0)

/* A construct this reader does not support: reported at the token just read. */
#define UNSUPPORTED(what)                                                    \
  do {                                                                       \
    prism_error(what " not supported");                                     \
    YYABORT;                                                                 \
  } while (0)

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%define api.prefix {prism_}
%define api.token.prefix {PRISM_T_}
%define parse.error simple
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
/* A character outside the language: no rule takes it. */
%token <index> UNKNOWN
%token <index> ';' '{' '}' ',' ':' '=' '(' ')' '[' ']' '.' '&' '!' '~' '-' '+' '*' '/' '%'
%token <index> '<' '>' '^' '|' '?' '@' '#' '\''

%nterm <code> constant_type cmp_op
%nterm <span> expr cexpr low opt_init variable_type opt_label
%nterm <index> e_misc e_tok e_no_arrow e_no_dotdot e_no_eq e_no_rparen e_no_rparen_plus
%nterm <index> e_no_sign e_no_name_sign
%nterm <index> update_close

%start model

%%

model
  : model_type items
      {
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
  | items item
  ;

item
  : constant
  | module
  | init_block
  | REWARDS { UNSUPPORTED("rewards"); }
  | GLOBAL { UNSUPPORTED("global"); }
  | LABEL { UNSUPPORTED("label"); }
  | FORMULA { UNSUPPORTED("formula"); }
  ;

constant
  : CONST constant_type NAME ';' { BUILD(addConstant($2, $3, prism_span{0, 0})); }
  | CONST constant_type NAME '=' expr ';' { BUILD(addConstant($2, $3, $5)); }
  ;

constant_type
  : INT { $$ = static_cast<int>(ConstantType::INT); }
  | DOUBLE { $$ = static_cast<int>(ConstantType::DOUBLE); }
  | BOOL { $$ = static_cast<int>(ConstantType::INT); }
  ;

module
  : MODULE NAME module_body ENDMODULE
  | MODULE NAME '=' NAME '[' renamings ']' ENDMODULE { UNSUPPORTED("module renaming"); }
  ;

renamings
  : renaming
  | renamings ',' renaming
  ;

renaming
  : NAME '=' NAME
  ;

module_body
  : %empty
  | module_body variable
  | module_body command
  ;

variable
  : NAME ':' variable_type ';' { BUILD(addPlace($1, $3)); }
  ;

/* The initial marking; empty for "0". */
variable_type
  : '[' low DOTDOT expr ']' opt_init { $$ = present($6) ? $6 : $2; }
  | INT opt_init { $$ = $2; }
  | BOOL opt_init { $$ = $2; }
  ;

opt_init
  : %empty { $$ = prism_span{0, 0}; }
  | INIT expr { $$ = $2; }
  ;

low
  : e_tok { $$ = one($1); }
  | low e_no_dotdot { $$ = prism_span{$1.b, $2 + 1}; }
  ;

init_block
  : INIT init_first '=' expr ENDINIT { UNSUPPORTED("multiple initial states"); }
  ;

init_first
  : e_tok
  | init_first e_no_eq
  ;

command
  : '[' opt_label ']' guard ARROW alternatives ';' { BUILD(addTransitions($2)); }
  ;

opt_label
  : %empty { $$ = prism_span{0, 0}; }
  | NAME { $$ = one($1); }
  ;

guard
  : comparison
  | guard '&' comparison
  ;

comparison
  : NAME cmp_op cexpr
      {
        if ($2 == CMP_NE) UNSUPPORTED("!=");
        BUILD(addCondition($1, $2, $3));
      }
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
  | cexpr e_no_arrow { $$ = prism_span{$1.b, $2 + 1}; }
  ;

alternatives
  : alternative
  | alternatives '+' alternative
  ;

alternative
  : TRUE { BUILD(addAlternative("1")); }
  | expr ':' TRUE { BUILD(addAlternative(text($1))); }
  | expr ':' updates { BUILD(addAlternative(text($1))); }
  ;

updates
  : update
  | updates '&' update
  ;

update
  : '(' NAME '\'' '=' update_rhs update_close { BUILD(addUpdate($2, $4 + 1, $6)); }
  ;

/* The head of the right-hand side, up to and including the value's first
 * token. */
update_rhs
  : NAME '+' e_tok
  | NAME '-' e_tok
  | NAME e_no_sign
  | '+' e_tok
  | '-' e_tok
  | e_no_name_sign
  ;

/* The rest of the value with no ")" pending, ... */
update_open
  : %empty
  | update_open e_no_rparen
  | update_close e_no_rparen_plus
  ;

/* ... and with a ")" that ends the update unless more of the value follows;
 * its value is the position of that ")". */
update_close
  : update_open ')' { $$ = $2; }
  | update_close ')' { $$ = $2; }
  ;

expr
  : e_tok { $$ = one($1); }
  | expr e_tok { $$ = prism_span{$1.b, $2 + 1}; }
  ;

/* Expression tokens, whole and without the ones each context keeps for
 * itself. */
e_misc
  : NUMBER | '*' | '/' | '%' | '^' | ',' | '.' | '(' | '{' | '}' | '<' | '>'
  | ANDAND | OROR | LE | GE | EQEQ | NE
  ;

e_tok
  : e_misc | NAME | '+' | '-' | ')' | '=' | ARROW | DOTDOT
  ;

e_no_arrow
  : e_misc | NAME | '+' | '-' | ')' | '=' | DOTDOT
  ;

e_no_dotdot
  : e_misc | NAME | '+' | '-' | ')' | '=' | ARROW
  ;

e_no_eq
  : e_misc | NAME | '+' | '-' | ')' | ARROW | DOTDOT
  ;

e_no_rparen
  : e_misc | NAME | '+' | '-' | '=' | ARROW | DOTDOT
  ;

e_no_rparen_plus
  : e_misc | NAME | '-' | '=' | ARROW | DOTDOT
  ;

e_no_sign
  : e_misc | NAME | ')' | '=' | ARROW | DOTDOT
  ;

e_no_name_sign
  : e_misc | ')' | '=' | ARROW | DOTDOT
  ;

%%

/* The reason comes from the generated parser ("syntax error", "memory
 * exhausted") or from a rule; the position is that of the token read last. */
void prism_error(const char* reason, ...) {
  quor::prism::detail::recordError(std::make_exception_ptr(quor::exc::ParseExc(
      QUOR_ORIGIN, "PRISM: Parse error on the line " + std::to_string(prism_LineNr) +
                       " column " + std::to_string(prism_column) + " near \"" +
                       prism_near_text() + "\"\n" + reason + "\n")));
}
