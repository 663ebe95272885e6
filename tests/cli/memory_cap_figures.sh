#!/usr/bin/env bash
# The figures of the memory cap (QUOR_MEMORY) and of the work allowance
# (QUOR_WORK): caps from 1K up to just above what the program holds at its
# start, and `ulimit -v` from just below what it needs to start up, end
# every run with status 1 and its message, and the -o file as it was; the
# figures are digits and one unit at most. (The cap on each path of a run
# is memory_cap.sh's.)
#
#   memory_cap_figures.sh <quor-binary> <tests directory> [sanitized]
#
# With "sanitized" the `ulimit -v` runs are skipped: AddressSanitizer
# reserves far more address space than such a limit allows.
set -u
# shellcheck source=tests/cli/lib.sh
. "$(dirname "$0")/lib.sh"
sanitized=${3:-}

cp "$data/../examples/philosophers.candl" "$work/philosophers.candl"

# Caps from the smallest up, on a file that is missing and on the
# philosophers of the examples unfolded into a file: every run ends with
# status 1 and its message, never by a signal, and the -o file stays as it
# was. A cap below what the program holds at its start is refused at once,
# naming the cap and the figure held; from that figure on, the run goes as
# far as the cap lets it.
philosophers=$work/philosophers.candl
# smallRun <cap> <input>: the run, its status in $status.
smallRun() {
  printf 'old\n' >"$work/out.andl"
  QUOR_MEMORY=$1 timeout 60 "$prog" -f "$2" -u -o "$work/out.andl" >"$work/stdout" 2>"$work/stderr"
  status=$?
}
smallRun 1 "$work/missing.andl"
start=$(sed -n 's/^QUOR_MEMORY=1 is below the \([0-9]*\) bytes the program holds at its start$/\1/p' \
  "$work/stderr")
if [ -z "$start" ]; then
  echo "QUOR_MEMORY=1: not refused naming what the program holds at its start:" >&2
  head -c 1000 "$work/stderr" >&2
  fail=1
  start=65536
fi
below() { printf 'QUOR_MEMORY=%s is below the %s bytes the program holds at its start' "$1" "$start"; }
# The cap, and how the run ends: refused at once ("below"), out of memory
# where the cap is passed ("out"), or either of them.
for c in "1K either" "64K either" "$((start - 1)) below" "$start out" "$((start + 4096)) out"; do
  read -r cap kind <<<"$c"
  for input in "$work/missing.andl" "$philosophers"; do
    what="QUOR_MEMORY=$cap on ${input##*/}"
    smallRun "$cap" "$input"
    expectStatus "$what" 1
    said=$(awk '/^error while parsing$/ { getline; print; exit }' "$work/stderr")
    refused=$(below "$cap")
    ran="out of memory: more than "
    case $kind in
      below) [ "$said" = "$refused" ] ;;
      out) [ "${said:0:${#ran}}" = "$ran" ] ;;
      *) [ "$said" = "$(below "$cap")" ] || [ "${said:0:${#ran}}" = "$ran" ] ;;
    esac || {
      echo "$what: expected \"error while parsing\" and $kind on standard error, got:" >&2
      head -c 1000 "$work/stderr" >&2
      fail=1
    }
    [ "$(cat "$work/out.andl")" = old ] || { echo "$what: the -o file changed" >&2; fail=1; }
  done
done

