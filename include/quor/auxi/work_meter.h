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
// A step is one nominal 20 ns of a release build; each kind of work ticks
// the steps it takes in that unit, weighed by measurement
// (bench/work_meter_bench.cpp drives each kind on its own loop and reports
// its time per step, which stays within a factor of 2 of 20 ns). The
// decision-diagram store counts its steps on the same scale (quor/idd/idd.h).
// Every kCheckEvery
// steps the slow path polls the interrupt flag and the time limit
// (quor::aux::pollStop) and compares the steps with the allowance, so a hot
// loop pays an add and a compare.
//
// Each run has a meter of its own, started by its Run scope: every entry
// point of the library that reads, unfolds, writes or evaluates for a
// caller opens a run with a Run scope, which starts a meter afresh (no
// steps, nothing made) or, inside another, joins the one open; the program
// opens one for the whole of its read, unfolding and writing. Helper
// objects that live across calls (the colour-expression generators) open
// none: their work counts in whatever run is open when they do it. So a
// caller that reads or evaluates many nets in one process is measured per
// net, and work outside any run (a set built by a library caller) polls but
// is never refused.
//
// Threads. A run belongs to the thread that opened it: the meter ticks
// reach is one per thread, so a run opened in a second thread starts a
// meter of its own, and work a thread does outside any run is its own too.
// The interrupt flag and the time limit, which the meter polls, are one per
// process: a signal stops the runs of every thread. The allowance is a
// setting of the process: setAllowance changes it for the runs opened
// later in any thread, and the calling thread's open run, until the next
// setAllowance.

#include <quor/auxi/interrupt.h>
#include <quor/exc/exc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quor::aux {

// The steps passed the allowance: a limit of the run.
class WorkExc : public quor::exc::Exc, public quor::exc::RunLimit {
 public:
  using quor::exc::Exc::Exc;
  ~WorkExc() override;
};

