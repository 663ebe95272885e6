#pragma once
// The walks over colour-expression trees that the unfolder's steps and
// plans share. Each reads the environment as it stands (the values of a
// binding are in it only after binding_context::sync); their exceptions are
// those of the colour-expression evaluation.

#include <set>
#include <string>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>

namespace quor::unfolding::detail {

// The variables of the environment that a subtree names.
std::set<std::string> variablesOf(quor::colexpr::colexpr_node const& node,
                                  quor::colexpr::environment const& env);

// The subtree with every variable and constant put in and folded; a
// failing step of arithmetic throws quor::colexpr::arithmetic_exc.
quor::colexpr::colexpr_node simplified(quor::colexpr::colexpr_node const& node,
                                       quor::colexpr::environment const& env);

// Whether the guard holds; one without a value for the binding throws
// the failing step (quor::colexpr::arithmetic_exc).
bool guardHolds(quor::colexpr::colexpr_node const& guard, quor::colexpr::environment const& env);

quor::colexpr::element_descriptor descriptorOf(quor::colexpr::colexpr_node const& node,
                                               quor::colexpr::environment const& env);

// Whether the subtree holds a node of that kind.
bool containsKind(quor::colexpr::colexpr_node const& node, quor::colexpr::Symbol::TType kind);

// Whether the subtree holds a real value: a decimal, or a constant (a
// registered name without parameters) whose value is no 32-bit whole
// number. A constant that names what has no value is none: evaluating it
// refuses it.
bool holdsReal(quor::colexpr::colexpr_node const& node, quor::colexpr::environment const& env);

// The definitions of the constants of the subtree whose values are no 32-bit
// whole numbers, as messages name them ("constant K = 0.25"), joined by
// ", " in the order of the text; empty when there are none.
std::string realConstants(quor::colexpr::colexpr_node const& node,
                          quor::colexpr::environment const& env);

// Whether the environment has a colour set of that name.
bool isColorset(std::string const& name, quor::colexpr::environment const& env);

// The first identifier of the subtree that names nothing the environment
// knows (no variable, constant or enumeration element, nor, where
// colourSetsKnown, a colour set), or the empty text.
std::string unknownName(quor::colexpr::colexpr_node const& node,
                        quor::colexpr::environment const& env, bool colourSetsKnown = false);

// The first identifier of a colour set's definition that names no colour
// set, constant or enumeration element known so far, or the empty text. The
// guard of a subset (Num[x<3]) is left out: its identifier stands for the
// colour, whatever its name.
std::string unknownInDefinition(quor::colexpr::colexpr_node const& tree,
                                quor::colexpr::environment const& env);

}  // namespace quor::unfolding::detail
