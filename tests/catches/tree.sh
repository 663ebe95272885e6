#!/usr/bin/env bash
# The tree's own catches, read through the compile commands of the build
# that runs this: none that may see a run's limits swallows them, and the
# check takes the tree's limits for limits and its other errors for none.
#
#   tree.sh <scripts/check-catches> <source tree> <build>   (run with python3)
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 <scripts/check-catches> <source tree> <build>" >&2
  exit 2
fi
python=$(python3 -c 'import sys; print(sys.executable)')
errors=$(mktemp "${TMPDIR:-/tmp}/quor-catches.XXXXXX")
trap 'rm -f "$errors"' EXIT
kinds=$("$python" "$1" --kinds --build "$3" "$2" 2>"$errors")
status=$?
failures=0
if [ "$status" -ne 0 ] || [ -s "$errors" ]; then
  echo "FAIL the tree's catches: status $status, expected 0 and no faults:" >&2
  cat "$errors" >&2
  failures=$((failures + 1))
fi
for limit in quor::exc::RunLimit std::bad_alloc quor::exc::InterruptExc quor::exc::TimeoutExc \
  quor::aux::WorkExc quor::aux::memory_exhausted quor::xml::out_of_memory; do
  grep -qx "limit $limit" <<<"$kinds" || {
    echo "FAIL the tree's limits: $limit is not one; found:" >&2
    echo "$kinds" >&2
    failures=$((failures + 1))
  }
done
for broad in std::exception quor::exc::Exc; do
  grep -qx "broad $broad" <<<"$kinds" || {
    echo "FAIL the tree's broad catches: $broad is not one" >&2
    failures=$((failures + 1))
  }
done
for other in quor::exc::ParseExc quor::exc::WriteExc quor::exc::ZeroDivisionExc; do
  if grep -q " $other\$" <<<"$kinds"; then
    echo "FAIL the tree's limits: $other is taken for one" >&2
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
