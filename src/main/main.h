#pragma once
// The operations of the quor program beside its run (main.cpp).

#include <quor/andl/net.h>
#include <quor/functions/function_registry.h>

#include <cstdint>
#include <memory>
#include <string>

// Writes the help text on standard output.
void help();

// The entry after the first one in [begin, end) equal to `option`; null when
// there is none or the match is the last entry. A value is not withdrawn
// from the search, so "-f -u" names the file "-u" and sets the flag "-u" as
// well.
char* getCmdOption(char** begin, char** end, std::string const& option);

// Whether some entry in [begin, end) equals `option`.
bool cmdOptionExists(char** begin, char** end, std::string const& option);

// What is wrong with the options in [begin, end) (the program name first),
// or "" when nothing is: a value option (-f, -o, -c) as the last entry, so
// without its value, or no -f at all. A run with such options does nothing
// but report this.
std::string optionError(char** begin, char** end);

// A figure of the environment (QUOR_MEMORY bytes, QUOR_WORK steps): digits,
// optionally followed by K, M or G (times 2^10, 2^20, 2^30), and nothing
// else: no sign, no blank, no other unit, so that a typo is refused rather
// than read as another figure. A figure beyond the largest std::uint64_t is
// that largest one. False, `value` unchanged, for anything else and for 0.
bool readFigure(char const* text, std::uint64_t& value);
// `text` as a message shows a figure it refuses: bytes that would not show
// (a line feed, other control characters, bytes of 0x80 and above) as
// \xNN, so that a figure ending in a line feed is refused in one line
// that shows it.
std::string shownFigure(char const* text);

// Binds "oo" (positive infinity) and then the constants of a "-c" text
// ("c1=v1,c2=v2,...", may be null) in `registry`, printing one line per
// constant. Each value is kept as written (the names it uses are not put
// in), with its text and the origin "given with -c". Empty items are
// dropped; an item that is not exactly one name and one value is refused
// (quor::exc::ParseExc), the items before it stay bound. A value the
// function language rejects throws its exception. Once all are bound,
// bindings that come back to themselves through each other throw
// quor::functions::CyclicTemplateException naming the cycle.
void registerConstants(char* text, quor::functions::FunctionRegistry& registry);

// Adds the scaling functions sf_1 .. sf_N (N the most arcs any transition
// consumes over), the constant V and, for every transition that consumes more
// than a single token, a constant sf_<transition> with its factor, which goes
// into the transition's MassAction rate. The elements are appended to the
// net's lists directly; the net must have its function and constant lists.
// What the net defines already is not made twice: its constant V (the
// volume its user gave) is kept, and so is a function or factor exactly as
// this makes it (a net scaled before: its rates keep one factor each).
// A name that the net defines otherwise (a function sf_1 of another body, a
// constant sf_1, a function V) throws quor::exc::Exc "-a adds the function
// sf_1, which the net defines at line 5" (" as a constant"; without the
// line where it is not known) before anything is added.
void addScalingFactors(std::shared_ptr<quor::andl::Net> net);
