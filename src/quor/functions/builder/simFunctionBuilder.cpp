#include <quor/functions/builder/simFunctionBuilder.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <quor/auxi/parse_session.h>
#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/node_kinds.h>
#include <quor/functions/repr/sim_function.h>

#include "quor/functions/pattern.h"

namespace quor::functions {

namespace {

using Shape = SIMFunctionBuilder::Shape;

constexpr Symbol::TType kNoSymbol = static_cast<Symbol::TType>(-2);

// Levels and nodes of a subtree, with an explicit work stack: the subtree may
// come from outside the builder and be of any depth.
Shape shapeOf(RFDAGS const& root) {
  Shape shape{0, 0};
  std::vector<std::pair<RFDAGS const*, unsigned>> work{{&root, 1u}};
  while (!work.empty()) {
    auto [node, depth] = work.back();
    work.pop_back();
    shape.depth = std::max(shape.depth, depth);
    ++shape.size;
    for (RFDAGS const& child : node->children_) work.emplace_back(&child, depth + 1);
  }
  return shape;
}

void checkShape(Shape const& shape) {
  // The leaves are no level of nesting: a text nested as deep as the
  // grammars allow builds a graph one deeper.
  if (shape.depth > SIMFunctionBuilder::kMaxDepth + 1)
    throw ParseException(QUOR_ORIGIN, "<under build>", SIMFunctionBuilder::kMaxDepth,
                         quor::aux::nestingTooDeep());
  if (shape.size > SIMFunctionBuilder::kMaxNodes)
    throw ParseException(QUOR_ORIGIN, "<under build>", SIMFunctionBuilder::kMaxNodes,
                         "too many nodes");
}

// The shape of a new node over the first n entries of the list.
template <typename It>
Shape shapeOver(It first, unsigned n) {
  Shape shape{1, 1};
  for (unsigned i = 0; i < n; ++i, ++first) {
    shape.depth = std::max(shape.depth, first->shape.depth + 1);
    shape.size += first->shape.size;
  }
  return shape;
}

// Nodes of a template instance: the body's nodes, each use of a parameter
// replaced by its argument. Arguments are the first entries of the list, the
// last parameter's first.
template <typename It>
std::uint64_t instanceSize(RFDAGS const& body, std::vector<std::string> const& params, It arg) {
  std::map<std::string, std::uint64_t> argumentSize;
  for (std::size_t i = params.size(); i-- > 0; ++arg) argumentSize[params[i]] = arg->shape.size;
  std::uint64_t size = 0;
  std::vector<RFDAGS const*> work{&body};
  while (!work.empty()) {
    RFDAGS const* node = work.back();
    work.pop_back();
    auto bound = node->type_ == Symbol::IDENT ? argumentSize.find(node->name_) : argumentSize.end();
    size += bound != argumentSize.end() ? bound->second : 1;
    for (RFDAGS const& child : node->children_) work.push_back(&child);
  }
  return size;
}

RFDAGS leaf(Symbol::TType kind) { return RFDAGS(kind, kUnsetVarId); }

}  // namespace

SIMFunctionBuilder::SIMFunctionBuilder(FunctionRegistry& registry)
    : SIMFunctionBuilder(&registry) {}

SIMFunctionBuilder::SIMFunctionBuilder(FunctionRegistry* registry)
    : AbstractFunctionBuilder(registry), lastSymbol_(kNoSymbol) {}

SIMFunctionBuilder::~SIMFunctionBuilder() = default;

void SIMFunctionBuilder::push(RFDAGS&& node, Shape const& shape) {
  checkShape(shape);
  if (parseMode_)
    nodes_.push_front(Entry{std::move(node), shape});
  else
    nodes_.push_back(Entry{std::move(node), shape});
}

RFDAGS SIMFunctionBuilder::popFront() {
  assert(!nodes_.empty());
  RFDAGS node = std::move(nodes_.front().node);
  nodes_.pop_front();
  return node;
}

void SIMFunctionBuilder::addNode(RFDAGS const& node) {
  Shape const shape = shapeOf(node);
  checkShape(shape);
  RFDAGS copy(node);
  push(std::move(copy), shape);
}

// ---------------------------------------------------------------------------
// Functions handed out

Function* SIMFunctionBuilder::getFunction() {
  // An empty text builds nothing; there is no node to hand out.
  if (nodes_.empty()) throw ParseException(QUOR_ORIGIN, "", 0);
  std::unique_ptr<Function> f(createSimulatorFunction(nodes_.back().node));
  nodes_.pop_back();
  return f.release();
}

Function* SIMFunctionBuilder::createConstantFunction(double x) {
  RFDAGS node = leaf(Symbol::VALUE);
  node.value_ = x;
  return createSimulatorFunction(node);
}

Function* SIMFunctionBuilder::createImmediateFunction(double x) {
  return createConstantFunction(x);
}

Function* SIMFunctionBuilder::createVariable(std::string const& name, bool) {
  RFDAGS node = leaf(Symbol::IDENT);
  node.name_ = name;
  return createSimulatorFunction(node);
}

void SIMFunctionBuilder::composeFunctions(std::vector<Function*>&, Symbol::TType) {
  throw quor::exc::Exc(QUOR_ORIGIN, "SIMFunctionBuilder::composeFunctions\n");
}

// ---------------------------------------------------------------------------
// Leaves

void SIMFunctionBuilder::processReal(double x) {
  RFDAGS node = leaf(Symbol::VALUE);
  node.value_ = x;
  push(std::move(node), Shape{1, 1});
}

void SIMFunctionBuilder::processInteger(int i) {
  RFDAGS node = leaf(Symbol::VALUE);
  node.value_ = static_cast<double>(i);
  push(std::move(node), Shape{1, 1});
}

void SIMFunctionBuilder::processUnsigned(unsigned u) {
  RFDAGS node = leaf(Symbol::VALUE);
  node.value_ = static_cast<double>(u);
  push(std::move(node), Shape{1, 1});
}

void SIMFunctionBuilder::processEnum(int i) {
  RFDAGS node = leaf(Symbol::ENUM);
  node.value_ = static_cast<double>(i);
  push(std::move(node), Shape{1, 1});
}

void SIMFunctionBuilder::processString(std::string const& text) {
  RFDAGS node = leaf(Symbol::QSTRING);
  node.name_ = text;
  push(std::move(node), Shape{1, 1});
}

void SIMFunctionBuilder::processRegex(std::string const& pattern) {
  evaluateRegex(pattern);
  RFDAGS node = leaf(Symbol::REGEX);
  node.name_ = pattern;
  push(std::move(node), Shape{1, 1});
}

void SIMFunctionBuilder::evaluateRegex(std::string const& pattern) {
  boost::regex const compiled = compilePattern(pattern);
  (void)compiled;
}

// ---------------------------------------------------------------------------
// Operations

void SIMFunctionBuilder::checkArgumentNumber(Symbol::TType kind, unsigned n) {
  if (nodes_.size() < n)
    throw InvalidArgumentNumberException(
        QUOR_ORIGIN, kind, static_cast<std::int32_t>(nodes_.size()), static_cast<std::int32_t>(n));
}

void SIMFunctionBuilder::createOperation(Symbol::TType kind) {
  lastSymbol_ = kind;
  NodeKind const& k = nodeKind(kind);
  switch (k.build) {
    case BuildArity::Counted:
      createNaryOperation(kind, nrParam());
      return;
    case BuildArity::Lookup:
      createLookupOperator(nrParam());
      return;
    case BuildArity::Fixed:
      createNaryOperation(kind, k.buildOperands);
      return;
    case BuildArity::None:
      break;
  }
  throw ForbiddenOperationException(QUOR_ORIGIN, kind, "<under build>");
}

void SIMFunctionBuilder::createNaryOperation(Symbol::TType kind, unsigned n) {
  // A variable definition also takes its name node, pushed after the members.
  unsigned const extra = kind == Symbol::VARDEF ? 1 : 0;
  checkArgumentNumber(kind, n);
  if (extra != 0 && nodes_.size() < std::size_t{n} + extra)
    throw InvalidArgumentNumberException(QUOR_ORIGIN, kind,
                                         static_cast<std::int32_t>(nodes_.size()),
                                         static_cast<std::int32_t>(n + extra));

  // Refuse a too large result before any operand leaves the list.
  Shape const shape = shapeOver(std::next(nodes_.begin(), extra), n);
  checkShape(shape);

  RFDAGS node = leaf(kind);
  if (extra != 0) node.name_ = popFront().name_;
  node.children_.resize(n);
  for (unsigned i = n; i-- > 0;) node.children_[i] = popFront();
  resetParam();
  push(std::move(node), shape);
}

void SIMFunctionBuilder::createLookupOperator(unsigned n) {
  checkArgumentNumber(Symbol::LOOKUP, n);
  Shape const shape = shapeOver(nodes_.begin(), n);
  checkShape(shape);

  RFDAGS node = leaf(Symbol::LOOKUP);
  node.children_.resize(n);
  for (unsigned i = n; i-- > 0;) {
    RFDAGS child = popFront();
    // Even positions are the names of the lookup.
    if (i % 2 == 0 && child.type_ == Symbol::IDENT) child.type_ = Symbol::KIND_3;
    node.children_[i] = std::move(child);
  }
  resetParam();
  push(std::move(node), shape);
}

void SIMFunctionBuilder::reset() {
  nodes_.clear();
  lastSymbol_ = kNoSymbol;
}

// ---------------------------------------------------------------------------
// Names

void SIMFunctionBuilder::processVariable(std::string const& name) {
  FunctionRegistryEntry* const first =
      substituteConstants_ && registry_ != nullptr ? registry_->lookUpFunction(name) : nullptr;
  if (first != nullptr) {
    // Follow aliases; a chain that comes back to a name on it never ends, so
    // it is reported with the names in the order they were followed.
    std::vector<std::string> chain{name};
    std::set<std::string> seen{name};
    for (FunctionRegistryEntry* entry = first; entry != nullptr;
         entry = registry_->lookUpFunction(chain.back())) {
      Function* f = entry->function();
      if (f == nullptr) break;
      if (f->isVariable()) {
        std::string target = f->getVarName();
        chain.push_back(target);
        if (!seen.insert(target).second) throw CyclicTemplateException(QUOR_ORIGIN, chain);
        continue;
      }
      if (f->isValue()) {
        processReal(f->getValue());
      } else {
        processFunctionTemplate(name);
      }
      return;
    }
  }
  RFDAGS node = leaf(name == "time" ? Symbol::TIME : Symbol::IDENT);
  if (node.type_ == Symbol::IDENT) node.name_ = name;
  push(std::move(node), Shape{1, 1});
}

void SIMFunctionBuilder::processFunctionTemplate(std::string const& name) {
  FunctionRegistryEntry* entry =
      registry_ != nullptr && substituteConstants_ ? registry_->lookUpFunction(name) : nullptr;
  if (entry == nullptr || entry->function() == nullptr) {
    createNaryOperation(Symbol::FUNCTION, nrParam());
    // The call node is the newest entry: the front in parse mode, else the back.
    (parseMode_ ? nodes_.front() : nodes_.back()).node.name_ = name;
    return;
  }

  std::vector<std::string> const& params = entry->params();
  if (nrParam() != params.size())
    throw InstantiationException(QUOR_ORIGIN, name, nrParam(), *entry);
  checkArgumentNumber(Symbol::FUNCTION, static_cast<unsigned>(params.size()));

  auto const* sim = dynamic_cast<SimulatorFunction const*>(entry->function());
  if (sim == nullptr)
    throw quor::exc::Exc(QUOR_ORIGIN, "cannot instantiate '" + name + "': not a function graph");
  // Templates that use a parameter more than once grow exponentially when
  // nested; refuse the instance from its estimated size before building it.
  if (instanceSize(sim->root(), params, nodes_.begin()) > kMaxNodes)
    throw ParseException(QUOR_ORIGIN, "<under build>", kMaxNodes, "too many nodes");

  // All parameters are bound at once: an argument that names another
  // parameter (f(y, 1) for f(x, y) = x - y) must not be bound again.
  // Bindings are made from the last parameter to the first and the later
  // binding of a name wins, so a repeated parameter takes the argument of its
  // first occurrence; an argument that is the parameter's own name binds
  // nothing and leaves the other occurrence's argument in force.
  std::vector<ParameterBinding> bindings;
  bindings.reserve(params.size());
  for (std::size_t i = params.size(); i-- > 0;) {
    RFDAGS argument = popFront();
    if (argument.type_ == Symbol::IDENT && argument.name_ == params[i]) continue;
    bindings.emplace_back(params[i], std::move(argument));
  }
  // Even with nothing bound the walk folds the instance, like every
  // substitution does.
  RFDAGS instance = sim->root();
  bindParameters(instance, bindings);
  addNode(instance);
  resetParam();
}

std::string SIMFunctionBuilder::templateHead(Function const* head,
                                             std::vector<std::string>& params) {
  auto const* sim = dynamic_cast<SimulatorFunction const*>(head);
  if (sim == nullptr)
    throw InvalidFunctionNameException(QUOR_ORIGIN, head != nullptr ? head->toString() : "");
  RFDAGS const& root = sim->root();
  if (root.type_ != Symbol::FUNCTION && root.type_ != Symbol::IDENT)
    throw InvalidFunctionNameException(QUOR_ORIGIN, root.toString());
  params.clear();
  for (std::size_t i = 0; i < root.children_.size(); ++i) {
    RFDAGS const& child = root.children_[i];
    if (child.type_ == Symbol::IDENT) {
      params.push_back(child.name_);
    } else {
      params.push_back(child.toString());
      throw InvalidParameterListException(QUOR_ORIGIN, params, static_cast<std::uint32_t>(i));
    }
  }
  return root.name_;
}

void SIMFunctionBuilder::registerFunctionTemplate(Function* head, Function* body, bool overwrite) {
  auto const* sim = dynamic_cast<SimulatorFunction const*>(head);
  if (sim != nullptr && !overwrite && registry_->lookUpFunction(sim->root().name_) != nullptr)
    return;
  std::vector<std::string> params;
  std::string const name = templateHead(head, params);
  registry_->registerFunction(name, body, params);
}

}  // namespace quor::functions
