#!/usr/bin/env python3
"""Writes nets most of whose text the output never uses, for measuring
that the memory of a run follows what it writes:

  bench/unused_parts.py functions > functions.andl
  /usr/bin/time -v quor -f functions.andl -o out.lola

3000 functions of 1000 terms each (24 MB), of which one marking calls one,
beside a net of two places; and

  bench/unused_parts.py places > places.candl
  /usr/bin/time -v quor -f places.candl -u -o out.lola

twelve string colour sets of 8^6 strings, each on a place `0`all` that no
arc names, beside a coloured net that unfolds to two places (3.1 million
places made, two written). Optional counts follow the kind: the functions
and their terms, or the sets and the length of their strings.
"""

import sys


def functions(count=3000, terms=1000):
    out = ["pn [unused_functions]\n{\nfunctions:\n"]
    for i in range(1, count + 1):
        body = " + ".join("%d*x" % k for k in range(1, terms + 1))
        out.append("  f%d(x) = %s;\n" % (i, body))
    out.append("places:\n  p = f1(0) + 3;\n  q = 0;\n")
    out.append("transitions:\n  t : : [p - 1] & [q + 1];\n}\n")
    return "".join(out)


def places(count=12, length=6):
    out = ["colpn [unused_places]\n{\ncolorsets:\n  One = {1..1};\n"]
    for i in range(1, count + 1):
        out.append('  string W%d = {"[a-h](%d)"};\n' % (i, length))
    out.append("variables:\n  One : x;\nplaces:\n  One p = 1`1;\n  One q = 0`1;\n")
    for i in range(1, count + 1):
        out.append("  W%d w%d = 0`all;\n" % (i, i))
    out.append("transitions:\n  t : : [p - {x}] & [q + {x}];\n}\n")
    return "".join(out)


def main(argv):
    kinds = {"functions": functions, "places": places}
    if len(argv) < 2 or argv[1] not in kinds or not all(a.isdigit() for a in argv[2:4]):
        sys.stderr.write("usage: %s functions|places [COUNT [SIZE]]\n" % argv[0])
        return 2
    sys.stdout.write(kinds[argv[1]](*(int(a) for a in argv[2:4])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
