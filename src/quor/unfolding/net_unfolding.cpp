#include <quor/auxi/name_hash.h>
#include <quor/unfolding/net_unfolding.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <locale>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <quor/alnat/alphanum.h>
#include <quor/auxi/activity.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/resources.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/eval/shared_subtrees.h>
#include <quor/colexpr/rewrite/default_expression.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/colexpr/rewrite/kept_calls.h>
#include <quor/colexpr/rewrite/name_substitution.h>
#include <quor/colexpr/rewrite/tuple_comparison.h>
#include <quor/colexpr/rewrite/variable_substitution.h>
#include <quor/colexpr/string_builder_with_color_resolution.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/exc/exc.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/registry_values.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/idd/idd.h>
#include <quor/unfolding/idd_representation.h>

#include "quor/unfolding/arc_table.h"
#include "quor/unfolding/binding_memo.h"
#include "quor/unfolding/colour_eval.h"
#include "quor/unfolding/colour_plan.h"
#include "quor/unfolding/place_grid.h"
#include "quor/unfolding/rate_program.h"
#include "quor/unfolding/size_count.h"
#include "quor/unfolding/unfolded_places.h"
#include "quor/unfolding/unfolder_impl.h"
#include "quor/unfolding/unfolding_work.h"
#include "quor/unfolding/weight_text.h"

namespace quor::unfolding {

namespace qa = quor::andl;
namespace qc = quor::colexpr;
namespace qf = quor::functions;
using detail::arc_table;
using detail::binding_context;
using detail::binding_memo;
using detail::colour_plan;
using detail::combined;
using detail::descriptorOf;
using detail::guardHolds;
using detail::isAllVariable;
using detail::isColorset;
using detail::kNoPosition;
using detail::marking_work;
using detail::memoSlot;
using detail::pending_subtraction;
using detail::place_grid;
using detail::pushPolling;
using detail::record_plan;
using detail::simplified;
using detail::term_plan;
using detail::term_repr;
using detail::timesSaturated;
using detail::transition_plan;
using detail::transition_work;
using detail::unknownInDefinition;
using detail::unknownName;
using detail::valueOf;
using detail::variablesOf;
using qc::colexpr_node;
using qc::Symbol;

// --- unfolded places ---------------------------------------------------------------

UnfoldedPlace* unfolded_place_table::append(std::shared_ptr<qa::Place> place,
                                            std::string const* colouredName) {
  UnfoldedPlace& added = places_.emplace_back();
  added.place = std::move(place);
  added.colouredName = colouredName;
  return &added;
}

UnfoldedPlace* unfolded_place_table::insert(std::shared_ptr<qa::Place> place,
                                            std::string const* colouredName) {
  UnfoldedPlace* const added = append(std::move(place), colouredName);
  if (byName_.insert(added)) return added;
  places_.pop_back();
  return nullptr;
}

std::size_t unfolded_place_table::dropFrom(std::size_t first) {
  std::size_t dropped = 0;
  while (places_.size() > first) {
    quor::aux::work::tick(quor::aux::work::kDroppedPlace);
    // A place the index never held (one found by value) is not in it.
    byName_.erase(&places_.back());
    places_.pop_back();
    ++dropped;
  }
  return dropped;
}

std::vector<UnfoldedPlace*> unfolded_place_table::naturalOrder() {
  std::vector<UnfoldedPlace*> out;
  out.reserve(places_.size());
  for (UnfoldedPlace& p : places_) out.push_back(&p);
  auto const less = [](UnfoldedPlace const* a, UnfoldedPlace const* b) {
    int const c = alnat::alphanum_comp(a->place->name_, b->place->name_);
    return c != 0 ? c < 0 : a->place->name_ < b->place->name_;
  };
  // Places are mostly made in order already (colours ascend within a
  // coloured place): merge the sorted runs rather than sorting afresh.
  // A merge pass over millions of places takes a while: it ticks the
  // work meter, which polls the interrupt flag.
  std::vector<std::size_t> runs{0};
  for (std::size_t i = 1; i < out.size(); ++i) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    if (less(out[i], out[i - 1])) runs.push_back(i);
  }
  runs.push_back(out.size());
  while (runs.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
      std::size_t const end = k + 2 < runs.size() ? runs[k + 2] : runs[k + 1];
      quor::aux::work::tick((end - runs[k]) * quor::aux::work::kElementPass);
      if (k + 2 < runs.size())
        std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(runs[k]),
                           out.begin() + static_cast<std::ptrdiff_t>(runs[k + 1]),
                           out.begin() + static_cast<std::ptrdiff_t>(end), less);
      merged.push_back(end);
    }
    runs.swap(merged);
  }
  return out;
}

namespace {

bool isBlank(std::string const& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(c, std::locale::classic()); });
}

bool logging() { return quor::aux::loglevel() > 2; }

// Unfolded names are the coloured name and "_" and the colour or values, so
// the unfolded names of two coloured elements can only meet when one
// coloured name and "_" begin the other: the names of `names` for which
// that holds.
std::set<std::string> meetingNames(std::vector<std::string> names) {
  std::set<std::string> meeting;
  std::sort(names.begin(), names.end());
  for (std::string const& b : names) {
    std::string const prefix = b + "_";
    for (auto it = std::lower_bound(names.begin(), names.end(), prefix);
         it != names.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
      meeting.insert(b);
      meeting.insert(*it);
    }
  }
  return meeting;
}

// Refuses `count` more unfolded elements (the colours of a place, the
// bindings of a transition) when they would take the `made` ones past the
// limit.
void checkRoom(std::uint64_t count, std::uint64_t made, std::uint64_t limit,
               std::string const& element, char const* counted, char const* kind) {
  if (count <= limit - std::min(limit, made)) return;
  // A count of 20 digits or more saturates at the largest std::uint64_t.
  std::string const amount = count == std::numeric_limits<std::uint64_t>::max()
                                 ? "more than 9999999999999999999"
                                 : std::to_string(count);
  std::string text = element + " has " + amount + " " + counted + ", more than the limit of " +
                     std::to_string(limit) + " unfolded " + kind;
  if (made > 0) text += " with the " + std::to_string(made) + " unfolded " + kind + " before it";
  throw quor::exc::Exc(QUOR_ORIGIN, text);
}

// Whether `message` names `element` ("transition t", "place p"), also as
// one of its unfolded elements ("transition t_0"), but not as another
// element whose name starts with the same letters ("place p2").
bool namesElement(std::string const& message, std::string const& element) {
  for (std::size_t at = message.find(element); at != std::string::npos;
       at = message.find(element, at + 1)) {
    std::size_t const end = at + element.size();
    if (end == message.size() || !std::isalnum(static_cast<unsigned char>(message[end])))
      return true;
  }
  return false;
}

// An error's message without its origin.
std::string messageOf(std::exception const& error) {
  auto const* own = dynamic_cast<quor::exc::Exc const*>(&error);
  return own != nullptr ? own->getMsg() : std::string(error.what());
}

// Whether the unfolder passes `error` on as it is, where the unfolding of
// `element` met it: a parse error (a name two unfolded elements share) is
// the net's, and an error that names the element says where it is.
// Others, such as the evaluation's of a colour expression, which knows the
// expression but not where the net holds it, get the element before them.
bool keepsItsText(std::exception const& error, std::string const& element) {
  if (dynamic_cast<quor::exc::ParseExc const*>(&error) != nullptr) return true;
  return namesElement(messageOf(error), element);
}

// Ends the handler of `error`, met where the unfolding of `element`
// ("transition t") ran: throws it again where keepsItsText says so, else
// refuses it with `where` before its message. Only for a handler that has
// passed the run's limits on already (quor::aux::passRunLimits).
[[noreturn]] void refuseUnlessNamed(std::exception const& error, std::string const& element,
                                    std::string const& where) {
  if (keepsItsText(error, element)) throw;
  throw quor::exc::Exc(QUOR_ORIGIN, where + messageOf(error));
}

// Calls work(); a guard whose work there passes a bound (a comparison of
// too many candidate bindings, a side the function parser refuses) is
// refused with context(), the element and the text of the guard, before
// the reason, and so is any other error that does not name the element.
template <class Context, class Work>
void withinGuardBounds(Context&& context, Work&& work) {
  try {
    work();
  } catch (candidate_limit_exc const& e) {
    throw quor::exc::Exc(QUOR_ORIGIN, context() + e.getMsg());
  } catch (comparison_text_exc const& e) {
    throw quor::exc::Exc(QUOR_ORIGIN, context() + e.getMsg());
  } catch (qf::ParseException const& e) {
    // The variable order reads the comparisons' sides as function texts.
    throw quor::exc::Exc(QUOR_ORIGIN, context() + comparison_text_exc(QUOR_ORIGIN, e).getMsg());
  } catch (std::exception const& e) {
    quor::aux::passRunLimits();
    std::string const where = context();
    refuseUnlessNamed(e, where.substr(0, where.find(':')), where);
  }
}

// Calls work(), the unfolding of one coloured element; an error that
// does not name it is refused with `element` ("transition t") before it.
template <class Work>
void namingElement(std::string const& element, Work&& work) {
  try {
    work();
  } catch (std::exception const& e) {
    quor::aux::passRunLimits();
    refuseUnlessNamed(e, element, element + ": ");
  }
}

// Refuses the guards of the transitions up to `transition` when they do
// more than `most` of their work in all: they `verb` `done` `units`, more
// than the guards of a net may `may`.
void checkNetGuards(std::string const& transition, char const* verb, std::uint64_t done,
                    char const* units, std::uint64_t most, char const* may) {
  if (done <= most) return;
  throw quor::exc::Exc(QUOR_ORIGIN, "the guards up to transition " + transition + " " + verb + " " +
                                        std::to_string(done) + " " + units +
                                        " in all, more than the " + std::to_string(most) +
                                        " the guards of a net may " + may + "\n");
}

// One log line at level 3 of the pieces given; call only while logging().
template <class... Pieces>
void logLine(Pieces const&... pieces) {
  quor::aux::logIt line(quor::aux::LOG_VERBOSE, true);
  (line << ... << pieces);
}

char const* const kRuler = "--------------------------";

// The order in which to register the colour sets `sets`, whose definitions
// are `trees`: every set after the sets its definition names (by their own
// names or by an element of an enumeration), and otherwise in declaration
// order, so that a set may name a set declared after it. Sets that name
// each other in a cycle have no such order and are refused with the cycle.
std::vector<std::size_t> registrationOrder(std::vector<std::shared_ptr<qa::Colorset>> const& sets,
                                           std::vector<colexpr_node> const& trees) {
  std::size_t const n = sets.size();
  std::unordered_map<std::string, std::size_t, quor::aux::NameHash> owner;
  for (std::size_t i = 0; i < n; ++i) owner.emplace(sets[i]->name_, i);
  for (std::size_t i = 0; i < n; ++i) {
    if (sets[i]->type_ != qa::ColorsetType::ENUM) continue;
    std::vector<std::string> elements;
    quor::aux::tokenize(sets[i]->definition_, elements, "{,}");
    for (std::string const& e : elements) owner.emplace(e, i);
  }
  // An enumeration's definition names its own elements only.
  std::vector<std::vector<std::size_t>> uses(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (sets[i]->type_ == qa::ColorsetType::ENUM) continue;
    std::vector<colexpr_node const*> work{&trees[i]};
    while (!work.empty()) {
      colexpr_node const* node = work.back();
      work.pop_back();
      if (node->type_ == Symbol::IDENT) {
        auto const it = owner.find(node->text_);
        if (it != owner.end()) uses[i].push_back(it->second);
      }
      for (auto const& c : node->children_) work.push_back(&c);
    }
  }
  // Depth first from each set in declaration order, on a stack of its own:
  // a chain of sets as long as the net is no recursion.
  enum : unsigned char { unseen, onPath, placed };
  std::vector<unsigned char> state(n, unseen);
  std::vector<std::size_t> order;
  std::vector<std::pair<std::size_t, std::size_t>> path;  // a set and its next use
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root] != unseen) continue;
    state[root] = onPath;
    path.emplace_back(root, 0);
    while (!path.empty()) {
      std::size_t const set = path.back().first;
      if (path.back().second == uses[set].size()) {
        state[set] = placed;
        order.push_back(set);
        path.pop_back();
        continue;
      }
      std::size_t const used = uses[set][path.back().second++];
      if (state[used] == placed) continue;
      if (state[used] == onPath) {
        std::string cycle;
        auto it = std::find_if(path.begin(), path.end(),
                               [&](auto const& step) { return step.first == used; });
        for (; it != path.end(); ++it) cycle += sets[it->first]->name_ + " -> ";
        throw quor::exc::Exc(QUOR_ORIGIN, "colour sets name each other in a cycle: " + cycle +
                                              sets[used]->name_ + "\n");
      }
      state[used] = onPath;
      path.emplace_back(used, 0);
    }
  }
  return order;
}

