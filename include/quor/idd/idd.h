#pragma once
// Interval decision diagrams: the process-wide node store, the handle `Idd`
// and the operations on diagrams.
//
// A diagram is a set of assignments of unsigned 32-bit values to the
// variables 0 .. getVarNr() - 1. A non-terminal node tests one variable and
// cuts 0 .. infinity into consecutive half-open intervals, one child each;
// node 0 is the empty set, node 1 the set of all assignments. Below a node of
// variable v only nodes of larger variables occur; a variable a path does not
// test is free on that path. Nodes are reduced and hash-consed, so equal
// diagrams are the same node index.
//
// Two layers: static members with a trailing underscore (`unio_`,
// `getStateNr_`, `fireAL_`, ...) work on node indices and hold no
// references; the free functions of this namespace (`unio`, `getStateNr`,
// `fireAL`, ...) take and return handles.
//
// Collection protocol
//  1. The roots of a collection are exactly the nodes with an external
//     reference: every Idd handle on a non-terminal node counts one in
//     `extRefs`, whichever way it was made or copied.
//  2. Node indices held in local variables, in caches or in the index layer's
//     results are not roots. A collection frees every node that no root
//     reaches and empties every operation cache (the state caches forget
//     their nodes), so no index taken before a collection may be used after
//     it unless a handle holds it.
//  3. Hence nothing collects inside an operation. When the store's `insert`
//     (quor/idd/detail/store.h) finds no free node it throws
//     quor::exc::NoFreeDDNodesExc; the index operation is abandoned as a
//     whole and what it built becomes garbage. Only the public handle layer
//     (and `mkIdd_`, which is why it must not be called inside another
//     operation) catches it, collects, and runs the operation again from its
//     operand handles, which the collection kept. It retries once, and not at
//     all when the collection freed no node: the exception then reaches the
//     caller. Every collect-and-retry loop must stop the same way; loops that
//     rerun more than once go through collectAndRerun. Memory that runs out
//     (the system's refusal or the cap's) is no full store: it ends the run,
//     and nothing collects or retries it.
//  4. `init` replaces the store; node indices of the earlier store lose their
//     meaning. Handles that outlive it keep their counts in `extRefs` (so
//     their destruction stays sound); a collection skips such a root when it
//     names no node of the new store. Operations refuse a handle whose root
//     is not a node of the current store.
//  5. One thread; the store and its caches are unguarded.
//
// Recursion: every operation descends at least one variable per level, so its
// depth is bounded by the variable count, which `init` limits to kMaxVarNr.
//
// Cost of a store's life: `init` and `done` cost O(nodes used since the last
// init), not O(maxNodeNr): the node table is allocated once (and again only
// for a larger one), its records are constructed as they are first taken, and
// `done` resets only those.
//
// Work: the operations count their work on the run's work meter
// (quor::aux::work, which polls the interrupt flag and the time limit and
// refuses work past its allowance), with the weights it names there: a
// piece (kDiagramPiece) for each interval with its child of a node they lay
// out, whether the piece ends up in a node or merges with its neighbour, and
// for each interval of a long node they index or walk to find which
// children meet another diagram; kDiagramNode and two pieces per interval
// for each node new to the table; and kDiagramEvaluation for each
// evaluation of a comparison's terms. The store keeps no count of its own.
// A piece keeps at most a list element of memory. A refusal (or an
// interrupt) abandons the operation as on a full store (protocol, point 3),
// and nothing collects or retries it.

#include <quor/auxi/interrupt.h>
#include <quor/dd/dddict.h>
#include <quor/exc/exc.h>
#include <quor/functions/comp.h>
#include <quor/longint/longint.h>
#include <quor/ulist/ulist.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quor::dd {
template <class E>
class AL;
}  // namespace quor::dd

namespace quor::functions {
class Function;
class RFDAGS;
}  // namespace quor::functions

namespace quor::idd {

struct ALEl;

// One record of the node table. While a node is free, `var` links to the
// next free node and both lists are empty; a node in use has at least two
// children, no two equal neighbours, strictly ascending bounds whose first
// is not 0, and children that are terminals or nodes of larger variables.
// The terminals carry the variable count as `var` and are always marked.
struct Node {
  Node() : marked(0), next(0) {}

