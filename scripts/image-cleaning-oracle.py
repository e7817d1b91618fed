#!/usr/bin/env python3
"""Outside oracles for the image-cleaning library's tests.

The tests write pixels as binary PGM (P5), PPM (P6) or PBM (P4) files and
call subcommands (several in one run, separated by "+", to import OpenCV
once); each writes what an outside implementation computes for the same
input (OpenCV, numpy, Little CMS's transicc), or prints figures comparing
the library's output with it.

  lab-from-rgb RGB.ppm OURS.ppm       transicc sRGB -> Lab D50 against ours
                                      (L*255/100, a+128, b+128): prints
                                      "mean M max X count N" (Delta E 1976)
  rgb-from-lab LAB.ppm OURS.ppm       ours Lab -> sRGB, for the Lab colours
                                      transicc puts inside sRGB: the Delta E
                                      between the Lab and transicc's Lab of
                                      our RGB, printed likewise
  inverted-sobel IN.pgm OUT.pgm       255 - round(|Sobel / 8|) (cv2.Sobel,
                                      ksize 3, CV_16S, replicated border)
  edge-map IN.ppm OUT.pgm             the colour edge map from cv2.Sobel
  box-blur IN.pgm K OUT.pgm           cv2.blur, k' = k or k + 1, replicated
  median IN.pnm W OUT.pnm             cv2.medianBlur for odd W (compare
                                      inside), a numpy sliding window of the
                                      library's shape for even W
  dilate IN.pbm R OUT.pbm             cv2.dilate with a (2R+1)^2 square,
                                      zero outside
  box-down-mirror IN.pgm K OUT.pgm    floored block means, edges mirrored
  box-down-cut IN.ppm K OUT.ppm       floored block sums / K^2, cut blocks
  warp IN.ppm a b c d e f g h OUT.ppm cv2.warpPerspective (linear, inverse
                                      map, border 128) of the (row, column)
                                      homography a..h
  homography R0 C0 .. R3 C3 U0 V0 .. U3 V3
                                      cv2.getPerspectiveTransform from the
                                      four output points (row, column) to
                                      the four source points: prints its
                                      eight coefficients h0..h7 (%.17g)
  hysteresis IN.pgm LOW HIGH C OUT.pbm  components (C = 4 or 8) of the
                                      pixels below HIGH holding one below LOW
  components IN.pbm C                 cv2.connectedComponentsWithStats: one
                                      line "left top width height area" a
                                      component, sorted
"""
import subprocess
import sys

import cv2
import numpy as np


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    kind = data[:2]
    fields = []
    at = 2
    want = 2 if kind == b"P4" else 3
    while len(fields) < want:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(int(data[start:at]))
    at += 1
    width, height = fields[0], fields[1]
    if kind == b"P4":
        row_bytes = (width + 7) // 8
        packed = np.frombuffer(data[at:at + row_bytes * height], np.uint8).reshape(height, row_bytes)
        return np.unpackbits(packed, axis=1)[:, :width].astype(np.uint8)
    channels = 3 if kind == b"P6" else 1
    pixels = np.frombuffer(data[at:at + width * height * channels], np.uint8)
    return pixels.reshape(height, width, channels) if channels == 3 else pixels.reshape(height, width)


def write_pnm(path, image):
    image = np.ascontiguousarray(image)
    with open(path, "wb") as f:
        if image.ndim == 3:
            f.write(b"P6\n%d %d\n255\n" % (image.shape[1], image.shape[0]))
            f.write(image.astype(np.uint8).tobytes())
        else:
            f.write(b"P5\n%d %d\n255\n" % (image.shape[1], image.shape[0]))
            f.write(image.astype(np.uint8).tobytes())


def write_pbm(path, bits):
    height, width = bits.shape
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (width, height))
        f.write(np.packbits(bits.astype(np.uint8), axis=1).tobytes())


def transicc(source, target, rows):
    text = "\n".join("%.6f %.6f %.6f" % tuple(r) for r in rows) + "\n"
    out = subprocess.run(["transicc", "-i" + source, "-o" + target, "-t1", "-n"],
                         input=text.encode(), capture_output=True, check=True).stdout
    values = np.array(out.split(), dtype=np.float64)
    return values.reshape(-1, 3)


