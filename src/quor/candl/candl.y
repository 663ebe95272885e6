%{
// Grammar of the CANDL net format (coloured nets). Actions build the net's
// elements and hand each one to candl_builder as soon as its entry is
// complete; the builder calls therefore follow the order of the text.
// Expressions are kept as text: a range of the scanner's token record (see
// candl_span). Colour-set definitions, the colour sets of variables, guards
// and the values of conditions and updates are syntax-checked with the
// colour-expression parser as they are read; nothing else is.
//
// No exception leaves candl_parse: an action that fails (a builder refusal,
// a colour expression the checker rejects, exhausted memory) records its
// exception and aborts the parse, and candl_error records the syntax error;
// the reader throws the recorded exception after candl_parse has returned
// and freed its stacks.
#include <quor/andl/andl_builder.h>
#include <quor/auxi/token_nesting.h>
#include <quor/andl/net.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_builder.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/exc/exc.h>

#include <cassert>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>
%}

%code requires {
#include "quor/candl/candl_state.h"
}

%require "3.6"
%define api.prefix {candl_}
%define api.token.prefix {CANDL_T_}
%define api.value.type {candl_span}
%expect 0

%token COLPN 258 COLXPN 259 COLSPN 260 COLGSPN 261 COLXSPN 262 COLCPN 263 COLHPN 264 COLTPN 265
%token INT 266 DOUBLE 267 STRING 268 ENUM 269
%token FUNCTIONS 270 CONSTANTS 271 GROUP 272 VARIABLES 273 VALUESETS 274 COLORSETS 275
%token COLORFUNCTIONS 276 PLACES 277 OBSERVERS 278 TRANSITIONS 279
%token STOCHASTIC 280 DETERMINISTIC 281 IMMEDIATE 282 SCHEDULED 283 CONTINUOUS 284
%token DISCRETE 285 COARSE 286 PLACE 287 TRANSITION 288
%token LE 289 GE 290 EQ 291 NE 292 ARROW 293 AND 294 OR 295
%token ACYCLIC 296 FIX 297 REV 298
%token IDENTIFIER 299 NUMBER 300 STRING_LITERAL 301
/* The colour-expression operator "\in", kept as it is written. */
%token IN 302

