#!/usr/bin/env bash
# Runs one end-to-end case of the quor program and compares what it did with
# the expected files beside the case.
#
#   run.sh <quor-binary> <dir>/<case>.args
#
# A case is a set of files named after it; only the first is required:
#   <case>.args    the arguments, one per line; @CASE_DIR@ stands for the
#                  directory of the case, @DATA_DIR@ for tests/data (the one
#                  home of the test nets that several cases, unit tests and
#                  fuzz seeds share), @OUT_DIR@ for a fresh empty directory
#   <case>.stdout  expected standard output (missing: empty)
#   <case>.stderr  expected standard error (missing: empty)
#   <case>.status  expected exit status (missing: 0)
#   <case>.out     the one file the run must leave in @OUT_DIR@, compared
#                  byte for byte; without it @OUT_DIR@ must be empty after the
#                  run
#   <case>.setup   bash sourced before the run, with CASE_DIR, DATA_DIR and
#                  OUT_DIR set: puts files into @OUT_DIR@ that the run must
#                  keep or replace; setting STDOUT to a file name sends the
#                  program's standard output there instead of comparing it
#                  (/dev/full: a full disk)
#   <case>.limit   arguments of `ulimit` for the quor process alone (say
#                  "-f 4" for a file-size limit of 4 KiB), which runs with
#                  SIGXFSZ ignored, so that a limit fails a write instead of
#                  killing the process; a .setup that sets XFSZ=default
#                  leaves the signal to end the process (status 153)
#
# Standard output and standard error are normalised before the comparison:
# elapsed times read 0m 0.000sec, the directories read @CASE_DIR@,
# @DATA_DIR@ and @OUT_DIR@, and in the origin head of an exception text
# (stem:line) the line reads <n>: the origin's stem is checked, its line
# depends on the layout of the source; so does the line of the site that
# -v prints after an error ("thrown at src/quor/...cpp:<n>").
#
# With QUOR_GOLDEN_UPDATE=1 the expected files are (re)written from the run
# instead (an empty standard error and status 0 as missing files); review
# every change before keeping it.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 <quor-binary> <case>.args" >&2
  exit 2
fi
prog=$1
args_file=$2
case_dir=$(cd "$(dirname "$args_file")" && pwd)
data_dir=$(cd "$(dirname "$0")/../data" && pwd)
case_name=$(basename "$args_file" .args)
base=$case_dir/$case_name

out_dir=$(mktemp -d "${TMPDIR:-/tmp}/quor-golden.XXXXXX")
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-golden-run.XXXXXX")
trap 'rm -rf "$out_dir" "$work"' EXIT

STDOUT=
XFSZ=
if [ -f "$base.setup" ]; then
  # shellcheck disable=SC1090
  CASE_DIR=$case_dir DATA_DIR=$data_dir OUT_DIR=$out_dir source "$base.setup" || {
    echo "setup of $base failed" >&2
    exit 1
  }
fi

args=()
while IFS= read -r line || [ -n "$line" ]; do
  line=${line//@CASE_DIR@/$case_dir}
  line=${line//@DATA_DIR@/$data_dir}
  line=${line//@OUT_DIR@/$out_dir}
  args+=("$line")
done <"$base.args"

limit=()
if [ -f "$base.limit" ]; then
  read -r -a limit <"$base.limit"
fi
(
  if [ ${#limit[@]} -ne 0 ]; then
    [ "${XFSZ:-}" = default ] || trap '' XFSZ
    ulimit "${limit[@]}" || exit 125
  fi
  exec "$prog" "${args[@]}"
) >"${STDOUT:-$work/stdout.raw}" 2>"$work/stderr.raw"
echo $? >"$work/status"
[ -e "$work/stdout.raw" ] || : >"$work/stdout.raw"

normalise() {
  sed -E \
    -e "s#${out_dir}#@OUT_DIR@#g" \
    -e "s#${case_dir}#@CASE_DIR@#g" \
    -e "s#${data_dir}#@DATA_DIR@#g" \
    -e 's/[0-9]+m[ 0-9][0-9]\.[0-9]{3}sec/0m 0.000sec/g' \
    -e 's/(^|[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*):[0-9]+: ([A-Z])/\1\2:<n>: \3/g' \
    -e 's/^(thrown at [^ ]+):[0-9]+$/\1:<n>/' \
    "$1"
}
normalise "$work/stdout.raw" >"$work/stdout"
normalise "$work/stderr.raw" >"$work/stderr"

written=()
for f in "$out_dir"/* "$out_dir"/.[!.]*; do
  [ -e "$f" ] && written+=("$f")
done

if [ "${QUOR_GOLDEN_UPDATE:-}" = 1 ]; then
  cp "$work/stdout" "$base.stdout"
  if [ -s "$work/stderr" ]; then cp "$work/stderr" "$base.stderr"; else rm -f "$base.stderr"; fi
  if [ "$(cat "$work/status")" != 0 ]; then cp "$work/status" "$base.status"; else rm -f "$base.status"; fi
  if [ ${#written[@]} -eq 1 ] && [ -f "${written[0]}" ]; then
    cp "${written[0]}" "$base.out"
  else
    rm -f "$base.out"
  fi
  echo "updated $base"
  exit 0
fi

# The expected side of each part; a missing file has its default.
expected() {
  if [ -f "$base.$1" ]; then
    cat "$base.$1"
  elif [ "$1" = status ]; then
    echo 0
  fi
}

fail=0
for part in stdout stderr status; do
  if ! diff -u <(expected "$part") "$work/$part" >&2; then
    echo "--- $part differs (expected $base.$part)" >&2
    fail=1
  fi
done

if [ -f "$base.out" ]; then
  if [ ${#written[@]} -ne 1 ] || [ ! -f "${written[0]}" ]; then
    echo "expected exactly one file in the output directory, found ${#written[@]}: ${written[*]:-}" >&2
    fail=1
  elif ! cmp -s "$base.out" "${written[0]}"; then
    diff -u "$base.out" "${written[0]}" >&2
    echo "--- written file differs (expected $base.out)" >&2
    fail=1
  fi
elif [ ${#written[@]} -ne 0 ]; then
  echo "the run left files although none were expected: ${written[*]}" >&2
  fail=1
fi

exit $fail
