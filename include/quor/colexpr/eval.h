#pragma once
// Evaluations of colour expressions against an environment. Each is a
// read-only tree operation for quor::misc::visitor_complete_tree whose
// result merges its children's results (put) and completes itself
// (finish); none changes the environment. Errors are quor::exc::Exc, trace
// lines go to the log at level 4.
//
// Type inference: col_expr_descriptor_generator yields, per node, a
// descriptor_generator holding the node's element_descriptor:
//
//     col_expr_descriptor_generator op(env);
//     element_descriptor d =
//         quor::misc::visitor_complete_tree<col_expr_descriptor_generator>(op)
//             .visit_(tree).descriptor_;
//
// An ill-typed expression is not an error: its descriptor is INVALID. A
// child under a node that takes no operands in typing (a function call with
// arguments, a literal, ...) throws "illegal operator in
// descriptor_result::put <kind>". Errors of the environment and of
// evaluating registered constants pass through.
//
// Limits: a sum of terms is typed as nested parts, one level per "++" or
// "--"; more than kMaxPartsNesting levels throw quor::exc::Exc instead of
// building a structure too deep to copy and destroy.

#include <cstddef>
#include <string>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/element_descriptor.h>
#include <quor/colexpr/environment.h>
#include <quor/misc/tree_operations.h>

namespace quor::colexpr {

class descriptor_generator {
 public:
  static constexpr std::size_t kMaxPartsNesting = 1000;

  descriptor_generator(Symbol::TType kind, environment const& env);

  // Merges the result of the next child; the traversal hands it over as an
  // rvalue, whose descriptor is then moved rather than copied.
  void put(descriptor_generator const& child);
  void put(descriptor_generator&& child);
  // Completes the descriptor after the last child; `post` is ignored.
  void finish(descriptor_generator const& post);

  // Same kind and equal type lists.
  static bool isCompatible(element_descriptor const& a, element_descriptor const& b);
  bool isGuard() const { return descriptor_.type_ == element_descriptor::GUARD; }
  bool isInvalid() const { return descriptor_.type_ == element_descriptor::INVALID; }
  bool isUnspecified() const { return descriptor_.type_ == element_descriptor::UNSPECIFIED; }
  // INVALID with no types and no text; parts and guard text stay.
  void setInvalid();
  std::string toString() const { return descriptor_.toString(); }

  Symbol::TType type_;
  element_descriptor descriptor_;
  // The node this result was made for by pre_order, or null. It points into
  // the tree being walked, so it is valid only during the walk: enough for
  // put and finish, which read its text.
  colexpr_node const* node_ = nullptr;

 private:
  friend class col_expr_descriptor_generator;

  void appendPart(descriptor_generator&& child);

  environment const* env_;
  // How deeply descriptor_.parts_ nests, and how deeply the part appended
  // last does (what a term's descriptor becomes in finish).
  std::size_t partsNesting_ = 0;
  std::size_t lastPartNesting_ = 0;
  // A sum's text is taken when the sum is complete rather than on entry, so
  // that a chain of sums is not printed again at every level on the way
  // down.
  bool textPending_ = false;
};

class col_expr_descriptor_generator
    : public quor::misc::const_parameterized_operation<descriptor_generator, environment> {
 public:
  explicit col_expr_descriptor_generator(environment const& env)
      : const_parameterized_operation(env) {}
  ~col_expr_descriptor_generator() override;

  descriptor_generator pre_order(colexpr_node const& node) override;
  descriptor_generator post_order(colexpr_node const& node) override;
  descriptor_generator in_order(colexpr_node const& node) override;
};

}  // namespace quor::colexpr
