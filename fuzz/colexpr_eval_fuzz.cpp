// Fuzzes the evaluations of colour expressions under one binding: integer,
// integer-set, string-set and string evaluation, the simplifying
// evaluation, guard evaluation and the printer with colour resolution.
// Oracles:
//   - nothing but an exception of the std::exception family (the library's
//     Exc, boost::bad_get, std::out_of_range) leaves an evaluation;
//   - a comparison of two names or literals, which guard evaluation reads in
//     place, holds exactly when the values of the simplified operands
//     compare so (or fails with the same error);
//   - simplifying the same tree twice gives the same text: the operation
//     keeps nothing between runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <quor/auxi/work_meter.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/colexpr_parser.h>
#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/string_builder_with_color_resolution.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/ds/intset.h>
#include <quor/ds/stringset.h>
#include <quor/exc/exc.h>
#include <quor/functions/repr/sim_function.h>
#include <quor/functions/rfdags.h>

namespace qc = quor::colexpr;
namespace qf = quor::functions;
using quor::misc::visitor_complete_tree;

namespace {

[[noreturn]] void fail(const char* what, std::string const& text, std::string const& detail) {
  std::fprintf(stderr, "colexpr eval fuzz: %s\ninput: <%s>\ndetail: %s\n", what, text.c_str(),
               detail.c_str());
  std::abort();
}

// Colour sets A = {0..5}, B = {2..4} (not cyclic), E = {0..2} named red,
// green, blue, S = {a, b, c}; x = 3, y = 4, c = 1, s = "b" bound, u and t
// not; the constant N = 3 and the enumeration value red = 2.
qc::environment& environment() {
  static qc::environment* env = [] {
    auto* e = new qc::environment;
    e->registerIntColorset("A", quor::ds::IntSet(0, 5));
    quor::ds::IntSet b(2, 4);
    b.setCyclic(false);
    e->registerIntColorset("B", b);
    quor::ds::IntSet names(0, 2);
    names.setNames(std::make_shared<quor::ds::IntSet::NameTable>(
        quor::ds::IntSet::NameTable{{0, "red"}, {1, "green"}, {2, "blue"}}));
    e->registerIntColorset("E", names);
    e->registerStringColorset("S", quor::ds::StringSet("{a,b,c}"));
    for (auto [v, cs] :
         {std::pair{"x", "A"}, {"y", "B"}, {"c", "E"}, {"s", "S"}, {"u", "A"}, {"t", "S"}})
      e->registerVariable(v, cs);
    e->setIntVarValue("x", 3);
    e->setIntVarValue("y", 4);
    e->setIntVarValue("c", 1);
    e->setStringVarValue("s", "b");
    e->functionRegistry_.registerFunction("N", new qf::SimulatorFunction(3.0));
    qf::RFDAGS red(qf::Symbol::ENUM, qf::kUnsetVarId);
    red.value_ = 2;
    e->functionRegistry_.registerFunction("red", qf::createSimulatorFunction(red));
    return e;
  }();
  return *env;
}

// What `f` gives as text, or the error's text. Each evaluation has the
// allowance to itself, so that one gives the same outcome whatever ran
// before it in the input's run.
template <class F>
std::string outcome(F f) {
  quor::aux::work::restart();
  try {
    return "value " + f();
  } catch (std::exception const& e) {
    return std::string("error ") + e.what();
  }
}

template <class Op>
auto walk(qc::colexpr_node const& tree) {
  Op op(environment());
  return visitor_complete_tree<Op>(op).visit_(tree);
}

std::string simplified(qc::colexpr_node const& tree) {
  return walk<qc::colexpr_node_generator>(tree).node_.toString();
}

// The truth of a comparison by the values of its simplified operands.
std::string comparedDirectly(qc::colexpr_node const& node) {
  qc::colexpr_node_generator op(environment());
  visitor_complete_tree<qc::colexpr_node_generator> simplify(op);
  qc::colexpr_node::value_type const l = simplify.visit_(node.children_[0]).node_.value_;
  qc::colexpr_node::value_type const r = simplify.visit_(node.children_[1]).node_.value_;
  bool holds = false;
  switch (node.type_) {
    case qc::Symbol::EQ:
      holds = l == r;
      break;
    case qc::Symbol::NEQ:
      holds = !(l == r);
      break;
    case qc::Symbol::LEQ:
      holds = !(r < l);
      break;
    case qc::Symbol::GEQ:
      holds = !(l < r);
      break;
    case qc::Symbol::LESS:
      holds = l < r;
      break;
    default:
      holds = r < l;
      break;
  }
  return holds ? "true" : "false";
}

bool isComparisonOfLeaves(qc::colexpr_node const& node) {
  return node.type_ >= qc::Symbol::EQ && node.type_ <= qc::Symbol::GREAT &&
         node.children_.size() == 2 && node.children_[0].children_.empty() &&
         node.children_[1].children_.empty();
}

// Some 0.4 ms of work of a release build (quor/auxi/work_meter.h).
constexpr std::uint64_t kAllowance = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A string literal is a pattern of a string set to the set evaluations:
  // a few dozen bytes of character classes make a million strings, built,
  // printed and compared by each evaluation here, for seconds an input.
  // The program builds such a set once and within its own limits; here a
  // small allowance refuses it (a WorkExc, an error like any other), which
  // leaves every set of a few thousand strings.
  static bool const allowed = [] {
    quor::aux::work::setAllowance(kAllowance, 0);
    return true;
  }();
  (void)allowed;
  // Each input is a run of its own: the work of earlier ones is not held
  // against it.
  quor::aux::work::Run const workRun;
  static qc::col_expr_parser parse;
  std::string const text(reinterpret_cast<const char*>(data), size);
  qc::colexpr_node tree;
  try {
    tree = parse(text);
  } catch (quor::exc::ParseExc const&) {
    return 0;
  }
  (void)outcome([&] {
    qc::col_expr_int_generator op(environment());
    return op.evaluate(tree).toString();
  });
  (void)outcome([&] { return walk<qc::col_expr_intset_generator>(tree).toString(); });
  (void)outcome([&] { return walk<qc::col_expr_stringset_generator>(tree).toString(); });
  (void)outcome([&] { return walk<qc::col_expr_string_generator>(tree).toString(); });
  (void)outcome([&] {
    qc::stringBuilderWithColorResolution printer(environment(), "_p");
    visitor_complete_tree<qc::stringBuilderWithColorResolution>(printer).visit_(tree);
    return printer.stream().str();
  });

  std::string const once = outcome([&] { return simplified(tree); });
  std::string const twice = outcome([&] { return simplified(tree); });
  if (once != twice) fail("simplifying twice gives two trees", text, once + " / " + twice);

  std::string const guard =
      outcome([&] { return walk<qc::col_expr_guard_result_generator>(tree).toString(); });
  if (isComparisonOfLeaves(tree)) {
    std::string const direct = outcome([&] { return comparedDirectly(tree); });
    if (guard != direct)
      fail("guard and simplified operands disagree", text, guard + " / " + direct);
  }
  return 0;
}
