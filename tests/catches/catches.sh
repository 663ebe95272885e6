#!/usr/bin/env bash
# The check of the catch sites on small trees, read as the compiler reads
# them: a catch that throws again on every path, passes the run's limits on
# first, records the error for the parse session or says why it keeps it
# passes in silence; each catch that may see a limit and swallows, wraps or
# leaves it fails with status 1 and names the file and line.
#
#   catches.sh <scripts/check-catches>   (run with python3)
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 <scripts/check-catches>" >&2
  exit 2
fi
check=$1
# The interpreter itself, not a launcher that finds it on every call.
python=$(python3 -c 'import sys; print(sys.executable)')
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-catches.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL $1" >&2
  [ $# -lt 2 ] || echo "$2" >&2
  failures=$((failures + 1))
}

# newTree <name>: an empty tree at $work/<name> whose header declares the
# run's limits as the library does (the check learns from the classes which
# catches see one) and what the rows call.
newTree() {
  tree=$work/$1
  mkdir -p "$tree/include/quor/m" "$tree/src/quor/m" "$tree/build/check"
  cat >"$tree/include/quor/m/m.h" <<'END'
#pragma once
#include <exception>
#include <new>
namespace quor::exc {
class Exc : public std::exception {};
class RunLimit {};
class InterruptExc : public Exc, public RunLimit {};
class TimeoutExc final : public Exc,
                         public RunLimit {};
class ParseExc : public Exc {
 public:
  ParseExc(int, char const*);
};
}  // namespace quor::exc
namespace quor::aux {
class WorkExc : public quor :: exc :: Exc, public quor::exc::RunLimit {};
class memory_exhausted : public std::bad_alloc {};
void passRunLimits();
class first_error {
 public:
  void record(std::exception_ptr) noexcept;
};
}  // namespace quor::aux
#define QUOR_DECLARE_EXC(Name, Base) \
  class Name : public Base {};
#define QUOR_ORIGIN 0
namespace quor::m {
QUOR_DECLARE_EXC(SlowExc, exc::InterruptExc)
class Unrelated {};
bool g();
bool h();
template <class T>
bool h(T const&) {
  return true;
}
bool k();
bool bad();
bool done();
bool more();
extern std::exception_ptr saved;
extern quor::aux::first_error m_first_error;
struct Stream {
  bool gaveUp();
};
extern Stream s;
using namespace quor::exc;
using quor::aux::passRunLimits;
}  // namespace quor::m
END
  echo '[' >"$tree/build/check/compile_commands.json"
}

# compiled <file under the tree>: the build compiles it.
compiled() {
  printf '{"directory": "%s", "file": "%s", "command": "c++ -std=c++17 -Iinclude -c %s"},\n' \
    "$tree" "$1" "$1" >>"$tree/build/check/compile_commands.json"
}

# runCheck: runs the check on $tree; sets out and status.
runCheck() {
  sed -i '$ s/,$//' "$tree/build/check/compile_commands.json"
  echo ']' >>"$tree/build/check/compile_commands.json"
  out=$("$python" "$check" "$@" "$tree" 2>&1)
  status=$?
}

