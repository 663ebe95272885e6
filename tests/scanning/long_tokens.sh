#!/usr/bin/env bash
# Reads nets whose one long token (a comment, a name, the text of a PNML
# element) is 32 MB long with the quor program, each run under a CPU-time and
# a memory limit far above what a linear scan costs (about a second and a few
# hundred MB even with the sanitizers). A scanner whose cost grows with the
# square of a token's length takes minutes on these inputs and is stopped by
# the limit.
#
#   long_tokens.sh <quor-binary> [sanitized]
#
# With "sanitized" the memory limit is the sanitizer's own resident-size
# limit: AddressSanitizer reserves far more address space than `ulimit -v`
# allows.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 <quor-binary> [sanitized]" >&2
  exit 2
fi
prog=$1
sanitized=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/quor-long-tokens.XXXXXX")
trap 'rm -rf "$work"' EXIT

size=$((32 * 1024 * 1024))
long() { head -c "$size" /dev/zero | tr '\0' a; }

{ printf 'pn [b]\n{\nplaces:\n  p = 1; /* '; long; printf ' */\n}\n'; } >"$work/comment.andl"
{ printf 'pn [b]\n{\nplaces:\n  p'; long; printf ' = 1;\n}\n'; } >"$work/name.andl"
{ printf 'colpn [b]\n{\ncolorsets:\n  Dot = {dot};\nplaces:\n  Dot p = 1`dot; // '; long
  printf '\n}\n'; } >"$work/comment.candl"
{ printf 'ctmc\n// '; long
  printf "\nmodule m\n  x : [0..1] init 0;\n  [] x=0 -> 1 : (x'=1);\nendmodule\n"; } >"$work/comment.prism"
pnml_head='<?xml version="1.0"?>
<pnml><net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet"><page id="g"><place id="p">'
pnml_tail='<initialMarking><text>1</text></initialMarking></place></page></net></pnml>'
{ printf '%s<name><text>' "$pnml_head"; long; printf '</text></name>%s\n' "$pnml_tail"; } \
  >"$work/text.pnml"
{ printf '%s<name><text><![CDATA[' "$pnml_head"; long; printf ']]></text></name>%s\n' "$pnml_tail"; } \
  >"$work/cdata.pnml"

# case: input file, output file, the least size of the output (a name must
# come out whole)
cases=(
  "comment.andl out.andl 1"
  "name.andl out.andl $size"
  "comment.candl out.candl 1"
  "comment.prism out.andl 1"
  "text.pnml out.andl 1"
  "cdata.pnml out.andl 1"
)

fail=0
for c in "${cases[@]}"; do
  read -r input output least <<<"$c"
  rm -f "$work/$output"
  (
    ulimit -t 60 || exit 125
    if [ "$sanitized" = sanitized ]; then
      export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=2048"
    else
      ulimit -v $((2 * 1024 * 1024)) || exit 125
    fi
    exec timeout 120 "$prog" -f "$work/$input" -o "$work/$output"
  ) >"$work/stdout" 2>"$work/stderr"
  status=$?
  written=$(stat -c %s "$work/$output" 2>/dev/null || echo 0)
  if [ "$status" -ne 0 ] || [ "$written" -lt "$least" ]; then
    echo "FAIL $input: status $status, $written bytes written" >&2
    head -c 2000 "$work/stderr" >&2
    fail=1
  else
    echo "ok $input"
  fi
done
exit $fail
