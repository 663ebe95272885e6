#pragma once
// The in-memory Petri net, uncoloured or coloured, and its elements.
//
// Every reader fills a Net through a builder (quor/andl/andl_builder.h), the
// unfolder builds its result in one, and every writer reads one. The model is
// a plain aggregate with public fields; markings, rates, guards, arc values,
// constant values and function bodies are kept as text.
//
// Ownership: a Net owns its element lists and its value-set list (one owner);
// the elements themselves are shared (std::shared_ptr) and may also be held by
// a builder's name tables. A Transition owns its condition and update lists.
// Every list keeps insertion order, which is also the order writers emit.
// A list pointer may be null; counting code treats a null list as empty and
// skips null entries, other users expect the lists to exist.
//
// Elements are values once built. A net builder may let equal conditions or
// equal updates (same kind, place and value) of different transitions be one
// shared object, and its name tables refer to the names of the places and
// transitions it holds. So once an element has been handed to a builder,
// nothing changes it in place: not an arc (replace the list entry with a new
// one instead), not the name of a place or transition.

#include <quor/andl/net_memory.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quor::colexpr {
class environment;
}

namespace quor::andl {

// The numeric values are part of the format: they are compared as ranges
// (0..7 uncoloured, 8..15 coloured, 8+k the counterpart of k) and written as
// indices.
enum class NetType : std::int32_t {
  PN = 0,
  XPN = 1,
  SPN = 2,
  GSPN = 3,
  XSPN = 4,
  CPN = 5,
  HPN = 6,
  TPN = 7,
  COLPN = 8,
  COLXPN = 9,
  COLSPN = 10,
  COLGSPN = 11,
  COLXSPN = 12,
  COLCPN = 13,
  COLHPN = 14,
  COLTPN = 15,
};

// The uncoloured classes PN to TPN (0 to 7) and their coloured counterparts
// COLPN to COLTPN (8 to 15); a value outside 0 to 15 is neither.
constexpr bool isUncoloured(NetType t) {
  return static_cast<std::int32_t>(t) >= 0 && static_cast<std::int32_t>(t) <= 7;
}
constexpr bool isColoured(NetType t) {
  return static_cast<std::int32_t>(t) >= 8 && static_cast<std::int32_t>(t) <= 15;
}
// The class of a coloured class's unfolding (COLSPN: SPN); any other as it is.
constexpr NetType uncolouredOf(NetType t) {
  return isColoured(t) ? static_cast<NetType>(static_cast<std::int32_t>(t) - 8) : t;
}
// The keyword that names a class in ANDL and CANDL ("spn", "colspn");
// null for a value that is no class.
constexpr char const* classKeyword(NetType t) {
  constexpr char const* kKeywords[] = {"pn",      "xpn",    "spn",    "gspn",   "xspn",   "cpn",
                                       "hpn",     "tpn",    "colpn",  "colxpn", "colspn", "colgspn",
                                       "colxspn", "colcpn", "colhpn", "coltpn"};
  return isUncoloured(t) || isColoured(t) ? kKeywords[static_cast<std::int32_t>(t)] : nullptr;
}

enum class PlType : std::int32_t { NONE = 0, DISCRETE = 1, CONTINUOUS = 2 };

enum class TrType : std::int32_t {
  NONE = 0,
  STOCHASTIC = 1,
  IMMEDIATE = 2,
  SCHEDULED = 3,
  DETERMINISTIC = 4,
  CONTINUOUS = 5,
};

// 3 is deliberately no condition kind; the text writers reject it.
enum class CondType : std::int32_t { NONE = 0, EQUAL = 1, LESS = 2, GREATER_EQUAL = 4 };

// UNSET is the kind of an update whose operator is not known yet; it never
// leaves a reader and the writers reject it.
enum class UpdateType : std::int32_t { ASSIGN = 0, INCREASE = 1, DECREASE = 2, UNSET = 3 };

enum class ObserverType : std::int32_t { PLACE = 0, TRANSITION = 1, UNSET = 2 };

enum class CoarseType : std::int32_t { PLACE = 0, TRANSITION = 1, UNSET = 2 };

enum class ConstantType : std::int32_t { INT = 0, DOUBLE = 1 };

enum class ColorsetType : std::int32_t { DOT = 0, INT = 1, ENUM = 2, STRING = 3 };

struct Place {
  PlType type_ = PlType::NONE;
  bool fixed_ = false;
  std::string name_;
  std::string marking_;
  std::string colorset_;  // colour-set name in coloured nets, empty otherwise
};

// A test arc of a transition on a place.
struct Condition {
  CondType type_ = CondType::NONE;
  std::string place_;
  std::string value_;
};

// An ordinary arc: what firing does to a place. op_ is '=' for ASSIGN, '+'
// for INCREASE, '-' for DECREASE and always matches type_ once the kind is
// known.
struct Update {
  UpdateType type_ = UpdateType::UNSET;
  std::string place_;
  std::string value_;
  char op_ = '\0';
};

// The operator character of an update of a known kind (ASSIGN, INCREASE
// or DECREASE): '=', '+' or '-'; none for UNSET. Inline: the unfolder sets
// it on every arc it hands to a writer.
inline char updateOperator(UpdateType type) {
  return type == UpdateType::INCREASE   ? '+'
         : type == UpdateType::DECREASE ? '-'
         : type == UpdateType::ASSIGN   ? '='
                                        : '\0';
}

// A new update of a known kind (ASSIGN, INCREASE or DECREASE) with its
// operator character.
std::shared_ptr<Update> makeUpdate(std::string place, std::string value, UpdateType type);

// The lists of elements and arcs: plain std::lists of shared elements, so
// that any caller's std::list<std::shared_ptr<T>> is one. The elements may
// still be made in a net's memory (Net::make); the list nodes are not.
template <class T>
using ElementList = std::list<std::shared_ptr<T>>;

using ConditionList = ElementList<Condition>;
using UpdateList = ElementList<Update>;

struct Transition {
  TrType type_ = TrType::NONE;
  bool reversible_ = false;
  std::string name_;
  std::string guard_;                          // coloured nets only
  std::unique_ptr<ConditionList> conditions_;  // may be null
  std::unique_ptr<UpdateList> updates_;        // may be null
  std::string function_;                       // rate or firing function

