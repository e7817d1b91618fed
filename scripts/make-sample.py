#!/usr/bin/python3
"""Writes samples/sample.pdf, the small document `make run` opens and draws.

Page 1 holds what a renderer must get right: text in three embedded fonts
from Debian's font packages (a TrueType subset of DejaVu Sans, the whole
Type 1 Nimbus Sans and a CFF subset of Nimbus Roman from fonts-urw-base35),
fills and strokes (dashes, joins, curves), a clip, a DCT image (cjpeg of
libjpeg-turbo-progs writes it), a Flate image and an image with a soft mask.
Page 1 has two links: the title opens a web address, the fills lead to page
3 through a named destination. Pages 2 and 3 are plain text in a standard
font. Info has a title; the
cross-reference table is classic. Deterministic for the same fonts and
cjpeg: the same bytes on every run.

    scripts/make-sample.py [OUTPUT]

Needs python3-fonttools (Debian's /usr/bin/python3 has it).
"""
import io
import math
import re
import subprocess
import sys
import zlib
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parent.parent
TRUETYPE = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
TYPE1 = Path("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1")
CFF_FONT = Path("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf")

TITLE = "folivo sample document"
TRUETYPE_LINE = "TrueType: DejaVu Sans, embedded subset."
TYPE1_LINE = "Type 1: Nimbus Sans, embedded whole."
CFF_LINE = "CFF: Nimbus Roman, embedded subset."


class Objects:
    def __init__(self):
        self.bodies = {}

    def reserve(self):
        number = len(self.bodies) + 1
        self.bodies[number] = None
        return number

    def put(self, number, body):
        self.bodies[number] = body if isinstance(body, bytes) else body.encode()

    def add(self, body):
        number = self.reserve()
        self.put(number, body)
        return number

    def file(self, catalog, info, file_id=None):
        """The bytes of a PDF file of these objects: header, bodies, a cross-reference
        table and a trailer naming the catalog, the info and, when given, the ID (hex)."""
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for number in sorted(self.bodies):
            offsets[number] = len(out)
            out += f"{number} 0 obj\n".encode() + self.bodies[number] + b"\nendobj\n"
        size = max(self.bodies) + 1
        xref = len(out)
        out += f"xref\n0 {size}\n0000000000 65535 f\r\n".encode()
        for number in range(1, size):
            out += f"{offsets[number]:010d} 00000 n\r\n".encode()
        ids = f" /ID [<{file_id}> <{file_id}>]" if file_id else ""
        out += (f"trailer\n<< /Size {size} /Root {catalog} 0 R /Info {info} 0 R{ids} >>\n"
                f"startxref\n{xref}\n%%EOF\n").encode()
        return bytes(out)

    def stream(self, entries, data, compress=True, number=None):
        if compress:
            data = zlib.compress(data, 9)
            entries += " /Filter /FlateDecode"
        body = f"<< {entries} /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream"
        if number is None:
            return self.add(body)
        self.put(number, body)
        return number


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def widths(font, first, last):
    """WinAnsi widths in 1/1000 em of the characters first..last."""
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    out = []
    for code in range(first, last + 1):
        glyph = cmap.get(code)
        out.append(round(font["hmtx"][glyph][0] * scale) if glyph else 0)
    return out


def truetype_font(objects, text):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.layout_features = []
    options.hinting = True
    font = TTFont(str(TRUETYPE), recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in set(text)])
    subsetter.subset(font)
    # Only the tables a PDF TrueType font program uses.
    for tag in list(font.keys()):
        if tag not in ("glyf", "loca", "head", "hhea", "hmtx", "maxp", "cmap", "cvt ", "fpgm",
                       "prep", "post", "name", "OS/2"):
            del font[tag]
    data = io.BytesIO()
    font.save(data)
    program = objects.stream(f"/Length1 {len(data.getvalue())}", data.getvalue())
    full = TTFont(str(TRUETYPE))
    head = full["head"]
    scale = 1000.0 / head.unitsPerEm
    bbox = [round(v * scale) for v in (head.xMin, head.yMin, head.xMax, head.yMax)]
    descriptor = objects.add(
        f"<< /Type /FontDescriptor /FontName /AAAAAA+DejaVuSans /Flags 32 "
        f"/FontBBox [{' '.join(map(str, bbox))}] /ItalicAngle 0 "
        f"/Ascent {round(full['hhea'].ascent * scale)} /Descent {round(full['hhea'].descent * scale)} "
        f"/CapHeight 729 /StemV 80 /FontFile2 {program} 0 R >>")
    w = widths(full, 32, 126)
    return objects.add(
        f"<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+DejaVuSans /FirstChar 32 "
        f"/LastChar 126 /Widths [{' '.join(map(str, w))}] /Encoding /WinAnsiEncoding "
        f"/FontDescriptor {descriptor} 0 R >>")


