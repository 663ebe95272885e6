#!/usr/bin/env bash
# The memory cap (QUOR_MEMORY) on every path of a run, with nets kept small
# by a small cap: a long comment that is passed over fits a cap its file's
# size passes, in every format, and so does a long text, CDATA section,
# attribute value or processing instruction in PNML content that is passed
# over (tool-specific content, graphics, an element that is not read), in
# the streamed read of a place/transition net and in the whole-tree read of
# a symmetric net (12 MB of elements in the graphics or the name of a place
# too), while a long text that the net reads passes the cap; a marking of
# 9000 terms past a small cap is refused once, not quoted whole; a
# string that colour functions double past the cap is
# refused naming the memory; input held whole (a FIFO) is counted under the
# cap; an instruction without its end is refused as such, not held; and a FIFO read under `ulimit -v`, whose allocation the system
# refuses, ends with status 1 and the memory named, never by a signal. A
# refused run leaves the -o file as it was. (The caps and figures
# themselves are memory_cap_figures.sh's, which ctest runs beside this.)
#
#   memory_cap.sh <quor-binary> <tests directory> [sanitized]
#
# With "sanitized" the `ulimit -v` cases are skipped: AddressSanitizer
# reserves far more address space than such a limit allows.
set -u
# shellcheck source=tests/cli/lib.sh
. "$(dirname "$0")/lib.sh"
sanitized=${3:-}

# About 12 MB of comment: half as much again as the cap of 8 MB, so that
# a reader that held it would pass the cap. (Sizes and cap are kept small:
# the program runs some twenty times on such inputs, seconds each under the
# sanitizers.) The FIFO read under `ulimit -v` takes 24 MB of comment, which
# held whole passes what that limit leaves.
long() { head -c $((${1:-12} * 1024 * 1024)) /dev/zero | tr '\0' a; }
pnml=$data/golden/pnml/any_order.pnml
{ head -n 1 "$pnml"; printf '<!-- '; long; printf ' -->\n'; tail -n +2 "$pnml"; } >"$work/comment.pnml"
{ printf 'pn [b]\n{\nplaces:\n  p = 1; /* '; long; printf ' */\n}\n'; } >"$work/comment.andl"
if [ "$sanitized" != sanitized ]; then
  { head -n 1 "$pnml"; printf '<!-- '; long 24; printf ' -->\n'; tail -n +2 "$pnml"; } >"$work/comment24.pnml"
  { printf 'pn [b]\n{\nplaces:\n  p = 1; /* '; long 24; printf ' */\n}\n'; } >"$work/comment24.andl"
