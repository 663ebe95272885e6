#include <quor/colexpr/rewrite/function_instantiation.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <quor/auxi/log.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/rewrite/kept_calls.h>
#include <quor/colexpr/rewrite/name_substitution.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/exc/exc.h>

namespace quor::colexpr {

namespace {

// The calls in a tree, each name with its number of arguments once, in
// pre-order.
std::vector<std::pair<std::string, std::size_t>> callsIn(colexpr_node const& tree) {
  std::vector<std::pair<std::string, std::size_t>> calls;
  std::vector<colexpr_node const*> work{&tree};
  while (!work.empty()) {
    colexpr_node const* node = work.back();
    work.pop_back();
    if (node->type_ == Symbol::FUNCTION_CALL) {
      std::pair<std::string, std::size_t> call(node->text_, node->children_.size());
      if (std::find(calls.begin(), calls.end(), call) == calls.end())
        calls.push_back(std::move(call));
    }
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
      work.push_back(&*it);
  }
  return calls;
}

bool isNumber(colexpr_node const& node) {
  return node.type_ == Symbol::INTEGER && node.children_.empty() &&
         boost::get<int>(&node.value_) != nullptr;
}

}  // namespace

std::uint64_t nodesOf(colexpr_node const& tree, std::uint64_t most) {
  std::uint64_t count = 0;
  std::vector<colexpr_node const*> work{&tree};
  while (!work.empty()) {
    colexpr_node const* node = work.back();
    work.pop_back();
    evaluation_tick();
    if (++count > most) break;
    for (colexpr_node const& child : node->children_) work.push_back(&child);
  }
  return count;
}

function_instantiator::function_instantiator(environment const& env) : env_(env) {}

function_instantiator::~function_instantiator() = default;

kept_calls& function_instantiator::kept() {
  if (!kept_) kept_ = std::make_unique<kept_calls>(env_, *this);
  return *kept_;
}

colexpr_node const* function_instantiator::bodyTree(std::string const& name) {
  Body const* body = bodyOf(name);
  if (body == nullptr) return nullptr;
  checkEnds(name);
  return &body->tree;
}

void function_instantiator::oweAgain() {
  folded_.oweAgain();
  if (kept_) kept_->oweAgain();
}

function_instantiator::Body const& function_instantiator::parsedBody(
    std::string const& name, quor::andl::ColorFunction const& function) {
  auto it = bodies_.find(name);
  if (it != bodies_.end() && it->second.text == function.body_ &&
      it->second.params == function.params_.size())
    return it->second;
  Body body{function.body_, function.params_.size(), parser_(function.body_), {}, 0, {}};
  body.calls = callsIn(body.tree);
  // The uses of each parameter; of two parameters of one name the first
  // takes them.
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < function.params_.size(); ++i)
    index.emplace(function.params_[i].second, i);
  body.uses.assign(function.params_.size(), 0);
  std::vector<colexpr_node const*> work{&body.tree};
  while (!work.empty()) {
    colexpr_node const* node = work.back();
    work.pop_back();
    auto const use = node->type_ == Symbol::IDENT ? index.find(node->text_) : index.end();
    if (use != index.end())
      ++body.uses[use->second];
    else
      ++body.ownNodes;
    for (colexpr_node const& child : node->children_) work.push_back(&child);
  }
  if (it == bodies_.end()) return bodies_.emplace(name, std::move(body)).first->second;
  // The function was registered anew: what was known of the calls may no
  // longer hold.
  ending_.clear();
  shapes_.clear();
  folded_.clear();
  if (kept_) kept_->clear();
  it->second = std::move(body);
  return it->second;
}

bool function_instantiator::refresh(std::string const& name) {
  auto const it = bodies_.find(name);
  quor::andl::ColorFunction const* function = env_.findColorFunction(name);
  if (it == bodies_.end() || function == nullptr) return false;
  bool const anew =
      it->second.text != function->body_ || it->second.params != function->params_.size();
  if (anew) parsedBody(name, *function);
  return anew;
}

bool function_instantiator::refreshReach(std::string const&) {
  std::uint64_t const registered = env_.colorFunctionGeneration();
  if (registered == registered_) return false;
  registered_ = registered;
  // A function registered again, even with the same body, is stored
  // anew: the pointers to the old one go.
  if (kept_) kept_->forgetFunctions();
  // Parsing a body anew forgets every call folded or kept, whichever
  // function it reaches; bodies_ keeps its entries (and its order).
  bool anew = false;
  for (auto& parsed : bodies_) {
    quor::andl::ColorFunction const* function = env_.findColorFunction(parsed.first);
    if (function == nullptr ||
        (parsed.second.text == function->body_ && parsed.second.params == function->params_.size()))
      continue;
    parsedBody(parsed.first, *function);
    anew = true;
  }
  return anew;
}

