#pragma once
// The environment the evaluation tests share, and runners that turn a
// result or an exception into one comparable text.
//
// Colour sets: A = {0..5} (cyclic), B = {2..4} (not cyclic), E = {0..2}
// with the names red, green, blue, S = {a, b, c}. Variables and their
// values: x = 3 in A, y = 4 in B, c = 1 (green) in E, s = "b" in S; u in A
// and t in S have no value. Registered: the constant N = 3, the
// enumeration value red = 2, M = -3 and H = 1e10 (no int).

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/variant.hpp>

#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

#include "colexpr/tree_text.h"

namespace eval_test {

namespace qc = quor::colexpr;
namespace qf = quor::functions;

class EvalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.registerIntColorset("A", quor::ds::IntSet(0, 5));
    quor::ds::IntSet b(2, 4);
    b.setCyclic(false);
    env_.registerIntColorset("B", b);
    quor::ds::IntSet e(0, 2);
    e.setNames(std::make_shared<quor::ds::IntSet::NameTable>(
        quor::ds::IntSet::NameTable{{0, "red"}, {1, "green"}, {2, "blue"}}));
    env_.registerIntColorset("E", e);
    env_.registerStringColorset("S", quor::ds::StringSet("{a,b,c}"));
    for (auto [v, cs] :
         {std::pair{"x", "A"}, {"y", "B"}, {"c", "E"}, {"s", "S"}, {"u", "A"}, {"t", "S"}})
      env_.registerVariable(v, cs);
    env_.setIntVarValue("x", 3);
    env_.setIntVarValue("y", 4);
    env_.setIntVarValue("c", 1);
    env_.setStringVarValue("s", "b");
    env_.functionRegistry_.registerFunction("N", new qf::SimulatorFunction(3.0));
    qf::RFDAGS red(qf::Symbol::ENUM, qf::kUnsetVarId);
    red.value_ = 2;
    env_.functionRegistry_.registerFunction("red", qf::createSimulatorFunction(red));
    env_.functionRegistry_.registerFunction("M", new qf::SimulatorFunction(-3.0));
    env_.functionRegistry_.registerFunction("H", new qf::SimulatorFunction(1e10));
  }

  qc::colexpr_node parse(std::string const& text) { return parse_(text); }

  // The root result of running Op over the tree of `text`.
  template <class Op>
  auto run(std::string const& text) {
    qc::colexpr_node const tree = parse(text);
    Op op(env_);
    return quor::misc::visitor_complete_tree<Op>(op).visit_(tree);
  }

  // `show` of what `f` returns, or the error: an exception of the library
  // as its text without the line, the two standard ones by their type.
  template <class F>
  static std::string outcome(F f) {
    try {
      return f();
    } catch (quor::exc::Exc const& e) {
      return colexpr_test::withoutLines(e);
    } catch (boost::bad_get const&) {
      return "bad_get";
    } catch (std::out_of_range const&) {
      return "out_of_range";
    }
  }

  qc::environment env_;
  qc::col_expr_parser parse_;
};

}  // namespace eval_test
