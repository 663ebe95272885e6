/*
 * Expands the keywords all and auto, and identifiers of elements with several component types,
 * into parsed default expressions for the colour set expected at that spot. stack_ holds expected
 * colour set names and starts with the creator's set. pre_order pushes the matching entry for each
 * component of a tuple, and post_order pops it when that node finishes; pushed_ records which
 * nodes pushed. tuples_ caches the split entries of the tuples being visited. numbers_ keeps the
 * next variable number per prefix and colour set.
 */
#include <quor/colexpr/rewrite/variable_substitution.h>

#include <cstddef>
#include <utility>

#include <quor/auxi/log.h>
#include <quor/exc/exc.h>

namespace quor::colexpr {

col_expr_variable_substituter::col_expr_variable_substituter(DefaultExpressionCreator& creator)
    : creator_(creator) {
  // post_order pops only for nodes in pushed_, so this bottom entry stays for the whole walk.
  stack_.push(creator.colorset());
}

col_expr_variable_substituter::~col_expr_variable_substituter() = default;

std::vector<std::string> col_expr_variable_substituter::entriesOf(std::string const& entry) const {
  std::vector<std::string> entries;
  if (entry.size() < 2 || entry.front() != '<' || entry.back() != '>') {
    element_descriptor const d = creator_.env().lookUpColorset(entry);
    entries.assign(d.types_.begin(), d.types_.end());
    return entries;
  }
  // The components of a bracketed entry, split at its own commas only.
  std::size_t depth = 0;
  std::string current;
  // Example: "<a,<b,c>>" scans "a,<b,c>" and splits only at the first comma, giving "a" and
  // "<b,c>".
  for (std::size_t i = 1; i + 1 < entry.size(); ++i) {
    char const c = entry[i];
    if (c == ',' && depth == 0) {
      entries.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    current += c;
  }
  entries.push_back(std::move(current));
  return entries;
}

namespace {

bool isUnexpandedKeyword(colexpr_node const& node) {
  return (node.type_ == Symbol::ALL || node.type_ == Symbol::AUTO) && node.children_.empty();
}

std::string keywordOf(colexpr_node const& node) {
  return node.type_ == Symbol::ALL ? "all" : "auto";
}

[[noreturn]] void noDefault(std::string const& what, std::string const& context,
                            std::string const& colorset) {
  throw quor::exc::Exc(QUOR_ORIGIN, "cannot expand " + what + " in <" + context +
                                        ">: the colour set expected there, '" + colorset +
                                        "', has no default expression\n");
}

}  // namespace

void col_expr_variable_substituter::pre_order(colexpr_node& node, colexpr_node const& parent) {
  // A tuple outside every tuple begins one colour: its keywords number their
  // variables afresh.
  if (node.type_ == Symbol::TUPLE && pushed_.empty()) numbers_.clear();
  if (parent.type_ != Symbol::TUPLE) return;
  auto const& siblings = parent.children_;
  // Skips a node not stored in the parent's children, so position is a valid index into siblings.
  if (&node < siblings.data() || &node >= siblings.data() + siblings.size()) return;
  auto const position = static_cast<std::size_t>(&node - siblings.data());
  std::string const& top = stack_.top();
  if (top.empty()) {
    // A guard expects no colour set: its tuples are compared with other
    // tuples, whatever their components, and those expect none either.
    stack_.push(std::string());
    pushed_.push_back(&node);
    return;
  }
  // Keyed on the tuple's address; later components of the same tuple reuse the split instead of
  // redoing it.
  std::vector<std::string> const& entries = entriesFor(parent);
  // The whole tuple is checked at its first component, before any component
  // is rewritten, so that an error shows it as written.
  if (siblings.size() > entries.size())
    throw quor::exc::Exc(QUOR_ORIGIN, "tuple <" + parent.toString() + "> has " +
                                          std::to_string(siblings.size()) +
                                          " components, the colour set expected there, '" + top +
                                          "', has " + std::to_string(entries.size()) + "\n");
  if (position == 0) {
    // A keyword whose expected set has no component types cannot be expanded; this is reported
    // before any component changes.
    for (std::size_t i = 0; i < siblings.size(); ++i)
      if (isUnexpandedKeyword(siblings[i]) &&
          creator_.env().lookUpColorset(entries[i]).types_.empty())
        noDefault(keywordOf(siblings[i]), parent.toString(), entries[i]);
  }
  stack_.push(entries[position]);
  pushed_.push_back(&node);
  if (quor::aux::loglevel() > 3)
    quor::aux::logIt(quor::aux::LOG_DETAIL, true) << "push: " << stack_.top();
}

std::vector<std::string> const& col_expr_variable_substituter::entriesFor(
    colexpr_node const& parent) {
  if (tuples_.empty() || tuples_.back().first != &parent)
    tuples_.emplace_back(&parent, entriesOf(stack_.top()));
  return tuples_.back().second;
}

colexpr_node col_expr_variable_substituter::expand(std::string const& colorset, std::string prefix,
                                                   std::string const& what,
                                                   colexpr_node const& parent, bool own) {
  // Only owned expansions use numbers_, keyed by prefix and colour set joined with a newline. The
  // counter grows by the number of variables the creator generated, so the next keyword of that
  // colour starts after them. Unowned expansions start at 0.
  int* const next = own ? &numbers_[prefix + "\n" + colorset] : nullptr;
  creator_.setPrefix(std::move(prefix));
  std::string const text = creator_(colorset, next != nullptr ? *next : 0);
  if (next != nullptr) *next += creator_.generated();
  // Empty text means the colour set has no default expression. When the parent has kind NONE, the
  // message uses the keyword itself as context.
  if (text.empty())
    noDefault(what, parent.type_ == Symbol::NONE ? what : parent.toString(), colorset);
  return parse_(text);
}

void col_expr_variable_substituter::post_order(colexpr_node& node, colexpr_node const& parent) {
  if (isUnexpandedKeyword(node)) {
    std::string const what = keywordOf(node);
    // Within a tuple each keyword stands for colours of its own: ((all),(all))
    // is every pair, so the second takes other variables than the first.
    node.children_.push_back(expand(stack_.top(),
                                    node.type_ == Symbol::ALL ? "_ALL_VAR_" : "_AUTO_VAR_", what,
                                    parent, !pushed_.empty()));
  } else if (node.type_ == Symbol::IDENT) {
    element_descriptor const d = creator_.env().lookUpName(node.text_);
    // The variable's name serves as the prefix of the generated variables.
    if (d.type_ == element_descriptor::ELEMENT && d.types_.size() > 1) {
      std::string const name = node.text_;
      colexpr_node tuple =
          expand(creator_.env().getVarColorsetName(name), name, "variable " + name, parent, false);
      node.type_ = tuple.type_;
      node.text_ = std::move(tuple.text_);
      node.value_ = std::move(tuple.value_);
      node.children_ = std::move(tuple.children_);
    }
  }
  if (!pushed_.empty() && pushed_.back() == &node) {
    pushed_.pop_back();
    stack_.pop();
  }
  if (!tuples_.empty() && tuples_.back().first == &node) tuples_.pop_back();
}

void col_expr_variable_substituter::in_order(colexpr_node&, colexpr_node const&) {}

}  // namespace quor::colexpr
