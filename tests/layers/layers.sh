#!/usr/bin/env bash
# The layering check on small trees: a tree that keeps its layers passes in
# silence; each fault fails with status 1 and names the place.
#
#   layers.sh <scripts/layers>   (run with python3)
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 <scripts/layers>" >&2
  exit 2
fi
check=$1
# The interpreter itself, found once: a version manager's wrapper on PATH
# can cost seconds a start, and the check starts once per case.
python=$(python3 -c 'import sys; print(sys.executable)')
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

put() {  # put <file> <lines>...
  [ -d "${1%/*}" ] || mkdir -p "${1%/*}"
  local f=$1
  shift
  printf '%s\n' "$@" >"$f"
}

# Three modules and the program: exc at the bottom, andl on it, misc with a
# header half, and main on top; a test may include anything public. Each
# module keeps private headers to itself and its own tests and benchmarks:
# andl's andl_state.h and the parser header of its grammar, exc's detail
# header, the program's main.h (tested from tests/cli, a folder LAYERS names
# for main). tests/misc has a helper of the same name as andl's private
# header, which is no private header.
owned=("tests/cli/: main" "bench/read_bench.cpp: andl")
base() {
  rm -rf "$work/tree"
  put "$work/tree/LAYERS" "# comment" "exc:" "andl: exc  # trailing comment" "misc: andl" \
    "main: andl misc" "${owned[@]}"
  put "$work/tree/src/quor/exc/exc.cpp" '#include <quor/exc/exc.h>' \
    '#include <quor/exc/detail/frame.h>'
  put "$work/tree/include/quor/exc/exc.h" '#pragma once' '#include "detail/frame.h"'
  put "$work/tree/include/quor/exc/detail/frame.h" '#pragma once'
  put "$work/tree/src/quor/andl/net.cpp" '#include <quor/andl/net.h>' '#include <string>' \
    '#include "quor/andl/andl_state.h"'
  put "$work/tree/src/quor/andl/andl_state.h" '#pragma once'
  put "$work/tree/src/quor/andl/andl.y" '%{' '#include "quor/andl/andl_state.h"' '%}'
  put "$work/tree/src/quor/andl/andl.l" '#include "andl.hpp"' '#include "andl_state.h"'
  put "$work/tree/include/quor/andl/net.h" '#include <quor/exc/exc.h>'
  put "$work/tree/include/quor/misc/reader.h" '#include "quor/andl/net.h"'
  put "$work/tree/src/main/main.h" '#pragma once'
  put "$work/tree/src/main/main.cpp" '#include <quor/misc/reader.h>' '#include <quor/andl/net.h>' \
    '#include "main/main.h"'
  put "$work/tree/tests/misc/reader_test.cpp" '#include <quor/exc/exc.h>' '#include "andl_state.h"'
  put "$work/tree/tests/misc/andl_state.h" '#pragma once'
  put "$work/tree/tests/andl/scanner_test.cpp" '#include "quor/andl/andl.hpp"' \
    '#include "quor/andl/andl_state.h"'
  put "$work/tree/tests/exc/frame_test.cpp" '#include <quor/exc/detail/frame.h>'
  put "$work/tree/tests/cli/main_test.cpp" '#include "main/main.h"'
  put "$work/tree/bench/read_bench.cpp" '#include <quor/andl/net.h>' \
    '#include "quor/andl/andl_state.h"'
  put "$work/tree/fuzz/andl_fuzz.cpp" '#include <quor/andl/net.h>'
}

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

base
expect "layered tree" 0 ""

base
put "$work/tree/src/quor/andl/net.cpp" '#include <quor/andl/net.h>' '' \
  '  #  include "quor/misc/reader.h"' '#include "quor/andl/andl_state.h"'
expect "upward include from a source" 1 \
  "src/quor/andl/net.cpp:3: andl includes quor/misc/reader.h, but its line allows only: exc"

base
put "$work/tree/include/quor/exc/exc.h" '#pragma once' '#include <quor/andl/net.h>'
expect "include from a module that may include nothing" 1 \
  "include/quor/exc/exc.h:2: exc includes quor/andl/net.h, but its line allows only: (nothing)"

base
put "$work/tree/src/main/main.cpp" '#include <quor/misc/reader.h>' '#include <quor/andl/net.h>' \
  '#include <quor/prism/prism.h>' '#include "main/main.h"'
expect "the program includes a module that has no line" 1 \
  "src/main/main.cpp:3: main includes quor/prism/prism.h, but its line allows only: andl misc"

base
put "$work/tree/src/quor/prism/prism.cpp" '#include <quor/exc/exc.h>'
expect "module without a line" 1 "LAYERS: module prism (src/quor/prism) has no line"

base
put "$work/tree/LAYERS" "exc: andl" "andl: exc" "misc: andl" "main: andl misc" "${owned[@]}"
expect "cycle" 1 "LAYERS:1: the layers form a cycle: exc -> andl -> exc"

base
put "$work/tree/LAYERS" "exc:" "misc: andl" "andl: exc" "main: andl misc" "${owned[@]}"
expect "line out of build order" 1 "LAYERS:2: misc allows andl, whose line comes later"