// Refuses an expression whose multiplicities (n in n`c) call a function
// with arguments once the colour functions are inlined (a net function
// h(2), the function language's min(2,3)): a multiplicity is a count, which
// takes constants and functions without parameters only. `where` names the
// element and the text as written ("place p: its marking h(2)`all").
void refuseCallsInMultiplicities(colexpr_node const& expr, std::string const& where) {
  std::vector<std::pair<colexpr_node const*, bool>> work{{&expr, false}};
  while (!work.empty()) {
    auto const [node, inMultiplicity] = work.back();
    work.pop_back();
    if (inMultiplicity && node->type_ == Symbol::FUNCTION_CALL && !node->children_.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, where + " calls the function " + node->text_ +
                                            " with arguments in a multiplicity (" +
                                            node->toString() +
                                            "): a multiplicity may call only a function "
                                            "without parameters");
    bool const below = inMultiplicity || node->type_ == Symbol::VALUE_EXPRESSION;
    for (colexpr_node const& child : node->children_) work.emplace_back(&child, below);
  }
}

// Refuses a predecessor or successor that has no colour set to step in,
// found while the expression `where` names (the arc or the marking as
// written) was evaluated: the evaluation shows the expression with its
// colour functions inlined, which the user did not write.
[[noreturn]] void refuseNeighbour(std::string const& where, qc::neighbour_exc const& e) {
  throw quor::exc::Exc(QUOR_ORIGIN, where + " takes the " + e.neighbour() + " of " + e.operand() +
                                        ", which carries no colour set to step in");
}

// The values of `ctx` of the variables the trees name, as messages name a
// binding: "x = 2, y = 0", by name.
std::string bindingText(binding_context const& ctx,
                        std::initializer_list<colexpr_node const*> trees) {
  std::set<std::string> named;
  for (colexpr_node const* tree : trees) {
    if (tree == nullptr) continue;
    std::set<std::string> const names = detail::variablesOf(*tree, ctx.env());
    named.insert(names.begin(), names.end());
  }
  std::map<std::string, std::string> shown;
  for (std::size_t i = 0; i < ctx.size(); ++i) {
    std::string const& name = ctx.name(i);
    if (named.count(name) == 0) continue;
    auto const v = ctx.value(i);
    std::string value;
    if (ctx.isInt(i)) {
      value = ctx.env().getIntVarColorset(name)[static_cast<int>(v)];
      if (value.empty()) value = std::to_string(v);
    } else {
      value = ctx.env().getStringVarColorset(name)[v];
    }
    shown[name] = value;
  }
  std::string text;
  for (auto const& [name, value] : shown) text += (text.empty() ? "" : ", ") + name + " = " + value;
  return text;
}

// Refuses a step of arithmetic that failed where `where` ("transition t:
// the arc q --> x/(x-2): ") evaluated the trees under the binding of `ctx`:
// going on would drop the arc or the tokens without a word.
[[noreturn]] void refuseArithmetic(std::string const& where, qc::arithmetic_exc const& e,
                                   binding_context const& ctx,
                                   std::initializer_list<colexpr_node const*> trees) {
  throw quor::exc::Exc(QUOR_ORIGIN, where + e.fault(bindingText(ctx, trees)));
}

// An arc as refusals of its terms name it: "transition t: the arc q -->
// {x/(x-2)}: ".
std::string arcWhere(detail::transition_work const& work, detail::record_plan const& r) {
  return "transition " + work.name + ": the arc " + *r.place + " --> " + *r.text + ": ";
}

// The weight text of a multiplicity: printed with colour resolution, with
// constants evaluated or not as `eval` says; `shared` numbers its tree.
std::string weightText(colexpr_node const& multiplicity, qc::environment& env, bool eval,
                       std::string const& suffix, qc::shared_subtrees const& shared) {
  bool const was = env.evaluateConstants_;
  env.evaluateConstants_ = eval;
  std::string text;
  try {
    colexpr_node const value = qc::simplify(multiplicity, env, shared);
    qc::stringBuilderWithColorResolution printer(env, suffix);
    quor::misc::visitor_complete_tree<qc::stringBuilderWithColorResolution>(printer).visit_(value);
    text = printer.stream().take();
  } catch (...) {
    env.evaluateConstants_ = was;
    throw;
  }
  env.evaluateConstants_ = was;
  return text;
}

// The weight text where the unfolded net needs a number: weightText,
// except that evaluated, a multiplicity of a real value (holdsReal) is
// computed as the function language computes its text with the constants'
// names, the meaning of the text written without evaluation. On a
// continuous place the value is written as a real; on any other it must be
// a whole number, else it is refused as the value of subject() ("marking
// of the discrete place p_a"), with the constants whose values lead to it.
// A continuous place takes any finite value, with or without evaluation;
// one that is not finite is refused as the value of subject() too.
// `unheld` is the first decimal written in the marking or arc that its
// double does not hold (unheldDecimal): on a place that is not continuous
// a real multiplicity of such a text is refused, evaluated or not, as its
// count would be another number than the one written (2.9999999999999999
// prints as 3).
template <class Subject>
std::string weightValue(colexpr_node const& multiplicity, qc::environment& env, bool eval,
                        std::string const& suffix, qc::shared_subtrees const& shared,
                        bool continuous, std::string const& unheld, Subject&& subject) {
  bool const checked = !continuous && !unheld.empty();
  if ((!eval && !checked && !continuous) || !detail::holdsReal(multiplicity, env))
    return weightText(multiplicity, env, eval, suffix, shared);
  std::string const text = weightText(multiplicity, env, false, suffix, shared);
  if (!eval && checked)
    throw quor::exc::Exc(QUOR_ORIGIN, subject() + " would be written as " + text + " for " +
                                          qf::unheldNumber(unheld));
  std::optional<double> const value = valueOf(text, env.functionRegistry_, true);
  if (!value) return text;  // it names a place, whose tokens decide
  if (continuous && std::isfinite(*value)) return eval ? detail::realText(*value) : text;
  if (std::optional<int> const whole = continuous ? std::nullopt : qf::exactInt(*value)) {
    if (checked)
      throw quor::exc::Exc(QUOR_ORIGIN, subject() + " (" + text + ") has the value " +
                                            std::to_string(*whole) + ", computed through " +
                                            qf::unheldNumber(unheld));
    return std::to_string(*whole);
  }
  std::string const constants = detail::realConstants(multiplicity, env);
  throw quor::exc::Exc(QUOR_ORIGIN, subject() + " (" + text + ") has " +
                                        (continuous ? qf::notAReal(*value) : qf::notAnInt(*value)) +
                                        (constants.empty() ? "" : " (" + constants + ")"));
}

}  // namespace

// --- construction and driver -------------------------------------------------------

template <class GuardRep>
net_unfolder<GuardRep>::net_unfolder(std::shared_ptr<qa::Net> input, qf::FunctionRegistry& registry)
    : net_unfolder_base(std::move(input)), impl_(std::make_unique<impl>(registry)) {}

template <class GuardRep>
net_unfolder<GuardRep>::impl::impl(qf::FunctionRegistry& registry)
    : exprParser_(exprBuilder_),
      registry_(registry),
      functionBuilder_(registry),
      functionParser_(functionBuilder_) {
  // Constants are registered as written; registerValues computes each once.
  functionBuilder_.setSubstituteConstants(false);
  // Calls kept in expressions fold per binding through the net's calls.
  env_.foldedCalls_ = &calls_;
}

template <class GuardRep>
net_unfolder<GuardRep>::~net_unfolder() = default;

// The public operations, each the step of the implementation of its name.

template <class GuardRep>
void net_unfolder<GuardRep>::setLimit(std::uint64_t limit) {
  impl_->limit_ = limit;
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::limit() const {
  return impl_->limit_;
}

template <class GuardRep>
void net_unfolder<GuardRep>::setMemory(std::uint64_t bytes) {
  impl_->memory_ = bytes;
}

template <class GuardRep>
void net_unfolder<GuardRep>::setWriting(bool addsScaling, bool computesValues) {
  impl_->scaling_ = addsScaling;
  impl_->computesValues_ = computesValues;
}

template <class GuardRep>
void net_unfolder<GuardRep>::setSink(unfolded_net_sink* sink) {
  impl_->sink_ = sink;
}

template <class GuardRep>
std::shared_ptr<qa::Net> net_unfolder<GuardRep>::result() {
  return impl_->result_;
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::arcCount() const {
  return impl_->arcsMade_;
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::transitionCount() const {
  return impl_->transitionsMade_;
}

template <class GuardRep>
auto net_unfolder<GuardRep>::parseExpr(std::string const& text) -> expression {
  return impl_->parseExpr(text);
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::unfoldPlace(std::shared_ptr<qa::Place> place, bool eval) {
  return impl_->unfoldPlace(std::move(place), eval);
}

template <class GuardRep>
void net_unfolder<GuardRep>::substituteColorFunctions(expression& expr,
                                                      std::string const& element) {
  impl_->substituteColorFunctions(expr, element);
}

template <class GuardRep>
void net_unfolder<GuardRep>::substituteColorFunctions(expression& expr) {
  impl_->substituteColorFunctions(expr, "the expression <" + expr.toString() + ">");
}

template <class GuardRep>
void net_unfolder<GuardRep>::flatExpression(expression& expr, std::string colorset) {
  impl_->flatExpression(expr, std::move(colorset));
}

template <class GuardRep>
std::pair<int, int> net_unfolder<GuardRep>::unfoldTransition(
    std::shared_ptr<qa::Transition> transition, bool evalTransitions) {
  return impl_->unfoldTransition(std::move(transition), evalTransitions);
}

template <class GuardRep>
auto net_unfolder<GuardRep>::impl::parseExpr(std::string const& text) -> expression {
  exprParser_.parse(text);
  colexpr_node root = std::move(exprBuilder_.node());
  exprBuilder_.reset();
  return expression(std::move(root));
}

namespace {

// Calls f on every element of a list of the net model; a missing list
// counts as empty and null elements are passed over.
template <class List, class F>
void forEach(List const& list, F&& f) {
  if (!list) return;
  for (auto const& element : *list)
    if (element) f(element);
}

// The coloured places whose unfolded places are freed as soon as they are
// made and checked: no arc names them, so none of their places can get an
// arc. Not those whose names could meet another place's (`meeting`), which
// must still find them, nor any while the log is to list the places left
// out at the end. Views into the net's place names.
std::unordered_set<std::string_view, quor::aux::NameHash> unheldPlaces(
    qa::Net const& net, std::set<std::string> const& meeting) {
  std::unordered_set<std::string_view, quor::aux::NameHash> unheld;
  if (logging()) return unheld;
  std::unordered_set<std::string_view, quor::aux::NameHash> named;
  forEach(net.transitions_, [&](std::shared_ptr<qa::Transition> const& t) {
    forEach(t->conditions_, [&](auto const& c) { named.insert(c->place_); });
    forEach(t->updates_, [&](auto const& u) { named.insert(u->place_); });
  });
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    if (named.count(p->name_) == 0 && meeting.count(p->name_) == 0) unheld.insert(p->name_);
  });
  return unheld;
}

// The names of the net's places whose unfolded names could meet another's.
std::set<std::string> meetingPlaceNames(qa::Net const& net) {
  std::vector<std::string> names;
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) { names.push_back(p->name_); });
  return meetingNames(std::move(names));
}

// The head of a section of the log; call only while logging().
void logSection(char const* title) {
  logLine(kRuler);
  logLine(title);
}

}  // namespace