  quor::ulist::UList children;  // one per interval, ascending
  quor::ulist::UList bounds;    // one fewer; child i covers [bound i-1, bound i)
  std::uint32_t var = 0;
  std::uint32_t marked : 1;  // garbage-collection mark
  std::uint32_t next : 31;   // next node of the same unique-table bucket
};

// The store's configuration. Bit numbers are log2 of table sizes and must be
// below 32; maxNodeNr must lie in 1 .. Idd::kMaxNodeNr and listChunkSize must
// not be 0 (init refuses anything else).
struct IDDInit {
  std::uint32_t maxNodeNr;
  std::uint32_t uniqueHBitNr;
  std::uint32_t fireOpCacheBitNr;
  std::uint32_t basicOpCacheBitNr;
  std::uint32_t unaryOpCacheBitNr;  // also the restriction cache
  std::uint32_t statesOpCacheBitNr;
  std::uint32_t maxstateOpCacheBitNr;
  std::uint32_t listChunkSize;
  std::uint32_t listLimit;  // MB, handed to the list-node pool

  // An estimate of the store's memory in MB.
  std::uint32_t calcApproxSize() const;
};

class Idd {
 public:
  enum Const { EMPTY = 0, ALL = 1 };

  // The comparison of one variable with a constant c.
  enum EqType {
    EQUAL = 0,
    NOT_EQUAL = 1,
    LESS = 2,
    GREATER = 3,
    GREATER_EQUAL = 4,
    LESS_EQUAL = 5
  };

  // Node indices are packed into 30 bits in the caches.
  static constexpr std::uint32_t kMaxNodeNr = (std::uint32_t{1} << 30) - 2;
  // Operations recurse once per variable (see the top of this file); 6000
  // levels fit a default 8 MB stack twice over, also with the larger frames
  // of an AddressSanitizer build.
  static constexpr std::uint32_t kMaxVarNr = 6000;

  // A terminal; takes no reference.
  Idd(Const c) : root_(static_cast<std::uint32_t>(c)) {}
  // Takes a reference on root.
  explicit Idd(unsigned int root);
  Idd(Idd const& other);
  // Takes over the other's reference; the other is left empty.
  Idd(Idd&& other) noexcept : root_(other.root_) { other.root_ = EMPTY; }
  // The one-node diagram of `var t c`; may collect garbage (see the protocol).
  Idd(EqType t, unsigned int var, unsigned int c);
  ~Idd();

  Idd& operator=(Idd const& other);
  Idd& operator=(Idd&& other) noexcept;

  unsigned int getRoot() const { return root_; }
  // An order for ordered containers, unrelated to inclusion.
  bool operator<(Idd const& other) const { return root_ < other.root_; }

  void incRef();
  // Throws quor::exc::Exc "Error in external idds references" when the root
  // holds no reference.
  void decRef();

  // --- the store -----------------------------------------------------------

  // (Re)builds the store; dict must outlive it. A configuration outside the
  // limits above, a null dictionary or more than kMaxVarNr variables throw
  // quor::exc::Exc and leave an existing store as it was; an allocation
  // failure throws "Out of memory" and leaves no store.
  static void init(quor::dd::DDDictionary const* dict, IDDInit const& cfg);
  static void done();

  // Keeps exactly the nodes reachable from externally referenced roots,
  // empties the caches and writes two lines on standard output. Returns the
  // number of free nodes afterwards. Never call it inside an operation.
  static unsigned int gc();

  // The most memory the work since restartMost needed of the store, in
  // bytes, whatever the store held before: the node records it made at
  // most in one store (every record of a store set up since, those beyond
  // the records held then of the store alive then), the unique table of a
  // store it set up or made records in, and the most list nodes it had out
  // at once (NodesPool::mostBytes). The same work gives the same figure in
  // a fresh process and after any other. The operation caches (a few KB)
  // are left out.
  static std::uint64_t mostBytes();
  static void restartMost();

