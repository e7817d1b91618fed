#!/usr/bin/env python3
"""Writes the seeds of the CFF fuzz harness into tests/fixtures/fuzz/cff/.

Small subsets of fonts-urw-base35 faces made with python3-fonttools (a bare
CFF with a custom encoding and accented glyphs, the same in its OpenType
wrapper, and the symbol face), and, when the shared corpus is present, the
CID-keyed FontFile3 program of cid_cff.pdf as qpdf decodes it. Run with
Debian's interpreter: /usr/bin/python3 scripts/make-cff-fuzz-seeds.py
"""
import io
import os
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "fuzz", "cff")
URW = "/usr/share/fonts/opentype/urw-base35"


def subset_font(name, text):
    options = subset.Options()
    options.desubroutinize = False
    options.notdef_outline = True
    font = TTFont(os.path.join(URW, name))
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    return font


def main():
    os.makedirs(OUT, exist_ok=True)
    font = subset_font("NimbusSans-Regular.otf", "AEaeÄéfi1.")
    out = io.BytesIO()
    font.save(out)
    open(os.path.join(OUT, "nimbus-sans-subset.otf"), "wb").write(out.getvalue())
    cff = io.BytesIO()
    font["CFF "].cff.compile(cff, font)
    open(os.path.join(OUT, "nimbus-sans-subset.cff"), "wb").write(cff.getvalue())
    symbol = subset_font("StandardSymbolsPS.otf", "αβ∑")
    cff = io.BytesIO()
    symbol["CFF "].cff.compile(cff, symbol)
    open(os.path.join(OUT, "symbol-subset.cff"), "wb").write(cff.getvalue())
    pdf = os.path.join(ROOT, "..", "shared", "corpus", "pdfjs", "test", "pdfs", "cid_cff.pdf")
    if os.path.exists(pdf):
        # The first FontFile3 stream of the file.
        listing = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", pdf],
                                 capture_output=True, text=True).stdout
        import json
        objects = json.loads(listing)["qpdf"][1]
        for key, value in objects.items():
            ref = value.get("value", {}) if isinstance(value.get("value"), dict) else {}
            if "/FontFile3" in ref:
                number = ref["/FontFile3"].split()[0]
                data = subprocess.run(["qpdf", "--show-object=" + number, "--filtered-stream-data", pdf],
                                      capture_output=True).stdout
                open(os.path.join(OUT, "cid-keyed.cff"), "wb").write(data)
                break


if __name__ == "__main__":
    sys.exit(main())
