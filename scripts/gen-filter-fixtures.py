#!/usr/bin/env python3
"""Writes the decode filters' test fixtures under tests/fixtures/filters/.

It also writes the seeds of the filters' fuzz harnesses under
tests/fixtures/fuzz/.

Synthetic images of our own are compressed by libtiff's tools (ppm2tiff,
Debian libtiff-tools), an encoder independent of ours: CCITT Group 3 (one- and
two-dimensional, with and without byte-aligned end-of-line codes), Group 4,
LZW and Deflate, with and without TIFF horizontal differencing. For each case
the strip of compressed data is cut out of the TIFF file as <name>.in and the
image's raw rows written as <name>.out; cases.txt lists every case (name,
input file, PDF filter and the decode parameters that read it back).

    scripts/gen-filter-fixtures.py       # rewrite the fixtures
"""
import os
import random
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "filters")


def bilevel(width, height, seed, sizes):
    """Rows of 1-bit pixels (1 = black), as PBM raster bytes."""
    rnd = random.Random(seed)
    previous = [0] * width
    rows = []
    for y in range(height):
        # Mostly like the row above, as scanned text is, with new marks.
        row = previous[:] if rnd.random() < 0.6 else [0] * width
        for _ in range(rnd.randint(0, 5)):
            start = rnd.randrange(width)
            for x in range(start, min(width, start + rnd.choice(sizes))):
                row[x] = rnd.randint(0, 1) if rnd.random() < 0.1 else 1 - row[x] if rnd.random() < 0.3 else 1
        rows.append(row)
        previous = row
    raster = b""
    for row in rows:
        padded = row + [0] * (-width % 8)
        raster += bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))
    return raster


def greyish(width, height, channels, seed):
    rnd = random.Random(seed)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(channels):
                data.append((x * (3 + c) + y * 7 + (rnd.randrange(4) if x % 5 == 0 else 0)) & 0xFF)
    return bytes(data)


