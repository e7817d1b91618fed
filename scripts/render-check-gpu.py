#!/usr/bin/python3
"""The GPU path of `folivo render` against its CPU path and the two peers.

Usage: render-check-gpu.py FOLIVO [--corpus DIR] [--cache DIR] [--jobs N]
                           [--sample N] [--dpi D] [--files LIST]
                           [--require PCT]

Page 1 of every PDF under the corpus (or N of them, a fixed sample) is drawn
at 72 dpi by `FOLIVO render` twice, on the CPU and with --gpu (Mesa's
software rasteriser serves where there is no GPU). For the files the GPU
path draws without handing the page back to the CPU, the PSNR of the two
pictures must reach 35 dB on at least 95 % of them (the target; --require
sets the floor that fails the run). Both pictures are also held against
mutool and pdftoppm by render-check.py's rule (its cache of the peers'
pictures is shared): the GPU pictures' pass share should be within half a
point of the CPU's. Prints both figures, the worst files and the fallbacks
counted by their reason.
"""
import argparse
import collections
import concurrent.futures
import importlib.util
import re
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
spec = importlib.util.spec_from_file_location("render_check", HERE / "render-check.py")
rc = importlib.util.module_from_spec(spec)
spec.loader.exec_module(rc)

TARGET = 95.0
FLOOR_DB = 35.0
FALLBACK = re.compile(r"CPU fallback triggered for page \d+ \((?:page|overlay) fallback\) "
                      r"due to - (.*)\.$")


def draw(folivo, pdf, dpi, out, gpu):
    command = [folivo, "render", str(pdf), "--page", "1", "--dpi", str(dpi), "-o", str(out)]
    r = rc.run(command + (["--gpu"] if gpu else []))
    said = r.stderr.decode("utf-8", "replace") if r is not None and r.stderr else ""
    return rc.read_ppm(out), said


def check(folivo, pdf, cache, dpi, versions):
    with tempfile.TemporaryDirectory() as folder:
        cpu, _ = draw(folivo, pdf, dpi, Path(folder) / "cpu.ppm", False)
        gpu, said = draw(folivo, pdf, dpi, Path(folder) / "gpu.ppm", True)
    if cpu is None or gpu is None:
        return None
    reason = None
    for line in said.splitlines():
        m = FALLBACK.search(line)
        if m:
            reason = m.group(1)
        elif "GPU not available" in line:
            reason = line.split("GPU not available: ", 1)[-1]
    peers = rc.peer_images(pdf, cache, dpi, versions)
    fidelity = None
    if peers is not None:
        mutool, poppler = peers
        threshold = min(30.0, rc.psnr(mutool, poppler)) - 0.5
        fidelity = tuple(max(rc.psnr(p, mutool), rc.psnr(p, poppler)) >= threshold
                         for p in (cpu, gpu))
    return pdf, rc.psnr(gpu, cpu), reason, fidelity


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folivo")
    parser.add_argument("--corpus", default=str(rc.ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--cache", default=str(rc.default_cache()))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--dpi", type=int, default=72)
    parser.add_argument("--files", help="a file listing the PDFs to check, one a line")
    parser.add_argument("--require", type=float, default=TARGET,
                        help="the share (%%) at 35 dB below which the check fails")
    args = parser.parse_args()
    cache = Path(args.cache)
    cache.mkdir(parents=True, exist_ok=True)
    versions = {name: rc.peer_version(name) for name in rc.PEERS}
    if args.files:
        files = [Path(line.strip()) for line in open(args.files) if line.strip()]
    else:
        files = sorted(p for p in Path(args.corpus).rglob("*")
                       if p.suffix.lower() == ".pdf" and p.is_file())
    if args.sample:
        step = max(1, len(files) // args.sample)
        files = files[::step][:args.sample]
    folivo = str(Path(args.folivo).resolve())
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = [r for r in pool.map(
            lambda f: check(folivo, f, cache, args.dpi, versions), files) if r is not None]
    drawn = [r for r in results if r[2] is None]
    if not drawn:
        print(f"render-check-gpu: no file drawn on the GPU (of {len(files)} checked)")
        return 1
    good = sum(1 for r in drawn if r[1] >= FLOOR_DB)
    share = 100.0 * good / len(drawn)
    print(f"render-check-gpu: {len(files)} files, {len(results)} drawn both ways, "
          f"{len(drawn)} on the GPU without fallback, {good} at {FLOOR_DB:g} dB or more "
          f"({share:.1f} %); target {TARGET:g} % " + ("met" if share >= TARGET else "not met"))
    judged = [r[3] for r in drawn if r[3] is not None]
    if judged:
        cpu_share = 100.0 * sum(f[0] for f in judged) / len(judged)
        gpu_share = 100.0 * sum(f[1] for f in judged) / len(judged)
        print(f"  against the peers ({len(judged)} files both draw): CPU {cpu_share:.1f} %, "
              f"GPU {gpu_share:.1f} % pass")
    base = Path(args.corpus)
    for pdf, value, _, _ in sorted(drawn, key=lambda r: r[1])[:15]:
        if value >= FLOOR_DB:
            break
        try:
            name = pdf.relative_to(base)
        except ValueError:
            name = pdf
        print(f"  {value:5.1f} dB  {name}")
    reasons = collections.Counter(r[2] for r in results if r[2] is not None)
    for reason, count in reasons.most_common():
        print(f"  {count:4d} fallback: {reason}")
    return 0 if share >= args.require else 1


if __name__ == "__main__":
    sys.exit(main())
