#pragma once
// Calls of colour functions that inlining leaves in an expression
// (col_expr_function_instantiator::keepLargeCalls) mean what the inlined
// call means: they are typed as the inlined body is typed (call_typing)
// and valued per binding as the inlined body is valued (kept_calls::value).
//
// Typing: the body is typed once per function and argument types, its
// parameters standing for elements of their arguments' types, so that a
// chain whose levels call the one below twice is typed in its depth.
//
// Values: a call whose arguments were simplified to values is looked up by
// its function and those values (call_key). A call met first is valued by
// simplifying its function's parsed body with the parameters bound to the
// argument values: no copy of the body is made, and the calls in the body
// are valued the same way, each distinct one once while it is kept.
//
// Integer arithmetic that leaves int stays a tree, as the colour
// evaluation leaves it, and no colour is such a tree; but a value that
// crosses a call, as its result or as an argument, is folded by value to
// one small tree of its exact value (kept_calls::pastInt), never to a
// number, so that a chain of calls whose values leave int costs its depth
// rather than a tree that grows with every level.
//
// Which calls are kept (keepsCall) is read from each function's shape
// (call_shape), and the calls inlined are folded once per tree as written
// (folded_calls).
//
// Errors: quor::exc::Exc for a call nested in calls deeper than kMaxDepth
// (a walk of either kind recurses once per level), for a call in a body
// whose number of arguments its colour function does not take, and for a
// colour function whose inlining would never end; what simplifying the
// body throws passes through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <quor/auxi/name_hash.h>
#include <quor/colexpr/colexpr_node.h>
#include <quor/colexpr/env/element_descriptor.h>
#include <quor/colexpr/env/environment.h>

namespace quor::colexpr {

class descriptor_generator;
class function_instantiator;

// The key of a call in every table of calls (the calls folded, typed and
// valued): its function and its arguments laid out as bytes, compared byte
// for byte and hashed with the name hash (quor::aux::NameHash), so that no
// input can make calls that share a bucket. A tree is laid out node by
// node (kind, number of children, value, text), so that two calls have one
// key exactly when they are the same tree; each text with its length, so
// that no two lists of texts run together.
class call_key {
 public:
  call_key() = default;
  // A key that starts with the function's name.
  explicit call_key(std::string_view function) { text(function); }
  // A key of `size` bytes that its table lays out itself, through
  // data(), in a layout of its own that tells its keys apart (a
  // function's index and fixed-size values): made for every call taken,
  // in place.
  explicit call_key(std::size_t size) : bytes_(size, '\0') {}
  char* data() {
    hashed_ = false;
    return bytes_.data();
  }

  void text(std::string_view t) {
    word(t.size());
    bytes_.append(t.data(), t.size());
  }
  // A number, in as few bytes as its size needs.
  void word(std::uint64_t w);
  // Lays out the tree node by node and answers its nodes; `most` + 1, the
  // key left as it was, for a tree of more than `most` nodes (whose walk
  // stops there).
  std::uint64_t tree(colexpr_node const& tree, std::uint64_t most = ~std::uint64_t{0} - 1);

  bool empty() const { return bytes_.empty(); }
  std::string_view bytes() const { return bytes_; }
  friend bool operator==(call_key const& a, call_key const& b) { return a.bytes_ == b.bytes_; }

  // Kept with the key once worked out: a call missed is looked up and
  // then kept under one hash.
  struct hash {
    std::size_t operator()(call_key const& k) const {
      if (!k.hashed_) {
        k.hash_ = quor::aux::NameHash()(k.bytes_);
        k.hashed_ = true;
      }
      return k.hash_;
    }
  };

 private:
  std::string bytes_;
  mutable std::size_t hash_ = 0;
  mutable bool hashed_ = false;
};

}  // namespace quor::colexpr

#if defined(__GLIBCXX__)
// As for quor::aux::NameHash: a table of calls keeps each key's hash beside
// it, so that a look-up compares the bytes of the keys of its hash alone
// and growing the table hashes no key again.
template <>
struct std::__is_fast_hash<quor::colexpr::call_key::hash> : std::false_type {};
#endif

