#pragma once
// The printer of the unfolder's arc weights and place markings: a
// stringBuilder (string_builder.h) that writes the variables of an
// environment as their current values, puts a suffix behind every other
// name that is no registered constant or function, and writes a colour-set
// definition as its elements joined by "_" (names inside one without the
// suffix; the end of a definition turns the suffix on again, also inside
// an outer one). all and auto leave no text.
//
//     stringBuilderWithColorResolution printer(env, place.linearise());
//     quor::misc::visitor_complete_tree<stringBuilderWithColorResolution>(printer)
//         .visit_(multiplicity);
//     std::string weight = printer.stream().str();
//
// A variable without a current value throws the environment's
// "accessing unspecified value for variable: "; the refusals of
// stringBuilder pass through. The text written up to an error is of no use.

#include <string>

#include <quor/colexpr/env/environment.h>
#include <quor/colexpr/string_builder.h>

namespace quor::colexpr {

class stringBuilderWithColorResolution : public stringBuilder {
 public:
  // The printer keeps its own copy of `suffix`, so a temporary (such as a
  // place's linearised colour) may be passed. `env` is only read and must
  // outlive the printer.
  stringBuilderWithColorResolution(environment const& env, std::string suffix);
  ~stringBuilderWithColorResolution() override;

  printer_result pre_order(colexpr_node const& node) override;
  printer_result post_order(colexpr_node const& node) override;
  printer_result in_order(colexpr_node const& node) override;

 private:
  environment const& env_;
  std::string suffix_;
  // Names get the suffix only while this is on.
  bool suffixOn_ = true;
};

}  // namespace quor::colexpr
