// The comparison restriction: a diagram cut down to the values for which a
// comparison of function terms holds, written one variable at a time into
// the terms as the walk descends. It builds nodes as the set operations do
// (idd_internal.h) and keeps its own cache kind.

#include <quor/auxi/auxi.h>
#include <quor/auxi/work_meter.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/idd/idd.h>

#include "quor/idd/idd_internal.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Every file of the store reports its errors as the store.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "idd"

namespace quor::idd {

using quor::exc::Exc;

Idd::AbstractPlan Idd::abstractPlan_(Idd const& domain, std::set<std::string> const& names) {
  if (!store.isInited) throw Exc(QUOR_ORIGIN, "the diagram store is not set up");
  checkRoot(domain.getRoot());
  // Results depend on the terms and on the values written above a node,
  // neither of which the key names.
  store.abstract->forgetAll();
  AbstractPlan plan{std::vector<bool>(store.varNr, false), store.varNr, 0};
  for (std::string const& name : names) {
    std::uint32_t const v = store.ddDict->getVar(name);
    if (v >= store.varNr)
      throw Exc(QUOR_ORIGIN, quor::aux::mkStr("variable '%s' has the number %u, not below the "
                                              "variable count %u of the diagram store",
                                              name.c_str(), v, store.varNr));
    plan.last = std::max(plan.last, v);
    plan.relevant[v] = true;
    plan.first = std::min(plan.first, v);
  }
  return plan;
}

unsigned int Idd::abstractWalk_(unsigned int n, AbstractTerms& terms,
                                quor::functions::comp::type code, std::vector<bool> const& relevant,
                                unsigned int first, unsigned int last) {
  // Terminal cases. Below the last term variable the comparison no longer
  // changes along a path: the whole sub-diagram stays or goes.
  std::uint32_t const v = varOf(n);
  if (v > last || n == 1) {
    quor::aux::work::tick(quor::aux::work::kDiagramEvaluation);
    return terms.holds() ? n : 0;
  }
  if (n == 0) return 0;

  // Only nodes at or above the first term variable are cached: nothing
  // written above them is read below them.
  bool const cached = v <= first;
  if (cached) {
    std::uint32_t const hit = store.abstract->get(code, n);
    if (hit != quor::dd::AbstractOpCache::kMiss) return hit;
  }

  auto down = [&](std::uint32_t child) {
    return abstractWalk_(child, terms, code, relevant, first, last);
  };
  Node const& p = store.nodes[n];
  bool const split = relevant[v];
  NodeBuilder out;
  std::uint32_t lo = 0;
  ListNode const* b = p.bounds.first();
  for (ListNode const* c = p.children.first(); c != nullptr; c = c->next) {
    if (b == nullptr) {  // the last interval, without upper end
      if (c->value == 0) {
        out.push(0);
      } else if (split) {
        throw Exc(QUOR_ORIGIN,
                  quor::aux::mkStr("the comparison restriction needs a bounded domain, but "
                                   "variable %u has no upper bound from %u on",
                                   v, lo));
      } else {
        out.push(down(c->value));
      }
      break;
    }
    std::uint32_t const hi = b->value;
    if (c->value == 0) {
      out.push(0);
    } else if (split) {
      for (std::uint32_t x = lo; x < hi; ++x) {
        terms.set(x, v);
        out.push(down(c->value));
        out.cut(x + 1);
        poll();
      }
    } else {
      out.push(down(c->value));
    }
    out.cut(hi);
    lo = hi;
    b = b->next;
    poll();
  }
  std::uint32_t const result = out.make(v);
  if (cached) store.abstract->save(code, n, result);
  return result;
}

quor::functions::RFDAGS const& Idd::termRoot_(quor::functions::Function const& f) {
  auto const* graph = dynamic_cast<quor::functions::SimulatorFunction const*>(&f);
  if (graph == nullptr)
    throw Exc(QUOR_ORIGIN, "the comparison restriction evaluates function graphs only");
  return graph->root();
}

}  // namespace quor::idd
