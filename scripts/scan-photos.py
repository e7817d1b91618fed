#!/usr/bin/env python3
"""Synthetic photos of a page, and how folivo clean-scan does on them.

  scan-photos.py make DIR [--count N] [--seed S] [--width W] [--height H]
      Draws N photos (OpenCV, seeded): a white page with text to every
      margin (lines of it run parallel to each side, a few pixels in),
      colour marks and crosses, warped by a known homography onto a flat or mildly
      textured table (sides within 25 degrees of their axes, the page 35 to
      90 % of the frame, each corner in its own quadrant), lit by a gradient
      falling 2 to 10 % across the frame, with noise; saved as JPEG by
      ImageMagick. DIR/manifest.json holds the truth.

  scan-photos.py near-top DIR
      One photo of a case lines of text used to mislead: an 850 x 1100 page
      with text from y = 80, corners (300,140) (1300,180) (1250,1000)
      (350,1100) in a 1600 x 1200 photo, on a plain light grey table.

  scan-photos.py check DIR FOLIVO [--levels 2,3,4,5,6] [--within P]
      Runs FOLIVO clean-scan on every photo and prints, per photo and in
      total:
        detection: every corner within P % (1.5) of the diagonal (and the
          same for an OpenCV findContours/approxPolyDP baseline, beside);
        true corners, level 0: the page against OpenCV's warpPerspective of
          the photo through getPerspectiveTransform of the same corners
          (PSNR; ours has also been through the Lab round trip of level 0);
          crosses within 1 % of their place; the
          original page scaled to fit, both blurred 5 x 5 (PSNR, after a
          least-squares gain and offset a channel for the photo's light);
        cleaning at each level: paper pixels at L >= 240, ink cores at
          L <= 110; at level 2 the colour marks' hue.
      Exits 1 when a criterion fails: detection on >= 95 % of the photos,
      warp PSNR >= 40 dB, crosses within 1 %, page PSNR >= 25 dB, paper and ink >= 95 % at every
      level, hue within 15 degrees.

  scan-photos.py check-pages DIR
      Judges pages made from the photos elsewhere (the scan document's
      cleaned stages): DIR/pages.json lists, for each, the photo's name, the
      level, the page's image and a reference page (the library's crop and
      clean of the same photo, corners and level). Each must pass the
      paper and ink criteria above and its PSNR to the reference, both
      blurred 5 x 5 as the page comparison above, must be >= 30 dB (the
      pages are JPEGs at quality 60: that encoding of the reference alone
      costs its black text some 30 dB unblurred).
"""
import argparse
import json
import math
import os
import subprocess
import sys

import cv2
import numpy as np

PAGE_W, PAGE_H = 600, 848  # A4 proportions
# Each in a clear box of its own, so a cross is found by its own pixels.
CROSSES = [(40, 50), (560, 50), (300, 135), (40, 822), (560, 822)]
CROSS_CLEAR = 24
MARKS = [((380, 200, 470, 250), (40, 40, 220)),   # red (BGR)
         ((120, 600, 210, 650), (200, 90, 30)),   # blue
         ((380, 600, 470, 650), (40, 170, 40))]   # green
WORDS = ["invoice", "total", "scan", "page", "date", "amount", "paid", "folivo", "number"]
TEXT_MARGIN = 8  # text runs this close to every side


def word_box(word, x, y, scale=0.8, thickness=3):
    (w, h), base = cv2.getTextSize(word, cv2.FONT_HERSHEY_SIMPLEX, scale, thickness)
    return x, y - h, x + w, y + base


def overlaps(a, b, pad=0):
    return a[0] - pad < b[2] and b[0] - pad < a[2] and a[1] - pad < b[3] and b[1] - pad < a[3]


def draw_text(page, rng, top, left, right, bottom, keep_clear=()):
    """Lines of words from top to bottom, each from left to right: no word
    crosses the bounds or a box of keep_clear."""
    for row in range(top, bottom, 34):
        x = left
        while True:
            word = WORDS[rng.integers(len(WORDS))]
            box = word_box(word, x, row)
            if box[2] > right:  # a short word may still fit the line's end
                word = "date"
                box = word_box(word, x, row)
            if box[2] > right or box[3] > bottom:
                break
            if not any(overlaps(box, clear, 6) for clear in keep_clear):
                cv2.putText(page, word, (x, row), cv2.FONT_HERSHEY_SIMPLEX, 0.8, (20, 20, 20), 3,
                            cv2.LINE_AA)
            x = box[2] + 14


