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
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-catches.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# expect <name> <status> <message or ""> : runs the check on the tree.
expect() {
  local out status
  out=$(python3 "$check" "$work/tree" 2>&1)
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

# One source under src/ holding a function whose body is the case's text,
# after two lines, so that a catch on the case's first line is on line 3:
# name | expected status | body (\n between lines).
while IFS='|' read -r name status body; do
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/quor/m" "$work/tree/include/quor/m"
  printf '#include <quor/m/m.h>\nvoid f() {\n%b\n}\n' "$body" >"$work/tree/src/quor/m/m.cpp"
  if [ "$status" = 0 ]; then
    expect "$name" 0 ""
  else
    expect "$name" 1 "src/quor/m/m.cpp:3: catch"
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
a catch that says why it keeps the error|0|try { g(); } catch (...) {\n  // limits: a destructor cannot pass one on.\n}
a catch of one kind|0|try { g(); } catch (std::bad_alloc const&) { h(); }
a catch of another kind of the library|0|try { g(); } catch (quor::exc::ParseExc const& e) { h(e); }
a catch in a comment or a string|0|// try { g(); } catch (...) { h(); }\nchar const* s = "catch (...) { h(); }";
EOF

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
