#!/usr/bin/env python3
"""Writes the seeds of the tagged-structure fuzz harness.

tests/fixtures/fuzz/tagged_structure/: small tagged files written here: a
plain tree (role map, headings, a link's OBJR, text, a path, images), and
the hostile ones: a P loop, a K loop, 2,000-deep nesting, ParentTree Kids
that loop, and MCIDs -1, 2^31 and past the ParentTree array.

With --corpus DIR, the tagged files of the shared corpus under 256 KB are
also copied into build/fuzz-corpus/tagged_structure/ (the harness's
growing corpus; corpus files are never committed).

    scripts/make-structure-fuzz-seeds.py [--corpus DIR]
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "tests", "fixtures", "fuzz", "tagged_structure")


def pdf(objects):
    """A whole file from {number: body}, with a cross-reference table."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number].encode("latin-1") + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        if number in offsets:
            out += b"%010d 00000 n \n" % offsets[number]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def stream(entries, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(data), data)


def base(content, struct_tree, parent_tree="<< /Nums [0 [20 0 R 21 0 R]] >>", more=None):
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 9 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Contents 4 0 R "
           "/Annots [30 0 R] /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
        4: stream("", content),
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        6: stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8", "\x80"),
        8: parent_tree,
        9: struct_tree,
        30: "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 1 >>",
    }
    objects.update(more or {})
    return pdf(objects)


CONTENT = ("/H1 <</MCID 0>> BDC BT /F1 12 Tf 10 150 Td (Title) Tj ET EMC "
           "/P <</MCID 1>> BDC BT /F1 12 Tf 10 120 Td (Body) Tj ET 0 0 5 5 re f "
           "q 20 0 0 20 50 50 cm /Im1 Do Q EMC")
ROOT_TREE = "<< /Type /StructTreeRoot /K [19 0 R] /ParentTree 8 0 R /RoleMap << /Heading1 /H1 >> >>"


def merged(objects, changes):
    result = dict(objects)
    result.update(changes)
    return result


def seeds():
    plain = {
        19: "<< /S /Document /P 9 0 R /K [20 0 R 21 0 R] >>",
        20: "<< /S /Heading1 /P 19 0 R /Pg 3 0 R /K 0 >>",
        21: "<< /S /Link /P 19 0 R /Pg 3 0 R /K [1 << /Type /OBJR /Obj 30 0 R >>] /Alt (a) >>",
    }
    yield "tagged.pdf", base(CONTENT, ROOT_TREE, more=plain)
    yield "p-loop.pdf", base(CONTENT, ROOT_TREE, more=merged(plain, {
        20: "<< /S /P /P 21 0 R /Pg 3 0 R /K 0 >>",
        21: "<< /S /P /P 20 0 R /Pg 3 0 R /K [1 20 0 R] >>"}))
    yield "k-loop.pdf", base(CONTENT, ROOT_TREE, more=merged(plain, {
        21: "<< /S /P /P 19 0 R /Pg 3 0 R /K [1 19 0 R 21 0 R 20 0 R] >>"}))
    deep = dict(plain)
    depth = 2000
    for i in range(depth):
        number = 100 + i
        parent = "19 0 R" if i == 0 else "%d 0 R" % (number - 1)
        kid = "%d 0 R" % (number + 1) if i + 1 < depth else "0"
        deep[number] = "<< /S /Div /P %s /Pg 3 0 R /K [%s] >>" % (parent, kid)
    deep[19] = "<< /S /Document /P 9 0 R /K [100 0 R 21 0 R] >>"
    yield "deep.pdf", base(CONTENT, ROOT_TREE, "<< /Nums [0 [%d 0 R 21 0 R]] >>" % (100 + depth - 1),
                           deep)
    yield "parent-tree-loop.pdf", base(CONTENT, ROOT_TREE, "<< /Kids [8 0 R 10 0 R] >>", merged(plain, {
        10: "<< /Limits [0 5] /Kids [8 0 R 10 0 R] >>"}))
    yield "bad-mcids.pdf", base(
        "/P <</MCID -1>> BDC BT /F1 12 Tf (a) Tj ET EMC /P <</MCID 2147483648>> BDC BT /F1 12 Tf "
        "(b) Tj ET EMC /P <</MCID 9>> BDC BT /F1 12 Tf (c) Tj ET EMC " + CONTENT, ROOT_TREE, more=plain)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus")
    args = parser.parse_args()
    os.makedirs(SEEDS, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(data)
    if args.corpus:
        target = os.path.join(ROOT, "build", "fuzz-corpus", "tagged_structure")
        os.makedirs(target, exist_ok=True)
        small = [os.path.join(folder, name) for folder, _, names in os.walk(args.corpus)
                 for name in names if name.lower().endswith(".pdf")
                 and os.path.getsize(os.path.join(folder, name)) <= 256 * 1024]

        def tagged(path):
            info = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout.decode("latin-1")
            return re.search(r"^Tagged:\s+yes", info, re.M) is not None

        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            for path, is_tagged in zip(small, pool.map(tagged, small)):
                if is_tagged:
                    shutil.copy(path, os.path.join(target, os.path.basename(path)))

if __name__ == "__main__":
    main()
