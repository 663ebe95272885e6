#!/usr/bin/env bash
# The check of the catch sites on small trees: a catch that throws again,
# passes the run's limits on first, records the error for the parse session
# or says why it keeps it passes in silence; each broad catch that swallows
# or wraps fails with status 1 and names the file and line.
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

# expect <name> <status> <message or ""> : runs the check on the tree.
expect() {
  local out status
  out=$("$python" "$check" "$work/tree" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ]; then
    echo "FAIL $1: status $status, expected $2; output:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  elif [ -z "$3" ] && [ -n "$out" ]; then
    echo "FAIL $1: expected no output, got:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  elif [ -n "$3" ] && ! grep -qF -- "$3" <<<"$out"; then
    echo "FAIL $1: expected \"$3\" in:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  fi
}

# The limits of a run as a tree declares them: the check learns from the
# classes which catches see a limit.
limitTypes() {
  mkdir -p "$work/tree/include/quor/m"
  cat >"$work/tree/include/quor/m/limits.h" <<'END'
#pragma once
namespace quor::exc {
class Exc : public std::exception {};
class RunLimit {};
class InterruptExc : public Exc, public RunLimit {};
class TimeoutExc final : public Exc,
                         public RunLimit {};
}
namespace quor::aux {
class WorkExc : public quor :: exc :: Exc, public quor::exc::RunLimit {};
class memory_exhausted : public std::bad_alloc {};
}
QUOR_DECLARE_EXC(SlowExc, TimeoutExc)
END
}

# One source under src/ holding a function whose body is the case's text,
# after two lines, so that a catch on the case's first line is on line 3:
# name | expected status | body (\n between lines) | the start of the
# fault's line, when it is not a fault of the catch on line 3.
while IFS='|' read -r name status body message; do
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/quor/m" "$work/tree/include/quor/m"
  limitTypes
  printf '#include <quor/m/m.h>\nvoid f() {\n%b\n}\n' "$body" >"$work/tree/src/quor/m/m.cpp"
  if [ "$status" = 0 ]; then
    expect "$name" 0 ""
  else
    expect "$name" 1 "${message:-src/quor/m/m.cpp:3: catch}"
  fi