def type1_font(objects):
    """The font program split into its clear part, its eexec part (binary,
    or hexadecimal made binary) and the trailing zeros."""
    text = TYPE1.read_bytes()
    start = text.index(b"eexec") + len(b"eexec")
    while text[start:start + 1] in (b"\r", b"\n"):
        start += 1
    zeros = re.search(rb"(0{64}[\r\n]+){8}cleartomark", text[start:])
    clear = text[:start]
    encrypted = text[start:start + zeros.start()]
    if all(c in b"0123456789abcdefABCDEF\r\n" for c in encrypted[:64]):
        encrypted = bytes.fromhex(encrypted.decode("ascii"))
    trailer = b"0" * 512 + b"\ncleartomark\n"
    program = objects.stream(
        f"/Length1 {len(clear)} /Length2 {len(encrypted)} /Length3 {len(trailer)}",
        clear + encrypted + trailer)
    descriptor = objects.add(
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 "
        "/FontBBox [-210 -300 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 "
        f"/CapHeight 729 /StemV 85 /FontFile {program} 0 R >>")
    # The metrics of the CFF version of the same face.
    metrics = TTFont(str(CFF_FONT).replace("NimbusRoman", "NimbusSans"))
    w = widths(metrics, 32, 126)
    return objects.add(
        f"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 "
        f"/LastChar 126 /Widths [{' '.join(map(str, w))}] /Encoding /WinAnsiEncoding "
        f"/FontDescriptor {descriptor} 0 R >>")


def cff_font(objects, text):
    options = subset.Options()
    options.layout_features = []
    options.notdef_outline = True
    font = TTFont(str(CFF_FONT))
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in set(text)])
    subsetter.subset(font)
    cff = font["CFF "]
    data = io.BytesIO()
    cff.cff.compile(data, font)
    program = objects.stream("/Subtype /Type1C", data.getvalue())
    descriptor = objects.add(
        "<< /Type /FontDescriptor /FontName /BBBBBB+NimbusRoman-Regular /Flags 34 "
        "/FontBBox [-168 -281 1031 924] /ItalicAngle 0 /Ascent 683 /Descent -217 "
        f"/CapHeight 662 /StemV 84 /FontFile3 {program} 0 R >>")
    w = widths(TTFont(str(CFF_FONT)), 32, 126)
    return objects.add(
        f"<< /Type /Font /Subtype /Type1 /BaseFont /BBBBBB+NimbusRoman-Regular /FirstChar 32 "
        f"/LastChar 126 /Widths [{' '.join(map(str, w))}] /Encoding /WinAnsiEncoding "
        f"/FontDescriptor {descriptor} 0 R >>")


