#include <quor/colexpr/rewrite/kept_calls.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quor/auxi/auxi.h>
#include <quor/auxi/name_hash.h>
#include <quor/auxi/saturated.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/exc/exc.h>

namespace quor::colexpr {

namespace {

using quor::aux::plusSaturated;
using quor::aux::timesSaturated;

// Counts one level of nested calls while it lives; refuses one past
// kMaxCallDepth, which a recursion of the C++ stack per level could not
// take.
class Level {
 public:
  explicit Level(std::size_t& depth) : depth_(depth) {
    if (++depth_ > kMaxCallDepth) {
      --depth_;
      throw quor::exc::Exc(QUOR_ORIGIN, "colour-function calls nested deeper than " +
                                            std::to_string(kMaxCallDepth) +
                                            " in a call kept whole\n");
    }
  }
  ~Level() { --depth_; }
  Level(Level const&) = delete;
  Level& operator=(Level const&) = delete;

 private:
  std::size_t& depth_;
};

// The function's parameters, each with what stands for it: the first of
// two parameters of one name takes the uses (colexpr_node_generator and
// col_expr_descriptor_generator look the names up in order).
template <class Name, class T>
std::vector<std::pair<Name, T>> bound(quor::andl::ColorFunction const& f,
                                      std::vector<T> arguments) {
  std::vector<std::pair<Name, T>> params;
  params.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i)
    params.emplace_back(f.params_[i].second, std::move(arguments[i]));
  return params;
}

function_instantiator& bodiesOf(environment const& env,
                                std::unique_ptr<function_instantiator>& own) {
  if (env.foldedCalls_ != nullptr) return *env.foldedCalls_;
  if (!own) own = std::make_unique<function_instantiator>(env);
  return *own;
}

// One more level of calls taken inside the one being valued while it
// lives.
class Open {
 public:
  explicit Open(std::vector<std::uint64_t>& nested) : nested_(nested) { nested_.push_back(0); }
  ~Open() { nested_.pop_back(); }
  Open(Open const&) = delete;
  Open& operator=(Open const&) = delete;

 private:
  std::vector<std::uint64_t>& nested_;
};

// The calls being valued without a net's calls to keep them in
// (env.foldedCalls_ null): the calls in their bodies are kept with them.
thread_local kept_calls* tActive = nullptr;

class Active {
 public:
  explicit Active(kept_calls& calls) : before_(tActive) { tActive = &calls; }
  ~Active() { tActive = before_; }
  Active(Active const&) = delete;
  Active& operator=(Active const&) = delete;

 private:
  kept_calls* before_;
};

}  // namespace

void refuseWrongArities(colexpr_node const& tree, environment const& env,
                        std::string const& where) {
  std::vector<colexpr_node const*> work{&tree};
  while (!work.empty()) {
    colexpr_node const* node = work.back();
    work.pop_back();
    if (node->type_ == Symbol::FUNCTION_CALL)
      if (quor::andl::ColorFunction const* f = env.findColorFunction(node->text_);
          f != nullptr && f->params_.size() != node->children_.size()) {
        std::size_t const n = f->params_.size();
        throw quor::exc::Exc(QUOR_ORIGIN, where + ": colour function " + node->text_ + " takes " +
                                              std::to_string(n) +
                                              (n == 1 ? " argument" : " arguments") +
                                              ", the call " + node->toString() + " has " +
                                              std::to_string(node->children_.size()));
      }
    for (colexpr_node const& child : node->children_) work.push_back(&child);
  }
}

// --- the keep decision, shapes and folded calls ------------------------------------

namespace {

// The kinds whose value the colour evaluation computes from their
// operands' values alone: a parameter may stand for its argument's value
// under them. A predecessor or successor steps in its operand's colour set,
// "all" and membership read sets: under those it may not.
bool readsValues(Symbol::TType kind) {
  switch (kind) {
    case Symbol::IDENT:
    case Symbol::INTEGER:
    case Symbol::STRING:
    case Symbol::TRUE:
    case Symbol::FALSE:
    case Symbol::TUPLE:
    case Symbol::FUNCTION_CALL:
    case Symbol::SUBSTR:
    case Symbol::CONCAT:
    case Symbol::LENGTH:
      return true;
    default:
      return isIntegerArithmetic(kind) || (kind >= Symbol::EQ && kind <= Symbol::GREAT) ||
             (kind >= Symbol::NOT && kind <= Symbol::EQUIVALENT);
  }
}

}  // namespace

// The kinds under which a call may be kept: the colour evaluation takes
// their operands' values, and nothing else reads them.
bool keepsBelow(Symbol::TType kind) {
  switch (kind) {
    case Symbol::EXPRESSION:
    case Symbol::MSUM:
    case Symbol::MDIFF:
    case Symbol::TUPLE:
      return true;
    default:
      return isIntegerArithmetic(kind);
  }
}