  // Node n for reading; indices beyond the table give node 0's record and a
  // node never taken reads as a new record.
  static Node const& getNode(unsigned int n);
  // 0 and null while the store is not set up.
  static unsigned int getVarNr();
  static quor::dd::DDDictionary const* getDDDicitonary();

  static void printStatistics(std::ostream& os);
  static void analyseUniqueHash(std::ostream& os);

  // Read-only views for diagnostics.
  static bool isInited();
  static std::uint32_t getNodesNr();
  static std::uint32_t getOvNodeNr();
  static std::uint32_t getGcNr();
  // External reference count per root; lives for the whole process.
  static std::map<std::uint32_t, std::uint32_t> const& getExtRefs();

  // Whether root names a terminal or a node in use in the current store.
  static bool isLiveRoot(std::uint32_t root);
  // Throws quor::exc::Exc unless isLiveRoot(root).
  static void checkRoot(std::uint32_t root);

  // Runs op (a node operation) and, when the store runs out of nodes,
  // collects and runs it once more (protocol, point 3).
  template <class Op>
  static std::uint32_t collectAndRetry(Op&& op) {
    try {
      return op();
    } catch (quor::exc::NoFreeExc const&) {
      if (gc() == 0) throw;
    }
    return op();
  }

  // Runs op and, each time the store runs out of nodes, collects and runs it
  // again, after polling the interrupt flag and the time limit (pollStop at
  // `origin`). The exception reaches the caller once a collection leaves no
  // more free nodes than the one before it: op is deterministic and the roots
  // do not change between runs, so the run would only fail the same way.
  // Since a failed run leaves its own nodes as garbage, a collection after
  // it always frees something; "frees nothing" alone would never stop.
  template <class Op>
  static auto collectAndRerun(Op&& op, quor::exc::Exc::FileLine const& origin) -> decltype(op()) {
    std::uint32_t before = 0;
    for (;;) {
      try {
        return op();
      } catch (quor::exc::NoFreeExc const&) {
        std::uint32_t const freeNodes = gc();
        if (freeNodes <= before) throw;
        before = freeNodes;
      }
      quor::aux::pollStop(origin);
    }
  }

  // --- operations on node indices (no references, no collection) ----------

  // Collects and inserts again when the store is full (not inside another
  // operation).
  static unsigned int mkIdd_(EqType t, unsigned int var, unsigned int c);
  static unsigned int unio_(unsigned int a, unsigned int b);
  static unsigned int intsec_(unsigned int a, unsigned int b);
  static unsigned int diff_(unsigned int a, unsigned int b);
  static unsigned int neg_(unsigned int n);

  static quor::aux::LongInt getStateNr_(unsigned int n);
  static quor::aux::LongInt getMaxState_(unsigned int n, quor::aux::LongInt const& acc,
                                         std::vector<bool> const& select);
  static unsigned int pickState_(unsigned int n, unsigned int v);
  static bool isSingleState_(unsigned int n);
  static void printStates_(unsigned int n, std::ostream& os, std::string const& prefix);
  static void printFormula_(unsigned int n, std::ostream& os, std::string const& prefix);

  static unsigned int fireAL_(unsigned int node, ALEl const* el);
  static unsigned int unbFireAL_(unsigned int node, ALEl const* el);
  static unsigned int fireUnioAL_(unsigned int node, unsigned int other, ALEl const* el);
  static unsigned int fireFixpAL_(unsigned int node, ALEl const* el);