%code {
#include <quor/auxi/memory.h>

/* Room for the deepest nesting allowed (see deeper), three states a
 * bracket, with the states around it. */
#define YYMAXDEPTH (3 * quor::aux::kMaxNesting + 200)
// The parser's stack, counted against the memory cap: past it the stack
// does not grow and the parse ends as "memory exhausted", which
// parse_session::run turns into the memory error.
#define YYMALLOC quor::aux::allocate
#define YYFREE quor::aux::release

// Runs an action's statements; an exception they raise becomes the parse's
// error and aborts the parse.
#define ACT(...)                                          \
  do {                                                    \
    try {                                                 \
      __VA_ARGS__;                                        \
    } catch (...) {                                       \
      candl_first_error.record(std::current_exception()); \
      YYABORT;                                            \
    }                                                     \
  } while (0)

namespace {

using namespace quor::andl;

// What an entry collects before it is complete. Reset at the start of every
// parse and after every entry.
struct EntryState {
  std::string name;                     // the net's name, from the header
  bool flag = false;                    // {fix} / {rev}
  ConstantType constantType = ConstantType::INT;
  bool acyclic = false;
  ColorsetType colorsetType = ColorsetType::INT;
  std::vector<std::string> values;      // constant values
  std::vector<std::string> members;     // coarse members
  std::vector<std::pair<std::string, std::string>> parameters;  // colour-function parameters
  std::string guard;
  std::unique_ptr<ConditionList> conditions;
  std::unique_ptr<UpdateList> updates;
  std::string fileName;
  bool active = false;
  quor::aux::token_nesting nesting;     // levels open in the expression

  void clearEntry() {
    flag = false;
    acyclic = false;
    colorsetType = ColorsetType::INT;
    values.clear();
    members.clear();
    parameters.clear();
    guard.clear();
    conditions.reset();
    updates.reset();
  }
};

EntryState state;

std::string text(candl_span s) { return candl_tokens.substr(s.b, s.e - s.b); }

candl_span join(candl_span a, candl_span b) { return candl_span{a.b, b.e}; }

// Ends an entry: clears what it collected and the token record before the
// lookahead.
void entryDone();

// Records that an expression nests deeper than allowed, at the bracket or
// the operator read last.
void nestingTooDeep();

// Checks the syntax of a colour expression. A rejected text is reported
// with the current line on standard error; the checker's exception goes on.
// A limit of the run is no fault of the text, and its own report names the
// line.
void checkColourExpression(std::string const& expression) {
  try {
    quor::colexpr::syntax_checker checker;
    quor::colexpr::parser(checker).parse(expression);
  } catch (...) {
    quor::aux::passRunLimits();
    std::cerr << "in line : " << candl_LineNr
              << " at color expression: " << quor::aux::excerpt(expression) << "\n";
    throw;
  }
}

void addCondition(candl_span place, CondType type, candl_span value) {
  auto c = std::make_shared<Condition>();
  c->type_ = type;
  c->place_ = text(place);
  c->value_ = text(value);
  if (!state.conditions) state.conditions = std::make_unique<ConditionList>();
  state.conditions->push_back(std::move(c));
}

void addUpdate(candl_span place, UpdateType type, char op, candl_span value) {
  auto u = std::make_shared<Update>();
  u->place_ = text(place);
  u->type_ = type;
  u->op_ = op;
  u->value_ = text(value);
  if (!state.updates) state.updates = std::make_unique<UpdateList>();
  state.updates->push_back(std::move(u));
}

void setNamedValue(candl_span name, candl_span value) {
  int position = candl_builder->getValueSetPosition(text(name));
  if (position < 0) position = 0;
  auto at = static_cast<std::size_t>(position);
  if (state.values.size() <= at) state.values.resize(at + 1);
  state.values[at] = text(value);
}

// The kind defaults of the net classes apply while no header has set a kind.
void placeKindDefault() {
  if (candl_place_type != PlType::NONE) return;
  if (candl_net_type == NetType::COLCPN) candl_place_type = PlType::CONTINUOUS;
  if (candl_net_type == NetType::COLHPN) candl_place_type = PlType::DISCRETE;
}

void transitionKindDefault() {
  if (candl_trans_type != TrType::NONE) return;
  switch (candl_net_type) {
    case NetType::COLCPN:
      candl_trans_type = TrType::CONTINUOUS;
      break;
    case NetType::COLSPN:
    case NetType::COLGSPN:
    case NetType::COLXSPN:
    case NetType::COLHPN:
      candl_trans_type = TrType::STOCHASTIC;
      break;
    default:
      break;
  }
}

}  // namespace
}

%%

net
  : header '{' net_body '}'
      {
        ACT(
          candl_builder->setType(candl_net_type);
          candl_builder->setName(state.name);
        );
      }
  ;

header
  : net_kind '[' net_name ']'  { entryDone(); }
  ;

net_kind
  : COLPN    { candl_net_type = NetType::COLPN; }
  | COLXPN   { candl_net_type = NetType::COLXPN; }
  | COLSPN   { candl_net_type = NetType::COLSPN; }
  | COLGSPN  { candl_net_type = NetType::COLGSPN; }
  | COLXSPN  { candl_net_type = NetType::COLXSPN; }
  | COLCPN   { candl_net_type = NetType::COLCPN; }
  | COLHPN   { candl_net_type = NetType::COLHPN; }
  | COLTPN   { candl_net_type = NetType::COLTPN; }
  ;

/* A name is its tokens with nothing between them. */
net_name
  : %empty
  | net_name name_part  { ACT(state.name += text($2)); }
  ;

name_part : IDENTIFIER | NUMBER | '.' | '-' ;

net_body
  : functions_section constants_section colorsets_section variables_section
    colorfunctions_section places_section observers_section transitions_section coarse_section
  ;

/* functions */

functions_section
  : %empty
  | FUNCTIONS ':' function_entries
  ;

function_entries
  : %empty
  | function_entries function_entry
  ;

function_entry
  : IDENTIFIER '(' params_opt ')' '=' expression ';'
      {
        ACT(
          auto f = std::make_shared<Function>();
          f->name_ = text($1);
          f->params_ = text($3);
          f->body_ = text($6);
          addFunctionAt(*candl_builder, std::move(f), candl_LineNr);
          entryDone();
        );
      }
  ;

params_opt
  : %empty  { $$ = candl_span{0, 0}; }
  | params
  ;

