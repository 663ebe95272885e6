#pragma once
// Splits the comparisons of tuples in a colour expression into comparisons
// of their components, in place: a == b of two tuples of as many components
// is the conjunction of the components' comparisons, a != b their
// disjunction ((x,c) != (1,red) becomes (x!=1)||(c!=red)); components that
// are tuples again are split in turn. Run after variable substitution, which
// makes a variable of a product colour set the tuple of its component
// variables: a guard that compares it with a tuple then compares single
// values, which the guard diagrams and the evaluation take.
//
// Errors (quor::exc::Exc "the comparison <text> ..."): a tuple compared with
// a tuple of another number of components or with a value that is no
// tuple, and two tuples ordered (<, <=, >, >=), which has no meaning for
// colours. Comparisons split before an error stay split.
//
// The walk uses a work stack, not recursion.

#include <quor/colexpr/colexpr_node.h>

namespace quor::colexpr {

void splitTupleComparisons(colexpr_node& root);

}  // namespace quor::colexpr
