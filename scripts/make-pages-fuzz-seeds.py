#!/usr/bin/env python3
"""Writes the seeds of the pages fuzz harness (tests/fixtures/fuzz/pages/):
documents of a few pages with PageLabels (a Nums array, and Kids with
Limits), a structure tree root with a RoleMap whose types chain, and the
same documents linearized by qpdf (Debian) when it is installed, so that
page indexes and byte ranges come from hint tables.

    scripts/make-pages-fuzz-seeds.py
"""
import importlib.util
import os
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "fuzz", "pages")

# The whole-file seeds' writer of small files.
_spec = importlib.util.spec_from_file_location(
    "make_fuzz_seeds", os.path.join(ROOT, "scripts", "make-fuzz-seeds.py"))
_seeds = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_seeds)


def document(pages, catalog, extra):
    objects = dict(extra)
    kids = b" ".join(b"%d 0 R" % (20 + i) for i in range(pages))
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>"
    objects[2] = b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages
    for i in range(pages):
        objects[20 + i] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents %d 0 R >>" % (40 + i)
        content = b"BT /F1 12 Tf 20 50 Td (page %d) Tj ET" % i
        objects[40 + i] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    return _seeds.pdf_file(objects)


SEEDS = {
    "labels-nums.pdf": document(
        6, b"/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) /St 8 >> 4 << /S /a >>] >>", {}),
    "labels-kids.pdf": document(
        5, b"/PageLabels 3 0 R",
        {3: b"<< /Kids [4 0 R 5 0 R] >>",
         4: b"<< /Limits [0 1] /Nums [0 << /S /R >>] >>",
         5: b"<< /Limits [3 4] /Nums [3 << /S /A /P (x) >>] >>"}),
    "role-map.pdf": document(
        2, b"/StructTreeRoot 3 0 R",
        {3: b"<< /Type /StructTreeRoot /RoleMap << /A /B /B /C /C /P /P /Span /X /Y /Y /X >> >>"}),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        if shutil.which("qpdf"):
            source = os.path.join(OUT, name)
            target = os.path.join(OUT, "linearized-" + name)
            subprocess.run(["qpdf", "--linearize", source, target], check=False)


if __name__ == "__main__":
    main()