def draw_page(rng):
    page = np.full((PAGE_H, PAGE_W, 3), 250, np.uint8)
    clear = [(x - CROSS_CLEAR, y - CROSS_CLEAR, x + CROSS_CLEAR, y + CROSS_CLEAR)
             for x, y in CROSSES] + [box for box, _ in MARKS]
    # The first line's tops and the last line's bottoms TEXT_MARGIN from the
    # page's edges, the lines' ends likewise.
    first = TEXT_MARGIN + word_box("amount", 0, 0)[3] - word_box("amount", 0, 0)[1]
    draw_text(page, rng, first, TEXT_MARGIN, PAGE_W - TEXT_MARGIN, PAGE_H - TEXT_MARGIN, clear)
    for (x0, y0, x1, y1), colour in MARKS:
        cv2.rectangle(page, (x0, y0), (x1, y1), colour, -1)
    for x, y in CROSSES:
        cv2.line(page, (x - 14, y), (x + 14, y), (0, 0, 0), 4)
        cv2.line(page, (x, y - 14), (x, y + 14), (0, 0, 0), 4)
    return page


def side_angles(quad):
    """Angles (degrees) of the four sides from their axes."""
    angles = []
    for i in range(4):
        (x0, y0), (x1, y1) = quad[i], quad[(i + 1) % 4]
        if i % 2 == 0:  # top and bottom: from horizontal
            angles.append(abs(math.degrees(math.atan2(y1 - y0, x1 - x0))) % 180)
            angles[-1] = min(angles[-1], 180 - angles[-1])
        else:
            angles.append(abs(math.degrees(math.atan2(x1 - x0, y1 - y0))) % 180)
            angles[-1] = min(angles[-1], 180 - angles[-1])
    return angles


def quad_area(quad):
    return 0.5 * abs(sum(quad[i][0] * quad[(i + 1) % 4][1] - quad[(i + 1) % 4][0] * quad[i][1]
                         for i in range(4)))


def choose_quad(rng, w, h):
    while True:
        fraction = rng.uniform(0.35, 0.9)
        area = fraction * w * h
        ph = math.sqrt(area / (PAGE_W / PAGE_H))
        pw = area / ph
        if pw > 0.97 * w or ph > 0.97 * h:
            continue
        cx = rng.uniform(pw / 2, w - pw / 2)
        cy = rng.uniform(ph / 2, h - ph / 2)
        turn = math.radians(rng.uniform(-12, 12))
        quad = []
        for sx, sy in [(-1, -1), (1, -1), (1, 1), (-1, 1)]:
            x, y = sx * pw / 2, sy * ph / 2
            x, y = x * math.cos(turn) - y * math.sin(turn), x * math.sin(turn) + y * math.cos(turn)
            jitter = 0.06 * min(pw, ph)
            quad.append([cx + x + rng.uniform(-jitter, jitter), cy + y + rng.uniform(-jitter, jitter)])
        margin = 0.02 * min(w, h)
        inside = all(margin <= x <= w - 1 - margin and margin <= y <= h - 1 - margin
                     for x, y in quad)
        # Each corner in its own quadrant: a camera frames the page around its
        # centre (the sides are searched for in their halves of the photo).
        quadrants = all((x < w / 2) == (i in (0, 3)) and (y < h / 2) == (i in (0, 1))
                        for i, (x, y) in enumerate(quad))
        if (inside and quadrants and max(side_angles(quad)) <= 25
                and 0.35 <= quad_area(quad) / (w * h) <= 0.9):
            return quad


def table(rng, w, h, textured):
    base = np.array(rng.uniform(40, 120, 3), np.float32)
    image = np.ones((h, w, 3), np.float32) * base
    if textured:
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        grain = 10 * np.sin(xx / rng.uniform(6, 14) + 3 * np.sin(yy / rng.uniform(40, 90)))
        image += grain[:, :, None]
    return image


