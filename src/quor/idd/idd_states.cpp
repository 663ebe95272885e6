// Queries on the states a diagram holds (their number, the largest state,
// one state of them, whether there is only one), the printing of states and
// formulas, and the store's statistics. They read the store and its caches
// (idd_internal.h); only pickState makes nodes.

#include <quor/auxi/auxi.h>
#include <quor/auxi/log.h>
#include <quor/idd/detail/store.h>
#include <quor/idd/idd.h>

#include "quor/idd/idd_internal.h"
#include "quor/idd/node_index.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Every file of the store reports its errors as the store.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd"

namespace quor::idd {

using quor::aux::LongInt;
using quor::exc::Exc;

// Counts the value vectors that lead to terminal 1 and caches the count per node in the states
// cache. Terminal 1 counts as one vector and terminal 0 as none.
LongInt Idd::getStateNr_(unsigned int n) {
  if (n == 1) return LongInt(1);
  if (n == 0) return LongInt(0);
  if (LongInt const* cached = store.states->lookup(n)) return *cached;
  Node const& p = store.nodes[n];
  LongInt sum;
  // The values that lead straight to terminal 1 are summed as a word: the
  // intervals of one node lie within 0 .. 2^32 - 1, so their widths sum
  // below 2^32, and a node of 10^5 single values is not 10^5 additions of
  // long numbers.
  std::uint32_t direct = 0;
  // lo is the lower end of the current interval. hi is 0 for the last, unbounded interval, so that
  // interval's width is never used.
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    std::uint32_t const hi = b != nullptr ? b->value : 0;
    // Only bounded intervals add to direct. A child 1 on the last interval falls to the branch
    // below: it counts 1 and is refused as unbounded.
    if (c->value == 1 && b != nullptr) {
      direct += hi - lo;
    } else if (c->value != 0) {
      LongInt count = getStateNr_(c->value);
      if (!count.isNull()) {
        // A child with a null count adds nothing, so its interval may be unbounded without an
        // error.
        if (b == nullptr) throw Exc(QUOR_ORIGIN, "unbounded place met in getStateNr\n");
        // Each value of the interval leads to the child's count, e.g. an interval [3, 7) over a
        // child of 5 states adds 4 * 5 = 20.
        count *= hi - lo;
        sum += count;
      }
    }
    if (b == nullptr) break;
    lo = hi;
    b = b->next;
  }
  if (direct != 0) sum += LongInt(direct);
  store.states->save(n, sum);
  return sum;
}

// Finds the largest sum, over the paths to terminal 1, of the highest value each selected variable
// can take on its interval, plus acc. The cache keeps the sum without acc, so one entry serves
// every acc.
LongInt Idd::getMaxState_(unsigned int n, LongInt const& acc, std::vector<bool> const& select) {
  if (n == 1) return acc;
  if (n == 0) return LongInt(0);
  if (LongInt const* cached = store.maxstate->lookup(n)) return *cached + acc;
  Node const& p = store.nodes[n];
  bool const selected = select[p.var];
  LongInt best;
  ListNode const* c = p.children.first();
  for (ListNode const* b = p.bounds.first(); b != nullptr; b = b->next, c = c->next) {
    // The highest value in an interval ending at b is b - 1, e.g. a selected node with bounds {3,
    // 7} and children {0, 1, 0} gives 6. An unselected variable adds 0.
    LongInt e = getMaxState_(c->value, LongInt(selected ? b->value - 1 : 0u), select);
    if (!e.isNull() && (best.isNull() || e > best)) best = e;
  }
  // After the loop c is the last child, whose interval has no upper end. A non-zero child there
  // has no highest value.
  if (c->value != 0) throw Exc(QUOR_ORIGIN, "unbounded place met in getMaxState\n");
  store.maxstate->save(n, best);
  return best + acc;
}

