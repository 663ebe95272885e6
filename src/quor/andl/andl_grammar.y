%{
// Grammar of the ANDL net format. Actions build the net's elements and hand
// each one to andl_builder as soon as its entry is complete; the builder
// calls therefore follow the order of the text. Expressions are kept as
// text: a range of the scanner's token record (see andl_span).
//
// No exception leaves andl_parse: an action that fails (a builder refusal,
// exhausted memory) records its exception and aborts the parse, and
// andl_error records the syntax error; the reader throws the recorded
// exception after andl_parse has returned and freed its stacks.
#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/exc/exc.h>
#include <quor/auxi/token_nesting.h>

#include <cassert>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
%}

%code requires {
#include "quor/andl/andl_state.h"
}

%require "3.6"
%define api.prefix {andl_}
%define api.token.prefix {ANDL_T_}
%define api.value.type {andl_span}
%expect 0

%token PN XPN SPN GSPN XSPN CPN HPN TPN
%token INT DOUBLE
%token FUNCTIONS CONSTANTS VALUESETS PLACES OBSERVERS TRANSITIONS COARSE GROUP
%token DISCRETE CONTINUOUS STOCHASTIC IMMEDIATE SCHEDULED DETERMINISTIC PLACE TRANSITION
%token FIX REV
%token ARROW AND OR LE GE EQ NE
%token IDENT NUMBER

%code {
#include <quor/auxi/memory.h>
// Runs an action's statements; an exception they raise becomes the parse's
// error and aborts the parse.
#define ACT(...)                                         \
  do {                                                   \
    try {                                                \
      __VA_ARGS__;                                       \
    } catch (...) {                                      \
      andl_first_error.record(std::current_exception()); \
      YYABORT;                                           \
    }                                                    \
  } while (0)

/* Room for the deepest nesting allowed (see deeper), three states a
 * bracket, with the states around it. */
#define YYMAXDEPTH (3 * quor::aux::kMaxNesting + 200)
// The parser's stack, counted against the memory cap: past it the stack
// does not grow and the parse ends as "memory exhausted", which
// parse_session::run turns into the memory error.
#define YYMALLOC quor::aux::allocate
#define YYFREE quor::aux::release

namespace {

using namespace quor::andl;

// Records that an expression nests deeper than allowed, at the bracket or
// the operator read last.
void nestingTooDeep();

// What an entry collects before it is complete. Reset at the start of every
// parse and after every entry.
struct EntryState {
  std::string name;                     // the net's name, from the header
  bool flag = false;                    // {fix} / {rev}
  ConstantType constantType = ConstantType::INT;
  std::vector<std::string> values;      // constant values
  std::vector<std::string> members;     // coarse members
  std::unique_ptr<ConditionList> conditions;
  std::unique_ptr<UpdateList> updates;
  // Where the elements of the net are made (builder::memory).
  net_allocator<char> memory;
  std::string fileName;
  bool active = false;
  quor::aux::token_nesting nesting;     // levels open in the expression

  void clearEntry() {
    flag = false;
    values.clear();
    members.clear();
    conditions.reset();
    updates.reset();
  }
};

EntryState state;

std::string text(andl_span s) { return andl_tokens.substr(s.b, s.e - s.b); }

// The text of `s` in the token record, valid until the record changes.
std::string_view view(andl_span s) { return std::string_view(andl_tokens).substr(s.b, s.e - s.b); }

// The span from the start of `a` to the end of `b`; it describes the first
// token of `a`.
andl_span join(andl_span a, andl_span b) {
  a.e = b.e;
  return a;
}

// Whether `next` continues the expression `sofar` across something the
// record leaves out (blanks, a line end, a comment) where the two texts
// would run together into one name or number: "2 3" is not "23". Records
// the error at `next`.
bool splitWord(andl_span sofar, andl_span next);

// Drops the token record of a completed entry. A lookahead token already read
// keeps its text, moved to the front.
void entryDone();

// The arcs are the builder's: a net builder hands out the equal arc it
// holds already, without copying the texts.
void addCondition(andl_span place, CondType type, std::string_view value) {
  if (!state.conditions) state.conditions = std::make_unique<ConditionList>();
  state.conditions->push_back(andl_builder->internCondition(view(place), value, type));
}

void addUpdate(andl_span place, UpdateType type, andl_span value) {
  if (!state.updates) state.updates = std::make_unique<UpdateList>();
  state.updates->push_back(andl_builder->internUpdate(view(place), view(value), type));
}

void setNamedValue(andl_span name, andl_span value) {
  int position = andl_builder->getValueSetPosition(text(name));
  if (position < 0) position = 0;
  auto at = static_cast<std::size_t>(position);
  if (state.values.size() <= at) state.values.resize(at + 1);
  state.values[at] = text(value);
}

// The kind defaults of the net classes apply while no header has set a kind.
void placeKindDefault() {
  if (andl_place_type != PlType::NONE) return;
  if (andl_net_type == NetType::CPN) andl_place_type = PlType::CONTINUOUS;
  if (andl_net_type == NetType::HPN) andl_place_type = PlType::DISCRETE;
}

void transitionKindDefault() {
  if (andl_trans_type != TrType::NONE) return;
  switch (andl_net_type) {
    case NetType::CPN:
      andl_trans_type = TrType::CONTINUOUS;
      break;
    case NetType::SPN:
    case NetType::GSPN:
    case NetType::XSPN:
    case NetType::HPN:
      andl_trans_type = TrType::STOCHASTIC;
      break;
    default:
      break;
  }
}

}  // namespace
}