namespace quor::colexpr {

template <class V>
using call_table = std::unordered_map<call_key, V, call_key::hash>;

// The nodes inlining a call of a colour function makes, as a function of
// its arguments: `own` nodes and `perUse[i]` copies of argument i
// (saturated at the top of uint64_t); at most how many distinct calls
// folding it with values inlines (a call and those its body makes, equal
// calls in a body once); and whether the call's value depends on its
// arguments' values alone (see keepsCall).
struct call_shape {
  std::uint64_t own = 0;
  std::vector<std::uint64_t> perUse;
  std::uint64_t distinct = 1;
  bool byValue = true;
  // The deepest nesting of colour-function calls inlining it meets, the
  // call itself counted.
  std::size_t depth = 1;
  // The nodes of the bodies of its distinct calls (as `distinct` counts
  // them), its own counted: the chain as written, which folding its calls
  // by value walks, against `own` and `perUse`, the tree inlining makes.
  std::uint64_t written = 0;
  // Whether it or a call it makes holds integer arithmetic, whose values
  // may leave int.
  bool arithmetic = false;
};

// The key of a call as inlining folds it: its function's name and its
// argument trees; empty for a call of more than kKeyNodes nodes, which is
// not kept (its arguments grew by inlining: keys of such calls nested in
// each other would take the square of their depth). One evaluation_tick
// per node, and the key's bytes as characters made.
inline constexpr std::uint64_t kKeyNodes = 256;
call_key callKey(colexpr_node const& call);

// The folded trees of the calls inlined, by callKey, and their nodes. A
// call is kept where its walk leaves it, pointing into the tree the walk
// is inlining, until the walk settles it into a copy of its own: the calls
// nested in one call share the copy of the outermost, so that a chain of
// calls, each nested in the next, is copied once rather than once a level.
class folded_calls {
 public:
  // A call folded: its tree and nodes, the steps its inlining and folding
  // took, and the steps a walk that takes it still owes (see oweAgain).
  // The tree lies in `own` once settled, in the walk's tree before.
  struct Folded {
    colexpr_node const* tree = nullptr;
    std::shared_ptr<colexpr_node const> own;
    std::uint64_t nodes = 0;
    std::uint64_t cost = 0;
    std::uint64_t owed = 0;
  };
  // The folded call of key `key` (callKey), or null when none is kept.
  Folded* find(call_key const& key);
  // Keeps `tree`, of `nodes` nodes, as the folded tree of the call of key
  // `key`, which took `cost` steps, unless it has more than kKeptNodes
  // nodes; forgets every call kept when they hold more than kFoldedNodes
  // nodes. Answers whether the call was kept where it lies: the walk that
  // holds `tree` must then settle or drop it before the tree changes (a
  // lone node, which folding may replace, is copied at once).
  bool keep(call_key key, colexpr_node const& tree, std::uint64_t nodes, std::uint64_t cost);
  // Whether the call of key `key` is kept where it lies, at `live`.
  bool lies(call_key const& key, colexpr_node const* live) const;
  // The call of key `key` kept at `live` takes its tree at `at` in `own`,
  // a copy of a tree that holds `live`.
  void settle(call_key const& key, colexpr_node const* live,
              std::shared_ptr<colexpr_node const> const& own, colexpr_node const* at);
  // Forgets the call of key `key` kept at `live`.
  void drop(call_key const& key, colexpr_node const* live);
  // Every call kept owes its cost again.
  void oweAgain();
  void clear();
  static constexpr std::uint64_t kFoldedNodes = std::uint64_t{1} << 16;
  // The largest folded tree kept.
  static constexpr std::uint64_t kKeptNodes = 1024;

 private:
  call_table<Folded> folded_;
  std::uint64_t nodes_ = 0;
};

// Whether `call`, met by a walk that keeps large calls outside
// multiplicities, guards and the like, is left whole: a call of a function
// whose value is its arguments' values' alone (call_shape::byValue), with
// an argument naming a variable of `env`, whose inlining makes more than
// kLargeCall nodes and either more than kHugeCall, a tree too large to make
// and copy for each element, or more than kManyCalls distinct calls as
// written: their inlined trees share no subtree, so an evaluation walks all
// of it for each binding, where folding by values meets each value once. A
// call of few distinct calls inlines to a tree of few distinct subtrees,
// which an evaluation takes once each (shared_subtrees.h): cheaper per
// binding than folding its calls, but only while the values of those
// subtrees are numbers. Integer arithmetic that leaves int stays a tree,
// and each repeat of a subtree then copies its whole value, so a chain
// whose levels use the level below k times makes values of k^depth nodes
// per binding. Such a call, one whose inlined tree outgrows its chain as
// written more than kOutgrown times (call_shape::written), is kept where
// its calls may leave int: its chain holds integer arithmetic
// (call_shape::arithmetic).
//
// A call that would be kept but nests calls kMaxCallDepth deep or deeper is
// inlined as before where its tree stays within kUnmadeCall nodes, and
// refused (quor::exc::Exc naming the function, the depth and the limit)
// where it would not: no memory holds such a tree, and making it until a
// limit of the run stops it takes seconds and gigabytes.
//
// A call of several arguments whose body is neither integer arithmetic nor
// a call, and of at most kSpreadBody nodes, is inlined one level instead
// (its calls are then kept or inlined each on its own): the integer way
// cannot value such a body, and over independent variables each binding
// would be a call of its own, simplified node by node, where the calls in
// the body, of fewer arguments, are valued once per value.
bool keepsCall(function_instantiator& calls, environment const& env, colexpr_node const& call);
inline constexpr std::uint64_t kSpreadBody = 64;
inline constexpr std::uint64_t kLargeCall = 4096;
inline constexpr std::uint64_t kHugeCall = std::uint64_t{1} << 18;
inline constexpr std::uint64_t kManyCalls = 64;
inline constexpr std::uint64_t kOutgrown = 16;
inline constexpr std::uint64_t kUnmadeCall = std::uint64_t{1} << 32;

// The kinds under which a call may be kept: the colour evaluation takes
// their operands' values, and nothing else reads them.
bool keepsBelow(Symbol::TType kind);

// Refuses (quor::exc::Exc, its message after `where` and ": ") a call in
// `tree` of a colour function with another number of arguments than the
// function has parameters: such a call is neither inlined nor kept.
void refuseWrongArities(colexpr_node const& tree, environment const& env, std::string const& where);

// The deepest nesting of colour-function calls that typing or valuing a
// kept call walks; a kept call's chain is never deeper. Each level
// recurses on the C++ stack, valued node by node some 2.5 KB a level in a
// release build (2 MB at this depth) and some 8 KB with AddressSanitizer:
// a chain this deep fits the 8 MB a process's main thread has in both.
inline constexpr std::size_t kMaxCallDepth = 800;

class call_typing {
 public:
  // Gives `call`, a call of a colour function with as many arguments as
  // it has parameters, whose arguments' descriptors are its parts, the
  // descriptor of its body with those descriptors for the parameters.
  // The calls met while typing the body share one memo.
  static void type(descriptor_generator& call, environment const& env);

