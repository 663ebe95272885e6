#include <quor/unfolding/net_unfolding.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <quor/alnat/alphanum.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/resources.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/eval/eval.h>
#include <quor/colexpr/rewrite/default_expression.h>
#include <quor/colexpr/rewrite/function_instantiation.h>
#include <quor/colexpr/rewrite/name_substitution.h>
#include <quor/colexpr/rewrite/variable_substitution.h>
#include <quor/colexpr/string_builder_with_color_resolution.h>
#include <quor/colexpr/tree/tree_traversal.h>
#include <quor/exc/exc.h>
#include <quor/functions/exceptions.h>
#include <quor/functions/repr/function_argument.h>
#include <quor/idd/idd.h>

#include "quor/unfolding/arc_table.h"
#include "quor/unfolding/binding_memo.h"
#include "quor/unfolding/colour_eval.h"
#include "quor/unfolding/colour_plan.h"
#include "quor/unfolding/place_grid.h"
#include "quor/unfolding/rate_program.h"
#include "quor/unfolding/weight_text.h"

namespace quor::unfolding {

namespace qa = quor::andl;
namespace qc = quor::colexpr;
namespace qf = quor::functions;
using detail::binding_context;
using detail::binding_memo;
using detail::colour_plan;
using detail::combined;
using detail::descriptorOf;
using detail::guardHolds;
using detail::memoSlot;
using detail::simplified;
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
  // A merge pass over millions of places takes a while: each looks at the
  // interrupt flag.
  std::vector<std::size_t> runs{0};
  for (std::size_t i = 1; i < out.size(); ++i) {
    if ((i & 0xFFFFF) == 0) quor::aux::pollStop(QUOR_ORIGIN);
    if (less(out[i], out[i - 1])) runs.push_back(i);
  }
  runs.push_back(out.size());
  while (runs.size() > 2) {
    quor::aux::pollStop(QUOR_ORIGIN);
    std::vector<std::size_t> merged{0};
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
      if ((k & 0xFFF) == 0xFFE) quor::aux::pollStop(QUOR_ORIGIN);
      std::size_t const end = k + 2 < runs.size() ? runs[k + 2] : runs[k + 1];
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

// One log line at level 3 of the pieces given; call only while logging().
template <class... Pieces>
void logLine(Pieces const&... pieces) {
  quor::aux::logIt line(quor::aux::LOG_VERBOSE, true);
  (line << ... << pieces);
}

char const* const kRuler = "--------------------------";

bool isColorset(std::string const& name, qc::environment const& env) {
  return env.lookUpColorset(name).type_ != qc::element_descriptor::UNSPECIFIED;
}

// The first identifier of the subtree that names nothing the environment
// knows (no variable, constant or enumeration element, nor, where
// colourSetsKnown, a colour set), or the empty text.
std::string unknownName(colexpr_node const& node, qc::environment const& env,
                        bool colourSetsKnown = false) {
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == Symbol::IDENT && !env.isVariable(n->text_) &&
        env.functionRegistry_.lookUpFunction(n->text_) == nullptr &&
        !(colourSetsKnown && isColorset(n->text_, env)))
      return n->text_;
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) work.push_back(&*it);
  }
  return std::string();
}

// The first identifier of a colour set's definition that names no colour
// set, constant or enumeration element known so far, or the empty text. The
// guard of a subset (Num[x<3]) is left out: its identifier stands for the
// colour, whatever its name.
std::string unknownInDefinition(colexpr_node const& tree, qc::environment const& env) {
  std::vector<colexpr_node const*> work{&tree};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == Symbol::IDENT && env.functionRegistry_.lookUpFunction(n->text_) == nullptr &&
        !isColorset(n->text_, env))
      return n->text_;
    bool const subset = n->type_ == Symbol::COLORSET_DEFINITION && n->children_.size() == 2 &&
                        n->children_.front().type_ == Symbol::IDENT &&
                        isColorset(n->children_.front().text_, env) &&
                        n->children_.back().type_ != Symbol::IDENT;
    std::size_t const take = subset ? 1 : n->children_.size();
    for (std::size_t i = take; i-- > 0;) work.push_back(&n->children_[i]);
  }
  return std::string();
}

// Whether the subtree names an identifier that the printer with colour
// resolution gives the place suffix: one that is neither a variable nor a
// registered constant or function (a place name in an arc weight).
bool takesSuffix(colexpr_node const& node, qc::environment const& env) {
  return !unknownName(node, env).empty();
}

