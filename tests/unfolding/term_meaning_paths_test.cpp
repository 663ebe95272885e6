// One meaning for a colour term on every path. A fixed seed makes a few
// hundred guards and arc terms over two or three integer variables; each is
// unfolded twice, once with its guard on the transition, where the guard's
// diagram decides it, and once with the guard moved into the guard of every
// arc term, where it is decided binding by binding. Both are held against a
// small evaluator written here: 32-bit steps truncated toward zero, a
// failing step without value, guards in three values, a term's guard
// decided before its colour, the terms of one colour summed within 32 bits.
//
// A disagreement is one line per row (the case, the path, what it gave and
// what the evaluator says), so that a fault on either path reads as the
// inputs that show it.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/candl/candl_parser.h>
#include <quor/functions/function_registry.h>
#include <quor/unfolding/idd_representation.h>
#include <quor/unfolding/net_unfolding.h>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/exception_text.h"

namespace {

using Unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;

// --- the generated terms -----------------------------------------------------------

// The variables and their colour sets; a case takes the first two or all
// three. Colour sets hold no negative numbers: terms reach them by steps.
struct Variable {
  char const* name;
  int low, high;
};
constexpr Variable kVariables[] = {{"x", 0, 3}, {"y", 1, 4}, {"z", 0, 2}};
// The colours of the arc terms' place q.
constexpr int kColourLow = 0, kColourHigh = 4;

// A node of a guard or an integer term: "num", "var", an arithmetic step
// (+ - * / %), a comparison (== != < <= > >=), "in", "!", "&", "|", "->",
// "true" or "false".
struct Node {
  std::string op;
  std::int64_t number = 0;   // num
  int variable = 0;          // var: its index in kVariables
  std::string set;           // in: the set as written
  std::vector<int> members;  // in: the set's members
  std::vector<Node> kids;
};

Node number(std::int64_t n) { return Node{"num", n, 0, {}, {}, {}}; }
Node variable(int v) { return Node{"var", 0, v, {}, {}, {}}; }
Node apply(std::string op, Node a, Node b) { return Node{std::move(op), 0, 0, {}, {}, {a, b}}; }
Node negation(Node a) { return Node{"!", 0, 0, {}, {}, {a}}; }

bool isComparison(std::string const& op) {
  return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

// The CANDL text, every operation in parentheses: CANDL reads `a & b -> c`
// as `a & (b -> c)` and `!(a) -> b` as `!(a -> b)`.
std::string text(Node const& n) {
  if (n.op == "num") return std::to_string(n.number);
  if (n.op == "var") return kVariables[n.variable].name;
  if (n.op == "true" || n.op == "false") return n.op;
  if (n.op == "!") return "(!" + text(n.kids[0]) + ")";
  if (n.op == "in") return "(" + text(n.kids[0]) + " \\in " + n.set + ")";
  return "(" + text(n.kids[0]) + " " + n.op + " " + text(n.kids[1]) + ")";
}

bool namesVariable(Node const& n) {
  return n.op == "var" || std::any_of(n.kids.begin(), n.kids.end(), namesVariable);
}

// A term of the arc on q: [guard] multiplicity`colour.
struct Term {
  std::optional<Node> guard;
  std::optional<Node> multiplicity;  // none: 1
  Node colour;
};

struct Case {
  std::string shape;  // what it was made to show
  int variables = 2;
  std::optional<Node> guard;
  std::vector<Term> terms;
};

// The guard of a term as written, "[g] ", with `outer` joined to it by &.
std::string guardText(std::optional<Node> const& own, std::optional<Node> const& outer) {
  if (own && outer) return "[(" + text(*outer) + " & " + text(*own) + ")] ";
  if (own || outer) return "[" + text(own ? *own : *outer) + "] ";
  return "";
}

std::string termText(Term const& t, std::optional<Node> const& outer = std::nullopt) {
  return guardText(t.guard, outer) + (t.multiplicity ? text(*t.multiplicity) + "`" : "") +
         text(t.colour);
}

// The case as a row shows it: its guard and its terms.
std::string caseText(Case const& c) {
  std::string out = c.guard ? "{" + text(*c.guard) + "}" : "";
  if (!c.terms.empty()) {
    out += out.empty() ? "[q + {" : " [q + {";
    for (std::size_t i = 0; i < c.terms.size(); ++i)
      out += (i ? " ++ " : "") + termText(c.terms[i]);
    out += "}]";
  }
  return out;
}

// --- the generator -------------------------------------------------------------------

// SplitMix64: the same cases with every standard library.
class Random {
 public:
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool percent(int p) { return below(100) < p; }
  template <class T, std::size_t N>
  T const& pick(T const (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }

 private:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  std::uint64_t state_ = 78;
};

class Generator {
 public:
  Case make() {
    Case c;
    c.variables = random_.percent(75) ? 2 : 3;
    variables_ = c.variables;
    switch (random_.below(8)) {
      case 0:
      case 1:
        c.shape = "guard";
        c.guard = guard(2);
        break;
      case 2: {
        // x == (7 / 2) * 2 is x == 6; x < 5 / (4 / 5) has no value.
        c.shape = "constant-side";
        Node const fixed = random_.percent(70) ? fraction() : constant(2);
        Node const left = random_.percent(30)   ? side()
                          : random_.percent(50) ? anyVariable()
                                                : apply(random_.percent(50) ? "+" : "-",
                                                        anyVariable(), anyVariable());
        c.guard = random_.percent(50) ? apply(random_.pick(kComparisons), left, fixed)
                                      : apply(random_.pick(kComparisons), fixed, left);
        if (random_.percent(30)) c.guard = apply(random_.pick(kConnectives), *c.guard, leaf());
        break;
      }
      case 3: {
        c.shape = "membership";
        Fault const f = fault();
        c.guard = membership(f.term);
        if (random_.percent(60)) c.guard = shielded(f.safe, *c.guard);
        break;
      }
      case 4: {
        // A premise without value decides nothing: the implication holds
        // there only where its conclusion does.
        c.shape = "implication";
        Fault const f = fault();
        int const premise = random_.below(10);
        Node const a = premise < 4   ? over(f.term)
                       : premise < 7 ? shielded(f.safe, over(f.term))
                                     : leaf();
        Node const b = random_.percent(40)   ? apply("|", negation(f.safe), guard(1))
                       : random_.percent(50) ? over(fault().term)
                                             : guard(1);
        c.guard = apply("->", a, b);
        if (random_.percent(25)) c.guard = negation(*c.guard);
        break;
      }
      case 5:
        c.shape = "term-guard";
        for (int i = random_.below(2); i >= 0; --i) c.terms.push_back(guardedTerm());
        break;
      case 6:
        c.shape = "weights";
        c.terms = sameColour();
        break;
      default:
        c.shape = "arc";
        for (int i = random_.below(3); i >= 0; --i) c.terms.push_back(anyTerm());
        if (random_.percent(50)) c.guard = guard(1);
        break;
    }
    return c;
  }

 private:
  static constexpr char const* kComparisons[] = {"==", "!=", "<", "<=", ">", ">="};
  static constexpr char const* kConnectives[] = {"&", "|", "->"};
  static constexpr char const* kSteps[] = {"+", "-", "*", "/", "%"};

  Node anyVariable() { return variable(random_.below(variables_)); }

  Node smallNumber() {
    static constexpr std::int64_t kLarge[] = {2147483647, 1073741824, 65536};
    return number(random_.percent(6) ? random_.pick(kLarge) : random_.below(10));
  }

  // An integer term of up to `depth` steps, of constants alone unless
  // `variables`. A quotient or remainder by the number 0 would make most
  // guards fail everywhere; divisors that are 0 for some bindings, or
  // steps of constants such as 4 / 5, stay.
  Node integer(int depth, bool variables) {
    if (depth == 0 || random_.percent(30))
      return variables && random_.percent(60) ? anyVariable() : smallNumber();
    char const* const op = random_.pick(kSteps);
    Node const left = integer(depth - 1, variables);
    Node right = integer(depth - 1, variables);
    if ((*op == '/' || *op == '%') && right.op == "num" && right.number == 0)
      right.number = 1 + random_.below(9);
    return apply(op, left, right);
  }

  // A side of constants alone holding a quotient or a remainder, such as
  // (7 / 2) * 2 or 5 / (4 / 5).
  Node constant(int depth) {
    Node c = integer(depth, false);
    if (c.op == "num") c = apply(random_.percent(50) ? "/" : "%", number(random_.below(10)), c);
    return c;
  }

  // Constants whose quotient is no whole number: truncated, another value
  // than the real one; (5 / 2) * 2, 5 / 2, 5 / (2 / 3) or (5 / 2) - 1,
  // near the values of the variables.
  Node fraction() {
    std::int64_t const b = 2 + random_.below(2);
    Node const quotient = apply("/", number(1 + random_.below(6)), number(b));
    switch (random_.below(4)) {
      case 0:
        return apply("*", quotient, number(b));
      case 1:
        return quotient;
      case 2:
        return apply("/", number(1 + random_.below(9)),
                     apply("/", number(b), number(b + 1 + random_.below(3))));
      default:
        return apply("-", quotient, number(random_.below(4)));
    }
  }

  // A comparison side: now and then of constants alone, or with a
  // constant part nested in it.
  Node side() {
    int const kind = random_.below(10);
    if (kind < 2) return constant(2);
    if (kind < 4) return apply(random_.pick(kSteps), anyVariable(), constant(1));
    return integer(2, true);
  }

  // A step that fails for some values of a variable, with the comparison
  // that keeps it out; now and then one that does not quite.
  struct Fault {
    Node term;
    Node safe;
  };
  Fault fault() {
    Node const v = anyVariable();
    int const k = kVariables[v.variable].low + random_.below(3);
    bool const exact = random_.percent(75);
    switch (random_.below(4)) {
      case 0:
        return {apply("/", integer(1, true), apply("-", v, number(k))),
                apply("!=", v, number(exact ? k : k + 1))};
      case 1:
        return {apply("%", integer(1, true), apply("-", v, number(k))),
                apply("!=", v, number(exact ? k : k + 1))};
      case 2:  // past 32 bits where v > k
        return {apply("+", number(2147483647 - k), v), apply("<=", v, number(exact ? k : k + 1))};
      default:  // past 32 bits where v >= 2
        return {apply("*", v, number(1073741824)), apply("<", v, number(exact ? 2 : 3))};
    }
  }
  // A comparison over a failing step: none where it fails.
  Node over(Node const& fault) {
    return apply(random_.pick(kComparisons), fault, integer(1, true));
  }

  // The guard `g` with the comparison `safe` that keeps its failing step
  // out, as safe & g, !safe | g or safe -> g.
  Node shielded(Node const& safe, Node g) {
    switch (random_.below(3)) {
      case 0:
        return apply("&", safe, g);
      case 1:
        return apply("|", negation(safe), g);
      default:
        return apply("->", safe, g);
    }
  }

  Node membership(Node element) {
    Node n{"in", 0, 0, "{", {}, {element}};
    for (int i = random_.below(3); i >= 0; --i) {
      int const low = random_.below(7);
      int const high = random_.percent(40) ? low + random_.below(3) : low;
      if (n.set.size() > 1) n.set += ", ";
      n.set +=
          low == high ? std::to_string(low) : std::to_string(low) + ".." + std::to_string(high);
      for (int m = low; m <= high; ++m) n.members.push_back(m);
    }
    n.set += "}";
    return n;
  }

  Node leaf() {
    int const kind = random_.below(20);
    if (kind == 0) return Node{random_.percent(50) ? "true" : "false", 0, 0, {}, {}, {}};
    if (kind < 7) return membership(side());
    return apply(random_.pick(kComparisons), side(), side());
  }

  Node guard(int depth) {
    if (depth == 0 || random_.percent(35)) return leaf();
    if (random_.percent(15)) return negation(guard(depth - 1));
    return apply(random_.pick(kConnectives), guard(depth - 1), guard(depth - 1));
  }

  Node colour() {
    return random_.percent(50) ? anyVariable() : integer(random_.below(2) + 1, true);
  }

  Node multiplicity() {
    static constexpr std::int64_t kCounts[] = {0, 1, 2, 3, 2147483647, 1073741824};
    if (random_.percent(50)) return number(random_.pick(kCounts));
    return integer(random_.below(2) + 1, true);
  }

  Term anyTerm() {
    Term t{std::nullopt, std::nullopt, colour()};
    if (random_.percent(40)) t.guard = leaf();
    if (random_.percent(50)) t.multiplicity = multiplicity();
    return t;
  }

  // A term whose colour or multiplicity fails where its guard is false
  // (or, now and then, not quite), the guard in three values at times.
  Term guardedTerm() {
    Fault const f = fault();
    Term t{f.safe, std::nullopt, anyVariable()};
    if (random_.percent(50))
      t.colour = f.term;
    else
      t.multiplicity = apply("+", apply("-", f.term, f.term), number(1));
    switch (random_.below(4)) {
      case 0:  // false & none is false
        t.guard = apply("&", f.safe, over(f.term));
        break;
      case 1:  // true | none is true, and its negation false
        t.guard = negation(apply("|", negation(f.safe), over(f.term)));
        break;
      default:
        break;
    }
    return t;
  }

  // Terms of one colour whose counts add up near or past the ends of the
  // 32-bit integers, or below zero.
  std::vector<Term> sameColour() {
    static constexpr std::int64_t kCounts[] = {1,          2,          3,          5,
                                               1073741823, 1073741824, 2147483646, 2147483647};
    Node const c = colour();
    std::vector<Term> terms;
    for (int i = random_.percent(70) ? 1 : 2; i >= 0; --i) {
      Term t{std::nullopt, number(random_.pick(kCounts)), c};
      if (random_.percent(30)) t.multiplicity = apply("-", anyVariable(), number(2));
      if (random_.percent(20)) t.guard = guard(1);
      terms.push_back(t);
    }
    return terms;
  }

  Random random_;
  int variables_ = 2;
};

// --- the reference --------------------------------------------------------------------

using Binding = std::vector<int>;  // values of the case's variables in order
using Value = std::optional<std::int32_t>;
enum class Truth { no, yes, none };

Value step(std::string const& op, std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if ((op == "/" || op == "%") && b == 0) return std::nullopt;
  if (op == "+") r = a + b;
  if (op == "-") r = a - b;
  if (op == "*") r = a * b;
  if (op == "/") r = a / b;
  if (op == "%") r = a % b;
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(r);
}

Value valueOf(Node const& n, Binding const& b) {
  if (n.op == "num") return static_cast<std::int32_t>(n.number);
  if (n.op == "var") return b[static_cast<std::size_t>(n.variable)];
  Value const l = valueOf(n.kids[0], b);
  Value const r = valueOf(n.kids[1], b);
  if (!l || !r) return std::nullopt;
  return step(n.op, *l, *r);
}

Truth truthOf(Node const& n, Binding const& b) {
  auto const negated = [](Truth t) {
    return t == Truth::none ? t : t == Truth::yes ? Truth::no : Truth::yes;
  };
  if (n.op == "true") return Truth::yes;
  if (n.op == "false") return Truth::no;
  if (n.op == "!") return negated(truthOf(n.kids[0], b));
  if (n.op == "in") {
    Value const v = valueOf(n.kids[0], b);
    if (!v) return Truth::none;
    bool const member = std::find(n.members.begin(), n.members.end(), *v) != n.members.end();
    return member ? Truth::yes : Truth::no;
  }
  if (isComparison(n.op)) {
    Value const l = valueOf(n.kids[0], b);
    Value const r = valueOf(n.kids[1], b);
    if (!l || !r) return Truth::none;
    bool const holds = n.op == "=="   ? *l == *r
                       : n.op == "!=" ? *l != *r
                       : n.op == "<"  ? *l < *r
                       : n.op == "<=" ? *l <= *r
                       : n.op == ">"  ? *l > *r
                                      : *l >= *r;
    return holds ? Truth::yes : Truth::no;
  }
  Truth const a = n.op == "->" ? negated(truthOf(n.kids[0], b)) : truthOf(n.kids[0], b);
  Truth const c = truthOf(n.kids[1], b);
  Truth const decides = n.op == "&" ? Truth::no : Truth::yes;  // -> is !a | c
  if (a == decides || c == decides) return decides;
  if (a == Truth::none || c == Truth::none) return Truth::none;
  return n.op == "&" ? Truth::yes : Truth::no;
}

// The colours of q and their weights in one unfolded transition, as the
// unfolded net writes them.
using Weights = std::map<int, std::string>;

// What a case unfolds to: the transitions by binding, or a refusal.
struct Outcome {
  std::map<Binding, Weights> transitions;
  bool refused = false;
  std::string message;            // a path's refusal
  std::vector<Binding> refusing;  // the reference's: the bindings that refuse it
  // The reference's: whether every step that refuses lies in a part (the
  // guard, a term's guard, colour or multiplicity) that names a variable,
  // so that the refusal must name the binding.
  bool namesBinding = true;
};

std::vector<Binding> bindingsOf(Case const& c) {
  std::vector<Binding> out{{}};
  for (int v = 0; v < c.variables; ++v) {
    std::vector<Binding> longer;
    for (Binding const& b : out)
      for (int value = kVariables[v].low; value <= kVariables[v].high; ++value) {
        longer.push_back(b);
        longer.back().push_back(value);
      }
    out = std::move(longer);
  }
  return out;
}

// The reference. For each binding of the case's colour sets: the guard in
// three values, where it has none the net is refused; where it holds, each
// term's guard (none refuses, false leaves the term out before its colour
// is looked at), then its colour (a failing step refuses, a value that is
// no colour of q adds nothing) and its multiplicity (a failing step
// refuses); the counts of one colour summed, a sum below zero or past
// 2^31 - 1 refusing.
Outcome expected(Case const& c) {
  Outcome o;
  for (Binding const& b : bindingsOf(c)) {
    bool failed = false;
    auto const refuse = [&](bool named) {
      failed = true;
      o.namesBinding = o.namesBinding && named;
    };
    Truth const g = c.guard ? truthOf(*c.guard, b) : Truth::yes;
    if (g == Truth::none) refuse(namesVariable(*c.guard));
    std::map<int, std::int64_t> sums;
    bool termsName = false;
    for (Term const& t : c.terms) {
      if (g != Truth::yes) break;
      Truth const holds = t.guard ? truthOf(*t.guard, b) : Truth::yes;
      if (holds == Truth::none) refuse(namesVariable(*t.guard));
      if (holds != Truth::yes) continue;
      // A colour that is none of q's adds nothing: its multiplicity is
      // not evaluated.
      Value const colour = valueOf(t.colour, b);
      if (!colour) refuse(namesVariable(t.colour));
      if (!colour || *colour < kColourLow || *colour > kColourHigh) continue;
      Value const count = t.multiplicity ? valueOf(*t.multiplicity, b) : Value(1);
      if (!count) {
        refuse(namesVariable(*t.multiplicity));
        continue;
      }
      sums[*colour] += *count;
      termsName = termsName || namesVariable(t.colour) ||
                  (t.multiplicity && namesVariable(*t.multiplicity));
    }
    // A colour that a term reached has its arc, of weight 0 too.
    bool const within = std::all_of(sums.begin(), sums.end(), [](auto const& s) {
      return s.second >= 0 && s.second <= std::numeric_limits<std::int32_t>::max();
    });
    if (!failed && !within) refuse(termsName);
    if (failed) o.refusing.push_back(b);
    if (g != Truth::yes || failed) continue;
    Weights& weights = o.transitions[b];
    for (auto const& [colour, sum] : sums) weights[colour] = std::to_string(sum);
  }
  o.refused = !o.refusing.empty();
  if (o.refused) o.transitions.clear();
  return o;
}

// --- the two paths ----------------------------------------------------------------------

// The net of some cases, the transition t<i> for the i-th (t alone for
// one case): the places w2 and w3 take the binding as a tuple, so that a
// transition tells its binding whatever order the unfolder names it in,
// and q takes the terms. `onTerms` moves each guard into the guard of
// every term of its case.
std::string netOf(std::vector<Case const*> const& cases, bool onTerms) {
  int least = 3, most = 2;
  for (Case const* c : cases) {
    least = std::min(least, c->variables);
    most = std::max(most, c->variables);
  }
  std::ostringstream sets, variables, places;
  for (int v = 0; v < most; ++v) {
    Variable const& var = kVariables[v];
    sets << "  S" << var.name << " = {" << var.low << ".." << var.high << "};\n";
    variables << "  S" << var.name << " : " << var.name << ";\n";
  }
  for (int n = least; n <= most; ++n) {
    sets << "  W" << n << " = PROD(Sx, Sy" << (n == 3 ? ", Sz" : "") << ");\n";
    places << "  W" << n << " w" << n << " = 0`all;\n";
  }
  std::ostringstream net;
  net << "colpn [paths]\n{\ncolorsets:\n"
      << sets.str() << "  Q = {" << kColourLow << ".." << kColourHigh << "};\nvariables:\n"
      << variables.str() << "places:\n"
      << places.str() << "  Q q = 0`all;\ntransitions:\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Case const& c = *cases[i];
    std::optional<Node> const outer = onTerms ? c.guard : std::nullopt;
    net << "  t" << (cases.size() == 1 ? "" : std::to_string(i)) << " ";
    if (c.guard && !onTerms) net << "{" << text(*c.guard) << "}";
    net << "\n    :\n    : [w" << c.variables << " + {" << guardText(std::nullopt, outer)
        << (c.variables == 3 ? "(x, y, z)" : "(x, y)") << "}]";
    if (!c.terms.empty()) {
      net << " & [q + {";
      for (std::size_t k = 0; k < c.terms.size(); ++k)
        net << (k ? " ++ " : "") << termText(c.terms[k], outer);
      net << "}]";
    }
    net << "\n    ;\n";
  }
  net << "}\n";
  return net.str();
}

// The numbers after `prefix` in a name, split at "_" ("w2_1_3": 1, 3);
// nothing for a name of another prefix.
std::optional<Binding> valuesOf(std::string const& name, std::string const& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  Binding b;
  std::istringstream in(name.substr(prefix.size()));
  for (std::string part; std::getline(in, part, '_');) b.push_back(std::atoi(part.c_str()));
  return b;
}

// The transitions of an unfolded net, by case (the number of its coloured
// transition) and by the binding its arc on w2 or w3 names.
void readNet(quor::andl::Net const& net, std::vector<Outcome>& outcomes) {
  for (auto const& t : *net.transitions_) {
    // t3_1_2 is of case 3, t_1_2 of a case alone.
    std::optional<Binding> const named = valuesOf(t->name_, "t");
    if (!named || named->empty() || named->front() < 0 ||
        static_cast<std::size_t>(named->front()) >= outcomes.size())
      throw std::runtime_error("an unfolded transition of no case: " + t->name_);
    Outcome& o = outcomes[static_cast<std::size_t>(named->front())];
    Binding binding;
    Weights weights;
    // Anything but one arc of weight 1 on w2 or w3 and one arc a colour on
    // q shows as a weight that no reference has.
    for (auto const& u : *t->updates_) {
      auto const b =
          u->place_[0] == 'w' ? valuesOf(u->place_, u->place_.substr(0, 3)) : std::nullopt;
      auto const q = valuesOf(u->place_, "q_");
      if (b && binding.empty() && u->value_ == "1") {
        binding = *b;
      } else if (q && q->size() == 1 && weights.count(q->front()) == 0) {
        weights[q->front()] = u->value_;
      } else {
        weights[-1] += " " + u->place_ + ":" + u->value_;
      }
    }
    // A transition without its binding on w, or a second of one binding,
    // is kept as one of no binding, which no reference has.
    if (o.transitions.count(binding) != 0) binding.clear();
    o.transitions[binding] = weights;
  }
}

// One file in memory, written anew for each net: a file of the file
// system, truncated and written for each of some thousand nets, took a
// tenth of the table's time.
class NetFile {
 public:
  NetFile() : fd_(memfd_create("paths", 0)) {}
  ~NetFile() {
    if (fd_ >= 0) close(fd_);
  }
  NetFile(NetFile const&) = delete;
  NetFile& operator=(NetFile const&) = delete;

  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  void write(std::string const& text) const {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0 ||
        pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("the net could not be written to memory");
  }

 private:
  int fd_;
};

// Unfolds cases, each net read from one file written anew. What reading
// and unfolding print on standard error (the steps that fail in a guard's
// diagram) the caller captures.
class Paths {
 public:
  // The outcomes of `cases` unfolded on one path. Those the reference
  // unfolds share nets, a transition each, as a net of many transitions
  // unfolds them; every other case has a net of its own, and so has one
  // that a shared net refuses, so that its refusal reads as alone.
  std::vector<Outcome> unfold(std::vector<Case const*> const& cases,
                              std::vector<Outcome const*> const& wants, bool onTerms) {
    std::vector<Outcome> got(cases.size());
    std::vector<std::size_t> group;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (wants[i]->refused) {
        got[i] = unfoldNet({cases[i]}, onTerms)[0];
      } else {
        group.push_back(i);
        if (group.size() == kShared) share(group, cases, onTerms, got);
      }
    }
    share(group, cases, onTerms, got);
    return got;
  }

 private:
  static constexpr std::size_t kShared = 10;

  // Unfolds the cases of `group` in one net; the case whose transition a
  // refusal names is unfolded alone and the net again without it. Empties
  // `group`.
  void share(std::vector<std::size_t>& group, std::vector<Case const*> const& cases, bool onTerms,
             std::vector<Outcome>& got) {
    while (!group.empty()) {
      std::vector<Case const*> net;
      for (std::size_t i : group) net.push_back(cases[i]);
      std::vector<Outcome> outcomes = unfoldNet(net, onTerms);
      if (!outcomes.front().refused || group.size() == 1) {
        for (std::size_t k = 0; k < group.size(); ++k) got[group[k]] = std::move(outcomes[k]);
        break;
      }
      std::string const& message = outcomes.front().message;
      std::size_t k = group.size();
      if (message.compare(0, 12, "transition t") == 0)
        k = static_cast<std::size_t>(std::atoi(message.c_str() + 12));
      if (k >= group.size()) {
        for (std::size_t i : group) got[i] = unfoldNet({cases[i]}, onTerms)[0];
        break;
      }
      got[group[k]] = unfoldNet({cases[group[k]]}, onTerms)[0];
      group.erase(group.begin() + static_cast<std::ptrdiff_t>(k));
    }
    group.clear();
  }

  // One net of `cases`; a refusal is the outcome of each.
  std::vector<Outcome> unfoldNet(std::vector<Case const*> const& cases, bool onTerms) {
    std::vector<Outcome> outcomes(cases.size());
    quor::andl::simple_net_builder builder;
    quor::functions::FunctionRegistry registry;
    try {
      file_.write(netOf(cases, onTerms));
      if (!quor::candl::candl_parser(&builder).parse(file_.path()))
        throw std::runtime_error("the net was not read");
      Unfolder unfolder(builder.get(), registry);
      // Not the machine's memory, read anew for each net.
      unfolder.setMemory(std::uint64_t{1} << 30);
      unfolder(false, false);
      readNet(*unfolder.result(), outcomes);
    } catch (std::exception const& e) {
      std::string message = quor::test::textOf(e);
      std::size_t const at = message.find("Exception: ");
      if (at != std::string::npos) message = message.substr(at + 11);
      while (!message.empty() && message.back() == '\n') message.pop_back();
      for (Outcome& o : outcomes) {
        o.transitions.clear();
        o.refused = true;
        o.message = message;
      }
    }
    return outcomes;
  }

  NetFile file_;
};

// --- comparing ---------------------------------------------------------------------------

std::string bindingText(Binding const& b) {
  if (b.empty()) return "a transition of no binding";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i)
    out += (i ? ", " : "") + std::string(i < 3 ? kVariables[i].name : "?") + " = " +
           std::to_string(b[i]);
  return out;
}

