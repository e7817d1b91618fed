#!/usr/bin/python3
"""Writes the two OpenType CFF fonts the CIDFontType0 fixtures of
engine/render/font_fallback_peers_test.cpp embed, and prints each glyph's
index and advance for the test's tables.

Usage: make-opentype-cid-fixtures.py OUTPUT_FOLDER

- opentype-name-keyed.otf: Nimbus Sans Regular (fonts-urw-base35) cut to
  the glyphs of "Zürich façade Ærø naïve 1,50": a name-keyed CFF, so a CID
  is its glyph index. The test embeds it so and again with each glyph N
  under CID 40 + 3N, a CIDToGIDMap stream taking the CIDs back to the
  printed indexes (and codes of one and two bytes).
- opentype-cid-keyed.otf: Noto Sans CJK JP Regular (fonts-noto-cjk) cut to
  "Hamburg Zürich 12" and three ideographs: a CID-keyed CFF (ROS
  Adobe-Identity-0) with three font dictionaries and subroutines, whose
  glyph N has CID N.

Both need python3-fonttools. The fonts' licences allow embedding them in
documents.
"""
import re
import sys
import tempfile
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont


def cut(font, text):
    options = subset.Options()
    options.notdef_outline = True
    options.glyph_names = True
    options.layout_features = []
    options.name_IDs = [1, 2, 4, 6]
    options.drop_tables += ['vhea', 'vmtx', 'VORG', 'BASE', 'GDEF', 'GPOS', 'GSUB', 'DSIG']
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)


def identity_cids(font, path):
    """The CID-keyed font again, its charset giving glyph N the CID N."""
    order = font.getGlyphOrder()
    with tempfile.TemporaryDirectory() as folder:
        xml = Path(folder) / 'font.ttx'
        font.saveXML(str(xml))
        renamed = {name: 'cid%05d' % i for i, name in enumerate(order) if name != '.notdef'}
        text = re.sub(r'"(cid\d{5})"', lambda m: '"%s"' % renamed.get(m.group(1), m.group(1)),
                      xml.read_text())
        xml.write_text(text)
        made = TTFont()
        made.importXML(str(xml))
        made.save(str(path))


def report(path, text):
    font = TTFont(str(path))
    cmap, order, advances = font.getBestCmap(), font.getGlyphOrder(), font['hmtx'].metrics
    print(path.name)
    for character in sorted(set(text)):
        glyph = cmap[ord(character)]
        print('  U+%04X %r glyph %d advance %d' % (ord(character), character, order.index(glyph),
                                                   advances[glyph][0]))


def main():
    out = Path(sys.argv[1])
    name_keyed_text = 'Zürich façade Ærø naïve 1,50'
    font = TTFont('/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf')
    cut(font, name_keyed_text)
    font.save(str(out / 'opentype-name-keyed.otf'))
    report(out / 'opentype-name-keyed.otf', name_keyed_text)

    cid_keyed_text = 'Hamburg Zürich 12 \u65e5\u672c\u8a9e'
    font = TTFont('/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', fontNumber=0)
    cut(font, cid_keyed_text)
    identity_cids(font, out / 'opentype-cid-keyed.otf')
    report(out / 'opentype-cid-keyed.otf', cid_keyed_text)


if __name__ == '__main__':
    main()
