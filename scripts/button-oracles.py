#!/usr/bin/python3
"""Buttons and choices of corpus forms filled through `folivo form --set`
and read back by the peers.

Usage: button-oracles.py FOLIVO FORM.pdf ...

For each form, with --no-scripts: every check box and radio group switched
on (its first on-state as `folivo form --json` lists it), every combo and
list box set to its second option (export value, else text), every text
field to "Ab 12" (fields the command refuses, hidden ones, left out). Then
`qpdf --check` of OUT is clean where it is clean for FILE; qpdf reads V of
each button as the state and AS of the field's widgets Off but the chosen
ones, V of each choice as set; pdftoppm and mutool draw OUT without a
message where they draw FILE without one. pikepdf reads the same: V and
AS of every button widget, V and I (the chosen index) of every choice, V
of every text field; `folivo form --json` of OUT lists the values set.
Drawn by pdftoppm and by mutool at 36 dpi, the pages of OUT differ from
FILE's only inside the widgets of the fields set, and inside each button
widget whose state changed. Prints "N pass M fail"; exit 1 on any
failure.
"""
import json, os, re, subprocess, sys, tempfile
import pikepdf
from PIL import Image, ImageChops
folivo = sys.argv[1]
def run(a): return subprocess.run(a, capture_output=True, text=True)
ok = bad = 0
DPI = 36


def full_name(d):
    parts, seen = [], set()
    while d is not None and d.objgen not in seen:
        seen.add(d.objgen)
        if "/T" in d: parts.append(str(d.T))
        d = d.get("/Parent")
    return ".".join(reversed(parts))


def inherited(d, key):
    seen = set()
    while d is not None and d.objgen not in seen:
        seen.add(d.objgen)
        if key in d: return d[key]
        d = d.get("/Parent")
    return None


def rect_of(a):
    r = [float(x) for x in a.get("/Rect", [0, 0, 0, 0])]
    return [min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3])]


def covered(annots, k, rect):
    """True when a visible annotation after the k-th (not a widget, not a
    popup) covers rect: readers draw it over the widget."""
    for b in list(annots)[k + 1:]:
        if not isinstance(b, pikepdf.Dictionary) or b.get("/Subtype") in ("/Widget", "/Popup"): continue
        if int(b.get("/F", 0)) & 2 or "/AP" not in b: continue
        r = rect_of(b)
        if r[0] <= rect[0] and r[1] <= rect[1] and r[2] >= rect[2] and r[3] >= rect[3]: return True
    return False


def form_objects(pdf):
    """The objects of the form's field tree (from /AcroForm /Fields): a
    widget outside it (qpdf's rotated-shared-annotations copy a group to
    new pages without adding it) is no field of the form, whatever its
    name; both peers, and the command, leave it alone."""
    seen, todo = set(), []
    form = pdf.Root.get("/AcroForm")
    if isinstance(form, pikepdf.Dictionary) and isinstance(form.get("/Fields"), pikepdf.Array): todo = list(form.Fields)
    while todo:
        d = todo.pop()
        if not isinstance(d, pikepdf.Dictionary) or d.objgen in seen: continue
        seen.add(d.objgen)
        if isinstance(d.get("/Kids"), pikepdf.Array): todo.extend(d.Kids)
    return seen


def widget_table(path):
    """(page, name, rect, AS, V, I, on-states, covered) of every widget of
    the form's field tree; the name of one outside it is None."""
    rows = []
    with pikepdf.open(path) as pdf:
        tree = form_objects(pdf)
        for p, page in enumerate(pdf.pages):
            annots = page.get("/Annots", [])
            for k, a in enumerate(annots):
                if not isinstance(a, pikepdf.Dictionary) or a.get("/Subtype") != "/Widget": continue
                n = a.get("/AP", {}).get("/N") if isinstance(a.get("/AP"), pikepdf.Dictionary) else None
                states = [k[1:] for k in n.keys() if k != "/Off"] if isinstance(n, pikepdf.Dictionary) else []
                # The field's value: from the nearest dictionary with a name
                # (a kid without T may carry a stray V of its own).
                field = a
                while field is not None and "/T" not in field and "/Parent" in field: field = field.Parent
                v = inherited(field, "/V"); i = inherited(field, "/I")
                v = (str(v) if isinstance(v, (pikepdf.Name, pikepdf.String)) else
                     [str(x) for x in v] if isinstance(v, pikepdf.Array) else None)
                i = [int(x) for x in i] if isinstance(i, pikepdf.Array) else None
                rect = [float(x) for x in a.get("/Rect", [0, 0, 0, 0])]
                rows.append((p, full_name(a) if a.objgen in tree else None, rect, str(a.get("/AS")) if "/AS" in a else None, v, i, states,
                             covered(annots, k, rect_of(a))))
    return rows


