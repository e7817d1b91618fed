#!/usr/bin/env python3
"""OpenCV's throughput, in Mpixel/s, for the operations nearest to those of
bench/image_cleaning_bench.cpp, on a 4000 x 3000 photo of the same kind,
on one thread and on all (cv2.setNumThreads). make bench prints it after
the library's figures. OpenCV's medians take odd windows only: 9 stands
for the library's 8.
"""
import sys
import time

try:
    import cv2
    import numpy as np
except ImportError:
    print("bench-image-cleaning-cv2: python3-opencv not installed; no OpenCV figures")
    sys.exit(0)

WIDTH, HEIGHT = 4000, 3000


def photo():
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    page = (x > 400) & (x < 3600) & (y > 250) & (y < 2750)
    ink = page & ((y // 40) % 2 == 0) & ((x // 12) % 5 != 0) & ((x * 7 + y * 3) % 11 < 4)
    light = 0.75 + 0.25 * np.sin(x * 0.0007) * np.cos(y * 0.0005)
    base = np.empty((HEIGHT, WIDTH, 3))
    base[:] = (90, 70, 50)
    base[page] = 235
    base[ink] = 40
    noise = np.random.default_rng(1).integers(-4, 5, (HEIGHT, WIDTH, 3))
    return np.clip(base * light[:, :, None] + noise, 0, 255).astype(np.uint8)


def rate(operation, repeats=3):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        operation()
        best = min(best, time.perf_counter() - start)
    return WIDTH * HEIGHT / best / 1e6


def main():
    rgb = photo()
    lab = cv2.cvtColor(rgb, cv2.COLOR_RGB2Lab)
    grey = cv2.cvtColor(rgb, cv2.COLOR_RGB2GRAY)
    mask = (grey < 100).astype(np.uint8)
    m = np.array([[0.92, -0.04, 150], [0.05, 0.9, 100], [0.00002, 0.00001, 1]])
    operations = [
        ("RGB to Lab", lambda: cv2.cvtColor(rgb, cv2.COLOR_RGB2Lab)),
        ("Lab to RGB", lambda: cv2.cvtColor(lab, cv2.COLOR_Lab2RGB)),
        ("median 9 (RGB)", lambda: cv2.medianBlur(rgb, 9)),
        ("median 15 (one plane)", lambda: cv2.medianBlur(grey, 15)),
        ("edge map (Sobel x, y of RGB, magnitude)",
         lambda: cv2.magnitude(cv2.Sobel(rgb, cv2.CV_32F, 1, 0), cv2.Sobel(rgb, cv2.CV_32F, 0, 1))),
        ("box blur 65", lambda: cv2.blur(grey, (65, 65), borderType=cv2.BORDER_REPLICATE)),
        ("warp (linear, inverse map)",
         lambda: cv2.warpPerspective(rgb, m, (WIDTH, HEIGHT), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                                     borderValue=(128, 128, 128))),
        ("hysteresis (threshold, components)",
         lambda: cv2.connectedComponents((grey < 160).astype(np.uint8), connectivity=4)),
        ("text mask (adaptive threshold)",
         lambda: cv2.adaptiveThreshold(grey, 255, cv2.ADAPTIVE_THRESH_MEAN_C, cv2.THRESH_BINARY, 31, 10)),
        ("box downscale 4 (area)", lambda: cv2.resize(grey, (WIDTH // 4, HEIGHT // 4), interpolation=cv2.INTER_AREA)),
        ("Sobel (one plane)", lambda: cv2.Sobel(grey, cv2.CV_16S, 1, 0)),
        ("RGB to grey", lambda: cv2.cvtColor(rgb, cv2.COLOR_RGB2GRAY)),
        ("histogram", lambda: cv2.calcHist([grey], [0], None, [256], [0, 256])),
        ("look-up table", lambda: cv2.LUT(grey, np.arange(255, -1, -1, dtype=np.uint8))),
        ("absolute difference", lambda: cv2.absdiff(grey, grey)),
        ("dilate 5 x 5", lambda: cv2.dilate(mask, np.ones((5, 5), np.uint8))),
    ]
    all_threads = cv2.getNumThreads()
    print("OpenCV %s, 4000 x 3000, Mpixel/s on 1 thread and on %d:" % (cv2.__version__, all_threads))
    for name, operation in operations:
        cv2.setNumThreads(1)
        one = rate(operation)
        cv2.setNumThreads(all_threads)
        every = rate(operation)
        print("  %-42s %9.1f %9.1f" % (name, one, every))


if __name__ == "__main__":
    main()