std::string weightsText(std::optional<Weights> const& w) {
  if (!w) return "no transition";
  std::string out;
  for (auto const& [colour, weight] : *w)
    out += colour < 0 ? weight : " q_" + std::to_string(colour) + ":" + weight;
  return out.empty() ? "only w" : out.substr(1);
}

// The binding a refusal names: the values "x = 1" in its message, by
// variable.
std::map<std::size_t, int> namedValues(std::string const& message) {
  std::map<std::size_t, int> values;
  for (std::size_t at = message.find(" = "); at != std::string::npos;
       at = message.find(" = ", at + 1)) {
    if (at == 0 || (at > 1 && std::isalnum(static_cast<unsigned char>(message[at - 2])) != 0))
      continue;
    for (std::size_t v = 0; v < 3; ++v) {
      char const* digits = message.c_str() + at + 3;
      char* end = nullptr;
      long const n = std::strtol(digits, &end, 10);
      if (message[at - 1] == kVariables[v].name[0] && end != digits)
        values[v] = static_cast<int>(n);
    }
  }
  return values;
}

// A refusal as a row shows it: the guard or arc it quotes, which the row
// shows already, left out.
std::string shown(std::string message) {
  for (auto const& [head, end] : {std::pair<char const*, char const*>{"guard <", ">: "},
                                  std::pair<char const*, char const*>{"--> ", ": "}}) {
    std::size_t const from = message.find(head);
    std::size_t const to = from == std::string::npos ? from : message.find(end, from);
    if (to != std::string::npos)
      message.replace(from + std::strlen(head), to - from - std::strlen(head), "...");
  }
  return "\"" + message + "\"";
}

