#!/usr/bin/env bash
# Makes the JPEG 2000 test inputs with opj_compress (Debian libopenjp2-tools)
# from generated images: the seeds of the fuzz harnesses, one per coding
# feature the decoder must meet (tiles, tile-parts, precincts, SOP/EPH, every
# code-block style, 9/7, POC, ROI), and the fixtures of the decoder's tests in
# tests/fixtures/jp2k (with the images they were made from).
#   scripts/make-jp2k-fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import random
random.seed(1)
w, h = 24, 20
open('g.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + bytes(
    (x * 7 + y * 13 + random.randint(0, 20)) % 256 for y in range(h) for x in range(w)))
open('c.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + bytes(
    (x * 5 + y * 3 + c * 80 + random.randint(0, 9)) % 256
    for y in range(h) for x in range(w) for c in range(3)))
# Four 8-bit planes, one after the other (the last an opacity).
open('rgba.raw', 'wb').write(b''.join(
    bytes((x * (9 + c * 7) + y * (11 - c * 3) + c * 60) % 256 for y in range(20) for x in range(24))
    for c in range(4)))
# 8 x 4 samples of 4 bits, 0 to 15 along each row.
open('index4.raw', 'wb').write(bytes((x + y * 8) % 16 for y in range(4) for x in range(8)))
random.seed(2)
open('g64.pgm', 'wb').write(b'P5\n64 64\n255\n' + bytes(
    (x * 3 + y * 2 + random.randint(0, 40)) % 256 for y in range(64) for x in range(64)))
PY
q() { opj_compress "$@" >/dev/null; }
q -i g.pgm -o s1.j2k -n 3
q -i c.ppm -o s2.jp2 -n 2 -r 20,5 -t 12,10 -p RPCL
q -i g.pgm -o s3.j2k -n 2 -SOP -EPH -M 63 -c '[16,16]' -b 8,8
q -i c.ppm -o s4.j2k -I -n 2 -r 10 -POC T1=0,0,1,3,2,CPRL
q -i g.pgm -o s5.j2k -n 1 -TP R -t 12,12
q -i c.ppm -o s6.jp2 -n 2 -ROI c=0,U=3
q -i c.ppm -o s7.j2k -n 2 -p PCRL -c '[8,8],[8,8],[8,8]' -r 8,4,1
fixtures="$root/tests/fixtures/jp2k"
mkdir -p "$fixtures"
cp g.pgm c.ppm g64.pgm rgba.raw "$fixtures/"
# Lossless grey with a region-of-interest shift beyond 32 bits.
q -i g.pgm -o "$fixtures/roi40.j2k" -n 2 -ROI c=0,U=40
# Lossless RGB with the reversible component transform.
q -i c.ppm -o "$fixtures/rgb.j2k" -n 3
# Lossless RGBA (the fourth component to be declared an opacity channel).
q -i rgba.raw -o "$fixtures/rgba.j2k" -F 24,20,4,8,u -n 2
# 2 x 3 tiles of four decomposition levels.
q -i g64.pgm -o "$fixtures/tiles.j2k" -n 5 -t 32,24
# One 4-bit component (palette indices in the tests).
q -i index4.raw -o "$fixtures/index4.j2k" -F 8,4,1,4,u -n 1
# Three quality layers of 9/7, one packet per SOP marker.
q -i g64.pgm -o "$fixtures/layers97.j2k" -I -n 3 -r 20,5,1 -SOP -p LRCP
# Sub-sampled YCC (4:2:0 and 4:2:2) and 4:4:4 of odd sizes, from raw planes
# (for which opj_compress writes a colour box naming sYCC), reversible and
# one 4:2:0 irreversible; beside each the RGB opj_decompress gives.
python3 - <<'PY'
import math
w, h = 23, 17
def plane(f, dx, dy):
    return bytes(f(x, y) for y in range(0, h, dy) for x in range(0, w, dx))
luma = lambda x, y: int(128 + 90 * math.sin(x / 4.0 + y / 7.0))
blue = lambda x, y: 60 if (x // 6 + y // 5) % 2 else 200
red = lambda x, y: int(128 + 100 * math.cos(y / 3.0))
for name, (dx, dy) in (('420', (2, 2)), ('422', (2, 1)), ('444', (1, 1))):
    open('ycc%s.raw' % name, 'wb').write(plane(luma, 1, 1) + plane(blue, dx, dy) + plane(red, dx, dy))
PY
for kind in 420:2x2 422:2x1 444:1x1 420-97:2x2; do
  name=${kind%:*} factors=${kind#*:}
  extra=()
  [[ $name == *-97 ]] && extra=(-I)
  opj_compress -i "ycc${name%-97}.raw" -o "$fixtures/ycc$name.jp2" \
    -F "23,17,3,8,u@1x1:$factors:$factors" -mct 0 -n 2 "${extra[@]}" >/dev/null 2>&1
  opj_decompress -i "$fixtures/ycc$name.jp2" -o "$fixtures/ycc$name.ppm" >/dev/null
done
for harness in jp2k_header jp2k_decode; do
  mkdir -p "$root/tests/fixtures/fuzz/$harness"
  cp s*.j2k s*.jp2 "$root/tests/fixtures/fuzz/$harness/"
done
