#pragma once
// The read of a plain place/transition net in ANDL, as the program writes
// one, without the grammar: each place and transition is made from its
// text as it stands in a block of the file, with no token record, no
// parser stack and no string per token.
//
// The plain read takes only what it can make exactly as the grammar makes
// it (the class pn, a name of one identifier, places `name = digits;`,
// transitions whose arcs are `[place op digits]` or `[place]`, blanks and
// line ends between tokens) and first checks that the whole file is such a
// net, building nothing; anything else (a comment, a rate, a kind of
// another class, a keyword as a name, a syntax error) leaves the file to
// the grammar, read from its start. A file it takes it reads a second
// time, making the builder calls the grammar makes, in the same order, so
// that a refusal of the builder (a name given twice) is the grammar's
// refusal too.

#include <quor/andl/andl_builder.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace quor::andl::detail {

// Reads `in`, positioned at its start, into `b` when it holds a plain net:
// true then. False, having built nothing and with `in` at its start again,
// when the file holds anything else or cannot be read twice (a held input
// that does not seek). Throws what the builder throws, and a
// quor::exc::ParseExc naming `name` when the file changed between the two
// reads.
bool readPlain(builder& b, std::FILE* in, std::string const& name);

// Whether the reader tries the plain read first; tests read each file both
// ways and compare. plainNets counts the files the plain read took.
enum class PlainReads : unsigned char { Try, Never };
extern PlainReads plainReads;
extern std::size_t plainNets;

}  // namespace quor::andl::detail