// The difference of a path's outcome from the reference's, or "".
std::string difference(Outcome const& got, Outcome const& want) {
  if (want.refused) {
    std::string const where =
        "refused, at " + bindingText(want.refusing.front()) +
        (want.refusing.size() > 1 ? " and " + std::to_string(want.refusing.size() - 1) + " more"
                                  : "");
    if (!got.refused)
      return "unfolded " + std::to_string(got.transitions.size()) +
             " transitions; reference: " + where;
    std::map<std::size_t, int> const values = namedValues(got.message);
    if (values.empty())
      return want.namesBinding
                 ? "refused naming no binding: " + shown(got.message) + "; reference: " + where
                 : "";
    bool const known =
        std::any_of(want.refusing.begin(), want.refusing.end(), [&](Binding const& b) {
          return std::all_of(values.begin(), values.end(), [&](auto const& v) {
            return v.first < b.size() && b[v.first] == v.second;
          });
        });
    return known ? ""
                 : "refused naming a binding that has values: " + shown(got.message) +
                       "; reference: " + where;
  }
  if (got.refused)
    return "refused: " + shown(got.message) +
           "; reference: " + std::to_string(want.transitions.size()) + " transitions";
  std::map<Binding, Weights> all = got.transitions;
  all.insert(want.transitions.begin(), want.transitions.end());
  int differing = 0;
  std::string first;
  for (auto const& [b, ignored] : all) {
    auto const g = got.transitions.find(b);
    auto const w = want.transitions.find(b);
    std::optional<Weights> const gw =
        g == got.transitions.end() ? std::nullopt : std::optional<Weights>(g->second);
    std::optional<Weights> const ww =
        w == want.transitions.end() ? std::nullopt : std::optional<Weights>(w->second);
    if (gw == ww) continue;
    if (differing++ == 0)
      first = "at " + bindingText(b) + ": " + weightsText(gw) + "; reference: " + weightsText(ww);
  }
  if (differing == 0) return "";
  return first +
         (differing > 1 ? " (and " + std::to_string(differing - 1) + " more bindings)" : "");
}

