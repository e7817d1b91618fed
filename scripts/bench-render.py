#!/usr/bin/python3
"""CPU time of `folivo render` against `mutool draw` over the shared corpus.

Usage: bench-render.py FOLIVO [--corpus DIR] [--dpi D] [--jobs N] [--sample N] [--worst N]

Page 1 of every PDF at 150 dpi, PPM on both sides, each run under a
CPU-time bound (60 s); user + system CPU seconds of each process (from its
own resource usage, so parallel runs do not mix). Over the files both draw,
prints the sum for each tool, folivo's share of mutool's time (the goal:
0.8 or less) and the files where folivo's share is worst (ten unless --worst
says how many).
"""
import argparse
import concurrent.futures
import os
import resource
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CPU_SECONDS = 60


def limit_cpu():
    resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS + 5))


def timed(command):
    """(exit status, CPU seconds) of one run."""
    try:
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=limit_cpu)
    except OSError:
        return -1, 0.0
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_utime + usage.ru_stime


def measure(folivo, pdf, dpi):
    with tempfile.TemporaryDirectory() as folder:
        # Each writes a file of its own: overwriting the other's would
        # charge the second tool for truncating the first one's pages.
        ours = timed([folivo, "render", str(pdf), "--page", "1", "--dpi", str(dpi), "-o",
                      str(Path(folder) / "folivo.ppm")])
        peer = timed(["mutool", "draw", "-q", "-r", str(dpi), "-o", str(Path(folder) / "mutool.ppm"),
                      str(pdf), "1"])
    if ours[0] != 0 or peer[0] != 0:
        return None
    return pdf, ours[1], peer[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folivo")
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--dpi", type=int, default=150)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--worst", type=int, default=10)
    args = parser.parse_args()
    corpus = Path(args.corpus)
    if not corpus.is_dir():
        print(f"bench-render: no corpus at {corpus}; nothing to do")
        return 0
    files = sorted(p for p in corpus.rglob("*") if p.suffix.lower() == ".pdf" and p.is_file())
    if args.sample:
        step = max(1, len(files) // args.sample)
        files = files[::step][:args.sample]
    folivo = str(Path(args.folivo).resolve())
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = [r for r in pool.map(lambda f: measure(folivo, f, args.dpi), files) if r]
    ours = sum(r[1] for r in results)
    peer = sum(r[2] for r in results)
    print(f"bench-render: {len(results)} of {len(files)} files drawn by both at {args.dpi} dpi: "
          f"folivo {ours:.2f} CPU s, mutool {peer:.2f} CPU s")
    if peer > 0:
        print(f"bench-render: folivo / mutool CPU time: {ours / peer:.2f} (goal: 0.80 or less)")
    worst = sorted(results, key=lambda r: r[1] / max(r[2], 0.01), reverse=True)[:args.worst]
    for pdf, a, b in worst:
        print(f"bench-render:   {a / max(b, 0.01):6.2f} x  ({a:.2f} s vs {b:.2f} s)  "
              f"{pdf.relative_to(corpus)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
