// The first step of the unfolder: the definitions of the net registered for
// the colour expressions (constants, colour sets in an order that puts each
// after the sets it names, variables, functions) and the guards that
// guarded colour sets give the colours of places and variables. The later
// steps (unfold_places.cpp, unfold_bindings.cpp) read what this one registers.

#include <quor/unfolding/net_unfolding.h>

#include <quor/colexpr/rewrite/name_substitution.h>
#include <quor/functions/registry_values.h>

#include "quor/unfolding/unfold_steps.h"

// Errors raised here carry the origin of the unfolder, whichever of its files raises them.
#undef QUOR_ORIGIN_NAME
#define QUOR_ORIGIN_NAME "net_unfolding"

namespace quor::unfolding {

namespace {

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

}  // namespace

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

// The members this step defines, for the one guard representation the
// unfolder is used with; the class itself is instantiated by the driver.
template void net_unfolder<idd_guard_representation>::impl::registerConstants(qa::Net& net);
template void net_unfolder<idd_guard_representation>::impl::registerColorsets(qa::Net const& net);
template void net_unfolder<idd_guard_representation>::impl::registerColorset(
    qa::Colorset const& cs, colexpr_node const& tree);
template std::map<int, std::string> net_unfolder<idd_guard_representation>::impl::registerElements(
    qa::Colorset const& cs);
template void net_unfolder<idd_guard_representation>::impl::registerComposite(
    qa::Colorset const& cs, colexpr_node const& tree, qc::element_descriptor& d);
template void net_unfolder<idd_guard_representation>::impl::registerVariables(qa::Net const& net);
template void net_unfolder<idd_guard_representation>::impl::registerGuardedVariable(
    std::string const& variable, std::string const& colorset);
template std::vector<std::string> net_unfolder<idd_guard_representation>::impl::variableGuards(
    std::set<std::string> const& names) const;
template void net_unfolder<idd_guard_representation>::impl::registerFunctions(qa::Net const& net);
template std::string net_unfolder<idd_guard_representation>::impl::memberGuard(
    std::string const& colorset, colexpr_node const& colour);

}  // namespace quor::unfolding
