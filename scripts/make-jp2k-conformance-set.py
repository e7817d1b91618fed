#!/usr/bin/env python3
"""Makes our own JPEG 2000 conformance set with opj_compress (Debian
libopenjp2-tools): every coding feature the decoder must meet, on generated
images, as raw codestreams and as JP2 files whose boxes this script writes
(sYCC and e-sYCC colour, palettes, channel definitions, ICC profiles).

    scripts/make-jp2k-conformance-set.py [OUTPUT]        the whole set
    scripts/make-jp2k-conformance-set.py --subset OUTPUT  the fixed subset

The whole set goes to build/jp2k-conformance by default; the subset, small
images covering each feature once, is what tests/fixtures/jp2k/conformance
holds for the tests. scripts/jp2k-conformance.sh decodes a set against
opj_decompress.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# --- images ------------------------------------------------------------------


def texture(w, h, seed, channels=1, depth=8):
    """Smooth gradients, edges and noise: something a wavelet coder works at."""
    rnd = random.Random(seed)
    top = (1 << depth) - 1
    cx, cy = rnd.uniform(0.2, 0.8) * w, rnd.uniform(0.2, 0.8) * h
    planes = []
    for c in range(channels):
        a, b = rnd.uniform(0.2, 3), rnd.uniform(0.2, 3)
        plane = []
        for y in range(h):
            for x in range(w):
                v = (x * a + y * b) / (w * a + h * b)
                if (x - cx) ** 2 + (y - cy) ** 2 < (min(w, h) / 3) ** 2:
                    v = 1 - v
                v += rnd.uniform(-0.06, 0.06) + 0.1 * ((x // 7 + y // 5 + c) % 2)
                plane.append(max(0, min(top, int(v * top))))
        planes.append(plane)
    return planes


def write_pnm(path, w, h, planes):
    magic = b'P5' if len(planes) == 1 else b'P6'
    pixels = bytes(planes[c][i] for i in range(w * h) for c in range(len(planes)))
    with open(path, 'wb') as f:
        f.write(b'%s\n%d %d\n255\n' % (magic, w, h) + pixels)


def write_raw(path, planes, depth):
    """Planar, big-endian beyond 8 bits, as opj_compress reads .raw files."""
    with open(path, 'wb') as f:
        for plane in planes:
            if depth <= 8:
                f.write(bytes(plane))
            else:
                f.write(b''.join(struct.pack('>H', v) for v in plane))


def subsample(plane, w, h, dx, dy):
    sw, sh = -(-w // dx), -(-h // dy)
    out = []
    for y in range(sh):
        for x in range(sw):
            cells = [plane[yy * w + xx] for yy in range(y * dy, min(h, y * dy + dy))
                     for xx in range(x * dx, min(w, x * dx + dx))]
            out.append(sum(cells) // len(cells))
    return out


def to_ycc(planes):
    """RGB planes to the YCbCr of sYCC, Cb and Cr offset by 128."""
    r, g, b = planes
    y, cb, cr = [], [], []
    for R, G, B in zip(r, g, b):
        y.append(max(0, min(255, round(0.299 * R + 0.587 * G + 0.114 * B))))
        cb.append(max(0, min(255, round(-0.168736 * R - 0.331264 * G + 0.5 * B + 128))))
        cr.append(max(0, min(255, round(0.5 * R - 0.418688 * G - 0.081312 * B + 128))))
    return [y, cb, cr]


# --- JP2 boxes ---------------------------------------------------------------


def box(kind, payload):
    return struct.pack('>I', len(payload) + 8) + kind + payload


def siz_of(codestream):
    """Width, height and per component (depth, signed) from SIZ."""
    assert codestream[:4] == b'\xff\x4f\xff\x51'
    (_, xsiz, ysiz, xo, yo, _, _, _, _, csiz) = struct.unpack('>HIIIIIIIIH', codestream[6:42])
    comps = []
    for c in range(csiz):
        ssiz = codestream[42 + 3 * c]
        comps.append(((ssiz & 0x7F) + 1, ssiz >> 7))
    return xsiz - xo, ysiz - yo, comps


def jp2(codestream, colr, extra=b''):
    w, h, comps = siz_of(codestream)
    depths = {d for d, _ in comps}
    bpc = (comps[0][0] - 1) | (comps[0][1] << 7) if len(depths) == 1 else 255
    header = box(b'ihdr', struct.pack('>IIHBBBB', h, w, len(comps), bpc, 7, 0, 0))
    if bpc == 255:
        header += box(b'bpcc', bytes((d - 1) | (s << 7) for d, s in comps))
    header += colr + extra
    return (box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 ' + struct.pack('>I', 0) + b'jp2 ') +
            box(b'jp2h', header) + box(b'jp2c', codestream))


def colr_enum(space):
    return box(b'colr', struct.pack('>BBBI', 1, 0, 0, space))


def colr_icc(signature, components):
    """A minimal ICC profile header: its colour-space signature is what counts."""
    profile = bytearray(128)
    struct.pack_into('>I', profile, 0, 128)
    profile[12:16] = b'mntr'
    profile[16:20] = signature
    profile[20:24] = b'XYZ '
    profile[36:40] = b'acsp'
    return box(b'colr', struct.pack('>BBB', 2, 0, 0) + bytes(profile))


def pclr_cmap(entries, columns, depth):
    top = (1 << depth) - 1
    rnd = random.Random(entries * 31 + columns)
    payload = struct.pack('>HB', entries, columns) + bytes([depth - 1] * columns)
    size = (depth + 7) // 8
    for e in range(entries):
        for c in range(columns):
            v = (e * (c + 3) * 37 + rnd.randrange(64)) % (top + 1)
            payload += v.to_bytes(size, 'big')
    cmap = b''.join(struct.pack('>HBB', 0, 1, c) for c in range(columns))
    return box(b'pclr', payload) + box(b'cmap', cmap)


def cdef(definitions):
    return box(b'cdef', struct.pack('>H', len(definitions)) +
               b''.join(struct.pack('>HHH', *d) for d in definitions))


# --- the cases ---------------------------------------------------------------


class Sources:
    """The source images, written once into a work folder."""

    def __init__(self, work):
        self.work = work
        self.made = {}

    def pnm(self, name, w, h, channels, seed):
        path = os.path.join(self.work, '%s.%s' % (name, 'pgm' if channels == 1 else 'ppm'))
        if path not in self.made:
            write_pnm(path, w, h, texture(w, h, seed, channels))
            self.made[path] = True
        return ['-i', path]

    def raw(self, name, w, h, planes, depth, factors):
        path = os.path.join(self.work, name + '.raw')
        if path not in self.made:
            write_raw(path, planes, depth)
            self.made[path] = True
        sub = ':'.join('%dx%d' % f for f in factors)
        return ['-i', path, '-F', '%d,%d,%d,%d,u@%s' % (w, h, len(planes), depth, sub)]


def cases(src, subset):
    """(name, opj_compress arguments, wrapper) for every file of the set."""
    g = src.pnm('g', 61, 47, 1, 1)
    c = src.pnm('c', 64, 48, 3, 2)
    big = src.pnm('big', 333, 257, 3, 3) if not subset else src.pnm('mid', 80, 60, 3, 3)
    out = []

    def add(name, args, wrap=None):
        out.append((name, args, wrap))

    # Resolutions, both wavelets, with and without the component transform.
    for n in ([1, 3, 6] if not subset else [1, 4]):
        add('g-n%d' % n, g + ['-n', str(n)])
        add('g-n%d-97' % n, g + ['-n', str(n), '-I'])
    add('c-rct', c + ['-n', '3'])
    add('c-nomct', c + ['-n', '3', '-mct', '0'])
    add('c-ict', c + ['-n', '3', '-I'])
    # Every progression order, with precincts.
    for order in ['LRCP', 'RLCP', 'RPCL', 'PCRL', 'CPRL']:
        add('big-%s' % order.lower(), big + ['-n', '4', '-p', order, '-c', '[32,32],[16,16]',
                                             '-r', '40,10,1'])
        if not subset:
            add('big-%s-97' % order.lower(), big + ['-n', '5', '-p', order, '-I',
                                                    '-c', '[64,64],[32,32],[16,16]',
                                                    '-q', '30,40,50'])
    # Tiles, tile offsets, image offsets, tile-parts.
    add('big-tiles', big + ['-n', '3', '-t', '64,48'])
    add('big-tiles-offset', big + ['-n', '3', '-t', '50,40', '-d', '13,7', '-T', '5,3'])
    for tp in ['R', 'L', 'C']:
        add('big-tp%s' % tp.lower(), big + ['-n', '3', '-t', '64,64', '-TP', tp, '-r', '20,5,1'])
    # Code-block sizes.
    for b in (['4,4', '16,64', '64,16', '32,128', '1024,4'] if not subset else ['4,4', '32,128']):
        add('g-cb%s' % b.replace(',', 'x'), g + ['-n', '3', '-b', b])
    # Code-block styles: each flag, and all of them, lossless and 9/7, in layers.
    for mode in ([1, 2, 4, 8, 16, 32, 63, 5, 9] if not subset else [1, 4, 8, 63]):
        add('c-mode%d' % mode, c + ['-n', '3', '-M', str(mode), '-r', '30,8,1'])
        add('c-mode%d-97' % mode, c + ['-n', '3', '-M', str(mode), '-I', '-r', '30,8,2'])
    # Quality layers.
    add('big-layers', big + ['-n', '4', '-r', '160,80,40,20,10,5,1'])
    add('big-layers-97', big + ['-n', '4', '-I', '-q', '25,30,35,40,45'])
    add('big-layers-97-coarse', big + ['-n', '5', '-I', '-r', '200,100'])
    # Markers in the stream.
    add('c-sop-eph', c + ['-n', '3', '-SOP', '-EPH', '-r', '10,1'])
    add('big-plt-tlm', big + ['-n', '3', '-t', '64,64', '-PLT', '-TLM'])
    # Progression order changes.
    add('big-poc', big + ['-n', '4', '-r', '30,10,1',
                          '-POC', 'T0=0,0,1,5,3,CPRL/T0=0,0,3,5,3,LRCP'])
    add('big-poc-tiles', big + ['-n', '3', '-t', '64,64', '-r', '20,1',
                                '-POC', 'T0=0,0,2,4,3,RPCL/T0=1,0,2,4,3,PCRL'])
    # Region of interest.
    add('c-roi', c + ['-n', '3', '-ROI', 'c=0,U=5'])
    add('c-roi-97', c + ['-n', '3', '-I', '-ROI', 'c=1,U=7', '-r', '20'])
    # Deeper samples.
    rnd_planes = texture(40, 30, 7, 1, 12)
    add('g12', src.raw('g12', 40, 30, rnd_planes, 12, [(1, 1)]) + ['-n', '3'])
    add('g12-97', src.raw('g12', 40, 30, rnd_planes, 12, [(1, 1)]) + ['-n', '3', '-I'])
    if not subset:
        g16 = texture(40, 30, 8, 1, 16)
        add('g16', src.raw('g16', 40, 30, g16, 16, [(1, 1)]) + ['-n', '3'])
    # Subsampled components: chroma of 4:2:0 and 4:2:2, and every component.
    w, h = 66, 50
    rgb = texture(w, h, 9, 3)
    ycc = to_ycc(rgb)
    for label, factors in [('420', [(1, 1), (2, 2), (2, 2)]), ('422', [(1, 1), (2, 1), (2, 1)])]:
        planes = [ycc[i] if f == (1, 1) else subsample(ycc[i], w, h, *f)
                  for i, f in enumerate(factors)]
        raw = src.raw('ycc' + label, w, h, planes, 8, factors)
        add('ycc%s' % label, raw + ['-n', '3'])
        add('ycc%s-97' % label, raw + ['-n', '3', '-I'])
        add('sycc%s' % label, raw + ['-n', '3'], ('colr', 18))
        add('esycc%s' % label, raw + ['-n', '3', '-I'], ('colr', 24))
        # Position-major orders over components on different grids: stepping
        # the positions by the finest precinct spacing passes precincts of
        # the subsampled components.
        for order in (['PCRL', 'RPCL'] if not subset or label == '420' else []):
            add('ycc%s-%s' % (label, order.lower()),
                raw + ['-n', '3', '-p', order, '-c', '[16,16],[8,8]', '-r', '20,5,1'])
    ycc444 = src.raw('ycc444', w, h, ycc, 8, [(1, 1)] * 3) + ['-n', '3', '-mct', '0']
    add('sycc444', ycc444, ('colr', 18))
    add('esycc444', ycc444, ('colr', 24))
    if not subset:
        s32 = [rgb[0]] + [subsample(p, w, h, 3, 2) for p in rgb[1:]]
        for order in ['PCRL', 'RPCL', 'CPRL']:
            add('sub3x2-%s' % order.lower(),
                src.raw('s32', w, h, s32, 8, [(1, 1), (3, 2), (3, 2)]) +
                ['-n', '3', '-p', order, '-c', '[16,16],[8,8]', '-b', '8,8', '-r', '20,5,1'])
    all2 = [subsample(p, w, h, 2, 2) for p in rgb]
    add('rgb-all2x2', src.raw('rgb22', w, h, all2, 8, [(2, 2)] * 3) + ['-n', '2'], ('colr', 16))
    add('g-sub3x2', src.raw('g32', w, h, [subsample(rgb[0], w, h, 3, 2)], 8, [(3, 2)]) +
        ['-n', '2'])
    # Palettes and channel definitions.
    index = [v % 7 for v in texture(32, 24, 10)[0]]
    add('palette', src.raw('index', 32, 24, [index], 8, [(1, 1)]) + ['-n', '2'],
        ('palette', 7, 3, 8))
    rgba = texture(24, 20, 11, 4)
    add('rgba-cdef', src.raw('rgba', 24, 20, rgba, 8, [(1, 1)] * 4) + ['-n', '2'],
        ('cdef', [(0, 0, 1), (1, 0, 2), (2, 0, 3), (3, 1, 0)]))
    add('bgr-cdef', src.raw('bgr', 24, 20, rgba[:3], 8, [(1, 1)] * 3) + ['-n', '2', '-mct', '0'],
        ('cdef', [(0, 0, 3), (1, 0, 2), (2, 0, 1)]))
    # A greyscale colour box over three components.
    add('grey-box-rgb', c + ['-n', '2'], ('colr', 17))
    # ICC profiles without a PDF colour space: grey, RGB and CMYK ones.
    add('icc-rgb', c + ['-n', '3'], ('icc', b'RGB ', 3))
    add('icc-gray', g + ['-n', '3'], ('icc', b'GRAY', 1))
    add('icc-cmyk', src.raw('cmyk', 24, 20, rgba, 8, [(1, 1)] * 4) + ['-n', '2', '-mct', '0'],
        ('icc', b'CMYK', 4))
    return out


def wrap(codestream, how):
    kind = how[0]
    if kind == 'colr':
        return jp2(codestream, colr_enum(how[1]))
    if kind == 'palette':
        _, entries, columns, depth = how
        return jp2(codestream, colr_enum(16), pclr_cmap(entries, columns, depth))
    if kind == 'cdef':
        return jp2(codestream, colr_enum(16), cdef(how[1]))
    if kind == 'icc':
        return jp2(codestream, colr_icc(how[1], how[2]))
    raise ValueError(kind)


def main():
    args = sys.argv[1:]
    subset = args[:1] == ['--subset']
    if subset:
        args = args[1:]
    default = os.path.join(root, 'tests/fixtures/jp2k/conformance' if subset
                           else 'build/jp2k-conformance')
    out_dir = args[0] if args else default
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        src = Sources(work)
        for name, opj_args, how in cases(src, subset):
            j2k = os.path.join(work, name + '.j2k')
            subprocess.run(['opj_compress'] + opj_args + ['-o', j2k], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            data = open(j2k, 'rb').read()
            target = os.path.join(out_dir, name + ('.jp2' if how else '.j2k'))
            with open(target, 'wb') as f:
                f.write(wrap(data, how) if how else data)
    print('%d files in %s' % (len(os.listdir(out_dir)), out_dir))


main()
