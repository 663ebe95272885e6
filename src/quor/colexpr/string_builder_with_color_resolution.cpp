/*
 * A stringBuilder that writes each identifier as its bound or variable value when the environment
 * has one. Otherwise it writes the name itself, followed by the suffix where that applies. Inside
 * a colour set definition the suffix is off and components are joined by underscores. ALL and AUTO
 * write nothing, and every other kind goes to the base builder.
 */
#include <quor/colexpr/string_builder_with_color_resolution.h>

#include <quor/auxi/work_meter.h>

#include <ostream>
#include <string>
#include <utility>

namespace quor::colexpr {

namespace {

void write(printer_text& os, std::string const& text) {
  quor::aux::work::chars(text.size());
  os << text;
}

}  // namespace

stringBuilderWithColorResolution::stringBuilderWithColorResolution(environment const& env,
                                                                   std::string suffix)
    : env_(env), suffix_(std::move(suffix)) {}

stringBuilderWithColorResolution::~stringBuilderWithColorResolution() = default;

printer_result stringBuilderWithColorResolution::pre_order(colexpr_node const& node) {
  switch (node.type_) {
    case Symbol::IDENT: {
      std::string const& name = node.text_;
      // Lookup order is integer binding, string binding, integer variable, then string variable;
      // the first match wins.
      if (auto const* bound = env_.findIntBinding(name)) {
        stream_ << bound->value;
      } else if (auto const* bound = env_.findStringBinding(name)) {
        write(stream_, bound->value);
      } else if (env_.isIntVariable(name)) {
        stream_ << env_.getIntVarValue(name);  // throws: no value
      } else if (env_.isStringVariable(name)) {
        write(stream_, env_.stringVarValue(name));  // throws: no value
      } else {
        write(stream_, name);
        // The suffix is left off names of registered functions and off names inside a colour set
        // definition, where pre_order cleared suffixOn_.
        if (suffixOn_ && !suffix_.empty() && env_.functionRegistry_.lookUpFunction(name) == nullptr)
          write(stream_, suffix_);
      }
      return printer_result(node.type_);
    }
    case Symbol::COLORSET_DEFINITION:
      suffixOn_ = false;
      return printer_result(node.type_);
    case Symbol::ALL:
    case Symbol::AUTO:
      return printer_result(node.type_);
    default:
      return stringBuilder::pre_order(node);
  }
}

printer_result stringBuilderWithColorResolution::in_order(colexpr_node const& node) {
  if (node.type_ != Symbol::COLORSET_DEFINITION) return stringBuilder::in_order(node);
  stream_ << '_';
  return printer_result(node.type_);
}

printer_result stringBuilderWithColorResolution::post_order(colexpr_node const& node) {
  if (node.type_ != Symbol::COLORSET_DEFINITION) return stringBuilder::post_order(node);
  suffixOn_ = true;
  return printer_result(node.type_);
}

}  // namespace quor::colexpr