def decode_lab(lab_bytes):
    lab = lab_bytes.reshape(-1, 3).astype(np.float64)
    return np.stack([lab[:, 0] * 100 / 255, lab[:, 1] - 128, lab[:, 2] - 128], axis=1)


def print_delta_e(delta):
    print("mean %.6f max %.6f count %d" % (delta.mean(), delta.max(), len(delta)))


def lab_from_rgb(rgb_path, ours_path):
    rgb = read_pnm(rgb_path).reshape(-1, 3)
    reference = transicc("*sRGB", "*Lab", rgb)
    ours = decode_lab(read_pnm(ours_path))
    print_delta_e(np.sqrt(((reference - ours) ** 2).sum(axis=1)))


def rgb_from_lab(lab_path, ours_path):
    lab = decode_lab(read_pnm(lab_path))
    exact_rgb = transicc("*Lab", "*sRGB", lab)
    inside = np.all((exact_rgb >= 0) & (exact_rgb <= 255), axis=1)
    ours = read_pnm(ours_path).reshape(-1, 3)[inside]
    reference = transicc("*sRGB", "*Lab", ours)
    print_delta_e(np.sqrt(((reference - lab[inside]) ** 2).sum(axis=1)))


def sobel_sums(plane):
    gx = cv2.Sobel(plane, cv2.CV_16S, 1, 0, ksize=3, borderType=cv2.BORDER_REPLICATE).astype(np.int64)
    gy = cv2.Sobel(plane, cv2.CV_16S, 0, 1, ksize=3, borderType=cv2.BORDER_REPLICATE).astype(np.int64)
    return gx, gy


def inverted_sobel(in_path, out_path):
    gx, gy = sobel_sums(read_pnm(in_path))
    tx, ty = np.fix(gx / 8), np.fix(gy / 8)
    m = np.floor(np.sqrt(tx * tx + ty * ty) + 0.5)
    write_pnm(out_path, 255 - m)


def edge_map(in_path, out_path):
    image = read_pnm(in_path)
    total = np.zeros(image.shape[:2], np.int64)
    for c in range(3):
        gx, gy = sobel_sums(np.ascontiguousarray(image[:, :, c]))
        qx, qy = np.fix(gx / 8), np.fix(gy / 8)
        m = np.where(np.abs(gx) <= 7, np.abs(qy),
                     np.where(np.abs(gy) <= 7, np.abs(qx), np.floor(np.sqrt(qx * qx + qy * qy) + 0.5)))
        total += (m * m).astype(np.int64)
    out = 255 - np.minimum(255, np.floor(np.sqrt(total) + 0.5))
    out[0, :] = out[-1, :] = 255
    out[:, 0] = out[:, -1] = 255
    write_pnm(out_path, out)


def box_blur(in_path, k, out_path):
    box = k if k % 2 == 1 else k + 1
    write_pnm(out_path, cv2.blur(read_pnm(in_path), (box, box), borderType=cv2.BORDER_REPLICATE))


