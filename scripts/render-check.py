#!/usr/bin/python3
"""Fidelity of `folivo render` against two peers over the shared corpus.

Usage: render-check.py FOLIVO [--corpus DIR] [--cache DIR] [--jobs N]
                       [--sample N] [--dpi D] [--files LIST]

Page 1 of every PDF under the corpus (or N of them, a fixed sample) is drawn
at 72 dpi by `FOLIVO render`, by `mutool draw -r 72` and by `pdftoppm -r 72
-cropbox -singlefile`. PSNR is over RGB on the area the two pictures share
(identical pictures count as 99 dB). A file passes when folivo's PSNR to
the nearer peer is at least min(30 dB, the peers' PSNR to each other) - 0.5
dB. Only files both peers draw count. Prints the share that passes and the
failures, worst first, with what folivo said on stderr; exits 1 when fewer
than 95 % pass. Each program runs under a CPU-time bound (60 s); the peers'
pictures are cached (by the file's path, size and time) under the cache
folder, so a second run only draws folivo's.
"""
import argparse
import concurrent.futures
import hashlib
import os
import resource
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy

ROOT = Path(__file__).resolve().parent.parent
CPU_SECONDS = 60
IDENTICAL = 99.0


def limit_cpu():
    resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS + 5))


def run(command):
    try:
        return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=limit_cpu, timeout=20 * CPU_SECONDS)
    except (subprocess.TimeoutExpired, OSError):
        return None


def read_ppm(path):
    try:
        data = Path(path).read_bytes()
    except OSError:
        return None
    fields, pos = [], 0
    while len(fields) < 4 and pos < len(data):
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while pos < len(data) and data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if len(fields) < 4 or fields[0] != b"P6" or fields[3] != b"255":
        return None
    width, height = int(fields[1]), int(fields[2])
    pixels = numpy.frombuffer(data, dtype=numpy.uint8, count=width * height * 3, offset=pos + 1)
    return pixels.reshape(height, width, 3)


def psnr(a, b):
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    if h == 0 or w == 0:
        return 0.0
    d = a[:h, :w].astype(numpy.int32) - b[:h, :w].astype(numpy.int32)
    mse = float(numpy.mean(d * d))
    if mse == 0:
        return IDENTICAL
    return min(IDENTICAL, 10 * numpy.log10(255.0 * 255.0 / mse))


def peer_images(pdf, cache, dpi):
    stat = pdf.stat()
    key = hashlib.sha1(f"{pdf.resolve()}|{stat.st_size}|{stat.st_mtime_ns}|{dpi}".encode())
    base = cache / key.hexdigest()
    mutool, poppler = base.with_suffix(".mutool.ppm"), base.with_suffix(".pdftoppm.ppm")
    failed = base.with_suffix(".failed")
    if not (mutool.exists() or failed.exists()):
        r = run(["mutool", "draw", "-q", "-r", str(dpi), "-o", str(mutool), str(pdf), "1"])
        if r is None or r.returncode != 0 or read_ppm(mutool) is None:
            mutool.unlink(missing_ok=True)
            failed.write_text("mutool")
    if not (poppler.exists() or failed.exists()):
        r = run(["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1", "-cropbox", "-singlefile",
                 str(pdf), str(base) + ".pdftoppm"])
        if r is None or r.returncode != 0 or read_ppm(poppler) is None:
            poppler.unlink(missing_ok=True)
            failed.write_text("pdftoppm")
    if failed.exists():
        return None
    return read_ppm(mutool), read_ppm(poppler)


def check(folivo, pdf, cache, dpi):
    peers = peer_images(pdf, cache, dpi)
    if peers is None:
        return None
    mutool, poppler = peers
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "page.ppm"
        r = run([folivo, "render", str(pdf), "--page", "1", "--dpi", str(dpi), "-o", str(out)])
        ours = read_ppm(out)
        said = ""
        if r is None:
            said = "over the time bound"
        elif r.returncode < 0:
            said = f"killed by signal {-r.returncode}"
        elif r.stderr:
            # The first text, without the file's name and URL.
            said = r.stderr.decode("utf-8", "replace").strip().splitlines()[0]
            said = said.replace(f"folivo: {pdf}: ", "")
            said = said.replace(f" {Path(os.path.abspath(pdf)).as_uri()}", "")
    peer = psnr(mutool, poppler)
    threshold = min(30.0, peer) - 0.5
    if ours is None:
        return pdf, 0.0, peer, threshold, False, said or "no image"
    best = max(psnr(ours, mutool), psnr(ours, poppler))
    return pdf, best, peer, threshold, best >= threshold, said


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folivo")
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--cache", default=str(ROOT / "build" / "render-check"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--dpi", type=int, default=72)
    parser.add_argument("--files", help="a file listing the PDFs to check, one a line")
    args = parser.parse_args()
    cache = Path(args.cache)
    cache.mkdir(parents=True, exist_ok=True)
    if args.files:
        files = [Path(line.strip()) for line in open(args.files) if line.strip()]
    else:
        files = sorted(p for p in Path(args.corpus).rglob("*")
                       if p.suffix.lower() == ".pdf" and p.is_file())
    if args.sample:
        step = max(1, len(files) // args.sample)
        files = files[::step][:args.sample]
    folivo = str(Path(args.folivo).resolve())
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for result in pool.map(lambda f: check(folivo, f, cache, args.dpi), files):
            if result is not None:
                results.append(result)
    failures = sorted((r for r in results if not r[4]), key=lambda r: r[1] - r[3])
    passed = len(results) - len(failures)
    share = 100.0 * passed / len(results) if results else 100.0
    print(f"render-check: {len(files)} files, {len(results)} drawn by both peers, "
          f"{passed} pass ({share:.1f} %)")
    base = Path(args.corpus)
    for pdf, ours, peer, threshold, _, said in failures:
        try:
            name = pdf.relative_to(base)
        except ValueError:
            name = pdf
        print(f"  {ours:5.1f} dB (needs {threshold:4.1f}, peers {peer:5.1f})  {name}"
              + (f"  [{said}]" if said else ""))
    return 0 if share >= 95.0 else 1


if __name__ == "__main__":
    sys.exit(main())
