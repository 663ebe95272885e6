// Integer, integer-set, string-set and string evaluation of colour
// expressions: every operator of each, the truncating division and power,
// ranges in either order, the names of true and false, the errors of the
// environment that pass through, and 32-bit arithmetic that never wraps or
// traps.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <random>
#include <string>

#include <quor/auxi/interrupt.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/work_meter.h>

#include "colexpr/eval/eval_fixture.h"

namespace {

using eval_test::EvalFixture;
namespace qc = quor::colexpr;
using colexpr_test::Id;
using colexpr_test::Int;
using colexpr_test::N;
using S = qc::Symbol;

struct Case {
  char const* text;
  char const* result;
};

class ValueEval : public EvalFixture {
 protected:
  std::string integer(std::string const& text) {
    return outcome([&] {
      qc::colexpr_node const tree = parse(text);
      qc::col_expr_int_generator op(env_);
      return op.evaluate(tree).toString();
    });
  }
  std::string intset(std::string const& text) {
    return outcome([&] { return run<qc::col_expr_intset_generator>(text).toString(); });
  }
  std::string stringset(std::string const& text) {
    return outcome([&] { return run<qc::col_expr_stringset_generator>(text).toString(); });
  }
  std::string string(std::string const& text) {
    return outcome([&] { return run<qc::col_expr_string_generator>(text).toString(); });
  }
};

std::string const kZero = "eval: Division by zero: ";
std::string const kWide = "eval: Exception: the value does not fit a 32-bit integer in <";

TEST_F(ValueEval, Integers) {
  Case const cases[] = {
      {"7", "7"},
      {"true + true", "2"},
      {"false", "0"},
      {"N * 2", "6"},
      {"red", "2"},
      {"x", "3"},
      {"x + 1", "4"},  // plain addition, not the successor in A
      {"7 / (0 - 2)", "-3"},
      {"7 % (0 - 2)", "1"},
      {"(0 - 7) / 2", "-3"},
      {"(0 - 7) % 2", "-1"},
      {"2 ^ 10", "1024"},
      {"2 ^ (0 - 1)", "0"},
      {"(0 - 2) ^ 31", "-2147483648"},
      {"2 ^ 3 ^ 2", "512"},
      {"-x", "2"},
      {"+x", "4"},
      {"+(x + 2)", "0"},  // the first operand's colour set: A wraps
      {"-c", "0"},
      {"2147483647 - 1 + 1", "2147483647"},
  };
  for (auto const& c : cases) EXPECT_EQ(integer(c.text), c.result) << c.text;
}

TEST_F(ValueEval, EachEvaluationIsARunOfItsOwn) {
  // Many evaluations in one process, each far within the allowance, are
  // never refused for the work of the others.
  quor::aux::work::setAllowance(2000, 0);
  std::string last;
  for (int i = 0; i < 500; ++i) last = integer("(x + 1) * (x - 1) + N");
  std::string const set = intset("A + B");
  quor::aux::work::resetAllowance();
  EXPECT_EQ(last, "11");
  EXPECT_EQ(set, "{0..5}");
}

TEST_F(ValueEval, NeighboursAtTheEndsOfTheirColourSets) {
  env_.setIntVarValue("x", 0);
  EXPECT_EQ(integer("-x"), "5");   // A is cyclic
  EXPECT_EQ(integer("+y"), "-1");  // y = 4, the largest of B, which is not cyclic
  env_.setIntVarValue("y", 2);
  EXPECT_EQ(integer("-y"), "-1");
  qc::int_result const r = [&] {
    qc::col_expr_int_generator op(env_);
    return op.evaluate(parse("+y"));
  }();
  EXPECT_EQ(r.colorset_, &env_.getIntColorset("B"));
  EXPECT_EQ(r.value_, 3);
}

TEST_F(ValueEval, IntegerErrors) {
  EXPECT_EQ(integer("x / 0"), kZero);
  EXPECT_EQ(integer("x % (1 - 1)"), kZero);
  Case const cases[] = {
      {"u + 1", "environment: Exception: accessing unspecified value for variable: u\n"},
      {"s", "environment: Exception: accessing unspecified value for variable: s\n"},
      {"H",
       "exact_int: Exception: constant H = 1e+10 has the value 10000000000, outside the "
       "32-bit integer range\n"},
      {"x == 1", "eval: Exception: illegal operator in int_result::put"},
      {"(x, 1)", "eval: Exception: illegal operator in int_result::put"},
      {"x + 2.5", "eval: Exception: <2.5> has no integer value in <(x+2.5)>\n"},
      {"2.5", "eval: Exception: <2.5> has no integer value\n"},
      {"\"a\"", "eval: Exception: <\"a\"> has no integer value\n"},
      {"A", "environment: Exception: accessing unspecified value for variable: A\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(integer(c.text), c.result) << c.text;
}

// The texts an error quotes are printed for it: an allocation that fails
// while they are printed ends the evaluation with the memory error, not
// with the error and an empty quote. (A failure that its caller takes, as
// a nothrow allocation's, leaves the error as it is.)
TEST_F(ValueEval, AFailedAllocationInAQuotedTextIsTheMemoryError) {
  namespace m = quor::aux::memory_test;
  qc::colexpr_node const tree = parse("x + 2.5");
  // The error comes out of the failing allocations and is read after them.
  auto const evaluated = [&] {
    try {
      qc::col_expr_int_generator op(env_);
      (void)op.evaluate(tree);
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr();
  };
  auto const text = [](std::exception_ptr const& error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (std::bad_alloc const&) {
      return std::string("memory");
    } catch (quor::exc::Exc const& e) {
      return colexpr_test::withoutLines(e);
    }
    return std::string();
  };
  std::string const normal = text(evaluated());
  for (std::size_t n = 1;; ++n) {
    m::failAllocation(n);
    std::exception_ptr const error = evaluated();
    bool const struck = m::allocationFailed();
    m::failAllocation(0);
    if (!struck) break;
    std::string const out = text(error);
    if (out == normal) continue;
    EXPECT_EQ(out, "memory") << "allocation " << n << " failed";
    if (out != "memory") break;
  }
}

// Values come from net files: arithmetic outside int used to wrap around,
// and the smallest int over -1 to end the process with SIGFPE.
TEST_F(ValueEval, ArithmeticOutsideIntIsAnErrorNamingTheExpression) {
  std::string const smallest = "((0-2147483647)-1)";
  Case const cases[] = {
      {"2147483647 + 1", "(2147483647+1)>\n"},
      {"(0 - 2147483647) - 2", "((0-2147483647)-2)>\n"},
      {"65536 * 65536", "(65536*65536)>\n"},
      {"2 ^ 31", "(2^31)>\n"},
      {"0 ^ (0 - 1)", "(0^(0-1))>\n"},  // infinity
      {"(0 - 2147483647 - 1) / (0 - 1)", "(((0-2147483647)-1)/(0-1))>\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(integer(c.text), kWide + c.result) << c.text;
  EXPECT_EQ(integer("(0 - 2147483647 - 1) % (0 - 1)"), "0");
  // A literal outside int never reaches the evaluation as its low 32 bits
  // (4294967297 as 1): the scanner refuses it.
  for (char const* literal : {"4294967297", "3000000000", "2147483648"})
    EXPECT_THROW(parse(std::string("x + ") + literal), quor::exc::ParseExc) << literal;
  EXPECT_EQ(integer("(0 - 2147483647 - 1) / 1"), std::to_string(INT_MIN));
}

// PRED and SUCC of a literal or constant used to ask an empty set for its
// neighbour. A minus sign right before a literal makes a negative number.
TEST_F(ValueEval, NeighboursNeedAColourSet) {
  std::string const none = "eval: Exception: <";
  EXPECT_EQ(integer("-(1)"),
            none + "1> carries no colour set to take the predecessor in <(-(1))>\n");
  EXPECT_EQ(integer("2 ^ -(1)"),
            none + "1> carries no colour set to take the predecessor in <(-(1))>\n");
  EXPECT_EQ(integer("-1"), "-1");
  EXPECT_EQ(integer("3 - -1"), "4");
  EXPECT_EQ(integer("+N"), none + "N> carries no colour set to take the successor in <(+N)>\n");
  EXPECT_EQ(integer("-(1 + x)"),
            none + "(1+x)> carries no colour set to take the predecessor in <(-(1+x))>\n");
  EXPECT_EQ(integer("-2.5"), none + "2.5> has no integer value in <(-(2.5))>\n");

  // No variable can be bound in an empty colour set, so the empty set is
  // handed over directly.
  quor::ds::IntSet const empty;
  qc::colexpr_node const x = Id("x");
  qc::colexpr_node const pred = N(S::PRED, {x});
  qc::int_result r(S::PRED);
  r.hasValue_ = true;
  r.node_ = &pred;
  qc::int_result child(S::IDENT);
  child.isSet_ = true;
  child.colorset_ = &empty;
  child.node_ = &x;
  EXPECT_EQ(outcome([&] {
              r.put(child);
              return r.toString();
            }),
            "eval: Exception: the colour set of <x> is empty: no predecessor in <(-x)>\n");
}

TEST_F(ValueEval, IntegerSets) {
  Case const cases[] = {
      {"{1, 3, 5..7}", "{1,3,5..7}"},
      {"{2..5}", "{2..5}"},
      {"{3..3}", "{3}"},
      // A range that starts above its end is refused, not turned round.
      {"{5..2}",
       "eval: Exception: the range <5..2> runs backwards: its start 5 is above its end 2\n"},
      {"{N..1}",
       "eval: Exception: the range <N..1> runs backwards: its start 3 is above its end 1\n"},
      {"{-2..3}",
       "eval: Exception: the value -2 of <-2> can not be a member of an integer set "
       "(0 ... 2147483646)\n"},
      {"{1..3} - {2}", "{1,3}"},
      // The items of a definition are united at once, in any order.
      {"{7, 1, 5, 3}", "{1,3,5,7}"},
      {"{4, 2..3, 9, 1, 3..5}", "{1..5,9}"},
      {"{A, 9, B}", "{0..5,9}"},
      {"A + {9} + B + {7}", "{0..5,7,9}"},
      {"{1..N}", "{1..3}"},
      {"{x, y}", "{3,4}"},
      {"A", "{0..5}"},
      {"A + {9}", "{0..5,9}"},
      {"A * {1..3, 9}", "{1..3}"},
      {"A - B", "{0,1,5}"},
      {"true", "{1}"},
      {"false", "{0}"},
      {"{1, \"a\"}", "{1}"},     // a string adds nothing
      {"{\"a\"..\"b\"}", "{}"},  // nor does a range of strings, which has no ends
      {"x == 1", "eval: Exception: illegal operator in intset_result::put"},
      {"Q", "environment: Exception: accessing undefined colorset: Q\n"},
      {"u", "environment: Exception: accessing unspecified value for variable: u\n"},
      {"{1..M}",
       "eval: Exception: the value -3 of <M> can not be a member of an integer set "
       "(0 ... 2147483646)\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(intset(c.text), c.result) << c.text;

  qc::intset_result const t = run<qc::col_expr_intset_generator>("true");
  EXPECT_EQ(t.set_[1], "true");
  EXPECT_EQ(run<qc::col_expr_intset_generator>("false").set_[0], "false");
  // The names of a colour set come along with it.
  EXPECT_EQ(run<qc::col_expr_intset_generator>("E").set_[2], "blue");
  qc::intset_result const both = run<qc::col_expr_intset_generator>("{true, false, E}");
  EXPECT_EQ(both.set_[0], "false");
  EXPECT_EQ(both.set_[1], "true");
  EXPECT_EQ(both.set_[2], "blue");
}

// A colour set of many integers is one union of as many operands, which was
// made by merging each into the union so far: quadratic in the items, and
// out of reach of a signal while it ran.
TEST_F(ValueEval, ADefinitionOfManyIntegersIsUnitedAtOnce) {
  std::string text = "{";
  for (int i = 32767; i >= 0; --i) text += std::to_string(2 * i + 1) + (i == 0 ? "}" : ", ");
  quor::ds::IntSet set;
  std::string const error = outcome([&] {
    set = run<qc::col_expr_intset_generator>(text).set_;
    return std::string();
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(set.size(), 32768u);
  EXPECT_EQ(set.bounds().length(), 2u * 32768u);
  EXPECT_EQ(set.min(), 1);
  EXPECT_EQ(set.max(), 65535);
  EXPECT_TRUE(set.member(32767));
  EXPECT_FALSE(set.member(32768));
}

TEST_F(ValueEval, StringSets) {
  std::string const illegal = "eval: Exception: illegal operator in stringset_result::put";
  Case const cases[] = {
      {"S", "{a,b,c}"},
      {"{\"a\", \"d\"}", "{a,d}"},
      {"S - {\"a\"}", "{b,c}"},
      {"S * {\"b\", \"z\"}", "{b}"},
      {"S + {\"z\"}", "{a,b,c,z}"},
      {"\"p[0-2]\"", "{p0,p1,p2}"},  // literals are read as string-set text
      {"s", "{b}"},
      {"{\"a\"..\"c\"}", illegal.c_str()},
      {"PROD(S, S)", illegal.c_str()},
      {"N",
       "eval: Exception: string function not supported in "
       "col_expr_stringset_generator::pre_order"},
      {"A", "environment: Exception: accessing undefined colorset: A\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(stringset(c.text), c.result) << c.text;
}

// A colour set of many items is one union of as many operands, which was
// made by merging each into the union so far: quadratic, so that 32768
// strings ran into the allowance.
TEST_F(ValueEval, ADefinitionOfManyStringsIsUnitedAtOnce) {
  std::string text = "{";
  for (int i = 32767; i >= 0; --i) text += "\"n" + std::to_string(i) + (i == 0 ? "\"}" : "\", ");
  qc::colexpr_node const tree = parse(text);
  std::string shown;
  std::size_t size = 0;
  std::string const error = outcome([&] {
    qc::col_expr_stringset_generator op(env_);
    quor::ds::StringSet const set =
        quor::misc::visitor_complete_tree<qc::col_expr_stringset_generator>(op).visit_(tree).set_;
    size = set.size();
    shown = set.min() + " " + set[1] + " " + set.max();
    return std::string();
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(size, 32768u);
  EXPECT_EQ(shown, "n0 n1 n9999");
}

// A random definition of +, - and * over sets, with brackets anywhere, and
// the set the operators give pairwise in the order the language reads
// them: * before + and -, each from the left. `leaf` makes a set literal
// or name and its value.
template <class Set>
struct set_expr {
  std::string text;
  Set value;
};

template <class Set>
class set_expr_maker {
 public:
  set_expr_maker(std::mt19937& rng, std::function<set_expr<Set>()> leaf)
      : rng_(rng), leaf_(std::move(leaf)) {}

  set_expr<Set> sum(int depth = 0) {
    set_expr<Set> e = term(depth);
    for (int k = pick(6); k > 0; --k) {
      bool const unite = pick(2) == 0;
      set_expr<Set> const f = term(depth);
      e.text += (unite ? " + " : " - ") + f.text;
      e.value = unite ? e.value + f.value : e.value - f.value;
    }
    return e;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  set_expr<Set> term(int depth) {
    set_expr<Set> e = atom(depth);
    for (int k = pick(3) == 0 ? 1 + pick(3) : 0; k > 0; --k) {
      set_expr<Set> const f = atom(depth);
      e.text += " * " + f.text;
      e.value = e.value * f.value;
    }
    return e;
  }

  set_expr<Set> atom(int depth) {
    if (depth < 4 && pick(10) < 3) {
      set_expr<Set> inner = sum(depth + 1);
      return {"(" + inner.text + ")", inner.value};
    }
    return leaf_();
  }

  std::mt19937& rng_;
  std::function<set_expr<Set>()> leaf_;
};

// Chains of set operations are gathered over the tree and applied at once;
// they give the sets of the operators applied pairwise.
TEST_F(ValueEval, SetChainsGiveWhatTheOperatorsGivePairwise) {
  using quor::ds::IntSet;
  using quor::ds::StringSet;
  std::mt19937 rng(99);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  set_expr_maker<IntSet> integers(rng, [&]() -> set_expr<IntSet> {
    if (pick(4) == 0) {
      std::string const name = pick(2) == 0 ? "A" : "B";
      return {name, env_.getIntColorset(name)};
    }
    set_expr<IntSet> e{"{", IntSet()};
    for (int k = 1 + pick(3); k > 0; --k) {
      int const lo = pick(12);
      int const hi = lo + (pick(2) == 0 ? 0 : pick(4));
      e.text +=
          std::to_string(lo) + (hi > lo ? ".." + std::to_string(hi) : "") + (k > 1 ? "," : "}");
      e.value.insert(lo, hi);
    }
    return e;
  });
  set_expr_maker<StringSet> strings(rng, [&]() -> set_expr<StringSet> {
    if (pick(4) == 0) return {"S", env_.getStringColorset("S")};
    std::string text = "{";
    std::string members;
    for (int k = 1 + pick(3); k > 0; --k) {
      std::string const word(1, static_cast<char>('a' + pick(5)));
      text += "\"" + word + "\"" + (k > 1 ? ", " : "}");
      members += word + ",";
    }
    return {text, StringSet(members)};
  });
  for (int round = 0; round < 150; ++round) {
    set_expr<IntSet> const i = integers.sum();
    EXPECT_EQ(intset(i.text), i.value.toString()) << i.text;
    set_expr<StringSet> const s = strings.sum();
    EXPECT_EQ(stringset(s.text), s.value.toString()) << s.text;
  }
}

// A chain of set operations costs its length, not its square, whichever
// way it is written: applied one operation at a time, each step rebuilt
// the whole set so far. Counted without a clock: the list nodes an integer
// set takes, the bytes a string set allocates, at n and 8n.
TEST_F(ValueEval, ChainsOfSetOperationsAreLinearInTheirLength) {
  auto each = [](int n, auto item) {
    std::string text;
    for (int i = 0; i < n; ++i) text += item(i);
    return text;
  };
  auto word = [](int i) { return "\"n" + std::to_string(i) + "\""; };
  struct Shape {
    char const* what;
    std::function<std::string(int)> text;
    bool strings;
  };
  Shape const shapes[] = {
      {"differences",
       [&](int n) {
         return "{0.." + std::to_string(4 * n) + "}" +
                each(n, [](int i) { return " - {" + std::to_string(2 * i) + "}"; });
       },
       false},
      {"unions",
       [&](int n) {
         return "{0}" + each(n, [](int i) { return " + {" + std::to_string(2 * i + 2) + "}"; });
       },
       false},
      {"differences and unions",
       [&](int n) {
         return "{0.." + std::to_string(4 * n) + "}" + each(n, [](int i) {
                  return (i % 2 == 0 ? " - {" : " + {") + std::to_string(2 * i) + "}";
                });
       },
       false},
      {"intersections",
       [&](int n) {
         return "{" + each(n, [](int i) { return std::to_string(2 * i) + ","; }) + "0}" +
                each(n, [n](int) { return " * {0.." + std::to_string(4 * n) + "}"; });
       },
       false},
      {"unions nested to the right",
       [&](int n) {
         return each(n, [](int i) { return "{" + std::to_string(2 * i) + "} + ("; }) + "{0}" +
                std::string(static_cast<std::size_t>(n), ')');
       },
       false},
      {"a difference of unions nested to the right",
       [&](int n) {
         return "{0.." + std::to_string(4 * n) + "} - (" +
                each(n, [](int i) { return "{" + std::to_string(2 * i) + "} + ("; }) + "{1}" +
                std::string(static_cast<std::size_t>(n) + 1, ')');
       },
       false},
      {"differences and unions nested to the right",
       [&](int n) {
         std::string const all = "{0.." + std::to_string(4 * n) + "} - (";
         return each(n,
                     [&](int i) {
                       return i % 2 == 0 ? all : "{" + std::to_string(2 * i) + "} + (";
                     }) +
                "{0}" + std::string(static_cast<std::size_t>(n), ')');
       },
       false},
      {"string differences",
       [&](int n) {
         return "{" + each(4 * n, [&](int i) { return word(i) + ","; }) + "\"z\"}" +
                each(n, [&](int i) { return " - {" + word(2 * i) + "}"; });
       },
       true},
      {"string unions",
       [&](int n) { return "{\"z\"}" + each(n, [&](int i) { return " + {" + word(i) + "}"; }); },
       true},
      {"string unions nested to the right",
       [&](int n) {
         return each(n, [&](int i) { return "{" + word(i) + "} + ("; }) + "{\"z\"}" +
                std::string(static_cast<std::size_t>(n), ')');
       },
       true},
  };
  for (Shape const& shape : shapes) {
    auto cost = [&](int n) {
      qc::colexpr_node const tree = parse(shape.text(n));
      std::uint64_t const nodes = quor::ulist::UList::pool_.nodesGot();
      quor::aux::countEachAllocation(true);
      std::uint64_t const bytes = quor::aux::bytesAllocated();
      std::string const error = outcome([&] {
        if (shape.strings) {
          qc::col_expr_stringset_generator op(env_);
          quor::misc::visitor_complete_tree<qc::col_expr_stringset_generator>(op).visit_(tree);
        } else {
          qc::col_expr_intset_generator op(env_);
          quor::misc::visitor_complete_tree<qc::col_expr_intset_generator>(op).visit_(tree);
        }
        return std::string();
      });
      std::uint64_t const spent = shape.strings ? quor::aux::bytesAllocated() - bytes
                                                : quor::ulist::UList::pool_.nodesGot() - nodes;
      quor::aux::countEachAllocation(false);
      EXPECT_EQ(error, "") << shape.what;
      return spent;
    };
    std::uint64_t const small = cost(500);
    std::uint64_t const large = cost(4000);
    // 8 where the cost is linear, 64 where it is quadratic.
    EXPECT_LT(large, 16 * small) << shape.what << ": " << small << " at 500, " << large
                                 << " at 4000";
  }
}

TEST_F(ValueEval, Strings) {
  Case const cases[] = {
      {"CONCAT(\"ab\", \"cd\")", "\"abcd\""},
      {"CONCAT(s, \"x\", s)", "\"bxb\""},
      {"s", "\"b\""},
      {"+s", "\"c\""},
      {"-s", "\"a\""},
      {"- -s", "\"c\""},  // S is cyclic
      {"\"lit\"", "\"lit\""},
      {"t", "environment: Exception: accessing unspecified value for variable: t\n"},
      {"N",
       "eval: Exception: string function not supported in "
       "col_expr_string_generator::pre_order"},
      {"\"a\" == \"b\"", "eval: Exception: illegal operator in string_result::put <==>\n"},
      {"-\"a\"",
       "eval: Exception: <\"a\"> carries no colour set to take the predecessor in <(-\"a\")>\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(string(c.text), c.result) << c.text;

  qc::string_result const r = run<qc::col_expr_string_generator>("+s");
  EXPECT_EQ(r.colorset_, &env_.getStringColorset("S"));

  // Building a string is work by its length, not by its few nodes: a long
  // one ticks the work meter, which sees the interrupt flag on its way.
  std::string const half(std::size_t{1} << 21, 'a');
  PROG_WAS_INTERRUPTED = 1;
  std::string const interrupted = string("CONCAT(\"" + half + "\", \"" + half + "\")");
  PROG_WAS_INTERRUPTED = 0;
  EXPECT_EQ(interrupted, "work_meter: Interrupted: caught CTRL-C");
}

// A string past the allowance is refused before it is copied: its copy
// was made first, and charged after.
TEST_F(ValueEval, ALongStringPastTheAllowanceIsRefusedBeforeItIsCopied) {
  namespace work = quor::aux::work;
  std::string const half(std::size_t{1} << 21, 'a');
  std::string const quoted = "\"" + half + "\"";
  for (std::string const& text : {quoted, "CONCAT(s, " + quoted + ")"}) {
    qc::colexpr_node const tree = parse(text);
    work::Run const run;
    work::setAllowance(1000, 0);
    quor::aux::countEachAllocation(true);
    std::uint64_t const before = quor::aux::bytesAllocated();
    std::string const refused = outcome([&] {
      qc::col_expr_string_generator op(env_);
      return quor::misc::visitor_complete_tree<qc::col_expr_string_generator>(op)
          .visit_(tree)
          .toString();
    });
    std::uint64_t const bytes = quor::aux::bytesAllocated() - before;
    quor::aux::countEachAllocation(false);
    work::resetAllowance();
    EXPECT_EQ(refused.substr(0, refused.find(" steps")),
              "work_meter: Exception: too much work: more than 1000")
        << text.substr(0, 20);
    EXPECT_LT(bytes, half.size()) << text.substr(0, 20);
  }
}

}  // namespace