def with_states(path, rows, dest):
    """FILE with only the buttons' AS of rows (OUT's), saved to dest: what
    the file's own appearances draw in those states (without
    NeedAppearances, as OUT has none)."""
    with pikepdf.open(path) as pdf:
        form = pdf.Root.get("/AcroForm")
        if isinstance(form, pikepdf.Dictionary) and "/NeedAppearances" in form: del form["/NeedAppearances"]
        k = 0
        for page in pdf.pages:
            for a in page.get("/Annots", []):
                if not isinstance(a, pikepdf.Dictionary) or a.get("/Subtype") != "/Widget": continue
                st = rows[k][3] if k < len(rows) else None
                k += 1
                if st is not None and st != (str(a.get("/AS")) if "/AS" in a else None): a["/AS"] = pikepdf.Name(st)
        pdf.save(dest)


def messages(text):
    """A peer's messages without the byte offsets they name."""
    return {re.sub(r" \(\d+\)", "", line) for line in text.splitlines() if line.strip()}


def pages_geometry(path):
    """Per page: x0 and y1 of the crop box (the pixel origin), rotation,
    width."""
    out = []
    with pikepdf.open(path) as pdf:
        for page in pdf.pages:
            box = [float(x) for x in page.obj.get("/CropBox", page.MediaBox)]
            out.append((min(box[0], box[2]), max(box[1], box[3]), int(page.obj.get("/Rotate", 0)) % 360,
                        abs(box[2] - box[0])))
    return out


def pixels_outside(before, after, rects, allowed, geometry):
    """Changed pixels outside the first `allowed` rectangles (page points),
    and changed pixels inside each rectangle."""
    diff = ImageChops.difference(before.convert("L"), after.convert("L")).point(lambda v: 255 if v > 48 else 0)
    x0, y1, _, width = geometry
    # The drawing's own scale (a page's UserUnit enlarges it).
    k = diff.size[0] / width if width else DPI / 72.0
    boxes = [(int((r[0] - x0) * k) - 2, int((y1 - r[3]) * k) - 2, int((r[2] - x0) * k) + 3, int((y1 - r[1]) * k) + 3)
             for r in rects]
    w, h = diff.size
    px = diff.load()
    outside, inside = 0, [0] * len(boxes)
    box = diff.getbbox()
    if not box: return 0, inside
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            if not px[x, y]: continue
            hit = False
            for j, b in enumerate(boxes):
                if b[0] <= x < b[2] and b[1] <= y < b[3]:
                    inside[j] += 1
                    hit = hit or j < allowed
            if not hit: outside += 1
    return outside, inside