// "1 argument", "2 arguments".
std::string counted(std::size_t n, char const* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The order in which to register the colour sets `sets`, whose definitions
// are `trees`: every set after the sets its definition names (by their own
// names or by an element of an enumeration), and otherwise in declaration
// order, so that a set may name a set declared after it. Sets that name
// each other in a cycle have no such order and are refused with the cycle.
std::vector<std::size_t> registrationOrder(std::vector<std::shared_ptr<qa::Colorset>> const& sets,
                                           std::vector<colexpr_node> const& trees) {
  std::size_t const n = sets.size();
  std::unordered_map<std::string, std::size_t> owner;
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

// The weight text of a multiplicity: printed with colour resolution, with
// constants evaluated or not as `eval` says.
std::string weightText(colexpr_node const& multiplicity, qc::environment& env, bool eval,
                       std::string const& suffix) {
  bool const was = env.evaluateConstants_;
  env.evaluateConstants_ = eval;
  std::string text;
  try {
    colexpr_node const value = simplified(multiplicity, env);
    qc::stringBuilderWithColorResolution printer(env, suffix);
    quor::misc::visitor_complete_tree<qc::stringBuilderWithColorResolution>(printer).visit_(value);
    text = printer.stream().str();
  } catch (...) {
    env.evaluateConstants_ = was;
    throw;
  }
  env.evaluateConstants_ = was;
  return text;
}

}  // namespace

namespace detail {

// The places one coloured place makes and how their markings grow.
struct marking_work {
  std::string const* colouredName = nullptr;
  // The places made, in order.
  std::vector<UnfoldedPlace*> made;
  // The term being unfolded is subtracted ("--").
  bool subtract = false;
  // Only colours without a place yet get one (the remaining places).
  bool onlyMissing = false;
  // Some term subtracted: markings are checked against 0 at the end.
  bool anySubtracted = false;
  // The integer colour set of each component of the place's colours (null
  // for others); the colours of the marking's terms must lie in them.
  std::vector<quor::ds::IntSet const*> members;
};

// One term of a coloured arc, ready to be evaluated per binding.
struct term_plan {
  qc::col_expr_expression_collector::expression_repr const* term = nullptr;
  bool subtracted = false;
  bool hasAll = false;
  colour_plan colour;
  // The unfolded place of the colour (null: none of the arc's place).
  binding_memo<UnfoldedPlace*> place;
  // The grid of the arc's place when the colour has its shape, and the
  // slots of the colour's variables.
  place_grid* grid = nullptr;
  std::vector<std::size_t> gridSlots;
  bool hasWeight = false;
  std::string fixedWeight;
  binding_memo<std::string> weight;
  bool hasGuard = false;
  binding_memo<char> guard;
  // " op " multiplicity "`" colour, for the log.
  std::string logTail;
};

// One coloured arc.
struct record_plan {
  std::string const* place = nullptr;  // the coloured place
  place_grid* grid = nullptr;          // its grid, if it has one
  int kind = 0;
  bool condition = true;
  std::vector<term_plan> terms;
};

// The working state of one coloured transition.
struct transition_work {
  explicit transition_work(qc::environment& env) : ctx(env) {}

  binding_context ctx;
  std::vector<record_plan> records;
  // Slots of the variables that name unfolded transitions, and of the
  // variables of expanded "all"s, with the first value of each domain and
  // all its values.
  std::vector<std::size_t> nameSlots;
  std::vector<std::size_t> allSlots;
  std::vector<std::uint32_t> allFirst;
  std::vector<std::vector<std::uint32_t>> allValues;
  // Per slot: "_" and the string of each value of a string variable.
  std::vector<std::vector<std::string>> stringNames;
  arc_table conditions;
  arc_table updates;
  std::vector<pending_subtraction> subtractions;
  // (term, place) pairs an "all" term has already given an arc.
  struct term_place_hash {
    std::size_t operator()(std::pair<std::size_t, UnfoldedPlace const*> const& k) const {
      return std::hash<UnfoldedPlace const*>()(k.second) * 31 + k.first;
    }
  };
  std::unordered_set<std::pair<std::size_t, UnfoldedPlace const*>, term_place_hash> seen;
  rate_program rate;
  // The unfolded places a rate's place name stands for (appendReadPlaces).
  std::vector<UnfoldedPlace const*> readPlaces;
  // The name of the binding's unfolded transition, and of the place a term
  // looked up last.
  std::string name;
  std::string placeName;
  // The log is on: every term is evaluated the long way and logged.
  bool logs = false;
};

}  // namespace detail

using detail::arc_table;
using detail::marking_work;
using detail::place_grid;
using detail::record_plan;
using detail::term_plan;
using detail::transition_work;

// --- construction and driver -------------------------------------------------------

template <class GuardRep>
net_unfolder<GuardRep>::net_unfolder(std::shared_ptr<qa::Net> input, qf::FunctionRegistry& registry)
    : net_unfolder_base(std::move(input)),
      exprParser_(exprBuilder_),
      registry_(registry),
      functionBuilder_(registry),
      functionParser_(functionBuilder_) {}

template <class GuardRep>
net_unfolder<GuardRep>::~net_unfolder() = default;

template <class GuardRep>
typename net_unfolder<GuardRep>::expression net_unfolder<GuardRep>::parseExpr(
    std::string const& text) {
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
  qa::Net& net = *input_;
  registerConstants(net);
  registerColorsets(net);
  registerVariables(net);
  checkSize(net, evalPlaces, evalTransitions);
  unfoldPlaces(net, evalPlaces);
  std::vector<UnfoldedPlace*> const order = beginTransitions(net);
  if (logging()) logSection("unfolding the transitions  \n");
  forEach(net.transitions_,
          [&](std::shared_ptr<qa::Transition> const& t) { unfoldTransition(t, evalTransitions); });
  assemble(order);
}

template <class GuardRep>
void net_unfolder<GuardRep>::registerConstants(qa::Net& net) {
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
      c->values_.assign(1, !entry->text().empty()         ? entry->text()
                           : entry->function() != nullptr ? entry->function()->toString()
                                                          : value);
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
  // own, which also takes the enumeration values. A value that names
  // another constant (one declared after it, or one of the net's named by a
  // bound value) gets that constant's value put in here: colour
  // evaluation has no values for names.
  for (auto const& [name, entry] : registry_.functions())
    if (entry && entry->function() != nullptr) {
      std::unique_ptr<qf::Function> value(entry->function()->copy());
      if (entry->params().empty()) value->substituteFunctions(registry_);
      env_.functionRegistry_.registerFunction(name, value.release(), entry->params());
      env_.functionRegistry_.lookUpFunction(name)->setText(entry->text());
    }
}

template <class GuardRep>
void net_unfolder<GuardRep>::registerColorsets(qa::Net const& net) {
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
void net_unfolder<GuardRep>::registerColorset(qa::Colorset const& cs, colexpr_node const& tree) {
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
std::map<int, std::string> net_unfolder<GuardRep>::registerElements(qa::Colorset const& cs) {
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
void net_unfolder<GuardRep>::registerComposite(qa::Colorset const& cs, colexpr_node const& tree,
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
void net_unfolder<GuardRep>::registerVariables(qa::Net const& net) {
  if (logging()) logSection("checking the variables \n");
  forEach(net.variables_, [&](std::shared_ptr<qa::Variable> const& v) {
    if (logging()) logLine(v->name_, " --> ", v->colorset_);
    if (!isColorset(v->colorset_, env_))
      throw quor::exc::Exc(QUOR_ORIGIN, "variable " + v->name_ + ": its colour set " +
                                            v->colorset_ + " is not defined");
    env_.registerVariable(v->name_, v->colorset_);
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
void net_unfolder<GuardRep>::unfoldPlaces(qa::Net const& net, bool evalPlaces) {
  if (logging()) logSection("unfolding the places  \n");
  // Places whose unfolded names cannot meet another's may be made without
  // a look-up by name.
  std::vector<std::string> names;
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) { names.push_back(p->name_); });
  meetingPlaces_ = meetingNames(std::move(names));
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    try {
      unfoldPlace(p, evalPlaces);
    } catch (candidate_limit_exc const& e) {
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "place " + p->name_ + ": marking <" + p->marking_ + ">: " + e.getMsg());
    } catch (quor::idd::WorkLimitExc const& e) {
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "place " + p->name_ + ": marking <" + p->marking_ + ">: " + e.getMsg());
    }
  });
}

template <class GuardRep>
std::vector<UnfoldedPlace*> net_unfolder<GuardRep>::beginTransitions(qa::Net const& net) {
  // Only transitions whose unfolded names could meet have them checked.
  std::vector<std::string> bases;
  forEach(net.transitions_,
          [&](std::shared_ptr<qa::Transition> const& t) { bases.push_back(t->name_); });
  nameCheckedBases_ = meetingNames(std::move(bases));
  netBuilder_.setName(net.name_);
  if (qa::isColoured(net.type_))
    netBuilder_.setType(static_cast<qa::NetType>(static_cast<std::int32_t>(net.type_) - 8));
  else
    netBuilder_.setType(net.type_);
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
void net_unfolder<GuardRep>::assemble(std::vector<UnfoldedPlace*> const& order) {
  // The places' names are unique already (the table refuses a second
  // place of a name), so they are appended unchecked, sparing the
  // builder's name table of its own.
  // The look-up tables are done with: their memory goes before the place
  // list grows.
  grids_.clear();
  unfoldedPlaces_.dropIndex();
  unsigned isolated = 0;
  std::size_t walked = 0;
  for (UnfoldedPlace* p : order) {
    if ((++walked & 0xFFFF) == 0) quor::aux::pollStop(QUOR_ORIGIN);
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
void net_unfolder<GuardRep>::substituteColorFunctions(expression& expr,
                                                      std::string const& element) {
  if (logging()) logLine("expression before function substitution: ", expr);
  qc::col_expr_function_instantiator instantiator(env_);
  quor::misc::modifier_complete_tree<qc::col_expr_function_instantiator>(instantiator)
      .visit_(expr, colexpr_node());
  if (logging()) logLine("expression after function substitution: ", expr);
  // Every call of a colour function was inlined but those with another
  // number of arguments than the function has parameters. Calls of other
  // names are the function language's (abs, min, ...).
  std::vector<colexpr_node const*> work{&expr};
  while (!work.empty()) {
    colexpr_node const* node = work.back();
    work.pop_back();
    if (node->type_ == Symbol::FUNCTION_CALL)
      if (auto const f = env_.lookUpColorFunction(node->text_))
        throw quor::exc::Exc(QUOR_ORIGIN, element + ": colour function " + node->text_ + " takes " +
                                              counted(f->params_.size(), "argument") +
                                              ", the call " + node->toString() + " has " +
                                              std::to_string(node->children_.size()));
    for (colexpr_node const& child : node->children_) work.push_back(&child);
  }
}

template <class GuardRep>
void net_unfolder<GuardRep>::flatExpression(expression& expr, std::string colorset) {
  if (logging()) logLine("expression before flattening: ", expr);
  std::vector<std::string> names;
  qc::DefaultExpressionCreator creator(env_, names, "", colorset);
  qc::col_expr_variable_substituter substituter(creator);
  quor::misc::modifier_complete_tree<qc::col_expr_variable_substituter>(substituter)
      .visit_(expr, colexpr_node());
  if (logging()) logLine("expression after flattening: ", expr);
}

// --- places ------------------------------------------------------------------------

namespace {

// The auxiliary variables that stand for the colours of an "all".
bool isAllVariable(std::string const& name) { return name.find("_ALL_VAR_") != std::string::npos; }

// The number of colours of a colour set that is a product of integer and
// string colour sets and the black token; nothing for any other.
std::optional<std::uint64_t> colourCount(std::string const& colorset, qc::environment const& env) {
  auto leafCount = [&](std::string const& name) -> std::optional<std::uint64_t> {
    if (name == "d") return 1;
    if (env.isIntColorset(name)) return env.getIntColorset(name).size();
    if (env.isStringColorset(name)) return env.getStringColorset(name).size();
    return std::nullopt;
  };
  if (env.isIntColorset(colorset) || env.isStringColorset(colorset)) return leafCount(colorset);
  qc::element_descriptor const d = env.lookUpColorset(colorset);
  if (d.type_ != qc::element_descriptor::SET || d.types_.empty()) return std::nullopt;
  std::uint64_t count = 1;
  for (std::string const& entry : d.types_) {
    std::vector<std::string> leaves;
    quor::aux::tokenize(entry, leaves, "<,>");
    for (std::string const& leaf : leaves) {
      auto const n = leafCount(leaf);
      if (!n) return std::nullopt;
      if (*n != 0 && count > std::numeric_limits<std::uint64_t>::max() / *n) return std::nullopt;
      count *= *n;
    }
  }
  return count;
}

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
std::string net_unfolder<GuardRep>::memberGuard(std::string const& colorset,
                                                colexpr_node const& colour) {
  // An "all" holds the colour its variables make.
  colexpr_node const* value = &colour;
  while ((value->type_ == Symbol::EXPRESSION || value->type_ == Symbol::ALL) &&
         value->children_.size() == 1)
    value = &value->children_.front();
  if (auto const s = subsetGuards_.find(colorset); s != subsetGuards_.end()) {
    expression guard = parseExpr(s->second);
    std::set<std::string> const vars = qc::collectVarNames(guard, env_);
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

template <class GuardRep>
std::uint32_t net_unfolder<GuardRep>::unfoldPlace(std::shared_ptr<qa::Place> place, bool eval) {
  if (!place) return 0;
  std::string const name = place->name_;
  std::string const colorset = place->colorset_;
  std::string const marking = place->marking_;
  auto const owner = placeColorsets_.emplace(name, colorset).first;
  if (logging()) logLine("place ", name, " with colorset ", colorset, " marking ", marking);

  // A place without a marking has no tokens (and no terms).
  std::vector<qc::col_expr_expression_collector::expression_repr> terms;
  if (!isBlank(marking)) {
    expression m = parseExpr(marking);
    substituteColorFunctions(m, "place " + name);
    flatExpression(m, colorset);
    if (logging()) logLine("marking Expr: ", m);
    qc::col_expr_expression_collector collector(env_, terms);
    quor::misc::visitor_incomplete_tree<qc::col_expr_expression_collector>(collector).visit_(m);
  }

  qc::element_descriptor const d = env_.lookUpName(colorset);
  // A colour outside the place's colour set would make a place of no colour
  // of it, which no arc reaches: its tokens would be lost without a word.
  for (auto const& t : terms) {
    if (qc::elementOf(descriptorOf(t.color, env_), d, env_)) continue;
    if (std::string const unknown = unknownName(t.color, env_); !unknown.empty())
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "unknown colour " + unknown + " in the marking of place " + name);
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "miss matching type in the marking of place " + name + ": " + marking);
  }
  bool const guarded = d.type_ == qc::element_descriptor::GUARDED_SET && !d.guard_.empty();
  std::vector<expression> allGuards;

  marking_work work;
  work.colouredName = &owner->first;
  work.members = integerComponents(colorset, env_);
  std::set<std::string> allVariables;
  std::uint32_t count = 0;
  for (auto const& t : terms) {
    std::set<std::string> vars = qc::collectVarNames(t, env_);
    std::vector<expression> guards;
    if (std::string const member = guarded ? memberGuard(colorset, t.color) : std::string();
        !member.empty()) {
      expression const implicit = parseExpr(member);
      if (logging()) logLine("adding implicit guard ", implicit);
      guards.push_back(implicit);
      std::set<std::string> const more = qc::collectVarNames(implicit, env_);
      vars.insert(more.begin(), more.end());
    }
    allVariables.insert(vars.begin(), vars.end());
    if (t.guard.type_ != Symbol::NONE) {
      allGuards.emplace_back(t.guard);
      guards.emplace_back(t.guard);
    }
    std::vector<std::string> names(vars.begin(), vars.end());
    GuardRep rep(guards, env_, names, false);
    work.subtract = t.subtracted;
    work.anySubtracted = work.anySubtracted || t.subtracted;
    count += static_cast<std::uint32_t>(createPlaces(rep, name, place->type_, place->fixed_,
                                                     expression(t.color),
                                                     expression(t.multiplicity), eval, work));
  }
  work.subtract = false;
  work.onlyMissing = true;
  if (count == 0 && logging()) logLine("the marking expression does not define any valid places !");

  if (logging()) logLine("check whether all guards define disjoint solutions sets!");
  std::vector<std::string> allNames(allVariables.begin(), allVariables.end());
  {
    GuardRep check(allGuards, env_, allNames, false);
    if (allGuards.size() > 1 && check.next() != nullptr && logging())
      logLine("throw exception, non disjoint guards");
  }

  if (logging()) logLine("create  the remaining places with 0 tokens");
  expression const zero = parseExpr("0");
  if (guarded) {
    // The colours of a guarded set are those its guard admits, whatever
    // variables the marking's terms use.
    completePlaces(name, place->type_, place->fixed_, colorset, count, work);
  } else if (!allNames.empty()) {
    GuardRep rest(allGuards, env_, allNames, true);
    if (rest.nonEmpty_) {
      std::vector<std::string> names = allNames;
      qc::DefaultExpressionCreator creator(env_, names, "", "");
      expression const colour = parseExpr(creator(colorset));
      // Components beyond the marking's variables have no values in this
      // walk; the completion below gives them their places.
      std::set<std::string> const needed = variablesOf(colour, env_);
      bool const covered = std::all_of(needed.begin(), needed.end(), [&](std::string const& v) {
        return std::find(rest.vars_.begin(), rest.vars_.end(), v) != rest.vars_.end();
      });
      if (covered)
        count += static_cast<std::uint32_t>(
            createPlaces(rest, name, place->type_, place->fixed_, colour, zero, false, work));
    }
  } else {
    completePlaces(name, place->type_, place->fixed_, colorset, count, work);
  }
  // Every colour that neither a term nor the complement of the guards gave
  // a place: a marking whose terms put their variables in another order
  // than the colour set's components, or fix some components, leaves
  // colours that the complement does not reach.
  auto const colours = colourCount(colorset, env_);
  if (!guarded && colours && work.made.size() < *colours)
    completePlaces(name, place->type_, place->fixed_, colorset, count, work);
  if (work.anySubtracted) checkNonNegative(work, name);

  if (logging()) logLine(name, " unfolded to ", count, " places\n");
  return count;
}

// Gives every colour of the colour set that has no place yet one with 0
// tokens, walking the colour set's default expression over auxiliary
// variables, which are removed afterwards.
template <class GuardRep>
void net_unfolder<GuardRep>::completePlaces(std::string const& name, qa::PlType type, bool fixed,
                                            std::string const& colorset, std::uint32_t& count,
                                            marking_work& work) {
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
    count += static_cast<std::uint32_t>(
        createPlaces(all, name, type, fixed, colour, parseExpr("0"), false, work));
  }
  env_.removeAuxilaryVariables();
}

template <class GuardRep>
void net_unfolder<GuardRep>::enterGrid(detail::place_grid* grid) {
  for (UnfoldedPlace* p : grid->unentered) unfoldedPlaces_.enter(p);
  grid->unentered.clear();
}

template <class GuardRep>
void net_unfolder<GuardRep>::checkNonNegative(marking_work const& work,
                                              std::string const& place) const {
  std::size_t walked = 0;
  for (UnfoldedPlace const* p : work.made) {
    if ((++walked & 0xFFF) == 0) quor::aux::pollStop(QUOR_ORIGIN);
    std::string const& text = p->place->marking_;
    auto const value = valueOf(text, env_.functionRegistry_);
    if (value && *value < 0)
      throw quor::exc::Exc(QUOR_ORIGIN, "the marking of place " + place + " gives " +
                                            p->place->name_ + " a token count below zero: " + text +
                                            "\n");
  }
}

template <class GuardRep>
int net_unfolder<GuardRep>::createPlaces(GuardRep& rep, std::string const& name, qa::PlType type,
                                         bool fixed, expression const& colour,
                                         expression const& multiplicity, bool eval,
                                         marking_work& work) {
  if (logging()) logLine("place ", name, " --> ", colour);
  binding_context ctx(env_);
  ctx.setVariables(rep.vars_);
  colour_plan plan;
  plan.compile(colour, ctx);
  bool const hasWeight = multiplicity.type_ != Symbol::NONE;
  binding_memo<std::string> weight(hasWeight ? memoSlot(variablesOf(multiplicity, env_), ctx)
                                             : binding_memo<std::string>::kNone);
  std::uint64_t const colours = rep.count();
  checkRoom(colours, unfoldedPlaces_.size(), limit_, "place " + name, "colours", "places");
  unfoldedPlaces_.reserve(unfoldedPlaces_.size() + colours);
  // Places named by variables alone enter the coloured place's grid, made
  // by the first term of that shape when it is not much larger than the
  // places the term makes.
  detail::place_grid* grid = nullptr;
  std::vector<void const*> sets;
  std::vector<std::size_t> gridSlots;
  if (plan.byVariables(sets, gridSlots)) {
    std::unique_ptr<detail::place_grid>& g = grids_[work.colouredName];
    if (!g) {
      g = detail::place_grid::make(sets, gridSlots, ctx, 4 * colours + 65536);
      if (g) {
        g->complete = work.made.empty();
        g->apart = plan.namesApart() && meetingPlaces_.count(*work.colouredName) == 0;
      }
    }
    if (g && g->sets == sets) grid = g.get();
  }
  if (grid == nullptr) {
    // Places made by name: the grid no longer holds them all, and a look-up
    // by name must see the places only the grid holds.
    auto const g = grids_.find(work.colouredName);
    if (g != grids_.end() && g->second) {
      enterGrid(g->second.get());
      g->second->complete = false;
    }
  }
  bool const unentered = grid != nullptr && grid->complete && grid->apart;
  std::string const one = "1";
  std::string placeName;
  int made = 0;
  std::uint64_t walked = 0;
  bool const checked = !work.onlyMissing && !work.members.empty();
  while (rep.next() != nullptr) {
    if ((++walked & 4095) == 0) quor::aux::pollStop(QUOR_ORIGIN);
    for (std::size_t i = 0; i < ctx.size(); ++i) ctx.set(i, rep.bindingValueAt(i));
    // A colour outside the place's colour set would make a place that no
    // arc reaches: its tokens would be lost without a word.
    if (std::string const value = checked ? plan.outside(ctx, work.members) : std::string();
        !value.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, "colour value " + value + " in the marking of place " +
                                            name + " is not in its colour set " +
                                            placeColorsets_.at(name));
    placeName = name;
    plan.render(ctx, placeName);
    std::string const& text =
        hasWeight ? weight.get(ctx, [&] { return weightText(multiplicity, env_, eval, ""); }) : one;
    UnfoldedPlace** const cell = grid != nullptr ? grid->cell(ctx, gridSlots) : nullptr;
    if (grid != nullptr && cell == nullptr) enterGrid(grid);
    UnfoldedPlace* existing = cell != nullptr ? *cell : unfoldedPlaces_.find(placeName);
    if (existing == nullptr) {
      // New as far as the grid knows. A grid whose names stay apart knows
      // for sure; otherwise entering the place finds one of the name made
      // some other way.
      std::string const marking = work.subtract ? combined("0", text, true) : text;
      auto p = std::make_shared<qa::Place>();
      p->type_ = type;
      p->fixed_ = fixed;
      p->name_ = placeName;
      p->marking_ = marking;
      bool const byValue = cell != nullptr && unentered;
      UnfoldedPlace* const entry = byValue
                                       ? unfoldedPlaces_.append(std::move(p), work.colouredName)
                                       : unfoldedPlaces_.insert(std::move(p), work.colouredName);
      if (entry != nullptr) {
        if (byValue) grid->unentered.push_back(entry);
        work.made.push_back(entry);
        if (cell != nullptr) *cell = entry;
        if (logging()) logLine(placeName, " = ", marking);
        ++made;
        continue;
      }
      existing = unfoldedPlaces_.find(placeName);
    }
    if (existing->colouredName != work.colouredName)
      throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + placeName);
    if (cell != nullptr) *cell = existing;
    if (!work.onlyMissing) {
      std::string& marking = existing->place->marking_;
      marking = combined(marking, text, work.subtract);
      if (logging()) logLine(placeName, " = ", marking);
    }
  }
  return made;
}

// --- arcs --------------------------------------------------------------------------

template <class GuardRep>
template <class Arc, class Records>
void net_unfolder<GuardRep>::unfoldArcs(
    std::string const& transition, std::unique_ptr<std::list<std::shared_ptr<Arc>>> const& arcs,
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
    // An empty arc value ("{}") is the empty multiset: no term, no arc.
    if (!isBlank(value)) {
      expression e = parseExpr(value);
      substituteColorFunctions(e, "transition " + transition);
      flatExpression(e, colorset);
      variables = qc::collectVarNames(e, env_, variables);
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
void net_unfolder<GuardRep>::createTransitionRate(transition_work& work, std::string const& name,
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
bool net_unfolder<GuardRep>::rateGuardHolds(detail::rate_op& op, binding_context& ctx) {
  if (!op.parsed) {
    op.tree = parseExpr("[" + op.text + "]");
    op.isGuard = descriptorOf(op.tree, env_).type_ == qc::element_descriptor::GUARD;
    op.holds = binding_memo<char>(memoSlot(variablesOf(op.tree, env_), ctx));
    op.parsed = true;
  }
  if (!op.isGuard)
    throw quor::exc::Exc(QUOR_ORIGIN, "expecting guard in rate function definition\n");
  if (logging()) logLine("guard found:", op.tree.toString());
  return op.holds.get(ctx, [&] { return static_cast<char>(guardHolds(op.tree, env_)); });
}

template <class GuardRep>
void net_unfolder<GuardRep>::appendRateBracket(detail::rate_op& op, binding_context& ctx,
                                               std::string& out) {
  if (!op.parsed) {
    op.tree = parseExpr(op.text);
    op.value = binding_memo<std::string>(memoSlot(variablesOf(op.tree, env_), ctx));
    op.parsed = true;
  }
  bool const indexed = !op.indexed.empty();
  std::string const& v = op.value.get(ctx, [&] {
    colexpr_node const value = simplified(op.tree, env_);
    return indexed ? value.linearise() : value.toString();
  });
  if (indexed) out += op.indexed;
  out += v;
}

// --- transitions -------------------------------------------------------------------

namespace {

bool containsKind(colexpr_node const& node, Symbol::TType kind) {
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == kind) return true;
    for (auto const& c : n->children_) work.push_back(&c);
  }
  return false;
}

// Compiles the terms of a record, whose place and grid are set, against
// the walk's variables.
void compileTerms(record_plan& plan,
                  std::vector<qc::col_expr_expression_collector::expression_repr> const& terms,
                  binding_context& ctx, bool condition, int kind, bool logs,
                  std::uint64_t placeCells) {
  qc::environment& env = ctx.env();
  place_grid* const grid = plan.grid;
  plan.condition = condition;
  plan.kind = kind;
  plan.terms.resize(terms.size());
  for (std::size_t i = 0; i < terms.size(); ++i) {
    auto const& t = terms[i];
    term_plan& p = plan.terms[i];
    p.term = &t;
    p.subtracted = t.subtracted;
    p.hasAll = containsKind(t.color, Symbol::ALL);
    p.colour.compile(t.color, ctx);
    std::set<std::string> const colourVariables = variablesOf(t.color, env);
    p.place = binding_memo<UnfoldedPlace*>(memoSlot(colourVariables, ctx));
    std::vector<void const*> sets;
    if (grid != nullptr && p.colour.byVariables(sets, p.gridSlots) && sets == grid->sets)
      p.grid = grid;
    else if (p.place.slot() == binding_memo<UnfoldedPlace*>::kMany) {
      // A tuple of variables: a table by all their values spares rendering
      // and looking up the place's name for every binding.
      std::vector<std::size_t> slots;
      for (std::string const& v : colourVariables)
        if (int const slot = ctx.slotOf(v); slot >= 0)
          slots.push_back(static_cast<std::size_t>(slot));
      if (slots.size() == colourVariables.size())
        p.place = binding_memo<UnfoldedPlace*>(slots, ctx, placeCells);
    }
    p.hasWeight = t.multiplicity.type_ != Symbol::NONE;
    if (!p.hasWeight) {
      bool const zero = condition ? kind == static_cast<int>(qa::CondType::NONE)
                                  : kind == static_cast<int>(qa::UpdateType::ASSIGN);
      p.fixedWeight = zero ? "0" : "1";
    } else {
      // A weight that names a place (a place name gets the colour as
      // suffix) depends on the colour as well.
      p.weight = binding_memo<std::string>(takesSuffix(t.multiplicity, env)
                                               ? binding_memo<std::string>::kMany
                                               : memoSlot(variablesOf(t.multiplicity, env), ctx));
    }
    p.hasGuard = t.guard.type_ != Symbol::NONE;
    if (p.hasGuard) p.guard = binding_memo<char>(memoSlot(variablesOf(t.guard, env), ctx));
    if (logs) p.logTail = " op " + t.multiplicity.toString() + "`" + t.color.toString();
  }
}

}  // namespace

template <class GuardRep>
void net_unfolder<GuardRep>::prepareTransition(qa::Transition const& coloured,
                                               transition_plan& plan) {
  std::string const& base = coloured.name_;
  std::string const guardText = coloured.guard_;
  if (logging()) logLine("guard <", guardText, ">");

  std::vector<expression>& guards = plan.guards;
  std::set<std::string> colorsets, members, variables;
  if (!guardText.empty() && guardText != "[]") {
    expression g = parseExpr(guardText);
    substituteColorFunctions(g, "transition " + base);
    flatExpression(g, "");
    // A name the guard compares must be a variable (or a constant or
    // colour): otherwise the comparison has nothing to range over.
    if (std::string const unknown = unknownName(g, env_, true); !unknown.empty())
      throw quor::exc::Exc(QUOR_ORIGIN, "transition " + base + ": guard <" + guardText +
                                            "> names " + unknown +
                                            ", which is no variable, constant or colour");
    // The guard's variables are part of the binding, also those no arc
    // names: each value the guard admits is a binding of its own.
    variables = qc::collectVarNames(g, env_);
    guards.push_back(g);
    if (logging()) logLine("after flat guard <", g, ">");
  }

  std::vector<conditionInfo>& conditionRecords = plan.conditions;
  std::vector<updateInfo>& updateRecords = plan.updates;
  unfoldArcs(base, coloured.conditions_, conditionRecords, colorsets, members, variables);
  unfoldArcs(base, coloured.updates_, updateRecords, colorsets, members, variables);
  if (logging())
    for (std::string const& cs : colorsets) logLine("colorset :", cs);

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
  for (expression const& g : guards)
    for (std::string const& v : qc::collectVarNames(g, env_))
      if (isAllVariable(v))
        throw quor::exc::Exc(QUOR_ORIGIN, "transition " + base + ": variable " + v +
                                              " stands for an \"all\" and cannot be guarded\n");

  plan.variables = quor::aux::toVector(variables);
}

namespace {

// The heap bytes of a string of `length` characters: none within the short
// string buffer, else the allocation with its header, in 16-byte steps.
std::uint64_t stringBytes(std::uint64_t length) {
  if (length <= 15) return 0;
  return std::max<std::uint64_t>(32, (length + 1 + 8 + 15) / 16 * 16);
}

// The longest text a value of a leaf colour set takes in a name ("_" and
// the value); 0 for a set the names cannot tell. Places name an
// enumeration's colours by their names, transitions by their numbers.
std::uint64_t leafSuffix(std::string const& name, qc::environment const& env, bool byName = false) {
  if (name == "d") return 4;  // "_dot"
  if (env.isIntColorset(name)) {
    quor::ds::IntSet const& set = env.getIntColorset(name);
    std::uint64_t longest = set.size() == 0 ? 0 : 1 + std::to_string(set.max()).size();
    if (byName && set.names())
      for (auto const& entry : *set.names())
        longest = std::max<std::uint64_t>(longest, 1 + entry.second.size());
    return longest;
  }
  if (env.isStringColorset(name)) {
    std::uint64_t longest = 0;
    for (std::string const& s : env.getStringColorset(name).strings())
      longest = std::max<std::uint64_t>(longest, s.size());
    return 1 + longest;
  }
  return 0;
}

// The number of colours of a colour set (the product of its leaf sets; for
// a guarded set the colours of the set it restricts) and the longest name
// suffix a colour takes in a place's name; nothing for a colour set of
// another shape.
std::optional<std::pair<std::uint64_t, std::uint64_t>> colourShape(std::string const& colorset,
                                                                   qc::environment const& env) {
  if (env.isIntColorset(colorset) || env.isStringColorset(colorset))
    return std::make_pair(*colourCount(colorset, env), leafSuffix(colorset, env, true));
  if (std::optional<std::uint64_t> const n = colourCount(colorset, env)) {
    std::uint64_t suffix = 0;
    qc::element_descriptor const d = env.lookUpColorset(colorset);
    for (std::string const& entry : d.types_) {
      std::vector<std::string> leaves;
      quor::aux::tokenize(entry, leaves, "<,>");
      for (std::string const& leaf : leaves) suffix += leafSuffix(leaf, env, true);
    }
    return std::make_pair(*n, suffix);
  }
  qc::element_descriptor const d = env.lookUpName(colorset);
  if (d.type_ != qc::element_descriptor::GUARDED_SET || d.types_.size() != 1) return std::nullopt;
  return colourShape(d.types_.front(), env);
}

// The longest text a term's multiplicity can print as in an unfolded
// marking or weight (weightText): a variable as its longest value, a
// constant as its name or, evaluated, its value, an enumeration element as
// its number, and each operator with its brackets.
std::uint64_t textBound(colexpr_node const& node, qc::environment const& env, bool eval) {
  std::uint64_t bound = 0;
  std::vector<colexpr_node const*> work{&node};
  while (!work.empty()) {
    colexpr_node const* n = work.back();
    work.pop_back();
    if (n->type_ == Symbol::NONE) continue;
    if (n->type_ == Symbol::IDENT) {
      std::uint64_t value = 11;  // an int
      if (env.isVariable(n->text_) && env.isStringVariable(n->text_))
        value = 2 + leafSuffix(env.getVarColorsetName(n->text_), env);
      else if (!env.isVariable(n->text_))
        value = eval ? 24 : std::max<std::uint64_t>(11, n->text_.size());
      bound += value;
    } else if (n->type_ == Symbol::STRING || n->type_ == Symbol::DOUBLE) {
      bound += n->toString().size() + 24;
    } else if (n->children_.empty()) {
      bound += 11 + n->text_.size();  // a number, a truth value
    } else {
      bound += 4 + n->text_.size();  // an operator and its brackets, a call
    }
    for (auto const& c : n->children_) work.push_back(&c);
  }
  return bound;
}

// a * b, saturated at the largest std::uint64_t.
std::uint64_t timesSaturated(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// What one unfolded element costs in memory, besides its names, as the net
// model and the unfolder's tables hold it (measured on the contest models:
// peak resident memory of reading, unfolding and writing): a place with
// its entry in the unfolder's table and index, a transition with its arc
// lists and rate, an arc (a condition or update), and the process before
// the unfolding.
constexpr std::uint64_t kPlaceBytes = 280;
constexpr std::uint64_t kTransitionBytes = 400;
constexpr std::uint64_t kArcBytes = 215;
constexpr std::uint64_t kBaseBytes = std::uint64_t(12) << 20;
// While the unfolded transitions go to a sink: the tables of one coloured
// transition per transition it makes (memos of its terms, places by the
// values of its variables), what a writer keeps of each unfolded transition
// (a fingerprint of its id) and of each place (its order and id), and the
// writer's buffers.
constexpr std::uint64_t kBindingBytes = 32;
constexpr std::uint64_t kStreamedTransitionBytes = 16;
constexpr std::uint64_t kStreamedPlaceBytes = 32;
constexpr std::uint64_t kStreamBaseBytes = std::uint64_t(4) << 20;
// A name kept for the check of names that may meet: its string, and its
// slots in the index by name (16 bytes each, up to 8/3 of them per name,
// and the old table beside the new while the index grows).
constexpr std::uint64_t kStringBytes = 32;
constexpr std::uint64_t kNameSlotBytes = 64;
// Bytes per byte of the coloured net's texts: the net itself, the text
// printed between the rulers, parsed trees and descriptors.
constexpr std::uint64_t kTextFactor = 16;

// The longest rate text an unfolded transition of `coloured` gets: its
// coloured rate with every coloured place's name replaced by the bracketed
// sum of the unfolded places the transition reads (at most one per term
// of its arcs on that place, or every colour for a term of an "all"), and
// every bracketed expression by a colour or a number.
template <class Plan>
std::uint64_t rateBound(qa::Transition const& coloured, Plan const& plan,
                        std::map<std::string, std::uint64_t> const& colours,
                        std::map<std::string, std::uint64_t> const& suffixes) {
  std::map<std::string, std::uint64_t> reads;
  auto count = [&](auto const& records) {
    for (auto const& r : records) {
      auto const c = colours.find(r.place_);
      std::uint64_t const all = c == colours.end() ? 1 : c->second;
      for (auto const& term : r.terms_)
        reads[r.place_] += containsKind(term.color, Symbol::ALL) ? all : 1;
    }
  };
  count(plan.conditions);
  count(plan.updates);
  std::uint64_t bound = coloured.function_.size();
  std::string const& text = coloured.function_;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '[') {
      bound += 24;
      ++i;
      continue;
    }
    if (!quor::aux::isextalnum(text[i]) || std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && quor::aux::isextalnum(text[j])) ++j;
    std::string const name = text.substr(i, j - i);
    i = j;
    auto const s = suffixes.find(name);
    std::uint64_t const suffix = s == suffixes.end() ? 0 : s->second;
    // p[x]: the colour after the name.
    bound += suffix;
    auto const r = reads.find(name);
    if (r != reads.end())
      bound = std::min(bound + timesSaturated(r->second, name.size() + suffix + 1) + 2,
                       std::numeric_limits<std::uint64_t>::max() / 2);
  }
  return bound;
}

// Scales back a quiet log level when it ends.
class quiet_log {
 public:
  quiet_log() : saved_(quor::aux::loglevel()) { quor::aux::loglevel() = 0; }
  ~quiet_log() { quor::aux::loglevel() = saved_; }
  quiet_log(quiet_log const&) = delete;
  quiet_log& operator=(quiet_log const&) = delete;

 private:
  int saved_;
};

}  // namespace

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::sureArcs(transition_plan const& plan) const {
  // A term gives an arc for every binding when it has no guard and its
  // colour is a variable of the place's colour set (or a tuple of
  // variables of its components): its place always exists. Terms on one
  // place and kind share an arc, and a difference may take it away.
  auto ofSet = [&](colexpr_node const& c, std::string const& set) {
    return c.type_ == Symbol::IDENT && env_.isVariable(c.text_) &&
           env_.getVarColorsetName(c.text_) == set;
  };
  std::set<std::tuple<std::string, bool, int>> arcs;
  auto take = [&](auto const& records, bool condition) {
    for (auto const& r : records) {
      if (std::any_of(r.terms_.begin(), r.terms_.end(), [](auto const& t) { return t.subtracted; }))
        continue;
      auto const set = placeColorsets_.find(r.place_);
      if (set == placeColorsets_.end()) continue;
      auto const components = productComponents_.find(set->second);
      for (auto const& t : r.terms_) {
        if (t.guard.type_ != Symbol::NONE) continue;
        colexpr_node const* colour = &t.color;
        while (colour->type_ == Symbol::EXPRESSION && colour->children_.size() == 1)
          colour = &colour->children_.front();
        bool sure = ofSet(*colour, set->second);
        if (!sure && colour->type_ == Symbol::TUPLE && components != productComponents_.end() &&
            components->second.size() == colour->children_.size()) {
          sure = true;
          for (std::size_t i = 0; i < colour->children_.size(); ++i)
            sure = sure && ofSet(colour->children_[i], components->second[i]);
        }
        if (sure) arcs.emplace(r.place_, condition, static_cast<int>(r.type_));
      }
    }
  };
  take(plan.conditions, true);
  take(plan.updates, false);
  return arcs.size();
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::guardedColours(std::string const& colorset) {
  // As completePlaces walks them.
  env_.removeAuxilaryVariables();
  std::vector<std::string> none;
  qc::DefaultExpressionCreator creator(env_, none, "", "");
  std::string const text = creator(colorset);
  std::uint64_t count = 0;
  if (!text.empty()) {
    expression const colour = parseExpr(text);
    std::set<std::string> const vars = variablesOf(colour, env_);
    std::vector<std::string> names(vars.begin(), vars.end());
    std::vector<expression> members;
    if (std::string const member = memberGuard(colorset, colour); !member.empty())
      members.push_back(parseExpr(member));
    GuardRep all(members, env_, names, false);
    count = all.count();
  }
  env_.removeAuxilaryVariables();
  return count;
}

template <class GuardRep>
std::uint64_t net_unfolder<GuardRep>::markingBytes(qa::Place const& place, std::uint64_t colours,
                                                   bool eval) {
  if (isBlank(place.marking_)) return 0;
  expression m = parseExpr(place.marking_);
  substituteColorFunctions(m, "place " + place.name_);
  flatExpression(m, place.colorset_);
  std::vector<qc::col_expr_expression_collector::expression_repr> terms;
  qc::col_expr_expression_collector collector(env_, terms);
  quor::misc::visitor_incomplete_tree<qc::col_expr_expression_collector>(collector).visit_(m);
  // A place's marking is its terms' weights joined by "+" or "-" (each in
  // brackets): a term with variables may add to every place, one without
  // adds to one place only.
  std::uint64_t everyPlace = 0, onePlace = 0, single = 0;
  for (auto const& t : terms) {
    std::uint64_t const text = 3 + textBound(t.multiplicity, env_, eval);
    if (qc::collectVarNames(t, env_).empty() && !containsKind(t.color, Symbol::ALL)) {
      onePlace += text;
      ++single;
    } else {
      everyPlace += text;
    }
  }
  // stringBytes(a + b) <= stringBytes(a) + b + 40. A marking that grows
  // term by term leaves the shorter texts it replaced behind in the heap:
  // three times the final text bounds what that takes at its peak.
  std::uint64_t const growth = terms.size() > 1 ? 3 : 1;
  return timesSaturated(colours, growth * stringBytes(everyPlace)) + growth * onePlace +
         40 * single;
}

template <class GuardRep>
void net_unfolder<GuardRep>::checkSize(qa::Net const& net, bool evalPlaces, bool evalTransitions) {
  // The counting repeats work that the unfolding logs; the log shows it once.
  quiet_log const quiet;
  std::uint64_t places = 0, transitions = 0, arcs = 0, bytes = kBaseBytes, work = 0;
  std::uint64_t guardWork = 0, guardSteps = 0, sureMade = 0;
  // The longest name suffix of each coloured place's colours, and their
  // number.
  std::map<std::string, std::uint64_t> suffixes, colours;
  if (net.places_)
    for (auto const& p : *net.places_) {
      if (!p) continue;
      placeColorsets_.emplace(p->name_, p->colorset_);
      auto shape = colourShape(p->colorset_, env_);
      if (!shape) continue;
      suffixes[p->name_] = shape->second;
      colours[p->name_] = shape->first;
      // A guarded set has the colours its guard admits, counted on its
      // diagram; every colour becomes a place.
      qc::element_descriptor const d = env_.lookUpName(p->colorset_);
      if (d.type_ == qc::element_descriptor::GUARDED_SET && !d.guard_.empty()) {
        try {
          shape->first = guardedColours(p->colorset_);
        } catch (quor::idd::WorkLimitExc const& e) {
          throw quor::exc::Exc(QUOR_ORIGIN, "place " + p->name_ + ": colour set " + p->colorset_ +
                                                ": " + e.getMsg());
        }
      }
      if (colourCount(p->colorset_, env_) || d.type_ == qc::element_descriptor::GUARDED_SET)
        checkRoom(shape->first, places, limit_, "place " + p->name_, "colours", "places");
      colours[p->name_] = shape->first;
      places = std::min(places + shape->first, std::numeric_limits<std::uint64_t>::max() / 2);
      // Each unfolded place with its name and its marking's text, which
      // keeps the names of constants unless they are evaluated.
      bytes +=
          timesSaturated(shape->first, kPlaceBytes + stringBytes(p->name_.size() + shape->second));
      bytes += markingBytes(*p, shape->first, evalPlaces);
    }
  // The coloured net's own texts stay while it is unfolded, and the colour
  // sets' values with them (a string set holds each string, its tree and
  // descriptor copies); every text is counted a few times over.
  std::uint64_t texts = 0;
  forEach(net.colorsets_, [&](std::shared_ptr<qa::Colorset> const& c) {
    texts += 4 * (c->definition_.size() + c->name_.size());
  });
  forEach(net.constants_, [&](std::shared_ptr<qa::Constant> const& c) {
    texts += c->name_.size();
    for (std::string const& v : c->values_) texts += v.size();
  });
  forEach(net.places_, [&](std::shared_ptr<qa::Place> const& p) {
    texts += p->name_.size() + p->marking_.size();
  });
  forEach(net.transitions_, [&](std::shared_ptr<qa::Transition> const& t) {
    texts += t->name_.size() + t->guard_.size() + t->function_.size();
    auto arcs = [&](auto const& list) {
      if (list)
        for (auto const& a : *list)
          if (a) texts += a->place_.size() + a->value_.size();
    };
    arcs(t->conditions_);
    arcs(t->updates_);
  });
  bytes += timesSaturated(texts, kTextFactor);

  std::set<std::string> nameCheckedBases;
  {
    std::vector<std::string> bases;
    forEach(net.transitions_,
            [&](std::shared_ptr<qa::Transition> const& t) { bases.push_back(t->name_); });
    nameCheckedBases = meetingNames(std::move(bases));
  }
  if (net.transitions_)
    for (auto const& t : *net.transitions_) {
      if (!t) continue;
      quor::aux::pollStop(QUOR_ORIGIN);
      transition_plan plan;
      prepareTransition(*t, plan);
      std::uint64_t bindings = 0;
      std::uint64_t allValues = 1, suffix = 0;
      try {
        GuardRep rep(plan.guards, env_, plan.variables, false);
        bindings = rep.count();
        guardWork = std::min(guardWork + rep.work_, std::numeric_limits<std::uint64_t>::max() / 2);
        guardSteps += rep.steps_;
      } catch (candidate_limit_exc const& e) {
        throw quor::exc::Exc(
            QUOR_ORIGIN, "transition " + t->name_ + ": guard <" + t->guard_ + ">: " + e.getMsg());
      } catch (quor::idd::WorkLimitExc const& e) {
        throw quor::exc::Exc(
            QUOR_ORIGIN, "transition " + t->name_ + ": guard <" + t->guard_ + ">: " + e.getMsg());
      }
      // Each guard's work is bounded; so is the work of all of them, which
      // the unfolding repeats.
      if (guardWork > candidate_limit_exc::kMaxCandidates)
        throw quor::exc::Exc(QUOR_ORIGIN, "the guards up to transition " + t->name_ + " have " +
                                              std::to_string(guardWork) +
                                              " candidate bindings in all, more than the " +
                                              std::to_string(candidate_limit_exc::kMaxCandidates) +
                                              " the guards of a net may test\n");
      // So are the steps of all their diagrams, which the unfolding builds again.
      if (guardSteps > GuardRep::kMaxNetSteps)
        throw quor::exc::Exc(QUOR_ORIGIN, "the guards up to transition " + t->name_ + " take " +
                                              std::to_string(guardSteps) +
                                              " decision diagram steps in all, more than the " +
                                              std::to_string(GuardRep::kMaxNetSteps) +
                                              " the guards of a net may take\n");
      for (std::string const& v : plan.variables) {
        std::uint64_t const size = variableDomainSize(env_, v);
        if (isAllVariable(v))
          allValues = timesSaturated(allValues, std::max<std::uint64_t>(size, 1));
        else
          suffix += leafSuffix(env_.getVarColorsetName(v), env_);
      }
      std::uint64_t const made = bindings / allValues;
      checkRoom(made, transitions, limit_, "transition " + t->name_, "bindings", "transitions");
      transitions += made;
      // A sink takes the transitions and their arcs as they are made: the
      // unfolder holds one coloured transition's tables at a time, and the
      // names of those whose names may meet others'.
      bool const held = sink_ == nullptr;
      std::uint64_t const name = stringBytes(t->name_.size() + suffix);
      if (nameCheckedBases.count(t->name_) != 0)
        bytes += timesSaturated(made, kNameSlotBytes + (held ? 0 : kStringBytes + name));
      if (held) {
        bytes += timesSaturated(
            made, kTransitionBytes + name + stringBytes(rateBound(*t, plan, colours, suffixes)));
      } else {
        bytes += timesSaturated(made, kStreamedTransitionBytes);
        work = std::max(work, timesSaturated(made, kBindingBytes));
      }
      // At most one arc per term and evaluation: a term of an "all" is
      // evaluated for every binding, any other for every transition made.
      auto addArcs = [&](auto const& records) {
        for (auto const& r : records)
          for (auto const& term : r.terms_) {
            std::uint64_t const n = containsKind(term.color, Symbol::ALL) ? bindings : made;
            auto const s = suffixes.find(r.place_);
            std::uint64_t const name = r.place_.size() + (s == suffixes.end() ? 0 : s->second);
            arcs = std::min(arcs + n, std::numeric_limits<std::uint64_t>::max() / 2);
            if (held)
              bytes += timesSaturated(
                  n, kArcBytes + stringBytes(name) +
                         stringBytes(term.multiplicity.type_ == Symbol::NONE
                                         ? 1
                                         : textBound(term.multiplicity, env_, evalTransitions)));
          }
      };
      addArcs(plan.conditions);
      addArcs(plan.updates);
      // The arcs every binding surely makes: the limit of arcs, which is
      // checked as they are made, is refused now when they pass it.
      std::uint64_t const sure = sureArcs(plan);
      if (sure != 0 && timesSaturated(made, sure) > limit_ - std::min(limit_, sureMade)) {
        std::string text = "transition " + t->name_ + " makes at least " +
                           std::to_string(timesSaturated(made, sure)) + " arcs (" +
                           std::to_string(made) + " transitions of " + std::to_string(sure) +
                           (sure == 1 ? " arc" : " arcs") + "), more than the limit of " +
                           std::to_string(limit_) + " arcs";
        if (sureMade > 0) text += " with the " + std::to_string(sureMade) + " arcs before it";
        throw quor::exc::Exc(QUOR_ORIGIN, text);
      }
      sureMade += timesSaturated(made, sure);
    }
  // A sink's writer holds its buffers and a few words per place.
  if (sink_ != nullptr)
    bytes += work + kStreamBaseBytes + timesSaturated(places, kStreamedPlaceBytes);
  // The limits of places and arcs apply as they are made: the counts here
  // are upper bounds, and a place is refused before its colours are listed.
  std::uint64_t const memory = memory_ != 0 ? memory_ : quor::aux::availableMemory();
  if (memory != 0 && bytes > memory)
    throw quor::exc::Exc(
        QUOR_ORIGIN, "the unfolded net needs about " + quor::aux::byteFigure(bytes) + " (" +
                         std::to_string(places) + " places, " + std::to_string(transitions) +
                         " transitions, up to " + std::to_string(arcs) + " arcs), more than the " +
                         quor::aux::byteFigure(memory) + " of memory available");
}

namespace {

// The text without its white space.
std::string withoutSpace(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return std::isspace(c, std::locale::classic()); }),
             text.end());
  return text;
}

// Whether every "all" variable has its first value: the colours of an
// "all" belong to one transition, which is made at that binding together
// with the arcs of all of them.
inline bool firstOfAlls(transition_work const& work) {
  for (std::size_t k = 0; k < work.allSlots.size(); ++k)
    if (work.ctx.value(work.allSlots[k]) != work.allFirst[k]) return false;
  return true;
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
        for (std::string const& member : ctx.env().getStringVarColorset(ctx.name(slot)).strings())
          cache.push_back("_" + member);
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
  for (auto const& s : work.subtractions) {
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
std::pair<int, int> net_unfolder<GuardRep>::unfoldTransition(
    std::shared_ptr<qa::Transition> transition, bool evalTransitions) {
  if (!transition) return {0, 0};
  qa::Transition const& coloured = *transition;
  std::string const& base = coloured.name_;
  if (logging()) logLine("trans: ", base);
  transition_plan prepared;
  prepareTransition(coloured, prepared);
  GuardRep rep(prepared.guards, env_, prepared.variables, false);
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
  transition_work work(env_);
  planRecords(prepared, rep.vars_, bindings, work);
  compileRate(withoutSpace(coloured.function_), placeColorsets_, work.rate);
  bool const checkNames = namesMayRepeat(base, work);

  int transitions = 0, arcs = 0;
  std::uint64_t walked = 0;
  while (rep.next() != nullptr) {
    if ((++walked & 4095) == 0) quor::aux::pollStop(QUOR_ORIGIN);
    for (std::size_t i = 0; i < work.ctx.size(); ++i) work.ctx.set(i, rep.bindingValueAt(i));
    if (!firstOfAlls(work)) continue;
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
void net_unfolder<GuardRep>::planRecords(transition_plan const& prepared,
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
}

template <class GuardRep>
bool net_unfolder<GuardRep>::namesMayRepeat(std::string const& base,
                                            transition_work const& work) const {
  // Within one coloured transition, names repeat only when a string value
  // holds "_" ("a_b" then "c" against "a" then "b_c").
  bool checkNames = nameCheckedBases_.count(base) != 0;
  for (std::size_t slot : work.nameSlots) {
    if (work.ctx.isInt(slot)) continue;
    for (std::string const& member : env_.getStringVarColorset(work.ctx.name(slot)).strings())
      checkNames = checkNames || member.find('_') != std::string::npos;
  }
  return checkNames;
}

template <class GuardRep>
void net_unfolder<GuardRep>::evaluateTerms(transition_work& work, bool evalTransitions) {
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
  // variable fastest.
  std::vector<std::size_t> at(work.allSlots.size(), 0);
  std::uint64_t walked = 0;
  for (;;) {
    if ((++walked & 0xFFF) == 0) quor::aux::pollStop(QUOR_ORIGIN);
    std::size_t k = at.size();
    while (k > 0 && ++at[k - 1] == work.allValues[k - 1].size()) {
      at[k - 1] = 0;
      --k;
    }
    if (k == 0) break;
    for (std::size_t j = 0; j < at.size(); ++j) ctx.set(work.allSlots[j], work.allValues[j][at[j]]);
    termId = 0;
    for (std::size_t r = 0; r < work.records.size(); ++r)
      for (term_plan& t : work.records[r].terms) {
        if (t.hasAll) evaluateTerm(work, r, t, termId, evalTransitions);
        ++termId;
      }
  }
  for (std::size_t j = 0; j < work.allSlots.size(); ++j)
    ctx.set(work.allSlots[j], work.allFirst[j]);
}

template <class GuardRep>
void net_unfolder<GuardRep>::evaluateTerm(transition_work& work, std::size_t recordIndex,
                                          term_plan& t, std::size_t termId, bool evalTransitions) {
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
    t.colour.render(ctx, placeName);
    if (logs) logLine(r.condition ? "condition: " : "update: ", placeName, t.logTail);
    UnfoldedPlace* found = unfoldedPlaces_.find(placeName);
    return found != nullptr && found->colouredName == r.place ? found : nullptr;
  };
  // The log shows every term evaluated, so it takes the long way.
  UnfoldedPlace* const p = logs ? placeOf() : t.place.getCombined(ctx, placeOf);
  if (p == nullptr) return;
  if (t.hasGuard &&
      !t.guard.get(ctx, [&] { return static_cast<char>(guardHolds(t.term->guard, env_)); }))
    return;
  std::string const& w =
      t.hasWeight ? t.weight.get(ctx,
                                 [&] {
                                   return weightText(t.term->multiplicity, env_, evalTransitions,
                                                     p->place->name_.substr(r.place->size()));
                                 })
                  : t.fixedWeight;
  if (t.hasAll && !work.seen.insert({termId, p}).second) return;
  int const record = static_cast<int>(recordIndex);
  if (t.subtracted)
    work.subtractions.push_back({p, w, record});
  else
    (r.condition ? work.conditions : work.updates).add(p, r.kind, w);
}

template <class GuardRep>
void net_unfolder<GuardRep>::emitTransition(qa::Transition const& coloured, transition_work& work,
                                            std::string const& function, std::size_t count,
                                            bool checkNames) {
  std::string const& name = work.name;
  if (count > limit_ - std::min(limit_, arcsMade_))
    throw quor::exc::Exc(QUOR_ORIGIN, "transition " + name + " takes the unfolded net past " +
                                          "the limit of " + std::to_string(limit_) + " arcs");
  arcsMade_ += count;
  ++transitionsMade_;

  auto t = std::make_shared<qa::Transition>(coloured.type_, name, "", new qa::ConditionList,
                                            new qa::UpdateList, function);
  t->reversible_ = coloured.reversible_;
  addArcs(work, *t);
  // The unfolder keeps the names itself (the builder's table would hold
  // a copy of every name): a name made twice, by two coloured
  // transitions or by two bindings, is refused.
  if (checkNames) {
    std::string const* named = &t->name_;
    if (sink_ != nullptr) {
      // The transition goes to the sink; its name stays for the check of
      // later ones.
      if (unfoldedTransitions_.find(name) != nullptr)
        throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + name);
      namedTransitions_.push_back(name);
      named = &namedTransitions_.back();
    }
    if (!unfoldedTransitions_.insert(named))
      throw quor::exc::ParseExc(QUOR_ORIGIN, "non unique identifier: " + name);
  }
  if (sink_ == nullptr)
    netBuilder_.appendTransition(std::move(t));
  else
    sink_->transition(*t);
}

template <class GuardRep>
void net_unfolder<GuardRep>::addArcs(transition_work const& work, qa::Transition& transition) {
  // Arcs of a net that is kept are shared among its transitions (the
  // builder's); those of a transition handed to a sink go with it.
  for (arc_table::arc const& a : work.conditions.arcs()) {
    if (a.removed) continue;
    auto const kind = static_cast<qa::CondType>(a.kind);
    if (sink_ != nullptr) {
      auto c = std::make_shared<qa::Condition>();
      c->type_ = kind;
      c->place_ = a.place->place->name_;
      c->value_ = a.value;
      transition.conditions_->push_back(std::move(c));
    } else {
      transition.conditions_->push_back(
          netBuilder_.makeCondition(a.place->place->name_, a.value, kind));
    }
    ++a.place->connected;
  }
  for (arc_table::arc const& a : work.updates.arcs()) {
    if (a.removed) continue;
    auto const kind = static_cast<qa::UpdateType>(a.kind);
    transition.updates_->push_back(
        sink_ != nullptr ? qa::makeUpdate(a.place->place->name_, a.value, kind)
                         : netBuilder_.makeUpdate(a.place->place->name_, a.value, kind));
    ++a.place->connected;
  }
}

template class net_unfolder<idd_guard_representation>;

}  // namespace quor::unfolding