params
  : IDENTIFIER
  | params ',' IDENTIFIER  { $$ = join($1, $3); }
  ;

/* constants */

constants_section
  : %empty
  | CONSTANTS ':' valuesets_opt constant_entries
  ;

valuesets_opt
  : %empty
  | VALUESETS '[' valueset_names ']'  { entryDone(); }
  ;

valueset_names
  : IDENTIFIER                     { ACT(candl_builder->registerValueSet(text($1))); }
  | valueset_names ':' IDENTIFIER  { ACT(candl_builder->registerValueSet(text($3))); }
  ;

constant_entries
  : %empty
  | constant_entries constant_entry
  ;

constant_entry
  : group_opt constant_type IDENTIFIER constant_value_opt ';'
      {
        ACT(
          auto c = std::make_shared<Constant>();
          c->type_ = state.constantType;
          c->name_ = text($3);
          c->group_ = candl_builder->lastRegisteredGroup();
          c->values_ = std::move(state.values);
          addConstantAt(*candl_builder, std::move(c), candl_LineNr);
          entryDone();
        );
      }
  ;

group_opt
  : %empty
  | IDENTIFIER ':'  { ACT(candl_builder->registerGroup(text($1))); }
  ;

constant_type
  : INT     { state.constantType = ConstantType::INT; }
  | DOUBLE  { state.constantType = ConstantType::DOUBLE; }
  ;

constant_value_opt
  : %empty
  | '=' constant_value
  ;

/* A bracketed list of exactly one non-empty value is the bracketed
   expression itself; a first element "name = value" makes a named list. */
constant_value
  : expr_nb                           { ACT(state.values.assign(1, text($1))); }
  | '[' ']'                           { ACT(state.values.assign(1, std::string())); }
  | '[' expr_nn ']'                   { ACT(state.values.assign(1, text(join($1, $3)))); }
  | '[' expr_nn ']' expression        { ACT(state.values.assign(1, text(join($1, $4)))); }
  | '[' positional_first positional_rest ']'
  | '[' named_values ']'
  ;

positional_first
  : %empty   { ACT(state.values.emplace_back()); }
  | expr_nn  { ACT(state.values.push_back(text($1))); }
  ;

positional_rest
  : ':' positional_value
  | positional_rest ':' positional_value
  ;

positional_value
  : %empty      { ACT(state.values.emplace_back()); }
  | expression  { ACT(state.values.push_back(text($1))); }
  ;

named_values
  : named_value
  | named_values ':' named_value
  ;

named_value
  : IDENTIFIER '=' expression  { ACT(setNamedValue($1, $3)); }
  ;

/* colour sets */

colorsets_section
  : %empty
  | COLORSETS ':' colorset_entries
  ;

colorset_entries
  : %empty
  | colorset_entries colorset_entry
  ;

colorset_entry
  : acyclic_opt colorset_type_opt IDENTIFIER '=' colour_expression ';'
      {
        ACT(
          auto c = std::make_shared<Colorset>(text($3), text($5), state.colorsetType);
          c->cyclic_ = !state.acyclic;
          addColorsetAt(*candl_builder, std::move(c), candl_LineNr);
          entryDone();
        );
      }
  ;

acyclic_opt
  : %empty
  | ACYCLIC  { state.acyclic = true; }
  ;

colorset_type_opt
  : %empty
  | INT     { state.colorsetType = ColorsetType::INT; }
  | ENUM    { state.colorsetType = ColorsetType::ENUM; }
  | STRING  { state.colorsetType = ColorsetType::STRING; }
  ;

/* variables */

variables_section
  : %empty
  | VARIABLES ':' variable_entries
  ;

variable_entries
  : %empty
  | variable_entries variable_entry
  ;

variable_entry
  : colour_expression ':' IDENTIFIER ';'
      {
        ACT(
          auto v = std::make_shared<Variable>();
          v->name_ = text($3);
          v->colorset_ = text($1);
          candl_builder->addVariable(std::move(v));
          entryDone();
        );
      }
  ;

/* colour functions */

colorfunctions_section
  : %empty
  | COLORFUNCTIONS ':' colorfunction_entries
  ;

colorfunction_entries
  : %empty
  | colorfunction_entries colorfunction_entry
  ;