base
put "$work/tree/LAYERS" "exc:" "andl: exc" "misc: andl exc" "main: andl misc" "${owned[@]}"
expect "allowed but not included" 1 "LAYERS:3: misc allows exc, but nothing in misc includes it"

base
put "$work/tree/LAYERS" "exc:" "andl: exc" "misc: andl" "main: andl misc" "xml: exc" "${owned[@]}"
expect "line for no module" 1 "LAYERS:5: xml is no module"

base
put "$work/tree/LAYERS" "exc:" "andl exc" "misc: andl" "main: andl misc" "${owned[@]}"
expect "malformed line" 1 "LAYERS:2: not a line \"module: allowed modules\": andl exc"

base
put "$work/tree/LAYERS" "exc:" "andl: exc" "andl: exc" "misc: andl" "main: andl misc" "${owned[@]}"
expect "module listed twice" 1 "LAYERS:3: andl has a line already (line 2)"

# One include added to the layered tree, each a private or detail header
# where it does not belong: name | file | include | expected fault.
while IFS='|' read -r name file include message; do
  base
  mkdir -p "$(dirname "$work/tree/$file")"
  printf '%s\n' "$include" >>"$work/tree/$file"
  expect "$name" 1 "$message"
done <<'EOF'
the program, another module's private header|src/main/main.cpp|#include "quor/andl/andl_state.h"|src/main/main.cpp:4: quor/andl/andl_state.h is a private header of andl; only andl and its tests and benchmarks (tests/andl/ and those LAYERS names for andl) may include it
a module, another module's detail header|src/quor/andl/net.cpp|#include <quor/exc/detail/frame.h>|src/quor/andl/net.cpp:4: quor/exc/detail/frame.h is a detail header of exc; only exc and its tests and benchmarks
a module, a private header by a relative path|src/quor/misc/reader.cpp|#include "../andl/andl_state.h"|src/quor/misc/reader.cpp:1: ../andl/andl_state.h is a private header of andl
a module, the program's header|src/quor/misc/reader.cpp|#include "main/main.h"|src/quor/misc/reader.cpp:1: main/main.h is a private header of main
the program, a grammar's parser header|src/main/main.cpp|#include "quor/andl/andl.hpp"|src/main/main.cpp:4: quor/andl/andl.hpp is a private header of andl
a public header, its own module's private header|include/quor/andl/net.h|#include "quor/andl/andl_state.h"|include/quor/andl/net.h:2: quor/andl/andl_state.h is a private header of andl; a header under include/ may not include it
a test of another module|tests/misc/reader_test.cpp|#include "quor/andl/andl_state.h"|tests/misc/reader_test.cpp:3: quor/andl/andl_state.h is a private header of andl
a test, a private header by a path into src|tests/misc/reader_test.cpp|#include "../../src/quor/andl/andl_state.h"|tests/misc/reader_test.cpp:3: ../../src/quor/andl/andl_state.h is a private header of andl
a benchmark LAYERS does not name|bench/other_bench.cpp|#include <quor/exc/detail/frame.h>|bench/other_bench.cpp:1: quor/exc/detail/frame.h is a detail header of exc
a benchmark LAYERS names for another module|bench/read_bench.cpp|#include <quor/exc/detail/frame.h>|bench/read_bench.cpp:3: quor/exc/detail/frame.h is a detail header of exc
a fuzz harness|fuzz/andl_fuzz.cpp|#include "quor/andl/andl_state.h"|fuzz/andl_fuzz.cpp:2: quor/andl/andl_state.h is a private header of andl
EOF

# One line added to LAYERS that names a test or benchmark wrongly:
# name | line | expected fault.
while IFS='|' read -r name line message; do
  base
  printf '%s\n' "$line" >>"$work/tree/LAYERS"
  expect "$name" 1 "$message"
done <<'EOF'
a path that does not exist|bench/gone_bench.cpp: andl|LAYERS:8: bench/gone_bench.cpp: no such file or folder
a path outside tests and benchmarks|fuzz/andl_fuzz.cpp: andl|LAYERS:8: fuzz/andl_fuzz.cpp is not a file or folder in tests/ or bench/
a module without a line|tests/misc: prism|LAYERS:8: tests/misc names prism, which has no line
a module whose headers it does not include|tests/misc: exc|LAYERS:8: tests/misc names exc, but includes none of its private or detail headers
a test of the module already|tests/andl/scanner_test.cpp: andl|LAYERS:8: tests/andl/scanner_test.cpp is in tests/andl, a test of andl already
a path named twice|tests/./cli: main|LAYERS:8: tests/cli has a line already (line 6)
EOF

base
put "$work/tree/src/quor/andl/step.cpp" '#include <quor/andl/net.h>' '#undef QUOR_ORIGIN_NAME' \
  '#define QUOR_ORIGIN_NAME "net"'
expect "origin name after the last include" 0 ""
put "$work/tree/src/quor/andl/step.cpp" '#include <quor/andl/net.h>' '#undef QUOR_ORIGIN_NAME' \
  '#define QUOR_ORIGIN_NAME "net"' '#include <string>'
expect "origin name before an include" 1 \
  "src/quor/andl/step.cpp:4: #include after the origin name stated on line 3"

base
rm "$work/tree/LAYERS"
expect "no LAYERS file" 1 "LAYERS: no such file"

exit $((failures > 0))