void call_key::word(std::uint64_t w) {
  hashed_ = false;
  // Seven bits a byte, the last byte's top bit clear: the small numbers of
  // most keys (lengths, kinds, colours) take a byte each.
  char bytes[10];
  std::size_t n = 0;
  for (; w >= 0x80; w >>= 7) bytes[n++] = static_cast<char>((w & 0x7F) | 0x80);
  bytes[n++] = static_cast<char>(w);
  bytes_.append(bytes, n);
}

namespace {

// Signed values with small magnitudes as small words.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

}  // namespace

std::uint64_t call_key::tree(colexpr_node const& root, std::uint64_t most) {
  hashed_ = false;
  std::size_t const size = bytes_.size();
  std::vector<colexpr_node const*> work{&root};
  std::uint64_t nodes = 0;
  while (!work.empty()) {
    colexpr_node const* node = work.back();
    work.pop_back();
    if (++nodes > most) {
      bytes_.resize(size);
      return nodes;
    }
    word(static_cast<std::uint64_t>(node->type_ - Symbol::NONE));
    word(node->children_.size());
    if (int const* i = boost::get<int>(&node->value_)) {
      word(0);
      word(zigzag(*i));
    } else if (double const* d = boost::get<double>(&node->value_)) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, d, sizeof bits);
      word(1);
      word(bits);
    } else {
      word(2);
      text(boost::get<std::string>(node->value_));
    }
    text(node->text_);
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
      work.push_back(&*it);
  }
  return nodes;
}

call_key callKey(colexpr_node const& call) {
  call_key key;
  std::uint64_t const nodes = key.tree(call, kKeyNodes);
  quor::aux::work::tick(nodes * quor::aux::work::kEvaluatedNode);
  if (nodes > kKeyNodes) return call_key();
  quor::aux::work::chars(key.bytes().size());
  return key;
}

folded_calls::Folded* folded_calls::find(call_key const& key) {
  auto const it = folded_.find(key);
  return it == folded_.end() ? nullptr : &it->second;
}

bool folded_calls::keep(call_key key, colexpr_node const& tree, std::uint64_t nodes,
                        std::uint64_t cost) {
  // The walk that counting takes, up to one node past the largest kept.
  quor::aux::work::tick(std::min(nodes, kKeptNodes + 1) * quor::aux::work::kEvaluatedNode);
  // A large tree is not kept: counting it for every call nested in another
  // would take the square of their depth.
  if (nodes > kKeptNodes) return false;
  if (nodes_ + nodes > kFoldedNodes) {
    folded_.clear();
    nodes_ = 0;
    if (nodes > kFoldedNodes) return false;
  }
  quor::aux::work::tick(nodes * quor::aux::work::kInlinedNode);
  auto const [it, added] = folded_.try_emplace(std::move(key));
  if (!added) return false;
  nodes_ += nodes;
  Folded& kept = it->second;
  kept.nodes = nodes;
  kept.cost = cost;
  if (!tree.children_.empty()) {
    kept.tree = &tree;
    return true;
  }
  kept.own = std::make_shared<colexpr_node const>(tree);
  kept.tree = kept.own.get();
  return false;
}

bool folded_calls::lies(call_key const& key, colexpr_node const* live) const {
  auto const it = folded_.find(key);
  return it != folded_.end() && !it->second.own && it->second.tree == live;
}

void folded_calls::settle(call_key const& key, colexpr_node const* live,
                          std::shared_ptr<colexpr_node const> const& own, colexpr_node const* at) {
  auto const it = folded_.find(key);
  if (it == folded_.end() || it->second.own || it->second.tree != live) return;
  it->second.own = own;
  it->second.tree = at;
}

void folded_calls::drop(call_key const& key, colexpr_node const* live) {
  auto const it = folded_.find(key);
  if (it == folded_.end() || it->second.own || it->second.tree != live) return;
  nodes_ -= it->second.nodes;
  folded_.erase(it);
}

void folded_calls::oweAgain() {
  for (auto& entry : folded_) entry.second.owed = entry.second.cost;
}

void folded_calls::clear() {
  folded_.clear();
  nodes_ = 0;
}

function_instantiator::Shape const* function_instantiator::shapeOf(std::string const& name) {
  if (auto const it = shapes_.find(name); it != shapes_.end()) return &it->second;
  if (bodyOf(name) == nullptr) return nullptr;
  checkEnds(name);
  // The callees first; inlining them ends, so this does.
  std::vector<std::string> todo{name};
  while (!todo.empty()) {
    std::string const current = todo.back();
    if (shapes_.count(current) != 0) {
      todo.pop_back();
      continue;
    }
    Body const& body = *bodyOf(current);
    bool ready = true;
    for (auto const& [callee, arguments] : body.calls) {
      Body const* const called = bodyOf(callee);
      if (called != nullptr && called->params == arguments && shapes_.count(callee) == 0) {
        todo.push_back(callee);
        ready = false;
      }
    }
    if (!ready) continue;
    shapes_.emplace(current, shapeOfBody(current, body));
    todo.pop_back();
  }
  return &shapes_.at(name);
}