  Transition() = default;
  // Takes ownership of both lists; either may be null.
  Transition(TrType type, std::string const& name, std::string const& guard,
             std::list<std::shared_ptr<Condition>>* conditions,
             std::list<std::shared_ptr<Update>>* updates, std::string const& function);

  // Appends an update with the operator character of `type`. The transition
  // must have an update list; `type` is ASSIGN, INCREASE or DECREASE.
  void addUpdate(std::string place, std::string value, UpdateType type);
};

struct Constant {
  ConstantType type_ = ConstantType::INT;
  std::string name_;
  std::string group_;                // the empty group counts as "all"
  std::vector<std::string> values_;  // one text per value set, by position
  int line_ = 0;                     // of its definition in the text read; 0: unknown
};

// A net-level function definition.
struct Function {
  std::string name_;
  std::string params_;  // parameter names separated by ","
  std::string body_;
  int line_ = 0;  // of its definition in the text read; 0: unknown
};

struct Observer {
  ObserverType type_ = ObserverType::UNSET;
  std::string name_;
  std::string function_;
};

// A hierarchy node grouping places, transitions or other coarse nodes.
struct Coarse {
  CoarseType type_ = CoarseType::UNSET;
  std::string name_;
  std::vector<std::string> members_;

  Coarse() = default;
  Coarse(CoarseType type, std::string const& name, std::vector<std::string> const& members);
};

struct Colorset {
  std::string name_;
  std::string definition_;
  ColorsetType type_ = ColorsetType::DOT;
  bool cyclic_ = true;

  Colorset() = default;
  Colorset(std::string const& name, std::string const& definition, ColorsetType const& type);
};

struct Variable {
  std::string name_;
  std::string colorset_;
};

struct ColorFunction {
  std::string name_;
  std::string ret_;  // result colour set
  // One (colour-set name, parameter name) pair per parameter, in order.
  std::vector<std::pair<std::string, std::string>> params_;
  std::string body_;
};

using FunctionList = ElementList<Function>;
using ConstantList = ElementList<Constant>;
using ColorsetList = ElementList<Colorset>;
using VariableList = ElementList<Variable>;
using ColorFunctionList = ElementList<ColorFunction>;
using PlaceList = ElementList<Place>;
using ObserverList = ElementList<Observer>;
using TransitionList = ElementList<Transition>;
using CoarseList = ElementList<Coarse>;
using ValueSetList = std::vector<std::string>;

struct Net {
 private:
  // The memory the net's elements are made in (make below).
  net_allocator<char> memory_;

 public:
  NetType type_ = NetType::PN;  // set by the builder's setType
  std::string name_;
  std::unique_ptr<FunctionList> functions_;
  std::unique_ptr<ConstantList> constants_;
  std::unique_ptr<ColorsetList> colorsets_;
  std::unique_ptr<VariableList> variables_;
  std::unique_ptr<ColorFunctionList> colorFunctions_;
  std::unique_ptr<PlaceList> places_;
  std::unique_ptr<ObserverList> observers_;
  std::unique_ptr<TransitionList> transitions_;
  std::unique_ptr<CoarseList> coarse_;
  std::unique_ptr<ValueSetList> valueSets_;  // value-set names in registration order

  // A new net has all ten lists allocated and empty.
  Net();

  // An allocator of the net's memory: elements made with it
  // (std::allocate_shared, or make below) are made in bulk, and freed when
  // the net and all of them are gone.
  net_allocator<char> memory() const { return memory_; }

  // A new element made in the net's memory.
  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) const {
    return std::allocate_shared<T>(memory_, std::forward<Args>(args)...);
  }

  // Conditions plus updates over all transitions; null lists and null
  // entries count nothing.
  unsigned nrArcs() const;
};

// A functor over a net.
class net_evaluator {
 public:
  explicit net_evaluator(std::shared_ptr<Net> net) : net_(std::move(net)) {}
  virtual void operator()() = 0;
  virtual ~net_evaluator();

 protected:
  std::shared_ptr<Net> net_;
};

// A check of a coloured net against the environment of its colour
// expressions. It checks nothing yet: running it only announces itself.
class net_checker : public net_evaluator {
 public:
  // `env` is not owned and must outlive the checker.
  net_checker(std::shared_ptr<Net> net, quor::colexpr::environment const& env)
      : net_evaluator(std::move(net)), environment_(env) {}
  ~net_checker() override;

  // Writes "checking the net!" and a line end on standard output.
  void operator()() override;

 protected:
  quor::colexpr::environment const& environment_;
};

}  // namespace quor::andl
