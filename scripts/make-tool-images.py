#!/usr/bin/python3
"""Writes the tool images into resources/images: for each tool its switcher
tile (a grey pictogram) and selected tile (white on the tool's colour), and
for the tools that need an open document the large pictogram of the
no-document page, in a pad and a phone size (grey; the page tints it with
the tool's colour); and into the scan bundle the icons of the clean-option
list. Plain geometry, written as PNG with zlib only, so the same bytes on
every run.

    scripts/make-tool-images.py [FOLDER [SCAN_FOLDER]]
"""
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# name, colour, pictogram, whether it has a no-document page
TOOLS = [
    ("Home", (216, 67, 21), "house", None),
    ("Viewer", (130, 186, 247), "page", None),
    ("Comment", (246, 185, 63), "bubble", "Comment"),
    ("Edit_PDF", (236, 137, 220), "pencil", "EditPDF"),
    ("Organise_Pages", (108, 214, 230), "grid", "OrganizePages"),
    ("R7Scan", (33, 117, 200), "frame", None),
    ("Dravo", (237, 117, 105), "plus", "Dravo"),
    ("Olvex", (52, 175, 149), "arrow", "Olvex"),
    ("Pennet", (146, 138, 255), "pen", "Pennet"),
]


# The clean-option list's icons: name, pictogram.
CLEAN_ICONS = [
    ("R7_ScanOriginalPhoto", "photo"),
    ("R7_ScanAutoColor", "halves"),
    ("R7_ScanGrayscale", "halfdisc"),
    ("R7_ScanWhiteboard", "board"),
]


def inside(shape, x, y):
    """Whether the point (0..1 square) is ink of the pictogram."""
    if shape == "house":
        roof = y < 0.5 and abs(x - 0.5) < (y - 0.15) and y > 0.15
        body = 0.45 <= y <= 0.85 and 0.25 <= x <= 0.75 and not (0.42 < x < 0.58 and y > 0.62)
        return roof or body
    if shape == "page":
        return 0.25 <= x <= 0.75 and 0.15 <= y <= 0.85 and not (x > 0.6 and y < 0.3 and x - 0.6 > y - 0.15)
    if shape == "bubble":
        return ((x - 0.5) / 0.35) ** 2 + ((y - 0.45) / 0.28) ** 2 <= 1 or (0.3 < x < 0.45 and 0.6 < y < 0.85 - (x - 0.3))
    if shape == "pencil":
        return abs((x - y)) < 0.09 and 0.2 < x < 0.8
    if shape == "grid":
        return any(a <= x <= a + 0.25 and b <= y <= b + 0.25 for a in (0.2, 0.55) for b in (0.2, 0.55))
    if shape == "frame":
        edge = 0.2 <= x <= 0.8 and 0.2 <= y <= 0.8 and not (0.28 < x < 0.72 and 0.28 < y < 0.72)
        return edge and not (0.35 < x < 0.65 or 0.35 < y < 0.65)
    if shape == "plus":
        return (0.42 <= x <= 0.58 and 0.2 <= y <= 0.8) or (0.42 <= y <= 0.58 and 0.2 <= x <= 0.8)
    if shape == "arrow":
        shaft = 0.42 <= x <= 0.58 and 0.35 <= y <= 0.8
        head = 0.12 <= y < 0.4 and abs(x - 0.5) <= (y - 0.12)
        return shaft or head
    if shape == "pen":
        return (abs((x - y)) < 0.07 and 0.25 < x < 0.75) or (0.2 < x < 0.8 and 0.82 < y < 0.88)
    if shape == "photo":
        frame = 0.15 <= x <= 0.85 and 0.25 <= y <= 0.75 and not (0.21 < x < 0.79 and 0.31 < y < 0.69)
        hill = 0.31 < y < 0.69 and 0.21 < x < 0.79 and y > 0.69 - 0.8 * (0.25 - abs(x - 0.45))
        return frame or hill
    if shape == "halves":
        return 0.2 <= x <= 0.8 and 0.15 <= y <= 0.85 and (x < 0.5 or not (0.26 < x < 0.74 and 0.21 < y < 0.79))
    if shape == "halfdisc":
        r = ((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5
        return (0.3 <= r <= 0.36) or (r < 0.3 and x < 0.5)
    if shape == "board":
        board = 0.12 <= x <= 0.88 and 0.18 <= y <= 0.65 and not (0.18 < x < 0.82 and 0.24 < y < 0.59)
        legs = 0.65 < y <= 0.88 and (abs(x - (0.35 - (y - 0.65) * 0.4)) < 0.04 or abs(x - (0.65 + (y - 0.65) * 0.4)) < 0.04)
        return board or legs
    raise ValueError(shape)


def png(size, pixel):
    rows = bytearray()
    for j in range(size):
        rows.append(0)
        for i in range(size):
            rows += bytes(pixel((i + 0.5) / size, (j + 0.5) / size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def tile(shape, colour, selected):
    def pixel(x, y):
        rounded = max(abs(x - 0.5), abs(y - 0.5)) <= 0.46
        if inside(shape, x, y):
            return (255, 255, 255, 255) if selected else (51, 51, 51, 255)
        if selected and rounded:
            return (*colour, 255)
        return (0, 0, 0, 0)
    return pixel


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "resources" / "images"
    folder.mkdir(parents=True, exist_ok=True)
    for name, colour, shape, no_doc in TOOLS:
        (folder / f"Tile_{name}.png").write_bytes(png(48, tile(shape, colour, False)))
        (folder / f"Tile_{name}_Selected.png").write_bytes(png(48, tile(shape, colour, True)))
        if no_doc:
            grey = lambda x, y, s=shape: (128, 128, 128, 255) if inside(s, x, y) else (0, 0, 0, 0)
            (folder / f"NoFile_{no_doc}_iPad.png").write_bytes(png(240, grey))
            (folder / f"NoFile_{no_doc}_iPhone.png").write_bytes(png(160, grey))
    scan = Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "resources" / "ZFKScaniOS_Resources.bundle"
    scan.mkdir(parents=True, exist_ok=True)
    for name, shape in CLEAN_ICONS:
        ink = lambda x, y, s=shape: (51, 51, 51, 255) if inside(s, x, y) else (0, 0, 0, 0)
        (scan / f"{name}.png").write_bytes(png(28, ink))


if __name__ == "__main__":
    main()