# One source per row, its body on line 4, in a function or, for `ns`, at
# namespace scope:
# status | where | name | body (\n between lines) | what the fault's line
# holds after the file's name, when it is not ":4: catch".
rows() {
  cat <<'EOF'
1|f|a catch of everything that swallows|try { g(); } catch (...) {\n  h();\n}|:4: catch (...) neither throws the error again on every path (falls off its end)
1|f|a catch of std::exception that wraps|try { g(); } catch (std::exception const& e) {\n  throw ParseExc(QUOR_ORIGIN, e.what());\n}|:4: catch (const std::exception &) neither throws the error again on every path (throws another error at line 5)
1|f|a catch of std::exception, const first|try { g(); } catch (const std::exception &e) { h(); }
1|f|a catch of the library's root exception|try { g(); } catch (quor::exc::Exc const&) { return; }|:4: catch (const quor::exc::Exc &) neither throws the error again on every path (return at line 4)
1|f|a catch of the root exception, short names|try { g(); } catch (const exc::Exc& e) { h(e); }
1|f|a call of passRunLimits that is not first|try { g(); } catch (...) {\n  h();\n  quor::aux::passRunLimits();\n}
1|f|a limits comment after the block|try { g(); } catch (...) {\n  h();\n}  // limits: said after it, where it is kept
1|f|a limits comment that names no destination|try { g(); } catch (...) {\n  // limits: a destructor cannot pass one on.\n}
1|f|a limits comment without a reason|try { g(); } catch (...) { h(); /* limits: */ }
1|f|a limits comment of a word|try { g(); } catch (...) { h(); /* limits: thrown */ }
1|f|a throw on one branch only|try { g(); } catch (...) {\n  if (bad()) throw;\n  h();\n}
1|f|a throw that only one branch skips|try { g(); } catch (...) {\n  if (done()) return;\n  throw;\n}|:4: catch (...) neither throws the error again on every path (return at line 5)
1|f|a throw in an else|try { g(); } catch (...) {\n  if (bad()) h(); else throw;\n}
1|f|a throw in a nested catch|try { g(); } catch (...) {\n  try { h(); } catch (...) { throw; }\n}
1|f|a throw in a lambda|try { g(); } catch (...) {\n  auto again = [] { throw; };\n  h(again);\n}
1|f|a throw in a lambda called last|try { g(); } catch (...) { [] { throw; }(); }
1|f|a throw after leaving a loop|while (more()) {\n  try { g(); } catch (...) { break; throw; }\n}|:5: catch (...) neither throws the error again on every path (break at line 5)
1|f|a throw after a goto|try { g(); } catch (...) {\n  goto out;\n  throw;\n}\nout:;|:4: catch (...) neither throws the error again on every path (goto at line 5)
1|f|a throw before giving up for another read|try { g(); } catch (...) {\n  h();\n  if (!s.gaveUp()) throw;\n  return;\n}
1|f|a rethrow of another saved error|try { g(); } catch (...) {\n  std::rethrow_exception(saved);\n}|:4: catch (...) neither throws the error again on every path (throws another error at line 5)
1|f|a rethrow of the error on one branch|try { g(); } catch (...) {\n  if (bad()) std::rethrow_exception(std::current_exception());\n}
1|f|a record of the error that is not first|try { g(); } catch (...) {\n  if (bad()) m_first_error.record(std::current_exception());\n  return;\n}
1|f|a record of another error|try { g(); } catch (...) {\n  m_first_error.record(saved);\n  return;\n}
1|f|a catch of std::bad_alloc|try { g(); } catch (std::bad_alloc const&) { h(); }
1|f|a catch of std::bad_array_new_length|try { g(); } catch (std::bad_array_new_length&) { h(); }
1|f|a catch of memory_exhausted|try { g(); } catch (quor::aux::memory_exhausted const& e) { h(e); }
1|f|a catch of InterruptExc|try { g(); } catch (quor::exc::InterruptExc const&) { return; }
1|f|a catch of TimeoutExc, short name|try { g(); } catch (exc::TimeoutExc const& e) { h(e); }
1|f|a catch of WorkExc|try { g(); } catch (quor::aux::WorkExc const& e) {\n  throw ParseExc(QUOR_ORIGIN, e.what());\n}
1|f|a catch of the limits' own base|try { g(); } catch (quor::exc::RunLimit const&) { h(); }
1|f|a catch of a limit a macro derives|try { g(); } catch (SlowExc const&) { h(); }
1|f|a catch of a class derived from a limit here|struct Spent : quor::aux::WorkExc {};\ntry { g(); } catch (Spent&) { h(); }|:5: catch
1|f|a catch of an alias of std::exception|using E = std::exception; try { g(); } catch (E const& e) { h(e); }
1|f|a catch of a typedef of std::exception|typedef std::exception E; try { g(); } catch (const E&) { h(); }
1|f|a catch of an alias of an alias|using E = std::exception; using F = E; try { g(); } catch (F&) { h(); }
1|f|a catch of an alias of a limit|using Spent = quor::aux::WorkExc; try { g(); } catch (Spent const&) { h(); }
1|f|a catch of a member typedef|struct K { typedef std::exception E; };\ntry { g(); } catch (K::E&) { h(); }|:5: catch
1|ns|a catch of an alias template|template <class T> using Ref = T const&;\nvoid f() { try { g(); } catch (Ref<std::exception>) { h(); } }|:5: catch
1|f|a catch of std :: exception|try { g(); } catch (std :: exception const &) { h(); }
1|f|a catch of ::std::exception|try { g(); } catch (:: std ::exception&) { h(); }
1|f|a catch of std::exception, const volatile|try { g(); } catch (const volatile std::exception& e) { h(e); }
1|f|a catch by value|try { g(); } catch (std::exception e) { h(e); }
1|f|a catch of a decltype alias|std::exception seen;\nusing D = decltype(seen);\ntry { g(); } catch (D const&) { h(); }|:6: catch (const D &)
1|f|a catch of a decltype|std::bad_alloc seen;\ntry { g(); } catch (decltype(seen)&) { h(); }|:5: catch
1|ns|a catch of a template parameter|template <class E>\nvoid f() {\n  try { g(); } catch (E const&) { h(); }\n}|:6: catch (const E &)
1|ns|a catch of a dependent decltype|template <class E>\nvoid f(E e) {\n  try { g(); } catch (decltype(e)&) { h(); }\n}|:6: catch
1|ns|a catch in a member of a class template|template <class E>\nstruct W {\n  void f() { try { g(); } catch (...) { return; } }\n};|:6: catch
1|f|a catch opened by a macro|#define CATCH_ALL catch (...)\ntry { g(); } CATCH_ALL { h(); }|:5: catch (...) (opened by the macro CATCH_ALL) neither
1|f|a catch and its block in a macro|#define SWALLOW(x) try { x; } catch (...) {}\nSWALLOW(g());|:5: catch (...) (opened by the macro SWALLOW)
1|f|a return behind a macro|#define GIVE_UP return\ntry { g(); } catch (...) {\n  if (bad()) GIVE_UP;\n  throw;\n}|:5: catch (...) neither throws the error again on every path (return at line 6)
1|f|a throw of another error on a branch before throw|try { g(); } catch (...) {\n  if (bad()) throw ParseExc(QUOR_ORIGIN, "bad");\n  throw;\n}|:4: catch (...) neither throws the error again on every path (throws another error at line 5)
1|f|a throw of a copy of the error|try { g(); } catch (std::exception& e) {\n  throw e;\n}|:4: catch (std::exception &) neither throws the error again on every path (throws another error at line 5)
1|f|a break out of a loop, beside a loop of the block's own|while (more()) {\n  try { g(); } catch (...) {\n    for (int i = 0; i < 2; ++i) h();\n    if (bad()) break;\n    throw;\n  }\n}|:5: catch (...) neither throws the error again on every path (break at line 7)
1|f|a continue of the loop around the catch|for (;;) {\n  try { g(); } catch (...) {\n    if (bad()) continue;\n    throw;\n  }\n}|:5: catch (...) neither throws the error again on every path (continue at line 6)
1|f|a break out of a switch around the catch|switch (k()) {\n  case 1:\n    try { g(); } catch (...) { if (bad()) break; throw; }\n}|:6: catch (...) neither throws the error again on every path (break at line 6)
1|f|a break of the block's own loop that falls off|try { g(); } catch (...) {\n  do {\n    if (bad()) break;\n    throw;\n  } while (false);\n}|:4: catch (...) neither throws the error again on every path (falls off its end)
1|f|a throw in a loop that may run no time|try { g(); } catch (...) {\n  while (more()) throw;\n}
1|f|a throw in a range for over nothing|int none[1] = {0};\ntry { g(); } catch (...) {\n  for (int n : none) { h(n); throw; }\n}|:5: catch
1|f|a switch that matches no case|try { g(); } catch (...) {\n  switch (k()) {\n    case 1: throw;\n  }\n}
1|f|a switch whose default returns|try { g(); } catch (...) {\n  switch (k()) {\n    case 1: throw;\n    default: return;\n  }\n}|:4: catch (...) neither throws the error again on every path (return at line 7)
1|f|a throw behind a label|try { g(); } catch (...) {\n  if (bad()) goto again;\n  return;\nagain:\n  throw;\n}|:4: catch (...) neither throws the error again on every path (goto at line 5, return at line 6)
1|f|a loop that never ends|try { g(); } catch (...) {\n  for (;;) h();\n}|:4: catch (...) neither throws the error again on every path (never ends)
1|f|a type dispatch whose handler of a broad class returns|try { g(); } catch (...) {\n  try { throw; } catch (std::exception const&) { return; }\n}|:4: catch (...) neither throws the error again on every path (return at line 5)
1|f|a type dispatch whose block does more than throw again|try { g(); } catch (...) {\n  try { h(); throw; } catch (ParseExc const&) { return; }\n}|:4: catch (...) neither throws the error again on every path (return at line 5)
1|f|a rethrow of a kept error assigned again|try { g(); } catch (...) {\n  auto e = std::current_exception();\n  e = saved;\n  std::rethrow_exception(e);\n}|:4: catch (...) neither throws the error again on every path (throws another error at line 7)
1|f|a rethrow of an error kept before the try|auto e = std::current_exception();\ntry { g(); } catch (...) { std::rethrow_exception(e); }|:5: catch (...) neither throws the error again on every path (throws another error at line 5)
1|f|a throw after a nested catch that returns|try { g(); } catch (...) {\n  try { h(); } catch (...) { return; }\n  throw;\n}|:4: catch (...) neither throws the error again on every path (return at line 5)
1|ns|a destructor's function-try-block that returns|struct D {\n  ~D() try { g(); } catch (...) { return; }\n};|:5: catch (...) neither throws the error again on every path (return at line 5)
1|ns|a function's function-try-block|void f() try { g(); } catch (...) {\n  h();\n}|:4: catch (...) neither throws the error again on every path (falls off its end)
1|f|a catch after a raw string holding a quote|char const* t = R"(a " quote)"; try { g(); } catch (...) { h(t); }
1|f|a catch after a raw string with a delimiter|char const* t = R"x(a )" quote)x"; try { g(); } catch (...) { h(t); }
1|f|a catch after a number with a separator|int n = 1'000; try { g(); } catch (...) { h(n); }
1|f|a call of passRunLimits in a destructor|struct S { ~S() { try { g(); } catch (...) { quor::aux::passRunLimits(); h(); } } };|:4: passRunLimits() in a destructor
1|ns|a call of passRunLimits in a destructor defined apart|struct S { ~S(); };\nS::~S() { passRunLimits(); }|:5: passRunLimits() in a destructor
1|f|a call of passRunLimits in a noexcept lambda|auto l = []() noexcept { try { g(); } catch (std::exception const&) { passRunLimits(); } };|:4: passRunLimits() in a destructor
1|f|a call of passRunLimits in a lambda of a noexcept one|auto l = []() noexcept {\n  auto m = [] { passRunLimits(); };\n  m();\n};|:5: passRunLimits() in a destructor
1|f|a call of passRunLimits in a noexcept function|struct T { void m() const noexcept {\n  passRunLimits();\n} };|:5: passRunLimits() in a destructor
1|f|a call of passRunLimits in a noexcept(true) function|struct T { void m() noexcept(true) { passRunLimits(); } };|:4: passRunLimits() in a destructor
1|f|a call of passRunLimits in a throw() function|struct T { void m() throw() { passRunLimits(); } };|:4: passRunLimits() in a destructor
1|f|a catch in a branch of #if the build leaves out|#if 0\ntry { g(); } catch (...) { throw; }\n#endif|:5: a catch the compiler does not see
1|ns|a catch in a macro nothing expands|#define UNUSED_CATCH catch (...) { throw; }|:4: a catch the compiler does not see
0|f|a catch that throws again|try { g(); } catch (...) {\n  h();\n  throw;\n}
0|f|a catch that throws the error again later|try { g(); } catch (std::exception const&) {\n  std::rethrow_exception(std::current_exception());\n}
0|f|a catch that passes the limits first|try { g(); } catch (std::exception const& e) {\n  quor::aux::passRunLimits();\n  throw ParseExc(QUOR_ORIGIN, e.what());\n}
0|f|a catch that passes the limits first, short name|try { g(); } catch (...) { passRunLimits(); return; }
0|f|a catch that passes the limits first, spaced|try { g(); } catch (...) { quor :: aux :: passRunLimits ( ); return; }
0|f|a grammar's catch that records the error|try { g(); } catch (...) {\n  m_first_error.record(std::current_exception());\n  return;\n}
0|f|a catch that says why it keeps the error|try { g(); } catch (...) {\n  // limits: kept in saved, which is thrown\n  // once the file is closed.\n  saved = std::current_exception();\n}
0|f|a catch of one kind|try { g(); } catch (quor::exc::ParseExc const& e) { h(e); }
0|f|a catch of a class that no limit derives from|try { g(); } catch (Unrelated const&) { h(); }
0|f|a catch of a pointer to std::exception|try { g(); } catch (std::exception const* e) { h(e); }
0|f|a catch that throws the error again, spaced|try { g(); } catch (...) {\n  h();\n  std :: rethrow_exception (std :: current_exception ( ));\n}
0|f|a catch that leaves a loop of its own, then throws|try { g(); } catch (...) {\n  for (;;) { if (h()) break; }\n  throw;\n}
0|f|a catch that goes on in a loop of its own, then throws|try { g(); } catch (...) {\n  for (int i = 0; i < 3; ++i) {\n    if (h(i)) continue;\n    k();\n  }\n  throw;\n}
0|f|a catch that throws after an if and its else|try { g(); } catch (...) {\n  if (bad()) { h(); } else { k(); }\n  throw;\n}
0|f|a catch that throws on both branches|try { g(); } catch (std::bad_alloc&) {\n  if (bad()) throw;\n  else std::rethrow_exception(std::current_exception());\n}
0|f|a catch whose switch throws in every case|try { g(); } catch (...) {\n  switch (k()) {\n    case 1: h(); [[fallthrough]];\n    case 2: throw;\n    default: { h(); throw; }\n  }\n}
0|f|a catch whose loop throws on its first pass|try { g(); } catch (...) {\n  do {\n    if (bad()) continue;\n    throw;\n  } while (true);\n}
0|f|a catch that throws after a nested catch of another kind|try { g(); } catch (...) {\n  try { h(); } catch (ParseExc const&) { k(); }\n  throw;\n}
0|f|a catch whose nested catch throws again|try { g(); } catch (...) {\n  try { throw; } catch (std::exception const& e) { h(e); throw; }\n}
0|f|a type dispatch that keeps the types it handles|try { g(); } catch (...) {\n  try {\n    throw;\n  } catch (ParseExc const& e) {\n    h(e);\n  } catch (Unrelated const&) {\n    return;\n  }\n}
0|f|a type dispatch, then more for the type it handles|try { g(); } catch (...) {\n  try { throw; } catch (ParseExc const&) { h(); }\n  if (bad()) return;\n  k();\n}
0|f|a rethrow of the caught error kept while cleaning up|try { g(); } catch (...) {\n  auto e = std::current_exception();\n  h();\n  std::rethrow_exception(e);\n}
0|f|a rethrow of the caught error kept as a constant|try { g(); } catch (std::exception const&) {\n  std::exception_ptr const e(std::current_exception());\n  if (bad()) h();\n  std::rethrow_exception(e);\n}
0|f|a return inside a lambda the catch calls before throw|try { g(); } catch (...) {\n  auto report = [](int n) {\n    if (n < 0) return 1;\n    return 2;\n  };\n  h(report(1));\n  throw;\n}
0|f|a throw of another error inside a lambda of the block|try { g(); } catch (...) {\n  auto fail = [] { throw ParseExc(QUOR_ORIGIN, "late"); };\n  h(fail);\n  throw;\n}
0|f|a return inside a local class of the block|try { g(); } catch (...) {\n  struct L {\n    static int v() { return 1; }\n  };\n  h(L::v());\n  throw;\n}
0|ns|a constructor's function-try-block that rethrows|struct S {\n  int m;\n  S() try : m(0) { g(); } catch (...) {\n    h();\n  }\n};
0|f|a catch opened by a macro that throws again|#define CATCH_ALL catch (...)\ntry { g(); } CATCH_ALL { h(); throw; }
0|f|a catch opened by a macro in a macro that throws again|#define CATCH_INNER catch (...)\n#define CATCH_OUTER CATCH_INNER\ntry { g(); } CATCH_OUTER { h(); throw; }
0|ns|a macro's catch that says why it keeps the error|#define KEEP(x) \\\n  try { x; } catch (...) { /* limits: kept in saved, thrown later */ saved = std::current_exception(); }\nvoid f() { KEEP(g()); }
0|ns|a catch of a template parameter that throws again|template <class E>\nvoid f() {\n  try { g(); } catch (E const&) { h(); throw; }\n}
0|f|a call of passRunLimits in a destructor that may throw|struct S { ~S() noexcept(false) { try { g(); } catch (...) { passRunLimits(); h(); } } };
0|f|a call of passRunLimits in a function that may throw|struct T { void m() noexcept(false) { passRunLimits(); } };
0|f|a call of passRunLimits in a lambda|auto l = [] { passRunLimits(); };\nl();
0|f|a catch in a raw string|char const* t = R"x(catch (...) { h(); } ")x";\nh(t);
0|f|a catch in a comment that a backslash carries on|// a comment that goes on \\\ntry { g(); } catch (...) { h(); }
0|f|a catch in a comment or a string|// try { g(); } catch (...) { h(); }\nchar const* t = "catch (...) { h(); }";\nh(t);
EOF
}

