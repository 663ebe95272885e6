#!/usr/bin/env bash
# A net read through a FIFO in every input format, with the writer opening
# it before the program does and after: each run ends, with the output that
# reading the regular file gives. The PNML reader reads a document more
# than once (a streamed read that gives way to an exact one or to the whole
# tree), and a FIFO's data can be read only once, so every read must come
# from the one opening of the input.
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

# waiting <pid>: the process is blocked opening a FIFO that nobody has
# opened from the other end yet, as its wait channel shows.
waiting() {
  local channel=
  # The channel's name ends without a line feed.
  read -r channel <"/proc/$1/wchan" 2>/dev/null
  case $channel in wait_for_partner | pipe_wait | fifo_open) return 0 ;; esac
  return 1
}
# blocked <pid>: waits until the process is so blocked; fails when it ends
# first or is not seen blocked within 10 s.
blocked() {
  local i
  for ((i = 0; i < 1000; i++)); do
    waiting "$1" && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# Where the wait channel cannot be read, which of the two opens comes first
# is left to chance: a short head start for the program, and every order
# run twice.
probe=$work/probe
mkfifo "$probe"
cat "$probe" >/dev/null &
if blocked $!; then ordered=1 runs=2; else ordered=0 runs=4; fi
: >"$probe"
wait
rm -f "$probe"
((ordered)) || echo "no wait channel of a FIFO's open to be read here; the order of the opens is left to chance"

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
    # Odd runs: the writer opens the FIFO first; even runs: the program.
    order="the writer first"
    ((i % 2 == 0)) && order="the program first"
    if ((i % 2 == 1)); then
      cat "$file" >"$fifo" &
      writer=$!
      ((ordered)) && ! blocked "$writer" && echo "$net, $order: the writer was not seen waiting"
      "$prog" -f "$fifo" "${args[@]}" >"$work/out" 2>"$work/err" &
      pid=$!
    else
      "$prog" -f "$fifo" "${args[@]}" >"$work/out" 2>"$work/err" &
      pid=$!
      if ((ordered)); then
        blocked "$pid" || echo "$net, $order: the program was not seen waiting"
      else
        sleep 0.05
      fi
      cat "$file" >"$fifo" &
      writer=$!
    fi
    # A bound far above what the run takes, polled, so that a hang fails
    # the run and not the whole test.
    for ((t = 0; t < 300; t++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    hung=0
    if kill -0 "$pid" 2>/dev/null; then
      kill -s KILL "$pid"
      hung=1
    fi
    wait "$pid"
    status=$?
    # A writer the program never read from would wait forever.
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    if ((hung)); then
      echo "$net, $order: no end within 30 s" >&2
      fail=1
      break
    fi
    expectStatus "$net, $order" "$expected"
    if ! diff <(report "$work/expected") <(report "$work/out") >/dev/null ||
      ! diff "$work/expected.err" <(sed "s|$fifo|$file|g" "$work/err") >/dev/null; then
      echo "$net, $order: the output differs from reading the file:" >&2
      diff <(report "$work/expected") <(report "$work/out") >&2
      diff "$work/expected.err" "$work/err" >&2
      fail=1
      break
    fi
  done
done
exit $fail