def make(args):
    os.makedirs(args.dir, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    photos = []
    for n in range(args.count):
        w, h = args.width, args.height
        page = draw_page(rng)
        quad = choose_quad(rng, w, h)
        src = np.float32([[0, 0], [PAGE_W, 0], [PAGE_W, PAGE_H], [0, PAGE_H]])
        m = cv2.getPerspectiveTransform(src, np.float32(quad))
        warped = cv2.warpPerspective(page, m, (w, h), flags=cv2.INTER_LINEAR).astype(np.float32)
        mask = cv2.warpPerspective(np.ones((PAGE_H, PAGE_W), np.float32), m, (w, h),
                                   flags=cv2.INTER_LINEAR)
        textured = n % 2 == 1
        image = table(rng, w, h, textured) * (1 - mask[:, :, None]) + warped * mask[:, :, None]
        # Light falls off across the frame; sensor noise.
        angle = rng.uniform(0, 2 * math.pi)
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        ramp = (xx * math.cos(angle) + yy * math.sin(angle))
        ramp = (ramp - ramp.min()) / max(1e-6, ramp.max() - ramp.min())
        image *= (1.0 - rng.uniform(0.02, 0.10) * ramp)[:, :, None]
        image += rng.normal(0, 3, image.shape)
        image = np.clip(image + 0.5, 0, 255).astype(np.uint8)
        name = "photo%02d" % n
        png = os.path.join(args.dir, name + ".png")
        cv2.imwrite(png, image)
        subprocess.run(["convert", png, "-quality", "92", os.path.join(args.dir, name + ".jpg")],
                       check=True)
        os.remove(png)
        cv2.imwrite(os.path.join(args.dir, name + "-page.png"), page)
        photos.append({"name": name, "width": w, "height": h, "textured": textured,
                       "corners": quad})
    with open(os.path.join(args.dir, "manifest.json"), "w") as f:
        json.dump({"photos": photos, "crosses": CROSSES, "marks": MARKS,
                   "page": [PAGE_W, PAGE_H]}, f, indent=1)


def near_top(args):
    """The page of the near-top case on a plain light table; detection only.
    Its top and bottom sides slant 8.6 degrees apart (the photo was taken at
    a slant), so lines of text, parallel to the nearer side, compete with
    the page's own sides."""
    os.makedirs(args.dir, exist_ok=True)
    rng = np.random.default_rng(1)
    pw, ph, w, h = 850, 1100, 1600, 1200
    page = np.full((ph, pw, 3), 250, np.uint8)
    for row in range(100, ph - 40, 34):  # baselines; the first line's top at y = 80
        x = 60
        while True:
            word = WORDS[rng.integers(len(WORDS))]
            box = word_box(word, x, row)
            if box[2] > pw - 60:
                break
            cv2.putText(page, word, (x, row), cv2.FONT_HERSHEY_SIMPLEX, 0.8, (20, 20, 20), 3,
                        cv2.LINE_AA)
            x = box[2] + 14
    quad = [[300, 140], [1300, 180], [1250, 1000], [350, 1100]]
    src = np.float32([[0, 0], [pw, 0], [pw, ph], [0, ph]])
    m = cv2.getPerspectiveTransform(src, np.float32(quad))
    warped = cv2.warpPerspective(page, m, (w, h), flags=cv2.INTER_LINEAR).astype(np.float32)
    mask = cv2.warpPerspective(np.ones((ph, pw), np.float32), m, (w, h), flags=cv2.INTER_LINEAR)
    image = np.full((h, w, 3), 140, np.float32) * (1 - mask[:, :, None]) + warped * mask[:, :, None]
    image = np.clip(image + rng.normal(0, 2, image.shape) + 0.5, 0, 255).astype(np.uint8)
    png = os.path.join(args.dir, "neartop.png")
    cv2.imwrite(png, image)
    subprocess.run(["convert", png, "-quality", "92", os.path.join(args.dir, "neartop.jpg")],
                   check=True)
    os.remove(png)
    with open(os.path.join(args.dir, "manifest.json"), "w") as f:
        json.dump({"photos": [{"name": "neartop", "width": w, "height": h, "textured": False,
                               "corners": quad}],
                   "detection_only": True, "page": [pw, ph]}, f, indent=1)


def run_folivo(folivo, photo, out, level=None, corners=None):
    command = [folivo, "clean-scan", photo, "-o", out]
    if level is not None:
        command += ["--level", str(level)]
    if corners is not None:
        command += ["--corners", ",".join("%.9f" % v for v in corners)]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        return None, None
    words = result.stdout.split()
    return [float(v) for v in words[1:9]], cv2.imread(out)


def corner_error(found, truth, diagonal):
    return max(math.hypot(f[0] - t[0], f[1] - t[1]) for f, t in zip(found, truth)) / diagonal


def baseline_corners(image):
    """OpenCV's textbook page finder: the largest four-sided contour."""
    grey = cv2.GaussianBlur(cv2.cvtColor(image, cv2.COLOR_BGR2GRAY), (5, 5), 0)
    edges = cv2.dilate(cv2.Canny(grey, 50, 150), np.ones((3, 3), np.uint8))
    contours, _ = cv2.findContours(edges, cv2.RETR_LIST, cv2.CHAIN_APPROX_SIMPLE)
    for contour in sorted(contours, key=cv2.contourArea, reverse=True)[:5]:
        approx = cv2.approxPolyDP(contour, 0.02 * cv2.arcLength(contour, True), True)
        if len(approx) == 4:
            pts = approx.reshape(4, 2).astype(float)
            s, d = pts.sum(1), np.diff(pts, axis=1).ravel()
            return [pts[np.argmin(s)], pts[np.argmin(d)], pts[np.argmax(s)], pts[np.argmax(d)]]
    return None


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def psnr_after_gain(ours, reference):
    """PSNR once each channel of ours is fitted to the reference by a
    least-squares gain and offset: the photo's lighting is not the warp's
    doing."""
    fitted = np.empty(ours.shape, np.float64)
    for c in range(ours.shape[2]):
        x = ours[:, :, c].astype(np.float64).ravel()
        y = reference[:, :, c].astype(np.float64).ravel()
        gain, offset = np.polyfit(x, y, 1)
        fitted[:, :, c] = (gain * x + offset).reshape(ours.shape[:2])
    return psnr(np.clip(fitted, 0, 255), reference)


def cross_positions(page, expected, scale):
    """Where a cross of the page's drawing, at the page's scale, matches best
    near each expected place."""
    grey = cv2.cvtColor(page, cv2.COLOR_BGR2GRAY)
    h, w = grey.shape
    arm, thickness = max(2, int(round(14 * scale))), max(1, int(round(4 * scale)))
    template = np.full((2 * arm + 1, 2 * arm + 1), 255, np.uint8)
    cv2.line(template, (0, arm), (2 * arm, arm), 0, thickness)
    cv2.line(template, (arm, 0), (arm, 2 * arm), 0, thickness)
    found = []
    for x, y in expected:
        r = arm + int(0.02 * max(w, h))
        x0, x1 = max(0, int(x) - r), min(w, int(x) + r + 1)
        y0, y1 = max(0, int(y) - r), min(h, int(y) + r + 1)
        window = grey[y0:y1, x0:x1]
        if window.shape[0] <= 2 * arm or window.shape[1] <= 2 * arm:
            found.append((-1e9, -1e9))
            continue
        scores = cv2.matchTemplate(window, template, cv2.TM_SQDIFF)
        _, _, best, _ = cv2.minMaxLoc(scores)
        found.append((x0 + best[0] + arm, y0 + best[1] + arm))
    return found


def paper_and_ink_masks(scaled):
    """Where the original page (scaled to the cleaned page's size) is
    paper, well inside, and where its ink is: dark and neutral (the colour
    marks are dark in grey too)."""
    grey = cv2.cvtColor(scaled, cv2.COLOR_BGR2GRAY)
    kernel = np.ones((5, 5), np.uint8)
    spread = scaled.max(axis=2).astype(int) - scaled.min(axis=2).astype(int)
    ink_original = ((grey < 100) & (spread < 40)).astype(np.uint8)
    paper = cv2.erode((grey > 240).astype(np.uint8), kernel, iterations=2).astype(bool)
    cores = cv2.erode(ink_original, np.ones((3, 3), np.uint8)).astype(bool)
    return paper, cores


def paper_and_ink(cleaned, paper, cores):
    """The share of paper pixels cleaned to L >= 240 and of ink cores at
    L <= 110."""
    lightness = cv2.cvtColor(cleaned, cv2.COLOR_BGR2LAB)[:, :, 0]
    white = np.mean(lightness[paper] >= 240) if paper.any() else 1.0
    dark = np.mean(lightness[cores] <= 110) if cores.any() else 1.0
    return white, dark


def check_pages(args):
    with open(os.path.join(args.dir, "pages.json")) as f:
        pages = json.load(f)
    failures = []
    print("%-8s %5s %11s %8s" % ("photo", "level", "paper/ink", "refdB"))
    for p in pages:
        label = "%s: level %d" % (p["name"], p["level"])
        page = cv2.imread(p["page"])
        reference = cv2.imread(p["reference"])
        if page is None or reference is None:
            failures.append(label + ": no page")
            continue
        if page.shape != reference.shape:
            failures.append("%s: %s, not the reference's %s" % (label, page.shape, reference.shape))
            continue
        h, w = page.shape[:2]
        original = cv2.imread(os.path.join(args.dir, p["name"] + "-page.png"))
        scaled = cv2.resize(original, (w, h), interpolation=cv2.INTER_AREA)
        white, dark = paper_and_ink(page, *paper_and_ink_masks(scaled))
        db = psnr(cv2.blur(page, (5, 5)), cv2.blur(reference, (5, 5)))
        print("%-8s %5d %5.1f/%5.1f %8.1f" % (p["name"], p["level"], 100 * white, 100 * dark, db))
        if white < 0.95 or dark < 0.95:
            failures.append("%s paper %.1f %% ink %.1f %%" % (label, 100 * white, 100 * dark))
        if db < 30:
            failures.append("%s: %.1f dB from the reference" % (label, db))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures or not pages else 0


def check(args):
    with open(os.path.join(args.dir, "manifest.json")) as f:
        manifest = json.load(f)
    levels = [int(v) for v in args.levels.split(",")]
    page_w, page_h = manifest["page"]
    work = os.path.join(args.dir, "out")
    os.makedirs(work, exist_ok=True)
    failures = []
    ours_ok = base_ok = 0
    within = args.within / 100
    print("%-8s %-9s %8s %8s %6s %6s %7s %s" % ("photo", "table", "ours", "opencv", "cross",
                                                 "warpdB", "pagedB",
                                                 " ".join("L%d paper/ink" % l for l in levels)))
    for p in manifest["photos"]:
        name, w, h = p["name"], p["width"], p["height"]
        photo = os.path.join(args.dir, name + ".jpg")
        image = cv2.imread(photo)
        truth = p["corners"]
        diagonal = math.hypot(w, h)
        # Detection (corners normalised by the last pixel's position).
        found, _ = run_folivo(args.folivo, photo, os.path.join(work, name + "-det.png"), level=0)
        ours = corner_error([(found[0] * (w - 1), found[1] * (h - 1)),
                             (found[2] * (w - 1), found[3] * (h - 1)),
                             (found[6] * (w - 1), found[7] * (h - 1)),
                             (found[4] * (w - 1), found[5] * (h - 1))], truth,
                            diagonal) if found else 1.0
        base = baseline_corners(image)
        theirs = corner_error(base, truth, diagonal) if base is not None else 1.0
        ours_ok += ours <= within
        base_ok += theirs <= within
        if manifest.get("detection_only"):
            print("%-8s %-9s %7.2f%% %7.2f%%" % (name, "textured" if p["textured"] else "flat",
                                                 100 * ours, 100 * theirs))
            continue
        # True corners (fractions of the width and height), level 0.
        fractions = [truth[0][0] / w, truth[0][1] / h, truth[1][0] / w, truth[1][1] / h,
                     truth[3][0] / w, truth[3][1] / h, truth[2][0] / w, truth[2][1] / h]
        _, straight = run_folivo(args.folivo, photo, os.path.join(work, name + "-l0.png"), 0,
                                 fractions)
        if straight is None:
            failures.append(name + ": no page with the true corners")
            continue
        sh, sw = straight.shape[:2]
        # OpenCV's warp through its own transform of the same (truncated) corners.
        source = np.float32([[int(truth[i][0]), int(truth[i][1])] for i in range(4)])
        target = np.float32([[0, 0], [sw - 1, 0], [sw - 1, sh - 1], [0, sh - 1]])
        m = cv2.getPerspectiveTransform(target, source)
        reference = cv2.warpPerspective(image, m, (sw, sh),
                                        flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                                        borderMode=cv2.BORDER_CONSTANT, borderValue=(128, 128, 128))
        warp_db = psnr(straight, reference)
        if warp_db < 40:
            failures.append("%s: the straightened page is %.1f dB from OpenCV's warp" % (name, warp_db))
        expected = [(x * (sw - 1) / page_w, y * (sh - 1) / page_h) for x, y in manifest["crosses"]]
        crosses = cross_positions(straight, expected, math.sqrt(sw * sh / (page_w * page_h)))
        cross_error = max(math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(crosses, expected))
        cross_error /= math.hypot(sw, sh)
        original = cv2.imread(os.path.join(args.dir, name + "-page.png"))
        scaled = cv2.resize(original, (sw, sh), interpolation=cv2.INTER_AREA)
        page_db = psnr_after_gain(cv2.blur(straight, (5, 5)), cv2.blur(scaled, (5, 5)))
        if cross_error > 0.01:
            failures.append("%s: a cross %.2f %% off" % (name, 100 * cross_error))
        if page_db < 25:
            failures.append("%s: straightened page at %.1f dB" % (name, page_db))
        paper, cores = paper_and_ink_masks(scaled)
        figures = []
        for level in levels:
            _, cleaned = run_folivo(args.folivo, photo,
                                    os.path.join(work, "%s-l%d.png" % (name, level)), level,
                                    fractions)
            if cleaned is None or cleaned.shape != straight.shape:
                failures.append("%s: no page at level %d" % (name, level))
                figures.append("   -/-  ")
                continue
            white, dark = paper_and_ink(cleaned, paper, cores)
            figures.append("%5.1f/%5.1f" % (100 * white, 100 * dark))
            if white < 0.95 or dark < 0.95:
                failures.append("%s: level %d paper %.1f %% ink %.1f %%" %
                                (name, level, 100 * white, 100 * dark))
            if level == 2:
                for (x0, y0, x1, y1), colour in manifest["marks"]:
                    sx, sy = sw / page_w, sh / page_h
                    inner = cleaned[int(y0 * sy) + 3:int(y1 * sy) - 3,
                                    int(x0 * sx) + 3:int(x1 * sx) - 3]
                    hue = cv2.cvtColor(inner, cv2.COLOR_BGR2HSV_FULL)[:, :, 0].astype(float)
                    want = cv2.cvtColor(np.uint8([[colour]]), cv2.COLOR_BGR2HSV_FULL)[0, 0, 0]
                    delta = np.abs(((np.median(hue) - want) + 128) % 256 - 128) * 360 / 256
                    if delta > 15:
                        failures.append("%s: a colour mark's hue moved %.0f degrees" % (name, delta))
        print("%-8s %-9s %7.2f%% %7.2f%% %5.2f%% %6.1f %7.1f %s" % (
            name, "textured" if p["textured"] else "flat", 100 * ours, 100 * theirs,
            100 * cross_error, warp_db, page_db, " ".join(figures)))
    n = len(manifest["photos"])
    print("detection within %g %% of the diagonal: ours %d of %d, OpenCV baseline %d of %d" %
          (args.within, ours_ok, n, base_ok, n))
    if ours_ok < 0.95 * n:
        failures.append("detection on %d of %d photos" % (ours_ok, n))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("dir")
    m.add_argument("--count", type=int, default=40)
    m.add_argument("--seed", type=int, default=2024)
    m.add_argument("--width", type=int, default=1600)
    m.add_argument("--height", type=int, default=1200)
    c = sub.add_parser("check")
    c.add_argument("dir")
    c.add_argument("folivo")
    c.add_argument("--levels", default="2,3,4,5,6")
    c.add_argument("--within", type=float, default=1.5,
                   help="corners found within this percentage of the diagonal")
    t = sub.add_parser("near-top")
    t.add_argument("dir")
    cp = sub.add_parser("check-pages")
    cp.add_argument("dir")
    args = parser.parse_args()
    if args.command == "check-pages":
        return check_pages(args)
    if args.command == "make":
        make(args)
        return 0
    if args.command == "near-top":
        near_top(args)
        return 0
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
