// The arcs and rates of the unfolder: a coloured transition's arcs parsed
// into records (for unfold_bindings.cpp, which evaluates them per binding),
// and per binding the unfolded transition made from the arc tables, its arcs
// given, and its rate from the coloured rate text.

#include <quor/unfolding/net_unfolding.h>

#include <quor/auxi/interrupt.h>

#include "quor/unfolding/unfold_steps.h"

// Errors raised here carry the origin of the unfolder, whichever of its files raises them.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "net_unfolding"

namespace quor::unfolding {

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

// The two kinds of arc that prepareTransition parses.
template void net_unfolder<idd_guard_representation>::impl::unfoldArcs(
    std::string const&, std::unique_ptr<qa::ConditionList> const&, std::vector<conditionInfo>&,
    std::set<std::string>&, std::set<std::string>&, std::set<std::string>&);
template void net_unfolder<idd_guard_representation>::impl::unfoldArcs(
    std::string const&, std::unique_ptr<qa::UpdateList> const&, std::vector<updateInfo>&,
    std::set<std::string>&, std::set<std::string>&, std::set<std::string>&);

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

// The members this step defines, for the one guard representation the
// unfolder is used with; the class itself is instantiated by the driver.
template void net_unfolder<idd_guard_representation>::impl::emitTransition(
    qa::Transition const& coloured, transition_work& work, std::string const& function,
    std::size_t count, bool checkNames);
template void net_unfolder<idd_guard_representation>::impl::addArcs(transition_work const& work,
                                                                    qa::Transition& transition);
template void net_unfolder<idd_guard_representation>::impl::createTransitionRate(
    transition_work& work, std::string const& name, std::string& function);
template bool net_unfolder<idd_guard_representation>::impl::rateGuardHolds(detail::rate_op& op,
                                                                           binding_context& ctx);
template void net_unfolder<idd_guard_representation>::impl::appendRateBracket(detail::rate_op& op,
                                                                              binding_context& ctx,
                                                                              std::string& out);

}  // namespace quor::unfolding
