#!/usr/bin/env python3
"""Instructions a release program executes to unfold contest models, as
valgrind counts them (deterministic, unlike times on a shared machine),
for one program or a program against a reference:

    bench/unfold_instructions.py [-b build/release/quor] [-r other/quor]
                                 [--corpus ../shared/corpus] [model ...]

Each model (a name under the corpus, found in mcc, mcc-medium or
mcc-hard, gzipped or not, or a path) is unfolded with `-f M.pnml -u -o
out.pnml` under `valgrind --tool=cachegrind --cache-sim=no`, with the
same arguments and environment for both programs. One row per model: the
instructions of the program, of the reference and their change, and
whether the two outputs are the same bytes (their sha256). The default
models are the five whose main path these counts watch:
GlobalResAllocation-COL-03, SharedMemory-COL-000100, TokenRing-COL-020,
DrinkVendingMachine-COL-10 and VehicularWifi-COL-none (about 6.5 G
instructions in all, a minute or two under valgrind for both programs).

Status 1 when a run fails or the two programs write different nets; the
counts themselves pass no verdict. Two runs of one program differ by a
few hundredths of a percent: the name hash's key, drawn per process,
changes the probes of its tables from run to run.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from corpus_model import find_model, sha256

DEFAULT_MODELS = [
    "GlobalResAllocation-COL-03",
    "SharedMemory-COL-000100",
    "TokenRing-COL-020",
    "DrinkVendingMachine-COL-10",
    "VehicularWifi-COL-none",
]
SETS = ["mcc", "mcc-medium", "mcc-hard"]


class Failure(Exception):
    pass


def count(prog, model, work, tag):
    """The instructions of one run and the sha256 of what it wrote."""
    out = os.path.join(work, tag + ".pnml")
    counts = os.path.join(work, tag + ".cg")
    run = subprocess.run(
        ["valgrind", "--tool=cachegrind", "--cache-sim=no",
         "--cachegrind-out-file=" + counts, prog, "-f", model, "-u", "-o", out],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr[-2000:])
        raise Failure(f"the run of {prog} failed")
    total = None
    with open(counts) as f:
        for line in f:
            if line.startswith("summary:"):
                total = int(line.split()[1])
    digest = sha256(out)
    os.remove(out)
    os.remove(counts)
    return total, digest


def row(name, args, work):
    """The table row of one model, and whether both programs wrote the
    same net."""
    model = find_model(args.corpus, name, SETS, work)
    if model is None:
        raise Failure(f"no such model under {args.corpus}")
    label = os.path.basename(model).replace(".pnml", "")
    ir, digest = count(args.prog, model, work, "program")
    if not args.reference:
        return f"| {label} | {ir:,} | {digest[:16]} |", True
    ref, refDigest = count(args.reference, model, work, "reference")
    same = digest == refDigest
    return (f"| {label} | {ir:,} | {ref:,} | {(ir - ref) * 100 / ref:+.2f} % | "
            f"{'yes' if same else 'NO'} |"), same


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-b", dest="prog", default="build/release/quor")
    ap.add_argument("-r", dest="reference")
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--corpus", default=os.path.normpath(os.path.join(here, "../../shared/corpus")))
    ap.add_argument("models", nargs="*")
    args = ap.parse_args()
    if shutil.which("valgrind") is None:
        print("valgrind is not installed", file=sys.stderr)
        return 1
    failed = False
    if args.reference:
        print("| model | instructions | reference | change | same output |")
        print("|---|---|---|---|---|")
    else:
        print("| model | instructions | output sha256 |")
        print("|---|---|---|")
    with tempfile.TemporaryDirectory(prefix="quor-instr.") as work:
        for name in args.models or DEFAULT_MODELS:
            try:
                line, same = row(name, args, work)
            except Failure as e:
                print(f"{name}: {e}", file=sys.stderr)
                failed = True
                continue
            print(line, flush=True)
            failed = failed or not same
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