function_instantiator::Body const* function_instantiator::bodyOf(std::string const& name) {
  quor::andl::ColorFunction const* function = env_.findColorFunction(name);
  return function != nullptr ? &parsedBody(name, *function) : nullptr;
}

void function_instantiator::checkEnds(std::string const& name) {
  if (ending_.count(name) != 0) return;
  // Depth-first over the colour functions that inlining `name` reaches. A
  // call back onto the current path is a cycle, and inlining never ends:
  // every call in a body that has as many arguments as its function has
  // parameters is inlined, unconditionally (substitution changes no call's
  // number of arguments).
  struct Frame {
    std::string name;
    std::vector<std::pair<std::string, std::size_t>> const* calls;
    std::size_t next;
  };
  std::vector<Frame> path;
  // The names on the path, so that a long chain of functions is walked in
  // its length, not its square.
  std::set<std::string> onPath;
  Body const* start = bodyOf(name);
  if (start == nullptr) return;
  path.push_back({name, &start->calls, 0});
  onPath.insert(name);
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next == top.calls->size()) {
      ending_.insert(top.name);
      onPath.erase(top.name);
      path.pop_back();
      continue;
    }
    auto const& [callee, arguments] = (*top.calls)[top.next++];
    Body const* body = bodyOf(callee);  // `top` may be stale after the push below
    if (body == nullptr || body->params != arguments || ending_.count(callee) != 0) continue;
    if (onPath.count(callee) != 0) {
      std::string chain;
      for (Frame const& f : path) chain += f.name + " -> ";
      throw quor::exc::Exc(QUOR_ORIGIN, "recursive colour function, inlining does not end: " +
                                            chain + callee + "\n");
    }
    path.push_back({callee, &body->calls, 0});
    onPath.insert(callee);
  }
}

bool function_instantiator::operator()(colexpr_node const& call) {
  std::string const& name = call.text_;
  auto const function = env_.lookUpColorFunction(name);
  if (quor::aux::loglevel() > 2)
    quor::aux::logIt(quor::aux::LOG_VERBOSE, true)
        << "function_instantiator::look for function " << name;
  if (!function || function->params_.size() != call.children_.size()) return false;
  auto const& params = function->params_;
  checkEnds(name);
  ++instantiations_;
  evaluation_tick();
  Body const& body = parsedBody(name, *function);
  // The nodes the instantiation makes, charged before they are made.
  std::uint64_t made = body.ownNodes;
  for (std::size_t i = 0; i < params.size(); ++i)
    if (body.uses[i] != 0) made += body.uses[i] * nodesOf(call.children_[i]);
  quor::aux::work::tick(made * quor::aux::work::kInlinedNode);
  nodesMade_ += made;
  result_ = body.tree;

  // Arguments of parameters the body does not use are not copied.
  std::map<std::string, colexpr_node> arguments;
  for (std::size_t i = 0; i < params.size(); ++i)
    if (body.uses[i] != 0) arguments.emplace(params[i].second, call.children_[i]);
  col_expr_name_substituter substitute(env_, arguments);
  quor::misc::modifier_complete_tree<col_expr_name_substituter>(substitute)
      .visit_(result_, colexpr_node());
  return true;
}

colexpr_node function_instantiator::takeResult() {
  colexpr_node taken = std::move(result_);
  result_ = colexpr_node();
  return taken;
}

col_expr_function_instantiator::col_expr_function_instantiator(environment const& env)
    : parameterized_modifier(env),
      own_(std::make_unique<function_instantiator>(env)),
      instantiator_(*own_) {}

col_expr_function_instantiator::col_expr_function_instantiator(environment const& env,
                                                               function_instantiator& calls)
    : parameterized_modifier(env), instantiator_(calls) {}

col_expr_function_instantiator::~col_expr_function_instantiator() {
  // A walk that ended early leaves trees that the calls kept in them must
  // not outlive.
  for (Lying const& call : lying_) instantiator_.foldedCalls().drop(call.key, call.node);
}

void col_expr_function_instantiator::pre_order(colexpr_node& node, colexpr_node const&) {
  evaluation_tick();
  bool keptHere = false;
  while (node.type_ == Symbol::FUNCTION_CALL) {
    if (keepsLarge_ && sealers_.empty() && keepsCall(instantiator_, parameter_, node)) {
      ++kept_;
      keptHere = true;
      break;
    }
    std::uint64_t const steps = quor::aux::work::steps();
    call_key key = callKey(node);
    function_instantiator::Folded* done = key.empty() ? nullptr : instantiator_.folded(key);
    // A body that the call reaches registered anew since the call was
    // folded forgets it.
    if (done != nullptr && instantiator_.refreshReach(node.text_)) done = nullptr;
    if (done != nullptr) {
      // Copied, not inlined again: its calls are inlined and its
      // arithmetic folded.
      std::uint64_t const paid = done->owed + done->nodes * quor::aux::work::kCopiedNode;
      quor::aux::work::tick(paid);
      if (!pending_.empty()) pending_.back().nested += paid;
      done->owed = 0;
      nodesMade_ += done->nodes;
      node = *done->tree;
      ++inlinedHere_;
      break;
    }
    std::uint64_t const before = instantiator_.nodesMade();
    if (!instantiator_(node)) break;
    nodesMade_ += instantiator_.nodesMade() - before;
    ++inlinedHere_;
    if (!key.empty()) pending_.push_back({&node, std::move(key), steps, kept_, 0});
    node = instantiator_.takeResult();
  }
  // A kept call's arguments are values too.
  if (keepsLarge_ && !keptHere && !keepsBelow(node.type_)) sealers_.push_back(&node);
}

