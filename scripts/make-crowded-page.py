#!/usr/bin/python3
"""Writes a one-page PDF crowded with comments: COUNT (100,000 unless given)
sticky notes, highlights and squares in a grid over a US Letter page, every
one with its own appearance stream, its author, date and contents, so that
a reader that keeps every comment's objects at once shows it in its memory.

    scripts/make-crowded-page.py OUT.pdf [COUNT]
"""
import math
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 100_000
    pdf = pikepdf.new()
    page = pdf.add_blank_page(page_size=(612, 792))
    page.obj.Contents = pdf.make_stream(b"0 0 1 rg 72 700 m 540 700 l 540 704 l 72 704 l f\n")
    side = math.ceil(math.sqrt(count))
    cell_w, cell_h = 612 / side, 792 / side
    kinds = (Name.Text, Name.Highlight, Name.Square)
    annots = []
    for i in range(count):
        x, y = (i % side) * cell_w, 792 - (i // side + 1) * cell_h
        w, h = cell_w * 0.8, cell_h * 0.8
        kind = kinds[i % 3]
        colour = [(i % 7) / 6, (i % 5) / 4, (i % 3) / 2]
        ap = Stream(pdf, ("%.3f %.3f %.3f rg 0 0 %.3f %.3f re f\n" % (*colour, w, h)).encode())
        ap.Type, ap.Subtype = Name.XObject, Name.Form
        ap.BBox = [0, 0, w, h]
        annot = Dictionary(
            Type=Name.Annot, Subtype=kind, Rect=[x, y, x + w, y + h], C=colour,
            T=pikepdf.String("Reviewer %d" % (i % 17)), Contents=pikepdf.String("Comment %d" % i),
            M=pikepdf.String("D:20261231120000Z"), F=4, AP=Dictionary(N=ap))
        if kind == Name.Highlight:
            annot.QuadPoints = [x, y + h, x + w, y + h, x, y, x + w, y]
        annots.append(pdf.make_indirect(annot))
    page.obj.Annots = Array(annots)
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.generate)


if __name__ == "__main__":
    main()
