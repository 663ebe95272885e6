#pragma once
// The interface through which every reader and the unfolder fill a net, and
// the net builder that assembles a quor::andl::Net with unique names.

#include <quor/andl/net.h>
#include <quor/auxi/name_hash.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quor::misc {

// Maps a constant group to the name of the value set selected for it.
using environment = std::map<std::string, std::string>;

}  // namespace quor::misc

namespace quor::andl {

// An update as a reader holds it before it is made: views of its place's
// name and of its value, and its kind (ASSIGN, INCREASE or DECREASE).
struct UpdateText {
  std::string_view place;
  std::string_view value;
  UpdateType type;
};

// Readers call setType and setName from the net header and each add
// operation when its element is complete. Value sets are registered in the
// order the text declares them, so that their positions index the values_ of
// the constants. The base class keeps the value-set and constant-group
// bookkeeping the text formats share.
class builder {
 public:
  // Registers the group "all".
  builder();
  virtual ~builder();

  virtual void reset() = 0;
  virtual void setName(std::string name) = 0;
  virtual void setType(NetType type) = 0;
  virtual void addFunction(std::shared_ptr<Function> f) = 0;
  virtual void addConstant(std::shared_ptr<Constant> c) = 0;
  virtual void addObserver(std::shared_ptr<Observer> o) = 0;
  virtual void addPlace(std::shared_ptr<Place> p) = 0;
  virtual void addTransition(std::shared_ptr<Transition> t) = 0;
  virtual void addCoarse(std::shared_ptr<Coarse> c) = 0;
  // The new position is the number of names registered before; a repeated
  // name keeps its first position but is listed again.
  virtual void registerValueSet(std::string name);
  // 0 for a name never registered.
  virtual int getValueSetPosition(std::string name);
  virtual void registerGroup(std::string name);
  virtual std::string lastRegisteredGroup() const;
  virtual void addColorset(std::shared_ptr<Colorset> c) = 0;
  virtual void addVariable(std::shared_ptr<Variable> v) = 0;
  virtual void addColorFunction(std::shared_ptr<ColorFunction> f) = 0;
  virtual void registerEnvironmentValue(std::string name, std::string value);
  virtual void setEnvironment(quor::misc::environment const& env);
  // Arc factories for readers that append arcs to a transition already
  // added (the arcs of PNML come after their transitions). Here a new arc;
  // a net builder hands out the equal arc it holds already. `type` of an
  // update is ASSIGN, INCREASE or DECREASE.
  virtual std::shared_ptr<Update> makeUpdate(std::string place, std::string value, UpdateType type);
  virtual std::shared_ptr<Condition> makeCondition(std::string place, std::string value,
                                                   CondType type);
  // The same for readers that hold the texts as views of their input: a
  // net builder that holds the equal arc already hands it out without
  // copying them. Here makeUpdate and makeCondition of copies.
  virtual std::shared_ptr<Update> internUpdate(std::string_view place, std::string_view value,
                                               UpdateType type);
  virtual std::shared_ptr<Condition> internCondition(std::string_view place, std::string_view value,
                                                     CondType type);
  // Appends internUpdate of each of `arcs` to `list`, in order. Here one
  // call each; a net builder looks the arcs up together, so that a large
  // net's reads of its pool wait for memory once for them all, not once
  // for each.
  virtual void internUpdates(std::vector<UpdateText> const& arcs, UpdateList& list);
  // Where a reader makes the elements it adds: a net builder's
  // net's memory (Net::memory), in which a read makes them in bulk. Here
  // the default allocator: elements made with it are made one at a time,
  // as std::make_shared makes them.
  virtual net_allocator<char> memory() const;
  // Called by a reader that knows how many places and transitions it is
  // about to add: a net builder makes its tables of names that large at
  // once, rather than growing them step by step. Here nothing.
  virtual void expect(std::size_t places, std::size_t transitions);
  // Called by a reader that has read its whole text: the builder may free
  // what it keeps only to check and share what is added (its name tables,
  // its pools of arcs). Here nothing.
  virtual void readDone();

  // The value-set position selected for a constant group ("" counts as
  // "all"); 0 when nothing (or an unknown value set) is selected.
  int groupIndex(std::string group) const;
  // The constant's value for the selected value set; an unselected, missing
  // or empty entry falls back to the first value, no values give "".
  std::string constantValue(std::shared_ptr<Constant> c) const;

 protected:
  std::map<std::string, std::int32_t> valueSetPositions_;
  std::vector<std::string> valueSetNames_;
  quor::misc::environment environment_;
  std::set<std::string> groups_;
  std::string lastGroup_;
};

// Assembles a Net. Places, transitions, coarse nodes, constants, functions,
// colour sets and colour functions have separate name spaces, each refusing
// a second element of the same name (a constant is one name whatever its
// group: expressions name it without one, and its values for the value sets
// are one entry; of two definitions of a function or colour set, each user
// would take another one); a coarse member
// may be assigned to one coarse node only (keyed by the member's name alone).
// Refusals are quor::exc::ParseExc and add nothing. Nothing ever resets the
// builder: a second reader run adds to the same net and tables.
//
// A transition's conditions and updates are interned when it is added: an
// arc equal to one an earlier transition holds (same kind, place and value;
// for updates also the operator) is replaced by that earlier object, so the
// net stores each distinct arc once. An arc appended to a transition after
// it was added is shared only when makeUpdate or makeCondition made it.
class simple_net_builder : public builder {
 public:
  // Creates the net with an empty name and all lists allocated and empty.
  simple_net_builder();
  ~simple_net_builder() override;