done <<'EOF'
a catch of everything that swallows|1|try { g(); } catch (...) {\n  h();\n}
a catch of std::exception that wraps|1|try { g(); } catch (std::exception const& e) {\n  throw ParseExc(QUOR_ORIGIN, e.what());\n}
a catch of std::exception, const first|1|try { g(); } catch (const std::exception &e) { h(); }
a catch of the library's root exception|1|try { g(); } catch (quor::exc::Exc const&) { return; }
a catch of the root exception, short names|1|try { g(); } catch (const exc::Exc& e) { h(e); }
a call of passRunLimits that is not first|1|try { g(); } catch (...) {\n  h();\n  quor::aux::passRunLimits();\n}
a limits comment after the block|1|try { g(); } catch (...) {\n  h();\n}  // limits: said after it
a catch that throws again|0|try { g(); } catch (...) {\n  h();\n  throw;\n}
a catch that throws the error again later|0|try { g(); } catch (std::exception const&) {\n  std::rethrow_exception(std::current_exception());\n}
a catch that passes the limits first|0|try { g(); } catch (std::exception const& e) {\n  quor::aux::passRunLimits();\n  throw ParseExc(QUOR_ORIGIN, e.what());\n}
a catch that passes the limits first, short name|0|try { g(); } catch (...) { passRunLimits(); return; }
a grammar's catch that records the error|0|try { g(); } catch (...) {\n  m_first_error.record(std::current_exception());\n  return 1;\n}
a catch that says why it keeps the error|0|try { g(); } catch (...) {\n  // limits: kept in saved, which is thrown\n  // once the file is closed.\n  saved = std::current_exception();\n}
a catch of one kind|0|try { g(); } catch (std::out_of_range const&) { h(); }
a limits comment that names no destination|1|try { g(); } catch (...) {\n  // limits: a destructor cannot pass one on.\n}
a limits comment without a reason|1|try { g(); } catch (...) { h(); /* limits: */ }
a limits comment of a word|1|try { g(); } catch (...) { h(); /* limits: thrown */ }
a throw on one branch only|1|try { g(); } catch (...) {\n  if (bad()) throw;\n  h();\n}
a throw that only one branch skips|1|try { g(); } catch (...) {\n  if (done()) return;\n  throw;\n}
a throw in an else|1|try { g(); } catch (...) {\n  if (bad()) h(); else throw;\n}
a throw in a nested catch|1|try { g(); } catch (...) {\n  try { h(); } catch (...) { throw; }\n}
a throw in a lambda|1|try { g(); } catch (...) {\n  auto again = [] { throw; };\n  h(again);\n}
a throw in a lambda called last|1|try { g(); } catch (...) { [] { throw; }(); }
a throw after leaving a loop|1|while (more()) {\n  try { g(); } catch (...) { break; throw; }\n}|src/quor/m/m.cpp:4: catch
a throw after a goto|1|try { g(); } catch (...) {\n  goto out;\n  throw;\n}
a throw before giving up for another read|1|try { g(); } catch (...) {\n  h();\n  if (!s.gaveUp()) throw;\n  return false;\n}
a rethrow of another saved error|1|try { g(); } catch (...) {\n  std::rethrow_exception(saved);\n}
a rethrow of the error on one branch|1|try { g(); } catch (...) {\n  if (bad()) std::rethrow_exception(std::current_exception());\n}
a record of the error that is not first|1|try { g(); } catch (...) {\n  if (bad()) m_first_error.record(std::current_exception());\n  return 1;\n}
a record of another error|1|try { g(); } catch (...) {\n  m_first_error.record(saved);\n  return 1;\n}
a catch of std::bad_alloc|1|try { g(); } catch (std::bad_alloc const&) { h(); }
a catch of std::bad_array_new_length|1|try { g(); } catch (std::bad_array_new_length&) { h(); }
a catch of memory_exhausted|1|try { g(); } catch (quor::aux::memory_exhausted const& e) { h(e); }
a catch of InterruptExc|1|try { g(); } catch (quor::exc::InterruptExc const&) { return; }
a catch of TimeoutExc, short name|1|try { g(); } catch (exc::TimeoutExc const& e) { h(e); }
a catch of WorkExc|1|try { g(); } catch (quor::aux::WorkExc const& e) {\n  throw ParseExc(QUOR_ORIGIN, e.what());\n}
a catch of the limits' own base|1|try { g(); } catch (quor::exc::RunLimit const&) { h(); }
a catch of a limit a macro derives|1|try { g(); } catch (SlowExc const&) { h(); }
a catch of an alias of std::exception|1|using E = std::exception; try { g(); } catch (E const& e) { h(e); }
a catch of a typedef of std::exception|1|typedef std::exception E; try { g(); } catch (const E&) { h(); }
a catch of an alias of an alias|1|using E = std::exception; using F = E; try { g(); } catch (F&) { h(); }
a catch of an alias of a limit|1|using Spent = quor::aux::WorkExc; try { g(); } catch (Spent const&) { h(); }
a catch of std :: exception|1|try { g(); } catch (std :: exception const &) { h(); }
a catch of ::std::exception|1|try { g(); } catch (:: std ::exception&) { h(); }
a catch of std::exception, const volatile|1|try { g(); } catch (const volatile std::exception& e) { h(e); }
a catch by value|1|try { g(); } catch (std::exception e) { h(e); }
a catch after a raw string holding a quote|1|char const* s = R"(a " quote)"; try { g(); } catch (...) { h(); }
a catch after a raw string with a delimiter|1|char const* s = R"x(a )" quote)x"; try { g(); } catch (...) { h(); }
a catch after a number with a separator|1|int n = 1'000; try { g(); } catch (...) { h(); }
a call of passRunLimits in a destructor|1|struct S { ~S() { try { g(); } catch (...) { quor::aux::passRunLimits(); h(); } } };|src/quor/m/m.cpp:3: passRunLimits() in a destructor
a call of passRunLimits in a noexcept lambda|1|auto k = []() noexcept { try { g(); } catch (std::exception const&) { passRunLimits(); } };|src/quor/m/m.cpp:3: passRunLimits() in a destructor
a call of passRunLimits in a noexcept function|1|struct T { void m() const noexcept {\n  passRunLimits();\n} };|src/quor/m/m.cpp:4: passRunLimits() in a destructor
a call of passRunLimits in a throw() function|1|struct T { void m() throw() { passRunLimits(); } };|src/quor/m/m.cpp:3: passRunLimits() in a destructor
a call of passRunLimits in a destructor that may throw|0|struct S { ~S() noexcept(false) { try { g(); } catch (...) { passRunLimits(); h(); } } };
a call of passRunLimits in a function that may throw|0|struct T { void m() noexcept(false) { passRunLimits(); } };
a catch that passes the limits first, spaced|0|try { g(); } catch (...) { quor :: aux :: passRunLimits ( ); return; }
a catch that throws the error again, spaced|0|try { g(); } catch (...) {\n  h();\n  std :: rethrow_exception (std :: current_exception ( ));\n}
a catch that leaves a loop of its own, then throws|0|try { g(); } catch (...) {\n  for (;;) { if (h()) break; }\n  throw;\n}
a catch that throws after an if and its else|0|try { g(); } catch (...) {\n  if (a()) { h(); } else { k(); }\n  throw;\n}
a catch in a raw string|0|char const* s = R"x(catch (...) { h(); } ")x";
a catch in a comment that a backslash carries on|0|// a comment that goes on \\\ntry { g(); } catch (...) { h(); }
a catch of a kind that is no limit|0|try { g(); } catch (quor::exc::ParseExc const& e) { h(e); }
a catch of another kind of the library|0|try { g(); } catch (quor::exc::ParseExc const& e) { h(e); }
a catch in a comment or a string|0|// try { g(); } catch (...) { h(); }\nchar const* s = "catch (...) { h(); }";
EOF