def strip_of(tiff):
    """The single strip of a little- or big-endian TIFF file."""
    order = "<" if tiff[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", tiff[4:8])
    (count,) = struct.unpack(order + "H", tiff[ifd:ifd + 2])
    tags = {}
    for k in range(count):
        tag, kind, n, value = struct.unpack(order + "HHII", tiff[ifd + 2 + 12 * k:ifd + 14 + 12 * k])
        if kind == 3 and n == 1:
            value &= 0xFFFF if order == "<" else value >> 16
        tags[tag] = value
    return tiff[tags[273]:tags[273] + tags[279]]


def compress(header, raster, option):
    with tempfile.TemporaryDirectory() as tmp:
        source, target = os.path.join(tmp, "in.pnm"), os.path.join(tmp, "out.tif")
        with open(source, "wb") as f:
            f.write(header + raster)
        subprocess.run(["ppm2tiff", "-r", "1000000", "-c", option, source, target], check=True)
        with open(target, "rb") as f:
            return strip_of(f.read())


def write_fuzz_seeds(images):
    """Seeds of the filter harnesses (tests/fixtures/fuzz/<name>/), in the
    input layout each harness reads: choice bytes, then the data."""
    seeds = {}
    text = b"BT /F1 12 Tf (Hello, world) Tj ET\n" * 20
    seeds["flate"] = [bytes([3, 0, 0, 0]) + zlib.compress(text),
                      bytes([0, 3, 4, 0]) + zlib.compress(b"\x02\x01\x01\x01\x01" * 30)]
    seeds["ascii"] = [b"\x00" + b"4A 6B 7c>", b"\x01" + b"9jqo^BlbD-BleB1DJ+*+F(f,q~>",
                      b"\x02" + bytes([0xFE, 0x41, 0x02, 0x61, 0x62, 0x63, 0x80])]
    seeds["predictor"] = [bytes([3, 12, 3, 1, 8]) + b"\x02\x01\x02\x03" * 20,
                          bytes([3, 2, 4, 3, 16]) + bytes(range(96))]
    w, h, raster = images["text"]
    header = b"P4\n%d %d\n" % (w, h)
    g4 = compress(header, raster, "g4")
    g3 = compress(header, raster, "g3:2d")
    seeds["ccitt"] = [bytes([0xFF, w >> 8, w & 0xFF, h, 0x08, 0]) + g4,
                      bytes([0x02, w >> 8, w & 0xFF, h, 0x0C, 2]) + g3]
    grey = greyish(97, 31, 1, 3)
    seeds["lzw"] = [b"\x01" + compress(b"P5\n97 31\n255\n", grey, "lzw")]
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.pgm")
        with open(source, "wb") as f:
            f.write(b"P5\n24 16\n255\n" + greyish(24, 16, 1, 5))
        jpeg = subprocess.run(["cjpeg", source], check=True, capture_output=True).stdout
        progressive = subprocess.run(["cjpeg", "-progressive", source], check=True,
                                     capture_output=True).stdout
    seeds["dct"] = [b"\x00" + jpeg, b"\x03" + progressive]
    seeds["buffered_stream"] = [bytes(range(7, 200)), b"\x85\x40" + bytes(range(60)) + b"x y z " * 30]
    for name, inputs in seeds.items():
        folder = os.path.join(ROOT, "tests", "fixtures", "fuzz", name)
        os.makedirs(folder, exist_ok=True)
        for k, data in enumerate(inputs):
            with open(os.path.join(folder, f"seed-{k}"), "wb") as f:
                f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    cases = []

    def add(name, encoded, decoded, spec, same_input_as=None):
        """A case; with same_input_as it reads that case's input file."""
        if same_input_as is None:
            with open(os.path.join(OUT, name + ".in"), "wb") as f:
                f.write(encoded)
        with open(os.path.join(OUT, name + ".out"), "wb") as f:
            f.write(decoded)
        cases.append(f"{name} {same_input_as or name} {spec}")

    images = {
        "wide": (3000, 6, bilevel(3000, 6, 1, [1, 3, 64, 200, 1800, 2700])),
        "text": (173, 60, bilevel(173, 60, 2, [1, 2, 3, 5, 9, 20])),
    }
    for image, (w, h, raster) in images.items():
        header = b"P4\n%d %d\n" % (w, h)
        inverted = bytes(~b & 0xFF for b in raster)
        # PDF's default (BlackIs1 false) gives black as 0 bits; the bits after
        # the last pixel of each row stay 0.
        row_bytes = (w + 7) // 8
        tail_mask = (0xFF << (-w % 8)) & 0xFF
        default = bytearray(inverted)
        for y in range(h):
            default[y * row_bytes + row_bytes - 1] &= tail_mask
        size = f"Columns={w} Rows={h}"
        g3 = compress(header, raster, "g3")
        add(f"ccitt_{image}_g3_1d", g3, raster, f"CCITTFaxDecode K=0 EndOfLine=true BlackIs1=true {size}")
        add(f"ccitt_{image}_g3_1d_default", g3, bytes(default), f"CCITTFaxDecode K=0 {size}",
            f"ccitt_{image}_g3_1d")
        add(f"ccitt_{image}_g3_2d", compress(header, raster, "g3:2d"), raster,
            f"CCITTFaxDecode K=4 EndOfLine=true BlackIs1=true {size}")
        add(f"ccitt_{image}_g3_2d_fill", compress(header, raster, "g3:2d:fill"), raster,
            f"CCITTFaxDecode K=2 EndOfLine=true EncodedByteAlign=true BlackIs1=true {size}")
        add(f"ccitt_{image}_g4", compress(header, raster, "g4"), raster,
            f"CCITTFaxDecode K=-1 BlackIs1=true {size}")
        add(f"ccitt_{image}_g4_norows", None, bytes(default), f"CCITTFaxDecode K=-1 Columns={w}",
            f"ccitt_{image}_g4")

    grey = greyish(97, 31, 1, 3)
    rgb = greyish(50, 20, 3, 4)
    for name, (w, h, c, data) in {"grey": (97, 31, 1, grey), "rgb": (50, 20, 3, rgb)}.items():
        header = (b"P5\n%d %d\n255\n" if c == 1 else b"P6\n%d %d\n255\n") % (w, h)
        add(f"lzw_{name}", compress(header, data, "lzw"), data, "LZWDecode")
        add(f"lzw_{name}_tiff_predictor", compress(header, data, "lzw:2"), data,
            f"LZWDecode Predictor=2 Colors={c} Columns={w}")
        add(f"flate_{name}_tiff_predictor", compress(header, data, "zip:2"), data,
            f"FlateDecode Predictor=2 Colors={c} Columns={w}")

    write_fuzz_seeds(images)

    with open(os.path.join(OUT, "cases.txt"), "w") as f:
        f.write("# name input filter key=value...: made by scripts/gen-filter-fixtures.py\n")
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main()