colorfunction_entry
  : IDENTIFIER IDENTIFIER '(' colorfunction_params_opt ')' '{' expression '}' ';'
      {
        ACT(
          auto f = std::make_shared<ColorFunction>();
          f->name_ = text($2);
          f->ret_ = text($1);
          f->params_ = std::move(state.parameters);
          f->body_ = text($7);
          addColorFunctionAt(*candl_builder, std::move(f), candl_LineNr);
          entryDone();
        );
      }
  ;

colorfunction_params_opt
  : %empty
  | colorfunction_params
  ;

colorfunction_params
  : colorfunction_param
  | colorfunction_params ',' colorfunction_param
  ;

colorfunction_param
  : IDENTIFIER IDENTIFIER  { ACT(state.parameters.emplace_back(text($1), text($2))); }
  ;

/* places */

places_section
  : %empty
  | PLACES ':' place_entries
  ;

place_entries
  : %empty
  | place_entries place_entry
  ;

place_entry
  : place_kind_opt IDENTIFIER IDENTIFIER fix_opt '=' expression ';'
      {
        ACT(
          placeKindDefault();
          auto p = std::make_shared<Place>();
          p->type_ = candl_place_type;
          p->fixed_ = state.flag;
          p->name_ = text($3);
          p->marking_ = text($6);
          p->colorset_ = text($2);
          candl_builder->addPlace(std::move(p));
          entryDone();
        );
      }
  ;

place_kind_opt
  : %empty
  | DISCRETE ':'    { candl_place_type = PlType::DISCRETE; }
  | CONTINUOUS ':'  { candl_place_type = PlType::CONTINUOUS; }
  ;

fix_opt
  : %empty
  | '{' FIX '}'  { state.flag = true; }
  ;

/* observers */

observers_section
  : %empty
  | OBSERVERS ':' observer_entries
  ;

observer_entries
  : %empty
  | observer_entries observer_entry
  ;

observer_entry
  : observer_kind_opt observer_name '=' expression ';'
      {
        ACT(
          auto o = std::make_shared<Observer>();
          o->type_ = candl_observer_type;
          o->name_ = text($2);
          o->function_ = text($4);
          candl_builder->addObserver(std::move(o));
          entryDone();
        );
      }
  ;

observer_kind_opt
  : %empty
  | PLACE ':'       { candl_observer_type = ObserverType::PLACE; }
  | TRANSITION ':'  { candl_observer_type = ObserverType::TRANSITION; }
  ;

observer_name
  : IDENTIFIER  {
      if (candl_observer_type == ObserverType::UNSET) {
        candl_error("");
        YYABORT;
      }
    }
  ;

/* transitions */

transitions_section
  : %empty
  | TRANSITIONS ':' transition_entries
  ;

transition_entries
  : %empty
  | transition_entries transition_entry
  ;

transition_entry
  : transition_kind_opt transition_name transition_marks ':' conditions_opt ':' updates_opt rate_opt ';'
      {
        ACT(
          auto t = std::make_shared<Transition>(candl_trans_type, text($2), state.guard,
                                                nullptr, nullptr, text($8));
          t->conditions_ = std::move(state.conditions);
          t->updates_ = std::move(state.updates);
          t->reversible_ = state.flag;
          candl_builder->addTransition(std::move(t));
          entryDone();
        );
      }
  ;

transition_kind_opt
  : %empty
  | STOCHASTIC ':'     { candl_trans_type = TrType::STOCHASTIC; }
  | IMMEDIATE ':'      { candl_trans_type = TrType::IMMEDIATE; }
  | DETERMINISTIC ':'  { candl_trans_type = TrType::DETERMINISTIC; }
  | SCHEDULED ':'      { candl_trans_type = TrType::SCHEDULED; }
  | CONTINUOUS ':'     { candl_trans_type = TrType::CONTINUOUS; }
  ;

transition_name
  : IDENTIFIER  { transitionKindDefault(); }
  ;

/* "{rev}" and the guard share their opening brace. */
transition_marks
  : %empty
  | rev
  | guard
  | rev guard
  ;

rev
  : '{' REV '}'  { state.flag = true; }
  ;

guard
  : braced_colour_expression  { ACT(state.guard = text($1)); }
  ;

conditions_opt
  : %empty
  | conditions
  ;

conditions
  : condition
  | conditions '&' condition
  ;