// Builds a diagram of one state of n, with one node per variable from v on. Each node lets one
// value through to the next node and sends all other values to 0.
unsigned int Idd::pickState_(unsigned int n, unsigned int v) {
  if (n == 0) return 0;
  if (n == 1 && v == store.varNr) return 1;
  auto single = [](std::uint32_t var, std::uint32_t value, std::uint32_t child) {
    NodeBuilder out;
    // Value 0 needs no leading interval, which would be the empty [0, 0).
    if (value > 0) {
      out.push(0);
      out.cut(value);
    }
    out.push(child);
    // At kNone there is no value + 1, so the node ends with the child.
    if (value != kNone) {
      out.cut(value + 1);
      out.push(0);
    }
    return out.make(var);
  };
  // A variable that n skips takes value 0. This includes the variables below the last when n is 1,
  // since varOf(1) is the variable count.
  if (v < varOf(n)) return single(v, 0, pickState_(n, v + 1));
  Node const& p = store.nodes[n];
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    // Picks the lowest value of the first interval with a non-zero child, e.g. bounds {4} and
    // children {0, X} give 4.
    if (c->value != 0) return single(p.var, lo, pickState_(c->value, v + 1));
    if (b == nullptr) break;
    lo = b->value;
    b = b->next;
  }
  return 0;
}

// Follows one chain. Each node must pass exactly one value, on a bounded interval of width 1, to a
// child that tests the very next variable.
bool Idd::isSingleState_(unsigned int n) {
  while (n > 1) {
    Node const& p = store.nodes[n];
    std::uint32_t only = 0, lo = 0;
    ListNode const* b = p.bounds.first();
    for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
      if (c->value != 0) {
        if (only != 0 || b == nullptr || b->value - lo != 1) return false;
        only = c->value;
      }
      if (b == nullptr) break;
      lo = b->value;
      b = b->next;
    }
    // Terminal 1 tests the variable count, so a chain ends in 1 only after every variable below it
    // is fixed.
    if (only == 0 || varOf(only) != p.var + 1) return false;
    if (only == 1) return true;
    n = only;
  }
  return false;
}

namespace {

// The state of the printing calls; they must not nest.
std::uint32_t statesPrinted = 0;
std::uint32_t maxStatesPrint = 0;
bool firstPrintedFormula = false;

// Unwinds printStates_ once its limit is reached.
struct StopRecursion {};

std::string varName(std::uint32_t var) { return store.ddDict->getName(var); }

}  // namespace

// Prints one line per path to terminal 1, made of the intervals along the path. The loop runs over
// bounded intervals only, so a node's last, unbounded interval is never printed.
void Idd::printStates_(unsigned int n, std::ostream& os, std::string const& prefix) {
  if (n == 0) return;
  if (n == 1) {
    os << prefix << "\n";
    // The count is checked after printing, so a limit of 0 or 1 stops after the first state.
    if (++statesPrinted >= maxStatesPrint) {
      WARNING("Stopping output of states as a maximal limit of %u is reached!\n\n", maxStatesPrint);
      throw StopRecursion();
    }
    return;
  }
  Node const& p = store.nodes[n];
  std::uint32_t lo = 0;
  ListNode const* c = p.children.first();
  for (ListNode const* b = p.bounds.first(); b != nullptr; b = b->next, c = c->next) {
    std::uint32_t const hi = b->value;
    if (c->value != 0) {
      // An interval ending at 1 holds only value 0, which adds no term to the line.
      if (hi <= 1) {
        printStates_(c->value, os, prefix);
      } else {
        std::string t = varName(p.var) + (hi - lo == 1 ? " = " + quor::aux::toString(lo)
                                                       : " = [" + quor::aux::toString(lo) + "-" +
                                                             quor::aux::toString(hi) + ")");
        printStates_(c->value, os, prefix.empty() ? t : prefix + " & " + t);
      }
    }
    poll();
    lo = hi;
  }
}

void Idd::printFormula_(unsigned int n, std::ostream& os, std::string const& prefix) {
  if (n == 0) return;
  if (n == 1) {
    // The flag that printFormula sets keeps the separator off the first path, so the paths are
    // joined by " ||".
    if (firstPrintedFormula)
      firstPrintedFormula = false;
    else
      os << " ||\n";
    os << (prefix.empty() ? std::string("true") : prefix);
    return;
  }
  Node const& p = store.nodes[n];
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    std::string const upper = b != nullptr ? quor::aux::toString(b->value) : "\\infty";
    if (c->value != 0) {
      std::string t = quor::aux::toString(lo) + "<=" + varName(p.var) + "<" + upper;
      printFormula_(c->value, os, prefix.empty() ? t : prefix + " && " + t);
    }
    poll();
    if (b == nullptr) break;
    lo = b->value;
    b = b->next;
  }
}

LongInt getStateNr(Idd const& d) {
  Idd::checkRoot(d.getRoot());
  return Idd::getStateNr_(d.getRoot());
}