  // --- comparison restriction ---------------------------------------------
  //
  // abstract<Cmp>(domain, lhs, lhsArg, rhs, rhsArg): the assignments of
  // domain under which Cmp(value of lhs, value of rhs) holds. lhs and rhs
  // are function graphs bound to a colour-expression environment
  // (quor::functions::ColExprEvaluator), lhsArg and rhsArg their argument
  // vectors (quor::functions::FunctionArgument); Cmp is one of the functors
  // G, L, NE, EQ, LE, GE of quor::functions over the evaluator's value type.
  // The result holds a reference.
  //
  // The walk writes the value of each variable of the terms into both
  // arguments (position = the dictionary's number for the variable's name)
  // before it descends below that variable's node; the arguments keep the
  // values last written. What the domain must give, as the guard
  // translation's domains (intersections of bounded variable domains) do:
  //  - the terms' variable ids (setVariableIds) are the dictionary's numbers
  //    of the same names;
  //  - every path to terminal 1 tests every variable of the terms; below a
  //    path that skips one, the value last written for it is read;
  //  - a node of a term variable leads its last interval (no upper end) to
  //    the empty set: its values could not be enumerated, so such a domain
  //    throws quor::exc::Exc "... has no upper bound ...".
  // Below the last term variable, and at levels of other variables, the
  // intervals are kept whole; each value of a term variable costs one
  // evaluation of both terms per path below it.
  //
  // Errors: a term variable the dictionary does not know throws its
  // exception before the walk; evaluation errors pass through unchanged. The
  // walk polls the interrupt flag and the time limit after every interval
  // and every value (InterruptExc, TimeoutExc). When nodes run out it
  // collects and walks again from the root (collectAndRerun), so no other
  // operation may be in progress.
  template <class Cmp, class Eval, class Arg>
  static Idd abstract(Idd const& domain, Eval const& lhs, Arg& lhsArg, Eval const& rhs,
                      Arg& rhsArg);

  // The root of a term's function graph; quor::exc::Exc for a function that
  // is no graph.
  static quor::functions::RFDAGS const& termRoot_(quor::functions::Function const& f);

 private:
  // The walk of abstract on node indices, with the plan that abstract made;
  // only abstract calls it.
  template <class Cmp, class Eval, class Arg>
  static unsigned int abstract_(unsigned int node, Eval const& lhs, Arg& lhsArg, Eval const& rhs,
                                Arg& rhsArg, std::vector<bool> const& relevant, unsigned int first,
                                unsigned int last);

  // What the walk needs of the terms, without knowing their types.
  class AbstractTerms {
   public:
    // Writes value as variable var's value into both argument vectors.
    virtual void set(unsigned int value, unsigned int var) = 0;
    // Evaluates the left term, then the right one, and compares them.
    virtual bool holds() = 0;

   protected:
    ~AbstractTerms() = default;
  };

  // Which variables the terms use: one flag per store variable, and the
  // smallest and largest of them (varNr and 0 when there is none).
  struct AbstractPlan {
    std::vector<bool> relevant;
    unsigned int first;
    unsigned int last;
  };

  // Checks the store and the domain, empties the restriction cache and
  // numbers the names through the dictionary.
  static AbstractPlan abstractPlan_(Idd const& domain, std::set<std::string> const& names);
  // The walk itself: terminal cases, cache look-up, recursion, make node,
  // cache store; results are cached under `code`.
  static unsigned int abstractWalk_(unsigned int node, AbstractTerms& terms,
                                    quor::functions::comp::type code,
                                    std::vector<bool> const& relevant, unsigned int first,
                                    unsigned int last);

