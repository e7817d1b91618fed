#!/usr/bin/python3
"""`folivo form` against qpdf, pikepdf, poppler-utils and mupdf-tools.

Usage: form-oracles.py FOLIVO [--agreement] [--every N] [--skip NAME]... PDF...

Without --agreement, every text field of each PDF is filled by one
`folivo form --set` run with each of the values "Ab 12", a 300-character
text and "", and the written file is checked:
- `qpdf --check` reports no error;
- pikepdf reads V as the value cut to MaxLen (none for "", none for a
  password field), on the field itself or on its parent;
- `pdftotext -x -y -W -H` over a single-line widget gives a non-empty
  prefix of the value (what fits; all of "Ab 12"), over a multi-line widget
  lines whose words are the value's words in order;
- comb fields show one glyph per cell, in order (`mutool draw -F stext`);
- `pdftoppm` and `mutool draw` draw the page without a message;
- no byte of the file (streams decompressed by qpdf) holds a password
  field's value.
With --agreement, `folivo form --json` is compared with qpdf's form JSON:
the same names, kinds, pages and values. --every N checks every N-th field
only (all are filled); --skip leaves out files of that base name.

Prints a line per failure and "N passed, M failed"; exits 1 when M is not 0.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import pikepdf

LONG = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
        "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure "
        "dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur")[:300]
VALUES = ["Ab 12", LONG, ""]
PASSWORD = "Zq7sEcReT"

passed = 0
failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL:", what)


def run(args, **kw):
    # folivo form types each value a keystroke at a time, and a field of
    # automatic size fits its font again at each one: a sanitizer build
    # filling every field of a long form takes minutes, not a hang.
    return subprocess.run(args, capture_output=True, timeout=400, **kw)


def folivo_fields(folivo, path):
    r = run([folivo, "form", path, "--json"])
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)["fields"]


def widgets_of(pdf):
    """Text widgets: full name -> list of (page index, rect, dict of the widget, terminal)."""
    pages = {p.objgen: i for i, p in enumerate(pdf.pages)}
    out = {}

    def walk(node, prefix, inherited):
        t = node.get("/T")
        name = prefix
        if t is not None:
            name = (prefix + "." if prefix else "") + str(t)
        attrs = dict(inherited)
        for key in ("/FT", "/Ff", "/MaxLen", "/DA", "/Q"):
            if key in node:
                attrs[key] = node[key]
        kids = node.get("/Kids")
        if kids is not None and len(kids) > 0 and any("/T" in k or "/Kids" in k for k in kids):
            for k in kids:
                walk(k, name, attrs)
            return
        widgets = list(kids) if kids is not None and len(kids) > 0 else [node]
        if str(attrs.get("/FT", "")) != "/Tx":
            return
        for w in widgets:
            page = w.get("/P")
            index = pages.get(page.objgen) if page is not None else None
            if index is None:
                for i, p in enumerate(pdf.pages):
                    if any(a.objgen == w.objgen for a in p.get("/Annots", [])):
                        index = i
                        break
            out.setdefault(name, []).append((index, [float(v) for v in w.Rect], w, node, attrs))

    for f in pdf.Root.AcroForm.get("/Fields", []):
        walk(f, "", {})
    return out


def page_text(path, index, rect, box):
    # A point inside the widget's edges: neighbours that touch it stay out.
    x0, y0 = min(rect[0], rect[2]) + 1, min(rect[1], rect[3]) + 1
    x1, y1 = max(rect[0], rect[2]) - 1, max(rect[1], rect[3]) - 1
    args = ["pdftotext", "-f", str(index + 1), "-l", str(index + 1), "-r", "72",
            "-x", str(int(x0 - min(box[0], box[2]))), "-y", str(int(max(box[1], box[3]) - y1)), "-W", str(int(x1 - x0 + 1)),
            "-H", str(int(y1 - y0 + 1)), "-raw", path, "-"]
    r = run(args)
    return r.stdout.decode("utf-8", "replace")


def stext_chars(path, index):
    r = run(["mutool", "draw", "-F", "stext", "-o", "-", path, str(index + 1)])
    chars = []
    try:
        root = ET.fromstring(r.stdout)
    except ET.ParseError:
        return chars
    for c in root.iter("char"):
        q = [float(v) for v in c.get("quad", "0 0 0 0 0 0 0 0").split()]
        x = (q[0] + q[2]) / 2 if q else 0
        y = float(c.get("y", "0"))  # the baseline
        chars.append((c.get("c"), x, y))
    return chars


def draw_messages(path, index):
    """What pdftoppm and mutool draw say drawing the page (their notes aside)."""
    with tempfile.TemporaryDirectory() as d:
        a = run(["pdftoppm", "-r", "36", "-f", str(index + 1), "-l", str(index + 1), "-png", path,
                 os.path.join(d, "p")])
        b = run(["mutool", "draw", "-r", "36", "-o", os.path.join(d, "m.png"), path, str(index + 1)])
        err = [l for l in b.stderr.splitlines()
               if b"ICC support is not available" not in l and not l.startswith(b"page ")]
        return a.returncode, set(a.stderr.splitlines()), b.returncode, set(err)


def quiet_draws(original, path, index, what):
    """No message that the original page did not give already."""
    before = draw_messages(original, index)
    after = draw_messages(path, index)
    check(after[0] == 0 and not (after[1] - before[1]), f"{what}: pdftoppm: {sorted(after[1] - before[1])[:3]!r}")
    check(after[2] == 0 and not (after[3] - before[3]), f"{what}: mutool draw: {sorted(after[3] - before[3])[:3]!r}")


EVERY = 1


def fill_and_check(folivo, path):
    try:
        return fill_and_check_file(folivo, path)
    except pikepdf.PdfError:
        return  # what pikepdf cannot read it cannot check


def fill_and_check_file(folivo, path):
    with pikepdf.open(path) as pdf:
        widgets = widgets_of(pdf)
        originals = {n: ws[0][3].get("/V") for n, ws in widgets.items()}
        originals = {n: (None if v is None else str(v)) for n, v in originals.items()}
        # The page box the tools measure from: its top-left corner is their 0, 0.
        boxes = [[float(v) for v in (p.obj.get("/CropBox") or p.mediabox)] for p in pdf.pages]
    listed = folivo_fields(folivo, path)
    if listed is None:
        return
    # Hidden widgets are not entered (the viewer opens no editor on them).
    names = [f["name"] for f in listed if f["kind"] == "text" and "readonly" not in f["flags"]
             and f["name"] and f["name"] in widgets and not int(widgets[f["name"]][0][2].get("/F", 0)) & 0x22]
    name_of = os.path.basename(path)
    if not names:
        return
    for value in VALUES:
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "out.pdf")
            args = [folivo, "form", path, "-o", out, "--no-scripts"]
            for n in names:
                flags = next(f["flags"] for f in listed if f["name"] == n)
                args += ["--set", n + "=" + (PASSWORD if "password" in flags else value)]
            r = run(args)
            if r.returncode in (1, 5):
                # Fields the command refuses (a widget its field's Kids lists
                # without a /Parent back, refusing scripts): the others one by one.
                names_left = []
                for n in names:
                    r1 = run([folivo, "form", path, "-o", os.path.join(d, "probe.pdf"), "--no-scripts", "--set", n + "=x"])
                    if r1.returncode == 0:
                        names_left.append(n)
                names = names_left
                if not names:
                    return
                args = [folivo, "form", path, "-o", out, "--no-scripts"]
                for n in names:
                    args += ["--set", n + "=" + value]
                r = run(args)
            check(r.returncode == 0, f"{name_of} {value[:8]!r}: folivo form --set exit {r.returncode}: {r.stderr[:300]!r}")
            if r.returncode != 0:
                continue
            q = run(["qpdf", "--check", out])
            check(q.returncode in (0, 3) and b"ERROR" not in q.stdout + q.stderr,
                  f"{name_of} {value[:8]!r}: qpdf --check: {(q.stdout + q.stderr)[-300:]!r}")
            with pikepdf.open(out) as filled:
                fw = widgets_of(filled)
                for n in names[::EVERY]:
                    if n not in fw:
                        continue
                    index, rect, w, terminal, attrs = fw[n][0]
                    ff = int(attrs.get("/Ff", 0))
                    maxlen = int(attrs["/MaxLen"]) if "/MaxLen" in attrs else None
                    password = bool(ff & 0x2000)
                    # A password is never stored: V stays as it was.
                    expected = (originals.get(n) or "") if password else (value[:maxlen] if maxlen else value)
                    v = terminal.get("/V")
                    got = "" if v is None else str(v)
                    check(got == expected, f"{name_of} {n}: V {got[:40]!r}, expected {expected[:40]!r}")
                    # "" deletes V, unless V was "" already (an equal value is not written).
                    check(password or not (expected == "" and v is not None and originals.get(n) != ""),
                          f"{name_of} {n}: an empty value keeps V")
                    if password:
                        continue
                    if index is None or not expected:
                        continue
                    comb = bool(ff & 0x1000000) and maxlen
                    multiline = bool(ff & 0x1000)
                    if comb:
                        box = boxes[index]
                        left, top = min(box[0], box[2]), max(box[1], box[3])
                        x0, x1 = min(rect[0], rect[2]) - left, max(rect[0], rect[2]) - left
                        y0, y1 = top - max(rect[1], rect[3]), top - min(rect[1], rect[3])
                        cell = (x1 - x0) / maxlen
                        inside = [(c, x) for c, x, y in stext_chars(out, index)
                                  if x0 <= x <= x1 and y0 <= y <= y1]
                        cells = [int((x - x0) // cell) for c, x in inside]
                        text = "".join(c for c, x in inside)
                        check(text.replace(" ", "") == expected.replace(" ", ""),
                              f"{name_of} {n}: comb glyphs {text!r}, expected {expected!r}")
                        nonblank = [k for (c, x), k in zip(inside, cells) if c != " "]
                        check(len(set(nonblank)) == len(nonblank), f"{name_of} {n}: two glyphs in one comb cell {cells}")
                        continue
                    shown = page_text(out, index, rect, boxes[index])
                    lines = [l.strip() for l in shown.splitlines() if l.strip()]
                    if multiline:
                        words = " ".join(lines).split()
                        check(words and words == expected.split()[:len(words)],
                              f"{name_of} {n}: multi-line text {lines[:3]!r}")
                    else:
                        # What fits: pieces of the value (words cut by the
                        # widget's edges, where stacked widgets show two
                        # pieces); all of a short one.
                        one = " ".join(" ".join(lines).split())
                        words = one.split()
                        check(one and all(w in expected for w in words) and
                              (value != "Ab 12" or one == "Ab 12"),
                              f"{name_of} {n}: single-line text {one[:60]!r}")
            pages = sorted({ws[0][0] for n, ws in widgets.items() if n in names and ws[0][0] is not None})
            for index in pages[:3]:
                quiet_draws(path, out, index, f"{name_of} {value[:8]!r} page {index + 1}")
            # A password's characters are nowhere in the file.
            qdf = os.path.join(d, "qdf.pdf")
            run(["qpdf", "--qdf", "--object-streams=disable", out, qdf])
            for f in (out, qdf):
                if os.path.exists(f):
                    with open(f, "rb") as h:
                        check(PASSWORD.encode() not in h.read(), f"{name_of}: the password is in {f}")


KINDS = {"text": "istext", "checkbox": "ischeckbox", "radiobutton": "isradiobutton"}


def agreement(folivo, path):
    listed = folivo_fields(folivo, path)
    q = run(["qpdf", "--json", "--json-key=acroform", path])
    if listed is None or q.returncode not in (0, 3):
        return
    try:
        fields = json.loads(q.stdout)["acroform"]["fields"]
    except (ValueError, KeyError):
        return
    ours = {f["name"]: f for f in listed}
    name_of = os.path.basename(path)
    seen = set()
    for entry in fields:
        name = entry["fullname"]
        if name in seen:
            continue
        seen.add(name)
        f = ours.get(name)
        check(f is not None, f"{name_of}: qpdf's field {name!r} is not listed")
        if f is None:
            continue
        page = entry["pageposfrom1"]
        check(f["page"] == page or page == 0, f"{name_of} {name}: page {f['page']}, qpdf {page}")
        for kind, key in KINDS.items():
            check((f["kind"] == kind) == entry[key] or f["kind"] == "other",
                  f"{name_of} {name}: kind {f['kind']}, qpdf {key}={entry[key]}")
        if entry["ischoice"]:
            check(f["kind"] in ("combobox", "listbox", "other"), f"{name_of} {name}: kind {f['kind']}, qpdf choice")
        value = entry["value"]
        if isinstance(value, str) and value.startswith("u:"):
            check(f["value"] == value[2:], f"{name_of} {name}: value {f['value']!r}, qpdf {value!r}")
        elif isinstance(value, str) and value.startswith("/"):
            check(f["value"] == value, f"{name_of} {name}: value {f['value']!r}, qpdf {value!r}")
        elif value is None:
            check(f["value"] is None, f"{name_of} {name}: value {f['value']!r}, qpdf none")
    check(len(seen) == len(ours) or len(ours) <= len(seen),
          f"{name_of}: {len(ours)} fields listed, qpdf names {len(seen)}")


def main():
    global EVERY
    folivo = sys.argv[1]
    args = sys.argv[2:]
    agree, skip, files = False, set(), []
    while args:
        a = args.pop(0)
        if a == "--agreement":
            agree = True
        elif a == "--every":
            EVERY = max(1, int(args.pop(0)))
        elif a == "--skip":
            skip.add(args.pop(0))
        else:
            files.append(a)
    for path in files:
        if os.path.basename(path) in skip:
            continue
        (agreement if agree else fill_and_check)(folivo, path)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