# The rows, each in the tree of its status.
newTree bad
badTree=$tree
newTree good
goodTree=$tree
declare -a names=() files=() messages=()
n=0
while IFS='|' read -r status where name body message; do
  n=$((n + 1))
  file=src/quor/m/r$n.cpp
  if [ "$status" = 0 ]; then tree=$goodTree; else tree=$badTree; fi
  if [ "$where" = ns ]; then
    printf '#include <quor/m/m.h>\nnamespace quor::m {\n//\n%b\n}  // namespace quor::m\n' \
      "$body" >"$tree/$file"
  else
    printf '#include <quor/m/m.h>\nnamespace quor::m {\nvoid f() {\n%b\n}\n}  // namespace quor::m\n' \
      "$body" >"$tree/$file"
  fi
  compiled "$file"
  if [ "$status" = 1 ]; then
    names+=("$name")
    files+=("$file")
    messages+=("${message:-:4: catch}")
  fi
done < <(rows)

tree=$goodTree
runCheck
if [ "$status" -ne 0 ] || [ -n "$out" ]; then
  fail "the catches that pass: status $status, expected 0 and no output; output:" "$out"
fi

# A grammar's action macro, its lines ended by backslashes, as bison copies
# it into the parser it generates with #line marks that lead back to it.
tree=$badTree
printf '%s\n' '%{' '#include <quor/m/m.h>' '#define ACT(x) \' '  do {      \' '    try {   \' \
  '      x;    \' '    } catch (...) { \' '      quor::m::h();  \' '    }       \' '  } while (0)' \
  '%}' '%%' 'start: { ACT(quor::m::g()); } ;' >"$tree/src/quor/m/m.y"
