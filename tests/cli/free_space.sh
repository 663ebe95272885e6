#!/usr/bin/env bash
# A net that cannot fit the free space of the target's file system is
# refused before anything is written: status 1, the reason on standard
# error, the old file as it was and no temporary beside it. Needs a small
# file system of its own (a tmpfs, mounted as root); skipped where none can
# be mounted.
#
#   free_space.sh <quor-binary> <corpus directory>
set -u
prog=$1
corpus=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-free-space.XXXXXX")
trap 'umount "$work/fs" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/fs"
if ! mount -t tmpfs -o size=512k tmpfs "$work/fs" 2>/dev/null; then
  echo "cannot mount a small file system here; skipped"
  exit 77
fi
echo "old content" >"$work/fs/out.pnml"
"$prog" -f "$corpus/mcc/GlobalResAllocation-COL-03.pnml" -u -o "$work/fs/out.pnml" \
  >"$work/stdout" 2>"$work/stderr"
status=$?
fail=0
[ $status -eq 1 ] || { echo "status $status, expected 1" >&2; fail=1; }
grep -q "free on its file system" "$work/stderr" ||
  { echo "no word of the free space:" >&2; cat "$work/stderr" >&2; fail=1; }
[ "$(cat "$work/fs/out.pnml")" = "old content" ] || { echo "the old file changed" >&2; fail=1; }
left=$(ls -A "$work/fs" | grep -v -x out.pnml)
[ -z "$left" ] || { echo "left behind: $left" >&2; fail=1; }
exit $fail