fi
{ printf 'pn [b]\n{\nplaces:\n  p = 1; // '; long; printf '\n}\n'; } >"$work/line_comment.andl"
{
  printf 'colpn [c]\n{\ncolorsets:\n  Dot = {dot};\nplaces:\n  Dot p = 1`dot; // '
  long
  printf '\ntransitions:\n  t : : [p - {dot}] ;\n}\n'
} >"$work/line_comment.candl"
# A PRISM model with "$1", 12 MB, "$2" before its module.
prism() {
  printf 'ctmc\n%s' "$1"
  long
  printf '%s\nmodule m\n  x : [0..1] init 0;\n  [] x=0 -> 1 : (x'"'"'=1);\nendmodule\n' "$2"
}
prism '// ' '' >"$work/line_comment.sm"
prism '/* ' ' */' >"$work/comment.sm"
# A place/transition net (read as a stream) whose place holds "$1", 12 MB,
# "$2", and a symmetric net (read as a whole tree) whose page does.
ptnet() {
  printf '<pnml><net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet"><page id="g">\n'
  printf '<place id="p"><initialMarking><text>1</text></initialMarking>%s' "$1"
  long
  printf '%s</place>\n<transition id="t"/><arc id="a" source="p" target="t"/></page></net></pnml>\n' "$2"
}
symnet() {
  printf '<pnml><net id="s" type="http://www.pnml.org/version-2009/grammar/symmetricnet">\n'
  printf '<declaration><structure><declarations><namedsort id="D" name="D"><dot/></namedsort>'
  printf '</declarations></structure></declaration><page id="g">\n'
  printf '<place id="p"><type><structure><usersort declaration="D"/></structure></type></place>\n'
  printf '<transition id="t"/>%s' "$1"
  long
  printf '%s</page></net></pnml>\n' "$2"
}
# A symmetric net whose place holds "$1", about 12 MB of position
# elements, "$2".
symplace() {
  printf '<pnml><net id="s" type="http://www.pnml.org/version-2009/grammar/symmetricnet">\n'
  printf '<declaration><structure><declarations><namedsort id="D" name="D"><dot/></namedsort>'
  printf '</declarations></structure></declaration><page id="g">\n'
  printf '<place id="p"><type><structure><usersort declaration="D"/></structure></type>%s\n' "$1"
  yes '<position x="1" y="2"/>' | head -n 500000
  printf '%s</place>\n<transition id="t"/></page></net></pnml>\n' "$2"
}
tool='<toolspecific tool="x" version="1">'
ptnet "$tool" '</toolspecific>' >"$work/tool_text.pnml"
ptnet "$tool<a><b>" '</b></a></toolspecific>' >"$work/tool_inner_text.pnml"
ptnet '<graphics><offset x="' '" y="0"/></graphics>' >"$work/graphics_value.pnml"
ptnet '<graphics>' '</graphics>' >"$work/graphics_text.pnml"
ptnet '<unknown><![CDATA[' ']]></unknown>' >"$work/unknown_cdata.pnml"
ptnet "$tool<?pi " '?></toolspecific>' >"$work/tool_instruction.pnml"
symnet "$tool" '</toolspecific>' >"$work/tool_text_symmetric.pnml"
symplace '<graphics>' '</graphics>' >"$work/graphics_symmetric.pnml"
symplace '<name><text>p</text><graphics>' '</graphics></name>' >"$work/name_symmetric.pnml"
symnet '<unknown>' '</unknown>' >"$work/unknown_symmetric.pnml"
# An instruction whose target starts with "xml", without its end.
{ head -n 1 "$pnml"; printf '<pnml><?xml-stylesheet '; long; } >"$work/open_instruction.pnml"
{ printf '<?pi '; long; printf '?>\n'; tail -n +2 "$pnml"; } >"$work/instruction.pnml"
# A text of 12 MB that the net reads is held whole, and passes the cap.
{ head -n 1 "$pnml"; printf '<pnml><net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet">'
  printf '<page id="g"><place id="p"><initialMarking><text>'; long
  printf '</text></initialMarking></place></page></net></pnml>\n'; } >"$work/text.pnml"
# e14(s) is s doubled fourteen times: a string of 64 MB, which the
# estimate does not see (some 40 MB) and the cap does.
{
  printf 'colpn [strings]\n{\ncolorsets:\n  string S = {"%s"};\nvariables:\n  S : s;\n' \
    "$(head -c 4000 /dev/zero | tr '\0' a)"
  printf 'colorfunctions:\n  S e0(S a) { a };\n'
  for ((i = 1; i <= 14; i++)); do printf '  S e%d(S a) { CONCAT(e%d(a), e%d(a)) };\n' $i $((i - 1)) $((i - 1)); done
  printf 'places:\n  S p = all;\ntransitions:\n  t : : [p - {s}] & [p + {e14(s)}] ;\n}\n'
} >"$work/strings.candl"

# The philosophers of the examples take some 6 MB; the diagram store's
# tables, sized for half a million nodes, count as far as they are used.
cp "$data/../examples/philosophers.candl" "$work/philosophers.candl"