void col_expr_function_instantiator::post_order(colexpr_node& node, colexpr_node const&) {
  if (!sealers_.empty() && sealers_.back() == &node) sealers_.pop_back();
  std::uint64_t size = 1;
  for (std::size_t k = node.children_.size(); k > 0 && !sizes_.empty(); --k) {
    size += sizes_.back();
    sizes_.pop_back();
  }
  fold(node);
  if (node.children_.empty()) size = 1;
  sizes_.push_back(size);
  // The node holds the folded trees of the calls inlined in its place;
  // one that holds a kept call is not kept, as a walk that keeps none
  // would take it.
  while (!pending_.empty() && pending_.back().node == &node) {
    std::uint64_t const now = quor::aux::work::steps();
    Pending& call = pending_.back();
    std::uint64_t const spent = now > call.steps ? now - call.steps : 0;
    // What the calls inside it cost is theirs to owe again.
    if (call.kept == kept_) {
      call_key key = call.key;
      if (instantiator_.foldedCalls().keep(std::move(call.key), node, size,
                                           spent > call.nested ? spent - call.nested : 0))
        lying_.push_back({std::move(key), &node});
    }
    pending_.pop_back();
    if (!pending_.empty()) pending_.back().nested += spent;
  }
  if (pending_.empty() && !lying_.empty()) settle(node);
}

void col_expr_function_instantiator::settle(colexpr_node const& outermost) {
  folded_calls& folded = instantiator_.foldedCalls();
  std::unordered_map<colexpr_node const*, std::vector<std::size_t>> at;
  for (std::size_t i = 0; i < lying_.size(); ++i) at[lying_[i].node].push_back(i);
  // Top-down: a call still kept where it lies, outside every copy made,
  // is copied with what it holds; the calls nested in it take their trees
  // in that copy.
  std::vector<std::shared_ptr<colexpr_node const>> copies;
  struct Item {
    colexpr_node const* live;
    colexpr_node const* copy;  // its node in copies[group], or null
    std::size_t group;
  };
  std::vector<Item> work{{&outermost, nullptr, 0}};
  std::size_t left = at.size();
  while (!work.empty() && left > 0) {
    Item item = work.back();
    work.pop_back();
    if (auto const found = at.find(item.live); found != at.end()) {
      --left;
      if (item.copy == nullptr &&
          std::any_of(found->second.begin(), found->second.end(),
                      [&](std::size_t i) { return folded.lies(lying_[i].key, item.live); })) {
        copies.push_back(std::make_shared<colexpr_node const>(*item.live));
        item.copy = copies.back().get();
        item.group = copies.size() - 1;
      }
      if (item.copy != nullptr)
        for (std::size_t i : found->second)
          folded.settle(lying_[i].key, item.live, copies[item.group], item.copy);
    }
    for (std::size_t k = item.live->children_.size(); k-- > 0;)
      work.push_back({&item.live->children_[k],
                      item.copy != nullptr ? &item.copy->children_[k] : nullptr, item.group});
  }
  // What lies outside the walk's last call (none should) is not kept.
  for (Lying const& call : lying_) folded.drop(call.key, call.node);
  lying_.clear();
}

void col_expr_function_instantiator::fold(colexpr_node& node) const {
  // The integer arithmetic (isIntegerArithmetic) that the colour evaluation
  // and the guards' function language compute alike (32-bit, checked,
  // truncated) over two numbers.
  if (inlinedHere_ == 0 || !isIntegerArithmetic(node.type_) || node.children_.size() != 2 ||
      !isNumber(node.children_[0]) || !isNumber(node.children_[1]))
    return;
  int value = 0;
  try {
    value = col_expr_int_generator(parameter_).evaluate(node).value_;
  } catch (quor::exc::Exc const&) {
    quor::aux::passRunLimits();
    return;  // not computable (a division by zero, a result outside int): left to evaluation
  }
  node = colexpr_node(Symbol::INTEGER, std::string(), value);
}

void col_expr_function_instantiator::in_order(colexpr_node&, colexpr_node const&) {}

}  // namespace quor::colexpr