  void reset() override;
  void setName(std::string name) override;
  void setType(NetType type) override;
  void addFunction(std::shared_ptr<Function> f) override;
  void addConstant(std::shared_ptr<Constant> c) override;
  void addObserver(std::shared_ptr<Observer> o) override;
  void addPlace(std::shared_ptr<Place> p) override;
  void addTransition(std::shared_ptr<Transition> t) override;
  void addCoarse(std::shared_ptr<Coarse> c) override;
  void registerValueSet(std::string name) override;
  void addColorset(std::shared_ptr<Colorset> c) override;
  void addVariable(std::shared_ptr<Variable> v) override;
  void addColorFunction(std::shared_ptr<ColorFunction> f) override;
  // Interned: equal calls give the same object.
  std::shared_ptr<Update> makeUpdate(std::string place, std::string value,
                                     UpdateType type) override;
  std::shared_ptr<Condition> makeCondition(std::string place, std::string value,
                                           CondType type) override;
  std::shared_ptr<Update> internUpdate(std::string_view place, std::string_view value,
                                       UpdateType type) override;
  std::shared_ptr<Condition> internCondition(std::string_view place, std::string_view value,
                                             CondType type) override;
  void internUpdates(std::vector<UpdateText> const& arcs, UpdateList& list) override;
  void expect(std::size_t places, std::size_t transitions) override;
  // The net's memory.
  net_allocator<char> memory() const override;
  // Frees the tables of places and transitions by name and the pools of
  // arcs, which hold a slot per element and arc of the net. A later add
  // enters the places and transitions of the net again before it checks a
  // name; arcs added later are shared only with one another.
  void readDone() override;

  // Unchecked appends, for callers that make many elements and guarantee
  // their names themselves (the unfolder). Contract: the caller guarantees
  // that no other place (transition) of the net bears the name of the
  // appended one, whether added before or after, checked or not; the append
  // does not detect a broken promise, which leaves two elements of one name
  // in the net. The element goes to the end of the net's list (the
  // transition's arcs interned as by addTransition) without a look-up. Its
  // name is entered in the name table when a checked add or addCoarse runs
  // later (which then refuses a repeated name as usual), so a caller that
  // never mixes the two pays for no table.
  void appendPlace(std::shared_ptr<Place> p);
  void appendTransition(std::shared_ptr<Transition> t);

  // The net being built; the same net on every call, also while reading goes
  // on and after it failed.
  std::shared_ptr<Net> get() const;

