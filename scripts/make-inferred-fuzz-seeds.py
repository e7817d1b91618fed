#!/usr/bin/env python3
"""Writes the seeds of the inferred-structure fuzz harness.

tests/fixtures/fuzz/inferred_structure/: small untagged pages written here:
two columns of text with a header, an image with a caption, and the
hostile ones: non-finite matrices, 100,000 separate rectangles, one string
drawn 100,000 times, columns three units wide, and text at every rotation.

With --corpus DIR, the untagged files of the shared corpus under 256 KB are
also copied into build/fuzz-corpus/inferred_structure/ (the harness's
growing corpus; corpus files are never committed).

    scripts/make-inferred-fuzz-seeds.py [--corpus DIR]
"""
import argparse
import os
import shutil
import subprocess
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "tests", "fixtures", "fuzz", "inferred_structure")


def pdf(content):
    """A one-page file of the content, Helvetica as F1 and an image as Im1."""
    packed = zlib.compress(content.encode("latin-1"), 9).decode("latin-1")
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
        # Compressed: the hostile pages repeat one operator 100,000 times.
        4: "<< /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (len(packed), packed),
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        6: "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
           "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream",
    }
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number].encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 7\n0000000000 65535 f \n"
    for number in range(1, 7):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def text(x, y, s, size=10, matrix=None):
    place = "%s %g %g Tm" % (matrix, x, y) if matrix else "%g %g Td" % (x, y)
    return "BT /F1 %g Tf %s (%s) Tj ET " % (size, place, s)


def seeds():
    words = "nnnn nnnn nnnn"
    columns = "".join(text(20, 180 - 12 * i, words) + text(120, 180 - 12 * i, words)
                      for i in range(6)) + text(80, 194, "Head")
    yield "columns.pdf", pdf(columns)
    yield "caption.pdf", pdf("q 120 0 0 80 40 60 cm /Im1 Do Q " + text(50, 70, "Caption") +
                             text(20, 40, words))
    big = "1" + "0" * 38
    huge = "".join("%s 0 0 %s 0 0 cm " % (big, big) for _ in range(40))
    yield "non-finite.pdf", pdf("q " + huge + text(0, 0, words) + " 0 0 5 5 re f Q " +
                                text(20, 100, words))
    yield "rectangles.pdf", pdf("".join("%d %d 1 1 re f " % (i % 100 * 2, i // 100 % 100 * 2)
                                        for i in range(100000)))
    yield "repeated.pdf", pdf("BT /F1 10 Tf 20 100 Td" + " (Again) Tj 0 0 Td" * 100000 + " ET")
    yield "narrow.pdf", pdf("".join(text(3 * i, 100 - 4 * (i % 5), "n", 3) for i in range(60)))
    turns = ["1 0 0 1", "0 1 -1 0", "-1 0 0 -1", "0 -1 1 0"]
    yield "rotations.pdf", pdf("".join(text(100, 100, words, 10, m) for m in turns))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus")
    args = parser.parse_args()
    os.makedirs(SEEDS, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(data)
    if args.corpus:
        target = os.path.join(ROOT, "build", "fuzz-corpus", "inferred_structure")
        os.makedirs(target, exist_ok=True)
        for folder, _, names in os.walk(args.corpus):
            for name in names:
                path = os.path.join(folder, name)
                if not name.lower().endswith(".pdf") or os.path.getsize(path) > 256 * 1024:
                    continue
                info = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL).stdout.decode("latin-1")
                if "Tagged:         no" in info:
                    shutil.copy(path, os.path.join(target, name))


if __name__ == "__main__":
    main()
