// The printer of arc weights and markings: variables written as their
// values, other names suffixed unless registered, colour-set definitions
// joined by "_" with the suffix off inside them, and the suffix kept by the
// printer itself.
#include <gtest/gtest.h>

#include <string>

#include <quor/colexpr/string_builder_with_color_resolution.h>

#include "colexpr/eval/eval_fixture.h"

namespace {

using eval_test::EvalFixture;
namespace qc = quor::colexpr;
using colexpr_test::Id;
using colexpr_test::Int;
using colexpr_test::N;
using S = qc::Symbol;

class ColourResolution : public EvalFixture {
 protected:
  std::string printed(qc::colexpr_node const& tree, std::string const& suffix) {
    return outcome([&] {
      qc::stringBuilderWithColorResolution printer(env_, suffix);
      quor::misc::visitor_complete_tree<qc::stringBuilderWithColorResolution>(printer).visit_(tree);
      return printer.stream().str();
    });
  }
};

TEST_F(ColourResolution, Texts) {
  struct {
    qc::colexpr_node tree;
    char const* suffix;
    char const* text;
  } const cases[] = {
      {N(S::ADD, {Id("p"), Id("x")}), "_a_1", "(p_a_1+3)"},
      {N(S::ADD, {Id("N"), Id("x")}), "_a_1", "(N+3)"},
      {Id("s"), "_a_1", "b"},
      {N(S::ADD, {Id("p"), Id("x")}), "", "(p+3)"},
      {N(S::MUL, {Int(2), N(S::ALL)}), "_a_1", "(2*)"},
      {N(S::MUL, {N(S::AUTO), Id("red")}), "_a_1", "(*red)"},
      {N(S::TUPLE, {Id("c"), Id("k")}), "_z", "(1,k_z)"},
      // colour-set definitions: no suffix inside, variables still resolved
      {N(S::COLORSET_DEFINITION, {Id("a"), Id("b")}), "_a_1", "a_b"},
      {N(S::COLORSET_DEFINITION, {Id("a"), Id("x")}), "_a_1", "a_3"},
      {N(S::COLORSET_DEFINITION, {N(S::COLORSET_DEFINITION, {Id("a")}), Id("b")}), "_a_1",
       "a_b_a_1"},  // the inner definition's end turns the suffix on again
      {N(S::ADD, {N(S::COLORSET_DEFINITION, {Id("a")}), Id("b")}), "_q", "(a+b_q)"},
      // refusals and errors pass through
      {N(S::ADD, {Id("u"), Int(1)}), "_a_1",
       "environment: Exception: accessing unspecified value for variable: u\n"},
      {N(S::SUM, {Id("x")}), "_a_1",
       "string_builder: Exception: illegal operator in stringBuilder::pre_order <SUM>\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(printed(c.tree, c.suffix), c.text) << c.suffix;

  // A multiplicity as the unfolder gets it: simplified first.
  qc::colexpr_node_generator simplify(env_);
  qc::colexpr_node const weight =
      quor::misc::visitor_complete_tree<qc::colexpr_node_generator>(simplify)
          .visit_(parse("x * k + N"))
          .node_;
  EXPECT_EQ(printed(weight, "_2_b"), "((3*k_2_b)+3)");
}

// The suffix is usually a temporary (the linearised colour of a place);
// the printer used to keep a reference to it.
TEST_F(ColourResolution, TheSuffixMayBeATemporary) {
  qc::colexpr_node const colour = parse("(x, s)");
  qc::stringBuilderWithColorResolution printer(env_,
                                               colour.linearise() + "_long_enough_to_allocate");
  quor::misc::visitor_complete_tree<qc::stringBuilderWithColorResolution>(printer).visit_(
      N(S::MUL, {Id("k"), Id("k")}));
  EXPECT_EQ(printer.stream().str(),
            "(k_x_s_long_enough_to_allocate*k_x_s_long_enough_to_allocate)");
}

}  // namespace
