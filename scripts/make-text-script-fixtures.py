#!/usr/bin/python3
"""Writes the PDF fixtures of text in scripts other than Latin that the
find and text tests read (tests/fixtures/text):

- cased-scripts.pdf: two pages, each three lines, of Kazakh, Greek and
  Armenian, the first in capitals and the second in small letters.
- arabic-visual.pdf: a page of Arabic as many producers write it: shaped
  into the presentation forms (U+FE70-U+FEFF), each line's glyphs drawn
  left to right in visual order, and a ToUnicode map giving each glyph its
  presentation form. "العربية" is on it four times (once beside a number)
  and the lam-alef ligature once.

Both draw DejaVu Sans (fonts-dejavu-core) cut to the glyphs they show as a
CID-keyed TrueType font (Identity-H, CIDs the glyph indexes). Needs
python3-fonttools and the Unicode Character Database (unicode-data).

Usage: make-text-script-fixtures.py [OUTPUT_FOLDER]
"""
import io
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
UCD = "/usr/share/unicode/"

CASED_PAGES = [
    ["ҚАЗАҚСТАН РЕСПУБЛИКАСЫ", "ΤΗΣ ΓΗΣ ΚΑΙ ΤΟΥ", "ՀԱՅԱՍՏԱՆԻ ՀԱՆՐԱՊԵՏՈՒԹՅՈՒՆ"],
    ["қазақстан республикасы", "της γης και του", "հայաստանի հանրապետություն"],
]
ARABIC_LINES = [
    "اللغة العربية جميلة",
    "أحب العربية",
    "السلام عليكم",
    "العربية 2027",
    "مرحبا بالعربية",
]


def joining_types():
    types = {}
    for line in open(UCD + "ArabicShaping.txt"):
        line = line.split("#")[0].strip()
        if line:
            f = [x.strip() for x in line.split(";")]
            types[int(f[0], 16)] = f[2]
    # Marks and format characters are transparent.
    for line in open(UCD + "UnicodeData.txt"):
        f = line.split(";")
        if f[2] in ("Mn", "Me", "Cf") and int(f[0], 16) not in types:
            types[int(f[0], 16)] = "T"
    return types


def presentation_forms():
    forms = {}
    for line in open(UCD + "UnicodeData.txt"):
        f = line.split(";")
        c = int(f[0], 16)
        if 0xFE70 <= c <= 0xFEFF and f[5].startswith("<"):
            tag, *chars = f[5].split()
            forms[(tag, tuple(int(x, 16) for x in chars))] = c
    return forms


def shape(text, types, forms):
    """The presentation forms of the text, in logical order."""
    letters = [ord(ch) for ch in text]
    kind = [types.get(c, "U") for c in letters]

    def neighbour(i, step):
        i += step
        while 0 <= i < len(letters) and kind[i] == "T":
            i += step
        return i if 0 <= i < len(letters) else None

    out = []
    i = 0
    while i < len(letters):
        c = letters[i]
        p = neighbour(i, -1)
        joins_before = p is not None and kind[p] in ("D", "L", "C") and kind[i] in ("D", "R", "C")
        nxt = i + 1 if i + 1 < len(letters) else None
        if c == 0x0644 and nxt is not None and letters[nxt] in (0x0622, 0x0623, 0x0625, 0x0627):
            tag = "<final>" if joins_before else "<isolated>"
            out.append(forms[(tag, (c, letters[nxt]))])
            i += 2
            continue
        n = neighbour(i, 1)
        joins_after = n is not None and kind[i] in ("D", "L", "C") and kind[n] in ("D", "R", "C")
        tag = {(True, True): "<medial>", (True, False): "<final>",
               (False, True): "<initial>", (False, False): "<isolated>"}[(joins_before, joins_after)]
        out.append(forms.get((tag, (c,)), forms.get(("<isolated>", (c,)), c)))
        i += 1
    return out


def visual(shaped):
    """A right-to-left line's characters left to right: the whole line
    reversed, each run of digits put back in its own order."""
    out = []
    run = []
    for c in reversed(shaped):
        if 0x30 <= c <= 0x39:
            run.append(c)
            continue
        out += reversed(run)
        run = []
        out.append(c)
    return out + list(reversed(run))


