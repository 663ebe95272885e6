# shellcheck shell=bash disable=SC2034,SC2154
# (The variables set here are for the script that sources this file; status
# is that script's.)
#
# The common part of the program's shell tests, sourced after `set -u`:
#
#   . "$(dirname "$0")/lib.sh"
#
# Takes the script's arguments, <quor-binary> <tests/data directory>, as
# prog and data; makes the work directory work, removed when the script
# ends; and starts the verdict fail at 0, for `exit $fail`. The checks
# below set fail to 1 and say why on standard error.
prog=$1
data=$2
name=${0##*/}
name=${name%.sh}
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-${name//_/-}.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

# expectStatus <what> <expected>: the status of the run, $status, is the
# one expected.
expectStatus() {
  [ "$status" = "$2" ] || { echo "$1: status $status, expected $2" >&2; fail=1; }
}

# expectOnly <what> <name>...: nothing is left in the work directory but
# files of the names given.
expectOnly() {
  local what=$1 left n
  shift
  local keep=()
  for n in "$@"; do keep+=(-not -name "$n"); done
  left=$(find "$work" -mindepth 1 "${keep[@]}")
  [ -z "$left" ] || { echo "${what:+$what: }left behind: $left" >&2; fail=1; }
}
