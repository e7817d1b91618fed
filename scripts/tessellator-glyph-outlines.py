#!/usr/bin/python3
"""Writes glyph outlines of DejaVu Sans as tessellator paths, for the fill
benchmark: one path per glyph, lines of "op x y" (m, l, c for each of a
cubic's three points, z), paths separated by a line "path NAME".

    scripts/tessellator-glyph-outlines.py [FONT] > tests/fixtures/tessellator/dejavu-glyphs.txt

TrueType quadratics are raised to cubics; coordinates are font units scaled
to a 64-unit em.
"""
import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXT = "Tessellating glyphs: aegQ&%@8gBRWS"


class PathPen(BasePen):
    def __init__(self, glyphs, scale):
        super().__init__(glyphs)
        self.lines = []
        self.scale = scale
        self.current = (0, 0)

    def p(self, pt):
        return "%.4f %.4f" % (pt[0] * self.scale, pt[1] * self.scale)

    def _moveTo(self, pt):
        self.lines.append("m " + self.p(pt))
        self.current = pt

    def _lineTo(self, pt):
        self.lines.append("l " + self.p(pt))
        self.current = pt

    def _curveToOne(self, p1, p2, p3):
        for q in (p1, p2, p3):
            self.lines.append("c " + self.p(q))
        self.current = p3

    def _closePath(self):
        self.lines.append("z 0 0")


def main():
    font = TTFont(FONT)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = 64.0 / font["head"].unitsPerEm
    seen = set()
    for ch in TEXT:
        name = cmap.get(ord(ch))
        if not name or name in seen:
            continue
        seen.add(name)
        pen = PathPen(glyphs, scale)
        glyphs[name].draw(pen)
        if pen.lines:
            print("path", name)
            print("\n".join(pen.lines))


main()
