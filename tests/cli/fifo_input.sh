#!/usr/bin/env bash
# A net read through a FIFO, many times in a row and in every input format:
# each run ends, with the output that reading the regular file gives. The
# PNML reader reads a document more than once (a streamed read that gives
# way to an exact one or to the whole tree), and a FIFO's data can be read
# only once, so every read must come from the one opening of the input.
#
#   fifo_input.sh <quor-binary> <tests directory>
set -u
# shellcheck source=tests/cli/lib.sh
. "$(dirname "$0")/lib.sh"

# The run's report without the lines that differ between the two inputs:
# the file's name and the times.
report() {
  grep -v -e '^Trying to parse' -e 'processing time' -e '^Time for' "$1"
}

runs=20
for net in data/andl/demo.andl data/candl/demo.candl golden/pnml/any_order.pnml \
  golden/unfold/tuple_sums.pnml golden/prism/declarations.prism; do
  file=$data/$net
  ending=${net##*.}
  args=()
  [ "$ending" = candl ] || [ "${net#golden/unfold}" != "$net" ] && args=(-u)
  "$prog" -f "$file" "${args[@]}" >"$work/expected" 2>"$work/expected.err"
  expected=$?
  fifo=$work/in.$ending
  for ((i = 1; i <= runs; i++)); do
    rm -f "$fifo"
    mkfifo "$fifo"
    # The writer may come before or after the program opens the FIFO.
    if ((i % 2 == 0)); then
      cat "$file" >"$fifo" &
    else
      (sleep 0.05 && cat "$file" >"$fifo") &
    fi
    writer=$!
    timeout 30 "$prog" -f "$fifo" "${args[@]}" >"$work/out" 2>"$work/err"
    status=$?
    # A writer the program never read from would wait forever.
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    if [ "$status" = 124 ]; then
      echo "$net, run $i: no end within 30 s" >&2
      fail=1
      break
    fi
    expectStatus "$net, run $i" "$expected"
    if ! diff <(report "$work/expected") <(report "$work/out") >/dev/null ||
      ! diff "$work/expected.err" <(sed "s|$fifo|$file|g" "$work/err") >/dev/null; then
      echo "$net, run $i: the output differs from reading the file:" >&2
      diff <(report "$work/expected") <(report "$work/out") >&2
      diff "$work/expected.err" "$work/err" >&2
      fail=1
      break
    fi
  done
done
exit $fail