 private:
  // A set of shared elements found by a key that views each (its name; an
  // arc's kind, place and value): open addressing in one array of the
  // element and the hash of its key, so that millions of elements cost no
  // allocation each. The keys of the elements do not change (net.h).
  template <class T>
  class element_set {
   public:
    // The element of hash `hash` that `equal` accepts, or null.
    template <class Equal>
    std::shared_ptr<T> const* find(std::uint64_t hash, Equal const& equal) const {
      if (slots_.empty()) return nullptr;
      std::size_t const mask = slots_.size() - 1;
      [[maybe_unused]] std::size_t probes = 0;
      for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        assert(probes++ < slots_.size() && "a probe that visits every slot finds no end");
        Slot const& s = slots_[i];
        if (!s.element) return nullptr;
        if (s.hash == hash && equal(*s.element)) return &s.element;
      }
    }
    // Asks for the slot where a look-up of `hash` starts, ahead of it.
    void prefetchSlot(std::uint64_t hash) const {
      if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    // Asks for the first element of hash `hash`, which the look-up of
    // `hash` will compare, ahead of it.
    void prefetchMatch(std::uint64_t hash) const {
      if (slots_.empty()) return;
      std::size_t const mask = slots_.size() - 1;
      for (std::size_t i = hash & mask; slots_[i].element; i = (i + 1) & mask) {
        if (slots_[i].hash == hash) {
          __builtin_prefetch(slots_[i].element.get());
          return;
        }
      }
    }
    // The element of `element`'s slot; `element`, of hash `hash`, must
    // equal none of the set.
    std::shared_ptr<T> const& insertNew(std::shared_ptr<T> element, std::uint64_t hash) {
      if (4 * (size_ + 1) > 3 * slots_.size()) grow(std::max<std::size_t>(16, 2 * slots_.size()));
      ++size_;
      Slot& s = freeSlot(hash);
      s.element = std::move(element);
      s.hash = hash;
      return s.element;
    }

    // Room for `more` elements besides those held, without growing.
    void reserve(std::size_t more) {
      std::size_t slots = std::max<std::size_t>(16, slots_.size());
      while (4 * (size_ + more) > 3 * slots) slots *= 2;
      if (slots > slots_.size()) grow(slots);
    }
    element_set() = default;
    element_set(element_set&&) = default;
    element_set& operator=(element_set&& other) noexcept {
      release();
      slots_ = std::move(other.slots_);
      size_ = other.size_;
      other.size_ = 0;
      return *this;
    }
    ~element_set() { release(); }

   private:
    struct Slot {
      std::shared_ptr<T> element;
      std::uint64_t hash = 0;
    };
    // Lets go of the elements, in the order of the slots, which is no order
    // in memory: each is asked for some slots ahead, so that the waits for
    // the elements (their counts) of a large table overlap.
    void release() noexcept {
      constexpr std::size_t kAhead = 8;
      std::size_t const n = slots_.size();
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n && slots_[i + kAhead].element)
          __builtin_prefetch(slots_[i + kAhead].element.get());
        slots_[i].element.reset();
      }
      slots_.clear();
      slots_.shrink_to_fit();
      size_ = 0;
    }
    Slot& freeSlot(std::uint64_t hash) {
      std::size_t const mask = slots_.size() - 1;
      std::size_t i = hash & mask;
      [[maybe_unused]] std::size_t probes = 0;
      while (slots_[i].element) {
        assert(probes++ < slots_.size() && "a probe that visits every slot finds no free one");
        i = (i + 1) & mask;
      }
      return slots_[i];
    }
    // A table of a size other than a power of two would probe only some of
    // its slots, and a look-up could go round them for ever: the checks
    // above and here make such a fault fail at once in a checked build.
    void grow(std::size_t slots) {
      assert(slots != 0 && (slots & (slots - 1)) == 0 && "a table of 2^k slots");
      std::vector<Slot> old(slots);
      old.swap(slots_);
      for (Slot& s : old)
        if (s.element) freeSlot(s.hash) = std::move(s);
    }
    std::vector<Slot> slots_;  // empty or a power of two
    std::size_t size_ = 0;
  };

  // Places and transitions by name.
  template <class T>
  static std::shared_ptr<T> const* findNamed(element_set<T> const& set, std::string_view name);
  template <class T>
  static bool enterNamed(element_set<T>& set, std::shared_ptr<T> const& element);

  // The arc of the pool equal to `arc`, which is entered there if none
  // is; the address remembered as recent.
  std::shared_ptr<Update> const& intern(std::shared_ptr<Update> const& arc);
  std::shared_ptr<Condition> const& intern(std::shared_ptr<Condition> const& arc);
  // internUpdate of an arc whose hash (arcHash) is known.
  std::shared_ptr<Update> internHashedUpdate(std::string_view place, std::string_view value,
                                             UpdateType type, std::uint64_t hash);
  void internArcs(Transition& t);
  // Enters the elements appended unchecked since the last call in the name
  // tables, so that checked adds and coarse members see them.
  void indexAppended();

  std::shared_ptr<Net> net_;
  // A place or transition is entered by its name, which does not change
  // once added (net.h).
  element_set<Place> placesByName_;
  element_set<Transition> transitionsByName_;
  std::unordered_map<std::string, std::shared_ptr<Coarse>, quor::aux::NameHash> coarseByName_;
  std::unordered_set<std::string, quor::aux::NameHash> constantNames_;
  std::unordered_set<std::string, quor::aux::NameHash> functionNames_;
  std::unordered_set<std::string, quor::aux::NameHash> colorsetNames_;
  std::unordered_set<std::string, quor::aux::NameHash> colorFunctionNames_;
  std::unordered_map<std::string, std::string, quor::aux::NameHash> coarseOfMember_;
  // Every distinct arc of the net once, by kind, place and value (for
  // updates also the operator).
  element_set<Condition> conditionPool_;
  element_set<Update> updatePool_;
  // Arcs the pools handed out lately, by address: a transition whose arcs
  // a reader took from internUpdate or internCondition finds them here
  // without hashing their texts again. An entry is always an arc of a pool,
  // which keeps it alive, so an address found here is a pooled arc.
  std::vector<void const*> recentUpdates_;
  std::vector<void const*> recentConditions_;
  // Places and transitions at the end of the net's lists that were appended
  // unchecked and are not in the name tables yet.
  std::size_t unindexedPlaces_ = 0;
  std::size_t unindexedTransitions_ = 0;
};

// Adds a definition that a reader found on `line` of its text through `b`.
// A refusal (a second definition of the name) is thrown on with that line:
// "non unique identifier: N (constant on the line 5)", "... (function on the
// line 5)", "(colour set ...)", "(colour function ...)", the builder's origin
// kept. A constant or function keeps the line as its line_.
void addConstantAt(builder& b, std::shared_ptr<Constant> c, int line);
void addFunctionAt(builder& b, std::shared_ptr<Function> f, int line);
void addColorsetAt(builder& b, std::shared_ptr<Colorset> c, int line);
void addColorFunctionAt(builder& b, std::shared_ptr<ColorFunction> f, int line);

}  // namespace quor::andl