function_instantiator::Shape function_instantiator::shapeOfBody(std::string const& name,
                                                                Body const& body) {
  quor::andl::ColorFunction const& function = *env_.findColorFunction(name);
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < body.params; ++i) index.emplace(function.params_[i].second, i);
  Shape shape;
  shape.written = body.ownNodes;
  for (std::uint64_t const uses : body.uses) shape.written = plusSaturated(shape.written, uses);
  // Per node: the nodes its inlining makes, [0] its own, [1 + i] the
  // copies of argument i; a call inlined multiplies its arguments' by the
  // callee's uses of each parameter.
  using Linear = std::vector<std::uint64_t>;
  struct Frame {
    colexpr_node const* node;
    std::size_t next;
    Linear sum;
    Shape const* callee;
  };
  std::vector<Frame> stack;
  // The calls met, by callKey: equal calls fold once.
  std::unordered_set<call_key, call_key::hash> calls;
  auto const open = [&](colexpr_node const& node) {
    evaluation_tick();
    Frame frame{&node, 0, Linear(body.params + 1, 0), nullptr};
    if (node.type_ == Symbol::FUNCTION_CALL) {
      auto const callee = shapes_.find(node.text_);
      if (callee != shapes_.end() && callee->second.perUse.size() == node.children_.size())
        frame.callee = &callee->second;
      else if (env_.findColorFunction(node.text_) != nullptr)
        shape.byValue = false;  // refused where it is met
    }
    auto const use = node.type_ == Symbol::IDENT ? index.find(node.text_) : index.end();
    if (isIntegerArithmetic(node.type_)) shape.arithmetic = true;
    if (frame.callee != nullptr) {
      frame.sum[0] = frame.callee->own;
      shape.byValue = shape.byValue && frame.callee->byValue;
      shape.depth = std::max(shape.depth, frame.callee->depth + 1);
      shape.arithmetic = shape.arithmetic || frame.callee->arithmetic;
      call_key key = callKey(node);
      if (key.empty() || calls.insert(std::move(key)).second) {
        shape.distinct = plusSaturated(shape.distinct, frame.callee->distinct);
        shape.written = plusSaturated(shape.written, frame.callee->written);
      }
    } else if (use != index.end()) {
      frame.sum[1 + use->second] = 1;
    } else {
      frame.sum[0] = 1;
      if (!readsValues(node.type_) || (node.type_ == Symbol::IDENT && env_.isVariable(node.text_)))
        shape.byValue = false;
    }
    stack.push_back(std::move(frame));
  };
  open(body.tree);
  for (;;) {
    Frame& top = stack.back();
    if (top.next < top.node->children_.size()) {
      colexpr_node const& child = top.node->children_[top.next++];
      open(child);
      continue;
    }
    Frame done = std::move(top);
    stack.pop_back();
    if (stack.empty()) {
      shape.own = done.sum[0];
      shape.perUse.assign(done.sum.begin() + 1, done.sum.end());
      return shape;
    }
    Frame& parent = stack.back();
    std::uint64_t const factor =
        parent.callee != nullptr ? parent.callee->perUse[parent.next - 1] : 1;
    for (std::size_t k = 0; k < done.sum.size(); ++k)
      parent.sum[k] = plusSaturated(parent.sum[k], timesSaturated(factor, done.sum[k]));
  }
}

std::uint64_t function_instantiator::expandedNodes(colexpr_node const& call) {
  Shape const* shape = shapeOf(call.text_);
  if (shape == nullptr || shape->perUse.size() != call.children_.size()) return 0;
  std::uint64_t nodes = shape->own;
  for (std::size_t i = 0; i < shape->perUse.size(); ++i)
    if (shape->perUse[i] != 0)
      nodes = plusSaturated(nodes, timesSaturated(shape->perUse[i], nodesOf(call.children_[i])));
  return nodes;
}

namespace {

// Whether a call of several arguments, which would be kept, is better
// inlined one level so that the calls in its body are kept (or inlined)
// each on its own: a body the integer way cannot value (a tuple, a
// string) is simplified node by node for each distinct list of argument
// values, and over independent variables the lists never repeat, while
// calls that take fewer of them are valued once per value. The body must
// be small, as inlining it copies it for each call.
bool spreadsOverCalls(function_instantiator& calls, colexpr_node const& call) {
  if (call.children_.size() < 2) return false;
  colexpr_node const* body = calls.bodyTree(call.text_);
  if (body == nullptr || isIntegerArithmetic(body->type_) || body->type_ == Symbol::FUNCTION_CALL)
    return false;
  return nodesOf(*body, kSpreadBody) <= kSpreadBody;
}

}  // namespace

