#pragma once
// The model a PRISM text describes, collected while the grammar reads it.
//
// Constants and variables go to the builder as soon as they are declared.
// Commands are only recorded: a label that several modules share makes those
// modules fire together, so whether a labelled command is a transition of its
// own is known only once every module has been read. finishModel then makes
// every transition, in the order of the commands in the text:
//   - an unlabelled command, and a labelled one whose label no other module
//     uses, gives one transition per alternative, named after the label (or
//     "T") and a running number;
//   - the commands of a label that several modules use give, where the last
//     of them stands, one transition per choice of one alternative of one
//     such command in every module that uses the label: the guards joined,
//     the updates joined, the rate the product of the rates, named after the
//     label with the label's running numbers.
// A module declared by renaming another is a copy of it in which names are
// replaced: its variables become places when its declaration ends, its
// commands take part as the copied module's commands do.
//
// All state is process-wide, like the grammar's; resetModel forgets it.

#include <cstddef>
#include <string>

#include <quor/exc/exc.h>
#include <quor/functions/builder/simFunctionBuilder.h>

#include "quor/prism/prism_state.h"

namespace quor::prism::detail {

// The comparison operators of a guard.
enum Comparison { CMP_EQ, CMP_LT, CMP_LE, CMP_GE, CMP_GT, CMP_NE };

// The most transitions the synchronised labels of one text may make in all:
// their number is a product of numbers of commands, and beyond it the text
// is refused rather than exhausting memory.
constexpr std::size_t kMaxSynchronised = 100000;

// The most variables and commands the renamed modules of one text may copy
// in all: a short declaration copies a whole module, so a text could
// otherwise ask for far more than it holds.
constexpr std::size_t kMaxCopied = 100000;

// The deepest nesting of brackets an expression may have: the function
// language's, which the ANDL reader also holds to, so that every net read
// here can be written and read again. Deeper nesting is refused with
// kNestingTooDeep at the first bracket too many.
constexpr std::size_t kMaxNesting = quor::functions::SIMFunctionBuilder::kMaxDepth;
extern char const* const kNestingTooDeep;

// A parenthesis opened at `at` in a value or a guard, which the parser's
// stack holds until closeNesting: the first one beyond kMaxNesting throws.
void openNesting(std::size_t at);
void closeNesting();

void addConstant(int type, std::size_t name, prism_span value);

// Starts a module with a body of its own; `name` is its name token.
void beginModule(std::size_t name);
// A variable of the module being read; its place is added at once, with the
// marking text `marking` ("0" when empty).
void addVariable(std::size_t name, prism_span marking);

// The parts of the command being read, in text order: its comparisons, then
// per alternative its updates followed by the alternative itself (an empty
// rate is the rate 1), then the command.
void addComparison(std::size_t name, int op, prism_span value);
void addUpdate(std::size_t target, prism_span value);
void addAlternative(prism_span rate);
void addCommand(prism_span label);

// A module declared as a copy of `base` in which the names given to
// addRenaming since the last module are replaced, all at once. `end` is the
// token that ends the declaration.
void addRenaming(std::size_t from, std::size_t to);
void addRenamedModule(std::size_t name, std::size_t base, std::size_t end);

// Makes every transition once the whole text has been read.
void finishModel();

void resetModel();

// The error of the running parse shown at `token`: its line, column and
// text, then `reason`.
quor::exc::ParseExc errorAt(std::size_t token, std::string const& reason);
// The same at `line` and `column`, near `text`.
quor::exc::ParseExc errorAt(int line, int column, std::string const& text,
                            std::string const& reason);

}  // namespace quor::prism::detail
