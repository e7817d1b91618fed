#!/usr/bin/python3
"""Writes a bare CFF font (the program a FontFile3 /Type1C stream holds)
whose glyph Eacute is an accent composite: its charstring is only
"adx ady bchar achar endchar", the four-argument closing operator (the
glyph takes the default width) that
builds the glyph from the Standard Encoding's E (69) and acute (194). The
font also holds E and acute themselves, drawn as plain outlines, so that
the composite has parts to take.

    scripts/make-accent-cff.py OUT.cff

Needs python3-fonttools.
"""
import io
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.t2CharStringPen import T2CharStringPen


def outline(width, draw):
    pen = T2CharStringPen(width, None)
    draw(pen)
    return pen.getCharString()


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def letter_e(pen):
    # A square E: the stem and its three arms.
    box(pen, 80, 0, 180, 700)
    box(pen, 180, 0, 560, 100)
    box(pen, 180, 300, 480, 400)
    box(pen, 180, 600, 560, 700)


def acute(pen):
    pen.moveTo((100, 760))
    pen.lineTo((220, 760))
    pen.lineTo((380, 900))
    pen.lineTo((260, 900))
    pen.closePath()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    order = ['.notdef', 'E', 'acute', 'Eacute']
    builder = FontBuilder(1000, isTTF=False)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x45: 'E', 0xB4: 'acute', 0xC9: 'Eacute'})
    charstrings = {
        '.notdef': outline(500, lambda pen: None),
        'E': outline(611, letter_e),
        'acute': outline(333, acute),
        # No width of its own (the default, 611), the acute moved right by
        # 140 over the E, then the Standard Encoding codes of E and acute.
        'Eacute': T2CharString(program=[140, 0, 69, 194, 'endchar']),
    }
    builder.setupCFF('AccentComposite', {'FullName': 'Accent Composite'}, charstrings,
                     {'defaultWidthX': 611})
    cff = builder.font['CFF '].cff
    out = io.BytesIO()
    cff.compile(out, builder.font)
    with open(sys.argv[1], 'wb') as f:
        f.write(out.getvalue())


if __name__ == '__main__':
    main()
