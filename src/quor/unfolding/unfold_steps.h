#pragma once
// What the steps of the unfolder share, for net_unfolding.cpp and the
// unfold_*.cpp files alone: the headers they use (the private
// implementation, unfolder_impl.h, among them), the names they take into
// quor::unfolding, and the helpers of several steps (messages that name an
// element or a binding, the size limits, weight texts, logging) with the
// member template everyColour, which the places and the estimate call.
// Each of those files defines the members of net_unfolder<GuardRep>::impl
// of one step and ends with their explicit instantiations for
// idd_guard_representation; net_unfolding.cpp instantiates the class
// itself. The helpers' errors carry the origin net_unfolding, stated
// around them here.

#include <quor/auxi/name_hash.h>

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

#include <quor/auxi/activity.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/log.h>
#include <quor/auxi/work_meter.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/eval/shared_subtrees.h>
#include <quor/colexpr/rewrite/default_expression.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/colexpr/rewrite/kept_calls.h>
#include <quor/colexpr/string_builder_with_color_resolution.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/exc/exc.h>
#include <quor/functions/exact_int.h>
#include <quor/functions/exceptions.h>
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

// The helpers below raise errors as the unfolder does, whichever step uses them;
// the name is given back at the end of this header.
#pragma push_macro("QUOR_ORIGIN_NAME")
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "net_unfolding"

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

namespace detail {

inline bool isBlank(std::string const& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(c, std::locale::classic()); });
}

inline bool logging() { return quor::aux::loglevel() > 2; }

// Unfolded names are the coloured name and "_" and the colour or values, so
// the unfolded names of two coloured elements can only meet when one
// coloured name and "_" begin the other: the names of `names` for which
// that holds.
inline std::set<std::string> meetingNames(std::vector<std::string> names) {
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
inline void checkRoom(std::uint64_t count, std::uint64_t made, std::uint64_t limit,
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
inline bool namesElement(std::string const& message, std::string const& element) {
  for (std::size_t at = message.find(element); at != std::string::npos;
       at = message.find(element, at + 1)) {
    std::size_t const end = at + element.size();
    if (end == message.size() || !std::isalnum(static_cast<unsigned char>(message[end])))
      return true;
  }
  return false;
}

// An error's message without its origin.
inline std::string messageOf(std::exception const& error) {
  auto const* own = dynamic_cast<quor::exc::Exc const*>(&error);
  return own != nullptr ? own->getMsg() : std::string(error.what());
}

// Whether the unfolder passes `error` on as it is, where the unfolding of
// `element` met it: a parse error (a name two unfolded elements share) is
// the net's, and an error that names the element says where it is.
// Others, such as the evaluation's of a colour expression, which knows the
// expression but not where the net holds it, get the element before them.
inline bool keepsItsText(std::exception const& error, std::string const& element) {
  if (dynamic_cast<quor::exc::ParseExc const*>(&error) != nullptr) return true;
  return namesElement(messageOf(error), element);
}

// Ends the handler of `error`, met where the unfolding of `element`
// ("transition t") ran: throws it again where keepsItsText says so, else
// refuses it with `where` before its message. Only for a handler that has
// passed the run's limits on already (quor::aux::passRunLimits).
[[noreturn]] inline void refuseUnlessNamed(std::exception const& error, std::string const& element,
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

// One log line at level 3 of the pieces given; call only while logging().
template <class... Pieces>
void logLine(Pieces const&... pieces) {
  quor::aux::logIt line(quor::aux::LOG_VERBOSE, true);
  (line << ... << pieces);
}

char const* const kRuler = "--------------------------";

// Refuses an expression whose multiplicities (n in n`c) call a function
// with arguments once the colour functions are inlined (a net function
// h(2), the function language's min(2,3)): a multiplicity is a count, which
// takes constants and functions without parameters only. `where` names the
// element and the text as written ("place p: its marking h(2)`all").
inline void refuseCallsInMultiplicities(colexpr_node const& expr, std::string const& where) {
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
[[noreturn]] inline void refuseNeighbour(std::string const& where, qc::neighbour_exc const& e) {
  throw quor::exc::Exc(QUOR_ORIGIN, where + " takes the " + e.neighbour() + " of " + e.operand() +
                                        ", which carries no colour set to step in");
}

// The values of `ctx` of the variables `named`, as messages name a
// binding: "x = 2, y = 0", by name.
inline std::string bindingText(binding_context const& ctx, std::set<std::string> const& named) {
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

// The values of `ctx` of the variables the trees name.
inline std::string bindingText(binding_context const& ctx,
                               std::initializer_list<colexpr_node const*> trees) {
  std::set<std::string> named;
  for (colexpr_node const* tree : trees) {
    if (tree == nullptr) continue;
    std::set<std::string> const names = detail::variablesOf(*tree, ctx.env());
    named.insert(names.begin(), names.end());
  }
  return bindingText(ctx, named);
}

// Refuses a step of arithmetic that failed where `where` ("transition t:
// the arc q --> x/(x-2): ") evaluated the trees under the binding of `ctx`:
// going on would drop the arc or the tokens without a word.
[[noreturn]] inline void refuseArithmetic(std::string const& where, qc::arithmetic_exc const& e,
                                          binding_context const& ctx,
                                          std::initializer_list<colexpr_node const*> trees) {
  throw quor::exc::Exc(QUOR_ORIGIN, where + e.fault(bindingText(ctx, trees)));
}

// The weight text of a multiplicity: printed with colour resolution, with
// constants evaluated or not as `eval` says; `shared` numbers its tree.
inline std::string weightText(colexpr_node const& multiplicity, qc::environment& env, bool eval,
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
inline std::unordered_set<std::string_view, quor::aux::NameHash> unheldPlaces(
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
inline std::set<std::string> meetingPlaceNames(qa::Net const& net) {
  std::vector<std::string> names;
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) { names.push_back(p->name_); });
  return meetingNames(std::move(names));
}

// The head of a section of the log; call only while logging().
inline void logSection(char const* title) {
  logLine(kRuler);
  logLine(title);
}

}  // namespace detail

using detail::bindingText;
using detail::checkRoom;
using detail::forEach;
using detail::isBlank;
using detail::keepsItsText;
using detail::kRuler;
using detail::logging;
using detail::logLine;
using detail::logSection;
using detail::meetingNames;
using detail::meetingPlaceNames;
using detail::messageOf;
using detail::namesElement;
using detail::namingElement;
using detail::refuseArithmetic;
using detail::refuseCallsInMultiplicities;
using detail::refuseNeighbour;
using detail::refuseUnlessNamed;
using detail::unheldPlaces;
using detail::weightText;
using detail::weightValue;
using detail::withinGuardBounds;

// A template that the places and the estimate both call.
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

}  // namespace quor::unfolding

#pragma pop_macro("QUOR_ORIGIN_NAME")
