#!/usr/bin/env python3
"""Writes lab_tables.inc: the sampled conversions between sRGB and CIE
L*a*b* (D50, as colour-management profiles use it) that the bitmap
conversions interpolate.

    pods/image-cleaning/gen_lab_tables.py > pods/image-cleaning/lab_tables.inc

Encodings (bytes): L = L* x 255 / 100, a = a* + 128, b = b* + 128.

RGB to Lab: a grid of 25 x 25 x 25 nodes (planes by R, rows by G, nodes by
B), each node L, a, b. An input byte maps to a grid coordinate 0..32768
through an index table; the nodes are spaced evenly in the lightness of
the grey axis, so that dark colours get as many nodes as light ones. The
index of a byte is its grey lightness in 16-bit Lab (as profiles encode
it: L* x 655.35) rescaled to 32768, the byte's linear light taken in 16
bits first.

Lab to RGB: 25 planes by L (evenly in L), 25 x 25 nodes by a and b (a
node every 32768 / 3072 code values). Each node holds R, G, B in the same
grey-lightness domain as the index table, with headroom at both ends: byte
= 10 + 235 x (lightness of that grey / 100), the lightness extended beyond
0 and 100 for components outside sRGB. Colours just inside sRGB lie between
nodes just outside it; clipping those nodes at 0 and 255 would pull them
inwards (up to 4.5 Delta E), the headroom keeps them (2.4 at most). One
output table turns an interpolated value back into an sRGB byte, clipping.

Everything is double precision; sRGB's primaries and D65 white are
adapted to the D50 white (0.9642, 1, 0.8249) with the Bradford transform.
"""
import sys

GRID = 25
D50 = (0.9642, 1.0, 0.8249)


def xy_to_xyz(x, y):
    return (x / y, 1.0, (1.0 - x - y) / y)


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mat_vec(m, v):
    return tuple(sum(m[i][k] * v[k] for k in range(3)) for i in range(3))


def mat_inv(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def srgb_to_xyz_d50():
    primaries = [xy_to_xyz(0.64, 0.33), xy_to_xyz(0.30, 0.60), xy_to_xyz(0.15, 0.06)]
    white = xy_to_xyz(0.3127, 0.3290)
    p = [[primaries[j][i] for j in range(3)] for i in range(3)]
    s = mat_vec(mat_inv(p), white)
    rgb_to_xyz = [[p[i][j] * s[j] for j in range(3)] for i in range(3)]
    bradford = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]]
    src = mat_vec(bradford, white)
    dst = mat_vec(bradford, D50)
    scale = [[dst[i] / src[i] if i == j else 0.0 for j in range(3)] for i in range(3)]
    adapt = mat_mul(mat_inv(bradford), mat_mul(scale, bradford))
    return mat_mul(adapt, rgb_to_xyz)


RGB_TO_XYZ = srgb_to_xyz_d50()
XYZ_TO_RGB = mat_inv(RGB_TO_XYZ)


def srgb_to_linear(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def linear_to_srgb(v):
    return v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055


def lab_f(t):
    return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29


def lab_f_inverse(t):
    return t ** 3 if t > 6 / 29 else 3 * (6 / 29) ** 2 * (t - 4 / 29)


def xyz_to_lab(xyz):
    fx, fy, fz = (lab_f(xyz[i] / D50[i]) for i in range(3))
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def lab_to_xyz(lab):
    fy = (lab[0] + 16) / 116
    fx = fy + lab[1] / 500
    fz = fy - lab[2] / 200
    return tuple(D50[i] * lab_f_inverse(f) for i, f in enumerate((fx, fy, fz)))


def grey_lightness(linear):
    return 116 * lab_f(linear) - 16


def grey_linear(lightness):
    return lab_f_inverse((lightness + 16) / 116)


def to_byte(v):
    return max(0, min(255, int(v + 0.5)))


def rgb_index(byte):
    y16 = round(srgb_to_linear(byte / 255) * 65535)
    l16 = round(grey_lightness(y16 / 65535) * 655.35)
    return round(l16 * 32768 / 65535)


def rgb_to_lab_nodes():
    linear = [grey_linear(100 * i / (GRID - 1)) for i in range(GRID)]
    out = []
    for r in linear:
        for g in linear:
            for b in linear:
                lab = xyz_to_lab(mat_vec(RGB_TO_XYZ, (r, g, b)))
                out += [to_byte(lab[0] * 255 / 100), to_byte(lab[1] + 128), to_byte(lab[2] + 128)]
    return out


# The node domain of the Lab to RGB table: lightness 0 to 100 at these bytes.
NODE_LOW = 10
NODE_HIGH = 245


def extended_grey_lightness(linear):
    # Below 0 the linear segment and above 1 the cube root carry on.
    return linear * 24389 / 27 if linear <= 216 / 24389 else 116 * linear ** (1 / 3) - 16


def lab_to_rgb_nodes():
    out = []
    for li in range(GRID):
        lightness = 100 * li / (GRID - 1)
        for ai in range(GRID):
            for bi in range(GRID):
                a = ai * 32768 / 3072 - 128
                b = bi * 32768 / 3072 - 128
                for c in mat_vec(XYZ_TO_RGB, lab_to_xyz((lightness, a, b))):
                    domain = extended_grey_lightness(c) / 100
                    out.append(to_byte(NODE_LOW + (NODE_HIGH - NODE_LOW) * domain))
    return out


def output_table():
    table = []
    for v in range(256):
        lightness = 100 * min(1.0, max(0.0, (v - NODE_LOW) / (NODE_HIGH - NODE_LOW)))
        table.append(to_byte(linear_to_srgb(grey_linear(lightness)) * 255))
    return table


def emit(name, ctype, values, per_line):
    lines = [f"inline constexpr {ctype} {name}[{len(values)}] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    index = [rgb_index(v) for v in range(256)]
    assert index[0] == 0 and index[1] == 91 and index[128] == 17558 and index[255] == 32768
    forward = rgb_to_lab_nodes()
    node = lambda r, g, b: forward[3 * (r * GRID * GRID + g * GRID + b):][:3]
    last = GRID - 1
    assert node(last, last, last) == [255, 128, 128] and node(0, 0, 0) == [0, 128, 128]
    assert node(last, 0, 0) == [138, 209, 198], node(last, 0, 0)
    assert node(0, last, 0) == [224, 49, 209], node(0, last, 0)
    assert node(0, 0, last) == [75, 196, 16], node(0, 0, last)
    print("// Generated by gen_lab_tables.py; do not edit.")
    print("// sRGB <-> CIE L*a*b* (D50, Bradford), sampled for the table conversions.")
    print("#pragma once")
    print("")
    print("#include <cstdint>")
    print("")
    print("namespace Brightwash::lab_tables {")
    print(emit("kRgbIndex", "std::uint16_t", index, 16))
    print(emit("kRgbToLabNodes", "std::uint8_t", forward, 25))
    print(emit("kLabToRgbNodes", "std::uint8_t", lab_to_rgb_nodes(), 25))
    print(emit("kRgbOutput", "std::uint8_t", output_table(), 16))
    print("}  // namespace Brightwash::lab_tables")


if __name__ == "__main__":
    sys.exit(main())