def gradient(width, height):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes((x * 255 // (width - 1), y * 255 // (height - 1), 160))
    return bytes(rows)


def photo(width, height):
    """A smooth picture with rings, for the DCT image."""
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            r = math.hypot(x - width / 2, y - height / 2)
            rows += bytes((int(128 + 127 * math.sin(r / 6)), int(255 * x / width),
                           int(255 * (1 - y / height))))
    return bytes(rows)


def jpeg(width, height, pixels):
    ppm = f"P6\n{width} {height}\n255\n".encode() + pixels
    return subprocess.run(["cjpeg", "-quality", "85", "-optimize"], input=ppm,
                          stdout=subprocess.PIPE, check=True).stdout


def page_one(objects, fonts, images):
    ops = [
        # Fills: overlapping rectangles, an even-odd shape with a curve.
        "0.85 0.2 0.2 rg 72 560 120 80 re f",
        "0.2 0.5 0.85 rg 132 600 120 80 re f",
        "0 0.6 0.3 rg 300 560 m 360 700 l 420 560 l 300 660 l 420 660 l h f*",
        "0.95 0.75 0.1 rg 470 580 m 470 640 540 640 540 580 c 540 520 470 520 470 580 c f",
        # Strokes: dashed, round joins and caps, a thick Bezier.
        "q 0.1 0.1 0.1 RG 3 w [9 4] 0 d 72 530 m 540 530 l S Q",
        "q 0.6 0.1 0.6 RG 10 w 1 j 1 J 90 430 m 150 500 l 210 430 l 270 500 l S Q",
        "q 0 0.4 0.7 RG 6 w 300 440 m 360 520 440 380 540 470 c S Q",
        # A clip: stripes through a circle.
        "q 306 330 m 306 358 283 380 256 380 c 228 380 206 358 206 330 c "
        "206 302 228 280 256 280 c 283 280 306 302 306 330 c h W n",
        "0.1 0.3 0.8 rg",
    ]
    for i in range(0, 110, 14):
        ops.append(f"{200 + i} 270 7 120 re f")
    ops.append("Q")
    # Images: Flate, DCT, and one with a soft mask over a stripe.
    ops += [
        f"q 120 0 0 90 340 280 cm /{images[0]} Do Q",
        f"q 120 0 0 90 470 280 cm /{images[1]} Do Q",
        "0 0 0 rg 72 180 468 14 re f",
        f"q 468 0 0 60 72 160 cm /{images[2]} Do Q",
    ]
    # Text in the three embedded fonts.
    ops += [
        f"BT /{fonts[0]} 24 Tf 0 0 0 rg 72 720 Td ({escape(TITLE)}) Tj ET",
        f"BT /{fonts[0]} 14 Tf 72 120 Td ({escape(TRUETYPE_LINE)}) Tj ET",
        f"BT /{fonts[1]} 14 Tf 72 98 Td ({escape(TYPE1_LINE)}) Tj ET",
        f"BT /{fonts[2]} 14 Tf 72 76 Td ({escape(CFF_LINE)}) Tj ET",
    ]
    return "\n".join(ops).encode()


def text_page(lines):
    ops = ["BT /F1 18 Tf 72 720 Td 22 TL"]
    for line in lines:
        ops.append(f"({escape(line)}) '")
    ops.append("ET")
    return "\n".join(ops).encode()


def build():
    objects = Objects()
    catalog = objects.add("<< /Type /Catalog /Pages 2 0 R >>")
    pages = objects.reserve()
    helvetica = objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    truetype = truetype_font(objects, TITLE + TRUETYPE_LINE)
    type1 = type1_font(objects)
    cff = cff_font(objects, CFF_LINE)
    flate = objects.stream(
        "/Type /XObject /Subtype /Image /Width 32 /Height 24 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8", gradient(32, 24))
    dct = objects.stream(
        "/Type /XObject /Subtype /Image /Width 96 /Height 72 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode", jpeg(96, 72, photo(96, 72)), compress=False)
    mask = objects.stream(
        "/Type /XObject /Subtype /Image /Width 64 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8", bytes(x * 255 // 63 for x in range(64)))
    masked = objects.stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
        f"/BitsPerComponent 8 /SMask {mask} 0 R", bytes((230, 60, 40, 40, 90, 230)))

    resources = (f"/Font << /T1 {truetype} 0 R /P1 {type1} 0 R /C1 {cff} 0 R >> "
                 f"/XObject << /Im1 {flate} 0 R /Im2 {dct} 0 R /Im3 {masked} 0 R >>")
    content = objects.stream("", page_one(objects, ["T1", "P1", "C1"], ["Im1", "Im2", "Im3"]))
    web = objects.add("<< /Type /Annot /Subtype /Link /Rect [72 712 400 746] /Border [0 0 0] "
                      "/A << /S /URI /URI (https://example.org/folivo/sample?page=1) >> >>")
    inside = objects.add("<< /Type /Annot /Subtype /Link /Rect [72 560 252 680] /Border [0 0 0] "
                         "/Dest (the-end) >>")
    kids = [objects.add(f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] "
                        f"/Resources << {resources} >> /Contents {content} 0 R "
                        f"/Annots [{web} 0 R {inside} 0 R] >>")]
    for lines in (["Page 2 of 3", "Written by scripts/make-sample.py."],
                  ["Page 3 of 3", "The end."]):
        text = objects.stream("", text_page(lines))
        kids.append(objects.add(
            f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] "
            f"/Resources << /Font << /F1 {helvetica} 0 R >> >> /Contents {text} 0 R >>"))
    objects.put(pages, f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] "
                       f"/Count {len(kids)} >>")
    objects.put(catalog, f"<< /Type /Catalog /Pages 2 0 R "
                         f"/Names << /Dests << /Names [(the-end) [{kids[2]} 0 R /Fit]] >> >> >>")
    info = objects.add("<< /Title (folivo sample) /Producer (scripts/make-sample.py) >>")

    return objects.file(catalog, info, "666f6c69766f2073616d706c65000001")


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "samples" / "sample.pdf"
    target.write_bytes(build())


if __name__ == "__main__":
    main()