%%

file
  : header '{' sections '}'
      {
        ACT(
          andl_builder->setType(andl_net_type);
          andl_builder->setName(state.name);
        );
      }
  ;

header
  : net_class '[' net_name ']'  { entryDone(); }
  ;

net_class
  : PN    { andl_net_type = NetType::PN; }
  | XPN   { andl_net_type = NetType::XPN; }
  | SPN   { andl_net_type = NetType::SPN; }
  | GSPN  { andl_net_type = NetType::GSPN; }
  | XSPN  { andl_net_type = NetType::XSPN; }
  | CPN   { andl_net_type = NetType::CPN; }
  | HPN   { andl_net_type = NetType::HPN; }
  | TPN   { andl_net_type = NetType::TPN; }
  ;

net_name
  : %empty
  | net_name name_part  { ACT(state.name += text($2)); }
  ;

name_part : IDENT | NUMBER | '.' | '-' ;

sections
  : functions_opt constants_opt places_opt observers_opt transitions_opt coarse_opt
  ;

/* functions */

functions_opt
  : %empty
  | FUNCTIONS ':' function_entries
  ;

function_entries
  : %empty
  | function_entries function_entry
  ;

function_entry
  : IDENT '(' params_opt ')' '=' expression ';'
      {
        ACT(
          auto f = std::make_shared<Function>();
          f->name_ = text($1);
          f->params_ = text($3);
          f->body_ = text($6);
          addFunctionAt(*andl_builder, std::move(f), $1.line);
          entryDone();
        );
      }
  ;

params_opt
  : %empty  { $$ = andl_span{0, 0}; }
  | params
  ;

params
  : IDENT
  | params ',' IDENT  { $$ = join($1, $3); }
  ;

/* constants */

constants_opt
  : %empty
  | CONSTANTS ':' valuesets_opt constant_entries
  ;

valuesets_opt
  : %empty
  | VALUESETS '[' valueset_names ']'  { entryDone(); }
  ;

valueset_names
  : IDENT                     { ACT(andl_builder->registerValueSet(text($1))); }
  | valueset_names ':' IDENT  { ACT(andl_builder->registerValueSet(text($3))); }
  ;

constant_entries
  : %empty
  | constant_entries constant_entry
  ;

constant_entry
  : group_opt constant_type IDENT constant_value_opt ';'
      {
        ACT(
          auto c = std::make_shared<Constant>();
          c->type_ = state.constantType;
          c->name_ = text($3);
          c->group_ = andl_builder->lastRegisteredGroup();
          c->values_ = std::move(state.values);
          addConstantAt(*andl_builder, std::move(c), $3.line);
          entryDone();
        );
      }
  ;

group_opt
  : %empty
  | IDENT ':'  { ACT(andl_builder->registerGroup(text($1))); }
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
  : IDENT '=' expression  { ACT(setNamedValue($1, $3)); }
  ;

/* places */

places_opt
  : %empty
  | PLACES ':' place_entries
  ;

place_entries
  : %empty
  | place_entries place_entry
  ;

place_entry
  : place_kind_opt place_name fix_opt '=' expression ';'
      {
        ACT(
          auto p = std::allocate_shared<Place>(state.memory);
          p->type_ = andl_place_type;
          p->fixed_ = state.flag;
          p->name_ = view($2);
          p->marking_ = view($5);
          andl_builder->addPlace(std::move(p));
          entryDone();
        );
      }
  ;

place_kind_opt
  : %empty
  | DISCRETE ':'    { andl_place_type = PlType::DISCRETE; }
  | CONTINUOUS ':'  { andl_place_type = PlType::CONTINUOUS; }
  ;

place_name
  : IDENT  { placeKindDefault(); }
  ;

fix_opt
  : %empty
  | '{' FIX '}'  { state.flag = true; }
  ;

