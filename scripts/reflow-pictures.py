#!/usr/bin/python3
"""Draws reflow layouts dumped by the reflow corpus test as pictures.

    FOLIVO_REFLOW_DUMP=DIR engine_textextract_reflow_tests --gtest_filter='ReflowCorpus*'
    scripts/reflow-pictures.py DIR [OUT] [--scale 2]

Each dump file holds a header line (width, height, pageHeight) and one line
per placed glyph: x y extent code-point, in the reflowed column's points
(y up, the flow below 0). Each glyph's character is drawn at its place in
DejaVu Sans, sized by its line extent; page boundaries are drawn in grey.
Needs Pillow (python3-pil).
"""
import argparse
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def draw(path, out, scale):
    with open(path, encoding="utf-8") as f:
        header = f.readline().split()
        width, height, page = float(header[1]), float(header[3]), float(header[5])
        glyphs = [line.split() for line in f if line.strip()]
    w, h = int(width * scale) + 1, int(max(height, 1) * scale) + 1
    image = Image.new("RGB", (w, h), "white")
    pen = ImageDraw.Draw(image)
    pen.rectangle([5 * scale, 0, (width - 5) * scale, h - 1], outline=(220, 220, 255))
    if page > 0:
        y = page
        while y < height:
            pen.line([0, y * scale, w, y * scale], fill=(160, 160, 160))
            y += page
    fonts = {}
    for x, y, extent, code in glyphs:
        size = max(2, round(float(extent) / 1.15 * scale))
        font = fonts.get(size) or fonts.setdefault(size, ImageFont.truetype(FONT, size))
        c = chr(int(code))
        if c.isspace():
            continue
        pen.text((float(x) * scale, -float(y) * scale), c, font=font, fill="black", anchor="ls")
    image.save(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dumps")
    parser.add_argument("out", nargs="?")
    parser.add_argument("--scale", type=float, default=2)
    args = parser.parse_args()
    out = args.out or args.dumps
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(args.dumps)):
        if name.endswith(".txt"):
            draw(os.path.join(args.dumps, name), os.path.join(out, name[:-4] + ".png"), args.scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
