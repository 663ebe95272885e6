#include <quor/functions/repr/substitution.h>

#include <algorithm>
#include <string>
#include <vector>

#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/repr/visitor.h>

namespace quor::functions {

namespace {

bool isNamedNode(RFDAGS const& n) {
  return n.type_ == Symbol::FUNCTION || n.type_ == Symbol::IDENT || n.type_ == Symbol::KIND_6;
}

// Parameter name -> argument, sorted by name for look-ups in logarithmic time.
class ParameterTable {
 public:
  // Entries in binding order; for a name bound twice the later one wins.
  void build(std::vector<std::pair<std::string const*, RFDAGS const*>> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](auto const& a, auto const& b) { return *a.first < *b.first; });
    table_.clear();
    for (auto const& e : entries) {
      if (!table_.empty() && *table_.back().first == *e.first)
        table_.back() = e;
      else
        table_.push_back(e);
    }
    // An argument that is more than a number or a name is instantiated like
    // a template without parameters: it goes through two folding walks of
    // its own before it takes a parameter's place.
    prepared_.clear();
    prepared_.reserve(table_.size());
    for (auto& e : table_) {
      if (!needsFolding(*e.second)) continue;
      prepared_.push_back(*e.second);
      foldWalk(prepared_.back());
      foldWalk(prepared_.back());
      e.second = &prepared_.back();
    }
  }

  RFDAGS const* find(std::string const& name) const {
    auto it = std::lower_bound(table_.begin(), table_.end(), name,
                               [](auto const& e, std::string const& n) { return *e.first < n; });
    return it != table_.end() && *it->first == name ? it->second : nullptr;
  }

  bool empty() const { return table_.empty(); }

 private:
  struct NoChange {
    void operator()(RFDAGS&) {}
  };

  static bool needsFolding(RFDAGS const& a) {
    return a.type_ != Symbol::VALUE && a.type_ != Symbol::ENUM && a.type_ != Symbol::IDENT &&
           a.type_ != Symbol::KIND_6;
  }

  static void foldWalk(RFDAGS& node) {
    NoChange op;
    visitor<NoChange>{&op}(node);
  }

  std::vector<std::pair<std::string const*, RFDAGS const*>> table_;
  // Folded copies of the arguments that table_ points to instead.
  std::vector<RFDAGS> prepared_;
};

// Puts an argument in place of a parameter occurrence.
void bindOne(RFDAGS& node, RFDAGS const& argument) {
  if (argument.type_ == Symbol::VALUE || argument.type_ == Symbol::ENUM) {
    node.type_ = argument.type_;
    node.value_ = argument.value_;
    return;
  }
  if (!node.children_.empty()) {
    // A parameter takes no arguments of its own.
    Symbol::TType const kind = (argument.type_ == Symbol::IDENT || argument.type_ == Symbol::KIND_6)
                                   ? Symbol::FUNCTION
                                   : node.type_;
    throw InvalidArgumentNumberException(QUOR_ORIGIN, kind,
                                         static_cast<std::int32_t>(node.children_.size()), 0);
  }
  node.type_ = argument.type_;
  node.children_ = argument.children_;
  node.value_ = argument.value_;
  node.name_ = argument.name_;
}

// The operation applied to a template body: parameters take their
// arguments; every other name is left alone.
struct BodyBinder {
  ParameterTable const* params;

  void operator()(RFDAGS& node) {
    if (!isNamedNode(node)) return;
    if (RFDAGS const* argument = params->find(node.name_)) bindOne(node, *argument);
  }
};

RFDAGS const& rootOf(Function const& f, std::string const& name) {
  auto const* sim = dynamic_cast<SimulatorFunction const*>(&f);
  if (sim == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN, "cannot instantiate '" + name + "': not a function graph");
  return sim->root();
}

}  // namespace

void SimulatorFunction::substituter::operator()(RFDAGS& node) {
  if (!isNamedNode(node)) return;
  FunctionRegistryEntry const* entry = registry_->lookUpFunction(node.name_);
  if (entry == nullptr || entry->function() == nullptr) return;
  Function const& f = *entry->function();

  if (f.isValue()) {
    node.type_ = f.getType();
    node.value_ = f.getValue();
    return;
  }
  if (f.isVariable()) {
    node.name_ = f.getVarName();
    node.type_ = Symbol::FUNCTION;
  }
  if (std::find(stack_->begin(), stack_->end(), node.name_) != stack_->end()) {
    stack_->push_back(node.name_);
    throw CyclicTemplateException(QUOR_ORIGIN, *stack_);
  }
  std::vector<std::string> const& params = entry->params();
  if (params.size() != node.children_.size())
    throw InvalidArgumentNumberException(QUOR_ORIGIN, node.type_,
                                         static_cast<std::int32_t>(node.children_.size()),
                                         static_cast<std::int32_t>(params.size()));
  if (stack_->size() >= kMaxInstantiationDepth)
    throw quor::exc::Exc(QUOR_ORIGIN, "template instantiation nested more than " +
                                          std::to_string(kMaxInstantiationDepth) +
                                          " levels deep at '" + node.name_ + "'");

  RFDAGS body = rootOf(f, node.name_);

  // An argument that is the parameter's own name binds nothing: the name
  // stays and is substituted with the rest of the body.
  std::vector<std::pair<std::string const*, RFDAGS const*>> bound;
  bound.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    RFDAGS const& arg = node.children_[i];
    if (arg.type_ == Symbol::IDENT && arg.name_ == params[i]) continue;
    bound.emplace_back(&params[i], &arg);
  }
  ParameterTable table;
  table.build(std::move(bound));

  // Binding and the substitution of the body's other names are two walks:
  // each folds every node, and a constant that the binding walk leaves
  // neutral behind another operand (x + 1 + -1 gives x + 0) is dropped only
  // by the second fold.
  BodyBinder binder{&table};
  visitor<BodyBinder>{&binder}(body);
  stack_->push_back(node.name_);
  visitor<substituter>{this}(body);
  stack_->pop_back();

  node.type_ = body.type_;
  node.children_ = std::move(body.children_);
  node.value_ = body.value_;
  node.name_ = std::move(body.name_);
}

void bindParameters(RFDAGS& body, std::vector<ParameterBinding> const& bindings) {
  std::vector<std::pair<std::string const*, RFDAGS const*>> bound;
  bound.reserve(bindings.size());
  for (auto const& b : bindings) bound.emplace_back(&b.first, &b.second);
  ParameterTable table;
  table.build(std::move(bound));
  BodyBinder binder{&table};
  visitor<BodyBinder>{&binder}(body);
}

void SimulatorFunction::substituteFunctions(FunctionRegistry const& registry) {
  std::vector<std::string> stack;
  substituter s(&registry, &stack);
  visitor<substituter>{&s}(root_);
}

}  // namespace quor::functions
