#!/usr/bin/env bash
# The memory cap (QUOR_MEMORY) on every path of a run, with nets kept small
# by a small cap: a long comment that is passed over fits a cap its file's
# size passes; a string that colour functions double past the cap is
# refused naming the memory; input held whole (a FIFO) is counted under the
# cap; and a FIFO read under `ulimit -v`, whose allocation the system
# refuses, ends with status 1 and the memory named, never by a signal. A
# refused run leaves the -o file as it was.
#
#   memory_cap.sh <quor-binary> <tests directory> [sanitized]
#
# With "sanitized" the `ulimit -v` cases are skipped: AddressSanitizer
# reserves far more address space than such a limit allows.
set -u
# shellcheck source=tests/cli/lib.sh
. "$(dirname "$0")/lib.sh"
sanitized=${3:-}

# About 40 MB of comment.
long() { head -c $((40 * 1024 * 1024)) /dev/zero | tr '\0' a; }
pnml=$data/golden/pnml/any_order.pnml
{ head -n 1 "$pnml"; printf '<!-- '; long; printf ' -->\n'; tail -n +2 "$pnml"; } >"$work/comment.pnml"
{ printf 'pn [b]\n{\nplaces:\n  p = 1; /* '; long; printf ' */\n}\n'; } >"$work/comment.andl"
# A text of 40 MB is read whole, and passes the cap in the scanner's buffer.
{ head -n 1 "$pnml"; printf '<pnml><net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet">'
  printf '<name><text>'; long; printf '</text></name><page id="g"/></net></pnml>\n'; } >"$work/text.pnml"
# e14(s) is s doubled fourteen times: a string of 64 MB, which the
# estimate does not see (some 40 MB) and the cap does.
{
  printf 'colpn [strings]\n{\ncolorsets:\n  string S = {"%s"};\nvariables:\n  S : s;\n' \
    "$(head -c 4000 /dev/zero | tr '\0' a)"
  printf 'colorfunctions:\n  S e0(S a) { a };\n'
  for ((i = 1; i <= 14; i++)); do printf '  S e%d(S a) { CONCAT(e%d(a), e%d(a)) };\n' $i $((i - 1)) $((i - 1)); done
  printf 'places:\n  S p = all;\ntransitions:\n  t : : [p - {s}] & [p + {e14(s)}] ;\n}\n'
} >"$work/strings.candl"

# case: how the input comes (file, fifo, or fifo-ulimit), the input, the
# extra arguments, QUOR_MEMORY, the status, and the start of the error
# ("" for none).
cases=(
  "file comment.pnml - 16M 0 -"
  "file comment.andl - 16M 0 -"
  "file text.pnml - 16M 1 out of memory: more than 16.0 MB while reading @IN@ at line 2"
  "file strings.candl -u 48M 1 out of memory: more than 48.0 MB"
  "fifo comment.pnml - 16M 1 out of memory: more than 16.0 MB while reading @IN@ at line 2"
  "fifo comment.andl - 16M 1 out of memory: more than 16.0 MB while reading @IN@ at line 4"
  "fifo-ulimit comment.pnml - 4G 1 out of memory: the system refused"
  "fifo-ulimit comment.andl - 4G 1 out of memory: the system refused"
)

for c in "${cases[@]}"; do
  read -r how input extra memory expected message <<<"$c"
  [ "$message" = - ] && message=
  if [ "$how" = fifo-ulimit ] && [ "$sanitized" = sanitized ]; then
    echo "skipped under the sanitizers: $c"
    continue
  fi
  args=()
  [ "$extra" = - ] || args=("$extra")
  in=$work/$input
  writer=
  if [ "$how" != file ]; then
    in=$work/fifo.${input##*.}
    rm -f "$in"
    mkfifo "$in"
    cat "$work/$input" >"$in" 2>/dev/null &
    writer=$!
  fi
  printf 'old\n' >"$work/out.andl"
  (
    [ "$how" = fifo-ulimit ] && { ulimit -v 80000 || exit 125; }
    QUOR_MEMORY=$memory exec timeout 60 "$prog" -f "$in" "${args[@]}" -o "$work/out.andl"
  ) >"$work/stdout" 2>"$work/stderr"
  status=$?
  if [ -n "$writer" ]; then
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    rm -f "$in"
  fi
  expectStatus "$c" "$expected"
  message=${message//@IN@/$in}
  if [ -n "$message" ]; then
    # The reader may have said it first; the program says it last.
    said=$(awk '/^error while parsing$/ { getline; print; exit }' "$work/stderr")
    if [ "${said:0:${#message}}" != "$message" ]; then
      echo "$c: expected \"error while parsing\" and \"$message...\" on standard error, got:" >&2
      head -c 1000 "$work/stderr" >&2
      fail=1
    fi
    [ "$(cat "$work/out.andl")" = old ] || { echo "$c: the -o file changed" >&2; fail=1; }
  elif [ "$expected" = 0 ] && ! grep -q 'place' "$work/out.andl"; then
    echo "$c: no net written" >&2
    fail=1
  fi
done
exit $fail
