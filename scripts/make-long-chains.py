#!/usr/bin/env python3
"""Writes the two long chains whose handling docs/performance.md times.

- div-chain.pdf: a tagged file whose structure tree is a chain of 100,000
  Div elements (objects 100 to 100,099), as the command-line test of the
  deepest tree makes it: `folivo structure` prints every level.
- form-chain.pdf: a page drawing form 5, each of forms 5 to 100,004 drawing
  the next, the last a filled square, as the render test of runaway forms
  makes it: `folivo check` reads all 100,004 objects and their streams and
  plays the page, whose nesting ends worded.

Usage: make-long-chains.py DIRECTORY
"""
import pathlib
import sys

LEVELS = 100_000


def stream(entries, data):
    return f"<< {entries} /Length {len(data)} >>\nstream\n{data}\nendstream"


def pdf_file(objects):
    """Header, each object at its place, a cross-reference table, trailer."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += f"{number} 0 obj\n{objects[number]}\nendobj\n".encode("latin-1")
    size = max(objects) + 1
    table = len(out)
    out += f"xref\n0 {size}\n".encode()
    for number in range(size):
        if number in offsets:
            out += b"%010d 00000 n\r\n" % offsets[number]
        else:
            out += b"0000000000 65535 f\r\n"
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{table}\n%%EOF\n".encode()
    return bytes(out)


def div_chain():
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 9 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        9: "<< /Type /StructTreeRoot /K [100 0 R] >>",
    }
    for i in range(LEVELS):
        number = 100 + i
        kid = f"[{number + 1} 0 R]" if i + 1 < LEVELS else "[]"
        parent = 9 if i == 0 else number - 1
        objects[number] = f"<< /S /Div /P {parent} 0 R /K {kid} >>"
    return objects


def form_chain():
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
           "/Resources << /XObject << /F 5 0 R >> >> >>",
        4: stream("", "/F Do"),
    }
    for i in range(LEVELS):
        number = 5 + i
        form = "/Subtype /Form /BBox [0 0 100 100]"
        if i + 1 < LEVELS:
            objects[number] = stream(
                f"{form} /Resources << /XObject << /F {number + 1} 0 R >> >>", "/F Do")
        else:
            objects[number] = stream(form, "0 0 10 10 re f")
    return objects


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "div-chain.pdf").write_bytes(pdf_file(div_chain()))
    (folder / "form-chain.pdf").write_bytes(pdf_file(form_chain()))


if __name__ == "__main__":
    main()