for path in sys.argv[2:]:
    r = run([folivo, "form", path, "--json"])
    if r.returncode: print("SKIP", path, r.returncode); continue
    fields = json.loads(r.stdout)["fields"]
    options = {f["name"]: f.get("options", []) for f in fields}
    sets, want = [], {}
    for f in fields:
        # A field without a name cannot be named on the command line.
        if "readonly" in f["flags"] or f["name"] in want or not f["name"]: continue
        if f["kind"] in ("checkbox", "radiobutton") and f.get("onStates"):
            sets.append(f["name"] + "=" + f["onStates"][0]); want[f["name"]] = ("btn", f["onStates"][0])
        elif f["kind"] in ("combobox", "listbox") and len(f.get("options", [])) >= 2:
            o = f["options"][1]; v = o["export"] if o["export"] is not None else o["display"]
            if "|" in v: continue
            sets.append(f["name"] + "=" + v); want[f["name"]] = ("ch", v)
        elif f["kind"] == "text" and "password" not in f["flags"]:
            # MaxLen cuts the value.
            sets.append(f["name"] + "=Ab 12"); want[f["name"]] = ("tx", "Ab 12"[:f["maxlen"]] if f["maxlen"] else "Ab 12")
    if not sets: print(os.path.basename(path), "nothing takes a value"); continue
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "o.pdf")
        args = [folivo, "form", path, "-o", out, "--no-scripts"]
        for s in sets: args += ["--set", s]
        r = run(args)
        for _ in range(40):
            # Fields the command refuses (hidden ones; a kid that has lost
            # its Parent, so its field's type): left out, once each.
            refused = r.returncode == 5 or (r.returncode == 1 and "field takes no value here" in r.stderr)
            if not refused or ": " not in r.stderr: break
            name = r.stderr.split(": ")[2]
            sets = [x for x in sets if not x.startswith(name + "=")]; want.pop(name, None)
            if not sets: break
            args = [folivo, "form", path, "-o", out, "--no-scripts"]
            for x in sets: args += ["--set", x]
            r = run(args)
        if not sets: print(os.path.basename(path), "nothing takes a value"); continue
        if r.returncode:
            print("FAIL", path, "exit", r.returncode, r.stderr[:200]); bad += 1; continue
        c = run(["qpdf", "--check", out])
        c0 = run(["qpdf", "--check", path])
        if c.returncode != 0 and c0.returncode == 0: print("FAIL qpdf", path, c.stdout[-200:]); bad += 1
        q = json.loads(run(["qpdf", "--json=2", "--json-key=acroform", out]).stdout)["acroform"]["fields"]
        with pikepdf.open(out) as pdf:
            tree = {"%d %d R" % g for g in form_objects(pdf)}
        q = [f for f in q if f["annotation"]["object"] in tree]
        for f in q:
            n = f["fullname"]
            if n not in want: continue
            kind, v = want[n]
            if kind == "btn":
                val = f["value"]; st = f["annotation"].get("appearancestate")
                # The group's widgets: of the name, and, for a widget without
                # a name of its own, its parent's other kids (form-mod1's
                # r1.choice1, a kid field of r1 that r1's value sets).
                group = [x for x in q if x["fullname"] == n or (not f["partialname"] and x["parent"] == f["parent"])]
                on = [x for x in group if x["annotation"].get("appearancestate") not in (None, "", "/Off")]
                good = val == "/" + v and len(on) >= 1 and all(x["annotation"]["appearancestate"] == "/" + v for x in on)
            elif kind == "ch":
                val = f["value"]; val = val[2:] if isinstance(val, str) and val.startswith("u:") else val
                if isinstance(val, list): val = [x[2:] if x.startswith("u:") else x for x in val]; val = val[0] if len(val) == 1 else val
                good = val == v
            else:
                continue
            if good: ok += 1
            else: bad += 1; print("FAIL", os.path.basename(path), n, kind, v, f["value"], f["annotation"].get("appearancestate"))
        # pikepdf's reading of the same.
        rows, rows0 = widget_table(out), widget_table(path)
        for (p, n, rect, st, v, i, states, _), (_, _, _, st0, v0, _, _, _) in zip(rows, rows0):
            if n not in want: continue
            kind, want_v = want[n]
            if kind == "btn":
                good = v == "/" + want_v and st == ("/" + want_v if want_v in states else "/Off")
            elif kind == "ch":
                # A value the file already held is not written again: I
                # stays as the file had it (none).
                good = v == want_v and (i == [next(k for k, o in enumerate(options[n]) if (o["export"] if o["export"] is not None else o["display"]) == want_v)]
                                        or (i is None and v0 == want_v))
            else:
                good = v == want_v
            if good: ok += 1
            else: bad += 1; print("FAIL pikepdf", os.path.basename(path), n, kind, want_v, v, st, i)
        listed = {f["name"]: f["value"] for f in json.loads(run([folivo, "form", out, "--json"]).stdout)["fields"]}
        for n, (kind, want_v) in want.items():
            got = listed.get(n)
            good = got == ("/" + want_v if kind == "btn" else want_v)
            if good: ok += 1
            else: bad += 1; print("FAIL --json", os.path.basename(path), n, want_v, got)
        # Pixels: only the widgets of the fields set change; every button
        # widget whose state changed shows it.
        geometry = pages_geometry(path)
        with pikepdf.open(path) as pdf:
            form = pdf.Root.get("/AcroForm")
            needs = isinstance(form, pikepdf.Dictionary) and bool(form.get("/NeedAppearances", False))
        # poppler draws the fields of a form that asks for appearances
        # itself; OUT no longer asks (the viewer made them at open).
        def draw(peer, src, png, p):
            if peer == "pdftoppm":
                # The crop box, as mutool draws it and as the widgets'
                # rectangles are placed (pdftoppm draws the media box
                # unless told).
                run(["pdftoppm", "-r", str(DPI), "-cropbox", "-png", "-singlefile", "-f", str(p + 1), "-l", str(p + 1), src, png[:-4]])
            else:
                run(["mutool", "draw", "-q", "-r", str(DPI), "-o", png, src, str(p + 1)])
            return Image.open(png) if os.path.exists(png) else None

        def own_drawing_unchanged(peer, p, j):
            """True when FILE with only OUT's AS values shows no change in
            the j-th widget of page p either."""
            states = os.path.join(d, "own-states.pdf")
            if not os.path.exists(states): with_states(path, rows, states)
            page_rects = [r[2] for r in rows if r[0] == p]
            a = draw(peer, path, os.path.join(d, "own-a.png"), p)
            b = draw(peer, states, os.path.join(d, "own-b.png"), p)
            if a is None or b is None or a.size != b.size: return False
            return pixels_outside(a, b, page_rects, len(page_rects), geometry[p])[1][j] == 0

        for peer in ("mutool",) if needs else ("pdftoppm", "mutool"):
            for p in range(len(geometry)):
                if geometry[p][2] != 0: continue
                pages = [r for r in rows if r[0] == p]
                set_rects = [r[2] for r in pages if r[1] in want]
                switched = [j for j, (r, r0) in enumerate(zip([r for r in rows if r[0] == p], [r for r in rows0 if r[0] == p]))
                            if r[1] in want and want[r[1]][0] == "btn" and r[3] != r0[3]]
                if not set_rects: continue
                imgs = []
                for src, tag in ((path, "a"), (out, "b")):
                    imgs.append(draw(peer, src, os.path.join(d, "%s-%s-%d.png" % (peer, tag, p)), p))
                if None in imgs or imgs[0].size != imgs[1].size:
                    bad += 1; print("FAIL", peer, os.path.basename(path), "page", p + 1, "not drawn"); continue
                page_rects = [r[2] for r in pages]
                outside, inside = pixels_outside(imgs[0], imgs[1], set_rects + page_rects, len(set_rects), geometry[p])
                if outside: bad += 1; print("FAIL", peer, os.path.basename(path), "page", p + 1, outside, "pixels changed outside the widgets set")
                else: ok += 1
                for j in switched:
                    # A widget under a later annotation (issue13003's square
                    # over its check box) may be drawn over by the peer.
                    if inside[len(set_rects) + j] == 0 and pages[j][7]:
                        print("ALLOWED", peer, os.path.basename(path), "page", p + 1, pages[j][1], "under a later annotation")
                    elif inside[len(set_rects) + j] == 0 and own_drawing_unchanged(peer, p, j):
                        # The file's own on-state appearance, which the peer
                        # does not draw (checkbox-bad-appearance's has no
                        # BBox): FILE switched by AS alone shows no change
                        # either.
                        print("ALLOWED", peer, os.path.basename(path), "page", p + 1, pages[j][1], "the file's own appearance draws nothing")
                    elif inside[len(set_rects) + j] == 0:
                        bad += 1; print("FAIL", peer, os.path.basename(path), "page", p + 1, pages[j][1], "shows no change")
                    else: ok += 1
        for peer in (["pdftoppm", "-r", "30", "-png"], ["mutool", "draw", "-r", "30", "-o", os.path.join(d, "m%d.png")]):
            prefix = [os.path.join(d, "p")] if peer[0] == "pdftoppm" else []
            before = run(peer + [path] + prefix).stderr.strip()
            after = run(peer + [out] + prefix).stderr.strip()
            if after and not before:
                # The file's own on-state appearances, drawn now that the
                # buttons are on (bug1669099's name a font tag that is not
                # there): the same messages for FILE with only OUT's states.
                states = os.path.join(d, "states.pdf")
                with_states(path, rows, states)
                if messages(after) <= messages(run(peer + [states] + prefix).stderr):
                    print("ALLOWED", peer[0], os.path.basename(path), "the file's own appearances:", after[:150])
                    continue
                bad += 1
                print("FAIL", peer[0], os.path.basename(path), after[:150])
    print(os.path.basename(path), len(sets), "set")
print(ok, "pass", bad, "fail")
sys.exit(1 if bad else 0)
