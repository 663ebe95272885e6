"""What the scripts that measure contest models share: finding a model of
the corpus (../shared/corpus) and the digest of a file they wrote."""

import gzip
import hashlib
import os
import shutil


def find_model(corpus, name, sets, work):
    """The path of a readable .pnml for `name`: `name` itself when it is a
    file, else the first of <corpus>/<set>/<name>.pnml or .pnml.gz over
    `sets` in their order, a gzipped one unpacked into the folder `work`.
    None when there is none."""
    if os.path.isfile(name):
        candidates = [name]
    else:
        candidates = [os.path.join(corpus, s, name + ending) for s in sets
                      for ending in (".pnml", ".pnml.gz")]
    for path in candidates:
        if not os.path.isfile(path):
            continue
        if not path.endswith(".gz"):
            return path
        out = os.path.join(work, os.path.basename(path)[:-3])
        with gzip.open(path, "rb") as src, open(out, "wb") as dst:
            shutil.copyfileobj(src, dst, 1 << 20)
        return out
    return None


def sha256(path):
    """The sha256 of the file, in hex."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()