# case: how the input comes (file, fifo, or fifo-ulimit), the input, the
# extra arguments, QUOR_MEMORY, the status, and the start of the error
# ("" for none).
cases=(
  "file comment.pnml - 8M 0 -"
  "file comment.andl - 8M 0 -"
  "file line_comment.andl - 8M 0 -"
  "file line_comment.candl - 8M 0 -"
  "file line_comment.sm - 8M 0 -"
  "file comment.sm - 8M 0 -"
  "file tool_text.pnml - 8M 0 -"
  "file tool_inner_text.pnml - 8M 0 -"
  "file graphics_value.pnml - 8M 0 -"
  "file graphics_text.pnml - 8M 0 -"
  "file unknown_cdata.pnml - 8M 0 -"
  "file tool_instruction.pnml - 8M 0 -"
  "file tool_text_symmetric.pnml - 8M 0 -"
  "file graphics_symmetric.pnml - 8M 0 -"
  "file name_symmetric.pnml - 8M 0 -"
  "file unknown_symmetric.pnml - 8M 0 -"
  "file open_instruction.pnml - 8M 1 In file @IN@ in line 2 ! XML: A processing instruction without its end"
  "file instruction.pnml - 8M 0 -"
  "file text.pnml - 8M 1 out of memory: more than 8.0 MB while reading @IN@ at line 2"
  "file strings.candl -u 48M 1 out of memory: more than 48.0 MB"
  "file philosophers.candl -u 16M 0 -"
  "fifo comment.pnml - 8M 1 out of memory: more than 8.0 MB while reading @IN@ at line 2"
  "fifo comment.andl - 8M 1 out of memory: more than 8.0 MB while reading @IN@ at line 4"
  "fifo-ulimit comment24.pnml - 4G 1 out of memory: the system refused"
  "fifo-ulimit comment24.andl - 4G 1 out of memory: the system refused"
)

