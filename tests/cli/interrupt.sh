#!/usr/bin/env bash
# SIGTERM and SIGINT while the program lists the bindings of a big
# transition: it stops within the timeout, exits with status 1, reports the
# interruption, and leaves the target file as it was, with no temporary
# beside it.
#
#   interrupt.sh <quor-binary> <tests/data directory>
set -u
# Job control: without it the background run would ignore SIGINT.
set -m
prog=$1
data=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-interrupt.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

signals=(TERM INT)
# A SIGINT ignored since this script started (a caller in the background, or
# nohup) stays ignored for the program too, as it should: test SIGTERM only.
ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/self/status)
if (((16#${ignored:-0} & 2) != 0)); then
  echo "SIGINT is ignored here; testing SIGTERM only"
  signals=(TERM)
fi

for signal in "${signals[@]}"; do
  echo "old content" >"$work/out.andl"
  "$prog" -f "$data/candl/long_listing.candl" -u -o "$work/out.andl" \
    >"$work/stdout" 2>"$work/stderr" &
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
  [ "$status" = 1 ] || { echo "SIG$signal: status $status, expected 1" >&2; fail=1; }
  grep -q "caught CTRL-C" "$work/stderr" || {
    echo "SIG$signal: no report of the interruption:" >&2
    cat "$work/stderr" >&2
    fail=1
  }
  [ "$(cat "$work/out.andl")" = "old content" ] || { echo "SIG$signal: target changed" >&2; fail=1; }
  left=$(find "$work" -mindepth 1 -not -name out.andl -not -name stdout -not -name stderr)
  [ -z "$left" ] || { echo "SIG$signal: left behind: $left" >&2; fail=1; }
done
exit $fail
