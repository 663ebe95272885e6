#!/usr/bin/env bash
# Targets of -o that are no regular file to be replaced. A FIFO read by
# another process gets the net once, as a regular file would, and the run
# ends (it used to be opened twice and to wait for ever for a second
# reader); with -u as without. A directory that does not exist is refused
# before the input is read, with the system's reason.
#
#   output_targets.sh <quor-binary> <tests/data directory>
set -u
# shellcheck source=tests/cli/lib.sh
. "$(dirname "$0")/lib.sh"

# A coloured net unfolded (written as it is made into a regular file) as
# PNML and as ANDL, and a place/transition net as read: the input, the
# ending and whether to unfold.
while read -r input ending unfold; do
  net=$data/$input
  what="$input ${unfold:+unfolded }to a FIFO as $ending"
  # shellcheck disable=SC2086
  "$prog" -f "$net" $unfold -o "$work/file.$ending" >/dev/null 2>&1 ||
    { echo "$what: the regular file cannot be written" >&2; fail=1; }
  mkfifo "$work/fifo.$ending"
  timeout 60 cat "$work/fifo.$ending" >"$work/read" &
  reader=$!
  # shellcheck disable=SC2086
  timeout 60 "$prog" -f "$net" $unfold -o "$work/fifo.$ending" >"$work/stdout" 2>"$work/stderr" </dev/null
  status=$?
  wait "$reader"
  [ $status = 0 ] || cat "$work/stderr" >&2
  expectStatus "$what" 0
  cmp -s "$work/read" "$work/file.$ending" ||
    { echo "$what: the reader got another text than the file holds" >&2; fail=1; }
  [ -p "$work/fifo.$ending" ] || { echo "$what: the FIFO was replaced" >&2; fail=1; }
  rm -f "$work/fifo.$ending" "$work/file.$ending" "$work/read"
done <<'CASES'
streamed/place_transition_ids_isolated.candl pnml -u
streamed/place_transition_ids_isolated.candl andl -u
andl/small.andl andl
CASES

# A FIFO target gets the unfolded net held whole, not written as it is
# made, and a PNML writer then holds tables of the whole net: the estimate
# counts them. Between the two estimates the PNML run is refused before
# it opens the FIFO (no reader is needed), the ANDL run is not.
net=$work/wide.candl
printf '%s\n' 'colpn [n]' '{' 'colorsets:' '  Num = {1..20000};' 'variables:' '  Num : x;' \
  'places:' '  Num p = 1`all;' '  Num q = 0`all;' 'transitions:' '  t : : [p - {x}] & [q + {x}] ;' \
  '}' >"$net"
for ending in pnml andl; do
  mkfifo "$work/fifo.$ending"
  [ $ending = andl ] && { timeout 60 cat "$work/fifo.andl" >/dev/null & }
  QUOR_MEMORY=38M timeout 60 "$prog" -f "$net" -u -o "$work/fifo.$ending" \
    >"$work/stdout" 2>"$work/stderr" </dev/null
  status=$?
  if [ $ending = pnml ]; then
    expectStatus "whole net to a FIFO as PNML" 1
    grep -q "the unfolded net needs about 45.1 MB (40000 places, 20000 transitions, up to 40000 arcs), more than the 38.0 MB" "$work/stderr" ||
      { echo "whole net to a FIFO as PNML: not refused by its estimate:" >&2; cat "$work/stderr" >&2; fail=1; }
  else
    wait
    expectStatus "whole net to a FIFO as ANDL" 0
  fi
  rm -f "$work/fifo.$ending"
done
rm -f "$net"

# The input would take the program a long time to unfold; the refusal
# comes before it is even read.
"$prog" -f "$data/candl/long_listing.candl" -u -o "$work/missing/out.pnml" \
  >"$work/stdout" 2>"$work/stderr" </dev/null
status=$?
expectStatus "missing directory" 1
grep -q "cannot open the file (No such file or directory)" "$work/stderr" ||
  { echo "missing directory: no reason given:" >&2; cat "$work/stderr" >&2; fail=1; }
if grep -q "Trying to parse" "$work/stdout"; then
  echo "missing directory: the input was read" >&2
  fail=1
fi
expectOnly "" stdout stderr
exit $fail