namespace work {

// Some 4 seconds of work that makes nothing.
inline constexpr std::uint64_t kFixedAllowance = 200000000;
// Some 0.33 ms of work for each element made. The contest models take at
// most some 130 steps per element (the tiny ones; the larger under 50),
// x + y == z over {1..150} some 1700, nets that compute each marking
// through a chain of sixty registry calls some 3800: this is over four
// times the heaviest. A net that makes many cheap elements first (a place
// per colour of a large set) banks their earning for what follows, so the
// earning is kept no larger than that margin.
inline constexpr std::uint64_t kPerElement = 16384;
inline constexpr std::uint64_t kCheckEvery = std::uint64_t{1} << 16;

// The weights of the kinds of work, in steps of 20 ns of a release build,
// each as measured on the loop of bench/work_meter_bench.cpp named in its
// comment (pinned to one core; each loop's time per step is within a factor
// of 2 of 20 ns). Every site that ticks names its weight here.
//
// Colour expressions.
// A node of an evaluator's walk: a guard's comparison or connective
// decided, a node of a tree inlining visits or counts. A share of
// InlinedDoubling, InlinedSums and SharedSubtrees.
inline constexpr std::uint64_t kEvaluatedNode = 1;
// Nodes the evaluator of guards and arcs enters, per binding, that make a
// step: mostly a variable's value read or an integer added, some 5 ns a
// node. SumGuard, ModuloGuard.
inline constexpr std::uint64_t kEnteredNodesPerStep = 3;
// A node a generator evaluates to a tree. ColourGenerator.
inline constexpr std::uint64_t kGeneratedNode = 3;
// A node inlining makes, typed and walked after. InlinedSums.
inline constexpr std::uint64_t kInlinedNode = 2;
// A node copied from a folded call: made without inlining, but typed,
// numbered, shared and printed after like an inlined one, which is most of
// its cost; and a node of a kept call's value that left int, copied in and
// out of the calls kept. InlinedDoubling.
inline constexpr std::uint64_t kCopiedNode = 5;
// A node written as text. InlinedSums (each tree is printed for its key).
inline constexpr std::uint64_t kPrintedNode = 1;
// The function registry.
// A call of a net function or a constant computed. RegistryChain,
// RegistryDoubling. Calls that never meet again fill the table of calls
// made, whose look-ups then miss the cache: at the whole allowance a call
// costs some 2.3 us, against 1.5 in a tenth of it.
inline constexpr std::uint64_t kRegistryStep = 64;
// Any other node made inside a net function's evaluation. RegistryTerms.
inline constexpr std::uint64_t kRegistryNode = 1;
// A character of a definition a writer parses. WriterSetUp.
inline constexpr std::uint64_t kSetUpStep = 8;
// Strings.
// Characters of a string made or copied. StringSets.
inline constexpr std::uint64_t kCharsPerStep = 64;
// A string's own handling (made, compared, put in a list), counted as this
// many characters. StringSets.
inline constexpr std::uint64_t kCharsPerString = 12;
// Integer sets.
// An interval of integer sets united at once (gathered, sorted, merged).
// IntSetUnion.
inline constexpr std::uint64_t kSetInterval = 2;
// A string from this length on is copied into fresh memory, whose pages
// the copy faults in: 5 to 15 ns a character, against 0.1 to 0.2 for a
// short string in the cache.
inline constexpr std::uint64_t kLongString = std::uint64_t{1} << 16;
// Characters of a long string. StringSets (each set written as one text).
inline constexpr std::uint64_t kLongCharsPerStep = 2;
// Comparisons of a string set's sort that make a step. StringSets.
inline constexpr std::uint64_t kSortComparisonsPerStep = 4;
// The unfolder.
// A binding or colour the unfolder makes into a transition or a place: its
// name, its arcs or marking evaluated and made. SmallTransitions.
inline constexpr std::uint64_t kUnfoldedBinding = 64;
// A coloured place or transition prepared for unfolding: its expressions
// parsed, inlined, typed and planned, its guard's diagrams set up.
// SmallTransitions.
inline constexpr std::uint64_t kColouredElement = 2048;
// A value of a guard's variable tried against the guard's terms (the
// terms' own nodes count as evaluated nodes besides). ModuloGuard.
inline constexpr std::uint64_t kGuardCandidate = 1;
// Nodes of a tree walked only to see what kinds they are (whether a weight
// holds a real), in the tree as written, shared subtrees and all, that make
// a step: a push and a pop each, and a look-up in the function registry for
// each name. SharedSubtrees.
inline constexpr std::uint64_t kLookedAtNodesPerStep = 4;
// An unfolded place that no arc names, taken out of the unfolder's table
// and freed right after its coloured place is unfolded: some 40 ns a place
// while they are few and in the cache, 90 for 10^5 places and 260 for
// 10^6, whose memory is out of the cache by then; the weight keeps both
// within a factor of 2 of a step. DroppedPlaces (10^5).
inline constexpr std::uint64_t kDroppedPlace = 8;
// A combination of the colours of a term's "all"s walked. SmallTransitions.
inline constexpr std::uint64_t kCombination = 1;
// A pass of a loop over elements already made (places put in order and
// merged, checked or written, a writer's ids and lists, the program's
// scaling factors); Passes and ahead count in this unit. SmallTransitions.
inline constexpr std::uint64_t kElementPass = 1;
// Decision diagrams (quor/idd/idd.h). GuardChain, SumGuard.
// A piece of a node laid out (an interval with its child), or an interval
// of a long node indexed or walked. Mostly a list element taken from the
// pool and linked: some 8 ns in memory the pool reuses, 30 to 40 in the
// fresh memory a run's diagrams grow into, whose pages fault in (and over
// twice that on a loaded machine).
inline constexpr std::uint64_t kDiagramPiece = 2;
// A node new to the table, besides two pieces per interval.
inline constexpr std::uint64_t kDiagramNode = 32;
// An evaluation of a comparison's terms, besides the nodes the evaluator
// enters. SumGuard, ModuloGuard.
inline constexpr std::uint64_t kDiagramEvaluation = 1;

namespace detail {
// The figures of one run's meter. Outside any run, ticks go to a meter
// that polls for signals and the time limit but never refuses (`refuses`
// false), so that a library caller's work between runs is not summed into
// a refusal.
struct Meter {
  std::uint64_t steps = 0;
  std::uint64_t nextCheck = kCheckEvery;
  std::uint64_t made = 0;
  // Characters of short strings counted but not yet a whole step.
  std::uint64_t chars = 0;
  // Nodes entered (entered()) but not yet a whole step.
  std::uint64_t entered = 0;
  std::uint64_t fixed = kFixedAllowance;
  std::uint64_t perElement = kPerElement;
  // Tells the runs of a thread apart, so that a Rehearsal knows whether its
  // run still lives; 0 outside any run.
  std::uint64_t serial = 0;
  bool refuses = false;
};
// The meter ticks reach, one per thread: the open run's, or outside any run
// the thread's own that never refuses. A run's Run scope keeps the meter
// outside while the run lasts and puts it back when the run ends. Held by
// value rather than through a pointer to the open run's, so that a tick is
// an add and a compare at a fixed offset of the thread's storage: a
// thread_local pointer would need its initialisation checked at each use,
// since the address of another thread_local is no constant.
inline thread_local Meter current;
// Set up as constants: a thread's meter needs no code at its start, and no
// use of it checks that it was set up.
static_assert(Meter{}.serial == 0 && std::is_trivially_destructible_v<Meter>);
// Polls, and throws WorkExc past the allowance of a run; schedules the next
// check.
[[gnu::cold, gnu::noinline]] void check();
}  // namespace detail

// Counts `n` steps; may throw WorkExc, InterruptExc or TimeoutExc.
inline void tick(std::uint64_t n = 1) {
  detail::Meter& m = detail::current;
  m.steps += n;
  if (m.steps >= m.nextCheck) detail::check();
}

// The steps of a loop whose passes are known in number, kElementPass (or
// `weight` steps) a pass, counted ahead in batches: a batch of at most
// kBatchPasses passes is ticked when it starts, and a pass only counts
// down. A short loop (the arcs of a transition) so ticks once, and a long
// one polls as often as a tick per pass would. A loop left early has
// counted the rest of its batch; an empty one counts one pass.
class Passes {
 public:
  static constexpr std::uint64_t kBatchPasses = 4096;

