#!/usr/bin/python3
"""Writes the descriptor values and W ranges of the four CJK fallback fonts
that free-text comments name (docapi/empdf/comment_fonts.cpp) as a C++
include file.

Usage: gen-cjk-font-records.py NOTO_FONT_DIR POPPLER_CMAP_DIR OUTPUT

The faces are Debian's fonts-noto-cjk; CIDs become Unicode values through
poppler-data's Adobe-<ordering>-UCS2 CMaps, and a CID's width is the face's
advance of that value (1000 units to the em). A CID without a Unicode
value, or whose value the face lacks, is left to DW. Consecutive CIDs of
one width form one range. The supplement is the one the collection's
UTF-16 CMap declares, so that every CID it maps is in range.

Needs python3-fonttools (Debian's /usr/bin/python3 has it).
"""
import os
import re
import sys

from fontTools.ttLib import TTCollection

# (role, PostScript name, collection file, ordering, UTF-16 CMap, CID ranges
# the widths are written for, serif).
FONTS = [
    ("Japanese", "NotoSerifCJKjp-Regular", "NotoSerifCJK-Regular.ttc", "Japan1", "UniJIS-UTF16-H",
     [(1, 632), (8718, 8719)], True),
    ("Korean", "NotoSerifCJKkr-Regular", "NotoSerifCJK-Regular.ttc", "Korea1", "UniKS-UTF16-H",
     [(1, 100), (8094, 8190)], True),
    ("SimplifiedChinese", "NotoSerifCJKsc-Regular", "NotoSerifCJK-Regular.ttc", "GB1",
     "UniGB-UTF16-H", [(1, 95), (814, 939), (7712, 7716)], True),
    ("TraditionalChinese", "NotoSansCJKtc-Bold", "NotoSansCJK-Bold.ttc", "CNS1", "UniCNS-UTF16-H",
     [(1, 98), (13648, 13742)], False),
]

HEX = re.compile(r"<([0-9A-Fa-f]+)>")


def first_code_point(hex_units):
    units = [int(hex_units[i:i + 4], 16) for i in range(0, len(hex_units), 4)]
    if not units:
        return None
    if 0xD800 <= units[0] < 0xDC00 and len(units) > 1:
        return 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00)
    return units[0]


def cid_to_unicode(path):
    """CID -> first Unicode value of an Adobe-*-UCS2 CMap (bfchar/bfrange)."""
    out = {}
    mode = None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.endswith("beginbfchar"):
                mode = "char"
                continue
            if line.endswith("beginbfrange"):
                mode = "range"
                continue
            if line.startswith("endbf"):
                mode = None
                continue
            values = HEX.findall(line)
            if mode == "char" and len(values) == 2:
                cp = first_code_point(values[1])
                out.setdefault(int(values[0], 16), cp)
            elif mode == "range" and len(values) == 3:
                low, high = int(values[0], 16), int(values[1], 16)
                cp = first_code_point(values[2])
                for cid in range(low, high + 1):
                    out.setdefault(cid, cp + (cid - low) if cp is not None else None)
    return out


def supplement_of(path):
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = re.search(r"/Supplement\s+(\d+)", line)
            if m:
                return int(m.group(1))
    raise SystemExit(f"{path}: no Supplement")


def face_of(directory, file_name, ps_name):
    collection = TTCollection(os.path.join(directory, file_name), lazy=True)
    for font in collection.fonts:
        if font["name"].getDebugName(6) == ps_name:
            return font
    raise SystemExit(f"{file_name}: no face {ps_name}")


def stem_v(font):
    # The dominant vertical stem of the ideographs: StdVW of the private
    # dictionary that draws U+4E00.
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    glyph = font.getBestCmap().get(0x4E00)
    if hasattr(top, "FDArray") and glyph is not None:
        index = top.FDSelect[font.getGlyphID(glyph)]
        width = getattr(top.FDArray[index].Private, "StdVW", None)
        if width:
            return int(width)
    return 80


def record(role, ps_name, face, ordering, supplement, ranges, serif, unicode_of):
    scale = 1000.0 / face["head"].unitsPerEm
    cmap = face.getBestCmap()
    hmtx = face["hmtx"]
    widths = []
    for low, high in ranges:
        for cid in range(low, high + 1):
            cp = unicode_of.get(cid)
            glyph = cmap.get(cp) if cp is not None else None
            if glyph is None:
                continue
            width = round(hmtx[glyph][0] * scale)
            if widths and widths[-1][1] == cid - 1 and widths[-1][2] == width:
                widths[-1][1] = cid
            else:
                widths.append([cid, cid, width])
    head, hhea, os2 = face["head"], face["hhea"], face["OS/2"]
    lines = [f"// {role}: {ps_name}, Adobe-{ordering}-{supplement}",
             f"constexpr std::int32_t k{role}Widths[] = {{"]
    row = []
    for first, last, width in widths:
        row.append(f"{first}, {last}, {width},")
        if len(row) == 6:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("    -1};")
    flags = 32 | (2 if serif else 0)
    box = [head.xMin, head.yMin, head.xMax, head.yMax]
    box = [round(v * scale) for v in box]
    lines.append(
        f"constexpr CJKFontValues k{role}Values = {{\"{ps_name}\", \"{ordering}\", {supplement}, "
        f"{round(face['post'].italicAngle)}, {round(hhea.ascent * scale)}, "
        f"{round(os2.sCapHeight * scale)}, {round(hhea.descent * scale)}, {flags}, "
        f"{stem_v(face)}, {round(os2.sxHeight * scale)}, "
        f"{{{box[0]}, {box[1]}, {box[2]}, {box[3]}}}, k{role}Widths, {len(widths)}}};")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    font_dir, cmap_dir, output = sys.argv[1:]
    parts = ["// Generated by scripts/gen-cjk-font-records.py from fonts-noto-cjk and",
             "// poppler-data; do not edit.", ""]
    for role, ps_name, file_name, ordering, utf16, ranges, serif in FONTS:
        collection_dir = os.path.join(cmap_dir, f"Adobe-{ordering}")
        unicode_of = cid_to_unicode(os.path.join(collection_dir, f"Adobe-{ordering}-UCS2"))
        supplement = supplement_of(os.path.join(collection_dir, utf16))
        face = face_of(font_dir, file_name, ps_name)
        parts.append(record(role, ps_name, face, ordering, supplement, ranges, serif, unicode_of))
        parts.append("")
    text = "\n".join(parts)
    if not os.path.exists(output) or open(output).read() != text:
        with open(output, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