# Every C++ suffix is read.
for suffix in h hh hpp hxx ipp inl tcc cc cpp cxx; do
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/quor/m"
  printf 'void f() {\n  try { g(); } catch (...) { h(); }\n}\n' >"$work/tree/src/quor/m/m.$suffix"
  expect "a file .$suffix" 1 "src/quor/m/m.$suffix:2: catch (...)"
done

# The limits of the tree itself: each class that derives from the base of
# the run's limits is taken for one.
kinds=$("$python" "$check" --kinds "$(dirname "$(dirname "$check")")" 2>&1)
for limit in RunLimit bad_alloc InterruptExc TimeoutExc WorkExc memory_exhausted out_of_memory; do
  grep -qx "limit $limit" <<<"$kinds" || {
    echo "FAIL the tree's limits: $limit is not one; found:" >&2
    echo "$kinds" >&2
    failures=$((failures + 1))
  }
done
for other in ParseExc WriteExc ZeroDivisionExc; do
  if grep -qx "limit $other" <<<"$kinds"; then
    echo "FAIL the tree's limits: $other is taken for one" >&2
    failures=$((failures + 1))
  fi
done

# A grammar's action macro, its lines ended by backslashes, and a header.
rm -rf "$work/tree"
mkdir -p "$work/tree/src/quor/m" "$work/tree/include/quor/m"
printf '%s\n' '%{' '#define ACT(x) \' '  do {      \' '    try {   \' '      x;    \' \
  '    } catch (...) { \' '      h();  \' '    }       \' '  } while (0)' '%}' >"$work/tree/src/quor/m/m.y"
expect "an action macro of a grammar" 1 "src/quor/m/m.y:6: catch (...)"
rm "$work/tree/src/quor/m/m.y"
printf '%s\n' '#pragma once' 'inline void f() {' '  try { g(); } catch (...) {}' '}' \
  >"$work/tree/include/quor/m/m.h"
expect "a header" 1 "include/quor/m/m.h:3: catch (...)"

exit $((failures > 0))
