#!/usr/bin/env python3
"""Compares pages drawn by folivo's render consumer with mutool and pdftoppm.

Usage: render-peers.py FOLDER

FOLDER holds NAME.pdf and, for each resolution D drawn, NAME-D.ppm (our
pixels, RGB over white). Each PDF is drawn by `mutool draw -r D` and
`pdftoppm -r D`; a size difference of one pixel is cropped. A page passes
when the PSNR of ours to the nearer peer is at least
min(30 dB, the peers' PSNR to each other) - 0.5 dB. Prints one line per
page and resolution; exits 1 when any fails, 2 when a peer fails to draw.
"""
import math
import os
import subprocess
import sys
import tempfile


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b'P6' or fields[3] != b'255':
        raise ValueError(path + ': not an 8-bit P6 image')
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    return width, height, pixels


def crop(image, width, height):
    w, h, pixels = image
    rows = [pixels[y * w * 3:(y * w + width) * 3] for y in range(height)]
    return b''.join(rows)


def psnr(a, b):
    total = 0
    for x, y in zip(a, b):
        d = x - y
        total += d * d
    if total == 0:
        return float('inf')
    return 10 * math.log10(255.0 * 255.0 * len(a) / total)


def draw_peers(pdf, dpi, folder):
    mutool = os.path.join(folder, 'mutool.ppm')
    subprocess.run(['mutool', 'draw', '-q', '-r', str(dpi), '-o', mutool, pdf], check=True,
                   stderr=subprocess.DEVNULL)
    stem = os.path.join(folder, 'poppler')
    subprocess.run(['pdftoppm', '-r', str(dpi), '-singlefile', pdf, stem], check=True,
                   stderr=subprocess.DEVNULL)
    return read_ppm(mutool), read_ppm(stem + '.ppm')


def main():
    folder = sys.argv[1]
    failures = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.ppm') or '-' not in name:
            continue
        stem, dpi = name[:-4].rsplit('-', 1)
        pdf = os.path.join(folder, stem + '.pdf')
        ours = read_ppm(os.path.join(folder, name))
        with tempfile.TemporaryDirectory() as scratch:
            try:
                peers = draw_peers(pdf, int(dpi), scratch)
            except (subprocess.CalledProcessError, ValueError) as e:
                print('%-28s %4s dpi  peer failed: %s' % (stem, dpi, e))
                return 2
        images = [ours] + list(peers)
        width = min(i[0] for i in images)
        height = min(i[1] for i in images)
        if max(i[0] for i in images) - width > 1 or max(i[1] for i in images) - height > 1:
            print('%-28s %4s dpi  sizes differ: %s' % (stem, dpi, [i[:2] for i in images]))
            failures += 1
            continue
        ours_c, mutool_c, poppler_c = (crop(i, width, height) for i in images)
        to_mutool, to_poppler = psnr(ours_c, mutool_c), psnr(ours_c, poppler_c)
        between = psnr(mutool_c, poppler_c)
        nearer = max(to_mutool, to_poppler)
        needed = min(30.0, between) - 0.5
        ok = nearer >= needed
        failures += not ok
        print('%-28s %4s dpi  mutool %6.2f  pdftoppm %6.2f  peers %6.2f  need %6.2f  %s' %
              (stem, dpi, to_mutool, to_poppler, between, needed, 'ok' if ok else 'FAIL'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
