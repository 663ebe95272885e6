#pragma once
// Process-wide state shared by the ANDL scanner, the ANDL grammar and the
// reader. One ANDL text is read at a time; andl_begin_parse and
// andl_end_parse (run by the reader's parse session on every path) give each
// parse a fresh state.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/auxi/parse_session.h>

#include <cstddef>
#include <cstdio>
#include <string>

// The semantic value of every token and expression: a range of
// andl_tokens. The scanner appends the text of each token it returns, so an
// expression's text (its tokens with nothing between them) is the range from
// its first token to its last one and is never built piece by piece. The
// other fields describe the first token: whether blanks, line ends or
// comments stood before it in the file (they are not recorded), and the line
// and column just past it, where an error about it is reported.
struct andl_span {
  std::size_t b;
  std::size_t e;
  bool gap = false;
  int line = 0;
  int column = 0;
};

extern quor::andl::builder* andl_builder;
extern quor::andl::NetType andl_net_type;
extern quor::andl::PlType andl_place_type;
extern quor::andl::TrType andl_trans_type;
extern quor::andl::ObserverType andl_observer_type;
extern quor::andl::CoarseType andl_coarse_type;

extern int andl_LineNr;
extern int andl_column;
extern std::string andl_tokens;

extern FILE* andl_in;
extern char* andl_text;
extern int andl_leng;

// andl_lex and andl_parse never throw: the first error of a parse is
// recorded in andl_first_error and the parse aborted; the reader's parse
// session throws it once andl_parse has returned.
extern quor::aux::first_error andl_first_error;
int andl_lex();
int andl_parse();
// Records the syntax error at the current token (line, column, token text).
void andl_error(const char* message, ...);
// Records the error of a character that belongs to no token (the scanner's
// current text) and answers the error token for the scanner to return.
int andl_bad_character();
void andl_count();

// Scanner lifecycle: the scanner forgets every buffer and its start
// condition, then reads `file` from its first character.
void andl_scanner_begin(FILE* file);
void andl_scanner_end();

// Starts and ends one parse; `file` is the open input, `name` its name for
// the read-failure message.
void andl_begin_parse(quor::andl::builder* b, FILE* file, std::string const& name);
void andl_end_parse();

// The scanner's fatal error (a read failure of the input, no memory for a
// buffer): throws a quor::exc::ParseExc naming the file, which andl_lex
// records, instead of ending the process.
[[noreturn]] void andl_fatal(const char* message);
