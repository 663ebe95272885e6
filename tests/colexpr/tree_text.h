#pragma once
// Helpers of the colour-expression tests: a compact structural text of a
// tree, nodes and colour-set descriptors built by hand, and exception texts
// without line numbers.

#include <cctype>
#include <exception>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/tree/expression.h>
#include <quor/colexpr/tree/tree_operations.h>
#include <quor/colexpr/tree/tree_traversal.h>

namespace colexpr_test {

namespace qc = quor::colexpr;
using S = qc::Symbol;

// A node as KIND'text'=value(children...): the kind's printed name without
// "Symbol::", the text when there is one, the value unless it is the int -1
// (i: int, d: double, s: string), the children in brackets.
class shape_printer : public quor::misc::const_operation<
                          quor::misc::result_dummy<quor::misc::expression<qc::colexpr_node>>> {
 public:
  using R = quor::misc::result_dummy<quor::misc::expression<qc::colexpr_node>>;

  R pre_order(qc::colexpr_node const& n) override {
    std::ostringstream kind;
    kind << n.type_;
    std::string k = kind.str();
    if (k.rfind("Symbol::", 0) == 0) k = k.substr(8);
    out_ << k;
    if (!n.text_.empty()) out_ << "'" << n.text_ << "'";
    if (int const* i = boost::get<int>(&n.value_)) {
      if (*i != -1) out_ << "=i:" << *i;
    } else if (double const* d = boost::get<double>(&n.value_)) {
      out_ << "=d:" << *d;
    } else {
      out_ << "=s:" << boost::get<std::string>(n.value_);
    }
    if (!n.children_.empty()) out_ << "(";
    return R(n.type_);
  }
  R in_order(qc::colexpr_node const& n) override {
    out_ << ",";
    return R(n.type_);
  }
  R post_order(qc::colexpr_node const& n) override {
    if (!n.children_.empty()) out_ << ")";
    return R(n.type_);
  }

  std::ostringstream out_;
};

inline std::string shape(qc::colexpr_node const& n) {
  shape_printer p;
  quor::misc::visitor_complete_tree<shape_printer>(p).visit_(n);
  return p.out_.str();
}

// Nodes as the parser makes them: operators and keywords carry the int -1.
inline qc::colexpr_node N(S::TType kind, std::vector<qc::colexpr_node> children = {}) {
  return qc::colexpr_node(kind, "", -1, std::move(children));
}
inline qc::colexpr_node Id(std::string const& name) { return qc::colexpr_node(S::IDENT, name, -1); }
inline qc::colexpr_node Int(int v) { return qc::colexpr_node(S::INTEGER, "", v); }
inline qc::colexpr_node Dbl(double v) { return qc::colexpr_node(S::DOUBLE, "", v); }
inline qc::colexpr_node Str(std::string const& v) { return qc::colexpr_node(v); }
inline qc::colexpr_node Call(std::string const& name, std::vector<qc::colexpr_node> args = {}) {
  return qc::colexpr_node(S::FUNCTION_CALL, name, -1, std::move(args));
}

// The descriptor of a structured colour set: SET with the given type-list
// entries (colour-set names, or "<B,D>" for a component that is a product).
inline qc::element_descriptor setOf(std::vector<std::string> const& entries) {
  qc::element_descriptor d;
  d.type_ = qc::element_descriptor::SET;
  for (auto const& e : entries) d.types_.add(e);
  return d;
}

// An exception's text with every "origin:line: " reduced to "origin: ", as
// the line numbers depend on the source layout.
inline std::string withoutLines(std::exception const& e) {
  std::string const text = e.what();
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':' && i > 0 &&
        (std::isalpha(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')) {
      std::size_t j = i + 1;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (j > i + 1 && j < text.size() && text[j] == ':') {
        out += ':';
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace colexpr_test