# Figures that are not digits and one unit at most are refused naming the
# variable; a figure past the largest that can be counted is that largest.
for c in "QUOR_MEMORY -5" "QUOR_MEMORY +5M" "QUOR_MEMORY 200M_" "QUOR_MEMORY _200M" "QUOR_WORK 1.5M" \
  "QUOR_WORK 5KB"; do
  read -r variable figure <<<"$c"
  figure=${figure//_/ }
  env "$variable=$figure" timeout 60 "$prog" -f "$philosophers" -u -o "$work/out.andl" \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  expectStatus "$variable=\"$figure\"" 1
  grep -qx "$variable=$figure is no .*" "$work/stderr" || {
    echo "$variable=\"$figure\": not refused naming it:" >&2
    head -c 1000 "$work/stderr" >&2
    fail=1
  }
done
# A figure holding a line feed or another byte that would not show is
# refused in one line that shows it as \xNN: variable | figure | shown |
# what the figure is not.
while IFS='|' read -r variable figure shown what; do
  figure=$(printf '%bx' "$figure")
  env "$variable=${figure%x}" timeout 60 "$prog" -f "$philosophers" -u -o "$work/out.andl" \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  expectStatus "$variable=$shown" 1
  expected=$(printf 'error while parsing\n%s=%s is no %s\nx' "$variable" "$shown" "$what")
  [ "$(cat "$work/stderr"; printf x)" = "$expected" ] || {
    echo "$variable=$shown: not refused in one line that shows it:" >&2
    head -c 1000 "$work/stderr" >&2
    fail=1
  }
done <<'EOF'
QUOR_MEMORY|200M\n|200M\x0A|memory figure (bytes, or a number and K, M or G)
QUOR_MEMORY|\r\n|\x0D\x0A|memory figure (bytes, or a number and K, M or G)
QUOR_WORK|5\t5|5\x095|number of steps (a number, or a number and K, M or G)
QUOR_WORK|5M\0303\0251|5M\xC3\xA9|number of steps (a number, or a number and K, M or G)
EOF
for figure in 18446744073709551615 99999999999999999999G; do
  QUOR_WORK=$figure QUOR_MEMORY=$figure timeout 60 "$prog" -f "$philosophers" -u -o "$work/out.andl" \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  expectStatus "QUOR_WORK=QUOR_MEMORY=$figure" 0
  grep -q 'place' "$work/out.andl" || { echo "QUOR_WORK=$figure: no net written" >&2; fail=1; }
done

# Under `ulimit -v` from a little below what the program needs to start up
# to well above it, on a missing file and on the philosophers: the loader
# may refuse to start the program, and otherwise every run ends with
# status 0 or with status 1 and its message, never by a signal.
if [ "$sanitized" = sanitized ]; then
  echo "skipped under the sanitizers: ulimit -v from the start up"
  exit $fail
fi
lo=0 hi=4194304 # KB: the least that shows the help
while [ $((hi - lo)) -gt 8 ]; do
  mid=$(((lo + hi) / 2))
  if (ulimit -v "$mid" && exec "$prog" -h) >/dev/null 2>&1; then hi=$mid; else lo=$mid; fi
done
# Closely from just below it (where static initialisers and main find no
# memory; further below, the loader and the C library cannot start the
# program at all), then in wider steps.
limits=()
for ((limit = hi - 64; limit < hi + 512; limit += 16)); do limits+=("$limit"); done
for ((limit = hi + 512; limit <= hi + 24576; limit += 512)); do limits+=("$limit"); done
for limit in "${limits[@]}"; do
  for input in "$work/missing.andl" "$philosophers"; do
    what="ulimit -v $limit on ${input##*/}"
    printf 'old\n' >"$work/out.andl"
    (
      ulimit -v "$limit" || exit 125
      exec timeout 60 "$prog" -f "$input" -u -o "$work/out.andl"
    ) >"$work/stdout" 2>"$work/stderr"
    status=$?
    case $status in
      0) [ "$input" = "$philosophers" ] && grep -q 'place' "$work/out.andl" ;;
      1) grep -q '^error while parsing$' "$work/stderr" && [ "$(cat "$work/out.andl")" = old ] ;;
      127) grep -q 'error while loading shared libraries' "$work/stderr" ;;
      *) false ;;
    esac || {
      echo "$what: status $status, standard error:" >&2
      head -c 1000 "$work/stderr" >&2
      fail=1
    }
  done
done
exit $fail
