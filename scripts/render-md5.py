#!/usr/bin/python3
"""md5 of `folivo render` of page 1 of every corpus PDF, to prove a change pixel-exact.

Usage: render-md5.py FOLIVO OUT.tsv [--corpus DIR] [--dpi D] [--jobs N]
       render-md5.py --compare BEFORE.tsv AFTER.tsv

Writes one line per PDF: its path under the corpus, then the md5 of the PPM
(or "failed" with the exit status). --compare lists the files whose lines
differ and exits 1 when any does.
"""
import argparse
import concurrent.futures
import hashlib
import resource
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def limit_cpu():
    resource.setrlimit(resource.RLIMIT_CPU, (60, 65))


def digest(folivo, corpus, pdf, dpi):
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "page.ppm"
        run = subprocess.run([folivo, "render", str(pdf), "--page", "1", "--dpi", str(dpi),
                              "-o", str(out)], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=limit_cpu)
        if run.returncode != 0 or not out.exists():
            return f"{pdf.relative_to(corpus)}\tfailed {run.returncode}"
        return f"{pdf.relative_to(corpus)}\t{hashlib.md5(out.read_bytes()).hexdigest()}"


def compare(before, after):
    def read(path):
        return dict(line.rstrip("\n").split("\t", 1) for line in open(path) if "\t" in line)
    a, b = read(before), read(after)
    differ = sorted(k for k in a.keys() | b.keys() if a.get(k) != b.get(k))
    for name in differ:
        print(f"{name}\t{a.get(name)}\t{b.get(name)}")
    print(f"render-md5: {len(differ)} of {len(a.keys() | b.keys())} files differ")
    return 1 if differ else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("paths", nargs=2)
    parser.add_argument("--compare", action="store_true")
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--dpi", type=int, default=150)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    if args.compare:
        return compare(*args.paths)
    corpus = Path(args.corpus)
    files = sorted(p for p in corpus.rglob("*") if p.suffix.lower() == ".pdf" and p.is_file())
    folivo = str(Path(args.paths[0]).resolve())
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        lines = list(pool.map(lambda f: digest(folivo, corpus, f, args.dpi), files))
    Path(args.paths[1]).write_text("".join(line + "\n" for line in lines))
    print(f"render-md5: {len(lines)} files, {sum('failed' in l for l in lines)} failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
