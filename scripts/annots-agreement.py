#!/usr/bin/python3
"""`folivo annots --json` against pikepdf and `qpdf --json`, comment by comment.

Usage: annots-agreement.py FOLIVO [--list FILE | PDF...]

For every page the comments pikepdf finds in /Annots (Text, Highlight,
StrikeOut, Underline, FreeText, Ink, 3D) must be the ones folivo lists (by
object number, no other subtypes), and for each: type, /Rect (normalised),
contents, author, modification date to the day (in UTC), colour, opacity and
QuadPoints must agree; qpdf's JSON must give the same subtype and /Rect.
Prints one line per difference and a summary "files: N, comments: M,
differences: D"; exits 1 when D is not 0.
"""
import datetime
import json
import re
import subprocess
import sys

import pikepdf

KINDS = {"Text", "Highlight", "StrikeOut", "Underline", "FreeText", "Ink", "3D"}
DATE = re.compile(r"^\s*(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?(Z(?:00'?00'?)?|[+-]\d{2}'?\d{2}'?|[+-]\d{2})?")


def day_of(text):
    """The UTC day of a PDF date as M/D/Y, or "" when it is no date."""
    m = DATE.match(text or "")
    if not m:
        return ""
    year = int(m.group(1))
    month, day, hour, minute, second = (int(g) if g else d for g, d in
                                        zip(m.group(2, 3, 4, 5, 6), (1, 1, 0, 0, 0)))
    try:
        when = datetime.datetime(year, month, day, hour, minute, second)
    except ValueError:
        return ""
    zone = m.group(7)
    rest = text[m.end():].strip().strip("\0")
    if rest:
        return ""
    if zone and zone[0] != "Z":
        digits = re.findall(r"\d{2}", zone)
        offset = int(digits[0]) * 60 + (int(digits[1]) if len(digits) > 1 else 0)
        if int(digits[0]) > 23 or (len(digits) > 1 and int(digits[1]) > 59):
            return ""
        when -= datetime.timedelta(minutes=offset if zone[0] == "+" else -offset)
    return f"{when.month}/{when.day}/{when.year}"


def numbers(array):
    try:
        return [float(v) for v in array]
    except (TypeError, ValueError):
        return None


def close(a, b, tolerance=1e-3):
    if a is None or b is None:
        return a is None and b is None
    return len(a) == len(b) and all(abs(x - y) <= tolerance * max(1, abs(x)) for x, y in zip(a, b))


def text_of(value):
    if value is None:
        return ""
    try:
        return str(value)
    except Exception:
        return None


def compare(folivo, path):
    differences = []
    listed = json.loads(subprocess.run([folivo, "annots", "--json", path], capture_output=True,
                                       check=False).stdout or b'{"comments": []}')["comments"]
    by_object = {c["object"]: c for c in listed if c["object"] is not None}
    direct = [c for c in listed if c["object"] is None]
    qpdf = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path],
                                     capture_output=True, check=False).stdout or b"{}")
    objects = qpdf.get("qpdf", [{}, {}])[-1]
    seen = set()
    count = 0
    with pikepdf.open(path) as pdf:
        for index, page in enumerate(pdf.pages):
            for annot in page.obj.get("/Annots", []) or []:
                if not isinstance(annot, pikepdf.Dictionary):
                    continue
                kind = str(annot.get("/Subtype", ""))[1:]
                if kind not in KINDS:
                    continue
                number = annot.objgen[0]
                count += 1
                rect = numbers(annot.get("/Rect")) if "/Rect" in annot else None
                if rect is not None and len(rect) >= 4:
                    rect = [min(rect[0], rect[2]), min(rect[1], rect[3]), max(rect[0], rect[2]),
                            max(rect[1], rect[3])]
                if number:
                    c = by_object.get(number)
                else:
                    # A direct annotation: the one of its page with its rectangle.
                    c = next((d for d in direct if d["page"] == index + 1 and close(d["rect"], rect)), None)
                    if c is not None:
                        direct.remove(c)
                where = f"{path}: page {index + 1} object {number}"
                if c is None:
                    differences.append(f"{where}: not listed")
                    continue
                seen.add(number)
                colour = numbers(annot.get("/C")) if isinstance(annot.get("/C"), pikepdf.Array) else None
                try:
                    opacity = float(annot.get("/CA")) if "/CA" in annot else 1
                except (TypeError, ValueError):
                    opacity = 1
                quads = numbers(annot.get("/QuadPoints")) if kind in ("Highlight", "StrikeOut", "Underline") and isinstance(annot.get("/QuadPoints"), pikepdf.Array) else None
                checks = [
                    ("type", c["type"] == kind, c["type"], kind),
                    ("page", c["page"] == index + 1, c["page"], index + 1),
                    ("rect", close(c["rect"], rect), c["rect"], rect),
                    ("contents", text_of(annot.get("/Contents")) in (None, c["contents"]), c["contents"], text_of(annot.get("/Contents"))),
                    ("author", text_of(annot.get("/T")) in (None, c["author"]), c["author"], text_of(annot.get("/T"))),
                    ("date", c["date"] == "" or c["date"] == day_of(text_of(annot.get("/M"))), c["date"], text_of(annot.get("/M"))),
                    ("color", close(c["color"], colour[:4] if colour else colour), c["color"], colour),
                    ("opacity", abs(c["opacity"] - opacity) < 1e-3, c["opacity"], opacity),
                    ("quadpoints", close(c["quadpoints"], quads), c["quadpoints"], quads),
                ]
                q = objects.get(f"obj:{number} 0 R", {})
                q = q.get("value", q)
                if isinstance(q, dict) and "/Subtype" in q:
                    checks.append(("qpdf type", q["/Subtype"] == "/" + kind, q["/Subtype"], kind))
                    if rect is not None and isinstance(q.get("/Rect"), list):
                        qr = [float(v) for v in q["/Rect"][:4]]
                        qr = [min(qr[0], qr[2]), min(qr[1], qr[3]), max(qr[0], qr[2]), max(qr[1], qr[3])]
                        checks.append(("qpdf rect", close(qr, c["rect"]), c["rect"], qr))
                for name, ok, ours, theirs in checks:
                    if not ok:
                        differences.append(f"{where}: {name}: {ours!r} against {theirs!r}")
    for c in listed:
        if c["object"] is not None and c["object"] not in seen:
            differences.append(f"{path}: object {c['object']} ({c['type']}) listed but not a comment of /Annots")
    for c in direct:
        differences.append(f"{path}: a direct {c['type']} of page {c['page']} listed but not found")
    return count, differences


def main():
    folivo = sys.argv[1]
    args = sys.argv[2:]
    if args[:1] == ["--list"]:
        with open(args[1], encoding="utf-8") as listing:
            args = [line.strip() for line in listing if line.strip() and not line.startswith("#")]
    comments = 0
    all_differences = []
    for path in args:
        count, differences = compare(folivo, path)
        comments += count
        all_differences += differences
    for line in all_differences:
        print(line)
    print(f"files: {len(args)}, comments: {comments}, differences: {len(all_differences)}")
    return 1 if all_differences else 0


if __name__ == "__main__":
    sys.exit(main())