class Font:
    def __init__(self, characters):
        font = TTFont(FACE)
        options = subset.Options()
        options.notdef_outline = True
        options.layout_features = []
        options.name_IDs = [1, 2, 4, 6]
        options.drop_tables += ["GSUB", "GPOS", "GDEF", "kern", "DSIG"]
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=sorted(characters))
        subsetter.subset(font)
        buffer = io.BytesIO()
        font.save(buffer)
        self.program = buffer.getvalue()
        cmap = font.getBestCmap()
        self.gid = {c: font.getGlyphID(name) for c, name in cmap.items()}
        scale = 1000 / font["head"].unitsPerEm
        self.width = {g: round(font["hmtx"][font.getGlyphName(g)][0] * scale)
                      for g in self.gid.values()}
        self.ascent = round(font["hhea"].ascent * scale)
        self.descent = round(font["hhea"].descent * scale)

    def hex(self, characters):
        return "<" + "".join("%04X" % self.gid[c] for c in characters) + ">"


def to_unicode(font):
    rows = sorted((g, c) for c, g in font.gid.items())
    lines = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
             "/CMapName /Adobe-Identity-UCS def /CMapType 2 def",
             "1 begincodespacerange <0000> <FFFF> endcodespacerange"]
    for i in range(0, len(rows), 100):
        chunk = rows[i:i + 100]
        lines.append("%d beginbfchar" % len(chunk))
        lines += ["<%04X> <%04X>" % (g, c) for g, c in chunk]
        lines.append("endbfchar")
    lines += ["endcmap CMapName currentdict /CMap defineresource pop end end"]
    return "\n".join(lines).encode()


def write_pdf(path, font, pages):
    """pages: each a list of (x, y, hex string) lines, 14 pt DejaVu."""
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[3] = (b"<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+DejaVuSans "
                  b"/Encoding /Identity-H /DescendantFonts [4 0 R] /ToUnicode 5 0 R >>")
    widths = " ".join("%d [%d]" % (g, w) for g, w in sorted(font.width.items()))
    objects[4] = ("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+DejaVuSans "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  "/FontDescriptor 6 0 R /CIDToGIDMap /Identity /DW 1000 /W [%s] >>"
                  % widths).encode()
    objects[5] = to_unicode(font)
    objects[6] = ("<< /Type /FontDescriptor /FontName /AAAAAA+DejaVuSans /Flags 4 "
                  "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent %d /Descent %d "
                  "/CapHeight 729 /StemV 80 /FontFile2 7 0 R >>"
                  % (font.ascent, font.descent)).encode()
    objects[7] = font.program
    kids = []
    number = 8
    for lines in pages:
        kids.append(number)
        content = "".join("BT /F1 14 Tf %g %g Td %s Tj ET\n" % line for line in lines)
        objects[number] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] "
                           "/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                           % (number + 1)).encode()
        objects[number + 1] = content.encode()
        number += 2
    objects[2] = ("<< /Type /Pages /Kids [%s] /Count %d >>"
                  % (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    streams = {5, 7} | {k + 1 for k in kids}
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        body = objects[n]
        if n in streams:
            extra = b" /Length1 %d" % len(body) if n == 7 else b""
            out += b"%d 0 obj\n<< /Length %d%s >>\nstream\n" % (n, len(body), extra)
            out += body + b"\nendstream\nendobj\n"
        else:
            out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    count = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    Path(path).write_bytes(bytes(out))


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else
                  Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "text")
    folder.mkdir(parents=True, exist_ok=True)

    characters = {ord(ch) for page in CASED_PAGES for line in page for ch in line}
    font = Font(characters)
    pages = [[(20, 250 - 30 * i, font.hex([ord(ch) for ch in line]))
              for i, line in enumerate(page)] for page in CASED_PAGES]
    write_pdf(folder / "cased-scripts.pdf", font, pages)

    types, forms = joining_types(), presentation_forms()
    shaped = [visual(shape(line, types, forms)) for line in ARABIC_LINES]
    font = Font({c for line in shaped for c in line})
    # Right-aligned at x = 380, as a right-to-left paragraph is set.
    lines = []
    for i, line in enumerate(shaped):
        width = sum(font.width[font.gid[c]] for c in line) * 14 / 1000
        lines.append((round(380 - width, 3), 250 - 30 * i, font.hex(line)))
    write_pdf(folder / "arabic-visual.pdf", font, [lines])


main()