 private:
  explicit call_typing(environment const& env);
  ~call_typing();
  call_typing(call_typing const&) = delete;
  call_typing& operator=(call_typing const&) = delete;

  void typeHere(descriptor_generator& call);

  environment const& env_;
  std::unique_ptr<function_instantiator> own_;
  struct Typed {
    element_descriptor descriptor;
    std::size_t nesting;
  };
  // By the function and each argument's type, guard and parts.
  call_table<Typed> typed_;
  std::size_t depth_ = 0;
};

class kept_calls {
 public:
  // `bodies` holds the parsed bodies; it owns this object.
  kept_calls(environment const& env, function_instantiator& bodies);
  kept_calls(kept_calls const&) = delete;
  kept_calls& operator=(kept_calls const&) = delete;

  // The value of `call`, a call of a colour function with as many
  // arguments as it has parameters, each simplified under the current
  // binding: its body simplified with the parameters bound to them. An
  // argument or a value of integer arithmetic that left int is the tree
  // pastInt makes of its exact value, where that value is a 64-bit
  // integer.
  colexpr_node value(colexpr_node call);

  environment const& env() const { return env_; }

  // Forgets every call kept (a body was registered anew).
  void clear();
  // Forgets the functions found by name (a function was registered, and
  // the one stored before may be gone), not the calls kept.
  void forgetFunctions();
  // Work whose steps were handed back (quor::aux::work::Rehearsal) valued
  // the calls kept so far: the next value() that takes each pays what it
  // cost, not counting the calls it took in turn, which pay their own.
  void oweAgain();

  // The nodes of the calls and values kept past which all are forgotten.
  static constexpr std::uint64_t kKeptNodes = std::uint64_t{1} << 16;

  // The deepest nesting of operators within one body that the integer
  // way below (lean_body) takes; a deeper body is simplified.
  static constexpr std::size_t kLeanNesting = 64;
  // The deepest nesting of operators and calls, all bodies of a chain
  // together, that making its lean bodies recurses through; a function
  // met deeper is simplified. A few levels of operators a call, as most
  // chains nest, fit at kMaxCallDepth calls.
  static constexpr std::size_t kLeanDepth = 4 * kMaxCallDepth;

  // The tree that stands for `v`, a value of integer arithmetic that left
  // int on its way (a step's result outside int, even where a later step
  // brings it back): (65536*65536)*q+r with v = q * 2^32 + r and r an
  // int. Its first step leaves int, so no evaluation folds it to a number,
  // and one value has one such tree. Null where q is no int (v within
  // 2^31 of the top of int64).
  static std::optional<colexpr_node> pastInt(std::int64_t v);
  // The nodes of every tree pastInt makes.
  static constexpr std::uint64_t kPastIntNodes = 7;

  // While one lives, calls are valued the general way alone, never as
  // ints: for tests that hold the two ways against each other.
  class general_only {
   public:
    general_only() { ++generalOnly_; }
    ~general_only() { --generalOnly_; }
    general_only(general_only const&) = delete;
    general_only& operator=(general_only const&) = delete;
  };

