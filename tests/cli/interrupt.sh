#!/usr/bin/env bash
# SIGTERM and SIGINT while the program lists the bindings of a big
# transition, SIGHUP while it evaluates the long colour expression of a
# transition's arc for each of many bindings, SIGTERM while it builds long
# strings from few nodes and while it builds big string colour sets: it stops
# within the timeout, exits with status 1, reports the interruption, and
# leaves the target file as it was, with no temporary beside it. SIGTERM
# while a big net is read, which the readers do not stop for: the run ends
# there, as interrupted. Then SIGTERM at the end of the writing: while the
# finished file is synced to disk (the old file stays, status 1), and once
# it was renamed into place (success, and no word of the signal).
#
#   interrupt.sh <quor-binary> <tests/data directory>
set -u
# shellcheck source=tests/cli/lib.sh
. "$(dirname "$0")/lib.sh"
# Job control: without it the background run would ignore SIGINT.
set -m

# A fresh run's files: no output yet, and the target with its old content.
oldTarget() {
  rm -f "$work/out.andl" "$work/stdout" "$work/stderr"
  echo "old content" >"$work/out.andl"
}

# expectInterrupted <what> [<text> <fault>]: the run ended as interrupted
# (status 1, the interruption reported, the target as it was), and, with a
# text, did not get so far as to print it on standard output.
expectInterrupted() {
  expectStatus "$1" 1
  grep -q "caught CTRL-C" "$work/stderr" || {
    echo "$1: no report of the interruption:" >&2
    cat "$work/stderr" >&2
    fail=1
  }
  if [ $# -gt 1 ] && grep -q "$2" "$work/stdout"; then
    echo "$1: $3" >&2
    fail=1
  fi
  [ "$(cat "$work/out.andl")" = "old content" ] || { echo "$1: target changed" >&2; fail=1; }
}

# Every input below that is meant to run until the signal is long by
# construction: enough bindings, strings or sets that its work is real,
# seconds of it in any build, however loaded the machine. The work meter
# could still refuse such work before the signal comes, where it makes
# little output; its allowance is lifted for these runs, so that the
# signal alone ends them.
lifted=1000000G

signals=(TERM INT)
# A SIGINT ignored since this script started (a caller in the background, or
# nohup) stays ignored for the program too, as it should: test SIGTERM only.
ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/self/status)
if (((16#${ignored:-0} & 2) != 0)); then
  echo "SIGINT is ignored here; testing SIGTERM only"
  signals=(TERM)
fi

# signalUnfolding <signal> <net>: unfolds the net into out.andl, sends the
# signal once the run is past its start, and expects it interrupted.
signalUnfolding() {
  local signal=$1 net=$2
  oldTarget
  QUOR_WORK=$lifted "$prog" -f "$net" -u -o "$work/out.andl" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  # Reading takes milliseconds, the listing many seconds. The unfolded net
  # is written while it is made: its temporary beside the target shows the
  # run past its start (a loaded machine can take a second to start it).
  for _ in $(seq 100); do
    compgen -G "$work/.out.andl.*.tmp" >/dev/null && break
    sleep 0.1
  done
  sleep 0.5
  kill -s "$signal" "$pid"
  # A generous bound: the program polls many times a second.
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "SIG$signal: still running 30 s after the signal" >&2
    kill -s KILL "$pid"
    fail=1
  fi
  wait "$pid"
  status=$?
  expectInterrupted "SIG$signal"
}

for signal in "${signals[@]}"; do
  signalUnfolding "$signal" "$data/candl/long_listing.candl"
  expectOnly "SIG$signal" out.andl stdout stderr
done

# An arc whose colour is a sum of 2000 remainders of different multiples
# of x, written out: some 8000 nodes evaluated for each of 100000
# bindings, each of which makes a transition and its arcs. No call is
# there to fold and no binding repeats another: 8 * 10^8 nodes, many
# seconds of evaluation in any build, whose every node ticks the work
# meter, which polls.
awk 'BEGIN {
  printf "colpn [evaluation]\n{\ncolorsets:\n  Num = {0..99999};\n  Big = {0..99999};\n"
  printf "variables:\n  Num : x;\nplaces:\n  Num p = all;\n  Big q = 0`all;\ntransitions:\n"
  printf "  t : : [p - {x}] & [q + {"
  for (g = 0; g < 40; g++) {
    printf "%s(", (g > 0 ? " + " : "")
    for (i = 1; i <= 50; i++) printf "%s(x * %d) %% 7", (i > 1 ? " + " : ""), 50 * g + i
    printf ")"
  }
  printf "}] ;\n}\n"
}' >"$work/evaluation.candl"
# An ignored SIGHUP (a caller under nohup) stays ignored: SIGTERM then.
hangup=HUP
(((16#${ignored:-0} & 1) != 0)) && hangup=TERM
signalUnfolding "$hangup" "$work/evaluation.candl"
expectOnly "SIG$hangup" out.andl stdout stderr evaluation.candl
rm -f "$work/evaluation.candl"

# An arc whose colour holds a string that a colour function doubles twelve
# times, 16 MB built for each of 2000 bindings from a dozen nodes: its work
# is the length made, which ticks the work meter by its characters.
{
  printf 'colpn [strings]\n{\ncolorsets:\n  S = {"%s"};\n' "$(printf 'a%.0s' $(seq 4000))"
  printf '  N = {1..2000};\n  P = PROD(S, N);\nvariables:\n  S : s;\n  N : x;\n'
  printf 'colorfunctions:\n  S e0(S a) { a };\n'
  for i in $(seq 12); do
    printf '  S e%d(S a) { CONCAT(e%d(a), e%d(a)) };\n' "$i" $((i - 1)) $((i - 1))
  done
  printf 'places:\n  N q = 1`all;\n  P p = 0`all;\ntransitions:\n'
  printf '  t : : [q - {x}] & [p + {(e12(s), x)}] ;\n}\n'
} >"$work/strings.candl"
signalUnfolding TERM "$work/strings.candl"
expectOnly "SIGTERM while building strings" out.andl stdout stderr strings.candl
rm -f "$work/strings.candl"

# While string colour sets are built that no place uses: forty sets of
# 10^6 strings each, whose generation ticks the work meter, which polls.
# The signal goes out once the net is read.
{
  printf 'colspn [sets]\n{\ncolorsets:\n'
  for i in $(seq 40); do printf '  string S%d = {"[a-j](6)"};\n' "$i"; done
  printf '  Dot = {dot};\nplaces:\ndiscrete:\n  Dot q = 1`dot;\n}\n'
} >"$work/sets.candl"
oldTarget
QUOR_WORK=$lifted "$prog" -f "$work/sets.candl" -u -o "$work/out.andl" >"$work/stdout" 2>"$work/stderr" &
pid=$!
until grep -q "Successfully parsed" "$work/stdout" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do
  sleep 0.05
done
sleep 0.3
kill -s TERM "$pid" 2>/dev/null
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "string sets: still running 30 s after the signal" >&2
  kill -s KILL "$pid"
  fail=1
fi
wait "$pid"
status=$?
expectInterrupted "SIGTERM while building string sets" "Successfully written" \
  "the run went on to its end"
expectOnly "SIGTERM while building string sets" out.andl stdout stderr sets.candl
rm -f "$work/sets.candl"

# While the input is read: a place/transition net of a million transitions
# (42 MB of ANDL), which the program reads for seconds. The run ends in the
# reading, reported as interrupted, without writing anything.
awk 'BEGIN {
  print "pn [big]\n{\nplaces:"
  for (i = 0; i < 1000; i++) print "  p_" i " = 1;"
  print "transitions:"
  for (i = 0; i < 1000000; i++)
    print "  t_" i " : : [p_" (i % 1000) " - 1] & [p_" ((i + 1) % 1000) " + 1] ;"
  print "}"
}' >"$work/read.andl"
parsing() { grep -q "Trying to parse" "$work/stdout" 2>/dev/null && sleep 0.3; }
oldTarget
"$prog" -f "$work/read.andl" -o "$work/out.andl" >"$work/stdout" 2>"$work/stderr" &
pid=$!
until parsing || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
kill -s TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
expectInterrupted "while reading" "Successfully parsed" "the reading went on to its end"
grep -q "Total processing time" "$work/stdout" ||
  { echo "while reading: no total time" >&2; fail=1; }
rm -f "$work/read.andl"

# A net of 90000 transitions whose place name is 1000 characters long:
# about 180 MB of ANDL, written in a second, whose sync to disk takes tens
# of milliseconds.
long=$(printf 'q%.0s' $(seq 1000))
cat >"$work/big.candl" <<EOF
colpn [big]
{
colorsets:
  Num = {1..300};
variables:
  Num : x;
  Num : y;
places:
  Num p$long = 1\`1;
transitions:
  t : : [p$long - {x}] & [p$long + {y}] ;
}
EOF

# Runs the program on big.candl into out.andl (old content, a minute old)
# and sends SIGTERM as soon as the command "$@" succeeds; sets status, and
# sent when the signal went out before the run ended.
sent=0
status=0
signalWhen() {
  oldTarget
  touch -d '-1 min' "$work/out.andl"
  "$prog" -f "$work/big.candl" -u -o "$work/out.andl" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  sent=0
  while kill -0 "$pid" 2>/dev/null; do
    if "$@"; then
      kill -s TERM "$pid" 2>/dev/null && sent=1
      break
    fi
  done
  wait "$pid"
  status=$?
}

# In the sync: the system call the program is blocked in is fsync (74 on
# x86_64), as /proc/<pid>/syscall shows where it may be read. The loop
# reads it without starting a process, many times a millisecond.
inSync() {
  local nr rest
  read -r nr rest <"/proc/$pid/syscall" 2>/dev/null && [ "$nr" = 74 ]
}
if [ "$(uname -m)" = x86_64 ] && [ -r /proc/self/syscall ]; then
  signalWhen inSync
  if [ $sent = 1 ]; then
    expectInterrupted "in the sync" "Successfully written" "success reported"
  else
    echo "the sync was not seen; not tested"
  fi
else
  echo "no /proc/<pid>/syscall of x86_64 here; the sync is not tested"
fi

# After the rename: the target is the new file, newer than the old one.
renamed() { [ "$work/out.andl" -nt "$work/big.candl" ]; }
signalWhen renamed
expectStatus "after the rename" 0
grep -q "Successfully written" "$work/stdout" ||
  { echo "after the rename: no success reported" >&2; fail=1; }
if grep -q "Aborting computation\|caught CTRL-C" "$work/stderr"; then
  echo "after the rename: the signal was reported" >&2
  fail=1
fi
[ "$(head -c 2 "$work/out.andl")" = "pn" ] || { echo "after the rename: no new file" >&2; fail=1; }
[ $sent = 1 ] || echo "the run ended before the signal; only its result was checked"
expectOnly "" out.andl stdout stderr big.candl
exit $fail
