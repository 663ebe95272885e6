#pragma once
// The integer values of a net's marking and arc texts, as the PNML and LoLA
// writers need them.
//
// Construction registers the first values of the net's constants in the
// caller's registry, as written (parsed, with no name put in), so that the
// texts may name them. The net's functions are registered (as templates,
// also as written) only when a text evaluated needs them: named by the
// text, or by a definition it needs, however deep. A net may define
// thousands of long functions of which its markings and weights call one,
// and a function's graph takes some forty times the bytes of its text; the
// others stay text in the net. Every function is still parsed once at
// construction, its graph dropped at once, so that a definition that does
// not parse is refused whether or not a text calls it. A name the registry
// already holds keeps its entry (constants bound on the command line win),
// and a function wins over a constant of its name. These registrations
// stay after the object is gone.
//
// A text is parsed with the function language and computed by names
// (quor::functions::RegistryValues): each constant it needs is computed
// once, and a function only when it is called. Its value must be a whole
// number in the 32-bit signed range, which is never made of another value
// by cutting, and exact: no number written in the text or in a definition
// it uses, and none computed on the way, passes 2^53, and every decimal
// written there is the value of its double (2.9999999999999999, which
// reads as 3, is refused). Each distinct text
// is evaluated once until clear() is called.

#include <quor/andl/net.h>
#include <quor/auxi/name_hash.h>
#include <quor/auxi/work_meter.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/function_registry.h>
#include <quor/functions/parser/function_parser.h>
#include <quor/functions/registry_values.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quor::andl {

class net_values {
 public:
  // The value of one text: `ok` false when the text names an identifier that
  // is neither registered nor a template parameter, when it holds an integer
  // number above 2^53 (which double precision cannot hold exactly), when its
  // value is no whole number in the 32-bit signed range, or when it is one
  // but not exact; `problem` then says which, and for a value, which of the
  // constants and functions without parameters that the text names have no
  // such value of their own, with their texts ("(constant N =
  // 4294967297)"), or for a value that is not exact, the step that makes it
  // so and the definition it stands in ("has the value 4, computed through
  // ... (constant A = 2^53 + 3 - 2^53)").
  struct value {
    bool ok = false;
    int number = 0;
    std::string text;  // the decimal text of number
    std::string problem;
  };

  // Registers the net's constants and checks its functions (see above).
  // Errors of the function language (a text that does not parse, a bad
  // template head) pass through; what was registered before them stays.
  // The net's functions are held, not copied: the object must not outlive
  // them.
  net_values(Net const& net, quor::functions::FunctionRegistry& registry);
  net_values(net_values const&) = delete;
  net_values& operator=(net_values const&) = delete;

  // The value of `text`, evaluated on its first request since clear(). The
  // reference stays valid until clear() or the object's end. Errors of the
  // function language (a text that does not parse, a cyclic template, a
  // call with the wrong number of arguments, a failed computation) pass
  // through.
  value const& operator()(std::string const& text);

  // The same, with a refusal of the run's work meter (quor::aux::WorkExc)
  // naming the element whose text it was: `what` gives it ("Place::output
  // - marking of p"), called only then.
  template <class What>
  value const& named(std::string const& text, What const& what) {
    try {
      return (*this)(text);
    } catch (quor::aux::WorkExc const& e) {
      // limits: thrown on as a WorkExc of its own, a limit as before.
      throw quor::aux::WorkExc(QUOR_ORIGIN, what() + ": " + e.getMsg());
    }
  }

  // The error text for a value that is not ok: `what` (the element and
  // field, as "Place::output - marking_ of p"), the text, and the problem.
  static std::string failure(std::string const& what, std::string const& text, value const& v) {
    return what + " (" + text + ") " + v.problem + "!";
  }

  // Forgets the values, so that the next requests see the registry as it is.
  void clear() {
    cache_.clear();
    values_.clear();
    walked_.clear();
  }

 private:
  value evaluate(std::string const& text);
  // Registers the net's functions that `f` needs: those it names, those
  // the definitions it names name, and so on.
  void setUp(quor::functions::Function const& f);
  // Parses the net function's head and body as written; errors pass
  // through.
  void parse(Function const& f, std::unique_ptr<quor::functions::Function>& head,
             std::unique_ptr<quor::functions::Function>& body);
  // How a message names the definition of `name`: as the net writes it
  // when this object registered it ("constant N = 4294967297"), else as
  // the registry holds it.
  std::string definition(std::string const& name) const;
  // " (constant N = ..., function f() = ...)" for the constants and
  // functions without parameters that `text`, whose value is refused,
  // names and whose own values are refused too; "" when there are none.
  // `f` is `text` as parsed, with no name put in.
  std::string culprits(std::string const& text, quor::functions::Function const& f);

  quor::functions::FunctionRegistry& registry_;
  // Registers the net's functions.
  quor::functions::SIMFunctionBuilder builder_;
  // Parses a text as written, with no name put in.
  quor::functions::FunctionRegistry noNames_;
  quor::functions::SIMFunctionBuilder plainBuilder_;
  quor::functions::BisonFunctionParser plainParser_;
  quor::functions::RegistryValues values_;
  // The net's own definitions that this object registered, as the net
  // writes them ("constant N = 4294967297"), by name.
  std::unordered_map<std::string, std::string, quor::aux::NameHash> definitions_;
  std::unordered_map<std::string, value, quor::aux::NameHash> cache_;
  // The net's functions that are parsed and checked but not registered
  // yet, by name.
  std::unordered_map<std::string, std::shared_ptr<Function const>, quor::aux::NameHash> pending_;
  // The names setUp has walked since clear(): their definitions' needs are
  // registered.
  std::unordered_set<std::string, quor::aux::NameHash> walked_;
};

// A set of names with a small value each, for the writers' checks of a
// net's names: open addressing in one array, so that a net of millions of
// places costs no allocation per name. The names are views; the strings
// must outlive the table.
template <class V>
class name_table {
 public:
  explicit name_table(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.resize(capacity);
  }

  // Adds the name with its value; false, changing nothing, when it is there.
  bool insert(std::string_view name, V value) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    std::size_t const hash = hashOf(name);
    Slot& slot = probe(name, hash);
    if (slot.used) return false;
    slot = Slot{name, hash, value, true};
    ++size_;
    return true;
  }

  // The name's value, or null.
  V const* find(std::string_view name) const {
    Slot const& slot = const_cast<name_table*>(this)->probe(name, hashOf(name));
    return slot.used ? &slot.value : nullptr;
  }

 private:
  // The hash is kept beside the name, so that a probe reads the name's
  // characters only where the hashes agree.
  struct Slot {
    std::string_view name;
    std::size_t hash = 0;
    V value{};
    bool used = false;
  };

  static std::size_t hashOf(std::string_view name) { return quor::aux::NameHash{}(name); }

  // The slot of the name, or the free slot where it would go.
  Slot& probe(std::string_view name, std::size_t hash) {
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.used || (s.hash == hash && s.name == name)) return s;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (Slot const& s : old)
      if (s.used) probe(s.name, s.hash) = s;
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace quor::andl
