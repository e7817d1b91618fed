#!/usr/bin/python3
"""Fidelity of `folivo render` against two peers over the shared corpus.

Usage: render-check.py FOLIVO [--corpus DIR] [--cache DIR] [--jobs N]
                       [--sample N] [--dpi D] [--files LIST] [--require PCT]
                       [--unhinted FOLIVO_UNHINTED [--most-misses N]]

Page 1 of every PDF under the corpus (or N of them, a fixed sample) is drawn
at 72 dpi by `FOLIVO render`, by `mutool draw -r 72` and by `pdftoppm -r 72
-cropbox -singlefile`. PSNR is over RGB on the area the two pictures share
(identical pictures count as 99 dB). A file passes when folivo's PSNR to the
nearer peer is at least min(30 dB, the peers' PSNR to each other) - 0.5 dB.
Only files both peers draw count. Prints the share that passes and the
failures, worst first, with what folivo said on stderr; exits 1 when fewer
than 95 % pass (the target), when no file counts, or when fewer than the
share --require gives pass (CI asks for
a floor just under today's figure, so a fidelity regression fails it while
the target is not yet met; the summary still says whether it is). Each
program runs under a CPU-time bound (60 s).

With --unhinted, each failure is drawn again by FOLIVO_UNHINTED, a build
configured with -DFOLIVO_GLYPH_HINTING=OFF (its font layer never hints
glyphs): a failure that passes so is "hinting only"; every other one is
listed by its cause, as scripts/render-check-causes.tsv records it (the
file's path under the corpus, a tab, the cause), else as "cause not yet
known". The summary then counts the misses that are not hinting only, and
--most-misses N fails the run when there are more of them than N (CI holds
main's count there, so a new miss fails it even while the share holds).

The peers' pictures are cached, compressed, outside the clone (default
${XDG_CACHE_HOME:-~/.cache}/folivo/render-check), so a later run, in this
clone or a fresh one, only draws folivo's. A picture is keyed by the PDF's
bytes (not its path or time: a copy of the corpus elsewhere hits the same
entries), the resolution, and its peer's version (the program's own version
text and the Debian package's version), so an update of a peer draws anew.
Entries are written whole or not at all, so runs may share the cache.
"""
import argparse
import concurrent.futures
import hashlib
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

import numpy

ROOT = Path(__file__).resolve().parent.parent
CPU_SECONDS = 60
IDENTICAL = 99.0
TARGET = 95.0