  explicit Passes(std::uint64_t passes, std::uint64_t weight = kElementPass)
      : left_(passes), weight_(weight) {
    batch();
  }

  // Called once in each pass.
  void pass() {
    if (due_ == 0) batch();
    --due_;
  }

 private:
  void batch() {
    std::uint64_t n = left_ < kBatchPasses ? left_ : kBatchPasses;
    left_ -= n;
    // Past the passes announced (or for none), a batch of one.
    if (n == 0) n = 1;
    due_ = n;
    tick(n * weight_);
  }

  std::uint64_t left_;
  std::uint64_t weight_;
  std::uint64_t due_ = 0;
};

// Counts ahead the `n` steps of a loop of one step a pass when they are
// few enough (at most Passes::kBatchPasses) that the loop needs no poll of
// its own, and answers whether it did; a longer loop ticks each pass
// itself. The arcs of one transition so cost one tick, not one a pass.
inline bool ahead(std::uint64_t n) {
  if (n > Passes::kBatchPasses) return false;
  tick(n * kElementPass);
  return true;
}

// Counts the steps of building or copying a string of `length` characters;
// a site that copies a string charges each copy.
inline void chars(std::uint64_t length) {
  if (length >= kLongString) {
    tick(length / kLongCharsPerStep);
    return;
  }
  // Short strings are made by the million: their characters add up until
  // they make whole steps, so that a string of five characters is not
  // weighed as a step of its own.
  detail::Meter& m = detail::current;
  m.chars += length + kCharsPerString;
  if (m.chars < kCharsPerStep) return;
  std::uint64_t const whole = m.chars / kCharsPerStep;
  m.chars %= kCharsPerStep;
  tick(whole);
}

// Counts a node the evaluator of guards and arcs enters: such nodes are
// evaluated by the billion, a few nanoseconds each, and add up until they
// make whole steps.
inline void entered() {
  detail::Meter& m = detail::current;
  if (++m.entered < kEnteredNodesPerStep) return;
  m.entered = 0;
  tick();
}

// Long copies are made in pieces of this many characters, with a poll
// between pieces: some 15 ms of copying into fresh memory at the most.
inline constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

// Appends `text` to `out` as chars charges it: the whole charge first, so
// that a copy past the allowance is refused before anything is copied or
// allocated, and a long text in pieces of kCopyPiece with a poll of the
// interrupt flag and the time limit between them, so that a signal is seen
// during a copy that takes a second (10^8 characters) rather than after
// it. `text` may lie in `out`. May throw WorkExc, InterruptExc or
// TimeoutExc, leaving `out` as it was.
void append(std::string& out, std::string_view text);
// A copy of `text`, charged and made as append makes it.
std::string copy(std::string_view text);
// Appends `text` to `out` as append does, but charges nothing: for a caller
// that charged the copy already. A long result is copied in pieces with
// polls between, and so is what `out` holds when it must grow.
void appendPolling(std::string& out, std::string_view text);

// Makes `v` hold `n` copies of `value` as std::vector::assign does, filling
// it a piece of kCopyPiece bytes at a time with a poll before each: a table
// of 10^8 entries fills fresh memory for seconds. Charges nothing (the
// table's size follows the elements it is for, which earn their work).
template <class T>
void assignPolling(std::vector<T>& v, std::size_t n, T const& value) {
  std::size_t const piece = kCopyPiece / sizeof(T) + 1;
  v.clear();
  v.reserve(n);
  for (std::size_t done = 0; done < n; done += piece) {
    pollStop(QUOR_ORIGIN);
    v.insert(v.end(), std::min(piece, n - done), value);
  }
}

// Raises the allowance by `elements` places, transitions or arcs made.
void made(std::uint64_t elements);

// Starts the open run's meter anew: no steps, nothing made. Outside any
// run, forgets what the last run counted.
void restart();

// The scope of a run, for an entry point of the library to open on the
// stack of the call it serves (never a member of an object that outlives
// the call). The outermost Run of a thread starts the run's meter, with no
// steps, nothing made and the allowance set at the time, so nothing carries
// from one run to the next; a Run made while one is open joins it and does
// nothing. The run ends with the scope that started it, in the thread that
// opened it; after it, steps() and elementsMade() tell what it counted
// until the thread's next run opens.
class Run {
 public:
  Run() noexcept;
  ~Run();
  Run(Run const&) = delete;
  Run& operator=(Run const&) = delete;