bool keepsCall(function_instantiator& calls, environment const& env, colexpr_node const& call) {
  call_shape const* shape = calls.shapeOf(call.text_);
  if (shape == nullptr || !shape->byValue || shape->perUse.size() != call.children_.size())
    return false;
  // Arguments without variables fold to what they make.
  bool variable = false;
  std::vector<colexpr_node const*> work;
  for (colexpr_node const& argument : call.children_) work.push_back(&argument);
  while (!work.empty() && !variable) {
    colexpr_node const* n = work.back();
    work.pop_back();
    evaluation_tick();
    variable = n->type_ == Symbol::IDENT && env.isVariable(n->text_);
    for (colexpr_node const& child : n->children_) work.push_back(&child);
  }
  if (!variable) return false;
  std::uint64_t const nodes = calls.expandedNodes(call);
  bool const outgrown = shape->arithmetic && nodes / kOutgrown > shape->written;
  if (nodes <= kLargeCall || (nodes <= kHugeCall && shape->distinct <= kManyCalls && !outgrown))
    return false;
  if (shape->depth < kMaxCallDepth) return !spreadsOverCalls(calls, call);
  // Typing and valuing it would recurse deeper than the stack allows.
  if (nodes <= kUnmadeCall) return false;
  throw quor::exc::Exc(
      QUOR_ORIGIN, "the call of colour function " + call.text_ + " nests colour-function calls " +
                       std::to_string(shape->depth) + " deep, too deep to keep it whole (at most " +
                       std::to_string(kMaxCallDepth - 1) + "), and inlining it makes more than " +
                       std::to_string(kUnmadeCall) + " nodes\n");
}

// --- typing --------------------------------------------------------------------------

namespace {

// The typing under way, whose body walks meet calls of their own.
thread_local call_typing* tTyping = nullptr;

}  // namespace

call_typing::call_typing(environment const& env) : env_(env) {}

call_typing::~call_typing() = default;

void call_typing::type(descriptor_generator& call, environment const& env) {
  if (tTyping != nullptr && &tTyping->env_ == &env) {
    tTyping->typeHere(call);
    return;
  }
  call_typing typing(env);
  call_typing* const before = tTyping;
  tTyping = &typing;
  struct Restore {
    call_typing* before;
    ~Restore() { tTyping = before; }
  } const restore{before};
  typing.typeHere(call);
}

void call_typing::typeHere(descriptor_generator& call) {
  colexpr_node const& node = *call.node_;
  quor::andl::ColorFunction const& f = *env_.findColorFunction(node.text_);
  // The key: the function and each argument's type, guard and parts.
  call_key key(node.text_);
  std::vector<element_descriptor>& arguments = call.descriptor_.parts_;
  for (element_descriptor const& a : arguments) {
    key.word(static_cast<std::uint64_t>(a.type_));
    key.text(a.toString());
    key.text(a.guard_);
  }
  if (auto const it = typed_.find(key); it != typed_.end()) {
    call.descriptor_ = it->second.descriptor;
    call.partsNesting_ = it->second.nesting;
    return;
  }
  Level const level(depth_);
  function_instantiator& bodies = bodiesOf(env_, own_);
  colexpr_node const* body = bodies.bodyTree(node.text_);
  auto const params = bound<std::string>(f, std::move(arguments));
  body_descriptor_generator walk(env_, params);
  descriptor_generator typed =
      quor::misc::visitor_complete_tree<body_descriptor_generator>(walk).visit_(*body);
  call.descriptor_ = typed.descriptor_;
  call.partsNesting_ = typed.partsNesting_;
  typed_.emplace(std::move(key), Typed{std::move(typed.descriptor_), typed.partsNesting_});
}

// --- values --------------------------------------------------------------------------

kept_calls::kept_calls(environment const& env, function_instantiator& bodies)
    : env_(env), bodies_(bodies) {}

void kept_calls::forget() {
  calls_.clear();
  leanCalls_.clear();
  nodes_ = 0;
}

void kept_calls::clear() {
  forget();
  resolved_.clear();
  checked_.clear();
  lean_.clear();
  leanIndex_.clear();
  ++generation_;
}

void kept_calls::forgetFunctions() { resolved_.clear(); }

void kept_calls::oweAgain() {
  for (auto& kept : calls_) kept.second.owed = kept.second.cost;
  for (auto& kept : leanCalls_) kept.second.owed = kept.second.cost;
}