  std::uint32_t root_;
};

// --- set operations (collect and retry once when nodes run out) -----------

Idd unio(Idd const& a, Idd const& b);
Idd intsec(Idd const& a, Idd const& b);
// The assignments of a that are not in b.
Idd diff(Idd const& a, Idd const& b);
Idd neg(Idd const& a);
// The union of all `parts` (the empty set for none), pair by pair in
// rounds: each round halves the diagrams, so every part takes part in
// about log2(n) unions and the unions of one round are together no larger
// than the parts. United one at a time, each part copied the union so far:
// n parts of one variable cost time and nodes quadratic in n.
Idd unioAll(std::vector<Idd> parts);
// The intersection of all `parts` (every assignment for none). The parts
// that test one variable alone (a node whose children are terminals) are
// intersected per variable in rounds, as unioAll unites, and the results of
// the variables from the last one up; then the others one by one in their
// order, which decides how large a diagram of several variables grows on
// the way. The result is the set the parts intersected one by one give
// (the same node), at the cost of unioAll for the parts of one variable;
// each child looked at to tell which parts test one variable alone is a
// piece of work.
Idd intsecAll(std::vector<Idd> parts);
// The empty set is a subset of every set.
bool isSubset(Idd const& a, Idd const& b);
bool equal(Idd const& a, Idd const& b);
bool empty(Idd const& a);

// The assignments in which the variables a and b take one of the value pairs
// (value of a, value of b); every other variable is free. The pairs may come
// in any order and repeat; none give the empty diagram. It makes one node of
// the smaller variable and at most one of the larger per value of the
// smaller, so its cost follows the pairs, not the product of the two ranges.
// a equal to b, or a variable the store does not have, throws quor::exc::Exc.
Idd fromPairs(unsigned int a, unsigned int b,
              std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs);

// The assignments in which the variable var takes a value of one of the
// closed intervals (lo, hi); every other variable is free. The intervals
// must ascend apart (lo <= hi, each hi below the next lo) and end below
// 2^32 - 1; none give the empty diagram. It makes one node, so its cost
// follows the intervals, where uniting them one by one copied the union so
// far for each. Intervals out of order, or a variable the store does not
// have, throw quor::exc::Exc.
Idd fromIntervals(unsigned int var,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>> const& intervals);

// One row of fromRows: a value of the upper variable and the closed
// intervals of values of the lower variable that go with it, ascending and
// apart.
struct value_row {
  std::uint32_t upper;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lower;
};

// The assignments in which the variables upper < lower take the values of
// one of the rows; every other variable is free. The rows must ascend by
// their upper values, each once; rows without intervals add nothing. Like
// fromPairs, it makes one node of upper and at most one of lower per row,
// so its cost follows the rows and their intervals. upper not below lower,
// a variable the store does not have, or rows out of order throw
// quor::exc::Exc.
Idd fromRows(unsigned int upper, unsigned int lower, std::vector<value_row> const& rows);

// A diagram apart from any store, to be made again in a later one (the
// store is set up anew for each list of guards): its nodes, each after the
// nodes below it, as `var`, the number of children n, then the children
// with the bounds between them (child, bound, child, ..., child). A child
// is a terminal (0 or 1) or 2 plus the position of an earlier node.
// `root` is such a child too. Variables keep their numbers: the later store
// must number the same variables alike.
struct portable_diagram {
  std::vector<std::uint32_t> words;
  std::uint32_t root = 0;
  std::uint32_t nodes = 0;
};

// The nodes under d's root, laid out apart from the store; its cost
// follows the nodes and their intervals.
portable_diagram exportDiagram(Idd const& d);
// The diagram `p` describes, in the current store: the same set, node for
// node. A variable the store does not have or words that describe no
// diagram (a child naming a later node, a count past the words) throw
// quor::exc::Exc.
Idd importDiagram(portable_diagram const& p);

// --- state queries ---------------------------------------------------------

// Number of assignments; an interval without upper end that leads to a
// non-empty diagram throws quor::exc::Exc "unbounded place met in getStateNr\n".
quor::aux::LongInt getStateNr(Idd const& d);
// Largest sum of the selected variables (select needs getVarNr() entries);
// unbounded: "unbounded place met in getMaxState\n".
quor::aux::LongInt getMaxState(Idd const& d, std::vector<bool> const& select);
quor::aux::LongInt getMaxState(Idd const& d);
// One assignment of d (every untested variable 0), or the empty diagram.
Idd pickState(Idd const& d);
bool isSingleState(Idd const& d);
// One line per assignment, at most limit of them (at least one).
void printStates(Idd const& d, std::ostream& os, unsigned int limit);
void printFormula(Idd const& d, std::ostream& os);
std::ostream& operator<<(std::ostream& os, Idd const& d);

// --- firing of action lists ------------------------------------------------
//
// An action list gives, for places in ascending order, the enabling interval
// of the transition and its effect there (quor/dd/al.h). The bounded
// operations (fireAL, fireUnioAL, fireFixpAL) need every path of the state
// set to pass a node of each element's place, with that node's last interval
// (no upper end) leading to the empty set; a place missing where an element
// needs it throws quor::exc::Exc "unbounded place met in ...".
//
// unbFireAL reads a place that a path does not test (skipped, or below the
// path's end) as one of any count: a NOP or a shift down leaves it free, a
// shift up by s makes it at least s, an ASSIGN makes it the assigned
// interval. At an element's own place it is exact for every
// enabling interval [lo, hi): the counts in [lo, hi) are fired and every other count is dropped,
// also when the node's last interval (no upper end) holds markings and hi is finite: those above hi
// are dropped, those in [last bound, hi) fired.
//
// fireUnioAL keeps every marking of `other`: also those in a last interval
// (no upper end) and those of a diagram that does not test the element's
// place, which it unites with the successors. Above the first element's
// place `other` must test every place that `states` tests ("unbounded place
// met in fireUnioAL:...").
//
// An element whose enabling interval is empty (hi <= lo) enables nothing, and
// an ASSIGN of an empty interval yields nothing. A SHIFT by -s fires only the
// counts from s up, so no count becomes negative. An upper end of 0xFFFFFFFF
// stands for none, also for an ASSIGN: its result interval then ends at
// 0xFFFFFFFF (excluded), which keeps the result within the bounded contract.
//
// The firing cache keys on the element ids, which are unique in the process,
// so lists need not be cleared from it when they die.

Idd fireAL(Idd const& states, quor::dd::AL<ALEl> const* al);
Idd unbFireAL(Idd const& states, quor::dd::AL<ALEl> const* al);
// other united with the successors of states.
Idd fireUnioAL(Idd const& states, Idd const& other, quor::dd::AL<ALEl> const* al);
// The least superset of states closed under firing; polls the interrupt flag
// and the time limit once per step.
Idd fireFixpAL(Idd const& states, quor::dd::AL<ALEl> const* al);
// intsec(fireAL(states, al), limit).
Idd fireStatesLim(Idd const& states, Idd const& limit, quor::dd::AL<ALEl> const* al);

// --- comparison restriction (templates) -------------------------------------

template <class Cmp, class Eval, class Arg>
unsigned int Idd::abstract_(unsigned int node, Eval const& lhs, Arg& lhsArg, Eval const& rhs,
                            Arg& rhsArg, std::vector<bool> const& relevant, unsigned int first,
                            unsigned int last) {
  class Terms final : public AbstractTerms {
   public:
    Terms(Eval const& l, Arg& la, Eval const& r, Arg& ra)
        : l_(l),
          r_(r),
          la_(la),
          ra_(ra),
          lroot_(termRoot_(l.function_)),
          rroot_(termRoot_(r.function_)) {}
    void set(unsigned int value, unsigned int var) override {
      la_.set(value, var);
      ra_.set(value, var);
    }
    bool holds() override {
      // Left first: of two failing terms, the left one's error is reported.
      auto const left = l_.compute_(lroot_, &la_);
      auto const right = r_.compute_(rroot_, &ra_);
      return Cmp()(left, right);
    }

   private:
    Eval const& l_;
    Eval const& r_;
    Arg& la_;
    Arg& ra_;
    quor::functions::RFDAGS const& lroot_;
    quor::functions::RFDAGS const& rroot_;
  };
  Terms terms(lhs, lhsArg, rhs, rhsArg);
  return abstractWalk_(node, terms, Cmp::code, relevant, first, last);
}

template <class Cmp, class Eval, class Arg>
Idd Idd::abstract(Idd const& domain, Eval const& lhs, Arg& lhsArg, Eval const& rhs, Arg& rhsArg) {
  std::set<std::string> names;
  lhs.function_.getVariables(names);
  rhs.function_.getVariables(names);
  AbstractPlan const plan = abstractPlan_(domain, names);
  // Position varNr exists afterwards, so every variable's position does.
  lhsArg.add(0, getVarNr());
  rhsArg.add(0, getVarNr());
  return Idd(collectAndRerun(
      [&] {
        return abstract_<Cmp>(domain.getRoot(), lhs, lhsArg, rhs, rhsArg, plan.relevant, plan.first,
                              plan.last);
      },
      QUOR_ORIGIN));
}

}  // namespace quor::idd
