#pragma once
// Process-wide state shared by the CANDL scanner, the CANDL grammar and the
// reader. One CANDL text is read at a time; candl_begin_parse and
// candl_end_parse (run by the reader's parse session on every path) give each
// parse a fresh state. Nothing here is shared with the colour-expression
// grammar, which the grammar runs in the middle of its own parse to check
// colour expressions.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/auxi/parse_session.h>

#include <cstddef>
#include <cstdio>
#include <string>

// The semantic value of every token and expression: a range of
// candl_tokens. The scanner appends the text of each token it returns, so an
// expression's text is the range from its first token to its last one and
// is never built piece by piece. Between two tokens that stood apart in the
// file the scanner puts one blank where gluing them would make the
// colour-expression scanner read other tokens ("a b", "x < -1"); elsewhere
// the tokens are glued ("x + 1" is kept as "x+1").
struct candl_span {
  std::size_t b;
  std::size_t e;
};

extern quor::andl::builder* candl_builder;
extern quor::andl::NetType candl_net_type;
extern quor::andl::PlType candl_place_type;
extern quor::andl::TrType candl_trans_type;
extern quor::andl::ObserverType candl_observer_type;
extern quor::andl::CoarseType candl_coarse_type;

extern int candl_LineNr;
extern int candl_column;
extern std::string candl_tokens;

extern FILE* candl_in;
extern char* candl_text;
extern int candl_leng;

// candl_lex and candl_parse never throw: the first error of a parse is
// recorded in candl_first_error and the parse aborted; the reader's parse
// session throws it once candl_parse has returned.
extern quor::aux::first_error candl_first_error;
int candl_lex();
int candl_parse();
// Records the syntax error at the current token (line, column, token text).
void candl_error(const char* message, ...);
// Records the error of a character that belongs to no token (the scanner's
// current text) and answers the error token for the scanner to return.
int candl_bad_character();
void candl_count();

// Forgets the token record of a completed entry; a lookahead token already
// read keeps its text, moved to the front. `lookahead` says whether there is
// one.
void candl_tokens_done(bool lookahead);

// Scanner lifecycle: the scanner forgets every buffer and its start
// condition, then reads `file` from its first character.
void candl_scanner_begin(FILE* file);
void candl_scanner_end();

// Starts and ends one parse; `file` is the open input, `name` its name for
// the read-failure message.
void candl_begin_parse(quor::andl::builder* b, FILE* file, std::string const& name);
void candl_end_parse();

// The scanner's fatal error (a read failure of the input, no memory for a
// buffer): throws a quor::exc::ParseExc naming the file, which candl_lex
// records, instead of ending the process.
[[noreturn]] void candl_fatal(const char* message);