def run(command):
    """Runs COMMAND under the CPU-time bound. The bound is set on the started
    process (prlimit) rather than in a preexec function, which would make
    Python fork this whole process, pictures in flight and all, instead of
    vfork: most of the check's CPU time went there."""
    try:
        with subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE) as process:
            try:
                resource.prlimit(process.pid, resource.RLIMIT_CPU,
                                 (CPU_SECONDS, CPU_SECONDS + 5))
            except ProcessLookupError:
                pass
            try:
                _, said = process.communicate(timeout=20 * CPU_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                return None
            return subprocess.CompletedProcess(command, process.returncode, None, said)
    except OSError:
        return None


def read_ppm(path):
    try:
        return parse_ppm(Path(path).read_bytes())
    except OSError:
        return None


def parse_ppm(data):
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
    # Differences in double, squared in place and summed: exact (the sum stays
    # far below 2^53), without int32 copies of both pictures.
    d = numpy.subtract(a[:h, :w], b[:h, :w], dtype=numpy.float64)
    mse = float(numpy.square(d, out=d).sum()) / d.size
    if mse == 0:
        return IDENTICAL
    return min(IDENTICAL, 10 * numpy.log10(255.0 * 255.0 / mse))


# Each peer's command drawing page 1 of PDF at DPI into the PPM file OUT.
PEERS = {
    "mutool": lambda pdf, dpi, out: ["mutool", "draw", "-q", "-r", str(dpi), "-o", out, pdf, "1"],
    "pdftoppm": lambda pdf, dpi, out: ["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1",
                                       "-cropbox", "-singlefile", pdf, out[:-len(".ppm")]],
}


def peer_version(name):
    """The peer's version as far as its pictures depend on it: what the program
    says of itself (both peers answer -v) and, where Debian installed it, its
    package's version (a Debian update that keeps the upstream version still
    draws anew); None when the peer is not installed."""
    program = shutil.which(name)
    if program is None:
        return None
    said = subprocess.run([program, "-v"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL)
    version = said.stdout.decode("utf-8", "replace").strip().splitlines()[:1]
    owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(program)],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if owner.returncode == 0:
        package = owner.stdout.decode().split(":")[0]
        debian = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        version.append(f"{package} {debian.stdout.decode().strip()}")
    return " | ".join(version)


def store_atomically(path, data):
    """Writes the cache entry whole or not at all; a cache that cannot be
    written (a full disk) only costs the next run the drawing again."""
    part = None
    try:
        with tempfile.NamedTemporaryFile(dir=path.parent, prefix=".part-", delete=False) as part:
            part.write(data)
        os.replace(part.name, path)
    except OSError:
        if part is not None:
            Path(part.name).unlink(missing_ok=True)


def peer_image(name, version, pdf, digest, cache, dpi):
    """The peer's picture of page 1, drawn once per PDF content, resolution
    and peer version; None when the peer cannot draw it."""
    key = hashlib.sha1(f"{digest}|{dpi}|{name}|{version}".encode()).hexdigest()
    picture, failed = cache / f"{key}.{name}.ppm.z", cache / f"{key}.{name}.failed"
    if failed.exists():
        return None
    try:
        return parse_ppm(zlib.decompress(picture.read_bytes()))
    except (OSError, zlib.error):
        pass
    with tempfile.TemporaryDirectory() as folder:
        out = str(Path(folder) / "page.ppm")
        r = run(PEERS[name](str(pdf), dpi, out))
        image = read_ppm(out) if r is not None and r.returncode == 0 else None
        if image is None:
            store_atomically(failed, b"")
        else:
            store_atomically(picture, zlib.compress(Path(out).read_bytes(), 1))
    return image


def peer_images(pdf, cache, dpi, versions):
    digest = hashlib.sha1(pdf.read_bytes()).hexdigest()
    mutool = peer_image("mutool", versions["mutool"], pdf, digest, cache, dpi)
    if mutool is None:
        return None
    poppler = peer_image("pdftoppm", versions["pdftoppm"], pdf, digest, cache, dpi)
    if poppler is None:
        return None
    return mutool, poppler


def check(folivo, pdf, cache, dpi, versions):
    peers = peer_images(pdf, cache, dpi, versions)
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


def unhinted_pass(folivo, pdf, cache, dpi, versions):
    """Whether the unhinted build's picture passes where the hinted one failed."""
    result = check(folivo, pdf, cache, dpi, versions)
    return result is not None and result[4]


def read_causes(path):
    """The recorded causes of known misses: {path under the corpus: cause}."""
    causes = {}
    try:
        lines = Path(path).read_text(encoding="utf-8").splitlines()
    except OSError:
        return causes
    for line in lines:
        if line.strip() and not line.startswith("#") and "\t" in line:
            name, cause = line.split("\t", 1)
            causes[name.strip()] = cause.strip()
    return causes


def default_cache():
    base = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
    return Path(base) / "folivo" / "render-check"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folivo")
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--cache", default=str(default_cache()))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--dpi", type=int, default=72)
    parser.add_argument("--files", help="a file listing the PDFs to check, one a line")
    parser.add_argument("--require", type=float, default=TARGET,
                        help="the pass share (%%) below which the check fails")
    parser.add_argument("--unhinted", help="a build of folivo that never hints glyphs: each "
                        "failure is drawn again with it and counted as hinting only when it "
                        "passes")
    parser.add_argument("--causes", default=str(ROOT / "scripts" / "render-check-causes.tsv"),
                        help="the recorded causes of known misses")
    parser.add_argument("--most-misses", type=int,
                        help="with --unhinted: the most misses not hinting only that pass")
    args = parser.parse_args()
    if args.most_misses is not None and not args.unhinted:
        parser.error("--most-misses needs --unhinted")
    cache = Path(args.cache)
    cache.mkdir(parents=True, exist_ok=True)
    versions = {name: peer_version(name) for name in PEERS}
    for name, version in versions.items():
        if version is None:
            print(f"render-check: {name} is not installed (scripts/install-deps.sh installs it)",
                  file=sys.stderr)
            return 2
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
        for result in pool.map(lambda f: check(folivo, f, cache, args.dpi, versions), files):
            if result is not None:
                results.append(result)
    if not results:
        # A folder without a PDF both peers draw proves nothing: not a pass.
        print(f"render-check: no file drawn by both peers (of {len(files)} checked)")
        return 1
    failures = sorted((r for r in results if not r[4]), key=lambda r: r[1] - r[3])
    passed = len(results) - len(failures)
    hinting = set()
    if args.unhinted:
        unhinted = str(Path(args.unhinted).resolve())
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            verdicts = list(pool.map(
                lambda r: unhinted_pass(unhinted, r[0], cache, args.dpi, versions), failures))
        hinting = {r[0] for r, ok in zip(failures, verdicts) if ok}
    share = 100.0 * passed / len(results) if results else 100.0
    print(f"render-check: {len(files)} files, {len(results)} drawn by both peers, "
          f"{passed} pass ({share:.1f} %); target {TARGET:g} % "
          + ("met" if share >= TARGET else "not met")
          + ("" if args.require == TARGET else f"; {args.require:g} % required"))
    base = Path(args.corpus)
    causes = read_causes(args.causes) if args.unhinted else {}
    others = 0
    for pdf, ours, peer, threshold, _, said in failures:
        try:
            name = pdf.relative_to(base)
        except ValueError:
            name = pdf
        line = f"  {ours:5.1f} dB (needs {threshold:4.1f}, peers {peer:5.1f})  {name}"
        if args.unhinted:
            if pdf in hinting:
                line += "  hinting only"
            else:
                others += 1
                line += "  " + causes.get(str(name), "cause not yet known")
        print(line + (f"  [{said}]" if said else ""))
    ok = share >= args.require
    if args.unhinted:
        print(f"render-check: {len(failures)} misses, {len(hinting)} hinting only, "
              f"{others} not hinting (target: none)"
              + ("" if args.most_misses is None else f"; at most {args.most_misses} allowed"))
        if args.most_misses is not None and others > args.most_misses:
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
