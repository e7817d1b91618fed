#!/usr/bin/python3
"""Writes the first-run cards' pictures into resources/images: for each card
its four layers, back to front: a gradient that fills the card's upper part
(a colour of its own at the top, which the window tests look for), white
clouds, pale rings and the illustration (a page for the welcome, a grid of
tools, a page in a camera's frame for the scan). Plain geometry, written as
PNG with zlib only, so the same bytes on every run.

    scripts/make-welcome-images.py [FOLDER]
"""
import math
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# name, top colour, bottom colour, illustration
CARDS = [
    ("welcomescreen", (20, 100, 220), (120, 190, 250), "page"),
    ("exploretool", (40, 150, 110), (150, 220, 190), "tools"),
    ("scan", (110, 80, 200), (190, 170, 245), "scan"),
]


def png(width, height, pixel):
    rows = bytearray()
    for j in range(height):
        rows.append(0)
        for i in range(width):
            rows += bytes(pixel((i + 0.5) / width, (j + 0.5) / height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def gradient(top, bottom):
    # The top tenth keeps the card's own colour, the rest fades down.
    def pixel(x, y):
        t = max(0.0, (y - 0.1) / 0.9)
        return (*(round(a + (b - a) * t) for a, b in zip(top, bottom)), 255)
    return pixel


def clouds(x, y):
    # x, y over a 2:1 picture; three puffs low on the left, two high right.
    puffs = [(0.12, 0.78, 0.09), (0.22, 0.74, 0.12), (0.33, 0.8, 0.08), (0.72, 0.3, 0.07), (0.8, 0.27, 0.09)]
    for cx, cy, r in puffs:
        if ((x - cx) * 2) ** 2 + (y - cy) ** 2 <= (r * 2) ** 2:
            return (255, 255, 255, 200)
    return (0, 0, 0, 0)


def circles(x, y):
    d = math.hypot(x - 0.5, y - 0.5)
    for r in (0.3, 0.4, 0.48):
        if abs(d - r) < 0.008:
            return (255, 255, 255, 110)
    return (0, 0, 0, 0)


def page_ink(x, y, left, top, right, bottom):
    """A page with a folded corner and lines of text, inside the box."""
    if not (left <= x <= right and top <= y <= bottom):
        return None
    fold = (right - left) * 0.25
    if x > right - fold and y < top + fold:
        return (205, 215, 230, 255) if (right - x) > (y - top) else None
    u, v = (x - left) / (right - left), (y - top) / (bottom - top)
    for k in range(6):
        line = 0.3 + k * 0.1
        if line <= v <= line + 0.035 and 0.15 <= u <= (0.85 if k % 3 != 2 else 0.55):
            return (120, 140, 170, 255)
    return (255, 255, 255, 255)


def illustration(kind):
    def pixel(x, y):
        if kind == "page":
            ink = page_ink(x, y, 0.28, 0.12, 0.72, 0.88)
            return ink or (0, 0, 0, 0)
        if kind == "tools":
            colours = [(216, 67, 21), (246, 185, 63), (236, 137, 220), (108, 214, 230)]
            for k, (a, b) in enumerate([(0.16, 0.16), (0.54, 0.16), (0.16, 0.54), (0.54, 0.54)]):
                inside = a <= x <= a + 0.3 and b <= y <= b + 0.3
                corner = min(x - a, a + 0.3 - x) < 0.05 and min(y - b, b + 0.3 - y) < 0.05
                if inside and not (corner and math.hypot(min(x - a, a + 0.3 - x) - 0.05,
                                                         min(y - b, b + 0.3 - y) - 0.05) > 0.05):
                    u, v = (x - a) / 0.3, (y - b) / 0.3
                    if 0.3 <= u <= 0.7 and 0.3 <= v <= 0.7:
                        return (255, 255, 255, 255)
                    return (*colours[k], 255)
            return (0, 0, 0, 0)
        # The scan: a page seen through a camera's frame corners.
        corner = 0.1
        for cx, cy in [(0.12, 0.12), (0.88, 0.12), (0.12, 0.88), (0.88, 0.88)]:
            near_x, near_y = abs(x - cx) <= corner, abs(y - cy) <= corner
            on_x = abs(x - cx) < 0.025 and near_y and (y - cy) * (0.5 - cy) >= 0
            on_y = abs(y - cy) < 0.025 and near_x and (x - cx) * (0.5 - cx) >= 0
            if on_x or on_y:
                return (255, 255, 255, 255)
        ink = page_ink(x, y, 0.3, 0.2, 0.7, 0.8)
        return ink or (0, 0, 0, 0)
    return pixel


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "resources" / "images"
    folder.mkdir(parents=True, exist_ok=True)
    for name, top, bottom, kind in CARDS:
        (folder / f"fte_{name}_gradient.png").write_bytes(png(4, 64, gradient(top, bottom)))
        (folder / f"fte_{name}_clouds.png").write_bytes(png(480, 240, clouds))
        (folder / f"fte_{name}_circles.png").write_bytes(png(240, 240, circles))
        (folder / f"fte_{name}_boba.png").write_bytes(png(240, 240, illustration(kind)))


if __name__ == "__main__":
    main()