 private:
  // The thread's meter outside any run, as the run found it; put back when
  // the run ends.
  detail::Meter outside_;
  bool owns_ = false;
};

// Work done ahead to learn what the run's own work will cost (the
// unfolder's size check), which the run then does again, or work whose
// elements earn only once later work keeps them (the unfolder's places,
// which count when an arc touches them). Its steps count while it lasts,
// and what it made earns, so that it is refused as soon as the work itself
// would be; when it ends, the steps are handed back and the earnings of
// what it made withdrawn: work is charged once, and an element earns once,
// where it makes the net.
class Rehearsal {
 public:
  Rehearsal() noexcept;
  ~Rehearsal();
  Rehearsal(Rehearsal const&) = delete;
  Rehearsal& operator=(Rehearsal const&) = delete;

 private:
  // The run it rehearses in, told apart by its serial.
  std::uint64_t serial_;
  std::uint64_t start_;
  std::uint64_t made_;
  int exceptions_;
};

// The allowance: `fixed` steps plus `perElement` per element made, for the
// open run and those opened later.
void setAllowance(std::uint64_t fixed, std::uint64_t perElement);
// Back to kFixedAllowance and kPerElement.
void resetAllowance();

// The steps counted in the thread's open run (since restart()), or outside
// any run in the thread's last one.
std::uint64_t steps();
// The elements made in the thread's open run (since restart()), or outside
// any run in the thread's last one.
std::uint64_t elementsMade();

}  // namespace work

// Called inside a catch block: throws the exception being handled again
// when it ends the run whatever the code that met it was trying
// (quor::exc::isRunLimit: memory refused or past the cap, the work
// allowance spent, an interrupt, the time limit), and returns for any
// other, and outside a catch block. Code that turns a failure into "no
// value", or into a message of its own, calls it first, so that a limit is
// never taken for a property of the net. Never from a destructor or a
// noexcept function, where the throw would end the process.
void passRunLimits();
}  // namespace quor::aux