def sliding_median(plane, w):
    """The library's window: shifted inside at the top and left, cut at the
    bottom and right; the value at position n / 2."""
    height, width = plane.shape
    h = w // 2
    out = np.empty_like(plane)
    for r in range(height):
        r0 = max(0, r - h)
        r1 = min(height - 1, r0 + w - 1)
        for c in range(width):
            c0 = max(0, c - h)
            c1 = min(width - 1, c0 + w - 1)
            values = np.sort(plane[r0:r1 + 1, c0:c1 + 1], axis=None)
            out[r, c] = values[len(values) // 2]
    return out


def median(in_path, w, out_path):
    image = read_pnm(in_path)
    if w % 2 == 1:
        write_pnm(out_path, cv2.medianBlur(image, w))
    elif image.ndim == 3:
        write_pnm(out_path, np.stack([sliding_median(image[:, :, c], w) for c in range(3)], axis=2))
    else:
        write_pnm(out_path, sliding_median(image, w))


def dilate(in_path, r, out_path):
    bits = read_pnm(in_path)
    kernel = np.ones((2 * r + 1, 2 * r + 1), np.uint8)
    write_pbm(out_path, cv2.dilate(bits, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=0))


def box_down_mirror(in_path, k, out_path):
    plane = read_pnm(in_path).astype(np.int64)
    height, width = plane.shape
    out_h = (height + k - 1) // k
    out_w = (width + k - 1) // k
    out_h, out_w = (out_h + 7) // 8 * 8, (out_w + 7) // 8 * 8
    rows = np.arange(out_h * k)
    columns = np.arange(out_w * k)

    def mirror(x, n):
        m = x % (2 * n)
        return np.where(m >= n, 2 * n - 1 - m, m)
    padded = plane[mirror(rows, height)][:, mirror(columns, width)]
    sums = padded.reshape(out_h, k, out_w, k).sum(axis=(1, 3))
    write_pnm(out_path, sums // (k * k))


def box_down_cut(in_path, k, out_path):
    image = read_pnm(in_path).astype(np.int64)
    height, width = image.shape[:2]
    out_h = (height + k - 1) // k
    out_w = (width + k - 1) // k
    padded = np.zeros((out_h * k, out_w * k, 3), np.int64)
    padded[:height, :width] = image
    sums = padded.reshape(out_h, k, out_w, k, 3).sum(axis=(1, 3))
    write_pnm(out_path, sums // (k * k))


def warp(in_path, coefficients, out_path):
    a, b, c, d, e, f, g, h = coefficients
    image = read_pnm(in_path)
    # Source column = (e x + d y + f) / w, row = (b x + a y + c) / w,
    # w = h x + g y + 1, for destination column x and row y.
    m = np.array([[e, d, f], [b, a, c], [h, g, 1.0]])
    out = cv2.warpPerspective(image, m, (image.shape[1], image.shape[0]),
                              flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                              borderMode=cv2.BORDER_CONSTANT, borderValue=(128, 128, 128))
    write_pnm(out_path, out)


def homography(values):
    points = np.array(values, dtype=np.float32).reshape(2, 4, 2)
    m = cv2.getPerspectiveTransform(points[0], points[1])
    print(" ".join("%.17g" % v for v in m.flatten()[:8]))


def hysteresis(in_path, low, high, connectivity, out_path):
    plane = read_pnm(in_path)
    count, labels = cv2.connectedComponents((plane < high).astype(np.uint8), connectivity=connectivity)
    seeded = np.unique(labels[plane < low])
    seeded = seeded[seeded != 0]
    write_pbm(out_path, np.isin(labels, seeded))


def components(in_path, connectivity):
    bits = read_pnm(in_path)
    count, _, stats, _ = cv2.connectedComponentsWithStats(bits, connectivity=connectivity)
    lines = sorted("%d %d %d %d %d" % tuple(stats[i][:5]) for i in range(1, count))
    print("\n".join(lines))


def run(command, args):
    if command == "lab-from-rgb":
        lab_from_rgb(*args)
    elif command == "rgb-from-lab":
        rgb_from_lab(*args)
    elif command == "inverted-sobel":
        inverted_sobel(*args)
    elif command == "edge-map":
        edge_map(*args)
    elif command == "box-blur":
        box_blur(args[0], int(args[1]), args[2])
    elif command == "median":
        median(args[0], int(args[1]), args[2])
    elif command == "dilate":
        dilate(args[0], int(args[1]), args[2])
    elif command == "box-down-mirror":
        box_down_mirror(args[0], int(args[1]), args[2])
    elif command == "box-down-cut":
        box_down_cut(args[0], int(args[1]), args[2])
    elif command == "warp":
        warp(args[0], [float(v) for v in args[1:9]], args[9])
    elif command == "homography":
        homography([float(v) for v in args[:16]])
    elif command == "hysteresis":
        hysteresis(args[0], int(args[1]), int(args[2]), int(args[3]), args[4])
    elif command == "components":
        components(args[0], int(args[1]))
    else:
        sys.exit("unknown command " + command)


def main(argv):
    command = []
    for word in argv[1:] + ["+"]:
        if word != "+":
            command.append(word)
        elif command:
            run(command[0], command[1:])
            command = []


if __name__ == "__main__":
    main(sys.argv)