mkdir -p "$tree/build/check/src/quor/m"
{
  printf '#line 2 "%s/src/quor/m/m.y"\n' "$tree"
  sed -n '2,10p' "$tree/src/quor/m/m.y"
  printf '#line 20 "%s/build/check/src/quor/m/m.cpp"\nint parse() {\n' "$tree"
  printf '#line 13 "%s/src/quor/m/m.y"\n{ ACT(quor::m::g()); }\n' "$tree"
  printf '#line 24 "%s/build/check/src/quor/m/m.cpp"\n  return 0;\n}\n' "$tree"
} >"$tree/build/check/src/quor/m/m.cpp"
compiled build/check/src/quor/m/m.cpp
names+=("an action macro of a grammar")
files+=(src/quor/m/m.y)
messages+=(":13: catch (...) (opened by the macro ACT)")
# Generated code without a `#line` back to a grammar, checked where it
# stands.
printf '#include <quor/m/m.h>\nint parse() {\n  try { quor::m::g(); } catch (...) { return 1; }\n  return 0;\n}\n' \
  >"$tree/build/check/src/quor/m/bare.cpp"
compiled build/check/src/quor/m/bare.cpp
names+=("generated code without #line")
files+=(build/check/src/quor/m/bare.cpp)
messages+=(":3: catch (...) neither throws the error again on every path (return at line 3)")
# A grammar that no build generates.
printf '%s\n' '%{' 'void f() { try { g(); } catch (...) { throw; } }' '%}' '%%' 'start: ;' \
  >"$tree/src/quor/m/lost.y"
