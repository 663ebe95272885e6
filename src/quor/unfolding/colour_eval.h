#pragma once
// The walks over colour-expression trees that the unfolder's plans share.
// Each reads the environment as it stands (the values of a binding are in
// it only after binding_context::sync); their exceptions are those of the
// colour-expression evaluation.

#include <set>
#include <string>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>

namespace quor::unfolding::detail {

// The variables of the environment that a subtree names.
std::set<std::string> variablesOf(quor::colexpr::colexpr_node const& node,
                                  quor::colexpr::environment const& env);

// The subtree with every variable and constant put in and folded.
quor::colexpr::colexpr_node simplified(quor::colexpr::colexpr_node const& node,
                                       quor::colexpr::environment const& env);

bool guardHolds(quor::colexpr::colexpr_node const& guard, quor::colexpr::environment const& env);

quor::colexpr::element_descriptor descriptorOf(quor::colexpr::colexpr_node const& node,
                                               quor::colexpr::environment const& env);

}  // namespace quor::unfolding::detail
