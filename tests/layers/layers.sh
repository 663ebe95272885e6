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
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

put() {  # put <file> <lines>...
  mkdir -p "$(dirname "$1")"
  local f=$1
  shift
  printf '%s\n' "$@" >"$f"
}

# Three modules and the program: exc at the bottom, andl on it, misc with a
# header half, and main on top; a test may include anything.
base() {
  rm -rf "$work/tree"
  put "$work/tree/LAYERS" "# comment" "exc:" "andl: exc  # trailing comment" "misc: andl" \
    "main: andl misc"
  put "$work/tree/src/quor/exc/exc.cpp" '#include <quor/exc/exc.h>'
  put "$work/tree/include/quor/exc/exc.h" '#pragma once'
  put "$work/tree/src/quor/andl/net.cpp" '#include <quor/andl/net.h>' '#include <string>'
  put "$work/tree/include/quor/andl/net.h" '#include <quor/exc/exc.h>'
  put "$work/tree/include/quor/misc/reader.h" '#include "quor/andl/net.h"'
  put "$work/tree/src/main/main.cpp" '#include <quor/misc/reader.h>' '#include <quor/andl/net.h>'
  put "$work/tree/tests/misc/reader_test.cpp" '#include <quor/exc/exc.h>'
}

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

base
expect "layered tree" 0 ""

base
put "$work/tree/src/quor/andl/net.cpp" '#include <quor/andl/net.h>' '' '  #  include "quor/misc/reader.h"'
expect "upward include from a source" 1 \
  "src/quor/andl/net.cpp:3: andl includes quor/misc/reader.h, but its line allows only: exc"

base
put "$work/tree/include/quor/exc/exc.h" '#pragma once' '#include <quor/andl/net.h>'
expect "include from a module that may include nothing" 1 \
  "include/quor/exc/exc.h:2: exc includes quor/andl/net.h, but its line allows only: (nothing)"

base
put "$work/tree/src/main/main.cpp" '#include <quor/misc/reader.h>' '#include <quor/andl/net.h>' \
  '#include <quor/prism/prism.h>'
expect "the program includes a module that has no line" 1 \
  "src/main/main.cpp:3: main includes quor/prism/prism.h, but its line allows only: andl misc"

base
put "$work/tree/src/quor/prism/prism.cpp" '#include <quor/exc/exc.h>'
expect "module without a line" 1 "LAYERS: module prism (src/quor/prism) has no line"

base
put "$work/tree/LAYERS" "exc: andl" "andl: exc" "misc: andl" "main: andl misc"
expect "cycle" 1 "LAYERS:1: the layers form a cycle: exc -> andl -> exc"

base
put "$work/tree/LAYERS" "exc:" "misc: andl" "andl: exc" "main: andl misc"
expect "line out of build order" 1 "LAYERS:2: misc allows andl, whose line comes later"

base
put "$work/tree/LAYERS" "exc:" "andl: exc" "misc: andl exc" "main: andl misc"
expect "allowed but not included" 1 "LAYERS:3: misc allows exc, but nothing in misc includes it"

base
put "$work/tree/LAYERS" "exc:" "andl: exc" "misc: andl" "main: andl misc" "xml: exc"
expect "line for no module" 1 "LAYERS:5: xml is no module"

base
put "$work/tree/LAYERS" "exc:" "andl exc" "misc: andl" "main: andl misc"
expect "malformed line" 1 "LAYERS:2: not a line \"module: allowed modules\": andl exc"

base
put "$work/tree/LAYERS" "exc:" "andl: exc" "andl: exc" "misc: andl" "main: andl misc"
expect "module listed twice" 1 "LAYERS:3: andl has a line already (line 2)"

base
rm "$work/tree/LAYERS"
expect "no LAYERS file" 1 "LAYERS: no such file"

exit $((failures > 0))
