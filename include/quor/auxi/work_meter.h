#pragma once
// One meter for the work of a run. Every loop whose length the input decides
// ticks it: decision-diagram steps, guard candidates tested, colour-expression
// nodes evaluated, inlined nodes made, calls of the function registry, string
// characters made, the writers' set-up. The meter allows a fixed amount of
// steps plus an amount per element the run makes (a place, a transition, an
// arc), so that work which makes output is never refused for its own sake,
// while work that makes nothing is refused within seconds, naming what was
// being done (quor::aux::currentActivity()).
//
// A step is some 10 to 30 ns of a release build; each kind of work ticks the
// steps it takes in those units (see the weights below). Every kCheckEvery
// steps the slow path polls the interrupt flag and the time limit
// (quor::aux::pollStop) and compares the steps with the allowance, so a hot
// loop pays an add and a compare.
//
// Process-wide, one thread. A run starts with restart(); a library caller
// (tests) changes the allowance with setAllowance, which stays until the
// next setAllowance.

#include <quor/exc/exc.h>

#include <cstdint>
#include <string>

namespace quor::aux {

// The steps passed the allowance.
class WorkExc : public quor::exc::Exc {
 public:
  using quor::exc::Exc::Exc;
  ~WorkExc() override;
};

namespace work {

// Some 3 to 5 seconds of work that makes nothing.
inline constexpr std::uint64_t kFixedAllowance = 200000000;
// Generous: a binding of the largest contest models costs a few dozen
// steps per element it makes.
inline constexpr std::uint64_t kPerElement = 256;
inline constexpr std::uint64_t kCheckEvery = std::uint64_t{1} << 16;

// The weights of the kinds of work, in steps of some 10 to 30 ns of a
// release build, as measured on the paths that tick them.
inline constexpr std::uint64_t kEvaluatedNode = 2;   // a node of an evaluator's walk
inline constexpr std::uint64_t kGeneratedNode = 16;  // a node a generator evaluates to a tree
inline constexpr std::uint64_t kInlinedNode = 24;   // a node inlining makes, typed and walked after
inline constexpr std::uint64_t kDiagramStep = 8;    // a decision-diagram step (quor/idd/idd.h)
inline constexpr std::uint64_t kRegistryStep = 32;  // a registry call or constant computed
inline constexpr std::uint64_t kSetUpStep = 1;      // a character of a definition a writer parses
inline constexpr std::uint64_t kCharsPerStep = 64;  // characters of a string made or copied
// A string from this length on is copied into fresh memory, whose pages
// the copy faults in: 5 to 15 ns a character, against 0.1 to 0.2 for a
// short string in the cache.
inline constexpr std::uint64_t kLongString = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kLongCharsPerStep = 2;  // characters of a long string

namespace detail {
inline std::uint64_t steps = 0;
inline std::uint64_t nextCheck = kCheckEvery;
// Polls, and throws WorkExc past the allowance; schedules the next check.
[[gnu::cold, gnu::noinline]] void check();
}  // namespace detail

// Counts `n` steps; may throw WorkExc, InterruptExc or TimeoutExc.
inline void tick(std::uint64_t n = 1) {
  detail::steps += n;
  if (detail::steps >= detail::nextCheck) detail::check();
}

// Counts the steps of building or copying a string of `length` characters;
// a site that copies a string charges each copy.
inline void chars(std::uint64_t length) {
  tick(length < kLongString ? length / kCharsPerStep + 1 : length / kLongCharsPerStep);
}

// Raises the allowance by `elements` places, transitions or arcs made.
void made(std::uint64_t elements);

// Starts a new run: no steps, nothing made.
void restart();

// The allowance: `fixed` steps plus `perElement` per element made.
void setAllowance(std::uint64_t fixed, std::uint64_t perElement);
// Back to kFixedAllowance and kPerElement.
void resetAllowance();

// The steps counted since restart().
std::uint64_t steps();
// The elements made since restart().
std::uint64_t elementsMade();

}  // namespace work

// Called inside a catch block: throws the exception being handled again
// when it ends the run whatever the code that met it was trying (memory
// refused or past the cap, the work allowance spent, an interrupt, the
// time limit), and returns for any other. Code that turns a failure into
// "no value", or into a message of its own, calls it first, so that a
// limit is never taken for a property of the net.
void passRunLimits();
}  // namespace quor::aux
