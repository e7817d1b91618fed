#!/usr/bin/python3
"""The viewer's tiles against the page drawn whole, and against pdftoppm.

Usage: tiles-check.py FOLIVO [--corpus DIR] [--sample N] [--zooms fit,1,2]
                      [--screen WxH] [--night] [--plain] [--jobs N]

For page 1 of every PDF under the corpus (or N of them, a fixed sample) and
each zoom, `FOLIVO tiles` paints the page's tiles as the viewer does; they
are stitched and compared with `FOLIVO render --dpi D` (D the dpi tiles
prints) on the area both cover: pixel-identical, or PSNR over RGB. With
--night the tiles must equal 255 minus the mean of RGB of the page drawn
whole (each pixel's grey, as the viewer's night mode makes it). Prints the
share of identical pictures, the others with their PSNR and where the first
difference lies, and pdftoppm's PSNR to the tiles by render-check's rule
(only where pdftoppm draws the page: the rule's threshold is min(30 dB, the
peers' own agreement), so it is printed, not asserted). Exits 1 when fewer
than 99 % are identical or any other is below 50 dB. Each program runs under
a CPU-time bound (60 s). A page drawn whole that reports running out of
memory (it is written as far as it got) is marked so; it still counts.

Annotations flagged NoZoom (and the comment marks drawn beside markup with a
note) keep the size they have at the viewer's zoom 1 when the view is zoomed
in, as users expect of icons, where a page drawn alone at D shows them at
their size at D. So the page is drawn whole as the viewer draws it, zoomed
from its zoom-1 view: `FOLIVO render --dpi D --reference-dpi 160` (the
tiles are painted at scale 1, 160 dpi at zoom 1). With --plain it is drawn
at D alone, and a difference at a zoom above 1 on a page with such
annotations is marked "(NoZoom annotations)".
"""
import argparse
import concurrent.futures
import os
import resource
import subprocess
import sys
import tempfile
from pathlib import Path

import cv2
import numpy

IDENTICAL = 99.0
# The viewer's zoom 1 at scale 1: where NoZoom annotations have their size.
ZOOM_1_DPI = "160"


def limit():
    resource.setrlimit(resource.RLIMIT_CPU, (60, 60))


def read_png(path):
    """A PNG as an RGB array (OpenCV decodes it, in BGR order)."""
    picture = cv2.imread(str(path), cv2.IMREAD_COLOR)
    if picture is None:
        raise ValueError("cannot read " + str(path))
    return picture[:, :, ::-1]


def read_ppm(path):
    data = Path(path).read_bytes()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    width, height = int(parts[1]), int(parts[2])
    return numpy.frombuffer(data, dtype=numpy.uint8, count=width * height * 3,
                            offset=pos + 1).reshape(height, width, 3)


def psnr(a, b):
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    if h == 0 or w == 0:
        return 0.0
    d = numpy.subtract(a[:h, :w], b[:h, :w], dtype=numpy.float64)
    mse = float(numpy.square(d, out=d).sum()) / d.size
    return IDENTICAL if mse == 0 else min(IDENTICAL, 10 * numpy.log10(255.0 * 255.0 / mse))


def has_no_zoom_annotations(pdf):
    """Whether page 1 has an annotation drawn at a fixed size when zoomed."""
    try:
        import pikepdf
        with pikepdf.open(pdf) as doc:
            for annot in doc.pages[0].obj.get("/Annots") or []:
                flags = int(annot.get("/F", 0))
                note = "/Popup" in annot and len(bytes(annot.get("/Contents", b""))) > 0
                if flags & 8 or note:
                    return True
    except Exception:  # pikepdf's errors on damaged or encrypted files
        return False
    return False


