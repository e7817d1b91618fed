#!/usr/bin/env python3
"""Writes the hand-made hostile inputs of the image codecs' tests.

tests/fixtures/jp2k/pcrl-16384-components.j2k
    16,384 components in PCRL order over one 64 x 512 tile; component 0 has
    precincts of the smallest width at every resolution, component 1 of the
    smallest height, and the others, subsampled by 255, one precinct per
    resolution. The walk steps over every second sample of the tile and asks
    all 16,384 components at all six resolutions at each of them, though the
    tile holds barely more than 16,384 x 6 packets (all of them empty), and
    the last 254 packets come one per tile-part, so that each tile-part walks
    the whole way again.

tests/fixtures/jbig2/declares-2p28-symbols.bin
    A globals stream whose symbol dictionary declares 2^28 - 1 new symbols in
    a few bytes of data, and a page whose text region uses it. In the fuzz
    harness's form: two bytes of globals length, the globals, the page.

    scripts/make-hostile-codec-fixtures.py
"""
import os
import struct

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def segment(code, body):
    return struct.pack('>HH', code, len(body) + 2) + body


def ceil_div(a, b):
    return -(-a // b)


def jp2k_pcrl_fixture():
    # Component 0: precincts 2 wide and a whole tile high at every
    # resolution; component 1: a whole tile wide and 2 high; the others
    # subsampled by 255 with one precinct per resolution.
    components, width, height, levels = 16384, 64, 512, 5
    exponents = {0: (1, 15), 1: (15, 1)}
    subsampling = lambda c: 1 if c < 2 else 255
    siz = struct.pack('>HIIIIIIIIH', 0, width, height, 0, 0, width, height, 0, 0, components)
    for c in range(components):
        siz += bytes([7, subsampling(c), subsampling(c)])

    def coding(ppx, ppy):
        # precinct sizes given, 32 x 32 code-blocks, no style, 5/3
        return bytes([levels, 3, 3, 0, 1]) + bytes([ppy << 4 | ppx] * (levels + 1))
    cod = bytes([1, 3]) + struct.pack('>H', 1) + bytes([0]) + coding(15, 15)
    cocs = b''.join(segment(0xFF53, struct.pack('>H', c) + bytes([1]) + coding(*exponents[c]))
                    for c in exponents)
    qcd = bytes([0x40]) + bytes([8 << 3] * (3 * levels + 1))
    header = segment(0xFF51, siz) + segment(0xFF52, cod) + cocs + segment(0xFF5C, qcd)

    # The packets in the order the walk meets them: positions by the smallest
    # precinct step, then components, then resolutions.
    def resolution(c, r):
        s, k = subsampling(c), 1 << (levels - r)
        x0, x1 = ceil_div(ceil_div(0, s), k), ceil_div(ceil_div(width, s), k)
        y0, y1 = ceil_div(ceil_div(0, s), k), ceil_div(ceil_div(height, s), k)
        ppx, ppy = exponents.get(c, (15, 15))
        across = ceil_div(x1, 1 << ppx) - (x0 >> ppx) if x1 > x0 else 0
        down = ceil_div(y1, 1 << ppy) - (y0 >> ppy) if y1 > y0 else 0
        return across * down, ppx, ppy

    def step(c, r, axis):
        return subsampling(c) << (exponents.get(c, (15, 15))[axis] + levels - r)

    step_x = min(step(c, r, 0) for c in range(3) for r in range(levels + 1))
    step_y = min(step(c, r, 1) for c in range(3) for r in range(levels + 1))
    # Components 2 and up all start their precincts at the tile's corner only.
    def starting(c, x, y):
        return sum(1 for r in range(levels + 1) if resolution(c, r)[0] and
                   x % step(c, r, 0) == 0 and y % step(c, r, 1) == 0)
    packets = 0
    for y in range(0, height, step_y):
        for x in range(0, width, step_x):
            packets += starting(0, x, y) + starting(1, x, y)
            if x == 0 and y == 0:
                packets += (components - 2) * starting(2, x, y)
    # The last 254 packets each come in a tile-part of their own, so every
    # tile-part's walk passes again over all that the earlier ones read.
    parts = [packets - 254] + [1] * 254

    def tile_part(index, count):
        body = bytes(count)  # empty packets
        return (struct.pack('>HHHIBB', 0xFF90, 10, 0, 14 + len(body), index, len(parts)) +
                b'\xff\x93' + body)
    data = b''.join(tile_part(i, n) for i, n in enumerate(parts))
    return b'\xff\x4f' + header + data + b'\xff\xd9'


def jbig2_segment(number, kind, referred, page, data):
    head = struct.pack('>IB', number, kind)
    head += bytes([len(referred) << 5]) + bytes(referred)
    head += bytes([page]) + struct.pack('>I', len(data))
    return head + data


def jbig2_symbols_fixture():
    declared = (1 << 28) - 1
    # Arithmetic coding, generic template 0 with its nominal AT pixels.
    dictionary = struct.pack('>H', 0) + bytes([3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE])
    dictionary += struct.pack('>II', declared, declared) + b'\x00' * 8
    globals_stream = jbig2_segment(0, 0, [], 0, dictionary)
    # A page of 8192 x 8192 so that the page's work allowance is no obstacle.
    info = struct.pack('>IIIIBH', 8192, 8192, 0, 0, 0, 0)
    region = struct.pack('>IIIIB', 64, 64, 0, 0, 0)
    # Arithmetic text region, one strip, no refinement, one instance.
    text = region + struct.pack('>H', 0x0010) + struct.pack('>I', 1) + b'\x00' * 8
    page = jbig2_segment(1, 48, [], 1, info) + jbig2_segment(2, 6, [0], 1, text)
    return struct.pack('>H', len(globals_stream)) + globals_stream + page


def write(relative, data):
    path = os.path.join(root, 'tests', 'fixtures', relative)
    with open(path, 'wb') as f:
        f.write(data)
    print(relative, len(data), 'bytes')


write('jp2k/pcrl-16384-components.j2k', jp2k_pcrl_fixture())
write('jbig2/declares-2p28-symbols.bin', jbig2_symbols_fixture())