for c in "${cases[@]}"; do
  read -r how input extra memory expected message <<<"$c"
  [ "$message" = - ] && message=
  if [ "$how" = fifo-ulimit ] && [ "$sanitized" = sanitized ]; then
    echo "skipped under the sanitizers: $c"
    continue
  fi
  args=()
  [ "$extra" = - ] || args=("$extra")
  in=$work/$input
  writer=
  if [ "$how" != file ]; then
    in=$work/fifo.${input##*.}
    rm -f "$in"
    mkfifo "$in"
    cat "$work/$input" >"$in" 2>/dev/null &
    writer=$!
  fi
  # A coloured net is written as CANDL unless it is unfolded.
  out=$work/out.andl
  case $input in *.candl | *symmetric*) [ "$extra" = -u ] || out=$work/out.candl ;; esac
  printf 'old\n' >"$out"
  (
    [ "$how" = fifo-ulimit ] && { ulimit -v 80000 || exit 125; }
    QUOR_MEMORY=$memory exec timeout 60 "$prog" -f "$in" "${args[@]}" -o "$out"
  ) >"$work/stdout" 2>"$work/stderr"
  status=$?
  if [ -n "$writer" ]; then
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    rm -f "$in"
  fi
  expectStatus "$c" "$expected"
  message=${message//@IN@/$in}
  if [ -n "$message" ]; then
    # The reader may have said it first; the program says it last.
    said=$(awk '/^error while parsing$/ { getline; print; exit }' "$work/stderr")
    said=${said#*Parse exception: }  # a refusal of the document names its origin first
    if [ "${said:0:${#message}}" != "$message" ]; then
      echo "$c: expected \"error while parsing\" and \"$message...\" on standard error, got:" >&2
      head -c 1000 "$work/stderr" >&2
      fail=1
    fi
    [ "$(cat "$out")" = old ] || { echo "$c: the -o file changed" >&2; fail=1; }
  elif [ "$expected" = 0 ] && ! grep -q 'place' "$out"; then
    echo "$c: no net written" >&2
    fail=1
  fi
done

# A net written while it unfolds holds its places and one coloured
# transition's work, not its transitions: 512000 bindings of three
# variables over {1..80}, as a disjunction of memberships and as a chain of
# !=, unfold under a cap that the net held whole passes some twenty times
# (refused by the estimate before anything is made), into ANDL and LoLA
# under 16 MB and into PNML, whose writer keeps a fingerprint of every
# transition's id, under 24 MB; and, without the sanitizers, under the
# address space that unfolding the philosophers needs and 24 MB more. A
# weight of ten digits, another for each binding, is checked for its range
# as it is read: written as ANDL, the run keeps none of them.
half=$(seq -s, 2 2 80)
streamed() {
  printf 'colpn [s]\n{\ncolorsets:\n  Num = {1..80};\nvariables:\n  Num : x;\n  Num : y;\n'
  printf '  Num : z;\nplaces:\n  Num p = 1`all;\n  Num q = 0`all;\ntransitions:\n'
  printf '  t {%s} : : [p - {x}] & [p + {y}] & [q + {%sz}] ;\n}\n' "$1" "${2-}"
}
streamed "x \\in {$half} | y \\in {$half} | z \\in {$half}" >"$work/memberships.candl"
streamed "x != y & y != z" >"$work/inequalities.candl"
streamed "x > 0" '(x * 6400 + y * 80 + z + 1000000000)`' >"$work/weights.candl"
least=
if [ "$sanitized" != sanitized ]; then
  # The least address space (KB) in which the philosophers unfold.
  lo=0 least=4194304
  while [ $((least - lo)) -gt 64 ]; do
    mid=$(((lo + least) / 2))
    if (ulimit -v "$mid" && exec "$prog" -f "$work/philosophers.candl" -u -o "$work/out.andl") \
      >/dev/null 2>&1; then least=$mid; else lo=$mid; fi
  done
fi
for net in memberships inequalities weights; do
  for run in "andl QUOR_MEMORY=16M" "lola QUOR_MEMORY=16M" "pnml QUOR_MEMORY=24M" \
    "andl ulimit" "pnml ulimit" "whole QUOR_MEMORY=16M" "whole ulimit"; do
    read -r ending limit <<<"$run"
    # A writer of values keeps each distinct weight: the weights go to ANDL.
    [ "$net" != weights ] || [ "$run" = "andl QUOR_MEMORY=16M" ] || continue
    what="$net written as $ending under $limit"
    [ "$limit" != ulimit ] || [ -n "$least" ] || continue
    args=(-f "$work/$net.candl" -u)
    [ "$ending" = whole ] || args+=(-o "$work/out.$ending")
    (
      case $limit in
        ulimit*) ulimit -v $((least + 24576)) || exit 125 ;;
        *) export "$limit" ;;
      esac
      exec timeout 120 "$prog" "${args[@]}"
    ) >"$work/stdout" 2>"$work/stderr"
    status=$?
    if [ "$ending" = whole ]; then
      expectStatus "$what" 1
      grep -q '^net_unfolding:[0-9]*: Exception: the unfolded net needs about .* of memory available$' \
        "$work/stderr" || {
        echo "$what: not refused by the estimate:" >&2
        head -c 1000 "$work/stderr" >&2
        fail=1
      }
    else
      expectStatus "$what" 0
      [ $status = 0 ] || head -c 1000 "$work/stderr" >&2
      rm -f "$work/out.$ending"
    fi
  done
done

# A marking of 9000 terms refused by a small cap: the refusal is said once,
# without the expression it was reading (once 45 KB on standard error,
# twice).
{
  printf 'colpn [m]\n{\ncolorsets:\n  Num = {0..9};\nplaces:\n  Num p = 0`0'
  for ((i = 1; i < 9000; i++)); do printf '++%d`%d' $i $((i % 10)); done
  printf ';\ntransitions:\n  t : : [p - {1}] ;\n}\n'
} >"$work/marking.candl"
QUOR_MEMORY=1M timeout 60 "$prog" -f "$work/marking.candl" -u -o "$work/out.andl" \
  >"$work/stdout" 2>"$work/stderr"
status=$?
expectStatus "a marking of 9000 terms under QUOR_MEMORY=1M" 1
if [ "$(grep -c 'out of memory' "$work/stderr")" != 1 ] || [ "$(wc -c <"$work/stderr")" -gt 1000 ]; then
  echo "a marking of 9000 terms under QUOR_MEMORY=1M: expected the refusal once, got:" >&2
  head -c 1000 "$work/stderr" >&2
  fail=1
fi
exit $fail