TEST(TermMeaningPaths, TheDiagramAndEachBindingGiveTheReferenceMeaning) {
  constexpr int kCases = 250;
  constexpr std::size_t kShown = 40;
  Generator generator;
  std::vector<Case> cases;
  std::vector<Outcome> wants;
  for (int i = 0; i < kCases; ++i) {
    cases.push_back(generator.make());
    wants.push_back(expected(cases.back()));
  }
  // By row, then path: the diagram, then each binding. Without a guard
  // both nets are one, which unfolds the arcs binding by binding.
  std::map<std::pair<std::size_t, bool>, std::string> rows;
  std::map<std::string, int> byKind;
  Paths paths;
  ::testing::internal::CaptureStderr();
  for (bool const onTerms : {false, true}) {
    std::vector<std::size_t> taken;
    std::vector<Case const*> taking;
    std::vector<Outcome const*> wanted;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (onTerms && !cases[i].guard) continue;
      taken.push_back(i);
      taking.push_back(&cases[i]);
      wanted.push_back(&wants[i]);
    }
    std::vector<Outcome> const got = paths.unfold(taking, wanted, onTerms);
    for (std::size_t k = 0; k < taken.size(); ++k) {
      Case const& c = cases[taken[k]];
      std::string const d = difference(got[k], wants[taken[k]]);
      if (d.empty()) continue;
      std::string const path = !c.guard ? "arcs" : onTerms ? "binding" : "diagram";
      ++byKind[c.shape + "/" + path];
      rows[{taken[k], onTerms}] = "#" + std::to_string(taken[k] + 1) + " " + c.shape + ", " + path +
                                  " (" + std::to_string(c.variables) +
                                  " variables): " + caseText(c) + ": " + d;
    }
  }
  ::testing::internal::GetCapturedStderr();
  if (rows.empty()) return;
  std::string report;
  std::size_t shown = 0;
  for (auto const& [at, row] : rows)
    if (shown++ < kShown) report += row + "\n";
  if (rows.size() > kShown)
    report += "... and " + std::to_string(rows.size() - kShown) + " more rows\n";
  report += "rows that disagree, by shape and path:";
  for (auto const& [kind, n] : byKind) report += " " + kind + " " + std::to_string(n) + ";";
  ADD_FAILURE() << report;
}

}  // namespace