condition
  : '[' IDENTIFIER '<' condition_value ']'  { ACT(addCondition($2, CondType::LESS, $4)); }
  | '[' IDENTIFIER GE condition_value ']'   { ACT(addCondition($2, CondType::GREATER_EQUAL, $4)); }
  | '[' IDENTIFIER '=' condition_value ']'  { ACT(addCondition($2, CondType::EQUAL, $4)); }
  | '[' IDENTIFIER condition_value ']'      { ACT(addCondition($2, CondType::NONE, $3)); }
  ;

/* "{}" is the empty value, which the writer writes for a condition without
   one; it is not checked. */
condition_value
  : braced_colour_expression
  | '{' '}'  { $$ = candl_span{0, 0}; }
  ;

updates_opt
  : %empty
  | updates
  ;

updates
  : update
  | updates '&' update
  ;

update
  : '[' IDENTIFIER '+' braced_colour_expression ']'
      { ACT(addUpdate($2, UpdateType::INCREASE, '+', $4)); }
  | '[' IDENTIFIER '-' braced_colour_expression ']'
      { ACT(addUpdate($2, UpdateType::DECREASE, '-', $4)); }
  | '[' IDENTIFIER '=' braced_colour_expression ']'
      { ACT(addUpdate($2, UpdateType::ASSIGN, '=', $4)); }
  ;

rate_opt
  : %empty          { $$ = candl_span{0, 0}; }
  | ':' expression  { $$ = $2; }
  ;

/* coarse nodes */

coarse_section
  : %empty
  | COARSE ':' coarse_entries
  ;

coarse_entries
  : %empty
  | coarse_entries coarse_entry
  ;

coarse_entry
  : coarse_kind_opt coarse_name coarse_members_opt ';'
      {
        ACT(
          auto c = std::make_shared<Coarse>(candl_coarse_type, text($2), state.members);
          candl_builder->addCoarse(std::move(c));
          entryDone();
        );
      }
  ;

coarse_kind_opt
  : %empty
  | PLACE ':'       { candl_coarse_type = CoarseType::PLACE; }
  | TRANSITION ':'  { candl_coarse_type = CoarseType::TRANSITION; }
  ;

coarse_name
  : IDENTIFIER  {
      if (candl_coarse_type == CoarseType::UNSET) {
        candl_error("");
        YYABORT;
      }
    }
  ;

coarse_members_opt
  : %empty
  | '=' '[' coarse_members ']'
  | '=' IDENTIFIER  { ACT(state.members.push_back(text($2))); }
  ;

coarse_members
  : IDENTIFIER                     { ACT(state.members.push_back(text($1))); }
  | coarse_members ':' IDENTIFIER  { ACT(state.members.push_back(text($3))); }
  ;

/* colour expressions: texts that go through the syntax check */

colour_expression
  : expression  { ACT(checkColourExpression(text($1))); }
  ;

/* The value is the text inside the braces. */
braced_colour_expression
  : '{' expression '}'  { ACT(checkColourExpression(text($2))); $$ = $2; }
  ;

/* expressions: a run of items with balanced (), {} and [] */

expression
  : item
  | expression item  { $$ = join($1, $2); }
  ;

/* an expression that does not start with "[" */
expr_nb
  : item_nb
  | expr_nb item  { $$ = join($1, $2); }
  ;

/* an expression that does not start with IDENTIFIER "=" */
expr_nn
  : IDENTIFIER
  | expr_nn_body
  ;

expr_nn_body
  : item_ni
  | IDENTIFIER item_ne  { $$ = join($1, $2); }
  | expr_nn_body item   { $$ = join($1, $2); }
  ;

item     : atom | IDENTIFIER | '=' | bracket ;
item_nb  : atom | IDENTIFIER | '=' ;
item_ni  : atom | '=' | bracket ;
item_ne  : atom | IDENTIFIER | bracket ;

atom
  : NUMBER
  | STRING_LITERAL
  | operator
  | '(' deeper expression ')'  { state.nesting.close(); $$ = join($1, $4); }
  | '{' deeper expression '}'  { state.nesting.close(); $$ = join($1, $4); }
  ;

bracket
  : '[' deeper expression ']'  { state.nesting.close(); $$ = join($1, $4); }
  ;

/* One bracket more, the token read last; beyond the nesting every grammar
 * holds to, which the parser's stack is sized for, the expression is
 * refused. */