 private:
  static inline int generalOnly_ = 0;

  // A value of the integer way: the exact value, and whether a step on
  // its way left int (then the general way holds a tree, and no step
  // after makes it a number again).
  struct lean_value {
    std::int64_t value;
    bool left;
  };
  // A body of integer arithmetic (+, -, *, /, %) over its parameters,
  // integer literals and calls of such bodies, as operations on a stack of
  // values: a call of it whose arguments are integers without names (or
  // trees of pastInt) is valued without a node made per step. Its value,
  // and the steps charged for it, are the general way's exactly where no
  // step divides by zero or leaves int64; where one does, the general way
  // values the call, and the integer way charges nothing for it.
  struct lean_body {
    struct Op {
      Symbol::TType kind;  // INTEGER: push value; IDENT: push parameter value;
                           // FUNCTION_CALL: call lean_[value] with count
                           // arguments; else fold count operands
      int value;
      std::uint32_t count;
    };
    std::vector<Op> ops;
    std::size_t params = 0;
    // The steps simplifying the body takes whatever the values: a
    // generated node per node, and an evaluation step per call. The steps
    // of folding each operator depend on its operands (leanFold).
    std::uint64_t charge = 0;
  };
  // A call kept: what it cost on its own (the calls it took not
  // counted), what it still owes, and the steps a copy of its value costs
  // (kCopiedNode a node beyond the first), charged for each.
  struct Kept {
    std::uint64_t cost = 0;
    std::uint64_t owed = 0;
    std::uint64_t copied = 0;
  };
  // Valued the general way: its tree.
  struct Entry : Kept {
    colexpr_node value;
  };
  // Valued the integer way, or `general` where that way gave up, so that
  // the call goes the general way at once.
  struct LeanEntry : Kept {
    lean_value lean{0, false};
    bool general = false;
  };

  // The lean body of the function, or kNone where its body is not one;
  // `depth` is the nesting of operators and calls above it.
  std::size_t leanOf(std::string const& name, std::size_t depth);
  // Puts the values of the call's arguments on leanStack_ and answers the
  // lean body that values it; kNone, the stack as it was, where the
  // general way values it.
  std::size_t leanCall(colexpr_node const& call);
  // Takes the call of lean_[fn] with the arguments leanStack_[at ...] as
  // value() takes a call: its kept value, or its value worked out and
  // kept; false where the general way values it. The call's evaluation
  // step is its caller's.
  bool leanTake(std::size_t fn, std::size_t at, lean_value& out);
  // Runs the operations of lean_[fn] over the arguments at `at`; adds the
  // steps the general way takes for them, its calls' own not counted, to
  // `own`.
  bool leanRun(std::size_t fn, std::size_t at, lean_value& out, std::uint64_t& own);
  // The key of a call of lean_[fn] with the arguments at `at`.
  call_key leanKey(std::size_t fn, std::size_t at) const;
  // Takes the value of a call kept: charges what it still owes, and the
  // copy of its value.
  void take(Kept& kept);
  // Forgets the values kept, not the lean bodies.
  void forget();

  std::vector<lean_body> lean_;
  // By function name: the index in lean_, or kNone.
  std::unordered_map<std::string, std::size_t, quor::aux::NameHash, std::equal_to<>> leanIndex_;
  std::vector<lean_value> leanStack_;
  // Counts clear(): a body registered anew while lean bodies are made or
  // resolved forgets them under the maker's feet.
  std::uint64_t generation_ = 0;

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  environment const& env_;
  function_instantiator& bodies_;
  // The calls kept, by function name and argument trees, and those the
  // integer way valued, by lean body and argument values (leanKey).
  call_table<Entry> calls_;
  call_table<LeanEntry> leanCalls_;
  std::uint64_t nodes_ = 0;
  // The functions met since one was last registered, and their parsed
  // bodies.
  struct Resolved {
    quor::andl::ColorFunction const* function;
    colexpr_node const* body;
  };
  std::unordered_map<std::string, Resolved, quor::aux::NameHash, std::equal_to<>> resolved_;
  // The functions whose bodies' calls were checked (refuseWrongArities).
  std::unordered_set<std::string, quor::aux::NameHash, std::equal_to<>> checked_;
  std::size_t depth_ = 0;
  // The steps the calls taken inside the one being valued cost, per level.
  std::vector<std::uint64_t> nested_;
};

// The value of `call`, a call of a colour function whose arguments were
// simplified to values under the current binding (colexpr_node_generator
// meets a call kept by keepLargeCalls so): kept_calls::value through
// env.foldedCalls_ (through a function_instantiator of its own when that is
// null).
colexpr_node evaluatedCall(colexpr_node call, environment const& env);

}  // namespace quor::colexpr
