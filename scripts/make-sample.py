#!/usr/bin/env python3
"""Writes samples/sample.pdf, the small document `make run` opens: three
pages of text in a standard font, an RGB image drawn on the first page, an
outline-free catalog, Info with a title, and a classic cross-reference
table. Deterministic: the same bytes on every run.

    scripts/make-sample.py [OUTPUT]
"""
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def text_page(lines, image=False):
    ops = []
    if image:
        ops.append("q 160 0 0 120 400 640 cm /Im1 Do Q")
    ops.append("BT /F1 18 Tf 72 720 Td 22 TL")
    for line in lines:
        escaped = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append(f"({escaped}) '")
    ops.append("ET")
    return "\n".join(ops).encode()


def gradient(width, height):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes((x * 255 // (width - 1), y * 255 // (height - 1), 160))
    return bytes(rows)


def build():
    pages = [
        (["folivo sample document", "Page 1 of 3: text and an image."], True),
        (["Page 2 of 3", "Written by scripts/make-sample.py."], False),
        (["Page 3 of 3", "The end."], False),
    ]
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    first_page = 3
    kids = " ".join(f"{first_page + 2 * i} 0 R" for i in range(len(pages)))
    objects[2] = f"<< /Type /Pages /Kids [{kids}] /Count {len(pages)} >>".encode()
    font = first_page + 2 * len(pages)
    image = font + 1
    info = image + 1
    for i, (lines, has_image) in enumerate(pages):
        page, content = first_page + 2 * i, first_page + 2 * i + 1
        resources = f"/Font << /F1 {font} 0 R >>"
        if has_image:
            resources += f" /XObject << /Im1 {image} 0 R >>"
        objects[page] = (
            f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            f"/Resources << {resources} >> /Contents {content} 0 R >>"
        ).encode()
        data = zlib.compress(text_page(lines, has_image), 9)
        objects[content] = (
            f"<< /Length {len(data)} /Filter /FlateDecode >>\nstream\n".encode()
            + data + b"\nendstream"
        )
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    pixels = zlib.compress(gradient(32, 24), 9)
    objects[image] = (
        f"<< /Type /XObject /Subtype /Image /Width 32 /Height 24 /ColorSpace /DeviceRGB "
        f"/BitsPerComponent 8 /Filter /FlateDecode /Length {len(pixels)} >>\nstream\n".encode()
        + pixels + b"\nendstream"
    )
    objects[info] = b"<< /Title (folivo sample) /Producer (scripts/make-sample.py) >>"

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += f"{number} 0 obj\n".encode() + objects[number] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f\r\n".encode()
    for number in range(1, size):
        out += f"{offsets[number]:010d} 00000 n\r\n".encode()
    out += (
        f"trailer\n<< /Size {size} /Root 1 0 R /Info {info} 0 R "
        f"/ID [<666f6c69766f2073616d706c65000001> <666f6c69766f2073616d706c65000001>] >>\n"
        f"startxref\n{xref}\n%%EOF\n"
    ).encode()
    return bytes(out)


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "samples" / "sample.pdf"
    target.write_bytes(build())


if __name__ == "__main__":
    main()
