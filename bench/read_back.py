#!/usr/bin/env python3
"""How fast the program reads back what it writes: a contest model is
unfolded into a memory-backed file as ANDL and as PNML, and each file is
read and written as LoLA, one run each, with the wall and user seconds,
MB/s of the file and peak memory of every run:

    bench/read_back.py [-b build/bench/quor] [--cpu N] [--dir /dev/shm]
                       [--corpus ../shared/corpus] [model]

The model (default SharedMemory-COL-001000, whose unfolding holds 8
million arcs: 307 MB of ANDL, 2.1 GB of PNML) is a name under the
corpus's mcc-large, mcc-medium, mcc-hard or mcc, gzipped or not, or a
path; it is read where it is (a gzipped one is unpacked into the work
folder). `--cpu N` pins every run to core N (taskset), as the figures of
docs/performance.md are taken. The work folder is made under `--dir`
(/dev/shm: memory, so that no disk is measured) and removed at the end;
it holds the unpacked model, one unfolding and one LoLA file at a time.

The two LoLA files must be the same bytes (both reads give one net): the
script says so and fails (status 1) when they differ or a run fails. The
figures themselves pass no verdict: on a shared machine they move with
its load.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from corpus_model import find_model, sha256

SETS = ["mcc-large", "mcc-medium", "mcc-hard", "mcc"]


def timed(quor, args, cpu):
    """Runs quor with args; answers (wall s, user s, peak MB)."""
    command = ["/usr/bin/time", "-f", "%e %U %M"]
    if cpu is not None:
        command += ["taskset", "-c", str(cpu)]
    command += [quor] + args
    run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit("failed: %s" % " ".join(args))
    wall, user, peak = run.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user), int(peak) / 1024.0


def row(step, size_mb, wall, user, peak):
    rate = size_mb / wall if wall > 0 else float("inf")
    print("%-22s %9.1f %8.2f %8.2f %8.1f %9.0f %8.2f" %
          (step, size_mb, wall, user, rate, peak, peak / size_mb if size_mb else 0.0))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-b", "--binary", default=os.path.join(here, "..", "build", "bench", "quor"))
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("--dir", default="/dev/shm")
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus"))
    parser.add_argument("model", nargs="?", default="SharedMemory-COL-001000")
    a = parser.parse_args()

    quor = os.path.abspath(a.binary)
    work = tempfile.mkdtemp(prefix="quor-read-back.", dir=a.dir)
    try:
        model = find_model(a.corpus, a.model, SETS, work)
        if model is None:
            sys.exit("no model %s under %s" % (a.model, a.corpus))
        print("%s, files in %s%s" % (a.model, a.dir,
                                     ", pinned to core %d" % a.cpu if a.cpu is not None else ""))
        print("%-22s %9s %8s %8s %8s %9s %8s" %
              ("run", "file MB", "wall s", "user s", "MB/s", "peak MB", "peak/file"))
        digests = {}
        for ending in ("andl", "pnml"):
            net = os.path.join(work, "unfolded." + ending)
            lola = os.path.join(work, "read." + ending + ".lola")
            wall, user, peak = timed(quor, ["-f", model, "-u", "-o", net], a.cpu)
            size = os.path.getsize(net) / 1e6
            row("unfold, write " + ending.upper(), size, wall, user, peak)
            wall, user, peak = timed(quor, ["-f", net, "-o", lola], a.cpu)
            row("read " + ending.upper() + ", write LoLA", size, wall, user, peak)
            digests[ending] = sha256(lola)
            os.remove(lola)
            os.remove(net)
        same = digests["andl"] == digests["pnml"]
        print("LoLA of both reads: %s (sha256 %s)" %
              ("the same bytes" if same else "DIFFERENT", digests["andl"]))
        if not same:
            print("  from PNML: %s" % digests["pnml"])
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