names+=("a grammar the build does not generate")
files+=(src/quor/m/lost.y)
messages+=(":2: a catch the compiler does not see")
# A header that a unit includes.
printf '%s\n' '#pragma once' 'inline void f() {' '  try { g(); } catch (...) {}' '}' \
  >"$tree/include/quor/m/inline.h"
printf '#include <quor/m/m.h>\nnamespace quor::m {\n#include <quor/m/inline.h>\n}\n' \
  >"$tree/src/quor/m/inline.cpp"
compiled src/quor/m/inline.cpp
names+=("a header")
files+=(include/quor/m/inline.h)
messages+=(":3: catch (...)")
# Headers and sources that no unit includes are read on their own, of every
# C++ suffix.
for suffix in h hh hpp hxx ipp inl tcc cc cpp cxx; do
  printf '#include <quor/m/m.h>\nvoid f() {\n  try { quor::m::g(); } catch (...) { quor::m::h(); }\n}\n' \
    >"$tree/src/quor/m/alone.$suffix"
  names+=("a file .$suffix that no unit includes")
  files+=("src/quor/m/alone.$suffix")
  messages+=(":3: catch (...)")
done

runCheck
if [ "$status" -ne 1 ]; then
  fail "the catches that fail: status $status, expected 1; output:" "$out"