deeper
  : %empty
      {
        if (!state.nesting.open(candl_tokens, candl_tokens.size() - 1)) {
          nestingTooDeep();
          YYABORT;
        }
      }
  ;

/* A prefix operator or a power opens a level too. */
operator
  : operator_token
      {
        if (!state.nesting.op(candl_tokens, $1.b, $1.e)) {
          nestingTooDeep();
          YYABORT;
        }
      }
  ;

operator_token
  : ARROW | AND | OR | LE | GE | EQ | NE | IN
  | '+' | '-' | '*' | '/' | '%' | '^' | ',' | '.' | '<' | '>' | '&' | '|' | '!' | '@' | '#'
  | '`' | '~'
  ;

%%

quor::andl::builder* candl_builder = nullptr;
quor::andl::NetType candl_net_type = quor::andl::NetType::COLPN;
quor::andl::PlType candl_place_type = quor::andl::PlType::NONE;
quor::andl::TrType candl_trans_type = quor::andl::TrType::NONE;
quor::andl::ObserverType candl_observer_type = quor::andl::ObserverType::UNSET;
quor::andl::CoarseType candl_coarse_type = quor::andl::CoarseType::UNSET;
std::string candl_tokens;

namespace {

void entryDone() {
  state.clearEntry();
  // Its offsets go with the record; no expression is open between entries.
  state.nesting.reset();
  candl_tokens_done(yychar != CANDL_T_CANDL_EMPTY);
}

// Records the parse error at the current line and column, near `token`, with
// the reason, if any, after it.
void errorNear(std::string const& token, std::string const& reason = std::string()) {
  try {
    candl_first_error.record(std::make_exception_ptr(quor::exc::ParseExc(
        QUOR_ORIGIN, "CANDL: Parse error on the line " + std::to_string(candl_LineNr) +
                         " column " + std::to_string(candl_column) + " near \"" + token +
                         "\"" + (reason.empty() ? "" : ": " + reason) + "\n")));
  } catch (...) {
    candl_first_error.record(std::current_exception());
  }
}

// The text of a character that belongs to no token, as the message shows
// it: a UTF-8 character as it is, a printable ASCII character as it is, any
// other byte as \xNN.
std::string shown(char const* text, std::size_t length) {
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t const expected = byte(0) >= 0xC2 && byte(0) <= 0xDF   ? 2
                               : byte(0) >= 0xE0 && byte(0) <= 0xEF ? 3
                               : byte(0) >= 0xF0 && byte(0) <= 0xF4 ? 4
                                                                    : 0;
  bool const printable = length == 1 && byte(0) >= 0x20 && byte(0) < 0x7F;
  if (printable || (expected != 0 && length == expected)) return std::string(text, length);
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte(i));
    out += hex;
  }
  return out;
}

void nestingTooDeep() { errorNear(candl_text ? candl_text : "", quor::aux::nestingTooDeep()); }

}  // namespace

// Bison's own message ("syntax error", "memory exhausted") and the empty one
// of the kind checks are not used: every error names the line, the column
// and the token read last.
void candl_error(const char* /*message*/, ...) { errorNear(candl_text ? candl_text : ""); }

int candl_bad_character() {
  errorNear(shown(candl_text, static_cast<std::size_t>(candl_leng)));
  return CANDL_T_CANDL_error;
}

quor::aux::first_error candl_first_error;

void candl_fatal(const char* message) {
  throw quor::exc::ParseExc(QUOR_ORIGIN, "CANDL: could not read " + state.fileName + ": " +
                                             std::string(message) + "\n");
}

void candl_begin_parse(quor::andl::builder* b, FILE* file, std::string const& name) {
  assert(!state.active && "one CANDL parse at a time");
  state = EntryState();
  state.active = true;
  state.fileName = name;
  candl_builder = b;
  candl_net_type = NetType::COLPN;
  candl_place_type = PlType::NONE;
  candl_trans_type = TrType::NONE;
  candl_observer_type = ObserverType::UNSET;
  candl_coarse_type = CoarseType::UNSET;
  candl_LineNr = 1;
  candl_column = 0;
  candl_tokens.clear();
  candl_scanner_begin(file);
}

void candl_end_parse() {
  candl_scanner_end();
  state = EntryState();
  candl_builder = nullptr;
  candl_tokens.clear();
  candl_tokens.shrink_to_fit();
}