/* observers */

observers_opt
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
          o->type_ = andl_observer_type;
          o->name_ = text($2);
          o->function_ = text($4);
          andl_builder->addObserver(std::move(o));
          entryDone();
        );
      }
  ;

observer_kind_opt
  : %empty
  | PLACE ':'       { andl_observer_type = ObserverType::PLACE; }
  | TRANSITION ':'  { andl_observer_type = ObserverType::TRANSITION; }
  ;

observer_name
  : IDENT  {
      if (andl_observer_type == ObserverType::UNSET) {
        andl_error("no observer kind");
        YYABORT;
      }
    }
  ;

/* transitions */

transitions_opt
  : %empty
  | TRANSITIONS ':' transition_entries
  ;

transition_entries
  : %empty
  | transition_entries transition_entry
  ;

transition_entry
  : transition_kind_opt transition_name rev_opt ':' conditions_opt ':' updates_opt rate_opt ';'
      {
        ACT(
          auto t = std::allocate_shared<Transition>(state.memory);
          t->type_ = andl_trans_type;
          t->name_ = view($2);
          t->function_ = view($8);
          t->conditions_ = std::move(state.conditions);
          t->updates_ = std::move(state.updates);
          t->reversible_ = state.flag;
          andl_builder->addTransition(std::move(t));
          entryDone();
        );
      }
  ;

transition_kind_opt
  : %empty
  | STOCHASTIC ':'     { andl_trans_type = TrType::STOCHASTIC; }
  | IMMEDIATE ':'      { andl_trans_type = TrType::IMMEDIATE; }
  | DETERMINISTIC ':'  { andl_trans_type = TrType::DETERMINISTIC; }
  | SCHEDULED ':'      { andl_trans_type = TrType::SCHEDULED; }
  | CONTINUOUS ':'     { andl_trans_type = TrType::CONTINUOUS; }
  ;

transition_name
  : IDENT  { transitionKindDefault(); }
  ;

rev_opt
  : %empty
  | '{' REV '}'  { state.flag = true; }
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
  : '[' IDENT ']'                 { ACT(addCondition($2, CondType::NONE, std::string_view())); }
  | '[' IDENT GE expression ']'   { ACT(addCondition($2, CondType::GREATER_EQUAL, view($4))); }
  | '[' IDENT '<' expression ']'  { ACT(addCondition($2, CondType::LESS, view($4))); }
  | '[' IDENT '=' expression ']'  { ACT(addCondition($2, CondType::EQUAL, view($4))); }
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
  : '[' IDENT '+' expression ']'  { ACT(addUpdate($2, UpdateType::INCREASE, $4)); }
  | '[' IDENT '-' expression ']'  { ACT(addUpdate($2, UpdateType::DECREASE, $4)); }
  | '[' IDENT '=' expression ']'  { ACT(addUpdate($2, UpdateType::ASSIGN, $4)); }
  ;

rate_opt
  : %empty             { $$ = andl_span{0, 0}; }
  | ':' expression     { $$ = $2; }
  ;

/* coarse */

coarse_opt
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
          auto c = std::make_shared<Coarse>(andl_coarse_type, text($2), state.members);
          andl_builder->addCoarse(std::move(c));
          entryDone();
        );
      }
  ;

coarse_kind_opt
  : %empty
  | PLACE ':'       { andl_coarse_type = CoarseType::PLACE; }
  | TRANSITION ':'  { andl_coarse_type = CoarseType::TRANSITION; }
  ;

coarse_name
  : IDENT  {
      if (andl_coarse_type == CoarseType::UNSET) {
        andl_error("no coarse kind");
        YYABORT;
      }
    }
  ;

coarse_members_opt
  : %empty
  | '=' '[' coarse_members ']'
  | '=' IDENT  { ACT(state.members.push_back(text($2))); }
  ;

coarse_members
  : IDENT                     { ACT(state.members.push_back(text($1))); }
  | coarse_members ':' IDENT  { ACT(state.members.push_back(text($3))); }
  ;

/* expressions: a run of items with balanced (), {} and [] */

expression
  : item
  | expression item  { if (splitWord($1, $2)) YYABORT; $$ = join($1, $2); }
  ;

/* an expression that does not start with "[" */
expr_nb
  : item_nb
  | expr_nb item  { if (splitWord($1, $2)) YYABORT; $$ = join($1, $2); }
  ;

/* an expression that does not start with IDENT "=" */
expr_nn
  : IDENT
  | expr_nn_body
  ;

expr_nn_body
  : item_ni
  | IDENT item_ne      { if (splitWord($1, $2)) YYABORT; $$ = join($1, $2); }
  | expr_nn_body item  { if (splitWord($1, $2)) YYABORT; $$ = join($1, $2); }
  ;

