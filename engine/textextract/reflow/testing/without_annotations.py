#!/usr/bin/python3
"""Writes a copy of a PDF whose first page has no annotations, for the
reflow oracle: reflow flows the page's own content and draws no annotation
or form field over the flowed page, while pdftotext and mutool read the
text of annotation and widget appearances with the page's. The peers then
read the copy, so that both sides hold the same content.

    without_annotations.py IN OUT

Exit 0: OUT written (page 1's /Annots removed, and the form's /AcroForm,
whose fields would otherwise still be read). Exit 3: page 1 has no
annotations, nothing written. Exit 1: the file could not be read or
written.
"""
import sys

import pikepdf


def main():
    source, target = sys.argv[1], sys.argv[2]
    try:
        with pikepdf.open(source) as pdf:
            page = pdf.pages[0]
            annots = page.obj.get("/Annots")
            if annots is None or (isinstance(annots, pikepdf.Array) and len(annots) == 0):
                return 3
            del page.obj["/Annots"]
            if "/AcroForm" in pdf.Root:
                del pdf.Root["/AcroForm"]
            pdf.save(target)
    except Exception:  # a file pikepdf cannot read or write: no copy
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