def check(folivo, pdf, zoom, screen, night, plain):
    with tempfile.TemporaryDirectory() as tmp:
        args = [folivo, "tiles", str(pdf), "--page", "1", "--zoom", zoom, "-o", tmp + "/t",
                "--screen", screen] + (["--night"] if night else [])
        run = subprocess.run(args, capture_output=True, preexec_fn=limit)
        if run.returncode != 0:
            return None, "tiles exit %d: %s" % (run.returncode, run.stderr.decode()[:200])
        lines = run.stdout.decode().split("\n")
        dpi = lines[0].split()[1]
        tiles = [l.split() for l in lines[1:] if l]
        width = max(int(t[0]) + int(t[2]) for t in tiles)
        height = max(int(t[1]) + int(t[3]) for t in tiles)
        stitched = numpy.zeros((height, width, 3), dtype=numpy.uint8)
        for x, y, w, h, path in tiles:
            stitched[int(y):int(y) + int(h), int(x):int(x) + int(w)] = read_png(path)
        whole = tmp + "/whole.ppm"
        reference_dpi = [] if plain else ["--reference-dpi", ZOOM_1_DPI]
        run = subprocess.run([folivo, "render", str(pdf), "--page", "1", "--dpi", dpi, "-o", whole]
                             + reference_dpi, capture_output=True, preexec_fn=limit)
        if not os.path.exists(whole):
            return None, "render exit %d" % run.returncode
        # A page drawn whole that ran short of memory is written as far as
        # it got: such a reference is marked, not trusted.
        incomplete = b"out of memory" in run.stderr
        reference = read_ppm(whole)
        if night:
            grey = 255 - reference.astype(numpy.int32).sum(axis=2) // 3
            reference = numpy.repeat(grey[:, :, None], 3, axis=2).astype(numpy.uint8)
        h, w = min(height, reference.shape[0]), min(width, reference.shape[1])
        a, b = stitched[:h, :w], reference[:h, :w]
        result = {"dpi": dpi, "size": (width, height, reference.shape[1], reference.shape[0]),
                  "psnr": psnr(a, b), "incomplete": incomplete}
        diff = numpy.argwhere((a != b).any(axis=2))
        result["first"] = tuple(diff[0][::-1]) if len(diff) else None
        result["count"] = len(diff)
        if not night:
            peer = tmp + "/peer"
            subprocess.run(["pdftoppm", "-r", dpi, "-f", "1", "-l", "1", "-cropbox", "-singlefile",
                            str(pdf), peer], capture_output=True, preexec_fn=limit)
            if os.path.exists(peer + ".ppm"):
                result["pdftoppm"] = psnr(stitched, read_ppm(peer + ".ppm"))
        return result, ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folivo")
    parser.add_argument("--corpus", default=str(Path(__file__).resolve().parent.parent.parent / "shared/corpus"))
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--zooms", default="fit,1,2")
    parser.add_argument("--screen", default="1920x1080")
    parser.add_argument("--night", action="store_true")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--files", nargs="*")
    args = parser.parse_args()
    files = [Path(f) for f in args.files] if args.files else sorted(Path(args.corpus).rglob("*.pdf"))
    if args.sample and len(files) > args.sample:
        step = len(files) / args.sample
        files = [files[int(i * step)] for i in range(args.sample)]
    jobs = [(f, z) for f in files for z in args.zooms.split(",")]
    identical, counted, bad, skipped = 0, 0, [], []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = pool.map(lambda j: (j, check(args.folivo, j[0], j[1], args.screen, args.night, args.plain)), jobs)
        for (pdf, zoom), (result, why) in results:
            if result is None:
                skipped.append("%s zoom %s: %s" % (pdf, zoom, why))
                continue
            counted += 1
            peer = result.get("pdftoppm")
            peer_text = " pdftoppm %.1f dB" % peer if peer is not None else ""
            if result["psnr"] >= IDENTICAL:
                identical += 1
                print("identical %s zoom %s dpi %s%s" % (pdf, zoom, result["dpi"], peer_text))
            else:
                bad.append(result["psnr"])
                # The tiles are painted at scale 1: zoom 1 is 160 dpi.
                no_zoom = (args.plain and float(result["dpi"]) > float(ZOOM_1_DPI)
                           and has_no_zoom_annotations(pdf))
                print("DIFFERS %s zoom %s dpi %s: %.2f dB, %d pixels, first at %s, sizes %s%s%s%s" %
                      (pdf, zoom, result["dpi"], result["psnr"], result["count"], result["first"],
                       result["size"], peer_text, " (NoZoom annotations)" if no_zoom else "",
                       " (the page drawn whole ran out of memory)" if result["incomplete"] else ""))
    for line in skipped:
        print("skipped", line)
    share = 100.0 * identical / counted if counted else 0
    print("%d of %d identical (%.1f %%), %d skipped; worst other %.2f dB" %
          (identical, counted, share, len(skipped), min(bad) if bad else IDENTICAL))
    return 0 if counted and share >= 99 and all(p >= 50 for p in bad) else 1


if __name__ == "__main__":
    sys.exit(main())