namespace {

// The operators a lean body folds, as int_result::put folds them: integer
// arithmetic other than a power.
bool foldsLean(Symbol::TType kind) { return isIntegerArithmetic(kind) && kind != Symbol::POW; }

// `held` combined with `c` by `kind` exactly, as int_result::put combines
// two ints (quotients and remainders truncated toward zero, a remainder
// over -1 zero); false where the step has no 64-bit value (a division by
// zero, a result outside int64).
bool exactStep(Symbol::TType kind, std::int64_t& held, std::int64_t c) {
  switch (kind) {
    case Symbol::ADD:
      return !__builtin_add_overflow(held, c, &held);
    case Symbol::MUL:
      return !__builtin_mul_overflow(held, c, &held);
    case Symbol::MINUS:
      return !__builtin_sub_overflow(held, c, &held);
    case Symbol::DIV:
      if (c == 0 || (c == -1 && held == std::numeric_limits<std::int64_t>::min())) return false;
      held /= c;
      return true;
    default:  // MOD
      if (c == 0) return false;
      held = c == -1 ? 0 : held % c;
      return true;
  }
}

bool outsideInt(std::int64_t v) {
  return v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max();
}

// The integer value of a leaf that stands for itself, or null.
int const* integerLeaf(colexpr_node const& node) {
  if (node.type_ != Symbol::INTEGER || !node.children_.empty()) return nullptr;
  return boost::get<int>(&node.value_);
}

// The value of a tree of integers and the operators a lean body folds,
// combined as exactStep combines them; none for any other tree, or where a
// step has no 64-bit value.
std::optional<std::int64_t> exactValue(colexpr_node const& tree) {
  if (int const* v = integerLeaf(tree)) return *v;
  auto const folds = [](colexpr_node const& node) {
    return foldsLean(node.type_) && node.children_.size() >= 2;
  };
  if (!folds(tree)) return std::nullopt;
  struct Frame {
    colexpr_node const* node;
    std::size_t next;
    std::int64_t held;
  };
  std::vector<Frame> stack{{&tree, 0, 0}};
  auto const combine = [](Frame& f, std::int64_t v) {
    bool const first = f.next++ == 0;
    if (first) f.held = v;
    return first || exactStep(f.node->type_, f.held, v);
  };
  for (;;) {
    Frame& top = stack.back();
    if (top.next < top.node->children_.size()) {
      colexpr_node const& child = top.node->children_[top.next];
      if (int const* v = integerLeaf(child)) {
        if (!combine(top, *v)) return std::nullopt;
      } else if (folds(child)) {
        stack.push_back({&child, 0, 0});  // `top` is stale now
      } else {
        return std::nullopt;
      }
      continue;
    }
    std::int64_t const v = top.held;
    stack.pop_back();
    if (stack.empty()) return v;
    if (!combine(stack.back(), v)) return std::nullopt;
  }
}

constexpr std::int64_t kPastIntBase = std::int64_t{1} << 32;
constexpr int kPastIntHalf = 65536;

// v = q * 2^32 + r with r an int: the q of that sum, or none where it is
// no int.
std::optional<int> pastIntMultiple(std::int64_t v) {
  __int128 const shifted = static_cast<__int128>(v) + (kPastIntBase / 2);
  // Floor division: a right shift of a two's-complement value.
  __int128 const q = shifted >> 32;
  if (q < std::numeric_limits<int>::min() || q > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(q);
}

colexpr_node integerNode(int v) { return colexpr_node(Symbol::INTEGER, std::string(), v); }

// An operator node as the simplifying evaluation leaves one it could not
// fold.
colexpr_node operatorNode(Symbol::TType kind, colexpr_node a, colexpr_node b) {
  std::vector<colexpr_node> operands;
  operands.reserve(2);
  operands.push_back(std::move(a));
  operands.push_back(std::move(b));
  return colexpr_node(kind, std::string(), -1, std::move(operands));
}

// An integer that names no colour: the integer way takes such leaves only,
// whose values are all the general way reads of them (a named colour's
// name would stay in a tree that left int).
bool isBareInteger(colexpr_node const& node) {
  return integerLeaf(node) != nullptr && node.text_.empty();
}

// The value of a tree kept_calls::pastInt made, or none for another tree.
std::optional<std::int64_t> readPastInt(colexpr_node const& node) {
  if (node.type_ != Symbol::ADD || node.children_.size() != 2) return std::nullopt;
  colexpr_node const& product = node.children_[0];
  if (product.type_ != Symbol::MUL || product.children_.size() != 2) return std::nullopt;
  colexpr_node const& base = product.children_[0];
  if (base.type_ != Symbol::MUL || base.children_.size() != 2) return std::nullopt;
  for (colexpr_node const& half : base.children_)
    if (!isBareInteger(half) || *integerLeaf(half) != kPastIntHalf) return std::nullopt;
  if (!isBareInteger(product.children_[1]) || !isBareInteger(node.children_[1]))
    return std::nullopt;
  return std::int64_t{*integerLeaf(product.children_[1])} * kPastIntBase +
         *integerLeaf(node.children_[1]);
}

// Folds a tree of integer arithmetic that left int by value: the tree
// kept_calls::pastInt makes of its exact value. A tree without one (a
// division by zero, a step past int64, a name) stays. Walks a tree that
// the steps charged for making it already paid for.
void foldPastInt(colexpr_node& node) {
  if (!foldsLean(node.type_)) return;
  if (std::optional<std::int64_t> const v = exactValue(node))
    if (std::optional<colexpr_node> folded = kept_calls::pastInt(*v)) node = std::move(*folded);
}

// Sets the stack of values back to its size at construction when it goes,
// also when a limit of the run stops the valuing.
template <class T>
class StackMark {
 public:
  explicit StackMark(std::vector<T>& stack) : stack_(stack), size_(stack.size()) {}
  ~StackMark() { stack_.resize(size_); }
  StackMark(StackMark const&) = delete;
  StackMark& operator=(StackMark const&) = delete;

 private:
  std::vector<T>& stack_;
  std::size_t size_;
};

}  // namespace

std::optional<colexpr_node> kept_calls::pastInt(std::int64_t v) {
  std::optional<int> const q = pastIntMultiple(v);
  if (!q) return std::nullopt;
  auto const r = static_cast<int>(v - std::int64_t{*q} * kPastIntBase);
  colexpr_node base =
      operatorNode(Symbol::MUL, integerNode(kPastIntHalf), integerNode(kPastIntHalf));
  return operatorNode(Symbol::ADD, operatorNode(Symbol::MUL, std::move(base), integerNode(*q)),
                      integerNode(r));
}

std::size_t kept_calls::leanOf(std::string const& name, std::size_t depth) {
  if (auto const it = leanIndex_.find(name); it != leanIndex_.end()) return it->second;
  // Not lean until made: a call of a function whose body is being made
  // is not (inlining it would never end, and the general way says so).
  leanIndex_.emplace(name, kNone);
  quor::andl::ColorFunction const* f = env_.findColorFunction(name);
  if (f == nullptr || depth >= kLeanDepth) return kNone;
  std::uint64_t const generation = generation_;
  colexpr_node const* body = nullptr;
  try {
    body = bodies_.bodyTree(name);
  } catch (std::exception const&) {
    quor::aux::passRunLimits();
    // The general way meets the same refusal where it values the call.
    body = nullptr;
  }
  if (body == nullptr || generation != generation_) return kNone;
  lean_body lean;
  lean.params = f->params_.size();
  using quor::aux::work::kEvaluatedNode;
  using quor::aux::work::kGeneratedNode;
  // Bounded by kLeanNesting.
  auto const emit = [&](auto const& self, colexpr_node const& node, std::size_t nesting) -> bool {
    if (nesting > kLeanNesting) return false;
    lean.charge += kGeneratedNode;
    auto const count = static_cast<std::uint32_t>(node.children_.size());
    if (isBareInteger(node)) {
      lean.ops.push_back({Symbol::INTEGER, *integerLeaf(node), 0});
      return true;
    }
    if (node.type_ == Symbol::IDENT) {
      if (count != 0) return false;
      for (std::size_t i = 0; i < f->params_.size(); ++i)
        if (f->params_[i].second == node.text_) {
          lean.ops.push_back({Symbol::IDENT, static_cast<int>(i), 0});
          return true;
        }
      return false;
    }
    bool const call = node.type_ == Symbol::FUNCTION_CALL;
    if (!call && (!foldsLean(node.type_) || count < 2)) return false;
    for (colexpr_node const& child : node.children_)
      if (!self(self, child, nesting + 1)) return false;
    if (!call) {
      lean.ops.push_back({node.type_, 0, count});
      return true;
    }
    quor::andl::ColorFunction const* g = env_.findColorFunction(node.text_);
    if (g == nullptr || g->params_.size() != count) return false;
    std::size_t const callee = leanOf(node.text_, depth + nesting + 1);
    if (callee == kNone || generation != generation_) return false;
    lean.charge += kEvaluatedNode;
    lean.ops.push_back({Symbol::FUNCTION_CALL, static_cast<int>(callee), count});
    return true;
  };
  if (!emit(emit, *body, 0) || generation != generation_) return kNone;
  lean_.push_back(std::move(lean));
  leanIndex_[name] = lean_.size() - 1;
  return lean_.size() - 1;
}

std::size_t kept_calls::leanCall(colexpr_node const& call) {
  std::size_t const at = leanStack_.size();
  for (colexpr_node const& argument : call.children_) {
    if (isBareInteger(argument)) {
      leanStack_.push_back({*integerLeaf(argument), false});
    } else if (std::optional<std::int64_t> const v = readPastInt(argument)) {
      leanStack_.push_back({*v, true});
    } else {
      leanStack_.resize(at);
      return kNone;
    }
  }
  std::size_t const fn = leanOf(call.text_, depth_);
  if (fn == kNone || lean_[fn].params != call.children_.size()) {
    leanStack_.resize(at);
    return kNone;
  }
  return fn;
}

call_key kept_calls::leanKey(std::size_t fn, std::size_t at) const {
  // Made for every call taken, laid out at once: the function's index,
  // and each argument as an int; where one left int, the index's top bit
  // set and each argument as whether it left int and its 64-bit value.
  std::size_t const params = lean_[fn].params;
  lean_value const* const args = leanStack_.data() + at;
  bool left = false;
  for (std::size_t i = 0; i < params; ++i) left = left || args[i].left;
  std::size_t const head = sizeof(std::uint32_t);
  auto const index = static_cast<std::uint32_t>(fn) | (left ? std::uint32_t{1} << 31 : 0);
  if (!left) {
    call_key key(head + params * sizeof(int));
    char* out = key.data();
    std::memcpy(out, &index, sizeof index);
    for (std::size_t i = 0; i < params; ++i) {
      auto const v = static_cast<int>(args[i].value);
      std::memcpy(out + head + i * sizeof v, &v, sizeof v);
    }
    return key;
  }
  std::size_t const each = 1 + sizeof(std::int64_t);
  call_key key(head + params * each);
  char* out = key.data();
  std::memcpy(out, &index, sizeof index);
  for (std::size_t i = 0; i < params; ++i) {
    out[head + i * each] = static_cast<char>(args[i].left);
    std::memcpy(out + head + i * each + 1, &args[i].value, sizeof args[i].value);
  }
  return key;
}

bool kept_calls::leanRun(std::size_t fn, std::size_t at, lean_value& out, std::uint64_t& own) {
  using quor::aux::work::kGeneratedNode;
  // The calls it takes run lean bodies made already: lean_ stays put.
  lean_body const& body = lean_[fn];
  own += body.charge;
  StackMark<lean_value> const mark(leanStack_);
  for (lean_body::Op const& op : body.ops) {
    switch (op.kind) {
      case Symbol::INTEGER:
        leanStack_.push_back({op.value, false});
        break;
      case Symbol::IDENT: {
        lean_value const v = leanStack_[at + static_cast<std::size_t>(op.value)];
        leanStack_.push_back(v);
        break;
      }
      case Symbol::FUNCTION_CALL: {
        std::size_t const from = leanStack_.size() - op.count;
        lean_value v{0, false};
        if (!leanTake(static_cast<std::size_t>(op.value), from, v)) return false;
        leanStack_.resize(from);
        leanStack_.push_back(v);
        break;
      }
      default: {
        // The general way folds an operator whose operands are all numbers
        // with an int walk, which refuses the first step outside int (or
        // dividing by zero), naming it and the call: such a step, and an
        // operand that left int (an argument given as the tree of its
        // exact value), are left to it.
        std::size_t const from = leanStack_.size() - op.count;
        if (std::any_of(leanStack_.begin() + static_cast<std::ptrdiff_t>(from), leanStack_.end(),
                        [](lean_value const& v) { return v.left; }))
          return false;
        lean_value held{leanStack_[from].value, false};
        for (std::size_t i = from + 1; i < leanStack_.size(); ++i)
          if (!exactStep(op.kind, held.value, leanStack_[i].value) || outsideInt(held.value))
            return false;
        own += (std::uint64_t{op.count} + 1) * kGeneratedNode;
        leanStack_.resize(from);
        leanStack_.push_back(held);
        break;
      }
    }
  }
  out = leanStack_.back();
  // A value that left int crosses the call as the tree pastInt makes.
  return !out.left || pastIntMultiple(out.value).has_value();
}

void kept_calls::take(Kept& kept) {
  std::uint64_t const owed = kept.owed;
  kept.owed = 0;
  quor::aux::work::tick(owed);
  if (!nested_.empty()) nested_.back() += owed;
  // The value is copied out: a tree that left int is copied whole.
  quor::aux::work::tick(kept.copied);
}

bool kept_calls::leanTake(std::size_t fn, std::size_t at, lean_value& out) {
  call_key key = leanKey(fn, at);
  if (auto const it = leanCalls_.find(key); it != leanCalls_.end()) {
    if (it->second.general) return false;
    take(it->second);
    out = it->second.lean;
    return true;
  }
  if (nested_.empty() && nodes_ > kKeptNodes) forget();
  Level const level(depth_);
  std::uint64_t const before = quor::aux::work::steps();
  std::uint64_t nested = 0;
  bool valued = false;
  {
    Open const open(nested_);
    std::uint64_t own = 0;
    valued = leanRun(fn, at, out, own);
    // Charged once the call has a value: one the integer way gives up is
    // charged the general way, as if this way had not been tried.
    if (valued) quor::aux::work::tick(own);
    nested = nested_.back();
  }
  if (!valued) {
    LeanEntry gaveUp;
    gaveUp.general = true;
    leanCalls_.emplace(std::move(key), gaveUp);
    return false;
  }
  std::uint64_t const after = quor::aux::work::steps();
  std::uint64_t const spent = after > before ? after - before : 0;
  if (!nested_.empty()) nested_.back() += spent;
  // The call and its value are counted as kept, a step a node, and the
  // value is copied out, as the general way counts them.
  using quor::aux::work::kCopiedNode;
  using quor::aux::work::kEvaluatedNode;
  auto const nodesOfValue = [](lean_value const& v) { return v.left ? kPastIntNodes : 1; };
  std::uint64_t nodes = 1 + nodesOfValue(out);
  for (std::size_t i = 0; i < lean_[fn].params; ++i) nodes += nodesOfValue(leanStack_[at + i]);
  quor::aux::work::tick(nodes * kEvaluatedNode);
  std::uint64_t const copied = (nodesOfValue(out) - 1) * kCopiedNode;
  quor::aux::work::tick(copied);
  LeanEntry kept;
  kept.cost = spent > nested ? spent - nested : 0;
  kept.copied = copied;
  kept.lean = out;
  // Kept once: the call was looked up and missed before it was valued.
  leanCalls_.emplace(std::move(key), kept);
  nodes_ += nodes;
  return true;
}

colexpr_node kept_calls::value(colexpr_node call) {
  // A function registered since the last call forgets what was kept with
  // the old (the bodies clear this object); nothing is registered while a
  // call is valued.
  if (nested_.empty()) bodies_.refreshReach(call.text_);
  auto found = resolved_.find(call.text_);
  if (found == resolved_.end()) {
    Resolved const resolved{env_.findColorFunction(call.text_), bodies_.bodyTree(call.text_)};
    found = resolved_.emplace(call.text_, resolved).first;
  }
  quor::andl::ColorFunction const& f = *found->second.function;
  colexpr_node const* body = found->second.body;
  evaluation_tick();
  // An argument that left int crosses the call folded by value.
  for (colexpr_node& argument : call.children_) foldPastInt(argument);
  if (generalOnly_ == 0) {
    StackMark<lean_value> const mark(leanStack_);
    std::size_t const at = leanStack_.size();
    if (std::size_t const fn = leanCall(call); fn != kNone) {
      lean_value v{0, false};
      if (leanTake(fn, at, v))
        return v.left ? *pastInt(v.value) : integerNode(static_cast<int>(v.value));
    }
  }
  call_key key(call.text_);
  for (colexpr_node const& argument : call.children_) key.tree(argument);
  if (auto const it = calls_.find(key); it != calls_.end()) {
    take(it->second);
    return it->second.value;
  }
  if (nested_.empty() && nodes_ > kKeptNodes) forget();
  if (checked_.insert(call.text_).second)
    refuseWrongArities(*body, env_, "colour function " + call.text_);
  Level const level(depth_);
  Active const active(*this);
  std::uint64_t const before = quor::aux::work::steps();
  std::uint64_t nested = 0;
  colexpr_node value;
  {
    Open const open(nested_);
    std::vector<colexpr_node const*> arguments;
    for (colexpr_node const& argument : call.children_) arguments.push_back(&argument);
    auto const params = bound<std::string_view>(f, std::move(arguments));
    body_node_generator simplifier(env_, params);
    try {
      value =
          quor::misc::visitor_complete_tree<body_node_generator>(simplifier).visit_(*body).node_;
    } catch (arithmetic_exc const& e) {
      // The innermost call names the values the step was given.
      if (!e.call().empty()) throw;
      throw arithmetic_exc(QUOR_ORIGIN, e.kind(), e.step(), e.value(),
                           quor::aux::excerpt(call.toString()));
    }
    nested = nested_.back();
  }
  std::uint64_t const after = quor::aux::work::steps();
  std::uint64_t const spent = after > before ? after - before : 0;
  if (!nested_.empty()) nested_.back() += spent;
  foldPastInt(value);
  std::uint64_t const valueNodes = nodesOf(value);
  std::uint64_t const nodes = nodesOf(call) + valueNodes;
  // Copying the value in and out again costs its nodes beyond the one
  // that stands for the call.
  std::uint64_t const copied = (valueNodes - 1) * quor::aux::work::kCopiedNode;
  quor::aux::work::tick(copied);
  Entry kept;
  kept.cost = spent > nested ? spent - nested : 0;
  kept.copied = copied;
  kept.value = std::move(value);
  nodes_ += nodes;
  return calls_.emplace(std::move(key), std::move(kept)).first->second.value;
}

colexpr_node evaluatedCall(colexpr_node call, environment const& env) {
  if (env.foldedCalls_ == nullptr && tActive != nullptr && &tActive->env() == &env)
    return tActive->value(std::move(call));
  std::unique_ptr<function_instantiator> own;
  return bodiesOf(env, own).kept().value(std::move(call));
}

}  // namespace quor::colexpr