// The unfolding in its steps: definitions first (each may use the ones
// before it), then the places, whose names the transitions' arcs look up,
// then the transitions, and last the places some arc touches.
template <class GuardRep>
void net_unfolder<GuardRep>::operator()(bool evalPlaces, bool evalTransitions) {
  impl& u = *impl_;
  qa::Net& net = *input_;
  quor::aux::work::Run const workRun;
  u.registerConstants(net);
  u.registerColorsets(net);
  u.registerVariables(net);
  u.registerFunctions(net);
  u.checkSize(net, evalPlaces, evalTransitions);
  // The check's steps were handed back: the unfolding pays for the calls
  // it folded where it takes them.
  u.calls_.oweAgain();
  {
    // A place made earns its share while the places are made, so that
    // their own work is paid; after them the share is withdrawn and the
    // steps handed back, and a place earns again when its first arc is
    // made. Places that no arc touches are left out of the net: they pay
    // for no work that follows them.
    quor::aux::work::Rehearsal const placesEarnWhenConnected;
    u.unfoldPlaces(net, evalPlaces);
  }
  std::vector<UnfoldedPlace*> const order = u.beginTransitions(net);
  if (logging()) logSection("unfolding the transitions  \n");
  forEach(net.transitions_, [&](std::shared_ptr<qa::Transition> const& t) {
    namingElement("transition " + t->name_, [&] { u.unfoldTransition(t, evalTransitions); });
  });
  u.assemble(order);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::registerConstants(qa::Net& net) {
  if (net.valueSets_)
    for (std::string const& name : *net.valueSets_) netBuilder_.registerValueSet(name);

  if (logging()) logSection("checking the constant defintions\n");
  forEach(net.constants_, [&](std::shared_ptr<qa::Constant> const& c) {
    std::string const value = netBuilder_.constantValue(c);
    if (logging()) logLine(c->name_, " = ", value);
    if (qf::FunctionRegistryEntry const* entry = registry_.lookUpFunction(c->name_)) {
      // Bound by the caller (a constant given on the command line): its
      // value wins, and the net's value need not even parse. Its text as
      // given, where the caller kept it, is the value written.
      std::string given = qf::definitionBody(*entry);
      c->values_.assign(1, given.empty() ? value : std::move(given));
    } else {
      qf::Function* f = nullptr;
      try {
        f = qf::parseFunctionString(functionParser_, value);
      } catch (qf::ParseException const& e) {
        // The parser's message shows the text, not whose value it is.
        throw quor::exc::ParseExc(
            QUOR_ORIGIN, "the value of constant " + c->name_ + " is no function: " + e.getMsg());
      }
      registry_.registerFunction(c->name_, f);
      registry_.lookUpFunction(c->name_)->setText(value);
    }
    netBuilder_.addConstant(std::make_shared<qa::Constant>(*c));
  });

  // The colour expressions see the constants through a registry of their
  // own, which also takes the enumeration values. Colour evaluation has no
  // values for names, so each constant goes there as its value.
  qf::registerValues(registry_, env_.functionRegistry_);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::registerColorsets(qa::Net const& net) {
  if (logging()) logSection("checking the colorset defintions\n");
  std::vector<std::shared_ptr<qa::Colorset>> colorsets;
  std::vector<colexpr_node> definitions;
  forEach(net.colorsets_, [&](std::shared_ptr<qa::Colorset> const& cs) {
    colorsets.push_back(cs);
    definitions.push_back(parseExpr(cs->definition_));
  });
  for (std::size_t const at : registrationOrder(colorsets, definitions))
    registerColorset(*colorsets[at], definitions[at]);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::registerColorset(qa::Colorset const& cs,
                                                    colexpr_node const& tree) {
  if (logging()) logLine("checking colorset <", cs.name_, ">");
  std::map<int, std::string> const elements =
      cs.type_ == qa::ColorsetType::ENUM ? registerElements(cs) : std::map<int, std::string>();
  // Every set a definition names is registered before it: a name still
  // unknown here is none of the net's, and would otherwise surface much
  // later as a mismatch on some arc.
  if (cs.type_ != qa::ColorsetType::ENUM)
    if (std::string const unknown = unknownInDefinition(tree, env_); !unknown.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, "colour set " + cs.name_ + ": its definition " +
                                            cs.definition_ + " names " + unknown +
                                            ", which is no colour set, constant or colour");
  // An alias (A1 = A0) of an integer or string colour set is that set
  // under its own name, so that its variables range over its colours.
  if (cs.type_ != qa::ColorsetType::ENUM && tree.type_ == Symbol::IDENT && tree.children_.empty() &&
      env_.functionRegistry_.lookUpFunction(tree.text_) == nullptr) {
    if (env_.isIntColorset(tree.text_)) {
      quor::ds::IntSet set = env_.getIntColorset(tree.text_);
      if (cs.cyclic_) set.setCyclic(true);
      env_.registerIntColorset(cs.name_, set);
      return;
    }
    if (env_.isStringColorset(tree.text_)) {
      quor::ds::StringSet set = env_.getStringColorset(tree.text_);
      if (cs.cyclic_) set.setCyclic(true);
      env_.registerStringColorset(cs.name_, set);
      return;
    }
  }
  qc::element_descriptor d = descriptorOf(tree, env_);
  if (logging()) logLine(cs.definition_, " --> ", d.toString());
  bool const valueSet = d.type_ == qc::element_descriptor::SET && d.types_.size() == 1 &&
                        (d.types_.front() == "n" || d.types_.front() == "s");
  if (valueSet && d.types_.front() == "n") {
    if (logging()) logLine("IntSet");
    qc::col_expr_intset_generator op(env_);
    quor::ds::IntSet set =
        quor::misc::visitor_complete_tree<qc::col_expr_intset_generator>(op).visit_(tree).set_;
    set.setCyclic(cs.cyclic_);
    if (!elements.empty()) set.setNames(std::make_shared<quor::ds::IntSet::NameTable>(elements));
    env_.registerIntColorset(cs.name_, set);
    if (logging()) logLine(set);
  } else if (valueSet) {
    if (logging()) logLine("StringSet");
    qc::col_expr_stringset_generator op(env_);
    quor::ds::StringSet set =
        quor::misc::visitor_complete_tree<qc::col_expr_stringset_generator>(op).visit_(tree).set_;
    set.setCyclic(cs.cyclic_);
    env_.registerStringColorset(cs.name_, set);
    if (logging()) logLine(set);
  } else {
    registerComposite(cs, tree, d);
  }
}

template <class GuardRep>
std::map<int, std::string> net_unfolder<GuardRep>::impl::registerElements(qa::Colorset const& cs) {
  std::map<int, std::string> elements;
  std::vector<std::string> pieces;
  quor::aux::tokenize(cs.definition_, pieces, "{,}");
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string const& e = pieces[i];
    if (env_.functionRegistry_.lookUpFunction(e) != nullptr)
      throw quor::exc::Exc(QUOR_ORIGIN, "cannot create enum type <" + cs.name_ + ">! element <" +
                                            e + "> is already defined!");
    int const index = static_cast<int>(i);
    if (logging()) logLine("enum:", e, " = ", index);
    elements[index] = e;
    functionBuilder_.processEnum(index);
    env_.functionRegistry_.registerFunction(e, functionBuilder_.getFunction());
  }
  return elements;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::registerComposite(qa::Colorset const& cs,
                                                     colexpr_node const& tree,
                                                     qc::element_descriptor& d) {
  if (d.type_ == qc::element_descriptor::GUARDED_SET && logging())
    logLine("subset ", cs.name_, " ", d.toString());
  // A subset of an integer or string colour set (Num[x<3]) is typed
  // "n" or "s"; named by the set instead, its default expression ranges
  // over that set, so that "all" and the 0-token places of the subset
  // have variables with a domain.
  if (d.type_ == qc::element_descriptor::GUARDED_SET && d.types_.size() == 1 &&
      (d.types_.front() == "n" || d.types_.front() == "s") &&
      tree.type_ == Symbol::COLORSET_DEFINITION && !tree.children_.empty() &&
      tree.children_.front().type_ == Symbol::IDENT) {
    std::string const& base = tree.children_.front().text_;
    if (env_.isIntColorset(base) || env_.isStringColorset(base)) {
      d.types_.clear();
      d.types_.add(base);
      subsetGuards_[cs.name_] = d.guard_;
    }
  }
  if (tree.type_ == Symbol::PROD) {
    std::vector<std::string>& components = productComponents_[cs.name_];
    for (colexpr_node const& c : tree.children_)
      components.push_back(c.type_ == Symbol::IDENT ? c.text_ : std::string());
  }
  env_.registerColorset(cs.name_, d, d.text_);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::registerVariables(qa::Net const& net) {
  if (logging()) logSection("checking the variables \n");
  forEach(net.variables_, [&](std::shared_ptr<qa::Variable> const& v) {
    if (logging()) logLine(v->name_, " --> ", v->colorset_);
    if (!isColorset(v->colorset_, env_))
      throw quor::exc::Exc(QUOR_ORIGIN, "variable " + v->name_ + ": its colour set " +
                                            v->colorset_ + " is not defined");
    qc::element_descriptor const d = env_.lookUpColorset(v->colorset_);
    if (d.type_ != qc::element_descriptor::GUARDED_SET || d.guard_.empty()) {
      env_.registerVariable(v->name_, v->colorset_);
      return;
    }
    // A variable of a guarded set ranges over the colours its guard admits:
    // a variable of the set it restricts (the subset's values are that
    // set's) or of the product, kept to those colours by the guard wherever
    // it is bound (variableGuards).
    auto const subset = subsetGuards_.find(v->colorset_);
    env_.registerVariable(v->name_,
                          subset != subsetGuards_.end() ? d.types_.front() : v->colorset_);
    registerGuardedVariable(v->name_, v->colorset_);
  });
  forEach(net.colorFunctions_,
          [&](std::shared_ptr<qa::ColorFunction> const& f) { env_.registerColorFunction(f); });
  // Before the size check, whose walk over the transitions would otherwise
  // report an undefined colour set as some later symptom.
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    if (!isColorset(p->colorset_, env_))
      throw quor::exc::Exc(QUOR_ORIGIN, "place " + p->name_ + ": its colour set " + p->colorset_ +
                                            " is not defined");
  });
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::registerGuardedVariable(std::string const& variable,
                                                           std::string const& colorset) {
  // The variable as the expressions hold it: a product's is the tuple of
  // its components, whose names are the same in every expression.
  expression value = parseExpr(variable);
  flatExpression(value, "");
  guarded_variable g;
  g.own = variablesOf(value, env_);
  g.guard = memberGuard(colorset, value);
  std::set<std::string> const named =
      g.guard.empty() ? std::set<std::string>() : variablesOf(parseExpr(g.guard), env_);
  if (std::none_of(g.own.begin(), g.own.end(), [&](auto const& v) { return named.count(v); }))
    throw quor::exc::Exc(QUOR_ORIGIN, "variable " + variable +
                                          " cannot range over its colour set " + colorset +
                                          ": its guard " + env_.lookUpColorset(colorset).guard_ +
                                          " restricts no set of single values nor the "
                                          "components of a product");
  guardedVariables_.push_back(std::move(g));
}

template <class GuardRep>
std::vector<std::string> net_unfolder<GuardRep>::impl::variableGuards(
    std::set<std::string> const& names) const {
  std::vector<std::string> guards;
  for (guarded_variable const& g : guardedVariables_)
    if (std::any_of(g.own.begin(), g.own.end(), [&](auto const& v) { return names.count(v); }))
      guards.push_back(g.guard);
  return guards;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::registerFunctions(qa::Net const& net) {
  qf::FunctionRegistry& registry = env_.functionRegistry_;
  std::vector<std::string> values;
  forEach(net.functions_, [&](std::shared_ptr<qa::Function> const& f) {
    netBuilder_.addFunction(std::make_shared<qa::Function>(*f));
    if (registry.lookUpFunction(f->name_) != nullptr) return;
    // Parsed apart from the registry, whose names (a colour a parameter is
    // named after) would be put in for the parameters. A function without
    // parameters has the lone name as its head.
    qf::FunctionRegistry own;
    qf::SIMFunctionBuilder builder(own);
    qf::BisonFunctionParser parser(builder);
    std::string const head = isBlank(f->params_) ? f->name_ : f->name_ + "(" + f->params_ + ")";
    try {
      std::unique_ptr<qf::Function> const h(qf::parseFunctionString(parser, head));
      std::unique_ptr<qf::Function> body(qf::parseFunctionString(parser, f->body_));
      builder.registerFunctionTemplate(h.get(), body.get(), true);
      (void)body.release();  // own's now
    } catch (quor::exc::Exc const& e) {
      quor::aux::passRunLimits();
      throw quor::exc::ParseExc(QUOR_ORIGIN, "function " + f->name_ + "(" + f->params_ +
                                                 ") = " + f->body_ + ": " + e.getMsg());
    }
    qf::FunctionRegistryEntry const* const entry = own.lookUpFunction(f->name_);
    if (entry == nullptr || entry->function() == nullptr) return;
    registry.registerFunction(f->name_, entry->function()->copy(), entry->params());
    registry.lookUpFunction(f->name_)->setText(f->body_);
    if (entry->params().empty()) values.push_back(f->name_);
  });
  // As the constants' values, once all are known: a function without
  // parameters is a value, whatever functions it names in turn, each
  // computed once.
  qf::registerValues(registry, values);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::unfoldPlaces(qa::Net const& net, bool evalPlaces) {
  if (logging()) logSection("unfolding the places  \n");
  // Places whose unfolded names cannot meet another's may be made without
  // a look-up by name.
  meetingPlaces_ = meetingPlaceNames(net);
  // The unfolded places of a coloured place that no arc names are left out
  // of the net: they are freed as soon as they are made and checked, so
  // that the memory follows the places written, not those made.
  auto const unheld = unheldPlaces(net, meetingPlaces_);
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    std::size_t const before = unfoldedPlaces_.size();
    withinGuardBounds([&] { return "place " + p->name_ + ": marking <" + p->marking_ + ">: "; },
                      [&] { unfoldPlace(p, evalPlaces); });
    if (unheld.count(p->name_) == 0) return;
    grids_.erase(&placeColorsets_.find(p->name_)->first);
    droppedPlaces_ += unfoldedPlaces_.dropFrom(before);
  });
}

template <class GuardRep>
std::vector<UnfoldedPlace*> net_unfolder<GuardRep>::impl::beginTransitions(qa::Net const& net) {
  netBuilder_.setName(net.name_);
  netBuilder_.setType(qa::uncolouredOf(net.type_));
  // The places are all made now; their order is that of the net.
  std::vector<UnfoldedPlace*> order = unfoldedPlaces_.naturalOrder();
  if (sink_ != nullptr) {
    sinkPlaces_.reserve(order.size());
    for (UnfoldedPlace const* p : order) sinkPlaces_.push_back(p->place.get());
    sink_->begin(*netBuilder_.get(), sinkPlaces_);
  }
  return order;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::assemble(std::vector<UnfoldedPlace*> const& order) {
  // The places' names are unique already (the table refuses a second
  // place of a name), so they are appended unchecked, sparing the
  // builder's name table of its own.
  // The look-up tables are done with: their memory goes before the place
  // list grows.
  grids_.clear();
  unfoldedPlaces_.dropIndex();
  std::uint64_t isolated = droppedPlaces_;
  for (UnfoldedPlace* p : order) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    if (p->connected == 0) {
      ++isolated;
      if (logging()) logLine("ilosated place ", p->place->name_);
    } else {
      netBuilder_.appendPlace(p->place);
    }
  }
  if (logging()) logLine(isolated, " ilosated places removed");
  result_ = netBuilder_.get();
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::substituteColorFunctions(expression& expr,
                                                            std::string const& element,
                                                            bool keepsLarge) {
  if (logging()) logLine("expression before function substitution: ", expr);
  // A net without colour functions, as most are, has nothing to inline
  // and no call to check: its expressions are not walked.
  if (env_.hasColorFunctions()) {
    qc::col_expr_function_instantiator instantiator(env_, calls_);
    if (keepsLarge) instantiator.keepLargeCalls();
    quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(instantiator)
        .visit_(expr, colexpr_node());
    inlinedNodes_ += instantiator.nodesMade();
  }
  if (logging()) logLine("expression after function substitution: ", expr);
  // Every call of a colour function was inlined but the large ones kept
  // and those with another number of arguments than the function has
  // parameters. Calls of other names are the function language's (abs,
  // min, ...).
  if (env_.hasColorFunctions()) qc::refuseWrongArities(expr, env_, element);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::flatExpression(expression& expr, std::string colorset) {
  if (logging()) logLine("expression before flattening: ", expr);
  std::vector<std::string> names;
  qc::DefaultExpressionCreator creator(env_, names, "", colorset);
  qc::col_expr_variable_substituter substituter(creator);
  quor::misc::modifier_complete_tree<qc::col_expr_variable_substituter>(substituter)
      .visit_(expr, colexpr_node());
  qc::splitTupleComparisons(expr);
  if (logging()) logLine("expression after flattening: ", expr);
}

// --- places ------------------------------------------------------------------------

namespace {

// The integer colour set of each component of the colours of `colorset`
// (null for a component of another kind); empty for a colour set whose
// components are not known.
std::vector<quor::ds::IntSet const*> integerComponents(std::string const& colorset,
                                                       qc::environment const& env) {
  if (env.isIntColorset(colorset)) return {&env.getIntColorset(colorset)};
  if (env.isStringColorset(colorset)) return {nullptr};
  qc::element_descriptor const d = env.lookUpColorset(colorset);
  if (d.types_.empty()) return {};
  std::vector<quor::ds::IntSet const*> sets;
  for (std::string const& entry : d.types_) {
    std::vector<std::string> leaves;
    quor::aux::tokenize(entry, leaves, "<,>");
    for (std::string const& leaf : leaves)
      sets.push_back(env.isIntColorset(leaf) ? &env.getIntColorset(leaf) : nullptr);
  }
  return sets;
}

}  // namespace

template <class GuardRep>
std::string net_unfolder<GuardRep>::impl::memberGuard(std::string const& colorset,
                                                      colexpr_node const& colour) {
  // An "all" holds the colour its variables make.
  colexpr_node const* value = &colour;
  while ((value->type_ == Symbol::EXPRESSION || value->type_ == Symbol::ALL) &&
         value->children_.size() == 1)
    value = &value->children_.front();
  if (auto const s = subsetGuards_.find(colorset); s != subsetGuards_.end()) {
    expression guard = parseExpr(s->second);
    std::set<std::string> vars = qc::collectVarNames(guard, env_);
    // The guard's name for the colour need not be a declared variable: then
    // it is the one name that names nothing else.
    if (vars.empty())
      if (std::string const own = unknownName(guard, env_, true); !own.empty()) vars.insert(own);
    if (vars.size() != 1) return s->second;
    std::map<std::string, colexpr_node> const table{{*vars.begin(), *value}};
    qc::col_expr_name_substituter substituter(env_, table);
    quor::misc::modifier_complete_tree<qc::col_expr_name_substituter>(substituter)
        .visit_(guard, colexpr_node());
    return guard.toString();
  }
  auto const p = productComponents_.find(colorset);
  if (p == productComponents_.end() || value->type_ != Symbol::TUPLE ||
      value->children_.size() != p->second.size())
    return env_.lookUpName(colorset).guard_;
  std::string text;
  auto component = value->children_.begin();
  for (std::string const& name : p->second) {
    if (std::string const g = memberGuard(name, *component++); !g.empty())
      text += (text.empty() ? "(" : "&(") + g + ")";
  }
  return text;
}

// The places of the marking's terms first, then those of the colours no
// term names (the remaining places, with 0 tokens).
template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::unfoldPlace(std::shared_ptr<qa::Place> place,
                                                        bool eval) {
  if (!place) return 0;
  quor::aux::activity const doing("unfolding place ", place->name_);
  quor::aux::work::tick(quor::aux::work::kColouredElement);
  std::string const& name = place->name_;
  std::string const& colorset = place->colorset_;
  auto const owner = placeColorsets_.emplace(name, colorset).first;
  if (logging()) logLine("place ", name, " with colorset ", colorset, " marking ", place->marking_);
  std::vector<term_repr> const terms = markingTerms(*place);
  qc::element_descriptor const d = env_.lookUpName(colorset);
  checkMarkingColours(terms, d, *place);

  marking_work work;
  work.colouredName = &owner->first;
  work.guarded = d.type_ == qc::element_descriptor::GUARDED_SET && !d.guard_.empty();
  work.members = integerComponents(colorset, env_);
  if (place->type_ != qa::PlType::CONTINUOUS) work.unheld = qf::unheldDecimal(place->marking_);
  std::uint32_t count = unfoldTerms(*place, terms, eval, work);
  if (count == 0 && logging()) logLine("the marking expression does not define any valid places !");
  count += remainingPlaces(*place, work);
  if (work.anySubtracted) checkNonNegative(work, name);

  if (logging()) logLine(name, " unfolded to ", count, " places\n");
  return count;
}

template <class GuardRep>
std::vector<term_repr> net_unfolder<GuardRep>::impl::markingTerms(qa::Place const& place) {
  // A place without a marking has no tokens (and no terms).
  std::vector<term_repr> terms;
  inlinedNodes_ = 0;
  if (isBlank(place.marking_)) return terms;
  expression m = parseExpr(place.marking_);
  substituteColorFunctions(m, "place " + place.name_);
  flatExpression(m, place.colorset_);
  refuseCallsInMultiplicities(m, "place " + place.name_ + ": its marking " + place.marking_);
  if (logging()) logLine("marking Expr: ", m);
  qc::col_expr_expression_collector collector(env_, terms);
  quor::misc::visitor_incomplete_tree<qc::col_expr_expression_collector>(collector).visit_(m);
  return terms;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkMarkingColours(std::vector<term_repr> const& terms,
                                                       qc::element_descriptor const& d,
                                                       qa::Place const& place) {
  // A colour outside the place's colour set would make a place of no colour
  // of it, which no arc reaches: its tokens would be lost without a word.
  for (auto const& t : terms) {
    if (qc::elementOf(descriptorOf(t.color, env_), d, env_)) continue;
    if (std::string const unknown = unknownName(t.color, env_); !unknown.empty())
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "unknown colour " + unknown + " in the marking of place " + place.name_);
    throw quor::exc::Exc(QUOR_ORIGIN, "miss matching type in the marking of place " + place.name_ +
                                          ": " + place.marking_);
  }
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::unfoldTerms(qa::Place const& place,
                                                        std::vector<term_repr> const& terms,
                                                        bool eval, marking_work& work) {
  std::uint32_t count = 0;
  for (auto const& term : terms) {
    std::set<std::string> vars = qc::collectVarNames(term, env_);
    // A variable of a guarded set takes the colours the set's guard admits.
    term_repr restricted;
    for (std::string const& g : variableGuards(vars)) {
      if (restricted.color.type_ == Symbol::NONE) restricted = term;
      restricted.guard =
          restricted.guard.type_ == Symbol::NONE
              ? colexpr_node(parseExpr(g))
              : colexpr_node(parseExpr("(" + g + ")&" + restricted.guard.toString()));
    }
    term_repr const& t = restricted.color.type_ == Symbol::NONE ? term : restricted;
    std::vector<expression> guards;
    if (std::string const member =
            work.guarded ? memberGuard(place.colorset_, t.color) : std::string();
        !member.empty()) {
      expression const implicit = parseExpr(member);
      if (logging()) logLine("adding implicit guard ", implicit);
      guards.push_back(implicit);
      std::set<std::string> const more = qc::collectVarNames(implicit, env_);
      vars.insert(more.begin(), more.end());
    }
    work.termVariables.insert(vars.begin(), vars.end());
    if (t.guard.type_ != Symbol::NONE) {
      work.termGuards.emplace_back(t.guard);
      guards.emplace_back(t.guard);
    }
    std::vector<std::string> names(vars.begin(), vars.end());
    GuardRep rep(guards, env_, names, false);
    work.subtract = t.subtracted;
    work.anySubtracted = work.anySubtracted || t.subtracted;
    count += static_cast<std::uint32_t>(
        createPlaces(rep, place, expression(t.color), expression(t.multiplicity), eval, work));
  }
  return count;
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::remainingPlaces(qa::Place const& place,
                                                            marking_work& work) {
  work.subtract = false;
  work.onlyMissing = true;
  if (logging()) logLine("check whether all guards define disjoint solutions sets!");
  // In the order of the diagrams' variables, which each representation
  // sets anew.
  std::vector<std::string> names(work.termVariables.begin(), work.termVariables.end());
  {
    GuardRep check(work.termGuards, env_, names, false);
    if (work.termGuards.size() > 1 && check.next() != nullptr && logging())
      logLine("throw exception, non disjoint guards");
  }

  if (logging()) logLine("create  the remaining places with 0 tokens");
  // The colours of a guarded set are those its guard admits, whatever
  // variables the marking's terms use.
  std::uint32_t count = work.guarded || names.empty() ? completePlaces(place, work)
                                                      : complementPlaces(place, names, work);
  // Every colour that neither a term nor the complement of the guards gave
  // a place: a marking whose terms put their variables in another order
  // than the colour set's components, or fix some components, leaves
  // colours that the complement does not reach.
  auto const colours = detail::colourCount(place.colorset_, env_);
  if (!work.guarded && colours && work.made.size() < *colours) count += completePlaces(place, work);
  return count;
}

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::complementPlaces(qa::Place const& place,
                                                             std::vector<std::string>& names,
                                                             marking_work& work) {
  expression const zero = parseExpr("0");
  GuardRep rest(work.termGuards, env_, names, true);
  if (!rest.nonEmpty_) return 0;
  // The default expression's components take the variables in the walk's
  // order.
  std::vector<std::string> creatorNames = names;
  qc::DefaultExpressionCreator creator(env_, creatorNames, "", "");
  expression const colour = parseExpr(creator(place.colorset_));
  // Components beyond the marking's variables have no values in this
  // walk; the completion gives them their places.
  std::set<std::string> const needed = variablesOf(colour, env_);
  bool const covered = std::all_of(needed.begin(), needed.end(), [&](std::string const& v) {
    return std::find(rest.vars_.begin(), rest.vars_.end(), v) != rest.vars_.end();
  });
  if (!covered) return 0;
  return static_cast<std::uint32_t>(createPlaces(rest, place, colour, zero, false, work));
}

// Gives every colour of the colour set that has no place yet one with 0
// tokens.
template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::impl::completePlaces(qa::Place const& place,
                                                           marking_work& work) {
  std::uint32_t count = 0;
  everyColour(place.colorset_, [&](GuardRep& all, expression const& colour) {
    count =
        static_cast<std::uint32_t>(createPlaces(all, place, colour, parseExpr("0"), false, work));
  });
  return count;
}

template <class GuardRep>
template <class Use>
void net_unfolder<GuardRep>::impl::everyColour(std::string const& colorset, Use&& use) {
  // An auxiliary variable left by an earlier default expression may stand
  // at another position of this one, with another colour set: start afresh.
  env_.removeAuxilaryVariables();
  std::vector<std::string> none;
  qc::DefaultExpressionCreator creator(env_, none, "", "");
  std::string const text = creator(colorset);
  if (!text.empty()) {
    expression const colour = parseExpr(text);
    std::set<std::string> const vars = variablesOf(colour, env_);
    std::vector<std::string> names(vars.begin(), vars.end());
    std::vector<expression> members;
    if (std::string const member = memberGuard(colorset, colour); !member.empty())
      members.push_back(parseExpr(member));
    GuardRep all(members, env_, names, false);
    use(all, colour);
  }
  env_.removeAuxilaryVariables();
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::enterGrid(place_grid* grid) {
  // Millions of places for a big colour set: the loop polls.
  quor::aux::work::Passes passes(grid->unentered.size());
  for (UnfoldedPlace* p : grid->unentered) {
    passes.pass();
    unfoldedPlaces_.enter(p);
  }
  grid->unentered.clear();
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkNonNegative(marking_work const& work,
                                                    std::string const& place) const {
  for (UnfoldedPlace const* p : work.made) {
    quor::aux::work::tick(quor::aux::work::kElementPass);
    std::string const& text = p->place->marking_;
    auto const value = valueOf(text, env_.functionRegistry_);
    if (value && *value < 0)
      throw quor::exc::Exc(QUOR_ORIGIN, "the marking of place " + place + " gives " +
                                            p->place->name_ + " a token count below zero: " + text +
                                            "\n");
  }
}

template <class GuardRep>
int net_unfolder<GuardRep>::impl::createPlaces(GuardRep& rep, qa::Place const& place,
                                               expression const& colour,
                                               expression const& multiplicity, bool eval,
                                               marking_work& work) {
  std::string const& name = place.name_;
  if (logging()) logLine("place ", name, " --> ", colour);
  binding_context ctx(env_);
  ctx.setVariables(rep.vars_);
  colour_plan plan;
  plan.compile(colour, ctx);
  bool const hasWeight = multiplicity.type_ != Symbol::NONE;
  binding_memo<std::string> weight(hasWeight ? memoSlot(variablesOf(multiplicity, env_), ctx)
                                             : binding_memo<std::string>::kNone);
  qc::shared_subtrees const weightShared(multiplicity);
  std::uint64_t const colours = rep.count();
  checkRoom(colours, unfoldedPlaces_.size() + droppedPlaces_, limit_, "place " + name, "colours",
            "places");
  unfoldedPlaces_.reserve(unfoldedPlaces_.size() + colours);
  std::vector<std::size_t> gridSlots;
  place_grid* const grid = placeGrid(plan, ctx, colours, work, gridSlots);
  place_grid* const unentered = grid != nullptr && grid->complete && grid->apart ? grid : nullptr;
  std::string const one = "1";
  bool const continuous = place.type_ == qa::PlType::CONTINUOUS;
  std::string placeName;
  int made = 0;
  bool const checked = !work.onlyMissing && !work.members.empty();
  while (rep.next() != nullptr) {
    quor::aux::work::tick(quor::aux::work::kUnfoldedBinding);
    for (std::size_t i = 0; i < ctx.size(); ++i) ctx.set(i, rep.bindingValueAt(i));
    placeName = name;
    try {
      // A colour outside the place's colour set would make a place that no
      // arc reaches: its tokens would be lost without a word.
      if (std::string const value = checked ? plan.outside(ctx, work.members) : std::string();
          !value.empty())
        throw quor::exc::Exc(QUOR_ORIGIN, "colour value " + value + " in the marking of place " +
                                              name + " is not in its colour set " +
                                              placeColorsets_.at(name));
      plan.render(ctx, placeName);
    } catch (qc::neighbour_exc const& e) {
      refuseNeighbour("place " + name + ": its marking " + place.marking_, e);
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic("place " + name + ": its marking " + place.marking_ + ": ", e, ctx,
                       {&colour});
    }
    auto const subject = [&] {
      return "place " + name + ": marking of the " + (continuous ? "continuous" : "discrete") +
             " place " + placeName;
    };
    std::string const& text =
        hasWeight ? weight.get(ctx,
                               [&] {
                                 try {
                                   return weightValue(multiplicity, env_, eval, "", weightShared,
                                                      continuous, work.unheld, subject);
                                 } catch (qc::arithmetic_exc const& e) {
                                   refuseArithmetic(
                                       "place " + name + ": its marking " + place.marking_ + ": ",
                                       e, ctx, {&multiplicity});
                                 }
                               })
                  : one;
    UnfoldedPlace** const cell = grid != nullptr ? grid->cell(ctx, gridSlots) : nullptr;
    if (grid != nullptr && cell == nullptr) enterGrid(grid);
    if (placeColour(place, placeName, text, cell, unentered, work)) ++made;
  }
  return made;
}

template <class GuardRep>
place_grid* net_unfolder<GuardRep>::impl::placeGrid(colour_plan const& plan,
                                                    binding_context const& ctx,
                                                    std::uint64_t colours, marking_work const& work,
                                                    std::vector<std::size_t>& gridSlots) {
  // Places named by variables alone enter the coloured place's grid.
  std::vector<void const*> sets;
  if (plan.byVariables(sets, gridSlots)) {
    std::unique_ptr<place_grid>& g = grids_[work.colouredName];
    if (!g) {
      g = place_grid::make(sets, gridSlots, ctx, 4 * colours + 65536);
      if (g) {
        g->complete = work.made.empty();
        g->apart = plan.namesApart() && meetingPlaces_.count(*work.colouredName) == 0;
      }
    }
    if (g && g->sets == sets) return g.get();
  }
  // Places made by name: the grid no longer holds them all, and a look-up
  // by name must see the places only the grid holds.
  auto const g = grids_.find(work.colouredName);
  if (g != grids_.end() && g->second) {
    enterGrid(g->second.get());
    g->second->complete = false;
  }
  return nullptr;
}

template <class GuardRep>
bool net_unfolder<GuardRep>::impl::placeColour(qa::Place const& place, std::string const& placeName,
                                               std::string const& text, UnfoldedPlace** cell,
                                               place_grid* unentered, marking_work& work) {
  UnfoldedPlace* existing = cell != nullptr ? *cell : unfoldedPlaces_.find(placeName);
  if (existing == nullptr) {
    // New as far as the grid knows. A grid whose names stay apart knows
    // for sure; otherwise entering the place finds one of the name made
    // some other way.
    bool const byValue = cell != nullptr && unentered != nullptr;
    if (UnfoldedPlace* const entry = newPlace(place, placeName, text, byValue, work)) {
      if (byValue) pushPolling(unentered->unentered, entry);
      if (cell != nullptr) *cell = entry;
      return true;
    }
    existing = unfoldedPlaces_.find(placeName);
  }
  addToPlace(*existing, placeName, text, work);
  if (cell != nullptr) *cell = existing;
  return false;
}

template <class GuardRep>
UnfoldedPlace* net_unfolder<GuardRep>::impl::newPlace(qa::Place const& place,
                                                      std::string const& placeName,
                                                      std::string const& text, bool byValue,
                                                      marking_work& work) {
  auto p = std::make_shared<qa::Place>();
  p->type_ = place.type_;
  p->fixed_ = place.fixed_;
  p->name_ = placeName;
  p->marking_ = work.subtract ? combined("0", text, true) : text;
  UnfoldedPlace* const entry = byValue ? unfoldedPlaces_.append(std::move(p), work.colouredName)
                                       : unfoldedPlaces_.insert(std::move(p), work.colouredName);
  if (entry == nullptr) return nullptr;
  quor::aux::work::made(1);
  pushPolling(work.made, entry);
  if (logging()) logLine(placeName, " = ", entry->place->marking_);
  return entry;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::addToPlace(UnfoldedPlace& existing, std::string const& placeName,
                                              std::string const& text, marking_work const& work) {
  if (existing.colouredName != work.colouredName)
    throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + placeName);
  if (work.onlyMissing) return;
  std::string& marking = existing.place->marking_;
  marking = combined(marking, text, work.subtract);
  if (logging()) logLine(placeName, " = ", marking);
}

// --- arcs --------------------------------------------------------------------------

template <class GuardRep>
template <class Arc, class Records>
void net_unfolder<GuardRep>::impl::unfoldArcs(
    std::string const& transition, std::unique_ptr<quor::andl::ElementList<Arc>> const& arcs,
    Records& records, std::set<std::string>& colorsets, std::set<std::string>& members,
    std::set<std::string>& variables) {
  if (!arcs) return;
  for (auto const& arc : *arcs) {
    if (!arc) continue;
    std::string const& value = arc->value_;
    if (logging()) logLine("arc: ", arc->place_, " --> ", value);
    std::string const& colorset = placeColorsets_[arc->place_];
    qc::element_descriptor const d = env_.lookUpName(colorset);
    bool const guarded = d.type_ == qc::element_descriptor::GUARDED_SET && !d.guard_.empty();
    if (logging()) logLine(colorset, " --> ", d.toString());
    typename Records::value_type record;
    record.place_ = arc->place_;
    record.type_ = arc->type_;
    record.value_ = value;
    record.unheld_ = qf::unheldDecimal(value);
    // An empty arc value ("{}") is the empty multiset: no term, no arc.
    if (!isBlank(value)) {
      expression e = parseExpr(value);
      std::set<std::string> const written = qc::collectVarNames(e, env_);
      // A guarded colour set makes a guard of the arc's colour.
      substituteColorFunctions(e, "transition " + transition, !guarded);
      flatExpression(e, colorset);
      refuseCallsInMultiplicities(
          e, "transition " + transition + ": the arc " + arc->place_ + " --> " + value);
      qc::addVarNames(e, env_, variables);
      keepWrittenVariables(written, variables);
      qc::col_expr_expression_collector collector(env_, record.terms_);
      quor::misc::visitor_incomplete_tree<qc::col_expr_expression_collector>(collector).visit_(e);
    }
    for (auto& t : record.terms_) {
      std::string const guardText = guarded ? memberGuard(colorset, t.color) : std::string();
      if (!guardText.empty()) {
        members.insert(guardText);
        // Parenthesised, so that a guard with "|" keeps its meaning.
        t.guard = t.guard.type_ == Symbol::NONE
                      ? colexpr_node(parseExpr(guardText))
                      : colexpr_node(parseExpr("(" + guardText + ")&" + t.guard.toString()));
      }
      qc::element_descriptor const td = descriptorOf(t.color, env_);
      if (logging()) logLine(t.color.toString(), " --> ", td.toString());
      if (!qc::elementOf(td, d, env_)) {
        if (std::string const unknown = unknownName(t.color, env_, true); !unknown.empty())
          throw quor::exc::Exc(QUOR_ORIGIN, "transition " + transition + ": the arc " +
                                                arc->place_ + " --> " + value + " names " +
                                                unknown +
                                                ", which is no variable, colour set, constant or "
                                                "colour");
        throw quor::exc::Exc(
            QUOR_ORIGIN, "miss matching type in arc expression: " + arc->place_ + " --> " + value);
      }
    }
    records.push_back(std::move(record));
    colorsets.insert(colorset);
  }
}

// --- rates -------------------------------------------------------------------------

namespace {

// Appends the unfolded places of the coloured place `coloured` that the
// binding's transition reads (its conditions, and its updates other than
// increments), summed in brackets when there are several; `text` itself
// when it reads none.
void appendReadPlaces(std::string const& coloured, std::string const& text, transition_work& work,
                      std::string& out) {
  std::vector<UnfoldedPlace const*>& read = work.readPlaces;
  read.clear();
  auto take = [&](arc_table::arc const& arc) {
    if (arc.removed || arc.place->colouredName != &coloured) return;
    if (std::find(read.begin(), read.end(), arc.place) == read.end()) read.push_back(arc.place);
  };
  for (arc_table::arc const& c : work.conditions.arcs()) take(c);
  for (arc_table::arc const& u : work.updates.arcs())
    if (static_cast<qa::UpdateType>(u.kind) != qa::UpdateType::INCREASE) take(u);
  if (read.empty()) {
    out += text;
  } else if (read.size() == 1) {
    out += read.front()->place->name_;
  } else {
    out += '(';
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (i > 0) out += '+';
      out += read[i]->place->name_;
    }
    out += ')';
  }
}

}  // namespace

template <class GuardRep>
void net_unfolder<GuardRep>::impl::createTransitionRate(transition_work& work,
                                                        std::string const& name,
                                                        std::string& function) {
  using detail::rate_op;
  detail::rate_program& program = work.rate;
  if (program.constant) {
    function = program.text;
    return;
  }
  std::string chosen, fallback, out;
  int guardsFound = 0, guardsHolding = 0;
  for (detail::rate_alternative& alt : program.alternatives) {
    out.clear();
    bool skip = false, holds = false;
    for (rate_op& op : alt.ops) {
      if (op.kind == rate_op::syntax_error)
        throw quor::exc::Exc(QUOR_ORIGIN, "syntax error in rate function");
      if (skip) continue;
      switch (op.kind) {
        case rate_op::literal:
          out += op.text;
          break;
        case rate_op::guard:
          ++guardsFound;
          if (rateGuardHolds(op, work.ctx)) {
            ++guardsHolding;
            holds = true;
          } else {
            skip = true;
          }
          break;
        case rate_op::bracket:
          appendRateBracket(op, work.ctx, out);
          break;
        case rate_op::identifier:
          appendReadPlaces(*op.place, op.text, work, out);
          break;
        case rate_op::syntax_error:
          break;
      }
    }
    if (alt.guarded) {
      if (holds) chosen += out;
    } else {
      fallback += out;
    }
  }
  int const alternatives = static_cast<int>(program.alternatives.size());
  if (guardsHolding >= 2 || guardsFound < alternatives - 1)
    throw quor::exc::Exc(
        QUOR_ORIGIN, name + " rate function expression does not define a unique rate function\n");
  function = guardsHolding > 0 ? chosen : fallback;
}

template <class GuardRep>
bool net_unfolder<GuardRep>::impl::rateGuardHolds(detail::rate_op& op, binding_context& ctx) {
  if (!op.parsed) {
    op.tree = parseExpr("[" + op.text + "]");
    op.isGuard = descriptorOf(op.tree, env_).type_ == qc::element_descriptor::GUARD;
    op.holds = binding_memo<char>(memoSlot(variablesOf(op.tree, env_), ctx));
    op.parsed = true;
  }
  if (!op.isGuard)
    throw quor::exc::Exc(QUOR_ORIGIN, "expecting guard in rate function definition\n");
  if (logging()) logLine("guard found:", op.tree.toString());
  return op.holds.get(ctx, [&] {
    try {
      return static_cast<char>(guardHolds(op.tree, env_));
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic("the rate's guard " + op.text + ": ", e, ctx, {&op.tree});
    }
  });
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::appendRateBracket(detail::rate_op& op, binding_context& ctx,
                                                     std::string& out) {
  if (!op.parsed) {
    op.tree = parseExpr(op.text);
    op.value = binding_memo<std::string>(memoSlot(variablesOf(op.tree, env_), ctx));
    op.parsed = true;
  }
  bool const indexed = !op.indexed.empty();
  std::string const& v = op.value.get(ctx, [&] {
    try {
      colexpr_node const value = simplified(op.tree, env_);
      return indexed ? value.linearise() : value.toString();
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic("the rate's term " + op.text + ": ", e, ctx, {&op.tree});
    }
  });
  if (indexed) out += op.indexed;
  out += v;
}

// --- transitions -------------------------------------------------------------------

template <class GuardRep>
void net_unfolder<GuardRep>::impl::prepareTransition(qa::Transition const& coloured,
                                                     transition_plan& plan) {
  std::string const& base = coloured.name_;
  std::string const guardText = coloured.guard_;
  if (logging()) logLine("guard <", guardText, ">");
  inlinedNodes_ = 0;

  std::vector<expression>& guards = plan.guards;
  std::set<std::string> colorsets, members, variables;
  if (!guardText.empty() && guardText != "[]") {
    expression g = parseExpr(guardText);
    std::set<std::string> const written = qc::collectVarNames(g, env_);
    substituteColorFunctions(g, "transition " + base);
    try {
      flatExpression(g, "");
    } catch (quor::exc::Exc const& e) {
      quor::aux::passRunLimits();
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "transition " + base + ": guard <" + guardText + ">: " + e.getMsg());
    }
    // A name the guard compares must be a variable (or a constant or
    // colour): otherwise the comparison has nothing to range over.
    if (std::string const unknown = unknownName(g, env_, true); !unknown.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, "transition " + base + ": guard <" + guardText +
                                            "> names " + unknown +
                                            ", which is no variable, constant or colour");
    // The guard's variables are part of the binding, also those no arc
    // names: each value the guard admits is a binding of its own.
    qc::addVarNames(g, env_, variables);
    keepWrittenVariables(written, variables);
    guards.push_back(g);
    if (logging()) logLine("after flat guard <", g, ">");
  }

  std::vector<conditionInfo>& conditionRecords = plan.conditions;
  std::vector<updateInfo>& updateRecords = plan.updates;
  unfoldArcs(base, coloured.conditions_, conditionRecords, colorsets, members, variables);
  unfoldArcs(base, coloured.updates_, updateRecords, colorsets, members, variables);
  if (logging())
    for (std::string const& cs : colorsets) logLine("colorset :", cs);
  // Each variable is a level of the guard's diagram. A transition of more
  // than a diagram may have is refused now, before its variables are
  // ordered and its store set up, which take time in their number.
  if (variables.size() > quor::idd::Idd::kMaxVarNr)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         std::to_string(variables.size()) + " variables are more than the " +
                             std::to_string(quor::idd::Idd::kMaxVarNr) + " a diagram may have");

  // The colours of the arcs' terms lie in their places' guarded colour
  // sets: a binding outside one of them has no place on that arc. Where a
  // term ranges over "all", its own guard keeps it to the set's colours.
  std::string taken;
  for (std::string const& member : members) {
    expression const m = parseExpr(member);
    std::set<std::string> const vars = qc::collectVarNames(m, env_);
    if (std::any_of(vars.begin(), vars.end(), isAllVariable)) continue;
    taken += (taken.empty() ? "(" : "&(") + member + ")";
  }
  if (!taken.empty()) {
    if (logging()) logLine("implicitGaurd: ", taken);
    guards.push_back(parseExpr(taken));
  }
  for (std::string const& g : variableGuards(variables)) guards.push_back(parseExpr(g));
  for (expression const& g : guards)
    for (std::string const& v : qc::collectVarNames(g, env_))
      if (isAllVariable(v))
        throw quor::exc::Exc(QUOR_ORIGIN, "transition " + base + ": variable " + v +
                                              " stands for an \"all\" and cannot be guarded\n");

  plan.variables = quor::aux::toVector(variables);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::keepWrittenVariables(std::set<std::string> const& written,
                                                        std::set<std::string>& variables) {
  for (std::string const& v : written) {
    if (variables.count(v) != 0) continue;
    if (env_.lookUpName(v).types_.size() <= 1) {
      variables.insert(v);
      continue;
    }
    // A product variable stands for its components, named as flattening
    // names them; the log shows the expressions, not this look-up.
    detail::quiet_log const quiet;
    expression value = parseExpr(v);
    flatExpression(value, "");
    std::set<std::string> const components = variablesOf(value, env_);
    variables.insert(components.begin(), components.end());
  }
}

namespace {

// Whether the "all" term names every "all" variable of `off` (positions
// in work.allSlots).
bool namesAll(term_plan const& t, std::vector<std::size_t> const& off) {
  return std::all_of(off.begin(), off.end(), [&](std::size_t k) {
    return std::binary_search(t.allsNamed.begin(), t.allsNamed.end(), k);
  });
}

// The greatest of the ascending `positions` below `upper` and above
// `floor` (kNoPosition: any), or kNoPosition.
std::size_t greatestBetween(std::vector<std::size_t> const& positions, std::size_t floor,
                            std::size_t upper) {
  auto const at = std::lower_bound(positions.begin(), positions.end(), upper);
  if (at == positions.begin()) return kNoPosition;
  std::size_t const k = *std::prev(at);
  return floor == kNoPosition || k > floor ? k : kNoPosition;
}

// The "all" that the walk over the "all"s' colours takes off its first
// colour next: the greatest position below `upper`, and above those of
// `off` (the "all"s off their first colour, ascending), that has another
// colour and that one "all" term names together with all of `off`;
// kNoPosition where there is none. The terms that name all of `off` are
// among the namers of each of its positions: those of the one of fewest
// are looked at, so that a step costs what the terms of those "all"s name.
std::size_t nextOff(transition_work const& work, std::vector<std::size_t> const& off,
                    std::size_t upper) {
  if (off.empty()) return greatestBetween(work.allSteppable, kNoPosition, upper);
  std::size_t fewest = off.front();
  for (std::size_t k : off)
    if (work.allNamers[k].size() < work.allNamers[fewest].size()) fewest = k;
  std::size_t best = kNoPosition;
  for (std::size_t i : work.allNamers[fewest]) {
    transition_work::all_term const& a = work.allTerms[i];
    term_plan const& t = work.records[a.record].terms[a.term];
    if (!namesAll(t, off)) continue;
    std::size_t const k = greatestBetween(t.allsStepping, off.back(), upper);
    if (k != kNoPosition && (best == kNoPosition || k > best)) best = k;
  }
  return best;
}

// Puts the unfolded transition's name in work.name: the coloured name and
// "_" and each value of the variables that name it ("_constant" when there
// are none).
inline void nameBinding(std::string const& base, transition_work& work) {
  binding_context const& ctx = work.ctx;
  std::string& name = work.name;
  name = base;
  for (std::size_t slot : work.nameSlots) {
    std::uint32_t const v = ctx.value(slot);
    if (ctx.isInt(slot)) {
      char digits[16];
      auto const r = std::to_chars(digits, digits + sizeof digits, static_cast<int>(v));
      name += '_';
      name.append(digits, r.ptr);
    } else {
      std::vector<std::string>& cache = work.stringNames[slot];
      if (cache.empty())
        for (std::string_view member : ctx.env().getStringVarColorset(ctx.name(slot)).strings())
          cache.push_back(std::string("_").append(member));
      name += cache.at(v);
    }
  }
  if (name == base) name += "_constant";
}

// Takes the weights of the binding's "--" terms off the arcs on their
// places; an arc that reaches 0 goes. Refuses a difference below zero and
// one from a place the arc does not name.
void applySubtractions(transition_work& work) {
  qf::FunctionRegistry const& registry = work.ctx.env().functionRegistry_;
  std::string const& name = work.name;
  // An "all" subtracted over millions of colours: the loop polls.
  quor::aux::work::Passes passes(work.subtractions.size());
  for (auto const& s : work.subtractions) {
    passes.pass();
    record_plan const& r = work.records[static_cast<std::size_t>(s.record)];
    arc_table::arc* arc = (r.condition ? work.conditions : work.updates).find(s.place, r.kind);
    auto const amount = valueOf(s.value, registry);
    if (amount && *amount == 0) continue;
    auto const have =
        arc != nullptr && !arc->removed ? valueOf(arc->value, registry) : std::optional<double>(0);
    if (have && amount && *have < *amount)
      throw quor::exc::Exc(QUOR_ORIGIN, "transition " + name + ": subtracting " + s.value +
                                            " takes the weight of its arc on place " +
                                            s.place->place->name_ + " below zero\n");
    if (arc == nullptr || arc->removed)
      throw quor::exc::Exc(QUOR_ORIGIN, "transition " + name + ": subtracting " + s.value +
                                            " from place " + s.place->place->name_ +
                                            ", which the arc does not name\n");
    if (have && amount && *have == *amount)
      arc->removed = true;
    else
      arc->value = combined(arc->value, s.value, true);
  }
}

}  // namespace

template <class GuardRep>
std::pair<int, int> net_unfolder<GuardRep>::impl::unfoldTransition(
    std::shared_ptr<qa::Transition> transition, bool evalTransitions) {
  if (!transition) return {0, 0};
  quor::aux::activity const doing("unfolding transition ", transition->name_);
  quor::aux::work::tick(quor::aux::work::kColouredElement);
  qa::Transition const& coloured = *transition;
  std::string const& base = coloured.name_;
  if (logging()) logLine("trans: ", base);
  transition_plan prepared;
  prepareTransition(coloured, prepared);
  // The colours of an "all" are arcs of one transition: the walk takes the
  // other variables, and the terms their "all"s' colours (evaluateTerms).
  std::vector<std::string> walked, alls;
  for (std::string const& v : prepared.variables) (isAllVariable(v) ? alls : walked).push_back(v);
  std::optional<GuardRep> kept;
  if (auto const k = keptGuards_.find(&coloured); k != keptGuards_.end()) {
    if (!logging() && k->second.given == walked) {
      // Charged the work that made it, as if it were made again.
      std::uint64_t const before = quor::aux::work::steps();
      kept.emplace(prepared.guards, env_, walked, k->second);
      std::uint64_t const spent = quor::aux::work::steps() - before;
      if (k->second.steps > spent) quor::aux::work::tick(k->second.steps - spent);
    }
    keptGuardBytes_ -= k->second.bytes();
    keptGuards_.erase(k);
  }
  if (!kept) kept.emplace(prepared.guards, env_, walked, false);
  GuardRep& rep = *kept;
  std::uint64_t const bindings = rep.count();
  checkRoom(bindings, transitionsMade_, limit_, "transition " + base, "bindings", "transitions");
  auto const hasTerms = [](auto const& records) {
    return std::any_of(records.begin(), records.end(),
                       [](auto const& r) { return !r.terms_.empty(); });
  };
  if (!hasTerms(prepared.conditions) && !hasTerms(prepared.updates)) {
    // No binding can give it an arc, and a transition without arcs is no
    // transition of the unfolded net: say so, as the unfolded net may then
    // behave otherwise than the coloured one (it cannot fire at all).
    if (logging()) logLine("transition ", base, " has no arcs: left out of the unfolding");
    return {0, 0};
  }
  // Its tables hold millions of entries for an "all" over millions of
  // colours, whose freeing takes a second: a failure or an interrupt
  // leaves them to the unfolder (see failedWork_) rather than free them
  // on its way out.
  auto owned = std::make_unique<transition_work>(env_);
  try {
    return unfoldBindings(coloured, evalTransitions, prepared, alls, rep, bindings, *owned);
  } catch (...) {
    failedWork_ = std::move(owned);
    throw;
  }
}

template <class GuardRep>
std::pair<int, int> net_unfolder<GuardRep>::impl::unfoldBindings(
    qa::Transition const& coloured, bool evalTransitions, transition_plan const& prepared,
    std::vector<std::string> const& alls, GuardRep& rep, std::uint64_t bindings,
    transition_work& work) {
  std::string const& base = coloured.name_;
  std::vector<std::string> slots = rep.vars_;
  slots.insert(slots.end(), alls.begin(), alls.end());
  planRecords(prepared, slots, bindings, work);
  // An "all" over no colours leaves no binding.
  for (std::vector<std::uint32_t> const& values : work.allValues)
    if (values.empty()) return {0, 0};
  for (std::size_t k = 0; k < work.allSlots.size(); ++k)
    work.ctx.set(work.allSlots[k], work.allFirst[k]);
  compileRate(quor::aux::withoutSpace(coloured.function_), placeColorsets_, work.rate);
  bool const checkNames = namesMayRepeat(base, work);

  int transitions = 0, arcs = 0;
  std::size_t const bound = rep.vars_.size();
  while (rep.next() != nullptr) {
    quor::aux::work::tick(quor::aux::work::kUnfoldedBinding);
    for (std::size_t i = 0; i < bound; ++i) work.ctx.set(i, rep.bindingValueAt(i));
    nameBinding(base, work);
    evaluateTerms(work, evalTransitions);
    applySubtractions(work);
    std::string function;
    createTransitionRate(work, work.name, function);
    std::size_t const count = work.conditions.live() + work.updates.live();
    if (count == 0) continue;
    emitTransition(coloured, work, function, count, checkNames);
    ++transitions;
    arcs += static_cast<int>(count);
  }
  if (logging()) logLine(base, " unfolded to ", transitions, " transitions and ", arcs, " arcs\n");
  return {transitions, arcs};
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::planRecords(transition_plan const& prepared,
                                               std::vector<std::string> const& walkVariables,
                                               std::uint64_t bindings, transition_work& work) {
  binding_context& ctx = work.ctx;
  ctx.setVariables(walkVariables);
  work.logs = logging();
  // Tables of unfolded places by the values of several variables may have
  // a few cells per binding.
  std::uint64_t const placeCells = std::max<std::uint64_t>(65536, 4 * bindings);
  std::vector<conditionInfo> const& conditionRecords = prepared.conditions;
  std::vector<updateInfo> const& updateRecords = prepared.updates;
  work.records.resize(conditionRecords.size() + updateRecords.size());
  auto compileRecord = [&](record_plan& r, auto const& record, bool condition) {
    r.place = &placeColorsets_.find(record.place_)->first;
    auto const g = grids_.find(r.place);
    r.grid = g == grids_.end() ? nullptr : g->second.get();
    r.unheld = record.unheld_;
    r.text = &record.value_;
    compileTerms(r, record.terms_, ctx, condition, static_cast<int>(record.type_), work.logs,
                 placeCells);
  };
  for (std::size_t i = 0; i < conditionRecords.size(); ++i)
    compileRecord(work.records[i], conditionRecords[i], true);
  for (std::size_t i = 0; i < updateRecords.size(); ++i)
    compileRecord(work.records[conditionRecords.size() + i], updateRecords[i], false);
  work.stringNames.resize(ctx.size());
  for (std::size_t i = 0; i < ctx.size(); ++i) {
    std::string const& v = ctx.name(i);
    if (!isAllVariable(v)) {
      work.nameSlots.push_back(i);
      continue;
    }
    work.allSlots.push_back(i);
    std::vector<std::uint32_t> values = variableValues(env_, v);
    work.allFirst.push_back(values.empty() ? 0 : values.front());
    work.allValues.push_back(std::move(values));
  }
  // Which "all" variables each term of an "all" names, in its colour,
  // weight or guard.
  if (work.allSlots.empty()) return;
  std::size_t const alls = work.allSlots.size();
  std::vector<std::size_t> position(ctx.size(), kNoPosition);
  for (std::size_t k = 0; k < alls; ++k) position[work.allSlots[k]] = k;
  work.allNamers.assign(alls, {});
  std::size_t id = 0;
  for (std::size_t r = 0; r < work.records.size(); ++r)
    for (std::size_t i = 0; i < work.records[r].terms.size(); ++i, ++id) {
      term_plan& t = work.records[r].terms[i];
      if (!t.hasAll) continue;
      for (std::string const& name : qc::collectVarNames(*t.term, env_))
        if (int const slot = ctx.slotOf(name); slot >= 0 && position[slot] != kNoPosition)
          t.allsNamed.push_back(position[slot]);
      std::sort(t.allsNamed.begin(), t.allsNamed.end());
      for (std::size_t k : t.allsNamed) {
        if (work.allValues[k].size() > 1) t.allsStepping.push_back(k);
        work.allNamers[k].push_back(work.allTerms.size());
      }
      work.allTerms.push_back({r, i, id});
    }
  for (std::size_t k = 0; k < alls; ++k)
    if (work.allValues[k].size() > 1 && !work.allNamers[k].empty()) work.allSteppable.push_back(k);
}

template <class GuardRep>
bool net_unfolder<GuardRep>::impl::namesMayRepeat(std::string const& base,
                                                  transition_work const& work) const {
  // Within one coloured transition, names repeat only when a string value
  // holds "_" ("a_b" then "c" against "a" then "b_c").
  bool checkNames = nameCheckedBases_.count(base) != 0;
  for (std::size_t slot : work.nameSlots) {
    if (work.ctx.isInt(slot)) continue;
    for (std::string_view member : env_.getStringVarColorset(work.ctx.name(slot)).strings())
      checkNames = checkNames || member.find('_') != std::string::npos;
  }
  return checkNames;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::evaluateTerms(transition_work& work, bool evalTransitions) {
  binding_context& ctx = work.ctx;
  work.conditions.clear();
  work.updates.clear();
  work.subtractions.clear();
  work.seen.clear();
  std::size_t termId = 0;
  for (std::size_t r = 0; r < work.records.size(); ++r)
    for (term_plan& t : work.records[r].terms) evaluateTerm(work, r, t, termId++, evalTransitions);
  if (work.allSlots.empty()) return;
  // The other colours of the "all"s, in the order of the walk: the last
  // variable fastest. A term's place, guard and weight depend on the "all"s
  // it names alone, and it gives each place one arc: a combination adds
  // arcs only where the "all"s off their first colour are named by one
  // term, and the walk takes only those. Terms of separate "all"s so cost
  // the sum of their colours, not the product.
  //
  // The walk is in the order of the combinations, the last "all" fastest,
  // and passes over those no one term takes wholly off their first
  // colours: a step takes the greatest "all" that can leave its first
  // colour with those off theirs already (every later combination with
  // that prefix leaves the same "all"s off their first colour, or more),
  // else the last of those to its next colour, else sets that one back and
  // looks below it. `off` holds the "all"s off their first colour,
  // ascending.
  std::size_t const alls = work.allSlots.size();
  std::vector<std::size_t> at(alls, 0);
  std::vector<std::size_t>& off = work.allsOff;
  off.clear();
  for (;;) {
    quor::aux::work::tick(quor::aux::work::kCombination);
    std::size_t upper = alls;
    std::size_t stepped = kNoPosition;
    while (stepped == kNoPosition) {
      if (std::size_t const k = nextOff(work, off, upper); k != kNoPosition) {
        at[k] = 1;
        off.push_back(k);
        stepped = k;
        break;
      }
      if (off.empty()) break;
      std::size_t const m = off.back();
      if (at[m] + 1 < work.allValues[m].size()) {
        ++at[m];
        stepped = m;
        break;
      }
      at[m] = 0;
      off.pop_back();
      ctx.set(work.allSlots[m], work.allValues[m][0]);
      upper = m;
    }
    if (stepped == kNoPosition) break;
    ctx.set(work.allSlots[stepped], work.allValues[stepped][at[stepped]]);
    // A term that leaves an "all" of `off` unnamed gives the place it gave
    // where that "all" had its first colour, an arc it has given: only the
    // terms that name all of `off` are evaluated. The log shows every term
    // evaluated, so it takes them all.
    if (work.logs) {
      for (transition_work::all_term const& a : work.allTerms)
        evaluateTerm(work, a.record, work.records[a.record].terms[a.term], a.id, evalTransitions);
      continue;
    }
    for (std::size_t i : work.allNamers[stepped]) {
      transition_work::all_term const& a = work.allTerms[i];
      term_plan& t = work.records[a.record].terms[a.term];
      if (namesAll(t, off)) evaluateTerm(work, a.record, t, a.id, evalTransitions);
    }
  }
  for (std::size_t j = 0; j < alls; ++j) ctx.set(work.allSlots[j], work.allFirst[j]);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::evaluateTerm(transition_work& work, std::size_t recordIndex,
                                                term_plan& t, std::size_t termId,
                                                bool evalTransitions) {
  binding_context& ctx = work.ctx;
  record_plan const& r = work.records[recordIndex];
  bool const logs = work.logs;
  auto placeOf = [&]() -> UnfoldedPlace* {
    if (t.grid != nullptr && !logs)
      if (UnfoldedPlace** const cell = t.grid->cell(ctx, t.gridSlots)) {
        if (*cell != nullptr || t.grid->complete) return *cell;
      }
    if (r.grid != nullptr && !r.grid->unentered.empty()) enterGrid(r.grid);
    std::string& placeName = work.placeName;
    placeName = *r.place;
    try {
      t.colour.render(ctx, placeName);
    } catch (qc::neighbour_exc const& e) {
      refuseNeighbour("transition " + work.name + ": the arc " + *r.place + " --> " + *r.text, e);
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic(arcWhere(work, r), e, ctx, {&t.term->color});
    } catch (std::exception const& e) {
      quor::aux::passRunLimits();
      std::string const element = "transition " + work.name;
      refuseUnlessNamed(e, element, element + ": the arc " + *r.place + " --> " + *r.text + ": ");
    }
    if (logs) logLine(r.condition ? "condition: " : "update: ", placeName, t.logTail);
    UnfoldedPlace* found = unfoldedPlaces_.find(placeName);
    return found != nullptr && found->colouredName == r.place ? found : nullptr;
  };
  // The log shows every term evaluated, so it takes the long way.
  UnfoldedPlace* const p = logs ? placeOf() : t.place.getCombined(ctx, placeOf);
  if (p == nullptr) return;
  if (t.hasGuard && !t.guard.get(ctx, [&] {
        try {
          return static_cast<char>(qc::holds(t.term->guard, env_, t.guardShared));
        } catch (qc::arithmetic_exc const& e) {
          refuseArithmetic(arcWhere(work, r), e, ctx, {&t.term->guard});
        }
      }))
    return;
  // The weight is computed once per distinct binding of its variables:
  // what only its computation needs stays inside.
  auto const weight = [&] {
    bool const continuous = p->place->type_ == qa::PlType::CONTINUOUS;
    auto const subject = [&] {
      return "transition " + work.name + ": weight of the arc between the " +
             (continuous ? "continuous" : "discrete") + " place " + p->place->name_ + " and " +
             work.name;
    };
    try {
      return weightValue(t.term->multiplicity, env_, evalTransitions,
                         p->place->name_.substr(r.place->size()), t.weightShared, continuous,
                         r.unheld, subject);
    } catch (qc::arithmetic_exc const& e) {
      refuseArithmetic(arcWhere(work, r), e, ctx, {&t.term->multiplicity});
    }
  };
  std::string const& w = t.hasWeight ? t.weight.get(ctx, weight) : t.fixedWeight;
  if (t.hasAll && !work.seen.insert({termId, p}, 1).second) return;
  int const record = static_cast<int>(recordIndex);
  if (t.subtracted)
    pushPolling(work.subtractions, pending_subtraction{p, w, record});
  else
    (r.condition ? work.conditions : work.updates).add(p, r.kind, w);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::emitTransition(qa::Transition const& coloured,
                                                  transition_work& work,
                                                  std::string const& function, std::size_t count,
                                                  bool checkNames) {
  std::string const& name = work.name;
  if (count > limit_ - std::min(limit_, arcsMade_))
    throw quor::exc::Exc(QUOR_ORIGIN, "transition " + name + " takes the unfolded net past " +
                                          "the limit of " + std::to_string(limit_) + " arcs");
  arcsMade_ += count;
  ++transitionsMade_;
  quor::aux::work::made(1 + count);

  std::shared_ptr<qa::Transition> kept;
  if (sink_ == nullptr)
    kept = std::make_shared<qa::Transition>(coloured.type_, name, "", new qa::ConditionList,
                                            new qa::UpdateList, function);
  qa::Transition& t = sink_ == nullptr ? *kept : sinkTransition_;
  if (sink_ != nullptr) {
    t.type_ = coloured.type_;
    t.name_ = name;
    t.guard_.clear();
    t.function_ = function;
    if (!t.conditions_) t.conditions_ = std::make_unique<qa::ConditionList>();
    if (!t.updates_) t.updates_ = std::make_unique<qa::UpdateList>();
  }
  t.reversible_ = coloured.reversible_;
  addArcs(work, t);
  // The unfolder keeps the names itself (the builder's table would hold
  // a copy of every name): a name made twice, by two coloured
  // transitions or by two bindings, is refused.
  if (checkNames) {
    std::string const* named = &t.name_;
    if (sink_ != nullptr) {
      // The transition goes to the sink; its name stays for the check of
      // later ones.
      namedTransitions_.push_back(name);
      named = &namedTransitions_.back();
    }
    if (!unfoldedTransitions_.insert(named))
      throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + name);
  }
  if (sink_ == nullptr)
    netBuilder_.appendTransition(std::move(kept));
  else
    sink_->transition(t);
}

namespace {

// Sets the arcs of `list` to the live arcs of `arcs`, reusing its nodes
// and every arc object that nothing else holds; `set(arc, a)` gives an arc
// object the place, kind and value of table arc `a`.
template <class Arc, class Set>
void refill(quor::andl::ElementList<Arc>& list, std::vector<arc_table::arc> const& arcs, Set set) {
  // An "all" over millions of colours makes as many arcs, and the next
  // transition frees them: both loops poll.
  quor::aux::work::Passes passes(arcs.size());
  auto next = list.begin();
  for (arc_table::arc const& a : arcs) {
    passes.pass();
    if (a.removed) continue;
    if (next == list.end()) {
      auto made = std::make_shared<Arc>();
      set(*made, a);
      list.push_back(std::move(made));
      continue;
    }
    if (!*next || next->use_count() != 1) *next = std::make_shared<Arc>();
    set(**next, a);
    ++next;
  }
  for (std::size_t n = 0; next != list.end(); ++n) {
    if (n % detail::kPolledPiece == detail::kPolledPiece - 1) quor::aux::pollStop(QUOR_ORIGIN);
    next = list.erase(next);
  }
}

}  // namespace

template <class GuardRep>
void net_unfolder<GuardRep>::impl::addArcs(transition_work const& work,
                                           qa::Transition& transition) {
  // Arcs of a net that is kept are shared among its transitions: the
  // builder interns them when the transition is appended, so each is
  // looked up there once. Those of a transition handed to a sink go with
  // it, and serve the next one.
  if (sink_ != nullptr) {
    refill(*transition.conditions_, work.conditions.arcs(),
           [](qa::Condition& c, arc_table::arc const& a) {
             c.type_ = static_cast<qa::CondType>(a.kind);
             c.place_ = a.place->place->name_;
             c.value_ = a.value;
           });
    refill(*transition.updates_, work.updates.arcs(), [](qa::Update& u, arc_table::arc const& a) {
      auto const kind = static_cast<qa::UpdateType>(a.kind);
      u.type_ = kind;
      u.place_ = a.place->place->name_;
      u.value_ = a.value;
      u.op_ = qa::updateOperator(kind);
    });
  } else {
    quor::aux::work::Passes passes(work.conditions.arcs().size() + work.updates.arcs().size());
    for (arc_table::arc const& a : work.conditions.arcs()) {
      passes.pass();
      if (a.removed) continue;
      auto c = std::make_shared<qa::Condition>();
      c->type_ = static_cast<qa::CondType>(a.kind);
      c->place_ = a.place->place->name_;
      c->value_ = a.value;
      transition.conditions_->push_back(std::move(c));
    }
    for (arc_table::arc const& a : work.updates.arcs()) {
      passes.pass();
      if (a.removed) continue;
      transition.updates_->push_back(
          qa::makeUpdate(a.place->place->name_, a.value, static_cast<qa::UpdateType>(a.kind)));
    }
  }
  // A place earns its share of work when its first arc is made.
  for (arc_table::arc const& a : work.conditions.arcs())
    if (!a.removed && a.place->connected++ == 0) quor::aux::work::made(1);
  for (arc_table::arc const& a : work.updates.arcs())
    if (!a.removed && a.place->connected++ == 0) quor::aux::work::made(1);
}

// --- size --------------------------------------------------------------------------

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkSize(qa::Net const& net, bool evalPlaces,
                                             bool evalTransitions) {
  // As unfoldPlaces frees them, which the quiet log below would not tell.
  auto const unheld = unheldPlaces(net, meetingPlaceNames(net));
  keepsGuards_ = !logging();
  // The counting repeats work that the unfolding logs; the log shows it once.
  detail::quiet_log const quiet;
  // ... and that the unfolding is charged for.
  quor::aux::work::Rehearsal const rehearsal;
  detail::size_tally tally;
  quor::idd::Idd::restartMost();
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    namingElement("place " + p->name_,
                  [&] { countPlace(*p, evalPlaces, unheld.count(p->name_) == 0, tally); });
  });
  // Places freed once made are held one coloured place at a time.
  tally.bytes = detail::plusSaturated(tally.bytes, tally.unheldPlaces);
  // The coloured net's own texts stay while it is unfolded, and so do the
  // strings of its string colour sets.
  tally.bytes += detail::netTextBytes(net);
  tally.bytes = detail::plusSaturated(tally.bytes, detail::stringSetBytes(net, env_));
  // Only transitions whose unfolded names could meet have them checked,
  // here for their memory and when they are made.
  std::vector<std::string> bases;
  forEach(net.transitions_,
          [&](std::shared_ptr<qa::Transition> const& t) { bases.push_back(t->name_); });
  nameCheckedBases_ = meetingNames(std::move(bases));
  forEach(net.transitions_, [&](std::shared_ptr<qa::Transition> const& t) {
    namingElement("transition " + t->name_, [&] {
      countTransition(*t, nameCheckedBases_.count(t->name_) != 0, evalTransitions, tally);
    });
  });
  if (sink_ != nullptr) detail::tallyStream(tally);
  // One unfolded transition's tables at a time, on top of what is held.
  tally.bytes = detail::plusSaturated(tally.bytes, tally.tables);
  // Counting built every guard's diagrams, as the unfolding will again: the
  // diagram store at its most while counting comes on top of the unfolded
  // net.
  tally.bytes += quor::idd::Idd::mostBytes();
  // The expressions of one element with its colour functions inlined are
  // held at a time, in the counting as in the unfolding.
  tally.bytes += detail::inlinedBytes(tally.inlined);
  // The scaling functions the caller adds, and a writer that computes the
  // values of the whole net it then writes.
  if (scaling_)
    tally.bytes = detail::plusSaturated(
        tally.bytes, detail::scalingFunctionBytes(tally.consumed, computesValues_));
  if (computesValues_ && sink_ == nullptr)
    tally.bytes = detail::plusSaturated(
        tally.bytes, detail::computedNetBytes(tally.heldPlaces, tally.transitions, tally.arcs));
  checkMemory(tally);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::countPlace(qa::Place const& place, bool evalPlaces, bool held,
                                              detail::size_tally& tally) {
  quor::aux::activity const doing("unfolding place ", place.name_);
  placeColorsets_.emplace(place.name_, place.colorset_);
  auto shape = detail::colourShape(place.colorset_, env_);
  if (!shape) return;
  tally.suffixes[place.name_] = shape->second;
  // A guarded set has the colours its guard admits, counted on its
  // diagram; every colour becomes a place.
  qc::element_descriptor const d = env_.lookUpName(place.colorset_);
  if (d.type_ == qc::element_descriptor::GUARDED_SET && !d.guard_.empty())
    shape->first = guardedColours(place.colorset_);
  checkRoom(shape->first, tally.places, limit_, "place " + place.name_, "colours", "places");
  tally.colours[place.name_] = shape->first;
  tally.places =
      std::min(tally.places + shape->first, std::numeric_limits<std::uint64_t>::max() / 2);
  // Each unfolded place with its name and its marking's text, which keeps
  // the names of constants unless they are evaluated.
  std::uint64_t bytes = detail::placeBytes(place.name_, shape->first, shape->second);
  std::vector<term_repr> const terms = markingTerms(place);
  tally.inlined = std::max(tally.inlined, inlinedNodes_);
  bytes = detail::plusSaturated(bytes, detail::markingBytes(terms, shape->first, evalPlaces, env_));
  if (held) {
    tally.heldPlaces = detail::plusSaturated(tally.heldPlaces, shape->first);
    tally.bytes = detail::plusSaturated(tally.bytes, bytes);
  } else {
    tally.unheldPlaces = std::max(tally.unheldPlaces, bytes);
  }
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::impl::guardedColours(std::string const& colorset) {
  // As completePlaces walks them.
  std::uint64_t count = 0;
  everyColour(colorset, [&](GuardRep& all, expression const&) { count = all.count(); });
  return count;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::countTransition(qa::Transition const& coloured, bool nameChecked,
                                                   bool evalTransitions,
                                                   detail::size_tally& tally) {
  quor::aux::activity const doing("unfolding transition ", coloured.name_);
  quor::aux::pollStop(QUOR_ORIGIN);
  transition_plan plan;
  prepareTransition(coloured, plan);
  tally.inlined = std::max(tally.inlined, inlinedNodes_);
  std::uint64_t const bindings = countBindings(coloured, plan, tally);
  auto const [allValues, suffix] = detail::bindingShape(plan.variables, env_);
  std::uint64_t const made = bindings / allValues;
  checkRoom(made, tally.transitions, limit_, "transition " + coloured.name_, "bindings",
            "transitions");
  tally.transitions += made;
  bool const held = sink_ == nullptr;
  detail::tallyTransitions(tally, coloured, plan, made, suffix, nameChecked, held);
  detail::tallyArcs(tally, plan, bindings, made, held, evalTransitions, env_);
  if (made != 0) detail::tallyTables(tally, plan, tally.colours, env_);
  if (scaling_)
    detail::tallyScaling(tally, coloured, made, suffix,
                         detail::consumedBy(plan, evalTransitions, tally.colours, env_),
                         computesValues_);
  checkSureArcs(coloured, plan, made, tally);
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::impl::countBindings(qa::Transition const& coloured,
                                                          transition_plan& plan,
                                                          detail::size_tally& tally) {
  std::uint64_t bindings = 0;
  withinGuardBounds(
      [&] {
        // A transition without a guard is named alone: its variables'
        // sets are what the diagram of its bindings reads.
        bool const guarded = !coloured.guard_.empty() && coloured.guard_ != "[]";
        return "transition " + coloured.name_ +
               (guarded ? ": guard <" + coloured.guard_ + ">: " : std::string(": "));
      },
      [&] {
        std::vector<std::string> given = plan.variables;
        std::uint64_t const before = quor::aux::work::steps();
        // A guard whose diagrams can be bounded before they are built is
        // refused before, where they would take the memory past what is
        // available: they are built first of all the transition makes.
        // Where what is counted already passes it, the count goes on and
        // refuses the net with the whole of its figure.
        std::vector<std::string> ordered = plan.variables;
        qc::variable_ordering(plan.guards, env_, ordered);
        if (std::optional<std::uint64_t> const building =
                foreseenGuardBytes(plan.guards, env_, ordered);
            building && !passesMemory(tally.bytes))
          checkMemory(tally, *building);
        GuardRep rep(plan.guards, env_, plan.variables, false);
        bindings = rep.count();
        tally.guardWork =
            std::min(tally.guardWork + rep.work_, std::numeric_limits<std::uint64_t>::max() / 2);
        // The unfolding takes the diagram of the same variables, less
        // those of "all"s: kept only where there are none.
        bool const keeps = keepsGuards_ && !plan.guards.empty() &&
                           std::none_of(given.begin(), given.end(),
                                        [](auto const& v) { return isAllVariable(v); });
        if (!keeps) return;
        auto diagram = rep.keep(std::move(given), quor::aux::work::steps() - before);
        std::uint64_t const bytes = diagram.bytes();
        if (keptGuardBytes_ + bytes > kKeptGuardBytes) return;
        keptGuardBytes_ += bytes;
        tally.bytes = detail::plusSaturated(tally.bytes, bytes);
        keptGuards_.insert_or_assign(&coloured, std::move(diagram));
      });
  // Each guard's candidates are bounded before any is tested; so are
  // those of all of them, which the unfolding tests again.
  checkNetGuards(coloured.name_, "have", tally.guardWork, "candidate bindings",
                 candidate_limit_exc::kMaxCandidates, "test");
  return bindings;
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkSureArcs(qa::Transition const& coloured,
                                                 transition_plan const& plan, std::uint64_t made,
                                                 detail::size_tally& tally) {
  // The limit of arcs, which is checked as they are made, is refused now
  // when the arcs every binding surely makes pass it.
  std::uint64_t const sure =
      detail::sureArcs(plan, env_, placeColorsets_, productComponents_, tally.colours);
  if (sure != 0 && timesSaturated(made, sure) > limit_ - std::min(limit_, tally.sureArcs)) {
    std::string text = "transition " + coloured.name_ + " makes at least " +
                       std::to_string(timesSaturated(made, sure)) + " arcs (" +
                       std::to_string(made) + " transitions of " + std::to_string(sure) +
                       (sure == 1 ? " arc" : " arcs") + "), more than the limit of " +
                       std::to_string(limit_) + " arcs";
    if (tally.sureArcs > 0)
      text += " with the " + std::to_string(tally.sureArcs) + " arcs before it";
    throw quor::exc::Exc(QUOR_ORIGIN, text);
  }
  tally.sureArcs += timesSaturated(made, sure);
}

template <class GuardRep>
void net_unfolder<GuardRep>::impl::checkMemory(detail::size_tally const& tally,
                                               std::uint64_t building) const {
  // The limits of places and arcs apply as they are made: the counts here
  // are upper bounds, and a place is refused before its colours are listed.
  std::uint64_t const memory = memory_ != 0 ? memory_ : quor::aux::availableMemory();
  std::uint64_t const bytes = detail::plusSaturated(tally.bytes, building);
  if (passesMemory(bytes))
    throw quor::exc::Exc(
        QUOR_ORIGIN,
        "the unfolded net needs about " + quor::aux::byteFigure(bytes) + " (" +
            std::to_string(tally.places) + " places, " + std::to_string(tally.transitions) +
            " transitions, up to " + std::to_string(tally.arcs) + " arcs" +
            (building == 0
                 ? std::string()
                 : " before this transition, and about " + quor::aux::byteFigure(building) +
                       " to build its guards' diagrams") +
            "), more than the " + quor::aux::byteFigure(memory) + " of memory available");
}

template <class GuardRep>
bool net_unfolder<GuardRep>::impl::passesMemory(std::uint64_t bytes) const {
  std::uint64_t const memory = memory_ != 0 ? memory_ : quor::aux::availableMemory();
  // A figure given is the memory cap's, which leaves out what the estimate
  // counts and no allocation holds.
  std::uint64_t const room =
      memory_ != 0 ? detail::plusSaturated(memory, detail::kUnallocatedBytes) : memory;
  return memory != 0 && bytes > room;
}

template class net_unfolder<idd_guard_representation>;

}  // namespace quor::unfolding