item     : atom | IDENT | '=' | bracket ;
item_nb  : atom | IDENT | '=' ;
item_ni  : atom | '=' | bracket ;
item_ne  : atom | IDENT | bracket ;

atom
  : NUMBER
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
        if (!state.nesting.open(andl_tokens, andl_tokens.size() - 1)) {
          nestingTooDeep();
          YYABORT;
        }
      }
  ;

/* A prefix operator or a power opens a level too: a run of a hundred
 * thousand minus signs is refused here, not when it is written. */
operator
  : operator_token
      {
        if (!state.nesting.op(andl_tokens, $1.b, $1.e)) {
          nestingTooDeep();
          YYABORT;
        }
      }
  ;

operator_token
  : ARROW | AND | OR | LE | GE | EQ | NE
  | '+' | '-' | '*' | '/' | '%' | '^' | ',' | '.' | '<' | '>' | '&' | '|' | '!' | '@' | '#'
  ;

%%

quor::andl::builder* andl_builder = nullptr;
quor::andl::NetType andl_net_type = quor::andl::NetType::PN;
quor::andl::PlType andl_place_type = quor::andl::PlType::NONE;
quor::andl::TrType andl_trans_type = quor::andl::TrType::NONE;
quor::andl::ObserverType andl_observer_type = quor::andl::ObserverType::UNSET;
quor::andl::CoarseType andl_coarse_type = quor::andl::CoarseType::UNSET;
std::string andl_tokens;

namespace {

void entryDone() {
  state.clearEntry();
  // Its offsets go with the record; no expression is open between entries.
  state.nesting.reset();
  if (yychar == ANDL_T_ANDL_EMPTY) {
    andl_tokens.clear();
  } else {
    andl_tokens.erase(0, andl_lval.b);
    andl_lval.e -= andl_lval.b;
    andl_lval.b = 0;
  }
}

}  // namespace

namespace {

// Records the parse error at `line` and `column`, near `token`; `why`, when
// given, says what is wrong.
void errorAt(int line, int column, std::string const& token,
             std::string const& why = std::string()) {
  try {
    andl_first_error.record(std::make_exception_ptr(quor::exc::ParseExc(
        QUOR_ORIGIN, "ANDL: Parse error on the line " + std::to_string(line) + " column " +
                         std::to_string(column) + " near \"" + token + "\"" + why + "\n")));
  } catch (...) {
    andl_first_error.record(std::current_exception());
  }
}

// Records the parse error at the current line and column, near `token`.
void errorNear(std::string const& token) { errorAt(andl_LineNr, andl_column, token); }

bool isWordPart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

bool splitWord(andl_span sofar, andl_span next) {
  if (!next.gap || sofar.e == sofar.b || next.e == next.b) return false;
  if (!isWordPart(andl_tokens[sofar.e - 1]) || !isWordPart(andl_tokens[next.b])) return false;
  errorAt(next.line, next.column, text(next),
          ": a name or number must not follow another one with only blanks or a comment between "
          "them");
  return true;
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

void nestingTooDeep() {
  errorAt(andl_LineNr, andl_column, andl_text ? andl_text : "", ": " + quor::aux::nestingTooDeep());
}

}  // namespace

// Bison's own message ("syntax error", "memory exhausted") is not used: every
// error names the line, the column and the token.
void andl_error(const char* /*message*/, ...) { errorNear(andl_text ? andl_text : ""); }

int andl_bad_character() {
  errorNear(shown(andl_text, static_cast<std::size_t>(andl_leng)));
  return ANDL_T_ANDL_error;
}

quor::aux::first_error andl_first_error;

void andl_fatal(const char* message) {
  throw quor::exc::ParseExc(QUOR_ORIGIN, "ANDL: could not read " + state.fileName + ": " +
                                             std::string(message) + "\n");
}

void andl_begin_parse(quor::andl::builder* b, FILE* file, std::string const& name) {
  assert(!state.active && "one ANDL parse at a time");
  state = EntryState();
  state.active = true;
  if (b) state.memory = b->memory();
  state.fileName = name;
  andl_builder = b;
  andl_net_type = NetType::PN;
  andl_place_type = PlType::NONE;
  andl_trans_type = TrType::NONE;
  andl_observer_type = ObserverType::UNSET;
  andl_coarse_type = CoarseType::UNSET;
  andl_LineNr = 1;
  andl_column = 0;
  andl_tokens.clear();
  andl_scanner_begin(file);
}

void andl_end_parse() {
  andl_scanner_end();
  state = EntryState();
  andl_builder = nullptr;
  andl_tokens.clear();
  andl_tokens.shrink_to_fit();
}