fi
for i in "${!names[@]}"; do
  grep -qF -- "${files[$i]}${messages[$i]}" <<<"$out" ||
    fail "${names[$i]}: expected \"${files[$i]}${messages[$i]}\" in:" "$(grep -F "${files[$i]}:" <<<"$out")"
done

# The classes the check takes for limits and broad catches, learnt from the
# tree's own declarations.
tree=$goodTree
kinds=$("$python" "$check" --kinds "$tree" 2>/dev/null)
for limit in quor::exc::RunLimit std::bad_alloc quor::exc::InterruptExc quor::exc::TimeoutExc \
  quor::aux::WorkExc quor::aux::memory_exhausted quor::m::SlowExc; do
  grep -qx "limit $limit" <<<"$kinds" || fail "the tree's limits: $limit is not one; found:" "$kinds"
done
for broad in std::exception quor::exc::Exc; do
  grep -qx "broad $broad" <<<"$kinds" || fail "the tree's broad catches: $broad is not one" "$kinds"
done
for other in quor::exc::ParseExc quor::m::Unrelated; do
  if grep -q " $other\$" <<<"$kinds"; then
    fail "the tree's limits: $other is taken for one"
  fi
done

# A unit the compiler refuses, and a build never configured, stop the check
# with status 2 and the reason.
tree=$work/broken
mkdir -p "$tree/src/quor/m" "$tree/build/check"
printf 'void f() { try { g(); } catch (...) {} }\n' >"$tree/src/quor/m/m.cpp"
echo '[' >"$tree/build/check/compile_commands.json"
compiled src/quor/m/m.cpp
runCheck
if [ "$status" -ne 2 ] || ! grep -q "cannot read the code: .*m.cpp:1: use of undeclared identifier 'g'" <<<"$out"; then
  fail "a unit the compiler refuses: status $status, expected 2; output:" "$out"
fi
rm -r "$tree/build"
out=$("$python" "$check" "$tree" 2>&1)
status=$?
if [ "$status" -ne 2 ] || ! grep -q "compile_commands.json" <<<"$out"; then
  fail "a build never configured: status $status, expected 2; output:" "$out"
fi

exit $((failures > 0))
