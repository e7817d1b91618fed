#!/usr/bin/env python3
"""Writes the seeds of the raster paths fuzz harness
(engine/raster/raster_paths_fuzz.cpp) into tests/fixtures/fuzz/raster_paths/:
plain fills and strokes under several matrices, coordinates of 1e300, NaN
and infinities, malformed op sequences, and a 100,000-segment path made by
the harness's generator op.

    scripts/make-raster-fuzz-seeds.py
"""
import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "fuzz", "raster_paths")
MOVE, LINE, CURVE, CLOSE, GENERATE = 0, 1, 2, 3, 0xFF
IDENTITY = (1, 0, 0, 1, 0, 0)
NAN, INF = float("nan"), float("inf")


def seed(matrix, records, even_odd=False, stroke=None, dot=False):
    data = bytes([(1 if even_odd else 0) | (2 if stroke else 0) | (4 if dot else 0)])
    data += struct.pack("<6d", *matrix)
    if stroke:
        width, cap, join, miter, dashes, phase = stroke
        data += struct.pack("<dBBdB", width, cap, join, miter, len(dashes))
        data += struct.pack("<%dd" % len(dashes), *dashes) + struct.pack("<d", phase)
    for record in records:
        op, x, y = record[:3]
        data += struct.pack("<Bdd", op, x, y)
        if op == GENERATE:
            data += struct.pack("<I", record[3])
    return data


def rect(x0, y0, x1, y1):
    return [(MOVE, x0, y0), (LINE, x1, y0), (LINE, x1, y1), (LINE, x0, y1), (CLOSE, x0, y0)]


def circle(cx, cy, r):
    k = 0.552284749831 * r
    out = [(MOVE, cx + r, cy)]
    for (c1, c2, e) in [((r, k), (k, r), (0, r)), ((-k, r), (-r, k), (-r, 0)),
                        ((-r, -k), (-k, -r), (0, -r)), ((k, -r), (r, -k), (r, 0))]:
        out += [(CURVE, cx + c1[0], cy + c1[1]), (CURVE, cx + c2[0], cy + c2[1]),
                (CURVE, cx + e[0], cy + e[1])]
    return out + [(CLOSE, cx + r, cy)]


def main():
    os.makedirs(OUT, exist_ok=True)
    c, s = math.cos(math.pi / 6), math.sin(math.pi / 6)
    star = [(MOVE if k == 0 else LINE, 32 + 25 * math.cos(math.pi / 2 + k * 4 * math.pi / 5),
             32 + 25 * math.sin(math.pi / 2 + k * 4 * math.pi / 5)) for k in range(5)]
    seeds = {
        "rectangle": seed(IDENTITY, rect(3.5, 4.25, 50.75, 60)),
        "rotated-circle": seed((c, s, -s, c, 32, 32), circle(0, 0, 20)),
        "star-even-odd": seed(IDENTITY, star + [(CLOSE, 0, 0)], even_odd=True),
        "axis-swap": seed((0, 1, 1, 0, 0, 0), rect(1, 2, 40, 30)),
        "stroke-miter": seed((0.37, 0, 0, 0.37, 5, 5), rect(0, 0, 100, 50),
                             stroke=(30, 0, 0, 10, [], 0)),
        "stroke-dashes": seed(IDENTITY, [(MOVE, 1, 1), (LINE, 60, 60), (CURVE, 0, 60),
                                         (CURVE, 60, 0), (CURVE, 5, 5)],
                              stroke=(4, 2, 1, 4, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], 0.5)),
        "dot": seed(IDENTITY, [(MOVE, 10.5, 10.5), (LINE, 10.5, 10.5)], dot=True),
        "huge": seed(IDENTITY, rect(-1e300, -1e300, 1e300, 33.3) + circle(1e300, 0, 1e300)),
        "huge-matrix": seed((1e300, 0, 0, 1e-300, 0, 0), rect(0, 0, 1, 1e300)),
        "nan": seed(IDENTITY, rect(1, 1, NAN, 9)),
        "nan-matrix": seed((NAN, 0, 0, 1, 0, 0), rect(1, 1, 9, 9)),
        "infinities": seed((1, 0, 0, 1, INF, -INF), rect(1, 1, 9, 9) + rect(-INF, 0, INF, 1)),
        "malformed": seed(IDENTITY, [(LINE, 1, 1), (CURVE, 5, 5), (CLOSE, 0, 0), (CLOSE, 0, 0),
                                     (0x80, 3, 3), (MOVE, 2, 2), (CURVE, 9, 9)]),
        "100000-segments": seed(IDENTITY, [(GENERATE, 0.7, 0.00064, 100000)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