LongInt getMaxState(Idd const& d, std::vector<bool> const& select) {
  Idd::checkRoot(d.getRoot());
  // The recursion reads select[p.var], so select needs one entry per variable.
  if (select.size() < Idd::getVarNr())
    throw Exc(QUOR_ORIGIN, quor::aux::mkStr("a selection of %zu variables for %u variables",
                                            select.size(), Idd::getVarNr()));
  // Results depend on select, which the cache key does not name, so each call starts with an empty
  // cache.
  if (store.isInited) store.maxstate->forgetAll();
  return Idd::getMaxState_(d.getRoot(), LongInt(0), select);
}

LongInt getMaxState(Idd const& d) {
  return getMaxState(d, std::vector<bool>(Idd::getVarNr(), true));
}

Idd pickState(Idd const& d) {
  // An empty diagram is returned as it is. Otherwise the walk starts at variable 0, so every
  // variable gets a value.
  if (empty(d)) return d;
  Idd::checkRoot(d.getRoot());
  return onRoots([&] { return Idd::pickState_(d.getRoot(), 0); });
}

bool isSingleState(Idd const& d) {
  Idd::checkRoot(d.getRoot());
  // A single state must fix every variable, so its root must test variable 0.
  if (d.getRoot() <= 1 || Idd::getNode(d.getRoot()).var != 0) return false;
  return Idd::isSingleState_(d.getRoot());
}

void printStates(Idd const& d, std::ostream& os, unsigned int limit) {
  Idd::checkRoot(d.getRoot());
  if (empty(d)) {
    os << "()";
  } else {
    // The recursion shares these counters. StopRecursion ends it early and is swallowed here.
    maxStatesPrint = limit;
    statesPrinted = 0;
    try {
      Idd::printStates_(d.getRoot(), os, "");
    } catch (StopRecursion const&) {
    }
  }
  os << "\n";
}

void printFormula(Idd const& d, std::ostream& os) {
  Idd::checkRoot(d.getRoot());
  if (empty(d)) {
    os << "false";
  } else {
    firstPrintedFormula = true;
    Idd::printFormula_(d.getRoot(), os, "");
  }
  os << "\n";
}

std::ostream& operator<<(std::ostream& os, Idd const& d) {
  printFormula(d, os);
  return os;
}

void Idd::printStatistics(std::ostream& os) {
  os << quor::aux::mkStr("totally nodes used: %u (%.1e)\n", store.ovNodeNr,
                         static_cast<double>(store.ovNodeNr));
  os << "number of garbage collections: " << store.gcNr << "\n";
  // A cache that is not set up is skipped.
  auto report = [&os](char const* title, auto const* cache) {
    if (cache == nullptr) return;
    os << title << "hits/miss/sum: " << cache->hits << ' ' << cache->misses << ' '
       << static_cast<std::uint32_t>(cache->hits + cache->misses) << "\n";
    cache->analyze(os);
  };
  report("fire ops cache: ", detail::fireOpCache());
  report("basic ops cache: ", detail::basicOpCache());
  report("unary ops cache: ", detail::unaryOpCache());
  report("abstract ops cache: ", detail::abstractOpCache());
  report("state nr cache: ", detail::statesOpCache());
  report("max state cache: ", detail::maxstateOpCache());
  analyseUniqueHash(os);
}

void Idd::analyseUniqueHash(std::ostream& os) {
  std::uint32_t const buckets = store.isInited ? pow2(store.uniqueHBitNr) : 0;
  std::uint32_t counts[11] = {};
  for (std::uint32_t i = 0; i < buckets; ++i) {
    std::uint32_t length = 0;
    // Each bucket's chain runs through the nodes' next fields and ends at 0.
    for (std::uint32_t n = store.uniqueHash[i]; n != 0; n = store.nodes[n].next) ++length;
    ++counts[length < 10 ? length : 10];
  }
  // Each bucket takes 4 bytes, so buckets >> 18 is the size in MB, e.g. 2^20 buckets give 4.
  os << "uniqueHash elements/entry size/size: " << buckets << ' ' << 4 << ' ' << (buckets >> 18)
     << "MB\n";
  for (std::uint32_t l = 0; l < 10; ++l) os << l << ' ' << counts[l] << "\n";
  os << ">= " << 10 << ' ' << counts[10] << "\n";
}

}  // namespace quor::idd
